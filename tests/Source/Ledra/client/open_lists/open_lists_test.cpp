// The lists of the open files, tasks and tests offscreen on both engines: which rows
// each statement gives for the own entries and for everybody's, in their order; the
// box offered only to an administrator and cleared for anybody else, also across
// logins; the calculated paths with "???" for what is gone; the double clicks handed
// to the main window (the real one: the history and the window in front); the query
// closed on hiding and read anew on showing; a failing statement in the exception
// box; and the File menu's entries with the windows made once and destroyed with the
// client's forms.

#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QHeaderView>
#include <QMenu>
#include <QPointer>
#include <QSqlQueryModel>
#include <QTableView>
#include <QTest>
#include <QToolButton>

#include <string>
#include <vector>

#include "Source/Ledra/client/grid/browser_frame.h"
#include "Source/Ledra/client/core/client_forms.h"
#include "Source/Ledra/client/open_lists/open_files_form.h"
#include "Source/Ledra/client/open_lists/open_tasks_form.h"
#include "Source/Ledra/client/open_lists/open_tests_form.h"
#include "Source/Ledra/client/ledra_main_form.h"
#include "Source/Ledra/forms/record_navigator.h"
#include "Source/Ledra/repository/items/item_kinds.h"
#include "tests/Source/Ledra/tasks/task_test_support.h"
#include "tests/support/scripted_user.h"
#include "tests/support/service_guards.h"

namespace {

using namespace task_test;
using qor_test::Engine;

// Checks three list windows by turning what each shows into plain strings and comparing these with
// expected lines. A test stores items through the task fixture, bends single rows by SQL where the
// objects would not allow the state, shows a form and reads its query model back. The fixtures
// build on each other: one adds the administrator and the reading helpers, one the reservations,
// one the release of the shared windows. A login by itself is not expected to change a list; the
// tests click refresh or the box before they compare.
constexpr int carol = 3;       // with System Administration
constexpr int goneUser = 9;    // no user_tab row
// Used as a parent or a task that no longer exists, so the tests depend on no stored item ever
// getting this id.
constexpr int purgedId = 4711; // no item_tree row

class OpenLists : public TaskRows {
protected:
    // The base must run first, as the user is added to the database it prepares. A skip in the
    // base returns only from the base's own SetUp, hence the check before anything else touches
    // the database.
    void SetUp() override
    {
        TaskRows::SetUp();
        if (IsSkipped())
            return;
        addUser(carol, "carol", qor::vcl::loginEnabled | qor::vcl::systemAdministration);
    }

    // A stored protocol step of the protocol.
    static ItemPointer protocolStep(const ItemPointer& protocol, const char* name, int ordering, int status,
                                    int assignedTo)
    {
        // The step has its order, user and status set before the one save. A NULL status cannot be
        // passed here; the test that needs one writes it by SQL afterwards.
        ItemPointer item = make(ItemKind::testProtocolStep, name, protocol->ID);
        item->ORDERING = ordering;
        item->ASSIGNED_TO = assignedTo;
        asProtocolStep(item).TEST_STATUS = status;
        item->save();
        return item;
    }

