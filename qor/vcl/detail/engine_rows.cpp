#include "qor/vcl/detail/engine_rows.h"

#include <QByteArray>
#include <QLocale>
#include <QSqlDriver>

#include <libpq-fe.h>
#include <sqlite3.h>

#include <algorithm>
#include <charconv>
#include <initializer_list>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <string_view>
#include <utility>

#include "qor/number_text.h"
#include "qor/vcl/detail/qt_text.h"
#include "qor/vcl/errors.h"
#include "qor/vcl/schema_records.h"

namespace qor::vcl::detail {

namespace {

[[noreturn]] void fail(const STRING& tableName, const char* message)
{
    throw DatabaseError(DatabaseError::queryFailed, tableName,
                        fromQString(QString::fromUtf8(message ? message : "").trimmed()));
}

// The driver's handle, by the names its type may go by (Qt names PostgreSQL's after
// the struct behind PGconn).
template <typename Handle>
Handle handleOf(const QSqlDatabase& connection, std::initializer_list<const char*> typeNames)
{
    const QVariant handle = connection.driver() ? connection.driver()->handle() : QVariant();
    const bool known = handle.isValid() && std::any_of(typeNames.begin(), typeNames.end(), [&](const char* name) {
                           return std::strcmp(handle.typeName(), name) == 0;
                       });
    if (!known)
        throw DatabaseError(DatabaseError::unsupportedDriver,
                            fromQString(connection.driverName() + QLatin1Char(' ') + QString::fromLatin1(handle.typeName())));
    return *static_cast<const Handle*>(handle.constData());
}

bool isIntegerType(std::uint16_t type)
{
    return type == fieldTypeInt16 || type == fieldTypeInt32 || type == fieldTypeInt64;
}

// ---- SQLite ---------------------------------------------------------------------------

class SqliteReader : public EngineReader {
public:
    SqliteReader(sqlite3* db, STRING tableName, const QByteArray& sql)
        : EngineReader(0), db(db), tableName(std::move(tableName))
    {
        if (sqlite3_prepare_v2(db, sql.constData(), static_cast<int>(sql.size()), &statement, nullptr) != SQLITE_OK) {
            const std::string message = sqlite3_errmsg(db);
            sqlite3_finalize(statement);
            fail(this->tableName, message.c_str());
        }
        values.resize(static_cast<std::size_t>(sqlite3_column_count(statement)));
    }
    ~SqliteReader() override { sqlite3_finalize(statement); }

