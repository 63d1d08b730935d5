// New keys under contention on PostgreSQL: 8 threads, each with its own connection,
// insert 10,000 rows each into I_STORAGE, first with keys drawn by nextKey (the
// column's maximum plus one, drawn again when another client took it), then, in the
// same run, with keys from a sequence (nextval). Both go through the same query
// helper, the first through insertWithNewKey in a transaction of its own per row, the
// second as one statement per row. The two run in interleaved rounds after a warm-up,
// the table emptied before every run outside the timing (the last run's rows checked
// first); prints the load average, the median, minimum and maximum of each, and their
// ratio.
//
// It needs a PostgreSQL cluster that lets the user postgres in over loopback without
// a password (as the one tools/test.sh starts); it makes a database of its own there
// and drops it at the end.
//
// Usage: bench_key_allocation [port [rows-per-thread [threads]]]
// The port defaults to LEDRA_TEST_PGPORT.

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QString>
#include <QVariant>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <fstream>
#include <functional>
#include <latch>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include "bench_timing.h"

#include "qor/vcl/database.h"
#include "qor/vcl/db_connector.h"
#include "qor/vcl/next_key.h"
#include "qor/vcl/query.h"
#include "qor/vcl/sql_dialect.h"
#include "tests/support/ledra_repository.h"

namespace {

constexpr const char* databaseName = "ledraDB";
constexpr const char* insertWithKey =
    "insert into I_STORAGE ( id, usage_count, file_path, md5_checksum ) values( :id, 1, :destinationPath, :md5base64 )";
constexpr const char* insertFromSequence = "insert into I_STORAGE ( id, usage_count, file_path, md5_checksum ) "
                                           "values( nextval('bench_storage_ids'), 1, :destinationPath, :md5base64 )";

[[noreturn]] void fail(const std::string& what)
{
    std::fprintf(stderr, "bench_key_allocation: %s\n", what.c_str());
    std::exit(1);
}

// Runs a statement as the cluster's superuser in the database named.
void administer(int port, const char* database, const std::string& statement)
{
    const QString name = QStringLiteral("bench-admin");
    {
        QSqlDatabase admin = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), name);
        admin.setHostName(QStringLiteral("127.0.0.1"));
        admin.setPort(port);
        admin.setUserName(QStringLiteral("postgres"));
        admin.setDatabaseName(QString::fromLatin1(database));
        if (!admin.open())
            fail("cannot reach the cluster: " + admin.lastError().text().toStdString());
        QSqlQuery query(admin);
        if (!query.exec(QString::fromStdString(statement)))
            fail(statement + ": " + query.lastError().text().toStdString());
    }
    QSqlDatabase::removeDatabase(name);
}

// Runs the insert of every thread at once, until all have finished.
void runThreads(int threads, int rowsEach, const std::function<void(int thread, int row)>& insertRow)
{
    std::latch start(threads + 1);
    std::vector<std::string> failures(static_cast<std::size_t>(threads));
    std::vector<std::thread> running;
    for (int t = 0; t < threads; ++t) {
        running.emplace_back([&, t] {
            start.arrive_and_wait();
            try {
                for (int row = 0; row < rowsEach; ++row)
                    insertRow(t, row);
            } catch (const std::exception& e) {
                failures[static_cast<std::size_t>(t)] = e.what();
            }
        });
    }
    start.arrive_and_wait();
    for (std::thread& thread : running)
        thread.join();
    for (const std::string& failure : failures)
        if (!failure.empty())
            fail("a thread failed: " + failure);
}

std::string storedPath(int thread, int row) { return std::to_string(thread) + "/" + std::to_string(row) + ".dat"; }

// The rows of every thread, one insert each through the query helper: with its key
// drawn by insertWithNewKey, or with the key that the statement takes itself.
void insertRows(int threads, int rowsEach, const char* statement, bool drawKey)
{
    runThreads(threads, rowsEach, [statement, drawKey](int thread, int row) {
        qor::vcl::Query insert(databaseName, statement);
        insert.setText("destinationPath", storedPath(thread, row).c_str());
        insert.setText("md5base64", "1B2M2Y8AsgTpgAmY7PhCfg==");
        if (drawKey)
            qor::vcl::insertWithNewKey(insert, {"id", "I_STORAGE", "ID"});
        else
            insert.execute();
    });
}

