// The test run offscreen, its dialog answered from inside its modal loop: the dialog
// itself (read-only, its places, a wrong mode), the statuses and results a run stores
// for OK, "Failed" and Cancel, the task of a failure (its fields, its list, its user),
// when a protocol becomes success or failed, runs that begin in the middle, failures
// without a task list, a refused task or protocol status that stores nothing of the
// failure, a step without Modify or without a name, the walk in Order, and the task
// list's count in the grid the run was opened from.

#include <gtest/gtest.h>

#include <QComboBox>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <deque>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "Source/Ledra/client/grid/browser_frame.h"
#include "Source/Ledra/client/grid/draw_grid.h"
#include "Source/Ledra/client/ledra_main_form.h"
#include "Source/Ledra/repository/items/item_columns.h"
#include "Source/Ledra/repository/items/item_dates.h"
#include "Source/Ledra/tasks/test_preparation.h"
#include "Source/Ledra/client/tasks/test_step_exec_form.h"
#include "frond/exception_box.h"
#include "tests/Source/Ledra/tasks/task_test_support.h"
#include "tests/support/form_geometry.h"
#include "tests/support/recording_canvas.h"
#include "tests/support/scripted_user.h"

namespace {

using namespace task_test;
using qor_test::bytes;
using qor_test::Engine;
using qor_test::outcome;

constexpr int alice = 1; // logged in, the tester
constexpr int bob = 2;
constexpr int carl = 3;

// The tester at the run's dialog: each time it shows, the next answer of the script,
// once the dialog's modal loop runs; the names of the steps it showed. A dialog
// nobody answers fails the test and is closed.
class ScriptedTester : public QObject {
public:
    explicit ScriptedTester(TTestStepExecForm& form) : form(form) { form.installEventFilter(this); }
    ~ScriptedTester() override { form.removeEventFilter(this); }

    std::deque<std::function<void()>> answers;
    std::vector<std::string> shown;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == &form && event->type() == QEvent::Show)
            QTimer::singleShot(0, &form, [this] {
                shown.push_back(form.EditName->text().toStdString());
                if (answers.empty()) {
                    ADD_FAILURE() << "a dialog nobody answers: " << shown.back();
                    form.reject();
                    return;
                }
                const std::function<void()> next = answers.front();
                answers.pop_front();
                next();
            });
        return false;
    }

private:
    TTestStepExecForm& form;
};

std::string joined(const std::vector<std::string>& texts)
{
    std::string all;
    for (std::size_t i = 0; i < texts.size(); ++i)
        all += (i == 0 ? "" : ",") + texts[i];
    return all;
}

// A plan of three steps (a for bob, b for carl, c for nobody) with the task list
// "Bugs", prepared for alice; dates written with '/', as en_US does.
class TestRun : public TestPlanRows {
protected:
    void SetUp() override
    {
        TestPlanRows::SetUp();
        if (IsSkipped())
            return;
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        addUser(carl, "carl");
        a = step(plan, "a", 1, "expect a", bob);
        b = step(plan, "b", 2, "expect b", carl);
        c = step(plan, "c", 3, "expect c");
        bugs = taskList("Bugs");
        trial = prepared(plan, bugs->ID);
    }
    void TearDown() override
    {
        QLocale::setDefault(systemLocale);
        TestPlanRows::TearDown();
    }

    // A new protocol of the folder, for alice, with the task list; named anew, so that
    // preparations within one second do not meet.
    ItemPointer prepared(const ItemPointer& folder, int taskList)
    {
        const ItemPointer protocol = prepareTest(asFolder(reload(folder->ID)), alice, taskList);
        EXPECT_TRUE(protocol);
        run("update item_tree set name = 'run " + std::to_string(++preparations) +
            "' where id = " + std::to_string(protocol->ID));
        resetItemCache(nullptr);
        return protocol;
    }
    // The protocol's step of that name, as the protocol shown in the main window holds it.
    static ItemPointer stepOf(const ItemPointer& protocol, const char* name)
    {
        const ItemPointer shown = loadItem(protocol->ID);
        const ItemPointer found = shown->findChild(name);
        EXPECT_TRUE(found) << name;
        return found;
    }