    bool next() override
    {
        if (done)
            return false; // another step would start the walk again
        const int result = sqlite3_step(statement);
        if (result == SQLITE_DONE) {
            done = true;
            return false;
        }
        if (result != SQLITE_ROW) {
            done = true;
            fail(tableName, sqlite3_errmsg(db));
        }
        // The column's value once, then its parts without taking the connection's
        // lock for each: the connection is this thread's alone.
        EngineValue* const row = values.data();
        const int count = static_cast<int>(values.size());
        for (int i = 0; i < count; ++i) {
            sqlite3_value* column = sqlite3_column_value(statement, i);
            EngineValue& value = row[i];
            // The storage class is the value's own, whatever the column declares.
            switch (sqlite3_value_type(column)) {
            case SQLITE_NULL:
                value.kind = EngineValue::Kind::null;
                break;
            case SQLITE_INTEGER:
                value.kind = EngineValue::Kind::integer;
                value.integer = sqlite3_value_int64(column);
                break;
            case SQLITE_FLOAT:
                value.kind = EngineValue::Kind::real;
                value.real = sqlite3_value_double(column);
                break;
            case SQLITE_BLOB:
                value.kind = EngineValue::Kind::blob;
                value.bytes = static_cast<const char*>(sqlite3_value_blob(column));
                value.size = static_cast<std::size_t>(sqlite3_value_bytes(column));
                break;
            default:
                value.kind = EngineValue::Kind::text;
                value.bytes = reinterpret_cast<const char*>(sqlite3_value_text(column));
                value.size = static_cast<std::size_t>(sqlite3_value_bytes(column));
            }
        }
        return true;
    }

private:
    sqlite3* db;
    STRING tableName;
    sqlite3_stmt* statement = nullptr;
    bool done = false;
};

// The rows go in batches, one multi-row INSERT per batch: a statement's run (its
// cursors on the table and every index, its start and end) costs as much again as the
// values of a row. Each batch holds its values, the bytes of texts and BLOBs in one
// buffer, until the statement runs. A reset statement keeps its bindings, and a
// parameter that already holds the NULL, integer or real of the next batch keeps it:
// most fields of a wide table are NULL row after row, and each binding costs as much
// as the engine's own work on the value.
// A batch goes in by INSERT OR FAIL where the table lets it (ownConflictRules): a
// statement that inserts many rows and undoes them all at a refused one keeps a
// statement journal of every page it changes that was there when it began, and in a
// destination emptied in place that is every page the copy fills, again for each
// batch. A refused row fails the copy all the same, and its transaction is rolled
// back with the rows before it.
class SqliteWriter : public EngineWriter {
public:
    SqliteWriter(sqlite3* db, STRING tableName, QString insertInto, std::size_t fieldCount)
        : db(db), tableName(std::move(tableName)), insertInto(std::move(insertInto)), fieldCount(fieldCount),
          batchRows(std::clamp<std::size_t>(static_cast<std::size_t>(sqlite3_limit(db, SQLITE_LIMIT_VARIABLE_NUMBER, -1)) /
                                                std::max<std::size_t>(fieldCount, 1),
                                            1, maxBatchRows))
    {
        held.resize(batchRows * fieldCount);
        fullBound.assign(held.size(), unbound());
    }
    ~SqliteWriter() override { sqlite3_finalize(full); }

    void write(const std::vector<EngineValue>& row) override
    {
        for (const EngineValue& value : row)
            hold(value);
        if (heldCount == held.size()) {
            // Made for the first full batch: a table of a few rows never needs it.
            if (!full)
                full = prepare(batchRows);
            run(full, fullBound);
        }
    }

    void finish() override
    {
        if (heldCount > 0) {
            sqlite3_stmt* last = prepare(heldCount / fieldCount);
            std::vector<Held> lastBound(heldCount, unbound());
            try {
                run(last, lastBound);
            } catch (...) {
                sqlite3_finalize(last);
                throw;
            }
            sqlite3_finalize(last);
        }
        sqlite3_finalize(full);
        full = nullptr;
    }

private:
    // Rows per batch, as many as the connection's limit of bound values lets in up to
    // this: beyond it a batch gains little and its statement grows long.
    static constexpr std::size_t maxBatchRows = 200;

    struct Held {
        EngineValue::Kind kind; // null, integer, real, text or blob
        std::int64_t integer;
        double real;
        std::size_t offset; // of text and blob bytes in the buffer
        std::size_t size;
    };

    // What a parameter of a new statement holds.
    static Held unbound() { return {EngineValue::Kind::null, 0, 0, 0, 0}; }

    // Whether the parameter holds the value already: the same NULL, integer or real
    // (a real by its bits, so that NaN and -0.0 count as themselves). Texts and BLOBs
    // are bound from the batch's buffer, which the next batch overwrites.
    static bool holdsAlready(const Held& bound, const Held& value)
    {
        if (bound.kind != value.kind)
            return false;
        switch (value.kind) {
        case EngineValue::Kind::null:
            return true;
        case EngineValue::Kind::integer:
            return bound.integer == value.integer;
        case EngineValue::Kind::real:
            return std::memcmp(&bound.real, &value.real, sizeof value.real) == 0;
        default:
            return false;
        }
    }

