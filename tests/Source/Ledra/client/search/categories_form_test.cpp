// The Categories window, offscreen: a category made through the navigator, names typed
// into the grid of definitions as a user types them, the property controls set as no
// edit, a count refused in the exception box, the save question on leaving the
// category and on closing, and a category deleted through the navigator.

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QSqlTableModel>
#include <QTableView>
#include <QTableWidget>
#include <QTest>
#include <QToolButton>

#include <memory>
#include <string>
#include <vector>

#include "Source/Ledra/forms/data_set.h"
#include "Source/Ledra/forms/record_navigator.h"
#include "Source/Ledra/repository/session/ledra_data_module.h"
#include "Source/Ledra/client/search/categories_form.h"
#include "tests/support/personal_keys.h"
#include "tests/support/repository_databases.h"
#include "tests/support/scripted_user.h"

namespace {

using namespace qor_test;

// Each test runs against a real repository with the form built on top of it. The helpers drive the
// widgets by key events and read back what they show, and the tests then check the tables with
// direct SQL. Rows a test needs are inserted before form->show(), so the form finds them when it
// opens.
class CategoriesWindow : public RepositoryTest {
protected:
    void SetUp() override
    {
        RepositoryTest::SetUp();
        // A skip in the base SetUp returns only from that function, so it has to be asked for
        // again here. Otherwise the module and the form would be built without a database.
        if (IsSkipped())
            return; // no PostgreSQL cluster in this run
        placePersonalKeys(databases.environment.data);
        module = std::make_unique<TLedraDataModule>();
        form = std::make_unique<TCategoriesForm>();
    }
    void TearDown() override
    {
        // The form goes before the module, the reverse of their creation. After a skipped SetUp
        // both pointers are null, and reset() on null does nothing.
        form.reset();
        module.reset();
    }

    QSqlTableModel& table() { return *form->TableCategories->table(); }

    // Types the text into a cell of the grid of definitions as a user does.
    void typeDefinitionName(int row, const char* name)
    {
        // The editor has to be opened by edit() first, because indexWidget() finds nothing in a
        // cell that is not being edited. If it is missing, the ASSERT leaves only this helper and
        // the calling test goes on.
        QTableWidget& grid = *form->StringGridAttributes;
        grid.setCurrentCell(row, 0);
        grid.edit(grid.model()->index(row, 0));
        auto* editor = qobject_cast<QLineEdit*>(grid.indexWidget(grid.model()->index(row, 0)));
        ASSERT_NE(editor, nullptr);
        // Selecting everything makes the first key replace the old text, such as the "<EMPTY>"
        // placeholder, instead of adding to it.
        editor->selectAll();
        QTest::keyClicks(editor, QString::fromLatin1(name));
        QTest::keyClick(editor, Qt::Key_Return);
        // Qt's item delegate queues the commit when Return is pressed. Until the events are
        // processed, the new name has not reached the grid and the form has not reacted to it.
        QCoreApplication::processEvents();
    }

    // Types a category's name into the category grid's current row and posts it.
    void typeCategoryName(const char* name)
    {
        // The current cell decides where the name goes, so the caller must first have moved the
        // grid to the wanted row, as ButtonInsert does for a new one.
        const QModelIndex cell = form->DBGrid1->currentIndex();
        if (!form->DBGrid1->indexWidget(cell)) // a new row opens its editor itself
            form->DBGrid1->edit(cell);
        auto* editor = qobject_cast<QLineEdit*>(form->DBGrid1->indexWidget(cell));
        ASSERT_NE(editor, nullptr);
        editor->selectAll();
        QTest::keyClicks(editor, QString::fromLatin1(name));
        QTest::keyClick(editor, Qt::Key_Return);
        QCoreApplication::processEvents();
    }

    std::vector<std::string> gridRows() const
    {
        std::vector<std::string> rows;
        // Every row needs an item in column 0, since its text is read without a null check. The
        // placeholder row therefore counts as a row and comes back as "<EMPTY>".
        for (int row = 0; row < form->StringGridAttributes->rowCount(); ++row)
            rows.push_back(form->StringGridAttributes->item(row, 0)->text().toStdString());
        return rows;
    }