    // Opens the step as a double click in the grid does, the answers given in turn;
    // a failure goes to the exception box (user.seen). The steps shown.
    std::string runFrom(const ItemPointer& opened, std::initializer_list<std::function<void()>> script)
    {
        tester.answers.assign(script);
        tester.shown.clear();
        frond::runGuarded([&] { opened->open(); });
        EXPECT_TRUE(tester.answers.empty()) << tester.answers.size() << " answers left";
        return joined(tester.shown);
    }
    std::function<void()> ok(const char* actual)
    {
        return [this, actual] {
            form.MemoActualResult->setPlainText(QString::fromUtf8(actual));
            form.ButtonOk->click();
        };
    }
    std::function<void()> failed(const char* actual)
    {
        return [this, actual] {
            form.MemoActualResult->setPlainText(QString::fromUtf8(actual));
            form.ButtonFailed->click();
        };
    }
    std::function<void()> cancel()
    {
        return [this] { form.ButtonCancel->click(); };
    }

    // "status:actual result" of each protocol step in Order, "|" and the protocol's status.
    std::string states(const ItemPointer& protocol) const
    {
        QSqlQuery query(connection());
        EXPECT_TRUE(query.exec(QStringLiteral("select coalesce(test_status, 0), coalesce(actual_result, '') from "
                                              "item_tree where parentId = %1 and item_type = 25 order by ordering")
                                   .arg(protocol->ID)));
        std::string rows;
        while (query.next())
            rows += (rows.empty() ? "" : ",") + query.value(0).toString().toStdString() + ":" +
                    query.value(1).toString().toStdString();
        return rows + "|" + columnOf(protocol->ID, "coalesce(test_status, 0)");
    }
    // The tasks below the list in id order, each by its name up to the blank before the
    // moment: the step's name.
    std::string taskNames(const ItemPointer& list) const
    {
        QSqlQuery query(connection());
        EXPECT_TRUE(query.exec(
            QStringLiteral("select name from item_tree where item_type = 8 and parentId = %1 order by id").arg(list->ID)));
        std::vector<std::string> names;
        while (query.next())
            names.push_back(query.value(0).toString().section(QLatin1Char(' '), 0, 0).toStdString());
        return joined(names);
    }
    std::string taskCount() const { return firstValue("select count(*) from item_tree where item_type = 8"); }
    // Every row's id, status, result and modification date: what a run might change.
    std::string snapshot() const
    {
        QSqlQuery query(connection());
        EXPECT_TRUE(query.exec(QStringLiteral("select id, coalesce(test_status, 0), coalesce(actual_result, ''), "
                                              "modifiedDate from item_tree order by id")));
        std::string rows;
        while (query.next())
            for (int i = 0; i < 4; ++i)
                rows += query.value(i).toString().toStdString() + (i == 3 ? "\n" : "|");
        return rows;
    }
    // Makes a database trigger refuse the rows the condition names with the message.
    void refuse(const char* name, const char* event, const char* condition, const char* message) const
    {
        const std::string trigger = name;
        if (GetParam() == Engine::sqlite) {
            run("create trigger " + trigger + " before " + event + " on item_tree when " + condition +
                " begin select raise(abort, '" + message + "'); end");
        } else {
            run("create function " + trigger + "() returns trigger language plpgsql as $$ begin raise exception '" +
                message + "'; end $$");
            run("create trigger " + trigger + " before " + event + " on item_tree for each row when (" + condition +
                ") execute function " + trigger + "()");
        }
    }

    QLocale systemLocale;
    qor_test::ScriptedUser user;
    TTestStepExecForm form;
    const TestStepExecFormInstaller installed{&form};
    ScriptedTester tester{form};
    ItemPointer a, b, c; // the test steps
    ItemPointer bugs;
    ItemPointer trial; // the protocol
    int preparations = 0;
};

// ---- The dialog ----

