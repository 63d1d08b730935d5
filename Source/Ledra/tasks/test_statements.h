#pragma once
// The statements of the test kinds' own columns of ITEM_TREE, with the parameters
// they name. Values are always bound.

namespace TestItemSql {

constexpr const char* updateTestFolder = "update item_tree set task_list = :taskListID where id=:theId";
constexpr const char* updateTestStep = "update item_tree set expected_result = :expectedResult where id=:theId";
constexpr const char* updateTestProtocol =
    "update item_tree set test_status = :testStatus, task_list = :taskListID where id=:theId";
constexpr const char* updateTestProtocolStep =
    "update item_tree set actual_result = :actualResult, test_status = :testStatus where id=:theId";
// The ORDERING that follows every row below the parent.
constexpr const char* nextOrdering =
    "select coalesce(max(ordering), 0) + 1 from item_tree where parentId = :theParent";

} // namespace TestItemSql
