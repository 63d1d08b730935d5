// The copy through the engines' own libraries against the copy through Qt SQL alone
// (DatasetAccess::qtSql, the way every copy went before): generated rows of every
// field type, in every direction between SQLite and PostgreSQL, arrive the same; and a
// copy that fails on the way, in the destination or in the source, leaves the
// destination as it was.

#include <gtest/gtest.h>

#include <QByteArray>
#include <QSqlError>
#include <QSqlQuery>
#include <QString>
#include <QVariant>

#include <algorithm>
#include <cstdint>
#include <ctime>
#include <filesystem>
#include <functional>
#include <limits>
#include <random>
#include <sstream>
#include <memory>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "qor/vcl/database_schema.h"
#include "qor/vcl/dataset.h"
#include "qor/vcl/db_connector.h"
#include "qor/vcl/progress_loger.h"
#include "tests/support/test_databases.h"
#include "vcl_support.h"

namespace {

using namespace qor_test;
using namespace qor::vcl;
using qor::STRING;

// T_EVERY holds a column of every field type of the schema description; T_LOOSE has
// typed columns that an old SQLite file filled with values of other storage classes;
// T_DIFFER's fields have other types in a destination than in a source.
void generatedTables(DatabaseSchema& schema, bool destination = false)
{
    fillTable(schema.findOrCreateTable("T_DIFFER"),
              {field(1, "ID", fieldTypeInt32), field(2, "DIGITS", destination ? fieldTypeInt64 : fieldTypeString, 0, 20),
               field(3, "NUMBER", destination ? fieldTypeString : fieldTypeInt32, 0, 20),
               field(4, "RATIO", destination ? fieldTypeInt32 : fieldTypeFloat),
               field(5, "WHOLE", destination ? fieldTypeFloat : fieldTypeInt64)},
              {indexDesc("", primaryKey, {1})}, {required(1)}, {});
    fillTable(schema.findOrCreateTable("T_EVERY"),
              {field(1, "ID", fieldTypeInt32), field(2, "TEXT", fieldTypeString, 0, 60),
               field(3, "MEMO", fieldTypeBlob, blobSubTypeMemo), field(4, "DATA", fieldTypeBlob, blobSubTypeBinary),
               field(5, "BIG", fieldTypeInt64), field(6, "STAMP", fieldTypeTimeStamp), field(7, "RATIO", fieldTypeFloat),
               field(8, "SMALL", fieldTypeInt16), field(9, "WHOLE", fieldTypeInt32)},
              {indexDesc("", primaryKey, {1})}, {required(1)}, {});
    fillTable(schema.findOrCreateTable("T_LOOSE"),
              {field(1, "ID", fieldTypeInt32), field(2, "NUMBER", fieldTypeInt32), field(3, "TEXT", fieldTypeString, 0, 60),
               field(4, "RATIO", fieldTypeFloat), field(5, "DATA", fieldTypeBlob, blobSubTypeBinary)},
              {indexDesc("", primaryKey, {1})}, {required(1)}, {});
}

// Generated values, the same for a seed.
class Values {
public:
    explicit Values(unsigned seed) : random(seed) {}

    bool chance(int percent) { return std::uniform_int_distribution<int>(1, 100)(random) <= percent; }
    template <class T>
    T between(T low, T high)
    {
        return std::uniform_int_distribution<T>(low, high)(random);
    }

    // Pieces with what a text format must escape, beyond Windows-1252 and outside the
    // basic plane.
    QString text(int maxPieces)
    {
        static const char* const pieces[] = {"a", "Zeile", " ", "Grüße", "東京", "😀", "\t", "\n", "\r", "\\", "\\N",
                                             "'", "\"", "€", "Ωμέγα", "\\.", ","};
        QString result;
        const int count = between(0, maxPieces);
        for (int i = 0; i < count; ++i)
            result += QString::fromUtf8(pieces[between<std::size_t>(0, std::size(pieces) - 1)]);
        return result;
    }

    QByteArray bytes()
    {
        QByteArray result("", 0); // an empty BLOB, not NULL
        if (chance(10))
            return result;
        const int count = between(0, 40);
        for (int i = 0; i < count; ++i)
            result.append(static_cast<char>(chance(20) ? 0 : between(0, 255)));
        return result;
    }

    // A wall-clock time between 1800 and 2199 with milliseconds.
    QString stamp()
    {
        return QString::asprintf("%04d-%02d-%02dT%02d:%02d:%02d.%03d", between(1800, 2199), between(1, 12), between(1, 28),
                                 between(0, 23), between(0, 59), between(0, 59), between(0, 999));
    }

