// The task lists' frame offscreen on both engines, on a task list of five tasks of two
// types and three statuses, assigned to the logged-in user, to another and to nobody:
// the rows each filter setting keeps, the one empty row when none passes, a header
// click under a filter, the filter lists filled once while the grid reads the names
// anew, a task edited from the grid that leaves the filter, the selection of a shown
// task under a filter, the names of a type and state added while a task list was
// shown, the filter bar's layout; and the main window showing a task
// list in this frame and making a task from its Add Item list.

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QMenu>
#include <QTest>

#include <string>
#include <vector>

#include "Source/Ledra/client/grid/draw_grid.h"
#include "Source/Ledra/client/ledra_main_form.h"
#include "Source/Ledra/tasks/tasklist.h"
#include "Source/Ledra/client/tasks/tasklist_browser_frame.h"
#include "tests/Source/Ledra/tasks/task_test_support.h"
#include "tests/support/recording_canvas.h"
#include "tests/support/scripted_user.h"
#include "tests/support/service_guards.h"

namespace {

using namespace task_test;
using qor_test::bytes;

// The filter lists' entries: types by name, statuses by ID.
namespace TypeEntry {
// These are positions in the combo box, not type IDs. The "All Types" entry takes 0, so the types
// start at 1, with "Bug" before "Feature" by name.
constexpr int all = 0;
constexpr int bug = 1;
constexpr int feature = 2;
} // namespace TypeEntry
namespace StatusEntry {
// Again positions, not the IDs the table holds: "done" is entry 3 here, while its row has ID 30.
// Filters are set with these constants, tasks are made with the Status ones.
constexpr int all = 0;
constexpr int open = 1;
constexpr int inWork = 2;
constexpr int done = 3;
} // namespace StatusEntry

// Fixture for the frame on its own, without a main window. Its SetUp stores the five tasks, then
// shows the list, so a test starts with an unfiltered grid whose combo boxes are filled. The tests
// drive the real controls and read the result back through rows(), selected() and selectedRow().
class TasklistFrame : public TaskRows {
protected:
    void SetUp() override
    {
        TaskRows::SetUp();
        // The base SetUp can skip the test for an engine. GTEST_SKIP there only leaves that
        // function, so this one must stop by itself before it stores rows.
        if (IsSkipped())
            return;
        // The five tasks are spread so that the settings give different answers: a and d are
        // alice's, a, c and e are bugs, and only c is done. The expected rows in the tests below
        // depend on this table, so a change here has to be followed through all of them.
        list = taskList("Sprint");
        // name, type, status, assignee (1 is the logged-in alice, 2 bob), priority
        task(list, "a", Type::bug, Status::open, 1, 3);
        task(list, "b", Type::feature, Status::inWork, 2, 5);
        task(list, "c", Type::bug, Status::done, 0, 1);
        task(list, "d", Type::feature, Status::open, 1, 4);
        task(list, "e", Type::bug, Status::inWork, 0, 2);
        // The size is set before the first show because click() aims at cell rectangles, which
        // must lie inside the viewport.
        frame.resize(700, 300);
        frame.show();
        // The list is loaded by its ID after the tasks were stored. The -1 asks for no particular
        // task to be selected.
        frame.showItem(loadItem(list->ID), -1);
    }

    // The names the data rows show, "-" for a row without a child.
    std::vector<std::string> rows()
    {
        std::vector<std::string> names;
        const ItemPointer shown = frame.container;
        // Starts after the header rows and goes by the grid's row count, not the child count, so a
        // row the grid shows beyond the kept tasks turns up as "-".
        for (int row = shown->getHeaderRowCount(); row < frame.DrawGridContent->rowCount(); ++row) {
            // The index is checked at both ends: the header row gives -1, and the empty row of a
            // filter that keeps nothing gives the child count, which would read past the end of
            // children.
            const int index = frame.rowToChildIndex(row);
            names.push_back(index >= 0 && index < shown->getChildCount()
                                ? bytes(shown->children[static_cast<uint32_t>(index)]->NAME)
                                : "-");
        }
        return names;
    }
    void filter(bool own, int type, int status)
    {
        // The controls are set one after another, and Qt signals only those whose value really
        // changes. The grid may therefore pass through up to two intermediate filters before the
        // last one, which matters to tests that follow the selection.
        frame.CheckBoxOwner->setChecked(own);
        frame.ComboBoxTypeFilter->setCurrentIndex(type);
        frame.ComboBoxStatusFilter->setCurrentIndex(status);
    }
    std::string selected() const { return frame.clickedChild ? bytes(frame.clickedChild->NAME) : "none"; }
    // A grid row, so the header counts: the first data row is 1.
    int selectedRow() const { return frame.DrawGridContent->row(); }
    // Looks the task up under the list instead of among the grid's rows, so it also finds a task
    // that the current filter hides.
    int idOf(const char* name) const { return loadChildByName(list->ID, name)->ID; }
    void click(int column, int row)
    {
        DrawGrid& grid = *frame.DrawGridContent;
        // The event goes to the viewport, since that is the widget which receives the mouse in a
        // scroll area and the one cell rectangles are relative to. Row 0 is the header.
        QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, grid.cellRect(column, row).center());
    }
    static std::vector<std::string> entriesOf(const QComboBox& combo)
    {
        std::vector<std::string> entries;
        for (int i = 0; i < combo.count(); ++i)
            entries.push_back(combo.itemText(i).toStdString());
        return entries;
    }

