/*
 * Runs a modal dialog that lists users or groups and edits their names, departments, permissions
 * and members. showModal binds new table models to a database; showing the dialog then loads the
 * lookup lists and opens the user list. Both list buttons use the same user_tab model and switch
 * it by a filter on TYPE. The data sets call back into the dialog: moving to a row refreshes the
 * boxes, the department and a group's members, and posting a user turns the boxes back into one
 * number. FormClose ends this on closing, rebinding and destruction.
 */
#include "Source/Ledra/forms/user_dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QSqlQueryModel>
#include <QSqlRelationalDelegate>
#include <QSqlRelationalTableModel>
#include <QTabWidget>
#include <QTableView>
#include <QVBoxLayout>

#include "Source/Ledra/forms/data_set.h"
#include "Source/Ledra/forms/record_navigator.h"
#include "Source/Ledra/forms/user_dialog_statements.h"
#include "frond/modal_dialogs.h"
#include "qor/vcl/database.h"
#include "qor/vcl/errors.h"
#include "qor/vcl/models.h"
#include "qor/vcl/next_key.h"
#include "qor/vcl/qt_text.h"
#include "qor/vcl/users.h"

using namespace qor::vcl;

namespace {

// The permission boxes and their bits, in the order of the bits.
struct PermissionBox {
    // A pointer to member, so that one table can serve the layout, the signals, the display of a
    // row and its posting.
    QCheckBox* TUserDialog::*box;
    int32_t bit;
};
// A new row here is laid out, shown and posted without further code, but whether its box is
// enabled is decided in BitBtnUsersClick. The bits must not overlap, because TableUserBeforePost
// adds them up.
constexpr PermissionBox permissionBoxes[] = {
    {&TUserDialog::CheckBoxLogin, loginEnabled},
    {&TUserDialog::CheckBoxGroupAdmin, groupAdministration},
    {&TUserDialog::CheckBoxUserAdmin, userAdministration},
    {&TUserDialog::CheckBoxSystemAdmin, systemAdministration},
};

// A grid of one visible column with the title.
void showOnlyColumn(QTableView* grid, int column, const char* title)
{
    // The grid must already have its model, since the title and the column count are taken from
    // it.
    grid->model()->setHeaderData(column, Qt::Horizontal, QString::fromLatin1(title));
    for (int c = 0; c < grid->model()->columnCount(); ++c)
        grid->setColumnHidden(c, c != column);
}

} // namespace

