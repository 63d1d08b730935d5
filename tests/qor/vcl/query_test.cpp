// The query helper on both engines: every kind of value written and read back
// unchanged (local date-times around the changes of summer time, sizes beyond 32 bits,
// texts beyond Windows-1252), NULLs, columns by name in any case, and the failures of
// parameters and columns. The test program runs with TZ=Europe/Berlin (see
// CMakeLists.txt), a zone with summer time.

#include <gtest/gtest.h>

#include <cstdint>
#include <ctime>
#include <string>

#include "qor/date_time.h"
#include "qor/vcl/database.h"
#include "qor/vcl/query.h"
#include "qor/vcl/transaction.h"
#include "tests/support/repository_databases.h"

namespace qor::vcl {
// Failures show the date-time as text.
inline void PrintTo(const LocalDateTime& d, std::ostream* out)
{
    char text[64];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d.%03d", d.year, d.month, d.day, d.hour, d.minute,
                  d.second, d.millisecond);
    *out << text;
}
} // namespace qor::vcl

namespace {

using namespace qor_test;
using qor::DateTime;
using qor::STRING;
using qor::vcl::Query;
using qor::vcl::ValueKind;

constexpr const char* insertVersion =
    "insert into I_FILE_VERS ( id, file_id, version, mime_type, filename, filesize, createdBy, createdDate, "
    "modifiedDate, fileCreatedDate, fileModifiedDate, storage_id, description )\n"
    "values( :id, :file_id, :version, :mime_type, :filename, :filesize, :createdBy, :createdDate, "
    ":modifiedDate, :fileCreatedDate, :fileModifiedDate, :storage_id, :description )";

// The date-time of a moment given as UTC text "yyyy-mm-dd hh:mm:ss".
DateTime moment(const char* utc)
{
    struct tm fields{};
    ::strptime(utc, "%Y-%m-%d %H:%M:%S", &fields);
    struct timespec time{};
    time.tv_sec = ::timegm(&fields);
    return DateTime(time);
}

std::string describe(const DateTime& d)
{
    char text[64];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d %+d", int{d.year}, int{d.month}, int{d.day},
                  int{d.hour}, int{d.minute}, int{d.second}, int{d.utcOffset});
    return text;
}

class QueryValues : public RepositoryTest {
protected:
    // A version row with every required column set; the rest as the test sets them.
    void insertRow(int id, const std::function<void(Query&)>& set = {})
    {
        Query insert(databaseName, insertVersion);
        const DateTime now;
        insert.setInteger("id", id);
        insert.setInteger("file_id", 1);
        insert.setInteger("version", id);
        insert.setText("mime_type", "text/plain");
        insert.setNull("filename", ValueKind::text);
        insert.setLargeInteger("filesize", 0);
        insert.setInteger("createdBy", 1);
        for (const char* date : {"createdDate", "modifiedDate", "fileCreatedDate", "fileModifiedDate"})
            insert.setDateTime(date, now);
        insert.setInteger("storage_id", 1);
        insert.setNull("description", ValueKind::memo);
        if (set)
            set(insert);
        EXPECT_EQ(insert.execute(), 1);
    }

    // The row's columns, read as the test asks.
    template <class Read>
    auto readRow(int id, Read read)
    {
        Query select(databaseName, "select * from I_FILE_VERS where id = :theId");
        select.setInteger("theId", id);
        select.open();
        EXPECT_TRUE(select.next());
        return read(select);
    }
};

TEST_P(QueryValues, LocalDateTimesAroundTheChangesOfSummerTimeReadBackUnchanged)
{
    ASSERT_NE(qor::getUtcOffset(qor::Date(30, 3, 2024)), qor::getUtcOffset(qor::Date(31, 3, 2024)))
        << "the test program runs with TZ=Europe/Berlin";
    struct Case {
        const char* utc;
        const char* stored; // the local date-time as the database holds it
    };
    const Case cases[] = {
        {"2024-03-30 23:30:00", "2024-03-31 00:30:00"}, // the evening before, still winter time
        {"2024-03-31 00:30:00", "2024-03-31 02:30:00"}, // in the hour that the clocks skip
        {"2024-03-31 10:00:00", "2024-03-31 12:00:00"},
        {"2024-10-27 00:30:00", "2024-10-27 01:30:00"},
        {"2024-10-27 01:30:00", "2024-10-27 02:30:00"}, // in the hour that comes twice
        {"2024-10-27 22:59:59", "2024-10-27 23:59:59"},
    };
    int id = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.utc);
        const DateTime written = moment(c.utc);
        insertRow(++id, [&](Query& insert) { insert.setDateTime("fileModifiedDate", written); });
        EXPECT_EQ(describe(readRow(id, [](Query& q) { return q.getDateTime("fileModifiedDate"); })), describe(written));
        const std::string storedText =
            GetParam() == Engine::postgres
                ? firstValue(("select to_char(fileModifiedDate, 'YYYY-MM-DD HH24:MI:SS') from I_FILE_VERS where id = " +
                              std::to_string(id)).c_str())
                : firstValue(("select replace(substr(fileModifiedDate, 1, 19), 'T', ' ') from I_FILE_VERS where id = " +
                              std::to_string(id)).c_str());
        EXPECT_EQ(storedText, c.stored);
    }
}

