#pragma once
// TReminderFilesForm, "Reminder Files": the list of the items whose reminder date has
// passed, oldest first, whoever set the reminder, without the items the user may not
// see (no permission bit at all, as child lists leave them out). A top-level window of
// its own with its own taskbar entry, independent of the main window; closing it
// hides it. A double click on an entry shows the item in its folder in the main
// window (item_window.h).
//
// The open query is the window's only state: it is open while the list is shown and
// after a check that found something, and it is not run again while it is open, so a
// reminder that falls due while the list is shown appears only after the refresh
// button or after hiding and showing the window. "Now" is the reminder clock's
// (reminder_date.h).

#include <QWidget>

#include <cstdint>

class GridNavigator;
class QSortFilterProxyModel;
class QSqlQueryModel;
class QTableView;
class QToolButton;

class TReminderFilesForm : public QWidget {
public:
    // The query's fields in grid order; ID, ParentID and ReminderDate are hidden, PATH
    // and Reminder calculated.
    enum Field { ID, ParentID, Name, PATH, ReminderDate, Reminder, fieldCount };

    TReminderFilesForm();
    ~TReminderFilesForm() override;

    // The query's rows with the calculated fields (all columns of Field).
    QSqlQueryModel* QueryOpenFiles;
    // The rows the user may see, with the shown fields only: Name ("Name", 32
    // characters wide), PATH ("Path", 56) and Reminder ("Reminder").
    QSortFilterProxyModel* DataSource;
    // The rows, filling the window below the panel.
    QTableView* DBGrid;
    // The top panel with the navigator and the refresh button.
    QWidget* Panel1;
    GridNavigator* DBNavigator1;
    QToolButton* SpeedButton;

    // Unless force, nothing while the query is open; else the query run again with now.
    // DatabaseError when it does not run; the query is then closed.
    void requery(bool force);
    // The reminder timer's check: requery (false); with nothing to list the query is
    // closed (left open while the window shows) and nothing is shown; else the window
    // is shown, brought to the front and focused.
    void checkReminders();
    bool isQueryOpen() const { return queryOpen; }
    // The id (Field) of the listed row, -1 outside the rows.
    int32_t listedId(int row, Field field) const;

    // The window has no owner: it is a top-level window with its own taskbar entry,
    // which does not keep the program running once the main window is closed.
    void FormCreate();
    // requery (false), then the window to the front.
    void FormShow();
    // Closes the query.
    void FormHide();
    // requery (true): the list refreshed although it is shown.
    void SpeedButtonClick();
    // The current row's parent (loadItem of ParentID) shown in the main window with
    // the row's item selected, recorded in the history; then the main window to the
    // front. Nothing when the parent is gone or no row is current.
    void DBGridDblClick();
    // The calculated fields of a row of the query: PATH, the display path of the
    // parent (getItemPath of item_path_cache.h, "???" for a parent that is gone), and
    // Reminder, the reminder as the general properties window shows it.
    void QueryOpenFilesCalcFields(int row);

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void closeQuery();

    bool queryOpen = false;
};
