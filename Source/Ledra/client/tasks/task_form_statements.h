#pragma once
// The statements of the task dialog: who may be given a task (I_ACLS and U_MEMBER on
// USER_TAB) and the suggestions from the siblings on ITEM_TREE, with the parameters
// they name. Values are always bound.

namespace TaskFormSql {

// The item's own entries with their permissions; a group's direct members.
constexpr const char* aclUsersSql = "select u.id, u.username, u.type, i.permissions from user_tab u, i_acls i "
                                    "where i.user_id = u.id and i.item_id = :itemId";
constexpr const char* groupMembersSql = "select u.id, u.username, u.type from user_tab u, u_member m "
                                        "where m.member_id = u.id and m.group_id = :groupId";
constexpr const char* siblingModulesSql = "select distinct module from item_tree where parentId = :theParent";
constexpr const char* siblingFunctionsSql = "select distinct bad_function from item_tree where parentId = :theParent";

} // namespace TaskFormSql
