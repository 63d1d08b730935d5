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
// The stored values of the same columns, which a save compares to ask their rights.
constexpr const char* selectTestFolder = "select task_list from item_tree where id = :theId";
constexpr const char* selectTestStep = "select expected_result from item_tree where id = :theId";
constexpr const char* selectTestProtocol = "select test_status, task_list from item_tree where id = :theId";
constexpr const char* selectTestProtocolStep = "select actual_result, test_status from item_tree where id = :theId";
// Holds the parent's row until the transaction ends, so that two clients numbering steps
// below one parent read its largest ORDERING one after the other, and a run that finds
// every step of a protocol passed reads them after another run's failure is stored.
constexpr const char* lockParent = "update item_tree set ordering = ordering where id = :theParent";
// The ORDERING that follows every row below the parent.
constexpr const char* nextOrdering =
    "select coalesce(max(ordering), 0) + 1 from item_tree where parentId = :theParent";

// The protocol steps below a protocol that are no success: failed or untested.
constexpr const char* stepsNotPassed = "select count(*) from item_tree where parentId = :theProtocol and "
                                       "item_type = :stepKind and coalesce(test_status, 0) <= 0";

} // namespace TestItemSql
