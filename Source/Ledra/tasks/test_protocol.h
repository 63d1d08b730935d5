#pragma once
// A test protocol (THE_TEST_EXEC_FOLDER): one run of a test plan, holding a protocol
// step (THE_TEST_EXEC_STEP) for each test step of the folder it was prepared from
// (test_preparation.h). The protocol and each of its steps carry a test status
// (TestStatus); a step also the actual result its run recorded. Base columns with a
// meaning here: of the protocol ASSIGNED_TO the tester and COPYID the test folder; of
// a step ASSIGNED_TO the tester, ORDERING and COPYID its test step's.
//
// Each kind stores its own columns of ITEM_TREE after its base's, in one transaction
// with them: a save is stored whole or not at all.

#include <cstdint>
#include <optional>

#include "Source/Ledra/tasks/test_folder.h"
#include "Source/Ledra/tasks/test_list.h"
#include "qor/string.h"

class THE_TEST_EXEC_FOLDER : public THE_TEST_LIST {
public:
    using THE_TEST_LIST::THE_TEST_LIST;

    int32_t TEST_STATUS = TestStatus::untested;
    int32_t TASK_LIST = 0; // the THE_TASKLIST chosen at preparation; 0 for none

    // THE_ITEM::save and then TEST_STATUS and TASK_LIST, in one transaction. The
    // failures of THE_ITEM::save; the update's DatabaseError unchanged, nothing of the
    // save kept.
    void save() override;
    // The item's columns, then test_status and task_list (NULL as 0).
    void loadFromDataSet(const qor::vcl::Query& row) override;
    // Another TEST_STATUS asks Complete Task or Modify, another TASK_LIST Modify.
    void checkOwnColumnsToSave() override;
    // "TEST_EXEC_FOLDER_BITMAP".
    ItemIcon getBitmap() override;
    // Sorted by Order ascending (sorted anew when it was sorted otherwise), the first
    // untested protocol step is opened; without one the protocol is shown in the main
    // window (THE_ITEM::open).
    void open() override;
    // The test status of a child protocol step.
    std::optional<int32_t> childTestStatus(const THE_ITEM& child) const override;
};

class THE_TEST_EXEC_STEP : public THE_TEST_STEP {
public:
    using THE_TEST_STEP::THE_TEST_STEP;

    qor::STRING ACTUAL_RESULT;
    int32_t TEST_STATUS = TestStatus::untested;

    // THE_TEST_STEP::save and then ACTUAL_RESULT and TEST_STATUS, in one transaction.
    // The failures of THE_TEST_STEP::save; the update's DatabaseError unchanged,
    // nothing of the save kept.
    void save() override;
    // The test step's columns, then actual_result (NULL as the empty text) and
    // test_status (NULL as 0).
    void loadFromDataSet(const qor::vcl::Query& row) override;
    // The test step's check; another ACTUAL_RESULT or TEST_STATUS asks Complete Task or
    // Modify: recording a run is completing a task.
    void checkOwnColumnsToSave() override;
    // The run of the protocol from this step (runTest, test_run.h).
    void open() override;
};
