#pragma once
// The test run: from an opened protocol step to the last child of its protocol, in
// Order, one modal dialog per step (test_step_exec_dialog.h). The tester types the
// actual result and answers OK (the step is a success) or "Failed"; any other answer
// ends the run and leaves that step as it was. A failed step makes a task in the
// current task list of the test folder the protocol was prepared from, carrying the
// expected and the actual result, assigned to the user of the test step behind the
// protocol step.
//
// What an answer changes is stored at once: an OK step alone; a failed step with its
// task and the protocol's "failed" status in one transaction, so that no failed step
// stands under a protocol that does not say failed. A protocol becomes "success" only
// when a run reaches its end and every protocol step of it is a success, so that steps
// nobody ran keep it untested. A failed protocol stays failed.

class THE_TEST_EXEC_STEP;

// The run from the step, with the dialog the program installed (none: nothing).
// 1. The step's protocol (its parent; none or no protocol: nothing) sorted by Order
//    ascending when it was sorted otherwise, its children loaded when they are not.
// 2. The failures' task list: the current TASK_LIST of the test folder named by the
//    protocol's COPYID (the folder read anew), when loadItem gives a task list for it;
//    else failures make no task. The protocol's own TASK_LIST plays no part.
// 3. From the step's index among the children to the last, passing over children that
//    are no protocol steps: the dialog; OK stores the typed actual result with status
//    1; "Failed" stores it with status -1, makes the task (named by the step's display
//    name, a blank and the date and time of the failure as itemDateText writes them,
//    '/' and '\' made '-'; the step's description; "Actual Result:" and "Expected
//    Result:", each with a line feed and its text, as external and internal remarks;
//    priority, efforts and completion 0; the data module's default type and status;
//    assigned to the user of the test step that COPYID names, 0 when it is gone) and
//    makes the protocol failed; any other answer ends the run.
// 4. When the walk reached the end, an untested protocol whose protocol steps are all
//    a success in the database becomes "success" and is saved.
// The failures of the dialog's showing and of the saves end the run, for the caller to
// show: what was stored before stays, and what the failed answer or the protocol's
// save would have changed is as it was, in the rows and in memory.
void runTest(THE_TEST_EXEC_STEP& opened);
