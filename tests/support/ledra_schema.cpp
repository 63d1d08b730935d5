/*
 * Reads the repository's schema from the path LEDRA_SCHEMA_FILE gives, and compares a live
 * database with a freshly read copy, passing the live side first.
 */
#include "tests/support/ledra_schema.h"

namespace qor_test {

std::string ledraSchemaPath() { return LEDRA_SCHEMA_FILE; }

void readLedraSchema(qor::vcl::DatabaseSchema& schema) { schema.readFile(ledraSchemaPath().c_str()); }

std::string ledraSchemaDifferences(const QSqlDatabase& database)
{
    qor::vcl::DatabaseSchema live;
    live.readDatabase(database);
    qor::vcl::DatabaseSchema expected;
    readLedraSchema(expected);
    return qor::vcl::DatabaseSchema::check(live, expected).getText();
}

} // namespace qor_test
