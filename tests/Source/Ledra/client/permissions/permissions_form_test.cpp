// The permissions dialog offscreen on both engines: which rows it shows and what the
// logged-in user may change there, by the item's kind, its rights and the owner of its
// list; rows shown without being written; a row written when it is posted by moving
// on, by Post and by closing the window, with the refusals of the database shown and
// the row kept for mending; the rights of the item computed again at the end; and the
// action that opens it.

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QSqlTableModel>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <functional>
#include <string>
#include <vector>

#include "Source/Ledra/client/core/action_base.h"
#include "Source/Ledra/client/core/client_forms.h"
#include "Source/Ledra/client/permissions/permissions_form.h"
#include "Source/Ledra/forms/data_set.h"
#include "Source/Ledra/forms/record_navigator.h"
#include "Source/Ledra/repository/items/item_loader.h"
#include "tests/Source/Ledra/client/cut_controls.h"
#include "tests/Source/Ledra/client/registered_actions.h"
#include "tests/support/item_rows.h"
#include "tests/support/scripted_user.h"

namespace {

using namespace qor_test;

// Stand-ins of the kinds whose flags decide the boxes: a versioned file, a task.
constexpr int fileKind = 911;
constexpr int taskKind = 912;
constexpr int staff = 10; // a group

// Each test opens the dialog on an item made by itemWith, works its boxes, grid and navigator, and
// then compares what the dialog shows (names, ticked, enabled) with what the table holds (aclOf,
// writes).
class PermissionsDialog : public ItemRows {
protected:
    void SetUp() override
    {
        ItemRows::SetUp();
        if (IsSkipped())
            return;
        QApplication::setApplicationDisplayName(QStringLiteral("Ledra"));
        standInKind(fileKind, "Test File", 0x1E);
        standInKind(taskKind, "Test Task", 0x2E);
        addGroup(staff, "staff");
        company = getCompanyVolume();
    }
    void TearDown() override
    {
        // The grid's model reads and writes the database, so the form closes while the base's rows
        // still stand.
        form.close();
        releaseClientForms();
        ItemRows::TearDown();
    }

    // A stored item of the kind below the company folder with exactly these entries,
    // read again as the popup finds it.
    ItemPointer itemWith(int kind, const char* name, const std::vector<std::pair<int, int>>& entries)
    {
        const ItemPointer made = store(kind, name, company->ID);
        // Entries that storing the item may have left go first, so that the list is exactly the
        // given one.
        dropAcl(made->ID);
        for (const auto& [user, bits] : entries)
            addAcl(made->ID, user, bits);
        ItemPointer loaded = reloadItem(made->ID);
        if (!loaded) // one she may not see, for the case of a System Administrator
            asAdministrator([&] { loaded = reloadItem(made->ID); });
        return loaded;
    }

    void open(const ItemPointer& item)
    {
        // theItem takes a bare pointer and some callers pass a temporary, as in
        // open(itemWith(...)); shown holds the item for as long as the dialog works with it.
        shown = item;
        form.theItem = item.get();
        form.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    }

    int userColumn() const
    {
        // Looked up by field name, so the tests do not depend on the order of the columns. The -1
        // for any other model is an index no cell has.
        const auto* table = qobject_cast<const QSqlTableModel*>(form.DBGrid1->model());
        return table ? table->fieldIndex(QStringLiteral("USER_ID")) : -1;
    }
    // The names the grid shows, row by row.
    std::vector<std::string> names() const
    {
        std::vector<std::string> list;
        const QAbstractItemModel* model = form.DBGrid1->model();
        for (int row = 0; row < model->rowCount(); ++row) {
            const QModelIndex cell = model->index(row, userColumn());
            // The model holds the user's id and the cell's delegate turns it into a name, so the
            // text has to be asked of the delegate, as the grid does when it draws.
            const auto* delegate = qobject_cast<QStyledItemDelegate*>(form.DBGrid1->itemDelegateForIndex(cell));
            list.push_back(delegate->displayText(cell.data(), QLocale()).toStdString());
        }
        return list;
    }
    // The captions of the boxes that are ticked, or enabled, joined with ", ".
    std::string captions(const std::function<bool(const QCheckBox&)>& which) const
    {
        std::string text;
        // The captions come in the order of form.boxes(), and expected texts such as allBoxes have
        // to keep to it.
        for (QCheckBox* box : form.boxes())
            if (which(*box))
                text += (text.empty() ? "" : ", ") + box->text().toStdString();
        return text;
    }
    std::string ticked() const { return captions([](const QCheckBox& box) { return box.isChecked(); }); }
    std::string enabled() const { return captions([](const QCheckBox& box) { return box.isEnabled(); }); }

