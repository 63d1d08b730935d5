#pragma once
// A fixture for the repository's tests: a fresh repository database under the alias
// LEDRA of the test's alias file, open as the client opens it, under the database name
// "ledraDB", on each engine.

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "qor/vcl/database.h"
#include "tests/support/test_databases.h"

namespace qor_test {

// The test's repository, open as "ledraDB" on the test's thread.
class RepositoryTest : public ::testing::TestWithParam<Engine> {
public:
    static constexpr const char* databaseName = "ledraDB";

protected:
    void SetUp() override
    {
        if (GetParam() == Engine::postgres)
            SKIP_WITHOUT_POSTGRES();
        databases.addLedraRepository("LEDRA", GetParam());
        database.open();
    }

    // The test thread's connection, for what the test itself checks or prepares.
    QSqlDatabase connection() const { return qor::vcl::threadConnection(databaseName); }

    // The first column of the first row of a query, as text (empty without a row).
    std::string firstValue(const char* sql) const
    {
        QSqlQuery query(connection());
        EXPECT_TRUE(query.exec(QString::fromUtf8(sql))) << sql << ": " << query.lastError().text().toStdString();
        return query.next() ? query.value(0).toString().toStdString() : std::string();
    }

    // Waits until another client waits for this thread's transaction: on PostgreSQL
    // until the server shows a lock wait that this connection causes (the test fails
    // after ten seconds without one); SQLite shows nothing of a waiting connection, so
    // there it waits a while.
    void waitForAnotherClientToWait() const
    {
        if (GetParam() == Engine::sqlite) {
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            return;
        }
        const char* waiting =
            "select count(*) from pg_locks where not granted and pg_backend_pid() = any(pg_blocking_pids(pid))";
        for (int i = 0; i < 1000 && firstValue(waiting) == "0"; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        EXPECT_EQ(firstValue(waiting), "1") << "no other client waits for this transaction";
    }

    TestDatabases databases;
    qor::vcl::Database database{"LEDRA", databaseName};
};

} // namespace qor_test
