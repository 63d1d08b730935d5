/*
 * Sorts a task list's children and supplies the text of their cells. Sorting works with column
 * kinds, whose sign gives the direction, while drawing works with column positions from
 * TaskListColumn; the two numberings must not be mixed. Status, task type and module are sorted by
 * texts fetched beforehand, the other kinds by comparing the items directly. Children that are no
 * tasks are allowed for throughout and fall back to the behaviour of THE_ITEM.
 */
#include "Source/Ledra/tasks/tasklist.h"

#include <cstdint>
#include <cstdlib>
#include <optional>

#include "Source/Ledra/repository/items/child_sort.h"
#include "Source/Ledra/repository/items/item_canvas.h"
#include "Source/Ledra/tasks/task.h"
#include "qor/number_text.h"

using qor::STRING;

namespace {

constexpr const char* tasksText = " Tasks";

// Adapts compareTasks to sortRange: a slot is a pointer to an ItemPointer, hence the double
// dereference, and the column keeps its sign on the way through.
int compareSlots(const ItemPointer* a, const ItemPointer* b, std::intptr_t column)
{
    return compareTasks(**a, **b, static_cast<int>(column));
}

// The text of a task's cell in a column that orders by a text: the status and type
// names (looked up once per task for a sort), the module.
std::optional<STRING> taskText(THE_ITEM& item, int kind)
{
    const auto* task = dynamic_cast<const THE_TASK*>(&item);
    if (!task)
        return std::nullopt;
    switch (kind) {
    case ColumnKind::status:
        return taskStatusName(task->STATUS);
    case ColumnKind::taskType:
        return taskTypeName(task->TYPE);
    // Means the module, since sortChildren asks for these texts only for status, task type and
    // module.
    default:
        return task->MODULE;
    }
}

// Of two tasks, by the column kind alone; 0 for a kind without an order here.
int compareTaskFields(const THE_TASK& a, const THE_TASK& b, int kind)
{
    switch (kind) {
    case ColumnKind::status:
        return compareFoldedTexts(taskStatusName(a.STATUS), taskStatusName(b.STATUS));
    case ColumnKind::taskType:
        return compareFoldedTexts(taskTypeName(a.TYPE), taskTypeName(b.TYPE));
    case ColumnKind::module:
        return compareFoldedTexts(a.MODULE, b.MODULE);
    case ColumnKind::priority:
        // Compared rather than subtracted, because the difference of two large priorities of
        // opposite sign could overflow.
        return a.PRIORITY < b.PRIORITY ? -1 : (b.PRIORITY < a.PRIORITY ? 1 : 0);
    default:
        return 0;
    }
}

} // namespace

int compareTasks(THE_ITEM& a, THE_ITEM& b, int column)
{
    const auto* first = dynamic_cast<const THE_TASK*>(&a);
    const auto* second = dynamic_cast<const THE_TASK*>(&b);
    if (first && second) {
        // The fields are compared ascending and the sign is applied afterwards. With priorities 2
        // and 5 the result is -1; for a negative column it becomes 1, and the task with 5 comes
        // first.
        const int result = compareTaskFields(*first, *second, std::abs(column));
        if (result != 0)
            return column < 0 ? -result : result;
    }
    // The column is passed on with its sign, so the direction of a tie is left to THE_ITEM.
    return THE_ITEM::compareChildren(a, b, column);
}

STRING THE_TASKLIST::getInfoText()
{
    // A negative count means not counted yet; 0 is a real count and gives "0 Tasks".
    if (childCount < 0)
        countChildren();
    return qor::formatNumber(childCount) + tasksText;
}

const ItemColumn* THE_TASKLIST::getColumns() { return taskListColumns; }

BrowserFrameKind THE_TASKLIST::getBrowserFrame() { return BrowserFrameKind::taskList; }

int THE_TASKLIST::getColumnCount() { return TaskListColumn::count; }

const int* THE_TASKLIST::getDefaultColumnWidths() { return taskListColumnWidths; }

void THE_TASKLIST::sortChildren()
{
    if (!childrenLoaded)
        loadChildren();
    const int kind = std::abs(sortColumn);
    if (kind == ColumnKind::status || kind == ColumnKind::taskType || kind == ColumnKind::module) {
        // Fetching each text once saves two map lookups in every comparison of a status or type
        // sort.
        const LeadingOrder byText{[kind](THE_ITEM& child) { return taskText(child, kind); }, compareFoldedTexts};
        sortChildrenByColumn(children, sortColumn, &byText);
    } else if (children.size() > 1) {
        children.sortRange(0, children.size() - 1, compareSlots, sortColumn);
    }
}

STRING THE_TASKLIST::drawCell(int column, int child, ItemCanvas& canvas, const CellRect& cell)
{
    if (child < 0 || child >= getChildCount())
        return STRING();
    switch (column) {
    // Type and Name are answered before the cast below, so a child that is no task still shows
    // them. Their positions are translated to those of THE_ITEM.
    case TaskListColumn::type:
        return THE_ITEM::drawCell(BaseColumn::icons, child, canvas, cell);
    case TaskListColumn::name:
        return THE_ITEM::drawCell(BaseColumn::name, child, canvas, cell);
    default:
        break;
    }
    const auto* task = dynamic_cast<const THE_TASK*>(children[static_cast<uint32_t>(child)].get());
    if (!task)
        return STRING();
    switch (column) {
    case TaskListColumn::taskType:
        return taskTypeName(task->TYPE);
    case TaskListColumn::priority:
        return qor::formatNumber(task->PRIORITY);
    case TaskListColumn::module:
        return task->MODULE;
    case TaskListColumn::assignedTo:
        return getAssignedUserName(*task);
    case TaskListColumn::status:
        return taskStatusName(task->STATUS);
    default:
        return STRING();
    }
}

ItemIcon THE_TASKLIST::getBitmap() { return ItemIcon::taskList; }