    // The listed rows, each its shown fields joined by "|".
    static std::vector<std::string> listed(const TOpenListForm& form)
    {
        // Reads the model but asks the grid which columns are hidden, so a line holds what the
        // user sees. Empty fields keep their separator: a reservation of a user without a row and
        // without a task ends in "pc4||". The separator is left out while the line is still empty,
        // so the first shown field has to have text.
        const QSqlQueryModel& rows = *form.query();
        std::vector<std::string> lines;
        for (int row = 0; row < rows.rowCount(); ++row) {
            std::string line;
            for (int column = 0; column < rows.columnCount(); ++column)
                if (!form.DBGrid->isColumnHidden(column))
                    line += (line.empty() ? "" : "|") + rows.index(row, column).data().toString().toStdString();
            lines.push_back(line);
        }
        return lines;
    }
    static std::vector<std::string> headers(const TOpenListForm& form)
    {
        std::vector<std::string> shown;
        // Gives each title with its width in average characters, which keeps the expectation free
        // of the font. The division drops the rest: with 7 pixels a character, 224 to 230 pixels
        // all give "Name 32".
        for (int column = 0; column < form.query()->columnCount(); ++column)
            if (!form.DBGrid->isColumnHidden(column))
                shown.push_back(form.query()->headerData(column, Qt::Horizontal).toString().toStdString() + " " +
                                std::to_string(form.DBGrid->columnWidth(column) /
                                               form.DBGrid->fontMetrics().averageCharWidth()));
        return shown;
    }
    // "hidden", or "shown" with "ticked" when the box is.
    static std::string boxOf(const QCheckBox& box)
    {
        // A box counts as "hidden" only when it is also disabled and unticked; every other mix
        // gives "half hidden" and fails the comparison. A tick left behind on a hidden box is thus
        // noticed. isHidden() asks for the box's own state, so it does not depend on the form
        // being shown.
        if (box.isHidden() || !box.isEnabled())
            return box.isHidden() && !box.isEnabled() && !box.isChecked() ? "hidden" : "half hidden";
        return box.isChecked() ? "shown ticked" : "shown";
    }
    // Double-clicks the cell of the row and field, as the user does.
    static void doubleClick(TOpenListForm& form, int row, int field)
    {
        // The rectangle is in viewport coordinates, which is why the clicks go to the viewport and
        // not to the grid. A hidden column gives an invalid one. The assertion leaves only this
        // helper; the calling test goes on and fails on what it expected of the click.
        const QRect cell = form.DBGrid->visualRect(form.query()->index(row, field));
        ASSERT_TRUE(cell.isValid()) << "row " << row << " field " << field;
        // The single click has to come first: a Qt item view takes a double click on a cell that
        // was not pressed before as a mere press.
        QTest::mouseClick(form.DBGrid->viewport(), Qt::LeftButton, {}, cell.center());
        QTest::mouseDClick(form.DBGrid->viewport(), Qt::LeftButton, {}, cell.center());
    }

    // Answers the message boxes and keeps their texts in seen, so a test can demand that none came
    // or look at the one that did.
    qor_test::ScriptedUser user;
};

// ---- Open files ----

class OpenFiles : public OpenLists {
protected:
    void SetUp() override
    {
        OpenLists::SetUp();
        if (IsSkipped())
            return;
        docs = store(ItemKind::folder, "docs", projects->ID);
        work = store(ItemKind::folder, "work", projects->ID);
        sprint = taskList("sprint");
        fix = task(sprint, "fix", Type::bug, Status::open, 1);
    }