TUserDialog::TUserDialog(QWidget* parent)
    : QDialog(parent), DBNavigatorUser(new RecordNavigator), BitBtnUsers(new QPushButton(QStringLiteral("Users"))),
      BitBtnGroups(new QPushButton(QStringLiteral("Groups"))), DBGridUser(new QTableView), DBEditUsername(new QLineEdit),
      DBLookupComboBoxDepartment(new QComboBox), PageControl(new QTabWidget), TabSheetUser(new QWidget),
      DBEditLastName(new QLineEdit), DBEditFirstName(new QLineEdit),
      CheckBoxLogin(new QCheckBox(QStringLiteral("Login Enabled"))),
      CheckBoxGroupAdmin(new QCheckBox(QStringLiteral("Group Administration"))),
      CheckBoxUserAdmin(new QCheckBox(QStringLiteral("User Administration"))),
      CheckBoxSystemAdmin(new QCheckBox(QStringLiteral("System Administration"))), TabSheetGroup(new QWidget),
      DBNavigatorMember(new RecordNavigator), DBGridMember(new QTableView), TableUser(new DataSet(this)),
      TableMember(new DataSet(this)), QueryGroups(new QSqlQueryModel(this)), QueryAll(new QSqlQueryModel(this))
{
    setWindowTitle(QStringLiteral("User & Groups"));
    DBGridUser->setSelectionBehavior(QAbstractItemView::SelectRows);
    DBGridUser->setSelectionMode(QAbstractItemView::SingleSelection);
    DBGridUser->setEditTriggers(QAbstractItemView::NoEditTriggers);
    DBGridUser->horizontalHeader()->setStretchLastSection(true);
    DBGridMember->horizontalHeader()->setStretchLastSection(true);
    // The box shows column 1 of the groups query; column 0 is the key that is stored in
    // DEPARTMENT.
    DBLookupComboBoxDepartment->setModel(QueryGroups);
    DBLookupComboBoxDepartment->setModelColumn(1);

    auto* lists = new QHBoxLayout;
    lists->addWidget(BitBtnUsers);
    lists->addWidget(BitBtnGroups);
    lists->addStretch();

    auto* userFields = new QFormLayout(TabSheetUser);
    userFields->addRow(QStringLiteral("Last Name"), DBEditLastName);
    userFields->addRow(QStringLiteral("First Name"), DBEditFirstName);
    auto* permissions = new QGroupBox(QStringLiteral("Permissions"));
    auto* boxes = new QVBoxLayout(permissions);
    for (const PermissionBox& p : permissionBoxes)
        boxes->addWidget(this->*p.box);
    userFields->addRow(permissions);

    auto* members = new QVBoxLayout(TabSheetGroup);
    members->addWidget(DBNavigatorMember);
    members->addWidget(DBGridMember);
    PageControl->addTab(TabSheetUser, QStringLiteral("User"));
    PageControl->addTab(TabSheetGroup, QStringLiteral("Group"));

    auto* fields = new QFormLayout;
    fields->addRow(QStringLiteral("Name"), DBEditUsername);
    fields->addRow(QStringLiteral("Department"), DBLookupComboBoxDepartment);
    auto* right = new QVBoxLayout;
    right->addLayout(fields);
    right->addWidget(PageControl);

    auto* body = new QHBoxLayout;
    body->addWidget(DBGridUser);
    body->addLayout(right);
    auto* whole = new QVBoxLayout(this);
    whole->addWidget(DBNavigatorUser);
    whole->addLayout(lists);
    whole->addLayout(body);
    // The dialog keeps to its size hint and cannot be resized by the user.
    whole->setSizeConstraint(QLayout::SetFixedSize);

    DBNavigatorUser->setDataSet(TableUser);
    DBNavigatorMember->setDataSet(TableMember);
    TableMember->bindGrid(DBGridMember);
    TableUser->bind(DBEditUsername, "USERNAME");
    TableUser->bind(DBEditLastName, "LASTNAME");
    TableUser->bind(DBEditFirstName, "FIRSTNAME");
    TableUser->afterInsert = [this] { TableUserAfterInsert(); };
    TableUser->afterScroll = [this] { TableUserAfterScroll(); };
    TableUser->beforePost = [this] { TableUserBeforePost(); };
    TableUser->afterPost = [this] { TableUserAfterPost(); };
    TableUser->beforeDelete = [this] { TableUserBeforeDelete(); };
    // A new member row gets the id of the current row of the user table, which is the group whose
    // members are listed.
    TableMember->afterInsert = [this] {
        TableMember->setField("GROUP_ID", TableUser->field("ID"));
    };

    connect(BitBtnUsers, &QPushButton::clicked, this, [this] { BitBtnUsersClick(); });
    connect(BitBtnGroups, &QPushButton::clicked, this, [this] { BitBtnGroupsClick(); });
    // clicked comes from the user and not from setChecked, so TableUserAfterScroll can set the
    // boxes without starting an edit.
    for (const PermissionBox& p : permissionBoxes)
        connect(this->*p.box, &QCheckBox::clicked, this, [this] { StartEditMode(); });
    connect(DBGridUser, &QTableView::doubleClicked, this, [this] { DBGridUserDblClick(); });
    connect(DBGridUser, &QTableView::clicked, this, [this](const QModelIndex& index) {
        showingFailure([&] { TableUser->moveTo(index.row()); });
    });
    // activated is likewise sent only for a choice by the user; the setCurrentIndex of a scroll
    // does not write the department back.
    connect(DBLookupComboBoxDepartment, qOverload<int>(&QComboBox::activated), this,
            [this](int index) { DepartmentChosen(index); });
}

TUserDialog::~TUserDialog()
{
    // The data sets are closed while their models still exist. The models have no parent, so they
    // are deleted by hand.
    FormClose();
    delete userTable;
    delete memberTable;
}