    void goTo(int userId)
    {
        for (int row = 0; row < form.TableACLs->rowCount(); ++row) {
            // Each row on the way from the top becomes current. A row being edited is posted when
            // another becomes current, so an edit does not survive a call that has to move.
            form.TableACLs->moveTo(row);
            if (form.TableACLs->field("USER_ID").toInt() == userId)
                return;
        }
        ADD_FAILURE() << "no row of user " << userId;
    }

    // A click on the row's cell in the grid.
    void clickRow(int row)
    {
        const QRect cell = form.DBGrid1->visualRect(form.DBGrid1->model()->index(row, userColumn()));
        QTest::mouseClick(form.DBGrid1->viewport(), Qt::LeftButton, {}, cell.center());
    }

    // Opens the editor of the current row's user cell and picks the name there.
    void chooseInCell(const char* name)
    {
        const QModelIndex cell = form.DBGrid1->model()->index(form.TableACLs->row(), userColumn());
        form.DBGrid1->setCurrentIndex(cell);
        // edit opens the cell's editor without a mouse or key press, and while it is open
        // indexWidget returns it. A cell that cannot be edited gives null there.
        form.DBGrid1->edit(cell);
        auto* list = qobject_cast<QComboBox*>(form.DBGrid1->indexWidget(cell));
        ASSERT_NE(list, nullptr) << "no list in the cell";
        // findText gives -1 for a name missing from the list. That clears the choice without a
        // failure here, and the test would fail later, at the post.
        list->setCurrentIndex(list->findText(QString::fromLatin1(name)));
    }

    // Every write to I_ACLS leaves a line in the table writes.
    void countWrites() const
    {
        // Called after a test has stored its items, since writes count from here on. The triggers
        // also fire for an update that sets a row to the values it already has, which a comparison
        // by aclOf could not show.
        run("create table writes ( what varchar(20) )");
        if (GetParam() == Engine::sqlite) {
            // In SQLite a trigger answers a single event, so three are needed; PostgreSQL takes
            // all three in one trigger and tells them apart by tg_op.
            for (const char* event : {"insert", "update", "delete"})
                run(std::string("create trigger acl_") + event + " after " + event +
                    " on i_acls begin insert into writes values ( '" + event + "' ); end");
        } else {
            run("create function acl_written() returns trigger as $$ begin insert into writes values ( tg_op ); "
                "return null; end $$ language plpgsql");
            // Without "for each row" PostgreSQL would fire once per statement, even for one that
            // touched no row.
            run("create trigger acl_written after insert or update or delete on i_acls for each row execute function "
                "acl_written()");
        }
    }
    std::string writes() const { return firstValue("select count(*) from writes"); }

    // The engines word the same broken constraint differently, so the tests look for a fragment in
    // the engine's own words.
    std::string refusal(const char* sqlite, const char* postgres) const
    {
        return GetParam() == Engine::sqlite ? sqlite : postgres;
    }

