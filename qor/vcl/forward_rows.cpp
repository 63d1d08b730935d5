#include "qor/vcl/forward_rows.h"

#include <QByteArray>
#include <QDate>
#include <QString>
#include <QTime>
#include <QVariant>

#include <sqlite3.h>

#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "qor/charset.h"
#include "qor/exceptions.h"
#include "qor/file.h"
#include "qor/vcl/database.h"
#include "qor/vcl/detail/engine_rows.h"
#include "qor/vcl/detail/query.h"
#include "qor/vcl/detail/qt_text.h"
#include "qor/vcl/errors.h"

namespace qor::vcl {

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

int number(const char* text, int from, int count)
{
    int value = 0;
    for (int i = from; i < from + count; ++i)
        value = value * 10 + (text[i] - '0');
    return value;
}

// The text as this layer writes a date-time, "yyyy-mm-ddThh:mm:ss" with ".zzz" or
// without, read straight from its bytes; false for any other text, which then goes the
// way Query reads it.
bool readWrittenForm(const char* text, std::size_t size, LocalDateTime& result)
{
    if (size != 19 && size != 23)
        return false;
    for (std::size_t i = 0; i < size; ++i) {
        const bool digit = isDigit(text[i]);
        switch (i) {
        case 4:
        case 7:
            if (text[i] != '-')
                return false;
            break;
        case 10:
            if (text[i] != 'T' && text[i] != ' ')
                return false;
            break;
        case 13:
        case 16:
            if (text[i] != ':')
                return false;
            break;
        case 19:
            if (text[i] != '.')
                return false;
            break;
        default:
            if (!digit)
                return false;
        }
    }
    result.year = number(text, 0, 4);
    result.month = number(text, 5, 2);
    result.day = number(text, 8, 2);
    result.hour = number(text, 11, 2);
    result.minute = number(text, 14, 2);
    result.second = number(text, 17, 2);
    result.millisecond = size == 23 ? number(text, 20, 3) : 0;
    return result.hour < 24 && result.minute < 60 && result.second < 60 &&
           QDate::isValid(result.year, result.month, result.day);
}

} // namespace

struct ForwardRows::Sqlite {
    sqlite3* db = nullptr;
    sqlite3_stmt* statement = nullptr;
    std::vector<bool> bound;
    bool open = false;

    ~Sqlite() { sqlite3_finalize(statement); }

    [[noreturn]] void fail(const STRING& name, int code) const
    {
        const STRING text = detail::fromQString(QString::fromUtf8(sqlite3_errmsg(db)));
        const int primary = code & 0xFF;
        if (primary == SQLITE_BUSY || primary == SQLITE_LOCKED)
            throw DatabaseBusyError(DatabaseError::queryFailed, name, text);
        throw DatabaseError(DatabaseError::queryFailed, name, text);
    }

    // The value as Qt's driver reads it, for the values this reader does not take
    // straight from the engine.
    QVariant qtValue(int column) const
    {
        switch (sqlite3_column_type(statement, column)) {
        case SQLITE_INTEGER:
            return QVariant(qlonglong{sqlite3_column_int64(statement, column)});
        case SQLITE_FLOAT:
            return QVariant(sqlite3_column_double(statement, column));
        case SQLITE_BLOB:
            return QVariant(QByteArray(static_cast<const char*>(sqlite3_column_blob(statement, column)),
                                       sqlite3_column_bytes(statement, column)));
        case SQLITE_NULL:
            return QVariant();
        default:
            return QVariant(QString(static_cast<const QChar*>(sqlite3_column_text16(statement, column)),
                                    sqlite3_column_bytes16(statement, column) / 2));
        }
    }
};

ForwardRows::ForwardRows(const STRING& databaseName, const char* sql) : database(databaseName.getText())
{
    const QSqlDatabase connection = threadConnection(databaseName);
    if (detail::engineOf(connection) != detail::EngineKind::sqlite) {
        query = std::make_unique<Query>(databaseName, sql);
        return;
    }
    sqlite = std::make_unique<Sqlite>();
    sqlite->db = detail::sqliteHandleOf(connection);
    const int code = sqlite3_prepare_v2(sqlite->db, sql, -1, &sqlite->statement, nullptr);
    if (code != SQLITE_OK)
        sqlite->fail(database, code);
    sqlite->bound.resize(static_cast<std::size_t>(sqlite3_bind_parameter_count(sqlite->statement)));
}

ForwardRows::~ForwardRows() = default;

