// A statement with named values run into a query model on both engines: on SQLite only
// the model's first rows are fetched until more are asked for, the values are checked
// against the statement's parameters before it runs, a failure leaves the model empty,
// and the drivers' column types.

#include <gtest/gtest.h>

#include <QMetaType>
#include <QSqlQueryModel>

#include <string>
#include <vector>

#include "qor/vcl/models.h"
#include "qor/vcl/transaction.h"
#include "tests/support/repository_databases.h"

namespace {

using namespace qor_test;
using qor::vcl::NamedValue;
using qor::vcl::openQueryModel;

// Runs query models over one small table, with the whole suite repeated for each engine. Before a
// test body starts, the fixture has committed 1000 rows in which n runs from 1 to 1000 and t holds
// the same number as text. Each test passes a statement to openQueryModel and then inspects the
// model it filled. The expected counts and cell values follow from that numbering, so changing the
// rows means changing them too.
class QueryModels : public RepositoryTest {
protected:
    void SetUp() override
    {
        RepositoryTest::SetUp();
        // A skip in the base SetUp only returns from that function, so it has to be asked for here
        // before the connection is used.
        if (IsSkipped())
            return;
        execute(connection(), {"create table numbers ( n integer, t varchar(10) )"});
        qor::vcl::Transaction transaction(databaseName);
        QSqlQuery insert(connection());
        insert.prepare(QStringLiteral("insert into numbers ( n, t ) values ( ?, ? )"));
        for (int n = 1; n <= 1000; ++n) {
            // Values are bound by position, so n must be added before t.
            insert.addBindValue(n);
            insert.addBindValue(QString::number(n));
            ASSERT_TRUE(insert.exec());
        }
        transaction.commit();
    }
};

TEST_P(QueryModels, FirstRowsAreFetchedAndTheRestAsAskedFor)
{
    QSqlQueryModel model;
    // The value is named FROM and the parameter :from, so this also needs names to match in any
    // case. Of 1000 rows, n > 100 leaves 101 to 1000, which is 900.
    openQueryModel(model, databaseName, "select n, t from numbers where n > :from order by n", {{"FROM", 100}});
    if (GetParam() == Engine::sqlite) {
        // rowCount counts only the rows fetched so far; the loose bounds avoid depending on the
        // size of a fetch.
        EXPECT_LT(model.rowCount(), 900);
        EXPECT_GT(model.rowCount(), 0);
        EXPECT_TRUE(model.canFetchMore());
    } else {
        // libpq holds the whole result, and the driver tells its size at once.
        EXPECT_EQ(model.rowCount(), 900);
    }
    while (model.canFetchMore())
        model.fetchMore();
    ASSERT_EQ(model.rowCount(), 900);
    EXPECT_EQ(model.data(model.index(0, 0)).toInt(), 101);
    EXPECT_EQ(model.data(model.index(899, 1)).toString(), QStringLiteral("1000"));
}

TEST_P(QueryModels, ValuesAreCheckedAgainstTheStatementAndAFailureLeavesTheModelEmpty)
{
    const char* sql = "select n from numbers where n = :a or t = :b";
    const struct {
        const char* name;
        std::vector<NamedValue> values;
        const char* outcome;
    } cases[] = {
        {"all set", {{"a", 1}, {"b", QStringLiteral("2")}}, "ok"},
        {"a name the text lacks", {{"a", 1}, {"b", QStringLiteral("2")}, {"c", 3}},
         "DatabaseError: Unknown Parameter: ledraDB: c"},
        {"a parameter without value", {{"b", QStringLiteral("2")}}, "DatabaseError: Parameter Not Set: ledraDB: a"},
    };
    for (const auto& c : cases) {
        QSqlQueryModel model;
        // Two rows are loaded first, so a count of 0 after a failure shows that the old result was
        // cleared.
        openQueryModel(model, databaseName, "select n from numbers where n < 3", {});
        ASSERT_EQ(model.rowCount(), 2);
        EXPECT_EQ(outcome([&] { openQueryModel(model, databaseName, sql, c.values); }), c.outcome) << c.name;
        EXPECT_EQ(model.rowCount(), std::string(c.outcome) == "ok" ? 2 : 0) << c.name;
    }
    QSqlQueryModel model;
    const std::string failure = outcome([&] { openQueryModel(model, databaseName, "select nothing from numbers", {}); });
    // rfind from position 0 matches only at the start, leaving the driver's own wording after the
    // prefix free to differ.
    EXPECT_EQ(failure.rfind("DatabaseError: Database Query Failed: ledraDB: ", 0), 0u) << failure;
    EXPECT_EQ(model.columnCount(), 0);
}

TEST_P(QueryModels, ColumnTypesAreTheDriversOwn)
{
    QSqlQueryModel model;
    openQueryModel(model, databaseName, "select n, t from numbers where n = 1", {});
    EXPECT_EQ(qor::vcl::columnType(model, 1), QMetaType::QString);
    const int integer = qor::vcl::columnType(model, 0);
    EXPECT_TRUE(integer == QMetaType::Int || integer == QMetaType::LongLong) << integer;
    // Columns count from 0, so 2 is one past the last; 0 is QMetaType's unknown type.
    EXPECT_EQ(qor::vcl::columnType(model, 2), 0) << "no such column";
}

INSTANTIATE_TEST_SUITE_P(Engines, QueryModels, ::testing::Values(Engine::sqlite, Engine::postgres), engineName);

} // namespace
