#pragma once
// TOpenListForm: the window that the lists of work still open share (the open files,
// open tasks and open tests lists). A window of its own without owner, with its own
// taskbar entry, 790 x 292, centred on the main window when it shows; the main window
// neither closes it nor keeps it in front. At the top a panel 41 pixels high with the
// navigator over the grid's current row, the refresh button and the box that asks for
// everybody's entries; below it the grid over the list's query, whose integer fields
// are hidden and whose calculated fields each list fills.
//
// The query is open while the window shows: every showing, the refresh button and a
// click of the box build its statement anew and run it (ReloadQuery); hiding closes
// it. The box is offered only to a user with System Administration, keeping its state;
// for anybody else each reload clears, disables and hides it, so an administrator who
// logs in after such a user finds it cleared. A failure of the statement, or of a
// calculated field, is shown in the exception box and leaves the list empty.

#include <QVariant>
#include <QWidget>

#include <cstdint>
#include <span>
#include <string>

#include "Source/Ledra/client/open_lists/open_list_statements.h"
#include "Source/Ledra/repository/items/item.h"

class GridNavigator;
class OpenListQuery;
class QCheckBox;
class QSqlQueryModel;
class QTableView;
class QToolButton;

// One field of a list's query, in the grid's order.
struct OpenListField {
    enum Kind {
        integer,    // a column of the statement, hidden
        text,       // a column of the statement, shown
        calculated, // filled by the list for each row, shown
    };
    const char* name;    // the statement's column (in any case) or the calculated field's
    Kind kind;
    const char* caption; // of a shown field
    int displayWidth;    // of a shown field, in characters
};

class TOpenListForm : public QWidget {
public:
    static constexpr int formWidth = 790;
    static constexpr int formHeight = 292;
    static constexpr int panelHeight = 41;
    static constexpr int refreshButtonSize = 25;
    // Every list's first two fields.
    static constexpr int idField = 0;
    static constexpr int parentIdField = 1;

    ~TOpenListForm() override;
    TOpenListForm(const TOpenListForm&) = delete;
    TOpenListForm& operator=(const TOpenListForm&) = delete;

    QWidget* Panel1;
    GridNavigator* DBNavigator1;
    QToolButton* SpeedButtonRefresh; // a picture, no text
    QTableView* DBGrid;
    // The query's rows with every field of the list, in the list's order.
    QSqlQueryModel* query() const;

    // The statement's text for the own entries, or with all for everybody's.
    static std::string statementText(const OpenListStatement& statement, bool all);

    // No owner: a window of its own that does not keep the program running once the
    // main window is closed.
    void FormCreate();
    // The box as the logged-in user may have it, then the query closed and run anew
    // with its statement. The failures of the statement (DatabaseError) and of the
    // calculated fields; the query is then closed.
    void ReloadQuery();
    // Closes the query.
    void FormHide();
    // The parent of the current row's item (its ParentID) shown in the main window with
    // the row's item (its ID) selected and the shown item on the history, then the
    // main window in front; nothing without a current row or when the parent is gone.
    virtual void DBGridDblClick();

    bool isQueryOpen() const;
    // The value of the field in the query's row: the column's, or the calculated text;
    // null outside the rows.
    QVariant fieldValue(int row, int field) const;

protected:
    TOpenListForm(const char* caption, const char* boxCaption, std::span<const OpenListField> fields,
                  const OpenListStatement& statement);

    // Fills the calculated fields of the query's row (setCalculated).
    virtual void calculateFields(int row) = 0;
    void setCalculated(int row, int field, const QString& value);
    // The display path of the item of the id (getItemPath of item_path_cache.h).
    static QString pathOf(int32_t id);
    // The calculated field of the row set to the display path of the row's parent.
    void setParentPath(int row, int field);
    // The grid's current row, -1 without one.
    int currentRow() const;

    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

    // The box of everybody's entries, which each list names.
    QCheckBox* const boxAll;

private:
    void setColumns();

    const OpenListStatement& listStatement;
    std::span<const OpenListField> listFields;
    OpenListQuery* rows;
};
