// New keys on both engines: the column's maximum plus one, within a document for
// version numbers; only the repository's key columns reach the SQL; and inserts that
// draw their keys at the same time from several clients neither fail nor collide.

#include <gtest/gtest.h>

#include <QSqlQuery>

#include <atomic>
#include <latch>
#include <string>
#include <thread>
#include <vector>

#include "qor/vcl/next_key.h"
#include "qor/vcl/query.h"
#include "qor/vcl/transaction.h"
#include "tests/support/repository_databases.h"

namespace {

using namespace qor_test;
using qor::vcl::insertWithNewKey;
using qor::vcl::insertWithNewKeys;
using qor::vcl::nextKey;
using qor::vcl::Query;
using qor::vcl::Transaction;

constexpr const char* insertStorage =
    "insert into I_STORAGE ( id, usage_count, file_path, md5_checksum ) values( :id, 1, :destinationPath, :md5base64 )";

// A stored file's row with a key of its own drawing.
int storeRow(const char* path = "00/00/00/x.dat")
{
    Query insert(RepositoryTest::databaseName, insertStorage);
    insert.setText("destinationPath", path);
    insert.setText("md5base64", "1B2M2Y8AsgTpgAmY7PhCfg==");
    return insertWithNewKey(insert, {"id", "I_STORAGE", "ID"});
}

class NewKeys : public RepositoryTest {
protected:
    void run(std::initializer_list<const char*> statements) const { execute(connection(), statements); }
};

TEST_P(NewKeys, TheLargestValuePlusOne)
{
    EXPECT_EQ(nextKey(databaseName, "ITEM_TREE", "ID"), 1);
    run({"insert into I_FILES ( id, usagecount, version ) values ( 3, 1, 0 )",
         "insert into I_FILES ( id, usagecount, version ) values ( 41, 1, 0 )"});
    EXPECT_EQ(nextKey(databaseName, "I_FILES", "ID"), 42); // also with 1, 2 and 4 to 40 free
    EXPECT_EQ(nextKey(databaseName, "i_files", "id"), 42);
}

TEST_P(NewKeys, VersionNumbersCountWithinTheirDocument)
{
    EXPECT_EQ(nextKey(databaseName, "I_FILE_VERS", "VERSION", "FILE_ID", 7), 1);
    for (const char* row : {"1, 7, 1", "2, 7, 2", "3, 7, 5", "4, 8, 9"})
        run({(std::string("insert into I_FILE_VERS ( id, file_id, version, mime_type, filesize, createdBy, createdDate, "
                          "modifiedDate, fileCreatedDate, fileModifiedDate, storage_id ) values ( ") +
              row + ", 'text/plain', 0, 1, '2024-01-01', '2024-01-01', '2024-01-01', '2024-01-01', 1 )")
                 .c_str()});
    EXPECT_EQ(nextKey(databaseName, "I_FILE_VERS", "VERSION", "file_id", 7), 6);
    EXPECT_EQ(nextKey(databaseName, "I_FILE_VERS", "VERSION", "FILE_ID", 8), 10);
    EXPECT_EQ(nextKey(databaseName, "I_FILE_VERS", "ID"), 5);
}

TEST_P(NewKeys, OnlyTheRepositorysKeyColumnsReachTheSql)
{
    struct Case {
        const char* table;
        const char* column;
        const char* condition;
        const char* expected;
    };
    const Case cases[] = {
        {"ITEM_TREE", "NAME", "", "BadIdentifierError: Bad identifier: ITEM_TREE.NAME"},
        {"NO_TABLE", "ID", "", "BadIdentifierError: Bad identifier: NO_TABLE.ID"},
        {"config; drop table config", "ID", "", "BadIdentifierError: Bad identifier: config; drop table config.ID"},
        {"I_FILE_VERS", "VERSION", "", "BadIdentifierError: Bad identifier: I_FILE_VERS.VERSION"},
        {"I_FILE_VERS", "VERSION", "1=1 or file_id", "BadIdentifierError: Bad identifier: I_FILE_VERS.VERSION where 1=1 or file_id"},
        {"ITEM_TREE", "ID", "PARENTID", "BadIdentifierError: Bad identifier: ITEM_TREE.ID where PARENTID"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        auto draw = [&](const char* database) {
            return outcome([&] {
                if (c.condition[0])
                    nextKey(database, c.table, c.column, c.condition, 1);
                else
                    nextKey(database, c.table, c.column);
            });
        };
        EXPECT_EQ(draw(databaseName), c.expected);
        // Refused before any connection is asked for: no SQL can have run.
        EXPECT_EQ(draw("not open"), c.expected);
    }
    EXPECT_EQ(firstValue("select count(*) from config"), "1");
}

TEST_P(NewKeys, AnInsertThatFailsForAnotherReasonIsNotRepeated)
{
    Query insert(databaseName, insertStorage);
    insert.setNull("destinationPath", qor::vcl::ValueKind::text); // FILE_PATH is required
    insert.setText("md5base64", "");
    const std::string failure = outcome([&] { insertWithNewKey(insert, {"id", "I_STORAGE", "ID"}); });
    EXPECT_EQ(failure.rfind("DatabaseError: Database Query Failed: ledraDB: ", 0), 0u) << failure;
    EXPECT_EQ(firstValue("select count(*) from I_STORAGE"), "0");
    EXPECT_EQ(storeRow(), 1) << "the connection works on after the failure";
}

TEST_P(NewKeys, AKeyTakenMeanwhileByAnotherClientIsDrawnAgain)
{
    EXPECT_EQ(storeRow(), 1);
    // This thread takes key 2 and holds it uncommitted while a second client draws:
    // on PostgreSQL the second client draws 2 as well and its insert waits for this
    // transaction; on SQLite its transaction waits to begin.
    Transaction holding(databaseName);
    run({"insert into I_STORAGE ( id, usage_count, file_path ) values ( 2, 1, 'held' )"});
    int drawn = 0;
    std::string failure = "ok";
    std::thread other([&] { failure = outcome([&] { drawn = storeRow("other"); }); });
    waitForAnotherClientToWait();
    holding.commit();
    other.join();
    EXPECT_EQ(failure, "ok");
    EXPECT_EQ(drawn, 3);
    EXPECT_EQ(firstValue("select file_path from I_STORAGE where id = 3"), "other");
}

// The turn to draw (PostgreSQL's lock, SQLite's write lock) is held from a
// transaction's first draw to its end, also after a savepoint that drew keys was
// rolled back (which gives up what it took): a client drawing from another table waits
// until the commit, and the numbers are those the one-by-one draws give.
TEST_P(NewKeys, ATransactionHoldsItsTurnToDrawUntilItEnds)
{
    Transaction outer(databaseName);
    {
        Transaction undone(databaseName);
        EXPECT_EQ(storeRow("undone"), 1);
        undone.rollback();
    }
    EXPECT_EQ(storeRow("first"), 1);
    {
        Transaction undone(databaseName);
        EXPECT_EQ(storeRow("undone"), 2);
        undone.rollback();
    }
    {
        Transaction kept(databaseName);
        EXPECT_EQ(storeRow("second"), 2);
        kept.commit();
    }
    std::atomic<bool> committed = false;
    std::atomic<bool> otherDrewBeforeTheCommit = false;
    std::string failure = "ok";
    std::thread other([&] {
        failure = outcome([&] {
            Query insert(databaseName, "insert into I_FILES ( id, usagecount, version ) values ( :id, 1, 0 )");
            insertWithNewKey(insert, {"id", "I_FILES", "ID"});
        });
        otherDrewBeforeTheCommit = !committed;
    });
    waitForAnotherClientToWait();
    committed = true;
    outer.commit();
    other.join();
    EXPECT_EQ(failure, "ok");
    EXPECT_FALSE(otherDrewBeforeTheCommit);
    EXPECT_EQ(firstValue("select count(*) from I_FILES"), "1");
    EXPECT_EQ(firstValue("select count(*) from I_STORAGE"), "2");
    EXPECT_EQ(firstValue("select file_path from I_STORAGE where id = 1"), "first");
    EXPECT_EQ(firstValue("select file_path from I_STORAGE where id = 2"), "second");
    EXPECT_EQ(storeRow(), 3);
}

TEST_P(NewKeys, TwoClientsInsertingAtOnceNeitherFailNorCollide)
{
    constexpr int rowsEach = 500;
    std::latch start(2);
    std::vector<std::string> failures(2, "ok");
    auto client = [&](int n) {
        start.arrive_and_wait();
        failures[static_cast<std::size_t>(n)] = outcome([] {
            for (int i = 0; i < rowsEach; ++i)
                storeRow();
        });
    };
    std::thread first(client, 0);
    std::thread second(client, 1);
    first.join();
    second.join();
    EXPECT_EQ(failures, (std::vector<std::string>{"ok", "ok"}));
    EXPECT_EQ(firstValue("select count(*) from I_STORAGE"), "1000");
    EXPECT_EQ(firstValue("select count(distinct id) from I_STORAGE"), "1000");
    EXPECT_EQ(firstValue("select max(id) from I_STORAGE"), "1000");
}

TEST_P(NewKeys, SeveralKeysOfOneRowAreDrawnTogether)
{
    Query insert(databaseName,
                 "insert into I_FILE_VERS ( id, file_id, version, mime_type, filesize, createdBy, createdDate, "
                 "modifiedDate, fileCreatedDate, fileModifiedDate, storage_id ) values( :id, :file_id, :version, "
                 "'text/plain', 0, 1, :now, :now, :now, :now, 1 )");
    insert.setInteger("file_id", 4);
    insert.setDateTime("now", qor::DateTime());
    const std::vector<int> first = insertWithNewKeys(insert, {{"id", "I_FILE_VERS", "ID"},
                                                              {"version", "I_FILE_VERS", "VERSION", "FILE_ID", 4}});
    const std::vector<int> second = insertWithNewKeys(insert, {{"id", "I_FILE_VERS", "ID"},
                                                               {"version", "I_FILE_VERS", "VERSION", "FILE_ID", 4}});
    EXPECT_EQ(first, (std::vector<int>{1, 1}));
    EXPECT_EQ(second, (std::vector<int>{2, 2}));
}

INSTANTIATE_TEST_SUITE_P(Engines, NewKeys, ::testing::Values(Engine::sqlite, Engine::postgres), engineName);

} // namespace
