// The keyword search window offscreen on both engines: the window as designed; Advanced
// filling the camera lists and the category pages once, hiding keeping the conditions;
// Enter searching with the Path column; Private making the personal folder; a double
// click in the real main window; Images before a search, without images and with one;
// an unreadable attribute text and a database failure in the exception box with the
// grid hidden; the menu entry; and a closed window keeping its result.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <QTimeEdit>
#include <QToolButton>

#include <string>
#include <vector>

#include "Source/Ledra/client/grid/browser_frame.h"
#include "Source/Ledra/client/core/client_forms.h"
#include "Source/Ledra/client/ledra_main_form.h"
#include "Source/Ledra/repository/items/item_kinds.h"
#include "Source/Ledra/client/search/image_browser_form.h"
#include "Source/Ledra/client/search/search_form.h"
#include "tests/Source/Ledra/repository/files/file_rows.h"
#include "tests/support/scripted_user.h"

namespace {

using namespace qor_test;

// The panel's controls that Tab reaches, in the window's tab order, by their texts.
std::vector<std::string> tabOrderOfPanel(QWidget& window, const QWidget& panel)
{
    std::vector<std::string> order;
    // The focus chain is a ring, so the walk starts behind the window and ends when it comes round
    // to it again, meeting each widget once.
    for (QWidget* w = window.nextInFocusChain(); w != &window; w = w->nextInFocusChain()) {
        // Only direct children of the panel count; a widget nested deeper is passed over. The
        // policy is tested as a bit because Qt::StrongFocus and Qt::WheelFocus contain
        // Qt::TabFocus.
        if (w->parentWidget() != &panel || !(w->focusPolicy() & Qt::TabFocus))
            continue;
        if (const auto* button = qobject_cast<const QAbstractButton*>(w))
            order.push_back(button->text().toStdString());
        else
            order.push_back(w->metaObject()->className());
    }
    return order;
}

// Each test gets a fresh fixture and so a search window whose lists and pages are not built yet.
// The window is a member: it is constructed before SetUp stores its rows and destroyed after
// TearDown has run.
class SearchWindow : public FileRows {
protected:
    void SetUp() override
    {
        FileRows::SetUp();
        // A skip in the base's SetUp only leaves that function, so it has to be asked for here
        // before anything is stored.
        if (IsSkipped())
            return;
        company = getCompanyVolume();
        docs = store(ItemKind::folder, "docs", company->ID);
    }
    void TearDown() override
    {
        // The image browsers opened by a test are top-level windows that the fixture does not
        // hold, so they are looked up by type. The loop runs over a copy of Qt's list, which
        // closing a window does not disturb.
        for (QWidget* window : QApplication::topLevelWidgets())
            if (auto* browser = dynamic_cast<TImageBrowserForm*>(window))
                browser->close();
        // Objects given to deleteLater wait for an event loop, which no longer runs here. Their
        // deletion is forced for every receiver before the forms and then the base's rows are
        // taken down.
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        releaseClientForms();
        FileRows::TearDown();
    }

    // Searches as a user does, with Return in the keyword field. The key is handled before the
    // call returns, so rows() can be read right after it.
    void search(const char* keyword)
    {
        form.EditKeyword->setText(QString::fromUtf8(keyword));
        QTest::keyClick(form.EditKeyword, Qt::Key_Return);
    }
    // The grid's rows as "name|path", in name order.
    std::vector<std::string> rows() const
    {
        // Read from the model and not from the grid, so the rows can also be checked while the
        // grid or the whole window is hidden.
        std::vector<std::string> lines;
        const SearchResultModel& model = *form.QuerySearch;
        for (int row = 0; row < model.rowCount(); ++row)
            lines.push_back(model.index(row, SearchResultModel::name).data().toString().toStdString() + "|" +
                            model.index(row, SearchResultModel::path).data().toString().toStdString());
        // Sorting makes the comparison independent of the query's order. It goes by bytes,
        // capitals first: "Needle two" comes before "needle one".
        std::sort(lines.begin(), lines.end());
        return lines;
    }
    // Writes a category in version 1 with its attribute definitions, given as name and type. The
    // names go into the SQL as they are, so they must not contain a quote.
    void category(int id, const char* name, std::vector<std::pair<const char*, int>> definitions) const
    {
        run("insert into categories ( id, name, max_attr_id ) values ( " + std::to_string(id) + ", '" + name + "', " +
            std::to_string(definitions.size()) + " )");
        // The row id is the category's id times ten plus the position from 0, so the second
        // definition of category 2 gets id 21 but attr_id 2. More than ten definitions would run
        // into the ids of the next category.
        for (std::size_t i = 0; i < definitions.size(); ++i)
            run("insert into c_attr_defs ( id, category_id, category_version, attr_id, name, type, order_nr, required, "
                "min_count, max_count ) values ( " +
                std::to_string(id * 10 + i) + ", " + std::to_string(id) + ", 1, " + std::to_string(i + 1) + ", '" +
                definitions[i].first + "', " + std::to_string(definitions[i].second) + ", " + std::to_string(i) +
                ", 0, 0, 1 )");
    }
    // Both arguments are positions, not ids: the first counts the category pages in name order,
    // the second the definitions of that category. The controls exist only once Advanced has built
    // the pages.
    QLineEdit* attributeEdit(int category, int definition) const
    {
        return form.attributeControls[static_cast<std::size_t>(category)][static_cast<std::size_t>(definition)].edit;
    }

