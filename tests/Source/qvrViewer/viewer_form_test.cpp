// The report viewer's window offscreen: the start-up with its command line, the
// reading of a definition, the parameter box's layout, Start with each kind of value,
// the failures that leave the window usable, and the closing.

#include <gtest/gtest.h>

#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QSqlQueryModel>
#include <QTabWidget>
#include <QTableView>
#include <QTimeEdit>

#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "qor/temp_dir.h"
#include "qor/vcl/qt_text.h"
#include "tests/Source/qvrViewer/viewer_support.h"

namespace {

using namespace qvr_test;

// Opens the viewer's window on small reports written by the tests and checks its state, its grid
// and the message boxes that the fixture collects. A report without parameters runs while it is
// opened, so its rows or its failure are there at once; one with parameters shows editors and
// waits for Start. The failures differ in how far they reach: a bad report ends the program, a
// missing file or statement leaves the window with disabled buttons, and a failure at Start leaves
// the window ready for another try. Most tests walk a table of cases and name the case in each
// message.
bool buttonsEnabled(const TqvrViewerForm& form)
{
    return form.ButtonStart->isEnabled() && form.ButtonCSVexport->isEnabled() && form.ButtonXMLexport->isEnabled();
}
// Not the opposite of buttonsEnabled: with only some of the three buttons enabled both functions
// return false, so a mixed state fails whichever one a test expects.
bool buttonsDisabled(const TqvrViewerForm& form)
{
    return !form.ButtonStart->isEnabled() && !form.ButtonCSVexport->isEnabled() && !form.ButtonXMLexport->isEnabled();
}

// Has no parameters, so opening it runs the statement and fills the grid with the six items.
const std::string itemsByName = reportWith("SELECT id, name FROM items ORDER BY id", "");

TEST(ReportViewerStartUp, WithoutTwoWordsOrATopLevelReportTheReportIsBad)
{
    // Only writes the files. It has to outlive the loop, whose windows are opened by fixtures of
    // their own.
    ReportFixture fixture;
    const QString good = QString::fromStdString(fixture.writeReport("good.qvr", itemsByName));
    // Cuts off whatever stands before the sql_report element, so the wrapped text is still
    // well-formed and only the extra level around the report can be the reason it is refused.
    const QString wrapped = QString::fromStdString(
        fixture.writeReport("wrapped.qvr", "<reports>" + itemsByName.substr(itemsByName.find("<sql_report")) + "</reports>"));
    const QString notXml = QString::fromStdString(fixture.writeReport("plain.qvr", "SELECT id FROM items"));
    // The three words include the path of a good report, so that case can fail only by the number
    // of words.
    const struct {
        const char* name;
        QStringList words;
    } cases[] = {
        {"one word", {QStringLiteral("LEDRA")}},
        {"three words", {QStringLiteral("LEDRA"), good, QStringLiteral("x")}},
        {"below a wrapper", {QStringLiteral("LEDRA"), wrapped}},
        {"no XML", {QStringLiteral("LEDRA"), notXml}},
    };
    for (const auto& c : cases) {
        ReportFixture run;
        const auto form = run.open(c.words);
        ASSERT_EQ(run.boxes.size(), 1u) << c.name;
        EXPECT_EQ(run.boxes[0].text, TqvrViewerForm::badReportText) << c.name;
        EXPECT_EQ(run.boxes[0].caption, "Error") << c.name;
        EXPECT_EQ(run.boxes[0].icon, frond::BoxIcon::error) << c.name;
        // The status the program was told to end with. Tests in which the window stays find -1
        // here.
        EXPECT_EQ(run.endStatus, 255) << c.name;
        EXPECT_TRUE(buttonsDisabled(*form)) << c.name;
    }
}

// The first word has the form user / password @ alias. The blanks around each part are dropped, so
// the text gives u, p and LEDRA.
TEST(ReportViewerStartUp, TwoWordsReadTheReportWithTheLoginOfTheFirst)
{
    ReportFixture fixture;
    const auto form = fixture.openReport(itemsByName, " u / p @ LEDRA ");
    EXPECT_EQ(fixture.endStatus, -1);
    EXPECT_EQ(qor_test::bytes(form->DatabaseMain.connector.aliasName), "LEDRA");
    EXPECT_EQ(qor_test::bytes(form->userName), "u");
    EXPECT_EQ(qor_test::bytes(form->password), "p");
    // SQLite takes no login: the report ran.
    EXPECT_EQ(rowsOf(*form->QueryMain).size(), 6u);
    EXPECT_EQ(form->windowTitle(), QStringLiteral("QVR Report Viewer"));
}

// A file that cannot be opened is treated more mildly than a report that cannot be understood: the
// box gives the system's reason and the program does not end.
TEST(ReportViewerStartUp, MissingReportFileSaysSoAndLeavesTheButtonsDisabled)
{
    ReportFixture fixture;
    const std::string path = fixture.folder / "missing.qvr";
    const auto form = fixture.open({QStringLiteral("LEDRA"), QString::fromStdString(path)});
    // The text carries the full path and then the cause, so the user can see which file was looked
    // for.
    EXPECT_EQ(fixture.boxTexts(),
              std::vector<std::string>{"File Open For Read Failed: " + path + ": Caused by: No such file or directory"});
    EXPECT_EQ(fixture.endStatus, -1) << "the window stays";
    EXPECT_TRUE(buttonsDisabled(*form));
}

TEST(ReportViewerStartUp, PrivateFolderIsTheProcessesOwnAndGoesWithTheWindow)
{
    ReportFixture fixture;
    auto form = fixture.openReport(itemsByName);
    // Copied before the window closes, because the name is still needed afterwards to check that
    // the folder is gone.
    const std::string folder = qor_test::bytes(form->privateFolder);
    // The process id in the name keeps two viewers running at the same time out of each other's
    // folder.
    EXPECT_EQ(folder, qor_test::bytes(qor::getPrivateTempFolder()) + "/QVR_VIEWER" + std::to_string(::getpid()));
    struct stat info {};
    ASSERT_EQ(::stat(folder.c_str(), &info), 0);
    EXPECT_TRUE(S_ISDIR(info.st_mode));
    // The mask drops the file type bits from the mode. What remains must be access for the owner
    // alone.
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    // Closing does the cleaning up while the form object still exists, so its database can be
    // examined below.
    form->close();
    EXPECT_FALSE(std::filesystem::exists(folder));
    EXPECT_TRUE(fixture.boxes.empty()) << fixture.boxes[0].text;
    EXPECT_FALSE(form->DatabaseMain.isOpen());
}

// A step that throws must not stop the later ones; otherwise a query that fails to close would
// leave the database and the session open.
TEST(ReportViewerClosing, EveryStepRunsAndTheFailuresAreCollectedInOrder)
{
    std::vector<std::string> ran;
    const auto step = [&ran](const char* name, bool fails) {
        // The returned function copies name and fails, since the parameters of step are gone by
        // the time it runs. Only ran is held by reference, and it outlives the calls.
        return [&ran, name, fails] {
            // Records the name before throwing, so failing steps count as run too.
            ran.push_back(name);
            if (fails)
                throw std::runtime_error("refused");
        };
    };
    const QString failures = TqvrViewerForm::closeEach({{TqvrViewerForm::closeQueryFailed, step("query", true)},
                                                        {TqvrViewerForm::closeDatabaseFailed, step("database", false)},
                                                        {TqvrViewerForm::closeSessionFailed, step("session", true)}});
    EXPECT_EQ(ran, (std::vector<std::string>{"query", "database", "session"}));
    // Each failed step adds its own text and a line break, in the order of the steps. The database
    // step succeeded and adds nothing, and the exception's word refused does not appear.
    EXPECT_EQ(failures, QStringLiteral("Close Query Failed\nClose Session Failed\n"));
}

// ---- The definition ------------------------------------------------------------------

struct FormatCase {
    const char* name;
    std::string report;
    // Whether the chart's tab is visible. A chart element alone is not enough; it takes at least
    // one accepted series.
    bool chartTab;
    std::size_t series;
    // The name expected after defaults are applied: data for the table and entry for the record
    // when the report gives none.
    const char* tableName;
    const char* recordName;
    std::vector<std::string> rows; // of the grid when the report opened at once
};

// Pins how a definition is read: which of several equal elements counts, what a missing or empty
// attribute falls back to, and that names are compared with regard to case.
TEST(ReportDefinition, FormatRulesHold)
{
    // The less-than sign is written as an entity because the statement stands inside XML. It
    // selects the ids 1 and 2.
    const std::string query = "<query><sql>SELECT id FROM items WHERE id &lt; 3 ORDER BY id</sql></query>";
    const std::vector<std::string> firstTwo = {"1", "2"};
    // A series without a type takes the chart's, so the pie chart has two. Type is not the
    // attribute type and Line is not a known kind, so that chart ends with no series and no tab.
    // An empty table_name counts as missing and gives data. Of several chart, query or sql
    // elements only the first is read, even if it is empty. In the CDATA case the conditions id <>
    // 1 and id < 3 leave id 2, pear; the &amp; inside CDATA stays five characters and is not
    // decoded.
    const FormatCase cases[] = {
        {"no chart", "<sql_report>" + query + "</sql_report>", false, 0, "data", "entry", firstTwo},
        {"a series", "<sql_report><chart><data type=\"bar\" label=\"id\" value=\"id\"/></chart>" + query + "</sql_report>",
         true, 1, "data", "entry", firstTwo},
        {"the chart's type", "<sql_report><chart type=\"pie\"><data label=\"id\" value=\"id\"/><data type=\"line\" label=\"id\" value=\"id\"/></chart>" + query + "</sql_report>",
         true, 2, "data", "entry", firstTwo},
        {"Line and a Type attribute",
         "<sql_report><chart Type=\"line\"><data type=\"Line\"/><data Type=\"bar\"/></chart>" + query + "</sql_report>",
         false, 0, "data", "entry", firstTwo},
        {"names", "<sql_report table_name=\"\" record_name=\"row\">" + query + "</sql_report>", false, 0, "data", "row",
         firstTwo},
        {"first chart only",
         "<sql_report><chart/><chart><data type=\"line\"/></chart>" + query + "</sql_report>", false, 0, "data",
         "entry", firstTwo},
        {"first sql only",
         "<sql_report><query><sql>SELECT 7 AS a</sql><sql>SELECT 8 AS a</sql></query></sql_report>", false, 0,
         "data", "entry", {"7"}},
        {"first query only",
         "<sql_report><query><sql>SELECT 7 AS a</sql></query><query><sql>SELECT 8 AS a</sql></query></sql_report>",
         false, 0, "data", "entry", {"7"}},
        {"empty params", "<sql_report><query><sql>SELECT 9 AS a</sql><params/></query></sql_report>", false, 0, "data",
         "entry", {"9"}},
        {"entities and CDATA",
         "<sql_report><query><sql>SELECT name FROM items WHERE id &lt;&gt; 1 AND <![CDATA[id < 3 AND name <> '&amp;']]>"
         "</sql></query></sql_report>",
         false, 0, "data", "entry", {"pear"}},
    };
    for (const FormatCase& c : cases) {
        ReportFixture fixture;
        const auto form = fixture.openReport(c.report);
        EXPECT_TRUE(fixture.boxes.empty()) << c.name << ": " << fixture.boxes[0].text;
        // Tab 1 holds the chart. It is hidden rather than removed, so its index stays valid in
        // both cases.
        EXPECT_EQ(form->PageControl->isTabVisible(1), c.chartTab) << c.name;
        EXPECT_EQ(form->reportChart->series.size(), c.series) << c.name;
        EXPECT_EQ(qor_test::bytes(form->tableName), c.tableName) << c.name;
        EXPECT_EQ(qor_test::bytes(form->recordName), c.recordName) << c.name;
        // None of these reports has a parameter, and an empty params element counts the same as
        // none.
        EXPECT_FALSE(form->ScrollBoxParams->isVisible()) << c.name;
        EXPECT_TRUE(buttonsEnabled(*form)) << c.name;
        EXPECT_EQ(rowsOf(*form->QueryMain), c.rows) << c.name;
    }
}

// The statement is put together from ordinary text and a CDATA section. Entities are decoded in
// the first and the second is taken literally, so both spellings arrive as <&>, and the blank
// before the section is kept.
TEST(ReportDefinition, EntitiesAndCdataReachTheStatementWhole)
{
    ReportFixture fixture;
    const auto form = fixture.openReport(
        "<sql_report><query><sql>SELECT '&lt;&amp;&gt;' AS a <![CDATA[, '<&>' AS b]]></sql></query></sql_report>");
    EXPECT_EQ(qor_test::bytes(form->statement), "SELECT '<&>' AS a , '<&>' AS b");
    EXPECT_EQ(rowsOf(*form->QueryMain), std::vector<std::string>{"<&>|<&>"});
}

TEST(ReportDefinition, TitleJoinsTheCaption)
{
    ReportFixture fixture;
    const auto form = fixture.openReport("<sql_report title=\"Items\"><query><sql>SELECT 1 AS a</sql></query></sql_report>");
    EXPECT_EQ(form->windowTitle(), QStringLiteral("QVR Report Viewer - Items"));
    EXPECT_EQ(qor_test::bytes(form->reportTitle), "Items");
}

// A report without a statement is still read as far as possible: its editors appear, but there is
// nothing to run. The element Sql does not count as sql, so its text is not taken as the
// statement.
TEST(ReportDefinition, WithoutStatementTheEditorsStayAndTheButtonsAreDisabled)
{
    const struct {
        const char* name;
        std::string report;
        bool editors;
    } cases[] = {
        {"no query", "<sql_report/>", false},
        {"no sql", "<sql_report><query><params><param name=\"id\" label=\"Id\" type=\"int\"/></params></query></sql_report>",
         true},
        {"Sql", "<sql_report><query><Sql>SELECT 1</Sql><params><param label=\"Id\"/></params></query></sql_report>", true},
    };
    for (const auto& c : cases) {
        ReportFixture fixture;
        const auto form = fixture.openReport(c.report);
        ASSERT_EQ(fixture.boxes.size(), 1u) << c.name;
        EXPECT_EQ(fixture.boxes[0].text, TqvrViewerForm::noStatementText) << c.name;
        EXPECT_EQ(fixture.boxes[0].caption, "Error") << c.name;
        EXPECT_EQ(fixture.boxes[0].icon, frond::BoxIcon::error) << c.name;
        // The program does not end, unlike with a report that is bad as a whole.
        EXPECT_EQ(fixture.endStatus, -1) << c.name;
        EXPECT_TRUE(buttonsDisabled(*form)) << c.name;
        // The size is tested first, because the report without a query has no editor at index 0.
        EXPECT_EQ(form->paramGuis.size() == 1 && form->paramGuis[0].editControl->isVisible(), c.editors) << c.name;
        EXPECT_FALSE(form->PageControl->isVisible()) << c.name;
    }
}

// In the first two cases the statement itself fails, as it runs on opening. In the third the
// statement is fine, but the query that fills a parameter's list fails, and that also leaves the
// report unusable.
TEST(ReportDefinition, StatementTheDatabaseRefusesShowsTheDriversTextAndLeavesTheEditors)
{
    const struct {
        const char* name;
        std::string report;
        const char* driverWords;
    } cases[] = {
        {"syntax error at once", "<sql_report><query><sql>SELEC id FROM items</sql></query></sql_report>", "syntax error"},
        {"missing table at once", "<sql_report><query><sql>SELECT id FROM nowhere</sql></query></sql_report>",
         "no such table"},
        {"failing list", reportWith("SELECT 1 AS a", "<param name=\"a\" type=\"query\"><query>SELECT x FROM nowhere</query></param>"),
         "no such table"},
    };
    for (const auto& c : cases) {
        ReportFixture fixture;
        const auto form = fixture.openReport(c.report);
        ASSERT_EQ(fixture.boxes.size(), 1u) << c.name;
        // Looks for parts of the text only: the prefix is the program's own, while the rest is
        // worded by the database driver.
        EXPECT_NE(fixture.boxes[0].text.find("Database Query Failed: theDatabase: "), std::string::npos)
            << c.name << ": " << fixture.boxes[0].text;
        EXPECT_NE(fixture.boxes[0].text.find(c.driverWords), std::string::npos) << c.name << ": " << fixture.boxes[0].text;
        EXPECT_TRUE(buttonsDisabled(*form)) << c.name;
        EXPECT_EQ(form->QueryMain->rowCount(), 0) << c.name;
    }
}

// With a parameter present the statement does not run on opening, so the missing table is noticed
// only at Start. The buttons then stay enabled and the typed 12 stays in place, in contrast to the
// failures on opening above.
TEST(ReportDefinition, StatementThatFailsAtStartLeavesTheEditorsAsTheyWere)
{
    ReportFixture fixture;
    const auto form = fixture.openReport(reportWith("SELECT name FROM nowhere WHERE id = :id",
                                                    "<param name=\"id\" label=\"Id\" type=\"int\" value=\"12\"/>"));
    ASSERT_TRUE(fixture.boxes.empty());
    form->ButtonStart->click();
    ASSERT_EQ(fixture.boxes.size(), 1u);
    EXPECT_NE(fixture.boxes[0].text.find("no such table"), std::string::npos) << fixture.boxes[0].text;
    EXPECT_EQ(form->paramGuis[0].editControl->text(), QStringLiteral("12"));
    EXPECT_TRUE(buttonsEnabled(*form));
    EXPECT_EQ(form->QueryMain->rowCount(), 0);
}

// ---- The parameter box ---------------------------------------------------------------

std::string textParams(int count, const std::string& caption = "Value")
{
    std::string params;
    for (int i = 0; i < count; ++i)
        params += "<param name=\"p" + std::to_string(i) + "\" label=\"" + caption + "\" type=\"string\"/>";
    return params;
}

// The box is 22 high for each row plus 16: one row gives 38, four give 104 and five give 126. From
// the sixth row on it stays at 126 and scrolls, and the editors give up 20 of their width.
TEST(ParameterBox, HeightAndEditorWidthFollowTheNumberOfRows)
{
    const struct {
        int rows;
        int height;
        int narrower; // than the editors of one row
    } cases[] = {{1, 38, 0}, {4, 104, 0}, {5, 126, 0}, {6, 126, 20}, {9, 126, 20}};
    ReportFixture one;
    const auto single = one.openReport(reportWith("SELECT 1 AS a", textParams(1)));
    // Measured from a one-row report instead of written as a number, because it depends on the
    // width of the window.
    const int fullWidth = single->paramGuis[0].editControl->width();
    for (const auto& c : cases) {
        ReportFixture fixture;
        const auto form = fixture.openReport(reportWith("SELECT 1 AS a", textParams(c.rows)));
        ASSERT_EQ(form->paramGuis.size(), static_cast<uint32_t>(c.rows));
        EXPECT_EQ(form->ScrollBoxParams->height(), c.height) << c.rows;
        for (uint32_t i = 0; i < form->paramGuis.size(); ++i) {
            const QLineEdit* editor = form->paramGuis[i].editControl;
            EXPECT_EQ(editor->width(), fullWidth - c.narrower) << c.rows << " rows, row " << i;
            // Rows are 22 apart and begin 8 below the top, so row 0 is at 8, row 1 at 30 and row 5
            // at 118. The label has the same height position as its editor.
            EXPECT_EQ(editor->y(), 22 * static_cast<int>(i) + 8) << c.rows;
            EXPECT_EQ(form->paramGuis[i].labelControl->pos(), QPoint(8, 22 * static_cast<int>(i) + 8)) << c.rows;
        }
        // The last row's editor ends inside the part of the box that shows.
        const QLineEdit* last = form->paramGuis[form->paramGuis.size() - 1].editControl;
        // The viewport is the box without its scroll bar, so an editor reaching under the bar
        // would fail here.
        EXPECT_LE(last->geometry().right(), form->ScrollBoxParams->viewport()->width()) << c.rows;
    }
}

// The left edge is 8 for each character of the longest caption, but at least 128. So 16 characters
// still give 128, 17 give 136 and 20 give 160.
TEST(ParameterBox, LongestCaptionSetsTheEditorsLeftEdge)
{
    const struct {
        int length;
        int left;
    } cases[] = {{1, 128}, {16, 128}, {17, 136}, {20, 160}};
    for (const auto& c : cases) {
        ReportFixture fixture;
        const auto form = fixture.openReport(
            reportWith("SELECT 1 AS a", textParams(1) + textParams(1, std::string(static_cast<std::size_t>(c.length), 'W'))));
        // Checks both rows, as the short caption Value in the first must not keep its editor
        // further left than the long one allows.
        for (uint32_t i = 0; i < form->paramGuis.size(); ++i) {
            EXPECT_EQ(form->paramGuis[i].editControl->x(), c.left) << c.length;
            // QRect::right() is one less than x plus width, hence the added 1. The editor ends 8
            // before the edge of the box.
            EXPECT_EQ(form->paramGuis[i].editControl->geometry().right() + 1, form->ScrollBoxParams->width() - 8);
        }
    }
}

TEST(ParameterBox, EditorsFollowTheWindowsWidth)
{
    ReportFixture fixture;
    const auto form = fixture.openReport(
        reportWith("SELECT 1 AS a", "<param name=\"a\" label=\"A\" type=\"date_time\"/><param name=\"b\" label=\"B\"/>"));
    form->resize(900, 500);
    // Lets pending resize and layout events run before the positions are read.
    QApplication::processEvents();
    const ParameterGui& stamp = form->paramGuis[0];
    EXPECT_EQ(stamp.timePicker->geometry().right() + 1, form->ScrollBoxParams->width() - 8);
    // The time picker keeps its width of 100 and moves with the right edge, while the date picker
    // begins at 128 and takes up the change in width.
    EXPECT_EQ(stamp.timePicker->width(), 100);
    EXPECT_EQ(stamp.datePicker->x(), 128);
    EXPECT_EQ(stamp.datePicker->geometry().right() + 1, form->ScrollBoxParams->width() - 8 - 100);
    EXPECT_EQ(form->paramGuis[1].editControl->geometry().right() + 1, form->ScrollBoxParams->width() - 8);
}

// The types are matched with regard to case: Date and a missing type both fall back to a text
// field. A date_time is the one type with two editors.
TEST(ParameterBox, EditorsByType)
{
    ReportFixture fixture;
    const auto form = fixture.openReport(reportWith(
        "SELECT 1 AS a",
        "<param type=\"string\"/><param type=\"int\"/><param type=\"float\"/><param type=\"boolean\"/>"
        "<param type=\"date\"/><param type=\"time\"/><param type=\"date_time\"/><param type=\"query\"><query>SELECT 1</query></param>"
        "<param type=\"Date\"/><param/>"));
    // In the order of the param elements above, one entry each. A new parameter has to be added at
    // the same place in both.
    const struct {
        bool edit, date, time, list;
    } expected[] = {{true, false, false, false}, {true, false, false, false}, {true, false, false, false},
                    {true, false, false, false}, {false, true, false, false}, {false, false, true, false},
                    {false, true, true, false},  {false, false, false, true}, {true, false, false, false},
                    {true, false, false, false}};
    // Stops the test if the counts differ, so the loop cannot read past the end of the table.
    ASSERT_EQ(form->paramGuis.size(), std::size(expected));
    for (uint32_t i = 0; i < form->paramGuis.size(); ++i) {
        const ParameterGui& gui = form->paramGuis[i];
        EXPECT_EQ(gui.editControl != nullptr, expected[i].edit) << i;
        EXPECT_EQ(gui.datePicker != nullptr, expected[i].date) << i;
        EXPECT_EQ(gui.timePicker != nullptr, expected[i].time) << i;
        EXPECT_EQ(gui.comboBox != nullptr, expected[i].list) << i;
        // These parameters have neither a name nor a label, and each still gets its label control.
        EXPECT_NE(gui.labelControl, nullptr) << i;
    }
    // The list accepts only rows its query returned, so a user cannot type a text that has no
    // first column behind it.
    EXPECT_FALSE(form->paramGuis[7].comboBox->isEditable());
}

} // namespace