TEST_P(QueryValues, LocalDateTimesKeepTheirMillisecondsAlsoInTheHourThatTheClocksSkip)
{
    using qor::vcl::LocalDateTime;
    const LocalDateTime cases[] = {
        {2024, 3, 31, 2, 30, 0, 1},      // a local time that does not exist in the zone
        {2024, 10, 27, 2, 30, 59, 999},  // one that exists twice
        {1899, 12, 30, 0, 0, 0, 0},
        {2040, 7, 1, 12, 34, 56, 789},
    };
    int id = 0;
    for (const LocalDateTime& written : cases) {
        SCOPED_TRACE(id);
        insertRow(++id, [&](Query& insert) { insert.setLocalDateTime("fileModifiedDate", written); });
        EXPECT_EQ(readRow(id, [](Query& q) { return q.getLocalDateTime("fileModifiedDate"); }), written);
    }
    insertRow(++id, [&](Query& insert) { insert.setNull("filename", ValueKind::text); });
    EXPECT_EQ(readRow(id, [](Query& q) { return q.getLocalDateTime("filename"); }), LocalDateTime()) << "NULL";
}

// Texts in the form this layer writes are read by a path of their own; other forms
// that another program may have stored, and texts that are no date-time, read as the
// general ISO reading takes them.
TEST_P(QueryValues, DateTimeTextsInEveryFormReadAsTheIsoReadingTakesThem)
{
    using qor::vcl::LocalDateTime;
    struct Case {
        const char* text;
        LocalDateTime expected; // year 0: no date-time
    };
    const Case cases[] = {
        {"2024-05-01T08:09:10", {2024, 5, 1, 8, 9, 10, 0}},
        {"2024-05-01T08:09:10.123", {2024, 5, 1, 8, 9, 10, 123}},
        {"1899-12-30T23:59:59.999", {1899, 12, 30, 23, 59, 59, 999}},
        {"2024-05-01 08:09:10.123", {2024, 5, 1, 8, 9, 10, 123}},
        {" 2024-05-01T08:09:10.5 ", {2024, 5, 1, 8, 9, 10, 500}},
        {"2024-05-01T08:09:10Z", {2024, 5, 1, 8, 9, 10, 0}},
        {"2024-05-01T08:09:10.1234", {2024, 5, 1, 8, 9, 10, 123}},
        {"2024-05-01", {2024, 5, 1, 0, 0, 0, 0}},
        {"2024-02-30T08:09:10", {0, 0, 0, 0, 0, 0, 0}},
        {"2024-05-01T08:60:10", {0, 0, 0, 0, 0, 0, 0}},
        {"2024-05-01T08:09:10.12x", {0, 0, 0, 0, 0, 0, 0}},
        {"2024-05-01X08:09:10.123", {0, 0, 0, 0, 0, 0, 0}},
        {"2024-05-0108:09:10.1234", {0, 0, 0, 0, 0, 0, 0}},
    };
    int id = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        insertRow(++id, [&](Query& insert) { insert.setText("filename", c.text); });
        if (c.expected.year == 0) {
            EXPECT_EQ(readRow(id, [](Query& q) { return outcome([&] { q.getLocalDateTime("filename"); }); }),
                      "InvalidConversionError: Invalid Conversion");
            EXPECT_EQ(readRow(id, [](Query& q) { return outcome([&] { q.getDateTime("filename"); }); }),
                      "InvalidConversionError: Invalid Conversion");
            continue;
        }
        EXPECT_EQ(readRow(id, [](Query& q) { return q.getLocalDateTime("filename"); }), c.expected);
    }
}

