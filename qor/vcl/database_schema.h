#pragma once
// One schema: its tables by name without regard to case, the schema version and
// the database connection it was read from. The same model holds the expected
// schema of the description file and the live schema of a connected database.
//
// Its operations come in four groups, each defined in a source of its own:
//   - the model and the live schema (database_schema.cpp, live_schema.cpp,
//     schema_check.cpp);
//   - the schema description file, read and written (schema_file.cpp);
//   - the SQL generation: the create, drop and synonym scripts (sql_generation.cpp);
//   - the copy of all data from one live schema's database into another's, open to
//     subclasses through virtual operations (database_copy.cpp).
// The ordered walks of the last two mark the tables in progress and done.

#include <QSqlDatabase>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "qor/array.h"
#include "qor/sorted_array.h"
#include "qor/string.h"
#include "qor/vcl/dataset.h"
#include "qor/vcl/table_schema.h"
#include "qor/xml/node.h"

namespace qor::vcl {

class DBconnector;
class ProgressLoger;
class SchemaTransaction;
namespace detail {
class AttachedSource;
}

// One statement of a description's security file (what PostgreSQL runs after the
// tables: row security, the functions its policies call, triggers), and what the
// check looks for of it: a function, trigger or policy by name (triggers and
// policies on their table), row security on a table; other statements are run and
// not looked for.
struct SecurityStatement {
    enum class Kind { function, view, trigger, policy, rowSecurity, other };
    Kind kind = Kind::other;
    STRING name;  // function, view, trigger or policy; names compare without case
    STRING table; // trigger, policy, row security
    STRING sql;   // empty in a live schema
};

// The statements of a security file's text: each ends with a line holding only "/";
// lines beginning with "--" before a statement are left out of it. What a statement
// makes comes from its first words: "CREATE FUNCTION name(", "CREATE VIEW name",
// "CREATE TRIGGER name
// ... ON table", "CREATE POLICY name ON table", "ALTER TABLE table ENABLE ROW LEVEL
// SECURITY" (words without case, names in lower case).
std::vector<SecurityStatement> readSecurityStatements(const std::string& text);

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
    // How the datasets of the copy (openTable) reach the rows: through the engines'
    // own libraries, or through Qt SQL alone for a reference to compare with.
    DatasetAccess datasetAccess = DatasetAccess::engine;
    // The security file beside the description (DATABASE's postgresSecurity, a name
    // in the description's folder); empty for none. Its statements run on PostgreSQL
    // only. A live schema read from PostgreSQL holds what its catalog names of them
    // (its functions, triggers and policies, the tables under row security), without
    // file.
    STRING securityFile;
    std::vector<SecurityStatement> security;

    DatabaseSchema();
    virtual ~DatabaseSchema();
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

    // ---- The schema description file ----------------------------------------------------
    // An XML document whose root element is DATABASE. Element and attribute names and
    // the value words compare with case; only direct children count; numbers are
    // decimal, an optional '+' and digits, at most 65535 (dbVersion: at most the
    // largest int).
    //
    //   DATABASE   dbVersion    missing or empty: -1; written only when 0 or more
    //              postgresSecurity  the security file, beside the description
    //   TABLE      name         missing: an empty name
    //   FIELD      fldNum name type subType unit1 unit2
    //              numbers required, name optional; the i-th FIELD is field i
    //   INDEX      name; primary "PRIMARY" | "SECONDARY", unique "UNIQUE" | "NON-UNIQUE",
    //              descending "DESC" | "ASC", maintained "true" | "false"
    //     FIELD    fldNum       one per key field, in key order
    //   VALIDITY   fldNum (required); required "true" | "false"
    //   REFERENCES name; type "MASTER" | "DEPENDENT"; refTable, the base name
    //     FIELD    thisFldNum otherFldNum (both required), one per field pair
    //
    // A flag is set by its first word only; any other value, or none, clears it (and
    // a reference type other than "MASTER" is DEPENDENT). Within a TABLE the writer
    // puts the FIELD elements first, then INDEX, VALIDITY and REFERENCES; the reader
    // takes each kind in document order, so the kinds may be mixed.

