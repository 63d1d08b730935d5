// The index search window offscreen over index.dat files made by the test writer (the
// rows themselves: tests/Source/Ledra/search/index_search_test.cpp): the window as
// designed with Enter searching; the relevance texts, also in a German locale (a child
// program started under LC_ALL); at most 25 rows with their items; the row of "-"; the
// options reaching the query and the filter; the double click in the real main window
// with Back; a damaged file and the menu's reindex; and a database failure that leaves
// Search enabled.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QCheckBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QTest>
#include <QToolButton>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

#include "Source/Ledra/client/grid/browser_frame.h"
#include "Source/Ledra/client/core/client_forms.h"
#include "Source/Ledra/client/ledra_main_form.h"
#include "Source/Ledra/repository/files/file_item.h"
#include "Source/Ledra/repository/items/item_kinds.h"
#include "Source/Ledra/repository/session/config_data_module.h"
#include "Source/Ledra/client/search/index_form.h"
#include "qor/phonetic.h"
#include "tests/qor/support.h"
#include "tests/Source/Ledra/search/index_hits_support.h"
#include "tests/support/scripted_user.h"
#include "tests/support/service_guards.h"

namespace {

using namespace qor_test;

// The panel's controls that Tab reaches, in the window's tab order, by their texts.
std::vector<std::string> tabOrderOfPanel(QWidget& window, const QWidget& panel)
{
    // The focus chain is a ring through the whole window, so the walk ends when it comes back to
    // the window itself. Direct children of the panel that accept Tab are kept; labels and the
    // grid drop out. A control that is no button has no text here and gives its class name.
    std::vector<std::string> order;
    for (QWidget* w = window.nextInFocusChain(); w != &window; w = w->nextInFocusChain()) {
        if (w->parentWidget() != &panel || !(w->focusPolicy() & Qt::TabFocus))
            continue;
        if (const auto* button = qobject_cast<const QAbstractButton*>(w))
            order.push_back(button->text().toStdString());
        else
            order.push_back(w->metaObject()->className());
    }
    return order;
}

// Fixture with one search window of its own over the index file that place writes. The window
// reads that file when it is shown, so a test calls place first, then show, then search.
class IndexSearch : public IndexHits {
protected:
    void TearDown() override
    {
        // Frees the shared forms that indexForm hands out while the database and the settings of
        // the base are still there.
        releaseClientForms();
        IndexHits::TearDown();
    }

    // Types the query and presses Enter in the keyword field.
    void search(const char* query)
    {
        // Replaces the former text, so searches can follow one another. The Return key goes to the
        // field as a user's would, which tests the wiring of Enter along with the search.
        form.EditKeyword->setText(QString::fromUtf8(query));
        QTest::keyClick(form.EditKeyword, Qt::Key_Return);
    }
    // The grid's rows, each its cells joined by "|".
    std::vector<std::string> rows() const
    {
        std::vector<std::string> lines;
        for (int row = 0; row < form.GridResult->rowCount(); ++row) {
            std::string line;
            for (int column = 0; column < form.GridResult->columnCount(); ++column) {
                // A cell without an item reads as empty text. A blank row of the six columns thus
                // gives "|||||", which differs from a row of dashes.
                const QTableWidgetItem* cell = form.GridResult->item(row, column);
                line += (column ? "|" : "") + (cell ? cell->text().toStdString() : std::string());
            }
            lines.push_back(line);
        }
        return lines;
    }
    // The grid's Name column.
    std::vector<std::string> names() const
    {
        // Cuts each row at its first "|", so the row that stands for no hit gives "-".
        std::vector<std::string> shown;
        for (const std::string& line : rows())
            shown.push_back(line.substr(0, line.find('|')));
        return shown;
    }
    void doubleClick(int row)
    {
        const QRect cell = form.GridResult->visualItemRect(form.GridResult->item(row, 0));
        // A failed ASSERT leaves only this helper, not the calling test; the row number in the
        // message shows which click is missing.
        ASSERT_TRUE(cell.isValid()) << "row " << row;
        // A double click reaches a widget as a click followed by the double click, so both are
        // sent. They go to the viewport, which receives the grid's mouse events and whose
        // coordinates visualItemRect uses.
        QTest::mouseClick(form.GridResult->viewport(), Qt::LeftButton, {}, cell.center());
        QTest::mouseDClick(form.GridResult->viewport(), Qt::LeftButton, {}, cell.center());
    }

