/*
 * Carries out one schema creation from the command line, with its result told by text and exit
 * status. The alias argument, or the default one, is looked up first; its driver picks the SQL
 * dialect, and the schema description is then applied through a connector for the same alias.
 * Standard exceptions from these steps end as a message on stderr.
 */
#include "Source/Ledra/create_database_command.h"

#include <QCoreApplication>

#include <cstdio>
#include <cstring>
#include <exception>

#include "Source/Ledra/client/default_database.h"
#include "Source/Ledra/client/schema_location.h"
#include "Source/Ledra/repository/session/ledra_data_module.h"
#include "qor/vcl/alias.h"
#include "qor/vcl/database_schema.h"
#include "qor/vcl/db_connector.h"
#include "qor/vcl/sql_dialect.h"

using qor::STRING;

// The count is tested first, so argv[1] is read only when it exists. The option must match in
// full.
bool asksToCreateDatabase(int argc, char** argv)
{
    return argc >= 2 && std::strcmp(argv[1], createDatabaseOption) == 0;
}

int runCreateDatabase(int argc, char** argv)
{
    // Program name, option and alias make three; a fourth argument is refused before any database
    // work.
    if (argc > 3) {
        std::fprintf(stderr, "%s\n", createDatabaseUsage);
        return 2;
    }
    const QCoreApplication application(argc, argv); // Qt SQL loads its drivers through it
    const STRING aliasName(argc == 3 ? argv[2] : TLedraDataModule::aliasName);
    try {
        const qor::vcl::Alias alias = qor::vcl::findAlias(aliasName);
        qor::vcl::DatabaseSchema schema;
        schema.readFile(besideProgram(schemaDescriptionFile));
        qor::vcl::DBconnector connector;
        connector.aliasName = aliasName;
        schema.createSchema(connector, qor::vcl::getSqlDialect(alias.driver));
        std::printf("The tables of %s are made in %s.\n", aliasName.getText(), alias.database.getText());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