    sqlite3_stmt* prepare(std::size_t rows)
    {
        QString sql = insertInto;
        for (std::size_t r = 0; r < rows; ++r) {
            sql += r ? QStringLiteral(",(") : QStringLiteral("(");
            for (std::size_t f = 0; f < fieldCount; ++f)
                sql += f ? QStringLiteral(",?") : QStringLiteral("?");
            sql += QLatin1Char(')');
        }
        const QByteArray text = sql.toUtf8();
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(db, text.constData(), static_cast<int>(text.size()), &statement, nullptr) != SQLITE_OK) {
            const std::string message = sqlite3_errmsg(db);
            sqlite3_finalize(statement);
            fail(tableName, message.c_str());
        }
        return statement;
    }

    void holdBytes(EngineValue::Kind kind, const char* bytes, std::size_t size)
    {
        held[heldCount++] = {kind, 0, 0, bytes_.size(), size};
        bytes_.append(bytes ? bytes : "", size);
    }

    // A converted value is held by its type as Qt's SQLite driver binds it.
    void holdVariant(const QVariant& value)
    {
        if (value.isNull()) {
            held[heldCount++] = {EngineValue::Kind::null, 0, 0, 0, 0};
            return;
        }
        switch (value.typeId()) {
        case QMetaType::QByteArray: {
            const QByteArray bytes = value.toByteArray();
            holdBytes(EngineValue::Kind::blob, bytes.constData(), static_cast<std::size_t>(bytes.size()));
            break;
        }
        case QMetaType::Bool:
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::LongLong:
        case QMetaType::Short:
        case QMetaType::UShort:
            held[heldCount++] = {EngineValue::Kind::integer, value.toLongLong(), 0, 0, 0};
            break;
        case QMetaType::Double:
        case QMetaType::Float:
            held[heldCount++] = {EngineValue::Kind::real, 0, value.toDouble(), 0, 0};
            break;
        default: {
            const QByteArray text = value.toString().toUtf8();
            holdBytes(EngineValue::Kind::text, text.constData(), static_cast<std::size_t>(text.size()));
        }
        }
    }

    void hold(const EngineValue& value)
    {
        switch (value.kind) {
        case EngineValue::Kind::text:
        case EngineValue::Kind::blob:
            holdBytes(value.kind, value.bytes, value.size);
            break;
        case EngineValue::Kind::variant:
            holdVariant(value.variant);
            break;
        default:
            held[heldCount++] = {value.kind, value.integer, value.real, 0, 0};
        }
    }

    // bound: what each parameter of the statement holds, kept up to date.
    void run(sqlite3_stmt* statement, std::vector<Held>& bound)
    {
        for (std::size_t i = 0; i < heldCount; ++i) {
            const int at = static_cast<int>(i) + 1;
            const Held& value = held[i];
            if (holdsAlready(bound[i], value))
                continue;
            const char* bytes = bytes_.data() + value.offset;
            int bind = SQLITE_OK;
            switch (value.kind) {
            case EngineValue::Kind::integer:
                bind = sqlite3_bind_int64(statement, at, value.integer);
                break;
            case EngineValue::Kind::real:
                bind = sqlite3_bind_double(statement, at, value.real);
                break;
            case EngineValue::Kind::text:
                bind = sqlite3_bind_text64(statement, at, bytes, value.size, SQLITE_STATIC, SQLITE_UTF8);
                break;
            case EngineValue::Kind::blob:
                // An empty BLOB stays a BLOB: no bytes at all would bind NULL.
                if (value.size == 0)
                    bind = sqlite3_bind_zeroblob(statement, at, 0);
                else
                    bind = sqlite3_bind_blob64(statement, at, bytes, value.size, SQLITE_STATIC);
                break;
            default:
                bind = sqlite3_bind_null(statement, at);
            }
            // A value the engine refuses to take (too long for its limits, no memory
            // left) would go in as NULL.
            if (bind != SQLITE_OK) {
                const std::string message = sqlite3_errmsg(db);
                bound[i] = {EngineValue::Kind::text, 0, 0, 0, 0}; // bound again next time
                heldCount = 0;
                bytes_.clear();
                fail(tableName, message.c_str());
            }
            bound[i] = value;
        }
        const int result = sqlite3_step(statement);
        std::string message;
        if (result != SQLITE_DONE)
            message = sqlite3_errmsg(db);
        sqlite3_reset(statement);
        heldCount = 0;
        bytes_.clear();
        if (result != SQLITE_DONE)
            fail(tableName, message.c_str());
    }

