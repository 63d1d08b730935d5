// What the parameter editors show and give back, and what Start binds, in the
// system's locale. QLocale::system() is read once per process, so the German run is a
// child of its own: LocaleRuns starts this program again under LC_ALL=de_DE.UTF-8
// (the locale made by localedef) with only these cases.

#include <gtest/gtest.h>

#include <QComboBox>
#include <QCoreApplication>
#include <QDate>
#include <QDateEdit>
#include <QLineEdit>
#include <QLocale>
#include <QProcess>
#include <QProcessEnvironment>
#include <QPushButton>
#include <QTableView>
#include <QTime>
#include <QTimeEdit>

#include <cstdlib>
#include <string>

#include "tests/Source/qvrViewer/viewer_support.h"

namespace {

using namespace qvr_test;

// Opens small reports through ReportFixture and compares what the parameter editors hold, what
// Start sends to the database and what the grid then shows. The expected dates, times and decimal
// numbers are built from the system locale by the helpers here, so the same cases hold whatever
// that locale is. A report with parameters waits for a click on Start; the fixture collects the
// message boxes, so a test can tell a refused value from an empty result. The last test runs the
// other cases again in a child process whose environment is prepared before it starts.
const QLocale& locale()
{
    static const QLocale system = QLocale::system();
    return system;
}
// Uses the short format that the pickers are expected to read and write, so the text made here can
// serve both as a default in the report and as the expected getValue().
QString dateText(const QDate& date) { return locale().toString(date, shortDateFormat()); }
QString timeText(const QTime& time) { return locale().toString(time, shortTimeFormat()); }

// The child run names the decimal point the locale must have.
TEST(ParameterValues, LocaleIsTheOneTheRunAskedFor)
{
    // Without the variable, as in an ordinary run, nothing is checked. The German child sets it to
    // a comma, so a locale that did not take effect fails here instead of letting the child repeat
    // the parent's cases unnoticed.
    if (const char* expected = std::getenv("QVR_EXPECTED_DECIMAL_POINT")) {
        EXPECT_EQ(locale().decimalPoint(), QString::fromUtf8(expected));
    }
}

// A round trip: the default goes in as locale text, the pickers must hold the date and time it
// stands for, and getValue() must give the identical text back.
TEST(ParameterValues, DateTimeDefaultShowsItsDateAndTimeAndComesBackTheSame)
{
    ReportFixture fixture;
    // Minutes only: the short time format of some locales has no seconds.
    const QDate date(2024, 3, 15);
    const QTime time(17, 45);
    // A date_time is one text, the date and the time with a single blank between them, though two
    // pickers edit it.
    const std::string value = (dateText(date) + QLatin1Char(' ') + timeText(time)).toStdString();
    const auto form = fixture.openReport(reportWith(
        "SELECT 1 AS a", "<param name=\"s\" type=\"date_time\" value=\"" + value + "\"/>"
                         "<param name=\"d\" type=\"date\" value=\"" + dateText(date).toStdString() + "\"/>"
                         "<param name=\"t\" type=\"time\" value=\"" + timeText(time).toStdString() + "\"/>"
                         "<param name=\"bad\" type=\"date\" value=\"not a date\"/>"));
    // The message after << is evaluated only when the assertion fails, so boxes[0] is not touched
    // while the list is empty. The same pattern recurs in the tests below.
    ASSERT_TRUE(fixture.boxes.empty()) << fixture.boxes[0].text;
    const ParameterGui& stamp = form->paramGuis[0];
    EXPECT_EQ(stamp.datePicker->date(), date);
    EXPECT_EQ(stamp.timePicker->time(), time);
    // Compares the whole text, so the two pickers' values must be joined in the same order and
    // with the same blank as the default.
    EXPECT_EQ(qor_test::bytes(stamp.getValue()), value);
    EXPECT_EQ(form->paramGuis[1].datePicker->date(), date);
    EXPECT_EQ(qor_test::bytes(form->paramGuis[1].getValue()), dateText(date).toStdString());
    EXPECT_EQ(form->paramGuis[2].timePicker->time(), time);
    // A default that does not convert leaves the picker as it started: today.
    EXPECT_EQ(form->paramGuis[3].datePicker->date(), QDate::currentDate());
}

// Covers four shapes of list: one column, two columns, a default that matches no entry, and a
// query without rows. With two columns the second is shown and the first is the value.
TEST(ParameterValues, ListsShowTheirRowsAndBindTheFirstColumn)
{
    ReportFixture fixture;
    const auto form = fixture.openReport(reportWith(
        "SELECT name FROM items WHERE id = :id",
        "<param name=\"one\" type=\"query\"><query>SELECT name FROM items WHERE id &lt; 4 ORDER BY id</query></param>"
        "<param name=\"id\" type=\"query\" value=\"PLUM\"><query>SELECT id, name FROM items ORDER BY id</query></param>"
        "<param name=\"none\" type=\"query\" value=\"cherry\"><query>SELECT id FROM items ORDER BY id</query></param>"
        "<param name=\"empty\" type=\"query\"><query>SELECT id FROM items WHERE id &gt; 100</query></param>"));
    ASSERT_TRUE(fixture.boxes.empty()) << fixture.boxes[0].text;
    // Collects the entries in list order, so the comparisons also check that the query's ORDER BY
    // survives.
    const auto shown = [](const ParameterGui& gui) {
        std::vector<std::string> texts;
        for (int i = 0; i < gui.comboBox->count(); ++i)
            texts.push_back(gui.comboBox->itemText(i).toStdString());
        return texts;
    };
    const ParameterGui& one = form->paramGuis[0];
    EXPECT_EQ(shown(one), (std::vector<std::string>{"apple", "pear", "plum"}));
    EXPECT_EQ(one.comboBox->currentIndex(), -1) << "no default selects nothing";
    // The value type comes from the list's query, not from the report: the name column gives
    // string here and the id column gives int below.
    EXPECT_EQ(qor_test::bytes(one.valueType), "string");
    const ParameterGui& two = form->paramGuis[1];
    EXPECT_EQ(shown(two), (std::vector<std::string>{"apple", "pear", "plum", "fig", "kiwi", "lime"}));
    EXPECT_EQ(two.comboBox->currentIndex(), 2) << "the shown text, without regard to case";
    // The default PLUM matches the entry plum at index 2, whose first column is 3. That id is the
    // value, not the text on show.
    EXPECT_EQ(qor_test::bytes(two.getValue()), "3");
    EXPECT_EQ(qor_test::bytes(two.valueType), "int");
    const ParameterGui& none = form->paramGuis[2];
    EXPECT_EQ(none.comboBox->count(), 6);
    // The default cherry is no entry of the list, so nothing is selected and the value is empty.
    // Choosing the first entry instead would run the report with a value nobody picked.
    EXPECT_EQ(none.comboBox->currentIndex(), -1);
    EXPECT_EQ(qor_test::bytes(none.getValue()), "");
    const ParameterGui& empty = form->paramGuis[3];
    EXPECT_EQ(empty.comboBox->count(), 0);
    // Without a row there is no type to take, so the type stays empty. This is what separates the
    // two failures tested next.
    EXPECT_EQ(qor_test::bytes(empty.valueType), "");
}

// The list has rows, so its type is int, but cherry selects none of them and the value is an empty
// text. Start tries to convert that text and reports it.
TEST(ParameterValues, ListWithoutSelectionFailsAtStartForAnInteger)
{
    ReportFixture fixture;
    const auto form = fixture.openReport(reportWith(
        "SELECT name FROM items WHERE id = :id",
        "<param name=\"id\" type=\"query\" value=\"cherry\"><query>SELECT id, name FROM items</query></param>"));
    form->ButtonStart->click();
    EXPECT_EQ(fixture.boxTexts(), std::vector<std::string>{"'' is not a valid integer value"});
    // The conversion fails before the statement yields anything, so the grid has no rows.
    EXPECT_EQ(form->QueryMain->rowCount(), 0);
    // The same list with an entry chosen runs.
    fixture.boxes.clear();
    // Index 1 is the row with id 2, so the statement finds pear. The second click also shows that
    // the failed Start left the button usable, as click() does nothing on a disabled button.
    form->paramGuis[0].comboBox->setCurrentIndex(1);
    form->ButtonStart->click();
    EXPECT_TRUE(fixture.boxes.empty()) << fixture.boxes[0].text;
    EXPECT_EQ(rowsOf(*form->QueryMain), std::vector<std::string>{"pear"});
}

// Unlike the list above, this one has no rows and therefore no value type, so nothing is bound at
// all. The complaint is about the statement's :id being unset, not about a bad integer.
TEST(ParameterValues, ListWithoutRowsLeavesItsParameterUnbound)
{
    ReportFixture fixture;
    const auto form = fixture.openReport(reportWith(
        "SELECT name FROM items WHERE id = :id",
        "<param name=\"id\" type=\"query\"><query>SELECT id FROM items WHERE id &gt; 100</query></param>"));
    form->ButtonStart->click();
    EXPECT_EQ(fixture.boxTexts(), std::vector<std::string>{"Parameter Not Set: theDatabase: id"});
    EXPECT_EQ(form->QueryMain->rowCount(), 0);
}

// ---- Start ---------------------------------------------------------------------------

struct StartCase {
    const char* name;
    std::string sql;
    // Placed in the report as it stands, so it has to be valid XML with its quotes and attributes
    // complete.
    std::string param;                // the param element
    QString typed;                    // into the text field, when the editor is one
    // One text for each row. It stays empty when Start fails, and also when the statement runs and
    // finds nothing.
    std::vector<std::string> rows;    // the grid's rows after Start
    std::string failure;              // the box's text, empty for none
};

// Writes a number the way a user of the current locale types it: decimal("3", "5") gives 3.5 with
// a point and 3,5 under the German locale.
QString decimal(const char* whole, const char* fraction)
{
    return QString::fromLatin1(whole) + locale().decimalPoint() + QString::fromLatin1(fraction);
}

TEST(StartBinding, EachTypeBindsItsValue)
{
    // 4294967308 is 2^32 + 12, so cutting it to 32 bits would wrongly find fig, the item with id
    // 12. The text with OR in it must be compared as a plain name and find nothing; pasted into
    // the statement it would match each row. The empty string has to be bound as a value, giving a
    // count of 0 and not an unset parameter. Type names are case-sensitive, so Int binds nothing,
    // while the parameter ID does fill :Id.
    const StartCase cases[] = {
        {"int", "SELECT name FROM items WHERE id = :id", "<param name=\"id\" type=\"int\"/>", QStringLiteral("12"),
         {"fig"}, ""},
        {"int with blanks", "SELECT name FROM items WHERE id = :id", "<param name=\"id\" type=\"int\"/>",
         QStringLiteral(" 12 "), {"fig"}, ""},
        {"int of letters", "SELECT name FROM items WHERE id = :id", "<param name=\"id\" type=\"int\"/>",
         QStringLiteral("abc"), {}, "'abc' is not a valid integer value"},
        {"int beyond 32 bits", "SELECT name FROM items WHERE id = :id", "<param name=\"id\" type=\"int\"/>",
         QStringLiteral("4294967308"), {}, "'4294967308' is not a valid integer value"},
        {"float", "SELECT name FROM items WHERE price = :p", "<param name=\"p\" type=\"float\"/>", decimal("3", "5"),
         {"pear"}, ""},
        {"float of letters", "SELECT name FROM items WHERE price = :p", "<param name=\"p\" type=\"float\"/>",
         QStringLiteral("x"), {}, "'x' is not a valid floating point value"},
        {"string", "SELECT id FROM items WHERE name = :n", "<param name=\"n\" type=\"string\"/>", QStringLiteral("plum"),
         {"3"}, ""},
        {"string that looks like SQL", "SELECT id FROM items WHERE name = :n", "<param name=\"n\" type=\"string\"/>",
         QStringLiteral("x' OR '1'='1"), {}, ""},
        {"empty string", "SELECT COUNT(*) FROM items WHERE name = :n", "<param name=\"n\" type=\"string\"/>", QString(),
         {"0"}, ""},
        {"boolean as text", "SELECT id FROM items WHERE flag = :f ORDER BY id", "<param name=\"f\" type=\"boolean\"/>",
         QStringLiteral("no"), {"2", "12", "21"}, ""},
        {"no type binds nothing", "SELECT COUNT(*) FROM items", "<param name=\"x\"/>", QStringLiteral("1"), {"6"}, ""},
        {"other type binds nothing", "SELECT COUNT(*) FROM items", "<param name=\"x\" type=\"Int\"/>",
         QStringLiteral("1"), {"6"}, ""},
        {"name the statement lacks", "SELECT COUNT(*) FROM items", "<param name=\"x\" type=\"int\"/>",
         QStringLiteral("1"), {}, "Unknown Parameter: theDatabase: x"},
        {"parameter without a value", "SELECT name FROM items WHERE id = :id", "<param name=\"x\"/>", QString(), {},
         "Parameter Not Set: theDatabase: id"},
        {"name in another case", "SELECT name FROM items WHERE id = :Id", "<param name=\"ID\" type=\"int\"/>",
         QStringLiteral("1"), {"apple"}, ""},
    };
    for (const StartCase& c : cases) {
        // A new fixture for each case keeps the boxes and the window of one case out of the next.
        ReportFixture fixture;
        const auto form = fixture.openReport(reportWith(c.sql, c.param));
        ASSERT_TRUE(fixture.boxes.empty()) << c.name << ": " << fixture.boxes[0].text;
        // Checks for a text field first, because editControl is null for editors made of pickers
        // or a list.
        if (form->paramGuis.size() > 0 && form->paramGuis[0].editControl)
            form->paramGuis[0].editControl->setText(c.typed);
        form->ButtonStart->click();
        // Compares the complete list of boxes, so a second box after the expected one also fails
        // the case.
        EXPECT_EQ(fixture.boxTexts(), c.failure.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.failure})
            << c.name;
        EXPECT_EQ(rowsOf(*form->QueryMain), c.rows) << c.name;
        // Holds after a refused value too: the user must be able to correct the text and press
        // Start again.
        EXPECT_TRUE(form->ButtonStart->isEnabled()) << c.name;
    }
}