TEST_P(TestRun, TheDialogShowsTheStepReadOnlyAndTakesTheActualResult)
{
    runFrom(stepOf(trial, "a"), {[&] {
                EXPECT_EQ(form.size(), QSize(636, 598));
                EXPECT_EQ(qor_test::misfits(form), "");
                EXPECT_EQ(form.windowTitle().toStdString(), "Execute Test Step");
                EXPECT_EQ(form.EditName->text().toStdString() + "|" + form.MemoDescription->toPlainText().toStdString() +
                              "|" + form.MemoExpected->toPlainText().toStdString() + "|" +
                              form.MemoActualResult->toPlainText().toStdString(),
                          "a|do a|expect a|");
                EXPECT_TRUE(form.EditName->isReadOnly());
                EXPECT_TRUE(form.MemoDescription->isReadOnly());
                EXPECT_TRUE(form.MemoExpected->isReadOnly());
                EXPECT_FALSE(form.MemoActualResult->isReadOnly());
                EXPECT_TRUE(form.MemoActualResult->isEnabled());
                EXPECT_FALSE(form.ComboBoxAssignedTo->isEnabled());
                EXPECT_EQ(form.ComboBoxAssignedTo->currentText().toStdString(), "alice") << "the protocol step's user";
                EXPECT_EQ(form.Actual->text().toStdString(), "Actual");
                EXPECT_EQ(form.ButtonFailed->text().toStdString(), "Failed");
                EXPECT_TRUE(form.ButtonCancel->isVisible());

                // The actual result between the expected one and the user; OK and Failed
                // side by side at the left, Cancel at the right.
                const auto top = [&](QWidget* w) { return w->mapTo(&form, QPoint(0, 0)).y(); };
                const auto left = [&](QWidget* w) { return w->mapTo(&form, QPoint(0, 0)).x(); };
                EXPECT_LT(top(form.MemoExpected), top(form.MemoActualResult));
                EXPECT_LT(top(form.MemoActualResult), top(form.ComboBoxAssignedTo));
                EXPECT_LT(top(form.MemoExpected), top(form.Actual));
                EXPECT_LT(top(form.Actual), top(form.ComboBoxAssignedTo));
                EXPECT_LT(left(form.Actual), left(form.MemoActualResult));
                EXPECT_EQ(left(form.MemoActualResult), left(form.MemoExpected));
                EXPECT_LT(top(form.ComboBoxAssignedTo), top(form.ButtonOk));
                EXPECT_EQ(top(form.ButtonFailed), top(form.ButtonOk));
                EXPECT_EQ(top(form.ButtonCancel), top(form.ButtonOk));
                EXPECT_LT(left(form.ButtonOk), form.width() / 4);
                EXPECT_LT(left(form.ButtonFailed) - (left(form.ButtonOk) + form.ButtonOk->width()), 20);
                EXPECT_GT(left(form.ButtonCancel), form.width() / 2);
                form.ButtonCancel->click();
            }});
    EXPECT_TRUE(user.seen.empty()) << joined(user.seen);

    // A test step, an item with a parent set, or nothing: refused before it shows.
    const ItemPointer protocolStep = stepOf(trial, "a");
    for (const auto& [item, parent] : {std::pair{a, ItemPointer()}, std::pair{protocolStep, trial},
                                       std::pair{ItemPointer(), trial}, std::pair{ItemPointer(), ItemPointer()}}) {
        form.theItem = item;
        form.theParent = parent;
        EXPECT_EQ(outcome([&] { form.exec(); }), "ItemError: Internal Error");
        EXPECT_FALSE(form.isVisible());
    }
    form.theItem = nullptr;
    form.theParent = nullptr;
}

// ---- Answers ----

TEST_P(TestRun, OkToEveryStepStoresTheResultsAndTheProtocolSucceeds)
{
    EXPECT_EQ(runFrom(stepOf(trial, "a"), {ok("saw a"), ok("saw b"), ok("saw c")}), "a,b,c");
    EXPECT_EQ(states(trial), "1:saw a,1:saw b,1:saw c|1");
    EXPECT_EQ(taskCount(), "0");
    EXPECT_EQ(asProtocol(loadItem(trial->ID)).TEST_STATUS, TestStatus::success) << "in memory too";
    EXPECT_EQ(bytes(asProtocolStep(stepOf(trial, "b")).ACTUAL_RESULT), "saw b");
    EXPECT_TRUE(user.seen.empty()) << joined(user.seen);
}

