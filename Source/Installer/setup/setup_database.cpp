// ledra_setup_database SCHEMA DATABASE: makes the SQLite database DATABASE from the
// schema description SCHEMA, as the setup folder delivers it. An existing file is
// replaced. Exit status 0, or 1 with the failure on the standard error.

#include <cstdio>
#include <exception>

#include "qor/file.h"
#include "qor/vcl/alias.h"
#include "qor/vcl/database_schema.h"
#include "qor/vcl/db_connector.h"
#include "qor/vcl/sql_dialect.h"

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: ledra_setup_database SCHEMA DATABASE\n");
        return 1;
    }
    try {
        const qor::STRING database = qor::nameFromSystem(argv[2]);
        qor::removeFile(database);
        qor::vcl::Alias alias;
        alias.name = "SETUP_DATABASE";
        alias.driver = "QSQLITE";
        alias.database = database;
        const qor::vcl::ProgramAlias defined(alias);
        qor::vcl::DBconnector connector;
        connector.aliasName = alias.name;
        qor::vcl::DatabaseSchema schema;
        schema.readFile(argv[1]);
        schema.createSchema(connector, qor::vcl::sqlDialectSqlite);
    } catch (const std::exception& failure) {
        std::fprintf(stderr, "ledra_setup_database: %s\n", failure.what());
        return 1;
    }
    return 0;
}