    ScriptedUser user;
    ItemPointer company;
    ItemPointer shown;
    TPermissionsForm form;
};

constexpr const char* allBoxes =
    "See Contents, Modify, Complete, Move, Add Version, Add Items, Permissions, Delete Version, Delete";

// The rows shown are those of the list that governs the item: Borrowing has its own 1:-1 but shows
// Other's three, and they cannot be changed from here, even by a System Administrator. Alice's
// right to change a list turns on 0x20: 0x3F has it, 0x1F does not. Which boxes are then enabled
// follows the item's kind, not her own bits: with 0x3F on the folder she may still tick Delete,
// 0x80.
TEST_P(PermissionsDialog, ShowsTheOwnersRowsAndWhatTheUserMayChangeThere)
{
    const ItemPointer other = itemWith(testContainerKind, "Other", {{1, -1}, {2, 0x1}, {staff, 0x3}});
    const ItemPointer borrowing = itemWith(testContainerKind, "Borrowing", {{1, -1}});
    run("update item_tree set permission_id = " + std::to_string(other->ID) + " where id = " +
        std::to_string(borrowing->ID));
    const ItemPointer ownId = itemWith(testContainerKind, "Own id", {{1, -1}});
    // In this dialog an item that names itself counts as the owner of its list, unlike for the
    // apply-down action.
    run("update item_tree set permission_id = id where id = " + std::to_string(ownId->ID));
    const struct {
        const char* name;
        ItemPointer item;
        bool systemAdministrator;
        std::vector<std::string> rows;
        bool writable;
        const char* enabled;
    } cases[] = {
        {"a folder of one's own list with Edit Permissions", itemWith(testContainerKind, "Folder", {{1, 0x3F}, {2, 0x1}}),
         false, {"alice", "bob"}, true, allBoxes},
        {"a file", itemWith(fileKind, "File", {{1, 0x3F}}), false, {"alice"}, true,
         "See Contents, Modify, Move, Add Version, Permissions, Delete Version, Delete"},
        {"a task", itemWith(taskKind, "Task", {{1, 0x3F}}), false, {"alice"}, true,
         "See Contents, Modify, Complete, Move, Permissions, Delete"},
        {"without Edit Permissions", itemWith(testContainerKind, "Read only", {{1, 0x1F}, {staff, 0x20}}), false,
         {"alice", "staff"}, false, ""},
        {"a list taken from another item", reloadItem(borrowing->ID), false, {"alice", "bob", "staff"}, false, ""},
        {"a list taken from another item, for a System Administrator", reloadItem(borrowing->ID), true,
         {"alice", "bob", "staff"}, false, ""},
        {"PERMISSION_ID naming the item itself", reloadItem(ownId->ID), false, {"alice"}, true, allBoxes},
        {"a System Administrator without an entry", itemWith(testContainerKind, "Others'", {{2, 0x1}}), true, {"bob"},
         true, allBoxes},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(c.item);
        // Set afresh for each case, as the cases differ in the System Administrator right. The
        // items were loaded earlier, when the table of cases was built.
        qor::vcl::currentUser.permissions = qor::vcl::loginEnabled | (c.systemAdministrator ? qor::vcl::systemAdministration : 0);
        open(c.item);
        EXPECT_EQ(form.windowTitle().toStdString(), "Permissions for " + bytes(c.item->getDisplayName()));
        EXPECT_EQ(names(), c.rows);
        EXPECT_EQ(!form.TableACLs->isReadOnly(), c.writable);
        EXPECT_EQ(form.DBNavigator->ButtonInsert->isEnabled(), c.writable);
        EXPECT_EQ(form.DBGrid1->editTriggers() != QAbstractItemView::NoEditTriggers, c.writable);
        EXPECT_EQ(enabled(), c.enabled);
        EXPECT_EQ(form.TableACLs->row(), 0) << "the first row is current";
        EXPECT_EQ(cut_controls::cutControls(form), std::vector<std::string>{});
        // One form serves all cases, so anything a case left behind, such as a read-only table,
        // would show in the next.
        form.close();
    }
    EXPECT_EQ(user.seen, std::vector<std::string>{});
}

TEST_P(PermissionsDialog, TheBoxesStandInAColumnIndentedBelowTheBoxTheyNeed)
{
    open(itemWith(testContainerKind, "Folder", {{1, -1}}));
    const auto all = form.boxes();
    std::vector<std::string> captions;
    for (QCheckBox* box : all)
        captions.push_back(box->text().toStdString());
    EXPECT_EQ(captions, (std::vector<std::string>{"See Contents", "Modify", "Complete", "Move", "Add Version",
                                                  "Add Items", "Permissions", "Delete Version", "Delete"}));
    // x() counts from the box's own parent, so the places are mapped to the window before boxes
    // are compared.
    const auto left = [](QCheckBox* box) { return box->mapTo(box->window(), QPoint(0, 0)).x(); };
    EXPECT_GT(left(form.CheckBoxModify), left(form.CheckBoxSeeContents));
    EXPECT_GT(left(form.CheckBoxComplete), left(form.CheckBoxModify));
    EXPECT_GT(left(form.CheckBoxDelete), left(form.CheckBoxDeleteVersions));
    // These stand at the left edge although they need See Contents as well: ticking Move on a new
    // row ticks both. Of the boxes that need another, just Modify, Complete and Delete are
    // indented.
    for (QCheckBox* box : {form.CheckBoxMove, form.CheckBoxAddVersions, form.CheckBoxAddItems,
                           form.CheckBoxEditPermissions, form.CheckBoxDeleteVersions})
        EXPECT_EQ(left(box), left(form.CheckBoxSeeContents)) << box->text().toStdString();
    for (size_t i = 1; i < all.size(); ++i)
        EXPECT_GT(all[i]->y(), all[i - 1]->y()) << all[i]->text().toStdString() << " below the one before";
    EXPECT_EQ(form.DBGrid1->model()->headerData(userColumn(), Qt::Horizontal).toString().toStdString(), "User or Group");
}

TEST_P(PermissionsDialog, ShowingTheRowsWritesNothing)
{
    // 0x1C0 is 0x100 + 0x80 + 0x40: Complete Task, Delete and Delete Version without the See
    // Contents and Modify they need. The boxes show those too, so writing the row back would turn
    // 448 into 451, and bob's 2 into 3.
    const ItemPointer item = itemWith(testContainerKind, "Folder", {{1, -1}, {2, 0x2}, {staff, 0x1C0}});
    countWrites();
    open(item);
    const struct {
        int row;
        const char* ticked;
    } rows[] = {
        {0, allBoxes},
        {1, "See Contents, Modify"}, // stored as Modify alone
        {2, "See Contents, Modify, Complete, Delete Version, Delete"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.row);
        form.TableACLs->moveTo(r.row);
        EXPECT_EQ(ticked(), r.ticked);
        // Setting the boxes to show a row must not pass for a click by the user, which would start
        // an edit and have the row written on moving on.
        EXPECT_EQ(form.TableACLs->state(), DataSet::browsing);
    }
    // Back through the navigator and the grid.
    form.DBNavigator->ButtonPrior->click();
    EXPECT_EQ(ticked(), "See Contents, Modify");
    form.DBNavigator->ButtonFirst->click();
    clickRow(1);
    EXPECT_EQ(form.TableACLs->row(), 1);
    EXPECT_EQ(ticked(), "See Contents, Modify");
    form.DBNavigator->ButtonLast->click();
    form.close();
    EXPECT_FALSE(form.isVisible());
    EXPECT_EQ(writes(), "0");
    EXPECT_EQ(aclOf(item->ID), "1:-1,2:2,10:448");
    EXPECT_EQ(user.seen, std::vector<std::string>{});
}

TEST_P(PermissionsDialog, ARowIsWrittenWithItsBoxesWhenItIsPosted)
{
    const ItemPointer item = itemWith(testContainerKind, "Folder", {{1, -1}, {2, 0x1}, {staff, 0x3}});
    open(item);
    goTo(2);
    // Add Items is 0x10 and bob already has See Contents, so his row goes from 1 to 17.
    form.CheckBoxAddItems->click();
    EXPECT_EQ(form.TableACLs->state(), DataSet::editing) << "a click starts the edit";
    EXPECT_EQ(aclOf(item->ID), "1:-1,2:1,10:3") << "nothing written before the post";
    clickRow(2);
    EXPECT_EQ(aclOf(item->ID), "1:-1,2:17,10:3") << "moving on posts the row";
    EXPECT_EQ(form.TableACLs->field("USER_ID").toInt(), staff);

    // The rules run on a click: clearing See Contents clears staff's Modify too.
    form.CheckBoxSeeContents->click();
    EXPECT_EQ(ticked(), "");
    // On the emptied row Complete brings Modify and See Contents with it: 0x100 + 0x2 + 0x1 = 259,
    // the value Post writes.
    form.CheckBoxComplete->click();
    EXPECT_EQ(ticked(), "See Contents, Modify, Complete");
    form.DBNavigator->ButtonPost->click();
    EXPECT_EQ(aclOf(item->ID), "1:-1,2:17,10:259");
    EXPECT_EQ(form.TableACLs->state(), DataSet::browsing);
    EXPECT_EQ(user.seen, std::vector<std::string>{});
}

TEST_P(PermissionsDialog, ANewRowTakesTheItemsIdAndNeedsAUserOrGroupOfItsOwn)
{
    // The list has no entry for alice, so that a row for her can be added below. The System
    // Administrator right lets her change it all the same.
    qor::vcl::currentUser.permissions |= qor::vcl::systemAdministration;
    const ItemPointer item = itemWith(testContainerKind, "Folder", {{2, 0x1}, {staff, 0x3}});
    open(item);
    form.DBNavigator->ButtonInsert->click();
    EXPECT_EQ(form.TableACLs->state(), DataSet::inserting);
    EXPECT_EQ(form.TableACLs->field("ITEM_ID").toInt(), item->ID);
    EXPECT_EQ(form.TableACLs->field("PERMISSIONS").toInt(), 0);
    EXPECT_EQ(ticked(), "") << "the boxes of the row left behind do not pass to the new one";

    // Move needs See Contents, so the click gives 0x4 + 0x1 = 5, the value found in the table once
    // the row has a user.
    form.CheckBoxMove->click();
    // No user has been picked yet, and the table refuses a null there. The row and its boxes have
    // to survive the refusal, since the same row is posted again once a name is chosen.
    form.DBNavigator->ButtonPost->click();
    ASSERT_EQ(user.seen.size(), 1u);
    EXPECT_EQ(user.seen[0].rfind("box: Database Query Failed: i_acls: ", 0), 0u) << user.seen[0];
    EXPECT_NE(user.seen[0].find(refusal("NOT NULL constraint failed", "null value in column")), std::string::npos)
        << user.seen[0];
    EXPECT_EQ(form.TableACLs->state(), DataSet::inserting) << "the row stays to be mended";
    EXPECT_EQ(ticked(), "See Contents, Move");

    // Alice, whose id sorts before the others': the posted row is found again by its key.
    chooseInCell("alice");
    form.DBNavigator->ButtonPost->click();
    EXPECT_EQ(aclOf(item->ID), "1:5,2:1,10:3");
    EXPECT_EQ(form.TableACLs->state(), DataSet::browsing);
    EXPECT_EQ(form.TableACLs->field("USER_ID").toInt(), 1) << "the posted row stays current";
    EXPECT_EQ(ticked(), "See Contents, Move");

    // A second row for bob is refused by the table's key; Cancel drops it.
    user.seen.clear();
    form.DBNavigator->ButtonInsert->click();
    chooseInCell("bob");
    form.DBNavigator->ButtonPost->click();
    ASSERT_EQ(user.seen.size(), 1u);
    EXPECT_NE(user.seen[0].find(refusal("UNIQUE constraint failed", "duplicate key value")), std::string::npos)
        << user.seen[0];
    EXPECT_EQ(form.TableACLs->state(), DataSet::inserting);
    form.DBNavigator->ButtonCancel->click();
    EXPECT_EQ(form.TableACLs->rowCount(), 3);
    EXPECT_EQ(names(), (std::vector<std::string>{"alice", "bob", "staff"}));
    EXPECT_EQ(aclOf(item->ID), "1:5,2:1,10:3");
}

TEST_P(PermissionsDialog, ClosingPostsTheRowBeingEditedAndTheItemsRightsFollow)
{
    const ItemPointer item = itemWith(testContainerKind, "Folder", {{1, 0x3F}, {2, 0x1}});
    // The rights alice got when the item was loaded, equal to the 63 of her entry. The second half
    // of the test expects this same object to change without being loaded again.
    ASSERT_EQ(item->permissions, 0x3F);
    open(item);
    goTo(2);
    // Move adds 0x4 to bob's 1. No other row is visited and Post is not pressed, so the close has
    // to do the writing.
    form.CheckBoxMove->click();
    form.close();
    EXPECT_FALSE(form.isVisible());
    EXPECT_EQ(aclOf(item->ID), "1:63,2:5") << "the click on the last row shown is kept";

    // Her own Modify taken away: the item knows at once.
    open(item);
    goTo(1);
    // Modify is 0x2, and 63 - 2 = 61, which is 0x3D. Complete, which needs Modify, is not among
    // the bits of 0x3F, so nothing else is cleared with it.
    form.CheckBoxModify->click();
    form.close();
    EXPECT_EQ(aclOf(item->ID), "1:61,2:5");
    EXPECT_EQ(item->permissions, 0x3D);
    EXPECT_EQ(form.theItem, nullptr) << "the item is not kept beyond the dialog";
    EXPECT_EQ(user.seen, std::vector<std::string>{});
}

TEST_P(PermissionsDialog, ClosingWithANewRowWithoutUserShowsTheRefusalAndStaysOpen)
{
    const ItemPointer item = itemWith(testContainerKind, "Folder", {{1, -1}});
    open(item);
    form.DBNavigator->ButtonInsert->click();
    form.CheckBoxSeeContents->click();
    // Closing tries to post the new row. The database refuses it for want of a user, and the
    // window stays open so that the entry is not dropped.
    form.close();
    ASSERT_EQ(user.seen.size(), 1u);
    EXPECT_EQ(user.seen[0].rfind("box: Database Query Failed: i_acls: ", 0), 0u) << user.seen[0];
    EXPECT_NE(user.seen[0].find("[Ledra]"), std::string::npos) << "the exception box: " << user.seen[0];
    EXPECT_TRUE(form.isVisible());
    EXPECT_EQ(form.TableACLs->state(), DataSet::inserting);

    // With the row cancelled there is nothing left to post, so the second close goes through and
    // adds no further box.
    form.DBNavigator->ButtonCancel->click();
    form.close();
    EXPECT_FALSE(form.isVisible());
    EXPECT_EQ(user.seen.size(), 1u);
    EXPECT_EQ(aclOf(item->ID), "1:-1");
}

TEST_P(PermissionsDialog, ARowOfAUserWhoIsGoneShowsNoNameAndCanBeDeleted)
{
    const ItemPointer item = itemWith(testContainerKind, "Folder", {{1, -1}, {77, 0x1}});
    open(item);
    EXPECT_EQ(names(), (std::vector<std::string>{"alice", ""}));
    goTo(77);
    // Delete takes effect at once: the row leaves the table without a post, and user.seen stays
    // empty, so no question is asked.
    form.DBNavigator->ButtonDelete->click();
    EXPECT_EQ(aclOf(item->ID), "1:-1");
    EXPECT_EQ(names(), std::vector<std::string>{"alice"});
    EXPECT_EQ(user.seen, std::vector<std::string>{});
}

TEST_P(PermissionsDialog, TheActionShowsTheDialogAndReloadsTheView)
{
    ACTION_BASE& action = registeredAction("Permissions...");
    EXPECT_EQ(action.getGroup(), ActionGroup::permissions);
    const ItemPointer item = itemWith(testContainerKind, "Folder", {{1, -1}, {2, 0x1}});
    EXPECT_TRUE(isOffered(*item, "Permissions..."));
    EXPECT_FALSE(isOffered(*loadItem(-1), "Permissions...")) << "the virtual root";
    const ItemPointer trash = getPersonalRoot(ItemKind::personalTrash);
    // An item in the trash is refused here, while the apply-down action is offered there.
    EXPECT_FALSE(isOffered(*store(testContainerKind, "Gone", trash->ID), "Permissions..."));

    std::string title;
    // perform returns after the dialog has closed, so the clicks are queued before the call and
    // run in the dialog's event loop. They go to the dialog of permissionsForm(), which the action
    // shows, not to the fixture's form.
    QTimer::singleShot(0, [&] {
        TPermissionsForm& dialog = permissionsForm();
        title = dialog.windowTitle().toStdString();
        dialog.TableACLs->moveTo(1);
        // Delete needs Delete Version, which needs See Contents: bob's 1 becomes 0x80 + 0x40 + 0x1
        // = 193. The close that follows posts the row.
        dialog.CheckBoxDelete->click();
        dialog.close();
    });
    EXPECT_EQ(action.perform(item), ActionResult::reload);
    EXPECT_EQ(title, "Permissions for Folder");
    EXPECT_EQ(aclOf(item->ID), "1:-1,2:193");
    EXPECT_EQ(permissionsForm().theItem, nullptr);
}

INSTANTIATE_TEST_SUITE_P(Engines, PermissionsDialog, ::testing::Values(Engine::sqlite, Engine::postgres), engineName);

} // namespace
