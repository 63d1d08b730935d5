#pragma once
// The process-wide services of the task kinds, each with the installer that puts the
// previous value back when it goes: what the program installs at start-up
// (Source/Ledra/client/program_services.h) and tests replace for their run. Without
// them the kinds work as in the background program: the task and test step kinds have no
// create form and make unsaved items, and opening a task, a test step or a protocol step
// does nothing.

#include "qor/service.h"

class TaskEditDialog;
class TestStepEditDialog;
class TestStepExecDialog;

namespace services {

// The task editor (task_editor.h): the create form of the task kind and the dialog
// THE_TASK::open shows.
qor::Service<TaskEditDialog*>& taskForm();
// The test step editor (test_step_editor.h): the create form of the test step kind and
// the dialog THE_TEST_STEP::open shows.
qor::Service<TestStepEditDialog*>& testStepForm();
// The dialog of a test run (test_step_exec_dialog.h): what opening a protocol step
// shows for each step of its protocol.
qor::Service<TestStepExecDialog*>& testStepExecForm();

} // namespace services

using TaskFormInstaller = qor::ServiceInstaller<TaskEditDialog*, &services::taskForm>;
using TestStepFormInstaller = qor::ServiceInstaller<TestStepEditDialog*, &services::testStepForm>;
using TestStepExecFormInstaller = qor::ServiceInstaller<TestStepExecDialog*, &services::testStepExecForm>;