    // Declared before the form, so it stands ready while the form is built and is destroyed after
    // it; a message box at either moment would be recorded.
    ScriptedUser user;
    TIndexForm form{config};
};

const std::vector<std::string> noHitRow = {"-|-|-|-|-|-"};

TEST_P(IndexSearch, TheWindowIsAsDesignedAndEnterSearches)
{
    const FilePointer notes = file("notes", docs->ID, 1);
    place({{"word", {hits(current(notes), 1)}}});
    EXPECT_EQ(form.windowTitle().toStdString(), "Index Search");
    EXPECT_EQ(form.objectName().toStdString(), "IndexForm");
    EXPECT_TRUE(form.isWindow());
    EXPECT_EQ(form.parentWidget(), nullptr);
    form.show();
    // The list holds texts rather than pointers, so a wrong order shows up readably in the
    // failure. The keyword field comes first, which lets the user type at once.
    EXPECT_EQ(tabOrderOfPanel(form, *form.Panel1),
              (std::vector<std::string>{"QLineEdit", "Search", "Any", "Public", "Private", "Archive",
                                        "Current Version", "Case Sensitive", "Fuzzy Search", "Wildcard Search"}));
    EXPECT_EQ(form.size(), QSize(750, 653));
    EXPECT_EQ(form.Panel1->height(), 105);

    // Collects captions and states into one list, so a single comparison covers the texts and the
    // initial options. Only a state that is set adds a word, such as "on" or "default".
    std::vector<std::string> controls;
    for (const QLabel* label : {form.Label1, form.Label9, form.Label2})
        controls.push_back("label " + label->text().toStdString());
    controls.push_back("edit '" + form.EditKeyword->text().toStdString() + "'");
    controls.push_back("button " + form.ButtonSearch->text().toStdString() +
                       (form.ButtonSearch->isDefault() ? " default" : "") +
                       (form.ButtonSearch->isEnabled() ? "" : " disabled"));
    for (const QRadioButton* radio :
         {form.RadioButtonAny, form.RadioButtonCompany, form.RadioButtonPrivate, form.RadioButtonArchive})
        controls.push_back("radio " + radio->text().toStdString() + (radio->isChecked() ? " on" : ""));
    for (const QCheckBox* box :
         {form.CheckBoxCurrentVersion, form.CheckBoxCaseSensitive, form.CheckBoxFuzzy, form.CheckBoxWildcard})
        controls.push_back("box " + box->text().toStdString() + (box->isChecked() ? " on" : ""));
    EXPECT_EQ(controls, (std::vector<std::string>{"label Keyword:", "label Volume:", "label Options:", "edit ''",
                                                  "button Search default", "radio Any on", "radio Public",
                                                  "radio Private", "radio Archive", "box Current Version on",
                                                  "box Case Sensitive on", "box Fuzzy Search", "box Wildcard Search"}));

    // Each column as wide as designed, or as its title where that is wider.
    const int designed[] = {144, 301, 64, 64, 64, 64};
    // The width of a title depends on the font of the machine, so two widths count as right: the
    // designed one if the title fits, or the title's own if that is wider. Other widths appear as
    // a number and fail the check below, as does a column that cannot be dragged, through its
    // ending "fixed".
    std::vector<std::string> columns;
    const QHeaderView& header = *form.GridResult->horizontalHeader();
    for (int column = 0; column < form.GridResult->columnCount(); ++column) {
        const int width = form.GridResult->columnWidth(column);
        const int title = header.sectionSizeHint(column);
        columns.push_back(form.GridResult->horizontalHeaderItem(column)->text().toStdString() +
                          (width == designed[column] && title <= width ? " designed"
                           : width == title && title > designed[column] ? " title"
                                                                         : " " + std::to_string(width)) +
                          (header.sectionResizeMode(column) == QHeaderView::Interactive ? "" : " fixed"));
    }
    EXPECT_EQ(columns.size(), 6u);
    for (const std::string& column : columns)
        EXPECT_TRUE(column.ends_with(" designed") || column.ends_with(" title")) << column;
    // These two are far wider than their titles, so they must have the designed width whatever the
    // font.
    EXPECT_EQ(columns[0], "Name designed");
    EXPECT_EQ(columns[1], "Path designed");
    EXPECT_FALSE(form.GridResult->verticalHeader()->isVisible()) << "no fixed column";
    EXPECT_TRUE(form.GridResult->showGrid());
    EXPECT_EQ(rows(), std::vector<std::string>{"|||||"}) << "one empty row below the header";

    search("word");
    // With a single hit the whole of the relevance falls to it, hence 100.
    EXPECT_EQ(rows(), std::vector<std::string>{"notes|\\Company Folder\\docs|1|1|1|100"});
    EXPECT_TRUE(form.ButtonSearch->isEnabled());
    // The text after << is evaluated only when the check fails, that is when there is an entry, so
    // front() is not called on an empty list.
    EXPECT_TRUE(user.seen.empty()) << user.seen.front();
}

// Run only by the test below, in a program of its own whose locale LC_ALL names: prints
// the relevances of three hits of one occurrence each.
TEST_P(IndexSearch, DISABLED_PrintsRelevances)
{
    // Three files with one occurrence each share the relevance equally, 100 / 3, a number with
    // enough decimals to show both the separator and the precision.
    std::vector<IndexedKey> keys;
    for (const char* name : {"a", "b", "c"})
        keys.push_back(hits(current(file(name, docs->ID, 1)), 1));
    place({{"word", keys}});
    form.show();
    search("word");
    // Each value gets a line of its own with a fixed word in front, by which the parent process
    // finds it among the output of the test framework.
    for (int row = 0; row < form.GridResult->rowCount(); ++row)
        std::printf("relevance %s\n", form.GridResult->item(row, TIndexForm::Relevance)->text().toUtf8().constData());
}

TEST_P(IndexSearch, RelevanceIsWrittenInTheSystemsLocale)
{
    // The locale is chosen when a program starts, so each case needs a new process. The two
    // expected texts differ in the decimal separator alone. The German case needs that locale on
    // the machine.
    for (const auto& [locale, relevance] : {std::pair<const char*, const char*>{"C", "33.3333333333333"},
                                            std::pair<const char*, const char*>{"de_DE.UTF-8", "33,3333333333333"}}) {
        SCOPED_TRACE(locale);
        // Starts this same test program again. The path uses the process number because "self"
        // would name the shell that runs the command. The flag is needed since the framework
        // passes over tests whose names begin with DISABLED_.
        const std::string command = "LC_ALL=" + std::string(locale) + " /proc/" + std::to_string(::getpid()) +
                                    "/exe --gtest_also_run_disabled_tests"
                                    " --gtest_filter='Engines/IndexSearch.DISABLED_PrintsRelevances/SQLite' 2>&1";
        const std::string output = commandOutput(command);
        // The line break belongs to the search text: a value with further digits would not match.
        const std::string line = "relevance " + std::string(relevance) + "\n";
        std::size_t count = 0;
        for (std::size_t at = output.find(line); at != std::string::npos; at = output.find(line, at + 1))
            ++count;
        EXPECT_EQ(count, 3u) << output;
    }
}

TEST_P(IndexSearch, ThirtyPassingHitsFillTwentyFiveRowsEachWithItsItem)
{
    std::vector<IndexedKey> keys;
    std::vector<int> ids;
    for (int i = 0; i < 30; ++i) {
        const FilePointer f = file(("f" + std::to_string(i)).c_str(), docs->ID, 1);
        ids.push_back(f->ID);
        // The counts fall from 40 for f0 to 11 for f29, so the order by relevance is fixed and
        // equals the order of the ids.
        keys.push_back(hits(current(f), 40 - i)); // f0 the most hits
    }
    place({{"word", keys}});
    // Drops the items held in memory, so the search has to load each one from the database by the
    // ID in the index.
    releaseLoadedItems();
    form.show();
    // A search without a hit comes first to bring the message up; only then can the next one show
    // that it is taken away.
    search("nothing");
    EXPECT_TRUE(form.LabelNothingFound->isVisible());
    search("word");
    EXPECT_FALSE(form.LabelNothingFound->isVisible()) << "gone with the next search that finds something";
    ASSERT_EQ(form.GridResult->rowCount(), 25);
    EXPECT_EQ(names().front(), "f0");
    EXPECT_EQ(names().back(), "f24");
    for (int i = 0; i < 30; ++i) {
        SCOPED_TRACE(i);
        // Rows 0 to 24 lead to their files, and an index past the last row gives 0 rather than an
        // item.
        EXPECT_EQ(form.listedItem(i), i < 25 ? ids[static_cast<std::size_t>(i)] : 0);
    }
    EXPECT_TRUE(user.seen.empty()) << user.seen.front();
}

// Besides a word that is not in the index, this covers words that are found but lead to no row:
// one belongs to a folder, another to an item that the test never stores. Together and with an
// empty query the result is the same.
TEST_P(IndexSearch, NoHitOrOnlyPassedOverHitsShowOneRowOfDashesThatADoubleClickIgnores)
{
    const ItemPointer folder = store(ItemKind::folder, "folder", docs->ID);
    place({{"folder", {hits(key(*folder, company->ID, 1, 1), 2)}},
           {"gone", {hits(StorageKey{4711, 1, 1, 1, company->ID, 1, 1}, 1)}},
           {"root", {hits(StorageKey{0, 0, 0, 0, 0, 0, 0}, 1)}}});
    RecordingItemWindow window;
    form.show();
    for (const char* query : {"nothing", "folder", "gone", "root", "folder gone root", ""}) {
        SCOPED_TRACE(query);
        search(query);
        EXPECT_EQ(rows(), noHitRow);
        EXPECT_TRUE(form.LabelNothingFound->isVisible()) << "the window says that nothing was found";
        // The row of dashes is a real row and can be clicked, but no item lies behind it; nothing
        // may be shown.
        doubleClick(0);
        EXPECT_TRUE(window.shown.empty());
    }
}

TEST_P(IndexSearch, TheVolumeAndCurrentVersionOptionsReachTheFilter)
{
    const FilePointer v3 = file("v3", docs->ID, 3);
    const FilePointer archived = file("archived", getArchiveVolume()->ID, 1);
    // The hit for v3 is on version 2 of a file with three, so it is an older version and drops out
    // when only current ones are wanted. Its 9 occurrences against 5 put it first when both pass.
    place({{"word", {hits(key(*v3, company->ID, 2, 2), 9), hits(current(archived), 5)}}});
    form.show();
    const struct {
        QRadioButton* volume;
        bool currentVersion;
        std::vector<std::string> names;
    } steps[] = {
        {form.RadioButtonAny, true, {"archived"}},
        {form.RadioButtonAny, false, {"v3", "archived"}},
        {form.RadioButtonCompany, false, {"v3"}},
        {form.RadioButtonArchive, false, {"archived"}},
        {form.RadioButtonPrivate, false, {"-"}},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.volume->text().toStdString() + (step.currentVersion ? " current" : ""));
        // A click on one radio button switches the others off, so each step sets the volume
        // completely. The check box keeps its state between steps and is therefore set every time.
        step.volume->click();
        form.CheckBoxCurrentVersion->setChecked(step.currentVersion);
        search("word");
        EXPECT_EQ(names(), step.names);
    }
    EXPECT_TRUE(user.seen.empty()) << user.seen.front();
}

