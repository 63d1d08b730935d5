#pragma once
// What the test step editor hands the test step kind: the values of its fields once
// the user has confirmed it, and the showing of the editor for a stored step. The
// program's editor implements it; a program without one installs none
// (task_services.h), and then no test step is created with a dialog and opening a step
// does nothing.

#include <cstdint>

#include "Source/Ledra/repository/items/item_factory.h"
#include "qor/string.h"

class THE_TEST_STEP;

// The editor's fields after OK.
struct TestStepEditorValues {
    qor::STRING name;
    qor::STRING description;
    qor::STRING expectedResult;
    int32_t assignedTo = 0; // a user_tab ID; 0 for nobody
};

class TestStepEditDialog : public virtual ItemCreateDialog {
public:
    // The fields as the last confirmed showing left them (create or update mode).
    virtual TestStepEditorValues getTestStepValues() const = 0;
    // Shows the editor modally for the stored step (update mode: the step as the
    // edited item, no parent); true when the user confirmed it with OK. Changes no item.
    virtual bool editTestStep(THE_TEST_STEP& step) = 0;

protected:
    ~TestStepEditDialog() = default;
};
