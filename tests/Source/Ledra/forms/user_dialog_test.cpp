// The "User & Groups" dialog and the user combo box, offscreen, on both engines: what
// each permission lets the logged-in user change, the permission bits posted from the
// boxes, the refusals, and the double click that chooses a row.

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QToolButton>

#include <string>
#include <vector>

#include "Source/Ledra/forms/data_set.h"
#include "Source/Ledra/forms/record_navigator.h"
#include "Source/Ledra/forms/user_combo.h"
#include "Source/Ledra/forms/user_dialog.h"
#include "qor/vcl/users.h"
#include "tests/support/scripted_user.h"
#include "tests/support/user_rows.h"

namespace {

using namespace qor_test;
using qor::vcl::groupAdministration;
using qor::vcl::loginEnabled;
using qor::vcl::systemAdministration;
using qor::vcl::userAdministration;

// Fixture for the dialog tests, over the rows UserRows keeps in the engine's database. SetUp seeds
// three users with rising rights and one group, openAs opens the dialog for chosen permissions,
// goTo moves its cursor, and permissionsOf reads the result back from the database. The tests rely
// on the seeded ids 1, 2, 3 and 10.
class UserDialog : public UserRows {
protected:
    void SetUp() override
    {
        UserRows::SetUp();
        if (IsSkipped())
            return; // no PostgreSQL cluster in this run
        // -1 has every bit set, also those that no box stands for. The group gets the highest id,
        // 10, so the next key in user_tab is 11.
        addUser(1, "admin", -1);
        addUser(2, "bob", loginEnabled);
        addUser(3, "sysop", loginEnabled | systemAdministration);
        addGroup(10, "staff");
    }
    void TearDown() override
    {
        // GoogleTest calls TearDown after a skipped SetUp too, so this may close a dialog that was
        // never shown. As a member the dialog outlives TearDown, so it is closed before the base
        // takes its rows away.
        dialog.close();
        UserRows::TearDown();
    }

    // Shows the dialog for a logged-in user with these permissions.
    void openAs(int permissions)
    {
        // No seeded row has id 99, so the logged-in user is never one of the rows under test. The
        // permissions are set before the dialog is bound and shown, so that both steps see them.
        qor::vcl::currentUser.id = 99;
        qor::vcl::currentUser.permissions = permissions;
        dialog.bindDataSets(databaseName);
        dialog.show();
    }
    // Walks the dialog's own cursor from the first row and leaves it on the match. It finds only
    // what TableUser lists at the moment. Without a match the cursor stays on the last row and the
    // test goes on with a failure recorded.
    void goTo(const char* name)
    {
        for (int row = 0; row < dialog.TableUser->rowCount(); ++row) {
            dialog.TableUser->moveTo(row);
            if (dialog.TableUser->field("USERNAME").toString().toStdString() == name)
                return;
        }
        ADD_FAILURE() << "no row " << name;
    }
    // Asks the database and not the dialog, so a change counts only once it was posted. The value
    // comes as text, hence comparisons such as "15".
    std::string permissionsOf(int id)
    {
        return firstValue(("select permissions from user_tab where id = " + std::to_string(id)).c_str());
    }

