#pragma once
// TLocalDirsForm, "Local Directories": the bindings of folders to local directories
// (I_LOCAL_FOLDER) of the logged-in user, or of every user for a system administrator
// who ticks "All Directories", ordered by the folder's parent id, then its name. The
// delete button removes the current binding without asking, but not while the user of
// the binding still has a file below the folder reserved on its machine. A top-level
// window of its own, independent of the main window; the list is read when it shows
// and emptied when it hides. Removing a binding leaves the directory on disk.

#include <QWidget>

#include <cstdint>

class GridNavigator;
class QCheckBox;
class QStandardItemModel;
class QTableView;
class QToolButton;

class TLocalDirsForm : public QWidget {
public:
    // The fields in grid order; ID, FOLDER_ID, NAME, LOCAL_PATH and USER_ID are hidden,
    // PATH and SHORT_PATH calculated.
    enum Field { PATH, SHORT_PATH, MACHINE, USERNAME, ID, FOLDER_ID, NAME, LOCAL_PATH, USER_ID, fieldCount };

    TLocalDirsForm();
    ~TLocalDirsForm() override;

    QStandardItemModel* QueryLocalDirs;
    QTableView* DBGrid1;
    QWidget* Panel1;
    GridNavigator* DBNavigator1;
    QToolButton* SpeedButton;       // refresh
    QToolButton* SpeedButtonDelete; // removes the current binding
    QCheckBox* CheckBoxAllDirectories;

    // No owner: a top-level window with its own taskbar entry.
    void FormCreate();
    // The box offered to system administrators only (unticked and hidden for others);
    // the bindings read anew: the user's own, or everyone's with the box ticked.
    // DatabaseError.
    void ReloadQuery();
    // Empties the list.
    void FormHide();
    // Removes the current row's binding and reads the list anew, the row at the same
    // position current (the one after it, or the last). ItemError "item not found" when
    // the folder is gone, "there are reserved items" while the binding's user has a
    // file below the folder reserved on the binding's machine; nothing is deleted then.
    // Nothing without a current row.
    void SpeedButtonDeleteClick();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    int32_t rowValue(int row, Field field) const;
};