    // A stored folder below Projects (docs unless another parent is given) holding a reservation.
    ItemPointer reserved(const char* name, int by, int forTask = 0, const char* on = "pc", int parent = 0) const
    {
        // A parent of 0 stands for docs, which cannot be a default argument because it is a member
        // set in SetUp.
        const ItemPointer item = store(ItemKind::folder, name, parent ? parent : docs->ID);
        // The reservation is written past the item object, so callers use the returned item for
        // its ID and read the reservation through the form. With forTask 0 the "Reserved For"
        // field comes out empty.
        run("update item_tree set reservedBy = " + std::to_string(by) + ", reservedFor = " + std::to_string(forTask) +
            ", reservedOn = '" + on + "' where id = " + std::to_string(item->ID));
        return item;
    }
    ItemPointer docs;
    ItemPointer work;
    ItemPointer sprint;
    ItemPointer fix;
};

TEST_P(OpenFiles, AUserSeesHisOwnReservationsAndAnAdministratorEverybodysWhenHeTicksTheBox)
{
    // Stored before alpha but expected after it, so the order must come from the statement and not
    // from the order of storing.
    reserved("beta", 1, 0, "pc1");
    reserved("alpha", 1, fix->ID, "pc2");
    reserved("gamma", 2, 0, "pc3", work->ID);
    reserved("delta", goneUser, 0, "pc4");
    // Has no reservation and must stay out of both lists, the administrator's included.
    store(ItemKind::folder, "free", docs->ID);
    const std::vector<std::string> own = {"alpha|\\Projects\\docs|pc2|alice|\\Projects\\sprint\\fix",
                                          "beta|\\Projects\\docs|pc1|alice|"};
    const std::vector<std::string> everybodys = {own[0], own[1], "delta|\\Projects\\docs|pc4||",
                                                 "gamma|\\Projects\\work|pc3|bob|"};

    TOpenFilesForm form;
    EXPECT_EQ(form.windowTitle().toStdString(), "Open Files");
    EXPECT_EQ(form.CheckBoxAllFiles->text().toStdString(), "All OpenlFiles");
    form.show();
    EXPECT_EQ(listed(form), own);
    EXPECT_EQ(headers(form),
              (std::vector<std::string>{"Name 32", "Path 56", "ReservedOn 16", "Username 16", "Reserved For 56"}));
    EXPECT_EQ(boxOf(*form.CheckBoxAllFiles), "hidden");

    // The steps run on one form and build on each other, so their order matters. The administrator
    // has no reservations, hence his empty lists. The last step shows that the tick was really
    // cleared for the user in between and not merely hidden with the box.
    const struct {
        const char* step;
        int loggedIn;
        bool tick;
        const char* box;
        std::vector<std::string> rows;
    } steps[] = {
        {"an administrator: the box, his own rows", carol, false, "shown", {}},
        {"ticked: everybody's, the gone user's without a name, by parent, then name",
         carol,
         true,
         "shown ticked",
         everybodys},
        {"a refresh keeps the box ticked", carol, false, "shown ticked", everybodys},
        {"a user after him: hidden and cleared, his own rows", 1, false, "hidden", own},
        {"the administrator again: the box cleared", carol, false, "shown", {}},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.step);
        // Only the session changes here; the form takes notice with the click that follows.
        logIn(step.loggedIn);
        // click() toggles the box and does nothing on a disabled one, so a ticking step needs an
        // earlier step that has offered the box. No refresh follows: the toggle itself must read
        // the list anew.
        if (step.tick)
            form.CheckBoxAllFiles->click();
        else
            form.SpeedButtonRefresh->click();
        EXPECT_EQ(boxOf(*form.CheckBoxAllFiles), step.box);
        EXPECT_EQ(listed(form), step.rows);
    }
    // The message is evaluated only when the check fails, and then seen has a first entry.
    EXPECT_TRUE(user.seen.empty()) << user.seen.front();
}

TEST_P(OpenFiles, ADoubleClickShowsTheParentOrInReservedForTheTasksListAndNothingWhereThePathIsMissing)
{
    const ItemPointer alpha = reserved("alpha", 1, fix->ID);
    reserved("beta", 1, 0);
    reserved("gamma", 1, purgedId);
    const ItemPointer orphan = reserved("orphan", 1);
    run("update item_tree set parentId = " + std::to_string(purgedId) + " where id = " + std::to_string(orphan->ID));
    // The SQL above went past the objects in memory, where the orphan still has docs as its
    // parent. Releasing them makes the clicks work from the database's present state.
    releaseLoadedItems();
    qor_test::RecordingItemWindow window;

    TOpenFilesForm form;
    form.show();
    using F = TOpenFilesForm;
    // An assertion, since the clicks below address the rows by number: 0 alpha, 1 beta, 2 gamma, 3
    // orphan.
    ASSERT_EQ(listed(form), (std::vector<std::string>{"alpha|\\Projects\\docs|pc|alice|\\Projects\\sprint\\fix",
                                                      "beta|\\Projects\\docs|pc|alice|",
                                                      "gamma|\\Projects\\docs|pc|alice|???", "orphan|???|pc|alice|"}));
    // Each expected entry is the parent's id, then the id of the item to select in it. Row 0 leads
    // to docs and alpha from the name, but to sprint and fix from the task's path. Row 1 has no
    // task, row 2 a vanished one and row 3 no parent, so nothing may be shown.
    const struct {
        int row;
        int field;
        std::vector<std::string> shown;
    } clicks[] = {
        {0, F::Name, {std::to_string(docs->ID) + " " + std::to_string(alpha->ID) + " history"}},
        {0, F::TASK_PATH, {std::to_string(sprint->ID) + " " + std::to_string(fix->ID) + " history"}},
        {1, F::TASK_PATH, {}},
        {2, F::TASK_PATH, {}},
        {3, F::Name, {}},
        {3, F::PATH, {}},
    };
    for (const auto& click : clicks) {
        SCOPED_TRACE("row " + std::to_string(click.row) + " field " + std::to_string(click.field));
        // The recording window adds up its calls, so it is emptied to leave each click judged
        // alone.
        window.shown.clear();
        doubleClick(form, click.row, click.field);
        EXPECT_EQ(window.shown, click.shown);
    }
}

