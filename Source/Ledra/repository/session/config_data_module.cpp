/*
 * Reads and writes the rows of config through short-lived queries, and opens the database with
 * retries before comparing its schema version. The two setDatabase overloads choose where
 * statement() runs its SQL: on a named database or on a connection of the caller's. That choice
 * also decides how writeEntry inserts, so one of them, or openDatabase or emptyDatabase, which
 * bind for themselves, has to come before the first read or write.
 */
#include "Source/Ledra/repository/session/config_data_module.h"

#include <chrono>
#include <functional>
#include <thread>

#include "Source/Ledra/repository/session/config_entries.h"
#include "qor/exceptions.h"
#include "qor/number_text.h"
#include "qor/vcl/database.h"
#include "qor/vcl/database_schema.h"
#include "qor/vcl/errors.h"
#include "qor/vcl/query.h"
#include "qor/vcl/schema_transaction.h"
#include "qor/vcl/transaction.h"

using qor::STRING;
using qor::vcl::Query;


TConfigDataModule::TConfigDataModule()
    : sleep([](int milliseconds) { std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds)); })
{
}

void TConfigDataModule::setDatabase(qor::vcl::Database& connection)
{
    database = &connection;
    statementDatabase = connection.databaseName();
    // statement() prefers a valid connection, so one left from an earlier binding would keep
    // receiving the statements.
    statementConnection = QSqlDatabase();
}

void TConfigDataModule::setDatabase(const QSqlDatabase& connection)
{
    database = nullptr;
    statementConnection = connection;
    statementDatabase = qor::vcl::aliasOfConnection(connection);
}

std::unique_ptr<Query> TConfigDataModule::statement(const char* sql) const
{
    if (statementConnection.isValid())
        return std::make_unique<Query>(statementConnection, statementDatabase, sql);
    return std::make_unique<Query>(statementDatabase, sql);
}

// Updates the entry's row, else inserts one. On a named database the insert runs in a
// scope of its own so that its failure spoils nothing around it; when it fails and the
// update now finds the row, another client inserted the entry first, and its row now
// holds our value. A bound connection is the caller's: its transaction is left to it.
void TConfigDataModule::writeEntry(const STRING& entryName, const char* updateSQL, const char* updateParameter,
                                   const char* insertSQL, const char* insertParameter,
                                   const std::function<void(Query&, const char*)>& bindValue)
{
    auto update = [&] {
        const std::unique_ptr<Query> query = statement(updateSQL);
        bindValue(*query, updateParameter);
        query->setText("theName", entryName);
        return query->execute();
    };
    // The count of rows updated tells whether the entry exists: 0 means no row has this name, and
    // only then is one inserted.
    if (update() != 0)
        return;
    const std::unique_ptr<Query> insert = statement(insertSQL);
    insert->setText("entry_name", entryName);
    bindValue(*insert, insertParameter);
    if (statementConnection.isValid()) {
        insert->execute();
        return;
    }
    qor::vcl::Transaction scope(statementDatabase);
    try {
        insert->execute();
    } catch (const qor::vcl::DatabaseError&) {
        // Ends the failed insert's scope first, so that the second update runs outside it.
        scope.rollback();
        // Still no row means the insert did not fail on a competing entry, so its own error goes
        // on to the caller.
        if (update() == 0)
            throw;
        return;
    }
    scope.commit();
}

STRING TConfigDataModule::openDatabase(qor::vcl::Database& connection, int expectedVersion)
{
    setDatabase(connection);
    STRING error;
    for (int attempt = 1; attempt <= openAttempts; ++attempt) {
        STRING failure;
        try {
            if (connection.tryOpen(failure)) {
                // Drops the text of earlier tries: after two failures and a success on the third,
                // a leftover text would make the check below return as if the opening had failed.
                error = STRING();
                break;
            }
        } catch (const qor::LibraryException& e) {
            // An exception counts as a failed try just like a false result, and is retried.
            failure = e.getMessage();
        }
        error = failure.isEmpty() ? STRING("Unknown") : failure;
        // Blocks the calling thread: ten failures at 5000 ms each take 50 seconds of waiting
        // before the error is returned.
        sleep(openRetryWaitMs);
    }
    if (expectedVersion == 0 || !error.isEmpty())
        return error;

    // A database without config, like a new empty SQLite file, has no version.
    const int found = queryIntValue(config_entry::dbVersion, config_entry::missingVersion);
    // With 12 expected and no config table, found is -1: the connection is closed and the text
    // reads "Expected version: 12, found version: -1!".
    if (found != expectedVersion) {
        connection.close();
        error = "Expected version: " + qor::formatNumber(expectedVersion) + ", found version: " +
                qor::formatNumber(found) + "!";
    }
    return error;
}

STRING TConfigDataModule::getString(const STRING& entryName, const STRING& defaultValue)
{
    const std::unique_ptr<Query> query = statement(selectStringSQL);
    query->setText("theName", entryName);
    query->open();
    return query->next() ? query->getText(0) : defaultValue;
}

int TConfigDataModule::getInteger(const STRING& entryName, int defaultValue)
{
    const std::unique_ptr<Query> query = statement(selectIntSQL);
    query->setText("theName", entryName);
    query->open();
    return query->next() ? query->getInteger(0) : defaultValue;
}

int TConfigDataModule::queryIntValue(const STRING& entryName, int defaultValue)
{
    try {
        return getInteger(entryName, defaultValue);
    } catch (const qor::LibraryException&) {
        return defaultValue;
    }
}

void TConfigDataModule::setString(const STRING& entryName, const STRING& value)
{
    // Both statements name only string_value, so an existing row keeps its int_value; setInteger
    // likewise leaves string_value alone.
    writeEntry(entryName, updateStringSQL, "theString", insertStringSQL, "string_value",
               [&](Query& query, const char* parameter) { query.setText(parameter, value); });
}

void TConfigDataModule::setInteger(const STRING& entryName, int value)
{
    writeEntry(entryName, updateIntSQL, "theInteger", insertIntSQL, "int_value",
               [&](Query& query, const char* parameter) { query.setInteger(parameter, value); });
}

void TConfigDataModule::emptyDatabase(const QSqlDatabase& connection)
{
    // The binding outlasts the call: later reads and writes stay on this connection, and
    // getDatabase() returns null until a database is set again.
    setDatabase(connection);
    // Read before emptyTables, which deletes this row along with the rest of config.
    const int version = queryIntValue(config_entry::dbVersion, config_entry::missingVersion);
    qor::vcl::DatabaseSchema live;
    live.readDatabase(connection);
    qor::vcl::SchemaTransaction whole(live);
    live.emptyTables();
    // The update finds no row in the emptied table, so writeEntry inserts one, directly on the
    // bound connection and thus within the surrounding transaction.
    setInteger(config_entry::dbVersion, version);
    whole.commit();
}
