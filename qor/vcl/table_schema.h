#pragma once
// One table of a schema: its name, the engine's table type and its descriptor arrays
// (qor/vcl/schema_records.h), with the look-ups that the schema check and the SQL
// generation use, the limits a described table must keep, its TABLE element of the
// schema description file (qor/vcl/database_schema.h), the reading of a live table
// from the database's catalogs and the comparison of a live table with an expected
// one.

#include <QSqlDatabase>

#include <cstdint>
#include <memory>

#include "qor/array.h"
#include "qor/string.h"
#include "qor/vcl/schema_records.h"
#include "qor/xml/node.h"

namespace qor::vcl {

class DatabaseSchema;

class TableSchema {
public:
    using KeyType = CI_STRING;

    STRING name;
    // The engine's table type of a live table: the Qt driver's name ("QSQLITE",
    // "QPSQL"); empty for a table read from the description file.
    STRING tableType;
    Array<FieldDesc> fields;
    Array<IndexDesc> indexes;
    Array<ValidityDesc> validityChecks;
    Array<ReferenceDesc> references;
    // Marks of the ordered walks over the tables (creation and removal order).
    bool inProgress = false;
    bool done = false;

    // Kept in a map by name without regard to case.
    CI_STRING getKey() const { return CI_STRING(name); }
    void setKey(const CI_STRING& key) { name = key; }

    // The first descriptor with that name, compared without case, or null.
    const FieldDesc* findField(const STRING& fieldName) const;
    FieldDesc* findField(const STRING& fieldName);
    const IndexDesc* findIndex(const STRING& indexName) const;
    const ReferenceDesc* findReference(const STRING& referenceName) const;
    // The first index with the primary flag, or null.
    const IndexDesc* getPrimaryIndex() const;
    // The first validity check whose field (the field at its number) has that name,
    // without case, or null; a check whose number names no field never matches.
    const ValidityDesc* findValidity(const STRING& fieldName) const;
    // The field that a field number names, or null.
    const FieldDesc* fieldAt(uint32_t fieldNumber) const;
    // Clears the list and appends the base name of the referenced table of every
    // reference of the type (a ReferenceType), in order.
    void getReferencedTables(Array<STRING>& list, int type) const;
    // The name by which the engine opens the table: name, with ".DBF" appended for a
    // table of the type "DBASE" (compared without case).
    STRING getFileName() const;

    // Appends a key field to an index of this table, a field pair to a reference.
    // BadSchemaError ("Bad Schema: " and the table's name) when it already holds
    // maxKeyFields of them.
    void addKeyField(IndexDesc& index, uint16_t fieldNumber) const;
    void addFieldPair(ReferenceDesc& reference, uint16_t thisField, uint16_t otherField) const;
    // BadSchemaError ("Bad Schema: " and the table's name) when a field's own number,
    // a key field, a validity check or this table's side of a reference names no field.
    void validate() const;

    // Fills the arrays from the table's TABLE element of a schema description (the
    // format is described in qor/vcl/database_schema.h): its FIELD, INDEX, VALIDITY and
    // REFERENCES children, each kind in document order, the i-th element of a kind
    // giving record i; then validate. The arrays are emptied first; the name is the
    // caller's. Failures (reading stops at the first; the records read before it stay):
    // BadNumericFormatError, "Bad Numeric Format" for a number attribute that is
    // missing or empty, and ": " and the text for one that is not an optional '+' and
    // decimal digits; IntegerOverflowError ("Integer Overflow: " and the text) for one
    // above 65535; BadSchemaError ("Bad Schema: " and the table) for more than
    // maxKeyFields key fields or field pairs and for a field number naming no field.
    void readXml(const xml::Element& table);
    // A new TABLE element for the table, in the same format: FIELD, INDEX, VALIDITY and
    // REFERENCES children in that order, a reference's table by its base name.
    std::unique_ptr<xml::Any> toXml() const;

    // Appends the table's statements in the dialect (qor/vcl/sql_dialect.h): its
    // CREATE TABLE and then one CREATE INDEX per secondary index, in order. A
    // one-field primary index is written inline, a longer one as a CONSTRAINT named
    // like the index (or the table and "pk"); DEPENDENT references become FOREIGN KEY
    // constraints, whose referenced field names are looked up by number in the
    // schema's table of the referenced name; an index named like a field of the table
    // is called table "_" name "_IDX". With deferred given and the PostgreSQL dialect,
    // a foreign key to a table that is in progress and not done (a cycle of the
    // creation order) goes to deferred as "ALTER TABLE ... ADD CONSTRAINT ...", to
    // run once every table exists.
    // UnknownFieldTypeError for a field without a column type; BadIdentifierError for a
    // name that cannot go into SQL; BadSchemaError ("Bad Schema: " and this table) for
    // a reference to a table the schema does not describe or a field number naming no
    // field.
    void createDDL(uint8_t dialect, const DatabaseSchema& schema, ArrayOfStrings& statements,
                   ArrayOfStrings* deferred = nullptr) const;

    // Empties the arrays and fills name, type and arrays from the catalogs of the
    // connected database: fields, indexes, validity checks, references, each in the
    // engine's order. DatabaseError when the database fails or has no such table.
    void readTable(const QSqlDatabase& connection, const STRING& tableName, const STRING& type);

    // The differences of a live table from the expected one, one line each ending
    // with a line feed; empty when there are none. The live table is adjusted first
    // (an expected 16-bit integer takes a live 32-bit one as its own; floating-point
    // and BLOB fields take the expected size and scale), so those are never reported.
    static STRING check(TableSchema& live, const TableSchema& expected);
};

// The text without everything up to and including its last '/' and without
// everything from its last '.' on: "/data/ITEM_TREE.DB" gives "ITEM_TREE".
STRING tableBaseName(const STRING& text);

} // namespace qor::vcl
