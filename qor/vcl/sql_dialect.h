#pragma once
// The SQL dialects that the SQL generation writes, and the column type of a field in
// each. A dialect comes from the driver name of an alias; the texts differ only for
// Oracle and for the two drivers of this system:
//
//   logical type        standard (0, 2, 3)  Oracle (1)     SQLite (4)  PostgreSQL (5)
//   1 string            VARCHAR(unit1)      VARCHAR(unit1) VARCHAR(unit1) VARCHAR(unit1)
//   3 BLOB, memo        BLOB(unit1,1)       CLOB           TEXT        TEXT
//   3 BLOB, other       BLOB(unit1,1)       CLOB           BLOB        BYTEA
//   5, 6 integers       INTEGER             NUMBER(10,0)   INTEGER     INTEGER
//   7 floating point    FLOAT               NUMBER         FLOAT       FLOAT
//   11 time stamp       TIMESTAMP           DATE           TIMESTAMP   TIMESTAMP
//   18 64-bit integer   BIGINT              NUMBER(19,0)   BIGINT      BIGINT
//
// SQLite and PostgreSQL read these types back as the same logical types
// (qor/vcl/logical_type.h). PostgreSQL has no BLOB(n,1), and on SQLite that type
// would make Qt read texts as bytes.

#include <cstdint>

#include "qor/string.h"
#include "qor/vcl/schema_records.h"

namespace qor::vcl {

constexpr uint8_t sqlDialectStandard = 0;  // "STANDARD"
constexpr uint8_t sqlDialectOracle = 1;    // "ORACLE"
constexpr uint8_t sqlDialectInterbase = 2; // "INTERBASE"
constexpr uint8_t sqlDialectOther = 3;     // any other driver
constexpr uint8_t sqlDialectSqlite = 4;    // "QSQLITE"
constexpr uint8_t sqlDialectPostgres = 5;  // "QPSQL"

// The dialect of a driver name, compared without case.
uint8_t getSqlDialect(const STRING& driverName);

// The field's column type in the dialect, with unit1 in decimal where the type shows
// it. UnknownFieldTypeError ("unkown type") for a logical type that has none.
STRING columnType(const FieldDesc& field, uint8_t dialect);

} // namespace qor::vcl
