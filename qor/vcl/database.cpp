#include "qor/vcl/database.h"

#include <QSqlError>
#include <QString>
#include <QTimeZone>

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>

#include "qor/exceptions.h"
#include "qor/vcl/detail/qt_text.h"
#include "qor/vcl/detail/query.h"
#include "qor/vcl/detail/thread_database.h"
#include "qor/vcl/errors.h"

namespace qor::vcl {

namespace {

// An open database: the name of its connection in Qt's registry and the number of
// this opening, so that a clone of an earlier opening is known as stale.
struct OpenDatabase {
    QString connectionName;
    uint64_t opening = 0;
};

std::mutex registryMutex;
std::atomic<uint64_t> openings{0};
std::atomic<unsigned> clonesMade{0};

std::map<std::string, OpenDatabase>& registry()
{
    static std::map<std::string, OpenDatabase> databases;
    return databases;
}

std::string keyOf(const STRING& databaseName)
{
    return std::string(databaseName.getText(), static_cast<std::size_t>(databaseName.getLength()));
}

// The thread's record of a connection just opened, with a cache of statements on SQLite.
detail::ThreadDatabase recordOf(const QSqlDatabase& connection)
{
    static std::atomic<uint64_t> connectionsMade{0};
    detail::ThreadDatabase made{connection, {}, nullptr, ++connectionsMade};
    if (connection.driverName() == QStringLiteral("QSQLITE"))
        made.statements = std::make_shared<detail::StatementCache>();
    return made;
}

// Its prepared statements go before the connection closes.
void forgetStatements(detail::ThreadDatabase& state)
{
    if (state.statements)
        state.statements->close();
}

struct ThreadRecord {
    detail::ThreadDatabase state;
    uint64_t opening = 0;
    bool clone = false; // a clone is this thread's to close; an opened connection its database's
};

// The guard of a thread's connections: when the thread ends, its clones are closed
// and removed from Qt's registry.
class ThreadConnections {
public:
    ThreadConnections() = default;
    ~ThreadConnections() { releaseClones(); }
    ThreadConnections(const ThreadConnections&) = delete;
    ThreadConnections& operator=(const ThreadConnections&) = delete;

    static void release(ThreadRecord& record)
    {
        forgetStatements(record.state);
        if (record.clone)
            closeConnection(record.state.connection);
    }

    // Closes the thread's clones and forgets them; the connections it opened stay.
    void releaseClones()
    {
        for (auto record = records.begin(); record != records.end();) {
            if (record->second.clone) {
                release(record->second);
                record = records.erase(record);
            } else {
                ++record;
            }
        }
    }

    std::map<std::string, ThreadRecord> records;
};

thread_local ThreadConnections threadConnections;

// The settings every connection gets when it opens.
void prepareSession(const QSqlDatabase& connection)
{
    if (connection.driverName() == QStringLiteral("QSQLITE")) {
        detail::runStatement(connection, QStringLiteral("PRAGMA busy_timeout = %1").arg(sqliteBusyTimeoutMs));
        detail::runStatement(connection, QStringLiteral("PRAGMA journal_mode = WAL"));
        // Savepoint journals in memory: a tree walk's group runs several savepoints for
        // every file inside one transaction, and once a savepoint's journal outgrew its
        // small memory buffer it went to a temporary file for the rest of the group, one
        // write per page. Temporary tables and sorts stay in memory as well.
        detail::runStatement(connection, QStringLiteral("PRAGMA temp_store = MEMORY"));
    } else if (connection.driverName() == QStringLiteral("QPSQL")) {
        // Date-times that reach the server as time stamps with a zone (as Qt binds
        // them) are then moved into the same local time as the client's.
        detail::runQuery(connection, QStringLiteral("SELECT set_config('TimeZone', ?, false)"),
                         {QString::fromUtf8(QTimeZone::systemTimeZoneId())});
    }
}

} // namespace

Database::Database(const STRING& aliasName, const STRING& databaseName) : name(databaseName)
{
    connector.aliasName = aliasName;
}

Database::~Database() { close(); }

bool Database::tryOpen(STRING& failure)
{
    if (opened)
        return true;
    const std::string key = keyOf(name);
    {
        const std::lock_guard<std::mutex> lock(registryMutex);
        if (registry().count(key))
            throw DatabaseError(DatabaseError::nameInUse, name);
    }
    QSqlDatabase made;
    try {
        made = connector.tryConnect(failure);
        if (!made.isValid())
            return false;
        prepareSession(made);
    } catch (const LibraryException& e) {
        failure = e.getMessage();
        closeConnection(made);
        return false;
    }

    uint64_t opening = 0;
    {
        const std::lock_guard<std::mutex> lock(registryMutex);
        if (registry().count(key)) {
            closeConnection(made);
            throw DatabaseError(DatabaseError::nameInUse, name);
        }
        opening = ++openings;
        registry()[key] = OpenDatabase{made.connectionName(), opening};
    }
    auto& records = threadConnections.records;
    if (auto old = records.find(key); old != records.end()) {
        ThreadConnections::release(old->second);
        records.erase(old);
    }
    records[key] = ThreadRecord{recordOf(made), opening, false};
    connection = made;
    opened = true;
    return true;
}

void Database::open()
{
    STRING failure;
    if (!tryOpen(failure))
        throw DatabaseError(DatabaseError::openFailed, connector.aliasName, failure);
}

void Database::close()
{
    if (!opened)
        return;
    const std::string key = keyOf(name);
    {
        const std::lock_guard<std::mutex> lock(registryMutex);
        registry().erase(key);
    }
    auto& records = threadConnections.records;
    if (auto mine = records.find(key); mine != records.end() && !mine->second.clone) {
        forgetStatements(mine->second.state);
        records.erase(mine);
    }
    closeConnection(connection);
    opened = false;
}

namespace detail {

ThreadDatabase& threadDatabase(const STRING& databaseName)
{
    const std::string key = keyOf(databaseName);
    auto& records = threadConnections.records;
    std::unique_lock<std::mutex> lock(registryMutex);
    const auto entry = registry().find(key);
    auto record = records.find(key);
    if (record != records.end()) {
        if (entry != registry().end() && record->second.opening == entry->second.opening)
            return record->second.state;
        // The database was closed, or closed and opened again, since.
        ThreadConnections::release(record->second);
        records.erase(record);
    }
    if (entry == registry().end())
        throw DatabaseError(DatabaseError::notOpen, databaseName);

    // Cloned while the registry is locked: the original cannot close meanwhile.
    const QString cloneName = entry->second.connectionName + QLatin1Char('@') + QString::number(++clonesMade);
    QSqlDatabase clone = QSqlDatabase::cloneDatabase(entry->second.connectionName, cloneName);
    const uint64_t opening = entry->second.opening;
    lock.unlock();

    if (!clone.open()) {
        const STRING failure = fromQString(clone.lastError().text());
        closeConnection(clone);
        throw DatabaseError(DatabaseError::openFailed, databaseName, failure);
    }
    try {
        prepareSession(clone);
    } catch (...) {
        closeConnection(clone);
        throw;
    }
    ThreadRecord& made = records[key];
    made = ThreadRecord{recordOf(clone), opening, true};
    return made.state;
}

} // namespace detail

QSqlDatabase threadConnection(const STRING& databaseName) { return detail::threadDatabase(databaseName).connection; }

WorkerConnectionGuard::~WorkerConnectionGuard() { threadConnections.releaseClones(); }

} // namespace qor::vcl