TEST_P(IndexSearch, PrivateMakesThePersonalFolderOfAUserWithoutOne)
{
    place({{"word", {hits(current(file("notes", docs->ID, 1)), 1)}}});
    form.show();
    form.RadioButtonPrivate->click();
    // Counts the personal folders of the user, as the check before, between and after the
    // searches.
    const char* folders = "select count(*) from item_tree where item_type = 5 and createdBy = 1";
    ASSERT_EQ(firstValue(folders), "0");
    // The personal folder is looked up while hits are filtered. Without a hit the filter has no
    // work, so the folder is not created either.
    search("nothing");
    EXPECT_EQ(firstValue(folders), "0") << "no hit: no volume looked at";
    search("word");
    // The only hit lies in the company volume and is filtered out, yet judging it required the
    // personal folder, which now exists once.
    EXPECT_EQ(rows(), noHitRow);
    EXPECT_EQ(firstValue(folders), "1");
}

TEST_P(IndexSearch, TheOptionsReachTheQuery)
{
    const FilePointer typed = file("typed", docs->ID, 1);
    const FilePointer lower = file("lower", docs->ID, 1);
    const FilePointer sounds = file("sounds", docs->ID, 1);
    const FilePointer prefix = file("prefix", docs->ID, 1);
    // The forms the background program writes: as written, lower-case with a blank
    // behind, the phonetic form behind a blank; each here in a file of its own.
    const std::string phonetic = " " + bytes(qor::simplifyWord("Schmidt"));
    // If the phonetic form equalled the written word, the fuzzy cases below would prove nothing.
    ASSERT_NE(phonetic, " Schmidt");
    // One file for each form of entry, so the names in the result tell which entry the query
    // looked up.
    const std::vector<IndexedWord> words = {{"Apple", {hits(current(typed), 1)}},
                                      {"apple ", {hits(current(lower), 1)}},
                                      {phonetic, {hits(current(sounds), 1)}},
                                      {"Applesauce", {hits(current(prefix), 1)}}};
    place(words);
    form.show();
    const struct {
        const char* query;
        bool caseSensitive, fuzzy, wildcard;
        std::vector<std::string> names;
    } cases[] = {
        {"Apple", true, false, false, {"typed"}},
        {"APPLE", true, false, false, {"-"}},
        {"APPLE", false, false, false, {"lower"}},
        {"Schmidt", true, false, false, {"-"}},
        {"Schmidt", true, true, false, {"sounds"}},
        {"Apple*", true, false, false, {"-"}},
        {"Apple*", true, false, true, {"prefix", "typed"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.query) + (c.caseSensitive ? " case" : "") + (c.fuzzy ? " fuzzy" : "") +
                     (c.wildcard ? " wildcard" : ""));
        form.CheckBoxCaseSensitive->setChecked(c.caseSensitive);
        form.CheckBoxFuzzy->setChecked(c.fuzzy);
        form.CheckBoxWildcard->setChecked(c.wildcard);
        search(c.query);
        std::vector<std::string> shown = names();
        // The hits have one occurrence each, so relevance sets no order between them; the names
        // are sorted to make the comparison firm.
        std::sort(shown.begin(), shown.end());
        EXPECT_EQ(shown, c.names);
    }
}

