#pragma once
// What the test run (test_run.h) asks of the dialog that shows one protocol step to
// the tester: the answer he gave and the actual result he typed. The program's
// TTestStepExecForm implements it; a program without one installs none
// (task_services.h), and then opening a protocol step runs nothing.

#include "frond/dialogs.h"
#include "qor/string.h"

class THE_TEST_EXEC_STEP;

// The answers of the dialog, as its modal results.
namespace TestStepAnswer {
constexpr int ok = frond::mrOk;         // 1: the step did what was expected
constexpr int failed = frond::mrNo;     // 7: "Failed"
constexpr int cancel = frond::mrCancel; // 2: Cancel, the close box, Escape: the run ends
} // namespace TestStepAnswer

class TestStepExecDialog {
public:
    // Shows the step modally (the step as the edited item, no parent) and returns the
    // answer: TestStepAnswer::ok, TestStepAnswer::failed, or TestStepAnswer::cancel for
    // any other end. Changes no item. The failures of the dialog's showing ("Internal
    // Error" for an item that is no protocol step), before anything shows.
    virtual int executeStep(THE_TEST_EXEC_STEP& step) = 0;
    // The actual result as the last showing left it.
    virtual qor::STRING getActualResult() const = 0;

protected:
    ~TestStepExecDialog() = default;
};
