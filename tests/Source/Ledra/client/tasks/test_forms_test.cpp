// The windows of the test kinds offscreen: the test step editor in its modal loop (the
// steps it makes, numbered after what the folder holds, the user it stores, what it
// shows in each mode, a name left empty, Cancel, a step without Modify, a wrong mode),
// the preparation of a test through its popup command with the dialog (the user and
// the task list it offers, Browse, OK, Cancel, no user, a purged task list, a step
// refused) and the protocol's Browse.

#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>

#include <functional>
#include <string>
#include <vector>

#include "Source/Ledra/client/core/action_base.h"
#include "Source/Ledra/client/core/client_forms.h"
#include "Source/Ledra/client/ledra_main_form.h"
#include "Source/Ledra/forms/target_browse_form.h"
#include "Source/Ledra/repository/items/item_loader.h"
#include "Source/Ledra/client/tasks/test_actions.h"
#include "Source/Ledra/tasks/test_folder.h"
#include "Source/Ledra/tasks/test_list.h"
#include "Source/Ledra/client/tasks/test_prepare_form.h"
#include "Source/Ledra/tasks/test_protocol.h"
#include "Source/Ledra/client/tasks/test_step_form.h"
#include "frond/modal_dialogs.h"
#include "tests/Source/Ledra/forms/browse_tree.h"
#include "tests/Source/Ledra/tasks/task_test_support.h"
#include "tests/support/form_geometry.h"
#include "tests/support/recording_canvas.h"
#include "tests/support/scripted_user.h"
#include "tests/support/service_guards.h"

namespace {

using namespace task_test;
using qor_test::bytes;
using qor_test::Engine;
using qor_test::outcome;
using qor::STRING;

// The users' IDs as they are stored in assigned_to; the checks below compare against them as text,
// such as "2" for bob.
constexpr int alice = 1; // logged in
constexpr int bob = 2;

std::vector<std::string> entries(const QComboBox& combo)
{
    std::vector<std::string> texts;
    for (int i = 0; i < combo.count(); ++i)
        texts.push_back(combo.itemText(i).toStdString());
    return texts;
}

void choose(QComboBox& combo, const char* text)
{
    // findText gives -1 for a missing text, and index -1 would silently clear the selection. The
    // check stops before that and names the text that was not found.
    const int index = combo.findText(QString::fromLatin1(text));
    ASSERT_GE(index, 0) << text;
    combo.setCurrentIndex(index);
}

// Fixture for the dialogs in their modal loops. A modal call does not return until the dialog
// closes, so the user's part is queued on a zero timer first and runs once the loop is going. The
// queued part has to close the dialog, or the test hangs.
class TestWindows : public TestPlanRows {
protected:
    void TearDown() override
    {
        // The client's forms are released while the base fixture's data is still there; the base
        // TearDown comes last.
        releaseClientForms();
        TestPlanRows::TearDown();
    }

    // The create dialog over the folder as the main window shows it; once it shows, the
    // user does what the test says there, which must end it. The step made, or null.
    ItemPointer createStep(const ItemPointer& folder, const std::function<void()>& user)
    {
        const FACTORY_BASE* factory = findFactory(ItemKind::testStep);
        ItemPointer created;
        // The form takes its mode from these fields: a parent without an item means a new step, an
        // item without a parent means editing. The old item is cleared because the form is shared
        // by the calls within a test.
        form.Tag = factory;
        form.theParent = folder;
        form.theItem = nullptr;
        // Runs when the dialog is confirmed and makes the step from the form's fields. If it never
        // runs, as after Cancel, created stays null, and that is what callers get.
        form.onConfirm = [&] { created = factory->createWithDialog(folder.get()); };
        // Queued before showModal, which blocks. Capturing by reference is fine because the locals
        // live until the modal loop has ended.
        QTimer::singleShot(0, &form, [&] { user(); });
        frond::showModal(form);
        return created;
    }