TEST_P(OpenFiles, ADoubleClickInTheMainWindowSelectsTheFileBringsTheWindowToTheFrontAndBackReturns)
{
    reserved("beta", 1);
    reserved("alpha", 1);
    TLedraMainForm main;
    main.show();
    // Gives the history a place to return to; the Back button at the end has to land here.
    main.showItem(projects.get(), -1, true);
    TOpenFilesForm form;
    form.show();
    // Puts the list in front first, so that the main window can only become active through the
    // double click.
    QApplication::setActiveWindow(&form);
    ASSERT_TRUE(form.isActiveWindow());

    // Row 1 is beta, as alpha sorts before it although it was stored later.
    doubleClick(form, 1, TOpenFilesForm::Name);
    EXPECT_EQ(main.currentItem->ID, docs->ID);
    ASSERT_TRUE(main.currentFrame && main.currentFrame->clickedChild);
    EXPECT_EQ(std::string(main.currentFrame->clickedChild->NAME.getText()), "beta");
    // The window system may activate a window with a delay, so this waits instead of asking once.
    EXPECT_TRUE(QTest::qWaitForWindowActive(&main));
    main.SpeedButtonBack->click();
    EXPECT_EQ(main.currentItem->ID, projects->ID);
}

TEST_P(OpenFiles, HidingClosesTheQueryAndShowingReadsTheDatabaseAnew)
{
    reserved("alpha", 1);
    TOpenFilesForm form;
    form.show();
    EXPECT_TRUE(form.isQueryOpen());
    EXPECT_EQ(listed(form).size(), 1u);
    // Stored while the list is open: the count stays at 1 until the form is hidden and shown, then
    // it is 2.
    reserved("beta", 1);
    EXPECT_EQ(listed(form).size(), 1u) << "the list does not follow on its own";
    form.hide();
    EXPECT_FALSE(form.isQueryOpen());
    EXPECT_EQ(form.query()->rowCount(), 0);
    // With the query closed there is no row to go to, and the navigator has to follow that.
    EXPECT_FALSE(form.DBNavigator1->ButtonLast->isEnabled());
    form.show();
    EXPECT_EQ(listed(form).size(), 2u);
}

// ---- Open tasks ----

