#pragma once
// The logical field type of a live column, read from the column type that the
// database reports (SQLite: the declared type; PostgreSQL: format_type's text).
//
//   column type                                 type  subType  unit1
//   VARCHAR(n), CHARACTER VARYING(n)               1        0      n
//   TEXT                                           3        1      0   (memo)
//   BLOB, BYTEA                                    3        0      0
//   SMALLINT                                       5        0      0
//   INTEGER                                        6        0      0
//   FLOAT, REAL, DOUBLE PRECISION                  7        0      0
//   TIMESTAMP, TIMESTAMP WITHOUT TIME ZONE        11        0      0
//   BIGINT                                        18        0      0
//   anything else                                  0        0      0
//
// Words compare without case, blanks between them count as one, and a parenthesised
// part such as "(3)" in "timestamp(3) without time zone" is set aside; only the
// string types read their length from it (a length above 65535 reads as 65535).
// A NOT NULL column gives a required validity check. The SQL that creates tables
// from a schema writes these words back for the logical types.

#include <cstdint>

#include "qor/string.h"

namespace qor::vcl {

struct LogicalType {
    uint16_t type = 0;
    uint16_t subType = 0;
    uint16_t unit1 = 0;

    bool operator==(const LogicalType&) const = default;
};

LogicalType logicalTypeOf(const STRING& columnType);

} // namespace qor::vcl
