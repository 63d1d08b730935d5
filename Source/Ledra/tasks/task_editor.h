#pragma once
// What the task editor hands the task kinds: the values of its fields as plain values
// once the user has confirmed it, and the showing of the editor for a stored task. The
// program's editor implements it; a program without one installs none (task_services.h),
// and then no task is created with a dialog and opening a task does nothing.

#include <cstdint>

#include "Source/Ledra/repository/items/item_factory.h"
#include "qor/string.h"

class THE_TASK;

// The editor's fields after OK. The efforts are the texts as typed: the task reads
// them as the C library's strtod reads them in the "C" locale (THE_TASK::readEffort).
struct TaskEditorValues {
    qor::STRING name;
    qor::STRING description;
    qor::STRING customerRef;
    qor::STRING module;
    qor::STRING badFunction;
    qor::STRING release;
    qor::STRING externalRemarks;
    qor::STRING internalRemarks;
    int32_t priority = 1;
    qor::STRING estimatedEffort;
    qor::STRING actualEffort;
    int32_t typeId = 0;   // an I_TASK_TYPES ID; 0 for none
    int32_t statusId = 0; // an I_TASK_STATUS ID; 0 for none
    int32_t assignedTo = 0; // a user_tab ID; 0 for nobody
    double completionDate = 0; // days since 30 December 1899 (item_dates.h); 0: not completed
};

class TaskEditDialog : public virtual ItemCreateDialog {
public:
    // The fields as the last confirmed showing left them (create or update mode).
    virtual TaskEditorValues getTaskValues() const = 0;
    // Shows the editor modally for the stored task (update mode: the task as the edited
    // item, no parent); true when the user confirmed it with OK. Changes no item.
    virtual bool editTask(THE_TASK& task) = 0;

protected:
    ~TaskEditDialog() = default;
};
