// The test kinds on both engines: where test folders, steps, protocols and protocol
// steps may lie and that protocols are never offered, the test lists' columns, Status
// cells and Status order, every column stored and read back, saves that store all or
// nothing, steps numbered after what the folder holds, the copy of a test folder, the
// preparation of a protocol (what it copies, its name, one transaction, a name taken),
// and the opening of a protocol at its first untested step.

#include <gtest/gtest.h>

#include <QLocale>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "Source/Ledra/repository/items/item_canvas.h"
#include "Source/Ledra/repository/items/item_columns.h"
#include "Source/Ledra/repository/items/item_dates.h"
#include "Source/Ledra/repository/items/item_factory.h"
#include "Source/Ledra/repository/items/virtual_root.h"
#include "Source/Ledra/repository/folders/folder.h"
#include "Source/Ledra/tasks/test_factories.h"
#include "Source/Ledra/tasks/test_folder.h"
#include "Source/Ledra/tasks/test_preparation.h"
#include "Source/Ledra/tasks/test_protocol.h"
#include "tests/Source/Ledra/tasks/task_test_support.h"
#include "tests/support/recording_canvas.h"
#include "tests/support/service_guards.h"
#include "tests/support/typed_create_dialog.h"

namespace {

using namespace task_test;
using qor::STRING;
using qor_test::bytes;
using qor_test::Engine;
using qor_test::outcome;

// Exercises the test kinds once per database engine, on rows stored below Projects and the folder
// "Plan". A test usually changes items through their objects or by plain SQL, then looks at the
// result through reload, which empties the item cache first, or through a query on the table. What
// is compared is thus what was stored, not what an object still holds in memory. The default
// locale is state of the whole process: SetUp sets it, and TearDown must put it back for the tests
// that run afterwards.
class TestKinds : public TestPlanRows {
protected:
    // The base SetUp has to run first, since it stores the task tables' rows, Projects and the
    // plan that the helpers and tests use.
    void SetUp() override
    {
        TestPlanRows::SetUp();
        // A skip in the base only returns from the base's SetUp, so it has to be asked for again
        // here. Going on would use items that were not made.
        if (IsSkipped())
            return;
        // Date texts follow the default locale, so it is fixed here; otherwise the result of
        // itemDateText would vary with the machine. A test that needs another locale sets it
        // itself and relies on TearDown.
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedKingdom));
    }
    // GoogleTest calls this after a skipped SetUp too. That does no harm, because systemLocale was
    // filled when the fixture was constructed and not in SetUp.
    void TearDown() override
    {
        QLocale::setDefault(systemLocale);
        TestPlanRows::TearDown();
    }

    // A stored protocol below the parent with that status.
    static ItemPointer protocol(const ItemPointer& parent, const char* name, int status)
    {
        // The status is set before the only save, so the row and its status are stored together.
        // Afterwards the item has its id, which callers use as the parent of protocol steps or in
        // SQL.
        ItemPointer item = make(ItemKind::testProtocol, name, parent->ID);
        asProtocol(item).TEST_STATUS = status;
        item->save();
        return item;
    }
    // The names of the loaded children in their order.
    static std::string names(const ItemPointer& list)
    {
        // Reads only the children in memory and loads none. The caller has to call loadChildren or
        // sortChildren first, or fill the list itself; an item whose children are not loaded gives
        // an empty text.
        std::string order;
        for (uint32_t i = 0; i < list->children.size(); ++i)
            order += (order.empty() ? "" : ",") + bytes(list->children[i]->getDisplayName());
        return order;
    }
    // The rows below the item as "name:ordering:assigned:copyid" in ORDERING and name order.
    std::string rowsBelow(int parent) const
    {
        // Asks the table directly, so the result is independent of loaded items and of their sort
        // column. The name settles the order of rows with the same ORDERING, which the engines
        // could otherwise return in different orders. A step "a" at place 1, for user 3 and copied
        // from item 17, reads "a:1:3:17".
        QSqlQuery query(connection());
        EXPECT_TRUE(query.exec(QStringLiteral("select name, ordering, assigned_to, copyid from item_tree "
                                              "where parentId = %1 order by ordering, name")
                                   .arg(parent)));
        std::string rows;
        while (query.next())
            rows += (rows.empty() ? "" : ",") + query.value(0).toString().toStdString() + ":" +
                    query.value(1).toString().toStdString() + ":" + query.value(2).toString().toStdString() + ":" +
                    query.value(3).toString().toStdString();
        return rows;
    }

    // A QLocale made without arguments takes the default locale of that moment. As a member it is
    // made before SetUp runs, and so it keeps the setting from before the test.
    QLocale systemLocale;
};

// ---- Kinds ----