    qor_test::ScriptedUser user;
    TTestStepForm form;
    // Makes this form the one that opening or creating a test step uses. It is declared after the
    // form, so it is destroyed first and never refers to a form that is gone.
    const TestStepFormInstaller installed{&form};
};

// ---- The test step editor ----

TEST_P(TestWindows, TheEditorHoldsItsControlsWholeAndRefusesAWrongModeBeforeShowing)
{
    form.Tag = findFactory(ItemKind::testStep);
    form.theParent = plan;
    // Shown without a modal loop, since only the layout and title are checked here. It is rejected
    // again below so that the wrong modes start from a closed form.
    form.show();
    EXPECT_EQ(form.size(), QSize(632, 460));
    EXPECT_EQ(form.Label2->text().toStdString(), "Expected");
    EXPECT_EQ(form.Label9->text().toStdString(), "Assigned To");
    EXPECT_FALSE(form.ComboBoxAssignedTo->isEditable());
    EXPECT_EQ(qor_test::misfits(form), "");
    EXPECT_EQ(form.windowTitle().toStdString(), "Create Test Step");
    form.reject();

    const ItemPointer aStep = step(plan, "s", 1);
    // The three wrong modes: an item together with a parent, neither of them, and an item that is
    // a folder instead of a test step. The visibility check after each makes sure the error came
    // before the window.
    for (const auto& [item, parent] : {std::pair{aStep, plan}, std::pair{ItemPointer(), ItemPointer()},
                                       std::pair{plan, ItemPointer()}}) {
        form.theItem = item;
        form.theParent = parent;
        EXPECT_EQ(outcome([&] { form.exec(); }), "ItemError: Internal Error");
        EXPECT_FALSE(form.isVisible());
    }
}

// The next ordering comes from the largest one stored and must not depend on whether the folder
// object has already read its child count.
TEST_P(TestWindows, ANewStepFollowsTheLargestOrderingWhatTheFolderKnowsOfItsChildren)
{
    for (const bool counted : {false, true}) {
        SCOPED_TRACE(counted ? "count read" : "count not read");
        const ItemPointer folder = store(ItemKind::testFolder, counted ? "counted" : "uncounted", projects->ID);
        for (int i = 1; i <= 3; ++i)
            step(folder, ("s" + std::to_string(i)).c_str(), i);
        // A freshly loaded folder has not counted its children yet; only the second round makes it
        // do so. Both must give 3 + 1 = 4.
        const ItemPointer shown = reload(folder->ID);
        if (counted)
            shown->countChildren();
        const ItemPointer made = createStep(shown, [&] {
            form.EditName->setText(QStringLiteral("fourth"));
            form.ButtonOk->click();
        });
        ASSERT_TRUE(made);
        EXPECT_EQ(columnOf(made->ID, "ordering"), "4");
    }
    // With a gap the two possible rules differ: the child count would lead to 4, the largest
    // ordering gives 5 + 1 = 6.
    const ItemPointer gaps = store(ItemKind::testFolder, "gaps", projects->ID);
    for (const int ordering : {1, 2, 5})
        step(gaps, ("g" + std::to_string(ordering)).c_str(), ordering);
    const ItemPointer made = createStep(reload(gaps->ID), [&] {
        form.EditName->setText(QStringLiteral("after"));
        form.ButtonOk->click();
    });
    ASSERT_TRUE(made);
    EXPECT_EQ(columnOf(made->ID, "ordering"), "6");
}

// Three dialogs on the same folder: one filled in, one with no user, one refused for its empty
// name. The name check comes before anything is stored.
TEST_P(TestWindows, ANewStepStoresWhatWasTypedAndTheChosenUserOrNobody)
{
    const ItemPointer made = createStep(plan, [&] {
        EXPECT_EQ(form.ComboBoxAssignedTo->currentText().toStdString(), "alice") << "the logged-in user";
        EXPECT_EQ(entries(*form.ComboBoxAssignedTo), (std::vector<std::string>{"alice", "bob"}));
        EXPECT_EQ(form.MemoExpected->toPlainText().toStdString(), "");
        form.EditName->setText(QStringLiteral("Login.txt"));
        form.MemoDescription->setPlainText(QStringLiteral("log in"));
        form.MemoExpected->setPlainText(QStringLiteral("the main window"));
        choose(*form.ComboBoxAssignedTo, "bob");
        form.ButtonOk->click();
    });
    ASSERT_TRUE(made);
    // The columns are joined into one string so that a single comparison covers them. The 2 is
    // bob's ID, which shows that the ID of the chosen user is stored and not his position in the
    // list, which is 1.
    EXPECT_EQ(columnOf(made->ID, "name") + "|" + columnOf(made->ID, "description") + "|" +
                  columnOf(made->ID, "expected_result") + "|" + columnOf(made->ID, "assigned_to") + "|" +
                  columnOf(made->ID, "parentId") + "|" + columnOf(made->ID, "item_type"),
              "Login.txt|log in|the main window|2|" + std::to_string(plan->ID) + "|23");
    // The extension is taken from the typed name "Login.txt", dot included.
    EXPECT_EQ(bytes(made->extension), ".txt");
    EXPECT_FALSE(form.isVisible());

    // Nobody chosen: 0, and an empty cell.
    const ItemPointer nobody = createStep(plan, [&] {
        form.EditName->setText(QStringLiteral("Nobody"));
        // Index -1 is a combo box with nothing selected, which is different from leaving the
        // preselected alice.
        form.ComboBoxAssignedTo->setCurrentIndex(-1);
        form.ButtonOk->click();
    });
    ASSERT_TRUE(nobody);
    EXPECT_EQ(columnOf(nobody->ID, "assigned_to"), "0");
    // Loaded again so that the new step is among the children the cell is drawn from.
    const ItemPointer shown = reload(plan->ID);
    const int at = shown->findChildIndex(nobody->ID);
    ASSERT_GE(at, 0);
    qor_test::RecordingCanvas canvas;
    EXPECT_EQ(bytes(shown->drawCell(TestListColumn::assignedTo, at, canvas, {})), "");

    // An empty name keeps the dialog open with what was typed.
    const std::string rows = rowCount();
    const ItemPointer none = createStep(plan, [&] {
        form.EditName->setText(QString());
        form.MemoExpected->setPlainText(QStringLiteral("kept"));
        // OK with an empty name raises the message box and keeps the modal loop running, so the
        // script has to cancel afterwards to end it.
        form.ButtonOk->click();
        EXPECT_TRUE(form.isVisible());
        EXPECT_EQ(form.MemoExpected->toPlainText().toStdString(), "kept");
        form.ButtonCancel->click();
    });
    EXPECT_FALSE(none);
    // The whole record is compared, so this also shows that the two steps made before raised no
    // box.
    EXPECT_EQ(user.seen, std::vector<std::string>{"box: Name cannot be empty [Error]"});
    EXPECT_EQ(rowCount(), rows);
}

// The form is reused for four openings, each of which must load its fields from the step it opens
// and not keep what the one before left.
TEST_P(TestWindows, EditingAStepStoresItsFieldsOnOkOnlyWithModify)
{
    const ItemPointer stored = step(plan, "Stored", 1, "expect Stored", bob);
    QTimer::singleShot(0, &form, [&] {
        EXPECT_EQ(form.windowTitle().toStdString(), "Update Test Step");
        EXPECT_EQ(form.EditName->text().toStdString(), "Stored");
        EXPECT_EQ(form.MemoDescription->toPlainText().toStdString(), "do Stored");
        EXPECT_EQ(form.MemoExpected->toPlainText().toStdString(), "expect Stored");
        EXPECT_EQ(form.ComboBoxAssignedTo->currentText().toStdString(), "bob") << "the step's user";
        form.EditName->setText(QStringLiteral("Renamed"));
        form.MemoDescription->setPlainText(QStringLiteral("new words"));
        form.MemoExpected->setPlainText(QStringLiteral("new result"));
        choose(*form.ComboBoxAssignedTo, "alice");
        form.ButtonOk->click();
    });
    // open() runs the installed form modally and returns when it closes, so the checks below see
    // the stored row.
    stored->open();
    // The ordering is compared as well, although the form does not offer it: editing must leave
    // the step in its place.
    EXPECT_EQ(columnOf(stored->ID, "name") + "|" + columnOf(stored->ID, "description") + "|" +
                  columnOf(stored->ID, "expected_result") + "|" + columnOf(stored->ID, "assigned_to") + "|" +
                  columnOf(stored->ID, "ordering"),
              "Renamed|new words|new result|1|1");

    // Cancel stores nothing; the close leaves the chosen user in the tag all the same.
    QTimer::singleShot(0, &form, [&] {
        form.EditName->setText(QStringLiteral("Cancelled"));
        choose(*form.ComboBoxAssignedTo, "bob");
        form.ButtonCancel->click();
    });
    stored->open();
    EXPECT_EQ(form.assignedToTag, bob);
    EXPECT_EQ(columnOf(stored->ID, "name"), "Renamed");

    // Without Modify the form is read-only and OK stores nothing.
    dropAcl(stored->ID);
    addAcl(stored->ID, alice, ItemPermission::seeContents);
    QTimer::singleShot(0, &form, [&] {
        EXPECT_FALSE(form.MemoExpected->isEnabled());
        EXPECT_FALSE(form.ButtonCancel->isVisible());
        // setText works from code even where the user could not type, so the form really holds a
        // different name when OK is clicked.
        form.EditName->setText(QStringLiteral("not stored"));
        form.ButtonOk->click();
    });
    stored->open();
    EXPECT_EQ(columnOf(stored->ID, "name"), "Renamed");

    // A step whose user is gone preselects nobody.
    const ItemPointer orphan = step(plan, "Orphan", 2, "", 99);
    QTimer::singleShot(0, &form, [&] {
        EXPECT_EQ(form.ComboBoxAssignedTo->currentIndex(), -1);
        form.ButtonCancel->click();
    });
    orphan->open();
    // The tag held another user from the opening before; with index -1 it is set back to 0 instead
    // of keeping that value.
    EXPECT_EQ(form.assignedToTag, 0) << "nobody selected at the close";
}

// The same creation, this time started from the main window, which finds the editor through the
// installer in the fixture.
TEST_P(TestWindows, AddItemOffersTheTestStepInATestFolderAndMakesItWithTheEditor)
{
    // Replaces the folder's entries with one that gives alice all permissions, so the offered list
    // depends on the installed dialogs and not on missing rights.
    dropAcl(plan->ID);
    addAcl(plan->ID, alice, ItemPermission::all);
    TLedraMainForm window;
    window.show();
    window.showItem(loadItem(plan->ID).get(), -1, true);
    // The shared item dialog of the test folder is not installed here.
    ASSERT_EQ(entries(*window.ComboBoxAddItemTypes), std::vector<std::string>{"Test Step"});
    // Stored after the window has shown the folder, so the new step must follow an ordering the
    // window has not displayed: 7 + 1 = 8.
    step(plan, "first", 7);
    QTimer::singleShot(0, &form, [&] {
        form.EditName->setText(QStringLiteral("added"));
        form.ButtonOk->click();
    });
    // Emitting activated enters the modal loop, and the timer queued above fills in and confirms
    // the form. The call returns with the step stored.
    window.ComboBoxAddItemTypes->activated(0);
    EXPECT_EQ(firstValue("select ordering || '/' || assigned_to from item_tree where name = 'added'"), "8/1");
    EXPECT_TRUE(user.seen.empty());
}

// ---- Preparing a test ----

class TestPreparation : public TestWindows {
protected:
    void SetUp() override
    {
        TestWindows::SetUp();
        if (IsSkipped())
            return;
        // A third user who is neither logged in nor remembered by a folder, so a stored 3 can only
        // come from the choice made in the dialog.
        addUser(3, "carl");
        // Two task lists side by side, one to be remembered and one to be chosen. They lie below a
        // folder so that the path has several parts and Browse must open a level.
        plans = store(ItemKind::folder, "Plans", getCompanyVolume()->ID);
        tasks = store(ItemKind::taskList, "Tasks", plans->ID);
        other = store(ItemKind::taskList, "Other", plans->ID);
    }

