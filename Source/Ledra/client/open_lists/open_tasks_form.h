#pragma once
// TOpenTasksForm, "Open Tasks": the tasks whose status is one that is not completed
// (a status row with COMPLETED 0), by default those assigned to the logged-in user,
// with "All Open Tasks" (System Administration only) everybody's; in order of the
// status id, the parent's id, then the name. A task without an assignee that exists,
// or whose status has no row, is not listed. The window's behaviour is TOpenListForm's.

#include "Source/Ledra/client/open_lists/open_list_form.h"

class TOpenTasksForm : public TOpenListForm {
public:
    // The query's fields in the grid's order; PATH is calculated.
    enum Field { ID, ParentID, Assigned_To, status, Name, PATH, Username, Task_Status, fieldCount };
    static_assert(ID == idField && ParentID == parentIdField);

    TOpenTasksForm();

    QCheckBox* const CheckBoxAllTasks;

    // PATH, the display path of the parent ("???" for one that is gone).
    void QueryOpenTasksCalcFields(int row);

protected:
    void calculateFields(int row) override { QueryOpenTasksCalcFields(row); }
};

// The client's one list, a window of its own that the main window does not own; it goes
// with the other forms (core/client_forms.h).
TOpenTasksForm& openTasksForm();
