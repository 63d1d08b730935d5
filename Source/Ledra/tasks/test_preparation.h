#pragma once
// The preparation of a test run: a test folder copied into a new test protocol beside
// it, for the user who runs the test and a task list for what fails. The protocol
// holds one untested protocol step for each test step directly in the folder, in any
// order (each keeps its step's ORDERING), assigned to that user whatever the steps
// name; other children of the folder (protocols, nested test folders) are passed
// over. The folder remembers the user and the task list for its next preparation.
//
// A preparation is stored whole or not at all: the folder's remembered choice, the
// protocol and every protocol step commit together, so that no protocol lacks steps.

#include <cstdint>

#include "Source/Ledra/repository/items/item.h"

class THE_TEST_FOLDER;

// The local date and time of the item date as itemDateText writes it, with every '/'
// and '\' made a '-', which item names may not hold: the moment in the names of
// protocols and of the tasks of failed steps.
qor::STRING dateTextForName(double itemDate);

// The protocol's name: the folder's display name, a blank and dateTextForName of the
// given item date.
qor::STRING testProtocolName(const THE_TEST_FOLDER& folder, double itemDate);

// Prepares the folder's test now for the user (a user_tab ID) and the task list (an
// ID, 0 for none): the folder's ASSIGNED_TO and TASK_LIST set and the folder saved;
// the protocol (named by testProtocolName, no description, ASSIGNED_TO the user,
// TASK_LIST the task list, COPYID the folder, untested) placed beside the folder
// (setParent to its parent, no force) and saved; for each test step among the
// folder's children (loaded when they are not) a protocol step below the protocol
// with the step's display name, description, expected result, ORDERING and ID as
// COPYID, assigned to the user, untested, saved. All in one transaction. Returns the
// protocol. ItemError from setParent (no right to add items beside the folder) and
// the saves' failures (a protocol of the same name there already: "Error creating "
// and the name); nothing is then stored and the folder remembers what it did before.
ItemPointer prepareTest(THE_TEST_FOLDER& folder, int32_t userId, int32_t taskListId);