TEST_P(TestRun, AFailedStepMakesATaskForItsTestStepsUserAndFailsTheProtocol)
{
    // Defaults not read yet, and others marked than the first rows: read first.
    run("update i_task_types set default_type = 1 where id = 2");
    run("update i_task_status set default_status = 1 where id = 20");
    module->defaultTaskType = 0;
    module->defaultTaskStatus = 0;
    const std::string third = columnOf(stepOf(trial, "c")->ID, "modifiedDate");

    const double before = currentItemDate();
    EXPECT_EQ(runFrom(stepOf(trial, "a"), {ok("fine"), failed("line one\nline two"), cancel()}), "a,b,c");
    const double after = currentItemDate();
    EXPECT_EQ(states(trial), "1:fine,-1:line one\nline two,0:|-1");
    EXPECT_EQ(columnOf(stepOf(trial, "c")->ID, "modifiedDate"), third) << "the third untouched";
    EXPECT_TRUE(user.seen.empty()) << joined(user.seen);

    ASSERT_EQ(taskCount(), "1");
    const ItemPointer task = reload(std::stoi(firstValue("select id from item_tree where item_type = 8")));
    const THE_TASK& made = asTask(task);
    const std::string name = bytes(made.NAME);
    EXPECT_TRUE(name == "b " + bytes(dateTextForName(before)) || name == "b " + bytes(dateTextForName(after))) << name;
    EXPECT_EQ(name.find('/'), std::string::npos) << name;
    EXPECT_EQ(made.PARENTID, bugs->ID);
    EXPECT_EQ(bytes(made.description), "do b");
    EXPECT_EQ(bytes(made.EXTERNAL_REMARKS), "Actual Result:\nline one\nline two");
    EXPECT_EQ(bytes(made.INTERNAL_REMARKS), "Expected Result:\nexpect b");
    EXPECT_EQ(bytes(made.CUSTOMER_REF + made.MODULE + made.BAD_FUNCTION + made.RELEASE), "");
    EXPECT_EQ(made.PRIORITY, 0);
    EXPECT_EQ(made.ESTIMATED_EFFORT, 0.0);
    EXPECT_EQ(made.ACTUAL_EFFORT, 0.0);
    EXPECT_EQ(made.COMPLETED, 0.0);
    EXPECT_EQ(made.TYPE, Type::feature);
    EXPECT_EQ(made.STATUS, Status::inWork);
    EXPECT_EQ(made.ASSIGNED_TO, carl) << "b's user, not the tester";
}

TEST_P(TestRun, CancelInTheFirstDialogStoresNothing)
{
    const std::string rows = snapshot();
    EXPECT_EQ(runFrom(stepOf(trial, "a"), {[&] {
                          form.MemoActualResult->setPlainText(QStringLiteral("typed"));
                          form.ButtonCancel->click();
                      }}),
              "a");
    EXPECT_EQ(snapshot(), rows);
    EXPECT_EQ(bytes(asProtocolStep(stepOf(trial, "a")).ACTUAL_RESULT), "");

    // Nor does closing it otherwise, in a protocol that had failed.
    runFrom(stepOf(trial, "a"), {failed("bad"), cancel()});
    const std::string failedRows = snapshot();
    runFrom(stepOf(trial, "b"), {[&] { form.reject(); }});
    EXPECT_EQ(snapshot(), failedRows);
    EXPECT_EQ(states(trial), "-1:bad,0:,0:|-1");
}

// A run begun in the middle leaves the earlier steps untested, and with them the
// protocol, though it reached the end without a failure.
TEST_P(TestRun, ARunFromTheMiddleLeavesAnUntestedProtocolUntested)
{
    EXPECT_EQ(runFrom(stepOf(trial, "b"), {ok("b ran"), ok("c ran")}), "b,c");
    EXPECT_EQ(states(trial), "0:,1:b ran,1:c ran|0");

    // Opening the protocol starts at its first untested step; with it run, all passed.
    EXPECT_EQ(runFrom(loadItem(trial->ID), {ok("a ran"), ok("b again"), ok("c again")}), "a,b,c");
    EXPECT_EQ(states(trial), "1:a ran,1:b again,1:c again|1");
}