TEST_P(QueryValues, SizesBeyond32BitsFloatsAndTextsReadBackUnchanged)
{
    const int64_t fiveGiB = int64_t{5} << 30;
    const STRING beyondWindows1252 = tagged("\xce\xa9mega \xe6\x97\xa5\xe6\x9c\xac \xe2\x82\xac", STRING::utf8CharSet);
    const STRING windows1252 = tagged("M\xfcller \x80", STRING::ansiCharSet);
    insertRow(1, [&](Query& insert) {
        insert.setLargeInteger("filesize", fiveGiB);
        insert.setText("filename", beyondWindows1252);
        insert.setMemo("description", windows1252);
    });
    readRow(1, [&](Query& row) {
        EXPECT_EQ(row.getLargeInteger("filesize"), fiveGiB);
        EXPECT_EQ(outcome([&] { row.getInteger("filesize"); }), "IntegerOverflowError: Integer Overflow: 5368709120");
        const STRING name = row.getText("filename");
        EXPECT_EQ(bytes(name), bytes(beyondWindows1252));
        EXPECT_EQ(name.getCharSet(), STRING::utf8CharSet);
        const STRING description = row.getText("description");
        EXPECT_EQ(bytes(description), bytes(windows1252));
        EXPECT_EQ(description.getCharSet(), STRING::ansiCharSet);
        return 0;
    });

    Query insert(databaseName, "insert into C_ATTR_VALUES ( id, item_id, attr_id, order_nr, float_value ) "
                               "values ( :id, 1, 1, :order, :value )");
    const double numbers[] = {0.1, 1.0 / 3, -2.5e300, 4.9e-324};
    for (int i = 0; i < 4; ++i) {
        insert.setInteger("id", i + 1);
        insert.setInteger("order", i);
        insert.setFloat("value", numbers[i]);
        insert.execute();
    }
    Query select(databaseName, "select float_value from C_ATTR_VALUES order by order_nr");
    select.open();
    for (double number : numbers) {
        ASSERT_TRUE(select.next());
        EXPECT_EQ(select.getFloat("FLOAT_VALUE"), number);
    }
    EXPECT_FALSE(select.next());
}

TEST_P(QueryValues, NullsReadAsZeroAndAsTheEmptyText)
{
    Query insert(databaseName, "insert into C_ATTR_VALUES ( id, item_id, item_version, attr_id, order_nr, date_value, "
                               "integer_value, float_value, string_value ) values ( 1, 1, :version, 1, 1, :date, "
                               ":integer, :number, :text )");
    insert.setNull("version", ValueKind::largeInteger);
    insert.setNull("date", ValueKind::dateTime);
    insert.setNull("integer", ValueKind::integer);
    insert.setNull("number", ValueKind::floatingPoint);
    insert.setNull("text", ValueKind::text);
    insert.execute();
    Query select(databaseName, "select * from C_ATTR_VALUES");
    select.open();
    ASSERT_TRUE(select.next());
    for (const char* column : {"item_version", "date_value", "integer_value", "float_value", "string_value"})
        EXPECT_TRUE(select.isNull(column)) << column;
    EXPECT_EQ(select.getInteger("integer_value"), 0);
    EXPECT_EQ(select.getLargeInteger("item_version"), 0);
    EXPECT_EQ(select.getFloat("float_value"), 0.0);
    EXPECT_EQ(bytes(select.getText("string_value")), "");
    EXPECT_EQ(describe(select.getDateTime("date_value")), "1970-01-01 00:00:00 +0");

    // The empty text is a text, not a NULL.
    Query empty(databaseName, "update C_ATTR_VALUES set string_value = :text");
    empty.setText("text", "");
    EXPECT_EQ(empty.execute(), 1);
    select.open();
    ASSERT_TRUE(select.next());
    EXPECT_FALSE(select.isNull("string_value"));
}

TEST_P(QueryValues, ColumnsAreFoundByNameInAnyCase)
{
    insertRow(7, [](Query& insert) { insert.setText("mime_type", "image/png"); });
    Query select(databaseName, "select ID, Mime_Type from I_FILE_VERS");
    select.open();
    ASSERT_TRUE(select.next());
    EXPECT_EQ(select.getInteger("id"), 7);
    EXPECT_EQ(select.getInteger("ID"), 7);
    EXPECT_EQ(bytes(select.getText("MIME_TYPE")), "image/png");
    EXPECT_EQ(bytes(select.getText(1)), "image/png");
    EXPECT_EQ(outcome([&] { select.getText("filename"); }), "DatabaseError: Unknown Field: ledraDB: filename");
}