    double ratio()
    {
        static const double special[] = {0.0, -0.0, 1.0 / 3.0, 1e300, -1e-300, 0.1, 123456789.125};
        if (chance(30))
            return special[between<std::size_t>(0, std::size(special) - 1)];
        return std::uniform_real_distribution<double>(-1e6, 1e6)(random);
    }

    std::mt19937 random;
};

const QVariant null;

void fillGenerated(const QSqlDatabase& db, unsigned seed, int rows)
{
    Values values(seed);
    auto orNull = [&](QVariant value) { return values.chance(15) ? null : value; };
    ASSERT_TRUE(QSqlDatabase(db).transaction());
    for (int id = 1; id <= rows; ++id) {
        const qlonglong big = values.between<qlonglong>(std::numeric_limits<qlonglong>::min(),
                                                        std::numeric_limits<qlonglong>::max()) >>
                              values.between(0, 40);
        insertRow(db, "T_EVERY",
                  {id, orNull(values.text(8)), orNull(values.text(200)), orNull(values.bytes()), orNull(big),
                   orNull(values.stamp()), orNull(values.ratio()), orNull(values.between(-32768, 32767)),
                   orNull(values.between(std::numeric_limits<int>::min(), std::numeric_limits<int>::max()))});
    }
    // What an old file may hold, each a value that the typed column's engine still takes.
    const std::vector<QVariant> numbers = {QString("42"), QString("-7"), 3.0, 2.5, qlonglong{9}};
    const std::vector<QVariant> texts = {qlonglong{7}, 2.5, QByteArray("xyz"), QString("plain")};
    const std::vector<QVariant> ratios = {qlonglong{5}, QString("1.25"), 0.5};
    const std::vector<QVariant> data = {QString("abc"), qlonglong{9}, QByteArray("\0z", 2)};
    for (int id = 1; id <= 60; ++id)
        insertRow(db, "T_DIFFER", {id, QString::number(values.between<qlonglong>(-5000000000LL, 5000000000LL)),
                                   values.between(-100000, 100000), values.between(-400, 400) / 4.0,
                                   values.between<qlonglong>(-1000000, 1000000)});
    for (int id = 1; id <= 40; ++id)
        insertRow(db, "T_LOOSE",
                  {id, numbers[static_cast<std::size_t>(id) % numbers.size()], texts[static_cast<std::size_t>(id) % texts.size()],
                   ratios[static_cast<std::size_t>(id) % ratios.size()], data[static_cast<std::size_t>(id) % data.size()]});
    ASSERT_TRUE(QSqlDatabase(db).commit());
}

// The rows of a table exactly as the engine keeps them: SQLite's quote() of every
// column (its storage class and bytes), PostgreSQL's text of the whole row.
std::string storedRows(const QSqlDatabase& db, const char* table)
{
    const bool postgres = db.driverName() == QStringLiteral("QPSQL");
    QString select;
    if (postgres) {
        select = QStringLiteral("SELECT r::text FROM ") + QString::fromLatin1(table) + QStringLiteral(" r ORDER BY r.id");
    } else {
        DatabaseSchema live;
        live.readDatabase(db);
        const TableSchema& described = *live.findTable(table);
        QString columns;
        for (uint32_t i = 0; i < described.fields.size(); ++i)
            columns += (i ? QStringLiteral(" || '|' || quote(") : QStringLiteral("quote(")) +
                       QString::fromStdString(described.fields[i].name.utf8Bytes()) + QLatin1Char(')');
        select = QStringLiteral("SELECT ") + columns + QStringLiteral(" FROM ") + QString::fromLatin1(table) +
                 QStringLiteral(" ORDER BY ID");
    }
    QSqlQuery query(db);
    EXPECT_TRUE(query.exec(select)) << query.lastError().text().toStdString();
    std::string text;
    while (query.next())
        text += query.value(0).toString().toStdString() + "\n";
    return text;
}

// A live schema on its own new connection, which it owns.
template <class Schema = DatabaseSchema>
struct LiveSchema {
    LiveSchema(const DBconnector& connector, DatasetAccess access)
    {
        schema.connection = connector.connect(true);
        schema.ownsConnection = true;
        schema.readDatabase(schema.connection);
        schema.datasetAccess = access;
    }
    Schema schema;
};

// A record hook as the repository's volume repair has one: a value read and set
// through the destination's QVariants.
class HookedSchema : public DatabaseSchema {
public:
    void fixRecord(Dataset& destination, const STRING& tableName) override
    {
        if (!(qor::CI_STRING(tableName) == "T_EVERY"))
            return;
        const int small = destination.fieldIndex("SMALL");
        const int whole = destination.fieldIndex("WHOLE");
        if (destination.newValue(small).isNull())
            destination.setValue(small, QVariant(qlonglong{-1}));
        else
            destination.setValue(whole, QVariant(destination.newValue(whole).toLongLong() / 2));
    }
};

struct Counted {
    int64_t records;
    std::string every;
    std::string loose;
};

template <class Schema>
Counted copied(const DBconnector& from, const DBconnector& to, DatasetAccess access)
{
    LiveSchema<> source(from, access);
    LiveSchema<Schema> destination(to, access);
    const int64_t records = destination.schema.copyTables(source.schema, nullptr);
    return {records, storedRows(destination.schema.connection, "T_EVERY"),
            storedRows(destination.schema.connection, "T_LOOSE") + storedRows(destination.schema.connection, "T_DIFFER")};
}

TEST(DatabaseCopyEngines, GeneratedRowsArriveAsTheQtSqlCopyWritesThemInEveryDirection)
{
    SKIP_WITHOUT_POSTGRES();
    ScopedEnvironment zone("TZ", "Europe/Berlin");
    ::tzset();
    constexpr int rows = 400;
    for (const unsigned seed : {1u, 20261224u}) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        TestDatabases databases;
        DatabaseSchema described, destinations;
        generatedTables(described);
        generatedTables(destinations, true);
        const DBconnector sqliteSource = databases.addRepository("S_SOURCE", Engine::sqlite, described);
        const DBconnector postgresSource = databases.addRepository("P_SOURCE", Engine::postgres, described);
        {
            Connection db(sqliteSource.connect(false));
            fillGenerated(db.db, seed, rows);
        }
        // The server's source is what the reference writes of the file's rows.
        constexpr int records = rows + 40 + 60;
        ASSERT_EQ(copied<DatabaseSchema>(sqliteSource, postgresSource, DatasetAccess::qtSql).records, records);

        const struct {
            const char* name;
            DBconnector from;
            Engine to;
        } directions[] = {{"SQLite to SQLite", sqliteSource, Engine::sqlite},
                          {"SQLite to PostgreSQL", sqliteSource, Engine::postgres},
                          {"PostgreSQL to SQLite", postgresSource, Engine::sqlite},
                          {"PostgreSQL to PostgreSQL", postgresSource, Engine::postgres}};
        int made = 0;
        for (const auto& direction : directions) {
            SCOPED_TRACE(direction.name);
            const std::string n = std::to_string(++made);
            const DBconnector reference = databases.addRepository("REFERENCE" + n, direction.to, destinations);
            const DBconnector engine = databases.addRepository("ENGINE" + n, direction.to, destinations);
            const DBconnector hookedReference = databases.addRepository("HOOKED_REFERENCE" + n, direction.to, destinations);
            const DBconnector hookedEngine = databases.addRepository("HOOKED_ENGINE" + n, direction.to, destinations);

            const Counted expected = copied<DatabaseSchema>(direction.from, reference, DatasetAccess::qtSql);
            const Counted got = copied<DatabaseSchema>(direction.from, engine, DatasetAccess::engine);
            EXPECT_EQ(expected.records, records);
            EXPECT_EQ(got.records, expected.records);
            EXPECT_EQ(got.every, expected.every);
            EXPECT_EQ(got.loose, expected.loose);

            const Counted hookedExpected = copied<HookedSchema>(direction.from, hookedReference, DatasetAccess::qtSql);
            const Counted hookedGot = copied<HookedSchema>(direction.from, hookedEngine, DatasetAccess::engine);
            EXPECT_NE(hookedExpected.every, expected.every);
            EXPECT_EQ(hookedGot.every, hookedExpected.every);
        }
    }
}

