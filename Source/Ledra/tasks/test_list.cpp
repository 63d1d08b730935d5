/*
 * Shows and sorts the children of a test list, leaving to the derived kind which children have a
 * test status. sortChildren passes the list and its sort column through the container's integer
 * context to compareSlots, which hands each pair to compareTestChildren. Status is compared and
 * drawn here, and the other orders and most cells come from THE_ITEM.
 */
#include "Source/Ledra/tasks/test_list.h"

#include <cstdlib>

#include "Source/Ledra/repository/items/item_canvas.h"

using qor::STRING;

namespace {

// Lives on the stack of sortChildren and travels as an integer, so it is valid only while that
// sort runs.
struct SortContext {
    const THE_TEST_LIST* list;
    int column;
};

int compareSlots(const ItemPointer* a, const ItemPointer* b, std::intptr_t context)
{
    const auto* sort = reinterpret_cast<const SortContext*>(context);
    return sort->list->compareTestChildren(**a, **b, sort->column);
}

} // namespace

const char* testStatusText(int32_t status)
{
    if (status < 0)
        return "failed";
    return status > 0 ? "success" : "untested";
}

const ItemColumn* THE_TEST_LIST::getColumns() { return testListColumns; }

int THE_TEST_LIST::getColumnCount() { return TestListColumn::count; }

const int* THE_TEST_LIST::getDefaultColumnWidths() { return testListColumnWidths; }

// The sign of the column is the direction, its absolute value the column kind. Failed (-1) against
// success (1) gives -2, hence -1, and failed comes first; with a negative column the result turns
// to 1 and failed comes last. A child without a status ranks with the untested ones.
int THE_TEST_LIST::compareTestChildren(THE_ITEM& a, THE_ITEM& b, int column) const
{
    if (std::abs(column) == ColumnKind::status) {
        // Differences of two 32-bit statuses, brought to their sign so that none
        // overflows.
        const int64_t difference =
            int64_t(childTestStatus(a).value_or(0)) - int64_t(childTestStatus(b).value_or(0));
        const int result = difference < 0 ? -1 : (difference > 0 ? 1 : 0);
        if (result != 0)
            return column < 0 ? -result : result;
    }
    return THE_ITEM::compareChildren(a, b, column);
}

void THE_TEST_LIST::sortChildren()
{
    if (!childrenLoaded)
        loadChildren();
    // An empty list has no last index: size() - 1 would lie outside it.
    if (children.size() > 1) {
        const SortContext context{this, sortColumn};
        children.sortRange(0, children.size() - 1, compareSlots, reinterpret_cast<std::intptr_t>(&context));
    }
}

STRING THE_TEST_LIST::drawCell(int column, int child, ItemCanvas& canvas, const CellRect& cell)
{
    // Tested before the index is cast to unsigned, where -1 would become a huge position.
    if (child < 0 || child >= getChildCount())
        return STRING();
    // This list's column positions are its own, so each is translated to the base column that
    // THE_ITEM can draw.
    switch (column) {
    case TestListColumn::order:
        return THE_ITEM::drawCell(BaseColumn::order, child, canvas, cell);
    case TestListColumn::type:
        return THE_ITEM::drawCell(BaseColumn::icons, child, canvas, cell);
    case TestListColumn::name:
        return THE_ITEM::drawCell(BaseColumn::name, child, canvas, cell);
    case TestListColumn::modified:
        return THE_ITEM::drawCell(BaseColumn::modified, child, canvas, cell);
    default:
        break;
    }
    const THE_ITEM& item = *children[static_cast<uint32_t>(child)];
    if (column == TestListColumn::assignedTo)
        return getAssignedUserName(item);
    if (column == TestListColumn::status) {
        const std::optional<int32_t> status = childTestStatus(item);
        return status ? STRING(testStatusText(*status)) : STRING();
    }
    return STRING();
}