TEST_P(OpenLists, OpenTasksAreTheAssignedTasksWhoseStatusIsNotCompleted)
{
    // This list is made before backlog, and its tasks are expected first although "backlog" sorts
    // before "sprint" by name. The order by parent is therefore not one by the parent's name.
    const ItemPointer sprint = taskList("sprint");
    const ItemPointer backlog = taskList("backlog");
    task(backlog, "zeta", Type::bug, Status::open, 1);
    task(sprint, "work", Type::bug, Status::inWork, 1);
    task(sprint, "fix", Type::bug, Status::open, 1);
    const ItemPointer ship = task(sprint, "ship", Type::bug, Status::done, 1);
    // No status row has this number, so the task drops out even for the administrator.
    task(sprint, "lost", Type::bug, 99, 1);
    task(sprint, "nobody", Type::bug, Status::open, 0);
    task(sprint, "ghost", Type::bug, Status::open, goneUser);
    task(sprint, "bobs", Type::feature, Status::open, 2);
    store(ItemKind::folder, "folder", sprint->ID); // not a task
    // Gives the folder a user and a status as a task has them, so that only its kind can keep it
    // out.
    run("update item_tree set assigned_to = 1, status = 10 where name = 'folder'");

    TOpenTasksForm form;
    EXPECT_EQ(form.windowTitle().toStdString(), "Open Tasks");
    EXPECT_EQ(form.CheckBoxAllTasks->text().toStdString(), "All Open Tasks");
    form.show();
    EXPECT_EQ(headers(form), (std::vector<std::string>{"Name 32", "Path 56", "Username 16", "Status 16"}));
    const std::string fix = "fix|\\Projects\\sprint|alice|open";
    const std::string zeta = "zeta|\\Projects\\backlog|alice|open";
    const std::string work = "work|\\Projects\\sprint|alice|in work";
    EXPECT_EQ(listed(form), (std::vector<std::string>{fix, zeta, work})) << "by status, parent, name";
    EXPECT_EQ(boxOf(*form.CheckBoxAllTasks), "hidden");

    logIn(carol);
    form.SpeedButtonRefresh->click();
    EXPECT_EQ(boxOf(*form.CheckBoxAllTasks), "shown");
    form.CheckBoxAllTasks->click();
    // Within one status and parent the name decides, so bobs precedes fix. Then comes zeta of the
    // other list, and work is last because its status is the higher one.
    EXPECT_EQ(listed(form), (std::vector<std::string>{"bobs|\\Projects\\sprint|bob|open", fix, zeta, work}))
        << "nobody's, the gone user's, the completed one and one without a status row left out";

    // Moves the completed task to the in-work status; with the box still ticked the list grows
    // from four rows to five.
    run("update item_tree set status = 20 where id = " + std::to_string(ship->ID));
    form.SpeedButtonRefresh->click();
    EXPECT_EQ(listed(form).size(), 5u) << "the completed task open again";
    logIn(1);
    form.SpeedButtonRefresh->click();
    EXPECT_EQ(boxOf(*form.CheckBoxAllTasks), "hidden");
    EXPECT_EQ(listed(form), (std::vector<std::string>{fix, zeta, "ship|\\Projects\\sprint|alice|in work", work}));
    // Row 2 is ship, which sorts before work by name. The ID, the status number and the assigned
    // user are not among the shown columns but stay readable through fieldValue().
    EXPECT_EQ(form.fieldValue(2, TOpenTasksForm::ID).toInt(), ship->ID);
    EXPECT_EQ(form.fieldValue(2, TOpenTasksForm::status).toInt(), Status::inWork);
    EXPECT_EQ(form.fieldValue(2, TOpenTasksForm::Assigned_To).toInt(), 1);
}

TEST_P(OpenLists, ADoubleClickOnATaskShowsItsListUnlessTheListIsGone)
{
    const ItemPointer sprint = taskList("sprint");
    const ItemPointer fix = task(sprint, "fix", Type::bug, Status::open, 1);
    const ItemPointer lost = task(sprint, "lost", Type::bug, Status::open, 1);
    run("update item_tree set parentId = " + std::to_string(purgedId) + " where id = " + std::to_string(lost->ID));
    releaseLoadedItems();
    qor_test::RecordingItemWindow window;
    TOpenTasksForm form;
    form.show();
    ASSERT_EQ(listed(form), (std::vector<std::string>{"fix|\\Projects\\sprint|alice|open", "lost|???|alice|open"}));
    // The row without a parent is clicked first, while nothing has been recorded. The exact
    // comparison after the second click then also proves that the first left no entry. That click
    // goes to the status column, so the list opens from there as well as from the name.
    doubleClick(form, 1, TOpenTasksForm::Name);
    EXPECT_TRUE(window.shown.empty());
    doubleClick(form, 0, TOpenTasksForm::Task_Status);
    EXPECT_EQ(window.shown,
              std::vector<std::string>{std::to_string(sprint->ID) + " " + std::to_string(fix->ID) + " history"});
}

