/*
 * Lends the shared permissions dialog to one item at a time: theItem is set before the modal run,
 * because showing the dialog reads it, and cleared afterwards.
 */
#include "Source/Ledra/client/permissions/permissions_action.h"

#include "Source/Ledra/client/core/client_forms.h"
#include "Source/Ledra/client/permissions/permissions_form.h"
#include "frond/modal_dialogs.h"

namespace {

ACTION_PERMISSIONS action;

} // namespace

const char* ACTION_PERMISSIONS::getLabel() const { return "Permissions..."; }

uint8_t ACTION_PERMISSIONS::perform(ItemPointer item)
{
    TPermissionsForm& form = permissionsForm();
    form.theItem = item.get();
    frond::showModal(form);
    form.theItem = nullptr;
    return ActionResult::reload;
}
