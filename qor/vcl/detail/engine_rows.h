#pragma once
// For the copy's own use: rows read and written through the engines' own client
// libraries on the handle that Qt's driver opened (a sqlite3* for QSQLITE, a PGconn*
// for QPSQL), so that a value crosses without a QVariant. Everything runs on the
// connection's thread, inside whatever transaction Qt began on it.
//
// Reading: a forward-only walk (sqlite3_step; on PostgreSQL "COPY (SELECT ...) TO
// STDOUT", decoded by the fields' logical types). Writing: prepared multi-row INSERTs
// on SQLite, "COPY ... FROM STDIN" in text format on PostgreSQL; a server's
// refusal arrives when the table's rows end (finish), with the server's text.

#include <QSqlDatabase>
#include <QString>
#include <QVariant>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "qor/string.h"

struct sqlite3;

namespace qor::vcl::detail {

// One value as the engine holds it. text and blob point into the reader's buffers,
// valid until its next row; a value that went through a conversion is a QVariant.
struct EngineValue {
    enum class Kind : std::uint8_t { null, integer, real, text, blob, variant };
    Kind kind = Kind::null;
    std::int64_t integer = 0;
    double real = 0;
    const char* bytes = nullptr;
    std::size_t size = 0;
    QVariant variant;

    void setNull() { kind = Kind::null; }
    // The other's value as the engine holds it (a variant's QVariant stays behind).
    void setEngineValue(const EngineValue& other)
    {
        kind = other.kind;
        integer = other.integer;
        real = other.real;
        bytes = other.bytes;
        size = other.size;
    }
    void setVariant(QVariant value)
    {
        kind = Kind::variant;
        variant = std::move(value);
    }
};

// The value as Qt's driver reads it from the engine (the drivers' own types: qlonglong,
// double, QString, QByteArray; a NULL as an invalid QVariant).
QVariant qtValueOf(const EngineValue& value);

// Which engine library serves the connection's driver; none for a driver that has
// none here.
enum class EngineKind { none, sqlite, postgres };
EngineKind engineOf(const QSqlDatabase& connection);
// The handle of a connection that Qt's SQLite driver opened; DatabaseError for another.
sqlite3* sqliteHandleOf(const QSqlDatabase& connection);
// Whether the SQLite table decides itself what a refused row does, which INSERT OR FAIL
// would override: a conflict clause in its definition, or a trigger on it (an OR
// clause holds for the statements of the triggers too). true also when the catalog
// cannot be read, so that the rows go in by the plain INSERT.
bool ownConflictRules(sqlite3* db, const STRING& tableName);

class EngineReader {
public:
    virtual ~EngineReader() = default;
    // Moves to the next row; false at the end. DatabaseError with the engine's text
    // when the read fails (a file gone bad, a server gone away).
    virtual bool next() = 0;
    const EngineValue& value(int field) const { return values[static_cast<std::size_t>(field)]; }
    // The row's values, one per field.
    const std::vector<EngineValue>& row() const { return values; }

protected:
    explicit EngineReader(std::size_t fieldCount) : values(fieldCount) {}
    std::vector<EngineValue> values;
};

class EngineWriter {
public:
    virtual ~EngineWriter() = default;
    // One row: a value per field of the table, in the order of the field names given.
    virtual void write(const std::vector<EngineValue>& row) = 0;
    // Ends the table's rows; DatabaseError with the engine's text when it refuses them.
    // A writer destroyed unfinished abandons what it wrote.
    virtual void finish() = 0;
};

// The SELECT of the fields (already quoted and formed as the dataset reads them) from
// the table; fieldTypes and subTypes, one per field, say how PostgreSQL's texts decode.
// quotedFields are the same fields by name alone: on PostgreSQL with dates written in
// ISO form the time stamps are read as the server writes them and formed here as
// selectedFields forms them, which spares the server a to_char for each.
std::unique_ptr<EngineReader> openEngineReader(const QSqlDatabase& connection, const STRING& tableName,
                                               const QString& quotedTable, const QString& selectedFields,
                                               const QString& quotedFields, std::vector<std::uint16_t> fieldTypes,
                                               std::vector<std::uint16_t> subTypes);

// A writer of new rows into the table's fields (quoted, comma separated); fieldTypes
// are the destination's, one per field.
std::unique_ptr<EngineWriter> openEngineWriter(const QSqlDatabase& connection, const STRING& tableName,
                                               const QString& quotedTable, const QString& quotedFields,
                                               std::vector<std::uint16_t> fieldTypes);

} // namespace qor::vcl::detail
