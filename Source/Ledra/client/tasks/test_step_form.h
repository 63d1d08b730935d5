#pragma once
// TTestStepForm: the dialog in which a user creates a test step or edits one, the test
// step kind's create form and the editor that opening a step shows
// (test_step_editor.h): the inherited name and description, the expected result and
// the user the step is assigned to, chosen among all users. It changes no item: the
// caller copies the values into the step and saves it.

#include <cstdint>

#include "Source/Ledra/forms/item_create_form.h"
#include "Source/Ledra/tasks/test_step_editor.h"

class QComboBox;

class TTestStepForm : public TItemCreateForm, public TestStepEditDialog {
public:
    explicit TTestStepForm(QWidget* parent = nullptr);
    ~TTestStepForm() override;

    QLabel* Label2;                // "Expected"
    QPlainTextEdit* MemoExpected;
    QLabel* Label9;                // "Assigned To"
    QComboBox* ComboBoxAssignedTo; // every user, a list without typing

    // The user between the handlers and the caller (the combo's tag): the one to
    // select when the form shows, the one chosen once it closed; a user_tab ID, 0 for
    // none.
    int32_t assignedToTag = 0;

    // Shows the form modally: "Internal Error" (ItemError) before anything shows unless
    // exactly one of a test step as the edited item and a parent is set.
    int exec() override;

    // The inherited show; then for the edited step ("Update Test Step") its expected
    // result and its user as the tag, or for a new step an empty expected result and
    // no tag; every user listed (qor::vcl::fillUserCombo), the tagged one selected, or
    // with no tag the logged-in user; nobody when that user is not among them.
    // "Internal Error" for a wrong mode.
    void FormShow() override;
    // At every end of the dialog: the selected user into the tag (qor::vcl::getUserIdAt),
    // 0 when none is selected; then the inherited close.
    void FormClose() override;

    // The step's values as the last confirmed showing left them.
    TestStepEditorValues getTestStepValues() const override;
    // Update mode for the step, modal; true for OK.
    bool editTestStep(THE_TEST_STEP& step) override;

    qor::STRING getName() const override { return TItemCreateForm::getName(); }
    qor::STRING getDescription() const override { return TItemCreateForm::getDescription(); }

protected:
    // On OK, before the caller's create: the selected user into the tag, as the close
    // will leave it.
    bool FormCloseQuery() override;
    void showEvent(QShowEvent* event) override;

private:
    // The mode's step, null in create mode; ItemError "Internal Error" for a wrong mode.
    THE_TEST_STEP* editedStep() const;
    // The selected user's ID, 0 without a selection; never fails.
    int32_t selectedUser() const;
};
