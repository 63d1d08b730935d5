#include <gtest/gtest.h>

#include <QSqlError>
#include <QSqlQuery>
#include <QString>
#include <QVariant>

#include <iterator>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <utility>

#include "Source/ledraDb/ledra_database_schema.h"
#include "qor/vcl/database_schema.h"
#include "qor/vcl/dataset.h"
#include "qor/vcl/db_connector.h"
#include "qor/vcl/progress_loger.h"
#include "tests/qor/vcl/vcl_support.h"
#include "tests/support/test_databases.h"

namespace {

using namespace qor_test;
using namespace qor::vcl;

struct Item {
    int id;
    int parent;
    int volume;
    int expectedVolume;
};

// Generations below a root without a volume, listed deepest first so that the walk
// meets every row before its parent has a volume; a row below a missing parent; rows
// that have a volume already.
const Item items[] = {
    {20, 30, 0, 50}, // great-grandchild
    {30, 40, 0, 50}, // grandchild
    {40, 50, 0, 50}, // child
    {50, -1, 0, 50}, // a root without a volume takes its own ID
    {60, 50, 50, 50}, // has its volume already
    {70, 99, 0, 0},  // its parent is not there
    {71, 70, 0, 0},  // below a row that stays without a volume
    {80, -1, 8, 8},
    {81, 80, 0, 8},
};

void insertItem(const QSqlDatabase& db, const Item& item)
{
    QSqlQuery query(db);
    ASSERT_TRUE(query.prepare(QStringLiteral(
        "INSERT INTO ITEM_TREE (ID, PARENTID, COPYID, VOLUME_ID, ITEM_TYPE, NAME, CREATEDBY, CREATEDDATE, MODIFIEDDATE) "
        "VALUES (?, ?, 0, ?, 1, ?, 1, '2024-05-01T08:00:00.000', '2024-05-01T08:00:00.000')")));
    for (const QVariant& value : {QVariant(item.id), QVariant(item.parent), QVariant(item.volume),
                                  QVariant(QStringLiteral("item %1").arg(item.id))})
        query.addBindValue(value);
    ASSERT_TRUE(query.exec()) << query.lastError().text().toStdString();
}

std::map<int, int> volumes(const QSqlDatabase& db)
{
    std::map<int, int> result;
    QSqlQuery query(db);
    EXPECT_TRUE(query.exec(QStringLiteral("SELECT ID, VOLUME_ID FROM ITEM_TREE")));
    while (query.next())
        result[query.value(0).toInt()] = query.value(1).toInt();
    return result;
}

// The source and the destination engine. PostgreSQL names ITEM_TREE in lower case.
using Engines = std::pair<Engine, Engine>;

class VolumeRepair : public ::testing::TestWithParam<Engines> {};

TEST_P(VolumeRepair, RowsWithoutAVolumeTakeTheirRootsGenerationByGeneration)
{
    const auto [sourceEngine, destinationEngine] = GetParam();
    if (sourceEngine == Engine::postgres || destinationEngine == Engine::postgres)
        SKIP_WITHOUT_POSTGRES();
    TestDatabases databases;
    DatabaseSchema sourceTables;
    databases.addLedraRepository("FROM", sourceEngine, sourceTables);
    DatabaseSchema destinationTables;
    const DBconnector to = databases.addLedraRepository("TO", destinationEngine, destinationTables);
    for (const Item& item : items)
        insertItem(sourceTables.connection, item);

    DatabaseSchema source;
    source.readDatabase(sourceTables.connection);
    LedraDatabaseSchema destination;
    destination.connection = to.connect(true);
    destination.ownsConnection = true;
    destination.readDatabase(destination.connection);
    EXPECT_EQ(destination.copyTables(source, nullptr), int64_t{std::size(items)} + 1); // and the dbVersion
    EXPECT_EQ(destination.propagateVolumes, 1);

    std::map<int, int> expected;
    for (const Item& item : items)
        expected[item.id] = item.expectedVolume;
    EXPECT_EQ(volumes(destination.connection), expected);
    // The source keeps what it had.
    EXPECT_EQ(volumes(source.connection).at(40), 0);
}

// A plain schema copies the volumes as they are.
TEST(VolumeRepair, IsTheRepositorySchemasOwn)
{
    TestDatabases databases;
    DatabaseSchema sourceTables;
    databases.addLedraRepository("FROM", Engine::sqlite, sourceTables);
    DatabaseSchema destination;
    databases.addLedraRepository("TO", Engine::sqlite, destination);
    for (const Item& item : items)
        insertItem(sourceTables.connection, item);
    DatabaseSchema source;
    source.readDatabase(sourceTables.connection);
    destination.readDatabase(destination.connection);
    destination.copyTables(source, nullptr);
    std::map<int, int> unchanged;
    for (const Item& item : items)
        unchanged[item.id] = item.volume;
    EXPECT_EQ(volumes(destination.connection), unchanged);
}

// The fields' places are worked out once per dataset: an ITEM_TREE of another layout,
// opened where the last one was, and another table between them get their own.
TEST(VolumeRepair, EveryDatasetHasItsOwnPlacesOfTheFields)
{
    TestDatabases databases;
    DatabaseSchema tables;
    databases.addLedraRepository("TO", Engine::sqlite, tables);
    TableSchema idFirst, volumeFirst, other;
    append(idFirst.fields, {field(1, "ID", fieldTypeInt32), field(2, "PARENTID", fieldTypeInt32),
                            field(3, "VOLUME_ID", fieldTypeInt32)});
    append(volumeFirst.fields, {field(1, "VOLUME_ID", fieldTypeInt32), field(2, "NAME", fieldTypeString, 0, 20),
                                field(3, "PARENTID", fieldTypeInt32), field(4, "ID", fieldTypeInt32)});
    append(other.fields, {field(1, "ID", fieldTypeInt32), field(2, "PARENTID", fieldTypeInt32),
                          field(3, "VOLUME_ID", fieldTypeInt32)});
    LedraDatabaseSchema schema;
    std::optional<Dataset> dataset;
    struct Case {
        TableSchema* table;
        const char* tableName;
        int id, parent, volume; // the places
        QVariant expectedVolume;
    };
    for (const Case& c : {Case{&idFirst, "ITEM_TREE", 0, 1, 2, 7}, Case{&volumeFirst, "ITEM_TREE", 3, 2, 0, 7},
                          Case{&other, "OTHER", 0, 1, 2, 0}, Case{&volumeFirst, "item_tree", 3, 2, 0, 7}}) {
        SCOPED_TRACE(c.tableName);
        dataset.emplace(tables.connection, *c.table);
        for (int row = 0; row < 2; ++row) {
            dataset->insert();
            dataset->setValue(c.id, 7);
            dataset->setValue(c.parent, -1);
            dataset->setValue(c.volume, 0);
            schema.fixRecord(*dataset, c.tableName);
            EXPECT_EQ(dataset->newValue(c.volume).toLongLong(), c.expectedVolume.toLongLong());
            EXPECT_EQ(dataset->newValue(c.id).toLongLong(), 7);
            EXPECT_EQ(dataset->newValue(c.parent).toLongLong(), -1);
        }
    }
}

// Hears how many rows ITEM_TREE of the destination holds when the copy reports its
// 1000th item.
class ItemsAtThousand : public ProgressLoger {
public:
    explicit ItemsAtThousand(const QSqlDatabase& destination) : ProgressLoger(log), destination(destination) {}
    void showProgress() override
    {
        if (!(qor::CI_STRING(tableName) == "ITEM_TREE") || tableCount != 1000)
            return;
        QSqlQuery query(destination);
        EXPECT_TRUE(query.exec(QStringLiteral("SELECT COUNT(*) FROM ITEM_TREE")) && query.next());
        rows = query.value(0).toLongLong();
    }

