/*
 * Runs column type texts through logicalTypeOf and compares each result with a table of expected
 * codes, subtypes and sizes.
 */
#include <gtest/gtest.h>

#include "qor/vcl/logical_type.h"
#include "qor/vcl/schema_records.h"

namespace {

using namespace qor::vcl;

TEST(LogicalType, ColumnTypesOfBothDatabasesMapOntoTheCodes)
{
    // Letter case and extra spaces make no difference, but the whole name must match: INTEGERS and
    // VARCHAR2(10) give the empty result. A length is kept up to 65535, so 255 stays 255 while
    // 70000 and a number too long for 64 bits both end at 65535; without a length the size is 0.
    struct Case {
        const char* columnType;
        LogicalType expected;
    } cases[] = {
        {"VARCHAR(255)", {fieldTypeString, 0, 255}},
        {"varchar ( 32 )", {fieldTypeString, 0, 32}},
        {"character varying(64)", {fieldTypeString, 0, 64}},
        {"CHARACTER   VARYING(1)", {fieldTypeString, 0, 1}},
        {"character varying", {fieldTypeString, 0, 0}},
        {"VARCHAR(70000)", {fieldTypeString, 0, 65535}},
        {"VARCHAR(99999999999999999999)", {fieldTypeString, 0, 65535}},
        {"TEXT", {fieldTypeBlob, blobSubTypeMemo, 0}},
        {"text", {fieldTypeBlob, blobSubTypeMemo, 0}},
        {"BLOB", {fieldTypeBlob, blobSubTypeBinary, 0}},
        {"bytea", {fieldTypeBlob, blobSubTypeBinary, 0}},
        {"SMALLINT", {fieldTypeInt16, 0, 0}},
        {"INTEGER", {fieldTypeInt32, 0, 0}},
        {"integer", {fieldTypeInt32, 0, 0}},
        {"FLOAT", {fieldTypeFloat, 0, 0}},
        {"REAL", {fieldTypeFloat, 0, 0}},
        {"double precision", {fieldTypeFloat, 0, 0}},
        {"TIMESTAMP", {fieldTypeTimeStamp, 0, 0}},
        {"timestamp without time zone", {fieldTypeTimeStamp, 0, 0}},
        {"timestamp(3) without time zone", {fieldTypeTimeStamp, 0, 0}},
        {"BIGINT", {fieldTypeInt64, 0, 0}},
        // Everything else has no code.
        {"timestamp with time zone", {}},
        {"INT", {}},
        {"NUMERIC(10,2)", {}},
        {"CHAR(3)", {}},
        {"", {}},
        {"VARCHAR2(10)", {}},
        {"INTEGERS", {}},
    };
    // A mismatch doesn't stop the loop, and the type text in the message tells which row failed.
    for (const Case& c : cases)
        EXPECT_EQ(logicalTypeOf(c.columnType), c.expected) << c.columnType;
}

} // namespace
