#pragma once
// The repository's schema as its description file Source/ledraDb/LEDRA.XML gives it,
// read by the schema library's own reader: the one source of the tests' (and the
// benchmarks') repository tables.

#include <string>

#include "qor/vcl/database_schema.h"

namespace qor_test {

// The path of Source/ledraDb/LEDRA.XML in the source tree.
std::string ledraSchemaPath();

// Fills the schema from Source/ledraDb/LEDRA.XML (DatabaseSchema::readFile): every
// table of the repository and its dbVersion. Throws what the reader throws.
void readLedraSchema(qor::vcl::DatabaseSchema& schema);

// What the live database differs in from LEDRA.XML (DatabaseSchema::check): empty
// when it matches.
std::string ledraSchemaDifferences(const QSqlDatabase& database);

} // namespace qor_test
