#pragma once
// TTestStepExecForm: the dialog of a test run (test_run.h) for one protocol step. It
// shows the step as the test step editor does, all of it read-only (the user too), and
// takes the actual result the tester types; OK says the step succeeded, "Failed" that
// it did not, and any other end stops the run. Without the Modify right on the step
// only OK stays enabled, and it answers as Cancel. It changes no item: the run stores
// the answer.

#include "Source/Ledra/tasks/test_step_exec_dialog.h"
#include "Source/Ledra/client/tasks/test_step_form.h"

class TTestStepExecForm : public TTestStepForm, public TestStepExecDialog {
public:
    explicit TTestStepExecForm(QWidget* parent = nullptr);
    ~TTestStepExecForm() override;

    QLabel* Actual; // "Actual"
    QPlainTextEdit* MemoActualResult;
    QPushButton* ButtonFailed; // "Failed": ends the dialog with TestStepAnswer::failed, without a check

    // Shows the form modally: "Internal Error" (ItemError) before anything shows unless
    // a protocol step is the edited item and no parent is set. The dialog's result:
    // QDialog::Accepted for OK, TestStepAnswer::failed for "Failed", else Rejected.
    int exec() override;

    // The test step editor's show; then "Execute Test Step", the user's list disabled,
    // and the step's actual result (empty for an untested step). "Internal Error" for
    // a wrong mode.
    void FormShow() override;

    // The step shown modally, as the run asks it.
    int executeStep(THE_TEST_EXEC_STEP& step) override;
    qor::STRING getActualResult() const override;

private:
    // The protocol step shown; ItemError "Internal Error" for another item or with a
    // parent set.
    THE_TEST_EXEC_STEP* executedStep() const;
};