    sqlite3* db;
    STRING tableName;
    QString insertInto; // "INSERT INTO t (fields) VALUES "
    std::size_t fieldCount;
    std::size_t batchRows;
    sqlite3_stmt* full = nullptr; // a full batch's
    std::vector<Held> fullBound; // what its parameters hold
    std::vector<Held> held; // room for a full batch
    std::size_t heldCount = 0;
    std::string bytes_;
};

// ---- PostgreSQL -----------------------------------------------------------------------

// Reads what is left of a COPY and the results after it, so that the connection is
// idle again for Qt's driver.
void drain(PGconn* connection)
{
    char* buffer = nullptr;
    while (PQgetCopyData(connection, &buffer, 0) > 0)
        PQfreemem(buffer);
    while (PGresult* result = PQgetResult(connection))
        PQclear(result);
}

// The server's text of a failed result, or empty when it succeeded.
std::string errorOf(PGresult* result, ExecStatusType expected, PGconn* connection)
{
    if (result && PQresultStatus(result) == expected)
        return {};
    const char* message = result ? PQresultErrorMessage(result) : PQerrorMessage(connection);
    return message && *message ? message : PQerrorMessage(connection);
}

// Starts the COPY of the statement: empty when the server went into the expected state,
// else its text, the connection's results drained.
std::string startCopy(PGconn* connection, const QByteArray& sql, ExecStatusType expected)
{
    PGresult* result = PQexec(connection, sql.constData());
    const std::string error = errorOf(result, expected, connection);
    PQclear(result);
    if (!error.empty())
        drain(connection);
    return error;
}

class PostgresReader : public EngineReader {
public:
    // isoTimes: the time stamps come as the server writes them in ISO form.
    PostgresReader(PGconn* connection, STRING tableName, const QByteArray& sql, std::vector<std::uint16_t> fieldTypes,
                   std::vector<std::uint16_t> subTypes, bool isoTimes)
        : EngineReader(fieldTypes.size()), connection(connection), tableName(std::move(tableName)),
          fieldTypes(std::move(fieldTypes)), subTypes(std::move(subTypes)), isoTimes(isoTimes),
          decoded(this->fieldTypes.size())
    {
        const std::string error = startCopy(connection, sql, PGRES_COPY_OUT);
        if (!error.empty()) {
            done = true;
            fail(this->tableName, error.c_str());
        }
    }
    ~PostgresReader() override
    {
        if (line)
            PQfreemem(line);
        if (!done)
            drain(connection);
    }

    bool next() override
    {
        if (done)
            return false;
        if (line) {
            PQfreemem(line);
            line = nullptr;
        }
        const int length = PQgetCopyData(connection, &line, 0);
        if (length == -1) {
            done = true;
            std::string error;
            while (PGresult* result = PQgetResult(connection)) {
                if (error.empty())
                    error = errorOf(result, PGRES_COMMAND_OK, connection);
                PQclear(result);
            }
            if (!error.empty())
                fail(tableName, error.c_str());
            return false;
        }
        if (length < 0) {
            const std::string error = PQerrorMessage(connection);
            done = true;
            drain(connection);
            fail(tableName, error.c_str());
        }
        split(line, static_cast<std::size_t>(length));
        return true;
    }

private:
    // COPY's text format: fields apart by tabs, the line ending in a line feed, \N for
    // NULL, control characters and the backslash escaped.
    void split(char* text, std::size_t length)
    {
        if (length > 0 && text[length - 1] == '\n')
            --length;
        std::size_t start = 0;
        for (std::size_t field = 0; field < values.size(); ++field) {
            std::size_t end = start;
            while (end < length && text[end] != '\t')
                ++end;
            if (end == length && field + 1 < values.size())
                fail(tableName, "a row of COPY came short of fields");
            decode(field, text + start, end - start);
            start = end + 1;
        }
    }