TEST_P(TestKinds, EachKindGoesOnlyWhereItBelongs)
{
    // The parents are real items of each kind, some stored and some only made in memory. The four
    // flags of a case answer one factory each. A test folder accepts test folders, steps and
    // protocols, but not protocol steps, which go below a protocol alone. A missing parent is
    // refused by all four factories.
    const ItemPointer list = taskList("List");
    const ItemPointer nested = store(ItemKind::testFolder, "Nested", plan->ID);
    const ItemPointer aStep = step(plan, "S", 1);
    const ItemPointer aProtocol = protocol(plan, "P", 0);
    const ItemPointer root = createItemOfType(ItemKind::virtualRoot, 0);
    const struct {
        const char* name;
        ItemPointer parent;
        bool testFolder, testStep, testProtocol, protocolStep;
    } cases[] = {
        {"a folder", projects, true, false, true, false},
        {"the company volume", getCompanyVolume(), true, false, true, false},
        {"a personal folder", getPersonalRoot(ItemKind::personalFolder), true, false, true, false},
        {"a sync folder, derived from the folder", make(ItemKind::syncFolder, "S", projects->ID), true, false, true,
         false},
        {"a test folder", plan, true, true, true, false},
        {"a nested test folder", nested, true, true, true, false},
        {"a task list", list, false, false, false, false},
        {"a template folder", make(ItemKind::publicTemplateFolder, "T"), false, false, false, false},
        {"a protocol", aProtocol, false, false, false, true},
        {"a test step", aStep, false, false, false, false},
        {"the virtual root", root, false, false, false, false},
        {"none", nullptr, false, false, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(findFactory(ItemKind::testFolder)->acceptsParent(c.parent.get()), c.testFolder);
        EXPECT_EQ(findFactory(ItemKind::testStep)->acceptsParent(c.parent.get()), c.testStep);
        EXPECT_EQ(findFactory(ItemKind::testProtocol)->acceptsParent(c.parent.get()), c.testProtocol);
        EXPECT_EQ(findFactory(ItemKind::testProtocolStep)->acceptsParent(c.parent.get()), c.protocolStep);
    }
}

TEST_P(TestKinds, AddItemOffersTheTestFolderAndTheStepOnlyWithItsEditorAndNeverAProtocol)
{
    // Answers the create dialog with this name and description as long as it lives, which is why
    // the folder made below is called "Release 2". It has to be declared before the first
    // createWithDialog.
    const qor_test::TypedCreateDialog dialogs("Release 2", "all of it");
    // Collects the kinds in the order in which the parent offers them. Comparing the whole vector,
    // as for the plan, also shows that nothing else is offered; has only looks for one kind among
    // possibly many.
    const auto offered = [](const ItemPointer& parent) {
        FactoryList list;
        parent->getCreatableFactories(list);
        std::vector<int> kinds;
        for (uint32_t i = 0; i < list.size(); ++i)
            kinds.push_back(list[i]->getItemType());
        return kinds;
    };
    const auto has = [](const std::vector<int>& kinds, int kind) {
        return std::find(kinds.begin(), kinds.end(), kind) != kinds.end();
    };
    EXPECT_TRUE(has(offered(projects), ItemKind::testFolder));
    EXPECT_EQ(offered(plan), std::vector<int>{ItemKind::testFolder}) << "no step editor installed";
    const ItemPointer made = findFactory(ItemKind::testFolder)->createWithDialog(plan.get());
    ASSERT_TRUE(made);
    // The coalesce to -1 tells a stored 0 from a null: the expected 0 at the end means that the
    // new folder's task list was written as zero. 22 is the item type of a test folder.
    EXPECT_EQ(columnOf(made->ID, "name") + "|" + columnOf(made->ID, "description") + "|" +
                  columnOf(made->ID, "item_type") + "|" + columnOf(made->ID, "coalesce(task_list, -1)"),
              "Release 2|all of it|22|0");

    // Without the editor the step kind makes an object and stores nothing.
    const std::string rows = rowCount();
    // An ID of 0 marks an item that has no row yet. The unchanged row count shows in addition that
    // nothing was stored under another id.
    const ItemPointer unsaved = findFactory(ItemKind::testStep)->createWithDialog(plan.get());
    ASSERT_TRUE(unsaved);
    EXPECT_EQ(unsaved->ID, 0);
    EXPECT_EQ(rowCount(), rows);

    for (const ItemPointer& parent : {projects, plan, protocol(plan, "P", 0)}) {
        EXPECT_FALSE(has(offered(parent), ItemKind::testProtocol));
        EXPECT_FALSE(has(offered(parent), ItemKind::testProtocolStep));
    }
    // The plan would be accepted as the parent of a protocol, as the placement test shows, so the
    // null result here comes from the kind having no creation by dialog and not from a wrong
    // place.
    EXPECT_FALSE(findFactory(ItemKind::testProtocol)->createWithDialog(plan.get()));
    EXPECT_FALSE(findFactory(ItemKind::testProtocolStep)->createWithDialog(plan.get()));
}

// ---- The test lists ----

TEST_P(TestKinds, TheTestListsHaveTheirSixColumnsAndTheirIcons)
{
    for (const ItemPointer& list : {plan, protocol(projects, "P", 0)}) {
        // An ASSERT, because the loop reads six entries from the column and width arrays; with
        // fewer columns it would read past their end.
        ASSERT_EQ(list->getColumnCount(), 6);
        std::vector<std::string> titles;
        std::vector<int> kinds;
        std::vector<int> widths;
        for (int i = 0; i < 6; ++i) {
            titles.push_back(list->getColumns()[i].title);
            kinds.push_back(list->getColumns()[i].kind);
            widths.push_back(list->getDefaultColumnWidths()[i]);
        }
        EXPECT_EQ(titles, (std::vector<std::string>{"Order", "Type", "Name", "Modified", "Assigned To", "Status"}));
        EXPECT_EQ(kinds, (std::vector<int>{2, 1, 3, 5, 10, 6}));
        EXPECT_EQ(widths, (std::vector<int>{50, 50, 0, 120, 120, 80}));
        EXPECT_EQ(list->getBrowserFrame(), BrowserFrameKind::items);
    }
    EXPECT_EQ(plan->getBitmap(), ItemIcon::testFolder);
    EXPECT_EQ(make(ItemKind::testStep, "s")->getBitmap(), ItemIcon::task);
    EXPECT_EQ(make(ItemKind::testProtocol, "p")->getBitmap(), ItemIcon::testProtocol);
    EXPECT_EQ(make(ItemKind::testProtocolStep, "s")->getBitmap(), ItemIcon::task);
}

TEST_P(TestKinds, TheStatusCellShowsTheWordOfAChildProtocolsStatusOnly)
{
    // The statuses are texts put into an SQL update, because null cannot be set through the
    // object's number. The sign decides the word: -7 and -1 give "failed", 1 and 5 give "success",
    // and 0 and null give "untested".
    const struct {
        const char* name;
        const char* status; // as stored
        const char* cell;
    } protocols[] = {
        {"p1", "-7", "failed"}, {"p2", "-1", "failed"},  {"p3", "0", "untested"},
        {"p4", "null", "untested"}, {"p5", "1", "success"}, {"p6", "5", "success"},
    };
    for (const auto& p : protocols) {
        const ItemPointer made = protocol(plan, p.name, 0);
        run(std::string("update item_tree set test_status = ") + p.status + " where id = " + std::to_string(made->ID));
    }
    const ItemPointer aStep = step(plan, "s1", 4, "", 2);
    // The step gets a failed status in its row, so that an empty cell further down proves that the
    // kind of the child decides and not merely the value in the column.
    run("update item_tree set test_status = -1 where id = " + std::to_string(aStep->ID)); // not a protocol
    store(ItemKind::testFolder, "t-nested", plan->ID);
    const ItemPointer shown = reload(plan->ID);
    shown->loadChildren();
    // The cells below are asked for by child index, so the order must hold before they are read: 0
    // to 5 are the protocols in the order of the table above, 6 is the step and 7 the nested
    // folder.
    ASSERT_EQ(names(shown), "p1,p2,p3,p4,p5,p6,s1,t-nested");
    qor_test::RecordingCanvas canvas;
    for (int child = 0; child < 6; ++child)
        EXPECT_EQ(bytes(shown->drawCell(TestListColumn::status, child, canvas, {})), protocols[child].cell)
            << protocols[child].name;
    EXPECT_EQ(bytes(shown->drawCell(TestListColumn::status, 6, canvas, {})), "") << "a step";
    EXPECT_EQ(bytes(shown->drawCell(TestListColumn::status, 7, canvas, {})), "") << "a test folder";
    EXPECT_EQ(bytes(shown->drawCell(TestListColumn::status, 8, canvas, {})), "") << "past the children";
    EXPECT_EQ(bytes(shown->drawCell(TestListColumn::order, -1, canvas, {})), "");
    // Has to stand before the Type cell is drawn: up to here the cells only returned text, while
    // the Type cell draws icons into the same canvas.
    EXPECT_TRUE(canvas.drawn.empty());

    // The other columns of the step, as the item draws its own.
    EXPECT_EQ(bytes(shown->drawCell(TestListColumn::order, 6, canvas, {})), "4");
    EXPECT_EQ(bytes(shown->drawCell(TestListColumn::name, 6, canvas, {})), "s1");
    EXPECT_EQ(bytes(shown->drawCell(TestListColumn::modified, 6, canvas, {})),
              bytes(itemDateText(shown->children[6]->modifiedDate)));
    EXPECT_EQ(bytes(shown->drawCell(TestListColumn::assignedTo, 6, canvas, {})), "bob");
    EXPECT_EQ(bytes(shown->drawCell(TestListColumn::assignedTo, 0, canvas, {})), "") << "nobody";
    // The Type cell returns no text and draws two icons side by side. In the cell at x 100, y 40,
    // 50 wide and 20 high, they lie at x 100 and 116, 16 apart. Their y of 42 is what centring a
    // height of 16 in the cell gives: 40 + (20 - 16) / 2.
    EXPECT_EQ(bytes(shown->drawCell(TestListColumn::type, 6, canvas, {100, 40, 50, 20})), "");
    EXPECT_EQ(canvas.drawn, (std::vector<qor_test::RecordingCanvas::Icon>{{100, 42, ItemIcon::none},
                                                                          {116, 42, ItemIcon::task}}));
}

TEST_P(TestKinds, TheStatusOrderPutsFailedFirstAndSuccessfulLastAndReversesDescending)
{
    // The names are chosen against the statuses. "b-ok" has 1 and "a-ok" has 3, so b before a
    // shows that the number itself orders the rows, not just its word or the name. The step and
    // the folder count as 0, level with "m-untested", and these three then follow by name.
    protocol(plan, "b-ok", 1);
    protocol(plan, "a-ok", 3);
    protocol(plan, "z-failed", -1);
    protocol(plan, "c-failed", -9);
    protocol(plan, "m-untested", 0);
    step(plan, "d-step", 1);
    store(ItemKind::testFolder, "e-folder", plan->ID);
    // The freshly read folder has no children in memory yet; sortChildren has to load them itself,
    // which the check of childrenLoaded confirms.
    const ItemPointer shown = reload(plan->ID);
    shown->sortColumn = ColumnKind::status;
    shown->sortChildren();
    EXPECT_TRUE(shown->childrenLoaded);
    EXPECT_EQ(names(shown), "c-failed,z-failed,d-step,e-folder,m-untested,b-ok,a-ok");
    // A negative column kind means descending. The result is the exact reverse, so the names
    // within equal statuses turn round as well: m, e, d instead of d, e, m.
    shown->sortColumn = -ColumnKind::status;
    shown->sortChildren();
    EXPECT_EQ(names(shown), "a-ok,b-ok,m-untested,e-folder,d-step,z-failed,c-failed");

    // In a protocol its steps' statuses order it the same way.
    const ItemPointer trial = protocol(projects, "Run", 0);
    // By name these steps would be w, x, y and by creation x, y, w. The expected y, w, x therefore
    // can only come from the statuses -1, 0 and 1.
    for (const auto& [name, status] : {std::pair{"x", 1}, std::pair{"y", -1}, std::pair{"w", 0}}) {
        ItemPointer item = make(ItemKind::testProtocolStep, name, trial->ID);
        asProtocolStep(item).TEST_STATUS = status;
        item->save();
    }
    const ItemPointer runShown = reload(trial->ID);
    runShown->sortColumn = ColumnKind::status;
    runShown->sortChildren();
    EXPECT_EQ(names(runShown), "y,w,x");
    qor_test::RecordingCanvas canvas;
    EXPECT_EQ(bytes(runShown->drawCell(TestListColumn::status, 0, canvas, {})), "failed");
    EXPECT_EQ(bytes(runShown->drawCell(TestListColumn::status, 1, canvas, {})), "untested");
}

// ---- Storing ----

TEST_P(TestKinds, EveryTestColumnIsReadBackAsItWasWrittenAndNullsAsZeroOrEmpty)
{
    asFolder(plan).TASK_LIST = 77;
    plan->save();
    const ItemPointer aStep = step(plan, "s", 3, "it works", 2);
    // The protocol gets values other than the defaults in both of its own columns, as does the
    // protocol step below in its three. A column left out by the save or by the load would come
    // back as zero or empty and fail the comparison.
    ItemPointer trial = make(ItemKind::testProtocol, "Run", projects->ID);
    asProtocol(trial).TEST_STATUS = -1;
    asProtocol(trial).TASK_LIST = 9;
    trial->save();
    ItemPointer done = make(ItemKind::testProtocolStep, "Done", trial->ID);
    asProtocolStep(done).EXPECTED_RESULT = "green";
    asProtocolStep(done).ACTUAL_RESULT = "red";
    asProtocolStep(done).TEST_STATUS = 1;
    done->save();

    EXPECT_EQ(asFolder(reload(plan->ID)).TASK_LIST, 77);
    const ItemPointer stepRead = reload(aStep->ID);
    EXPECT_EQ(bytes(asStep(stepRead).EXPECTED_RESULT) + "|" + std::to_string(stepRead->ORDERING) + "|" +
                  std::to_string(stepRead->ASSIGNED_TO),
              "it works|3|2");
    const ItemPointer runRead = reload(trial->ID);
    EXPECT_EQ(asProtocol(runRead).TEST_STATUS, -1);
    EXPECT_EQ(asProtocol(runRead).TASK_LIST, 9);
    const ItemPointer doneRead = reload(done->ID);
    EXPECT_EQ(bytes(asProtocolStep(doneRead).EXPECTED_RESULT) + "|" + bytes(asProtocolStep(doneRead).ACTUAL_RESULT) +
                  "|" + std::to_string(asProtocolStep(doneRead).TEST_STATUS),
              "green|red|1");

    // There is no where clause, so every row loses these values at once and the items stored above
    // can be read again by their ids. Each reload builds a new object, so no value from before the
    // update can remain in it.
    run("update item_tree set task_list = null, expected_result = null, actual_result = null, test_status = null");
    EXPECT_EQ(asFolder(reload(plan->ID)).TASK_LIST, 0);
    EXPECT_EQ(bytes(asStep(reload(aStep->ID)).EXPECTED_RESULT), "");
    EXPECT_EQ(asProtocol(reload(trial->ID)).TEST_STATUS, 0);
    EXPECT_EQ(asProtocol(reload(trial->ID)).TASK_LIST, 0);
    const ItemPointer nulls = reload(done->ID);
    EXPECT_EQ(bytes(asProtocolStep(nulls).EXPECTED_RESULT) + "|" + bytes(asProtocolStep(nulls).ACTUAL_RESULT) + "|" +
                  std::to_string(asProtocolStep(nulls).TEST_STATUS),
              "||0");
}

// Each own column of a test kind asks of a save what PostgreSQL's trigger asks: the
// recorded run (a status, an actual result) Complete Task or Modify, the rest Modify.
// Refused, the save changes no column of the row.
TEST_P(TestKinds, EachOwnColumnAsksTheRightThatPostgresqlsTriggerAsks)
{
    const ItemPointer aStep = step(plan, "s", 1, "before");
    const ItemPointer trial = protocol(projects, "Run", TestStatus::untested);
    const ItemPointer done = make(ItemKind::testProtocolStep, "Done", trial->ID);
    done->save();
    constexpr int bobId = 2;
    using Change = void (*)(THE_ITEM&);
    // Each change writes a value that differs from what the loop resets the columns to: 9 against
    // 0, "after" against "before", "red" against empty. An allowed save must therefore alter its
    // column. The casts are to references and throw if an id in the table is paired with a change
    // for another kind.
    const Change taskList = [](THE_ITEM& i) { dynamic_cast<THE_TEST_FOLDER&>(i).TASK_LIST = 9; };
    const Change expected = [](THE_ITEM& i) { dynamic_cast<THE_TEST_STEP&>(i).EXPECTED_RESULT = "after"; };
    const Change status = [](THE_ITEM& i) { dynamic_cast<THE_TEST_EXEC_FOLDER&>(i).TEST_STATUS = TestStatus::failed; };
    const Change protocolList = [](THE_ITEM& i) { dynamic_cast<THE_TEST_EXEC_FOLDER&>(i).TASK_LIST = 9; };
    const Change stepStatus = [](THE_ITEM& i) { dynamic_cast<THE_TEST_EXEC_STEP&>(i).TEST_STATUS = TestStatus::success; };
    const Change actual = [](THE_ITEM& i) { dynamic_cast<THE_TEST_EXEC_STEP&>(i).ACTUAL_RESULT = "red"; };
    const Change stepExpected = [](THE_ITEM& i) { dynamic_cast<THE_TEST_EXEC_STEP&>(i).EXPECTED_RESULT = "after"; };
    const int complete = ItemPermission::completeTask, modify = ItemPermission::modify;
    // Used with a mask, as in allBut & ~modify, this grants bob every right except those under
    // test. A refusal then shows that no other right can take the place of the missing one.
    const int allBut = ItemPermission::all;
    const std::string refused = "ItemError: Permission denied";
    const struct {
        const char* name;
        int id;
        Change change;
        const char* column;
        int bits; // bob's only entry on the item
        std::string outcome;
    } cases[] = {
        {"test folder's task list, Modify", plan->ID, taskList, "task_list", modify, "ok"},
        {"test folder's task list, all but Modify", plan->ID, taskList, "task_list", allBut & ~modify, refused},
        {"step's expected result, Modify", aStep->ID, expected, "expected_result", modify, "ok"},
        {"step's expected result, all but Modify", aStep->ID, expected, "expected_result", allBut & ~modify, refused},
        {"protocol's status, Complete Task", trial->ID, status, "test_status", complete, "ok"},
        {"protocol's status, Modify", trial->ID, status, "test_status", modify, "ok"},
        {"protocol's status, all but both", trial->ID, status, "test_status", allBut & ~(complete | modify), refused},
        {"protocol's task list, Modify", trial->ID, protocolList, "task_list", modify, "ok"},
        {"protocol's task list, Complete Task", trial->ID, protocolList, "task_list", complete, refused},
        {"protocol step's status, Complete Task", done->ID, stepStatus, "test_status", complete, "ok"},
        {"protocol step's status, all but both", done->ID, stepStatus, "test_status", allBut & ~(complete | modify),
         refused},
        {"protocol step's actual result, Complete Task", done->ID, actual, "actual_result", complete, "ok"},
        {"protocol step's actual result, Modify", done->ID, actual, "actual_result", modify, "ok"},
        {"protocol step's actual result, See Contents", done->ID, actual, "actual_result", ItemPermission::seeContents,
         refused},
        {"protocol step's expected result, Modify", done->ID, stepExpected, "expected_result", modify, "ok"},
        {"protocol step's expected result, Complete Task", done->ID, stepExpected, "expected_result", complete,
         refused},
    };
    // Joins the four columns and the modification date into one text, so that a refused save is
    // also seen to leave the date alone. The coalesce calls are needed because joining with a null
    // gives null, which would hide differences in the other columns.
    const std::string row = "coalesce(task_list, 0) || ':' || coalesce(expected_result, '') || ':' || "
                            "coalesce(actual_result, '') || ':' || coalesce(test_status, 0) || ':' || modifieddate";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The previous case left bob logged in, so user 1 returns to reset the values and the
        // rights. The reset covers all rows, and each case starts from the same values whatever
        // the cases before it changed.
        logIn(1);
        run("update item_tree set task_list = 0, expected_result = 'before', actual_result = '', test_status = 0");
        // The old entries have to go before the new one is added; otherwise rights granted to bob
        // in an earlier case on the same item could let a save through that should be refused.
        dropAcl(c.id);
        addAcl(c.id, bobId, c.bits);
        const std::string before = columnOf(c.id, row.c_str());
        const std::string column = columnOf(c.id, c.column);
        // Lets go of what was loaded under user 1 before the login changes. The item that bob
        // changes is then read under his own login.
        releaseLoadedItems();
        logIn(bobId);
        const ItemPointer his = reload(c.id);
        ASSERT_TRUE(his);
        c.change(*his);
        EXPECT_EQ(outcome([&] { his->save(); }), c.outcome);
        // An allowed save needs only its own column to differ, since the date may change with it.
        // A refused one is compared over the whole text, so that a partly stored save is noticed.
        if (c.outcome == "ok")
            EXPECT_NE(columnOf(c.id, c.column), column) << "the column changed";
        else
            EXPECT_EQ(columnOf(c.id, row.c_str()), before) << "nothing changed";
    }
}

