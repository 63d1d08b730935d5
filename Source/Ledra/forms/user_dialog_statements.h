#pragma once
// The statements of the user dialog's lists on USER_TAB.

namespace UserDialogSql {

// The groups, the pick list of a membership.
constexpr const char* groups = "select id, username from user_tab where type=1 order by username";
// Every user and group by name.
constexpr const char* all = "select id, username from user_tab order by username";

} // namespace UserDialogSql
