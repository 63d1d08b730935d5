// The task kinds on both engines: where they may lie and when they are offered, every
// task column written and read back, a save that stores all or nothing, the task
// list's info text and cells, the order of its children, the XML export of a task, the
// copy, a task made without the editor, one made and one changed with the editor, the
// effort texts read as the C library reads them whatever the program's locale, and the
// right each task column asks of a save.

#include <gtest/gtest.h>

#include <QLocale>

#include <cfloat>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "Source/Ledra/repository/folders/folder.h"
#include "Source/Ledra/repository/items/item_canvas.h"
#include "Source/Ledra/repository/items/item_columns.h"
#include "Source/Ledra/repository/items/item_dates.h"
#include "Source/Ledra/repository/items/item_factory.h"
#include "Source/Ledra/repository/items/virtual_root.h"
#include "Source/Ledra/tasks/task_factories.h"
#include "Source/Ledra/tasks/tasklist.h"
#include "qor/xml/node.h"
#include "tests/Source/Ledra/tasks/task_test_support.h"
#include "tests/qor/xml/node_test_support.h"
#include "tests/support/recording_canvas.h"
#include "tests/support/typed_create_dialog.h"

namespace {

using namespace task_test;
using qor::STRING;
using qor_test::bytes;
using qor_test::Engine;
using qor_test::outcome;
using qor_test::tagged;

// A task's numbers and assignee as one line, to the last bit.
std::string numbersOf(int priority, double estimated, double actual, int type, int status, double completed,
                      int assignedTo)
{
    // The buffer holds the longest line these formats can give: four ints of at most 11
    // characters, three doubles of at most 24 under %.17g and six bars make 122, plus the
    // terminator. Seventeen significant digits tell any two doubles apart, so equal lines mean
    // equal values. A further field needs this sum done again, since snprintf would silently cut
    // the line.
    char numbers[160];
    std::snprintf(numbers, sizeof numbers, "%d|%.17g|%.17g|%d|%d|%.17g|%d", priority, estimated, actual, type, status,
                  completed, assignedTo);
    return numbers;
}

// A task's members and assignee as one line.
std::string fieldsOf(const THE_TASK& task)
{
    // The six texts come first, each followed by a bar even when it is empty, then the seven
    // values of numbersOf. A task whose texts are all empty therefore starts with six bars, which
    // the literals expected further down rely on.
    return bytes(task.CUSTOMER_REF) + "|" + bytes(task.MODULE) + "|" + bytes(task.BAD_FUNCTION) + "|" +
           bytes(task.RELEASE) + "|" + bytes(task.EXTERNAL_REMARKS) + "|" + bytes(task.INTERNAL_REMARKS) + "|" +
           numbersOf(task.PRIORITY, task.ESTIMATED_EFFORT, task.ACTUAL_EFFORT, task.TYPE, task.STATUS,
                     task.COMPLETED, task.ASSIGNED_TO);
}

// Every member set, texts beyond Windows-1252 among them.
void fill(THE_TASK& task)
{
    // The values are nonzero and mostly differ from one another, so a column left out or swapped
    // with a neighbour shows in fieldsOf. Only the object is changed; the caller has to save it.
    task.CUSTOMER_REF = tagged("K-\xce\xa9-7", STRING::utf8CharSet);               // K-Ω-7
    task.MODULE = tagged("\xe6\xa8\xa1\xe5\x9d\x97 Kern", STRING::utf8CharSet);      // 模块 Kern
    task.BAD_FUNCTION = "saveAll()";
    task.RELEASE = "2.1";
    task.EXTERNAL_REMARKS = tagged("Kunde: \xe2\x82\xac und \xe2\x88\x91", STRING::utf8CharSet); // € und ∑
    task.INTERNAL_REMARKS = "intern";
    task.PRIORITY = 3;
    task.ESTIMATED_EFFORT = 1.5;
    task.ACTUAL_EFFORT = 0.25;
    task.TYPE = Type::feature;
    task.STATUS = Status::done;
    // The 789 milliseconds give the date a fraction of a day, so a column or format that rounds to
    // seconds shows up in the 17-digit comparison.
    task.COMPLETED = itemDateOf({2024, 3, 31, 14, 5, 6, 789});
    task.ASSIGNED_TO = 2;
}

// Fixture for the tests that run once on each engine. It adds to TaskRows a fixed Qt locale and a
// way to read an item anew from its row.
class Tasks : public TaskRows {
protected:
    void SetUp() override
    {
        // The base class goes first because it may skip the test. A skip ends only the function
        // that raises it, so this SetUp goes on running and has to ask IsSkipped itself.
        TaskRows::SetUp();
        if (IsSkipped())
            return;
        // The export tests expect dates with the day first, such as 31/03/2024 for 31 March, which
        // is how this locale writes them. The default would otherwise depend on the machine.
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedKingdom));
    }
    void TearDown() override
    {
        // The default locale belongs to the whole process, so it is put back for the tests that
        // follow. GoogleTest calls TearDown after a skipped SetUp too; restoring an unchanged
        // locale does no harm then.
        QLocale::setDefault(systemLocale);
        TaskRows::TearDown();
    }

    // The item of the id as a new load reads it.
    static ItemPointer reload(int id)
    {
        // Without the reset loadItem could hand back the object the test still holds, and a
        // comparison with it would say nothing about the stored row.
        resetItemCache(nullptr);
        return loadItem(id);
    }

    // A default-constructed QLocale copies the current default. The member is built with the
    // fixture, before SetUp replaces that default, so it keeps the one to restore.
    QLocale systemLocale;
};