    static std::size_t unescape(char* text, std::size_t length)
    {
        std::size_t out = 0;
        for (std::size_t in = 0; in < length; ++in) {
            char c = text[in];
            if (c == '\\' && in + 1 < length) {
                c = text[++in];
                switch (c) {
                case 'b': c = '\b'; break;
                case 'f': c = '\f'; break;
                case 'n': c = '\n'; break;
                case 'r': c = '\r'; break;
                case 't': c = '\t'; break;
                case 'v': c = '\v'; break;
                case 'x':
                    if (in + 1 < length && qor::hexDigitValue(text[in + 1]) >= 0) {
                        int code = qor::hexDigitValue(text[++in]);
                        if (in + 1 < length && qor::hexDigitValue(text[in + 1]) >= 0)
                            code = code * 16 + qor::hexDigitValue(text[++in]);
                        c = static_cast<char>(code);
                    }
                    break;
                default:
                    if (c >= '0' && c <= '7') {
                        int code = c - '0';
                        for (int digits = 1; digits < 3 && in + 1 < length && text[in + 1] >= '0' && text[in + 1] <= '7';
                             ++digits)
                            code = code * 8 + (text[++in] - '0');
                        c = static_cast<char>(code);
                    }
                }
            }
            text[out++] = c;
        }
        return out;
    }

    // A time stamp as PostgreSQL writes it in ISO form ("2024-05-01 08:00:00.5", a
    // year before Christ with " BC") as to_char(t, 'YYYY-MM-DD"T"HH24:MI:SS.MS') gives
    // it: the year's digits alone, milliseconds cut, not rounded. false for infinity;
    // a text of another form stays as it is.
    static bool formTime(const char* text, std::size_t length, std::string& time)
    {
        const std::string_view written(text, length);
        if (written == "infinity" || written == "-infinity")
            return false;
        time.assign(written);
        const std::size_t space = written.find(' ');
        const std::size_t seconds = space + 9; // behind "HH:MM:SS"
        if (space == std::string_view::npos || seconds > length || text[space + 3] != ':' || text[space + 6] != ':')
            return true;
        std::size_t end = seconds;
        if (end < length && text[end] == '.')
            for (++end; end < length && text[end] >= '0' && text[end] <= '9';)
                ++end;
        if (end != length && written.substr(end) != " BC")
            return true;
        const std::string_view fraction = end > seconds ? written.substr(seconds + 1, end - seconds - 1) : std::string_view();
        time.resize(seconds);
        time[space] = 'T';
        time += '.';
        time.append(fraction.substr(0, 3));
        time.append(3 - std::min<std::size_t>(fraction.size(), 3), '0');
        return true;
    }

