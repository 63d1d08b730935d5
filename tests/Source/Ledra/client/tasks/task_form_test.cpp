// The task editor offscreen: what it shows for a stored task and for a new one, the
// wrong modes it refuses before it shows, the sibling suggestions, the users a task can
// be given to (own entries, groups, groups in groups, a cycle), the completion rule on
// OK with and without Complete Task, Cancel, the efforts read back whatever the
// program's locale, and the editor as the task kind's create form and the editor of a
// stored task.

#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>

#include <algorithm>
#include <clocale>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "Source/Ledra/client/ledra_main_form.h"
#include "Source/Ledra/forms/data_set.h"
#include "Source/Ledra/repository/items/item_dates.h"
#include "Source/Ledra/client/tasks/task_form.h"
#include "Source/Ledra/client/tasks/tasklist_browser_frame.h"
#include "tests/Source/Ledra/tasks/task_test_support.h"
#include "tests/support/environment.h"
#include "tests/support/scripted_user.h"
#include "tests/qor/support.h"

namespace {

using namespace task_test;
using qor_test::bytes;

constexpr int alice = 1; // logged in
constexpr int bob = 2;
constexpr int modifyOnly = ItemPermission::seeContents | ItemPermission::modify;
constexpr int modifyAndComplete = modifyOnly | ItemPermission::completeTask;

std::vector<std::string> entries(const QComboBox& combo)
{
    std::vector<std::string> texts;
    for (int i = 0; i < combo.count(); ++i)
        texts.push_back(combo.itemText(i).toStdString());
    return texts;
}

class TaskEditor : public TaskRows {
protected:
    void SetUp() override
    {
        TaskRows::SetUp();
        if (IsSkipped())
            return;
        list = taskList("Sprint");
        rights(list, alice, modifyOnly);
    }

    // The user's only entry on the item whose list the item uses.
    void rights(const ItemPointer& item, int userId, int bits) const
    {
        const int owner = item->PERMISSION_ID != 0 ? item->PERMISSION_ID : item->ID;
        run("delete from i_acls where item_id = " + std::to_string(owner) + " and user_id = " + std::to_string(userId));
        addAcl(owner, userId, bits);
    }

    // A stored task with every field set.
    ItemPointer fullTask(const char* name, double completed = 0)
    {
        ItemPointer item = make(ItemKind::task, name, list->ID);
        auto& made = asTask(item);
        made.description = "what to do";
        made.CUSTOMER_REF = "ref 7";
        made.MODULE = "core";
        made.BAD_FUNCTION = "save";
        made.RELEASE = "2.1";
        made.EXTERNAL_REMARKS = "for them";
        made.INTERNAL_REMARKS = "for us";
        made.PRIORITY = 4;
        made.ESTIMATED_EFFORT = 1.5;
        made.ACTUAL_EFFORT = 0;
        made.TYPE = Type::feature;
        made.STATUS = Status::inWork;
        made.ASSIGNED_TO = bob;
        made.COMPLETED = completed;
        asAdministrator([&] { made.save(); });
        return item;
    }

    void showUpdate(const ItemPointer& task)
    {
        form.theItem = task;
        form.theParent = nullptr;
        form.show();
    }
    void showCreate()
    {
        form.Tag = findFactory(ItemKind::task);
        form.theParent = list;
        form.theItem = nullptr;
        form.show();
    }
    void choose(QComboBox& combo, const char* text)
    {
        const int index = combo.findText(QString::fromLatin1(text));
        ASSERT_GE(index, 0) << text;
        combo.setCurrentIndex(index);
    }