// ---- Kinds ----

TEST_P(Tasks, ATaskListGoesBelowAnyFolderAndATaskOnlyBelowATaskList)
{
    const ItemPointer list = taskList("List");
    const ItemPointer aTask = task(list, "T", Type::bug, Status::open);
    const ItemPointer root = createItemOfType(ItemKind::virtualRoot, 0);
    const struct {
        const char* name;
        ItemPointer parent;
        bool taskList;
        bool task;
    } cases[] = {
        {"a folder", projects, true, false},
        {"the company volume", getCompanyVolume(), true, false},
        {"a personal folder", getPersonalRoot(ItemKind::personalFolder), true, false},
        {"a sync folder, derived from the folder", make(ItemKind::syncFolder, "S", projects->ID), true, false},
        {"a task list", list, false, true},
        {"a task", aTask, false, false},
        {"the virtual root", root, false, false},
        {"a container of another kind", folder("Box"), false, false},
        {"none", nullptr, false, false},
    };
    const FACTORY_BASE* listFactory = findFactory(ItemKind::taskList);
    const FACTORY_BASE* taskFactory = findFactory(ItemKind::task);
    ASSERT_TRUE(listFactory && taskFactory);
    // Both factories are asked about every parent, so a row also states which of the two kinds is
    // refused. The last row passes a null pointer, which has to be answered with false.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(listFactory->acceptsParent(c.parent.get()), c.taskList);
        EXPECT_EQ(taskFactory->acceptsParent(c.parent.get()), c.task);
    }
}

TEST_P(Tasks, TheTaskListsFactoryRegistersBeforeTheTasks)
{
    const FactoryList& factories = factoryRegistry();
    // -1 stands for not found. The check that listAt is at least 0 is needed beside the
    // comparison: with the list's factory absent and the task's at place 0, taskAt == listAt + 1
    // would hold as 0 == -1 + 1.
    int listAt = -1;
    int taskAt = -1;
    for (uint32_t i = 0; i < factories.size(); ++i) {
        if (factories[i]->getItemType() == ItemKind::taskList)
            listAt = static_cast<int>(i);
        if (factories[i]->getItemType() == ItemKind::task)
            taskAt = static_cast<int>(i);
    }
    ASSERT_GE(listAt, 0);
    EXPECT_EQ(taskAt, listAt + 1);
    EXPECT_TRUE(registerTaskFactories()) << "a second call makes no second factory";
    EXPECT_EQ(factoryRegistry().size(), factories.size());
}

TEST_P(Tasks, AddItemOffersTheTaskListInAFolderAndTheTaskOnlyWithTheEditor)
{
    // While this object lives it answers the create dialog with the two texts, which the name and
    // description columns of the new list must then hold.
    const qor_test::TypedCreateDialog dialogs("Sprint 1", "the first");
    const auto offered = [](const ItemPointer& parent) {
        FactoryList list;
        parent->getCreatableFactories(list);
        std::vector<std::string> names;
        for (uint32_t i = 0; i < list.size(); ++i)
            names.push_back(list[i]->getKindName());
        return names;
    };
    const auto has = [](const std::vector<std::string>& names, const char* name) {
        return std::find(names.begin(), names.end(), name) != names.end();
    };
    EXPECT_TRUE(has(offered(projects), "Task List"));
    EXPECT_FALSE(has(offered(projects), "Task"));

    const ItemPointer list = findFactory(ItemKind::taskList)->createWithDialog(projects.get());
    ASSERT_TRUE(list);
    EXPECT_EQ(columnOf(list->ID, "name"), "Sprint 1");
    EXPECT_EQ(columnOf(list->ID, "description"), "the first");
    EXPECT_EQ(columnOf(list->ID, "item_type"), "7");
    EXPECT_EQ(offered(list), std::vector<std::string>{}) << "no editor: no task";

    // Without the editor the kind makes a task object and stores nothing.
    const std::string rows = rowCount();
    // An ID of 0 marks an object that has no row. The caller gets a usable THE_TASK, yet the row
    // count must stay as it was before the call.
    const ItemPointer unsaved = findFactory(ItemKind::task)->createWithDialog(list.get());
    ASSERT_TRUE(unsaved);
    EXPECT_NE(dynamic_cast<THE_TASK*>(unsaved.get()), nullptr);
    EXPECT_EQ(unsaved->ID, 0);
    EXPECT_EQ(rowCount(), rows);

    // The editor counts as present from its construction on. The same list that offered nothing a
    // few steps above now offers the task, while the folder still does not.
    const ScriptedTaskEditor editor;
    EXPECT_EQ(offered(list), std::vector<std::string>{"Task"});
    EXPECT_FALSE(has(offered(projects), "Task"));
}

// ---- Storing ----

