#pragma once
// The process-wide services of the task kinds, each with the installer that puts the
// previous value back when it goes: what the program installs at start-up
// (Source/Ledra/client/program_services.h) and tests replace for their run. Without
// them the kinds work as in the background program: the task kind has no create form
// and makes unsaved tasks, and opening a task does nothing.

#include "qor/service.h"

class TaskEditDialog;

namespace services {

// The task editor (task_editor.h): the create form of the task kind and the dialog
// THE_TASK::open shows.
qor::Service<TaskEditDialog*>& taskForm();

} // namespace services

using TaskFormInstaller = qor::ServiceInstaller<TaskEditDialog*, &services::taskForm>;
