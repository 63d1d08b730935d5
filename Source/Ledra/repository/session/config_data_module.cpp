#include "Source/Ledra/repository/session/config_data_module.h"

#include <chrono>
#include <functional>
#include <thread>

#include "Source/Ledra/repository/session/config_entries.h"
#include "qor/exceptions.h"
#include "qor/number_text.h"
#include "qor/vcl/database.h"
#include "qor/vcl/errors.h"
#include "qor/vcl/query.h"
#include "qor/vcl/transaction.h"

using qor::STRING;
using qor::vcl::Query;

namespace {

// The statements that write one kind of value, and their parameters for the value.
struct EntryWriter {
    const char* updateSQL;
    const char* updateParameter;
    const char* insertSQL;
    const char* insertParameter;
};

// Updates the entry's row, else inserts one. The insert runs in a scope of its own so
// that its failure spoils nothing around it; when it fails and the update now finds
// the row, another client inserted the entry first, and its row now holds our value.
void writeEntry(const STRING& databaseName, const STRING& entryName, const EntryWriter& statements,
                const std::function<void(Query&, const char*)>& bindValue)
{
    auto update = [&] {
        Query query(databaseName, statements.updateSQL);
        bindValue(query, statements.updateParameter);
        query.setText("theName", entryName);
        return query.execute();
    };
    if (update() != 0)
        return;
    Query insert(databaseName, statements.insertSQL);
    insert.setText("entry_name", entryName);
    bindValue(insert, statements.insertParameter);
    qor::vcl::Transaction scope(databaseName);
    try {
        insert.execute();
    } catch (const qor::vcl::DatabaseError&) {
        scope.rollback();
        if (update() == 0)
            throw;
        return;
    }
    scope.commit();
}

} // namespace

TConfigDataModule::TConfigDataModule()
    : sleep([](int milliseconds) { std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds)); })
{
}

void TConfigDataModule::setDatabase(qor::vcl::Database& connection)
{
    database = &connection;
    statementDatabase = connection.databaseName();
}

STRING TConfigDataModule::openDatabase(qor::vcl::Database& connection, int expectedVersion)
{
    setDatabase(connection);
    STRING error;
    for (int attempt = 1; attempt <= openAttempts; ++attempt) {
        STRING failure;
        try {
            if (connection.tryOpen(failure)) {
                error = STRING();
                break;
            }
        } catch (const qor::LibraryException& e) {
            failure = e.getMessage();
        }
        error = failure.isEmpty() ? STRING("Unknown") : failure;
        sleep(openRetryWaitMs);
    }
    if (expectedVersion == 0 || !error.isEmpty())
        return error;

    int found = config_entry::missingVersion;
    try {
        found = getInteger(config_entry::dbVersion, config_entry::missingVersion);
    } catch (const qor::LibraryException&) {
        // A database without config, like a new empty SQLite file, has no version.
    }
    if (found != expectedVersion) {
        connection.close();
        error = "Expected version: " + qor::formatNumber(expectedVersion) + ", found version: " +
                qor::formatNumber(found) + "!";
    }
    return error;
}

STRING TConfigDataModule::getString(const STRING& entryName, const STRING& defaultValue)
{
    Query query(statementDatabase, selectStringSQL);
    query.setText("theName", entryName);
    query.open();
    return query.next() ? query.getText(0) : defaultValue;
}

int TConfigDataModule::getInteger(const STRING& entryName, int defaultValue)
{
    Query query(statementDatabase, selectIntSQL);
    query.setText("theName", entryName);
    query.open();
    return query.next() ? query.getInteger(0) : defaultValue;
}

void TConfigDataModule::setString(const STRING& entryName, const STRING& value)
{
    writeEntry(statementDatabase, entryName, {updateStringSQL, "theString", insertStringSQL, "string_value"},
               [&](Query& query, const char* parameter) { query.setText(parameter, value); });
}

void TConfigDataModule::setInteger(const STRING& entryName, int value)
{
    writeEntry(statementDatabase, entryName, {updateIntSQL, "theInteger", insertIntSQL, "int_value"},
               [&](Query& query, const char* parameter) { query.setInteger(parameter, value); });
}
