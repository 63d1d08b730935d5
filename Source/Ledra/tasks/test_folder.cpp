/*
 * Keeps the columns that test folders and test steps add to the item's row in step with the
 * database. Loading reads the item's columns first and then the kind's own, and saving writes in
 * the same order through saveWithOwnColumns, which the protocol kinds also use. The
 * checkOwnColumnsToSave methods compare the stored value with the one in memory and ask for a
 * right when they differ. Opening a step passes it through the editor and then saves it, while
 * saveAsLastStep numbers a new step before its first save.
 */
#include "Source/Ledra/tasks/test_folder.h"

#include "Source/Ledra/repository/items/item_canvas.h"
#include "Source/Ledra/repository/session/ledra_data_module.h"
#include "Source/Ledra/tasks/task_services.h"
#include "Source/Ledra/tasks/test_protocol.h"
#include "Source/Ledra/tasks/test_statements.h"
#include "Source/Ledra/tasks/test_step_editor.h"
#include "qor/vcl/query.h"
#include "qor/vcl/transaction.h"

using qor::vcl::Query;

// ---- Test folders ----

void saveWithOwnColumns(THE_ITEM& item, const std::function<void()>& baseSave, const char* update,
                        const std::function<void(Query&)>& bind)
{
    // Opened before the base save so that both writes share one commit; an exception from either
    // leaves the scope without reaching it. Callers such as saveAsLastStep already have a
    // transaction open, and this one then runs inside theirs.
    qor::vcl::Transaction transaction(TLedraDataModule::databaseName);
    baseSave();
    Query statement(TLedraDataModule::databaseName, update);
    bind(statement);
    // The ID is read after the base save, because an item created with ID 0 has no row yet that
    // the update could find.
    statement.setInteger("theId", item.ID);
    THE_ITEM::updateOwnColumns(statement);
    transaction.commit();
}

void THE_TEST_FOLDER::save()
{
    saveWithOwnColumns(*this, [this] { THE_ITEM::save(); }, TestItemSql::updateTestFolder,
                       [this](Query& update) { update.setInteger("taskListID", TASK_LIST); });
}

void THE_TEST_FOLDER::loadFromDataSet(const Query& row)
{
    THE_ITEM::loadFromDataSet(row);
    TASK_LIST = row.getInteger("task_list");
}

void THE_TEST_FOLDER::checkOwnColumnsToSave()
{
    requireRightIfStoredDiffers(TestItemSql::selectTestFolder, ItemPermission::modify,
                                [this](const Query& stored) { return stored.getInteger(0) != TASK_LIST; });
}

ItemIcon THE_TEST_FOLDER::getBitmap() { return ItemIcon::testFolder; }

// Test steps and nested test folders give no value, which is not the same as 0: their Status cell
// stays empty, where an untested protocol shows a word.
std::optional<int32_t> THE_TEST_FOLDER::childTestStatus(const THE_ITEM& child) const
{
    if (const auto* protocol = dynamic_cast<const THE_TEST_EXEC_FOLDER*>(&child))
        return protocol->TEST_STATUS;
    return std::nullopt;
}

// ---- Test steps ----

void THE_TEST_STEP::save()
{
    saveWithOwnColumns(*this, [this] { THE_ITEM::save(); }, TestItemSql::updateTestStep,
                       [this](Query& update) { update.setText("expectedResult", EXPECTED_RESULT); });
}

void THE_TEST_STEP::loadFromDataSet(const Query& row)
{
    THE_ITEM::loadFromDataSet(row);
    EXPECTED_RESULT = row.getText("expected_result");
}

void THE_TEST_STEP::checkOwnColumnsToSave()
{
    requireRightIfStoredDiffers(TestItemSql::selectTestStep, ItemPermission::modify,
                                [this](const Query& stored) { return stored.getText(0) != EXPECTED_RESULT; });
}

ItemIcon THE_TEST_STEP::getBitmap() { return ItemIcon::task; }

void THE_TEST_STEP::open()
{
    TestStepEditDialog* editor = services::testStepForm().get();
    if (!editor || !editor->editTestStep(*this))
        return;
    assignEditorValues(editor->getTestStepValues());
    save();
}

void THE_TEST_STEP::assignEditorValues(const TestStepEditorValues& values)
{
    setName(values.name);
    description = values.description;
    EXPECTED_RESULT = values.expectedResult;
    ASSIGNED_TO = values.assignedTo;
}

// The caller must have its transaction open already, since the hold lasts no longer than that
// transaction.
void holdItemRow(int32_t id)
{
    Query hold(TLedraDataModule::databaseName, TestItemSql::lockParent);
    hold.setInteger("theParent", id);
    hold.execute();
}

void saveAsLastStep(THE_TEST_STEP& step)
{
    qor::vcl::Transaction transaction(TLedraDataModule::databaseName);
    // The hold comes before the query: taken afterwards, two clients could both read 4 as the next
    // number and store it twice.
    holdItemRow(step.PARENTID);
    Query next(TLedraDataModule::databaseName, TestItemSql::nextOrdering);
    next.setInteger("theParent", step.PARENTID);
    next.open();
    step.ORDERING = next.next() ? next.getInteger(0) : 1;
    next.close();
    step.save();
    transaction.commit();
}
