// The database copy against SQLite's own: 200,000 rows of ITEM_TREE copied from one
// SQLite file into another by copyTables (as Backup and Restore do, with the volume
// repair's hooks: both schemas read, every table copied in one transaction), and by
// INSERT INTO ... SELECT over ATTACH in one transaction, in interleaved rounds after a
// warm-up. Before every run, outside the timing, the destination's tables are emptied
// (the rows of the last run counted first) and the side's connections opened, so that
// each side times only its copy into empty tables. Prints the load average, the
// median, minimum and maximum of each side and their ratio.
//
// Usage: bench_db_copy [rows]

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>
#include <QString>
#include <QVariant>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>
#include <unistd.h>

#include "bench_folder.h"
#include "bench_timing.h"

#include "Source/ledraDb/ledra_database_schema.h"
#include "qor/vcl/database_schema.h"
#include "qor/vcl/db_connector.h"
#include "qor/vcl/sql_dialect.h"
#include "tests/support/ledra_schema.h"

namespace {

[[noreturn]] void fail(const char* what, const QSqlQuery& query)
{
    std::fprintf(stderr, "%s: %s\n", what, query.lastError().text().toUtf8().constData());
    std::exit(1);
}

void run(QSqlQuery& query, const char* sql)
{
    if (!query.exec(QString::fromLatin1(sql)))
        fail(sql, query);
}

// The source's rows: a tree ten wide, every row in volume 1, two dates, a name and a
// description.
void fill(QSqlDatabase db, int rows)
{
    QSqlQuery query(db);
    db.transaction();
    if (!query.prepare(QStringLiteral(
            "INSERT INTO ITEM_TREE (ID, PARENTID, COPYID, ORIGINAL_ID, PERMISSION_ID, VOLUME_ID, ITEM_TYPE, NAME, "
            "DESCRIPTION, CREATEDBY, CREATEDDATE, MODIFIEDDATE, FILE_ID) VALUES (?, ?, 0, 0, 0, 1, 1, ?, ?, 1, "
            "'2024-05-01T08:00:00.000', '2024-05-02T09:30:00.000', ?)")))
        fail("prepare", query);
    for (int id = 1; id <= rows; ++id) {
        query.addBindValue(id);
        query.addBindValue(id / 10);
        query.addBindValue(QStringLiteral("item %1").arg(id));
        query.addBindValue(QStringLiteral("The description of item %1, a line of text.").arg(id));
        query.addBindValue(id);
        if (!query.exec())
            fail("insert", query);
    }
    db.commit();
}

long long countRows(const QSqlDatabase& db)
{
    QSqlQuery query(db);
    run(query, "SELECT COUNT(*) FROM ITEM_TREE");
    query.next();
    return query.value(0).toLongLong();
}

// Empties every table of the database, after checking that the copy before (if any)
// left all the rows.
void emptyCopy(QSqlDatabase db, int rows)
{
    if (const long long found = countRows(db); found != 0 && found != rows) {
        std::fprintf(stderr, "the copy holds %lld of %d rows\n", found, rows);
        std::exit(1);
    }
    QSqlQuery query(db);
    run(query, "SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite_%'");
    QStringList tables;
    while (query.next())
        tables << query.value(0).toString();
    run(query, "BEGIN");
    for (const QString& table : tables)
        if (!query.exec(QStringLiteral("DELETE FROM \"%1\"").arg(table)))
            fail("delete", query);
    run(query, "COMMIT");
}

} // namespace

int main(int argc, char** argv)
{
    const int rows = argc > 1 ? std::atoi(argv[1]) : 200000;
    const std::string folder = bench::runFolder(
        "bench-db-copy", "[SOURCE]\ndriver=QSQLITE\ndatabase=%s/source.db\n[COPY]\ndriver=QSQLITE\ndatabase=%s/copy.db\n");
    qor::vcl::DBconnector source;
    source.aliasName = "SOURCE";
    qor::vcl::DBconnector copy;
    copy.aliasName = "COPY";
    {
        qor::vcl::DatabaseSchema sourceTables;
        qor_test::readLedraSchema(sourceTables);
        sourceTables.createSchema(source, qor::vcl::sqlDialectSqlite);
        fill(sourceTables.connection, rows);
        qor::vcl::DatabaseSchema copyTables;
        qor_test::readLedraSchema(copyTables);
        copyTables.createSchema(copy, qor::vcl::sqlDialectSqlite);
    }

    // Every connection is exclusive, as Backup's are: each side's are opened before its
    // run and closed before the next.
    std::unique_ptr<qor::vcl::DatabaseSchema> from;
    std::unique_ptr<LedraDatabaseSchema> to;
    QSqlDatabase peerConnection;
    const auto closeAll = [&] {
        from.reset();
        to.reset();
        if (peerConnection.isValid())
            qor::vcl::closeConnection(peerConnection);
        peerConnection = QSqlDatabase();
    };
    const auto empty = [&] {
        closeAll();
        QSqlDatabase db = copy.connect(true);
        emptyCopy(db, rows);
        qor::vcl::closeConnection(db);
    };
    const std::vector<bench::Side> sides = {
        {"copyTables", "both schemas read, every table emptied and copied record by record, one transaction",
         [&] {
             from->readDatabase(from->connection);
             to->readDatabase(to->connection);
             const long long copied = to->copyTables(*from, nullptr);
             if (copied != rows + 1) { // and the version row
                 std::fprintf(stderr, "copyTables copied %lld records\n", copied);
                 std::exit(1);
             }
         },
         [&] {
             empty();
             from = std::make_unique<qor::vcl::DatabaseSchema>();
             from->connection = source.connect(true);
             from->ownsConnection = true;
             to = std::make_unique<LedraDatabaseSchema>();
             to->connection = copy.connect(true);
             to->ownsConnection = true;
         }},
        {"INSERT INTO ... SELECT", "ATTACH, ITEM_TREE copied by one statement, one transaction, DETACH",
         [&] {
             QSqlQuery query(peerConnection);
             query.prepare(QStringLiteral("ATTACH DATABASE ? AS source"));
             query.addBindValue(QString::fromStdString(folder + "/source.db"));
             if (!query.exec())
                 fail("attach", query);
             run(query, "BEGIN");
             run(query, "INSERT INTO ITEM_TREE SELECT * FROM source.ITEM_TREE");
             run(query, "COMMIT");
             run(query, "DETACH DATABASE source");
         },
         [&] {
             empty();
             peerConnection = copy.connect(true);
         }},
    };
    bench::printLoadAverage();
    std::printf("before every run, outside the timing: the destination's tables emptied, the side's connections "
                "opened\n");
    const std::vector<bench::Stats> stats = bench::compare(sides);
    closeAll();
    {
        QSqlDatabase db = copy.connect(true);
        const long long copied = countRows(db);
        qor::vcl::closeConnection(db);
        if (copied != rows) {
            std::fprintf(stderr, "the last copy holds %lld rows\n", copied);
            return 1;
        }
    }
    bench::printComparison((std::to_string(rows) + " ITEM_TREE rows between two SQLite files").c_str(), sides, stats);
    std::filesystem::remove_all(folder);
    return 0;
}
