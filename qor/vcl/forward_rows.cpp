/*
 * Reads the rows of a query once, front to back, on SQLite by stepping the engine's own statement
 * and on other engines by handing each call to a Query. The constructor picks the way, and exactly
 * one of the members query and sqlite is set from then on. Parameters are set first, then open,
 * then next before each row is read; readAhead may come between open and next, and moves the
 * remaining rows into memory. The getters take simple values straight from the engine's bytes and
 * leave the rest to the conversions of Qt's values.
 */
#include "qor/vcl/forward_rows.h"

#include <QByteArray>
#include <QDate>
#include <QString>
#include <QTime>
#include <QVariant>

#include <sqlite3.h>

#include <cstring>
#include <limits>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "qor/charset.h"
#include "qor/exceptions.h"
#include "qor/file.h"
#include "qor/vcl/database.h"
#include "qor/vcl/detail/engine_rows.h"
#include "qor/vcl/detail/query.h"
#include "qor/vcl/detail/qt_text.h"
#include "qor/vcl/detail/thread_database.h"
#include "qor/vcl/errors.h"

namespace qor::vcl {

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// The caller has already checked that these places hold digits; at most four are read, so the
// value cannot overflow.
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
    // 19 characters are the form down to the seconds, 23 the one with a point and three digits
    // more.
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
    // Digits in the right places may still name no real moment: "2023-02-30T10:00:00" passes the
    // loop and fails here. The result is then already filled with those numbers, so the return
    // value must be looked at first.
    return result.hour < 24 && result.minute < 60 && result.second < 60 &&
           QDate::isValid(result.year, result.month, result.day);
}

} // namespace

// The SQLite side of a reader: the statement it holds while it lives and, after readAhead, a copy
// of the rows. The accessors hide from the getters which of the two the current row comes from.
struct ForwardRows::Sqlite {
    sqlite3* db = nullptr;
    sqlite3_stmt* statement = nullptr;
    // The connection's statements, to which this one goes back for the next reader of
    // the same text: a tree's walk reads each folder's children with the same text.
    std::shared_ptr<detail::StatementCache> cache;
    std::string sql;
    // One flag for each parameter, at SQLite's index less one, as SQLite counts parameters from 1.
    std::vector<bool> bound;
    // True from open until the rows end or a step fails.
    bool open = false;

    // The rows that readAhead took out of the statement: their values by row and
    // column, texts and blobs in one block of bytes (a text that is not UTF-8 in the
    // UTF-16 form the engine gives of it, as Qt's driver reads it).
    struct Cell {
        int type;
        bool utf16;
        int64_t integer;
        double real;
        // An offset into the block and not a pointer, because the block may move while later rows
        // are appended.
        std::size_t at;
        std::size_t size;
    };
    bool ahead = false;
    int columns = 0;
    std::vector<Cell> cells;
    std::string bytes;
    std::size_t rows = 0;
    std::size_t row = 0; // the current row's number plus one
    // Holds the digits of an integer that text gives out as a view; the next integer read as text
    // overwrites them, so such a view must be used before that.
    mutable std::string integerText;

    // A statement without a cache is finalized here; when preparing failed the pointer is null,
    // which sqlite3_finalize takes as nothing to do.
    ~Sqlite()
    {
        if (cache && statement)
            cache->giveForward(sql, statement);
        else
            sqlite3_finalize(statement);
    }

    [[noreturn]] void fail(const STRING& name, int code) const
    {
        const STRING text = detail::fromQString(QString::fromUtf8(sqlite3_errmsg(db)));
        // The low byte is the primary code of an extended one: SQLITE_BUSY_SNAPSHOT, 517, gives
        // 517 & 0xFF = 5, which is SQLITE_BUSY, so that such variants count as busy too.
        const int primary = code & 0xFF;
        if (primary == SQLITE_BUSY || primary == SQLITE_LOCKED)
            throw DatabaseBusyError(DatabaseError::queryFailed, name, text);
        throw DatabaseError(DatabaseError::queryFailed, name, text);
    }

    // The current row's cell of a row read ahead; null for a column the result lacks,
    // which reads as NULL, as the engine answers.
    const Cell* cell(int column) const
    {
        if (column < 0 || column >= columns || row == 0 || row > rows)
            return nullptr;
        // The cells lie row after row: with 3 columns, column 1 of the second row is cell (2 - 1)
        // * 3 + 1 = 4.
        return &cells[(row - 1) * static_cast<std::size_t>(columns) + static_cast<std::size_t>(column)];
    }

    int type(int column) const
    {
        if (!ahead)
            return sqlite3_column_type(statement, column);
        const Cell* c = cell(column);
        return c ? c->type : SQLITE_NULL;
    }