void ForwardRows::setInteger(const char* parameter, int32_t value)
{
    if (query) {
        query->setInteger(parameter, value);
        return;
    }
    const int index = sqlite3_bind_parameter_index(sqlite->statement, (std::string(":") + parameter).c_str());
    if (index <= 0)
        throw DatabaseError(DatabaseError::unknownParameter, database, parameter);
    sqlite3_bind_int(sqlite->statement, index, value);
    sqlite->bound[static_cast<std::size_t>(index - 1)] = true;
}

void ForwardRows::open()
{
    if (query) {
        query->open();
        return;
    }
    for (std::size_t i = 0; i < sqlite->bound.size(); ++i)
        if (!sqlite->bound[i]) {
            const char* name = sqlite3_bind_parameter_name(sqlite->statement, static_cast<int>(i) + 1);
            throw DatabaseError(DatabaseError::parameterNotSet, database, name ? name + 1 : "");
        }
    sqlite3_reset(sqlite->statement);
    sqlite->open = true;
}

bool ForwardRows::next()
{
    if (query)
        return query->next();
    if (!sqlite->open)
        return false;
    const int code = sqlite3_step(sqlite->statement);
    if (code == SQLITE_ROW)
        return true;
    sqlite->open = false;
    sqlite3_reset(sqlite->statement);
    if (code != SQLITE_DONE)
        sqlite->fail(database, code);
    return false;
}

bool ForwardRows::isNull(int column) const
{
    if (query)
        return query->isNull(column);
    return sqlite3_column_type(sqlite->statement, column) == SQLITE_NULL;
}

int64_t ForwardRows::getLargeInteger(int column) const
{
    if (query)
        return query->getLargeInteger(column);
    switch (sqlite3_column_type(sqlite->statement, column)) {
    case SQLITE_NULL:
        return 0;
    case SQLITE_INTEGER:
        return sqlite3_column_int64(sqlite->statement, column);
    default: {
        bool ok = false;
        const qlonglong result = sqlite->qtValue(column).toLongLong(&ok);
        if (!ok)
            throw InvalidConversionError();
        return result;
    }
    }
}

int32_t ForwardRows::getInteger(int column) const
{
    if (query)
        return query->getInteger(column);
    const int64_t value = getLargeInteger(column);
    if (value > std::numeric_limits<int32_t>::max())
        throw IntegerOverflowError(std::to_string(value).c_str());
    if (value < std::numeric_limits<int32_t>::min())
        throw IntegerUnderflowError(std::to_string(value).c_str());
    return static_cast<int32_t>(value);
}

STRING ForwardRows::getText(int column) const
{
    if (query)
        return query->getText(column);
    const int type = sqlite3_column_type(sqlite->statement, column);
    if (type == SQLITE_NULL)
        return STRING();
    if (type == SQLITE_TEXT || type == SQLITE_INTEGER) {
        // As stored: the bytes of valid UTF-8 are what Qt's text gives back as UTF-8.
        const char* bytes = reinterpret_cast<const char*>(sqlite3_column_text(sqlite->statement, column));
        const int size = sqlite3_column_bytes(sqlite->statement, column);
        if (bytes && isValidUTF8(bytes, static_cast<uint32_t>(size)))
            return nameFromSystem(bytes, static_cast<std::size_t>(size));
    }
    return detail::fromQString(sqlite->qtValue(column).toString());
}

LocalDateTime ForwardRows::getLocalDateTime(int column) const
{
    if (query)
        return query->getLocalDateTime(column);
    if (sqlite3_column_type(sqlite->statement, column) == SQLITE_NULL)
        return LocalDateTime();
    LocalDateTime result;
    if (sqlite3_column_type(sqlite->statement, column) == SQLITE_TEXT) {
        const char* bytes = reinterpret_cast<const char*>(sqlite3_column_text(sqlite->statement, column));
        if (readWrittenForm(bytes, static_cast<std::size_t>(sqlite3_column_bytes(sqlite->statement, column)), result))
            return result;
    }
    if (!localDateTimeOfValue(sqlite->qtValue(column), result))
        throw InvalidConversionError();
    return result;
}

DateTime ForwardRows::getDateTime(int column) const
{
    if (query)
        return query->getDateTime(column);
    if (isNull(column))
        return DateTime(Date(1, 1, 1970), Time(0, 0, 0), 0);
    const LocalDateTime local = getLocalDateTime(column);
    return detail::dateTimeOfLocal(QDate(local.year, local.month, local.day),
                                   QTime(local.hour, local.minute, local.second), dayOffsets);
}

} // namespace qor::vcl
