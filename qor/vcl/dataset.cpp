/*
 * Moves one table's rows in or out along one of two paths fixed at construction: the engine's own
 * reader and writer, or Qt SQL statements. A read starts with open or openBuffered, steps with
 * next and looks at the current row with isNull and value; whether reader is set decides where
 * these look. A write starts a record with insert, fills it with setValue, carry or carryRecord,
 * hands it over with post and ends with flush. On the engine path the record lives in record;
 * through Qt SQL it sits in pending behind the posted rows.
 */
#include "qor/vcl/dataset.h"

#include <QSqlError>

#include <algorithm>
#include <atomic>
#include <stdexcept>

#include "qor/vcl/detail/carried_value.h"
#include "qor/vcl/detail/engine_rows.h"
#include "qor/vcl/detail/qt_text.h"
#include "qor/vcl/detail/query.h"
#include "qor/vcl/errors.h"

namespace qor::vcl {

namespace {

// Counts up from 1, so 0 is never handed out early on; the atomic keeps numbers distinct when
// datasets are made on several threads.
std::uint64_t nextSerial()
{
    static std::atomic<std::uint64_t> last{0};
    return ++last;
}

} // namespace

Dataset::Dataset(const QSqlDatabase& connection, const TableSchema& table, DatasetAccess access)
    : connection(connection), schema(table),
      engineAccess(access == DatasetAccess::engine && detail::engineOf(connection) != detail::EngineKind::none),
      serialNumber(nextSerial()), quotedTable(detail::quotedName(table.name)), rows(connection), inserter(connection),
      lastInserter(connection)
{
    // Only the read list wraps time stamps, and only on PostgreSQL; the insert list keeps plain
    // names. Fields id and made, the second a time stamp, give "id","made" for quotedFields and
    // "id",to_char("made", ...) for selectedFields.
    const bool postgres = connection.driverName() == QStringLiteral("QPSQL");
    for (uint32_t i = 0; i < schema.fields.size(); ++i) {
        const QString name = detail::quotedName(schema.fields[i].name);
        if (i > 0) {
            quotedFields += QLatin1Char(',');
            selectedFields += QLatin1Char(',');
        }
        quotedFields += name;
        if (postgres && schema.fields[i].type == fieldTypeTimeStamp)
            selectedFields += QStringLiteral("to_char(") + name + QStringLiteral(", 'YYYY-MM-DD\"T\"HH24:MI:SS.MS')");
        else
            selectedFields += name;
    }
}

Dataset::~Dataset()
{
    // Nothing is flushed here: rows still in pending are dropped, and a writer goes without its
    // finish.
    writer.reset();
    reader.reset();
    rows.clear();
    inserter.clear();
    lastInserter.clear();
}

int Dataset::fieldIndex(const STRING& fieldName) const
{
    // findField points into the storage of schema.fields, so the distance from its start is the
    // position.
    const FieldDesc* field = schema.findField(fieldName);
    return field ? static_cast<int>(field - schema.fields.getStorage()) : -1;
}

void Dataset::openRows(const char* condition, bool forwardOnly)
{
    QString sql = QStringLiteral("SELECT ") + selectedFields + QStringLiteral(" FROM ") + quotedTable;
    if (condition)
        sql += QStringLiteral(" WHERE ") + QString::fromLatin1(condition);
    // The old result is released first, and forward only has to be set before exec for Qt to
    // honour it.
    rows.clear();
    rows.setForwardOnly(forwardOnly);
    if (!rows.exec(sql))
        throw DatabaseError(DatabaseError::queryFailed, schema.name, detail::fromQString(rows.lastError().text()));
}

void Dataset::open()
{
    if (!onEngine()) {
        openRows(nullptr, true);
        return;
    }
    // Both sources of an earlier walk are ended before the new one starts, since next prefers
    // reader whenever it is set.
    rows.clear();
    reader.reset();
    std::vector<std::uint16_t> types, subTypes;
    for (uint32_t i = 0; i < schema.fields.size(); ++i) {
        types.push_back(schema.fields[i].type);
        subTypes.push_back(schema.fields[i].subType);
    }
    reader = detail::openEngineReader(connection, schema.name, quotedTable, selectedFields, quotedFields,
                                      std::move(types), std::move(subTypes));
}

void Dataset::openBuffered(const char* condition)
{
    // A buffered read goes through Qt SQL even with engine access; without a reader, next, isNull
    // and value turn to rows.
    reader.reset();
    openRows(condition, false);
}

bool Dataset::next() { return reader ? reader->next() : rows.next(); }

bool Dataset::isNull(int field) const
{
    return reader ? reader->value(field).kind == detail::EngineValue::Kind::null : rows.isNull(field);
}

QVariant Dataset::value(int field) const { return reader ? detail::qtValueOf(reader->value(field)) : rows.value(field); }

void Dataset::close()
{
    reader.reset();
    rows.clear();
}

// Through Qt SQL the record being built is the tail of pending, after the posted rows:
// its values are bound from where they were set.
void Dataset::insert()
{
    if (onEngine()) {
        record.resize(schema.fields.size());
        // The same vector serves record after record, so the values of the previous one must be
        // wiped.
        for (detail::EngineValue& value : record)
            value.setNull();
        building = true;
        return;
    }
    // The first resize drops a record begun but not posted, the second adds one of NULLs. With 3
    // fields and 2 posted rows, pending is cut to 6 values and grows to 9.
    pending.resize(posted);
    pending.resize(posted + schema.fields.size());
}

// The reference points into the record being built, so it must not be kept past the next insert or
// post.
const QVariant& Dataset::newValue(int field) const
{
    if (onEngine()) {
        if (!building || field < 0 || record.size() <= static_cast<std::size_t>(field))
            throw std::out_of_range("Dataset::newValue");
        // A QVariant of it for the caller; the value itself is written as the engine
        // holds it until setValue replaces it.
        detail::EngineValue& value = record[static_cast<std::size_t>(field)];
        if (value.kind != detail::EngineValue::Kind::variant)
            value.variant = detail::qtValueOf(value);
        return value.variant;
    }
    // With no record begun, pending ends at posted and the difference is 0, so every field is
    // refused.
    if (field < 0 || pending.size() - posted <= static_cast<std::size_t>(field))
        throw std::out_of_range("Dataset::newValue");
    return pending[posted + static_cast<std::size_t>(field)];
}

void Dataset::setValue(int field, QVariant value)
{
    if (onEngine()) {
        if (!building || field < 0 || record.size() <= static_cast<std::size_t>(field))
            throw std::out_of_range("Dataset::setValue");
        record[static_cast<std::size_t>(field)].setVariant(std::move(value));
        return;
    }
    if (field < 0 || pending.size() - posted <= static_cast<std::size_t>(field))
        throw std::out_of_range("Dataset::setValue");
    pending[posted + static_cast<std::size_t>(field)] = std::move(value);
}

void Dataset::carry(const Dataset& source, int sourceField, int field, const STRING& tableName)
{
    const FieldDesc& from = source.schema.fields[static_cast<uint32_t>(sourceField)];
    // Without an engine value on both sides the value travels as a QVariant, and setValue checks
    // the target field. The source must stand on a row and sourceField must be one of its
    // positions.
    if (!onEngine() || !source.reader) {
        setValue(field, detail::carriedValue(source.value(sourceField), source.isNull(sourceField), from, tableName));
        return;
    }
    if (!building || field < 0 || record.size() <= static_cast<std::size_t>(field))
        throw std::out_of_range("Dataset::carry");
    detail::carryValue(source.reader->value(sourceField), from, record[static_cast<std::size_t>(field)], tableName);
}

void Dataset::carryRecord(const Dataset& source, const STRING& tableName)
{
    const std::vector<int>& targets = fieldsMatching(source);
    // The list has one entry per source field, so i is the position in the source; -1 marks a
    // field without a counterpart here.
    if (!onEngine() || !source.reader) {
        for (std::size_t i = 0; i < targets.size(); ++i)
            if (targets[i] >= 0)
                carry(source, static_cast<int>(i), targets[i], tableName);
        return;
    }
    // One check of the whole record stands in for a check per field, as the loop below writes
    // through bare pointers.
    if (!building || record.size() != schema.fields.size())
        throw std::out_of_range("Dataset::carryRecord");
    // A NULL, or a value already of the field's kind, goes over as it is; the rest
    // through carryValue, which converts it or refuses the field's type.
    using Kind = detail::EngineValue::Kind;
    const detail::EngineValue* const row = source.reader->row().data();
    detail::EngineValue* const to = record.data();
    for (const CarriedField& carried : carriedFields) {
        const detail::EngineValue& from = row[carried.from];
        detail::EngineValue& value = to[carried.to];
        const auto kind = static_cast<Kind>(carried.kind);
        // A field whose carried kind is null takes the carryValue way even when its value is NULL,
        // so its type is still looked at.
        if (kind != Kind::null && (from.kind == kind || from.kind == Kind::null))
            value.setEngineValue(from);
        else
            detail::carryValue(from, source.schema.fields[carried.from], value, tableName);
    }
}

namespace {

// Bound values per statement: SQLite's smallest limit, far below PostgreSQL's. Each
// statement costs a round trip to a server, so the rows go in batches that fill it.
constexpr std::size_t maxBoundValues = 999;
constexpr std::size_t maxBatchRows = 200;

} // namespace

// Needs placeholders to be filled already, which the first post does. Two rows of two fields
// become (:v0,:v1),(:v2,:v3): a position divisible by the field count opens a new row.
void Dataset::prepareInsert(QSqlQuery& query, int rowCount)
{
    const std::size_t fieldCount = schema.fields.size();
    QString sql = QStringLiteral("INSERT INTO ") + quotedTable + QStringLiteral(" (") + quotedFields +
                  QStringLiteral(") VALUES ");
    for (std::size_t i = 0; i < static_cast<std::size_t>(rowCount) * fieldCount; ++i) {
        sql += i % fieldCount == 0 ? (i == 0 ? QStringLiteral("(") : QStringLiteral("),(")) : QStringLiteral(",");
        sql += placeholders[static_cast<qsizetype>(i)];
    }
    sql += QLatin1Char(')');
    if (!query.prepare(sql))
        throw DatabaseError(DatabaseError::queryFailed, schema.name, detail::fromQString(query.lastError().text()));
}

void Dataset::insertRows(QSqlQuery& query)
{
    for (std::size_t i = 0; i < posted; ++i)
        query.bindValue(placeholders[static_cast<qsizetype>(i)], pending[i]);
    // The values are bound by now, so the posted rows leave pending before the statement runs: if
    // it fails, a later flush does not send them again. A record still being built moves to the
    // front.
    pending.erase(pending.begin(), pending.begin() + static_cast<std::ptrdiff_t>(posted));
    posted = 0;
    if (!query.exec())
        throw DatabaseError(DatabaseError::queryFailed, schema.name, detail::fromQString(query.lastError().text()));
}

void Dataset::post()
{
    const std::size_t fieldCount = schema.fields.size();
    if (onEngine()) {
        if (!building)
            insert(); // a record of NULLs
        // Opened by the first post and again by the first one after a flush. The types follow the
        // same field order as quotedFields.
        if (!writer) {
            std::vector<std::uint16_t> types;
            for (uint32_t i = 0; i < fieldCount; ++i)
                types.push_back(schema.fields[i].type);
            writer = detail::openEngineWriter(connection, schema.name, quotedTable, quotedFields, std::move(types));
        }
        // Cleared before the write, so even when that throws, setValue refuses fields until the
        // next insert.
        building = false;
        writer->write(record);
        return;
    }
    if (pending.size() - posted != fieldCount)
        insert(); // a record of NULLs
    if (batchRows == 0) {
        // As many rows as the limit on bound values allows, but from 1 to 200. 12 fields give 999
        // / 12 = 83 rows; 2 fields give 499, cut to 200; 1200 fields give 0, raised to 1.
        batchRows =
            static_cast<int>(std::clamp<std::size_t>(maxBoundValues / std::max<std::size_t>(fieldCount, 1), 1, maxBatchRows));
        for (std::size_t i = 0; i < static_cast<std::size_t>(batchRows) * fieldCount; ++i)
            placeholders.append(QStringLiteral(":v") + QString::number(i));
        // Prepared once and run again for each full batch.
        prepareInsert(inserter, batchRows);
    }
    // Moving the mark past the record is what posts it; the values stay where they were set.
    posted += fieldCount;
    if (posted == static_cast<std::size_t>(batchRows) * fieldCount)
        insertRows(inserter);
}

void Dataset::flush()
{
    if (onEngine()) {
        if (writer)
            writer->finish();
        writer.reset();
        return;
    }
    if (posted == 0)
        return;
    // A shorter statement for the remainder: 60 values of 12 fields make 5 rows. posted is not 0
    // here, so neither is the field count. A query of its own leaves the full batch prepared for
    // later posts.
    prepareInsert(lastInserter, static_cast<int>(posted / schema.fields.size()));
    insertRows(lastInserter);
}

const std::vector<int>& Dataset::fieldsMatching(const Dataset& source)
{
    // Only the latest source is remembered; a call with another one works the lists out again and
    // overwrites what an earlier reference shows.
    if (matchedSource != &source) {
        matchedFields.clear();
        carriedFields.clear();
        // matchedFields gets an entry for each source field, carriedFields only the matched ones.
        // Source fields a, b, c against c, a here give 1, -1, 0 and the pairs 0 to 1 and 2 to 0.
        for (uint32_t i = 0; i < source.schema.fields.size(); ++i) {
            const int target = fieldIndex(source.schema.fields[i].name);
            matchedFields.push_back(target);
            if (target >= 0)
                carriedFields.push_back({i, static_cast<uint32_t>(target),
                                         static_cast<std::uint8_t>(detail::carriedKind(source.schema.fields[i]))});
        }
        matchedSource = &source;
    }
    return matchedFields;
}

} // namespace qor::vcl
