// "Assigned Files..." on both engines, offscreen: where it is offered; the two lists
// (the user's own reservations on this computer without a task, and all of the task);
// Add and Remove moving a row and keeping the selection, nothing on empty lists, and
// nothing when the row changed since the list was read; "Check In" with the task's
// description and the Branch box, other users' rows left, its buttons disabled while
// it runs, and a failure that stops at its file.

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTableView>
#include <QTest>
#include <QTimer>

#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "Source/Ledra/client/files/task_files_form.h"
#include "Source/Ledra/repository/repository_database.h"
#include "Source/Ledra/tasks/task.h"
#include "tests/Source/Ledra/client/check_support.h"
#include "tests/Source/Ledra/client/registered_actions.h"
#include "tests/support/scripted_user.h"
#include "qor/vcl/database.h"
#include "qor/vcl/query.h"

namespace {

using namespace qor_test;
using Field = TTaskFilesForm::Field;

// Each test runs once per database engine, on a task "Login fails" in the list "Backlog" and a
// window that starts without a task. Tests reserve files, assign some of them to the task with
// forTask, and then call open, which hands over the task and shows the window. Changes made to the
// database after open are not in the lists the window has read, and the tests for stale rows rely
// on that.
class TaskFiles : public CheckRows {
protected:
    void SetUp() override
    {
        CheckRows::SetUp();
        // A skip in the base's SetUp returns from that function alone, so it is checked here
        // before mapped and the database are used.
        if (IsSkipped())
            return;
        const ItemPointer list = store(ItemKind::taskList, "Backlog", mapped->ID);
        const ItemPointer item = make(ItemKind::task, "Login fails", list->ID);
        task = qor::SharedObjectPointer<THE_TASK>(dynamic_cast<THE_TASK*>(item.get()));
        ASSERT_TRUE(task);
        // The blanks are deliberate: the check-in description keeps the two leading ones here,
        // while the blank and line break that end INTERNAL_REMARKS are cut off.
        task->description = "  After a restart.";
        task->EXTERNAL_REMARKS = "Customer waits";
        task->INTERNAL_REMARKS = "See the log \n";
        task->save();
    }

    // The window for the task, shown; the rows' files by name.
    void open()
    {
        // The task has to be set first, because showing the window reads the lists for it.
        form.task = task;
        form.show();
    }
    static std::vector<std::string> names(const QStandardItemModel& rows)
    {
        std::vector<std::string> list;
        for (int row = 0; row < rows.rowCount(); ++row)
            list.push_back(rows.index(row, Field::NAME).data().toString().toStdString());
        return list;
    }
    // Without a current row the index is invalid and the result is an empty text.
    static std::string current(const QTableView& grid)
    {
        return grid.model()->index(grid.currentIndex().row(), Field::NAME).data().toString().toStdString();
    }
    static void select(QTableView& grid, int row) { grid.setCurrentIndex(grid.model()->index(row, Field::PATH)); }
    // Null reads as -1 to tell it from 0. Both mean "no task": a reservation that never had one
    // holds 0, and Remove leaves null.
    std::string reservedFor(const FilePointer& file) const { return columnOf(file->ID, "coalesce(reservedfor, -1)"); }
    // This writes the row directly, past any item object already loaded. Tests that check in
    // afterwards reset the item cache first, so that the items are read with these values.
    void forTask(const FilePointer& file, int user, const char* machine) const
    {
        run("update item_tree set reservedby = " + std::to_string(user) + ", reservedon = '" + machine +
            "', reservedfor = " + std::to_string(task->ID) + " where id = " + std::to_string(file->ID));
    }

