// The database copy against the engines' own bulk paths: 200,000 rows of ITEM_TREE
// and 200,000 file versions (I_FILE_VERS) copied by copyTables as Backup, Restore and
// Upgrade run it (with the volume repair's hooks: both schemas read, every table copied
// in one transaction), in interleaved rounds after a warm-up:
//   - from one SQLite file into another, against INSERT INTO ... SELECT over ATTACH in
//     one transaction;
//   - with a PostgreSQL cluster (LEDRA_TEST_PGPORT, the user postgres let in over
//     loopback without a password), from the SQLite file into a database of the
//     cluster made for the run, against PostgreSQL's COPY from CSV files of the same
//     rows written before the timing (the cluster's server reads the files); and from
//     that database into a SQLite file, against the same INSERT INTO ... SELECT.
// Before every run, outside the timing, the destination's tables are emptied (the rows
// of the last run counted first) and the side's connections opened, so that each side
// times only its copy into empty tables. Prints the load average, the median, minimum
// and maximum of each side and their ratio.
//
// Two cost references beside the SQLite copy show where it came from and where the
// floor lies: copyTables through Qt SQL alone (DatasetAccess::qtSql, the copy's values
// as QVariants, batches of multi-row inserts), and INSERT INTO ... SELECT made to
// decode and encode every row (a WHERE clause keeps SQLite from moving the stored
// records as they are).
//
// Usage: bench_db_copy [rows]

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QStringList>
#include <QString>
#include <QVariant>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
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
    // A version per item, sizes beyond 32 bits.
    if (!query.prepare(QStringLiteral(
            "INSERT INTO I_FILE_VERS (ID, FILE_ID, VERSION, MIME_TYPE, FILENAME, FILESIZE, CREATEDBY, CREATEDDATE, "
            "MODIFIEDDATE, FILECREATEDDATE, FILEMODIFIEDDATE, LOCKED, STORAGE_ID, DESCRIPTION) VALUES (?, ?, 1, "
            "'text/plain', ?, ?, 1, '2024-05-01T08:00:00.000', '2024-05-02T09:30:00.000', '1969-07-20T20:17:40.000', "
            "'2040-02-29T23:59:59.999', 0, 1, ?)")))
        fail("prepare", query);
    for (int id = 1; id <= rows; ++id) {
        query.addBindValue(id);
        query.addBindValue(id);
        query.addBindValue(QStringLiteral("file %1.txt").arg(id));
        query.addBindValue(qlonglong{id} * 5000000011LL);
        query.addBindValue(QStringLiteral("Version 1 of file %1").arg(id));
        if (!query.exec())
            fail("insert", query);
    }
    db.commit();
}

// The tables the bench fills and copies.
const char* const copiedTables[] = {"ITEM_TREE", "I_FILE_VERS"};

// The rows of each filled table (the same count in both when a copy is whole), or -1.
long long countRows(const QSqlDatabase& db)
{
    QSqlQuery query(db);
    run(query, "SELECT (SELECT COUNT(*) FROM ITEM_TREE), (SELECT COUNT(*) FROM I_FILE_VERS)");
    query.next();
    const long long items = query.value(0).toLongLong();
    return items == query.value(1).toLongLong() ? items : -1;
}

// Empties every table of the database, after checking that the copy before (if any)
// left all the rows. PostgreSQL's tables go in one TRUNCATE, which the foreign keys
// between them allow.
void emptyCopy(QSqlDatabase db, int rows)
{
    if (const long long found = countRows(db); found != 0 && found != rows) {
        std::fprintf(stderr, "the copy holds %lld of %d rows\n", found, rows);
        std::exit(1);
    }
    QSqlQuery query(db);
    const bool postgres = db.driverName() == QStringLiteral("QPSQL");
    run(query, postgres ? "SELECT tablename FROM pg_tables WHERE schemaname = 'public'"
                        : "SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite_%'");
    QStringList tables;
    while (query.next())
        tables << QStringLiteral("\"%1\"").arg(query.value(0).toString());
    if (postgres) {
        if (!tables.isEmpty() && !query.exec(QStringLiteral("TRUNCATE ") + tables.join(QLatin1Char(','))))
            fail("truncate", query);
        return;
    }
    run(query, "BEGIN");
    for (const QString& table : tables)
        if (!query.exec(QStringLiteral("DELETE FROM ") + table))
            fail("delete", query);
    run(query, "COMMIT");
}

// The port of the PostgreSQL cluster, or null.
const char* postgresPort()
{
    const char* port = std::getenv("LEDRA_TEST_PGPORT");
    return port && port[0] ? port : nullptr;
}