TEST_P(OpenLists, AFailingStatementIsShownInTheExceptionBoxAndLeavesTheListEmpty)
{
    task(taskList("sprint"), "fix", Type::bug, Status::open, 1);
    TOpenTasksForm form;
    form.show();
    ASSERT_EQ(listed(form).size(), 1u);
    // Hiding closes the query before the table goes: SQLite refuses to drop a table while a
    // statement is still reading.
    form.hide();
    run("drop table i_task_status");
    form.show();
    ASSERT_EQ(user.seen.size(), 1u);
    // rfind() from position 0 can match only at the start, which makes this a prefix test; the
    // rest of the text differs with the engine's own message.
    EXPECT_EQ(user.seen[0].rfind("box: Database Query Failed", 0), 0u) << user.seen[0];
    EXPECT_FALSE(form.isQueryOpen());
    EXPECT_EQ(form.query()->rowCount(), 0);
    // No columns either, so nothing of the earlier, successful result remains in the model.
    EXPECT_EQ(form.query()->columnCount(), 0);
}

// ---- Open tests ----

TEST_P(OpenLists, OpenTestsAreTheAssignedProtocolStepsNotExecutedYet)
{
    const ItemPointer plan = store(ItemKind::testFolder, "plan", projects->ID);
    const ItemPointer run1 = store(ItemKind::testProtocol, "run", projects->ID);
    const ItemPointer run2 = store(ItemKind::testProtocol, "rerun", projects->ID);
    // Saved first and with the lowest order, yet expected last: its protocol was stored after the
    // other, and the parent outranks the order.
    protocolStep(run2, "again", 1, TestStatus::untested, 1);
    protocolStep(run1, "one", 2, TestStatus::untested, 1);
    const ItemPointer two = protocolStep(run1, "two", 1, TestStatus::untested, 1);
    // A step whose status is NULL counts as not executed, just like an untested one, and must be
    // listed.
    run("update item_tree set test_status = NULL where id = " + std::to_string(two->ID));
    protocolStep(run1, "bad", 3, TestStatus::failed, 1);
    protocolStep(run1, "good", 4, TestStatus::success, 1);
    // Has the same order number as "one", so the name decides between the two.
    protocolStep(run1, "tie", 2, TestStatus::untested, 1);
    protocolStep(run1, "bobs", 5, TestStatus::untested, 2);
    protocolStep(run1, "nobody", 6, TestStatus::untested, 0);
    const ItemPointer planned = make(ItemKind::testStep, "planned", plan->ID); // of the plan, not of a protocol
    planned->ASSIGNED_TO = 1;
    planned->save();

    TOpenTestsForm form;
    EXPECT_EQ(form.windowTitle().toStdString(), "Open Tests");
    EXPECT_EQ(form.CheckBoxAllTests->text().toStdString(), "All Open Tests");
    form.show();
    EXPECT_EQ(headers(form), (std::vector<std::string>{"Name 32", "Path 72", "Username 16"}));
    const std::vector<std::string> own = {"two|\\Projects\\run|alice", "one|\\Projects\\run|alice",
                                          "tie|\\Projects\\run|alice", "again|\\Projects\\rerun|alice"};
    EXPECT_EQ(listed(form), own) << "by parent, order, name";
    EXPECT_EQ(boxOf(*form.CheckBoxAllTests), "hidden");

    logIn(carol);
    form.SpeedButtonRefresh->click();
    form.CheckBoxAllTests->click();
    // With order 5, bobs follows tie but precedes again, whose order is 1 in the later protocol.
    EXPECT_EQ(listed(form), (std::vector<std::string>{own[0], own[1], own[2], "bobs|\\Projects\\run|bob", own[3]}));

    qor_test::RecordingItemWindow window;
    // Row 3 is bobs in the administrator's list, hence the first protocol as the expected parent.
    doubleClick(form, 3, TOpenTestsForm::PATH);
    EXPECT_EQ(window.shown, std::vector<std::string>{std::to_string(run1->ID) + " " +
                                                     form.fieldValue(3, TOpenTestsForm::ID).toString().toStdString() +
                                                     " history"});
}

INSTANTIATE_TEST_SUITE_P(Engines, OpenLists, ::testing::Values(Engine::sqlite, Engine::postgres), qor_test::engineName);
// A derived fixture is a suite of its own in GoogleTest; the line for OpenLists does not cover its
// tests.
INSTANTIATE_TEST_SUITE_P(Engines, OpenFiles, ::testing::Values(Engine::sqlite, Engine::postgres), qor_test::engineName);

// ---- The File menu and the client's forms ----