    qor_test::ScriptedUser user;
    TTaskForm form;
    const TaskFormInstaller installed{&form};
    ItemPointer list;
};

TEST_P(TaskEditor, ShowsAStoredTask)
{
    rights(list, bob, modifyOnly);
    const double completed = 46000.5;
    const ItemPointer task = fullTask("Fix it", completed);
    showUpdate(task);
    EXPECT_EQ(form.size(), QSize(649, 529));
    EXPECT_EQ(form.windowTitle().toStdString(), "Update Task");
    EXPECT_EQ(form.EditName->text().toStdString(), "Fix it");
    EXPECT_EQ(form.MemoDescription->toPlainText().toStdString(), "what to do");
    EXPECT_EQ(form.EditCustomerRef->text().toStdString(), "ref 7");
    EXPECT_EQ(form.ComboBoxModule->currentText().toStdString(), "core");
    EXPECT_EQ(form.ComboBoxFunction->currentText().toStdString(), "save");
    EXPECT_EQ(form.EditRelease->text().toStdString(), "2.1");
    EXPECT_EQ(form.MemoExternalRemarks->toPlainText().toStdString(), "for them");
    EXPECT_EQ(form.MemoInternalRemarks->toPlainText().toStdString(), "for us");
    EXPECT_EQ(form.EditPriority->text().toStdString(), "4");
    EXPECT_TRUE(form.EditPriority->isReadOnly());
    EXPECT_EQ(form.EditEstEffort->text().toStdString(), "1.50");
    EXPECT_EQ(form.EditActEffort->text().toStdString(), "0.00");
    EXPECT_EQ(entries(*form.ComboBoxTaskType), (std::vector<std::string>{"Bug", "Feature"}));
    EXPECT_EQ(form.ComboBoxTaskType->currentText().toStdString(), "Feature");
    EXPECT_EQ(entries(*form.ComboBoxTaskStatus), (std::vector<std::string>{"open", "in work", "done"}));
    EXPECT_EQ(form.ComboBoxTaskStatus->currentText().toStdString(), "in work");
    EXPECT_EQ(form.ComboBoxAssignedTo->currentText().toStdString(), "bob");
    EXPECT_EQ(form.LabelCompleted->text().toStdString(), bytes(itemDateText(completed)));
    EXPECT_EQ(form.TaskTypes->state(), DataSet::browsing) << "the tables stay open while it shows";
    // The priority steps through 1 to 9 without wrapping.
    for (int i = 0; i < 7; ++i)
        form.UpDownPriority->stepUp();
    EXPECT_EQ(form.EditPriority->text().toStdString(), "9");
    form.reject();
    EXPECT_EQ(form.TaskTypes->state(), DataSet::inactive);
    EXPECT_FALSE(form.theItem);

    // A task never completed shows no date; without an assignee the logged-in user.
    ItemPointer open = make(ItemKind::task, "open one", list->ID);
    asTask(open).STATUS = Status::open;
    asAdministrator([&] { open->save(); });
    showUpdate(open);
    EXPECT_EQ(form.LabelCompleted->text().toStdString(), "");
    EXPECT_EQ(form.ComboBoxAssignedTo->currentText().toStdString(), "alice");
    form.reject();
}

// A stored task shows the type and state it has: one it has not (never set, or a row
// deleted since) shows as none, and OK stores none rather than the first entry.
TEST_P(TaskEditor, ShowsNoTypeOrStateThatTheTaskDoesNotHave)
{
    const struct {
        const char* name;
        int type;
        int status;
        const char* shownType;
        const char* shownStatus;
        const char* stored; // type|status after OK
    } cases[] = {
        {"neither set", 0, 0, "", "", "0|0"},
        {"a type without a state", Type::feature, 0, "Feature", "", "2|0"},
        {"a state without a type", 0, Status::inWork, "", "in work", "0|20"},
        {"rows deleted since", 7, 70, "", "", "0|0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const ItemPointer stored = task(list, c.name, c.type, c.status);
        QTimer::singleShot(0, &form, [&] {
            EXPECT_EQ(form.ComboBoxTaskType->currentText().toStdString(), c.shownType);
            EXPECT_EQ(form.ComboBoxTaskStatus->currentText().toStdString(), c.shownStatus);
            EXPECT_EQ(entries(*form.ComboBoxTaskType), (std::vector<std::string>{"Bug", "Feature"}));
            form.ButtonOk->click();
        });
        stored->open();
        EXPECT_FALSE(form.isVisible());
        EXPECT_EQ(columnOf(stored->ID, "type") + "|" + columnOf(stored->ID, "status"), c.stored);
    }
}

TEST_P(TaskEditor, StartsANewTaskFreshAndRefusesAWrongModeBeforeShowing)
{
    // Defaults of the data module that the editor does not take.
    run("update i_task_types set default_type = 1 where id = 2");
    run("update i_task_status set default_status = 1 where id = 20");
    module->loadTaskTypes(nullptr);
    module->loadTaskStatus(nullptr);
    fullTask("before"); // leaves values the new task must not show
    showUpdate(fullTask("shown first"));
    form.reject();
    showCreate();
    EXPECT_EQ(form.windowTitle().toStdString(), "Create Task");
    EXPECT_EQ(form.EditName->text().toStdString(), "New Task");
    EXPECT_EQ(form.EditPriority->text().toStdString(), "1");
    EXPECT_EQ(form.UpDownPriority->position(), 1);
    EXPECT_EQ(form.EditEstEffort->text().toStdString(), "0.0");
    EXPECT_EQ(form.EditActEffort->text().toStdString(), "0.0");
    for (QLineEdit* text : {form.EditCustomerRef, form.EditRelease})
        EXPECT_EQ(text->text().toStdString(), "");
    EXPECT_EQ(form.ComboBoxModule->currentText().toStdString(), "");
    EXPECT_EQ(form.MemoInternalRemarks->toPlainText().toStdString(), "");
    EXPECT_EQ(form.ComboBoxTaskType->currentText().toStdString(), "Bug");
    EXPECT_EQ(form.ComboBoxTaskStatus->currentText().toStdString(), "open");
    EXPECT_EQ(form.ComboBoxAssignedTo->currentText().toStdString(), "alice");
    EXPECT_EQ(form.LabelCompleted->text().toStdString(), "");
    form.reject();

    // Not listed: nobody selected.
    run("delete from i_acls where item_id = " + std::to_string(list->ID));
    rights(list, bob, modifyOnly);
    showCreate();
    EXPECT_EQ(form.ComboBoxAssignedTo->currentIndex(), -1);
    EXPECT_EQ(entries(*form.ComboBoxAssignedTo), std::vector<std::string>{"bob"});
    form.reject();

    const ItemPointer task = fullTask("a task");
    for (const auto& [item, parent] : {std::pair{task, list}, std::pair{ItemPointer(), ItemPointer()},
                                       std::pair{list, ItemPointer()}}) {
        form.theItem = item;
        form.theParent = parent;
        try {
            form.exec();
            ADD_FAILURE() << "shown";
        } catch (const ItemError& e) {
            EXPECT_STREQ(e.what(), "Internal Error");
        }
        EXPECT_FALSE(form.isVisible());
    }
}

TEST_P(TaskEditor, SuggestsEachModuleAndFunctionOfTheSiblingsOnce)
{
    task(list, "a", Type::bug, Status::open, 0, 1, "core");
    task(list, "b", Type::bug, Status::open, 0, 1, "ui");
    task(list, "c", Type::bug, Status::open, 0, 1, "core");
    task(list, "d", Type::bug, Status::open, 0, 1, "");
    run("update item_tree set module = null where name = 'd'");
    task(list, "e", Type::bug, Status::open, 0, 1, "");
    const ItemPointer other = taskList("Other");
    task(other, "x", Type::bug, Status::open, 0, 1, "elsewhere");
    run("update item_tree set bad_function = 'load' where name in ( 'a', 'b' )");

    const ItemPointer shown = fullTask("shown"); // module "core", function "save"
    showUpdate(shown);
    std::vector<std::string> modules = entries(*form.ComboBoxModule);
    std::sort(modules.begin(), modules.end());
    EXPECT_EQ(modules, (std::vector<std::string>{"", "core", "ui"}));
    std::vector<std::string> functions = entries(*form.ComboBoxFunction);
    std::sort(functions.begin(), functions.end());
    EXPECT_EQ(functions, (std::vector<std::string>{"", "load", "save"}));
    EXPECT_EQ(form.ComboBoxModule->currentText().toStdString(), "core") << "the task's own text stays";
    EXPECT_EQ(form.ComboBoxFunction->currentText().toStdString(), "save");
    form.reject();

    showCreate(); // the parent's children
    modules = entries(*form.ComboBoxModule);
    EXPECT_EQ(std::count(modules.begin(), modules.end(), "ui"), 1);
    EXPECT_EQ(form.ComboBoxModule->currentText().toStdString(), "");
    form.reject();
}

TEST_P(TaskEditor, OffersTheUsersHoldingModifyThroughEntriesAndGroups)
{
    addUser(11, "Adam");
    addUser(12, "berta");
    addUser(13, "Carl");
    addUser(14, "dora");
    addUser(15, "Emil");
    addGroup(20, "G");
    addGroup(21, "G2");
    addGroup(22, "H");
    addGroup(23, "K");
    addGroup(24, "Via");
    addMember(20, 12); // B in G
    addMember(20, 21); // G2 in G
    addMember(21, 13); // C in G2
    addMember(20, 14); // D in G as well
    addMember(24, 20); // G again through Via
    addMember(22, 23); // H and K members of each other
    addMember(23, 22);
    addMember(23, 15);
    const ItemPointer shown = fullTask("shown");
    const int item = shown->ID;
    run("delete from i_acls where item_id = " + std::to_string(item));
    addAcl(item, 11, modifyOnly);              // A
    addAcl(item, 20, modifyOnly);              // G
    addAcl(item, 24, modifyOnly);              // Via, reaching G again
    addAcl(item, 14, ItemPermission::seeContents); // D's own entry without Modify
    addAcl(item, 15, ItemPermission::seeContents); // E
    addAcl(item, 22, ItemPermission::seeContents); // H and K without Modify
    addAcl(item, 23, modifyOnly);                  // K with it: the cycle is walked
    run("update item_tree set assigned_to = 13 where id = " + std::to_string(item));
    // The logged-in user edits the task as an administrator, with no entry of her own.
    run("update user_tab set permissions = 9 where id = 1");
    qor::vcl::userCache.clear();
    logIn(alice);
    asTask(shown).ASSIGNED_TO = 13;

    showUpdate(shown);
    EXPECT_EQ(entries(*form.ComboBoxAssignedTo), (std::vector<std::string>{"Adam", "berta", "Carl", "dora", "Emil"}))
        << "E is listed through K, which holds Modify";
    EXPECT_EQ(form.ComboBoxAssignedTo->currentText().toStdString(), "Carl");
    EXPECT_EQ(form.assignable.visitedGroups.size(), 5u);
    EXPECT_EQ(form.assignable.groupMemberQueries, 5) << "each of G, G2, Via, K, H expanded once";

    // Without K's Modify, E is not listed.
    form.reject();
    run("update i_acls set permissions = 1 where user_id = 23 and item_id = " + std::to_string(item));
    showUpdate(shown);
    EXPECT_EQ(entries(*form.ComboBoxAssignedTo), (std::vector<std::string>{"Adam", "berta", "Carl", "dora"}));
    EXPECT_EQ(form.assignable.groupMemberQueries, 3) << "G, G2, Via";
    choose(*form.ComboBoxAssignedTo, "dora");
    form.ButtonOk->click();
    EXPECT_FALSE(form.isVisible());
    EXPECT_EQ(form.assignedToTag, 14) << "the entry's id at the chosen place";
}

TEST_P(TaskEditor, CompletingNeedsTheRightOnOkAndCancelChangesNothing)
{
    rights(list, bob, modifyOnly);
    const ItemPointer task = fullTask("to finish");
    // With Complete Task: stamped now.
    rights(task, alice, modifyAndComplete);
    showUpdate(task);
    choose(*form.ComboBoxTaskStatus, "done");
    const double before = currentItemDate();
    form.ButtonOk->click();
    EXPECT_FALSE(form.isVisible());
    EXPECT_EQ(form.taskStatusTag, Status::done);
    EXPECT_GE(form.completionDate, before - 1e-6);
    EXPECT_LE(form.completionDate, currentItemDate() + 1e-6);
    EXPECT_TRUE(user.seen.empty());

    // Without it: refused, the form stays with the tags as they were.
    rights(task, alice, modifyOnly);
    showUpdate(task);
    choose(*form.ComboBoxTaskStatus, "done");
    choose(*form.ComboBoxAssignedTo, "alice");
    form.ButtonOk->click();
    EXPECT_EQ(user.seen, std::vector<std::string>{"box: Permission Denied to complete task [Error]"});
    ASSERT_EQ(user.forms.size(), 1u);
    EXPECT_EQ(user.forms[0].second, frond::BoxIcon::error);
    EXPECT_TRUE(form.isVisible());
    EXPECT_EQ(form.taskStatusTag, Status::inWork);
    EXPECT_EQ(form.assignedToTag, bob);
    EXPECT_EQ(form.TaskStatus->state(), DataSet::browsing) << "the tables stay open";
    EXPECT_TRUE(form.theItem);
    // Another state: closes and clears the date.
    choose(*form.ComboBoxTaskStatus, "open");
    form.completionDate = 0;
    form.ButtonOk->click();
    EXPECT_FALSE(form.isVisible());
    EXPECT_EQ(form.taskStatusTag, Status::open);
    EXPECT_EQ(form.assignedToTag, alice);
    EXPECT_EQ(form.completionDate, 0);

    // Completed earlier: the date stays, whoever closes it.
    const ItemPointer finished = fullTask("finished", 45000.25);
    asTask(finished).STATUS = Status::done;
    finished->save();
    user.seen.clear();
    showUpdate(finished);
    form.ButtonOk->click();
    EXPECT_FALSE(form.isVisible());
    EXPECT_EQ(form.completionDate, 45000.25);
    EXPECT_TRUE(user.seen.empty());
    // Leaving the completing state clears it.
    showUpdate(finished);
    choose(*form.ComboBoxTaskStatus, "in work");
    form.ButtonOk->click();
    EXPECT_EQ(form.completionDate, 0);

    // Cancel (and the close box) with a completing state: no box, nothing converted.
    showUpdate(task);
    choose(*form.ComboBoxTaskStatus, "done");
    const int tagBefore = form.taskStatusTag;
    form.ButtonCancel->click();
    EXPECT_FALSE(form.isVisible());
    EXPECT_EQ(form.result(), QDialog::Rejected);
    showUpdate(task);
    choose(*form.ComboBoxTaskStatus, "done");
    form.close();
    EXPECT_FALSE(form.isVisible());
    EXPECT_TRUE(user.seen.empty());
    EXPECT_EQ(form.taskStatusTag, tagBefore);
    EXPECT_FALSE(form.theItem);

    // A new task made completed asks the right on the task list.
    showCreate();
    choose(*form.ComboBoxTaskStatus, "done");
    form.ButtonOk->click();
    EXPECT_EQ(user.seen, std::vector<std::string>{"box: Permission Denied to complete task [Error]"});
    EXPECT_TRUE(form.isVisible());
    form.reject();
    rights(list, alice, modifyAndComplete);
    user.seen.clear();
    showCreate();
    choose(*form.ComboBoxTaskStatus, "done");
    form.ButtonOk->click();
    EXPECT_TRUE(user.seen.empty());
    EXPECT_FALSE(form.isVisible());
    EXPECT_GT(form.completionDate, before - 1e-6);
}

// What OK stores through the task's own editor and through the Add Item list; nothing
// without Modify.
TEST_P(TaskEditor, StoresEveryFieldThroughOpenAndAddItem)
{
    rights(list, bob, modifyOnly);
    const ItemPointer stored = fullTask("stored");
    // Through THE_TASK::open: shown again by the test's timer, so the task opens itself.
    QTimer::singleShot(0, &form, [&] {
        form.EditName->setText(QStringLiteral("renamed.txt"));
        form.MemoDescription->setPlainText(QStringLiteral("new words"));
        form.EditCustomerRef->setText(QStringLiteral("ref 8"));
        form.ComboBoxModule->setEditText(QStringLiteral("ui"));
        form.ComboBoxFunction->setEditText(QStringLiteral("load"));
        form.EditRelease->setText(QStringLiteral("3.0"));
        form.MemoExternalRemarks->setPlainText(QStringLiteral("ext"));
        form.MemoInternalRemarks->setPlainText(QStringLiteral("int"));
        form.UpDownPriority->stepDown();
        form.EditEstEffort->setText(QStringLiteral("2.5"));
        form.EditActEffort->setText(QStringLiteral("0.75"));
        choose(*form.ComboBoxTaskType, "Bug");
        choose(*form.ComboBoxTaskStatus, "open");
        choose(*form.ComboBoxAssignedTo, "alice");
        form.ButtonOk->click();
    });
    stored->open();
    EXPECT_EQ(columnOf(stored->ID, "name") + "|" + columnOf(stored->ID, "description") + "|" +
                  columnOf(stored->ID, "customer_ref") + "|" + columnOf(stored->ID, "module") + "|" +
                  columnOf(stored->ID, "bad_function") + "|" + columnOf(stored->ID, "release") + "|" +
                  columnOf(stored->ID, "external_remarks") + "|" + columnOf(stored->ID, "internal_remarks") + "|" +
                  columnOf(stored->ID, "priority") + "|" + columnOf(stored->ID, "type") + "|" +
                  columnOf(stored->ID, "status") + "|" + columnOf(stored->ID, "assigned_to"),
              "renamed.txt|new words|ref 8|ui|load|3.0|ext|int|3|1|10|1");
    EXPECT_EQ(asTask(stored).ESTIMATED_EFFORT, 2.5);
    EXPECT_EQ(asTask(stored).ACTUAL_EFFORT, 0.75);
    EXPECT_TRUE(user.seen.empty());

    // Without Modify the form is read-only and OK stores nothing.
    rights(stored, alice, ItemPermission::seeContents);
    QTimer::singleShot(0, &form, [&] {
        EXPECT_FALSE(form.EditName->isEnabled());
        EXPECT_FALSE(form.ButtonCancel->isVisible());
        form.EditName->setText(QStringLiteral("not stored"));
        form.ButtonOk->click();
    });
    stored->open();
    EXPECT_EQ(columnOf(stored->ID, "name"), "renamed.txt");

    // The Add Item list of the main window offers "Task" and makes it from the editor.
    rights(list, alice, modifyOnly | ItemPermission::addItems);
    TLedraMainForm window;
    window.show();
    window.showItem(loadItem(list->ID).get(), -1, true);
    ASSERT_EQ(entries(*window.ComboBoxAddItemTypes), std::vector<std::string>{"Task"});
    QTimer::singleShot(0, &form, [&] {
        form.EditName->setText(QStringLiteral("added"));
        form.EditEstEffort->setText(QStringLiteral("1.25"));
        choose(*form.ComboBoxTaskType, "Feature");
        form.ButtonOk->click();
    });
    window.ComboBoxAddItemTypes->activated(0);
    TTasklistBrowserFrame& frame = *tasklistBrowserFrame();
    ASSERT_TRUE(frame.clickedChild);
    EXPECT_EQ(bytes(frame.clickedChild->NAME), "added");
    EXPECT_EQ(asTask(frame.clickedChild).TYPE, Type::feature);
    EXPECT_EQ(asTask(frame.clickedChild).STATUS, Status::open);
    EXPECT_EQ(asTask(frame.clickedChild).ASSIGNED_TO, alice);
    EXPECT_EQ(asTask(frame.clickedChild).ESTIMATED_EFFORT, 1.25);
    EXPECT_EQ(asTask(frame.clickedChild).PRIORITY, 1);
    EXPECT_TRUE(user.seen.empty());
}

INSTANTIATE_TEST_SUITE_P(Engines, TaskEditor, ::testing::Values(qor_test::Engine::sqlite, qor_test::Engine::postgres),
                         qor_test::engineName);

// Efforts typed and stored through OK, in the "C" locale and in a German one, whose
// decimal comma neither the shown nor the read efforts follow.
class TaskEditorEfforts : public TaskEditor {};

TEST_P(TaskEditorEfforts, AreReadAsTheCLocaleReadsThem)
{
    const GermanLocale german;
    ASSERT_TRUE(german.made) << "localedef needs the locale sources (Debian package locales)";
    const std::string before = std::setlocale(LC_NUMERIC, nullptr);
    const ItemPointer stored = fullTask("efforts");
    const struct {
        const char* typed;
        double stored;
    } cases[] = {{"1,5", 1}, {"  2x", 2}, {"abc", 0}, {"1.25", 1.25}};
    for (const char* locale : {"C", "de_DE.UTF-8"}) {
        ASSERT_NE(std::setlocale(LC_NUMERIC, locale), nullptr) << locale;
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(locale) + " " + c.typed);
            asTask(stored).ESTIMATED_EFFORT = 1.5;
            stored->save();
            QTimer::singleShot(0, &form, [&] {
                EXPECT_EQ(form.EditEstEffort->text().toStdString(), "1.50");
                form.EditEstEffort->setText(QString::fromLatin1(c.typed));
                form.EditActEffort->setText(QString::fromLatin1(c.typed));
                form.ButtonOk->click();
            });
            stored->open();
            EXPECT_EQ(asTask(stored).ESTIMATED_EFFORT, c.stored);
            EXPECT_EQ(asTask(stored).ACTUAL_EFFORT, c.stored);
        }
    }
    std::setlocale(LC_NUMERIC, before.c_str());
}

INSTANTIATE_TEST_SUITE_P(Engines, TaskEditorEfforts, ::testing::Values(qor_test::Engine::sqlite), qor_test::engineName);

} // namespace
