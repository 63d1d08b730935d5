#pragma once
// TTestPrepareForm ("Prepare Test"): the dialog in which the user chooses who runs a
// test prepared from a test folder, among all users, and the task list that takes
// what fails, picked in the target browse dialog. The caller presets the user to
// select (assignedToTag) and the task list (chosenTaskList, with its path in
// EditTaskList), shows it modally and, after OK, takes the selected user
// (qor::vcl::getUserIdAt of the combo's index) and chosenTaskList.

#include <QDialog>

#include <cstdint>

#include "Source/Ledra/repository/items/item.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class TTargetBrowseForm;

class TTestPrepareForm : public QDialog {
public:
    // Browse shows the browser given, which must outlive the dialog.
    explicit TTestPrepareForm(TTargetBrowseForm& browser, QWidget* parent = nullptr);
    ~TTestPrepareForm() override;

    QLabel* Label1;                // "Assigned To"
    QLabel* Label2;                // "Task List"
    QComboBox* ComboBoxAssignedTo; // every user, a list without typing
    QLineEdit* EditTaskList;       // the chosen task list's path, read-only
    QPushButton* ButtonBrowse;     // "Browse..."
    QPushButton* ButtonOK;         // "OK", the default button
    QPushButton* ButtonCancel;     // "Cancel"

    // The user to select when the form shows (the combo's tag); 0: the logged-in user.
    int32_t assignedToTag = 0;
    // The task list chosen; null for none.
    ItemPointer chosenTaskList;

    // Every user listed (qor::vcl::fillUserCombo), the tagged one (or the logged-in
    // user) selected, nobody when that user is not among them.
    void FormShow();
    // The target browse dialog opened at the user's personal folder, offering the
    // containers and task lists and taking only a task list. On OK the task list of
    // the selected node becomes the chosen one and EditTaskList the path of the node's
    // captions below "<root>", "\" before each; otherwise nothing changes.
    void ButtonBrowseClick();

protected:
    // Centred on the main window, then FormShow.
    void showEvent(QShowEvent* event) override;

private:
    TTargetBrowseForm& browser;
};

// The client's one preparation dialog (whose Browse shows targetBrowseForm), made on first use
// (core/client_forms.h).
TTestPrepareForm& testPrepareForm();
