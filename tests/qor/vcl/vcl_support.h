#pragma once
// Helpers of the database layer's tests: schema records built in one line, tables
// as text for readable comparisons, an alias file in a private environment, and
// the private PostgreSQL cluster that tools/test.sh names in LEDRA_TEST_PGPORT.

#include <gtest/gtest.h>

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QString>

#include <cstdlib>
#include <initializer_list>
#include <sstream>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

#include "tests/qor/support.h"
#include "qor/vcl/database_schema.h"
#include "qor/vcl/db_connector.h"
#include "qor/vcl/table_schema.h"

namespace qor_test {

using qor::STRING;
using qor::vcl::DatabaseSchema;
using qor::vcl::FieldDesc;
using qor::vcl::IndexDesc;
using qor::vcl::ReferenceDesc;
using qor::vcl::TableSchema;
using qor::vcl::ValidityDesc;

// ---- Records ---------------------------------------------------------------------------

inline FieldDesc field(uint16_t number, const char* name, uint16_t type, uint16_t subType = 0, uint16_t unit1 = 0,
                       uint16_t unit2 = 0)
{
    return FieldDesc{number, name, type, subType, unit1, unit2};
}

struct IndexFlags {
    bool primary = false;
    bool unique = false;
    bool descending = false;
};
constexpr IndexFlags primaryKey{true, true, false};
constexpr IndexFlags uniqueKey{false, true, false};
constexpr IndexFlags plainKey{false, false, false};
constexpr IndexFlags descendingKey{false, false, true};

inline IndexDesc indexDesc(const char* name, IndexFlags flags, std::initializer_list<uint16_t> keys, bool maintained = true)
{
    IndexDesc result;
    result.name = name;
    result.primary = flags.primary;
    result.unique = flags.unique;
    result.descending = flags.descending;
    result.maintained = maintained;
    for (uint16_t key : keys)
        result.keyFields[result.keyCount++] = key;
    return result;
}

inline ValidityDesc required(uint16_t number) { return ValidityDesc{number, true}; }

inline ReferenceDesc reference(const char* name, int type, const char* table,
                               std::initializer_list<std::pair<uint16_t, uint16_t>> pairs)
{
    ReferenceDesc result;
    result.name = name;
    result.type = type;
    result.referencedTable = table;
    for (const auto& pair : pairs) {
        result.thisFields[result.pairCount] = pair.first;
        result.otherFields[result.pairCount] = pair.second;
        ++result.pairCount;
    }
    return result;
}

template <class T>
void append(qor::Array<T>& array, std::initializer_list<T> records)
{
    for (const T& record : records)
        array.elementAt(array.size()) = record;
}

inline void fillTable(TableSchema& table, std::initializer_list<FieldDesc> fields, std::initializer_list<IndexDesc> indexes,
                      std::initializer_list<ValidityDesc> checks, std::initializer_list<ReferenceDesc> references)
{
    append(table.fields, fields);
    append(table.indexes, indexes);
    append(table.validityChecks, checks);
    append(table.references, references);
}

// ---- Tables as text ----------------------------------------------------------------------

inline std::string keyList(uint16_t count, const std::array<uint16_t, qor::vcl::maxKeyFields>& keys)
{
    std::string text;
    for (uint16_t k = 0; k < count; ++k)
        text += (k ? "," : "") + std::to_string(keys[k]);
    return text;
}

// One line per record, every member shown.
inline std::string describe(const TableSchema& table)
{
    std::ostringstream out;
    out << "TABLE " << table.name.getText() << " type=" << table.tableType.getText() << "\n";
    for (uint32_t i = 0; i < table.fields.size(); ++i) {
        const FieldDesc& f = table.fields[i];
        out << "  FIELD " << f.fieldNumber << " " << f.name.getText() << " type=" << f.type << " sub=" << f.subType
            << " unit1=" << f.unit1 << " unit2=" << f.unit2 << "\n";
    }
    for (uint32_t i = 0; i < table.indexes.size(); ++i) {
        const IndexDesc& x = table.indexes[i];
        out << "  INDEX '" << x.name.getText() << "' primary=" << x.primary << " unique=" << x.unique
            << " desc=" << x.descending << " maintained=" << x.maintained << " keys=" << keyList(x.keyCount, x.keyFields)
            << "\n";
    }
    for (uint32_t i = 0; i < table.validityChecks.size(); ++i)
        out << "  VALIDITY " << table.validityChecks[i].fieldNumber << " required=" << table.validityChecks[i].required
            << "\n";
    for (uint32_t i = 0; i < table.references.size(); ++i) {
        const ReferenceDesc& r = table.references[i];
        out << "  REFERENCES '" << r.name.getText() << "' type=" << r.type << " table=" << r.referencedTable.getText()
            << " this=" << keyList(r.pairCount, r.thisFields) << " other=" << keyList(r.pairCount, r.otherFields) << "\n";
    }
    return out.str();
}

inline std::string describe(const DatabaseSchema& schema)
{
    std::string text;
    for (uint32_t i = 0; i < schema.tables.size(); ++i)
        text += describe(schema.tables[i]);
    return text;
}

// ---- A private environment for aliases ------------------------------------------------

// Sets an environment variable for the test's lifetime.
class ScopedEnvironment {
public:
    ScopedEnvironment(const char* name, const std::string& value) : name(name)
    {
        const char* old = std::getenv(name);
        hadValue = old != nullptr;
        if (old)
            oldValue = old;
        ::setenv(name, value.c_str(), 1);
    }
    ~ScopedEnvironment()
    {
        if (hadValue)
            ::setenv(name, oldValue.c_str(), 1);
        else
            ::unsetenv(name);
    }
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

private:
    const char* name;
    bool hadValue = false;
    std::string oldValue;
};

// A temporary folder as the user's configuration and data folders, so the alias
// file and the default database are the test's own.
class AliasEnvironment {
public:
    AliasEnvironment()
        : config(folder / "config"), data(folder / "data"), configHome("XDG_CONFIG_HOME", config),
          dataHome("XDG_DATA_HOME", data)
    {
    }

    std::string aliasFile() const { return config + "/qor/aliases.conf"; }

    // Writes the alias file with the given text.
    void writeAliases(const std::string& text) const
    {
        std::filesystem::create_directories(config + "/qor");
        writeBytes(aliasFile(), text);
    }

    TempFolder folder;
    std::string config;
    std::string data;

private:
    ScopedEnvironment configHome;
    ScopedEnvironment dataHome;
};

// ---- Databases ------------------------------------------------------------------------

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

// A fresh database on the private cluster, dropped at the end of the test. The
// cluster lets the superuser postgres in over loopback without a password.
class PostgresDatabase {
public:
    PostgresDatabase() : name("ledra_test_" + std::to_string(::getpid()) + "_" + std::to_string(++made))
    {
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
        const QString connectionName = QStringLiteral("ledra-test-admin");
        {
            QSqlDatabase admin = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), connectionName);
            admin.setHostName(QStringLiteral("127.0.0.1"));
            admin.setPort(std::atoi(postgresPort()));
            admin.setUserName(QStringLiteral("postgres"));
            admin.setDatabaseName(QStringLiteral("postgres"));
            if (!admin.open())
                ADD_FAILURE() << "cannot reach the PostgreSQL cluster: " << admin.lastError().text().toStdString();
            else
                execute(admin, {statement.c_str()});
            admin.close();
        }
        QSqlDatabase::removeDatabase(connectionName);
    }

    static inline int made = 0;
};

} // namespace qor_test