    // Declared before the dialog, so it is still there while the dialog is destroyed. Its seen
    // list collects the boxes shown.
    ScriptedUser user;
    TUserDialog dialog;
};

TEST_P(UserDialog, EachPermissionOpensItsPart)
{
    // The administrators' boxes need System Administration: a User Administrator may edit users
    // and Login Enabled, but not hand out administrator rights.
    const struct {
        int permissions;
        bool usersEditable; // and Login Enabled clickable
        bool adminBoxes;
        bool groupsEditable;
    } cases[] = {
        {loginEnabled, false, false, false},
        {groupAdministration, false, false, true},
        {userAdministration, true, false, false},
        {systemAdministration, true, true, true},
    };
    // One dialog serves all four cases, so rights left over from the case before would show:
    // groups are editable in the second, not in the third. Each pass also ends on the groups, and
    // the next must open on the users again.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.permissions);
        openAs(c.permissions);
        EXPECT_EQ(dialog.windowTitle().toStdString(), "User & Groups");
        EXPECT_EQ(dialog.TableUser->rowCount(), 3) << "users only";
        EXPECT_EQ(!dialog.TableUser->isReadOnly(), c.usersEditable);
        EXPECT_EQ(!dialog.DBEditUsername->isReadOnly(), c.usersEditable);
        EXPECT_EQ(dialog.DBNavigatorUser->ButtonInsert->isEnabled(), c.usersEditable);
        EXPECT_EQ(dialog.CheckBoxLogin->isEnabled(), c.usersEditable);
        for (QCheckBox* box : {dialog.CheckBoxGroupAdmin, dialog.CheckBoxUserAdmin, dialog.CheckBoxSystemAdmin})
            EXPECT_EQ(box->isEnabled(), c.adminBoxes) << box->text().toStdString();
        EXPECT_TRUE(dialog.TabSheetUser->isVisible());
        EXPECT_FALSE(dialog.TabSheetGroup->isVisible());

        dialog.BitBtnGroups->click();
        EXPECT_EQ(dialog.TableUser->rowCount(), 1) << "groups only";
        EXPECT_EQ(!dialog.TableUser->isReadOnly(), c.groupsEditable);
        EXPECT_EQ(!dialog.TableMember->isReadOnly(), c.groupsEditable);
        EXPECT_EQ(dialog.DBNavigatorMember->ButtonInsert->isEnabled(), c.groupsEditable);
        EXPECT_TRUE(dialog.TabSheetGroup->isVisible());
        EXPECT_FALSE(dialog.TabSheetUser->isVisible());
        dialog.close();
    }
}

TEST_P(UserDialog, TheBoxesShowTheBitsAndAPostStoresThem)
{
    openAs(-1);
    goTo("sysop");
    // The stored 9 is 1 for login and 8 for System Administration, so the box for User
    // Administration, 4, stays clear.
    EXPECT_TRUE(dialog.CheckBoxLogin->isChecked());
    EXPECT_FALSE(dialog.CheckBoxUserAdmin->isChecked());
    EXPECT_TRUE(dialog.CheckBoxSystemAdmin->isChecked());
    // The first user's -1 becomes the four boxes' value.
    goTo("admin");
    // Filling the boxes from a row must not count as a change by the user, or merely moving
    // through the rows would start edits.
    EXPECT_EQ(dialog.TableUser->state(), DataSet::browsing);
    dialog.CheckBoxGroupAdmin->click();
    EXPECT_EQ(dialog.TableUser->state(), DataSet::editing) << "a click on a box starts the edit";
    // The second click restores the box, so the post stores 1 + 2 + 4 + 8 = 15 and the higher bits
    // of -1 are gone. With one click it would store 13.
    dialog.CheckBoxGroupAdmin->click();
    dialog.DBNavigatorUser->ButtonPost->click();
    EXPECT_EQ(permissionsOf(1), "15");
    goTo("bob");
    dialog.CheckBoxUserAdmin->click();
    dialog.DBNavigatorUser->ButtonPost->click();
    // Bob's login bit 1 is kept and User Administration adds 4.
    EXPECT_EQ(permissionsOf(2), "5");
    EXPECT_TRUE(user.seen.empty());
}

TEST_P(UserDialog, ASystemAdministratorIsChangedOnlyByOneWhoIsToo)
{
    openAs(userAdministration);
    goTo("sysop");
    dialog.DBNavigatorUser->ButtonDelete->click();
    QTest::keyClicks(dialog.DBEditLastName, QStringLiteral("Changed"));
    dialog.DBNavigatorUser->ButtonPost->click();
    // One refusal for the delete and one for the attempt to change the last name.
    EXPECT_EQ(user.seen, (std::vector<std::string>(2, "box: Permission Denied [Error]")));
    // Drops whatever was begun on the refused row, so that the queries below and the move to bob
    // start from a row at rest.
    dialog.DBNavigatorUser->ButtonCancel->click();
    EXPECT_EQ(firstValue("select count(*) from user_tab where id = 3"), "1");
    EXPECT_EQ(firstValue("select lastname from user_tab where id = 3"), "");
    EXPECT_EQ(permissionsOf(3), "9");

    // Other users are his to change and delete.
    user.seen.clear();
    goTo("bob");
    QTest::keyClicks(dialog.DBEditLastName, QStringLiteral("Builder"));
    dialog.DBNavigatorUser->ButtonPost->click();
    EXPECT_EQ(firstValue("select lastname from user_tab where id = 2"), "Builder");
    dialog.DBNavigatorUser->ButtonDelete->click();
    EXPECT_EQ(firstValue("select count(*) from user_tab where id = 2"), "0");
    EXPECT_TRUE(user.seen.empty());
}