TEST_P(IndexSearch, ADoubleClickSelectsTheFileInTheMainWindowInFrontAndBackReturns)
{
    const FilePointer notes = file("notes", docs->ID, 1);
    const FilePointer other = file("other", docs->ID, 1);
    place({{"word", {hits(current(notes), 2), hits(current(other), 1)}}});
    TLedraMainForm main;
    main.show();
    // Gives the main window a place to start from. Back has to return to exactly this item at the
    // end.
    main.showItem(company.get(), -1, true);
    form.show();
    search("word");
    ASSERT_EQ(names(), (std::vector<std::string>{"notes", "other"}));
    // Puts the search window in front first, so that the main window becoming active later is a
    // result of the double click.
    QApplication::setActiveWindow(&form);
    ASSERT_TRUE(form.isActiveWindow());

    // Row 1 is "other", with one occurrence against two. The main window opens the folder that
    // holds the file and marks the file within it, hence the two separate checks.
    doubleClick(1);
    EXPECT_EQ(main.currentItem->ID, docs->ID);
    ASSERT_TRUE(main.currentFrame && main.currentFrame->clickedChild);
    EXPECT_EQ(main.currentFrame->clickedChild->ID, other->ID);
    EXPECT_TRUE(QTest::qWaitForWindowActive(&main));
    main.SpeedButtonBack->click();
    EXPECT_EQ(main.currentItem->ID, company->ID);
    EXPECT_TRUE(user.seen.empty()) << user.seen.front();
}

