#pragma once
// For the copy's own use: a source field's value as the destination takes it, by the
// field's logical type in the source's live schema; NULL stays NULL for every type.
// UnknownCopyTypeError for a field of a type the copy does not know.

#include <QVariant>

#include "qor/string.h"
#include "qor/vcl/detail/engine_rows.h"
#include "qor/vcl/schema_records.h"

namespace qor::vcl::detail {

// The value as Qt's driver read it.
QVariant carriedValue(const QVariant& value, bool isNull, const FieldDesc& field, const STRING& tableName);

// The value as the engine holds it: one that already is of the field's type goes over
// as it is; any other (SQLite keeps whatever it was given) is converted exactly as
// carriedValue converts what Qt's driver would read of it.
void carryValue(const EngineValue& from, const FieldDesc& field, EngineValue& to, const STRING& tableName);

// The kind of engine value that goes over as it is for the field (text, blob, integer
// or real); null for a type the copy does not know.
EngineValue::Kind carriedKind(const FieldDesc& field);

} // namespace qor::vcl::detail