    // The popup command on the folder; once the dialog shows, the user does what the
    // test says there, which must end it.
    std::string prepare(const ItemPointer& folder, const std::function<void(TTestPrepareForm&)>& user, uint8_t* result)
    {
        // The dialog is fetched before the command runs because the timer needs it as its context.
        // The command is expected to use the same instance.
        TTestPrepareForm& dialog = testPrepareForm();
        QTimer::singleShot(0, &dialog, [&] { user(dialog); });
        // An exception comes back as text such as "IndexError: ...", otherwise the text is "ok".
        // If the command throws, the assignment is not made and result keeps the caller's value.
        return outcome([&] { *result = testPrepareAction().perform(folder); });
    }
    std::string protocols() const
    {
        return firstValue("select count(*) from item_tree where item_type in ( 24, 25 )");
    }

    ItemPointer plans;
    ItemPointer tasks;
    ItemPointer other;
};

// Follows one preparation from the remembered values through Browse to the stored protocol. The
// steps are stored out of order, and the folder also gets a nested folder and an older protocol,
// neither of which may become a step of the new one.
TEST_P(TestPreparation, OkCreatesTheProtocolBesideTheFolderForTheChosenUserAndTaskList)
{
    const ItemPointer b = step(plan, "b", 2, "expect b", alice);
    const ItemPointer a = step(plan, "a", 1, "expect a", bob);
    const ItemPointer c = step(plan, "c", 3, "expect c");
    store(ItemKind::testFolder, "nested", plan->ID);
    store(ItemKind::testProtocol, "old run", plan->ID);
    // What the dialog must offer at first. Both values are changed in the dialog, so the checks at
    // the end tell the remembered ones from the chosen ones.
    plan->ASSIGNED_TO = bob;
    asFolder(plan).TASK_LIST = other->ID;
    plan->save();

    uint8_t result = 0;
    const std::string done = prepare(reload(plan->ID), [&](TTestPrepareForm& dialog) {
        EXPECT_EQ(dialog.windowTitle().toStdString(), "Prepare Test");
        EXPECT_EQ(dialog.size(), QSize(510, 153));
        EXPECT_EQ(qor_test::misfits(dialog), "");
        EXPECT_TRUE(dialog.EditTaskList->isReadOnly());
        EXPECT_EQ(dialog.ButtonBrowse->text().toStdString(), "Browse...");
        EXPECT_EQ(entries(*dialog.ComboBoxAssignedTo), (std::vector<std::string>{"alice", "bob", "carl"}));
        EXPECT_EQ(dialog.ComboBoxAssignedTo->currentText().toStdString(), "bob") << "the folder's remembered user";
        EXPECT_EQ(dialog.EditTaskList->text().toStdString(), "\\Company Folder\\Plans\\Other");

        TTargetBrowseForm& browser = targetBrowseForm();
        // A modal dialog inside another one: the browser's script must be queued before the Browse
        // click below, which does not return until the browser closes.
        QTimer::singleShot(0, &browser, [&] {
            EXPECT_EQ(browser.selectedItem()->ID, getPersonalRoot(ItemKind::personalFolder)->ID);
            QTreeWidgetItem* company = qor_test::nodeCarrying(browser.TreeView, getCompanyVolume()->ID);
            ASSERT_TRUE(company);
            // The node is expanded before its children are searched, since a child can be found
            // only once it is in the tree. The same goes for the folder one level down.
            browser.expandNode(company);
            QTreeWidgetItem* folder = qor_test::nodeCarrying(browser.TreeView, plans->ID);
            ASSERT_TRUE(folder);
            browser.TreeView->setCurrentItem(folder);
            // Confirming with a folder selected must leave the browser open; the second click,
            // with a task list selected, closes it.
            browser.Button1->click();
            EXPECT_TRUE(browser.isVisible()) << "a folder is no task list";
            browser.expandNode(folder);
            browser.TreeView->setCurrentItem(qor_test::nodeCarrying(browser.TreeView, tasks->ID));
            browser.Button1->click();
        });
        dialog.ButtonBrowse->click();
        EXPECT_EQ(dialog.EditTaskList->text().toStdString(), "\\Company Folder\\Plans\\Tasks");
        choose(*dialog.ComboBoxAssignedTo, "carl");
        dialog.ButtonOK->click();
    }, &result);
    ASSERT_EQ(done, "ok");
    EXPECT_EQ(result, ActionResult::reload);

    // The older protocol has the same item type, so it is excluded by name.
    const std::string made = firstValue("select id from item_tree where item_type = 24 and name <> 'old run'");
    ASSERT_NE(made, "");
    const ItemPointer trial = reload(std::stoi(made));
    // The parent of the test folder, not the folder itself: the protocol is stored beside the
    // plan.
    EXPECT_EQ(trial->PARENTID, projects->ID);
    // rfind with position 0 matches only at the start, so this checks the prefix. The rest of the
    // name is left open.
    EXPECT_EQ(bytes(trial->NAME).rfind("Plan ", 0), 0u);
    EXPECT_EQ(trial->ASSIGNED_TO, 3);
    EXPECT_EQ(trial->COPYID, plan->ID);
    EXPECT_EQ(columnOf(trial->ID, "task_list") + "/" + columnOf(trial->ID, "test_status"),
              std::to_string(tasks->ID) + "/0");
    // Three rows for a, b and c. All belong to carl, although a was assigned to bob and b to
    // alice, so the chosen user replaces those of the steps.
    EXPECT_EQ(firstValue(("select count(*) from item_tree where item_type = 25 and parentId = " + made + " and "
                          "assigned_to = 3 and test_status = 0")
                             .c_str()),
              "3");
    // One copied step in detail: it keeps its name, ordering and expected result, and copyid leads
    // back to the step it was made from.
    EXPECT_EQ(firstValue(("select name || ':' || ordering || ':' || copyid || ':' || expected_result from item_tree "
                          "where parentId = " + made + " and name = 'a'")
                             .c_str()),
              "a:1:" + std::to_string(a->ID) + ":expect a");
    // Read from the database again, since the folder object used above still holds the old values.
    const ItemPointer remembered = reload(plan->ID);
    EXPECT_EQ(remembered->ASSIGNED_TO, 3);
    EXPECT_EQ(asFolder(remembered).TASK_LIST, tasks->ID);
    (void)b;
    (void)c;
}

// The modified date is part of the snapshot, so saving the folder with unchanged values would also
// be noticed.
TEST_P(TestPreparation, CancelAndAMissingUserStoreNothing)
{
    step(plan, "a", 1);
    const std::string folderRow = columnOf(plan->ID, "assigned_to || '/' || task_list || '/' || modifiedDate");
    const std::string rows = rowCount();
    uint8_t result = 0;
    EXPECT_EQ(prepare(reload(plan->ID), [](TTestPrepareForm& dialog) {
        EXPECT_EQ(dialog.ComboBoxAssignedTo->currentText().toStdString(), "alice") << "none remembered";
        EXPECT_EQ(dialog.EditTaskList->text().toStdString(), "");
        dialog.ButtonCancel->click();
    }, &result), "ok");
    // Cancel gives reload too, so the result does not tell whether a protocol was made; the row
    // count does.
    EXPECT_EQ(result, ActionResult::reload);
    EXPECT_EQ(rowCount(), rows);

    result = 0;
    // Without a selected user OK ends in an index error. It has to come before the first store, as
    // the unchanged row count and folder row show.
    EXPECT_EQ(prepare(reload(plan->ID), [](TTestPrepareForm& dialog) {
        dialog.ComboBoxAssignedTo->setCurrentIndex(-1);
        dialog.ButtonOK->click();
    }, &result), "IndexError: Array Index Range Error");
    EXPECT_EQ(rowCount(), rows);
    EXPECT_EQ(columnOf(plan->ID, "assigned_to || '/' || task_list || '/' || modifiedDate"), folderRow);

    // Another kind: nothing shows.
    EXPECT_EQ(testPrepareAction().perform(tasks), ActionResult::nothing);
}

// The folder still holds the ID of a task list that no longer exists. The dialog must open with an
// empty field, and OK then stores 0 in the folder and the protocol instead of the dead ID.
TEST_P(TestPreparation, APurgedTaskListOpensTheDialogWithoutOne)
{
    asFolder(plan).TASK_LIST = other->ID;
    plan->save();
    run("delete from item_tree where id = " + std::to_string(other->ID));
    // The row was deleted directly in the database, so the cache is emptied to keep the old task
    // list from being found there.
    resetItemCache(nullptr);
    uint8_t result = 0;
    EXPECT_EQ(prepare(reload(plan->ID), [](TTestPrepareForm& dialog) {
        EXPECT_EQ(dialog.EditTaskList->text().toStdString(), "");
        EXPECT_FALSE(dialog.chosenTaskList);
        dialog.ButtonOK->click();
    }, &result), "ok");
    EXPECT_EQ(columnOf(plan->ID, "task_list"), "0");
    EXPECT_EQ(firstValue("select task_list from item_tree where item_type = 24"), "0");
}

TEST_P(TestPreparation, TheActionsAreOfferedOnTheirKindsAndBrowseShowsTheProtocol)
{
    const qor_test::RecordingItemWindow window;
    const ItemPointer trial = store(ItemKind::testProtocol, "Run", projects->ID);
    store(ItemKind::testProtocolStep, "untested", trial->ID);
    EXPECT_TRUE(testPrepareAction().acceptItem(*plan));
    EXPECT_FALSE(testPrepareAction().acceptItem(*trial));
    // This folder has only been made in memory and not stored, and the command must refuse it
    // although its kind is right.
    EXPECT_FALSE(testPrepareAction().acceptItem(*make(ItemKind::testFolder, "new")));
    EXPECT_TRUE(openAction().acceptItem(*trial));
    EXPECT_FALSE(openAction().acceptItem(*plan));
    EXPECT_EQ(testPrepareAction().getGroup(), ActionGroup::check);
    EXPECT_EQ(openAction().getGroup(), ActionGroup::properties);
    EXPECT_STREQ(testPrepareAction().getLabel(), "Prepare Test...");
    EXPECT_STREQ(openAction().getLabel(), "Browse");

    EXPECT_EQ(openAction().perform(trial), ActionResult::nothing);
    // The record gives the item's ID, then -1 for no selected child, then the history mark.
    EXPECT_EQ(window.shown, std::vector<std::string>{std::to_string(trial->ID) + " -1 history"})
        << "shown, though a step is untested";
}

// The derived fixture is a test suite of its own in gtest and takes no parameters from its base,
// so both need an instantiation.
INSTANTIATE_TEST_SUITE_P(Engines, TestWindows, ::testing::Values(Engine::sqlite, Engine::postgres), qor_test::engineName);
INSTANTIATE_TEST_SUITE_P(Engines, TestPreparation, ::testing::Values(Engine::sqlite, Engine::postgres),
                         qor_test::engineName);

} // namespace