// The rows and distinct keys of I_STORAGE, checked against what was inserted.
void check(int expected)
{
    qor::vcl::Query count(databaseName, "select count(*), count(distinct id) from I_STORAGE");
    count.open();
    count.next();
    if (count.getInteger(0) != expected || count.getInteger(1) != expected)
        fail("expected " + std::to_string(expected) + " rows with distinct keys, found " +
             std::to_string(count.getInteger(0)) + " rows with " + std::to_string(count.getInteger(1)) + " keys");
}

// Before each run: the rows of the last run (if any) checked, then the table emptied.
void empty(int expected)
{
    qor::vcl::Query count(databaseName, "select count(*) from I_STORAGE");
    count.open();
    count.next();
    const bool filled = count.getInteger(0) != 0;
    count.close();
    if (filled)
        check(expected);
    qor::vcl::Query clear(databaseName, "truncate I_STORAGE");
    clear.execute();
}

} // namespace

int main(int argc, char** argv)
{
    const char* portText = argc > 1 ? argv[1] : std::getenv("LEDRA_TEST_PGPORT");
    if (!portText || !portText[0])
        fail("no cluster: give its port, or set LEDRA_TEST_PGPORT");
    const int port = std::atoi(portText);
    const int rowsEach = argc > 2 ? std::atoi(argv[2]) : 10000;
    const int threads = argc > 3 ? std::atoi(argv[3]) : 8;

    // A private alias file and temporary folder for the schema's scripts.
    char folderPattern[] = "/tmp/bench-keys-XXXXXX";
    if (!::mkdtemp(folderPattern))
        fail("no temporary folder");
    const std::filesystem::path folder(folderPattern);
    std::filesystem::create_directories(folder / "config/qor");
    std::filesystem::create_directories(folder / "runtime");
    ::setenv("XDG_CONFIG_HOME", (folder / "config").c_str(), 1);
    ::setenv("XDG_RUNTIME_DIR", (folder / "runtime").c_str(), 1);
    const std::string name = "ledra_bench_keys_" + std::to_string(::getpid());
    std::ofstream(folder / "config/qor/aliases.conf") << "[BENCH]\ndriver=QPSQL\ndatabase=" << name
                                                       << "\nhost=127.0.0.1\nport=" << port << "\nuser=postgres\n";

    administer(port, "postgres", "CREATE DATABASE " + name);
    bool ran = false;
    try {
        qor::vcl::DBconnector connector;
        connector.aliasName = "BENCH";
        qor_test::createLedraRepository(connector, qor::vcl::sqlDialectPostgres);
        administer(port, name.c_str(), "CREATE SEQUENCE bench_storage_ids");

        qor::vcl::Database database("BENCH", databaseName);
        database.open();
        const int total = threads * rowsEach;

        const auto prepare = [total] { empty(total); };
        const std::vector<bench::Side> sides = {
            {"nextKey and retry", "insertWithNewKey: maximum plus one, drawn again on a clash; a transaction per row",
             [&] { insertRows(threads, rowsEach, insertWithKey, true); },
             prepare},
            {"sequence (nextval)", "one insert statement per row, committed on its own",
             [&] { insertRows(threads, rowsEach, insertFromSequence, false); },
             prepare},
        };
        bench::printLoadAverage();
        const std::vector<bench::Stats> stats = bench::compare(sides);
        check(total);
        ran = true;
        bench::printComparison((std::to_string(threads) + " threads x " + std::to_string(rowsEach) +
                                " rows into I_STORAGE on PostgreSQL, emptied (truncate) before every run")
                                   .c_str(),
                               sides, stats);
        std::printf("  rows/s at the medians: nextKey %.0f, sequence %.0f\n", total / stats[0].median,
                    total / stats[1].median);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench_key_allocation: %s\n", e.what());
    }
    administer(port, "postgres", "DROP DATABASE IF EXISTS " + name + " WITH (FORCE)");
    std::filesystem::remove_all(folder);
    return ran ? 0 : 1;
}