    // Fills the schema from a description file. The document's DATABASE element is
    // read: dbVersion, then its TABLE elements replace the tables, each made by
    // addDescribedTable and filled by TableSchema::readXml; then validate. Without a
    // DATABASE element the schema stays as it was. Problems of the XML itself are not
    // reported: what the parser could read is used. OpenReadError ("File Open For Read
    // Failed: " and the path) when the file cannot be read; the failures of
    // TableSchema::readXml, addDescribedTable (a second table of a name in any case)
    // and validate, and those of a number for dbVersion. The tables read before a
    // failure stay. The security file named is read with it (OpenReadError when it
    // cannot be).
    void readFile(const STRING& path);
    // A new DATABASE element of the description: one TABLE element per table in map
    // order (ascending by name without case), and dbVersion when it is 0 or more.
    // Element::generateWithHeader makes the file's text of it.
    std::unique_ptr<xml::Any> toXml() const;

    // Replaces the tables by those of the connected database; a table whose name holds
    // a '.' is left out. A connection other than the schema's own is taken without
    // ownership, after an owned one is closed. On a DatabaseError the tables read
    // before it stay.
    void readDatabase(const QSqlDatabase& liveConnection);

    // The differences of a live schema from the expected one: "Missing table " and the
    // name for every expected table the database lacks, else the table's differences
    // (TableSchema::check), in the expected schema's order; empty when there are none.
    // Tables only the database has are not reported. A live schema of PostgreSQL is
    // also held against the expected security statements: "Missing function ",
    // "Missing view ",
    // "Missing trigger " and "Missing policy " with the name (and " on " the table),
    // "Missing row security on " the table.
    static STRING check(DatabaseSchema& live, const DatabaseSchema& expected);

    // ---- SQL generation ---------------------------------------------------------------
    // Every script is checked whole before anything is written or run: BadSchemaError
    // ("Bad Schema: " and the table) for a field number naming no field or a reference
    // to a table the schema does not describe; BadIdentifierError for a name that
    // cannot go into SQL; UnknownFieldTypeError for a field without a column type.
    // The scripts are written to the user's private temporary folder (qor/temp_dir.h)
    // under the connector's alias name: alias ".sql", alias "_drop.sql" and alias
    // "_synonym.sql", each statement followed by "\n/\n". A script that cannot be
    // written is skipped without a message. The create script is removed when its run
    // ends; the others, which nothing runs, stay for a person to read.

    // Clears the in-progress and done marks of every table.
    void clearMarks();
    // Appends the statements of the table after those of the tables it depends on
    // (its DEPENDENT references), following the marks; in a cycle the table where the
    // cycle was entered comes after the tables that reference it. deferred as in
    // TableSchema::createDDL.
    void createDDLTree(TableSchema& table, uint8_t dialect, ArrayOfStrings& statements, ArrayOfStrings* deferred = nullptr);
    // The create script: every table in map order through createDDLTree, then on
    // PostgreSQL the deferred foreign keys and the security statements, then, for a
    // dbVersion above 0,
    // "INSERT INTO CONFIG ( ENTRY_NAME, INT_VALUE ) VALUES ('dbVersion', " n ")".
    ArrayOfStrings createScript(uint8_t dialect);
    // Writes the create script and runs it in one transaction on a new connection for
    // the connector, which the schema owns from then on (an owned connection before
    // it is closed). CreateFailedError ("Create failed: ", the database's message, a
    // line feed and the statement) when a statement fails: the script is rolled back
    // and nothing of it stays. DatabaseError when the database cannot be reached.
    void createSchema(const DBconnector& connector, uint8_t dialect);

    // Appends "DROP TABLE " and the table's name after the statements of the tables
    // that depend on it (its MASTER references), following the marks.
    void dropDDLTree(TableSchema& table, ArrayOfStrings& statements);
    // The drop script: every table in map order through dropDDLTree.
    ArrayOfStrings dropScript();
    // Writes the drop script; runs nothing. The dialect is not used.
    void dropSchema(const DBconnector& connector, uint8_t dialect);