TEST_P(IndexSearch, ADamagedFileIsReportedOnShowRemovedAndTheWindowSearchesOn)
{
    // The file must be in place before show, because loading happens there and so does the report.
    writeBytes(indexPath(), IndexFileBytes().header(0x8457).count(0).bytes());
    form.show();
    ASSERT_EQ(user.seen.size(), 1u);
    // A recorded box ends in its title in brackets. Cutting at the last " [" removes the title
    // even if the path itself contains such a text.
    EXPECT_EQ(user.seen[0].substr(0, user.seen[0].rfind(" [")), "box: Bad Header: " + indexPath());
    EXPECT_FALSE(std::filesystem::exists(indexPath()));
    // With the file gone, the starting point is set back to 0 as well; otherwise the files indexed
    // so far would be missing from a new index. The -1 would show that the setting is not there at
    // all.
    EXPECT_EQ(config.getInteger("indexStart", -1), 0);
    EXPECT_EQ(form.index().size(), 0u);
    // The window goes on with an empty index: the search runs and finds nothing, and no second
    // message is needed.
    search("word");
    EXPECT_EQ(rows(), noHitRow);
    EXPECT_TRUE(form.ButtonSearch->isEnabled());
}

TEST_P(IndexSearch, EveryShowLoadsTheFileAndClosingOnlyHides)
{
    const FilePointer first = file("first", docs->ID, 1);
    const FilePointer second = file("second", docs->ID, 1);
    place({{"word", {hits(current(first), 1)}}});
    form.show();
    search("word");
    EXPECT_EQ(names(), std::vector<std::string>{"first"});
    // The file changes while the window is open. The window works on the index it has loaded and
    // takes up the new one at the next show.
    place({{"word", {hits(current(second), 1)}}});
    form.close();
    EXPECT_FALSE(form.isVisible());
    EXPECT_EQ(names(), std::vector<std::string>{"first"}) << "the grid keeps the last search";
    form.show();
    search("word");
    EXPECT_EQ(names(), std::vector<std::string>{"second"});
    // A missing file is not an error and does not empty the index; the last one loaded goes on
    // answering.
    std::filesystem::remove(indexPath());
    form.hide();
    form.show();
    search("word");
    EXPECT_EQ(names(), std::vector<std::string>{"second"}) << "without a file the index stays";
}