TEST_P(TestRun, AFailedProtocolStaysFailedAndASuccessfulOneFailsWithAFailure)
{
    runFrom(stepOf(trial, "a"), {failed("bad"), cancel()});
    EXPECT_EQ(states(trial), "-1:bad,0:,0:|-1");
    runFrom(stepOf(trial, "a"), {ok("good"), ok("good"), ok("good")});
    EXPECT_EQ(states(trial), "1:good,1:good,1:good|-1");

    const ItemPointer second = prepared(plan, bugs->ID);
    runFrom(stepOf(second, "a"), {ok("1"), ok("2"), ok("3")});
    ASSERT_EQ(states(second), "1:1,1:2,1:3|1");
    runFrom(stepOf(second, "b"), {failed("broke"), ok("3")});
    EXPECT_EQ(states(second), "1:1,-1:broke,1:3|-1");
    EXPECT_EQ(taskNames(bugs), "a,b") << "the first protocol's, then the second's";
}

TEST_P(TestRun, TwoFailuresMakeTwoTasksEachForItsTestStepsUser)
{
    run("delete from item_tree where id = " + std::to_string(b->ID)); // b's test step is gone
    resetItemCache(nullptr);
    runFrom(stepOf(trial, "a"), {failed("a broke"), failed("b broke"), ok("c ran")});
    EXPECT_EQ(states(trial), "-1:a broke,-1:b broke,1:c ran|-1");
    QSqlQuery query(connection());
    ASSERT_TRUE(query.exec(QStringLiteral("select name, assigned_to, external_remarks from item_tree "
                                          "where item_type = 8 order by id")));
    std::vector<std::string> tasks;
    while (query.next())
        tasks.push_back(query.value(0).toString().toStdString().substr(0, 2) + query.value(1).toString().toStdString() +
                        " " + query.value(2).toString().toStdString());
    EXPECT_EQ(tasks, (std::vector<std::string>{"a 2 Actual Result:\na broke", "b 0 Actual Result:\nb broke"}))
        << "bob for a; nobody for b, whose test step is gone";
}

TEST_P(TestRun, RunningAStepAgainShowsItsResultAndOverwritesIt)
{
    runFrom(stepOf(trial, "a"), {ok("first"), cancel()});
    runFrom(stepOf(trial, "a"), {[&] {
                EXPECT_EQ(form.MemoActualResult->toPlainText().toStdString(), "first");
                form.MemoActualResult->setPlainText(QStringLiteral("second"));
                form.ButtonFailed->click();
            },
                                 [&] {
                                     EXPECT_EQ(form.MemoActualResult->toPlainText().toStdString(), "")
                                         << "an untested step shows none";
                                     form.ButtonCancel->click();
                                 }});
    EXPECT_EQ(states(trial), "-1:second,0:,0:|-1");
}

// ---- Where failures go ----