// Runs a statement on the cluster's database postgres: the run's database made and dropped.
void administer(const char* port, const std::string& statement)
{
    const QString name = QStringLiteral("bench-db-copy-admin");
    {
        QSqlDatabase admin = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), name);
        admin.setHostName(QStringLiteral("127.0.0.1"));
        admin.setPort(std::atoi(port));
        admin.setUserName(QStringLiteral("postgres"));
        admin.setDatabaseName(QStringLiteral("postgres"));
        if (!admin.open()) {
            std::fprintf(stderr, "cannot reach the cluster: %s\n", admin.lastError().text().toUtf8().constData());
            std::exit(1);
        }
        QSqlQuery query(admin);
        if (!query.exec(QString::fromStdString(statement)))
            fail(statement.c_str(), query);
        query.clear();
        admin.close();
    }
    QSqlDatabase::removeDatabase(name);
}

// One field of CSV: NULL as nothing, a text quoted (and so an empty text as ""),
// numbers as SQLite gives them.
std::string csvField(const QVariant& value)
{
    if (value.isNull())
        return {};
    if (value.typeId() != QMetaType::QString)
        return value.toString().toStdString();
    std::string text = "\"";
    for (const char c : value.toString().toStdString()) {
        if (c == '"')
            text += '"';
        text += c;
    }
    return text + '"';
}

// Writes the rows of the source's table as CSV, readable by the cluster's server;
// returns the columns in the file's order.
QStringList writeCsv(QSqlDatabase db, const char* table, const std::string& path)
{
    QSqlQuery query(db);
    query.setForwardOnly(true);
    if (!query.exec(QStringLiteral("SELECT * FROM ") + QString::fromLatin1(table)))
        fail(table, query);
    QStringList columns;
    for (int i = 0; i < query.record().count(); ++i)
        columns << query.record().fieldName(i);
    std::ofstream out(path);
    while (query.next()) {
        for (int i = 0; i < columns.size(); ++i)
            out << (i > 0 ? "," : "") << csvField(query.value(i));
        out << '\n';
    }
    return columns;
}

} // namespace

