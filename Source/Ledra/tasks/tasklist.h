#pragma once
// THE_TASKLIST: a container of tasks below a folder. It stores no column of its own; it
// lists its children in seven columns of its own (the task list's columns below),
// orders them by compareTasks and shows them in the task list's frame with its filter
// bar (BrowserFrameKind::taskList).

#include "Source/Ledra/repository/items/item.h"
#include "Source/Ledra/repository/items/item_columns.h"

// The task list's columns: their titles, kinds (what a header click sorts by) and
// default widths; the Name column takes what remains. The Type and Name columns are
// drawn as THE_ITEM draws its own Type and Name columns.
namespace TaskListColumn {
constexpr int type = 0;
constexpr int name = 1;
constexpr int taskType = 2;
constexpr int priority = 3;
constexpr int module = 4;
constexpr int assignedTo = 5;
constexpr int status = 6;
constexpr int count = 7;
} // namespace TaskListColumn

inline constexpr ItemColumn taskListColumns[TaskListColumn::count] = {
    {"Type", ColumnKind::type},         {"Name", ColumnKind::name},     {"Task Type", ColumnKind::taskType},
    {"Priority", ColumnKind::priority}, {"Module", ColumnKind::module}, {"Assigned To", ColumnKind::assignedTo},
    {"Status", ColumnKind::status},
};

inline constexpr int taskListColumnWidths[TaskListColumn::count] = {50, 0, 120, 50, 120, 80, 80};

class THE_TASKLIST : public THE_ITEM {
public:
    using THE_ITEM::THE_ITEM;

    // The child count (counted in the database when not known yet) and " Tasks",
    // whatever the count.
    qor::STRING getInfoText() override;
    const ItemColumn* getColumns() override;
    BrowserFrameKind getBrowserFrame() override;
    int getColumnCount() override;
    const int* getDefaultColumnWidths() override;
    // Loads the children when they are not loaded and sorts them by sortColumn with
    // compareTasks; not stable.
    void sortChildren() override;
    // The child's cell of the task list's column: Type and Name as THE_ITEM::drawCell
    // draws its own Type and Name columns; of a task the names of its type and status,
    // its priority in decimal, its module and the assignee's name; empty for a child
    // that is no task, and for a child index past the loaded children.
    qor::STRING drawCell(int column, int child, ItemCanvas& canvas, const CellRect& cell) override;
    // "TASKLIST_BITMAP".
    ItemIcon getBitmap() override;
};

// The order of two children of a task list by a column kind, negative for descending.
// Two tasks by the column's absolute value: Status, Task Type and Module as their texts
// byte by byte with the ASCII letters folded, Priority by number; a difference found
// there is negated for a negative column. Ties, other columns and any child that is no
// task go to THE_ITEM::compareChildren.
int compareTasks(THE_ITEM& a, THE_ITEM& b, int column);