// A trigger refuses a kind's own update when its value is "refused" (or status -99):
// the item's part of the save must not stay either.
class TestSave : public TestKinds {
protected:
    void SetUp() override
    {
        TestKinds::SetUp();
        if (IsSkipped())
            return;
        // The three triggers react only to these marker values, so ordinary saves in the same test
        // pass. They are made after the base SetUp, once the plan is stored.
        refuseWhen("refuse_expected", "expected_result", "new.expected_result = 'refused'");
        refuseWhen("refuse_status", "test_status", "new.test_status = -99");
        refuseWhen("refuse_task_list", "task_list", "new.task_list = -99");
    }
    // Both engines take the same condition, but SQLite writes the trigger's body in place, while
    // PostgreSQL needs a function for it and parentheses round the condition. In SQLite,
    // raise(abort) undoes only the current statement and keeps earlier ones of an open
    // transaction. An inserted row therefore goes away only if the save itself rolls back.
    void refuseWhen(const char* name, const char* column, const char* condition) const
    {
        const std::string trigger = name;
        if (GetParam() == Engine::sqlite) {
            run("create trigger " + trigger + " before update of " + column + " on item_tree when " + condition +
                " begin select raise(abort, 'refused'); end");
        } else {
            run("create function " + trigger + "() returns trigger language plpgsql as "
                "$$ begin raise exception 'refused'; end $$");
            run("create trigger " + trigger + " before update of " + column + " on item_tree for each row when (" +
                condition + ") execute function " + trigger + "()");
        }
    }
};