int main(int argc, char** argv)
{
    const int rows = argc > 1 ? std::atoi(argv[1]) : 200000;
    const char* port = postgresPort();
    const std::string serverDatabase = "bench_db_copy_" + std::to_string(::getpid());
    std::string aliases = "[SOURCE]\ndriver=QSQLITE\ndatabase=%s/source.db\n[COPY]\ndriver=QSQLITE\ndatabase=%s/copy.db\n";
    if (port)
        aliases += "[SERVER]\ndriver=QPSQL\ndatabase=" + serverDatabase + "\nhost=127.0.0.1\nport=" + port +
                   "\nuser=postgres\n";
    const std::string folder = bench::runFolder("bench-db-copy", aliases);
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

    if (port) {
        administer(port, "CREATE DATABASE " + serverDatabase);
        qor::vcl::DBconnector server;
        server.aliasName = "SERVER";
        qor::vcl::DatabaseSchema serverTables;
        qor_test::readLedraSchema(serverTables);
        serverTables.createSchema(server, qor::vcl::sqlDialectPostgres);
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
    const auto empty = [&](const qor::vcl::DBconnector& target) {
        closeAll();
        QSqlDatabase db = target.connect(true);
        emptyCopy(db, rows);
        qor::vcl::closeConnection(db);
    };
    // copyTables from the source into the target, as Backup, Restore and Upgrade run it.
    const auto copyTablesBetween = [&](const qor::vcl::DBconnector& origin, const qor::vcl::DBconnector& target,
                                       qor::vcl::DatasetAccess access, const char* name, const char* does) {
        return bench::Side{
            name, does,
            [&] {
                from->readDatabase(from->connection);
                to->readDatabase(to->connection);
                const long long copied = to->copyTables(*from, nullptr);
                if (copied != 2LL * rows + 1) { // and the version row
                    std::fprintf(stderr, "copyTables copied %lld records\n", copied);
                    std::exit(1);
                }
            },
            [&, origin, target, access] {
                empty(target);
                from = std::make_unique<qor::vcl::DatabaseSchema>();
                from->connection = origin.connect(true);
                from->ownsConnection = true;
                from->datasetAccess = access;
                to = std::make_unique<LedraDatabaseSchema>();
                to->connection = target.connect(true);
                to->ownsConnection = true;
                to->datasetAccess = access;
            }};
    };
    const auto copyTablesInto = [&](const qor::vcl::DBconnector& origin, const qor::vcl::DBconnector& target) {
        return copyTablesBetween(origin, target, qor::vcl::DatasetAccess::engine, "copyTables",
                                 "both schemas read, every table emptied and copied (between two SQLite files moved "
                                 "by SQLite where nothing needs converting), one transaction");
    };
    // Runs the sides and checks that the last run left every row in the target.
    const auto measure = [&](const qor::vcl::DBconnector& target, const std::vector<bench::Side>& sides,
                             const std::string& title) {
        const std::vector<bench::Stats> stats = bench::compare(sides);
        closeAll();
        QSqlDatabase db = target.connect(true);
        const long long copied = countRows(db);
        qor::vcl::closeConnection(db);
        if (copied != rows) {
            std::fprintf(stderr, "the last copy holds %lld rows\n", copied);
            std::exit(1);
        }
        bench::printComparison(title.c_str(), sides, stats);
    };

    bench::printLoadAverage();
    std::printf("before every run, outside the timing: the destination's tables emptied, the side's connections "
                "opened\n");
    const auto insertSelect = [&](const char* condition) {
        QSqlQuery query(peerConnection);
        query.prepare(QStringLiteral("ATTACH DATABASE ? AS source"));
        query.addBindValue(QString::fromStdString(folder + "/source.db"));
        if (!query.exec())
            fail("attach", query);
        run(query, "BEGIN");
        for (const char* table : copiedTables)
            if (!query.exec(QStringLiteral("INSERT INTO %1 SELECT * FROM source.%1").arg(QString::fromLatin1(table)) +
                            QString::fromLatin1(condition)))
                fail(table, query);
        run(query, "COMMIT");
        run(query, "DETACH DATABASE source");
    };
    const auto openCopy = [&] {
        empty(copy);
        peerConnection = copy.connect(true);
    };
    const bench::Side insertSelectSide{"INSERT INTO ... SELECT",
                                       "ATTACH, each table copied by one statement, one transaction, DETACH",
                                       [&] { insertSelect(""); }, openCopy};
    const std::string what = std::to_string(rows) + " ITEM_TREE rows and " + std::to_string(rows) + " I_FILE_VERS rows";
    measure(copy,
            {copyTablesInto(source, copy), insertSelectSide,
             copyTablesBetween(source, copy, qor::vcl::DatasetAccess::qtSql, "copyTables on Qt SQL (reference)",
                               "the same copy with every value through Qt SQL's QVariants, as it was written before"),
             {"row by row (reference)", "INSERT INTO ... SELECT ... WHERE 1: every row decoded and encoded again",
              [&] { insertSelect(" WHERE 1"); }, openCopy}},
            what + " between two SQLite files");

    if (port) {
        qor::vcl::DBconnector server;
        server.aliasName = "SERVER";
        // The server reads the files as its own user.
        std::vector<QString> copyFrom;
        {
            QSqlDatabase db = source.connect(true);
            for (const char* table : copiedTables) {
                const std::string csv = folder + "/" + table + ".csv";
                const QStringList columns = writeCsv(db, table, csv);
                std::filesystem::permissions(csv, std::filesystem::perms::others_read, std::filesystem::perm_options::add);
                copyFrom.push_back(QStringLiteral("COPY ") + QString::fromLatin1(table) + QStringLiteral(" (") +
                                   columns.join(QLatin1Char(',')) + QStringLiteral(") FROM '") +
                                   QString::fromStdString(csv) + QStringLiteral("' WITH (FORMAT csv)"));
            }
            qor::vcl::closeConnection(db);
        }
        std::filesystem::permissions(folder, std::filesystem::perms::others_exec, std::filesystem::perm_options::add);
        measure(server,
                {copyTablesInto(source, server),
                 {"COPY from CSV", "the same rows from CSV files by COPY ... FROM, one transaction",
                  [&] {
                      QSqlQuery query(peerConnection);
                      run(query, "BEGIN");
                      for (const QString& statement : copyFrom)
                          if (!query.exec(statement))
                              fail("copy", query);
                      run(query, "COMMIT");
                  },
                  [&] {
                      empty(server);
                      peerConnection = server.connect(true);
                  }}},
                what + " from a SQLite file into PostgreSQL");

        // The server's database as a copy leaves it, the version row with it.
        const bench::Side fill = copyTablesInto(source, server);
        fill.prepare();
        fill.run();
        measure(copy, {copyTablesInto(server, copy), insertSelectSide},
                what + " from PostgreSQL into a SQLite file, against the copy between two SQLite files");
        closeAll();
        administer(port, "DROP DATABASE IF EXISTS " + serverDatabase + " WITH (FORCE)");
    } else {
        std::printf("LEDRA_TEST_PGPORT not set: the copies into and out of PostgreSQL not measured\n");
    }
    std::filesystem::remove_all(folder);
    return 0;
}
