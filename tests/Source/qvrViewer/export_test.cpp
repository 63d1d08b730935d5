// The report viewer's CSV and XML exports under the C locale (the program's run sets
// LC_ALL=C): the files byte for byte from a table of every kind of column, the
// quoting and the names, and the exports as the buttons start them under the progress
// window: the count of rows in its label, Stop without a question, a failure's text
// left in the window with nothing opened, and no warning of Qt meanwhile.

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QProcess>
#include <QPushButton>
#include <QTimer>

#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "Source/Ledra/client/core/progress/status_form.h"
#include "Source/qvrViewer/export_data.h"
#include "Source/qvrViewer/export_jobs.h"
#include "frond/open_file.h"
#include "qor/vcl/database.h"
#include "qor/vcl/qt_text.h"
#include "tests/Source/qvrViewer/viewer_support.h"
#include "tests/support/qt_warnings.h"

namespace {

using namespace qvr_test;

// One row of every kind of column, then a row of NULLs.
void makeKinds(const TqvrViewerForm& form)
{
    // The first row of kinds holds what the formats must escape: a quote, an apostrophe, a
    // backslash, a line break and the "]]>" that ends a CDATA section. Column e is empty and n is
    // NULL to tell the two apart, and 5000000000 does not fit in 32 bits. In blobs the NULL comes
    // first, so a failure on the bytes happens only in the second row.
    qor_test::execute(qor::vcl::threadConnection(form.DatabaseMain.databaseName()),
                      {"CREATE TABLE kinds (t VARCHAR(40), e VARCHAR(10), n VARCHAR(10), i INTEGER, big BIGINT, "
                       "b BOOLEAN, f DOUBLE, d DATE, tm TIME, ts TIMESTAMP, m TEXT)",
                       "INSERT INTO kinds VALUES ('a\"b''c\\d' || char(13) || char(10) || 'e', '', NULL, 7, 5000000000, "
                       "1, 3.5, '2024-01-05', '08:30:00', '2024-01-05T08:30:00.000', 'memo ]]> end')",
                       "INSERT INTO kinds VALUES (NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL)",
                       "CREATE TABLE blobs (id INTEGER, data BLOB)",
                       "INSERT INTO blobs VALUES (1, NULL)", "INSERT INTO blobs VALUES (2, x'00ff')"});
}

const std::string itemsReport = reportWith("SELECT id, name FROM items ORDER BY id", "");

std::string csvOf(const TqvrViewerForm& form, const char* sql, bool utf8 = true)
{
    // The export gets a data set of its own with no parameters, so the form's statement and its
    // Start button play no part here.
    ExportDataSet dataSet(form.DatabaseMain.databaseName(), qor::vcl::fromQString(QString::fromUtf8(sql)), {});
    const std::string path = qor_test::bytes(form.privateFolder) + "/direct.csv";
    exportDataSetCsv(dataSet, path.c_str(), utf8, {});
    return qor_test::readBytes(path);
}

std::string xmlOf(const TqvrViewerForm& form, const char* sql, const char* table = "data", const char* record = "entry")
{
    ExportDataSet dataSet(form.DatabaseMain.databaseName(), qor::vcl::fromQString(QString::fromUtf8(sql)), {});
    const std::string path = qor_test::bytes(form.privateFolder) + "/direct.xml";
    // The file stays in the private folder after the return, so a test can give it to xmllint.
    // Each call writes the same path, so the check has to follow the call it is meant for.
    exportDataSetXml(dataSet, path.c_str(), table, record);
    return qor_test::readBytes(path);
}

// Whether xmllint reads the file as well-formed XML; its words otherwise.
std::string xmllint(const std::string& path)
{
    QProcess lint;
    // xmllint reports its errors on stderr; merging the channels brings them into the returned
    // text.
    lint.setProcessChannelMode(QProcess::MergedChannels);
    lint.start(QStringLiteral("xmllint"), {QStringLiteral("--noout"), QString::fromStdString(path)});
    // A program that could not be started also makes waitForFinished return false, so a machine
    // without xmllint ends here as well.
    if (!lint.waitForFinished(30000))
        return "xmllint did not end";
    return lint.exitCode() == 0 ? "ok" : lint.readAll().toStdString();
}

TEST(ExportLocale, TheRunIsUnderTheCLocale)
{
    // Month names and decimal points in the expected bytes depend on the locale. Under another one
    // the comparisons below could fail, and this test then names the cause.
    EXPECT_EQ(QLocale::system().language(), QLocale::C) << "the tests' program runs with LC_ALL=C";
}

// Carriage returns are dropped and line feeds kept, so "one\r\ntwo\rthree\n" becomes three words
// with a break only between the first two and at the end. A comma needs no escape, because the
// whole text stands in quotes.
TEST(CsvExport, QuoteDoublesQuotesAndEscapesApostrophesAndBackslashes)
{
    const struct {
        const char* text;
        const char* quoted;
    } cases[] = {
        {"", "\"\""},
        {"plain", "\"plain\""},
        {"a\"b", "\"a\"\"b\""},
        {"it's", "\"it\\'s\""},
        {"c:\\dir", "\"c:\\\\dir\""},
        {"one\r\ntwo\rthree\n", "\"one\ntwothree\n\""},
        {"a,b", "\"a,b\""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(qor_test::bytes(csvQuote(c.text)), c.quoted) << c.text;
}

TEST(CsvExport, EveryKindOfColumnIsWrittenByteForByte)
{
    ReportFixture fixture;
    const auto form = fixture.openReport(itemsReport);
    makeKinds(*form);
    // An empty text is written as a pair of quotes and a NULL as nothing, which is how e and n
    // differ in the file. The header is in lower case, so "Memo" becomes memo. The row of NULLs
    // has eleven columns and therefore exactly ten commas.
    EXPECT_EQ(csvOf(*form, "SELECT t, e, n, i, big, b, f, d, tm, ts, m AS \"Memo\" FROM kinds"),
              "t,e,n,i,big,b,f,d,tm,ts,memo\n"
              "\"a\"\"b\\'c\\\\d\ne\",\"\",,7,5000000000,1,3.500000,5 Jan 2024,08:30:00,5 Jan 2024 08:30:00,"
              "\"memo ]]> end\"\n"
              ",,,,,,,,,,\n");
    // Expressions have no declared type: by the value of the first row.
    EXPECT_EQ(csvOf(*form, "SELECT count(*), 2.25 * 2 AS x, 'é' AS s FROM kinds"), "count(*),x,s\n2,4.500000,\"é\"\n");
    // Without the flag é is the single byte E9; with it, as in the line before, it takes two
    // bytes.
    EXPECT_EQ(csvOf(*form, "SELECT 'é' AS s", false), "s\n\"\xe9\"\n") << "ANSI without the UTF-8 flag";
    // The quote and the apostrophe stand directly beside a character of four UTF-8 bytes, which
    // must come through whole while its neighbours are escaped.
    EXPECT_EQ(csvOf(*form, "SELECT 'a€\"😀''' AS s"), "s\n\"a€\"\"😀\\'\"\n");
    EXPECT_EQ(csvOf(*form, "SELECT day FROM items ORDER BY id"),
              "day\n5 Jan 2024\n10 Feb 2024\n15 Mar 2024\n24 Dec 2024\n1 Jun 2025\n4 Jul 2025\n");
    // A result without rows still gets its header line.
    EXPECT_EQ(csvOf(*form, "SELECT id FROM items WHERE id > 100"), "id\n");
}

TEST(CsvExport, ABinaryColumnStopsTheFileWithTheRowsBeforeIt)
{
    ReportFixture fixture;
    const auto form = fixture.openReport(itemsReport);
    makeKinds(*form);
    ExportDataSet dataSet(form->DatabaseMain.databaseName(), "SELECT id, data FROM blobs ORDER BY id", {});
    const std::string path = fixture.folder / "blobs.csv";
    // The start value shows up in the comparison if nothing is thrown.
    std::string failure = "none";
    try {
        exportDataSetCsv(dataSet, path.c_str(), true, {});
    } catch (const std::exception& error) {
        failure = error.what();
    }
    EXPECT_EQ(failure, "Unbekannter Typ");
    // The type is refused only when a value has to be written: row 1 passes with its NULL, while
    // row 2 has already put down "2," when the exception comes. The partial line stays in the
    // file, without a line end.
    EXPECT_EQ(qor_test::readBytes(path), "id,data\n1,\n2,") << "a NULL writes nothing, also of a binary column";
}

TEST(CsvExport, ProgressIsAskedAfterEveryRowAndStopsAfterIt)
{
    ReportFixture fixture;
    const auto form = fixture.openReport(itemsReport);
    ExportDataSet dataSet(form->DatabaseMain.databaseName(), "SELECT id FROM items ORDER BY id", {});
    const std::string path = fixture.folder / "stopped.csv";
    int asked = 0;
    // Returning true ends the export. The second call returns it after row 2 is written, so the
    // file holds two of the six rows and no third call follows.
    exportDataSetCsv(dataSet, path.c_str(), true, [&](ExportDataSet& rows) {
        EXPECT_EQ(&rows, &dataSet);
        return ++asked == 2;
    });
    EXPECT_EQ(asked, 2);
    EXPECT_EQ(qor_test::readBytes(path), "id\n1\n2\n");
}

// Each refused character becomes one underscore, so "count(*)" ends in three. A digit or hyphen is
// allowed inside a name but not at its start, so there an underscore is put in front and the
// character kept. Letters beyond ASCII pass unchanged, and an empty name becomes "_", since XML
// has no empty names.
TEST(XmlExport, NamesThatXmlRefusesBecomeNames)
{
    const struct {
        const char* name;
        const char* made;
    } cases[] = {
        {"id", "id"},      {"count(*)", "count___"}, {"my table", "my_table"}, {"1st", "_1st"},
        {"-x", "_-x"},     {"a:b", "a_b"},           {"", "_"},                {"\xc3\xa4pfel", "\xc3\xa4pfel"},
        {"x.y-z_1", "x.y-z_1"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(qor_test::bytes(xmlName(QString::fromUtf8(c.name)).encodeUTF8()), c.made) << c.name;
}

TEST(XmlExport, EveryKindOfColumnIsWrittenByteForByteAndReadsAsXml)
{
    ReportFixture fixture;
    const auto form = fixture.openReport(itemsReport);
    makeKinds(*form);
    const std::string path = qor_test::bytes(form->privateFolder) + "/direct.xml";
    // 1.005 lies a little below in binary, so two decimals round it down.
    EXPECT_EQ(xmlOf(*form, "SELECT t, e, n, i, big, b, f, d, tm, ts, m, 1.005 AS \"Price\", count(*) FROM kinds "
                           "WHERE i = 7"),
              "<?xml version=\"1.0\" encoding=\"iso-8859-1\" ?>\n"
              "<!DOCTYPE data SYSTEM \"data.dtd\">\n"
              "<data>\n"
              "<entry t=\"a&quot;b'c\\d&#13;&#10;e\" e=\"\" n=\"\" i=\"7\" big=\"5000000000\" b=\"True\" f=\"3.50\" "
              "d=\"5 Jan 2024\" tm=\"08:30:00\" ts=\"5 Jan 2024 08:30:00\" price=\"1.00\" count___=\"1\">\n"
              "<m><![CDATA[memo ]]]]><![CDATA[> end]]></m>\n</entry>\n"
              "</data>");
    EXPECT_EQ(xmllint(path), "ok");
    // The NULLs differ by kind: the floating-point column shows "0", the timestamp an empty
    // attribute and the memo an empty CDATA section.
    EXPECT_EQ(xmlOf(*form, "SELECT f, ts, m FROM kinds WHERE i IS NULL"),
              "<?xml version=\"1.0\" encoding=\"iso-8859-1\" ?>\n"
              "<!DOCTYPE data SYSTEM \"data.dtd\">\n"
              "<data>\n<entry f=\"0\" ts=\"\">\n<m><![CDATA[]]></m>\n</entry>\n</data>");
    EXPECT_EQ(xmllint(path), "ok");
}

// 30 December 1899 is day zero of the VCL's date values, so a stamp on it counts as a bare time
// and loses its date. One day later the date is shown again, and midnight on an ordinary day keeps
// its 00:00:00.
TEST(XmlExport, DayZeroShowsTheTimeAloneAndMidnightItsDate)
{
    ReportFixture fixture;
    const auto form = fixture.openReport(itemsReport);
    qor_test::execute(qor::vcl::threadConnection(form->DatabaseMain.databaseName()),
                      {"CREATE TABLE stamps (ts TIMESTAMP)", "INSERT INTO stamps VALUES ('1899-12-30T14:05:00.000')",
                       "INSERT INTO stamps VALUES ('2024-02-10T00:00:00.000')", "INSERT INTO stamps VALUES ('1899-12-31T14:05:00.000')"});
    // Both names pass through the same cleaning as column names: "my table" becomes my_table in
    // the DOCTYPE and in the root element, and "1row" becomes _1row.
    const std::string xml = xmlOf(*form, "SELECT ts FROM stamps", "my table", "1row");
    EXPECT_NE(xml.find("<!DOCTYPE my_table SYSTEM \"my_table.dtd\">\n<my_table>\n"
                       "<_1row ts=\"14:05:00\" />\n<_1row ts=\"10 Feb 2024 00:00:00\" />\n"
                       "<_1row ts=\"31 Dec 1899 14:05:00\" />\n</my_table>"),
              std::string::npos)
        << xml;
    EXPECT_EQ(xmllint(qor_test::bytes(form->privateFolder) + "/direct.xml"), "ok");
    EXPECT_NE(xmlOf(*form, "SELECT ts FROM stamps WHERE ts IS NULL").find("\n<data />"), std::string::npos)
        << "no rows: an empty table element";
}

// ---- The exports as the buttons start them --------------------------------------------

// The files handed to the desktop's application, from whichever thread.
class OpenedFiles {
public:
    std::vector<std::string> paths()
    {
        // The list is copied under the lock, because the hook may be adding to it from the job's
        // thread.
        const std::lock_guard<std::mutex> lock(mutex);
        return opened;
    }
    // What the progress window's label read when the file was handed over.
    std::vector<std::string> labels()
    {
        const std::lock_guard<std::mutex> lock(mutex);
        return labelsThen;
    }
    // Set before the first export starts and read on the GUI thread; while it is null, an empty
    // text is noted.
    QLabel* label = nullptr;

private:
    std::mutex mutex;
    std::vector<std::string> opened;
    std::vector<std::string> labelsThen;
    // The hook uses the mutex and the lists through this. Declared last, it is built after them
    // and destroyed before them.
    OpenFileInstaller hook{[this](const qor::STRING& path) {
        std::string text;
        // The label's texts arrive queued; a queued read comes after them.
        frond::runOnGuiThread([&] { text = label ? label->text().toStdString() : ""; });
        // Locked only after the GUI thread has answered. Held during that wait, the mutex could
        // block both threads for good if the GUI thread were just then asking for paths() or
        // labels().
        const std::lock_guard<std::mutex> lock(mutex);
        opened.push_back(qor_test::bytes(path));
        labelsThen.push_back(text);
    }};
};

// A viewer on the report with its progress window, the opened files recorded.
struct ExportRun {
    explicit ExportRun(const std::string& report, Engine engine = Engine::sqlite)
        : fixture(engine), form(fixture.openReport(report))
    {
        // The form must know this window before a button is clicked, since the tests watch the
        // export's label and job through it.
        form->statusForm = &progress;
        opened.label = progress.StatusLabel;
    }

    // Clicks the button; once the job's thread has ended with the window still open
    // (a failure's text in it), notes the text and closes the window as its close box
    // would. whileRunning runs on every look while the job runs.
    std::string click(QPushButton* button, const std::function<void()>& whileRunning = {})
    {
        // Stays empty unless a job leaves its window open, so "" means that the export ended
        // without a failure's text.
        std::string leftOpen;
        QTimer look;
        QObject::connect(&look, &QTimer::timeout, [&] {
            // Looks that come before there is a job, or while the window is hidden, have nothing
            // to judge. The local pointer holds the job for the length of one look.
            const qor::SharedObjectPointer<StatusThread> job = progress.job();
            if (!job || !progress.isVisible())
                return;
            if (job->isRunning()) {
                if (whileRunning)
                    whileRunning();
                return;
            }
            if (!job->isFinished()) {
                // The label's texts arrive queued, so the failure's text may still be waiting in
                // the event loop when the thread has ended.
                QApplication::processEvents();
                // The window shows the failure's text and a blank.
                leftOpen = progress.StatusLabel->text().trimmed().toStdString();
                progress.BitBtnStopClick();
            }
        });
        // The timer has to run before the click, because click() comes back only when the export
        // is over and the looks happen inside it.
        look.start(1);
        button->click();
        look.stop();
        return leftOpen;
    }

    // The order of the members matters: the form is opened from the fixture, which is therefore
    // built first and destroyed last. The record of opened files goes before the window whose
    // label it points to.
    ReportFixture fixture;
    std::unique_ptr<TqvrViewerForm> form;
    TStatusForm progress;
    OpenedFiles opened;
};

TEST(ExportButtons, CsvAndXmlAreWrittenInThePrivateFolderAndOpened)
{
    // Created before the viewer, so that warnings from building the form count as well.
    qor_test::QtWarnings warnings;
    ExportRun run(itemsReport);
    const std::string folder = qor_test::bytes(run.form->privateFolder);
    EXPECT_EQ(run.click(run.form->ButtonCSVexport), "");
    EXPECT_EQ(run.click(run.form->ButtonXMLexport), "");
    EXPECT_EQ(run.opened.paths(), (std::vector<std::string>{folder + "/export.csv", folder + "/export.xml"}));
    EXPECT_EQ(qor_test::readBytes(folder + "/export.csv"), "id,name\n1,\"apple\"\n2,\"pear\"\n3,\"plum\"\n12,\"fig\"\n"
                                                         "20,\"kiwi\"\n21,\"lime\"\n");
    EXPECT_NE(qor_test::readBytes(folder + "/export.xml").find("<data>\n<entry id=\"1\" name=\"apple\" />\n"),
              std::string::npos);
    EXPECT_EQ(xmllint(folder + "/export.xml"), "ok");
    // The text after << is evaluated only when the check fails, so boxes[0] is not touched while
    // the list is empty.
    EXPECT_TRUE(run.fixture.boxes.empty()) << run.fixture.boxes[0].text;
    EXPECT_FALSE(run.progress.askBeforeStop) << "the exports do not ask";
    EXPECT_EQ(warnings.all(), std::vector<std::string>());
}

TEST(ExportButtons, TheCountStartsAtOneForEveryExport)
{
    // The statement stands inside the report's XML, hence &lt; for the less-than sign. With top =
    // 3 it finds ids 1 and 2, with 13 it finds 1, 2, 3 and 12.
    ExportRun run(reportWith("SELECT id FROM items WHERE id &lt; :top ORDER BY id",
                             "<param name=\"top\" type=\"int\" label=\"Top\" value=\"3\"/>"));
    run.click(run.form->ButtonCSVexport);
    // Only the editor changes; Start is not pressed, so the new value can reach the file only if
    // the export runs the query again.
    run.form->paramGuis[0].editControl->setText(QStringLiteral("13"));
    run.click(run.form->ButtonCSVexport);
    // The second export ran Start again with the editor's value: four rows, counted anew.
    EXPECT_EQ(run.opened.labels(), (std::vector<std::string>{"Export 2", "Export 4"}));
    EXPECT_EQ(qor_test::readBytes(qor_test::bytes(run.form->privateFolder) + "/export.csv"), "id\n1\n2\n3\n12\n");
}

TEST(ExportButtons, ProgressCountsPerDataSet)
{
    ReportFixture fixture;
    const auto form = fixture.openReport(itemsReport);
    TStatusForm window;
    // Both data sets have the same text, so only the object itself can tell them apart.
    ExportDataSet first(form->DatabaseMain.databaseName(), "SELECT 1", {});
    ExportDataSet second(form->DatabaseMain.databaseName(), "SELECT 1", {});
    std::vector<std::string> shown;
    // The count belongs to the data set seen last, not to each one for good: first gives 1 and 2,
    // second starts at 1, and coming back to first starts at 1 again. The false result lets an
    // export go on.
    for (ExportDataSet* dataSet : {&first, &first, &second, &first}) {
        EXPECT_FALSE(exportProgress(*dataSet, window));
        shown.push_back(window.StatusLabel->text().toStdString());
    }
    EXPECT_EQ(shown, (std::vector<std::string>{"Export 1", "Export 2", "Export 1", "Export 1"}));
}

TEST(ExportButtons, StopEndsTheCsvExportWithoutAQuestionAndOpensThePartialFile)
{
    // Half a million rows keep the job running long enough for a look to find it at work.
    ExportRun run(reportWith("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i &lt; 500000) "
                             "SELECT i FROM n",
                             "<param name=\"x\" label=\"Unused\"/>"));
    bool stopped = false;
    run.click(run.form->ButtonCSVexport, [&] {
        // This runs on every look, so the flag limits it to one click. Waiting for "Export " in
        // the label means that at least one row has been counted.
        if (!stopped && run.progress.StatusLabel->text().startsWith(QStringLiteral("Export "))) {
            run.progress.BitBtnStop->click();
            stopped = true;
        }
    });
    ASSERT_TRUE(stopped);
    EXPECT_TRUE(run.fixture.boxes.empty()) << "no question: " << run.fixture.boxes[0].text;
    const std::string path = qor_test::bytes(run.form->privateFolder) + "/export.csv";
    EXPECT_EQ(run.opened.paths(), std::vector<std::string>{path});
    const std::string csv = qor_test::readBytes(path);
    ASSERT_EQ(csv.rfind("i\n", 0), 0u) << "the header first";
    // The bound is 7 * 500000 / 2 = 1750000 bytes, about half of the roughly 3.4 million that the
    // full file would have.
    EXPECT_LT(csv.size(), std::string("500000\n").size() * 500000 / 2) << "stopped well before the end";
    // back() needs a text that is not empty, which the ASSERT on the header has made sure of.
    EXPECT_EQ(csv.back(), '\n') << "after a whole row";
    // However soon the stop came on a busy machine, the rows written are whole and in order.
    std::istringstream rows(csv.substr(2));
    int expected = 1;
    for (std::string row; std::getline(rows, row); ++expected)
        ASSERT_EQ(row, std::to_string(expected));
}

TEST(ExportButtons, ABinaryColumnLeavesUnbekannterTypInTheWindowAndOpensNothing)
{
    ExportRun run(itemsReport);
    makeKinds(*run.form);
    // The report's own statement has no binary column, so it is replaced, and Start runs the new
    // one before the export.
    run.form->statement = "SELECT id, data FROM blobs ORDER BY id";
    run.form->ButtonStart->click();
    EXPECT_EQ(run.click(run.form->ButtonCSVexport), "Unbekannter Typ");
    EXPECT_EQ(run.opened.paths(), std::vector<std::string>());
    // The rows before the failure stay on the disk, as in the direct export; only the opening is
    // left out.
    EXPECT_EQ(qor_test::readBytes(qor_test::bytes(run.form->privateFolder) + "/export.csv"), "id,data\n1,\n2,");
    // In XML the bytes are written as hexadecimal digits.
    EXPECT_EQ(run.click(run.form->ButtonXMLexport), "");
    EXPECT_NE(qor_test::readBytes(qor_test::bytes(run.form->privateFolder) + "/export.xml").find("data=\"00ff\""),
              std::string::npos);
}

TEST(ExportButtons, AFolderTheUserMayNotWriteShowsTheErrorAndOpensNothing)
{
    ExportRun run(itemsReport);
    qor_test::TempFolder locked;
    ::chmod(locked.root.c_str(), 0755); // the ordinary user may look in, not write
    run.form->privateFolder = locked.root.c_str();
    // Root may write whatever the mode bits say, so the clicks run as an ordinary user, for whom
    // the folder is readable only.
    qor_test::asOrdinaryUser([&] {
        const struct {
            QPushButton* button;
            const char* file;
        } cases[] = {{run.form->ButtonCSVexport, "export.csv"}, {run.form->ButtonXMLexport, "export.xml"}};
        for (const auto& c : cases) {
            // The message joins the full path with the system's own reason, and it stays in the
            // window like any other failure of the job.
            EXPECT_EQ(run.click(c.button),
                      "File Open For Write Failed: " + locked / c.file + ": Caused by: Permission denied");
            EXPECT_EQ(run.opened.paths(), std::vector<std::string>()) << c.file;
        }
    });
}

TEST(ExportOnPostgres, TheServersColumnTypesAreWrittenByTheirKind)
{
    SKIP_WITHOUT_POSTGRES();
    ExportRun run(itemsReport, Engine::postgres);
    // The boolean, the timestamp and the bytes are real server types here. The second row is NULL
    // but for a false, a time on day zero and two bytes, so each of these is seen beside empty
    // columns.
    qor_test::execute(qor::vcl::threadConnection(run.form->DatabaseMain.databaseName()),
                      {"CREATE TABLE kinds (t VARCHAR(40), m TEXT, i INTEGER, big BIGINT, b BOOLEAN, "
                       "f DOUBLE PRECISION, d DATE, tm TIME, ts TIMESTAMP, bin BYTEA)",
                       "INSERT INTO kinds VALUES ('it''s', 'long' || chr(13) || chr(10) || 'text', 7, 5000000000, true, "
                       "3.5, '2024-01-05', '08:30:00', '2024-01-05 08:30:00', NULL)",
                       "INSERT INTO kinds VALUES (NULL, NULL, NULL, NULL, false, NULL, NULL, NULL, '1899-12-30 14:05:00', "
                       "'\\x00ff')"});
    const std::string folder = qor_test::bytes(run.form->privateFolder);
    // PostgreSQL sorts NULLs last in ascending order, so the row with i = 7 comes first in the
    // files.
    run.form->statement = "SELECT t, m, i, big, b, f, d, tm, ts FROM kinds ORDER BY i";
    run.form->ButtonStart->click();
    ASSERT_TRUE(run.fixture.boxes.empty()) << run.fixture.boxes[0].text;
    EXPECT_EQ(run.click(run.form->ButtonCSVexport), "");
    // CSV writes day zero with its date, 30 Dec 1899, whereas the XML below shows the same stamp
    // as 14:05:00 alone. The false is written as 0 and so differs from the NULLs around it.
    EXPECT_EQ(qor_test::readBytes(folder + "/export.csv"),
              "t,m,i,big,b,f,d,tm,ts\n"
              "\"it\\'s\",\"long\ntext\",7,5000000000,1,3.500000,5 Jan 2024,08:30:00,5 Jan 2024 08:30:00\n"
              ",,,,0,,,,30 Dec 1899 14:05:00\n");
    EXPECT_EQ(run.click(run.form->ButtonXMLexport), "");
    const std::string xml = qor_test::readBytes(folder + "/export.xml");
    EXPECT_NE(xml.find("<entry t=\"it's\" i=\"7\" big=\"5000000000\" b=\"True\" f=\"3.50\" d=\"5 Jan 2024\" "
                       "tm=\"08:30:00\" ts=\"5 Jan 2024 08:30:00\">\n<m><![CDATA[long"),
              std::string::npos)
        << xml;
    EXPECT_NE(xml.find("<entry t=\"\" i=\"\" big=\"\" b=\"False\" f=\"0\" d=\"\" tm=\"\" ts=\"14:05:00\">"),
              std::string::npos)
        << xml;
    EXPECT_EQ(xmllint(folder + "/export.xml"), "ok");
    run.form->statement = "SELECT i, bin FROM kinds ORDER BY i";
    run.form->ButtonStart->click();
    EXPECT_EQ(run.click(run.form->ButtonCSVexport), "Unbekannter Typ");
    // Row 7 has a NULL in bin and is written whole. In the next row i is NULL and writes nothing,
    // so only its comma is there when the bytes are refused.
    EXPECT_EQ(qor_test::readBytes(folder + "/export.csv"), "i,bin\n7,\n,");
    // The two are the CSV and the XML export from before the statement was changed.
    EXPECT_EQ(run.opened.paths().size(), 2u) << "the failed export opened nothing";
}

} // namespace