    // Declared before the form, so it is there before the window is made and outlives it. The
    // boxes shown during a test are collected in its seen list.
    ScriptedUser user;
    ItemPointer company;
    ItemPointer docs;
    TSearchForm form;
};

std::vector<std::string> itemsOf(const QComboBox& box)
{
    std::vector<std::string> items;
    for (int i = 0; i < box.count(); ++i)
        items.push_back(box.itemText(i).toStdString());
    return items;
}

TEST_P(SearchWindow, TheWindowIsAsDesignedAtStart)
{
    EXPECT_EQ(form.windowTitle().toStdString(), "Search");
    EXPECT_TRUE(form.isWindow());
    EXPECT_EQ(form.parentWidget(), nullptr);
    // Children of a hidden window are never visible, so without this the checks below that the
    // grid and the pages are hidden would prove nothing.
    form.show();
    EXPECT_EQ(tabOrderOfPanel(form, *form.Panel1),
              (std::vector<std::string>{"QLineEdit", "Advanced", "Search", "Any", "Public", "Private", "Archive",
                                        "Images"}));
    EXPECT_TRUE(form.RadioButtonAny->isChecked());
    EXPECT_TRUE(form.ButtonSearch->isDefault());
    EXPECT_FALSE(form.ButtonImages->isEnabled());
    EXPECT_FALSE(form.PageControlAdvanced->isVisible());
    EXPECT_FALSE(form.DBGrid->isVisible());
    ASSERT_EQ(form.PageControlAdvanced->count(), 1);
    EXPECT_EQ(form.PageControlAdvanced->tabText(0).toStdString(), "Exif");
    EXPECT_EQ(itemsOf(*form.ComboBoxMeteringMode),
              (std::vector<std::string>{"<Unknown>", "Unknown", "Average", "Center-weighted average", "Spot",
                                        "Multi-Spot", "Multi-Segment", "Partial", ""}));
    EXPECT_EQ(form.ComboBoxExposureProgram->count(), 10);
    EXPECT_EQ(itemsOf(*form.ComboBoxFlash),
              (std::vector<std::string>{"<Unknown>", "Off", "On", "On, No Red-Eye", "On, Red-Eye"}));
    // Index -1 means nothing chosen, which differs from the entry "<Unknown>" at index 0.
    for (const QComboBox* box : {form.ComboBoxManufacturer, form.ComboBoxCamera, form.ComboBoxLens,
                                 form.ComboBoxExposureProgram, form.ComboBoxMeteringMode, form.ComboBoxFlash})
        EXPECT_EQ(box->currentIndex(), -1);
    for (const QDateEdit* picker : {form.DateTimePickerMinDate, form.DateTimePickerMaxDate}) {
        EXPECT_EQ(picker->date(), QDate(1899, 12, 30));
        EXPECT_EQ(picker->text().trimmed().toStdString(), "") << "an untouched range shows empty";
    }
    // QTime(0, 0) is midnight, a valid time, and not equal to the null QTime().
    for (const QTimeEdit* picker : {form.DateTimePickerMinTime, form.DateTimePickerMaxTime})
        EXPECT_EQ(picker->time(), QTime(0, 0));
    // The pickers at their zero give no bound.
    EXPECT_EQ(buildSearch(form.criteria(), SearchEngine::sqlite).lines.size(), 2u) << "the first and the rights";
}

TEST_P(SearchWindow, AdvancedFillsTheListsAndThePagesOnceAndHidingKeepsTheirConditions)
{
    // Canon is stored twice and must be listed once. The columns left null must add no entry, so
    // the lens list holds only "<Unknown>".
    run("insert into i_exif_data ( item_id, version, manufacturer, camera ) values ( 1, 1, 'Nikon', 'D70' )");
    run("insert into i_exif_data ( item_id, version, manufacturer ) values ( 2, 1, 'Canon' )");
    run("insert into i_exif_data ( item_id, version, manufacturer ) values ( 3, 1, 'Canon' )");
    // The ids run against the names, so the tabs show that the pages are ordered by name. Position
    // 0 is therefore Alpha, which has id 2.
    category(1, "Beta", {{"Shade", stringAttribute}});
    category(2, "Alpha", {{"Colour", stringAttribute}, {"Count", integerAttribute}});
    form.show();
    form.ButtonAdvanced->click();
    EXPECT_TRUE(form.PageControlAdvanced->isVisible());
    EXPECT_EQ(itemsOf(*form.ComboBoxManufacturer), (std::vector<std::string>{"<Unknown>", "Canon", "Nikon"}));
    EXPECT_EQ(itemsOf(*form.ComboBoxCamera), (std::vector<std::string>{"<Unknown>", "D70"}));
    EXPECT_EQ(itemsOf(*form.ComboBoxLens), (std::vector<std::string>{"<Unknown>"}));
    ASSERT_EQ(form.PageControlAdvanced->count(), 3);
    EXPECT_EQ(form.PageControlAdvanced->tabText(1).toStdString(), "Alpha");
    EXPECT_EQ(form.PageControlAdvanced->tabText(2).toStdString(), "Beta");
    // The fixed Exif tab is not among the pages: three tabs, two pages, and pages[0] is tab 1.
    ASSERT_EQ(form.pages.size(), 2u);
    ASSERT_EQ(form.categories.size(), 2u);
    ASSERT_EQ(form.categories[0].definitions.size(), 2u);

    // The rows of a page: labels at 8, 128 wide, edits at 144 as wide as the scroll
    // box less 152, 24 apart.
    form.PageControlAdvanced->setCurrentIndex(1);
    // The page has just become the current one; its pending layout events must run before the
    // geometry is read. The second row then lies at 8 + 24 = 32.
    QApplication::processEvents();
    const QLabel* count = form.attributeControls[0][1].label;
    EXPECT_EQ(count->text().toStdString(), "Count:");
    EXPECT_EQ(count->geometry(), QRect(8, 32, 128, 20));
    QLineEdit* edit = attributeEdit(0, 1);
    const auto* scroll = form.pages[0]->findChild<QScrollArea*>();
    ASSERT_TRUE(scroll);
    EXPECT_EQ(edit->geometry(), QRect(144, 32, scroll->viewport()->width() - 152, 20));

    // Hidden and shown again: nothing built twice, the lists not refreshed.
    run("insert into i_exif_data ( item_id, version, manufacturer ) values ( 4, 1, 'Leica' )");
    // This value stays in Alpha's Count field to the end of the test, where it becomes the search
    // condition.
    edit->setText(QStringLiteral("5"));
    form.ButtonAdvanced->click();
    EXPECT_FALSE(form.PageControlAdvanced->isVisible());
    form.ButtonAdvanced->click();
    EXPECT_EQ(form.PageControlAdvanced->count(), 3);
    EXPECT_EQ(form.ComboBoxManufacturer->count(), 3);
    form.ButtonAdvanced->click();

    // Categories made while the window is open get their pages in name order once the
    // window is active again; the pages built keep what was typed.
    category(3, "Gamma", {{"Size", stringAttribute}});
    category(4, "Aleph", {{"Mark", stringAttribute}});
    form.ButtonAdvanced->click();
    ASSERT_TRUE(form.PageControlAdvanced->isVisible());
    // The window is active already, and activating it again would change nothing. It has to lose
    // the activation first so that it receives a new one.
    QApplication::setActiveWindow(nullptr);
    QApplication::setActiveWindow(&form);
    QApplication::processEvents();
    ASSERT_EQ(form.PageControlAdvanced->count(), 5);
    std::vector<std::string> tabs;
    for (int i = 0; i < form.PageControlAdvanced->count(); ++i)
        tabs.push_back(form.PageControlAdvanced->tabText(i).toStdString());
    // Aleph sorts before the pages already built and Gamma behind them, so one page is inserted
    // and the other appended. Alpha moves from tab 1 to tab 2, while the pointer taken earlier
    // still leads to its field.
    EXPECT_EQ(tabs, (std::vector<std::string>{"Exif", "Aleph", "Alpha", "Beta", "Gamma"}));
    EXPECT_EQ(edit->text().toStdString(), "5");
    form.ButtonAdvanced->click();

    // The hidden page's condition still applies.
    const ItemPointer counted = store(ItemKind::folder, "counted", docs->ID);
    // Its name contains the keyword as well, but it has no attribute value and so fails the
    // condition.
    store(ItemKind::folder, "uncounted", docs->ID);
    // The value refers to the definition by its row id, 2 * 10 + 1 = 21, and not by its attr_id 2.
    // The 5 is what was typed into Count.
    run("insert into c_attr_values ( id, item_id, item_version, attr_id, order_nr, integer_value ) values ( 1, " +
        std::to_string(counted->ID) + ", 0, 21, 0, 5 )");
    search("counted");
    EXPECT_EQ(rows(), (std::vector<std::string>{"counted|" + std::string(getItemPath(*docs).getText())}));
    // The streamed text is evaluated only when the check fails, so front() is not called on an
    // empty list.
    EXPECT_TRUE(user.seen.empty()) << user.seen.front();
}

TEST_P(SearchWindow, EnterListsTheItemsWithTheirFoldersPathAndPrivateMakesThePersonalFolder)
{
    store(ItemKind::folder, "needle one", docs->ID);
    store(ItemKind::folder, "Needle two", company->ID);
    form.show();
    EXPECT_FALSE(form.LabelNothingFound->isVisible()) << "before any search";
    search("NEEDLE");
    EXPECT_TRUE(form.DBGrid->isVisible());
    EXPECT_TRUE(form.ButtonImages->isEnabled());
    EXPECT_FALSE(form.LabelNothingFound->isVisible());
    EXPECT_EQ(rows(), (std::vector<std::string>{"Needle two|" + std::string(getItemPath(*company).getText()),
                                                "needle one|" + std::string(getItemPath(*docs).getText())}));
    EXPECT_EQ(form.DBGrid->model()->headerData(SearchResultModel::name, Qt::Horizontal).toString().toStdString(),
              "Name");
    EXPECT_EQ(form.DBGrid->model()->headerData(SearchResultModel::path, Qt::Horizontal).toString().toStdString(),
              "Path");
    EXPECT_TRUE(form.DBGrid->isColumnHidden(SearchResultModel::id));
    EXPECT_TRUE(form.DBGrid->isColumnHidden(SearchResultModel::parentId));

    // A volume root's folder is "/".
    search(company->NAME.getText());
    // Other items may match the volume's name too, so its line is looked for among the rows
    // instead of comparing the whole list.
    std::vector<std::string> found = rows();
    EXPECT_NE(std::find(found.begin(), found.end(), std::string(company->NAME.getText()) + "|/"), found.end());

    const std::string personal = "select count(*) from item_tree where item_type = 5";
    // The searches so far ran with Any and have made no personal folder; the count goes to 1 only
    // with the Private search.
    EXPECT_EQ(firstValue(personal.c_str()), "0");
    form.RadioButtonPrivate->setChecked(true);
    search("NEEDLE");
    EXPECT_EQ(firstValue(personal.c_str()), "1");
    // The personal folder is new and empty, and both needles lie outside it.
    EXPECT_TRUE(rows().empty());
    EXPECT_TRUE(form.LabelNothingFound->isVisible()) << "a search without result says so";
    EXPECT_EQ(form.LabelNothingFound->text().toStdString(), "No items found.");

    form.RadioButtonAny->setChecked(true);
    search("NEEDLE");
    EXPECT_FALSE(form.LabelNothingFound->isVisible());
    form.close();
    EXPECT_FALSE(form.isVisible());
    EXPECT_EQ(rows().size(), 2u) << "a closed window keeps its result";
    EXPECT_TRUE(user.seen.empty()) << user.seen.front();
}

TEST_P(SearchWindow, ADoubleClickShowsTheItemSelectedInItsFolder)
{
    const ItemPointer needle = store(ItemKind::folder, "needle", docs->ID);
    TLedraMainForm main;
    main.show();
    // Gives the main window a place to come from, so that Back has the company to return to after
    // the double click.
    main.showItem(company.get(), -1, true);
    form.show();
    search("needle");
    ASSERT_EQ(form.QuerySearch->rowCount(), 1);
    // The rectangle is in the viewport's coordinates, so the clicks go to the viewport and not to
    // the grid itself.
    const QRect cell = form.DBGrid->visualRect(form.QuerySearch->index(0, SearchResultModel::name));
    // An item view accepts a double click only on the cell that was pressed last, so a single
    // click goes first.
    QTest::mouseClick(form.DBGrid->viewport(), Qt::LeftButton, {}, cell.center());
    QTest::mouseDClick(form.DBGrid->viewport(), Qt::LeftButton, {}, cell.center());
    EXPECT_EQ(main.currentItem->ID, docs->ID);
    ASSERT_TRUE(main.currentFrame && main.currentFrame->clickedChild);
    EXPECT_EQ(main.currentFrame->clickedChild->ID, needle->ID);
    main.SpeedButtonBack->click();
    EXPECT_EQ(main.currentItem->ID, company->ID);
    EXPECT_TRUE(user.seen.empty()) << user.seen.front();
}

TEST_P(SearchWindow, ImagesOpensABrowserOnTheResultsPicturesOrSaysThereAreNone)
{
    newFile("plain words", docs->ID, source("notes.txt", "plain words\n"));
    // Makes a real JPEG with ImageMagick's convert, which must be installed where the test runs.
    commandOutput("convert -size 40x30 gradient:red-blue '" + std::string(work / "sources/sea.jpg") + "'");
    newFile("sea picture", docs->ID, work / "sources/sea.jpg");
    form.show();
    EXPECT_FALSE(form.ButtonImages->isEnabled());

    search("plain");
    // The button is enabled by a result as such; whether it holds pictures is found out only on
    // the click.
    ASSERT_TRUE(form.ButtonImages->isEnabled());
    form.ButtonImages->click();
    EXPECT_EQ(user.seen, std::vector<std::string>{"box: No Images found [Image Browser]"});
    EXPECT_FALSE(imageBrowsers().newest());

    user.seen.clear();
    search("sea");
    form.ButtonImages->click();
    EXPECT_TRUE(user.seen.empty()) << user.seen.front();
    ASSERT_TRUE(imageBrowsers().newest());
    EXPECT_EQ(imageBrowsers().newest()->windowTitle().toStdString(), "Search Result");
    EXPECT_TRUE(imageBrowsers().newest()->isVisible());
    ASSERT_EQ(imageBrowsers().newest()->thumbnails.size(), 1u);
    EXPECT_EQ(imageBrowsers().newest()->thumbnails[0].label->text().toStdString(), "sea picture");
}

TEST_P(SearchWindow, FailuresGoToTheExceptionBoxWithTheGridHiddenAndTheCursorBack)
{
    category(1, "Alpha", {{"Count", integerAttribute}});
    form.show();
    // A successful search first, so that the grid is showing and the failures below have something
    // to hide.
    search("docs");
    ASSERT_TRUE(form.DBGrid->isVisible());
    form.ButtonAdvanced->click();
    attributeEdit(0, 0)->setText(QStringLiteral("five"));
    search("docs");
    ASSERT_EQ(user.seen.size(), 1u);
    // rfind from position 0 tests for a prefix; what follows in the message is left open.
    EXPECT_EQ(user.seen[0].rfind("box: 'five' is not a valid integer value", 0), 0u) << user.seen[0];
    EXPECT_FALSE(form.DBGrid->isVisible());
    EXPECT_FALSE(form.ButtonImages->isEnabled());
    // A null cursor means that no override is left, so the failed search has undone the one it
    // set.
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);