TEST_P(TestSave, ARefusedUpdateOfANewItemOfEachKindLeavesNoRowOfIt)
{
    const ItemPointer trial = protocol(projects, "Run", 0);
    // The protocol step stands here twice, because it has values in two parts: the expected
    // result, which it shares with the test step, and its own status. Each entry makes one of the
    // two updates fail, so both points of failure in the save are covered.
    const struct {
        const char* name;
        ItemPointer item;
    } cases[] = {
        {"test folder", make(ItemKind::testFolder, "F", projects->ID)},
        {"test step", make(ItemKind::testStep, "S", plan->ID)},
        {"protocol", make(ItemKind::testProtocol, "P", projects->ID)},
        {"protocol step, its step's update", make(ItemKind::testProtocolStep, "E", trial->ID)},
        {"protocol step, its own update", make(ItemKind::testProtocolStep, "A", trial->ID)},
    };
    asFolder(cases[0].item).TASK_LIST = -99;
    asStep(cases[1].item).EXPECTED_RESULT = "refused";
    asProtocol(cases[2].item).TEST_STATUS = -99;
    asProtocolStep(cases[3].item).EXPECTED_RESULT = "refused";
    asProtocolStep(cases[4].item).TEST_STATUS = -99;
    // Counted after the parents are stored and before the first refused save. The entries in
    // i_acls are counted too, since rights written for a new item would otherwise be left without
    // their item.
    const std::string rows = rowCount();
    const std::string acls = rowCount("i_acls");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_NE(outcome([&] { c.item->save(); }), "ok");
        // The id must be back at 0 as well. An object that kept the id of a row that was rolled
        // back would pass for a stored item.
        EXPECT_EQ(c.item->ID, 0) << "still new";
        EXPECT_EQ(rowCount(), rows);
        EXPECT_EQ(rowCount("i_acls"), acls);
    }

    // A stored step changed and refused keeps its row.
    const ItemPointer stored = step(plan, "Kept", 1, "before");
    // Name and description belong to the item's part of the save, the expected result to the
    // step's part. Only the last is refused, yet all three must keep their old values.
    const std::string before = columnOf(stored->ID, "name || '/' || description || '/' || expected_result");
    stored->setName("Changed");
    stored->description = "changed";
    asStep(stored).EXPECTED_RESULT = "refused";
    EXPECT_NE(outcome([&] { stored->save(); }), "ok");
    EXPECT_EQ(columnOf(stored->ID, "name || '/' || description || '/' || expected_result"), before);
}

