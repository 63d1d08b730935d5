#include "qor/vcl/query.h"

#include <QDate>
#include <QDateTime>
#include <QMetaType>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlRecord>
#include <QTime>

#include <cstdio>
#include <limits>
#include <optional>
#include <string>
#include <unordered_map>

#include "qor/exceptions.h"
#include "qor/vcl/database.h"
#include "qor/vcl/detail/qt_text.h"
#include "qor/vcl/detail/query.h"
#include "qor/vcl/detail/statement_cache.h"
#include "qor/vcl/detail/thread_database.h"
#include "qor/vcl/errors.h"
#include "qor/vcl/forward_rows.h"

namespace qor::vcl {

namespace {

char16_t foldAsciiLetter(char16_t unit) { return unit >= u'A' && unit <= u'Z' ? static_cast<char16_t>(unit + 32) : unit; }

// Whether the name equals the ASCII text of that length without regard to case, as
// QString's comparison says: letter by letter with A to Z folded while the name is
// ASCII, through that comparison from its first other character.
bool sameAsciiName(const QString& name, const char* ascii, qsizetype length)
{
    if (name.size() != length)
        return false;
    const char16_t* units = reinterpret_cast<const char16_t*>(name.constData());
    for (qsizetype i = 0; i < length; ++i) {
        if (units[i] >= 0x80)
            return name.compare(QLatin1StringView(ascii, length), Qt::CaseInsensitive) == 0;
        if (foldAsciiLetter(units[i]) != foldAsciiLetter(static_cast<char16_t>(ascii[i])))
            return false;
    }
    return true;
}

// Where the list holds the name, compared without regard to case; -1 when it does not.
// A name of ASCII bytes (as every name in the program's statements) is compared as it
// stands, without a string made of it for every value bound or read.
qsizetype indexOfName(const QStringList& names, const char* name)
{
    bool ascii = true;
    qsizetype length = 0;
    for (; name[length]; ++length)
        ascii = ascii && static_cast<unsigned char>(name[length]) < 0x80;
    if (ascii) {
        for (qsizetype i = 0; i < names.size(); ++i)
            if (sameAsciiName(names.at(i), name, length))
                return i;
        return -1;
    }
    const QString decoded = QString::fromUtf8(name);
    for (qsizetype i = 0; i < names.size(); ++i)
        if (names.at(i).compare(decoded, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

// The local date-time that a date-time stands for, as text.
QString localText(const DateTime& value)
{
    DateTime local = value;
    local.subtractSeconds(-int64_t{value.utcOffset});
    char text[48];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.000", int{local.year}, int{local.month},
                  int{local.day}, int{local.hour}, int{local.minute}, int{local.second});
    return QString::fromLatin1(text);
}

// The form this layer writes, "yyyy-mm-ddThh:mm:ss" with or without ".zzz", read
// without Qt's general ISO parser, which copies and scans the text several times;
// false for any other text (blanks around it, other lengths, a value out of range),
// which the parser reads as before.
bool readWrittenDateTime(const QString& text, QDate& date, QTime& time)
{
    const qsizetype size = text.size();
    if (size != 19 && size != 23)
        return false;
    const QChar* at = text.constData();
    int digits[17];
    int count = 0;
    for (qsizetype i = 0; i < size; ++i) {
        const char16_t c = at[i].unicode();
        const bool separator = i == 4 || i == 7 || i == 10 || i == 13 || i == 16 || i == 19;
        if (!separator) {
            if (c < u'0' || c > u'9')
                return false;
            digits[count++] = c - u'0';
        } else if (c != (i == 4 || i == 7 ? u'-' : i == 10 ? u'T' : i == 19 ? u'.' : u':')) {
            return false;
        }
    }
    const auto number = [&digits](int from, int length) {
        int value = 0;
        for (int i = from; i < from + length; ++i)
            value = value * 10 + digits[i];
        return value;
    };
    const int hour = number(8, 2);
    const int minute = number(10, 2);
    const int second = number(12, 2);
    const QDate day(number(0, 4), number(4, 2), number(6, 2));
    if (!day.isValid() || hour > 23 || minute > 59 || second > 59)
        return false;
    date = day;
    time = QTime(hour, minute, second, size == 23 ? number(14, 3) : 0);
    return true;
}

// Date-times come from PostgreSQL as Qt's date-times (whose fields are kept even
// where the local time does not exist), from SQLite as ISO texts.
bool localDateTimeOf(const QVariant& value, QDate& date, QTime& time)
{
    switch (value.typeId()) {
    case QMetaType::QDateTime: {
        const QDateTime stamp = value.toDateTime();
        date = stamp.date();
        time = stamp.time();
        break;
    }
    case QMetaType::QDate:
        date = value.toDate();
        time = QTime(0, 0);
        break;
    default: {
        if (value.typeId() == QMetaType::QString &&
            readWrittenDateTime(*static_cast<const QString*>(value.constData()), date, time))
            return true;
        const QString text = value.toString().trimmed();
        date = QDate::fromString(text.left(10), Qt::ISODate);
        time = QTime(0, 0);
        if (text.size() > 10) {
            if (text.at(10) != QLatin1Char('T') && text.at(10) != QLatin1Char(' '))
                return false;
            time = QTime::fromString(text.mid(11, 8), Qt::ISODate);
            // A fraction of a second: its first three digits are the milliseconds.
            if (time.isValid() && text.size() > 20 && text.at(19) == QLatin1Char('.')) {
                int millisecond = 0;
                for (int i = 20; i < 23; ++i) {
                    const QChar digit = i < text.size() ? text.at(i) : QLatin1Char('0');
                    if (!digit.isDigit())
                        return false;
                    millisecond = millisecond * 10 + digit.digitValue();
                }
                time = time.addMSecs(millisecond);
            }
        }
    }
    }
    return date.isValid() && time.isValid();
}

} // namespace

namespace detail {

DateTime dateTimeOfLocal(const QDate& date, const QTime& time, std::unordered_map<int64_t, int32_t>& dayOffsets)
{
    const auto offsetOf = [&dayOffsets](const Date& day) {
        const auto found = dayOffsets.find(day.toDays());
        return found != dayOffsets.end() ? found->second : dayOffsets.emplace(day.toDays(), getUtcOffset(day)).first->second;
    };
    const Date localDate(date.day(), date.month(), date.year());
    const Time localTime(time.hour(), time.minute(), time.second());
    Date before = localDate;
    before.addDays(-1);
    Date after = localDate;
    after.addDays(1);
    for (const int32_t offset : {offsetOf(localDate), offsetOf(before), offsetOf(after)}) {
        DateTime utc(localDate, localTime, offset);
        utc.subtractSeconds(offset);
        if (offsetOf(utc) == offset)
            return utc;
    }
    // Only where a zone's offset jumps across midnight has no UTC time this local time.
    DateTime utc(localDate, localTime, offsetOf(localDate));
    utc.subtractSeconds(utc.utcOffset);
    utc.utcOffset = offsetOf(utc);
    return utc;
}

} // namespace detail

// The name is copied into a buffer of the query's own: a STRING's buffer is never
// shared between threads, and the caller's name may serve several.
Query::Query(const STRING& databaseName, const char* text) : Query(detail::threadDatabase(databaseName), databaseName, text)
{
}

Query::Query(detail::ThreadDatabase& thread, const STRING& name, const char* text)
    : Query(thread.connection, name, text, thread.statements)
{
}

Query::Query(const QSqlDatabase& connection, const STRING& name, const char* text) : Query(connection, name, text, nullptr)
{
}

Query::Query(const QSqlDatabase& connection, const STRING& name, const char* text,
             std::shared_ptr<detail::StatementCache> statements)
    : database(name.getText()), connection(connection), cache(std::move(statements))
{
    if (cache) {
        this->text = text;
        if (const detail::StatementText* known = cache->textOf(this->text)) {
            sql = known->sql;
            parameters = known->parameters;
            placeholders = known->placeholders;
        } else {
            readText(text);
            cache->rememberText(this->text, {sql, parameters, placeholders});
        }
        query = cache->take(this->text);
        prepared = query != nullptr;
    } else {
        readText(text);
    }
    values.resize(static_cast<std::size_t>(parameters.size()));
    if (!query)
        query = std::make_unique<QSqlQuery>(connection);
}

void Query::readText(const char* text)
{
    sql = QString::fromUtf8(text);
    parameters = detail::statementParameters(sql);
    for (const QString& name : parameters)
        placeholders.append(QLatin1Char(':') + name);
}

Query::~Query()
{
    if (cache && prepared)
        cache->give(text, std::move(query));
}

void Query::bind(const char* parameter, const QVariant& value)
{
    const qsizetype i = indexOfName(parameters, parameter);
    if (i < 0)
        throw DatabaseError(DatabaseError::unknownParameter, database, parameter);
    values[static_cast<std::size_t>(i)] = value;
}

void Query::setInteger(const char* parameter, int32_t value) { bind(parameter, QVariant(int{value})); }

void Query::setLargeInteger(const char* parameter, int64_t value) { bind(parameter, QVariant(qlonglong{value})); }

void Query::setText(const char* parameter, const STRING& value)
{
    // A null QString would go as NULL: the empty text stays a text.
    const QString text = value.isEmpty() ? QStringLiteral("") : detail::toQString(value);
    bind(parameter, QVariant(text));
}

void Query::setDateTime(const char* parameter, const DateTime& value) { bind(parameter, QVariant(localText(value))); }

QString localDateTimeText(const LocalDateTime& value)
{
    char text[64];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03d", value.year, value.month, value.day, value.hour,
                  value.minute, value.second, value.millisecond);
    return QString::fromLatin1(text);
}

bool localDateTimeOfValue(const QVariant& value, LocalDateTime& result)
{
    QDate date;
    QTime time;
    if (value.isNull() || !localDateTimeOf(value, date, time))
        return false;
    result = {date.year(), date.month(), date.day(), time.hour(), time.minute(), time.second(), time.msec()};
    return true;
}

void Query::setLocalDateTime(const char* parameter, const LocalDateTime& value)
{
    bind(parameter, QVariant(localDateTimeText(value)));
}

void Query::setFloat(const char* parameter, double value) { bind(parameter, QVariant(value)); }

void Query::setNull(const char* parameter, ValueKind kind)
{
    QMetaType::Type type = QMetaType::QString;
    switch (kind) {
    case ValueKind::integer:
        type = QMetaType::Int;
        break;
    case ValueKind::largeInteger:
        type = QMetaType::LongLong;
        break;
    case ValueKind::floatingPoint:
        type = QMetaType::Double;
        break;
    case ValueKind::text:
    case ValueKind::memo:
    case ValueKind::dateTime: // bound as text
        break;
    }
    bind(parameter, QVariant(QMetaType(type)));
}

void Query::run()
{
    for (qsizetype i = 0; i < parameters.size(); ++i)
        if (!values[static_cast<std::size_t>(i)].isValid())
            throw DatabaseError(DatabaseError::parameterNotSet, database, detail::fromQString(parameters.at(i)));
    columns.clear();
    dayOffsets.clear();
    if (parameters.isEmpty() && !cache) {
        // Nothing to bind: one round trip instead of a prepared statement's three.
        if (!query->exec(sql))
            fail();
        return;
    }
    if (!prepared) {
        if (!query->prepare(sql))
            fail();
        prepared = true;
    }
    for (qsizetype i = 0; i < parameters.size(); ++i)
        query->bindValue(placeholders.at(i), values[static_cast<std::size_t>(i)]);
    if (!query->exec())
        fail();
}

void Query::open()
{
    forward.reset();
    // Read forward once into rows of our own: Qt's SQLite driver makes a scrollable
    // result a cache of 128 rows of values at every run, however few it holds. Its
    // PostgreSQL driver reads a forward-only result row by row from the server, so
    // there the result stays scrollable (it is in memory anyway).
    query->setForwardOnly(connection.driver()->dbmsType() == QSqlDriver::SQLite);
    run();
    rowValues.clear();
    currentRow = -1;
    rowCount = 0;
    columnCount = query->record().count();
    // Every row now, so that the read is over before the first is used: SQLite steps
    // a statement only as far as its rows are asked for, and a connection whose read
    // is still open cannot write once another client has written meanwhile.
    while (query->next()) {
        // Both drivers give a NULL as a null value of the column's type.
        for (int i = 0; i < columnCount; ++i)
            rowValues.push_back(query->value(i));
        ++rowCount;
    }
    if (query->lastError().isValid())
        fail();
}

void Query::openForward()
{
    forward.reset();
    bool integers = true;
    for (const QVariant& value : values)
        integers = integers && value.isValid() && !value.isNull() && value.typeId() == QMetaType::Int;
    if (!cache || !integers || connection.driver()->dbmsType() != QSqlDriver::SQLite) {
        open();
        return;
    }
    rowValues.clear();
    currentRow = -1;
    rowCount = 0;
    columnCount = 0;
    columns.clear();
    dayOffsets.clear();
    auto rows = std::make_unique<ForwardRows>(database, text.c_str());
    for (qsizetype i = 0; i < parameters.size(); ++i)
        rows->setInteger(parameters.at(i).toUtf8().constData(), values[static_cast<std::size_t>(i)].toInt());
    rows->open();
    rows->readAhead();
    forward = std::move(rows);
}

bool Query::next()
{
    if (forward)
        return forward->next();
    if (currentRow < rowCount)
        ++currentRow;
    return currentRow < rowCount;
}

int Query::execute()
{
    forward.reset();
    run();
    const int changed = query->numRowsAffected();
    query->finish();
    return changed;
}

void Query::close()
{
    forward.reset();
    query->finish();
    rowValues.clear();
    currentRow = -1;
    rowCount = 0;
}

int Query::position(const char* column) const
{
    if (forward)
        return forward->position(column);
    if (columns.isEmpty()) {
        const QSqlRecord record = query->record();
        for (int i = 0; i < record.count(); ++i)
            columns.append(record.fieldName(i));
    }
    const qsizetype i = indexOfName(columns, column);
    if (i >= 0)
        return static_cast<int>(i);
    throw DatabaseError(DatabaseError::unknownField, database, column);
}

// A column the result does not have reads as NULL, as the driver answers.
std::optional<std::size_t> Query::cell(int column) const
{
    if (currentRow < 0 || currentRow >= rowCount)
        throw DatabaseError(DatabaseError::queryFailed, database, "no current row");
    if (column < 0 || column >= columnCount)
        return std::nullopt;
    return static_cast<std::size_t>(currentRow) * static_cast<std::size_t>(columnCount) + static_cast<std::size_t>(column);
}

QVariant Query::value(int column) const
{
    const std::optional<std::size_t> at = cell(column);
    return at ? rowValues.at(static_cast<qsizetype>(*at)) : QVariant();
}

bool Query::isNull(int column) const
{
    if (forward)
        return forward->isNull(column);
    const std::optional<std::size_t> at = cell(column);
    return !at || rowValues.at(static_cast<qsizetype>(*at)).isNull();
}

int64_t Query::getLargeInteger(int column) const
{
    if (forward)
        return forward->getLargeInteger(column);
    if (isNull(column))
        return 0;
    const QVariant number = value(column);
    bool ok = false;
    const qlonglong result = number.toLongLong(&ok);
    if (!ok)
        throw InvalidConversionError();
    return result;
}

int32_t Query::getInteger(int column) const
{
    if (forward)
        return forward->getInteger(column);
    const int64_t number = getLargeInteger(column);
    if (number > std::numeric_limits<int32_t>::max())
        throw IntegerOverflowError(std::to_string(number).c_str());
    if (number < std::numeric_limits<int32_t>::min())
        throw IntegerUnderflowError(std::to_string(number).c_str());
    return static_cast<int32_t>(number);
}

STRING Query::getText(int column) const
{
    if (forward)
        return forward->getText(column);
    if (isNull(column))
        return STRING();
    return detail::fromQString(value(column).toString());
}

DateTime Query::getDateTime(int column) const
{
    if (forward)
        return forward->getDateTime(column);
    if (isNull(column))
        return DateTime(Date(1, 1, 1970), Time(0, 0, 0), 0);
    QDate date;
    QTime time;
    if (!localDateTimeOf(value(column), date, time))
        throw InvalidConversionError();
    return detail::dateTimeOfLocal(date, time, dayOffsets);
}

LocalDateTime Query::getLocalDateTime(int column) const
{
    if (forward)
        return forward->getLocalDateTime(column);
    if (isNull(column))
        return LocalDateTime();
    LocalDateTime result;
    if (!localDateTimeOfValue(value(column), result))
        throw InvalidConversionError();
    return result;
}

double Query::getFloat(int column) const
{
    if (forward)
        return forward->getFloat(column);
    return isNull(column) ? 0 : detail::floatOfValue(value(column));
}

void Query::fail() const { detail::throwQueryFailed(connection, database, query->lastError()); }

} // namespace qor::vcl
