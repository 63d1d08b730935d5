#pragma once
// TUserDialog, "User & Groups": administrators keep users, groups, their permission
// bits and the groups' members. What the logged-in user (qor::vcl::currentUser) may
// change follows his permissions: users with User or System Administration (the
// administration bits only with System Administration), groups and members with
// Group or System Administration. A user who has System Administration can be
// changed or deleted only by one who has it too. The dialog does not rebuild the
// closure of groups (qor/vcl/users.h); the next login does.

#include <QDialog>

#include <cstdint>

#include "qor/exceptions.h"
#include "qor/string.h"

class DataSet;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class QSqlQueryModel;
class QSqlRelationalTableModel;
class QSqlTableModel;
class QTabWidget;
class QTableView;
class RecordNavigator;

// The refusal of a change the logged-in user may not make.
class PermissionDeniedError : public qor::LibraryException {
public:
    static constexpr const char* fixedText = "Permission Denied";
    PermissionDeniedError() : qor::LibraryException(fixedText) {}
};

class TUserDialog : public QDialog {
public:
    explicit TUserDialog(QWidget* parent = nullptr);
    ~TUserDialog() override;

    // Binds the data sets to the database and shows the dialog modally; the modal
    // result.
    int showModal(const qor::STRING& databaseName);
    // Binds the data sets to the database (the calling thread's connection to it).
    void bindDataSets(const qor::STRING& databaseName);

    // The row chosen by a double click; 0 until then.
    int32_t selectedId() const { return selected; }

    RecordNavigator* DBNavigatorUser;
    QPushButton* BitBtnUsers;
    QPushButton* BitBtnGroups;
    QTableView* DBGridUser; // the one column "Name"
    QLineEdit* DBEditUsername;
    QComboBox* DBLookupComboBoxDepartment; // the groups, and "" for none
    QTabWidget* PageControl;
    QWidget* TabSheetUser;
    QLineEdit* DBEditLastName;
    QLineEdit* DBEditFirstName;
    QCheckBox* CheckBoxLogin;
    QCheckBox* CheckBoxGroupAdmin;
    QCheckBox* CheckBoxUserAdmin;
    QCheckBox* CheckBoxSystemAdmin;
    QWidget* TabSheetGroup;
    RecordNavigator* DBNavigatorMember;
    QTableView* DBGridMember; // the one column "Member"

    // The data sets: user_tab (by USERNAME), U_MEMBER of the selected group (its
    // MEMBER_ID shown by name), and the two lists of names.
    DataSet* TableUser;
    DataSet* TableMember;
    QSqlQueryModel* QueryGroups;
    QSqlQueryModel* QueryAll;

    // Events.
    void FormShow();
    void BitBtnUsersClick();
    void BitBtnGroupsClick();
    void TableUserAfterInsert();
    void TableUserAfterScroll();
    void StartEditMode();
    void TableUserBeforePost();
    void TableUserAfterPost();
    void TableUserBeforeDelete();
    void DBGridUserDblClick();
    void FormClose();

protected:
    void showEvent(QShowEvent* event) override;
    void done(int result) override;

private:
    void showList(int32_t type, bool editable);
    void fillDepartments();
    void DepartmentChosen(int index);
    int32_t currentPermissions() const;
    bool isSystemAdministrator() const;

    qor::STRING database;
    int32_t listType = 0;
    int32_t selected = 0;
    QSqlTableModel* userTable = nullptr;
    QSqlRelationalTableModel* memberTable = nullptr;
};