    // The synonym script for the user: five statements per table in map order, a
    // public synonym and the grants of select, insert, update and delete to everyone.
    ArrayOfStrings synonymScript(const STRING& userName);
    // Writes the synonym script for the user the connector logs in as
    // (DBconnector::loginUserName); runs nothing. The dialect is not used.
    void createSynonyms(const DBconnector& connector, uint8_t dialect);

    // ---- Copy -------------------------------------------------------------------------
    // Called on the destination schema, whose live tables (readDatabase) say what is
    // written; the source schema's live tables say what is read. Tables and fields
    // meet by name without case. Counts are of records.

    // Empties every destination table, then copies every table that both have, in the
    // order of the references, all in one transaction on the destination (or within
    // the one already active there): a failure leaves the destination as it was.
    // Returns the records copied. With a logger, every copied table adds the line
    // "Copy table " name " " count " record(s)" to its stream.
    int64_t copyTables(DatabaseSchema& source, ProgressLoger* logger);
    // Copies the table after the tables it depends on (DEPENDENT references),
    // following the marks; returns the records of all of them. A table that the
    // source lacks, or that has no field there, is not copied.
    int64_t copyTableTree(DatabaseSchema& source, TableSchema& table, ProgressLoger* logger);
    // Empties every table of the connection, each after the tables that depend on it.
    void emptyTables();
    // Empties the table after the tables that depend on it (MASTER references),
    // following the marks. Runs in a transaction of its own unless one is active.
    void emptyTable(TableSchema& table);

    // The virtual operations of the copy, in their order. The destination schema's
    // write, the source schema's read.
    // A new dataset for the table of that name (without case) on the connection.
    // DatabaseError "Unknown Table" when the schema has no such table.
    virtual std::unique_ptr<Dataset> openTable(const STRING& tableName);
    // Posts a record to the destination (Dataset::post; copyTable flushes the table's
    // rows) with the values of the source's current record: every source field that the
    // destination has (by name without case), carried by the source field's logical
    // type (Dataset::carryRecord), NULL as NULL; then fixRecord.
    // UnknownCopyTypeError for a field of a logical type the copy does not know.
    virtual void copyRecord(Dataset& source, Dataset& destination, const STRING& tableName);
    // Closes and frees the dataset.
    virtual void closeTable(std::unique_ptr<Dataset> dataset, const STRING& tableName);
    // Copies every record of the source's table of that name that the source accepts
    // into the destination's table of that name, in a transaction of its own unless
    // one is active; returns the count. The logger hears of the table at its start and
    // after every 1000th record. Between two SQLite files a table whose records need
    // neither a conversion nor a record hook (hookedRecords) is moved by SQLite at
    // once, and the logger hears of its records after the move.
    virtual int64_t copyTable(DatabaseSchema& source, const STRING& tableName, ProgressLoger* logger);
    // Whether the source's current record is copied: always.
    virtual bool acceptRecord(Dataset& source, const STRING& tableName);
    // Adjusts the destination's new record before it is inserted: nothing.
    virtual void fixRecord(Dataset& destination, const STRING& tableName);
    // For a copy between two SQLite files, which leaves the records of a table to
    // SQLite when none needs its values converted or its record hooks run: an SQL
    // condition on the fields of the source's table (of that name) that holds for
    // every record whose copy this schema's acceptRecord, copyRecord or fixRecord may
    // change. Asked of both schemas. "0" (none) for this class itself; "1" (any) for a
    // subclass that does not say which.
    virtual STRING hookedRecords(const STRING& tableName) const;

    // Whether a transaction of this schema is active on its connection.
    bool inTransaction() const { return transactionActive; }

private:
    friend class SchemaTransaction;

    void dropConnection();
    // Moves the table's records by SQLite itself (detail/record_transfer.h) when both
    // ends are SQLite files and the table allows it; the count, or nothing.
    std::optional<int64_t> transferRecords(DatabaseSchema& source, const STRING& tableName, const Dataset& from,
                                           const Dataset& to);

    bool transactionActive = false;
    // The source's file attached to this schema's connection, while the transaction
    // that read through it lasts.
    std::unique_ptr<detail::AttachedSource> attachedSource;
};

} // namespace qor::vcl