// ---- Numbering and copying ----

TEST_P(TestKinds, ACopiedStepFollowsTheLargestOrderingBelowItsTarget)
{
    const ItemPointer source = step(plan, "Source.txt", 1, "expected", 2);
    const ItemPointer target = store(ItemKind::testFolder, "Target", projects->ID);
    const FACTORY_BASE* factory = findFactory(ItemKind::testStep);
    // The copy is read anew, so the checks see its stored row and not the object that createCopy
    // returned. Without a copy the result is null, and the ASSERT after the first call stops the
    // test before it is used.
    const auto copyInto = [&](const char* name) {
        const ItemPointer copy = factory->createCopy(target.get(), *source, name);
        EXPECT_TRUE(copy);
        return copy ? reload(copy->ID) : ItemPointer();
    };
    const ItemPointer first = copyInto("");
    ASSERT_TRUE(first);
    EXPECT_EQ(bytes(first->NAME) + "|" + bytes(first->extension) + "|" + bytes(first->description) + "|" +
                  bytes(asStep(first).EXPECTED_RESULT),
              "Source.txt|.txt|do Source.txt|expected");
    EXPECT_EQ(first->ASSIGNED_TO, 2);
    EXPECT_EQ(first->COPYID, source->ID);
    EXPECT_EQ(first->ORDERING, 1) << "the first below an empty folder";
    // Changes the number in the table behind the back of the target object. The next copy gets 5 +
    // 1 = 6, so the largest number is looked up in the table. Counting the one child would have
    // given 2.
    run("update item_tree set ordering = 5 where id = " + std::to_string(first->ID));
    target->countChildren(); // what the folder knows of its children plays no part
    EXPECT_EQ(copyInto("second")->ORDERING, 6);
    // The row with 5 goes and the one with 6 stays, so the next number is 7. A number taken from
    // the count of the remaining rows would again have been 2.
    run("delete from item_tree where id = " + std::to_string(first->ID));
    EXPECT_EQ(copyInto("third")->ORDERING, 7) << "after a deletion no number comes again";

    const std::string rows = rowCount();
    // A source of another kind gives a null result instead of an error, and the row count confirms
    // that nothing was stored before the refusal.
    EXPECT_FALSE(factory->createCopy(target.get(), *plan, STRING())) << "a test folder is no step";
    EXPECT_EQ(rowCount(), rows);
}

