#include "tests/support/ledra_schema.h"

namespace qor_test {

std::string ledraSchemaPath() { return LEDRA_SCHEMA_FILE; }

void readLedraSchema(qor::vcl::DatabaseSchema& schema) { schema.readFile(ledraSchemaPath().c_str()); }

} // namespace qor_test