// Each of the three conditions matches a different item, so a value bound in the wrong form shows
// up as one missing name. The date_time parameter needs both of its pickers set before Start.
TEST(StartBinding, DatesAndTimesBindFromThePickers)
{
    ReportFixture fixture;
    const auto form = fixture.openReport(reportWith(
        "SELECT name FROM items WHERE day = :d OR at = :t OR stamp = :s ORDER BY id",
        "<param name=\"d\" type=\"date\"/><param name=\"t\" type=\"time\"/><param name=\"s\" type=\"date_time\"/>"));
    form->paramGuis[0].datePicker->setDate(QDate(2024, 1, 5));     // apple
    form->paramGuis[1].timePicker->setTime(QTime(12, 0));          // pear
    form->paramGuis[2].datePicker->setDate(QDate(2024, 12, 24));   // fig
    form->paramGuis[2].timePicker->setTime(QTime(23, 59));
    form->ButtonStart->click();
    EXPECT_TRUE(fixture.boxes.empty()) << fixture.boxes[0].text;
    EXPECT_EQ(rowsOf(*form->QueryMain), (std::vector<std::string>{"apple", "pear", "fig"}));
}

// Three runs in one window: a good one, a refused one and a good one again. The second must clear
// the old rows without losing the widths the user set.
TEST(StartBinding, StartRunsAgainWithNewValuesAndKeepsTheColumnWidths)
{
    ReportFixture fixture;
    const auto form = fixture.openReport(
        reportWith("SELECT id, name FROM items WHERE id > :id ORDER BY id", "<param name=\"id\" type=\"int\" value=\"12\"/>"));
    form->ButtonStart->click();
    EXPECT_EQ(rowsOf(*form->QueryMain), (std::vector<std::string>{"20|kiwi", "21|lime"}));
    // Column 1 is name. The width is changed after the first run, so 77 can only come from the
    // grid as the user left it.
    form->DBGridMain->setColumnWidth(1, 77);
    form->paramGuis[0].editControl->setText(QStringLiteral("abc"));
    form->ButtonStart->click();
    // Both widths are still recorded although the refused run leaves the grid without rows.
    EXPECT_EQ(form->columnWidths.size(), 2u);
    EXPECT_EQ(form->columnWidths[1], 77);
    EXPECT_EQ(form->QueryMain->rowCount(), 0) << "nothing half run";
    form->paramGuis[0].editControl->setText(QStringLiteral("20"));
    form->ButtonStart->click();
    // Only lime has an id above 20, so the rows come from the new value and not from the first run
    // with 12.
    EXPECT_EQ(rowsOf(*form->QueryMain), std::vector<std::string>{"21|lime"});
}

