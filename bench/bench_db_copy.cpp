// The database copy against SQLite's own: 200,000 rows of ITEM_TREE copied from one
// SQLite file into another by copyTables (as Backup and Restore do, with the volume
// repair's hooks: both schemas read, every table copied in one transaction), and by
// INSERT INTO ... SELECT over ATTACH in one transaction, in interleaved rounds after a
// warm-up. Before every run, outside the timing, the destination's tables are emptied
// (the rows of the last run counted first) and the side's connections opened, so that
// each side times only its copy into empty tables. Prints the load average, the
// median, minimum and maximum of each side and their ratio.
//
// Two cost references beside them show where the floor lies: the same copy written
// straight on Qt SQL (a forward-only read, the batches of multi-row inserts copyTables
// makes, values bound by name), and INSERT INTO ... SELECT made to decode and encode
// every row (a WHERE clause keeps SQLite from moving the stored records as they are).
//
// With a PostgreSQL cluster (LEDRA_TEST_PGPORT, the user postgres let in over loopback
// without a password), the same rows also go from the SQLite file into a database of
// the cluster made for the run: by copyTables, and by PostgreSQL's COPY from a CSV file
// of the same rows written before the timing (the cluster's server reads the file).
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

// Writes the source's ITEM_TREE rows as CSV, readable by the cluster's server; returns
// the columns in the file's order.
QStringList writeCsv(QSqlDatabase db, const std::string& path)
{
    QSqlQuery query(db);
    query.setForwardOnly(true);
    run(query, "SELECT * FROM ITEM_TREE");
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

// The copy straight on Qt SQL: every column of the source read forward-only, written
// by multi-row inserts of the batches copyTables makes, values bound by name, one
// transaction.
void qtSqlCopy(QSqlDatabase from, QSqlDatabase to)
{
    QSqlQuery rows(from);
    rows.setForwardOnly(true);
    run(rows, "SELECT * FROM ITEM_TREE");
    const int columns = rows.record().count();
    const int batchRows = std::clamp(999 / columns, 1, 200);
    QStringList names;
    for (int i = 0; i < batchRows * columns; ++i)
        names << QStringLiteral(":v%1").arg(i);
    const auto prepare = [&](QSqlQuery& query, int count) {
        QString sql = QStringLiteral("INSERT INTO ITEM_TREE VALUES ");
        for (int i = 0; i < count * columns; ++i)
            sql += (i % columns ? QStringLiteral(",") : i ? QStringLiteral("),(") : QStringLiteral("(")) + names[i];
        if (!query.prepare(sql + QLatin1Char(')')))
            fail("prepare", query);
    };
    QSqlQuery insert(to);
    prepare(insert, batchRows);
    QSqlQuery begin(to);
    run(begin, "BEGIN");
    int bound = 0;
    const auto exec = [&](QSqlQuery& query) {
        if (!query.exec())
            fail("insert", query);
        bound = 0;
    };
    while (rows.next()) {
        for (int i = 0; i < columns; ++i)
            insert.bindValue(names[bound++], rows.value(i));
        if (bound == batchRows * columns)
            exec(insert);
    }
    if (bound > 0) {
        QSqlQuery last(to);
        prepare(last, bound / columns);
        for (int i = 0; i < bound; ++i)
            last.bindValue(names[i], insert.boundValue(names[i]));
        exec(last);
    }
    run(begin, "COMMIT");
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
    QSqlDatabase peerSource; // the Qt SQL copy's
    const auto closeAll = [&] {
        from.reset();
        to.reset();
        for (QSqlDatabase* db : {&peerConnection, &peerSource}) {
            if (db->isValid())
                qor::vcl::closeConnection(*db);
            *db = QSqlDatabase();
        }
    };
    const auto empty = [&](const qor::vcl::DBconnector& target) {
        closeAll();
        QSqlDatabase db = target.connect(true);
        emptyCopy(db, rows);
        qor::vcl::closeConnection(db);
    };
    // copyTables from the SQLite source into the target, as Backup and Restore run it.
    const auto copyTablesInto = [&](const qor::vcl::DBconnector& target) {
        return bench::Side{
            "copyTables", "both schemas read, every table emptied and copied record by record, one transaction",
            [&] {
                from->readDatabase(from->connection);
                to->readDatabase(to->connection);
                const long long copied = to->copyTables(*from, nullptr);
                if (copied != rows + 1) { // and the version row
                    std::fprintf(stderr, "copyTables copied %lld records\n", copied);
                    std::exit(1);
                }
            },
            [&, target] {
                empty(target);
                from = std::make_unique<qor::vcl::DatabaseSchema>();
                from->connection = source.connect(true);
                from->ownsConnection = true;
                to = std::make_unique<LedraDatabaseSchema>();
                to->connection = target.connect(true);
                to->ownsConnection = true;
            }};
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
    const auto insertSelect = [&](const char* statement) {
        QSqlQuery query(peerConnection);
        query.prepare(QStringLiteral("ATTACH DATABASE ? AS source"));
        query.addBindValue(QString::fromStdString(folder + "/source.db"));
        if (!query.exec())
            fail("attach", query);
        run(query, "BEGIN");
        run(query, statement);
        run(query, "COMMIT");
        run(query, "DETACH DATABASE source");
    };
    const auto openCopy = [&] {
        empty(copy);
        peerConnection = copy.connect(true);
    };
    measure(copy,
            {copyTablesInto(copy),
             {"INSERT INTO ... SELECT", "ATTACH, ITEM_TREE copied by one statement, one transaction, DETACH",
              [&] { insertSelect("INSERT INTO ITEM_TREE SELECT * FROM source.ITEM_TREE"); }, openCopy},
             {"Qt SQL copy (reference)", "the source read and the rows inserted as copyTables does, on Qt SQL alone",
              [&] { qtSqlCopy(peerSource, peerConnection); },
              [&] {
                  openCopy();
                  peerSource = source.connect(true);
              }},
             {"row by row (reference)", "INSERT INTO ... SELECT ... WHERE 1: every row decoded and encoded again",
              [&] { insertSelect("INSERT INTO ITEM_TREE SELECT * FROM source.ITEM_TREE WHERE 1"); }, openCopy}},
            std::to_string(rows) + " ITEM_TREE rows between two SQLite files");

    if (port) {
        qor::vcl::DBconnector server;
        server.aliasName = "SERVER";
        // The server reads the file as its own user.
        const std::string csv = folder + "/item_tree.csv";
        QStringList columns;
        {
            QSqlDatabase db = source.connect(true);
            columns = writeCsv(db, csv);
            qor::vcl::closeConnection(db);
        }
        std::filesystem::permissions(folder, std::filesystem::perms::others_exec, std::filesystem::perm_options::add);
        std::filesystem::permissions(csv, std::filesystem::perms::others_read, std::filesystem::perm_options::add);
        const QString copyFrom = QStringLiteral("COPY ITEM_TREE (") + columns.join(QLatin1Char(',')) +
                                 QStringLiteral(") FROM '") + QString::fromStdString(csv) +
                                 QStringLiteral("' WITH (FORMAT csv)");
        measure(server,
                {copyTablesInto(server),
                 {"COPY from CSV", "the same rows from a CSV file by COPY ... FROM, one transaction",
                  [&] {
                      QSqlQuery query(peerConnection);
                      run(query, "BEGIN");
                      if (!query.exec(copyFrom))
                          fail("copy", query);
                      run(query, "COMMIT");
                  },
                  [&] {
                      empty(server);
                      peerConnection = server.connect(true);
                  }}},
                std::to_string(rows) + " ITEM_TREE rows from a SQLite file into PostgreSQL");
        administer(port, "DROP DATABASE IF EXISTS " + serverDatabase + " WITH (FORCE)");
    } else {
        std::printf("LEDRA_TEST_PGPORT not set: SQLite to PostgreSQL not measured\n");
    }
    std::filesystem::remove_all(folder);
    return 0;
}
