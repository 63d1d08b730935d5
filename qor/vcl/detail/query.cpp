/*
 * Runs SQL on a Qt connection and turns the driver's failures into exceptions, with helpers for
 * the text and values around it. runQuery and runStatement both report through throwQueryFailed,
 * which picks the exception's type from the driver's native error code. firstColumn builds on
 * runQuery, so it fails in the same way. No state is kept between calls.
 */
#include "qor/vcl/detail/query.h"

#include <QSqlError>

#include "qor/exceptions.h"
#include "qor/vcl/detail/qt_text.h"
#include "qor/vcl/errors.h"

namespace qor::vcl::detail {

static bool isNameChar(QChar c) { return c.isLetterOrNumber() || c == QLatin1Char('_'); }

QStringList statementParameters(const QString& sql)
{
    QStringList names;
    QChar closingQuote;
    for (qsizetype i = 0; i < sql.size(); ++i) {
        const QChar c = sql.at(i);
        // Inside quotes only the same quote character ends the stretch. A doubled quote, as in
        // 'it''s', closes and reopens at once, so the text stays skipped.
        if (!closingQuote.isNull()) {
            if (c == closingQuote)
                closingQuote = QChar();
        } else if (c == QLatin1Char(':') && (i == 0 || sql.at(i - 1) != QLatin1Char(':')) && i + 1 < sql.size() &&
                   isNameChar(sql.at(i + 1))) {
            qsizetype end = i + 1;
            while (end < sql.size() && isNameChar(sql.at(end)))
                ++end;
            const QString name = sql.mid(i + 1, end - i - 1);
            if (!names.contains(name))
                names.append(name);
            // The loop's own ++i then lands on the first character after the name, so a quote or
            // ':' there is still examined.
            i = end - 1;
        } else if (c == QLatin1Char('\'') || c == QLatin1Char('"') || c == QLatin1Char('`')) {
            closingQuote = c;
        }
    }
    return names;
}

QSqlQuery runQuery(const QSqlDatabase& connection, const QString& sql, std::initializer_list<QVariant> values)
{
    QSqlQuery query(connection);
    // Must precede exec: Qt applies the mode to the result when the statement runs. Callers can
    // then only step onwards through the rows.
    query.setForwardOnly(true);
    bool ok = query.prepare(sql);
    if (ok) {
        for (const QVariant& value : values)
            query.addBindValue(value);
        ok = query.exec();
    }
    if (!ok)
        throwQueryFailed(connection, fromQString(connection.connectionName()), query.lastError());
    return query;
}

void runStatement(const QSqlDatabase& connection, const QString& sql)
{
    QSqlQuery query(connection);
    if (!query.exec(sql))
        throwQueryFailed(connection, fromQString(connection.connectionName()), query.lastError());
}

void throwQueryFailed(const QSqlDatabase& connection, const STRING& name, const QSqlError& error)
{
    const QString code = error.nativeErrorCode();
    bool busy = false;
    if (connection.driverName() == QStringLiteral("QSQLITE")) {
        // SQLITE_BUSY and SQLITE_LOCKED, with their extended codes (the low byte).
        bool number = false;
        // For example, 517 & 0xFF is 5, so that extended code counts as busy. A code that is no
        // number leaves the flag false.
        const int primary = code.toInt(&number) & 0xFF;
        busy = number && (primary == 5 || primary == 6);
    } else if (connection.driverName() == QStringLiteral("QPSQL")) {
        // serialization_failure, deadlock_detected, lock_not_available
        busy = code == QStringLiteral("40001") || code == QStringLiteral("40P01") || code == QStringLiteral("55P03");
    }
    if (busy)
        throw DatabaseBusyError(DatabaseError::queryFailed, name, fromQString(error.text()));
    throw DatabaseError(DatabaseError::queryFailed, name, fromQString(error.text()));
}

QString quotedName(const STRING& name)
{
    QString text = toQString(name);
    // Doubling keeps an inner quote from ending the identifier: a"b becomes "a""b".
    text.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + text + QLatin1Char('"');
}

double floatOfValue(const QVariant& value)
{
    bool ok = false;
    const double number = value.toDouble(&ok);
    if (!ok)
        throw InvalidConversionError();
    return number;
}

QStringList firstColumn(const QSqlDatabase& connection, const QString& sql)
{
    QSqlQuery query = runQuery(connection, sql);
    QStringList texts;
    // The query starts before its first row; a NULL becomes an empty text, and no rows give an
    // empty list.
    while (query.next())
        texts.append(query.value(0).toString());
    return texts;
}

} // namespace qor::vcl::detail