// Two clients adding steps to one folder at once, each on its own connection.
TEST_P(TestKinds, TwoClientsAddingStepsAtOnceGetEveryNumberOnce)
{
    constexpr int stepsEach = 15;
    plan->loadAcl(); // what each new step takes from its parent, read once here
    // Each thread writes only its own element, and the elements are read after both joins, so no
    // lock is needed.
    std::string failures[2];
    std::thread clients[2];
    for (int client = 0; client < 2; ++client)
        clients[client] = std::thread([&, client] {
            // An exception that left the thread's function would end the whole program. Inside
            // outcome it becomes a text that can be compared after the join.
            failures[client] = outcome([&] {
                for (int i = 0; i < stepsEach; ++i) {
                    const ItemPointer item = make(ItemKind::testStep, ("c" + std::to_string(client) + "-" +
                                                                       std::to_string(i)).c_str(), plan->ID);
                    // The step's ORDERING is not set here; saveAsLastStep gives the number and
                    // stores the step. Finding the largest number and storing the next must not
                    // overlap between clients: if both found 4, both would store 5.
                    saveAsLastStep(asStep(item));
                }
            });
        });
    // Both threads must be joined before their texts are read and before the array goes out of
    // scope, since destroying a running, unjoined thread ends the program.
    for (std::thread& client : clients)
        client.join();
    EXPECT_EQ(failures[0], "ok");
    EXPECT_EQ(failures[1], "ok");
    const std::string id = std::to_string(plan->ID);
    // 2 clients with 15 steps each make 30 rows. 30 different numbers with 1 as the smallest and
    // 30 as the largest leave no room for a gap or a duplicate.
    EXPECT_EQ(firstValue(("select count(distinct ordering) || '/' || min(ordering) || '/' || max(ordering) from "
                          "item_tree where parentId = " + id)
                             .c_str()),
              "30/1/30");
}

TEST_P(TestKinds, ACopiedTestFolderKeepsItsStepsInTheOrderCopiedAndNoTaskList)
{
    asFolder(plan).TASK_LIST = 5;
    plan->save();
    // Three orders are kept apart: creation is c, a, b, the old numbers 3, 7, 9 give b, a, c, and
    // the names give a, b, c. The numbers of the copies thus tell which order the copying
    // followed.
    const ItemPointer c = step(plan, "c", 9, "third", 2);
    const ItemPointer a = step(plan, "a", 7, "first", 1);
    const ItemPointer b = step(plan, "b", 3, "second", 0);
    const ItemPointer target = store(ItemKind::folder, "Target", projects->ID);
    CopyMap copies;
    const ItemPointer copy = reload(plan->ID)->copyTo(copies, target.get(), false, false, STRING());
    ASSERT_TRUE(copy);
    EXPECT_EQ(columnOf(copy->ID, "task_list"), "0");
    EXPECT_EQ(columnOf(copy->ID, "item_type"), "22");
    // Copied in the folder's order, by name: a, b, c.
    const auto id = [](const ItemPointer& item) { return std::to_string(item->ID); };
    // The old numbers 7, 3 and 9 become 1, 2 and 3, while the assigned users 1, 0 and 2 stay with
    // their steps. The last part of each entry is the id of the step it was copied from.
    EXPECT_EQ(rowsBelow(copy->ID), "a:1:1:" + id(a) + ",b:2:0:" + id(b) + ",c:3:2:" + id(c));
    EXPECT_EQ(firstValue(("select count(*) from item_tree where parentId = " + std::to_string(copy->ID) +
                          " and expected_result in ( 'first', 'second', 'third' )")
                             .c_str()),
              "3");
}

// A copy of a protocol or a protocol step keeps only name and description.
TEST_P(TestKinds, ACopiedProtocolStartsUntestedWithoutTaskList)
{
    ItemPointer trial = make(ItemKind::testProtocol, "Run", projects->ID);
    asProtocol(trial).TEST_STATUS = 1;
    asProtocol(trial).TASK_LIST = 3;
    trial->description = "the run";
    trial->save();
    ItemPointer done = make(ItemKind::testProtocolStep, "Done", trial->ID);
    asProtocolStep(done).EXPECTED_RESULT = "green";
    asProtocolStep(done).ACTUAL_RESULT = "red";
    asProtocolStep(done).TEST_STATUS = -1;
    done->save();
    const ItemPointer target = store(ItemKind::folder, "Target", projects->ID);
    CopyMap copies;
    const ItemPointer copy = reload(trial->ID)->copyTo(copies, target.get(), false, false, STRING());
    ASSERT_TRUE(copy);
    const ItemPointer copied = reload(copy->ID);
    EXPECT_EQ(bytes(copied->description), "the run");
    EXPECT_EQ(asProtocol(copied).TEST_STATUS, 0);
    EXPECT_EQ(asProtocol(copied).TASK_LIST, 0);
    copied->loadChildren();
    ASSERT_EQ(copied->getChildCount(), 1);
    const THE_TEST_EXEC_STEP& stepCopy = asProtocolStep(copied->children[0]);
    // The source held "green", "red" and -1. The copy has two empty results and status 0, and only
    // its COPYID still leads back to the step that was run.
    EXPECT_EQ(bytes(stepCopy.NAME) + "|" + bytes(stepCopy.EXPECTED_RESULT) + "|" + bytes(stepCopy.ACTUAL_RESULT) + "|" +
                  std::to_string(stepCopy.TEST_STATUS) + "|" + std::to_string(stepCopy.COPYID),
              "Done|||0|" + std::to_string(done->ID));
}

// ---- Preparation ----

