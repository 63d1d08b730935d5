#pragma once
// One schema: its tables by name without regard to case, the schema version and
// the database connection it was read from. The same model holds the expected
// schema of the description file and the live schema of a connected database.

#include <QSqlDatabase>

#include "qor/sorted_array.h"
#include "qor/string.h"
#include "qor/vcl/table_schema.h"

namespace qor::vcl {

class DatabaseSchema {
public:
    // The connection a live schema was read from; invalid (a default QSqlDatabase)
    // when there is none. When ownsConnection is set the schema closes the connection
    // and removes its name (closeConnection, qor/vcl/db_connector.h) when the
    // connection is replaced and when the schema is destroyed.
    QSqlDatabase connection;
    bool ownsConnection = false;
    // Ascending by name without case, one entry per name.
    Map<TableSchema> tables;
    // The schema version; -1 means none.
    int dbVersion = -1;

    DatabaseSchema() = default;
    ~DatabaseSchema();
    // A schema may own a connection: there is one owner at a time.
    DatabaseSchema(const DatabaseSchema&) = delete;
    DatabaseSchema& operator=(const DatabaseSchema&) = delete;

    // The table of that name (without case), created empty at its sorted place when
    // there is none.
    TableSchema& findOrCreateTable(const STRING& tableName);
    // The table of that name (without case), or null.
    TableSchema* findTable(const STRING& tableName);
    const TableSchema* findTable(const STRING& tableName) const;
    // A new, empty table for a description: BadSchemaError "Bad Schema: duplicate
    // table " and the name when the schema already has a table of that name, also in
    // another case, instead of mixing two definitions.
    TableSchema& addDescribedTable(const STRING& tableName);
    // TableSchema::validate for every table, and for every reference to a table of
    // this schema also its field numbers there: BadSchemaError "Bad Schema: " and the
    // referencing table when one names no field.
    void validate() const;

    // Replaces the tables by those of the connected database; a table whose name holds
    // a '.' is left out. A connection other than the schema's own is taken without
    // ownership, after an owned one is closed. On a DatabaseError the tables read
    // before it stay.
    void readDatabase(const QSqlDatabase& liveConnection);

    // The differences of a live schema from the expected one: "Missing table " and the
    // name for every expected table the database lacks, else the table's differences
    // (TableSchema::check), in the expected schema's order; empty when there are none.
    // Tables only the database has are not reported.
    static STRING check(DatabaseSchema& live, const DatabaseSchema& expected);

private:
    void dropConnection();
};

} // namespace qor::vcl