void TUserDialog::bindDataSets(const qor::STRING& databaseName)
{
    // Closed first, because the data sets still work on the models deleted below.
    FormClose();
    database = databaseName;
    delete userTable;
    delete memberTable;
    userTable = new QSqlTableModel(nullptr, threadConnection(databaseName));
    userTable->setTable(QStringLiteral("user_tab"));
    // Edits stay in the model until they are submitted, which leaves the callbacks time to fill in
    // or refuse a row.
    userTable->setEditStrategy(QSqlTableModel::OnManualSubmit);
    userTable->setSort(userTable->fieldIndex(QStringLiteral("USERNAME")), Qt::AscendingOrder);
    memberTable = new QSqlRelationalTableModel(nullptr, threadConnection(databaseName));
    memberTable->setTable(QStringLiteral("u_member"));
    memberTable->setEditStrategy(QSqlTableModel::OnManualSubmit);
    // An inner join would drop member rows whose user no longer exists; the left join keeps them
    // in the grid.
    memberTable->setJoinMode(QSqlRelationalTableModel::LeftJoin);
    memberTable->setRelation(memberTable->fieldIndex(QStringLiteral("MEMBER_ID")),
                             QSqlRelation(QStringLiteral("user_tab"), QStringLiteral("id"), QStringLiteral("username")));
    TableUser->setTable(userTable);
    TableMember->setTable(memberTable);
    DBGridUser->setModel(userTable);
    showOnlyColumn(DBGridUser, userTable->fieldIndex(QStringLiteral("USERNAME")), "Name");
    DBGridMember->setModel(memberTable);
    // Lets a member be chosen from the related user names instead of typed as an id.
    DBGridMember->setItemDelegate(new QSqlRelationalDelegate(DBGridMember));
    showOnlyColumn(DBGridMember, 1, "Member");
}

int TUserDialog::showModal(const qor::STRING& databaseName)
{
    bindDataSets(databaseName);
    return frond::showModal(*this);
}

void TUserDialog::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Spontaneous show events come from the window system, for example on restoring a minimised
    // window; loading again then would throw the user back to the first list.
    if (!event->spontaneous())
        FormShow();
}

void TUserDialog::done(int result)
{
    // accept and reject both end in done, so the tables are closed either way; selected is not
    // touched and can be read afterwards.
    FormClose();
    QDialog::done(result);
}

void TUserDialog::FormShow()
{
    // Stays 0 unless an entry is double-clicked.
    selected = 0;
    fillQueryModel(*QueryAll, database, UserDialogSql::all);
    // Loaded before the user list opens, because TableUserAfterScroll looks the row's department
    // up in this query.
    fillDepartments();
    BitBtnUsersClick();
}

void TUserDialog::fillDepartments()
{
    fillQueryModel(*QueryGroups, database, UserDialogSql::groups);
}

void TUserDialog::showList(int32_t type, bool editable)
{
    // Set before the table opens, as the callbacks read listType to tell users from groups.
    listType = type;
    // Members are closed for both lists; only TableUserAfterScroll opens them again, and only for
    // a group.
    TableMember->close();
    TableUser->close();
    // For type 0 the filter reads TYPE=0. It is changed while the data set is closed and takes
    // effect with the open below.
    userTable->setFilter(QStringLiteral("TYPE=%1").arg(type));
    TableUser->setReadOnly(!editable);
    DBLookupComboBoxDepartment->setEnabled(editable);
    TableUser->open();
}

void TUserDialog::BitBtnUsersClick()
{
    const int32_t permissions = currentPermissions();
    const bool editable = (permissions & (userAdministration | systemAdministration)) != 0;
    const bool system = isSystemAdministrator();
    // A user administrator without the system bit can change the login box only; the other three
    // need system administration.
    CheckBoxLogin->setEnabled(editable);
    CheckBoxGroupAdmin->setEnabled(system);
    CheckBoxUserAdmin->setEnabled(system);
    CheckBoxSystemAdmin->setEnabled(system);
    showList(userType, editable);
    // The wanted tab is made visible and current before the other one is hidden, so there is a
    // visible tab at each step.
    PageControl->setTabVisible(PageControl->indexOf(TabSheetUser), true);
    PageControl->setCurrentWidget(TabSheetUser);
    PageControl->setTabVisible(PageControl->indexOf(TabSheetGroup), false);
}

void TUserDialog::BitBtnGroupsClick()
{
    const bool editable = (currentPermissions() & (groupAdministration | systemAdministration)) != 0;
    // Set here and not in showList, since members are opened only while groups are listed; it has
    // to precede showList, which opens the table.
    TableMember->setReadOnly(!editable);
    DBGridMember->setEditTriggers(editable ? QAbstractItemView::AllEditTriggers : QAbstractItemView::NoEditTriggers);
    showList(groupType, editable);
    PageControl->setTabVisible(PageControl->indexOf(TabSheetGroup), true);
    PageControl->setCurrentWidget(TabSheetGroup);
    PageControl->setTabVisible(PageControl->indexOf(TabSheetUser), false);
}

