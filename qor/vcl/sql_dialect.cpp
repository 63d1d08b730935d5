/*
 * Turns a driver name into a dialect code, and a field with such a code into column type text, by
 * searching two constant tables from the top. An unlisted driver name falls back to
 * sqlDialectOther, whereas a field type without a row throws. The dialect picks the column within
 * the row.
 */
#include "qor/vcl/sql_dialect.h"

#include "qor/number_text.h"
#include "qor/vcl/errors.h"

namespace qor::vcl {

namespace {

struct DriverDialect {
    const char* driver;
    uint8_t dialect;
};

constexpr DriverDialect driverDialects[] = {
    {"STANDARD", sqlDialectStandard}, {"ORACLE", sqlDialectOracle}, {"INTERBASE", sqlDialectInterbase},
    {"QSQLITE", sqlDialectSqlite},    {"QPSQL", sqlDialectPostgres},
};

// Subtypes are unsigned 16-bit values, so -1 cannot equal a real one.
constexpr int anySubType = -1;

// '#' stands for unit1 in decimal.
struct ColumnTypeRow {
    uint16_t type;
    int subType;
    const char* standard;
    const char* oracle;
    const char* sqlite;
    const char* postgres;
};

// The first matching row wins, so the memo row must stand before the BLOB row that takes any
// subtype.
constexpr ColumnTypeRow columnTypes[] = {
    {fieldTypeString, anySubType, "VARCHAR(#)", "VARCHAR(#)", "VARCHAR(#)", "VARCHAR(#)"},
    {fieldTypeBlob, blobSubTypeMemo, "BLOB(#,1)", "CLOB", "TEXT", "TEXT"},
    {fieldTypeBlob, anySubType, "BLOB(#,1)", "CLOB", "BLOB", "BYTEA"},
    {fieldTypeInt16, anySubType, "INTEGER", "NUMBER(10,0)", "INTEGER", "INTEGER"},
    {fieldTypeInt32, anySubType, "INTEGER", "NUMBER(10,0)", "INTEGER", "INTEGER"},
    {fieldTypeFloat, anySubType, "FLOAT", "NUMBER", "FLOAT", "FLOAT"},
    {fieldTypeTimeStamp, anySubType, "TIMESTAMP", "DATE", "TIMESTAMP", "TIMESTAMP"},
    {fieldTypeInt64, anySubType, "BIGINT", "NUMBER(19,0)", "BIGINT", "BIGINT"},
};

const char* textFor(const ColumnTypeRow& row, uint8_t dialect)
{
    switch (dialect) {
    case sqlDialectOracle:
        return row.oracle;
    case sqlDialectSqlite:
        return row.sqlite;
    case sqlDialectPostgres:
        return row.postgres;
    // The standard, Interbase and other dialects share this column.
    default:
        return row.standard;
    }
}

} // namespace

uint8_t getSqlDialect(const STRING& driverName)
{
    for (const DriverDialect& known : driverDialects)
        if (CI_STRING(driverName) == known.driver)
            return known.dialect;
    return sqlDialectOther;
}

STRING columnType(const FieldDesc& field, uint8_t dialect)
{
    for (const ColumnTypeRow& row : columnTypes) {
        if (row.type != field.type || (row.subType != anySubType && row.subType != field.subType))
            continue;
        STRING text;
        // A string field with unit1 20 turns "VARCHAR(#)" into "VARCHAR(20)"; texts without '#'
        // are copied unchanged.
        for (const char* p = textFor(row, dialect); *p; ++p) {
            if (*p == '#')
                text += formatNumber(field.unit1);
            else
                text += *p;
        }
        return text;
    }
    // Reached for fieldTypeUnknown, for instance, which has no row.
    throw UnknownFieldTypeError();
}

} // namespace qor::vcl
