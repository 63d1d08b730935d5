#pragma once
// The databases of the tests: a private environment for the alias file and the
// scripts, open connections closed at the end of a test, the private PostgreSQL
// cluster that tools/test.sh names in LEDRA_TEST_PGPORT, and fresh repository
// databases made through createSchema under aliases of a temporary alias file, the
// repository's own from Source/ledraDb/LEDRA.XML (tests/support/ledra_schema.h).

#include <gtest/gtest.h>

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QString>

#include <arpa/inet.h>
#include <cstdlib>
#include <filesystem>
#include <initializer_list>
#include <memory>
#include <netinet/in.h>
#include <stdexcept>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

#include "qor/vcl/database_schema.h"
#include "qor/vcl/db_connector.h"
#include "qor/vcl/sql_dialect.h"
#include "tests/qor/support.h"
#include "tests/support/environment.h"
#include "tests/support/ledra_repository.h"
#include "tests/support/ledra_schema.h"

namespace qor_test {

// ---- A private environment ----------------------------------------------------------

// A temporary folder as the user's configuration, data and runtime folders, so the
// alias file, the default database and the scripts are the test's own.
class AliasEnvironment {
public:
    AliasEnvironment()
        : config(folder / "config"), data(folder / "data"), runtime(folder / "runtime"), configHome("XDG_CONFIG_HOME", config),
          dataHome("XDG_DATA_HOME", data), runtimeHome("XDG_RUNTIME_DIR", runtime)
    {
        ::mkdir(runtime.c_str(), 0700);
    }

    std::string aliasFile() const { return config + "/qor/aliases.conf"; }
    // Where the scripts of the SQL generation go.
    std::string scriptFolder() const { return runtime + "/ledra"; }

    // Writes the alias file with the given text.
    void writeAliases(const std::string& text) const
    {
        std::filesystem::create_directories(config + "/qor");
        writeBytes(aliasFile(), text);
    }

    TempFolder folder;
    std::string config;
    std::string data;
    std::string runtime;

private:
    ScopedEnvironment configHome;
    ScopedEnvironment dataHome;
    ScopedEnvironment runtimeHome;
};

// ---- Databases ----------------------------------------------------------------------

enum class Engine { sqlite, postgres };

inline const char* nameOf(Engine engine) { return engine == Engine::sqlite ? "SQLite" : "PostgreSQL"; }

inline std::string engineName(const ::testing::TestParamInfo<Engine>& info) { return nameOf(info.param); }

// Test listings show the engine's name instead of the bytes of the value.
inline void PrintTo(Engine engine, std::ostream* out) { *out << nameOf(engine); }

// Runs each statement; the test fails on the first that does not run.
inline void execute(const QSqlDatabase& connection, std::initializer_list<const char*> statements)
{
    QSqlQuery query(connection);
    for (const char* statement : statements)
        ASSERT_TRUE(query.exec(QString::fromUtf8(statement))) << statement << ": " << query.lastError().text().toStdString();
}

// An open connection, closed and removed at the end of the test.
class Connection {
public:
    explicit Connection(QSqlDatabase opened) : db(std::move(opened)) {}
    ~Connection() { qor::vcl::closeConnection(db); }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    QSqlDatabase db;
};

// The repository's tables made in the database of the alias LEDRA (its alias file
// written before, the engine's driver named by its Qt name), with the storage folder,
// made here, recorded as its external storage. Returns the open connection.
inline std::unique_ptr<Connection> makeLedraRepository(const char* driver, const std::string& storage)
{
    std::filesystem::create_directories(storage);
    qor::vcl::DBconnector connector;
    connector.aliasName = "LEDRA";
    createLedraRepository(connector, qor::vcl::getSqlDialect(driver));
    auto opened = std::make_unique<Connection>(connector.connect(false));
    QSqlQuery insert(opened->db);
    insert.prepare(QStringLiteral("insert into config ( entry_name, string_value ) values ( 'externalStorage', ? )"));
    insert.addBindValue(QString::fromStdString(storage));
    EXPECT_TRUE(insert.exec()) << insert.lastError().text().toStdString();
    return opened;
}

// A loopback port that the system just handed out and nobody listens on now: for a
// server of the test's own, or for one that cannot be reached.
inline int unusedLoopbackPort()
{
    const int probe = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ::bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::getsockname(probe, reinterpret_cast<sockaddr*>(&address), &length);
    ::close(probe);
    return ntohs(address.sin_port);
}

// The port of the private PostgreSQL cluster, or null when none runs.
inline const char* postgresPort()
{
    const char* port = std::getenv("LEDRA_TEST_PGPORT");
    return port && port[0] ? port : nullptr;
}

#define SKIP_WITHOUT_POSTGRES()                                                                  \
    do {                                                                                         \
        if (!qor_test::postgresPort())                                                           \
            GTEST_SKIP() << "LEDRA_TEST_PGPORT is not set: no PostgreSQL cluster to test on "    \
                            "(tools/test.sh starts one)";                                        \
    } while (0)

// Runs work on a connection, under the name given, of the cluster's superuser to its
// database "postgres", and removes the connection afterwards. A cluster that cannot be
// reached fails the test; work does not run then.
template <class Work>
void asClusterAdministrator(const QString& connectionName, Work work)
{
    {
        QSqlDatabase admin = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), connectionName);
        admin.setHostName(QStringLiteral("127.0.0.1"));
        admin.setPort(std::atoi(postgresPort()));
        admin.setUserName(QStringLiteral("postgres"));
        admin.setDatabaseName(QStringLiteral("postgres"));
        if (!admin.open())
            ADD_FAILURE() << "cannot reach the PostgreSQL cluster: " << admin.lastError().text().toStdString();
        else
            work(admin);
        admin.close();
    }
    QSqlDatabase::removeDatabase(connectionName);
}