// The SQLite writer inserts 200 rows of T_EVERY a statement, and a parameter that holds
// the NULL, integer or real of the next batch keeps it: fields that turn from NULL to
// a value, keep it, change it (a real in SMALL is converted to an integer), and go back
// to NULL from one batch to the next, then a batch short of 200 rows, arrive as the Qt
// SQL copy writes them.
TEST(DatabaseCopyEngines, FieldsThatStayOrChangeFromOneBatchOfRowsToTheNextArriveAsTheQtSqlCopyWritesThem)
{
    const QVariant five = qlonglong{5}, six = qlonglong{6}, half = 0.5, quarter = 0.25;
    const struct {
        QVariant big, ratio, small, data;
    } batches[] = {
        {null, half, null, null},
        {five, half, qlonglong{-3}, QByteArray("\0a", 2)},
        {five, null, qlonglong{-3}, QByteArray("\0a", 2)},
        {six, quarter, 2.5, QByteArray("", 0)},
        {null, quarter, null, null},
        {null, null, qlonglong{-3}, QByteArray("b")}, // the 100 rows of the last batch
    };
    TestDatabases databases;
    DatabaseSchema described;
    generatedTables(described);
    const DBconnector from = databases.addRepository("FROM", Engine::sqlite, described);
    const DBconnector reference = databases.addRepository("REFERENCE", Engine::sqlite, described);
    const DBconnector engine = databases.addRepository("ENGINE", Engine::sqlite, described);
    {
        Connection db(from.connect(false));
        ASSERT_TRUE(QSqlDatabase(db.db).transaction());
        for (int id = 1; id <= 1100; ++id) {
            const auto& batch = batches[(id - 1) / 200];
            insertRow(db.db, "T_EVERY",
                      {id, QStringLiteral("row %1").arg(id), null, batch.data, batch.big, null, batch.ratio, batch.small,
                       id % 3 ? QVariant(qlonglong{id}) : null});
        }
        ASSERT_TRUE(QSqlDatabase(db.db).commit());
    }
    const Counted expected = copied<DatabaseSchema>(from, reference, DatasetAccess::qtSql);
    const Counted got = copied<DatabaseSchema>(from, engine, DatasetAccess::engine);
    EXPECT_EQ(got.records, 1100);
    std::istringstream expectedRows(expected.every), gotRows(got.every);
    std::string expectedRow, gotRow;
    int rows = 0;
    while (std::getline(expectedRows, expectedRow)) {
        ++rows;
        ASSERT_TRUE(std::getline(gotRows, gotRow)) << "row " << rows << " is missing";
        ASSERT_EQ(gotRow, expectedRow);
    }
    EXPECT_EQ(rows, 1100);
    EXPECT_FALSE(std::getline(gotRows, gotRow)) << gotRow;
    EXPECT_NE(expected.every.find("\n601|'row 601'|NULL|X''|6|NULL|0.25|3|601\n"), std::string::npos);
    EXPECT_NE(expected.every.find("\n1100|'row 1100'|NULL|X'62'|NULL|NULL|NULL|-3|1100\n"), std::string::npos);
}

