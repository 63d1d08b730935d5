// The repository's tables made by createSchema on both engines: the keys that keep
// two clients from corrupting each other's rows, and values beyond 32 bits.

#include <gtest/gtest.h>

#include <QSqlError>
#include <QSqlQuery>
#include <QString>
#include <QVariant>

#include <memory>
#include <string>
#include <vector>

#include "qor/vcl/database_schema.h"
#include "tests/support/schema_rows.h"
#include "tests/support/test_databases.h"

namespace {

using namespace qor_test;
using namespace qor::vcl;

// Each test runs once per engine on a repository of its own. The members are destroyed in reverse
// order, so the live connection goes before the databases it was opened on.
class RepositorySchema : public ::testing::TestWithParam<Engine> {
protected:
    void SetUp() override
    {
        if (GetParam() == Engine::postgres)
            SKIP_WITHOUT_POSTGRES();
        // The description is what the tests compare against. The schema that addLedraRepository
        // fills in is not used further, because the first test reads the tables back from the
        // database itself.
        readLedraSchema(expected);
        DatabaseSchema created;
        databases.addLedraRepository("LEDRA", GetParam(), created);
        connector.aliasName = "LEDRA";
        live = std::make_unique<Connection>(connector.connect(false));
    }

    bool insert(const TableSchema& table, const std::vector<QVariant>& values) const
    {
        return insertRow(live->db, table, values);
    }

    // Empties the table between keys. The joined statement is a temporary that lives until execute
    // returns, so the pointer handed over stays valid for the whole call.
    void clear(const TableSchema& table) const
    {
        execute(live->db, {("DELETE FROM " + std::string(table.name.getText())).c_str()});
    }

    DatabaseSchema expected;
    TestDatabases databases;
    DBconnector connector;
    std::unique_ptr<Connection> live;
};

TEST_P(RepositorySchema, MatchesItsDescriptionAndHoldsItsVersion)
{
    DatabaseSchema found;
    found.readDatabase(live->db);
    EXPECT_EQ(std::string(DatabaseSchema::check(found, expected).getText()), "");
    // Comparing the counts too makes a surplus table fail here, whatever check reports about it.
    EXPECT_EQ(found.tables.size(), expected.tables.size());
    QSqlQuery query(live->db);
    ASSERT_TRUE(query.exec(QStringLiteral("SELECT ENTRY_NAME, INT_VALUE FROM CONFIG")));
    ASSERT_TRUE(query.next());
    EXPECT_EQ(query.value(0).toString(), QStringLiteral("dbVersion"));
    EXPECT_EQ(query.value(1).toInt(), 8);
    // The version entry must be the only row of CONFIG.
    EXPECT_FALSE(query.next());
}

// For every unique key, primary ones included: a second row that repeats the key and
// differs in every other field is refused; a row that differs in the key too is taken.
TEST_P(RepositorySchema, EveryUniqueKeyRefusesASecondRowWithTheSameKey)
{
    // Counted so that the test cannot pass by finding no unique key at all.
    int keys = 0;
    for (uint32_t t = 0; t < expected.tables.size(); ++t) {
        const TableSchema& table = expected.tables[t];
        for (uint32_t x = 0; x < table.indexes.size(); ++x) {
            const IndexDesc& index = table.indexes[x];
            if (!index.unique)
                continue;
            SCOPED_TRACE(std::string(table.name.getText()) + " " + (index.primary ? "primary key" : index.name.getText()));
            ++keys;
            ASSERT_TRUE(insert(table, rowValues(table, 1)));
            std::vector<QVariant> repeated = rowValues(table, 2);
            // Field numbers start at 1 and the value vector at 0, hence the two subtractions.
            for (uint16_t k = 0; k < index.keyCount; ++k)
                repeated[index.keyFields[k] - 1] = rowValues(table, 1)[index.keyFields[k] - 1];
            EXPECT_FALSE(insert(table, repeated));
            EXPECT_TRUE(insert(table, rowValues(table, 3)));
            // Without this, row 1 would still be there for the table's next unique index and its
            // first insert would be refused.
            clear(table);
        }
    }
    EXPECT_EQ(keys, 23); // a primary key on each of the 18 tables and 5 unique indexes
}

TEST_P(RepositorySchema, SizesAndDatesBeyondThirtyTwoBitsReadBackUnchanged)
{
    // 5368709120, too large even for an unsigned 32-bit number.
    const qlonglong fiveGiB = qlonglong{5} << 30;
    // This one would still fit an unsigned 32-bit number, but not a signed one.
    const qlonglong year2100 = 4102444800; // seconds since 1970, past 2038
    const TableSchema& versions = *expected.findTable("I_FILE_VERS");
    std::vector<QVariant> version = rowValues(versions, 1);
    version[versions.findField("FILESIZE")->fieldNumber - 1] = fiveGiB;
    ASSERT_TRUE(insert(versions, version));
    const TableSchema& tree = *expected.findTable("ITEM_TREE");
    std::vector<QVariant> item = rowValues(tree, 1);
    item[tree.findField("REMINDERDATE")->fieldNumber - 1] = year2100;
    ASSERT_TRUE(insert(tree, item));

    QSqlQuery query(live->db);
    ASSERT_TRUE(query.exec(QStringLiteral("SELECT FILESIZE FROM I_FILE_VERS")));
    ASSERT_TRUE(query.next());
    EXPECT_EQ(query.value(0).toLongLong(), fiveGiB);
    // The condition makes the engine compare the stored value itself: wrapped to 32 signed bits it
    // would be -192522496 and not be selected.
    ASSERT_TRUE(query.exec(QStringLiteral("SELECT REMINDERDATE FROM ITEM_TREE WHERE REMINDERDATE > 2147483647")));
    ASSERT_TRUE(query.next());
    EXPECT_EQ(query.value(0).toLongLong(), year2100);
}

INSTANTIATE_TEST_SUITE_P(Engines, RepositorySchema, ::testing::Values(Engine::sqlite, Engine::postgres), engineName);

} // namespace