    void decode(std::size_t field, char* text, std::size_t length)
    {
        EngineValue& value = values[field];
        if (length == 2 && text[0] == '\\' && text[1] == 'N') {
            value.kind = EngineValue::Kind::null;
            return;
        }
        length = unescape(text, length);
        value.kind = EngineValue::Kind::text;
        value.bytes = text;
        value.size = length;
        const std::uint16_t type = fieldTypes[field];
        if (isIntegerType(type)) {
            std::int64_t number = 0;
            const auto [end, error] = std::from_chars(text, text + length, number);
            if (error == std::errc() && end == text + length) {
                value.kind = EngineValue::Kind::integer;
                value.integer = number;
            }
        } else if (type == fieldTypeFloat) {
            double number = 0;
            const std::string_view word(text, length);
            bool read = true;
            if (word == "Infinity")
                number = std::numeric_limits<double>::infinity();
            else if (word == "-Infinity")
                number = -std::numeric_limits<double>::infinity();
            else if (word == "NaN")
                number = std::numeric_limits<double>::quiet_NaN();
            else {
                const auto [end, error] = std::from_chars(text, text + length, number);
                read = error == std::errc() && end == text + length;
            }
            if (read) {
                value.kind = EngineValue::Kind::real;
                value.real = number;
            }
        } else if (type == fieldTypeTimeStamp && isoTimes) {
            if (!formTime(text, length, decoded[field])) {
                value.kind = EngineValue::Kind::null; // infinity, which to_char gives as NULL
                return;
            }
            value.bytes = decoded[field].data();
            value.size = decoded[field].size();
        } else if (type == fieldTypeBlob && subTypes[field] == blobSubTypeBinary) {
            std::string& bytes = decoded[field];
            bytes.clear();
            if (length >= 2 && text[0] == '\\' && text[1] == 'x') {
                for (std::size_t i = 2; i + 1 < length; i += 2)
                    bytes.push_back(static_cast<char>(qor::hexDigitValue(text[i]) * 16 + qor::hexDigitValue(text[i + 1])));
            } else {
                // The escape form of bytea_output.
                const std::string terminated(text, length);
                std::size_t size = 0;
                unsigned char* unescaped = PQunescapeBytea(reinterpret_cast<const unsigned char*>(terminated.c_str()), &size);
                if (unescaped) {
                    bytes.assign(reinterpret_cast<const char*>(unescaped), size);
                    PQfreemem(unescaped);
                }
            }
            value.kind = EngineValue::Kind::blob;
            value.bytes = bytes.data();
            value.size = bytes.size();
        }
    }

    PGconn* connection;
    STRING tableName;
    std::vector<std::uint16_t> fieldTypes;
    std::vector<std::uint16_t> subTypes;
    bool isoTimes;
    std::vector<std::string> decoded; // the row's BLOBs and time stamps as they read
    char* line = nullptr;
    bool done = false;
};

class PostgresWriter : public EngineWriter {
public:
    PostgresWriter(PGconn* connection, STRING tableName, const QByteArray& sql, std::vector<std::uint16_t> fieldTypes)
        : connection(connection), tableName(std::move(tableName)), fieldTypes(std::move(fieldTypes))
    {
        const std::string error = startCopy(connection, sql, PGRES_COPY_IN);
        if (!error.empty()) {
            finished = true;
            fail(this->tableName, error.c_str());
        }
        buffer.reserve(sendSize + 4096);
    }
    ~PostgresWriter() override
    {
        if (finished)
            return;
        // The server drops every row of the COPY, and the transaction is failed.
        PQputCopyEnd(connection, "copy abandoned");
        drain(connection);
    }

    void write(const std::vector<EngineValue>& row) override
    {
        for (std::size_t i = 0; i < row.size(); ++i) {
            if (i > 0)
                buffer.push_back('\t');
            append(row[i], fieldTypes[i]);
        }
        buffer.push_back('\n');
        if (buffer.size() >= sendSize)
            send();
    }

    void finish() override
    {
        send();
        finished = true;
        std::string error;
        if (PQputCopyEnd(connection, nullptr) != 1)
            error = PQerrorMessage(connection);
        while (PGresult* result = PQgetResult(connection)) {
            if (error.empty())
                error = errorOf(result, PGRES_COMMAND_OK, connection);
            PQclear(result);
        }
        if (!error.empty())
            fail(tableName, error.c_str());
    }

private:
    static constexpr std::size_t sendSize = std::size_t{1} << 18;

    void send()
    {
        if (buffer.empty())
            return;
        if (PQputCopyData(connection, buffer.data(), static_cast<int>(buffer.size())) != 1)
            fail(tableName, PQerrorMessage(connection));
        buffer.clear();
    }

