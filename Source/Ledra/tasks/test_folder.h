#pragma once
// The test plan: a test folder (THE_TEST_FOLDER) holding its test steps
// (THE_TEST_STEP) in the order of their ORDERING. A step says what to do (its name
// and description), what must come out (its expected result) and who does it
// (ASSIGNED_TO). The folder remembers the task list and the user chosen when a test
// was last prepared from it (test_preparation.h), and shows the test status of the
// protocols that stand in it.
//
// Each kind stores its own column of ITEM_TREE after the item's, in one transaction
// with them: a save is stored whole or not at all.

#include <cstdint>
#include <functional>
#include <optional>

#include "Source/Ledra/tasks/test_list.h"
#include "qor/string.h"

struct TestStepEditorValues;

class THE_TEST_FOLDER : public THE_TEST_LIST {
public:
    using THE_TEST_LIST::THE_TEST_LIST;

    int32_t TASK_LIST = 0; // the THE_TASKLIST of the last preparation; 0 for none

    // THE_ITEM::save and then TASK_LIST, in one transaction. The failures of
    // THE_ITEM::save; the update's DatabaseError unchanged, nothing of the save kept.
    void save() override;
    // The item's columns, then task_list (NULL as 0).
    void loadFromDataSet(const qor::vcl::Query& row) override;
    // Another TASK_LIST asks Modify.
    void checkOwnColumnsToSave() override;
    // "TEST_FOLDER_BITMAP".
    ItemIcon getBitmap() override;
    // The test status of a child protocol (THE_TEST_EXEC_FOLDER).
    std::optional<int32_t> childTestStatus(const THE_ITEM& child) const override;
};

class THE_TEST_STEP : public THE_ITEM {
public:
    using THE_ITEM::THE_ITEM;

    qor::STRING EXPECTED_RESULT;

    // THE_ITEM::save and then EXPECTED_RESULT, in one transaction. The failures of
    // THE_ITEM::save; the update's DatabaseError unchanged, nothing of the save kept.
    void save() override;
    // The item's columns, then expected_result (NULL as the empty text).
    void loadFromDataSet(const qor::vcl::Query& row) override;
    // Another EXPECTED_RESULT asks Modify.
    void checkOwnColumnsToSave() override;
    // "TASK_BITMAP".
    ItemIcon getBitmap() override;
    // The test step editor (task_services.h) shown for the step; after OK its values
    // are copied into the step (assignEditorValues) and the step is saved. Nothing
    // without an editor, without OK, or without the Modify right (the editor then
    // answers as cancelled).
    void open() override;

    // Name (and extension), description, expected result and ASSIGNED_TO from the
    // editor's values; nothing stored.
    void assignEditorValues(const TestStepEditorValues& values);
};

// The save of a test kind: the base's save, then the kind's update of its own columns
// (the statement, its values bound by bind, theId the item's ID), in one transaction.
// The failures of either; nothing of the save is kept then.
void saveWithOwnColumns(THE_ITEM& item, const std::function<void()>& baseSave, const char* update,
                        const std::function<void(qor::vcl::Query&)>& bind);

// Holds the row of the item until the open transaction ends (TestItemSql::lockParent),
// so that what is read below it meanwhile stays as read. DatabaseError when it fails.
void holdItemRow(int32_t id);

// Saves a new step as the last of its folder: ORDERING the largest ORDERING of the
// rows below the step's parent plus one (1 below a parent without rows), read in the
// transaction of the save with the parent's row held, so that it counts what is stored
// whatever the parent knows of its children, and two clients adding steps to one folder
// at once get two numbers. The failures of the save; nothing is stored then.
void saveAsLastStep(THE_TEST_STEP& step);
