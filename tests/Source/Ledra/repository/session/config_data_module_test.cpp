// The configuration table and the database open on both engines, with databases made
// by createSchema: defaults, NULLs, one row per entry also when two clients write at
// once, the version check and the tries of an open that fails.

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "Source/Ledra/repository/session/config_data_module.h"
#include "qor/vcl/database.h"
#include "qor/vcl/transaction.h"
#include "tests/support/repository_databases.h"

namespace {

using namespace qor_test;
using qor::STRING;
using qor::vcl::Database;

// Runs each test once per engine. The tests write rows directly through connection() and read them
// back through config, or the other way round, so both must work on the same database.
class ConfigTable : public RepositoryTest {
protected:
    void SetUp() override
    {
        RepositoryTest::SetUp();
        // A skip in the base SetUp only returns from that function, so without this check the rest
        // of this one would still run.
        if (IsSkipped())
            return; // no PostgreSQL cluster in this run
        config.setDatabase(database);
    }

    // Gives the count as text, hence the comparisons with "1"; an entry without a row gives "0".
    // The name is pasted into the SQL as it is, so it must not contain a single quote.
    std::string rowsOf(const char* entry) const
    {
        return firstValue(("select count(*) from config where entry_name = '" + std::string(entry) + "'").c_str());
    }

    TConfigDataModule config;
};

TEST_P(ConfigTable, AMissingEntryGivesTheDefaultAndANullNoDefault)
{
    // A row whose values are both NULL is not a missing row. Because the row exists, the defaults
    // "fallback" and -5 are passed over and the NULLs read as "" and 0.
    execute(connection(), {"insert into config ( entry_name, string_value, int_value ) values ( 'nothing', NULL, NULL )"});
    EXPECT_EQ(bytes(config.getString("missing", "fallback")), "fallback");
    EXPECT_EQ(config.getInteger("missing", -5), -5);
    EXPECT_EQ(bytes(config.getString("nothing", "fallback")), "");
    EXPECT_EQ(config.getInteger("nothing", -5), 0);
    // The row for dbVersion comes with the schema, so the default of -1 must not show up here.
    EXPECT_EQ(config.getInteger("dbVersion", -1), 8);
}

TEST_P(ConfigTable, EachEntryKeepsOneRow)
{
    config.setString("externalStorage", "/srv/one");
    config.setString("externalStorage", "/srv/two");
    EXPECT_EQ(rowsOf("externalStorage"), "1");
    EXPECT_EQ(bytes(config.getString("externalStorage", "")), "/srv/two");

    // An integer written to an entry that so far holds only a text goes into its row.
    config.setInteger("externalStorage", 12);
    EXPECT_EQ(rowsOf("externalStorage"), "1");
    EXPECT_EQ(config.getInteger("externalStorage", 0), 12);
    // The text has outlived the integer write: setInteger changes only the integer column of a row
    // that is already there.
    EXPECT_EQ(bytes(config.getString("externalStorage", "")), "/srv/two");

    config.setInteger("proxyPort", 3128);
    config.setInteger("proxyPort", 8080);
    EXPECT_EQ(rowsOf("proxyPort"), "1");
    EXPECT_EQ(config.getInteger("proxyPort", 0), 8080);
}

TEST_P(ConfigTable, TwoClientsWritingTheSameNewEntryAtOnceLeaveOneRow)
{
    // Each pass uses an entry of its own, so the second pass also starts without a row.
    for (const bool asText : {true, false}) {
        SCOPED_TRACE(asText ? "text" : "integer");
        const char* entry = asText ? "noProxy" : "indexStart";
        // This client inserts the entry and holds it uncommitted while the other one
        // writes it: the other finds no row to update, and its insert waits for this
        // transaction (on SQLite its transaction waits to begin).
        qor::vcl::Transaction holding(databaseName);
        // The values 'first' and 1 differ from the "second" and 2 of the other client, so the
        // final read shows whose write came last.
        execute(connection(), {(std::string("insert into config ( entry_name, string_value, int_value ) values ( '") +
                                entry + "', 'first', 1 )")
                                   .c_str()});
        TConfigDataModule otherClient;
        otherClient.setDatabase(database);
        std::string failure;
        // The thread captures locals of this loop pass by reference. They stay valid because
        // join() comes before the end of the pass, and failure is read only after it.
        std::thread other([&] {
            // An exception leaving the thread function would end the whole program, so outcome
            // turns it into a text that the test thread can compare.
            failure = outcome([&] {
                if (asText)
                    otherClient.setString(entry, "second");
                else
                    otherClient.setInteger(entry, 2);
            });
        });
        // Without this wait the commit could come first. The other client would then simply find a
        // row to update, and the test would pass without the two writes ever meeting.
        waitForAnotherClientToWait();
        // The commit must precede join(): the other client waits for this transaction, so joining
        // first would block both for good.
        holding.commit();
        other.join();
        EXPECT_EQ(failure, "ok");
        EXPECT_EQ(rowsOf(entry), "1");
        if (asText)
            EXPECT_EQ(bytes(config.getString(entry, "")), "second");
        else
            EXPECT_EQ(config.getInteger(entry, 0), 2);
    }
}

INSTANTIATE_TEST_SUITE_P(Engines, ConfigTable, ::testing::Values(Engine::sqlite, Engine::postgres), engineName);

// ---- Opening the database -----------------------------------------------------------

class OpeningTheDatabase : public ::testing::TestWithParam<Engine> {
protected:
    void SetUp() override
    {
        if (GetParam() == Engine::postgres)
            SKIP_WITHOUT_POSTGRES();
        // Records each pause instead of sleeping, so the tests can check the waits without
        // spending the time.
        config.sleep = [this](int milliseconds) { waits.push_back(milliseconds); };
    }

