#pragma once
// TTaskForm: the dialog in which a user creates a task or edits one, the task kind's
// create form and the editor that opening a task shows (task_editor.h). It changes no
// item: when shown it fills its controls from the task or for a new one below the
// parent; OK converts the chosen type, state and assignee into ids and sets the
// completion date; the caller copies the values into the task and saves it.
//
// Who may be given a task: the users holding Modify on the item, through an entry of
// their own or through a group, groups inside groups included (AssignableUsers).

#include <cstdint>
#include <optional>

#include "Source/Ledra/forms/item_create_form.h"
#include "Source/Ledra/tasks/task_editor.h"
#include "qor/sorted_array.h"
#include "qor/string.h"

class DataSet;
class QComboBox;
class QSpinBox;

namespace qor::vcl {
class Query;
}

// ---- The users a task can be given to ----

// One entry of the user lists: a user's or group's ID and name.
struct TASK_USER {
    int32_t ID = 0;
    qor::STRING name;

    int compare(const TASK_USER& other, int mode) const;
};

// Mode 0: the other's ID minus the entry's, so larger ids come first (the order the
// lists are built in); any other mode: the names byte by byte without regard to ASCII
// case.
int compareTaskUsers(const TASK_USER& entry, const TASK_USER& other, int mode);

using TaskUserList = qor::SortedArray<TASK_USER, qor::DynamicComparator<TASK_USER, int>>;

// The users offered under "Assigned To", with the groups expanded while building them
// (both in mode 0 while they are built) and the member queries of groups run.
struct AssignableUsers {
    TaskUserList users;
    TaskUserList visitedGroups;
    int groupMemberQueries = 0;

    AssignableUsers();
};

// The users of the I_ACLS rows of the item itself (an item whose rights come from an
// ancestor has none), in mode 0. DatabaseError.
AssignableUsers loadAssignableUsers(int32_t itemId);
// Adds the users of the query's rows (ID, user name, type, permissions) that hold
// Modify: the rows' own permissions, or the ones given for every row. A user is added
// once; a group not expanded yet is expanded: its direct members with the group row's
// permissions, nested groups in turn. DatabaseError.
void addAssignableUsers(AssignableUsers& into, qor::vcl::Query& query, std::optional<int32_t> permissions);

// ---- The dialog ----

// The arrows beside a read-only field that step a number through a range and show it
// in the field.
class TUpDown : public QWidget {
public:
    explicit TUpDown(QLineEdit* associate, int minimum, int maximum, QWidget* parent = nullptr);

    int position() const { return current; }
    // Clamped into the range (no wrap), and shown.
    void setPosition(int value);
    void stepUp() { setPosition(current + 1); }
    void stepDown() { setPosition(current - 1); }

private:
    QLineEdit* associate;
    int minimum;
    int maximum;
    int current;
};

class TTaskForm : public TItemCreateForm, public TaskEditDialog {
public:
    explicit TTaskForm(QWidget* parent = nullptr);
    ~TTaskForm() override;

    QLineEdit* EditCustomerRef;    // "Ref."
    QComboBox* ComboBoxTaskType;   // "Type", a list without typing
    QComboBox* ComboBoxTaskStatus; // "Status", a list without typing
    QLabel* LabelCompleted;        // the completion date and time, right of the states
    QComboBox* ComboBoxModule;     // "Module", suggestions of the siblings; typing allowed
    QComboBox* ComboBoxFunction;   // "Function", likewise
    QLineEdit* EditRelease;        // "Release"
    QLineEdit* EditPriority;       // "Priority", read-only
    TUpDown* UpDownPriority;       // 1 to 9 into EditPriority
    QComboBox* ComboBoxAssignedTo; // "Assigned To", a list without typing
    QLineEdit* EditEstEffort;      // "Est. Effort"
    QLineEdit* EditActEffort;      // "Act. Effort"
    QPlainTextEdit* MemoInternalRemarks; // "Internal / External Remarks", left
    QPlainTextEdit* MemoExternalRemarks; // right

    // The chosen ids between the handlers and the caller: an I_TASK_TYPES ID, an
    // I_TASK_STATUS ID, a user's ID (0: none).
    int32_t taskTypeTag = 0;
    int32_t taskStatusTag = 0;
    int32_t assignedToTag = 0;
    // Days since 30 December 1899 (item_dates.h); 0: not completed.
    double completionDate = 0;
    // The users under "Assigned To" after the last showing, in the list's order (name
    // order); an entry's place is its place in the list.
    AssignableUsers assignable;

    // The task tables while the form shows, rows read.
    DataSet* TaskTypes;
    DataSet* TaskStatus;

    // Shows the form modally: "Internal Error" (ItemError) before anything shows unless
    // exactly one of a task as the edited item and a parent is set.
    int exec() override;

    // The inherited show; then, for the edited task ("Update Task") its values, or for
    // a new task empty texts, priority 1 and efforts "0.0"; the suggestions of
    // Module and Function from the parent's children; the types by name and the states
    // by ID, the tagged one selected, else for a new task the first and for a stored
    // one none, so that the form shows what is stored; the assignable users by name,
    // the tagged one selected, or with no tag the logged-in user, or none. "Internal
    // Error" for a wrong mode.
    void FormShow() override;
    // The tables closed, then the inherited close.
    void FormClose() override;

    // The task's values as the last confirmed showing left them.
    TaskEditorValues getTaskValues() const override;
    // Update mode for the task, modal; true for OK.
    bool editTask(THE_TASK& task) override;

    qor::STRING getName() const override { return TItemCreateForm::getName(); }
    qor::STRING getDescription() const override { return TItemCreateForm::getDescription(); }

protected:
    // On OK: the type, the state and the assignee into their tags. A completing state
    // keeps a completion date already set, else stamps the current time when the user
    // holds Complete Task on the task (on the parent task list for a new task); without
    // it the box "Permission Denied to complete task" and the form stays open with
    // the state and assignee tags as they were. A state that does not complete clears
    // the date.
    bool FormCloseQuery() override;
    void showEvent(QShowEvent* event) override;

private:
    // The mode's task, null in create mode; ItemError "Internal Error" for a wrong mode.
    THE_TASK* editedTask() const;
};