TEST_P(Tasks, EveryTaskColumnIsReadBackAsItWasWritten)
{
    const ItemPointer list = taskList("List");
    ItemPointer made = make(ItemKind::task, "Full", list->ID);
    fill(asTask(made));
    made->save();
    // Taken after the save, so it also holds whatever the save itself may have changed in the
    // object. The reloaded task is compared with this line and not with the values typed in fill.
    const std::string written = fieldsOf(asTask(made));
    EXPECT_EQ(fieldsOf(asTask(reload(made->ID))), written); // the cache keeps the object
    // Read straight from the column: a save and a load that agreed on a wrong column would still
    // pass the comparison of the two objects.
    EXPECT_EQ(columnOf(made->ID, "assigned_to"), "2");

    // Changed and saved again: every column is written on every save, 0 too.
    const ItemPointer stored = reload(made->ID);
    // These members were all nonzero or filled in the row. A save that left out empty or zero
    // values would keep the old ones, and the reload below would bring them back.
    THE_TASK& changed = asTask(stored);
    changed.CUSTOMER_REF = "";
    changed.PRIORITY = 0;
    changed.ESTIMATED_EFFORT = 0;
    changed.COMPLETED = 0;
    changed.TYPE = 0;
    changed.save();
    const ItemPointer again = reload(made->ID);
    EXPECT_EQ(fieldsOf(asTask(again)), fieldsOf(changed));
    EXPECT_EQ(asTask(again).COMPLETED, 0.0) << "day 0 exactly";
    // Both expressions give the date to the minute in one form. In SQLite the first 16 characters
    // of the text are cut out, as in 1899-12-30T00:00; PostgreSQL formats its timestamp to the
    // same shape, with the T quoted as a literal.
    const char* completedText = GetParam() == Engine::sqlite ? "substr(completed, 1, 16)"
                                                             : "to_char(completed, 'YYYY-MM-DD\"T\"HH24:MI')";
    EXPECT_EQ(columnOf(made->ID, completedText), "1899-12-30T00:00") << "stored as 30 December 1899 00:00";
}

// The task is saved full first, so the update really replaces values by null. It leaves
// assigned_to alone, which is why the expected line has six empty texts, six zeros and then 2.
TEST_P(Tasks, NullTaskColumnsReadAsEmptyTextsAndZeros)
{
    const ItemPointer list = taskList("List");
    ItemPointer made = make(ItemKind::task, "Nulls", list->ID);
    fill(asTask(made));
    made->save();
    run("update item_tree set customer_ref = null, module = null, bad_function = null, release = null, "
        "external_remarks = null, internal_remarks = null, priority = null, estimated_effort = null, "
        "actual_effort = null, type = null, status = null, completed = null where id = " +
        std::to_string(made->ID));
    EXPECT_EQ(fieldsOf(asTask(reload(made->ID))), "||||||" + numbersOf(0, 0, 0, 0, 0, 0, 2));
}

// A trigger refuses the task columns' update while the customer reference is
// "refused": the common columns' part of the save must not stay either.
class TaskSave : public Tasks {
protected:
    void SetUp() override
    {
        Tasks::SetUp();
        if (IsSkipped())
            return;
        if (GetParam() == Engine::sqlite) {
            // The trigger watches updates of customer_ref only, so inserting the row passes and
            // the later update fails. In SQLite raise(abort) takes back just the failing
            // statement; what the same transaction did before stays until the save rolls it back.
            run("create trigger refuse_task before update of customer_ref on item_tree "
                "when new.customer_ref = 'refused' begin select raise(abort, 'task refused'); end");
        } else {
            // PostgreSQL needs the body as a function of its own, created before the trigger that
            // names it. The condition is the same as for SQLite, and a null reference does not
            // meet it on either engine.
            run("create function refuse_task() returns trigger language plpgsql as "
                "$$ begin raise exception 'task refused'; end $$");
            run("create trigger refuse_task before update of customer_ref on item_tree for each row "
                "when (new.customer_ref = 'refused') execute function refuse_task()");
        }
    }
};

// The access entries are counted as well as the items, because a new item's entries are rows in
// another table and would be left over if only its own row were taken back.
TEST_P(TaskSave, ARefusedUpdateOfANewTaskLeavesNoRowOfIt)
{
    const ItemPointer list = taskList("List");
    const std::string rows = rowCount();
    const std::string acls = rowCount("i_acls");
    ItemPointer made = make(ItemKind::task, "Refused", list->ID);
    asTask(made).CUSTOMER_REF = "refused";
    EXPECT_NE(outcome([&] { made->save(); }), "ok");
    EXPECT_EQ(made->ID, 0) << "still a new task";
    EXPECT_EQ(rowCount(), rows);
    EXPECT_EQ(rowCount("i_acls"), acls);

    // The same object is saved again with a reference the trigger lets pass. This works only if
    // the failed save put the ID back to 0, so that the task is inserted and not updated in a row
    // that does not exist.
    asTask(made).CUSTOMER_REF = "accepted";
    made->save();
    EXPECT_NE(made->ID, 0);
    EXPECT_EQ(columnOf(made->ID, "customer_ref"), "accepted");
}

TEST_P(TaskSave, ARefusedUpdateOfAStoredTaskLeavesItsRowAsBefore)
{
    const ItemPointer list = taskList("List");
    ItemPointer made = make(ItemKind::task, "Before", list->ID);
    fill(asTask(made));
    made->save();
    // One expression joins common columns with the task column module, so a save kept by half
    // shows whichever half it was. The modification date is in it too, and would betray a write
    // that left the other values alike.
    const std::string columns = "name || '/' || description || '/' || module || '/' || modifiedDate";
    const std::string before = columnOf(made->ID, columns.c_str());

    const ItemPointer stored = reload(made->ID);
    stored->setName("After");
    stored->description = "changed";
    asTask(stored).MODULE = "other";
    asTask(stored).CUSTOMER_REF = "refused";
    EXPECT_NE(outcome([&] { stored->save(); }), "ok");
    EXPECT_EQ(columnOf(made->ID, columns.c_str()), before);
}

