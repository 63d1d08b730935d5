// The database copy against SQLite's own: 200,000 rows of ITEM_TREE copied from one
// SQLite file into another by copyTables (as Backup and Restore do, with the volume
// repair's hooks), then by INSERT INTO ... SELECT over ATTACH, in the same run. Prints
// both times and their ratio.
//
// Usage: bench_db_copy [rows]

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QString>
#include <QVariant>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

#include "bench_folder.h"

#include "Source/ledraDb/ledra_database_schema.h"
#include "qor/vcl/database_schema.h"
#include "qor/vcl/db_connector.h"
#include "qor/vcl/sql_dialect.h"
#include "tests/support/ledra_schema.h"

namespace {

using Clock = std::chrono::steady_clock;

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

double secondsSince(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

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

    double schemaCopy = 0;
    {
        qor::vcl::DatabaseSchema from;
        from.connection = source.connect(true);
        from.ownsConnection = true;
        LedraDatabaseSchema to;
        to.connection = copy.connect(true);
        to.ownsConnection = true;
        const Clock::time_point start = Clock::now();
        from.readDatabase(from.connection);
        to.readDatabase(to.connection);
        const long long copied = to.copyTables(from, nullptr);
        schemaCopy = secondsSince(start);
        if (countRows(to.connection) != rows || copied != rows + 1) {
            std::fprintf(stderr, "copyTables copied %lld records\n", copied);
            return 1;
        }
    }

    double attachCopy = 0;
    {
        QSqlDatabase db = copy.connect(true);
        {
            QSqlQuery query(db);
            const Clock::time_point start = Clock::now();
            query.prepare(QStringLiteral("ATTACH DATABASE ? AS source"));
            query.addBindValue(QString::fromStdString(folder + "/source.db"));
            if (!query.exec())
                fail("attach", query);
            run(query, "BEGIN");
            run(query, "DELETE FROM ITEM_TREE");
            run(query, "INSERT INTO ITEM_TREE SELECT * FROM source.ITEM_TREE");
            run(query, "COMMIT");
            attachCopy = secondsSince(start);
            run(query, "DETACH DATABASE source");
        }
        if (countRows(db) != rows) {
            std::fprintf(stderr, "INSERT ... SELECT copied %lld rows\n", countRows(db));
            return 1;
        }
        qor::vcl::closeConnection(db);
    }

    std::printf("%d ITEM_TREE rows between two SQLite files\n", rows);
    std::printf("  copyTables:                      %8.3f s\n", schemaCopy);
    std::printf("  INSERT INTO ... SELECT (ATTACH): %8.3f s\n", attachCopy);
    std::printf("  ratio:                           %8.1f\n", schemaCopy / attachCopy);
    std::filesystem::remove_all(folder);
    return 0;
}
