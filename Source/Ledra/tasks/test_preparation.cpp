/*
 * Turns a test folder into a stored protocol that is ready to run. prepareTest saves the folder
 * with the new choice, then the protocol, then one protocol step per test step through
 * addProtocolStep, all under a single transaction. The protocol is saved before its steps because
 * they are placed below it. The folder's two changed fields are put back by hand on failure, as a
 * rollback does not reach objects in memory.
 */
#include "Source/Ledra/tasks/test_preparation.h"

#include "Source/Ledra/repository/items/item_dates.h"
#include "Source/Ledra/repository/items/item_factory.h"
#include "Source/Ledra/repository/items/item_kinds.h"
#include "Source/Ledra/repository/session/ledra_data_module.h"
#include "Source/Ledra/tasks/test_folder.h"
#include "Source/Ledra/tasks/test_protocol.h"
#include "qor/vcl/transaction.h"

using qor::STRING;

namespace {

// A protocol step for the test step below the protocol, stored.
void addProtocolStep(THE_TEST_EXEC_FOLDER& protocol, const THE_TEST_STEP& testStep, int32_t userId)
{
    const ItemPointer item = createItemOfType(ItemKind::testProtocolStep, 0);
    auto* step = dynamic_cast<THE_TEST_EXEC_STEP*>(item.get());
    if (!step)
        return;
    step->setName(testStep.getDisplayName());
    step->description = testStep.description;
    step->setParent(&protocol, false);
    step->EXPECTED_RESULT = testStep.EXPECTED_RESULT;
    step->ASSIGNED_TO = userId;
    // The number is copied, not counted anew: steps numbered 2 and 5 stay 2 and 5, so the order
    // holds however the folder's children are sorted at the moment.
    step->ORDERING = testStep.ORDERING;
    step->COPYID = testStep.ID;
    step->ACTUAL_RESULT = STRING();
    step->TEST_STATUS = TestStatus::untested;
    step->save();
}

} // namespace

// Both separators are replaced, so a text like a/b\c becomes a-b-c.
STRING dateTextForName(double itemDate)
{
    STRING when = itemDateText(itemDate);
    when.replaceChar('/', '-');
    when.replaceChar('\\', '-');
    return when;
}

STRING testProtocolName(const THE_TEST_FOLDER& folder, double itemDate)
{
    return folder.getDisplayName() + " " + dateTextForName(itemDate);
}

ItemPointer prepareTest(THE_TEST_FOLDER& folder, int32_t userId, int32_t taskListId)
{
    const ItemPointer item = createItemOfType(ItemKind::testProtocol, 0);
    auto* protocol = dynamic_cast<THE_TEST_EXEC_FOLDER*>(item.get());
    // Left before the folder is touched, so a null result means that nothing was changed or
    // stored.
    if (!protocol)
        return nullptr;

    const int32_t rememberedUser = folder.ASSIGNED_TO;
    const int32_t rememberedTaskList = folder.TASK_LIST;
    try {
        qor::vcl::Transaction transaction(TLedraDataModule::databaseName);
        folder.ASSIGNED_TO = userId;
        folder.TASK_LIST = taskListId;
        folder.save();

        protocol->setName(testProtocolName(folder, currentItemDate()));
        protocol->description = STRING();
        const ItemPointer parent = loadParent(folder);
        protocol->setParent(parent.get(), false);
        protocol->ASSIGNED_TO = userId;
        protocol->TASK_LIST = taskListId;
        // The way back to the folder: runTest follows this ID to find the task list for failed
        // steps.
        protocol->COPYID = folder.ID;
        protocol->TEST_STATUS = TestStatus::untested;
        protocol->save();

        if (!folder.childrenLoaded)
            folder.loadChildren();
        // A copy of the list: the saves below may touch the folder's children.
        const ItemList children = folder.children;
        for (uint32_t i = 0; i < children.size(); ++i)
            if (const auto* testStep = dynamic_cast<const THE_TEST_STEP*>(children[i].get()))
                addProtocolStep(*protocol, *testStep, userId);
        transaction.commit();
    } catch (...) {
        // The transaction has already ended without its commit when this runs. The fields must
        // match the stored row again, or a later save of the folder would write the abandoned
        // choice.
        folder.ASSIGNED_TO = rememberedUser;
        folder.TASK_LIST = rememberedTaskList;
        throw;
    }
    return item;
}
