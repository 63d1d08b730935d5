#pragma once
// The failures of the database layer: a database that cannot be reached or read, and
// a schema description that cannot be taken as it stands.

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

    // text ": " name, then ": " detail when there is one.
    DatabaseError(const char* text, const STRING& name, const STRING& detail = STRING());
};

// A schema that breaks the description format's limits: "Bad Schema: " and the table,
// or "Bad Schema: duplicate table " and the name.
class BadSchemaError : public LibraryException {
public:
    static constexpr const char* fixedText = "Bad Schema";
    explicit BadSchemaError(const STRING& what) : LibraryException(fixedText, what) {}
};

} // namespace qor::vcl
