#pragma once
// One table of a live schema opened for the copy: the source side reads its rows,
// the destination side inserts new records. Fields are those of the live table
// (TableSchema::fields) and are addressed by their position from 0; names go into
// the SQL quoted, exactly as the database's catalogs gave them.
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
#include <vector>

#include "qor/string.h"
#include "qor/vcl/table_schema.h"

namespace qor::vcl {

class Dataset {
public:
    // The table must outlive the dataset.
    Dataset(const QSqlDatabase& connection, const TableSchema& table);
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
    // Every row of the table, fetched as the walk goes: on PostgreSQL no other
    // statement may run on the connection until the dataset is closed.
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
    // Adds the new record to those written together by one statement: post writes
    // them itself when a batch is full, flush writes the rest. Written in the order
    // posted. DatabaseError "Database Query Failed" with the database's words when
    // the database refuses a batch.
    void post();
    void flush();

    // For every field of the source (by position), the position of the field of the
    // same name here, or -1: worked out once per source.
    const std::vector<int>& fieldsMatching(const Dataset& source);

private:
    void openRows(const char* condition, bool forwardOnly);

    QSqlDatabase connection;
    const TableSchema& schema;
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
};

} // namespace qor::vcl
