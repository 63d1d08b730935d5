#include "qor/vcl/detail/record_transfer.h"

#include <QByteArray>
#include <QStringList>

#include <sqlite3.h>

#include <cstring>
#include <future>
#include <utility>
#include <string>

#include "qor/vcl/detail/carried_value.h"
#include "qor/vcl/detail/engine_rows.h"
#include "qor/vcl/detail/qt_text.h"
#include "qor/vcl/detail/query.h"
#include "qor/vcl/errors.h"

namespace qor::vcl::detail {

namespace {

[[noreturn]] void fail(const STRING& tableName, const std::string& message)
{
    throw DatabaseError(DatabaseError::queryFailed, tableName, fromQString(QString::fromUtf8(message.c_str()).trimmed()));
}

// The source's name on the destination's handle.
constexpr char attachedName[] = "ledra_copy_source";

// The first column of the statement's first row as a text; empty when it gives none.
std::string firstText(sqlite3* db, const char* sql)
{
    sqlite3_stmt* statement = nullptr;
    std::string text;
    if (sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) == SQLITE_OK && sqlite3_step(statement) == SQLITE_ROW) {
        if (const unsigned char* column = sqlite3_column_text(statement, 0))
            text = reinterpret_cast<const char*>(column);
    }
    sqlite3_finalize(statement);
    return text;
}

// The file's path as a URI's path: the characters that would end it or start an
// escape, escaped.
std::string uriPath(const char* path)
{
    std::string uri = "file:";
    for (const char* c = path; *c; ++c) {
        switch (*c) {
        case '%': uri += "%25"; break;
        case '?': uri += "%3f"; break;
        case '#': uri += "%23"; break;
        default: uri += *c;
        }
    }
    return uri;
}

const char* typeOfKind(EngineValue::Kind kind)
{
    switch (kind) {
    case EngineValue::Kind::integer: return "integer";
    case EngineValue::Kind::real: return "real";
    case EngineValue::Kind::text: return "text";
    case EngineValue::Kind::blob: return "blob";
    default: return nullptr;
    }
}

bool alike(const TableSchema& from, const TableSchema& to)
{
    if (from.fields.size() != to.fields.size() || from.fields.size() == 0)
        return false;
    for (uint32_t i = 0; i < from.fields.size(); ++i) {
        const FieldDesc& a = from.fields[i];
        const FieldDesc& b = to.fields[i];
        if (!(CI_STRING(a.name) == b.name) || a.type != b.type || a.subType != b.subType || !typeOfKind(carriedKind(a)))
            return false;
    }
    return true;
}

enum class Affinity { integer, text, none, real, numeric };

// The affinity SQLite gives a column of the declared type.
Affinity affinityOf(const char* declaredType)
{
    const QString type = QString::fromUtf8(declaredType ? declaredType : "").toUpper();
    const auto has = [&](const char* word) { return type.contains(QLatin1String(word)); };
    if (has("INT"))
        return Affinity::integer;
    if (has("CHAR") || has("CLOB") || has("TEXT"))
        return Affinity::text;
    if (has("BLOB") || type.isEmpty())
        return Affinity::none;
    if (has("REAL") || has("FLOA") || has("DOUB"))
        return Affinity::real;
    return Affinity::numeric;
}

} // namespace