// Each case gives bob one access entry, lets him change one member and save, then looks at the
// column. Three changes are allowed by Complete Task as well as by Modify; the others need Modify.
TEST_P(Tasks, ProgressAsksCompleteTaskOrModifyAndEveryOtherTaskColumnModify)
{
    const ItemPointer list = taskList("List");
    const ItemPointer stored = task(list, "Fix", Type::bug, Status::open);
    constexpr int bobId = 2;
    struct Case {
        const char* name;
        // A plain function pointer is enough, since the lambdas below capture nothing and convert
        // to it. A lambda that captures would not compile here.
        void (*change)(THE_TASK&);
        const char* column;
        int bits;             // bob's only entry on the task
        const char* outcome;
    };
    const auto status = [](THE_TASK& t) { t.STATUS = Status::done; };
    const auto completed = [](THE_TASK& t) { t.COMPLETED = 46000; };
    const auto effort = [](THE_TASK& t) { t.ACTUAL_EFFORT = 2.5; };
    const auto module = [](THE_TASK& t) { t.MODULE = "parser"; };
    const auto priority = [](THE_TASK& t) { t.PRIORITY = 7; };
    const Case cases[] = {
        {"status, Complete Task", status, "status", ItemPermission::completeTask, "ok"},
        {"completion, Complete Task", completed, "completed", ItemPermission::completeTask, "ok"},
        {"actual effort, Complete Task", effort, "actual_effort", ItemPermission::completeTask, "ok"},
        {"status, Modify", status, "status", ItemPermission::modify, "ok"},
        {"status, See Contents", status, "status", ItemPermission::seeContents, "ItemError: Permission denied"},
        {"module, Complete Task", module, "module", ItemPermission::completeTask, "ItemError: Permission denied"},
        {"priority, Complete Task", priority, "priority", ItemPermission::completeTask, "ItemError: Permission denied"},
        {"module, Modify", module, "module", ItemPermission::modify, "ok"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The round before ended with bob logged in, so user 1 has to come back before the task is
        // reset and its entries are changed.
        logIn(1);
        asAdministrator([&] {
            const ItemPointer fresh = reload(stored->ID);
            // Each value set here differs from the one its change function sets, for example
            // priority 1 against 7. Otherwise an allowed save would leave the column as it was and
            // fail the last check of the round.
            THE_TASK& reset = asTask(fresh);
            reset.STATUS = Status::open;
            reset.COMPLETED = 0;
            reset.ACTUAL_EFFORT = 0;
            reset.MODULE = "";
            reset.PRIORITY = 1;
            fresh->save();
        });
        // All entries go before the new one is added, so what bob may do on the task follows from
        // c.bits and not from an entry of an earlier round.
        dropAcl(stored->ID);
        addAcl(stored->ID, bobId, c.bits);
        const std::string before = columnOf(stored->ID, c.column);
        releaseLoadedItems();
        logIn(bobId);
        const ItemPointer his = loadItem(stored->ID);
        ASSERT_TRUE(his);
        c.change(asTask(his));
        EXPECT_EQ(outcome([&] { his->save(); }), c.outcome);
        // The column must change exactly when the save succeeds. This catches both a refused save
        // that wrote all the same and a successful one that wrote nothing.
        EXPECT_EQ(columnOf(stored->ID, c.column) != before, std::string(c.outcome) == "ok") << "the column changed";
    }
}

// ---- The task list's grid ----

TEST_P(Tasks, TheInfoTextCountsTheTasksAlwaysInThePlural)
{
    const ItemPointer empty = taskList("Empty");
    const ItemPointer one = taskList("One");
    task(one, "T", Type::bug, Status::open);
    EXPECT_EQ(bytes(reload(empty->ID)->getInfoText()), "0 Tasks");
    EXPECT_EQ(bytes(reload(one->ID)->getInfoText()), "1 Tasks");
}

// The names begin with a, b and c so that the sorted children line up with the rows of expected.
// The first task has known ids, the second has a type and status without a name, and the third
// child is no task.
TEST_P(Tasks, TheCellsShowTheTasksFieldsByTheMapsAndNothingForAnotherKind)
{
    const ItemPointer list = taskList("List");
    task(list, "a-task", Type::bug, Status::inWork, 2, 7, "Kern");
    task(list, "b-unknown", 99, 98, 0, 0, "");
    store(qor_test::testLeafKind, "c-leaf", list->ID);
    const ItemPointer shown = reload(list->ID);
    shown->loadChildren();
    shown->sortChildren();
    ASSERT_EQ(shown->getChildCount(), 3);

    const std::vector<std::vector<std::string>> expected = {
        {"", "a-task", "Bug", "7", "Kern", "bob", "in work"},
        {"", "b-unknown", "", "0", "", "", ""},
        {"", "c-leaf", "", "", "", "", ""},
    };
    for (int child = 0; child < 3; ++child) {
        std::vector<std::string> cells;
        for (int column = 0; column < TaskListColumn::count; ++column) {
            qor_test::RecordingCanvas canvas;
            // The icons expected below follow from this rectangle: the first at its left edge,
            // 100, the second 16 further at 116, both 2 below its top, at 42. The other columns
            // return their text and draw no icon.
            cells.push_back(bytes(shown->drawCell(column, child, canvas, {100, 40, 50, 20})));
            if (column == TaskListColumn::type) {
                const std::vector<qor_test::RecordingCanvas::Icon> icons = {
                    {100, 42, ItemIcon::none},
                    {116, 42, child < 2 ? ItemIcon::task : ItemIcon::none}};
                EXPECT_EQ(canvas.drawn, icons) << "as the item draws its own Type column";
            } else {
                EXPECT_TRUE(canvas.drawn.empty());
            }
        }
        EXPECT_EQ(cells, expected[static_cast<std::size_t>(child)]);
    }
    // Drawing the second row looked the id up in a way that adds it when absent. The new entry has
    // an empty text, hence the empty cell; findElement gives a negative index for an id that is
    // not there.
    EXPECT_TRUE(module->taskTypes.findElement(99) >= 0) << "the unknown type is in the map now";
    EXPECT_TRUE(module->taskStatus.findElement(98) >= 0);
    qor_test::RecordingCanvas canvas;
    // The three children have the indexes 0 to 2, so 3 is the first one past the end and -1 lies
    // before the start. Both must give an empty text and not reach into the list.
    EXPECT_EQ(bytes(shown->drawCell(TaskListColumn::name, 3, canvas, {})), "") << "past the children";
    EXPECT_EQ(bytes(shown->drawCell(TaskListColumn::status, -1, canvas, {})), "");
}

TEST_P(Tasks, TheTaskListHasItsSevenColumnsAndItsOwnFrameAndIcons)
{
    const ItemPointer list = taskList("List");
    // An assertion that ends the test, because the loop below reads seven entries of arrays that
    // carry no length.
    ASSERT_EQ(list->getColumnCount(), 7);
    std::vector<std::string> titles;
    std::vector<int> kinds;
    std::vector<int> widths;
    for (int i = 0; i < 7; ++i) {
        titles.push_back(list->getColumns()[i].title);
        kinds.push_back(list->getColumns()[i].kind);
        widths.push_back(list->getDefaultColumnWidths()[i]);
    }
    EXPECT_EQ(titles, (std::vector<std::string>{"Type", "Name", "Task Type", "Priority", "Module", "Assigned To",
                                                "Status"}));
    // The kinds are written as numbers, so changing a value behind ColumnKind fails here. None may
    // be 0: a descending sort is asked for by the negated kind, and 0 has no negative.
    EXPECT_EQ(kinds, (std::vector<int>{1, 3, 7, 8, 9, 10, 6}));
    EXPECT_EQ(widths, (std::vector<int>{50, 0, 120, 50, 120, 80, 80}));
    EXPECT_EQ(list->getBrowserFrame(), BrowserFrameKind::taskList);
    EXPECT_EQ(list->getBitmap(), ItemIcon::taskList);
    EXPECT_EQ(make(ItemKind::task, "t")->getBitmap(), ItemIcon::task);
}

TEST_P(Tasks, TasksCompareByTheirFieldsAndTiesByTheDisplayName)
{
    run("insert into i_task_status ( id, task_status, completed ) values ( 40, 'Blocked', 0 )");
    run("insert into i_task_types ( id, task_type ) values ( 3, 'bug' )");
    // The comparison goes by the names in the module's maps, so these are loaded again after the
    // inserts. Without that status 40 and type 3 would have no name to sort by.
    module->loadTaskTypes(nullptr);
    module->loadTaskStatus(nullptr);
    const ItemPointer list = taskList("List");
    // Not stored: the order needs the objects alone.
    const auto at = [&](const char* name, int type, int status, int priority, const char* module) {
        // Inside this lambda module is the text parameter, which hides the fixture's member of the
        // same name.
        ItemPointer item = make(ItemKind::task, name, list->ID);
        THE_TASK& made = asTask(item);
        made.TYPE = type;
        made.STATUS = status;
        made.PRIORITY = priority;
        made.MODULE = module;
        return item;
    };
    const ItemPointer leaf = store(qor_test::testLeafKind, "Leaf", list->ID);
    const struct {
        const char* name;
        ItemPointer a;
        ItemPointer b;
        // A positive kind sorts ascending, the negated kind descending. The reversal covers the
        // tie as well: with equal statuses 'b' comes after 'a' ascending and before it descending.
        int column;
        int sign;
    } cases[] = {
        {"status names without case: 'Blocked' before 'open'", at("x", 1, 40, 1, ""), at("a", 1, 10, 1, ""),
         ColumnKind::status, -1},
        {"status descending", at("x", 1, 40, 1, ""), at("a", 1, 10, 1, ""), -ColumnKind::status, 1},
        {"status tie: by display name", at("b", 1, 10, 1, ""), at("a", 1, 10, 1, ""), ColumnKind::status, 1},
        {"status tie descending: by display name, reversed", at("b", 1, 10, 1, ""), at("a", 1, 10, 1, ""),
         -ColumnKind::status, -1},
        {"type names byte-wise without case: 'bug' ties 'Bug'", at("b", 3, 10, 1, ""), at("a", 1, 10, 1, ""),
         ColumnKind::taskType, 1},
        {"type 'Bug' before 'Feature'", at("z", 1, 10, 1, ""), at("a", 2, 10, 1, ""), ColumnKind::taskType, -1},
        {"module without case", at("z", 1, 10, 1, "alpha"), at("a", 1, 10, 1, "Beta"), ColumnKind::module, -1},
        {"priority 1 before 9", at("z", 1, 10, 1, ""), at("a", 1, 10, 9, ""), ColumnKind::priority, -1},
        {"priority descending", at("z", 1, 10, 1, ""), at("a", 1, 10, 9, ""), -ColumnKind::priority, 1},
        {"priority tie: by name", at("a", 1, 10, 5, ""), at("b", 1, 10, 5, ""), ColumnKind::priority, -1},
        {"another column: the item's order (name)", at("b", 1, 10, 1, ""), at("a", 2, 40, 9, "x"),
         ColumnKind::name, 1},
        {"a task beside a non-task by status: the item's order by name", at("A", 1, 40, 1, ""), leaf,
         ColumnKind::status, -1},
        {"a non-task and a task by type: containers first, then kind names", leaf, at("Z", 1, 10, 1, ""),
         ColumnKind::type, 1},
    };
    // Only the sign of a comparison counts, not its size, so the results are brought down to -1, 0
    // or 1 first.
    const auto signOf = [](int value) { return value < 0 ? -1 : (value > 0 ? 1 : 0); };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(signOf(compareTasks(*c.a, *c.b, c.column)), c.sign);
        // Swapping the two items must turn the sign round. A sort needs this, as its result would
        // otherwise depend on the order in which it happens to meet the items.
        EXPECT_EQ(signOf(compareTasks(*c.b, *c.a, c.column)), -c.sign);
        // As soon as one of the two is not a task, the result must be that of the general item
        // order for the same column.
        if (!dynamic_cast<THE_TASK*>(c.a.get()) || !dynamic_cast<THE_TASK*>(c.b.get())) {
            EXPECT_EQ(signOf(compareTasks(*c.a, *c.b, c.column)), signOf(THE_ITEM::compareChildren(*c.a, *c.b, c.column)));
        }
    }
}