void TUserDialog::TableUserAfterInsert()
{
    // The key is taken when the insert starts, not when it is posted. TYPE follows the list on
    // show, so that the new row matches its filter.
    TableUser->setField("ID", nextKey(database, "user_tab", "ID"));
    TableUser->setField("TYPE", listType);
}

void TUserDialog::TableUserAfterScroll()
{
    // A null value counts as 0 and clears the boxes; one holding loginEnabled and
    // userAdministration ticks the first and third.
    const int32_t permissions = TableUser->field("PERMISSIONS").toInt();
    for (const PermissionBox& p : permissionBoxes)
        (this->*p.box)->setChecked((permissions & p.bit) != 0);
    const QVariant department = TableUser->field("DEPARTMENT");
    // Remains -1, an empty box, when the department is null or is not among the groups.
    int index = -1;
    for (int row = 0; row < QueryGroups->rowCount() && !department.isNull(); ++row)
        if (QueryGroups->record(row).value(0).toInt() == department.toInt())
            index = row;
    DBLookupComboBoxDepartment->setCurrentIndex(index);
    if (TableUser->row() >= 0)
        DBGridUser->selectRow(TableUser->row());
    // The member table follows the current group: for group 12 it is closed, filtered with
    // GROUP_ID=12 and opened again.
    if (listType == groupType && TableUser->row() >= 0) {
        TableMember->close();
        memberTable->setFilter(QStringLiteral("GROUP_ID=%1").arg(TableUser->field("ID").toInt()));
        TableMember->open();
    }
}

void TUserDialog::StartEditMode()
{
    // A row already being edited or inserted is left as it is, and a read-only list never enters
    // editing.
    if (!TableUser->isReadOnly() && TableUser->state() == DataSet::browsing)
        TableUser->edit();
}

void TUserDialog::DepartmentChosen(int index)
{
    // A negative index stores null, meaning no department.
    TableUser->setField("DEPARTMENT", index < 0 ? QVariant() : QueryGroups->record(index).value(0));
}

// Throwing stops the post. The test reads the original fields, so it judges the row as it was
// before this edit, even if the edit clears the system box.
void TUserDialog::TableUserBeforePost()
{
    // A user who has System Administration is changed only by one who has it too.
    if (TableUser->state() == DataSet::editing && !isSystemAdministrator() &&
        TableUser->originalField("TYPE").toInt() == userType &&
        (TableUser->originalField("PERMISSIONS").toInt() & systemAdministration) != 0)
        throw PermissionDeniedError();
    // Groups leave here, so the boxes, hidden with the user tab, do not overwrite their
    // PERMISSIONS.
    if (listType != userType)
        return;
    int32_t permissions = 0;
    for (const PermissionBox& p : permissionBoxes)
        if ((this->*p.box)->isChecked())
            permissions += p.bit;
    TableUser->setField("PERMISSIONS", permissions);
}

void TUserDialog::TableUserAfterPost()
{
    // Departments are groups, so a posted group has to show up in the department box.
    if (TableUser->field("TYPE").toInt() == groupType)
        fillDepartments();
    fillQueryModel(*QueryAll, database, UserDialogSql::all);
}

void TUserDialog::TableUserBeforeDelete()
{
    // Throwing refuses the deletion; as in TableUserBeforePost, only a system administrator may
    // remove a user who is one.
    if (!isSystemAdministrator() && TableUser->field("TYPE").toInt() == userType &&
        (TableUser->field("PERMISSIONS").toInt() & systemAdministration) != 0)
        throw PermissionDeniedError();
}

void TUserDialog::DBGridUserDblClick()
{
    // Read before accept, which reaches FormClose through done and closes the table.
    selected = TableUser->field("ID").toInt();
    accept();
}

void TUserDialog::FormClose()
{
    // Runs again from the destructor after done has called it, so each step here must bear being
    // repeated.
    TableMember->close();
    TableUser->close();
    QueryGroups->clear();
    QueryAll->clear();
}

int32_t TUserDialog::currentPermissions() const { return qor::vcl::currentUser.permissions; }

bool TUserDialog::isSystemAdministrator() const { return (currentPermissions() & systemAdministration) != 0; }