// This program again, under the German locale, with only the cases above.
TEST(LocaleRuns, ValuesAndBindingsHoldInAGermanLocale)
{
    // Declared before the child process object, so the compiled locale is still on disk while the
    // child runs and is removed after it.
    qor_test::TempFolder locales;
    const std::string made = "localedef -i de_DE -f UTF-8 '" + (locales / "de_DE.UTF-8") + "' 2>/dev/null";
    ASSERT_EQ(std::system(made.c_str()), 0) << "localedef needs the locale sources (Debian package locales)";
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // LOCPATH makes the C library look for locales in the temporary folder, so de_DE.UTF-8 need
    // not be installed. LC_ALL then overrides the other locale variables the child inherits.
    environment.insert(QStringLiteral("LOCPATH"), QString::fromStdString(locales.root));
    environment.insert(QStringLiteral("LC_ALL"), QStringLiteral("de_DE.UTF-8"));
    environment.insert(QStringLiteral("QVR_EXPECTED_DECIMAL_POINT"), QStringLiteral(","));
    // Options already set for the leak checker are kept, and the suppressions are added after a
    // colon, which separates its options.
    const QString leaks = environment.value(QStringLiteral("LSAN_OPTIONS"));
    environment.insert(QStringLiteral("LSAN_OPTIONS"), (leaks.isEmpty() ? QString() : leaks + QLatin1Char(':')) +
                                                           QStringLiteral("suppressions=" QVR_LOCALE_LEAK_SUPPRESSIONS));
    child.setProcessEnvironment(environment);
    // Puts the child's error output into the same text, so a failure below prints all that it
    // wrote.
    child.setProcessChannelMode(QProcess::MergedChannels);
    // The filter leaves LocaleRuns out. Without it the child would start a child of its own, and
    // so on.
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_filter=ParameterValues.*:StartBinding.*")});
    // Allows four minutes. The result is also false when the program could not be started.
    ASSERT_TRUE(child.waitForFinished(240000));
    const std::string output = child.readAll().toStdString();
    EXPECT_EQ(child.exitCode(), 0) << output;
    // Asks for the test summary as well as the exit code, which shows that the run got to its end.
    EXPECT_NE(output.find("[  PASSED  ]"), std::string::npos) << output;
}

} // namespace
