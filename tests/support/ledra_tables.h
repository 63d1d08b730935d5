#pragma once
// The repository's tables as Source/ledraDb/LEDRA.XML describes them (dbVersion 8),
// written out as data in the file's order. A stand-in for reading the file until the
// schema library's description reader can: keep it equal to the file.

#include "qor/vcl/database_schema.h"

namespace qor_test {

// Adds every table of the description to the schema and sets its dbVersion.
void addLedraTables(qor::vcl::DatabaseSchema& schema);

} // namespace qor_test
