/*
 * Each action puts its item into a list window obtained from an accessor, shows that window
 * modally and returns ActionResult::nothing, since neither perform changes the item.
 */
#include "Source/Ledra/client/tree/references_actions.h"

#include "Source/Ledra/client/core/client_forms.h"
#include "Source/Ledra/client/tree/item_path_list_form.h"
#include "frond/modal_dialogs.h"

namespace {

ACTION_SHOW_REFERENCES showReferences;
ACTION_SHOW_LINKS showLinks;

} // namespace

const char* ACTION_SHOW_REFERENCES::getLabel() const { return "Show References..."; }

uint8_t ACTION_SHOW_REFERENCES::perform(ItemPointer item)
{
    TReferencesForm& form = referencesForm();
    form.item = item;
    frond::showModal(form);
    return ActionResult::nothing;
}

bool ACTION_SHOW_LINKS::acceptItem(THE_ITEM& item)
{
    // A file with NUM_LINKS 1 is refused and 2 is the first count accepted. The cast succeeds for
    // derived file kinds too.
    return dynamic_cast<THE_FILE*>(&item) && item.NUM_LINKS > 1 && ACTION_BASE::acceptItem(item);
}

const char* ACTION_SHOW_LINKS::getLabel() const { return "Show Links..."; }

uint8_t ACTION_SHOW_LINKS::perform(ItemPointer item)
{
    TFileLinksForm& form = fileLinksForm();
    // The window holds a THE_FILE pointer, so the item is narrowed here; acceptItem admits only
    // items for which this cast succeeds.
    form.file = qor::SharedObjectPointer<THE_FILE>(dynamic_cast<THE_FILE*>(item.get()));
    frond::showModal(form);
    return ActionResult::nothing;
}
