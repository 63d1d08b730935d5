#pragma once
// The database engine and the database of an installation. The engine is Qt SQL with
// its drivers, which come as the system's packages: the installer checks that they are
// installed instead of copying them, and keeps the engine's settings in the machine
// scope's engine key. The aliases live in the user's alias file (qor/vcl/alias.h); the
// delivered database (the DATA group) goes into the data folder and its backup folder.
// An earlier database of another version is moved aside, never lost and never copied
// onto itself, and stays reachable under the old alias for the upgrade.

#include <ctime>
#include <functional>
#include <vector>

#include "qor/string.h"

namespace qor::vcl {
class Registry;
}

namespace installer {

class SetupLog;

// The machine scope's key of the database engine.
constexpr const char* engineKey = "SOFTWARE\\BORLAND\\Database Engine";
// The list of the system's packages the programs need, in the setup folder's BDE
// folder: one name a line.
constexpr const char* packageListName = "packages.txt";
// The database file of the DATA group, in each folder an alias points at.
constexpr const char* databaseFileName = "ledra.db";

// The first entry of a DLLPATH value: the text before the first ';', blanks trimmed.
qor::STRING firstPathEntry(const qor::STRING& value);

// The names of the package list, one a line, blanks trimmed; empty lines and lines
// starting with '#' are left out. Nothing for a missing file; OpenReadError for one
// that cannot be read.
std::vector<qor::STRING> readPackageList(const qor::STRING& path);
// The packages the system's package database does not hold installed, as
// dpkg-query -W -f '${Status}' reports each (through PATH); every package when the
// tool cannot be started.
std::vector<qor::STRING> missingPackages(const std::vector<qor::STRING>& packages);
// What the box says of the missing packages: their names and the command that installs
// them.
qor::STRING missingPackagesText(const std::vector<qor::STRING>& missing);

// The engine's values in the open engine key: DLLPATH the engine folder; CONFIGFILE01
// the alias file, RESOURCE and SAVECONFIG only when absent; UseCount one higher when
// highestMode is 1 (a program group had missing files: a new installation, an absent
// count taken as 0), else "1" only when absent. The registry's write errors.
void writeEngineValues(qor::vcl::Registry& key, const qor::STRING& engineFolder, const qor::STRING& resource,
                       int highestMode);

// "old_dd_mm_yyyy_hh_nn_ss" of the local time.
qor::STRING oldDataFolderName(std::time_t time);

// Moves every entry of the folder that is no folder into the target folder (made when
// missing) under its own name, never over a file there, with the log lines "Rename "
// and "Renameed " around each. A move that fails puts the moved ones back and raises
// InstallerError text 112 with the file; so does a target folder that cannot be made.
void moveFilesAside(const qor::STRING& folder, const qor::STRING& target, SetupLog& log);

// What the database step needs of the installation.
struct DatabaseSetup {
    qor::STRING aliasName;
    int dbVersion = 0;
    qor::STRING dataFolder; // without a trailing '/'
    std::time_t start = 0;  // the installation's start, for the old-data folders
    // The database's dbVersion, -1 when it has none; a database that cannot be
    // opened throws.
    std::function<int(const qor::STRING& alias)> readDbVersion;
    // Shows the error box of a text id (110, 111); the step goes on.
    std::function<void(int textId)> showError;
    // Installs the DATA group into the folder.
    std::function<void(const qor::STRING& folder)> installData;
};

// The aliases and the database: aliasName on the data folder and aliasName "_BACKUP"
// on its backup folder, each made when the alias file lacks it (text 111 when the
// file cannot be read, text 110 when an alias cannot be added). An existing SQLite
// database whose dbVersion differs is first held exclusively (a database another
// program has open stops the step with the driver's text), then moved aside into
// "old_<time>" when the data folder stays, the alias aliasName "_OLD" pointing at it;
// with another data folder the alias aliasName moves to it and the old database stays
// where it is, under the old alias. The DATA group goes into the data folder when
// there was no database or its version changed; the backup folder's earlier files move
// into "old_<time>" below it and it gets the DATA group anew. A PostgreSQL main alias
// has no folder: its database is neither moved nor upgraded, and DATA goes into the
// data folder only. True when the database needs an upgrade.
bool installDatabase(const DatabaseSetup& setup, SetupLog& log);

} // namespace installer
