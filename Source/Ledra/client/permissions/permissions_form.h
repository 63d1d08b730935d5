#pragma once
// TPermissionsForm, "Permissions for" an item: the rows of I_ACLS that give users and
// groups the item's permission bits, edited in place. A grid lists the rows by user
// or group, a navigator adds, deletes, posts and cancels them, and nine boxes show
// and set the bits of the current row under the rules between them
// (permission_boxes.h). The list is the one of the item that owns it: the item's own,
// or that of the item its PERMISSION_ID names, shown read-only. Without Edit
// Permissions on the item everything is read-only. There is no OK: a row is written
// when it is posted, by Post or by moving to another row, and a row still being
// edited when the window closes is posted then; should that post fail, the window
// stays open with the failure shown, and the navigator's Cancel drops the row.

#include <QDialog>

#include <array>

#include "Source/Ledra/client/permissions/permission_boxes.h"

class DataSet;
class LookupDelegate;
class QCheckBox;
class QSqlQueryModel;
class QSqlTableModel;
class QTableView;
class RecordNavigator;
class THE_ITEM;

class TPermissionsForm : public QDialog {
public:

    explicit TPermissionsForm(QWidget* parent = nullptr);
    ~TPermissionsForm() override;

    // The item whose list is edited; set before the dialog shows, valid while it shows.
    THE_ITEM* theItem = nullptr;

    RecordNavigator* DBNavigator;
    QTableView* DBGrid1; // the one column "User or Group"
    QCheckBox* CheckBoxSeeContents;
    QCheckBox* CheckBoxModify;
    QCheckBox* CheckBoxComplete;
    QCheckBox* CheckBoxMove;
    QCheckBox* CheckBoxAddVersions;
    QCheckBox* CheckBoxAddItems;
    QCheckBox* CheckBoxEditPermissions;
    QCheckBox* CheckBoxDeleteVersions;
    QCheckBox* CheckBoxDelete;

    // I_ACLS of the owner (ITEM_ID, USER_ID, PERMISSIONS), and the names of users and
    // groups the grid shows for USER_ID.
    DataSet* TableACLs;
    QSqlQueryModel* QueryAll;

    // The boxes in PermissionBox order.
    std::array<QCheckBox*, PermissionBox::count> boxes() const;

    // Events.
    // Fills everything from theItem: the caption, the owner's rows, what may be
    // edited; the first row becomes current.
    void FormShow();
    // The boxes show the current row's bits (statesOfBits); the row stays as it is.
    void TableACLsAfterScroll();
    // A click on a box: nothing when read-only; else the row goes into edit and the
    // rules set the other boxes.
    void PermClicked(QCheckBox* sender);
    // PERMISSIONS = the bits of the ticked boxes.
    void TableACLsBeforePost();
    // A new row: ITEM_ID the item's id, PERMISSIONS 0.
    void TableACLsAfterInsert();
    // Whether the window may close: a row being edited is posted first; a post that
    // fails is shown and keeps the window open.
    bool FormCloseQuery();
    // Closes the table and the list; the item's permissions are computed again.
    void FormClose();

protected:
    void showEvent(QShowEvent* event) override;
    void done(int result) override;

private:
    PermissionStates shownStates() const;
    void showStates(const PermissionStates& states);
    // The grid's current row follows the data set's, and a row chosen in the grid
    // becomes the data set's (posting the one left).
    void followRow();
    void rowChosen(int row);

    QSqlTableModel* aclTable = nullptr;
    LookupDelegate* userColumn = nullptr;
    bool followingRow = false;
};

// The client's one dialog, made on first use (core/client_forms.h).
TPermissionsForm& permissionsForm();