// Names beyond ASCII are compared as texts, in any case, too.
TEST_P(QueryValues, ColumnNamesBeyondAsciiAreFoundInAnyCase)
{
    Query select(databaseName, "select 7 as \"Größe\", 8 as \"Gross\" from config where entry_name = 'dbVersion'");
    select.open();
    ASSERT_TRUE(select.next());
    EXPECT_EQ(select.getInteger("Größe"), 7);
    EXPECT_EQ(select.getInteger("GRÖßE"), 7);
    EXPECT_EQ(select.getInteger("gross"), 8);
    EXPECT_EQ(outcome([&] { select.getInteger("Grösse"); }), "DatabaseError: Unknown Field: ledraDB: Grösse");

    // An ASCII name against a column beyond ASCII: as QString's comparison without case
    // says (the Kelvin sign folds to "k").
    Query kelvin(databaseName, "select 9 as \"\u212Aey\" from config where entry_name = 'dbVersion'");
    kelvin.open();
    ASSERT_TRUE(kelvin.next());
    const bool same = QString::fromUtf8("\u212Aey").compare(QLatin1StringView("KEY"), Qt::CaseInsensitive) == 0;
    EXPECT_EQ(outcome([&] { kelvin.getInteger("KEY"); }), same ? "ok" : "DatabaseError: Unknown Field: ledraDB: KEY");
}

TEST_P(QueryValues, ParametersAreCheckedBeforeTheStatementRuns)
{
    Query update(databaseName, "update config set string_value = :theString where entry_name = :theName");
    EXPECT_EQ(outcome([&] { update.setText("theValue", "x"); }), "DatabaseError: Unknown Parameter: ledraDB: theValue");
    update.setText("THESTRING", "x"); // names without regard to case, as the text's
    EXPECT_EQ(outcome([&] { update.execute(); }), "DatabaseError: Parameter Not Set: ledraDB: theName");
    update.setText("theName", "dbVersion");
    EXPECT_EQ(update.execute(), 1);

    // A ':' inside a literal or a PostgreSQL cast is no parameter.
    Query literal(databaseName, "select 'a:b' from config where entry_name = :theName");
    literal.setText("theName", "dbVersion");
    literal.open();
    ASSERT_TRUE(literal.next());
    EXPECT_EQ(bytes(literal.getText(0)), "a:b");
}

TEST_P(QueryValues, AFailingStatementRaisesTheDriversWords)
{
    Query broken(databaseName, "select missing_column from config");
    const std::string failure = outcome([&] { broken.open(); });
    EXPECT_EQ(failure.rfind("DatabaseError: Database Query Failed: ledraDB: ", 0), 0u) << failure;
    EXPECT_NE(failure.find("missing_column"), std::string::npos) << failure;
}

TEST_P(QueryValues, RowsBeingReadHoldNoReadOpenAgainstAWrite)
{
    execute(connection(), {"insert into config ( entry_name, int_value ) values ( 'a', 1 )",
                           "insert into config ( entry_name, int_value ) values ( 'b', 2 )"});
    qor::vcl::Database other("LEDRA", "otherClient");
    other.open();
    Query rows(databaseName, "select entry_name from config order by entry_name");
    rows.open();
    ASSERT_TRUE(rows.next());
    // Another client writes while this one is in the middle of its rows; then this
    // one writes (SQLite refuses a reader's write at once after another client's).
    Query(STRING("otherClient"), "insert into config ( entry_name, int_value ) values ( 'c', 3 )").execute();
    EXPECT_EQ(outcome([&] { Query(databaseName, "update config set int_value = 4 where entry_name = 'a'").execute(); }),
              "ok");
    std::string names = bytes(rows.getText(0));
    while (rows.next())
        names += " " + bytes(rows.getText(0));
    EXPECT_EQ(names, "a b dbVersion") << "the rows as they were when read";
}