    void appendText(const char* bytes, std::size_t size)
    {
        for (std::size_t i = 0; i < size; ++i) {
            const char c = bytes[i];
            switch (c) {
            case '\\': buffer += "\\\\"; break;
            case '\t': buffer += "\\t"; break;
            case '\n': buffer += "\\n"; break;
            case '\r': buffer += "\\r"; break;
            default: buffer.push_back(c);
            }
        }
    }

    void appendBlob(const char* bytes, std::size_t size)
    {
        static constexpr char digits[] = "0123456789abcdef";
        buffer += "\\\\x"; // bytea's hex form, its backslash escaped for COPY
        for (std::size_t i = 0; i < size; ++i) {
            const auto byte = static_cast<unsigned char>(bytes[i]);
            buffer.push_back(digits[byte >> 4]);
            buffer.push_back(digits[byte & 15]);
        }
    }

    void appendInteger(std::int64_t number)
    {
        char digits[24];
        const auto [end, error] = std::to_chars(digits, digits + sizeof digits, number);
        buffer.append(digits, end);
    }

    // As Qt's PostgreSQL driver writes a double: its shortest text, which the server
    // reads back exactly; a whole-number column rounds it as the server rounds such a
    // literal (half away from zero).
    void appendReal(double number, std::uint16_t type)
    {
        if (std::isnan(number)) {
            buffer += "NaN";
            return;
        }
        if (std::isinf(number)) {
            buffer += number > 0 ? "Infinity" : "-Infinity";
            return;
        }
        if (isIntegerType(type) && std::fabs(number) < 9.2e18) {
            appendInteger(static_cast<std::int64_t>(std::round(number)));
            return;
        }
        buffer += QString::number(number, 'g', QLocale::FloatingPointShortest).toLatin1().constData();
    }

    void appendVariant(const QVariant& value, std::uint16_t type)
    {
        if (value.isNull()) {
            buffer += "\\N";
            return;
        }
        switch (value.typeId()) {
        case QMetaType::QByteArray: {
            const QByteArray bytes = value.toByteArray();
            appendBlob(bytes.constData(), static_cast<std::size_t>(bytes.size()));
            break;
        }
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::LongLong:
        case QMetaType::Short:
        case QMetaType::UShort:
            appendInteger(value.toLongLong());
            break;
        case QMetaType::Double:
        case QMetaType::Float:
            appendReal(value.toDouble(), type);
            break;
        default: {
            const QByteArray text = value.toString().toUtf8();
            appendText(text.constData(), static_cast<std::size_t>(text.size()));
        }
        }
    }

    void append(const EngineValue& value, std::uint16_t type)
    {
        switch (value.kind) {
        case EngineValue::Kind::null:
            buffer += "\\N";
            break;
        case EngineValue::Kind::integer:
            appendInteger(value.integer);
            break;
        case EngineValue::Kind::real:
            appendReal(value.real, type);
            break;
        case EngineValue::Kind::text:
            appendText(value.bytes, value.size);
            break;
        case EngineValue::Kind::blob:
            appendBlob(value.bytes, value.size);
            break;
        case EngineValue::Kind::variant:
            appendVariant(value.variant, type);
        }
    }

    PGconn* connection;
    STRING tableName;
    std::vector<std::uint16_t> fieldTypes;
    std::string buffer;
    bool finished = false;
};

} // namespace

bool ownConflictRules(sqlite3* db, const STRING& tableName)
{
    static constexpr char sql[] =
        "SELECT COUNT(*) FROM (SELECT type, sql FROM sqlite_master WHERE tbl_name = ?1 COLLATE NOCASE "
        "UNION ALL SELECT type, sql FROM sqlite_temp_master WHERE tbl_name = ?1 COLLATE NOCASE) "
        "WHERE type = 'trigger' OR (type = 'table' AND sql LIKE '%CONFLICT%')";
    sqlite3_stmt* statement = nullptr;
    const std::string name = tableName.utf8Bytes();
    bool own = true;
    if (sqlite3_prepare_v2(db, sql, sizeof sql - 1, &statement, nullptr) == SQLITE_OK &&
        sqlite3_bind_text(statement, 1, name.data(), static_cast<int>(name.size()), SQLITE_STATIC) == SQLITE_OK &&
        sqlite3_step(statement) == SQLITE_ROW)
        own = sqlite3_column_int64(statement, 0) != 0;
    sqlite3_finalize(statement);
    return own;
}

