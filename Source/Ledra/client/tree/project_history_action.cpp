/*
 * Offers the history window on containers that can hold files and shows it for the chosen item;
 * nothing in the tree needs refreshing afterwards.
 */
#include "Source/Ledra/client/tree/project_history_action.h"

#include "Source/Ledra/client/core/client_forms.h"
#include "Source/Ledra/client/tree/project_history_form.h"
#include "Source/Ledra/repository/items/item_kinds.h"
#include "frond/modal_dialogs.h"

namespace {

ACTION_PROJECT_HISTORY action;

} // namespace

bool ACTION_PROJECT_HISTORY::acceptItem(THE_ITEM& item)
{
    // Only a container holds items; the cheap tests before the factories are asked.
    return (item.kindFlags & ItemKindFlags::container) != 0 && ACTION_BASE::acceptItem(item) &&
           item.canCreate(ItemKind::file);
}

const char* ACTION_PROJECT_HISTORY::getLabel() const { return "Project History..."; }

uint8_t ACTION_PROJECT_HISTORY::perform(ItemPointer item)
{
    TProjectHistoryForm& form = projectHistoryForm();
    // Set before showing, because the window reads folder in its show event. The reset afterwards
    // keeps the long-lived window from holding on to the item.
    form.folder = item;
    frond::showModal(form);
    form.folder.reset();
    return ActionResult::nothing;
}
