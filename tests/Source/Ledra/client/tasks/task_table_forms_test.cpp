// The windows of the task types and task states offscreen on both engines: their
// captions, sizes and columns; rows typed and posted through the grid and the
// navigator; what the tables refuse, shown in a box with the row left in editing; the
// default type a task made without the editor takes; a deleted type that tasks still
// use; and the data module's name maps, which neither window reloads.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QHeaderView>
#include <QLineEdit>
#include <QSqlTableModel>
#include <QTableView>
#include <QTest>
#include <QToolButton>

#include <string>
#include <vector>

#include "Source/Ledra/forms/data_set.h"
#include "Source/Ledra/forms/record_navigator.h"
#include "Source/Ledra/repository/items/item_kinds.h"
#include "Source/Ledra/tasks/task.h"
#include "Source/Ledra/client/tasks/task_table_forms.h"
#include "tests/support/item_rows.h"
#include "tests/support/scripted_user.h"

namespace {

using qor_test::bytes;
using qor_test::Engine;

// Each test drives a real form: it clicks navigator buttons, types into cells or sets fields, then
// compares the boxes in user.seen and the rows read back by SQL. The SQL check matters because the
// grid could show a value that the database has not received.
class TaskTableWindows : public qor_test::ItemRows {
protected:
    static QSqlTableModel& table(TTaskTableForm& form) { return *form.Table->table(); }
    // fieldIndex() gives -1 for a name the table does not have, and an index built on that is
    // invalid, so a mistyped column name shows up as a missing editor or an empty value.
    static int column(TTaskTableForm& form, const char* name)
    {
        return table(form).fieldIndex(QString::fromLatin1(name));
    }

    // Types the text into the cell of the column in the current row, as a user does.
    static void typeIntoCell(TTaskTableForm& form, const char* columnName, const char* text)
    {
        // The row comes from the grid's current index, so a row must be current already, through
        // Insert or by opening on a filled table. Only the column changes here.
        const QModelIndex cell = table(form).index(form.DBGrid1->currentIndex().row(), column(form, columnName));
        form.DBGrid1->setCurrentIndex(cell);
        // edit() opens the cell's editor and indexWidget() then hands it back. Null means the cell
        // did not go into editing.
        form.DBGrid1->edit(cell);
        QWidget* editor = form.DBGrid1->indexWidget(cell);
        // A fatal assertion leaves just this helper: the calling test runs on with the failure
        // recorded.
        ASSERT_NE(editor, nullptr) << columnName;
        // The old content is selected so that the keys replace it. Without this, typing 5 into a
        // spin box showing 0 could give 05 or 50. The editor is either a line edit itself or a
        // widget that holds one.
        if (auto* line = editor->findChild<QLineEdit*>(); line && !qobject_cast<QLineEdit*>(editor))
            line->selectAll(); // a spin box's text
        else if (auto* own = qobject_cast<QLineEdit*>(editor))
            own->selectAll();
        QTest::keyClicks(editor, QString::fromLatin1(text));
        QTest::keyClick(editor, Qt::Key_Return);
        QCoreApplication::processEvents(); // the grid takes the editor's value in a queued call
    }

    // Insert, the columns set, Post; the boxes shown meanwhile.
    std::vector<std::string> postNewRow(TTaskTableForm& form,
                                        std::initializer_list<std::pair<const char*, QVariant>> values)
    {
        // Emptied first, so the returned list has the boxes of this one insert and post, and an
        // empty list means the row was accepted.
        user.seen.clear();
        form.DBNavigator1->ButtonInsert->click();
        for (const auto& [name, value] : values)
            form.Table->setField(name, value);
        // The values went straight into the row by setField(), past the cell editors. Columns left
        // out keep what the new row started with, which is how the tests reach missing names and
        // IDs.
        form.DBNavigator1->ButtonPost->click();
        return user.seen;
    }

