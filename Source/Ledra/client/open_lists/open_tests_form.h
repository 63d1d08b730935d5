#pragma once
// TOpenTestsForm, "Open Tests": the steps of test protocols not executed yet (a
// TEST_STATUS of 0 or none), by default those assigned to the logged-in user, with
// "All Open Tests" (System Administration only) everybody's; in order of the parent's
// id, the steps' order, then the name. A step without an assignee that exists is not
// listed. The window's behaviour is TOpenListForm's.

#include "Source/Ledra/client/open_lists/open_list_form.h"

class TOpenTestsForm : public TOpenListForm {
public:
    // The query's fields in the grid's order; PATH is calculated.
    enum Field { ID, ParentID, Assigned_To, Name, PATH, Username, fieldCount };
    static_assert(ID == idField && ParentID == parentIdField);

    TOpenTestsForm();

    QCheckBox* const CheckBoxAllTests;

    // PATH, the display path of the parent ("???" for one that is gone).
    void QueryOpenTestsCalcFields(int row);

protected:
    void calculateFields(int row) override { QueryOpenTestsCalcFields(row); }
};

// The client's one list, a window of its own that the main window does not own; it goes
// with the other forms (core/client_forms.h).
TOpenTestsForm& openTestsForm();
