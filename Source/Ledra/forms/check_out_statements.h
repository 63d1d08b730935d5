#pragma once
// The statement of the check-out dialog's task list. Values are always bound.

namespace CheckOutSql {

// The open tasks of the user :actUser, each named by its task list, a colon and its
// own name, in the order of that name.
constexpr const char* openTasks =
    "select it.ID, p.name || ':' || it.Name as Name, s.Task_Status\n"
    "from item_tree it, i_task_status s, item_tree p\n"
    "where it.Assigned_To = :actUser\n"
    "and it.status = s.id\n"
    "and s.completed = 0\n"
    "and s.in_progress = 1\n"
    "and it.parentId = p.id\n"
    "order by 2";

} // namespace CheckOutSql