    std::string typeRows() const
    {
        // In SQL a null operand makes the whole concatenation null, so coalesce keeps a type
        // without a default flag readable, as in 41:Idea:0.
        return listOf("select id || ':' || task_type || ':' || coalesce(default_type, 0) from i_task_types order by id");
    }
    std::string statusRows() const
    {
        return listOf("select id || ':' || task_status || ':' || completed from i_task_status order by id");
    }
    std::string listOf(const char* sql) const
    {
        QSqlQuery query(connection());
        // A failed query is recorded and gives an empty string, so a caller expecting rows fails a
        // second time on its own comparison.
        EXPECT_TRUE(query.exec(QString::fromLatin1(sql))) << sql;
        std::string list;
        while (query.next())
            list += (list.empty() ? "" : " ") + query.value(0).toString().toStdString();
        return list;
    }

    qor_test::ScriptedUser user;
};

TEST_P(TaskTableWindows, ShowTheirTablesWithTheirCaptionsSizesAndColumns)
{
    // In both tables the row expected first is inserted last, so plain insertion order would not
    // pass the check of the first row.
    run("insert into i_task_types ( id, task_type, default_type ) values ( 7, 'feature', 0 )");
    run("insert into i_task_types ( id, task_type, default_type ) values ( 3, 'Bug', 0 )");
    run("insert into i_task_status ( id, task_status, completed ) values ( 20, 'done', 1 )");
    run("insert into i_task_status ( id, task_status, completed ) values ( 10, 'open', 0 )");
    TTaskTypesForm types;
    TTaskStatusForm states;
    struct Expected {
        TTaskTableForm* form;
        const char* caption;
        QSize size;
        std::vector<std::pair<const char*, const char*>> shown; // column, caption
        std::vector<std::pair<const char*, int>> widths;        // column, characters
        const char* firstRow;                                  // column=value of the first row
    };
    const Expected cases[] = {
        {&types, "Task Types", {589, 279},
         {{"TASK_TYPE", "Task Type"}, {"DESCRIPTION", "Description"}, {"DEFAULT_TYPE", "Default"}},
         {{"TASK_TYPE", 16}, {"DESCRIPTION", 60}}, "Bug"},
        {&states, "Task Status", {650, 284},
         {{"ID", "ID"}, {"TASK_STATUS", "Status"}, {"DESCRIPTION", "Description"}, {"COMPLETED", "Complete Task"},
          {"DEFAULT_STATUS", "Default"}, {"IN_PROGRESS", "In Progress"}},
         {{"ID", 3}, {"TASK_STATUS", 16}, {"DESCRIPTION", 45}}, "open"},
    };
    for (const Expected& expected : cases) {
        SCOPED_TRACE(expected.caption);
        TTaskTableForm& form = *expected.form;
        // Caption, size and buttons are checked before show(), so they have to be set when the
        // form is constructed.
        EXPECT_EQ(form.windowTitle().toStdString(), expected.caption);
        EXPECT_EQ(form.size(), expected.size);
        EXPECT_EQ(form.Panel1->height(), 41);
        EXPECT_TRUE(form.Panel1->isAncestorOf(form.DBNavigator1));
        // isHidden() is used because the form is not on screen yet: isVisible() would be false for
        // every button, while isHidden() is true just for those hidden explicitly.
        for (QToolButton* button : {form.DBNavigator1->ButtonFirst, form.DBNavigator1->ButtonInsert,
                                    form.DBNavigator1->ButtonDelete, form.DBNavigator1->ButtonRefresh})
            EXPECT_FALSE(button->isHidden());
        // Showing the form is what opens its table. A box at this point would mean the opening
        // failed, and the column checks below would have nothing to look at.
        form.show();
        ASSERT_EQ(user.seen, std::vector<std::string>{});
        ASSERT_EQ(form.Table->state(), DataSet::browsing);
        // The count catches a column that should be hidden but is not; the loop over the names
        // after it catches one that is missing or has the wrong caption.
        int shownColumns = 0;
        for (int c = 0; c < table(form).columnCount(); ++c)
            shownColumns += form.DBGrid1->isColumnHidden(c) ? 0 : 1;
        EXPECT_EQ(shownColumns, static_cast<int>(expected.shown.size()));
        for (const auto& [name, caption] : expected.shown) {
            EXPECT_FALSE(form.DBGrid1->isColumnHidden(column(form, name))) << name;
            EXPECT_EQ(table(form).headerData(column(form, name), Qt::Horizontal).toString().toStdString(), caption);
        }
        // A column is as wide as its characters or its header, whichever needs more. With an
        // average of 7 pixels, 3 characters take 21, so a header that needs 30 makes the column 30
        // wide.
        const int characterWidth = form.DBGrid1->fontMetrics().averageCharWidth();
        for (const auto& [name, characters] : expected.widths)
            EXPECT_EQ(form.DBGrid1->columnWidth(column(form, name)),
                      std::max(characters * characterWidth,
                               form.DBGrid1->horizontalHeader()->sectionSizeHint(column(form, name))))
                << name;
        // Types by name without case, states by ID.
        EXPECT_EQ(form.Table->field(&types == &form ? "TASK_TYPE" : "TASK_STATUS").toString().toStdString(),
                  expected.firstRow);
        form.reject();
        EXPECT_EQ(form.Table->state(), DataSet::inactive) << "closing closes the table";
    }
    // Closing also takes the model off the grid, so code that runs after a close must not reach
    // rows or columns through DBGrid1.
    EXPECT_TRUE(types.DBGrid1->model() == nullptr);
}

TEST_P(TaskTableWindows, ATypeTypedWithoutItsIdGetsTheLargestPlusOne)
{
    TTaskTypesForm form;
    form.show();
    form.DBNavigator1->ButtonInsert->click();
    EXPECT_EQ(form.DBGrid1->currentIndex().column(), column(form, "TASK_TYPE")) << "a new row starts there";
    typeIntoCell(form, "TASK_TYPE", "Bug");
    typeIntoCell(form, "DESCRIPTION", "a fault");
    form.DBNavigator1->ButtonPost->click();
    EXPECT_EQ(user.seen, std::vector<std::string>{});
    EXPECT_EQ(typeRows(), "1:Bug:0") << "1 in an empty table";
    // This row goes in past the form, and Refresh rereads the table before the next insert. The
    // largest ID is then 41, so Feature gets 42 rather than 2.
    run("insert into i_task_types ( id, task_type ) values ( 41, 'Idea' )");
    form.DBNavigator1->ButtonRefresh->click();
    EXPECT_EQ(postNewRow(form, {{"TASK_TYPE", QStringLiteral("Feature")}}), std::vector<std::string>{});
    EXPECT_EQ(typeRows(), "1:Bug:0 41:Idea:0 42:Feature:0");
    EXPECT_EQ(listOf("select description from i_task_types where id = 1"), "a fault");

    // Closing writes what was typed and not posted: a value taken into the row, and
    // one still in its cell's editor.
    form.DBNavigator1->ButtonInsert->click();
    // Return inside the helper has already moved the text into the row, so this close covers the
    // value taken but not posted. The largest ID is 42, so Chore becomes 43.
    typeIntoCell(form, "TASK_TYPE", "Chore");
    form.reject();
    EXPECT_FALSE(form.isVisible());
    EXPECT_EQ(typeRows(), "1:Bug:0 41:Idea:0 42:Feature:0 43:Chore:0");
    form.show();
    // The row is looked up by its name because the grid sorts by name, so the newest type is not
    // the last row.
    const QModelIndexList chore = table(form).match(table(form).index(0, column(form, "TASK_TYPE")), Qt::DisplayRole,
                                                    QStringLiteral("Chore"), 1, Qt::MatchExactly);
    ASSERT_EQ(chore.size(), 1);
    const QModelIndex cell = table(form).index(chore[0].row(), column(form, "DESCRIPTION"));
    form.DBGrid1->setCurrentIndex(cell);
    form.DBGrid1->edit(cell);
    ASSERT_NE(form.DBGrid1->indexWidget(cell), nullptr);
    // No Return is sent: the text is still in the open editor when reject() runs, so closing has
    // to take it from there before posting.
    QTest::keyClicks(form.DBGrid1->indexWidget(cell), QStringLiteral("small work"));
    form.reject();
    EXPECT_EQ(user.seen, std::vector<std::string>{});
    EXPECT_EQ(listOf("select description from i_task_types where id = 43"), "small work");
}

TEST_P(TaskTableWindows, RefusedRowsAreShownAndStayInEditing)
{
    run("insert into i_task_types ( id, task_type, default_type ) values ( 1, 'Bug', 0 )");
    run("insert into i_task_types ( id, task_type, default_type ) values ( 2, 'Feature', 0 )");
    run("insert into i_task_status ( id, task_status, completed ) values ( 10, 'open', 0 )");
    run("insert into i_task_status ( id, task_status, completed ) values ( 20, 'done', 1 )");
    TTaskTypesForm types;
    TTaskStatusForm states;
    const std::string typesBefore = typeRows();
    const std::string statesBefore = statusRows();
    struct Refusal {
        TTaskTableForm* form;
        // An initializer_list just points at its elements. The braces that fill the refusals array
        // keep them alive as long as that array, so a Refusal must not outlive it.
        std::initializer_list<std::pair<const char*, QVariant>> values;
        const char* message; // the rule's text, which the box shows alone; empty: the database's own words
    };
    // The forms' own rules catch a name that differs from an existing one by case alone, a state's
    // missing or taken ID, and a COMPLETED other than 0 or 1. An exact duplicate name, an empty or
    // missing name and a null COMPLETED are refused by the database, so those messages are left
    // empty.
    const Refusal refusals[] = {
        {&types, {{"TASK_TYPE", QStringLiteral("bug")}}, "Task type already exists: bug"},
        {&types, {{"TASK_TYPE", QStringLiteral("")}}, ""},
        {&types, {{"DESCRIPTION", QStringLiteral("no name")}}, ""},
        {&types, {{"TASK_TYPE", QStringLiteral("Bug")}}, ""},
        {&states, {{"ID", 30}, {"TASK_STATUS", QStringLiteral("Open")}}, "Task status already exists: Open"},
        {&states, {{"TASK_STATUS", QStringLiteral("waiting")}}, "A task status needs an ID: type a number in the ID column"},
        {&states, {{"ID", 30}, {"TASK_STATUS", QStringLiteral("")}}, ""},
        {&states, {{"ID", 30}, {"TASK_STATUS", QStringLiteral("open")}}, ""},
        {&states, {{"ID", 10}, {"TASK_STATUS", QStringLiteral("again")}}, "Task status ID already exists: 10"},
        {&states, {{"ID", 30}, {"TASK_STATUS", QStringLiteral("half")}, {"COMPLETED", 2}}, "Complete Task must be 0 or 1"},
        {&states, {{"ID", 30}, {"TASK_STATUS", QStringLiteral("none")}, {"COMPLETED", QVariant()}}, ""},
    };
    for (const Refusal& refusal : refusals) {
        TTaskTableForm& form = *refusal.form;
        // Several messages are empty, so the first value is added to the trace to tell those cases
        // apart.
        SCOPED_TRACE(form.windowTitle().toStdString() + " " + std::string(refusal.message) + " " +
                     refusal.values.begin()->second.toString().toStdString());
        form.show();
        const std::vector<std::string> seen = postNewRow(form, refusal.values);
        ASSERT_EQ(seen.size(), 1u);
        // A rule's box is compared whole. For the database's refusals just the first 27 characters
        // are, the length of the fixed opening, because what follows is the engine's own wording.
        if (*refusal.message)
            EXPECT_EQ(seen[0], "box: " + std::string(refusal.message) + " [Error]");
        else
            EXPECT_EQ(seen[0].substr(0, 27), "box: Database Query Failed:");
        EXPECT_EQ(form.Table->state(), DataSet::inserting) << "the row waits to be corrected";
        // Closing posts the row again: refused, the window stays until it is cancelled.
        user.seen.clear();
        form.reject();
        EXPECT_EQ(user.seen.size(), 1u);
        EXPECT_TRUE(form.isVisible());
        EXPECT_EQ(form.Table->state(), DataSet::inserting);
        // Cancel drops the refused row, so the next reject() has nothing to post and closes. The
        // same two forms serve all the cases, and each case needs its form closed again.
        form.DBNavigator1->ButtonCancel->click();
        form.reject();
        EXPECT_FALSE(form.isVisible());
    }
    EXPECT_EQ(typeRows(), typesBefore);
    EXPECT_EQ(statusRows(), statesBefore);

    // A row keeps its own name in another case; another row may not take it.
    states.show();
    user.seen.clear();
    // The current row is the first by ID, 10 with the name open. The new name matches it apart
    // from case, so the duplicate check must leave out the row being edited.
    states.Table->setField("TASK_STATUS", QStringLiteral("Open"));
    states.DBNavigator1->ButtonPost->click();
    EXPECT_EQ(user.seen, std::vector<std::string>{});
    // Moves to row 20, done. Its new name OPEN collides without case with the Open just stored in
    // row 10.
    states.DBNavigator1->ButtonNext->click();
    states.Table->setField("TASK_STATUS", QStringLiteral("OPEN"));
    states.DBNavigator1->ButtonPost->click();
    ASSERT_EQ(user.seen.size(), 1u);
    // The rule's own words, without the database's framing.
    EXPECT_EQ(user.seen[0], "box: Task status already exists: OPEN [Error]");
    EXPECT_EQ(states.Table->state(), DataSet::editing);
    // The row is still in editing after the refusal. Once the name becomes closed, the 5 is the
    // one thing left to refuse, so the box shows that rule.
    states.Table->setField("COMPLETED", 5);
    user.seen.clear();
    states.Table->setField("TASK_STATUS", QStringLiteral("closed"));
    states.DBNavigator1->ButtonPost->click();
    ASSERT_EQ(user.seen.size(), 1u);
    EXPECT_EQ(user.seen[0], "box: Complete Task must be 0 or 1 [Error]");
    // A state may keep its own ID, but not take another state's.
    states.DBNavigator1->ButtonCancel->click();
    // Cancel has put back 20, done and 1, so the ID is the single change in this row.
    states.Table->setField("ID", 10);
    user.seen.clear();
    states.DBNavigator1->ButtonPost->click();
    ASSERT_EQ(user.seen.size(), 1u);
    EXPECT_EQ(user.seen[0], "box: Task status ID already exists: 10 [Error]");
    EXPECT_EQ(states.Table->state(), DataSet::editing);
    EXPECT_EQ(states.Table->field("ID").toInt(), 10) << "the row keeps what was typed";
    // Putting the row's own ID back makes it valid again, and the post passes without a Cancel in
    // between.
    states.Table->setField("ID", 20);
    user.seen.clear();
    states.DBNavigator1->ButtonPost->click();
    EXPECT_EQ(user.seen, std::vector<std::string>{});
    states.reject();
    EXPECT_FALSE(states.isVisible());
    EXPECT_EQ(statusRows(), "10:Open:0 20:done:1");
}

TEST_P(TaskTableWindows, ANewStateStartsNotCompletingAndTakesTheTypedOnes)
{
    TTaskStatusForm form;
    form.show();
    form.DBNavigator1->ButtonInsert->click();
    EXPECT_EQ(form.DBGrid1->currentIndex().column(), column(form, "ID")) << "a new row starts there";
    EXPECT_EQ(form.Table->field("COMPLETED").toInt(), 0);
    typeIntoCell(form, "ID", "5");
    typeIntoCell(form, "TASK_STATUS", "open");
    form.DBNavigator1->ButtonPost->click();
    EXPECT_EQ(postNewRow(form, {{"ID", 9}, {"TASK_STATUS", QStringLiteral("done")}, {"COMPLETED", 1}}),
              std::vector<std::string>{});
    EXPECT_EQ(user.seen, std::vector<std::string>{});
    // COMPLETED was not set for row 5, so its 0 is the new row's starting value. A null would have
    // blanked the whole entry, whereas toInt() above reads null as 0 too.
    EXPECT_EQ(statusRows(), "5:open:0 9:done:1");
}

TEST_P(TaskTableWindows, TheLaterDefaultInNameOrderServesTasksMadeWithoutTheEditor)
{
    run("insert into i_task_status ( id, task_status, completed ) values ( 10, 'open', 0 )");
    // The types are loaded while their table is still empty, so the map has no names and a default
    // of 0. Any change seen later would have to come from the window.
    module->loadTaskTypes(nullptr);
    module->loadTaskStatus(nullptr);
    TTaskTypesForm form;
    form.show();
    // Typed in an order other than their names'.
    for (const char* name : {"Zeta", "alpha", "Mid"})
        EXPECT_EQ(postNewRow(form, {{"TASK_TYPE", QString::fromLatin1(name)},
                                    {"DEFAULT_TYPE", std::string(name) == "Mid" ? 0 : 1}}),
                  std::vector<std::string>{});
    form.accept();
    EXPECT_EQ(typeRows(), "1:Zeta:1 2:alpha:1 3:Mid:0");
    // The window left the maps alone: the names are read where they are shown.
    EXPECT_EQ(module->defaultTaskType, 0);
    EXPECT_EQ(module->taskTypes.size(), 0u);

    ItemPointer list = store(ItemKind::taskList, "Sprint", folder("Projects")->ID);
    ItemPointer item = make(ItemKind::task, "made", list->ID);
    auto& task = dynamic_cast<THE_TASK&>(*item);
    task.takeDefaultTypeAndStatus();
    // Without case the names run alpha, Mid, Zeta, and of the two defaults, alpha and Zeta, the
    // later is Zeta with ID 1. Order by ID, or by character codes with capitals first, would end
    // on alpha and give 2. The map still held 0 after the window closed, so the default is read
    // after that.
    EXPECT_EQ(task.TYPE, 1) << "Zeta, after alpha";
    EXPECT_EQ(task.STATUS, 10);
}

TEST_P(TaskTableWindows, TasksOfADeletedTypeShowAnEmptyType)
{
    run("insert into i_task_types ( id, task_type ) values ( 1, 'Bug' )");
    run("insert into i_task_types ( id, task_type ) values ( 2, 'Feature' )");
    ItemPointer list = store(ItemKind::taskList, "Sprint", folder("Projects")->ID);
    ItemPointer item = make(ItemKind::task, "fix", list->ID);
    auto& task = dynamic_cast<THE_TASK&>(*item);
    task.TYPE = 1;
    task.save();
    TTaskTypesForm form;
    form.show();
    // Delete acts on the current row, so the test stops here unless that row is Bug, the type the
    // task uses.
    ASSERT_EQ(form.Table->field("TASK_TYPE").toString().toStdString(), "Bug");
    form.DBNavigator1->ButtonDelete->click();
    form.accept();
    EXPECT_EQ(typeRows(), "2:Feature:0");
    module->loadTaskTypes(nullptr); // as the task lists' grid does each time
    // The reloaded map no longer has ID 1, and an unknown ID gives an empty name, not an error.
    EXPECT_EQ(bytes(taskTypeName(task.TYPE)), "");
    // The stored task keeps type 1: deleting a type does not touch the tasks that refer to it.
    EXPECT_EQ(listOf(("select type from item_tree where id = " + std::to_string(task.ID)).c_str()), "1");
}

// Every test above runs once per engine, so expected texts and orders must hold on both.
INSTANTIATE_TEST_SUITE_P(Engines, TaskTableWindows, ::testing::Values(Engine::sqlite, Engine::postgres),
                         qor_test::engineName);

} // namespace