// A fresh database on the private cluster, dropped at the end of the test. The
// cluster lets the superuser postgres in over loopback without a password.
class PostgresDatabase {
public:
    PostgresDatabase() : name("ledra_test_" + std::to_string(::getpid()) + "_" + std::to_string(++made))
    {
        if (!postgresPort())
            throw std::runtime_error("no PostgreSQL cluster: LEDRA_TEST_PGPORT is not set");
        administer("CREATE DATABASE " + name);
    }
    ~PostgresDatabase() { administer("DROP DATABASE IF EXISTS " + name + " WITH (FORCE)"); }
    PostgresDatabase(const PostgresDatabase&) = delete;
    PostgresDatabase& operator=(const PostgresDatabase&) = delete;

    // An alias file group for the database.
    std::string aliasGroup(const std::string& alias) const
    {
        return "[" + alias + "]\ndriver=QPSQL\ndatabase=" + name + "\nhost=127.0.0.1\nport=" + postgresPort() +
               "\nuser=postgres\n";
    }

    std::string name; // digits and letters of our own: safe as an identifier

private:
    static void administer(const std::string& statement)
    {
        asClusterAdministrator(QStringLiteral("ledra-test-admin"),
                               [&](QSqlDatabase& admin) { execute(admin, {statement.c_str()}); });
    }

    static inline int made = 0;
};

// The test's own databases, each under an alias of the private environment's alias
// file: a SQLite file in the test's folder or a new database of the private cluster
// (a test on PostgreSQL calls SKIP_WITHOUT_POSTGRES first).
class TestDatabases {
public:
    // A new, empty database under the alias.
    qor::vcl::DBconnector add(const std::string& alias, Engine engine)
    {
        if (engine == Engine::postgres) {
            postgres.push_back(std::make_unique<PostgresDatabase>());
            groups += postgres.back()->aliasGroup(alias);
        } else {
            groups += "[" + alias + "]\ndriver=QSQLITE\ndatabase=" + environment.folder / (alias + ".db") + "\n";
        }
        environment.writeAliases(groups);
        qor::vcl::DBconnector connector;
        connector.aliasName = alias.c_str();
        return connector;
    }

    // A fresh repository database: a new database under the alias with the schema
    // created in it by createSchema in the engine's dialect. The schema keeps the
    // connection it made for that.
    qor::vcl::DBconnector addRepository(const std::string& alias, Engine engine, qor::vcl::DatabaseSchema& schema)
    {
        qor::vcl::DBconnector connector = add(alias, engine);
        schema.createSchema(connector, dialectOf(engine));
        return connector;
    }

    // A fresh database under the alias with the repository's tables: the schema is
    // filled from Source/ledraDb/LEDRA.XML (readLedraSchema) and created there as
    // addRepository does.
    qor::vcl::DBconnector addLedraRepository(const std::string& alias, Engine engine, qor::vcl::DatabaseSchema& schema)
    {
        readLedraSchema(schema);
        return addRepository(alias, engine, schema);
    }

    // The same when the test needs no schema object of its own.
    qor::vcl::DBconnector addLedraRepository(const std::string& alias, Engine engine)
    {
        qor::vcl::DBconnector connector = add(alias, engine);
        createLedraRepository(connector, dialectOf(engine));
        return connector;
    }

    static uint8_t dialectOf(Engine engine)
    {
        return qor::vcl::getSqlDialect(engine == Engine::postgres ? "QPSQL" : "QSQLITE");
    }

    AliasEnvironment environment;

private:
    std::string groups;
    std::vector<std::unique_ptr<PostgresDatabase>> postgres;
};

} // namespace qor_test
