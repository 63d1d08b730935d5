// The forward reader on both engines against Query: every column of rows holding
// integers beyond 32 bits, texts in and beyond Windows-1252, NULLs and date-times
// (written by the layer, with and without milliseconds, and texts of other forms that
// SQLite keeps as they were written; as local date-times and as instants with their
// offsets) read the same as Query reads them, failures included; and the failures of parameters, statements and conversions.

#include <gtest/gtest.h>

#include <QSqlError>
#include <QSqlQuery>

#include <cstdio>
#include <functional>
#include <string>
#include <type_traits>
#include <vector>

#include "qor/vcl/forward_rows.h"
#include "qor/vcl/query.h"
#include "tests/support/repository_databases.h"

namespace {

using namespace qor_test;
using qor::STRING;
using qor::vcl::ForwardRows;
using qor::vcl::LocalDateTime;
using qor::vcl::Query;
using qor::vcl::ValueKind;

// What a reader gives for a column: each getter's value or its failure, as text.
template <class Reader>
std::string readingOf(const Reader& row, int column)
{
    // Runs one getter and gives its value or, if it throws, the failure's text. A failure thus
    // becomes part of the comparison instead of ending it, and both readers must fail in the same
    // words.
    const auto part = [](const std::function<std::string()>& read) {
        std::string value;
        const std::string result = outcome([&] { value = read(); });
        return result == "ok" ? value : result;
    };
    return std::string(row.isNull(column) ? "null" : "value") + " | " +
           part([&] { return std::to_string(row.getLargeInteger(column)); }) + " | " +
           part([&] { return std::to_string(row.getInteger(column)); }) + " | " + part([&] {
               const STRING text = row.getText(column);
               // The raw bytes are shown together with the character set, since the same bytes
               // marked with another set would be a different text.
               return bytes(text) + " charset " + std::to_string(text.getCharSet());
           }) +
           " | " + part([&] {
               const LocalDateTime d = row.getLocalDateTime(column);
               char text[64];
               std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d.%03d", d.year, d.month, d.day, d.hour,
                             d.minute, d.second, d.millisecond);
               return std::string(text);
           }) +
           " | " + part([&] {
               const qor::DateTime d = row.getDateTime(column);
               // Shows the instant and its offset apart: two readings of the same instant with
               // different offsets count as different.
               return std::to_string(d.toSeconds()) + " offset " + std::to_string(d.utcOffset);
           }) +
           " | " + part([&] { return std::to_string(row.getFloat(column)); });
}

class ForwardReading : public RepositoryTest {
protected:
    // Every row of the statement, each column as readingOf shows it.
    // A forward reader may read its rows ahead first.
    template <class Reader>
    std::vector<std::string> everything(const char* sql, int columns, int32_t from, bool ahead = false)
    {
        // The two readers are used through the same calls, so one template serves both and the
        // statement and its parameter cannot differ between them.
        Reader rows(databaseName, sql);
        rows.setInteger("theFirst", from);
        rows.open();
        // The compile-time test drops the call from the instance for Query, which therefore need
        // not offer readAhead. Rows are read ahead after open and before the first next.
        if constexpr (std::is_same_v<Reader, ForwardRows>)
            if (ahead)
                rows.readAhead();
        std::vector<std::string> seen;
        while (rows.next())
            for (int column = 0; column < columns; ++column)
                seen.push_back(std::to_string(column) + ": " + readingOf(rows, column));
        return seen;
    }
};

