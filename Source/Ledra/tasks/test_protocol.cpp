/*
 * Stores a test run's results and decides what opening a protocol or one of its steps does.
 * Opening a protocol looks for its first untested step and opens that, which leads to runTest;
 * when there is none, the protocol opens like an ordinary item. Both kinds save through
 * saveWithOwnColumns, and their right checks let a result be recorded under a weaker right than a
 * change to the plan.
 */
#include "Source/Ledra/tasks/test_protocol.h"

#include "Source/Ledra/repository/items/item_canvas.h"
#include "Source/Ledra/tasks/test_run.h"
#include "Source/Ledra/tasks/test_statements.h"
#include "qor/vcl/query.h"

using qor::vcl::Query;

// ---- Protocols ----

void THE_TEST_EXEC_FOLDER::save()
{
    saveWithOwnColumns(*this, [this] { THE_ITEM::save(); }, TestItemSql::updateTestProtocol, [this](Query& update) {
        update.setInteger("testStatus", TEST_STATUS);
        update.setInteger("taskListID", TASK_LIST);
    });
}

void THE_TEST_EXEC_FOLDER::loadFromDataSet(const Query& row)
{
    THE_ITEM::loadFromDataSet(row);
    TEST_STATUS = row.getInteger("test_status");
    TASK_LIST = row.getInteger("task_list");
}

// The two columns are checked apart because they ask for different rights. A user with Complete
// Task but not Modify can take the status from 0 to -1, but is refused when the task list changes
// as well.
void THE_TEST_EXEC_FOLDER::checkOwnColumnsToSave()
{
    checkStoredRow(TestItemSql::selectTestProtocol, [this](const Query& stored) {
        if (stored.getInteger(0) != TEST_STATUS)
            requireRight(ItemPermission::completeTask | ItemPermission::modify, Refusal::permissionDenied);
        if (stored.getInteger(1) != TASK_LIST)
            requireRight(ItemPermission::modify, Refusal::permissionDenied);
    });
}

ItemIcon THE_TEST_EXEC_FOLDER::getBitmap() { return ItemIcon::testProtocol; }

void THE_TEST_EXEC_FOLDER::open()
{
    // A descending sort has the negated column and so counts as different too. sortChildren loads
    // missing children itself; the load below serves a list already set to this order.
    if (sortColumn != ColumnKind::order) {
        sortColumn = ColumnKind::order;
        sortChildren();
    }
    if (!childrenLoaded)
        loadChildren();
    for (uint32_t i = 0; i < children.size(); ++i) {
        // Held while it runs: the run may reload the children.
        const ItemPointer child = children[i];
        const auto* step = dynamic_cast<const THE_TEST_EXEC_STEP*>(child.get());
        if (step && step->TEST_STATUS == TestStatus::untested) {
            child->open();
            // One call is enough, since the run goes on to the later steps itself. With statuses
            // 1, -1, 0, 0 the third step is opened and the run continues to the fourth.
            return;
        }
    }
    THE_ITEM::open();
}

std::optional<int32_t> THE_TEST_EXEC_FOLDER::childTestStatus(const THE_ITEM& child) const
{
    if (const auto* step = dynamic_cast<const THE_TEST_EXEC_STEP*>(&child))
        return step->TEST_STATUS;
    return std::nullopt;
}

// ---- Protocol steps ----

void THE_TEST_EXEC_STEP::save()
{
    // The base here is THE_TEST_STEP::save, not THE_ITEM::save; otherwise the expected result
    // would not be written. Its own transaction runs inside this one.
    saveWithOwnColumns(*this, [this] { THE_TEST_STEP::save(); }, TestItemSql::updateTestProtocolStep,
                       [this](Query& update) {
                           update.setText("actualResult", ACTUAL_RESULT);
                           update.setInteger("testStatus", TEST_STATUS);
                       });
}

void THE_TEST_EXEC_STEP::loadFromDataSet(const Query& row)
{
    THE_TEST_STEP::loadFromDataSet(row);
    ACTUAL_RESULT = row.getText("actual_result");
    TEST_STATUS = row.getInteger("test_status");
}

void THE_TEST_EXEC_STEP::checkOwnColumnsToSave()
{
    // The inherited check comes first and asks Modify for another expected result, so Complete
    // Task alone does not allow rewriting what the step demands.
    THE_TEST_STEP::checkOwnColumnsToSave();
    requireRightIfStoredDiffers(TestItemSql::selectTestProtocolStep,
                                ItemPermission::completeTask | ItemPermission::modify, [this](const Query& stored) {
                                    return stored.getText(0) != ACTUAL_RESULT || stored.getInteger(1) != TEST_STATUS;
                                });
}

// Replaces the editor that a plain test step opens with a run.
void THE_TEST_EXEC_STEP::open() { runTest(*this); }
