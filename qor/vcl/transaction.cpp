#include "qor/vcl/transaction.h"

#include <QSqlError>
#include <QString>

#include <chrono>
#include <exception>
#include <memory>
#include <string>
#include <thread>
#include <utility>

#include "qor/vcl/detail/qt_text.h"
#include "qor/vcl/detail/query.h"
#include "qor/vcl/detail/thread_database.h"
#include "qor/vcl/errors.h"

namespace qor::vcl {

namespace {

std::string savepointName(std::size_t level) { return "ledra_savepoint_" + std::to_string(level); }

// Runs a statement of the scopes (a savepoint's, BEGIN IMMEDIATE). On SQLite each text
// is prepared once per connection and kept with the thread's other statements: a walk
// takes several savepoints for every file. Other engines run the text unprepared
// (PostgreSQL prepares no transaction control).
void runScopeStatement(detail::ThreadDatabase& database, const std::string& sql)
{
    if (!database.statements) {
        detail::runStatement(database.connection, QString::fromStdString(sql));
        return;
    }
    std::unique_ptr<QSqlQuery> statement = database.statements->take(sql);
    if (!statement) {
        statement = std::make_unique<QSqlQuery>(database.connection);
        if (!statement->prepare(QString::fromStdString(sql)))
            detail::throwQueryFailed(database.connection, detail::fromQString(database.connection.connectionName()),
                                     statement->lastError());
    }
    if (!statement->exec())
        detail::throwQueryFailed(database.connection, detail::fromQString(database.connection.connectionName()),
                                 statement->lastError());
    database.statements->give(sql, std::move(statement));
}

bool onSqlite(const QSqlDatabase& connection) { return connection.driverName() == QStringLiteral("QSQLITE"); }

void runCommitActions(detail::TransactionLevel& done)
{
    std::exception_ptr first;
    for (auto& action : done.afterCommit) {
        try {
            action();
        } catch (...) {
            if (!first)
                first = std::current_exception();
        }
    }
    if (first)
        std::rethrow_exception(first);
}

void runRollbackActions(detail::TransactionLevel& undone)
{
    for (auto action = undone.afterRollback.rbegin(); action != undone.afterRollback.rend(); ++action) {
        try {
            (*action)();
        } catch (...) {
            // The work is undone already; an action that fails cannot change that.
        }
    }
}

template <class T>
void appendAll(std::vector<T>& to, std::vector<T>& from)
{
    for (T& item : from)
        to.push_back(std::move(item));
}

} // namespace

Transaction::Transaction(const STRING& databaseName) : databaseName(databaseName)
{
    detail::ThreadDatabase& database = detail::threadDatabase(databaseName);
    level = database.levels.size();
    if (level > 0) {
        runScopeStatement(database, "SAVEPOINT " + savepointName(level));
    } else if (onSqlite(database.connection)) {
        runScopeStatement(database, "BEGIN IMMEDIATE");
    } else if (!database.connection.transaction()) {
        detail::throwQueryFailed(database.connection, databaseName, database.connection.lastError());
    }
    database.levels.emplace_back();
}

Transaction::~Transaction()
{
    if (!active)
        return;
    try {
        finish(false);
    } catch (...) {
        // Leaving the scope must not fail; the server drops the transaction with the
        // connection at the latest.
    }
}

void Transaction::commit() { finish(true); }

void Transaction::rollback() { finish(false); }

void Transaction::afterCommit(std::function<void()> action)
{
    detail::threadDatabase(databaseName).levels.at(level).afterCommit.push_back(std::move(action));
}

void Transaction::afterRollback(std::function<void()> action)
{
    detail::threadDatabase(databaseName).levels.at(level).afterRollback.push_back(std::move(action));
}

void Transaction::finish(bool committing)
{
    if (!active)
        return;
    detail::ThreadDatabase& database = detail::threadDatabase(databaseName);
    if (database.levels.size() != level + 1)
        throw DatabaseError(DatabaseError::transactionOrder, databaseName);
    active = false;
    detail::TransactionLevel mine = std::move(database.levels.back());
    database.levels.pop_back();
    QSqlDatabase& connection = database.connection;

    if (level == 0) {
        if (committing && connection.commit()) {
            runCommitActions(mine);
            return;
        }
        const QSqlError failure = connection.lastError();
        connection.rollback();
        runRollbackActions(mine);
        if (committing)
            detail::throwQueryFailed(connection, databaseName, failure);
        return;
    }

    const std::string savepoint = savepointName(level);
    if (committing) {
        try {
            runScopeStatement(database, "RELEASE SAVEPOINT " + savepoint);
            detail::TransactionLevel& outer = database.levels.back();
            appendAll(outer.afterCommit, mine.afterCommit);
            appendAll(outer.afterRollback, mine.afterRollback);
            // A lock taken in a savepoint that is released belongs to the scope around.
            outer.holdsKeyDrawTurn = outer.holdsKeyDrawTurn || mine.holdsKeyDrawTurn;
            return;
        } catch (const DatabaseError&) {
            // Undone below like a rollback, then raised.
            try {
                runScopeStatement(database, "ROLLBACK TO SAVEPOINT " + savepoint);
                runScopeStatement(database, "RELEASE SAVEPOINT " + savepoint);
            } catch (const DatabaseError&) {
            }
            runRollbackActions(mine);
            throw;
        }
    }
    try {
        runScopeStatement(database, "ROLLBACK TO SAVEPOINT " + savepoint);
        runScopeStatement(database, "RELEASE SAVEPOINT " + savepoint);
    } catch (...) {
        runRollbackActions(mine);
        throw;
    }
    runRollbackActions(mine);
}

} // namespace qor::vcl

namespace qor::vcl {

void runWriteTransaction(const STRING& databaseName, const std::function<void()>& work)
{
    // Inside a transaction the one around holds what the work needs; it cannot run
    // again alone.
    const bool alone = detail::threadDatabase(databaseName).levels.empty();
    for (int attempt = 1;; ++attempt) {
        try {
            Transaction scope(databaseName);
            work();
            scope.commit();
            return;
        } catch (const DatabaseBusyError&) {
            if (!alone || attempt >= writeTransactionAttempts)
                throw;
        }
        // Let the other writer finish.
        std::this_thread::sleep_for(std::chrono::milliseconds(10 * attempt));
    }
}

} // namespace qor::vcl
