#pragma once
// "Assigned Files...": a task's reserved files in the task files window
// (dialogs/task_files_form.h, which client_forms.h holds). Its one object registers
// itself.

#include "Source/Ledra/client/core/action_base.h"

class ACTION_TASK_FILES : public ACTION_BASE_CHECK {
public:
    // A task on which the user holds Modify, passing the default test.
    bool acceptItem(THE_ITEM& item) override;
    // "Assigned Files...".
    const char* getLabel() const override;
    // The window shown modally for the task; ActionResult::nothing.
    uint8_t perform(ItemPointer item) override;
};