    int64_t integer(int column) const
    {
        if (!ahead)
            return sqlite3_column_int64(statement, column);
        const Cell* c = cell(column);
        return c ? c->integer : 0;
    }

    // The bytes of a text or integer value as the engine gives them as UTF-8 text;
    // false for a text read ahead in its UTF-16 form.
    bool text(int column, std::string_view& result) const
    {
        if (!ahead) {
            // The text is asked for before its length: this call may convert the value to UTF-8,
            // and sqlite3_column_bytes then counts the converted bytes.
            const char* at = reinterpret_cast<const char*>(sqlite3_column_text(statement, column));
            result = std::string_view(at ? at : "", static_cast<std::size_t>(sqlite3_column_bytes(statement, column)));
            return at != nullptr;
        }
        const Cell* c = cell(column);
        if (!c || c->utf16)
            return false;
        if (c->type == SQLITE_INTEGER) {
            integerText = std::to_string(c->integer);
            result = integerText;
        } else {
            result = std::string_view(bytes).substr(c->at, c->size);
        }
        return true;
    }

    // The value as Qt's driver reads it, for the values this reader does not take
    // straight from the engine.
    QVariant qtValue(int column) const
    {
        if (ahead) {
            const Cell* c = cell(column);
            if (!c)
                return QVariant();
            switch (c->type) {
            case SQLITE_INTEGER:
                return QVariant(qlonglong{c->integer});
            case SQLITE_FLOAT:
                return QVariant(c->real);
            case SQLITE_BLOB:
                return QVariant(QByteArray(bytes.data() + c->at, static_cast<qsizetype>(c->size)));
            case SQLITE_NULL:
                return QVariant();
            default:
                if (c->utf16)
                    return QVariant(QString(reinterpret_cast<const QChar*>(bytes.data() + c->at),
                                            static_cast<qsizetype>(c->size / 2)));
                return QVariant(QString::fromUtf8(bytes.data() + c->at, static_cast<qsizetype>(c->size)));
            }
        }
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

    // The current row of the statement appended to the rows read ahead.
    void keepRow()
    {
        for (int i = 0; i < columns; ++i) {
            // The cell starts where the block ends now; the bytes appended below become its own,
            // and a NULL or a number keeps size 0.
            Cell c{sqlite3_column_type(statement, i), false, 0, 0, bytes.size(), 0};
            switch (c.type) {
            case SQLITE_INTEGER:
                c.integer = sqlite3_column_int64(statement, i);
                break;
            case SQLITE_FLOAT:
                c.real = sqlite3_column_double(statement, i);
                break;
            case SQLITE_BLOB:
                c.size = static_cast<std::size_t>(sqlite3_column_bytes(statement, i));
                // For an empty blob SQLite gives a null pointer, which must not reach append.
                if (c.size > 0)
                    bytes.append(static_cast<const char*>(sqlite3_column_blob(statement, i)), c.size);
                break;
            case SQLITE_TEXT: {
                const char* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, i));
                c.size = static_cast<std::size_t>(sqlite3_column_bytes(statement, i));
                if (text && isValidUTF8(text, static_cast<uint32_t>(c.size))) {
                    bytes.append(text, c.size);
                } else {
                    // The stored bytes are not valid UTF-8, so SQLite's UTF-16 form is kept
                    // instead. The size is counted in bytes here, two for each UTF-16 unit, and
                    // qtValue halves it.
                    c.utf16 = true;
                    const void* wide = sqlite3_column_text16(statement, i);
                    c.size = static_cast<std::size_t>(sqlite3_column_bytes16(statement, i));
                    if (wide)
                        bytes.append(static_cast<const char*>(wide), c.size);
                }
                break;
            }
            default:
                break;
            }
            cells.push_back(c);
        }
        ++rows;
    }
};

// Chooses the engine's way and gets the statement ready, but runs nothing yet. On SQLite a kept
// statement of the same text is taken from the thread's cache, and one is prepared when there is
// none; a text that SQLite refuses throws here.
ForwardRows::ForwardRows(const STRING& databaseName, const char* sql) : database(databaseName.getText())
{
    detail::ThreadDatabase& thread = detail::threadDatabase(databaseName);
    const QSqlDatabase connection = thread.connection;
    if (detail::engineOf(connection) != detail::EngineKind::sqlite) {
        query = std::make_unique<Query>(databaseName, sql);
        return;
    }
    sqlite = std::make_unique<Sqlite>();
    sqlite->db = detail::sqliteHandleOf(connection);
    if (thread.statements) {
        sqlite->sql = sql;
        sqlite->statement = thread.statements->takeForward(sqlite->sql);
    }
    if (!sqlite->statement) {
        const int code = sqlite3_prepare_v2(sqlite->db, sql, -1, &sqlite->statement, nullptr);
        if (code != SQLITE_OK)
            sqlite->fail(database, code);
    }
    // Set after the statement is ready, so that a failed prepare has nothing to give back. The
    // shared pointer keeps the cache object alive until this reader has returned its statement.
    sqlite->cache = thread.statements;
    // All flags start false, also for a statement from the cache, whose earlier values were
    // cleared when it was given back.
    sqlite->bound.resize(static_cast<std::size_t>(sqlite3_bind_parameter_count(sqlite->statement)));
}

