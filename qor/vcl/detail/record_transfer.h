#pragma once
// For the copy's own use, between two SQLite files: the records of a table moved by
// SQLite itself, "INSERT INTO main.t SELECT * FROM <the source>.t" on the destination's
// handle with the source's file attached to it. Where the two tables are alike SQLite
// copies the stored records whole, without decoding a value; elsewhere it inserts
// them row by row as any INSERT does, with the destination's conflict rules and
// triggers. Only a table whose every value goes over as it is (no value that the copy
// would convert, no record that a record hook may change) is moved so.
//
// The attachment lasts as long as the destination's transaction that read through it:
// SQLite detaches a file only outside a transaction.

#include <QByteArray>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "qor/string.h"
#include "qor/vcl/table_schema.h"

struct sqlite3;

namespace qor::vcl::detail {

class AttachedSource {
public:
    // The source's file attached read-only to the destination's handle; null when the
    // copy cannot read it there safely: either end not a SQLite file, the same file at
    // both ends, a transaction open on the source, or a source in exclusive locking
    // mode that logs to a write-ahead log (whose index only its own connection sees).
    // A source in exclusive locking mode holds its lock until it closes, so that no
    // other connection may write it: its file is attached as immutable, read without
    // locks. Another source is attached as any reader, under SQLite's locks.
    static std::unique_ptr<AttachedSource> attach(const QSqlDatabase& source, const QSqlDatabase& destination);
    ~AttachedSource();
    AttachedSource(const AttachedSource&) = delete;
    AttachedSource& operator=(const AttachedSource&) = delete;

    // Whether this is the attachment of that source connection's file.
    bool attaches(const QSqlDatabase& source) const;

    // Moves every record of the source's table into the destination's when the two
    // have the same fields in the same order (names without case, logical types), no
    // field is of a type the copy does not know, and no record of the source holds a
    // value of another kind than its field's (NULL aside) or meets the condition
    // hooked (an SQL condition on the source table's fields; "0" for none). Returns
    // the source's records, or nothing when the table is not one to move so (also when
    // the source cannot tell). DatabaseError with SQLite's text when the destination
    // refuses a record or the source cannot be read. An immutable source is read for
    // that on a connection and a thread of their own while the records move.
    std::optional<int64_t> transfer(const TableSchema& from, const TableSchema& to, const STRING& hooked);

private:
    AttachedSource(sqlite3* source, sqlite3* destination, std::string uri, bool immutable)
        : source(source), destination(destination), uri(std::move(uri)), immutable(immutable)
    {
    }
    QString misfitCondition(const TableSchema& from) const;
    // The source's records (count) when no record meets the check, on the handle.
    static std::optional<int64_t> recordsAsStored(sqlite3* db, const QByteArray& check, const QByteArray& count);
    std::optional<int64_t> recordsAsStoredApart(const QByteArray& check, const QByteArray& count) const;
    // Runs the statement on the destination's handle; SQLite's result code, and its
    // text on failure.
    int run(const QByteArray& sql, std::string& message) const;

    sqlite3* source;
    sqlite3* destination;
    std::string uri; // of the source's file as attached
    bool immutable;
};

} // namespace qor::vcl::detail