    std::vector<std::string> versionsListed() const
    {
        std::vector<std::string> versions;
        for (int i = 0; i < form->ComboBoxCatVersion->count(); ++i)
            versions.push_back(form->ComboBoxCatVersion->itemText(i).toStdString());
        return versions;
    }

    // Enabled: type, min, max, required, up, down, remove, save as "1" and "0".
    std::string enabled() const
    {
        std::string flags;
        for (const QWidget* control :
             std::initializer_list<const QWidget*>{form->ComboBoxType, form->EditMinCount, form->EditMaxCount,
                                                   form->CheckBoxRequired, form->ButtonUp, form->ButtonDown,
                                                   form->ButtonRemove, form->ButtonSave})
            flags += control->isEnabled() ? "1" : "0";
        return flags;
    }

    // Records the boxes and questions shown and answers them. Questions get No until answerYes is
    // set. Declared first, it outlives the form that raises them.
    ScriptedUser user;
    std::unique_ptr<TLedraDataModule> module;
    std::unique_ptr<TCategoriesForm> form;
};

TEST_P(CategoriesWindow, ANewCategoryGetsItsFirstDefinitionTypedAndSaved)
{
    // With 4 as the highest ID the new category must get 5. Numbering by row count would give 2.
    execute(connection(), {"insert into CATEGORIES ( ID, NAME, MAX_ATTR_ID ) values ( 4, 'Old', 0 )"});
    form->show();
    EXPECT_EQ(form->windowTitle().toStdString(), "Categories");
    EXPECT_EQ(table().headerData(table().fieldIndex(QStringLiteral("NAME")), Qt::Horizontal).toString().toStdString(),
              "Name");
    EXPECT_TRUE(form->DBGrid1->isColumnHidden(table().fieldIndex(QStringLiteral("ID"))));
    EXPECT_TRUE(form->DBGrid1->isColumnHidden(table().fieldIndex(QStringLiteral("MAX_ATTR_ID"))));

    form->DBNavigator1->ButtonInsert->click();
    // The key and the zero counter are already in the row on insertion, before the name is typed
    // and the row posted.
    EXPECT_EQ(form->TableCategories->field("ID").toInt(), 5);
    EXPECT_EQ(form->TableCategories->field("MAX_ATTR_ID").toInt(), 0);
    typeCategoryName("Paint");
    EXPECT_EQ(gridRows(), std::vector<std::string>{"<EMPTY>"});
    // A category without definitions has nothing to edit, move, remove or save, so all eight
    // controls are off.
    EXPECT_EQ(enabled(), "00000000");

    typeDefinitionName(0, "Colour");
    EXPECT_EQ(gridRows(), std::vector<std::string>{"Colour"});
    EXPECT_EQ(form->ComboBoxType->currentText().toStdString(), "String");
    EXPECT_EQ(form->EditMinCount->text().toStdString(), "1");
    EXPECT_EQ(form->EditMaxCount->text().toStdString(), "1");
    // Reading the flags from the left: type, min, max and required are on, up and down are off
    // because a single row cannot move, and remove and save are on because typing a name is an
    // edit.
    EXPECT_EQ(enabled(), "11110011");

    form->ButtonNew->click();
    EXPECT_EQ(gridRows(), (std::vector<std::string>{"Colour", "Attr 2"}));
    EXPECT_EQ(form->StringGridAttributes->currentRow(), 1);
    // The new row is current and last, so it can go up but not down: only the fifth flag changes
    // from 0 to 1.
    EXPECT_EQ(enabled(), "11111011");

    form->ButtonSave->click();
    EXPECT_EQ(user.seen, std::vector<std::string>{});
    // Two definitions have raised MAX_ATTR_ID from 0 to 2, and Save wrote it together with the
    // definitions.
    EXPECT_EQ(firstValue("select NAME || ' ' || MAX_ATTR_ID from CATEGORIES where ID = 5"), "Paint 2");
    EXPECT_EQ(firstValue("select count(*) from C_ATTR_DEFS where CATEGORY_ID = 5 and CATEGORY_VERSION = 1"), "2");
    EXPECT_EQ(versionsListed(), std::vector<std::string>{"1"});
    EXPECT_EQ(form->ComboBoxCatVersion->currentIndex(), 0);
    EXPECT_FALSE(form->ButtonSave->isEnabled());
}

TEST_P(CategoriesWindow, PropertiesShownAreNoEditAndABadCountIsShownAndKept)
{
    // The second definition differs from the first in type, required, minimum and maximum, so a
    // control still showing the first one's value would be noticed.
    execute(connection(), {"insert into CATEGORIES ( ID, NAME, MAX_ATTR_ID ) values ( 1, 'Paint', 2 )",
                           "insert into C_ATTR_DEFS ( ID, CATEGORY_ID, CATEGORY_VERSION, ATTR_ID, NAME, TYPE, ORDER_NR, "
                           "REQUIRED, MIN_COUNT, MAX_COUNT ) values ( 1, 1, 1, 1, 'Colour', 0, 0, 0, 1, 1 )",
                           "insert into C_ATTR_DEFS ( ID, CATEGORY_ID, CATEGORY_VERSION, ATTR_ID, NAME, TYPE, ORDER_NR, "
                           "REQUIRED, MIN_COUNT, MAX_COUNT ) values ( 2, 1, 1, 2, 'Date', 1, 1, 1, 2, 9 )"});
    form->show();
    EXPECT_EQ(gridRows(), (std::vector<std::string>{"Colour", "Date"}));
    EXPECT_EQ(versionsListed(), std::vector<std::string>{"1"});
    form->StringGridAttributes->setCurrentCell(1, 0);
    EXPECT_EQ(form->ComboBoxType->currentText().toStdString(), "Date");
    EXPECT_EQ(form->EditMinCount->text().toStdString(), "2");
    EXPECT_EQ(form->EditMaxCount->text().toStdString(), "9");
    EXPECT_TRUE(form->CheckBoxRequired->isChecked());
    // Filling the controls for the selected row changes their contents, which must not count as an
    // edit: the last flag, save, stays 0.
    EXPECT_EQ(enabled(), "11111010") << "selecting is no edit";

    form->EditMaxCount->selectAll();
    // The x replaces the selected 9, and the box comes at that keystroke, without waiting for the
    // field to lose focus. The definition keeps its 9 and Save stays off.
    QTest::keyClick(form->EditMaxCount, Qt::Key_X);
    ASSERT_EQ(user.seen.size(), 1u);
    // The box text goes on after the message with a part in square brackets, which is cut off
    // before comparing.
    EXPECT_EQ(user.seen[0].substr(0, user.seen[0].find(" [")), "box: 'x' is not a valid integer value");
    EXPECT_EQ(form->editor.selected()->maxCount, 9);
    EXPECT_FALSE(form->ButtonSave->isEnabled());
    // Backspace removes the x, which was left in the field, so that the 4 alone forms a valid
    // count and becomes the first real edit.
    QTest::keyClick(form->EditMaxCount, Qt::Key_Backspace);
    QTest::keyClicks(form->EditMaxCount, QStringLiteral("4"));
    EXPECT_EQ(form->editor.selected()->maxCount, 4);
    EXPECT_TRUE(form->ButtonSave->isEnabled());
}

TEST_P(CategoriesWindow, LeavingOrClosingWithChangesAsksOnce)
{
    execute(connection(), {"insert into CATEGORIES ( ID, NAME, MAX_ATTR_ID ) values ( 1, 'A', 0 )",
                           "insert into CATEGORIES ( ID, NAME, MAX_ATTR_ID ) values ( 2, 'B', 0 )"});
    const char* question = "question: Definition changed. Do you want to save?";
    form->show();
    form->DBNavigator1->ButtonNext->click();
    EXPECT_EQ(user.seen, std::vector<std::string>{}) << "no changes, no question";

    typeDefinitionName(0, "Size");
    // The move to category 1 goes ahead after No, and the definition typed for category 2 is
    // dropped.
    form->DBNavigator1->ButtonPrior->click(); // No: discarded
    ASSERT_EQ(user.seen.size(), 1u);
    EXPECT_EQ(user.seen[0].substr(0, std::string(question).size()), question);
    EXPECT_EQ(form->TableCategories->field("ID").toInt(), 1);
    EXPECT_EQ(firstValue("select count(*) from C_ATTR_DEFS"), "0");
    form->DBNavigator1->ButtonNext->click();
    EXPECT_EQ(gridRows(), std::vector<std::string>{"<EMPTY>"});
    // Going back to category 2 raises no second question, since discarding also cleared the
    // changed state.
    EXPECT_EQ(user.seen.size(), 1u);

    user.answerYes = true;
    typeDefinitionName(0, "Weight");
    form->DBNavigator1->ButtonPrior->click(); // Yes: saved for the category left
    EXPECT_EQ(user.seen.size(), 2u);
    // The row must carry category 2 although the navigator has moved on to 1, so the save has to
    // use the category being left.
    EXPECT_EQ(firstValue("select CATEGORY_ID || ' ' || CATEGORY_VERSION || ' ' || NAME from C_ATTR_DEFS"), "2 1 Weight");
    EXPECT_EQ(gridRows(), std::vector<std::string>{"<EMPTY>"}) << "category 1 shown";

    typeDefinitionName(0, "Depth");
    form->reject(); // Yes: saved
    EXPECT_EQ(user.seen.size(), 3u);
    EXPECT_FALSE(form->isVisible());
    // Limited to category 1 because Weight, saved before for category 2, is in the table too.
    EXPECT_EQ(firstValue("select CATEGORY_ID || ' ' || CATEGORY_VERSION || ' ' || NAME from C_ATTR_DEFS where "
                         "CATEGORY_ID = 1"),
              "1 1 Depth");

    // Shown again: the first category, nothing changed.
    form->show();
    EXPECT_EQ(form->TableCategories->field("ID").toInt(), 1);
    EXPECT_FALSE(form->ButtonSave->isEnabled());
}

TEST_P(CategoriesWindow, DeletingTheCategoryRowDeletesItsDefinitions)
{
    // Both categories are named 'A', so a deletion that went by name instead of ID would take both
    // rows and both definitions.
    execute(connection(), {"insert into CATEGORIES ( ID, NAME, MAX_ATTR_ID ) values ( 1, 'A', 1 )",
                           "insert into CATEGORIES ( ID, NAME, MAX_ATTR_ID ) values ( 2, 'A', 1 )",
                           "insert into C_ATTR_DEFS ( ID, CATEGORY_ID, CATEGORY_VERSION, ATTR_ID, NAME, TYPE, ORDER_NR, "
                           "REQUIRED, MIN_COUNT, MAX_COUNT ) values ( 1, 1, 1, 1, 'Colour', 0, 0, 0, 1, 1 )",
                           "insert into C_ATTR_DEFS ( ID, CATEGORY_ID, CATEGORY_VERSION, ATTR_ID, NAME, TYPE, ORDER_NR, "
                           "REQUIRED, MIN_COUNT, MAX_COUNT ) values ( 2, 2, 1, 1, 'Size', 0, 0, 0, 1, 1 )"});
    form->show();
    EXPECT_EQ(gridRows(), std::vector<std::string>{"Colour"}) << "two categories may share a name";
    form->DBNavigator1->ButtonDelete->click();
    EXPECT_EQ(firstValue("select count(*) from CATEGORIES"), "1");
    EXPECT_EQ(firstValue("select NAME from C_ATTR_DEFS"), "Size");
    // The remaining category becomes current and the grid of definitions follows it without a
    // further click.
    EXPECT_EQ(gridRows(), std::vector<std::string>{"Size"});
}

// Runs each test of the window once on SQLite and once on PostgreSQL, with the engine's name in
// the test's name.
INSTANTIATE_TEST_SUITE_P(Engines, CategoriesWindow, ::testing::Values(Engine::sqlite, Engine::postgres), engineName);

} // namespace
