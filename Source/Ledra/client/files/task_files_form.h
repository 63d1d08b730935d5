#pragma once
// TTaskFilesForm, "Task Files": the logged-in user's reservations on this computer that
// belong to no task ("Available Files") and every reservation for the task, whoever
// made it ("Assigned Files"). Add and Remove move the current file between the two;
// each changes the row only while it still holds what the list showed (the user's own
// reservation on this computer without a task; a reservation for this task), so a
// list gone stale changes nothing. "Check In" checks in every assigned file the user
// holds in the strict sense, each with the task's description, and stops at the first
// failure, the files before it checked in.

#include <QDialog>

#include <cstdint>

#include "Source/Ledra/tasks/task.h"

class QCheckBox;
class QLabel;
class QPushButton;
class QStandardItemModel;
class QTableView;

class TTaskFilesForm : public QDialog {
public:
    // The fields of both lists; ID, PARENTID and NAME are hidden, PATH calculated.
    enum Field { ID, PARENTID, NAME, PATH, fieldCount };

    explicit TTaskFilesForm(QWidget* parent = nullptr);

    // The task shown; set before the window shows.
    qor::SharedObjectPointer<THE_TASK> task;

    QLabel* Label1;
    QTableView* DBGridOpen;
    QStandardItemModel* OpenQuery;
    QLabel* Label2;
    QTableView* DBGridSelected;
    QStandardItemModel* SelectedQuery;
    QPushButton* ButtonAdd;
    QPushButton* ButtonRemove;
    QCheckBox* CheckBoxBranch;
    QPushButton* ButtonCheckIn;
    QPushButton* ButtonClose;

    // Both lists read. DatabaseError.
    void FormShow();
    // Both lists emptied.
    void FormClose();
    // The current available file assigned to the task while it is still the user's
    // reservation on this computer without a task; both lists read anew, the file
    // current among the assigned ones and the available list at the position it had.
    // Nothing without a current row.
    void ButtonAddClick();
    // The mirror image: the current assigned file taken off the task while the row
    // still names the task.
    void ButtonRemoveClick();
    // Every assigned file that isReservedByMe (true) checked in with the Branch box,
    // checkInDescription and the usual working copy, then saved; the others passed
    // over. The window's buttons are disabled while it runs. The lists are read anew
    // after the last file; a failure ends the loop and goes to the caller.
    void ButtonCheckInClick();

    // "Task <id>: <name>\n\n<description>\n\n<external remarks>\n\n<internal remarks>",
    // its outer white space removed.
    static qor::STRING checkInDescription(const THE_TASK& task);

protected:
    void showEvent(QShowEvent* event) override;
    void done(int result) override;

private:
    void reload(QTableView& moved, int32_t movedId, QTableView& source, int sourceRow);
};

// The client's one window, made on first use (core/client_forms.h).
TTaskFilesForm& taskFilesForm();
