#include "qor/vcl/detail/record_transfer.h"

#include <QByteArray>
#include <QStringList>

#include <sqlite3.h>

#include <cstring>
#include <string>

#include "qor/vcl/detail/carried_value.h"
#include "qor/vcl/detail/engine_rows.h"
#include "qor/vcl/detail/qt_text.h"
#include "qor/vcl/detail/query.h"
#include "qor/vcl/errors.h"

namespace qor::vcl::detail {

namespace {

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

// The greatest or least of the values, as SQLite orders them across storage classes:
// NULL, numbers, texts, BLOBs. (min and max of several arguments take at most 127.)
QString extreme(const char* function, const QStringList& values)
{
    if (values.size() == 1)
        return values.front();
    QStringList parts;
    for (qsizetype at = 0; at < values.size(); at += 100)
        parts << QString::fromLatin1(function) + QLatin1Char('(') + values.mid(at, 100).join(QLatin1Char(',')) +
                     QLatin1Char(')');
    return extreme(function, parts);
}

bool hasRealAffinity(const char* declaredType)
{
    const QString type = QString::fromUtf8(declaredType ? declaredType : "").toUpper();
    const auto has = [&](const char* word) { return type.contains(QLatin1String(word)); };
    return !has("INT") && !has("CHAR") && !has("CLOB") && !has("TEXT") && !has("BLOB") &&
           (has("REAL") || has("FLOA") || has("DOUB"));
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
    std::unique_ptr<AttachedSource> attachment(new AttachedSource(source, destination));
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

// A record whose fields of a kind hold a value of another storage class (NULL aside).
// One test per field would cost as much as the move itself: the values of a kind are
// held against SQLite's order of the classes all at once, a NULL taken as one that
// fits.
QString AttachedSource::misfitCondition(const TableSchema& from) const
{
    using Kind = EngineValue::Kind;
    QStringList integers, integersTimesZero, reals, texts, blobs, conditions;
    const std::string table = from.name.utf8Bytes();
    for (uint32_t i = 0; i < from.fields.size(); ++i) {
        const FieldDesc& field = from.fields[i];
        const QString name = quotedName(field.name);
        switch (carriedKind(field)) {
        case Kind::integer:
            integers << QStringLiteral("coalesce(%1,0)").arg(name);
            integersTimesZero << QStringLiteral("coalesce(%1,0)*0").arg(name);
            break;
        case Kind::real: {
            reals << QStringLiteral("coalesce(%1,0.0)").arg(name);
            // A column of REAL affinity reads every number as a real; others keep
            // integers.
            const char* declaredType = nullptr;
            if (sqlite3_table_column_metadata(destination, attachedName, table.c_str(), field.name.utf8Bytes().c_str(),
                                              &declaredType, nullptr, nullptr, nullptr, nullptr) != SQLITE_OK ||
                !hasRealAffinity(declaredType))
                conditions << QStringLiteral("typeof(%1) = 'integer'").arg(name);
            break;
        }
        case Kind::text:
            texts << QStringLiteral("coalesce(%1,'')").arg(name);
            break;
        default:
            blobs << QStringLiteral("coalesce(%1,X'')").arg(name);
        }
    }
    if (!integers.isEmpty()) {
        conditions << extreme("max", integers) + QStringLiteral(" >= ''");
        // Zero times an integer is the integer 0, times a real the real 0.0.
        conditions << QStringLiteral("typeof(") + integersTimesZero.join(QLatin1Char('+')) +
                          QStringLiteral(") <> 'integer'");
    }
    if (!reals.isEmpty())
        conditions << extreme("max", reals) + QStringLiteral(" >= ''");
    if (!texts.isEmpty())
        conditions << extreme("min", texts) + QStringLiteral(" < ''") << extreme("max", texts) + QStringLiteral(" >= X''");
    if (!blobs.isEmpty())
        conditions << extreme("min", blobs) + QStringLiteral(" < X''");
    return conditions.join(QStringLiteral(" OR "));
}

// Read through the attachment, as the records are moved: all in the one snapshot that
// the destination's transaction holds of the source.
std::optional<int64_t> AttachedSource::recordsAsStored(const TableSchema& from, const STRING& hooked) const
{
    const QString table = QString::fromLatin1(attachedName) + QLatin1Char('.') + quotedName(from.name);
    const QByteArray check = (QStringLiteral("SELECT EXISTS (SELECT 1 FROM ") + table + QStringLiteral(" WHERE ") +
                              misfitCondition(from) + QStringLiteral(" OR (") + toQString(hooked) + QStringLiteral("))"))
                                 .toUtf8();
    if (firstText(destination, check.constData()) != "0")
        return std::nullopt;
    const std::string count = firstText(destination, (QStringLiteral("SELECT COUNT(*) FROM ") + table).toUtf8().constData());
    if (count.empty())
        return std::nullopt;
    return std::stoll(count);
}

std::optional<int64_t> AttachedSource::transfer(const TableSchema& from, const TableSchema& to, const STRING& hooked)
{
    if (!alike(from, to))
        return std::nullopt;
    const std::optional<int64_t> records = recordsAsStored(from, hooked);
    if (!records)
        return std::nullopt;
    // The conflict rule as the row by row copy takes it (openEngineWriter).
    const QString insert = ownConflictRules(destination, to.name) ? QStringLiteral("INSERT INTO ")
                                                                   : QStringLiteral("INSERT OR FAIL INTO ");
    const QByteArray sql = (insert + quotedName(to.name) + QStringLiteral(" SELECT * FROM ") +
                            QString::fromLatin1(attachedName) + QLatin1Char('.') + quotedName(from.name))
                               .toUtf8();
    sqlite3_stmt* statement = nullptr;
    int result = sqlite3_prepare_v2(destination, sql.constData(), static_cast<int>(sql.size()), &statement, nullptr);
    if (result == SQLITE_OK)
        result = sqlite3_step(statement);
    const std::string message = result == SQLITE_DONE ? std::string() : sqlite3_errmsg(destination);
    sqlite3_finalize(statement);
    if (result != SQLITE_DONE)
        throw DatabaseError(DatabaseError::queryFailed, to.name, fromQString(QString::fromUtf8(message.c_str()).trimmed()));
    // Counted as the records read, like the row by row copy: a conflict rule of the
    // destination may drop some.
    return records;
}

} // namespace qor::vcl::detail