TEST_P(Tasks, SortingAListLoadsItsChildrenAndOrdersThemByTheSortColumn)
{
    const ItemPointer list = taskList("List");
    task(list, "b", Type::bug, Status::done, 0, 2);
    task(list, "a", Type::bug, Status::open, 0, 9);
    task(list, "c", Type::bug, Status::open, 0, 2);
    const ItemPointer shown = reload(list->ID);
    const auto names = [&] {
        std::string order;
        for (uint32_t i = 0; i < shown->children.size(); ++i)
            order += bytes(shown->children[i]->NAME);
        return order;
    };
    // Priorities are b 2, a 9 and c 2: b and c tie and go by name, then a follows, giving "bca".
    // By status descending, 'open' comes before 'done', and the tie of a and c is reversed, giving
    // "cab".
    shown->sortColumn = ColumnKind::priority;
    shown->sortChildren();
    EXPECT_TRUE(shown->childrenLoaded);
    EXPECT_EQ(names(), "bca");
    shown->sortColumn = -ColumnKind::status;
    shown->sortChildren();
    EXPECT_EQ(names(), "cab");
}

// ---- The XML export ----

TEST_P(Tasks, AFullTaskExportsItsAttributesAndRemarksInTheirOrder)
{
    const ItemPointer list = taskList("List");
    ItemPointer made = make(ItemKind::task, "Full", list->ID);
    THE_TASK& full = asTask(made);
    fill(full);
    // Plain texts replace those of fill that lie outside Windows-1252, and the completion loses
    // its milliseconds, so that the expected line can be written out in full.
    full.MODULE = "Kern";
    full.CUSTOMER_REF = "K-7";
    full.EXTERNAL_REMARKS = "extern";
    full.ESTIMATED_EFFORT = 2;
    full.ACTUAL_EFFORT = 1.5;
    full.COMPLETED = itemDateOf({2024, 3, 31, 14, 5, 6, 0});
    made->save();
    // Set after the save and not stored, because the export takes the dates from the object. The
    // creation date has a time and is written with it; the modification date is midnight and is
    // written as the day alone.
    made->createdDate = itemDateOf({2024, 5, 1, 8, 5, 9, 0});
    made->modifiedDate = itemDateOf({2024, 5, 2, 0, 0, 0, 0});
    EXPECT_EQ(qor_test::describe(made->toXml(0, 0).get()),
              "Task{ID=" + std::to_string(made->ID) +
                  ",name=Full,created=01/05/2024 08:05:09,modified=02/05/2024,reminder=0,customerRef=K-7,module=Kern,"
                  "badFunction=saveAll(),release=2.1,status=done,type=Feature,priority=3,estEffort=2.00,"
                  "actEffort=1.50,assignedTo=bob,completed=31/03/2024 14:05:06}"
                  "(description([]),externalRemarks(\"extern\"),internalRemarks(\"intern\"))");
}

