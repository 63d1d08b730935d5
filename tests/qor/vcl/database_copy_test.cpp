/*
 * Builds small SQLite and PostgreSQL databases, copies one into another with
 * DatabaseSchema::copyTables and compares what arrived with what was sent. The tests share one
 * flow: a schema description becomes tables under an alias, rows are inserted through a
 * short-lived Connection, and two LiveSchema objects then read the tables back from the databases
 * and run the copy. Contents are compared as text, made by rowsOf from the logical types on both
 * engines, or by sqliteQuoted where both ends are SQLite. The source must be filled before the
 * copy, and rows already in the destination are expected to be replaced, or to come back if the
 * copy fails.
 */
#include <gtest/gtest.h>

#include <QByteArray>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QString>
#include <QVariant>

#include <algorithm>
#include <ctime>
#include <sstream>
#include <string>
#include <vector>

#include "qor/vcl/database_schema.h"
#include "qor/vcl/dataset.h"
#include "qor/vcl/db_connector.h"
#include "qor/vcl/errors.h"
#include "qor/vcl/progress_loger.h"
#include "tests/support/test_databases.h"
#include "vcl_support.h"

namespace {

using namespace qor_test;
using namespace qor::vcl;
using qor::STRING;

// ---- Fixtures ---------------------------------------------------------------------------

// Z_VALUES holds a column of every type the copy carries; A_CHILD references it and
// comes first in the map, so the copy must follow the reference.
void valuesAndChild(DatabaseSchema& schema)
{
    // The reference is described from both sides and the two must mirror each other. Here the pair
    // {1, 2} ties this table's field 1 (ID) to field 2 (VALUE_ID) of A_CHILD; the child's own
    // entry below says {2, 1}.
    fillTable(schema.findOrCreateTable("Z_VALUES"),
              {field(1, "ID", fieldTypeInt32), field(2, "TEXT", fieldTypeString, 0, 60),
               field(3, "MEMO", fieldTypeBlob, blobSubTypeMemo), field(4, "DATA", fieldTypeBlob, blobSubTypeBinary),
               field(5, "BIG", fieldTypeInt64), field(6, "STAMP", fieldTypeTimeStamp), field(7, "RATIO", fieldTypeFloat),
               field(8, "SMALL", fieldTypeInt16)},
              {indexDesc("", primaryKey, {1})}, {required(1)},
              {reference("CHILD_VALUE", referenceMaster, "A_CHILD", {{1, 2}})});
    fillTable(schema.findOrCreateTable("A_CHILD"),
              {field(1, "ID", fieldTypeInt32), field(2, "VALUE_ID", fieldTypeInt32), field(3, "NOTE", fieldTypeString, 0, 20)},
              {indexDesc("", primaryKey, {1})}, {required(1)},
              {reference("CHILD_VALUE", referenceDependent, "Z_VALUES", {{2, 1}})});
}

// Gives the 256 byte values in order, starting with a zero byte, so a blob cut at its first zero
// or passed through a text conversion would come back different.
QByteArray everyByte()
{
    QByteArray bytes;
    for (int i = 0; i < 256; ++i)
        bytes.append(static_cast<char>(i));
    return bytes;
}

// Builds 500 numbered lines, with characters of one, two and three UTF-8 bytes and CR LF ends, so
// that a lost, repeated or re-encoded stretch shows in the comparison.
QString longMemo()
{
    QString text;
    for (int i = 0; i < 500; ++i)
        text += QStringLiteral("Zeile %1: Grüße aus Köln – 東京\r\n").arg(i);
    return text;
}

// A default QVariant is invalid as well as null; in the row lists below it stands for SQL NULL in
// a column of whatever type.
const QVariant null;

// Parents go in before children, since A_CHILD.VALUE_ID refers to Z_VALUES.ID. The outcome is four
// parent rows and two child rows, which is where the count of 6 in the round trip comes from.
void fillValues(const QSqlDatabase& db)
{
    insertRow(db, "Z_VALUES", {1, null, null, null, null, null, null, null});
    // Row 2 holds zeros and the first moment of 1970 where row 1 holds NULL, so a copy that
    // confuses a zero value with a missing one fails.
    insertRow(db, "Z_VALUES", {2, QString(""), QString(""), QByteArray("", 0), qlonglong(0), QString("1970-01-01T00:00:00.000"),
                               0.0, 0});
    // These values are hard to carry: 5 << 30 is 5368709120 and needs more than 32 bits, one third
    // has no exact decimal form, and the text holds quotes and a backslash that would break SQL
    // built without escaping.
    insertRow(db, "Z_VALUES", {3, QStringLiteral("Grüße, 'quoted' \\ and \"double\""), longMemo(), everyByte(),
                               qlonglong(5) << 30, QString("2040-07-01T12:34:56.789"), 1.0 / 3.0, -7});
    // A wall-clock time that summer time skips in Central Europe.
    insertRow(db, "Z_VALUES", {4, QString("x"), QString("\n"), QByteArray(1, '\0'), qlonglong(-9000000000000000000LL),
                               QString("2024-03-31T02:30:00.000"), -1e300, 32767});
    // Both children point at the same parent, row 3, and one leaves its note NULL.
    insertRow(db, "A_CHILD", {10, 3, QString("three")});
    insertRow(db, "A_CHILD", {11, 3, null});
}

// The rows of a table as text, every value marked with its kind, by the live schema's
// logical types; time stamps as their wall-clock text with milliseconds.
std::string rowsOf(const QSqlDatabase& db, const char* tableName)
{
    // The schema is read afresh from the connection, so the types that steer the formatting are
    // those the database itself reports, not those of the description it was made from.
    DatabaseSchema live;
    live.readDatabase(db);
    // The pointer is dereferenced unchecked, so the table must exist. Callers pass names in upper
    // and in lower case for the same PostgreSQL table, which relies on a lookup that ignores case.
    const TableSchema& table = *live.findTable(tableName);
    Dataset rows(db, table);
    std::vector<std::pair<qlonglong, std::string>> sorted;
    rows.open();
    while (rows.next()) {
        std::string line;
        for (uint32_t i = 0; i < table.fields.size(); ++i) {
            const int at = static_cast<int>(i);
            const QVariant value = rows.value(at);
            line += i ? " | " : "";
            // NULL is settled before the switch and written without quotes, so it cannot be
            // mistaken for a text that reads NULL, nor for the 0 that a null QVariant converts to.
            if (rows.isNull(at)) {
                line += "NULL";
                continue;
            }
            switch (table.fields[i].type) {
            case fieldTypeBlob:
                // Binary data is shown as hex, as its bytes need not form valid text. Memos are
                // blobs too, but fall through to be shown as text.
                if (table.fields[i].subType == blobSubTypeBinary) {
                    line += "x'" + value.toByteArray().toHex().toStdString() + "'";
                    break;
                }
                [[fallthrough]];
            case fieldTypeString:
            case fieldTypeTimeStamp:
                line += "'" + value.toString().toStdString() + "'";
                break;
            case fieldTypeFloat:
                // Seventeen significant digits are enough to tell two different doubles apart, so
                // equal text here means an equal value, for 1.0 / 3.0 as well.
                line += QString::number(value.toDouble(), 'g', 17).toStdString();
                break;
            default:
                line += std::to_string(value.toLongLong());
            }
        }
        // The first field, taken as a number, is the sort key, because the order in which the
        // dataset delivers rows is not relied on. As a number 2 sorts before 11, which it would
        // not as text; equal keys fall back to the line itself.
        sorted.emplace_back(rows.value(0).toLongLong(), line);
    }
    rows.close();
    std::sort(sorted.begin(), sorted.end());
    std::string text;
    for (const auto& row : sorted)
        text += row.second + "\n";
    return text;
}

// Every value of a SQLite table as SQLite's quote() shows it: type and bytes exact.
std::string sqliteQuoted(const QSqlDatabase& db, const char* table, const char* columns)
{
    QSqlQuery query(db);
    // A failed statement is reported here but does not stop the helper, which then returns what it
    // has. The order is by the quoted text of the first column, which is the same on both sides of
    // a comparison.
    EXPECT_TRUE(query.exec(QStringLiteral("SELECT ") + QString::fromLatin1(columns) + QStringLiteral(" FROM ") +
                           QString::fromLatin1(table) + QStringLiteral(" ORDER BY 1")));
    std::string text;
    while (query.next()) {
        for (int i = 0; i < query.record().count(); ++i)
            text += query.value(i).toString().toStdString() + (i + 1 < query.record().count() ? "|" : "\n");
    }
    return text;
}

// Records what it is shown.
class RecordingLoger : public ProgressLoger {
public:
    RecordingLoger() : ProgressLoger(log) {}
    // Notes the table and the count as they stand at the moment of the call, as both fields change
    // while the copy goes on. The entry \"Z_VALUES:1000\" thus means the call came with 1000
    // records counted.
    void showProgress() override { shown.push_back(std::string(tableName.getText()) + ":" + std::to_string(tableCount)); }