TEST_P(IndexSearch, ADatabaseFailureDuringTheSearchIsShownAndLeavesSearchEnabled)
{
    place({{"word", {hits(current(file("notes", docs->ID, 1)), 1)}}});
    // An item still in memory could be listed without a query, and the failure would not occur.
    releaseLoadedItems();
    form.show();
    run("drop table i_files");
    // Two rounds, because a first failure could leave something behind that blocks the next
    // search. The record is cleared each time so that exactly one message counts for each attempt.
    for (int attempt = 0; attempt < 2; ++attempt) {
        SCOPED_TRACE(attempt);
        user.seen.clear();
        search("word");
        ASSERT_EQ(user.seen.size(), 1u);
        // Compares only the beginning of the message; what follows is left open.
        EXPECT_EQ(user.seen[0].rfind("box: Database Query Failed", 0), 0u) << user.seen[0];
        EXPECT_TRUE(form.ButtonSearch->isEnabled());
    }
}

INSTANTIATE_TEST_SUITE_P(Engines, IndexSearch, ::testing::Values(Engine::sqlite), engineName);

// The failure, the menu and the reset on the server too.
class IndexSearchCommands : public IndexSearch {};

TEST_P(IndexSearchCommands, AClosedConnectionDuringTheSearchIsShownAndLeavesSearchEnabled)
{
    place({{"word", {hits(current(file("notes", docs->ID, 1)), 1)}}});
    // Makes the search depend on the closed connection; the index itself is read from its file and
    // would be found without it.
    releaseLoadedItems();
    form.show();
    database.close();
    search("word");
    // Only the number of messages is checked, not the wording, as the test runs on two engines.
    ASSERT_EQ(user.seen.size(), 1u);
    EXPECT_TRUE(form.ButtonSearch->isEnabled());
    // Opened again for the base's TearDown, which still works on the database.
    database.open();
}

