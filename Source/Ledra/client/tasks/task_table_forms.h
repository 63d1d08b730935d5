#pragma once
// TTaskTypesForm ("Task Types") and TTaskStatusForm ("Task Status"): the windows in
// which administrators edit the tables of task types and task states, opened modally
// from the Administration menu. Each is a navigator bar over a grid of the data
// module's table (TLedraDataModule::TableTaskTypes, TableTaskStatus), edited a row at
// a time: a row is written when it is posted or the window closes, and what the table
// refuses is shown in an error box with the row left in editing (the window then stays
// open). Neither window reloads the data module's
// maps of type and state names: the task lists' grid and the task editor read the
// tables themselves.

#include <QDialog>

#include <functional>
#include <vector>

class DataSet;
class QSqlTableModel;
class QTableView;
class RecordNavigator;

// What both windows share: the panel with the navigator, the grid, and the table open
// while the window shows.
class TTaskTableForm : public QDialog {
public:
    // A column of the grid: the table's column, its display width in characters (0:
    // its title's), hidden or not.
    struct GridColumn {
        const char* column;
        int displayWidth;
        bool hidden = false;
    };

    ~TTaskTableForm() override;

    // The rows of the table, open while the window shows.
    DataSet* Table;
    // The top panel, 41 pixels high, with the navigator bar (all its buttons).
    QWidget* Panel1;
    RecordNavigator* DBNavigator1;
    // The rows; typing into a cell edits its row, moving to another row posts it.
    QTableView* DBGrid1;

    // Opens the table in the grid, each column as wide as its display width or its
    // title, the window grown where the columns need more. DatabaseError when the
    // table cannot be read.
    void FormShow();
    // Closes the table; a change not posted is dropped (done posts it first).
    void FormClose();

protected:
    TTaskTableForm(const char* caption, int width, int height, std::function<QSqlTableModel&()> table,
                   std::vector<GridColumn> columns);

    void showEvent(QShowEvent* event) override;
    void done(int result) override;

private:
    void showCurrentRow();

    std::function<QSqlTableModel&()> tableOfModule;
    std::vector<GridColumn> columns;
    QSqlTableModel* shown = nullptr; // the table in the grid while open
};

// "Task Types", 589 by 279: "Task Type" (16), "Description" (60), "Default"; the ID
// hidden, drawn when a new type is posted.
class TTaskTypesForm : public TTaskTableForm {
public:
    TTaskTypesForm();
};

// "Task Status", 650 by 284: ID (3), "Status" (16), "Description" (45), "Complete
// Task", "Default", "In Progress"; the ID typed by the administrator.
class TTaskStatusForm : public TTaskTableForm {
public:
    TTaskStatusForm();
};

// The client's windows of the task types and states, each made on first use (core/client_forms.h).
TTaskTypesForm& taskTypesForm();
TTaskStatusForm& taskStatusForm();