TEST_P(ForwardReading, EveryValueReadsAsQueryReadsIt)
{
    // One named parameter fills several places: :id gives both id and version, and :created three
    // date columns. Only fileModifiedDate takes :modified, so the two date columns selected below
    // hold different values.
    Query insert(databaseName,
                 "insert into I_FILE_VERS ( id, file_id, version, mime_type, filename, filesize, createdBy, "
                 "createdDate, modifiedDate, fileCreatedDate, fileModifiedDate, storage_id, description ) values ( "
                 ":id, 1, :id, :mime, :name, :size, 1, :created, :created, :created, :modified, 1, :description )");
    struct Row {
        const char* mime;
        STRING name;             // NULL when empty
        int64_t size;
        LocalDateTime created;
        LocalDateTime modified;
        STRING description;
    };
    // The rows hold edge values: clock times that Central Europe skips in March and passes twice
    // in October 2024, a date before 1970, a leap day, a size of 5368709120, a negative size, and
    // texts in two character sets.
    const std::vector<Row> rows = {
        {"text/plain", "plain.txt", 12, {2024, 3, 31, 2, 30, 0, 1}, {2024, 10, 27, 2, 30, 59, 999}, "ASCII"},
        {"text/x", tagged("\xce\xa9mega \xe6\x97\xa5\xe6\x9c\xac \xe2\x82\xac", STRING::utf8CharSet), int64_t{5} << 30,
         {1899, 12, 30, 0, 0, 0, 0}, {2040, 7, 1, 12, 34, 56, 789}, tagged("M\xfcller \x80", STRING::ansiCharSet)},
        {"application/octet-stream", "", -7, {2026, 2, 28, 23, 59, 59, 0}, {2024, 2, 29, 0, 0, 0, 500}, ""},
    };
    int id = 0;
    for (const Row& row : rows) {
        insert.setInteger("id", ++id);
        insert.setText("mime", row.mime);
        // A NULL is bound with its kind, as it has no value from which a type could be taken.
        if (row.name.isEmpty())
            insert.setNull("name", ValueKind::text);
        else
            insert.setText("name", row.name);
        insert.setLargeInteger("size", row.size);
        insert.setLocalDateTime("created", row.created);
        insert.setLocalDateTime("modified", row.modified);
        insert.setMemo("description", row.description);
        insert.execute();
    }
    // Texts that SQLite keeps as written by another program: date-times of other forms
    // and numbers in text columns.
    if (GetParam() == Engine::sqlite) {
        // The extra rows get the ids 101 to 107, which puts them after the three rows above in the
        // order of the select.
        int extra = 100;
        // The list mixes a blank for the T, a short fraction, a date alone, month 13, hour 24,
        // surrounding blanks and plain words. Whether such a text reads as a date or fails is not
        // fixed here, just that both readers agree.
        for (const char* date : {"2024-05-01 08:00:00", "2024-05-01T08:00:00.5", "2024-05-01", "2024-13-01T00:00:00.000",
                                 "2024-05-01T24:00:00.000", " 2024-05-01T08:00:00.000 ", "not a date"}) {
            // A plain Qt query is used because the layer's own setters would write the dates in
            // its own form.
            QSqlQuery direct(connection());
            ASSERT_TRUE(direct.exec(QStringLiteral("insert into I_FILE_VERS ( id, file_id, version, mime_type, "
                                                   "filesize, createdBy, createdDate, modifiedDate, fileCreatedDate, "
                                                   "fileModifiedDate, storage_id, description ) values ( %1, 1, %1, "
                                                   "'42', '9000000000', 1, '%2', '%2', '%2', '%2', 1, 3.25 )")
                                        .arg(++extra)
                                        .arg(QString::fromLatin1(date))))
                << direct.lastError().text().toStdString();
        }
    }
    // Eight columns ordered by id give a flat list in which row r, column c stands at r * 8 + c,
    // both counted from 0. The checks below pick their entries that way.
    constexpr const char* select = "select id, mime_type, filename, filesize, createdDate, fileModifiedDate, "
                                   "description, storage_id from I_FILE_VERS where id >= :theFirst order by id";
    const std::vector<std::string> forward = everything<ForwardRows>(select, 8, 1);
    EXPECT_EQ(forward, everything<Query>(select, 8, 1));
    EXPECT_EQ(everything<ForwardRows>(select, 8, 1, true), forward) << "the rows read ahead";
    // SQLite has the three rows and the seven extra ones, 80 entries in all; PostgreSQL has three
    // rows and 24 entries. This also rules out two readers that agree because both found nothing.
    EXPECT_EQ(forward.size(), std::size_t{8} * (GetParam() == Engine::sqlite ? 10 : 3));
    // Some of the figures themselves: the size beyond 32 bits, a NULL, a date-time.
    const auto startsWith = [](const std::string& text, const std::string& start) {
        return text.compare(0, start.size(), start) == 0;
    };
    // Second row, column 3, the file size: 5 << 30 reads whole as a large integer, while the
    // 32-bit getter fails rather than cut it. Just the start is compared, as the rest of the entry
    // holds the other getters.
    EXPECT_TRUE(startsWith(forward[8 + 3], "3: value | 5368709120 | IntegerOverflowError")) << forward[8 + 3];
    // Third row, column 2, the file name: the getters do not fail on a NULL but give 0 and the
    // first moment of 1970, so a caller who must know the difference has to ask isNull.
    EXPECT_TRUE(startsWith(forward[2 * 8 + 2], "2: null | 0 | 0 |  charset 0 | 1970-01-01 00:00:00.000"))
        << forward[2 * 8 + 2];
    EXPECT_NE(forward[8 + 5].find("| 2040-07-01 12:34:56.789"), std::string::npos) << forward[8 + 5];
}