// ---- Failures ------------------------------------------------------------------------------

int64_t rowCount(const QSqlDatabase& db, const char* table)
{
    QSqlQuery query(db);
    EXPECT_TRUE(query.exec(QStringLiteral("SELECT COUNT(*) FROM ") + QString::fromLatin1(table)));
    return query.next() ? query.value(0).toLongLong() : -1;
}

// Runs its fault once, when the copy of the table has reached the given record.
class FaultAt : public ProgressLoger {
public:
    FaultAt(int64_t record, std::function<void()> fault) : ProgressLoger(log), record(record), fault(std::move(fault)) {}
    void showProgress() override
    {
        if (fault && tableCount == record)
            std::exchange(fault, nullptr)();
    }

    std::ostringstream log;
    int64_t record;
    std::function<void()> fault;
};

void fillRows(const QSqlDatabase& db, int rows, int memoLength)
{
    const QString memo(memoLength, QLatin1Char('m'));
    ASSERT_TRUE(QSqlDatabase(db).transaction());
    QSqlQuery query(db);
    ASSERT_TRUE(query.prepare(QStringLiteral("INSERT INTO T_EVERY (ID, TEXT, MEMO) VALUES (?, ?, ?)")));
    for (int id = 1; id <= rows; ++id) {
        query.addBindValue(id);
        query.addBindValue(QStringLiteral("row %1").arg(id));
        query.addBindValue(memo);
        ASSERT_TRUE(query.exec()) << query.lastError().text().toStdString();
    }
    ASSERT_TRUE(QSqlDatabase(db).commit());
}

void runSql(const QSqlDatabase& db, const std::string& sql)
{
    QSqlQuery query(db);
    ASSERT_TRUE(query.exec(QString::fromStdString(sql))) << sql << ": " << query.lastError().text().toStdString();
}

// Hears every report of a copy into SQLite, and how many rows T_EVERY of the
// destination holds when the copy reports its 1000th record.
class ProgressRecorder : public ProgressLoger {
public:
    explicit ProgressRecorder(const QSqlDatabase& destination) : ProgressLoger(log), destination(destination) {}
    void showProgress() override
    {
        reports += tableName.utf8Bytes() + " " + std::to_string(tableCount) + " " + std::to_string(totalCount) + "\n";
        if (qor::CI_STRING(tableName) == "T_EVERY" && tableCount == 1000) {
            QSqlQuery query(destination);
            EXPECT_TRUE(query.exec(QStringLiteral("SELECT COUNT(*) FROM T_EVERY")) && query.next());
            rowsAtThousand = query.value(0).toLongLong();
        }
    }

    std::ostringstream log;
    std::string reports;
    int64_t rowsAtThousand = -1;

private:
    QSqlDatabase destination;
};