QVariant qtValueOf(const EngineValue& value)
{
    switch (value.kind) {
    case EngineValue::Kind::null:
        return {};
    case EngineValue::Kind::integer:
        return QVariant(qlonglong{value.integer});
    case EngineValue::Kind::real:
        return QVariant(value.real);
    case EngineValue::Kind::text:
        return QString::fromUtf8(value.bytes, static_cast<qsizetype>(value.size));
    case EngineValue::Kind::blob:
        return QByteArray(value.bytes, static_cast<qsizetype>(value.size));
    case EngineValue::Kind::variant:
        break;
    }
    return value.variant;
}

EngineKind engineOf(const QSqlDatabase& connection)
{
    const QString driver = connection.driverName();
    if (driver == QStringLiteral("QSQLITE"))
        return EngineKind::sqlite;
    if (driver == QStringLiteral("QPSQL"))
        return EngineKind::postgres;
    return EngineKind::none;
}

sqlite3* sqliteHandleOf(const QSqlDatabase& connection) { return handleOf<sqlite3*>(connection, {"sqlite3*"}); }

std::unique_ptr<EngineReader> openEngineReader(const QSqlDatabase& connection, const STRING& tableName,
                                               const QString& quotedTable, const QString& selectedFields,
                                               const QString& quotedFields, std::vector<std::uint16_t> fieldTypes,
                                               std::vector<std::uint16_t> subTypes)
{
    const auto select = [&](const QString& fields) {
        return QStringLiteral("SELECT ") + fields + QStringLiteral(" FROM ") + quotedTable;
    };
    if (engineOf(connection) == EngineKind::sqlite)
        return std::make_unique<SqliteReader>(sqliteHandleOf(connection), tableName, select(selectedFields).toUtf8());
    PGconn* handle = handleOf<PGconn*>(connection, {"PGconn*", "pg_conn*"});
    // The session's DateStyle, as the server reports it: "ISO, MDY" and the like.
    const char* dateStyle = PQparameterStatus(handle, "DateStyle");
    const bool isoDates = dateStyle && std::strncmp(dateStyle, "ISO", 3) == 0;
    return std::make_unique<PostgresReader>(
        handle, tableName,
        (QStringLiteral("COPY (") + select(isoDates ? quotedFields : selectedFields) + QStringLiteral(") TO STDOUT")).toUtf8(),
        std::move(fieldTypes), std::move(subTypes), isoDates);
}

std::unique_ptr<EngineWriter> openEngineWriter(const QSqlDatabase& connection, const STRING& tableName,
                                               const QString& quotedTable, const QString& quotedFields,
                                               std::vector<std::uint16_t> fieldTypes)
{
    if (engineOf(connection) == EngineKind::sqlite) {
        sqlite3* db = sqliteHandleOf(connection);
        const QString insert =
            ownConflictRules(db, tableName) ? QStringLiteral("INSERT INTO ") : QStringLiteral("INSERT OR FAIL INTO ");
        return std::make_unique<SqliteWriter>(db, tableName,
                                              insert + quotedTable + QStringLiteral(" (") + quotedFields +
                                                  QStringLiteral(") VALUES "),
                                              fieldTypes.size());
    }
    return std::make_unique<PostgresWriter>(handleOf<PGconn*>(connection, {"PGconn*", "pg_conn*"}), tableName,
                                            (QStringLiteral("COPY ") + quotedTable + QStringLiteral(" (") + quotedFields +
                                             QStringLiteral(") FROM STDIN"))
                                                .toUtf8(),
                                            std::move(fieldTypes));
}

} // namespace qor::vcl::detail