TEST_P(ForwardReading, ParametersStatementsAndReadsThatFail)
{
    // An unknown name is refused as soon as it is set, before the statement is opened.
    EXPECT_EQ(outcome([&] {
                  ForwardRows rows(databaseName, "select id from I_FILE_VERS where id = :theId");
                  rows.setInteger("other", 1);
              }),
              "DatabaseError: Unknown Parameter: ledraDB: other");
    // Both open and next are inside the call, so the test does not fix which of the two reports
    // the missing value.
    EXPECT_EQ(outcome([&] {
                  ForwardRows rows(databaseName, "select id from I_FILE_VERS where id = :theId");
                  rows.open();
                  rows.next();
              }),
              "DatabaseError: Parameter Not Set: ledraDB: theId");
    const std::string missing = outcome([&] {
        ForwardRows rows(databaseName, "select id from NO_SUCH_TABLE");
        rows.open();
        rows.next();
    });
    EXPECT_EQ(missing.rfind("DatabaseError: Database Query Failed: ledraDB: ", 0), 0u) << missing;
    // The case is ignored because PostgreSQL folds the unquoted name to lower case and SQLite
    // repeats it as written.
    EXPECT_NE(QString::fromStdString(missing).indexOf(QStringLiteral("no_such_table"), 0, Qt::CaseInsensitive), -1)
        << missing;

    // An empty result, and a statement run twice.
    ForwardRows rows(databaseName, "select count(*) from I_FILE_VERS where id > :theId");
    // The second round sets a new value and opens the same reader again after it has run to its
    // end. A count gives one row even when nothing matches, hence one successful next with the
    // value 0.
    for (int round = 0; round < 2; ++round) {
        rows.setInteger("theId", round);
        rows.open();
        ASSERT_TRUE(rows.next());
        EXPECT_EQ(rows.getInteger(0), 0);
        EXPECT_FALSE(rows.next());
        // Asking once more after the end must give false again, without failing or starting over.
        EXPECT_FALSE(rows.next());
    }
}

