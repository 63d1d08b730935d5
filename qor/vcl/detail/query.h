#pragma once
// For the database layer's own use: running a statement with bound values (or none)
// and reporting a failure as a DatabaseError; names quoted for SQL.

#include <QDate>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QString>
#include <QStringList>
#include <QTime>
#include <QVariant>

#include <cstdint>
#include <initializer_list>
#include <unordered_map>

#include "qor/date_time.h"
#include "qor/string.h"

namespace qor::vcl::detail {

// Prepares sql (positional '?' placeholders), binds the values in order, runs it
// forward-only. DatabaseError "Database Query Failed: " and the driver's text.
QSqlQuery runQuery(const QSqlDatabase& connection, const QString& sql, std::initializer_list<QVariant> values = {});

// Runs a statement without preparing it (PostgreSQL prepares no transaction control
// such as SAVEPOINT). DatabaseError as runQuery.
void runStatement(const QSqlDatabase& connection, const QString& sql);

// The named parameters of a statement, each once, in the order the text names them, as
// Qt finds them: ':' and a name, not after another ':' (a PostgreSQL cast) and not
// inside quotes.
QStringList statementParameters(const QString& sql);

// Raises the driver's failure on the connection: DatabaseError "Database Query Failed:
// " name and the driver's text, DatabaseBusyError when the database answered busy.
[[noreturn]] void throwQueryFailed(const QSqlDatabase& connection, const STRING& name, const QSqlError& error);

// A name as SQL's quoted identifier: exactly this name, whatever it holds. For names
// that the database's own catalogs gave.
QString quotedName(const STRING& name);

// The date-time of a local date and time read from a column (Query::getDateTime):
// the UTC fields and the offset of their date. Near a change of the offset, where two
// would do, the one with the offset of the local date. dayOffsets keeps each day's
// offset (getUtcOffset) by its day number, so that a reader of many rows asks the
// zone's rules once per day.
DateTime dateTimeOfLocal(const QDate& date, const QTime& time, std::unordered_map<int64_t, int32_t>& dayOffsets);

// A value that is not NULL as a floating-point number, as the readers give it;
// InvalidConversionError for one that is no number.
double floatOfValue(const QVariant& value);

// The first column of every row of a query, as texts.
QStringList firstColumn(const QSqlDatabase& connection, const QString& sql);

} // namespace qor::vcl::detail