TEST_P(Tasks, AnEmptyTaskExportsZerosAndDayZero)
{
    const ItemPointer list = taskList("List");
    ItemPointer made = make(ItemKind::task, "Empty", list->ID);
    asTask(made).TYPE = 77; // no such type
    made->save();
    // Unlike the full task, whose effort of 2 is written as 2.00, an effort of zero comes out as a
    // bare 0. The unknown type 77 gives an empty text, and completion 0 is midnight of 30 December
    // 1899, so no time follows.
    const std::unique_ptr<qor::xml::Element> element = reload(made->ID)->toXml(0, 0);
    const struct {
        const char* attribute;
        const char* value;
    } cases[] = {
        {"estEffort", "0"}, {"actEffort", "0"},   {"priority", "0"},
        {"type", ""},       {"status", ""},       {"assignedTo", ""},
        {"completed", "30/12/1899"}, {"customerRef", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(bytes(element->getAttribute(c.attribute)), c.value) << c.attribute;
}

TEST_P(Tasks, ARemarkWithMarkupReadsBackExactlyWithXmllint)
{
    const ItemPointer list = taskList("List");
    ItemPointer made = make(ItemKind::task, "Markup", list->ID);
    // The text holds both characters that XML text must escape and the sequence ]]>, which may not
    // stand in text as it is and would end a CDATA section early.
    asTask(made).EXTERNAL_REMARKS = "<&]]>";
    asTask(made).INTERNAL_REMARKS = tagged("a < b & \xce\xa9", STRING::utf8CharSet);
    made->save();
    const STRING written = reload(made->ID)->toXml(0, 0)->generateWithHeader(STRING(), STRING());

    qor_test::TempFolder folder;
    const qor_test::Reading reading = qor_test::readWithXmllint(folder, bytes(written));
    ASSERT_EQ(reading.status, 0) << reading.errors << "\n" << bytes(written);
    // The search is in what xmllint writes after parsing, so it proves which text a reader gets,
    // whichever way the export escaped it.
    EXPECT_NE(reading.output.find("<externalRemarks>&lt;&amp;]]&gt;</externalRemarks>"), std::string::npos)
        << reading.output;
    EXPECT_NE(reading.output.find("<internalRemarks>a &lt; b &amp; \xce\xa9</internalRemarks>"), std::string::npos)
        << reading.output;
}

// ---- Copying and making tasks ----

TEST_P(Tasks, ACopyTakesEveryMemberAndATrashedSourcesOldName)
{
    const ItemPointer list = taskList("List");
    const ItemPointer target = taskList("Target");
    ItemPointer source = make(ItemKind::task, "Original.txt", list->ID);
    fill(asTask(source));
    source->description = "what to do";
    source->save();
    // Deleting moves the name to OLD_NAME, so the copy has to take it from there. An empty name
    // passed to createCopy asks for the source's own name; a given one, as in "Renamed", wins over
    // it.
    source->deleteItem();
    ASSERT_EQ(bytes(source->OLD_NAME), "Original.txt");

    const FACTORY_BASE* factory = findFactory(ItemKind::task);
    const ItemPointer copy = factory->createCopy(target.get(), *source, STRING());
    ASSERT_TRUE(copy);
    const ItemPointer loaded = reload(copy->ID);
    EXPECT_EQ(bytes(loaded->NAME), "Original.txt");
    EXPECT_EQ(bytes(loaded->extension), ".txt");
    EXPECT_EQ(bytes(loaded->description), "what to do");
    EXPECT_EQ(loaded->PARENTID, target->ID);
    EXPECT_EQ(loaded->COPYID, source->ID);
    EXPECT_EQ(fieldsOf(asTask(loaded)), fieldsOf(asTask(source)));

    const ItemPointer named = factory->createCopy(target.get(), *source, "Renamed");
    ASSERT_TRUE(named);
    EXPECT_EQ(columnOf(named->ID, "name"), "Renamed");

    const std::string rows = rowCount();
    // A source of another kind gives a null pointer, and the row count shows that nothing was
    // stored before the refusal.
    EXPECT_FALSE(factory->createCopy(target.get(), *list, STRING())) << "a task list is no task";
    EXPECT_EQ(rowCount(), rows);
}

TEST_P(Tasks, ATaskMadeWithoutTheEditorTakesTheDefaultTypeAndStatus)
{
    // Two types and two statuses marked: the last in the table's order wins.
    run("update i_task_types set default_type = 1");
    run("update i_task_status set default_status = 1 where id in ( 10, 20 )");
    module->defaultTaskType = 0; // as at a start whose tables were empty
    module->defaultTaskStatus = 0;
    const ItemPointer list = taskList("List");
    ItemPointer item = createItemOfType(ItemKind::task, 0);
    ASSERT_TRUE(item);
    item->setName("Step 3 failed");
    item->description = "expected 1, got 2";
    item->setParent(list.get(), false);
    // Types are taken by name and statuses by ID. Every type is marked, and 'Feature' comes after
    // 'Bug'; of the statuses 10 and 20 the latter is the last marked one.
    asTask(item).takeDefaultTypeAndStatus();
    asTask(item).PRIORITY = 1;
    item->save();
    EXPECT_EQ(columnOf(item->ID, "type"), std::to_string(Type::feature)) << "'Feature' after 'Bug' by name";
    EXPECT_EQ(columnOf(item->ID, "status"), std::to_string(Status::inWork));

    run("update i_task_types set default_type = 0");
    run("update i_task_status set default_status = 0");
    // The marks in the tables and the defaults held in the module are both cleared, so that
    // nothing from the first half can decide the second. The task is not saved again; only its
    // members are checked.
    module->defaultTaskType = 0;
    module->defaultTaskStatus = 0;
    asTask(item).takeDefaultTypeAndStatus();
    EXPECT_EQ(asTask(item).TYPE, Type::bug) << "none marked: the first by name";
    EXPECT_EQ(asTask(item).STATUS, Status::open) << "none marked: the first by ID";
}

TEST_P(Tasks, TheEditorsValuesMakeTheTaskWithTheEffortsReadAsC)
{
    const ItemPointer list = taskList("List");
    ScriptedTaskEditor editor;
    editor.values.name = "Crash.log";
    editor.values.description = "it crashes";
    editor.values.customerRef = "R1";
    editor.values.module = "Kern";
    editor.values.badFunction = "run";
    editor.values.release = "3.0";
    editor.values.externalRemarks = "ext";
    editor.values.internalRemarks = "int";
    editor.values.priority = 4;
    editor.values.typeId = Type::bug;
    editor.values.statusId = Status::open;
    editor.values.assignedTo = 1;
    editor.values.completionDate = itemDateOf({2024, 1, 2, 3, 4, 5, 0});
    // The number is read as far as it goes: leading blanks are skipped and reading stops at the
    // first character that does not fit. So "  2.25h" gives 2.25, "1,5" gives 1 at the comma, and
    // "abc" or an empty text gives 0.
    const struct {
        const char* typed;
        double read;
    } efforts[] = {
        {"1.5", 1.5}, {"  2.25h", 2.25}, {"1,5", 1}, {"abc", 0}, {"", 0}, {"-0.5", -0.5}, {"1e2", 100},
    };
    for (const auto& e : efforts) {
        SCOPED_TRACE(e.typed);
        // The index is the distance of the element from the start of the array, which works only
        // because e is a reference. It gives each task a name of its own, from "0-Crash.log" on,
        // with the same extension.
        editor.values.name = qor::formatNumber(static_cast<int>(&e - efforts)) + "-Crash.log";
        editor.values.estimatedEffort = e.typed;
        editor.values.actualEffort = e.typed;
        const ItemPointer made = findFactory(ItemKind::task)->createWithDialog(list.get());
        ASSERT_TRUE(made);
        ASSERT_NE(made->ID, 0);
        const ItemPointer stored = reload(made->ID);
        const THE_TASK& loaded = asTask(stored);
        // Exact comparison is right here, since each expected value, such as 2.25 or -0.5, is
        // represented in binary without rounding.
        EXPECT_EQ(loaded.ESTIMATED_EFFORT, e.read);
        EXPECT_EQ(loaded.ACTUAL_EFFORT, e.read);
        EXPECT_EQ(bytes(loaded.NAME), bytes(editor.values.name));
        EXPECT_EQ(bytes(loaded.extension), ".log");
        EXPECT_EQ(loaded.PARENTID, list->ID);
        EXPECT_EQ(fieldsOf(loaded), "R1|Kern|run|3.0|ext|int|" + numbersOf(4, e.read, e.read, Type::bug, Status::open,
                                                                        editor.values.completionDate, 1));
    }
}

TEST_P(Tasks, OpeningATaskStoresWhatTheEditorConfirmedAndNothingElse)
{
    const ItemPointer list = taskList("List");
    const ItemPointer made = task(list, "Open me", Type::bug, Status::open, 1, 2, "Kern");
    const std::string row = fieldsOf(asTask(made));
    const std::string modified = columnOf(made->ID, "modifiedDate");

    made->open(); // no editor: nothing shows, nothing changes
    EXPECT_EQ(fieldsOf(asTask(made)), row);

    ScriptedTaskEditor editor;
    // The function receives the values the editor was opened with and replaces four of them.
    // Module, priority and type are left alone and must come through the save unchanged.
    editor.change = [](TaskEditorValues& values) {
        values.name = "Opened";
        values.statusId = Status::done;
        values.actualEffort = "3.5";
        values.assignedTo = 2;
    };
    editor.answerOk = false;
    made->open();
    // One entry only: the first open ran before this editor existed, and the cancelled one still
    // counts as shown.
    EXPECT_EQ(editor.edited, std::vector<int>{made->ID});
    EXPECT_EQ(fieldsOf(asTask(made)), row) << "Cancel changes nothing";
    EXPECT_EQ(bytes(made->NAME), "Open me");
    // An unchanged modification date shows that Cancel did not even save the same values again.
    EXPECT_EQ(columnOf(made->ID, "modifiedDate"), modified);

    editor.answerOk = true;
    made->open();
    const ItemPointer stored = reload(made->ID);
    EXPECT_EQ(bytes(stored->NAME), "Opened");
    EXPECT_EQ(fieldsOf(asTask(stored)), "|Kern|||||" + numbersOf(2, 0, 3.5, Type::bug, Status::done, 0, 2))
        << "what the editor showed and the user left stays";
}

INSTANTIATE_TEST_SUITE_P(Engines, Tasks, ::testing::Values(Engine::sqlite, Engine::postgres), qor_test::engineName);
// The parameterised tests of a derived fixture form a suite of their own, so the line above does
// not cover them and they would not run without this one.
INSTANTIATE_TEST_SUITE_P(Engines, TaskSave, ::testing::Values(Engine::sqlite, Engine::postgres), qor_test::engineName);

// The program runs in the user's locale (Qt sets it at start-up); a German one reads
// "1,5" as one and a half where the C library's strtod in the "C" locale reads 1.
TEST(TaskEfforts, AreReadAsTheCLocaleReadsThemWhateverTheProgramsLocale)
{
    const GermanLocale locale;
    ASSERT_TRUE(locale.made) << "localedef needs the locale sources (Debian package locales)";
    // Copied into a string, because the pointer setlocale returns may be overwritten by the next
    // call, and the old name is needed for the restore.
    const std::string before = std::setlocale(LC_NUMERIC, nullptr);
    ASSERT_NE(std::setlocale(LC_NUMERIC, "de_DE.UTF-8"), nullptr);
    // A control reading with plain strtod: it must give 1.5, or the German locale was not in force
    // and the readings below would prove nothing.
    const double german = std::strtod("1,5", nullptr);
    const struct {
        const char* typed;
        double read;
    } cases[] = {{"1,5", 1}, {"1.5", 1.5}, {" 0.25", 0.25}, {"2,75h", 2}};
    // The results are collected first and compared after the old locale is back, so that no
    // expectation runs, or returns early, with the German one set.
    std::vector<double> read;
    for (const auto& c : cases)
        read.push_back(THE_TASK::readEffort(c.typed));
    std::setlocale(LC_NUMERIC, before.c_str());
    EXPECT_EQ(german, 1.5) << "the locale made reads a decimal comma";
    for (std::size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(read[i], cases[i].read) << cases[i].typed;
}

} // namespace