// Databases that the destination's connection has attached besides its own.
int64_t attachedDatabases(const QSqlDatabase& db)
{
    QSqlQuery query(db);
    EXPECT_TRUE(query.exec(QStringLiteral("SELECT COUNT(*) FROM pragma_database_list WHERE name NOT IN ('main', 'temp')")) &&
                query.next());
    return query.value(0).toLongLong();
}

// Between two SQLite files a table whose fields are alike at both ends, and whose
// values all go over as they are stored, is moved by SQLite at once (all its rows are
// in when the copy reports its 1000th record), from a source held exclusively as
// Backup holds it and from one open to other connections; the copy reports its
// progress, counts, logs and writes as the Qt SQL copy does, and nothing stays
// attached to the destination's connection. A value of another storage class than its
// field's in one record (which the copy converts or carries as it is), a record hook,
// or an exclusive source that logs to a write-ahead log keep the table to the row by
// row copy.
TEST(DatabaseCopyEngines, ATableAlikeAtBothSQLiteEndsIsMovedAtOnceAndArrivesAsTheQtSqlCopyWritesIt)
{
    const struct {
        const char* name;
        bool exclusiveSource;
        const char* sourceSql; // run on the source before the copies
        bool hooked; // the destination's schema a HookedSchema
        bool atOnce;
    } cases[] = {
        {"alike tables, a source held exclusively", true, "", false, true},
        {"alike tables, a source open to other connections", false, "", false, true},
        {"a BLOB in a text field", true, "UPDATE T_EVERY SET MEMO = X'41' WHERE ID = 2400", false, false},
        {"an integer in a time stamp", true, "UPDATE T_EVERY SET STAMP = 20240501 WHERE ID = 2400", false, false},
        {"a text in an integer field", true, "UPDATE T_EVERY SET WHOLE = 'twelve' WHERE ID = 2400", false, false},
        {"a real in an integer field", true, "UPDATE T_EVERY SET WHOLE = 2.5 WHERE ID = 2400", false, false},
        {"a real beyond 64 bits in a large integer", true, "UPDATE T_EVERY SET BIG = 1e30 WHERE ID = 2400", false, false},
        {"a BLOB in an integer field", true, "UPDATE T_EVERY SET SMALL = X'07' WHERE ID = 2400", false, false},
        {"a text in a floating-point field", true, "UPDATE T_EVERY SET RATIO = 'half' WHERE ID = 2400", false, false},
        {"a text in a BLOB field", true, "UPDATE T_EVERY SET DATA = 'bytes' WHERE ID = 2400", false, false},
        {"an integer in a BLOB field", true, "UPDATE T_EVERY SET DATA = 7 WHERE ID = 2400", false, false},
        {"a record hook of the destination's schema", true, "", true, false},
        {"an exclusive source that logs to a write-ahead log", true, "PRAGMA journal_mode=WAL", false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TestDatabases databases;
        DatabaseSchema described;
        generatedTables(described);
        const DBconnector from = databases.addRepository("FROM", Engine::sqlite, described);
        {
            Connection db(from.connect(false));
            fillRows(db.db, 2500, 10);
            execute(db.db, {"UPDATE T_EVERY SET DATA = X'00ff', BIG = ID * 5000000011, RATIO = ID / 8.0, STAMP = "
                            "'1969-07-20T20:17:40.000' WHERE ID % 3 = 0"});
            if (*c.sourceSql)
                runSql(db.db, c.sourceSql);
        }
        const auto copy = [&](const std::string& alias, DatasetAccess access) {
            const DBconnector to = databases.addRepository(alias, Engine::sqlite, described);
            DatabaseSchema source;
            source.connection = from.connect(c.exclusiveSource);
            source.ownsConnection = true;
            source.readDatabase(source.connection);
            source.datasetAccess = access;
            std::unique_ptr<DatabaseSchema> destination =
                c.hooked ? std::make_unique<HookedSchema>() : std::make_unique<DatabaseSchema>();
            destination->connection = to.connect(true);
            destination->ownsConnection = true;
            destination->readDatabase(destination->connection);
            destination->datasetAccess = access;
            ProgressRecorder recorder(destination->connection);
            const int64_t records = destination->copyTables(source, &recorder);
            EXPECT_EQ(attachedDatabases(destination->connection), 0);
            return std::make_tuple(records, recorder.reports + recorder.log.str(), recorder.rowsAtThousand,
                                   storedRows(destination->connection, "T_EVERY"));
        };
        const auto [expectedRecords, expectedReports, referenceRows, expectedRows] = copy("REFERENCE", DatasetAccess::qtSql);
        const auto [records, reports, rowsAtThousand, rows] = copy("ENGINE", DatasetAccess::engine);
        EXPECT_EQ(expectedRecords, 2500);
        EXPECT_EQ(records, expectedRecords);
        EXPECT_EQ(reports, expectedReports);
        EXPECT_NE(expectedReports.find("T_EVERY 2000 2000\n"), std::string::npos) << expectedReports;
        EXPECT_EQ(rows, expectedRows);
        if (c.atOnce) {
            EXPECT_EQ(rowsAtThousand, 2500);
        } else {
            EXPECT_LE(rowsAtThousand, 1000);
        }
    }
}

// Time stamps that the generated rows never hold, as the server writes them in each
// date style a session may have: whole seconds, a fraction of one to six digits (cut,
// not rounded), years before Christ and beyond 9999, infinity (which to_char gives as
// NULL); copied into SQLite they arrive as the Qt SQL copy writes them.
TEST(DatabaseCopyEngines, TimeStampsOfEveryFormTheServerWritesArriveAsTheQtSqlCopyWritesThem)
{
    SKIP_WITHOUT_POSTGRES();
    const char* const stamps[] = {
        "2024-05-01 08:00:00",        "2024-05-01 08:00:00.5",      "1969-07-20 20:17:40.25",
        "2040-02-29 23:59:59.999",    "2040-02-29 23:59:59.9999",   "2001-01-01 00:00:00.000001",
        "1999-12-31 23:59:59.123456", "0044-03-15 12:00:00.1239 BC", "0001-01-01 00:00:00 BC",
        "12345-01-02 03:04:05.999999", "infinity",                   "-infinity",
    };
    TestDatabases databases;
    DatabaseSchema described;
    generatedTables(described);
    const DBconnector from = databases.addRepository("FROM", Engine::postgres, described);
    {
        Connection db(from.connect(false));
        int id = 0;
        for (const char* stamp : stamps)
            runSql(db.db, "INSERT INTO T_EVERY (ID, STAMP) VALUES (" + std::to_string(++id) + ", TIMESTAMP '" + stamp + "')");
        runSql(db.db, "INSERT INTO T_EVERY (ID) VALUES (" + std::to_string(++id) + ")");
    }
    const DBconnector reference = databases.addRepository("REFERENCE", Engine::sqlite, described);
    const std::string expected = copied<DatabaseSchema>(from, reference, DatasetAccess::qtSql).every;
    ASSERT_NE(expected.find("'0044-03-15T12:00:00.123'"), std::string::npos) << expected;
    int made = 0;
    for (const char* dateStyle : {"ISO, MDY", "ISO, DMY", "SQL, DMY", "German", "Postgres, MDY"}) {
        SCOPED_TRACE(dateStyle);
        const DBconnector engine = databases.addRepository("ENGINE" + std::to_string(++made), Engine::sqlite, described);
        LiveSchema<> source(from, DatasetAccess::engine);
        runSql(source.schema.connection, std::string("SET DateStyle = '") + dateStyle + "'");
        LiveSchema<> destination(engine, DatasetAccess::engine);
        EXPECT_EQ(destination.schema.copyTables(source.schema, nullptr), static_cast<int64_t>(std::size(stamps)) + 1);
        EXPECT_EQ(storedRows(destination.schema.connection, "T_EVERY"), expected);
    }
}

// A copy from 3000 good rows of T_EVERY and the case's own row into a destination
// whose T_EVERY has a unique TEXT and 5 rows, and a row in T_LOOSE: its failure, after
// checking that the destination kept exactly its rows.
std::string refusedCopy(Engine to, const char* sourceRow)
{
    TestDatabases databases;
    DatabaseSchema described;
    generatedTables(described);
    const DBconnector from = databases.addRepository("FROM", Engine::sqlite, described);
    DatabaseSchema strict;
    generatedTables(strict);
    append(strict.findTable("T_EVERY")->indexes, {indexDesc("ONE_TEXT", uniqueKey, {2})});
    const DBconnector into = databases.addRepository("TO", to, strict);
    {
        Connection db(from.connect(false));
        fillRows(db.db, 3000, 10);
        execute(db.db, {sourceRow});
        Connection out(into.connect(false));
        fillRows(out.db, 5, 10);
        execute(out.db, {"INSERT INTO T_LOOSE (ID, NUMBER) VALUES (1, 2)"});
    }
    LiveSchema<> source(from, DatasetAccess::engine);
    LiveSchema<> destination(into, DatasetAccess::engine);
    const std::string failure = outcome([&] { destination.schema.copyTables(source.schema, nullptr); });
    EXPECT_EQ(failure.rfind("DatabaseError: Database Query Failed: ", 0), 0u) << failure;
    EXPECT_FALSE(destination.schema.inTransaction());
    EXPECT_EQ(rowCount(destination.schema.connection, "T_EVERY"), 5);
    EXPECT_EQ(rowCount(destination.schema.connection, "T_LOOSE"), 1);
    if (to == Engine::sqlite) {
        EXPECT_EQ(attachedDatabases(destination.schema.connection), 0);
    }
    return failure;
}

// The server refuses rows of the COPY: the copy fails with the server's words, and
// the destination keeps exactly its rows.
TEST(DatabaseCopyEngines, ACopyThatTheServerRefusesReportsItsTextAndLeavesTheDestinationAsItWas)
{
    SKIP_WITHOUT_POSTGRES();
    const struct {
        const char* name;
        const char* sourceRow; // added to 3000 good rows
        const char* serverText;
    } cases[] = {
        {"a unique key met twice", "INSERT INTO T_EVERY (ID, TEXT) VALUES (9001, 'row 17')",
         "duplicate key value violates unique constraint"},
        {"a value the column refuses", "INSERT INTO T_EVERY (ID, WHOLE) VALUES (9001, 'twelve')",
         "invalid input syntax for type integer: \"twelve\""},
        {"a number beyond its column", "INSERT INTO T_EVERY (ID, WHOLE) VALUES (9001, 9999999999)",
         "value \"9999999999\" is out of range for type integer"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string failure = refusedCopy(Engine::postgres, c.sourceRow);
        EXPECT_NE(failure.find(c.serverText), std::string::npos) << failure;
    }
}

// SQLite refuses a row of a batch of 200 (its rows are read in the order of their ID,
// so the row with ID -1 comes first and the one with its TEXT later): the copy fails
// with SQLite's words wherever the refused row stands, and the destination keeps
// exactly its rows, those of the batches before included.
TEST(DatabaseCopyEngines, ACopyThatSQLiteRefusesReportsItsTextAndLeavesTheDestinationAsItWas)
{
    const struct {
        const char* name;
        const char* sourceRow;
    } cases[] = {
        {"in the first batch", "INSERT INTO T_EVERY (ID, TEXT) VALUES (-1, 'row 17')"},
        {"in the middle of a later batch", "INSERT INTO T_EVERY (ID, TEXT) VALUES (-1, 'row 1017')"},
        {"in the short batch at the end", "INSERT INTO T_EVERY (ID, TEXT) VALUES (-1, 'row 3000')"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string failure = refusedCopy(Engine::sqlite, c.sourceRow);
        EXPECT_NE(failure.find("UNIQUE constraint failed: T_EVERY.TEXT"), std::string::npos) << failure;
    }
}

// A SQLite destination whose table decides itself what becomes of a row that breaks
// a constraint, by a conflict clause or through a trigger (of the file or of the
// connection alone), takes the rows as the Qt SQL copy's plain INSERT lets it: a
// duplicate TEXT dropped or replacing the earlier row, the trigger's own inserts
// dropped; source rows that meet again across batches and within one.
TEST(DatabaseCopyEngines, ADestinationTableWithConflictRulesOfItsOwnTakesTheRowsAsTheQtSqlCopyWritesThem)
{
    // T_EVERY of the destination, made again with the case's constraint.
    const auto remade = [](const QSqlDatabase& db, const char* constraint) {
        QSqlQuery query(db);
        ASSERT_TRUE(query.exec(QStringLiteral("SELECT sql FROM sqlite_master WHERE name = 'T_EVERY'")) && query.next());
        QString sql = query.value(0).toString();
        query.clear();
        sql.insert(sql.lastIndexOf(QLatin1Char(')')), QString::fromLatin1(constraint));
        runSql(db, "DROP TABLE T_EVERY");
        runSql(db, sql.toStdString());
    };
    static constexpr char seen[] = "CREATE TABLE T_SEEN (ID INTEGER, TEXT VARCHAR(60) UNIQUE ON CONFLICT IGNORE)";
    static constexpr char trigger[] =
        "TRIGGER T_EVERY_SEEN AFTER INSERT ON T_EVERY BEGIN INSERT INTO T_SEEN VALUES (NEW.ID, NEW.TEXT); END";
    const struct {
        const char* name;
        const char* constraint; // of T_EVERY
        bool seenTable;
        const char* fileTrigger; // made in the file
        const char* connectionTrigger; // made on the copy's connection alone
        const char* row; // the start of a row that the rules keep out
        int times; // in T_EVERY and T_SEEN together
    } cases[] = {
        {"a unique key that drops the later row", ", UNIQUE (\"TEXT\") ON CONFLICT IGNORE", false, "", "", "1001|", 0},
        {"a unique key whose later row replaces the earlier", ", UNIQUE (\"TEXT\") ON CONFLICT REPLACE", false, "", "",
         "17|", 0},
        {"a trigger of the file", "", true, "CREATE", "", "1001|", 1},
        {"a trigger of the connection", "", true, "", "CREATE TEMP", "1001|", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TestDatabases databases;
        DatabaseSchema described;
        generatedTables(described);
        const DBconnector from = databases.addRepository("FROM", Engine::sqlite, described);
        {
            Connection db(from.connect(false));
            fillRows(db.db, 600, 10);
            execute(db.db, {"INSERT INTO T_EVERY (ID, TEXT) VALUES (1001, 'row 17'), (1002, 'twice'), (1003, 'twice')"});
        }
        const auto copy = [&](const std::string& alias, DatasetAccess access) {
            const DBconnector to = databases.addRepository(alias, Engine::sqlite, described);
            {
                Connection db(to.connect(false));
                remade(db.db, c.constraint);
                if (c.seenTable)
                    runSql(db.db, seen);
                if (*c.fileTrigger)
                    runSql(db.db, std::string(c.fileTrigger) + " " + trigger);
            }
            LiveSchema<> source(from, access);
            LiveSchema<> destination(to, access);
            if (*c.connectionTrigger)
                runSql(destination.schema.connection, std::string(c.connectionTrigger) + " " + trigger);
            int64_t records = 0;
            EXPECT_EQ(outcome([&] { records = destination.schema.copyTables(source.schema, nullptr); }), "ok");
            EXPECT_EQ(records, 603);
            std::string rows = "\n" + storedRows(destination.schema.connection, "T_EVERY");
            if (c.seenTable)
                rows += "T_SEEN\n" + storedRows(destination.schema.connection, "T_SEEN");
            return rows;
        };
        const std::string expected = copy("REFERENCE", DatasetAccess::qtSql);
        EXPECT_EQ(copy("ENGINE", DatasetAccess::engine), expected);
        int times = 0;
        for (std::size_t at = expected.find(std::string("\n") + c.row); at != std::string::npos;
             at = expected.find(std::string("\n") + c.row, at + 1))
            ++times;
        EXPECT_EQ(times, c.times) << expected;
    }
}

// The source goes away in the middle of a table: the file cut short under the reading
// connection (a removed file would stay readable through it), the server's process
// for the connection ended.
TEST(DatabaseCopyEngines, ASourceThatGoesAwayInTheMiddleFailsTheCopyAndLeavesTheDestinationAsItWas)
{
    SKIP_WITHOUT_POSTGRES();
    for (const Engine sourceEngine : {Engine::sqlite, Engine::postgres}) {
        for (const Engine destinationEngine : {Engine::sqlite, Engine::postgres}) {
            SCOPED_TRACE(std::string(nameOf(sourceEngine)) + " to " + nameOf(destinationEngine));
            TestDatabases databases;
            DatabaseSchema described;
            generatedTables(described);
            const DBconnector from = databases.addRepository("FROM", sourceEngine, described);
            const DBconnector to = databases.addRepository("TO", destinationEngine, described);
            {
                Connection db(from.connect(false));
                // More than the page cache and the sockets' buffers hold.
                fillRows(db.db, 6000, 4000);
                Connection out(to.connect(false));
                fillRows(out.db, 7, 10);
            }
            LiveSchema<> source(from, DatasetAccess::engine);
            LiveSchema<> destination(to, DatasetAccess::engine);
            std::function<void()> goAway;
            if (sourceEngine == Engine::sqlite) {
                const std::string file = databases.environment.folder / "FROM.db";
                goAway = [file] { std::filesystem::resize_file(file, 8192); };
            } else {
                QSqlQuery pid(source.schema.connection);
                ASSERT_TRUE(pid.exec(QStringLiteral("SELECT pg_backend_pid()")) && pid.next());
                const qlonglong backend = pid.value(0).toLongLong();
                goAway = [&from, backend] {
                    Connection other(from.connect(false));
                    QSqlQuery end(other.db);
                    EXPECT_TRUE(end.exec(QStringLiteral("SELECT pg_terminate_backend(%1)").arg(backend)))
                        << end.lastError().text().toStdString();
                };
            }
            FaultAt fault(1000, goAway);
            const std::string failure = outcome([&] { destination.schema.copyTables(source.schema, &fault); });
            EXPECT_EQ(failure.rfind("DatabaseError: Database Query Failed: ", 0), 0u) << failure;
            EXPECT_FALSE(fault.fault) << "the copy never reached its 1000th record";
            EXPECT_FALSE(destination.schema.inTransaction());
            EXPECT_EQ(rowCount(destination.schema.connection, "T_EVERY"), 7);
        }
    }
}

} // namespace