    ScriptedUser user;
    TTaskFilesForm form;
    qor::SharedObjectPointer<THE_TASK> task;
};

TEST_P(TaskFiles, IsOfferedOnlyOnTasksWithModify)
{
    EXPECT_TRUE(isOffered(*task, "Assigned Files..."));
    EXPECT_EQ(registeredAction("Assigned Files...").getGroup(), ActionGroup::check);
    EXPECT_FALSE(isOffered(*mapped, "Assigned Files..."));
    dropAcl(task->ID);
    addAcl(task->ID, 1, ItemPermission::all & ~ItemPermission::modify);
    // The rights were changed in the database, so the cached items are dropped before the task is
    // read again.
    resetItemCache(nullptr);
    EXPECT_FALSE(isOffered(*reloadItem(task->ID), "Assigned Files..."));
}

TEST_P(TaskFiles, ListsTheUsersOwnFreeReservationsHereAndEveryReservationOfTheTask)
{
    // Reserved in reverse order, so that the expected a.txt before b.txt shows the list is sorted.
    reservedFile("b.txt");
    reservedFile("a.txt");
    const FilePointer elsewhere = reservedFile("c.txt");
    // The user's own reservation on another computer belongs in neither list.
    run("update item_tree set reservedon = 'elsewhere' where id = " + std::to_string(elsewhere->ID));
    const FilePointer zero = reservedFile("d.txt");
    // A null task counts as free just like 0, so d.txt is offered as well.
    run("update item_tree set reservedfor = null where id = " + std::to_string(zero->ID));
    // The task's list takes in reservations whoever holds them and wherever: this one is user 2's
    // on another machine.
    forTask(reservedFile("e.txt"), 2, "bobs-pc");
    open();
    EXPECT_EQ(form.windowTitle().toStdString(), "Task Files");
    EXPECT_EQ(names(*form.OpenQuery), (std::vector<std::string>{"a.txt", "b.txt", "d.txt"}));
    EXPECT_EQ(names(*form.SelectedQuery), std::vector<std::string>{"e.txt"});
    EXPECT_EQ(form.OpenQuery->index(0, Field::PATH).data().toString().toStdString(), "\\Work\\a.txt");
    for (Field hidden : {Field::ID, Field::PARENTID, Field::NAME})
        EXPECT_TRUE(form.DBGridOpen->isColumnHidden(hidden));
}

TEST_P(TaskFiles, AddAndRemoveMoveTheRowAndKeepTheSelection)
{
    const FilePointer a = reservedFile("a.txt");
    reservedFile("b.txt");
    reservedFile("c.txt");
    const FilePointer bobs = reservedFile("z.txt");
    forTask(bobs, 2, "bobs-pc");
    open();
    // Row 1 is b.txt. On the task's side the selection follows the moved row to its sorted place,
    // row 0. On the open side it stays at row 1, where c.txt has moved up.
    select(*form.DBGridOpen, 1);
    form.ButtonAdd->click();
    EXPECT_EQ(names(*form.OpenQuery), (std::vector<std::string>{"a.txt", "c.txt"}));
    EXPECT_EQ(names(*form.SelectedQuery), (std::vector<std::string>{"b.txt", "z.txt"}));
    EXPECT_EQ(current(*form.DBGridSelected), "b.txt");
    EXPECT_EQ(current(*form.DBGridOpen), "c.txt") << "the position it had";

    select(*form.DBGridSelected, 1);
    form.ButtonRemove->click(); // another user's reservation leaves the task and both lists
    EXPECT_EQ(names(*form.SelectedQuery), std::vector<std::string>{"b.txt"});
    EXPECT_EQ(names(*form.OpenQuery), (std::vector<std::string>{"a.txt", "c.txt"}));
    // Remove wrote null here, not 0.
    EXPECT_EQ(reservedFor(bobs), "-1");
    select(*form.DBGridSelected, 0);
    form.ButtonRemove->click();
    EXPECT_EQ(names(*form.OpenQuery), (std::vector<std::string>{"a.txt", "b.txt", "c.txt"}));
    // The row returned to its sorted place between a.txt and c.txt, and the selection went with
    // it.
    EXPECT_EQ(current(*form.DBGridOpen), "b.txt");
    EXPECT_TRUE(names(*form.SelectedQuery).empty());
    EXPECT_EQ(reservedFor(a), "0");
}

TEST_P(TaskFiles, AddAndRemoveOnEmptyListsDoNothing)
{
    open();
    form.ButtonAdd->click();
    form.ButtonRemove->click();
    EXPECT_TRUE(names(*form.OpenQuery).empty());
    EXPECT_TRUE(names(*form.SelectedQuery).empty());
    EXPECT_TRUE(user.seen.empty());
}

TEST_P(TaskFiles, AStaleAddOrRemoveChangesNothing)
{
    const FilePointer free = reservedFile("a.txt");
    const FilePointer assigned = reservedFile("b.txt");
    forTask(assigned, 1, bytes(getComputerName()).c_str());
    open();
    // Meanwhile another client, on a connection of its own, gave the first to task 99
    // and the second to task 77.
    std::string failure;
    std::thread other([&] {
        // Closes this thread's database connection when the thread ends. It is declared ahead of
        // the queries so that they are gone by then.
        const qor::vcl::WorkerConnectionGuard connectionClosed;
        // An exception leaving the thread's function would end the process, so the outcome is kept
        // as text and checked after the join.
        failure = outcome([&] {
            for (const auto& [file, otherTask] : {std::pair{free->ID, 99}, std::pair{assigned->ID, 77}}) {
                qor::vcl::Query update(repositoryDatabaseName, "update item_tree set reservedfor = :task where id = :id");
                update.setInteger("task", otherTask);
                update.setInteger("id", file);
                update.execute();
            }
        });
    });
    other.join();
    ASSERT_EQ(failure, "ok");
    // The window still lists both files as they were at open. Each button has to find that the row
    // no longer matches, leave it alone and read the lists again, after which neither file belongs
    // in them.
    select(*form.DBGridOpen, 0);
    form.ButtonAdd->click();
    select(*form.DBGridSelected, 0);
    form.ButtonRemove->click();
    EXPECT_EQ(reservedFor(free), "99");
    EXPECT_EQ(reservedFor(assigned), "77");
    EXPECT_TRUE(names(*form.OpenQuery).empty());
    EXPECT_TRUE(names(*form.SelectedQuery).empty());
    // Another user's reservation is never taken into the task.
    const FilePointer bobs = reservedFile("c.txt");
    // The window is already visible, so show() would do nothing; calling the handler reads the
    // lists again and brings in c.txt.
    form.FormShow();
    // The owner changes after the list was read, while the task column stays 0. A check of the
    // task alone would let the Add through.
    run("update item_tree set reservedby = 2 where id = " + std::to_string(bobs->ID));
    select(*form.DBGridOpen, 0);
    form.ButtonAdd->click();
    EXPECT_EQ(reservedFor(bobs), "0");
}

TEST_P(TaskFiles, CheckInGivesEveryFileOfTheUserTheTasksDescriptionWithTheBranchBox)
{
    // Receives the id of the second tree entry that shares the file, needed below to show that the
    // two have parted.
    int link = 0;
    const FilePointer linked = linkedTwice("a.txt", &link);
    reserveAndSave(linked);
    forTask(linked, 1, bytes(getComputerName()).c_str());
    const FilePointer plain = reservedFile("b.txt");
    forTask(plain, 1, bytes(getComputerName()).c_str());
    changeCopy("a.txt", "a, changed");
    changeCopy("b.txt", "b, changed");
    const FilePointer bobs = reservedFile("z.txt");
    forTask(bobs, 2, "bobs-pc");
    resetItemCache(nullptr);
    open();
    ASSERT_EQ(names(*form.SelectedQuery), (std::vector<std::string>{"a.txt", "b.txt", "z.txt"}));
    form.CheckBoxBranch->setChecked(true);
    std::vector<bool> enabledDuring;
    // Queued before the click, this runs as soon as the check-in processes events, so in the
    // middle of it. If the check-in never did, enabledDuring would stay empty and the comparison
    // would fail.
    QTimer::singleShot(0, &form, [&] {
        for (QPushButton* button : {form.ButtonAdd, form.ButtonRemove, form.ButtonCheckIn, form.ButtonClose})
            enabledDuring.push_back(button->isEnabled());
        form.close(); // refused while the loop runs
    });
    form.ButtonCheckIn->click();
    EXPECT_EQ(enabledDuring, (std::vector<bool>{false, false, false, false}));
    EXPECT_TRUE(form.isVisible());
    EXPECT_TRUE(form.ButtonClose->isEnabled());
    EXPECT_TRUE(user.seen.empty()) << user.seen.front();

    // The title line and the three texts are joined by blank lines. The description's leading
    // blanks survive and the last text's trailing blank and line break do not.
    const std::string description = "Task " + std::to_string(task->ID) +
                                    ": Login fails\n\n  After a restart.\n\nCustomer waits\n\nSee the log";
    EXPECT_EQ(bytes(TTaskFilesForm::checkInDescription(*task)), description);
    for (const FilePointer& file : {linked, plain}) {
        SCOPED_TRACE(bytes(file->NAME));
        // Read anew because the Branch box gives a.txt a file id of its own, and version 2 has to
        // be looked up under that id.
        const ItemPointer read = reloadItem(file->ID);
        const auto& checkedIn = dynamic_cast<const THE_FILE&>(*read);
        EXPECT_EQ(columnOf(file->ID, "coalesce(reservedby, 0)"), "0");
        EXPECT_EQ(versionColumn(checkedIn.fileId, 2, "description"), description);
    }
    EXPECT_NE(columnOf(linked->ID, "file_id"), columnOf(link, "file_id")) << "branched off its link";
    EXPECT_EQ(names(*form.SelectedQuery), std::vector<std::string>{"z.txt"}) << "other users' rows stay";
}

TEST_P(TaskFiles, AFailingCheckInStopsAtItsFileTheFilesBeforeCheckedIn)
{
    std::vector<FilePointer> files;
    for (const char* name : {"a.txt", "b.txt", "c.txt"}) {
        files.push_back(reservedFile(name));
        forTask(files.back(), 1, bytes(getComputerName()).c_str());
        changeCopy(name, std::string(name) + ", changed");
    }
    resetItemCache(nullptr);
    // The order matters: the object is loaded with the old values and only then does its row
    // change, so the check-in of b.txt meets an object that disagrees with the database.
    open();
    // The second file's row changed behind the object the cache holds.
    const ItemPointer held = loadItem(files[1]->ID);
    run("update item_tree set reservedon = 'elsewhere' where id = " + std::to_string(files[1]->ID));
    form.ButtonCheckIn->click();
    ASSERT_EQ(user.seen.size(), 1u);
    // The loop keeps what it has done and goes no further: a.txt stays checked in, b.txt is as the
    // other client left it, and c.txt is still reserved by user 1.
    EXPECT_EQ(columnOf(files[0]->ID, "coalesce(reservedby, 0)"), "0");
    EXPECT_EQ(columnOf(files[1]->ID, "reservedon"), "elsewhere");
    EXPECT_EQ(columnOf(files[2]->ID, "coalesce(reservedby, 0)"), "1");
    // The buttons disabled for the run come back after a failure too.
    EXPECT_TRUE(form.ButtonCheckIn->isEnabled());
}

INSTANTIATE_TEST_SUITE_P(Engines, TaskFiles, ::testing::Values(Engine::sqlite, Engine::postgres), engineName);

} // namespace
