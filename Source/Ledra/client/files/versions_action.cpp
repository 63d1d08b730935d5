/*
 * Opens the versions window for a local or a remote file. perform puts the item into the pointer
 * of its kind, which the form needs before it is shown, and clears both once the window has
 * closed.
 */
#include "Source/Ledra/client/files/versions_action.h"

#include "Source/Ledra/client/core/client_forms.h"
#include "Source/Ledra/client/files/versions_form.h"
#include "Source/Ledra/remote/remote_items.h"
#include "frond/modal_dialogs.h"

namespace {

ACTION_VERSIONS versions;

} // namespace

bool ACTION_VERSIONS::acceptItem(THE_ITEM& item)
{
    return (dynamic_cast<THE_FILE*>(&item) || dynamic_cast<THE_REMOTE_FILE*>(&item)) && ACTION_BASE::acceptItem(item);
}

const char* ACTION_VERSIONS::getLabel() const { return "Versions..."; }

uint8_t ACTION_VERSIONS::perform(ItemPointer item)
{
    TVersionsForm& form = versionsForm();
    form.localFile = qor::SharedObjectPointer<THE_FILE>(dynamic_cast<THE_FILE*>(item.get()));
    form.remoteFile = qor::SharedObjectPointer<THE_REMOTE_FILE>(dynamic_cast<THE_REMOTE_FILE*>(item.get()));
    frond::showModal(form);
    // The form lives on after closing, so its pointers would otherwise keep the file object alive.
    form.localFile = nullptr;
    form.remoteFile = nullptr;
    return ActionResult::redraw;
}