    ItemPointer list;
    TTasklistBrowserFrame frame;
    // Records the items that are asked to be shown, so a test can check that a click opened
    // nothing.
    qor_test::RecordingItemWindow window;
};

// The cases run in order on one frame, so each starts from the settings of the one before. The
// last goes back to no filter and proves that hidden tasks return.
TEST_P(TasklistFrame, EachFilterSettingKeepsTheTasksItAsksFor)
{
    EXPECT_EQ(entriesOf(*frame.ComboBoxTypeFilter), (std::vector<std::string>{"All Types", "Bug", "Feature"}));
    EXPECT_EQ(entriesOf(*frame.ComboBoxStatusFilter),
              (std::vector<std::string>{"All Status", "open", "in work", "done"}));
    const struct {
        const char* name;
        bool own;
        int type;
        int status;
        // A filter that keeps nothing is written as one "-", not as an empty list, because the
        // grid still shows one row then.
        std::vector<std::string> rows;
    } cases[] = {
        {"no filter", false, TypeEntry::all, StatusEntry::all, {"a", "b", "c", "d", "e"}},
        {"your own: nobody's and bob's hidden", true, TypeEntry::all, StatusEntry::all, {"a", "d"}},
        {"one type", false, TypeEntry::bug, StatusEntry::all, {"a", "c", "e"}},
        {"the other type", false, TypeEntry::feature, StatusEntry::all, {"b", "d"}},
        {"one status", false, TypeEntry::all, StatusEntry::open, {"a", "d"}},
        {"another status", false, TypeEntry::all, StatusEntry::inWork, {"b", "e"}},
        {"type and status", false, TypeEntry::bug, StatusEntry::inWork, {"e"}},
        {"all three", true, TypeEntry::feature, StatusEntry::open, {"d"}},
        {"none passes: one empty row", false, TypeEntry::feature, StatusEntry::done, {"-"}},
        {"your own, done: none", true, TypeEntry::all, StatusEntry::done, {"-"}},
        {"back to all", false, TypeEntry::all, StatusEntry::all, {"a", "b", "c", "d", "e"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        filter(c.own, c.type, c.status);
        EXPECT_EQ(rows(), c.rows);
        // One header row plus the expected rows. For "none passes" that is 1 + 1 = 2, so the grid
        // does not shrink to its header alone.
        EXPECT_EQ(frame.DrawGridContent->rowCount(), 1 + static_cast<int>(c.rows.size()));
    }
}

// The three settings are chosen so that a single one decides: c is a finished bug, but it is
// assigned to nobody, so "Your Own" removes the last candidate.
TEST_P(TasklistFrame, TheEmptyRowOfAFilterThatKeepsNothingOffersNothing)
{
    ScriptedTaskEditor editor;
    filter(true, TypeEntry::bug, StatusEntry::done);
    ASSERT_EQ(rows(), std::vector<std::string>{"-"});
    // All five tasks are still children of the container, so the empty row maps to 5, one past the
    // last valid index 4. Callers must check the upper bound and not just for -1.
    EXPECT_EQ(frame.rowToChildIndex(1), frame.container->getChildCount()) << "an index of no child";
    EXPECT_EQ(frame.rowToChildIndex(0), -1) << "the header row";
    // On a row with a task, a click in the name column opens the task editor; here it must reach
    // neither the editor nor the item window.
    click(TaskListColumn::name, 1);
    EXPECT_TRUE(editor.edited.empty());
    EXPECT_TRUE(window.shown.empty());
    EXPECT_EQ(selected(), "none");
    QTest::mousePress(frame.DrawGridContent->viewport(), Qt::RightButton, {},
                      frame.DrawGridContent->cellRect(TaskListColumn::name, 1).center());
    EXPECT_FALSE(frame.PopupMenuActions->isVisible());
}

// Sorting happens beneath the filter: the bugs a, c and e have the priorities 3, 1 and 2, and b
// and d must not come back when the order changes.
TEST_P(TasklistFrame, AHeaderClickUnderAFilterKeepsItAndReorders)
{
    filter(false, TypeEntry::bug, StatusEntry::all);
    // Selects e so that the clicks below can show the selection following the task and not the row
    // number.
    frame.selectItemId(idOf("e"));
    ASSERT_EQ(selected(), "e");
    const struct {
        const char* name;
        int column;
        std::vector<std::string> rows;
        // The grid row of e after the click. It stays 2 while e is in the middle, and becomes 3
        // when sorting by name puts it last.
        int selectedRow;
    } clicks[] = {
        {"priority ascending", TaskListColumn::priority, {"c", "e", "a"}, 2},
        {"priority again: descending", TaskListColumn::priority, {"a", "e", "c"}, 2},
        {"status names: done, in work, open", TaskListColumn::status, {"c", "e", "a"}, 2},
        {"name", TaskListColumn::name, {"a", "c", "e"}, 3},
    };
    for (const auto& c : clicks) {
        SCOPED_TRACE(c.name);
        click(c.column, 0);
        EXPECT_EQ(rows(), c.rows);
        EXPECT_EQ(selected(), "e") << "the selected task stays selected";
        EXPECT_EQ(selectedRow(), c.selectedRow);
    }
}

// The combo boxes were filled when SetUp showed the list, so the tables are changed here behind
// the frame's back and the same list is shown again to see which part follows.
TEST_P(TasklistFrame, TheFilterListsAreFilledOnceWhileTheGridReadsTheNamesAtEveryShow)
{
    run("update i_task_status set task_status = 'finished' where id = 30");
    run("insert into i_task_status ( id, task_status, completed ) values ( 40, 'blocked', 0 )");
    run("insert into i_task_types ( id, task_type ) values ( 3, 'Chore' )");
    filter(false, TypeEntry::all, StatusEntry::all);
    frame.showItem(loadItem(list->ID), -1);

    EXPECT_EQ(entriesOf(*frame.ComboBoxStatusFilter),
              (std::vector<std::string>{"All Status", "open", "in work", "done"}));
    EXPECT_EQ(entriesOf(*frame.ComboBoxTypeFilter), (std::vector<std::string>{"All Types", "Bug", "Feature"}));
    qor_test::RecordingCanvas canvas;
    // drawCell takes the index of a child, not a grid row, so the task is looked up in the
    // container.
    const int c = frame.container->findChildIndex(idOf("c"));
    EXPECT_EQ(bytes(frame.container->drawCell(TaskListColumn::status, c, canvas, {})), "finished");

    // The entry still reads "done", while task c now has the state "finished". The filter compares
    // names, so c no longer passes although its status ID is unchanged.
    filter(false, TypeEntry::all, StatusEntry::done);
    EXPECT_EQ(rows(), std::vector<std::string>{"-"}) << "the old name finds no task";

    // The settings stay for the next task list.
    const ItemPointer other = taskList("Other");
    task(other, "x", Type::bug, Status::open);
    // The filter is set while the first list is still shown. The second one must open with it
    // already applied.
    filter(false, TypeEntry::all, StatusEntry::open);
    frame.showItem(loadItem(other->ID), -1);
    EXPECT_EQ(frame.ComboBoxStatusFilter->currentIndex(), StatusEntry::open);
    EXPECT_EQ(rows(), std::vector<std::string>{"x"});
}

// Covers the refresh after an edit: the changed task has to be tested against the filter again,
// and the selection needs a new place when its row goes.
TEST_P(TasklistFrame, ATaskEditedFromTheGridThatLeavesTheFilterLosesItsRow)
{
    ScriptedTaskEditor editor;
    // Stands in for what the user types: it changes the editor's values before they are handed
    // back, here moving the task from open to done.
    editor.change = [](TaskEditorValues& values) { values.statusId = Status::done; };
    filter(false, TypeEntry::all, StatusEntry::open);
    ASSERT_EQ(rows(), (std::vector<std::string>{"a", "d"}));
    // Under this filter row 1 is a. Once a is gone the same row holds d, so the second click below
    // edits another task.
    click(TaskListColumn::name, 1);
    EXPECT_EQ(editor.edited, std::vector<int>{idOf("a")});
    EXPECT_EQ(columnOf(idOf("a"), "status"), "30");
    EXPECT_EQ(rows(), std::vector<std::string>{"d"});
    EXPECT_EQ(selected(), "d") << "the first data row";

    // The change to done is still scripted, but the editor now answers as cancelled. If it were
    // stored anyway, d would leave the filter and the grid would show "-".
    editor.answerOk = false;
    click(TaskListColumn::name, 1);
    EXPECT_EQ(rows(), std::vector<std::string>{"d"}) << "a cancelled edit changes nothing";
    EXPECT_EQ(selected(), "d");
}

// The task editor offers what the tables hold now: a type and a state added while the
// list was shown, chosen there, are named in the grid as soon as the editor closes.
TEST_P(TasklistFrame, ATaskEditedFromTheGridNamesATypeAndStateAddedSinceTheListWasShown)
{
    // Added after SetUp showed the list, so the names the grid read at that time include neither
    // of the two.
    run("insert into i_task_types ( id, task_type ) values ( 3, 'Chore' )");
    run("insert into i_task_status ( id, task_status, completed ) values ( 40, 'blocked', 0 )");
    ScriptedTaskEditor editor;
    editor.change = [](TaskEditorValues& values) {
        // Plain numbers, matching the IDs inserted above, for rows that only this test has.
        values.typeId = 3;
        values.statusId = 40;
    };
    ASSERT_EQ(rows(), (std::vector<std::string>{"a", "b", "c", "d", "e"}));
    click(TaskListColumn::name, 1);
    ASSERT_EQ(editor.edited, std::vector<int>{idOf("a")});
    qor_test::RecordingCanvas canvas;
    const int a = frame.container->findChildIndex(idOf("a"));
    EXPECT_EQ(bytes(frame.container->drawCell(TaskListColumn::taskType, a, canvas, {})), "Chore");
    EXPECT_EQ(bytes(frame.container->drawCell(TaskListColumn::status, a, canvas, {})), "blocked");
    EXPECT_EQ(selected(), "a") << "the edited task stays selected";
}

// The selected ID has to be turned into a row of the filtered grid: d is the fourth task but
// stands in row 2 when only b and d are kept.
TEST_P(TasklistFrame, AShownTaskIsSelectedOnItsOwnRowUnderAFilter)
{
    filter(false, TypeEntry::feature, StatusEntry::all);
    ASSERT_EQ(rows(), (std::vector<std::string>{"b", "d"}));
    frame.showItem(loadItem(list->ID), idOf("d"));
    EXPECT_EQ(selectedRow(), 2);
    EXPECT_EQ(selected(), "d");

    // Task a is a bug, so under the Feature filter it has no row to select.
    frame.showItem(loadItem(list->ID), idOf("a"));
    EXPECT_EQ(selectedRow(), 1) << "a task the filter hides leaves the first data row selected";
    EXPECT_EQ(selected(), "b");

    frame.selectItemId(idOf("d"));
    // Lifting the filter puts a and c back above d, so its row moves from 2 to 4 while the
    // selection must stay on the same task.
    filter(false, TypeEntry::all, StatusEntry::all);
    EXPECT_EQ(selected(), "d") << "a filter change keeps the selected task";
    EXPECT_EQ(selectedRow(), 4);
}

// Fixes the bar's sizes and checks that a style or font with larger needs does not cut a control
// or push it out of the bar.
TEST_P(TasklistFrame, TheFilterBarHoldsItsControlsWholeAboveTheGrid)
{
    EXPECT_EQ(frame.PanelFilter->height(), 33);
    EXPECT_EQ(frame.ComboBoxTypeFilter->width(), 201);
    EXPECT_EQ(frame.ComboBoxStatusFilter->width(), 201);
    EXPECT_FALSE(frame.ComboBoxTypeFilter->isEditable());
    EXPECT_EQ(frame.CheckBoxOwner->text().toStdString(), "Your Own");
    const QRect bar = frame.PanelFilter->rect();
    int right = 0;
    for (QWidget* control : std::initializer_list<QWidget*>{frame.CheckBoxOwner, frame.ComboBoxTypeFilter,
                                                            frame.ComboBoxStatusFilter}) {
        SCOPED_TRACE(control->metaObject()->className());
        EXPECT_TRUE(bar.contains(control->geometry())) << "inside the bar";
        EXPECT_GE(control->width(), control->minimumSizeHint().width()) << "nothing cut";
        EXPECT_GE(control->height(), control->minimumSizeHint().height()) << "nothing cut";
        // QRect::right() is left + width - 1, the last column inside the control, so the next
        // control must begin beyond it. Starting from 0 also keeps the first one off the bar's
        // left edge.
        EXPECT_GT(control->x(), right) << "left to right, apart";
        right = control->geometry().right();
    }
    // Stronger than the minimum size checked above: a check box may accept less room than its text
    // needs, and the size hint covers the whole text.
    EXPECT_GE(frame.CheckBoxOwner->width(), frame.CheckBoxOwner->sizeHint().width()) << "the text whole";
    EXPECT_GE(frame.DrawGridContent->geometry().top(), frame.PanelFilter->geometry().bottom()) << "the grid below";
    EXPECT_TRUE(frame.rect().contains(frame.DrawGridContent->geometry()));
}

// Runs the tests once for each engine, with the engine's name in the test name.
INSTANTIATE_TEST_SUITE_P(Engines, TasklistFrame, ::testing::Values(qor_test::Engine::sqlite, qor_test::Engine::postgres),
                         qor_test::engineName);

// The main window shows a task list in the task lists' frame and any other item in the
// shared one; with the task editor installed the Add Item list offers "Task", which
// makes the task and selects it.
class MainWindowTaskList : public TaskRows {
protected:
    // Records the message boxes, so the test can prove at its end that none came up.
    qor_test::ScriptedUser user;
};

TEST_P(MainWindowTaskList, ShowsATaskListInItsFrameAndMakesATaskFromAddItem)
{
    const ItemPointer list = taskList("Sprint");
    task(list, "first", Type::bug, Status::open, 1);
    // The editor must be in place before the main window shows the list, because the Add Item
    // entries depend on it. Its values are the answer it gives when the new task is made.
    ScriptedTaskEditor editor;
    editor.values.name = "second";
    editor.values.typeId = Type::feature;
    editor.values.statusId = Status::inWork;
    // Given as text, the way the editor holds it, and checked below as the number 1.5 in the task.
    editor.values.estimatedEffort = "1.5";

    TLedraMainForm form;
    form.show();
    form.showItem(loadItem(list->ID).get(), -1, true);
    // An ASSERT, since the rest of the test works on this frame and means nothing if the window
    // chose the other one.
    ASSERT_EQ(form.currentFrame, tasklistBrowserFrame());
    std::vector<std::string> offered;
    for (int i = 0; i < form.ComboBoxAddItemTypes->count(); ++i)
        offered.push_back(form.ComboBoxAddItemTypes->itemText(i).toStdString());
    ASSERT_EQ(offered, std::vector<std::string>{"Task"});
    // The signal is emitted directly: Qt sends activated only when a user picks an entry, so
    // setting the current index would not make a task.
    form.ComboBoxAddItemTypes->activated(0);

    TTasklistBrowserFrame& frame = *tasklistBrowserFrame();
    ASSERT_TRUE(frame.clickedChild);
    EXPECT_EQ(bytes(frame.clickedChild->NAME), "second");
    const THE_TASK& made = asTask(frame.clickedChild);
    EXPECT_EQ(made.TYPE, Type::feature);
    EXPECT_EQ(made.ESTIMATED_EFFORT, 1.5);
    EXPECT_EQ(columnOf(made.ID, "item_type"), "8");
    EXPECT_TRUE(user.seen.empty());

    // Leaves the task list for its parent folder, which also proves that the window changes back
    // to the shared frame.
    form.showItem(projects.get(), -1, true);
    EXPECT_EQ(form.currentFrame, sharedFrame());
    qor_test::RecordingCanvas canvas;
    const int row = form.currentItem->findChildIndex(list->ID);
    // The count includes the task just made: "first" from the setup and "second" from the Add Item
    // list.
    EXPECT_EQ(bytes(form.currentItem->drawCell(BaseColumn::size, row, canvas, {})), "2 Tasks");
}

INSTANTIATE_TEST_SUITE_P(Engines, MainWindowTaskList,
                         ::testing::Values(qor_test::Engine::sqlite, qor_test::Engine::postgres), qor_test::engineName);

} // namespace
