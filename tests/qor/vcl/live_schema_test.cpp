/*
 * Builds real databases, reads their structure back over the open connection and compares the
 * records, rendered as text by describe, with the expected ones. The parameterized tests start
 * from one fixture schema per engine and take their expectation from expectedFixture for that
 * engine. The last two tests each open a SQLite file of their own through an alias and a
 * connector, one to follow foreign keys, the other to follow who closes a connection.
 */
#include <gtest/gtest.h>

#include <QSqlDatabase>

#include "qor/vcl/database_schema.h"
#include "qor/vcl/db_connector.h"
#include "qor/vcl/errors.h"
#include "schema_fixture.h"

namespace {

using namespace qor_test;
using qor::STRING;
using qor::vcl::DatabaseSchema;
using qor::vcl::TableSchema;

using LiveSchema = FixtureTest;

TEST_P(LiveSchema, ReadsAsTheExpectedRecordsWithoutTheDottedTable)
{
    DatabaseSchema schema;
    schema.readDatabase(live->db);
    DatabaseSchema expected;
    expectedFixture(expected, GetParam());
    EXPECT_EQ(describe(schema), describe(expected));
    EXPECT_EQ(schema.findTable("ODD.NAME"), nullptr);
    // The exact count also rules out the dotted table being kept under another spelling of its
    // name.
    EXPECT_EQ(schema.tables.size(), 2u);
    EXPECT_EQ(schema.dbVersion, -1);
}

TEST_P(LiveSchema, OneTableReadsAloneAsInTheWholeSchema)
{
    TableSchema child;
    child.readTable(live->db, STRING(childName().c_str()), "any type");
    DatabaseSchema expected;
    expectedFixture(expected, GetParam());
    TableSchema& want = *expected.findTable("CHILD");
    // readTable records the type text its caller passes, so the expected record, filled for a
    // whole-schema read, gets the same text before the comparison.
    want.tableType = "any type";
    EXPECT_EQ(describe(child), describe(want));

    // A second read replaces the records instead of adding to them.
    child.readTable(live->db, STRING(childName().c_str()), "any type");
    EXPECT_EQ(describe(child), describe(want));
}

TEST_P(LiveSchema, AnUnknownTableIsAnError)
{
    TableSchema table;
    // outcome turns the exception into its type and message, so both are checked at once.
    EXPECT_EQ(outcome([&] { table.readTable(live->db, "NO_SUCH_TABLE", ""); }), "DatabaseError: Unknown Table: NO_SUCH_TABLE");
}

TEST_P(LiveSchema, ATableOfTheDatabaseIsReadAgainAfterItChanged)
{
    DatabaseSchema schema;
    schema.readDatabase(live->db);
    execute(live->db, {"DROP INDEX CHILD_LABEL", "CREATE TABLE EXTRA (A INTEGER)"});
    schema.readDatabase(live->db);
    // Two fixture tables plus EXTRA make three; a read that added to the old records would find
    // more.
    EXPECT_EQ(schema.tables.size(), 3u);
    ASSERT_NE(schema.findTable("CHILD"), nullptr);
    EXPECT_EQ(schema.findTable("CHILD")->indexes.size(), 1u);
}

// Runs the TEST_P cases above once per engine; the plain tests below run once, on SQLite alone.
INSTANTIATE_TEST_SUITE_P(Engines, LiveSchema, ::testing::Values(Engine::sqlite, Engine::postgres), engineName);

// A foreign key without columns points at the referenced table's primary key, in
// its order; a table that references itself lists the key from both sides.
TEST(LiveSchemaSqlite, ForeignKeysWithoutColumnsPairWithThePrimaryKey)
{
    AliasEnvironment environment;
    environment.writeAliases("[A]\ndriver=QSQLITE\ndatabase=" + environment.folder / "a.db" + "\n");
    qor::vcl::DBconnector connector;
    connector.aliasName = "A";
    Connection live(connector.connect(false));
    // The key names Q before P, against their column order, so Q (column 2) pairs with X (column
    // 1) and P (column 1) with Y (column 2). Pairing by position in the table would give 1,2 on
    // both sides.
    execute(live.db, {"CREATE TABLE A (X INTEGER, Y INTEGER, PRIMARY KEY (X, Y))",
                      "CREATE TABLE B (P INTEGER, Q INTEGER, CONSTRAINT B_A FOREIGN KEY (Q, P) REFERENCES A)",
                      "CREATE TABLE C (ID INTEGER PRIMARY KEY, UP INTEGER CONSTRAINT C_UP REFERENCES C)"});
    DatabaseSchema schema;
    schema.readDatabase(live.db);
    auto referencesOf = [&](const char* table) {
        // Works on a copy, so clearing everything but the references leaves the schema intact for
        // the next call.
        TableSchema copy = *schema.findTable(table);
        copy.fields.clear();
        copy.indexes.clear();
        copy.validityChecks.clear();
        return describe(copy);
    };
    // Type 0 marks the referenced side and type 1 the declaring side; this and other swap between
    // them.
    EXPECT_EQ(referencesOf("A"), "TABLE A type=QSQLITE\n  REFERENCES 'B_A' type=0 table=B this=1,2 other=2,1\n");
    EXPECT_EQ(referencesOf("B"), "TABLE B type=QSQLITE\n  REFERENCES 'B_A' type=1 table=A this=2,1 other=1,2\n");
    EXPECT_EQ(referencesOf("C"), "TABLE C type=QSQLITE\n"
                                 "  REFERENCES 'C_UP' type=1 table=C this=2 other=1\n"
                                 "  REFERENCES 'C_UP' type=0 table=C this=1 other=2\n");
}

// The schema owns a connection only when told so: it then closes the connection
// and frees its name when another one replaces it and when it goes away.
TEST(LiveSchemaConnection, AnOwnedConnectionIsClosedWhenReplacedOrDestroyed)
{
    AliasEnvironment environment;
    environment.writeAliases("[A]\ndriver=QSQLITE\ndatabase=" + environment.folder / "a.db" + "\n");
    qor::vcl::DBconnector connector;
    connector.aliasName = "A";

    QSqlDatabase first = connector.connect(false);
    // The name is kept as text because the handle is emptied before the registry is asked about
    // it.
    const QString firstName = first.connectionName();
    QSqlDatabase second = connector.connect(false);
    const QString secondName = second.connectionName();
    {
        DatabaseSchema schema;
        schema.connection = first;
        schema.ownsConnection = true;
        // Drops the test's own handle, as Qt expects no handle in use when a connection is
        // removed.
        first = QSqlDatabase();
        schema.readDatabase(schema.connection); // the same connection: kept and owned
        EXPECT_TRUE(QSqlDatabase::contains(firstName));
        EXPECT_TRUE(schema.ownsConnection);

        schema.readDatabase(second); // another one: the owned one goes, the new one is borrowed
        EXPECT_FALSE(QSqlDatabase::contains(firstName));
        EXPECT_FALSE(schema.ownsConnection);
    }
    // The schema is destroyed by now, yet the borrowed connection is still registered and open, so
    // the test closes it itself.
    EXPECT_TRUE(QSqlDatabase::contains(secondName));
    EXPECT_TRUE(second.isOpen());
    qor::vcl::closeConnection(second);
    EXPECT_FALSE(QSqlDatabase::contains(secondName));
}

} // namespace
