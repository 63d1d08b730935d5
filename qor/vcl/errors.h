#pragma once
// The failures of the database layer: a database that cannot be reached or read, a
// schema description that cannot be taken as it stands or turned into SQL, a create
// script the database refuses, a field the copy cannot carry.

#include "qor/exceptions.h"
#include "qor/string.h"

namespace qor::vcl {

// A database failure: an alias that cannot be used, a connection that does not open,
// a catalog query that fails. The text names the alias or the table, then the
// driver's own words where there are some.
class DatabaseError : public LibraryException {
public:
    static constexpr const char* unknownAlias = "Unknown Alias";
    static constexpr const char* badAlias = "Bad Alias";
    static constexpr const char* badAliasFile = "Bad Alias File";
    static constexpr const char* openFailed = "Database Open Failed";
    static constexpr const char* queryFailed = "Database Query Failed";
    static constexpr const char* unknownTable = "Unknown Table";
    static constexpr const char* unsupportedDriver = "Unsupported Driver";
    // The named databases and their queries (qor/vcl/database.h, qor/vcl/query.h).
    static constexpr const char* nameInUse = "Database Name In Use";
    static constexpr const char* notOpen = "Database Not Open";
    static constexpr const char* unknownParameter = "Unknown Parameter";
    static constexpr const char* parameterNotSet = "Parameter Not Set";
    static constexpr const char* unknownField = "Unknown Field";
    static constexpr const char* transactionOrder = "Transaction Not Innermost";

    // text ": " name, then ": " detail when there is one.
    DatabaseError(const char* text, const STRING& name, const STRING& detail = STRING());
};

// A row that a table's own rules refused before the database saw it: the rule's text
// alone, which tells the user what to mend.
class RowRefusedError : public DatabaseError {
public:
    explicit RowRefusedError(const STRING& text);
};

// A database that answered busy: SQLite's locked database (after the connection's wait
// for the writer, or at once for a reader that wants to write after another client
// wrote), PostgreSQL's serialization failure or deadlock. A small transaction may run
// again (runWriteTransaction, qor/vcl/transaction.h).
class DatabaseBusyError : public DatabaseError {
public:
    using DatabaseError::DatabaseError;
};

// A schema that breaks the description format's limits: "Bad Schema: " and the table,
// or "Bad Schema: duplicate table " and the name.
class BadSchemaError : public LibraryException {
public:
    static constexpr const char* fixedText = "Bad Schema";
    explicit BadSchemaError(const STRING& what) : LibraryException(fixedText, what) {}
};

// A name that cannot go into SQL as it stands: "Bad identifier: " and the name. Names
// of tables, fields, indexes, constraints and users must match [A-Za-z_][A-Za-z0-9_]*
// and be at most 63 characters long (the longest name PostgreSQL keeps).
class BadIdentifierError : public LibraryException {
public:
    static constexpr const char* fixedText = "Bad identifier";
    explicit BadIdentifierError(const STRING& name);
};

// A field whose logical type has no column type in SQL.
class UnknownFieldTypeError : public LibraryException {
public:
    static constexpr const char* fixedText = "unkown type";
    UnknownFieldTypeError() : LibraryException(fixedText) {}
};

// A statement of the create script that the database refused: "Create failed: ", the
// database's message, a line feed and the statement. The script has been rolled back.
class CreateFailedError : public LibraryException {
public:
    static constexpr const char* fixedText = "Create failed";
    CreateFailedError(const STRING& databaseMessage, const STRING& statement);
};

// A field that the copy cannot carry over: "Unknown Type: " and table.field.
class UnknownCopyTypeError : public LibraryException {
public:
    static constexpr const char* fixedText = "Unknown Type";
    explicit UnknownCopyTypeError(const STRING& tableAndField) : LibraryException(fixedText, tableAndField) {}
};

} // namespace qor::vcl
