/*
 * Reads the schema description afresh on each call, then has that schema create its tables through
 * the connector.
 */
#include "tests/support/ledra_repository.h"

#include "qor/vcl/database_schema.h"
#include "tests/support/ledra_schema.h"

namespace qor_test {

void createLedraRepository(const qor::vcl::DBconnector& connector, uint8_t dialect)
{
    qor::vcl::DatabaseSchema schema;
    readLedraSchema(schema);
    schema.createSchema(connector, dialect);
}

} // namespace qor_test