TEST_P(IndexSearchCommands, TheFileMenuShowsTheWindowAndReindexResetsTheIndexTheWindowKeeps)
{
    const FilePointer notes = file("notes", docs->ID, 1);
    place({{"word", {hits(current(notes), 1)}}});
    TLedraMainForm main;
    main.show();
    // Finds a menu entry by its exact caption, with the "&" of its shortcut letter, and gives null
    // if there is none. The ASSERT below stops the test before such a null is used.
    auto entry = [&](QMenu* menu, const char* caption) -> QAction* {
        for (QAction* action : menu->actions())
            if (action->text() == QLatin1String(caption))
                return action;
        return nullptr;
    };
    QAction* indexSearch = entry(main.File1, "&Index Search...");
    QAction* reindex = entry(main.Administration1, "Re&index Database");
    ASSERT_TRUE(indexSearch && reindex);
    indexSearch->trigger();
    // This is the program's shared window, not the fixture's form. The helpers search and rows
    // work on the fixture's, so the test drives this one through its controls directly.
    TIndexForm& shown = indexForm();
    EXPECT_TRUE(shown.isVisible());
    EXPECT_TRUE(QTest::qWaitForWindowActive(&shown));
    EXPECT_EQ(shown.index().size(), 1u);

    reindex->trigger();
    EXPECT_EQ(user.seen, (std::vector<std::string>{"box: The full-text index was reset: the background program "
                                                   "indexes every stored file again. [Ledra]"}))
        << "the reset says that it was done";
    user.seen.clear();
    // The reset removes the file and sets the starting point to 0, but leaves the loaded index
    // alone. The open window can therefore go on finding files until a new file is written and
    // loaded.
    EXPECT_FALSE(std::filesystem::exists(indexPath()));
    EXPECT_EQ(config.getInteger("indexStart", -1), 0);
    shown.EditKeyword->setText(QStringLiteral("word"));
    shown.ButtonSearch->click();
    ASSERT_EQ(shown.GridResult->rowCount(), 1);
    EXPECT_EQ(shown.GridResult->item(0, TIndexForm::Name)->text().toStdString(), "notes")
        << "the loaded index answers on";
    // The second call shows the window again while no index file exists; it must be the same
    // object and must not complain.
    indexSearch->trigger();
    EXPECT_EQ(&indexForm(), &shown) << "one window";
    EXPECT_TRUE(user.seen.empty()) << user.seen.front();
}

// The engines are set for a whole suite, so a class of its own is what lets these two tests run on
// both while the rest of the window's tests stay on SQLite.
INSTANTIATE_TEST_SUITE_P(Engines, IndexSearchCommands, ::testing::Values(Engine::sqlite, Engine::postgres), engineName);

} // namespace