// A query read forward (the item loads' long reads) gives what its open gives, by
// position and by name, also while other statements read between its rows; a text
// parameter reads as open reads.
TEST_P(ForwardReading, AQueryReadForwardReadsAsItsOpenDoes)
{
    Query insert(databaseName, "insert into I_FILE_VERS ( id, file_id, version, mime_type, filename, filesize, "
                               "createdBy, createdDate, modifiedDate, fileCreatedDate, fileModifiedDate, storage_id, "
                               "description ) values ( :id, 1, :id, :mime, :name, :size, 1, :at, :at, :at, :at, 1, "
                               ":description )");
    for (int id = 1; id <= 3; ++id) {
        insert.setInteger("id", id);
        insert.setText("mime", id == 2 ? STRING("text/plain") : STRING("image/png"));
        if (id == 3)
            insert.setNull("name", ValueKind::text);
        else
            insert.setText("name", tagged("M\xfcller " + std::to_string(id), STRING::ansiCharSet));
        // The id is widened before the shift, as shifting a 32-bit int by 32 is undefined. Id 1
        // gives 4294967296 + 1, so losing either half of the number changes the result.
        insert.setLargeInteger("size", (int64_t{id} << 32) + id);
        insert.setLocalDateTime("at", {2024, 3, id, 10, 20, 30, 400});
        insert.setMemo("description", ("row " + std::to_string(id)).c_str());
        insert.execute();
    }
    // The column filename is renamed to shown, so reading it by name has to go by the result's
    // column name and not by the table's.
    const std::string select = "select id, mime_type, filename as shown, filesize, fileModifiedDate, description "
                               "from I_FILE_VERS where id >= :theFirst ";
    // Runs the same statement either way and returns nine entries per row: six columns by
    // position, one line read by name, one failed lookup and one count from another statement.
    const auto read = [&](bool forward, const char* skipped) {
        Query rows(databaseName, (select + (skipped ? "and mime_type <> :skipped " : "") + "order by id").c_str());
        rows.setInteger("theFirst", 1);
        if (skipped)
            rows.setText("skipped", skipped);
        forward ? rows.openForward() : rows.open();
        std::vector<std::string> seen;
        while (rows.next()) {
            for (int column = 0; column < 6; ++column)
                seen.push_back(readingOf(rows, column));
            // The names are asked for in a different case from the one in the statement, so the
            // lookup must not depend on case.
            seen.push_back(bytes(rows.getText("SHOWN")) + " " + std::to_string(rows.getLargeInteger("FileSize")) + " " +
                           std::to_string(rows.getInteger("ID")) + " " + bytes(rows.getText("description")));
            // The failure is caught between two rows, and the reader has to go on with the next
            // one unharmed.
            seen.push_back(outcome([&] { rows.getText("no_such_column"); }));
            // A second query runs on the same connection while the first still has rows to come.
            // It counts the ids up to the current one, so its result is known: 1, 2 and 3.
            Query other(databaseName, "select count(*) from I_FILE_VERS where id <= :theId");
            other.setInteger("theId", rows.getInteger("id"));
            other.open();
            seen.push_back(other.next() ? std::to_string(other.getInteger(0)) : "none");
        }
        return seen;
    };
    const std::vector<std::string> forward = read(true, nullptr);
    EXPECT_EQ(forward, read(false, nullptr));
    ASSERT_EQ(forward.size(), std::size_t{3} * 9);
    // Entry 6 is the first row's line read by name: the text, the size (1 << 32) + 1, the id and
    // the description.
    EXPECT_EQ(forward[6], "M\xfcller 1 4294967297 1 row 1");
    EXPECT_EQ(forward[7], "DatabaseError: Unknown Field: ledraDB: no_such_column");
    // Entry 9 + 8 is the last one of the second row, the count of ids up to 2.
    EXPECT_EQ(forward[9 + 8], "2") << "another statement read between the rows";
    EXPECT_EQ(read(true, "text/plain"), read(false, "text/plain"));
    // Row 2 is the one with text/plain, so skipping that type leaves rows 1 and 3. The size check
    // makes sure that the text parameter took effect in the forward read.
    EXPECT_EQ(read(true, "text/plain").size(), std::size_t{2} * 9);
}

// A reader that asks for its columns by names it writes into one buffer, row after row
// in the same order and then in another, gets each name's own column.
TEST_P(ForwardReading, NamesAskedFromOnePlaceReadTheirOwnColumns)
{
    Query insert(databaseName, "insert into I_FILE_VERS ( id, file_id, version, mime_type, filename, filesize, "
                               "createdBy, createdDate, modifiedDate, fileCreatedDate, fileModifiedDate, storage_id ) "
                               "values ( :id, 1, :id, 'text/plain', 'a.txt', :size, 1, :at, :at, :at, :at, 1 )");
    for (int id = 1; id <= 3; ++id) {
        insert.setInteger("id", id);
        insert.setLargeInteger("size", 100 * id);
        insert.setLocalDateTime("at", {2024, 3, id, 10, 20, 30, 0});
        insert.execute();
    }
    const auto read = [&](bool forward) {
        Query rows(databaseName, "select id, version, filesize from I_FILE_VERS order by id");
        forward ? rows.openForward() : rows.open();
        std::string seen;
        // All the names pass through this one buffer and so have the same address. A reader that
        // remembered a column by the pointer, without comparing the text, would return the column
        // of an earlier name.
        char name[16];
        for (int row = 0; rows.next(); ++row) {
            // The first two rows ask in the same order, which would suit a reader that guesses the
            // next column from the row before. The third row changes the order and the case, so
            // such a guess has to be checked.
            const std::vector<const char*> order = row < 2 ? std::vector<const char*>{"id", "FILESIZE", "version"}
                                                           : std::vector<const char*>{"filesize", "Version", "ID"};
            for (const char* asked : order) {
                std::snprintf(name, sizeof name, "%s", asked);
                seen += std::string(asked) + "=" + std::to_string(rows.getLargeInteger(name)) + " ";
            }
        }
        return seen;
    };
    const std::string forward = read(true);
    EXPECT_EQ(forward, read(false));
    // The size is 100 times the id, so a size read from the wrong column or row stands out. In the
    // third row it comes first, as 300.
    EXPECT_EQ(forward, "id=1 FILESIZE=100 version=1 id=2 FILESIZE=200 version=2 filesize=300 Version=3 ID=3 ");
}