    std::ostringstream log;
    int64_t rows = -1;

private:
    QSqlDatabase destination;
};

// Between two SQLite files, held exclusively as Backup holds them, the volume repair
// keeps ITEM_TREE to the row by row copy only when a row arrives without a volume:
// rows that all have one are moved by SQLite at once and arrive as they are; a root
// without one among them takes its ID as ever.
TEST(VolumeRepair, AnItemTreeWhoseRowsAllHaveAVolumeIsMovedAtOnce)
{
    const struct {
        const char* name;
        int withoutVolume; // the ID of a root without a volume, or 0
        bool atOnce;
    } cases[] = {
        {"every row with a volume", 0, true},
        {"a root without a volume", 1200, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TestDatabases databases;
        std::map<int, int> expected;
        DBconnector from;
        {
            DatabaseSchema sourceTables;
            from = databases.addLedraRepository("FROM", Engine::sqlite, sourceTables);
            ASSERT_TRUE(sourceTables.connection.transaction());
            for (int id = 1; id <= 1500; ++id) {
                const bool root = id == c.withoutVolume;
                insertItem(sourceTables.connection, {id, root ? -1 : id / 10, root ? 0 : 1, 0});
                expected[id] = root ? id : 1;
            }
            ASSERT_TRUE(sourceTables.connection.commit());
        }
        const DBconnector to = databases.addLedraRepository("TO", Engine::sqlite);
        LedraDatabaseSchema source;
        source.connection = from.connect(true);
        source.ownsConnection = true;
        source.readDatabase(source.connection);
        LedraDatabaseSchema destination;
        destination.connection = to.connect(true);
        destination.ownsConnection = true;
        destination.readDatabase(destination.connection);
        ItemsAtThousand logger(destination.connection);
        EXPECT_EQ(destination.copyTables(source, &logger), 1500 + 1); // and the dbVersion
        EXPECT_EQ(volumes(destination.connection), expected);
        if (c.atOnce) {
            EXPECT_EQ(logger.rows, 1500);
        } else {
            EXPECT_LE(logger.rows, 1000);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Engines, VolumeRepair,
                         ::testing::Values(Engines{Engine::sqlite, Engine::sqlite}, Engines{Engine::sqlite, Engine::postgres},
                                           Engines{Engine::postgres, Engine::sqlite}),
                         [](const ::testing::TestParamInfo<Engines>& info) {
                             auto name = [](Engine e) { return e == Engine::sqlite ? std::string("SQLite") : "PostgreSQL"; };
                             return name(info.param.first) + "To" + name(info.param.second);
                         });

} // namespace