std::unique_ptr<AttachedSource> AttachedSource::attach(const QSqlDatabase& sourceConnection,
                                                       const QSqlDatabase& destinationConnection)
{
    if (engineOf(sourceConnection) != EngineKind::sqlite || engineOf(destinationConnection) != EngineKind::sqlite ||
        !sqlite3_compileoption_used("USE_URI"))
        return nullptr;
    sqlite3* source = sqliteHandleOf(sourceConnection);
    sqlite3* destination = sqliteHandleOf(destinationConnection);
    const char* sourceFile = sqlite3_db_filename(source, "main");
    const char* destinationFile = sqlite3_db_filename(destination, "main");
    if (source == destination || !sourceFile || !*sourceFile || !destinationFile ||
        std::strcmp(sourceFile, destinationFile) == 0 || !sqlite3_get_autocommit(source))
        return nullptr;
    const bool exclusive = firstText(source, "PRAGMA main.locking_mode") == "exclusive";
    if (exclusive && firstText(source, "PRAGMA main.journal_mode") == "wal")
        return nullptr;
    // In exclusive locking mode the first read takes the lock that is kept from then on.
    if (exclusive && firstText(source, "SELECT COUNT(*) FROM sqlite_master").empty())
        return nullptr;
    const std::string uri = uriPath(sourceFile) + (exclusive ? "?mode=ro&immutable=1" : "?mode=ro");
    const std::string sql = std::string("ATTACH DATABASE ?1 AS ") + attachedName;
    sqlite3_stmt* statement = nullptr;
    bool attached = sqlite3_prepare_v2(destination, sql.c_str(), -1, &statement, nullptr) == SQLITE_OK &&
                    sqlite3_bind_text(statement, 1, uri.c_str(), -1, SQLITE_TRANSIENT) == SQLITE_OK &&
                    sqlite3_step(statement) == SQLITE_DONE;
    sqlite3_finalize(statement);
    if (!attached)
        return nullptr;
    std::unique_ptr<AttachedSource> attachment(new AttachedSource(source, destination, uri, exclusive));
    // Taken as a URI it is the source's own file, opened read-only.
    const char* file = sqlite3_db_filename(destination, attachedName);
    if (!file || std::strcmp(file, sourceFile) != 0 || sqlite3_db_readonly(destination, attachedName) != 1)
        return nullptr;
    return attachment;
}

AttachedSource::~AttachedSource()
{
    const std::string sql = std::string("DETACH DATABASE ") + attachedName;
    sqlite3_exec(destination, sql.c_str(), nullptr, nullptr, nullptr);
}

bool AttachedSource::attaches(const QSqlDatabase& sourceConnection) const
{
    if (engineOf(sourceConnection) != EngineKind::sqlite || sqliteHandleOf(sourceConnection) != source)
        return false;
    // (A connection opened after the source closed may have its address.)
    const char* sourceFile = sqlite3_db_filename(source, "main");
    const char* file = sqlite3_db_filename(destination, attachedName);
    return sourceFile && file && std::strcmp(sourceFile, file) == 0;
}

// A record whose fields hold a value of another storage class than their kind (NULL
// aside). SQLite orders the classes (NULL, numbers, texts, BLOBs), and a column's
// affinity leaves only some of them in it: a comparison or two per field tells, where
// typeof would cost as much again as the move itself.
QString AttachedSource::misfitCondition(const TableSchema& from) const
{
    using Kind = EngineValue::Kind;
    QStringList conditions;
    const std::string table = from.name.utf8Bytes();
    for (uint32_t i = 0; i < from.fields.size(); ++i) {
        const FieldDesc& field = from.fields[i];
        const QString name = quotedName(field.name);
        const Kind kind = carriedKind(field);
        const char* declaredType = nullptr;
        const bool known = sqlite3_table_column_metadata(destination, attachedName, table.c_str(),
                                                         field.name.utf8Bytes().c_str(), &declaredType, nullptr, nullptr,
                                                         nullptr, nullptr) == SQLITE_OK;
        const Affinity affinity = known ? affinityOf(declaredType) : Affinity::none;
        if (kind == Kind::blob)
            conditions << QStringLiteral("%1 < X''").arg(name);
        else if (kind == Kind::text && known && affinity == Affinity::text)
            conditions << QStringLiteral("%1 >= X''").arg(name); // numbers become texts
        else if (kind == Kind::text)
            conditions << QStringLiteral("%1 < '' OR %1 >= X''").arg(name);
        else if (kind == Kind::integer && known && affinity == Affinity::integer)
            // Texts left as texts are no numbers, and reals no whole numbers of 64 bits.
            conditions << QStringLiteral("CAST(%1 AS INTEGER) <> %1").arg(name);
        else if (kind == Kind::real && known && affinity == Affinity::real)
            conditions << QStringLiteral("%1 >= ''").arg(name); // integers read as reals
        else
            conditions << QStringLiteral("typeof(%1) NOT IN ('null','%2')")
                              .arg(name, QString::fromLatin1(typeOfKind(kind)));
    }
    return conditions.join(QStringLiteral(" OR "));
}

