#pragma once
// TCheckOutForm: the dialog in which the user names the task a reservation is for:
// "None" or one of his open tasks (his tasks whose state is in progress and not
// completed), and whether the files of the same base name in the folder are reserved
// too ("Include Other File Extensions"). The program makes one on first use and keeps
// it: the task chosen last is preselected at the next showing, and the choice is also
// kept in the per-user registry for the next program run. Each caller sets the caption
// and whether the box shows before it shows the dialog.

#include <QDialog>

#include <cstdint>

#include "qor/array.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;

class TCheckOutForm : public QDialog {
public:
    // Where the choice is remembered, and its values.
    static constexpr const char* registryKey = "\\Software\\qor\\Ledra";
    static constexpr const char* lastTaskValue = "lastTaskID";
    static constexpr const char* includeExtensionsValue = "CheckBoxIncludeExtensions";
    static constexpr const char* noTask = "None";
    explicit TCheckOutForm(QWidget* parent = nullptr);

    QLabel* Label1;                       // "Task"
    QComboBox* ComboBoxTasks;             // "None", then "<list>:<task> (<state>)" per open task
    QCheckBox* CheckBoxIncludeExtensions; // "Include Other File Extensions"
    QPushButton* ButtonOK;                // "OK", the default button
    QPushButton* ButtonCancel;            // "Cancel"

    // The task of each line of ComboBoxTasks, in the same order; 0 for "None".
    qor::PODarray<int32_t> taskIds;
    // The task preselected at the next showing; 0 at first and after "None".
    int32_t selectedTaskId = 0;

    // While selectedTaskId is 0 it and the box are taken from the registry, each value
    // only when it is there and reads as its type (a missing or damaged one leaves the
    // task "None" and the box as it was); then the lines are read anew and the line of
    // selectedTaskId selected, "None" when it is not among them. DatabaseError.
    void FormShow();
    // selectedTaskId from the selected line; both values written to the registry
    // (also while the box is hidden); the dialog ends with OK. The registry's file
    // errors keep it open and are shown.
    void ButtonOKClick();
    // The task of the selected line; 0 when none is selected.
    int32_t chosenTaskId() const;

protected:
    void showEvent(QShowEvent* event) override;
};
