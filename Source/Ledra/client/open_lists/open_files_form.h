#pragma once
// TOpenFilesForm, "Open Files": the items held reserved, by default those the
// logged-in user reserved, with "All OpenlFiles" (System Administration only)
// everybody's, also those of users that no longer exist (with an empty Username); in
// order of the parent's id, then the name. Each row shows where the item lies and,
// for a reservation made for a task, that task's path. The window's behaviour is
// TOpenListForm's.

#include "Source/Ledra/client/open_lists/open_list_form.h"

class TOpenFilesForm : public TOpenListForm {
public:
    // The query's fields in the grid's order; PATH and TASK_PATH are calculated.
    enum Field { ID, ParentID, ReservedBy, Name, PATH, ReservedOn, Username, ReservedFor, TASK_PATH, fieldCount };
    static_assert(ID == idField && ParentID == parentIdField);

    TOpenFilesForm();

    QCheckBox* const CheckBoxAllFiles;

    // PATH, the display path of the parent ("???" for one that is gone); TASK_PATH,
    // that of the task of ReservedFor, empty when ReservedFor is 0.
    void QueryOpenFilesCalcFields(int row);
    // In the column "Reserved For": the task's parent (its task list) shown with the
    // task selected, nothing when the row has no task or the task is gone. In any
    // other column: as every list, the item's parent with the item selected.
    void DBGridDblClick() override;

protected:
    void calculateFields(int row) override { QueryOpenFilesCalcFields(row); }
};

// The client's one list, a window of its own that the main window does not own; it goes
// with the other forms (core/client_forms.h).
TOpenFilesForm& openFilesForm();