// The rows are read at open and kept by the query: more of them than the driver holds
// at once, each with its own values and NULLs, and the same query run again holds only
// its new rows.
TEST_P(QueryValues, ManyRowsReadInOrderAndARunAgainHoldsOnlyItsOwn)
{
    execute(connection(), {"create table many ( n integer, t varchar(10) )"});
    {
        qor::vcl::Transaction transaction(databaseName);
        Query insert(databaseName, "insert into many ( n, t ) values ( :n, :t )");
        for (int n = 1; n <= 300; ++n) {
            insert.setInteger("n", n);
            if (n % 7 == 0)
                insert.setNull("t", ValueKind::text);
            else
                insert.setText("t", n % 5 == 0 ? "" : std::to_string(n).c_str());
            insert.execute();
        }
        transaction.commit();
    }
    Query select(databaseName, "select n, t from many where n >= :first order by n");
    const auto readAll = [&](int first) {
        select.setInteger("first", first);
        select.open();
        std::string wrong;
        int expected = first;
        for (; select.next(); ++expected) {
            const std::string text = bytes(select.getText("t"));
            const bool null = expected % 7 == 0;
            const std::string written = null || expected % 5 == 0 ? "" : std::to_string(expected);
            if (select.getInteger(0) != expected || select.isNull(1) != null || text != written)
                wrong += " " + std::to_string(expected);
        }
        EXPECT_EQ(wrong, "") << "rows read wrongly from " << first;
        return expected - first;
    };
    EXPECT_EQ(readAll(1), 300);
    EXPECT_FALSE(select.next()) << "after the last row";
    EXPECT_EQ(outcome([&] { select.getText(0); }), "DatabaseError: Database Query Failed: ledraDB: no current row");
    EXPECT_EQ(readAll(290), 11);
    EXPECT_EQ(readAll(301), 0);
    EXPECT_EQ(outcome([&] { select.getText(0); }), "DatabaseError: Database Query Failed: ledraDB: no current row");
}

// Statements of one text are kept for the next query of it: two at once must each
// read their own rows, one run again its new values, and one kept across a change
// of its table the table as it is now; a kept statement must hold no read open.
TEST_P(QueryValues, AStatementOfTheSameTextTwiceAtOnceAndAgainReadsItsOwnValues)
{
    execute(connection(), {"create table kept ( a integer, b varchar(10) )",
                           "insert into kept ( a, b ) values ( 1, 'one' )",
                           "insert into kept ( a, b ) values ( 2, 'two' )"});
    constexpr const char* byA = "select b from kept where a = :a";
    const auto read = [&](int a) {
        Query select(databaseName, byA);
        select.setInteger("a", a);
        select.open();
        return select.next() ? bytes(select.getText("b")) : std::string("none");
    };
    {
        Query first(databaseName, byA);
        first.setInteger("a", 1);
        first.open();
        EXPECT_EQ(read(2), "two") << "the same text while the first is in use";
        ASSERT_TRUE(first.next());
        EXPECT_EQ(bytes(first.getText("b")), "one");
    }
    for (const int a : {2, 1, 3})
        EXPECT_EQ(read(a), a == 1 ? "one" : a == 2 ? "two" : "none") << a;

    execute(connection(), {"drop table kept", "create table kept ( b varchar(10), a integer )",
                           "insert into kept ( b, a ) values ( 'new', 1 )"});
    EXPECT_EQ(read(1), "new");

    qor::vcl::Database other("LEDRA", "otherClient");
    other.open();
    Query(STRING("otherClient"), "insert into kept ( b, a ) values ( 'other', 2 )").execute();
    EXPECT_EQ(outcome([&] { Query(databaseName, "update kept set b = 'mine' where a = 1").execute(); }), "ok");
    EXPECT_EQ(read(1), "mine");
    EXPECT_EQ(read(2), "other");
}

TEST_P(QueryValues, ABusyDatabaseIsToldApart)
{
    qor::vcl::Database other("LEDRA", "otherClient");
    other.open();
    qor::vcl::Transaction holder(STRING("otherClient"));
    Query(STRING("otherClient"), "update config set int_value = 8 where entry_name = 'dbVersion'").execute();
    std::string failure;
    if (GetParam() == Engine::sqlite) {
        execute(connection(), {"PRAGMA busy_timeout = 0"}); // no wait for the writer
        failure = outcome([&] { Query(databaseName, "update config set int_value = 9").execute(); });
    } else {
        failure = outcome([&] { Query(databaseName, "select * from config for update nowait").open(); });
    }
    EXPECT_EQ(failure.rfind("DatabaseBusyError: Database Query Failed: ledraDB: ", 0), 0u) << failure;
}

INSTANTIATE_TEST_SUITE_P(Engines, QueryValues, ::testing::Values(Engine::sqlite, Engine::postgres), engineName);

} // namespace
