#pragma once
// The statement of the permissions window's user list on USER_TAB.

namespace PermissionsSql {

// Every user and group by name, the pick list of an entry.
constexpr const char* allUsers = "select id, username from user_tab order by username";

} // namespace PermissionsSql
