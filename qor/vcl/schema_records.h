#pragma once
// The descriptor records of a table's schema: its fields, indexes, validity checks
// and references, with the members that the schema description file carries and
// nothing else. The same records hold a table read from the description file and a
// table read from a live database, so the two compare member by member.
//
// Field numbers are 1-based positions in the table's field array: keys, validity
// checks and references address fields by position. Names are kept whole, whatever
// their length.

#include <array>
#include <cstdint>

#include "qor/string.h"

namespace qor::vcl {

// Logical field types (FieldDesc::type). How live column types map onto them is
// written down in qor/vcl/logical_type.h.
constexpr uint16_t fieldTypeUnknown = 0;   // any column type without a code of its own
constexpr uint16_t fieldTypeString = 1;    // text of at most unit1 characters
constexpr uint16_t fieldTypeBlob = 3;      // text or bytes without a length limit
constexpr uint16_t fieldTypeInt16 = 5;
constexpr uint16_t fieldTypeInt32 = 6;
constexpr uint16_t fieldTypeFloat = 7;
constexpr uint16_t fieldTypeTimeStamp = 11;
constexpr uint16_t fieldTypeInt64 = 18;    // added for 64-bit integers

// Subtypes of fieldTypeBlob (FieldDesc::subType).
constexpr uint16_t blobSubTypeBinary = 0;
constexpr uint16_t blobSubTypeMemo = 1;    // text

// The most key fields of an index and field pairs of a reference.
constexpr uint16_t maxKeyFields = 16;

struct FieldDesc {
    uint16_t fieldNumber = 0; // its own position
    STRING name;
    uint16_t type = fieldTypeUnknown;
    uint16_t subType = 0;
    uint16_t unit1 = 0; // size: characters of a string, length of a BLOB
    uint16_t unit2 = 0; // scale: decimal places

    bool operator==(const FieldDesc&) const = default;
};

struct IndexDesc {
    STRING name;
    bool primary = false;
    bool unique = false;
    bool descending = false;
    bool maintained = false;
    uint16_t keyCount = 0;
    std::array<uint16_t, maxKeyFields> keyFields{}; // field numbers in key order; unused slots 0

    bool operator==(const IndexDesc&) const = default;
};

struct ValidityDesc {
    uint16_t fieldNumber = 0; // the field under the check
    bool required = false;    // the field may not be null

    bool operator==(const ValidityDesc&) const = default;
};

// ReferenceDesc::type.
enum ReferenceType : int {
    referenceMaster = 0,    // the referenced table depends on this one
    referenceDependent = 1, // this table depends on the referenced (master) table
};

struct ReferenceDesc {
    STRING name;                             // constraint name
    int type = referenceDependent;           // a ReferenceType
    STRING referencedTable;                  // a live one may carry a folder and an extension
    uint16_t pairCount = 0;
    std::array<uint16_t, maxKeyFields> thisFields{};  // field numbers in this table
    std::array<uint16_t, maxKeyFields> otherFields{}; // the same positions pair up

    bool operator==(const ReferenceDesc&) const = default;
};

} // namespace qor::vcl