// Readers of one text, one after another and two at once, each read only their own
// rows from the first: a reader that went part way through its rows, or that bound
// other values, leaves nothing to the next one, and a parameter it bound is not set
// for the next one.
TEST_P(ForwardReading, ReadersOfOneTextReadOnlyTheirOwnRows)
{
    Query insert(databaseName, "insert into I_FILE_VERS ( id, file_id, version, mime_type, filename, filesize, "
                               "createdBy, createdDate, modifiedDate, fileCreatedDate, fileModifiedDate, storage_id ) "
                               "values ( :id, 1, :id, 'text/plain', 'a.txt', 0, 1, :at, :at, :at, :at, 1 )");
    for (int id = 1; id <= 4; ++id) {
        insert.setInteger("id", id);
        insert.setLocalDateTime("at", {2024, 3, id, 10, 20, 30, 0});
        insert.execute();
    }
    const char* const sql = "select id from I_FILE_VERS where id >= :theFirst order by id";
    // The limit is tested before next is called, so reaching it does not consume a further row.
    // The outer reader below depends on this: after one row it must still have 3 and 4 to give.
    const auto ids = [](ForwardRows& rows, int most) {
        std::string seen;
        for (int row = 0; row < most && rows.next(); ++row)
            seen += std::to_string(rows.getInteger(0)) + " ";
        return seen;
    };
    // One reader's life: the first id it asks for, how far it reads, whether it reads ahead, and
    // what it should see. A limit of 9 is more than the four rows and so means to the end.
    struct Case {
        int first;
        int most; // the rows read before the reader goes
        bool ahead;
        const char* seen;
    };
    // The order of the cases matters. The first stops after 3 with 4 still unread, and the next,
    // starting from 1, must see all four rows; the last matches nothing after a reader that did
    // have a row.
    const Case cases[] = {
        {3, 1, false, "3 "}, {1, 9, false, "1 2 3 4 "}, {2, 1, true, "2 "}, {4, 9, true, "4 "}, {5, 9, false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.first);
        // The reader is destroyed at the end of each round, at times with rows left or already
        // read ahead, and the next round makes a new one from the same text.
        ForwardRows rows(databaseName, sql);
        rows.setInteger("theFirst", c.first);
        rows.open();
        if (c.ahead)
            rows.readAhead();
        EXPECT_EQ(ids(rows, c.most), c.seen);
    }

    ForwardRows outer(databaseName, sql);
    outer.setInteger("theFirst", 2);
    outer.open();
    EXPECT_EQ(ids(outer, 1), "2 ");
    {
        // The inner reader has the same text but another value, and it goes away after two of its
        // four rows while the outer one is still open.
        ForwardRows inner(databaseName, sql);
        inner.setInteger("theFirst", 1);
        inner.open();
        EXPECT_EQ(ids(inner, 2), "1 2 ");
    }
    // The outer reader continues after row 2 with its own value, untouched by the inner reader's
    // rows or by its end.
    EXPECT_EQ(ids(outer, 9), "3 4 ");

    // Readers of this same text have set theFirst several times by now. A new one must still
    // report it as not set rather than run with a value left behind.
    EXPECT_EQ(outcome([&] {
                  ForwardRows unbound(databaseName, sql);
                  unbound.open();
                  unbound.next();
              }),
              "DatabaseError: Parameter Not Set: ledraDB: theFirst");
}

INSTANTIATE_TEST_SUITE_P(Engines, ForwardReading, ::testing::Values(Engine::sqlite, Engine::postgres), engineName);

} // namespace