    TestDatabases databases;
    TConfigDataModule config;
    std::vector<int> waits;
};

TEST_P(OpeningTheDatabase, WithExpectedVersionZeroNothingIsRead)
{
    databases.add("EMPTY", GetParam()); // no tables at all
    Database database("EMPTY", "ledraDB");
    EXPECT_EQ(bytes(config.openDatabase(database, 0)), "");
    EXPECT_TRUE(database.isOpen());
    // The module keeps the address of the caller's object, not a copy.
    EXPECT_EQ(config.getDatabase(), &database);
    EXPECT_EQ(waits, std::vector<int>());
    // A statement that fails is raised to the caller.
    EXPECT_EQ(outcome([&] { config.getInteger("dbVersion", -1); }).rfind("DatabaseError: Database Query Failed", 0), 0u);
}

// A missing version row and a missing table both count as version -1. In the second case
// openDatabase reports the version text, although getInteger on such a database raises an error.
TEST_P(OpeningTheDatabase, TheSchemaVersionMustBeTheExpectedOne)
{
    struct Case {
        const char* alias;
        const char* prepare; // after the repository is made; "" for none
        bool repository;     // false: a database without tables
        const char* expected;
    };
    const Case cases[] = {
        {"CURRENT", "", true, ""},
        {"OLDER", "update config set int_value = 7 where entry_name = 'dbVersion'", true,
         "Expected version: 8, found version: 7!"},
        {"UNVERSIONED", "delete from config where entry_name = 'dbVersion'", true,
         "Expected version: 8, found version: -1!"},
        {"BLANK", "", false, "Expected version: 8, found version: -1!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.alias);
        const qor::vcl::DBconnector connector =
            c.repository ? databases.addLedraRepository(c.alias, GetParam()) : databases.add(c.alias, GetParam());
        if (c.prepare[0]) {
            const Connection direct(connector.connect(false));
            execute(direct.db, {c.prepare});
        }
        Database database(c.alias, "ledraDB");
        EXPECT_EQ(bytes(config.openDatabase(database, 8)), c.expected);
        // An empty expected text stands for success, so the database must be open exactly in that
        // case.
        EXPECT_EQ(database.isOpen(), c.expected[0] == 0) << "closed again after a wrong version";
        // waits is not cleared between the cases, so it stays empty only if a wrong version is
        // never tried again.
        EXPECT_EQ(waits, std::vector<int>());
    }
}

INSTANTIATE_TEST_SUITE_P(Engines, OpeningTheDatabase, ::testing::Values(Engine::sqlite, Engine::postgres), engineName);

TEST(OpeningAnUnreachableDatabase, TriesTenTimesAndGivesTheLastFailure)
{
    TestDatabases databases;
    // SQLite creates a missing file but not a missing folder, so the first alias cannot open. The
    // second relies on nothing listening on the chosen port.
    databases.environment.writeAliases("[MISSING]\ndriver=QSQLITE\ndatabase=" + databases.environment.folder.root +
                                       "/missing/ledra.db\n" +
                                       "[DEAD]\ndriver=QPSQL\ndatabase=ledra\nhost=127.0.0.1\nport=" +
                                       std::to_string(unusedLoopbackPort()) + "\nuser=postgres\n");
    for (const char* alias : {"MISSING", "DEAD"}) {
        SCOPED_TRACE(alias);
        // The driver's own words for this alias, as one try gives them.
        STRING driverWords;
        // The expected text is taken from a real try rather than written out, as its wording
        // belongs to the driver.
        ASSERT_FALSE(Database(alias, "probe").tryOpen(driverWords));
        ASSERT_FALSE(driverWords.isEmpty());

        TConfigDataModule config;
        std::vector<int> waits;
        config.sleep = [&](int milliseconds) { waits.push_back(milliseconds); };
        Database database(alias, "ledraDB");
        EXPECT_EQ(bytes(config.openDatabase(database, 8)), bytes(driverWords));
        // Ten elements of 5000, one pause for each failed try and so also one after the last. With
        // the real sleep this would take 50 seconds per alias.
        EXPECT_EQ(waits, std::vector<int>(10, 5000));
        EXPECT_FALSE(database.isOpen());
    }
}

TEST(OpeningAnUnreachableDatabase, AFailureWithoutWordsIsUnknown)
{
    // Overrides the virtual tryOpen, so openDatabase runs its full series of tries without
    // reaching a driver. Clearing failure each time leaves it no text to pass on, which is when it
    // answers "Unknown".
    class Speechless : public Database {
    public:
        Speechless() : Database("LEDRA", "ledraDB") {}
        bool tryOpen(STRING& failure) override
        {
            ++tries;
            failure = STRING();
            return false;
        }
        int tries = 0;
    };
    Speechless database;
    TConfigDataModule config;
    int waits = 0;
    config.sleep = [&](int) { ++waits; };
    EXPECT_EQ(bytes(config.openDatabase(database, 8)), "Unknown");
    EXPECT_EQ(database.tries, 10);
    EXPECT_EQ(waits, 10);
}

} // namespace
