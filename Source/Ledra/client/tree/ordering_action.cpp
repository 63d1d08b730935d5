/*
 * Lets the user arrange a container's children and writes the arrangement into their ORDERING
 * numbers. perform switches the container to the order column, hands its children to the dialog,
 * then numbers them by the dialog's lines and sorts again so that memory matches what was saved.
 */
#include "Source/Ledra/client/tree/ordering_action.h"

#include "Source/Ledra/client/core/client_forms.h"
#include "Source/Ledra/forms/change_order_form.h"
#include "Source/Ledra/repository/files/file_item.h"
#include "Source/Ledra/repository/folders/folder.h"
#include "Source/Ledra/repository/items/item_columns.h"
#include "Source/Ledra/repository/items/refusals.h"
#include "Source/Ledra/tasks/test_folder.h"

namespace {

ACTION_ORDERING ordering;

bool mayModify(const THE_ITEM& item) { return (item.permissions & ItemPermission::modify) != 0; }

} // namespace

ACTION_ORDERING& orderingAction() { return ordering; }

bool ACTION_ORDERING::acceptItem(THE_ITEM& item)
{
    const bool ordered = dynamic_cast<const THE_FOLDER*>(&item) || dynamic_cast<const THE_LANGUAGE_DOC*>(&item) ||
                         dynamic_cast<const THE_TEST_FOLDER*>(&item);
    return ordered && mayModify(item) && ACTION_BASE::acceptItem(item);
}

uint8_t ACTION_ORDERING::perform(ItemPointer item)
{
    if (!item)
        return ActionResult::nothing;
    // perform does not rely on acceptItem having been asked first.
    if (!mayModify(*item))
        throw ItemError(refusalText(Refusal::permissionDenied));
    TChangeOrderForm& form = changeOrderForm();
    // Children of an earlier run are let go before the sorting and loading below.
    form.setChildren(ItemList());
    if (item->sortColumn != ColumnKind::order) {
        item->sortColumn = ColumnKind::order;
        item->sortChildren();
    }
    if (!item->childrenLoaded)
        item->loadChildren();
    form.setChildren(item->children);
    const int result = form.exec();
    if (result != ChangeOrderResult::ok && result != ChangeOrderResult::clear)
        return ActionResult::nothing;
    const ItemList& lines = form.lineChildren();
    for (uint32_t i = 0; i < lines.size(); ++i) {
        // Numbers start at 1, which keeps 0 for a cleared child: three lines get 1, 2, 3 on OK and
        // 0, 0, 0 on Clear.
        lines[i]->ORDERING = result == ChangeOrderResult::ok ? static_cast<int32_t>(i + 1) : 0;
        lines[i]->save();
    }
    // The grid is only redrawn: its rows take the new numbers' order here.
    item->sortChildren();
    return ActionResult::redraw;
}