    std::ostringstream log;
    std::vector<std::string> shown;
};

// A live schema on its own new connection, which it owns.
struct LiveSchema {
    explicit LiveSchema(const DBconnector& connector)
    {
        schema.connection = connector.connect(true);
        // Ownership is set before the schema is read, so the schema already holds the connection
        // as its own if reading throws.
        schema.ownsConnection = true;
        schema.readDatabase(schema.connection);
    }
    DatabaseSchema schema;
};

class DatabaseCopy : public ::testing::Test {
protected:
    // A database under the alias with the described tables made by createSchema.
    DBconnector repository(const char* alias, Engine engine, void (*describe)(DatabaseSchema&))
    {
        DatabaseSchema schema;
        describe(schema);
        const DBconnector connector = databases.addRepository(alias, engine, schema);
        return connector;
    }

    // GoogleTest builds a new fixture object for each test, so aliases such as FROM and TO can be
    // used again from test to test without meeting.
    TestDatabases databases;
};

// ---- Values ------------------------------------------------------------------------------

TEST_F(DatabaseCopy, ValuesArriveEqualFromSQLiteToPostgreSQLAndBack)
{
    SKIP_WITHOUT_POSTGRES();
    // The client's time zone must not move a time stamp (Central Europe skips 02:30 on
    // the last Sunday of March).
    ScopedEnvironment zone("TZ", "Europe/Berlin");
    ::tzset();

    // The three databases have the same tables and form a chain: SQLite to PostgreSQL, then
    // PostgreSQL to a second SQLite. With SQLite at both ends, the first and the last can be
    // compared down to the storage type.
    const DBconnector first = repository("FIRST", Engine::sqlite, valuesAndChild);
    const DBconnector server = repository("SERVER", Engine::postgres, valuesAndChild);
    const DBconnector last = repository("LAST", Engine::sqlite, valuesAndChild);
    {
        Connection db(first.connect(false));
        fillValues(db.db);
    }
    {
        // Old rows in the destination, the child referring to the parent: emptying
        // must remove the child first, as PostgreSQL keeps the foreign key.
        Connection db(server.connect(false));
        insertRow(db.db, "Z_VALUES", {99, null, null, null, null, null, null, null});
        insertRow(db.db, "A_CHILD", {98, 99, QString("old")});
    }

    // The expected texts are taken from the first database before a copy runs, and both legs are
    // measured against them. An error made in the first leg can therefore not become the
    // expectation of the second.
    std::string expectedValues, expectedChildren, expectedQuoted;
    {
        Connection db(first.connect(false));
        expectedValues = rowsOf(db.db, "Z_VALUES");
        expectedChildren = rowsOf(db.db, "A_CHILD");
        expectedQuoted = sqliteQuoted(db.db, "Z_VALUES", "quote(ID),quote(TEXT),quote(MEMO),quote(DATA),quote(BIG),"
                                                          "quote(STAMP),quote(RATIO),quote(SMALL)");
    }
    // Checks the fixture itself. Had the skipped hour already been moved when written or read,
    // both sides could be wrong in the same way and the comparisons below would still pass.
    EXPECT_NE(expectedValues.find("'2024-03-31T02:30:00.000'"), std::string::npos) << expectedValues;

    for (const auto& [from, to] : {std::pair{first, server}, std::pair{server, last}}) {
        SCOPED_TRACE(std::string(from.aliasName.getText()) + " to " + to.aliasName.getText());
        LiveSchema source(from);
        LiveSchema destination(to);
        // Six is four rows of Z_VALUES and two of A_CHILD. The server's old rows 99 and 98 are not
        // counted, and the comparisons below show that they are gone.
        EXPECT_EQ(destination.schema.copyTables(source.schema, nullptr), 6);
        EXPECT_FALSE(destination.schema.inTransaction());
        EXPECT_EQ(rowsOf(destination.schema.connection, "Z_VALUES"), expectedValues);
        EXPECT_EQ(rowsOf(destination.schema.connection, "A_CHILD"), expectedChildren);
    }
    // The live schemas of the loop are gone by now, so this new connection sees just what was
    // committed. Comparing quote() output also catches a change of storage type, such as an
    // integer that arrives as text.
    Connection db(last.connect(false));
    EXPECT_EQ(sqliteQuoted(db.db, "Z_VALUES", "quote(ID),quote(TEXT),quote(MEMO),quote(DATA),quote(BIG),quote(STAMP),"
                                              "quote(RATIO),quote(SMALL)"),
              expectedQuoted);
}

// Covers fields that differ between the two sides: other order, other case, and a field that
// exists on one side alone. It also shows that a field whose type the copy does not know is
// refused by name.
TEST_F(DatabaseCopy, FieldsMeetByNameAndAFieldOfAnUnknownTypeStopsTheCopy)
{
    const DBconnector from = databases.add("FROM", Engine::sqlite);
    const DBconnector to = databases.add("TO", Engine::sqlite);
    {
        // Fixture tables of their own, not the repository's.
        Connection db(from.connect(false));
        execute(db.db, {"CREATE TABLE T (ID INTEGER, KEEP VARCHAR(10), SOURCE_ONLY INTEGER)",
                        "INSERT INTO T VALUES (1, 'one', 7)", "CREATE TABLE P (ID INTEGER, PRICE NUMERIC(10,2))",
                        "INSERT INTO P VALUES (1, 2.5)"});
        Connection out(to.connect(false));
        // The names are in lower case and the order is turned round, so matching by position or by
        // exact spelling would put values in the wrong fields or lose them.
        execute(out.db, {"CREATE TABLE t (dest_only VARCHAR(10), keep VARCHAR(10), id INTEGER)",
                         "CREATE TABLE P (ID INTEGER, PRICE NUMERIC(10,2))"});
    }
    LiveSchema source(from);
    LiveSchema destination(to);
    EXPECT_EQ(outcome([&] { destination.schema.copyTables(source.schema, nullptr); }), "UnknownCopyTypeError: Unknown Type: P.PRICE");
    // Without the price, the other field of P and the whole of T go over.
    source.schema.findTable("P")->fields.removeElementAt(1);
    // One row of T and one of P make 2. The price was taken out of the field list in memory; the
    // table in the source database still has it.
    EXPECT_EQ(destination.schema.copyTables(source.schema, nullptr), 2);
    // The line follows the destination's field order: dest_only has no source and stays NULL, keep
    // takes 'one' and id takes 1. The 7 in SOURCE_ONLY has nowhere to go and is dropped.
    EXPECT_EQ(rowsOf(destination.schema.connection, "t"), "NULL | 'one' | 1\n");
}

// Rows go in batches: counts below, at and past a batch's size all arrive, each row whole
// and in its place, the last partial batch too.
TEST_F(DatabaseCopy, EveryRowArrivesWholeWhateverTheCountOfRows)
{
    // The middle counts stand one below, at and one past 124 rows of eight fields. The last, 1003,
    // is eight times 124 with 11 rows over, so full batches and a part batch meet in one copy.
    for (const int count : {1, 2, 123, 124, 125, 1003}) {
        SCOPED_TRACE(count);
        // Each round has databases of its own, so the aliases can be repeated and the destination
        // starts without the rows of the round before.
        TestDatabases own;
        DatabaseSchema fromSchema, toSchema;
        valuesAndChild(fromSchema);
        valuesAndChild(toSchema);
        const DBconnector from = own.addRepository("FROM", Engine::sqlite, fromSchema);
        const DBconnector to = own.addRepository("TO", Engine::sqlite, toSchema);
        {
            Connection db(from.connect(false));
            // One transaction around the inserts spares SQLite a commit for each row, which would
            // dominate the time at 1003 rows.
            ASSERT_TRUE(db.db.transaction());
            // The values are computed from the id, so a value that slipped into a neighbouring row
            // or field would no longer fit. Row 2, for example, has 'text 2', 2000006 and 2 / 7.0.
            for (int id = 1; id <= count; ++id)
                insertRow(db.db, "Z_VALUES", {id, QStringLiteral("text %1").arg(id), null, QByteArray(1, char(id)),
                                              qlonglong{id} * 1000003, null, id / 7.0, id % 100});
            ASSERT_TRUE(db.db.commit());
        }
        LiveSchema source(from);
        LiveSchema destination(to);
        EXPECT_EQ(destination.schema.copyTables(source.schema, nullptr), count);
        EXPECT_EQ(rowsOf(destination.schema.connection, "Z_VALUES"), rowsOf(source.schema.connection, "Z_VALUES"));
    }
}

// ---- The log and the progress -----------------------------------------------------------

TEST_F(DatabaseCopy, TheLogHasALinePerTableAndTheLoggerHearsEvery1000Records)
{
    const DBconnector from = repository("FROM", Engine::sqlite, valuesAndChild);
    // The lambda captures nothing, which lets it convert to the plain function pointer that
    // repository takes.
    const DBconnector to = repository("TO", Engine::sqlite, [](DatabaseSchema& schema) {
        valuesAndChild(schema);
        fillTable(schema.findOrCreateTable("ONLY_HERE"), {field(1, "X", fieldTypeInt32)}, {}, {}, {});
    });
    {
        Connection db(from.connect(false));
        QSqlQuery query(db.db);
        ASSERT_TRUE(db.db.transaction());
        ASSERT_TRUE(query.prepare(QStringLiteral("INSERT INTO Z_VALUES (ID, TEXT) VALUES (?, 'row')")));
        for (int id = 1; id <= 2500; ++id) {
            // Running the query starts positional binding over, so one added value per round fills
            // the single placeholder of the statement prepared above.
            query.addBindValue(id);
            ASSERT_TRUE(query.exec());
        }
        ASSERT_TRUE(db.db.commit());
        // The child refers to value 1, so it is inserted after the parents have been committed.
        insertRow(db.db, "A_CHILD", {1, 1, QString("child")});
        Connection out(to.connect(false));
        insertRow(out.db, "ONLY_HERE", {5});
    }
    LiveSchema source(from);
    LiveSchema destination(to);
    RecordingLoger loger;
    EXPECT_EQ(destination.schema.copyTables(source.schema, &loger), 2501);
    // The parent table is copied, and so logged, before the child, although A_CHILD sorts first by
    // name.
    EXPECT_EQ(loger.log.str(), "Copy table Z_VALUES 2500 record(s)\nCopy table A_CHILD 1 record(s)\n");
    // The logger is called at the start of a table with 0 and then at each full thousand. The
    // final 2500 is not shown, and A_CHILD with its single record is heard of once.
    EXPECT_EQ(loger.shown, (std::vector<std::string>{"Z_VALUES:0", "Z_VALUES:1000", "Z_VALUES:2000", "A_CHILD:0"}));
    EXPECT_EQ(loger.totalCount, 2501);
    // The table only the destination has is emptied and left so, without a line.
    EXPECT_EQ(rowsOf(destination.schema.connection, "ONLY_HERE"), "");
}

// ---- Failure -----------------------------------------------------------------------------

class DatabaseCopyFailure : public ::testing::TestWithParam<Engine> {};

// Emptying and filling must share one transaction: the destination loses its old rows before the
// failing insert, so they can only come back through a rollback.
TEST_P(DatabaseCopyFailure, ACopyFailingHalfWayLeavesTheDestinationAsItWas)
{
    if (GetParam() == Engine::postgres)
        SKIP_WITHOUT_POSTGRES();
    TestDatabases databases;
    DatabaseSchema described;
    valuesAndChild(described);
    const DBconnector from = databases.addRepository("FROM", Engine::sqlite, described);
    // The destination refuses two equal texts, which the source holds.
    DatabaseSchema strict;
    valuesAndChild(strict);
    // The unique key on field 2 (TEXT) exists in the destination alone. The source can therefore
    // hold the two equal texts, and the copy meets the conflict while it inserts.
    append(strict.findTable("Z_VALUES")->indexes, {indexDesc("ONE_TEXT", uniqueKey, {2})});
    const DBconnector to = databases.addRepository("TO", GetParam(), strict);
    {
        Connection db(from.connect(false));
        // Rows 1 to 3 get texts of their own, 'own1' to 'own3', while rows 4 and 5 share 'same'.
        // Row 5 is the one that breaks the key, after good rows have been sent.
        for (int id = 1; id <= 5; ++id)
            insertRow(db.db, "Z_VALUES", {id, id >= 4 ? QStringLiteral("same") : QStringLiteral("own%1").arg(id), null,
                                          null, null, null, null, null});
        insertRow(db.db, "A_CHILD", {1, 1, QString("new")});
        Connection out(to.connect(false));
        insertRow(out.db, "Z_VALUES", {7, QString("kept"), null, null, null, null, null, null});
        insertRow(out.db, "A_CHILD", {8, 7, QString("kept too")});
    }
    LiveSchema destination(to);
    // Taken before the copy as the state to return to: parent 7 with its child 8.
    const std::string before = rowsOf(destination.schema.connection, "Z_VALUES") +
                               rowsOf(destination.schema.connection, "A_CHILD");
    LiveSchema source(from);
    const std::string failure = outcome([&] { destination.schema.copyTables(source.schema, nullptr); });
    // Calling rfind with position 0 and comparing with 0 tests for a prefix. What follows is the
    // driver's own message, which differs between the engines.
    EXPECT_EQ(failure.rfind("DatabaseError: Database Query Failed: ", 0), 0u) << failure;
    EXPECT_FALSE(destination.schema.inTransaction());
    EXPECT_EQ(rowsOf(destination.schema.connection, "Z_VALUES") + rowsOf(destination.schema.connection, "A_CHILD"),
              before);
    // The connection is usable afterwards: a copy without the fault goes through.
    execute(source.schema.connection, {"UPDATE Z_VALUES SET TEXT = 'other' WHERE ID = 5"});
    // With row 5 renamed no two texts are equal, and five parents and one child arrive. A
    // transaction left open or a connection left in a failed state would show here.
    EXPECT_EQ(destination.schema.copyTables(source.schema, nullptr), 6);
}

INSTANTIATE_TEST_SUITE_P(Engines, DatabaseCopyFailure, ::testing::Values(Engine::sqlite, Engine::postgres), engineName);

// ---- Emptying ------------------------------------------------------------------------------

TEST_F(DatabaseCopy, EmptyingRemovesDependentRowsFirstInTransactionsOfTheirOwn)
{
    SKIP_WITHOUT_POSTGRES();
    const DBconnector server = repository("SERVER", Engine::postgres, valuesAndChild);
    LiveSchema live(server);
    insertRow(live.schema.connection, "Z_VALUES", {1, null, null, null, null, null, null, null});
    insertRow(live.schema.connection, "A_CHILD", {2, 1, null});
    // Child 2 refers to parent 1, so PostgreSQL would refuse a delete that began with Z_VALUES,
    // and the call would throw.
    live.schema.emptyTables();
    EXPECT_FALSE(live.schema.inTransaction());
    // The names are in lower case, the form to which PostgreSQL folds unquoted identifiers.
    EXPECT_EQ(rowsOf(live.schema.connection, "z_values") + rowsOf(live.schema.connection, "a_child"), "");
}

// ---- Describing a connection ---------------------------------------------------------------

TEST_F(DatabaseCopy, TheDescriptionOfAConnectionNeverHoldsThePassword)
{
    // The connector is a local copy, so it can be given a user and a password. SQLite's driver
    // needs neither, and the connection opens all the same.
    DBconnector connector = databases.add("DESCRIBED", Engine::sqlite);
    connector.userName = "someone";
    connector.password = "s3cret-word";
    Connection db(connector.connect(false));
    std::ostringstream out;
    describeDatabase(db.db, out);
    const std::string file = databases.environment.folder / "DESCRIBED.db";
    // The whole text is compared, so an added line would fail the test too. The two searches below
    // state the actual rule: neither the label nor the value of the password may appear.
    EXPECT_EQ(out.str(), "DRIVER NAME=QSQLITE\nDATABASE NAME=" + file + "\nUSER NAME=someone\nName: DESCRIBED\nPhysical: " +
                             file + "\nType: QSQLITE\n");
    EXPECT_EQ(out.str().find("PASSWORD"), std::string::npos);
    EXPECT_EQ(out.str().find("s3cret"), std::string::npos);
}

} // namespace