// The boxes of the row stood on before must not pass to a new row: a User
// Administrator standing on a System Administrator would otherwise create another.
TEST_P(UserDialog, ANewUserStartsWithoutPermissions)
{
    // Both kinds of user matter: for the first the administrators' boxes are disabled and he could
    // not clear a leftover check himself, for the second they are enabled.
    for (const int permissions : {userAdministration, -1}) {
        SCOPED_TRACE(permissions);
        openAs(permissions);
        goTo("sysop");
        // Without a checked box to start from, the test of the new row below would prove nothing.
        ASSERT_TRUE(dialog.CheckBoxSystemAdmin->isChecked());
        dialog.DBNavigatorUser->ButtonInsert->click();
        for (QCheckBox* box : {dialog.CheckBoxLogin, dialog.CheckBoxGroupAdmin, dialog.CheckBoxUserAdmin,
                               dialog.CheckBoxSystemAdmin})
            EXPECT_FALSE(box->isChecked()) << box->text().toStdString();
        // The mask gives the two passes different names fit for user_tab, "new4" and "new15", as
        // the database refuses a duplicate.
        const std::string name = "new" + std::to_string(permissions & 0xF);
        QTest::keyClicks(dialog.DBEditUsername, QString::fromStdString(name));
        dialog.DBNavigatorUser->ButtonPost->click();
        EXPECT_EQ(firstValue(("select permissions from user_tab where username = '" + name + "'").c_str()), "0");
        dialog.close();
    }
    EXPECT_TRUE(user.seen.empty());
}

TEST_P(UserDialog, ADuplicateNameIsRefusedWithTheDatabasesMessage)
{
    openAs(-1);
    dialog.DBNavigatorUser->ButtonInsert->click();
    // Users and groups share the table and its keys, so the group's 10 counts as well.
    EXPECT_EQ(dialog.TableUser->field("ID").toInt(), 11) << "the next key of user_tab";
    QTest::keyClicks(dialog.DBEditUsername, QStringLiteral("bob"));
    dialog.DBNavigatorUser->ButtonPost->click();
    ASSERT_EQ(user.seen.size(), 1u);
    const std::string box = user.seen[0];
    // rfind from position 0 tests for a prefix. What follows it is the engine's own wording, which
    // is checked for one typical phrase each.
    EXPECT_EQ(box.rfind("box: Database Query Failed: user_tab: ", 0), 0u) << box;
    EXPECT_NE(box.find(GetParam() == Engine::sqlite ? "UNIQUE constraint failed" : "duplicate key value"),
              std::string::npos)
        << box;
    EXPECT_EQ(dialog.TableUser->state(), DataSet::inserting) << "the row stays to be mended";
    // The field still holds the refused "bob", and typed keys would be added to it. The second
    // post then uses the same row with its key 11.
    dialog.DBEditUsername->clear();
    QTest::keyClicks(dialog.DBEditUsername, QStringLiteral("carol"));
    dialog.DBNavigatorUser->ButtonPost->click();
    EXPECT_EQ(firstValue("select username from user_tab where id = 11"), "carol");
    EXPECT_EQ(firstValue("select type from user_tab where id = 11"), "0");
}

