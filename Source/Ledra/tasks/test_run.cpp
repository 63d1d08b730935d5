#include "Source/Ledra/tasks/test_run.h"

#include "Source/Ledra/repository/items/item_columns.h"
#include "Source/Ledra/repository/items/item_dates.h"
#include "Source/Ledra/repository/items/item_factory.h"
#include "Source/Ledra/repository/items/item_kinds.h"
#include "Source/Ledra/repository/items/item_loader.h"
#include "Source/Ledra/repository/session/ledra_data_module.h"
#include "Source/Ledra/tasks/task.h"
#include "Source/Ledra/tasks/task_services.h"
#include "Source/Ledra/tasks/tasklist.h"
#include "Source/Ledra/tasks/test_preparation.h"
#include "Source/Ledra/tasks/test_protocol.h"
#include "Source/Ledra/tasks/test_statements.h"
#include "Source/Ledra/tasks/test_step_exec_dialog.h"
#include "qor/vcl/query.h"
#include "qor/vcl/transaction.h"

using qor::STRING;
using qor::vcl::Query;

namespace {

constexpr const char* actualResultHeading = "Actual Result:\n";
constexpr const char* expectedResultHeading = "Expected Result:\n";

// The current task list of the protocol's test folder, or null (runTest, step 2).
ItemPointer failureTaskList(const THE_TEST_EXEC_FOLDER& protocol)
{
    if (protocol.COPYID < 1)
        return nullptr;
    // Read anew: the folder may have been prepared again since it was loaded.
    const ItemPointer plan = reloadItem(protocol.COPYID);
    const auto* folder = dynamic_cast<const THE_TEST_FOLDER*>(plan.get());
    if (!folder || folder->TASK_LIST < 1)
        return nullptr;
    // The cached list, when it is one: the count the main window shows grows with the task.
    ItemPointer list = loadItem(folder->TASK_LIST);
    return dynamic_cast<THE_TASKLIST*>(list.get()) ? list : nullptr;
}

// The task of the failed step in the task list, stored.
void createFailureTask(const THE_TEST_EXEC_STEP& step, THE_ITEM& taskList)
{
    int32_t user = 0;
    if (step.COPYID >= 1) {
        const ItemPointer testStep = loadItem(step.COPYID);
        if (const auto* plan = dynamic_cast<const THE_TEST_STEP*>(testStep.get()))
            user = plan->ASSIGNED_TO;
    }
    const ItemPointer item = createItemOfType(ItemKind::task, 0);
    auto* task = dynamic_cast<THE_TASK*>(item.get());
    if (!task)
        return;
    task->setName(step.getDisplayName() + " " + dateTextForName(currentItemDate()));
    task->takeDefaultTypeAndStatus();
    task->description = step.description;
    task->setParent(&taskList, false);
    task->EXTERNAL_REMARKS = STRING(actualResultHeading) + step.ACTUAL_RESULT;
    task->INTERNAL_REMARKS = STRING(expectedResultHeading) + step.EXPECTED_RESULT;
    task->PRIORITY = 0;
    task->ESTIMATED_EFFORT = 0;
    task->ACTUAL_EFFORT = 0;
    task->COMPLETED = 0;
    task->ASSIGNED_TO = user;
    task->save();
}

// Stores the answer to the step: the actual result and the status; for a failure also
// the task (with a task list) and the protocol's "failed", in one transaction. After a
// failure the step, the protocol and the task list's count are as they were.
void recordAnswer(THE_TEST_EXEC_FOLDER& protocol, THE_TEST_EXEC_STEP& step, bool failed, const STRING& actualResult,
                  THE_ITEM* taskList)
{
    const STRING earlierResult = step.ACTUAL_RESULT;
    const int32_t earlierStatus = step.TEST_STATUS;
    const int32_t earlierProtocolStatus = protocol.TEST_STATUS;
    const int32_t earlierTaskCount = taskList ? taskList->childCount : 0;
    try {
        qor::vcl::Transaction transaction(TLedraDataModule::databaseName);
        step.ACTUAL_RESULT = actualResult;
        step.TEST_STATUS = failed ? TestStatus::failed : TestStatus::success;
        if (failed && taskList)
            createFailureTask(step, *taskList);
        step.save();
        if (failed && protocol.TEST_STATUS != TestStatus::failed) {
            protocol.TEST_STATUS = TestStatus::failed;
            protocol.save();
        }
        transaction.commit();
    } catch (...) {
        step.ACTUAL_RESULT = earlierResult;
        step.TEST_STATUS = earlierStatus;
        protocol.TEST_STATUS = earlierProtocolStatus;
        if (taskList)
            taskList->childCount = earlierTaskCount;
        throw;
    }
}

// An untested protocol whose protocol steps are all a success in the database becomes
// "success", stored; the steps are counted with the protocol's row held, after any
// failure another run stored.
void markPassedWhenAllPassed(THE_TEST_EXEC_FOLDER& protocol)
{
    if (protocol.TEST_STATUS != TestStatus::untested)
        return;
    qor::vcl::Transaction transaction(TLedraDataModule::databaseName);
    holdItemRow(protocol.ID);
    Query notPassed(TLedraDataModule::databaseName, TestItemSql::stepsNotPassed);
    notPassed.setInteger("theProtocol", protocol.ID);
    notPassed.setInteger("stepKind", ItemKind::testProtocolStep);
    notPassed.open();
    const bool allPassed = notPassed.next() && notPassed.getInteger(0) == 0;
    notPassed.close();
    if (!allPassed)
        return;
    protocol.TEST_STATUS = TestStatus::success;
    try {
        protocol.save();
        transaction.commit();
    } catch (...) {
        protocol.TEST_STATUS = TestStatus::untested;
        throw;
    }
}

} // namespace

void runTest(THE_TEST_EXEC_STEP& opened)
{
    TestStepExecDialog* dialog = services::testStepExecForm().get();
    if (!dialog)
        return;
    const ItemPointer parent = loadParent(opened);
    auto* protocol = dynamic_cast<THE_TEST_EXEC_FOLDER*>(parent.get());
    if (!protocol)
        return;
    if (protocol->sortColumn != ColumnKind::order) {
        protocol->sortColumn = ColumnKind::order;
        protocol->sortChildren();
    }
    if (!protocol->childrenLoaded)
        protocol->loadChildren();
    const int start = protocol->findChildIndex(opened.ID);
    if (start < 0)
        return; // not among what the protocol shows: no place to walk on from
    const ItemPointer taskList = failureTaskList(*protocol);

    // A copy of the list: the saves below may touch the protocol's children.
    const ItemList children = protocol->children;
    const uint32_t count = children.size();
    for (uint32_t i = static_cast<uint32_t>(start); i < count; ++i) {
        // The opened step itself first, then the protocol's children.
        const ItemPointer current = i == static_cast<uint32_t>(start) ? ItemPointer(&opened) : children[i];
        auto* step = dynamic_cast<THE_TEST_EXEC_STEP*>(current.get());
        if (!step)
            continue;
        const int answer = dialog->executeStep(*step);
        if (answer != TestStepAnswer::ok && answer != TestStepAnswer::failed)
            return;
        recordAnswer(*protocol, *step, answer == TestStepAnswer::failed, dialog->getActualResult(), taskList.get());
    }
    markPassedWhenAllPassed(*protocol);
}
