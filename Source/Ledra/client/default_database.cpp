/*
 * Prepares the SQLite database and the storage folder for a first start. makeDefaultDatabase
 * builds the database under a name of its own process and publishes it with a rename that does not
 * overwrite, so the final name appears only with a complete file. useDefaultStorage makes the
 * folder, records it in the configuration and then sets it as the root.
 */
#include "Source/Ledra/client/default_database.h"

#include <cerrno>
#include <exception>
#include <filesystem>
#include <string>
#include <system_error>

#include "Source/Ledra/repository/session/config_data_module.h"
#include "Source/Ledra/repository/session/config_entries.h"
#include "Source/Ledra/repository/session/folder_settings.h"
#include "Source/Ledra/repository/session/ledra_data_module.h"
#include "qor/detail/os.h"
#include "qor/exceptions.h"
#include "qor/file.h"
#include "qor/vcl/alias.h"
#include "qor/vcl/database_schema.h"
#include "qor/vcl/db_connector.h"
#include "qor/vcl/sql_dialect.h"

using qor::STRING;

namespace {

// The alias under which the new database is made before it has its name.
constexpr const char* newDatabaseAlias = "LEDRA_NEW";

// SQLite keeps its rollback journal beside the database, and one left behind could be played back
// into a new file of the same name.
void removeWithJournal(const STRING& database)
{
    qor::removeFile(database);
    qor::removeFile(database + "-journal");
}

} // namespace

STRING makeDefaultDatabase(const STRING& schemaFile)
{
    const STRING aliasFile = qor::vcl::aliasFilePath();
    if (aliasFile.isEmpty() || qor::exists(aliasFile) != qor::notFound)
        return STRING();
    // Also makes the database's private folder.
    const qor::vcl::Alias alias = qor::vcl::findAlias(TLedraDataModule::aliasName);
    if (qor::exists(alias.database) != qor::notFound)
        return STRING();

    // A name of this process's own: a crashed start with the same number left it.
    qor::vcl::Alias made = alias;
    made.name = newDatabaseAlias;
    // Process 4711 builds "ledra.db.4711.new" beside "ledra.db"; staying in the same folder keeps
    // the later rename within one file system.
    made.database = alias.database + "." + STRING(std::to_string(qor::os::processId()).c_str()) + ".new";
    removeWithJournal(made.database);
    try {
        {
            qor::vcl::DatabaseSchema schema;
            schema.readFile(schemaFile);
            // The connector names its database by alias alone, so the alias is defined first;
            // destruction in reverse order lets it outlive the connector.
            const qor::vcl::ProgramAlias defined(made);
            qor::vcl::DBconnector connector;
            connector.aliasName = made.name;
            schema.createSchema(connector, qor::vcl::getSqlDialect("QSQLITE"));
        } // the schema closes its connection: the file is complete
        // EEXIST is no failure here: another start has put its database in place, and this one's
        // file is removed below.
        if (qor::renameNoReplace(made.database, alias.database) != 0 && errno != EEXIST)
            throw qor::OpenWriteError(alias.database, errno);
    } catch (const std::exception& e) {
        removeWithJournal(made.database);
        return e.what();
    }
    removeWithJournal(made.database); // there when another start was first
    return STRING();
}

bool isEmbeddedDatabase(const STRING& aliasName) { return qor::vcl::findAlias(aliasName).driver == "QSQLITE"; }

STRING defaultStorageFolder() { return qor::getAppDataFolder() + "/ledra/storage/"; }

void useDefaultStorage(TConfigDataModule& config)
{
    const STRING folder = defaultStorageFolder();
    const std::filesystem::path path(qor::systemName(folder));
    std::error_code failed;
    // The folder ends in '/', so the first parent_path only drops that slash and the second gives
    // the "ledra" folder above. An error here shows up again in create_directory, which cannot
    // work without its parent.
    std::filesystem::create_directories(path.parent_path().parent_path(), failed);
    // True only for a folder made just now, so one that exists already keeps its permissions.
    if (std::filesystem::create_directory(path, failed))
        std::filesystem::permissions(path, std::filesystem::perms::owner_all, std::filesystem::perm_options::replace, failed);
    if (failed)
        throw qor::MakeDirectoryError(folder, failed.value());
    // Stored first: when this throws, the storage root stays as it was.
    config.setString(config_entry::externalStorage, folder);
    setStorageRoot(folder);
}