TEST_P(UserDialog, AMemberChosenInItsCellIsPostedByTheFirstPost)
{
    openAs(-1);
    // The mouse events and the cell's editor below need a window that is really on the screen.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    dialog.BitBtnGroups->click();
    ASSERT_EQ(dialog.TableUser->field("USERNAME").toString().toStdString(), "staff");
    QTest::mouseClick(dialog.DBNavigatorMember->ButtonInsert, Qt::LeftButton);
    // The member's cell opens its list of names; the user picks one and presses Post.
    const QModelIndex cell = dialog.DBGridMember->model()->index(dialog.TableMember->row(), 1);
    // Column 1 of the new row holds the member. The cell is made current and its editor opened by
    // hand.
    dialog.DBGridMember->setCurrentIndex(cell);
    dialog.DBGridMember->edit(cell);
    // For a cell being edited indexWidget returns the open editor; the cast gives null if that is
    // no combo box.
    auto* names = qobject_cast<QComboBox*>(dialog.DBGridMember->indexWidget(cell));
    ASSERT_NE(names, nullptr) << "no list in the member's cell";
    names->setCurrentIndex(names->findText(QStringLiteral("bob")));
    // Sent as a mouse press and release, since the chosen name is still in the cell's open list:
    // this one Post has to take it over and store the row.
    QTest::mouseClick(dialog.DBNavigatorMember->ButtonPost, Qt::LeftButton);
    EXPECT_EQ(user.seen, std::vector<std::string>{});
    // What is stored is bob's id, not the name picked from the list.
    EXPECT_EQ(firstValue("select member_id from u_member where group_id = 10"), "2");
}

TEST_P(UserDialog, ADoubleClickChoosesTheRow)
{
    // Choosing a row needs no administrator's right, so the least privileged user does it here.
    openAs(loginEnabled);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    EXPECT_EQ(dialog.selectedId(), 0);
    // The rows stand by name, admin, bob, sysop, so row 1 is bob. visualRect gives viewport
    // coordinates, which is why the clicks go to the viewport.
    const QRect cell = dialog.DBGridUser->visualRect(dialog.DBGridUser->model()->index(1, 2));
    QTest::mouseClick(dialog.DBGridUser->viewport(), Qt::LeftButton, {}, cell.center());
    QTest::mouseDClick(dialog.DBGridUser->viewport(), Qt::LeftButton, {}, cell.center());
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(dialog.selectedId(), 2) << "bob, the second by name";
}

TEST_P(UserDialog, TheComboListsUsersInTheLastLookupsOrder)
{
    // Aaron has the highest id but the first name, so the order by id and the order by name
    // differ.
    addUser(4, "Aaron");
    QComboBox combo;
    qor::vcl::UserOrGroup record;
    // Called for its effect on the order: after a lookup by id the combo lists by id. The record
    // itself is not used.
    qor::vcl::loadUserById(databaseName, 1, record);
    qor::vcl::fillUserCombo(combo, databaseName, 3);
    std::vector<std::string> names;
    for (int i = 0; i < combo.count(); ++i)
        names.push_back(combo.itemText(i).toStdString());
    EXPECT_EQ(names, (std::vector<std::string>{"admin", "bob", "sysop", "Aaron"}));
    EXPECT_EQ(combo.currentIndex(), 2);
    EXPECT_EQ(qor::vcl::getUserIdAt(combo.currentIndex()), 3);

    qor::vcl::loadUserByName(databaseName, "bob", record);
    // The same combo is filled again: four names are expected and not eight, so a fill replaces
    // the earlier entries. The user to select, 4, now stands at index 0.
    qor::vcl::fillUserCombo(combo, databaseName, 4);
    names.clear();
    for (int i = 0; i < combo.count(); ++i)
        names.push_back(combo.itemText(i).toStdString());
    EXPECT_EQ(names, (std::vector<std::string>{"Aaron", "admin", "bob", "sysop"}));
    EXPECT_EQ(combo.currentIndex(), 0);
    qor::vcl::fillUserCombo(combo, databaseName, 10); // a group: not listed
    EXPECT_EQ(combo.currentIndex(), -1);
}

// Runs each test once per engine, with the engine's name in the test's name; the PostgreSQL runs
// are skipped where there is no cluster.
INSTANTIATE_TEST_SUITE_P(Engines, UserDialog, ::testing::Values(Engine::sqlite, Engine::postgres), engineName);

} // namespace
