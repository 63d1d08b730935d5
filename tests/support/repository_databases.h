#pragma once
// Repository databases of the tests: a fresh one under an alias of the test's alias
// file, and a fixture that opens it as the client does, under the database name
// "ledraDB" for the alias LEDRA, on each engine.

#include <gtest/gtest.h>

#include <string>

#include "qor/vcl/database.h"
#include "tests/support/ledra_repository.h"
#include "tests/support/test_databases.h"

namespace qor_test {

// A fresh repository database under the alias (a test on PostgreSQL calls
// SKIP_WITHOUT_POSTGRES first).
inline qor::vcl::DBconnector addLedraRepository(TestDatabases& databases, const std::string& alias, Engine engine)
{
    qor::vcl::DBconnector connector = databases.add(alias, engine);
    createLedraRepository(connector, TestDatabases::dialectOf(engine));
    return connector;
}

// The test's repository, open as "ledraDB" on the test's thread.
class RepositoryTest : public ::testing::TestWithParam<Engine> {
public:
    static constexpr const char* databaseName = "ledraDB";

protected:
    void SetUp() override
    {
        if (GetParam() == Engine::postgres)
            SKIP_WITHOUT_POSTGRES();
        addLedraRepository(databases, "LEDRA", GetParam());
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

    TestDatabases databases;
    qor::vcl::Database database{"LEDRA", databaseName};
};

} // namespace qor_test