TEST_P(TestKinds, APreparationCopiesOnlyTheTestStepsForTheChosenUser)
{
    addUser(3, "carl");
    // The steps are created out of order and for the users 1, 2 and nobody, so that both the
    // places and the new user can be told from what was there. The nested folder with its step and
    // the old protocol must not appear in the result.
    const ItemPointer b = step(plan, "b", 2, "two", 1);
    const ItemPointer a = step(plan, "a", 1, "one", 2);
    const ItemPointer c = step(plan, "c", 3, "three", 0);
    const ItemPointer nested = store(ItemKind::testFolder, "nested", plan->ID);
    step(nested, "deep", 1);
    protocol(plan, "old run", 1);
    const ItemPointer list = taskList("Bugs");
    const ItemPointer folder = reload(plan->ID);
    // The protocol's name holds the time of its preparation, which the test cannot know exactly.
    // The times taken just before and just after give two possible names, and one of them must
    // match even if the shown time moved on in between.
    const double before = currentItemDate();
    const ItemPointer made = prepareTest(asFolder(folder), 3, list->ID);
    const double after = currentItemDate();
    ASSERT_TRUE(made);
    ASSERT_NE(made->ID, 0);

    const ItemPointer trial = reload(made->ID);
    const std::string name = bytes(trial->NAME);
    std::vector<std::string> expectedNames;
    for (double when : {before, after})
        expectedNames.push_back(bytes(testProtocolName(asFolder(folder), when)));
    EXPECT_TRUE(name == expectedNames[0] || name == expectedNames[1]) << name;
    EXPECT_EQ(name.rfind("Plan ", 0), 0u) << name;
    EXPECT_EQ(trial->PARENTID, projects->ID) << "beside the folder";
    EXPECT_EQ(trial->getKind(), ItemKind::testProtocol);
    EXPECT_EQ(bytes(trial->description), "");
    EXPECT_EQ(trial->ASSIGNED_TO, 3);
    EXPECT_EQ(trial->COPYID, plan->ID);
    EXPECT_EQ(asProtocol(trial).TASK_LIST, list->ID);
    // Loading turns a null status into 0 as well, so the object could not show the difference. The
    // column is read directly to see that a 0 was written.
    EXPECT_EQ(columnOf(trial->ID, "test_status"), "0");

    const auto id = [](const ItemPointer& item) { return std::to_string(item->ID); };
    // For "a" this expects "a:1:3:" and the id of the source step: its old place 1, user 3 instead
    // of 2, and the step as its origin. The nested folder, the step in it and the old protocol are
    // absent.
    EXPECT_EQ(rowsBelow(trial->ID), "a:1:3:" + id(a) + ",b:2:3:" + id(b) + ",c:3:3:" + id(c))
        << "the steps alone, each with its place, for carl";
    trial->loadChildren();
    for (uint32_t i = 0; i < trial->children.size(); ++i) {
        const THE_TEST_EXEC_STEP& copied = asProtocolStep(trial->children[i]);
        SCOPED_TRACE(bytes(copied.NAME));
        EXPECT_EQ(bytes(copied.description), "do " + bytes(copied.NAME));
        EXPECT_EQ(copied.getKind(), ItemKind::testProtocolStep);
        EXPECT_EQ(copied.TEST_STATUS, 0);
        EXPECT_EQ(columnOf(copied.ID, "test_status"), "0");
        EXPECT_EQ(bytes(copied.ACTUAL_RESULT), "");
    }
    EXPECT_EQ(bytes(asProtocolStep(trial->children[0]).EXPECTED_RESULT), "one");

    // The preparation also writes the chosen user and task list to the test folder itself, and the
    // new load shows that they were stored there.
    const ItemPointer remembered = reload(plan->ID);
    EXPECT_EQ(remembered->ASSIGNED_TO, 3);
    EXPECT_EQ(asFolder(remembered).TASK_LIST, list->ID);

    // An empty folder gives an empty protocol.
    const ItemPointer empty = store(ItemKind::testFolder, "Empty", projects->ID);
    const ItemPointer emptyRun = prepareTest(asFolder(reload(empty->ID)), 1, 0);
    ASSERT_TRUE(emptyRun);
    EXPECT_EQ(rowsBelow(emptyRun->ID), "");
    EXPECT_EQ(columnOf(emptyRun->ID, "task_list"), "0");
}

// In a locale that writes dates with '/', as en_US does, the name still holds none.
TEST_P(TestKinds, AProtocolsNameHoldsNoSlash)
{
    // Replaces the locale set in SetUp for the rest of this test, including the preparation at its
    // end; TearDown restores the one from before.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    const double when = itemDateOf({2024, 3, 7, 14, 5, 6, 0});
    // Makes sure that the locale really writes a '/', without which the comparison of the names
    // would prove nothing.
    ASSERT_NE(bytes(itemDateText(when)).find('/'), std::string::npos) << bytes(itemDateText(when));
    // The replacement runs over the whole text, which is right only because the name "Plan"
    // contains no slash; just the date's separators become '-'.
    std::string expected = "Plan " + bytes(itemDateText(when));
    for (char& c : expected)
        if (c == '/')
            c = '-';
    EXPECT_EQ(bytes(testProtocolName(asFolder(plan), when)), expected);
    // Changes the name only in memory and does not save it. The reload before the preparation
    // below therefore finds "Plan" again, which the last check relies on.
    plan->setName("Plan\\x");
    EXPECT_EQ(bytes(testProtocolName(asFolder(plan), itemDateOf({2024, 3, 7, 0, 0, 0, 0}))), "Plan\\x 3-7-24")
        << "the folder's own name stays; the date alone at midnight";

    const ItemPointer made = prepareTest(asFolder(reload(plan->ID)), 1, 0);
    ASSERT_TRUE(made);
    const std::string name = columnOf(made->ID, "name");
    EXPECT_EQ(name.find('/'), std::string::npos) << name;
    EXPECT_EQ(name.rfind("Plan ", 0), 0u) << name;
}

// A trigger refuses the third protocol step: nothing of the preparation stays.
class TestPreparationRefused : public TestKinds {};

TEST_P(TestPreparationRefused, LeavesNoProtocolNoStepAndTheRememberedChoice)
{
    // 25 is the item type of a protocol step, so the plan's own step "c" can still be stored while
    // its copy is refused. By then the protocol and the copies of "a" and "b" have been inserted,
    // and the rollback has to remove them all.
    if (GetParam() == Engine::sqlite) {
        run("create trigger refuse_third before insert on item_tree when new.item_type = 25 and new.name = 'c' "
            "begin select raise(abort, 'third refused'); end");
    } else {
        run("create function refuse_third() returns trigger language plpgsql as "
            "$$ begin raise exception 'third refused'; end $$");
        run("create trigger refuse_third before insert on item_tree for each row "
            "when (new.item_type = 25 and new.name = 'c') execute function refuse_third()");
    }
    step(plan, "a", 1);
    step(plan, "b", 2);
    step(plan, "c", 3);
    // The remembered choice is user 2 and no list, while the preparation asks for user 1 and the
    // new list. Anything left over from the failed attempt would be seen in both values.
    plan->ASSIGNED_TO = 2;
    asFolder(plan).TASK_LIST = 0;
    plan->save();
    const ItemPointer list = taskList("Bugs");
    // The modification date is part of the text, so the folder's row has to be as it was in that
    // respect too. The row is read after the save that sets the old choice and before the
    // preparation.
    const std::string folderRow = columnOf(plan->ID, "assigned_to || '/' || task_list || '/' || modifiedDate");
    const std::string rows = rowCount();
    const std::string acls = rowCount("i_acls");
    const ItemPointer folder = reload(plan->ID);
    const std::string result = outcome([&] { prepareTest(asFolder(folder), 1, list->ID); });
    EXPECT_NE(result.find("third refused"), std::string::npos) << result;
    EXPECT_EQ(rowCount(), rows);
    EXPECT_EQ(rowCount("i_acls"), acls);
    EXPECT_EQ(firstValue("select count(*) from item_tree where item_type in ( 24, 25 )"), "0");
    EXPECT_EQ(columnOf(plan->ID, "assigned_to || '/' || task_list || '/' || modifiedDate"), folderRow);
    // The rollback in the database does not reach the object. Its two values must be restored
    // separately, or a later save of the folder would store the choice of the failed preparation.
    EXPECT_EQ(folder->ASSIGNED_TO, 2) << "and in memory";
    EXPECT_EQ(asFolder(folder).TASK_LIST, 0);
}

