#pragma once
// A repository database made as the client's installer makes it: the repository's
// tables created through createSchema in the alias's database. The one place where the
// repository's tests and benchmarks take the tables' description.

#include <cstdint>

#include "qor/vcl/db_connector.h"

namespace qor_test {

// Creates the repository's tables (and its dbVersion 8) in the connector's database,
// in the SQL dialect given (qor/vcl/sql_dialect.h). The connection made for it is
// closed again. The failures of DatabaseSchema::createSchema.
void createLedraRepository(const qor::vcl::DBconnector& connector, uint8_t dialect);

} // namespace qor_test