class OpenListWindows : public OpenLists {
protected:
    void TearDown() override
    {
        // The windows come from functions that keep them beyond a test, and they may still have a
        // query open. They have to go before the base takes down the database they read.
        releaseClientForms();
        OpenLists::TearDown();
    }
    static QAction* entry(const TLedraMainForm& main, const char* caption)
    {
        // Compares the caption with its "&" and gives null when no entry matches, so the caller
        // has to check before triggering.
        for (QAction* action : main.File1->actions())
            if (action->text() == QLatin1String(caption))
                return action;
        return nullptr;
    }
};

TEST_P(OpenListWindows, EachFileEntryShowsItsOneWindowInFrontAndTheEndOfTheFormsDestroysThem)
{
    TLedraMainForm main;
    main.show();
    main.move(40, 30);
    main.resize(900, 600);
    const struct {
        const char* caption;
        // The three functions return different form types, and a pointer to one does not convert
        // to this type. The lambdas capture nothing, so they do convert, and each returns its form
        // as the common base.
        TOpenListForm& (*form)();
        const char* title;
    } entries[] = {
        {"Open &Files", []() -> TOpenListForm& { return openFilesForm(); }, "Open Files"},
        {"&Open Tests", []() -> TOpenListForm& { return openTestsForm(); }, "Open Tests"},
        {"Open &Tasks", []() -> TOpenListForm& { return openTasksForm(); }, "Open Tasks"},
    };
    // A QPointer turns null when its object is destroyed, so the windows can still be asked about
    // after their release.
    std::vector<QPointer<TOpenListForm>> shown;
    for (const auto& listEntry : entries) {
        SCOPED_TRACE(listEntry.caption);
        QAction* action = entry(main, listEntry.caption);
        ASSERT_TRUE(action && action->isEnabled());
        action->trigger();
        // Fetched after the trigger, so this must be the very window the entry has shown; a second
        // one would be neither visible nor open.
        TOpenListForm& form = listEntry.form();
        EXPECT_EQ(form.windowTitle().toStdString(), listEntry.title);
        EXPECT_TRUE(form.isVisible());
        EXPECT_TRUE(form.isQueryOpen());
        EXPECT_TRUE(QTest::qWaitForWindowActive(&form));
        EXPECT_TRUE(form.isWindow());
        EXPECT_EQ(form.parentWidget(), nullptr) << "no owner";
        EXPECT_EQ(form.size(), QSize(790, 292));
        // The list is centred over the main window, whose place was set above; the 2 pixels allow
        // for rounding in the two centres.
        EXPECT_LE((form.frameGeometry().center() - main.frameGeometry().center()).manhattanLength(), 2);
        EXPECT_EQ(form.Panel1->height(), 41);
        EXPECT_EQ(form.SpeedButtonRefresh->size(), QSize(25, 25));
        EXPECT_TRUE(form.SpeedButtonRefresh->text().isEmpty() && !form.SpeedButtonRefresh->icon().isNull());
        main.showItem(projects.get(), -1, true);
        // Brings the main window to the front again, so that the second trigger has to raise the
        // list and not just find it there.
        QApplication::setActiveWindow(&main);
        action->trigger();
        EXPECT_EQ(&listEntry.form(), &form) << "the same window again";
        EXPECT_TRUE(QTest::qWaitForWindowActive(&form));
        shown.emplace_back(&form);
    }
    EXPECT_TRUE(user.seen.empty());

    // The main window is still alive here and owns none of the lists, so their end can only come
    // from this call.
    releaseClientForms();
    for (const QPointer<TOpenListForm>& form : shown)
        EXPECT_TRUE(form.isNull()) << "destroyed while shown";
    // Asking for the form after the release makes a new one, and making it neither shows it nor
    // opens its query. TearDown releases this one.
    TOpenFilesForm& again = openFilesForm();
    EXPECT_FALSE(again.isVisible()) << "made anew";
    EXPECT_FALSE(again.isQueryOpen());
}

INSTANTIATE_TEST_SUITE_P(Engines, OpenListWindows, ::testing::Values(Engine::sqlite), qor_test::engineName);

} // namespace