// Defined here, where Sqlite is a complete type and can be deleted.
ForwardRows::~ForwardRows() = default;

void ForwardRows::setInteger(const char* parameter, int32_t value)
{
    if (query) {
        query->setInteger(parameter, value);
        return;
    }
    // The caller names the parameter without its colon: "id" is looked up as ":id". SQLite answers
    // 0 for a name the statement does not have.
    const int index = sqlite3_bind_parameter_index(sqlite->statement, (std::string(":") + parameter).c_str());
    if (index <= 0)
        throw DatabaseError(DatabaseError::unknownParameter, database, parameter);
    // SQLite accepts a value only while the statement is not in the middle of its rows, so the
    // parameters are set before the first next or after the rows have ended.
    sqlite3_bind_int(sqlite->statement, index, value);
    sqlite->bound[static_cast<std::size_t>(index - 1)] = true;
}

void ForwardRows::open()
{
    if (query) {
        query->open();
        return;
    }
    // SQLite would read an unset parameter as NULL and quietly give other rows, so it is refused
    // here. The message leaves out the name's first character, the colon.
    for (std::size_t i = 0; i < sqlite->bound.size(); ++i)
        if (!sqlite->bound[i]) {
            const char* name = sqlite3_bind_parameter_name(sqlite->statement, static_cast<int>(i) + 1);
            throw DatabaseError(DatabaseError::parameterNotSet, database, name ? name + 1 : "");
        }
    // Starts the rows from the beginning. A reset keeps the bound values, so a reader opened again
    // needs to set just the parameters that change.
    sqlite3_reset(sqlite->statement);
    sqlite->open = true;
    sqlite->ahead = false;
    sqlite->cells.clear();
    sqlite->bytes.clear();
    sqlite->rows = 0;
    sqlite->row = 0;
}

// Steps the statement to its end and keeps the rows, so that the connection has no read open from
// this reader while the caller works on them. Rows that next has already given are not among them.
// It does nothing for a Query or a reader that is not open.
void ForwardRows::readAhead()
{
    if (query || !sqlite->open)
        return;
    sqlite->columns = sqlite3_column_count(sqlite->statement);
    while (true) {
        const int code = sqlite3_step(sqlite->statement);
        if (code == SQLITE_ROW) {
            sqlite->keepRow();
            continue;
        }
        // Closed and reset before a failure is thrown, so that a failed read does not stay open on
        // the connection either.
        sqlite->open = false;
        sqlite3_reset(sqlite->statement);
        if (code != SQLITE_DONE)
            sqlite->fail(database, code);
        break;
    }
    sqlite->ahead = true;
}