// Two preparations in the same second: the second protocol's name is taken.
TEST_P(TestKinds, ASecondPreparationInTheSameSecondStoresNothing)
{
    step(plan, "a", 1);
    // Just after a second begins, so that both fall into it.
    using namespace std::chrono;
    // Waits as long as more than 200 milliseconds of the current second have passed. Started at
    // 650, it sleeps in steps of 10 until the next second has begun, which leaves about 800
    // milliseconds for both preparations.
    while (duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count() % 1000 > 200)
        std::this_thread::sleep_for(milliseconds(10));
    const ItemPointer folder = reload(plan->ID);
    const ItemPointer first = prepareTest(asFolder(folder), 1, 0);
    ASSERT_TRUE(first);
    const std::string rows = rowCount();
    // Asks for user 2 where the first preparation took user 1, so the checks at the end can tell
    // whose choice the row and the object hold.
    const std::string result = outcome([&] { prepareTest(asFolder(folder), 2, 0); });
    const std::string name = bytes(first->NAME);
    // rfind with position 0 tests only the beginning of the text. The message has to name the
    // protocol that could not be created; what follows the line break is left unchecked.
    EXPECT_EQ(result.rfind("ItemError: Error creating " + name + "\n", 0), 0u) << result;
    EXPECT_EQ(rowCount(), rows);
    EXPECT_EQ(columnOf(plan->ID, "assigned_to"), "1") << "the first preparation's choice";
    EXPECT_EQ(folder->ASSIGNED_TO, 1);
}

// ---- Opening a protocol ----

// A protocol step that records its opening, in place of the run.
class RecordingStep : public THE_TEST_EXEC_STEP {
public:
    // The id is given by the test and belongs to no stored row. The step is therefore usable in
    // memory only, as a child put into a protocol by hand.
    RecordingStep(int id, const char* name, int ordering, int status, std::vector<int>& opened)
        : THE_TEST_EXEC_STEP(findFactory(ItemKind::testProtocolStep), id,
                             ItemKindFlags::movable | ItemKindFlags::copyable),
          opened(opened)
    {
        setName(name);
        ORDERING = ordering;
        TEST_STATUS = status;
    }
    void open() override { opened.push_back(ID); }

private:
    // Refers to the test's own list, to which all steps of the protocol add. The list has to exist
    // whenever a step may still be opened.
    std::vector<int>& opened;
};

TEST_P(TestKinds, OpeningAProtocolSortsItByOrderAndOpensItsFirstUntestedStep)
{
    const qor_test::RecordingItemWindow window;
    const ItemPointer trial = protocol(projects, "Run", 0);
    std::vector<int> opened;
    trial->children.clear();
    // By Order these are b (1), d (2), c (3) and a (4). b was successful and d failed, and both
    // count as tested, so c with id 13 is the first untested one. Taking the first untested step
    // in the order of insertion would open a instead.
    for (const auto& [id, name, ordering, status] :
         {std::tuple{11, "a", 4, 0}, std::tuple{12, "b", 1, 1}, std::tuple{13, "c", 3, 0}, std::tuple{14, "d", 2, -1}})
        trial->children.elementAt(trial->children.size()) = ItemPointer(new RecordingStep(id, name, ordering, status, opened));
    trial->children.elementAt(trial->children.size()) = make(ItemKind::testFolder, "z"); // no step: passed over
    // Marks the handmade children as loaded. Without it they would be read from the table, where
    // this protocol has no steps, and the recording steps would not be used.
    trial->childrenLoaded = true;
    // Starts from the descending order, so that open has to change the sorting itself. Only the
    // first seven characters are compared, which are the four steps without the folder "z".
    trial->sortColumn = -ColumnKind::order;
    trial->sortChildren();
    ASSERT_EQ(names(trial).substr(0, 7), "a,c,d,b");
    trial->open();
    EXPECT_EQ(trial->sortColumn, ColumnKind::order);
    EXPECT_EQ(names(trial), "z,b,d,c,a") << "ascending by Order";
    EXPECT_EQ(opened, std::vector<int>{13}) << "c, the first untested";
    EXPECT_TRUE(window.shown.empty());

    // Every step tested: the protocol is shown.
    for (uint32_t i = 0; i < trial->children.size(); ++i)
        if (auto* s = dynamic_cast<THE_TEST_EXEC_STEP*>(trial->children[i].get()))
            s->TEST_STATUS = 1;
    // No step has status 0 any more, so the protocol itself goes to the item window. The list of
    // opened steps still holds only the 13 from the first opening.
    trial->open();
    EXPECT_EQ(opened, std::vector<int>{13});
    EXPECT_EQ(window.shown, std::vector<std::string>{std::to_string(trial->ID) + " -1 history"});

    // Without children in memory they are read; a protocol step's own opening runs
    // nothing here, where no dialog of the run is installed.
    const ItemPointer stored = protocol(projects, "Stored", 0);
    store(ItemKind::testProtocolStep, "s", stored->ID);
    // The new load has no children in memory, so open must read them before it can look for an
    // untested step. The window still has its one entry from above, which shows that the protocol
    // was not shown a second time.
    const ItemPointer fresh = reload(stored->ID);
    fresh->open();
    EXPECT_TRUE(fresh->childrenLoaded);
    EXPECT_EQ(window.shown.size(), 1u) << "the untested step was opened, not the protocol";
}

// Tests written with TEST_P run only for the values given here. The derived fixtures are suites of
// their own and need their own lines; they do not repeat the tests of TestKinds. A new fixture has
// to be added here as well.
INSTANTIATE_TEST_SUITE_P(Engines, TestKinds, ::testing::Values(Engine::sqlite, Engine::postgres), qor_test::engineName);
INSTANTIATE_TEST_SUITE_P(Engines, TestSave, ::testing::Values(Engine::sqlite, Engine::postgres), qor_test::engineName);
INSTANTIATE_TEST_SUITE_P(Engines, TestPreparationRefused, ::testing::Values(Engine::sqlite, Engine::postgres),
                         qor_test::engineName);

} // namespace