std::optional<int64_t> AttachedSource::recordsAsStored(sqlite3* db, const QByteArray& check, const QByteArray& count)
{
    if (firstText(db, check.constData()) != "0")
        return std::nullopt;
    const std::string records = firstText(db, count.constData());
    if (records.empty())
        return std::nullopt;
    return std::stoll(records);
}

// On a connection of its own to the immutable source, on a thread of its own.
std::optional<int64_t> AttachedSource::recordsAsStoredApart(const QByteArray& check, const QByteArray& count) const
{
    sqlite3* db = nullptr;
    std::optional<int64_t> records;
    if (sqlite3_open_v2(uri.c_str(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, nullptr) == SQLITE_OK)
        records = recordsAsStored(db, check, count);
    sqlite3_close(db);
    return records;
}

int AttachedSource::run(const QByteArray& sql, std::string& message) const
{
    sqlite3_stmt* statement = nullptr;
    int result = sqlite3_prepare_v2(destination, sql.constData(), static_cast<int>(sql.size()), &statement, nullptr);
    if (result == SQLITE_OK)
        result = sqlite3_step(statement);
    message = result == SQLITE_DONE || result == SQLITE_ROW ? std::string() : sqlite3_errmsg(destination);
    sqlite3_finalize(statement);
    return result;
}

std::optional<int64_t> AttachedSource::transfer(const TableSchema& from, const TableSchema& to, const STRING& hooked)
{
    if (!alike(from, to))
        return std::nullopt;
    const QString condition = misfitCondition(from) + QStringLiteral(" OR (") + toQString(hooked) + QLatin1Char(')');
    const auto checkIn = [&](const QString& schema) {
        const QString table = schema + QLatin1Char('.') + quotedName(from.name);
        return std::make_pair(
            (QStringLiteral("SELECT EXISTS (SELECT 1 FROM ") + table + QStringLiteral(" WHERE ") + condition +
             QLatin1Char(')'))
                .toUtf8(),
            (QStringLiteral("SELECT COUNT(*) FROM ") + table).toUtf8());
    };
    const bool own = ownConflictRules(destination, to.name);
    // The conflict rule as the row by row copy takes it (openEngineWriter).
    const QByteArray insert = ((own ? QStringLiteral("INSERT INTO ") : QStringLiteral("INSERT OR FAIL INTO ")) +
                               quotedName(to.name) + QStringLiteral(" SELECT * FROM ") +
                               QString::fromLatin1(attachedName) + QLatin1Char('.') + quotedName(from.name))
                                  .toUtf8();
    std::string message;
    std::optional<int64_t> records;
    // An immutable source is read apart while SQLite moves the records, which costs
    // about as much: where the records turn out not to go over as they are, the
    // destination's table, empty before and without triggers, is emptied again.
    if (immutable && !own &&
        firstText(destination, (QStringLiteral("SELECT EXISTS (SELECT 1 FROM ") + quotedName(to.name) +
                                QLatin1Char(')'))
                                   .toUtf8()
                                   .constData()) == "0") {
        const auto [check, count] = checkIn(QStringLiteral("main"));
        std::future<std::optional<int64_t>> checked =
            std::async(std::launch::async, [&, check = check, count = count] { return recordsAsStoredApart(check, count); });
        const int result = run(insert, message);
        records = checked.get();
        if (!records) {
            // Rows left behind would go in twice.
            if (run((QStringLiteral("DELETE FROM ") + quotedName(to.name)).toUtf8(), message) != SQLITE_DONE)
                fail(to.name, message);
            return std::nullopt;
        }
        if (result != SQLITE_DONE)
            fail(to.name, message);
        return records;
    }
    // Read through the attachment, as the records are moved: all in the one snapshot
    // that the destination's transaction holds of the source.
    const auto [check, count] = checkIn(QString::fromLatin1(attachedName));
    records = recordsAsStored(destination, check, count);
    if (!records)
        return std::nullopt;
    if (run(insert, message) != SQLITE_DONE)
        fail(to.name, message);
    // Counted as the records read, like the row by row copy: a conflict rule of the
    // destination may drop some.
    return records;
}

} // namespace qor::vcl::detail
