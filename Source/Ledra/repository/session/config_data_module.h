#pragma once
// TConfigDataModule: the named settings of the repository in the table config
// (entry_name, string_value, int_value; one row per entry), and the opening of the
// database at start-up with its retries and the check of the schema version. Every
// program that reads the configuration has one; its operations are the only way the
// client touches config. Each statement runs as a query made for the call, on the
// calling thread's connection to the database the module is bound to.

#include <functional>
#include <memory>

#include "qor/string.h"
#include "qor/vcl/db_connector.h"

namespace qor::vcl {
class Database;
class Query;
}

class TConfigDataModule {
public:
    // The statements of the module, each with the parameters it names.
    static constexpr const char* selectStringSQL = "select string_value from config where entry_name = :theName";
    static constexpr const char* selectIntSQL = "select int_value from config where entry_name = :theName";
    static constexpr const char* updateStringSQL = "update config\n"
                                                   "set string_value = :theString\n"
                                                   "where entry_name = :theName";
    static constexpr const char* insertStringSQL = "insert into config\n"
                                                   "( entry_name, string_value )\n"
                                                   "values\n"
                                                   "( :entry_name, :string_value )";
    static constexpr const char* updateIntSQL = "update config\n"
                                                "set int_value = :theInteger\n"
                                                "where entry_name = :theName";
    static constexpr const char* insertIntSQL = "insert into config\n"
                                                "( entry_name, int_value)\n"
                                                "values\n"
                                                "( :entry_name, :int_value )";
    // Bound with the others; the client runs no operation that uses it.
    static constexpr const char* deleteSQL = "delete from config where entry_name = :theName";

    // openDatabase tries this often, waiting this long after every failed try.
    static constexpr int openAttempts = 10;
    static constexpr int openRetryWaitMs = 5000;

    TConfigDataModule();

    // Lets the calling thread wait the given milliseconds between two tries of
    // openDatabase; tests put one in that only counts.
    std::function<void(int milliseconds)> sleep;

    // Remembers the database and binds the statements to its database name.
    void setDatabase(qor::vcl::Database& database);
    // Binds the statements to a connection of the caller's own (DBconnector::connect),
    // on which they run from then on, in the transaction active there if any; the
    // database remembered becomes null. The database administration reads and writes
    // dbVersion so on the connections it holds exclusively.
    void setDatabase(const QSqlDatabase& connection);
    // The database remembered, or null before setDatabase or openDatabase. The parts
    // of the client that draw new keys take its database name.
    qor::vcl::Database* getDatabase() const { return database; }

    // Binds the statements to the database and opens it in the calling thread: up to
    // openAttempts tries, each failed one followed by a wait of openRetryWaitMs (the
    // last one too). A failure's text is its message, "Unknown" when it has none. When
    // the database opened and expectedVersion is not 0, the entry dbVersion (-1 when
    // it is missing or cannot be read, as in a database without config) must equal
    // it; otherwise the database is closed again and the text is "Expected version: "
    // expected ", found version: " found "!". Returns the text of the last failure,
    // empty on success; never throws.
    qor::STRING openDatabase(qor::vcl::Database& database, int expectedVersion);

    // The entry's string_value; the default when there is no row, the empty text when
    // the row holds NULL. DatabaseError when the statement fails.
    qor::STRING getString(const qor::STRING& entryName, const qor::STRING& defaultValue);
    // The entry's int_value; the default when there is no row, 0 when the row holds
    // NULL. DatabaseError when the statement fails.
    int getInteger(const qor::STRING& entryName, int defaultValue);
    // The same, but any failure (a database without config) gives the default.
    int queryIntValue(const qor::STRING& entryName, int defaultValue);
    // Updates the entry's row, or inserts one when there is none. When the insert fails
    // because another client inserted the entry meanwhile, the update runs once more,
    // so an entry keeps one row. DatabaseError when a statement fails otherwise.
    void setString(const qor::STRING& entryName, const qor::STRING& value);
    void setInteger(const qor::STRING& entryName, int value);

    // Binds the statements to the connection and empties every table of its database
    // in the order of the references, keeping only dbVersion (written back as it was
    // read, -1 when there was none), all in one transaction: a failure leaves the
    // database as it was. DatabaseError when a statement fails.
    void emptyDatabase(const QSqlDatabase& connection);

private:
    // One of the module's statements on the database or the connection bound.
    std::unique_ptr<qor::vcl::Query> statement(const char* sql) const;
    void writeEntry(const qor::STRING& entryName, const char* updateSQL, const char* updateParameter,
                    const char* insertSQL, const char* insertParameter,
                    const std::function<void(qor::vcl::Query&, const char*)>& bindValue);

    qor::vcl::Database* database = nullptr;
    qor::STRING statementDatabase;    // the database name the statements run on
    QSqlDatabase statementConnection; // or the connection, when valid
};
