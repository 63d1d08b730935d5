/*
 * Opens the client's single attributes window modally, for the action with version 0 or for a
 * chosen version.
 */
#include "Source/Ledra/client/search/attributes_action.h"

#include "Source/Ledra/client/core/client_forms.h"
#include "Source/Ledra/client/search/attributes_form.h"
#include "frond/dialogs.h"
#include "frond/modal_dialogs.h"

namespace {

ACTION_ATTRIBUTES action;

} // namespace

const char* ACTION_ATTRIBUTES::getLabel() const { return "Attributes..."; }

uint8_t ACTION_ATTRIBUTES::perform(ItemPointer item)
{
    return showAttributesOf(item, 0) == frond::mrOk ? ActionResult::reload : ActionResult::nothing;
}

int showAttributesOf(const ItemPointer& item, int32_t version)
{
    TAttributesForm& form = attributesForm();
    // Both fields are set for each showing: the form loads its pages from them when shown and
    // overwrites itemVersion.
    form.item = item;
    form.itemVersion = version;
    return frond::showModal(form);
}

TAttributesForm& attributesForm()
{
    return madeOnFirstUse<TAttributesForm>();
}
