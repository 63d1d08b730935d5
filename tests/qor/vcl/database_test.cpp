// The named database and the connection of each thread: the opening thread's own
// connection, a clone for every other thread that ends with it, the settings every
// connection gets, and the failures of opening.

#include <gtest/gtest.h>

#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QTimeZone>
#include <QtGlobal>

#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "qor/vcl/database.h"
#include "qor/vcl/errors.h"
#include "qor/vcl/query.h"
#include "tests/support/qt_warnings.h"
#include "tests/support/repository_databases.h"

namespace {

using namespace qor_test;
using qor::STRING;
using qor::vcl::Database;
using qor::vcl::Query;
using qor::vcl::threadConnection;

// The dbVersion entry, read through a query on the calling thread's connection.
int readVersion()
{
    Query query(RepositoryTest::databaseName, "select int_value from config where entry_name = :theName");
    query.setText("theName", "dbVersion");
    query.open();
    // Returns -1 when the entry is missing, which differs from the expected 8. The query is local
    // and gone when the function returns, so it does not hold on to the thread's connection.
    return query.next() ? query.getInteger("int_value") : -1;
}

class ThreadConnections : public RepositoryTest {};

TEST_P(ThreadConnections, AWorkerQueriesOnAConnectionOfItsOwnThatEndsWithIt)
{
    // Collects Qt's warnings from here on. Using a connection from the wrong thread, or removing
    // one still in use, makes Qt warn without failing the call, so the list must stay empty to the
    // end.
    const QtWarnings warnings;
    const QString mine = connection().connectionName();
    QString workers;
    int version = 0;
    bool listedWhileRunning = false;
    std::thread worker([&] {
        version = readVersion();
        workers = threadConnection(databaseName).connectionName();
        readVersion(); // the same clone again
        listedWhileRunning = QSqlDatabase::connectionNames().count(workers) == 1;
    });
    // Thread-local objects are destroyed before join returns. From here on the clone must be gone
    // from Qt's list, and the variables the worker wrote can be read without a lock.
    worker.join();

    // Read by the worker, so the clone reaches the same database as the opening thread's
    // connection.
    EXPECT_EQ(version, 8);
    EXPECT_NE(workers, mine);
    EXPECT_TRUE(listedWhileRunning);
    EXPECT_FALSE(QSqlDatabase::connectionNames().contains(workers)) << "the clone outlived its thread";
    EXPECT_TRUE(QSqlDatabase::connectionNames().contains(mine));
    EXPECT_EQ(connection().connectionName(), mine) << "the opening thread keeps its own connection";
    EXPECT_EQ(warnings.all(), std::vector<std::string>());
}

TEST_P(ThreadConnections, AWorkersGuardClosesItsClonesBeforeTheThreadEnds)
{
    // The thread lives on after the guard is gone, as a pooled or registered thread
    // does after its job; what it opened itself stays open.
    databases.add("OWN", Engine::sqlite);
    QString clone;
    QString opened;
    bool cloneListedInside = false;
    QStringList afterGuard;
    std::thread worker([&] {
        // This database is opened on the worker thread, so its connection is the thread's own and
        // not a clone. It is the counterpart that the guard must leave alone.
        Database mine("OWN", "workersOwn");
        mine.open();
        opened = threadConnection("workersOwn").connectionName();
        {
            const qor::vcl::WorkerConnectionGuard guard;
            EXPECT_EQ(readVersion(), 8);
            clone = threadConnection(databaseName).connectionName();
            cloneListedInside = QSqlDatabase::connectionNames().contains(clone);
        }
        // Taken right after the guard's scope ends and while the thread still runs, so a clone
        // missing from this list was closed by the guard and not by the end of the thread.
        afterGuard = QSqlDatabase::connectionNames();
        EXPECT_EQ(readVersion(), 8) << "a later query takes a new clone";
    });
    worker.join();

    EXPECT_TRUE(cloneListedInside);
    EXPECT_FALSE(afterGuard.contains(clone)) << "the clone outlived the guard";
    EXPECT_TRUE(afterGuard.contains(opened)) << "the guard closed a connection the thread opened itself";
    EXPECT_TRUE(afterGuard.contains(connection().connectionName()));
}

TEST_P(ThreadConnections, TheWarningTrapHearsAConnectionUsedByAnotherThread)
{
    // The check above is only worth something if Qt's warning reaches the trap.
    const QtWarnings warnings;
    const QString mine = connection().connectionName();
    // The false asks Qt not to open the connection; fetching it from another thread is enough for
    // one warning. The thread is a temporary, joined before the list is read.
    std::thread([&] { QSqlDatabase::database(mine, false); }).join();
    ASSERT_EQ(warnings.all().size(), 1u);
    EXPECT_NE(warnings.all().front().find("does not belong to the calling thread"), std::string::npos);
}

TEST_P(ThreadConnections, AfterTheDatabaseOpensAgainAWorkerTakesANewClone)
{
    QString first;
    QString second;
    std::string afterClose;
    // A thread that lives on across the closing: it is refused while the database is
    // closed and takes a new clone once it is open again.
    std::mutex gate;
    std::condition_variable turn;
    // The stages pass the turn between the threads: 1 the worker has its first clone, 2 the
    // database is closed, 3 the worker has noted the refusal, 4 the database is open again. Odd
    // stages are set by the worker, even ones by the test thread.
    int stage = 0;
    std::thread longLived([&] {
        first = threadConnection(databaseName).connectionName();
        std::unique_lock<std::mutex> lock(gate);
        stage = 1;
        turn.notify_all();
        // Waiting releases the gate, and the condition is checked before sleeping, so a
        // notification sent early is not lost. Outside the waits the gate stays held, which keeps
        // the two threads from touching the database at the same time.
        turn.wait(lock, [&] { return stage == 2; });
        afterClose = outcome([] { threadConnection(databaseName); });
        stage = 3;
        turn.notify_all();
        turn.wait(lock, [&] { return stage == 4; });
        second = threadConnection(databaseName).connectionName();
        EXPECT_EQ(readVersion(), 8);
    });
    std::unique_lock<std::mutex> lock(gate);
    turn.wait(lock, [&] { return stage == 1; });
    database.close();
    stage = 2;
    turn.notify_all();
    turn.wait(lock, [&] { return stage == 3; });
    database.open();
    stage = 4;
    turn.notify_all();
    // The worker must take the gate again to leave its last wait. Joining while still holding it
    // would block both threads for good.
    lock.unlock();
    longLived.join();

    EXPECT_EQ(afterClose, "DatabaseError: Database Not Open: ledraDB");
    EXPECT_NE(first, second);
    // The first clone belonged to the closed database, the second to the thread that has now
    // ended, so neither name may remain.
    EXPECT_FALSE(QSqlDatabase::connectionNames().contains(first));
    EXPECT_FALSE(QSqlDatabase::connectionNames().contains(second));
}

TEST_P(ThreadConnections, EveryConnectionIsPreparedForSeveralClients)
{
    // Run once here and once on another thread, so both the opening connection and a clone are
    // asked for their settings. SQLite reports its wait for locks and its journal mode, PostgreSQL
    // the session's time zone.
    auto settings = [this] {
        if (GetParam() == Engine::sqlite)
            return firstValue("PRAGMA busy_timeout") + " " + firstValue("PRAGMA journal_mode");
        return firstValue("SHOW TimeZone");
    };
    // In wal mode SQLite's readers can go on while another connection writes, and the timeout lets
    // a blocked writer wait before it fails. For PostgreSQL the session must use the client's own
    // zone.
    const std::string expected = GetParam() == Engine::sqlite
                                     ? std::to_string(qor::vcl::sqliteBusyTimeoutMs) + " wal"
                                     : QString::fromUtf8(QTimeZone::systemTimeZoneId()).toStdString();
    EXPECT_EQ(settings(), expected);
    std::string workers;
    std::thread([&] { workers = settings(); }).join();
    EXPECT_EQ(workers, expected);
}

INSTANTIATE_TEST_SUITE_P(Engines, ThreadConnections, ::testing::Values(Engine::sqlite, Engine::postgres), engineName);

TEST(NamedDatabase, AThreadAsksForADatabaseThatIsNotOpen)
{
    EXPECT_EQ(outcome([] { threadConnection("nothing"); }), "DatabaseError: Database Not Open: nothing");
    EXPECT_EQ(outcome([] { Query("nothing", "select 1"); }), "DatabaseError: Database Not Open: nothing");
}

TEST(NamedDatabase, TwoOpenDatabasesCannotShareAName)
{
    TestDatabases databases;
    databases.add("ONE", Engine::sqlite);
    databases.add("TWO", Engine::sqlite);
    Database one("ONE", "shared");
    Database two("TWO", "shared");
    one.open();
    // The clash is over the second argument, the name, and not the alias: ONE and TWO are
    // different databases. Closing the first frees the name, and the same object that was refused
    // can then open.
    EXPECT_EQ(outcome([&] { two.open(); }), "DatabaseError: Database Name In Use: shared");
    EXPECT_FALSE(two.isOpen());
    one.close();
    two.open();
    EXPECT_TRUE(two.isOpen());
}

TEST(NamedDatabase, AFailedOpenGivesTheDriversWordsAndLeavesNothingOpen)
{
    TestDatabases databases;
    // SQLite creates a missing file but not a missing folder, so this path makes the driver itself
    // fail.
    databases.environment.writeAliases("[MISSING]\ndriver=QSQLITE\ndatabase=" + databases.environment.folder.root +
                                       "/no/such/folder/ledra.db\n");
    const int before = QSqlDatabase::connectionNames().size();
    Database database("MISSING", "ledraDB");
    STRING failure;
    EXPECT_FALSE(database.tryOpen(failure));
    EXPECT_FALSE(database.isOpen());
    const std::string words = failure.getText();
    EXPECT_NE(words.find("unable to open database file"), std::string::npos) << words;
    // The connection set up for the attempt must be taken off Qt's list again, so the count is the
    // same as before.
    EXPECT_EQ(QSqlDatabase::connectionNames().size(), before);
    // Here the failure is thrown, with the alias in front of the same words that tryOpen handed
    // back.
    EXPECT_EQ(outcome([&] { database.open(); }), "DatabaseError: Database Open Failed: MISSING: " + words);

    Database unknown("NOSUCH", "other");
    // An alias that is not configured fails with a message of its own, which replaces the driver's
    // words left in the variable by the attempt before.
    EXPECT_FALSE(unknown.tryOpen(failure));
    EXPECT_EQ(std::string(failure.getText()), "Unknown Alias: NOSUCH");
}

} // namespace
