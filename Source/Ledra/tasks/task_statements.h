#pragma once
// The statement that writes a task's own columns of ITEM_TREE, with the parameters it
// names in its order. Values are always bound.

namespace TaskItemSql {

constexpr const char* updateTask =
    "update item_tree set customer_ref = :customerRef, module = :module, bad_function = :badFunction, "
    "release = :release, external_remarks = :externalRemarks, internal_remarks = :internalRemarks, "
    "priority = :priority, estimated_effort = :estEffort, actual_effort = :actEffort, type = :typeID, "
    "status = :statusID, completed = :completed where id=:theId";

// The stored task columns that an update is judged against, in updateTask's order.
constexpr const char* selectStoredTask =
    "select customer_ref, module, bad_function, release, external_remarks, internal_remarks, priority, "
    "estimated_effort, actual_effort, type, status, completed from item_tree where id = :theId";

} // namespace TaskItemSql