bool ForwardRows::next()
{
    if (query)
        return query->next();
    if (sqlite->ahead) {
        // The number stops one past the last row: with 2 rows it goes 1, 2, 3 and stays at 3,
        // where cell finds no row and the values read as NULL.
        if (sqlite->row <= sqlite->rows)
            ++sqlite->row;
        return sqlite->row <= sqlite->rows;
    }
    // Stepping a statement that was reset at its end would run the query again from the first row,
    // so a finished reader answers false here.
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

namespace {

// Folds A to Z alone; other characters must match byte for byte. The last test refuses a name that
// is merely the beginning of the other.
bool sameNameIgnoringCase(const std::string& name, const char* asked)
{
    const auto fold = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    std::size_t i = 0;
    for (; i < name.size() && asked[i]; ++i)
        if (fold(name[i]) != fold(asked[i]))
            return false;
    return i == name.size() && !asked[i];
}

} // namespace

// Finds a column's number by its name, first among the names asked before and then among the
// result's own. An unknown name throws, so the caller gets a usable number or none.
int ForwardRows::position(const char* column) const
{
    if (query)
        return query->position(column);
    if (columnNames.empty())
        for (int i = 0; i < sqlite3_column_count(sqlite->statement); ++i) {
            const char* name = sqlite3_column_name(sqlite->statement, i);
            columnNames.emplace_back(name ? name : "");
        }
    // The text at a place may change between calls: a remembered column counts only
    // while the text there is still the one asked for. A row's reader asks in the same
    // order for every row, so the search starts after the last one found.
    const std::size_t count = askedNames.size();
    for (std::size_t k = 0; k < count; ++k) {
        // With 3 names remembered and nextAsked at 2 the order is 2, 0, 1. nextAsked may equal the
        // count after the last name, and the remainder brings it back to 0.
        const std::size_t i = (nextAsked + k) % count;
        const AskedName& asked = askedNames[i];
        // Comparing the pointers first is cheap and passes over most other names; the comparison
        // with the copy then proves that the text behind the pointer is unchanged.
        if (asked.text == column && std::strcmp(asked.copy.c_str(), column) == 0) {
            nextAsked = i + 1;
            return asked.at;
        }
    }
    // Where two columns of the result have the same name, the first one counts.
    for (std::size_t i = 0; i < columnNames.size(); ++i)
        if (sameNameIgnoringCase(columnNames[i], column)) {
            constexpr std::size_t remembered = 64;
            // Names built anew for each call would otherwise grow the list without end. Once it is
            // full a further name is still found, by this slower search.
            if (askedNames.size() < remembered) {
                askedNames.push_back({column, column, static_cast<int>(i)});
                nextAsked = askedNames.size();
            }
            return static_cast<int>(i);
        }
    throw DatabaseError(DatabaseError::unknownField, database, column);
}

bool ForwardRows::isNull(int column) const
{
    if (query)
        return query->isNull(column);
    return sqlite->type(column) == SQLITE_NULL;
}

// NULL reads as 0, so a caller that must tell the two apart asks isNull. A value stored as another
// type goes through Qt's conversion: the text "12" gives 12, and "abc" throws.
int64_t ForwardRows::getLargeInteger(int column) const
{
    if (query)
        return query->getLargeInteger(column);
    switch (sqlite->type(column)) {
    case SQLITE_NULL:
        return 0;
    case SQLITE_INTEGER:
        return sqlite->integer(column);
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
    // Read in 64 bits first, so that a value out of range is seen before it is narrowed:
    // 2147483648 throws, where a plain cast would change it.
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
    const int type = sqlite->type(column);
    if (type == SQLITE_NULL)
        return STRING();
    std::string_view bytes;
    // Texts and integers can be taken as bytes; a real, a blob, or a text that is not valid UTF-8
    // goes through Qt's value below.
    if ((type == SQLITE_TEXT || type == SQLITE_INTEGER) && sqlite->text(column, bytes) &&
        isValidUTF8(bytes.data(), static_cast<uint32_t>(bytes.size())))
        // As stored: the bytes of valid UTF-8 are what Qt's text gives back as UTF-8.
        return nameFromSystem(bytes.data(), bytes.size());
    return detail::fromQString(sqlite->qtValue(column).toString());
}

LocalDateTime ForwardRows::getLocalDateTime(int column) const
{
    if (query)
        return query->getLocalDateTime(column);
    if (sqlite->type(column) == SQLITE_NULL)
        return LocalDateTime();
    LocalDateTime result;
    std::string_view bytes;
    // The quick way for the usual written form; any other text or type falls through to the slower
    // conversion, which decides whether the value is a date-time at all.
    if (sqlite->type(column) == SQLITE_TEXT && sqlite->text(column, bytes) &&
        readWrittenForm(bytes.data(), bytes.size(), result))
        return result;
    if (!localDateTimeOfValue(sqlite->qtValue(column), result))
        throw InvalidConversionError();
    return result;
}

DateTime ForwardRows::getDateTime(int column) const
{
    if (query)
        return query->getDateTime(column);
    // NULL becomes the start of 1970 here, while getLocalDateTime gives a default LocalDateTime
    // for it; the test must come first to keep that difference.
    if (isNull(column))
        return DateTime(Date(1, 1, 1970), Time(0, 0, 0), 0);
    const LocalDateTime local = getLocalDateTime(column);
    // The milliseconds are not passed on: a stored "10:20:30.500" goes in as 10:20:30.
    return detail::dateTimeOfLocal(QDate(local.year, local.month, local.day),
                                   QTime(local.hour, local.minute, local.second), dayOffsets);
}

double ForwardRows::getFloat(int column) const
{
    if (query)
        return query->getFloat(column);
    // NULL reads as 0, as with the integers.
    return isNull(column) ? 0 : detail::floatOfValue(sqlite->qtValue(column));
}

} // namespace qor::vcl