    // With the wrong text gone, the next failure can only come from the database.
    attributeEdit(0, 0)->clear();
    user.seen.clear();
    // Dropped only now because the first click on Advanced fills its lists from this table.
    run("drop table i_exif_data");
    search("docs");
    ASSERT_EQ(user.seen.size(), 1u);
    EXPECT_EQ(user.seen[0].rfind("box: Database Query Failed", 0), 0u) << user.seen[0];
    EXPECT_FALSE(form.DBGrid->isVisible());
    EXPECT_FALSE(form.ButtonImages->isEnabled());
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

TEST_P(SearchWindow, TheFileMenusEntryShowsTheOneWindow)
{
    TLedraMainForm main;
    main.show();
    QAction* entry = nullptr;
    for (QAction* action : main.File1->actions())
        if (action->text() == QLatin1String("&Search..."))
            entry = action;
    ASSERT_TRUE(entry);
    EXPECT_TRUE(entry->isEnabled());
    entry->trigger();
    // The menu works on the window that searchForm() returns, not on the fixture's own form, which
    // stays hidden in this test.
    TSearchForm& shown = searchForm();
    EXPECT_TRUE(shown.isVisible());
    EXPECT_TRUE(QTest::qWaitForWindowActive(&shown));
    entry->trigger();
    EXPECT_EQ(&searchForm(), &shown);
}

// Runs each test above once per engine, with the engine's name in the test's name. Without it the
// tests would be defined but not run.
INSTANTIATE_TEST_SUITE_P(Engines, SearchWindow, ::testing::Values(Engine::sqlite, Engine::postgres), engineName);

} // namespace