TEST_P(TestRun, WithoutAUsableTaskListAFailureMakesNoTask)
{
    const struct {
        const char* name;
        std::function<void(const ItemPointer& folder)> loseList;
    } cases[] = {
        {"the test folder gone", [&](const ItemPointer& folder) { run("delete from item_tree where id = " + std::to_string(folder->ID)); }},
        {"the folder's task list 0",
         [&](const ItemPointer& folder) { run("update item_tree set task_list = 0 where id = " + std::to_string(folder->ID)); }},
        {"the task list purged",
         [&](const ItemPointer& folder) {
             const ItemPointer list = taskList("Purged");
             run("update item_tree set task_list = " + std::to_string(list->ID) +
                 " where id = " + std::to_string(folder->ID));
             run("delete from item_tree where id = " + std::to_string(list->ID));
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const ItemPointer folder = store(ItemKind::testFolder, c.name, projects->ID);
        step(folder, "x", 1, "expect x", bob);
        const ItemPointer protocol = prepared(folder, bugs->ID); // its own TASK_LIST plays no part
        c.loseList(folder);
        resetItemCache(nullptr);
        EXPECT_EQ(runFrom(stepOf(protocol, "x"), {failed("broke")}), "x");
        EXPECT_EQ(states(protocol), "-1:broke|-1");
        EXPECT_EQ(taskCount(), "0");
        EXPECT_TRUE(user.seen.empty()) << joined(user.seen);
    }
}

TEST_P(TestRun, AFolderPreparedAgainTakesTheFailuresOfItsOlderProtocols)
{
    const ItemPointer other = taskList("Other");
    prepared(plan, other->ID);
    runFrom(stepOf(trial, "a"), {failed("broke"), cancel()});
    EXPECT_EQ(taskNames(bugs), "");
    EXPECT_EQ(taskNames(other), "a");
}

// A failure while its answer is stored leaves the step, the protocol and the task
// list as they were, and ends the run in the exception box.
TEST_P(TestRun, ARefusedFailureStoresNothingOfItAndEndsTheRun)
{
    const struct {
        const char* name;
        const char* event;
        const char* condition;
    } cases[] = {
        {"the task's insert", "insert", "new.item_type = 8"},
        {"the protocol's status", "update of test_status", "new.item_type = 24 and new.test_status = -1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const ItemPointer protocol = prepared(plan, bugs->ID);
        runFrom(stepOf(protocol, "a"), {ok("seen a"), cancel()});
        const std::string rows = snapshot();
        refuse("refuse_failure", c.event, c.condition, "failure refused");
        user.seen.clear();
        EXPECT_EQ(runFrom(stepOf(protocol, "a"), {failed("now broken")}), "a") << "no further step shown";
        ASSERT_EQ(user.seen.size(), 1u);
        EXPECT_NE(user.seen[0].find("failure refused"), std::string::npos) << user.seen[0];
        EXPECT_EQ(snapshot(), rows);
        EXPECT_EQ(taskCount(), "0");
        const THE_TEST_EXEC_STEP& kept = asProtocolStep(stepOf(protocol, "a"));
        EXPECT_EQ(bytes(kept.ACTUAL_RESULT) + "/" + std::to_string(kept.TEST_STATUS), "seen a/1") << "in memory";
        EXPECT_EQ(asProtocol(loadItem(protocol->ID)).TEST_STATUS, TestStatus::untested);
        if (GetParam() == Engine::sqlite) {
            run("drop trigger refuse_failure");
        } else {
            run("drop trigger refuse_failure on item_tree");
            run("drop function refuse_failure()");
        }
    }
}

// ---- Steps the dialog does not let through ----

TEST_P(TestRun, WithoutModifyOkEndsTheRunAndAStepWithoutNameOnlyFails)
{
    const ItemPointer locked = stepOf(trial, "a");
    dropAcl(locked->ID);
    addAcl(locked->ID, alice, ItemPermission::seeContents);
    const std::string rows = snapshot();
    EXPECT_EQ(runFrom(locked, {[&] {
                          for (QWidget* control : {static_cast<QWidget*>(form.EditName), static_cast<QWidget*>(form.MemoDescription),
                                                   static_cast<QWidget*>(form.MemoExpected), static_cast<QWidget*>(form.MemoActualResult),
                                                   static_cast<QWidget*>(form.ComboBoxAssignedTo), static_cast<QWidget*>(form.ButtonFailed)})
                              EXPECT_FALSE(control->isEnabled()) << control->metaObject()->className();
                          EXPECT_TRUE(form.ButtonOk->isEnabled());
                          EXPECT_TRUE(form.Actual->isEnabled());
                          EXPECT_FALSE(form.ButtonCancel->isVisible());
                          form.ButtonOk->click();
                      }}),
              "a");
    EXPECT_EQ(snapshot(), rows);

    // A step without a name: OK keeps the dialog open with the message, Failed goes.
    run("update item_tree set name = '' where id = " + std::to_string(stepOf(trial, "b")->ID));
    run("update item_tree set task_list = 0 where id = " + std::to_string(plan->ID));
    resetItemCache(nullptr);
    const ItemPointer nameless = loadItem(trial->ID)->findChild("");
    ASSERT_TRUE(nameless);
    EXPECT_EQ(runFrom(nameless, {[&] {
                          form.MemoActualResult->setPlainText(QStringLiteral("no name"));
                          form.ButtonOk->click();
                          EXPECT_TRUE(form.isVisible());
                          form.ButtonFailed->click();
                      },
                                 cancel()}),
              ",c");
    EXPECT_EQ(user.seen, std::vector<std::string>{"box: Name cannot be empty [Error]"});
    EXPECT_EQ(states(trial), "0:,-1:no name,0:|-1");
}

TEST_P(TestRun, TheRunFollowsOrderPassingOverOtherChildren)
{
    const ItemPointer between = make(ItemKind::testFolder, "ab", trial->ID); // no protocol step
    between->ORDERING = 2;
    between->save();
    resetItemCache(nullptr);
    const ItemPointer shown = loadItem(trial->ID);
    shown->sortColumn = -ColumnKind::name;
    shown->sortChildren();
    EXPECT_EQ(runFrom(shown->findChild("a"), {ok("1"), ok("2"), ok("3")}), "a,b,c");
    EXPECT_EQ(shown->sortColumn, ColumnKind::order);
    std::vector<std::string> order;
    for (uint32_t i = 0; i < shown->children.size(); ++i)
        order.push_back(bytes(shown->children[i]->getDisplayName()));
    EXPECT_EQ(joined(order), "a,ab,b,c");
    EXPECT_EQ(states(trial), "1:1,1:2,1:3|1");
}

// A run opened by a click on the protocol in its folder's grid: once it ends, the grid
// paints the task list's row with the count that holds the failure's task.
TEST_P(TestRun, AFailureInARunOpenedFromTheGridShowsInTheTaskListsCount)
{
    TLedraMainForm window;
    window.resize(900, 600);
    window.show();
    window.showItem(loadItem(projects->ID).get(), -1, true);
    TBrowserFrame& frame = *window.currentFrame;
    DrawGrid& grid = *frame.DrawGridContent;
    // The Size text of each child's row as the grid painted it last, by the child's id;
    // the frame is the program's, and draws its own way again after the test.
    std::map<int, std::string> painted;
    const auto drawCell = grid.onDrawCell;
    const struct DrawingRestored {
        DrawGrid& grid;
        const decltype(DrawGrid::onDrawCell) drawCell;
        ~DrawingRestored() { grid.onDrawCell = drawCell; }
    } restored{grid, drawCell};
    grid.onDrawCell = [&, drawCell](int column, int row, QPainter& canvas, const QRect& cell) {
        drawCell(column, row, canvas, cell);
        const int index = frame.rowToChildIndex(row);
        if (column != BaseColumn::size || index < 0 || index >= frame.container->getChildCount())
            return;
        qor_test::RecordingCanvas texts;
        painted[frame.container->children[static_cast<uint32_t>(index)]->ID] =
            bytes(frame.container->drawCell(column, index, texts, {}));
    };
    QTest::qWait(20);
    ASSERT_EQ(painted[bugs->ID], "0 Tasks");

    tester.answers.assign({failed("broke"), cancel()});
    const int row = frame.container->findChildIndex(trial->ID) + frame.container->getHeaderRowCount();
    frond::runGuarded(
        [&] { QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, grid.cellRect(BaseColumn::name, row).center()); });
    EXPECT_EQ(joined(tester.shown), "a,b");
    ASSERT_EQ(taskNames(bugs), "a");
    QTest::qWait(20);
    EXPECT_EQ(painted[bugs->ID], "1 Tasks");
    ASSERT_TRUE(frame.clickedChild);
    EXPECT_EQ(frame.clickedChild->ID, trial->ID) << "the protocol stays selected";
    EXPECT_TRUE(user.seen.empty()) << joined(user.seen);
}

INSTANTIATE_TEST_SUITE_P(Engines, TestRun, ::testing::Values(Engine::sqlite, Engine::postgres), qor_test::engineName);

} // namespace
