#pragma once
// One SQL statement with named parameters (":theName"), made for one call on the
// calling thread's connection to a named database (qor/vcl/database.h) and freed at
// its end. Values are always bound, never put into the text.
//
// Values between the program and the driver:
//   - texts go as the character-set tag of the STRING says and come back ASCII,
//     Windows-1252 when every character has a form there, else UTF-8;
//   - a date-time goes as the local date-time it stands for (its UTC fields moved
//     by its offset), as the text "yyyy-mm-ddThh:mm:ss.000", which neither engine
//     shifts, and comes back as that local date-time with the offset of its date;
//   - a local date-time (LocalDateTime) goes as the same text with its milliseconds
//     and comes back to the millisecond;
//   - a NULL reads as 0, as the empty text, or as 1970-01-01 00:00:00 UTC.
// Columns are found by name without regard to case (PostgreSQL reports the names of
// unquoted columns in lower case).

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "qor/date_time.h"
#include "qor/string.h"

namespace qor::vcl {

namespace detail {
struct ThreadDatabase;
class StatementCache;
} // namespace detail

class ForwardRows;

// A local date and time to the millisecond, without a zone: what a TIMESTAMP column
// holds as this layer writes it.
struct LocalDateTime {
    int year = 1970;
    int month = 1;
    int day = 1;
    int hour = 0;
    int minute = 0;
    int second = 0;
    int millisecond = 0;

    bool operator==(const LocalDateTime&) const = default;
};

// The text a local date-time goes to the database as, "yyyy-mm-ddThh:mm:ss.zzz":
// also what a model's cell is set to.
QString localDateTimeText(const LocalDateTime& value);
// The local date-time of a date-time cell of a model (a Qt date-time from
// PostgreSQL, a text from SQLite); false, the value untouched, when it holds none.
bool localDateTimeOfValue(const QVariant& value, LocalDateTime& result);

// The kind of a NULL that is bound: the column type it stands in for.
enum class ValueKind { integer, largeInteger, text, memo, dateTime, floatingPoint };

class Query {
public:
    // sql: the statement, its lines joined by line feeds. DatabaseError when the
    // database is not open.
    Query(const STRING& databaseName, const char* sql);
    // The same on a connection of the caller's own (a schema's, which no name opens);
    // failures name name.
    Query(const QSqlDatabase& connection, const STRING& name, const char* sql);
    ~Query();
    Query(const Query&) = delete;
    Query& operator=(const Query&) = delete;

    // ---- Parameters: DatabaseError "Unknown Parameter" for a name the text lacks ----
    void setInteger(const char* parameter, int32_t value);
    void setLargeInteger(const char* parameter, int64_t value);
    void setText(const char* parameter, const STRING& value);
    void setMemo(const char* parameter, const STRING& value) { setText(parameter, value); }
    void setDateTime(const char* parameter, const DateTime& value);
    void setLocalDateTime(const char* parameter, const LocalDateTime& value);
    void setFloat(const char* parameter, double value);
    void setNull(const char* parameter, ValueKind kind);

    // ---- Running: DatabaseError "Parameter Not Set" for a parameter without a value,
    // "Database Query Failed" with the driver's words when the statement fails
    // (DatabaseBusyError when the database answered busy) ----
    // Runs a statement that yields rows and stands before the first; the rows are all
    // fetched and the read is over, so that other statements, writes too, may run
    // while they are read.
    void open();
    // The same, except that on SQLite the rows are read straight from the engine into
    // values of their own (forward_rows.h), without Qt's values between: for a long
    // read. On a caller's own connection, on another engine or with a parameter other
    // than an integer: open().
    void openForward();
    // Moves to the next row; false after the last.
    bool next();
    // Runs a statement that yields no rows; returns the rows it changed.
    int execute();
    // Ends the reading; the statement may run again with other values.
    void close();

    // ---- Columns of the current row, by name (DatabaseError "Unknown Field") or by
    // position from 0 ----
    bool isNull(const char* column) const { return isNull(position(column)); }
    int32_t getInteger(const char* column) const { return getInteger(position(column)); }
    int64_t getLargeInteger(const char* column) const { return getLargeInteger(position(column)); }
    STRING getText(const char* column) const { return getText(position(column)); }
    DateTime getDateTime(const char* column) const { return getDateTime(position(column)); }
    LocalDateTime getLocalDateTime(const char* column) const { return getLocalDateTime(position(column)); }
    double getFloat(const char* column) const { return getFloat(position(column)); }

    bool isNull(int column) const;
    // IntegerOverflowError or IntegerUnderflowError for a value beyond 32 bits;
    // InvalidConversionError for a value that is no number.
    int32_t getInteger(int column) const;
    int64_t getLargeInteger(int column) const;
    STRING getText(int column) const;
    // InvalidConversionError for a value that is no date-time.
    DateTime getDateTime(int column) const;
    // A NULL reads as 1970-01-01 00:00; InvalidConversionError as for getDateTime.
    LocalDateTime getLocalDateTime(int column) const;
    double getFloat(int column) const;

    const STRING& databaseName() const { return database; }

private:
    friend class ForwardRows; // which reads by name through position
    Query(detail::ThreadDatabase& thread, const STRING& name, const char* sql);
    Query(const QSqlDatabase& connection, const STRING& name, const char* sql,
          std::shared_ptr<detail::StatementCache> statements);

    // The text as Qt's, its parameters and their placeholders.
    void readText(const char* text);
    void bind(const char* parameter, const QVariant& value);
    void run();
    int position(const char* column) const;
    // The place of the current row's column in rowValues (none: no such column);
    // DatabaseError without a current row.
    std::optional<std::size_t> cell(int column) const;
    QVariant value(int column) const;
    [[noreturn]] void fail() const;

    STRING database;
    QSqlDatabase connection;
    QString sql;
    QStringList parameters; // as the text names them, each once
    QStringList placeholders; // ':' and each parameter, as they are bound
    std::vector<QVariant> values; // by the parameters' order; invalid: not set
    // The thread's statements of this connection (SQLite's), which the statement is
    // taken from and given back to; none on a caller's own connection.
    std::shared_ptr<detail::StatementCache> cache;
    std::string text; // the key in the cache
    // The offsets from UTC of the days that getDateTime met, each worked out once per
    // run (the zone's rules are read twice for each).
    mutable std::unordered_map<int64_t, int32_t> dayOffsets;
    std::unique_ptr<QSqlQuery> query;
    bool prepared = false;
    mutable QStringList columns; // of the current result, read on first use
    // The values of the rows open() read, row after row (a QList, which grows its
    // buffer in place: a large result grows without copies).
    QList<QVariant> rowValues;
    int columnCount = 0;
    int rowCount = 0;
    int currentRow = -1; // before the first row
    // The rows of openForward on SQLite; null otherwise.
    std::unique_ptr<ForwardRows> forward;
};

} // namespace qor::vcl
