#include "tests/support/ledra_repository.h"

#include "qor/vcl/database_schema.h"
#include "tests/support/ledra_tables.h"

namespace qor_test {

void createLedraRepository(const qor::vcl::DBconnector& connector, uint8_t dialect)
{
    // Until the schema library reads Source/ledraDb/LEDRA.XML, its tables come from
    // the code copy of the file.
    qor::vcl::DatabaseSchema schema;
    addLedraTables(schema);
    schema.createSchema(connector, dialect);
}

} // namespace qor_test
