#pragma once
// One table of a live schema opened for the copy: the source side reads its rows,
// the destination side inserts new records. Fields are those of the live table
// (TableSchema::fields) and are addressed by their position from 0; names go into
// the SQL quoted, exactly as the database's catalogs gave them.
//
// Rows go through the engine's own library on the handle Qt's driver opened
// (detail/engine_rows.h): a value crosses as the engine holds it, a QVariant made only
// for a caller that asks for one (value, newValue). The Qt SQL access reads and writes
// through Qt's driver alone, batches of multi-row inserts: the reference that the
// engine's path is measured and checked against.
//
// A time stamp reads as the text of its wall-clock time as stored, with
// milliseconds ("2040-07-01T12:34:56.789" on PostgreSQL, SQLite's text as it is):
// Qt's PostgreSQL driver would read it as a local time, which a change to summer
// time can move.

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "qor/string.h"
#include "qor/vcl/table_schema.h"

namespace qor::vcl {

namespace detail {
struct EngineValue;
class EngineReader;
class EngineWriter;
} // namespace detail

enum class DatasetAccess {
    engine, // SQLite's and PostgreSQL's own libraries; Qt SQL for a driver without one
    qtSql,
};

class Dataset {
public:
    // The table must outlive the dataset.
    Dataset(const QSqlDatabase& connection, const TableSchema& table, DatasetAccess access = DatasetAccess::engine);
    ~Dataset();
    Dataset(const Dataset&) = delete;
    Dataset& operator=(const Dataset&) = delete;

    const TableSchema& table() const { return schema; }
    // A number no other dataset of the process had or will have: for what a caller
    // works out once per dataset.
    std::uint64_t serial() const { return serialNumber; }
    // The position of the field of that name (without case), or -1.
    int fieldIndex(const STRING& fieldName) const;

    // ---- Reading ----
    // Every row of the table, fetched as the walk goes, forward only: no other
    // statement may run on the connection until the walk ends or the dataset is closed.
    void open();
    // The rows for which the condition (a fixed SQL text of the program, never outside
    // input) holds, all fetched at once, so that other statements may run on the
    // connection during the walk.
    void openBuffered(const char* condition);
    // Moves to the next row; false at the end.
    bool next();
    bool isNull(int field) const;
    QVariant value(int field) const;
    // Ends the reading; open may start it again.
    void close();

    // ---- Writing ----
    // Starts a new record with every field NULL.
    void insert();
    const QVariant& newValue(int field) const;
    void setValue(int field, QVariant value);
    // Sets the field to the value of the source's field in its current row, carried by
    // the source field's logical type (NULL as NULL). UnknownCopyTypeError for a field
    // of a type the copy does not know.
    void carry(const Dataset& source, int sourceField, int field, const STRING& tableName);
    // Carries every field of the source's current row that has a field of the same
    // name here (fieldsMatching), as carry does.
    void carryRecord(const Dataset& source, const STRING& tableName);
    // Adds the new record to the table's new rows, written in the order posted; flush
    // ends them (on PostgreSQL the rows of one COPY, which the server checks at its
    // end; through Qt SQL a batch of rows per statement). DatabaseError "Database
    // Query Failed" with the database's words when the database refuses them. A
    // dataset destroyed before its flush leaves its rows unwritten or fails the
    // transaction they were written in.
    void post();
    void flush();

    // For every field of the source (by position), the position of the field of the
    // same name here, or -1: worked out once per source.
    const std::vector<int>& fieldsMatching(const Dataset& source);

private:
    void openRows(const char* condition, bool forwardOnly);
    bool onEngine() const { return engineAccess; }

    QSqlDatabase connection;
    const TableSchema& schema;
    bool engineAccess;
    std::unique_ptr<detail::EngineReader> reader; // while open on the engine
    std::unique_ptr<detail::EngineWriter> writer; // from the first post to the flush
    mutable std::vector<detail::EngineValue> record; // the record being built on the engine
    bool building = false;
    const std::uint64_t serialNumber;
    QString quotedTable;
    QString quotedFields; // "a","b",...
    QString selectedFields; // the same as read
    QSqlQuery rows;
    // Prepares an insert of that many rows at once.
    void prepareInsert(QSqlQuery& query, int rowCount);
    void insertRows(QSqlQuery& query);

    QSqlQuery inserter; // a full batch
    QSqlQuery lastInserter; // the rows left at the end
    int batchRows = 0; // rows of a full batch; 0 until the first post
    // The names of the bound values of a full batch (":v0", ":v1", ...), made once:
    // Qt's binding by position makes such a name for every value bound.
    QStringList placeholders;
    // The posted rows' values, row after row, then the record being built.
    std::vector<QVariant> pending;
    std::size_t posted = 0; // values of posted rows at the start of pending
    const Dataset* matchedSource = nullptr;
    std::vector<int> matchedFields;
    // The matched fields, and the kind of engine value that goes over as it is
    // (detail::carriedKind).
    struct CarriedField {
        uint32_t from;
        uint32_t to;
        std::uint8_t kind; // a detail::EngineValue::Kind
    };
    std::vector<CarriedField> carriedFields;
};

} // namespace qor::vcl
