#pragma once
// The statement of the reminders window: the items whose reminder date has passed.
// Values are always bound.

namespace ReminderFilesSql {

// With the reminder clock's seconds as :now.
constexpr const char* dueReminders =
    "select it.ID, it.ParentID, it.Name, it.ReminderDate\n"
    "from item_tree it\n"
    "where\tit.ReminderDate < :now and\n"
    "\t\tit.ReminderDate > 0 and\n"
    "\t\tit.ReminderDate is not null\n"
    "order by it.ReminderDate";

} // namespace ReminderFilesSql
