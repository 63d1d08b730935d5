/*
 * Brings the delivered database into an installation and prepares what its engine needs.
 * installDatabase is the main path: it first settles the aliases, which tell it where an earlier
 * database lies, then compares versions, and on a difference puts the old files or the old alias
 * out of the way before the DATA group goes in. moveFilesAside carries out a move as a whole or
 * tries to take it back. The package checks and the engine key's values stand apart from that path
 * and share no state with it.
 */
#include "Source/Installer/database_installation.h"

#include <cerrno>
#include <cstdio>
#include <string>

#include "Source/Installer/file_installation.h"
#include "Source/Installer/installer_error.h"
#include "Source/Installer/installer_texts.h"
#include "Source/Installer/setup_log.h"
#include "qor/directory.h"
#include "qor/exceptions.h"
#include "qor/file.h"
#include "qor/process.h"
#include "qor/vcl/alias.h"
#include "qor/vcl/db_connector.h"
#include "qor/vcl/errors.h"
#include "qor/vcl/registry.h"

namespace installer {

namespace {

using qor::STRING;

constexpr const char* backupSuffix = "_BACKUP";
constexpr const char* oldSuffix = "_OLD";

std::string trimmedText(const std::string& text)
{
    const std::size_t first = text.find_first_not_of(" \t\r");
    if (first == std::string::npos)
        return std::string();
    return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

STRING valueOr(const qor::vcl::Registry& key, const char* name, const STRING& otherwise)
{
    const std::optional<STRING> value = key.readString(STRING(name));
    return value ? *value : otherwise;
}

void writeWhenAbsent(qor::vcl::Registry& key, const char* name, const STRING& value)
{
    if (!key.valueExists(STRING(name)))
        key.writeString(STRING(name), value);
}

// The use count as the engine key holds it; an absent or unreadable one is 0.
int useCountOf(const qor::vcl::Registry& key)
{
    // An absent value becomes the empty text, for which stoi throws, so it ends as 0 like any
    // other text without a number. The number must reach the end of the text: "3" gives 3, but
    // "3x" gives 0.
    const std::string text = valueOr(key, "UseCount", STRING()).getText();
    try {
        std::size_t used = 0;
        const int count = std::stoi(text, &used);
        return used == text.size() ? count : 0;
    } catch (const std::exception&) {
        return 0;
    }
}

struct Move {
    STRING from;
    STRING to;
};

// The moves back, last first; what cannot go back stays where it is.
void putBack(const std::vector<Move>& moved)
{
    for (auto it = moved.rbegin(); it != moved.rend(); ++it)
        qor::renameNoReplace(it->to, it->from);
}

qor::vcl::Alias sqliteAlias(const STRING& name, const STRING& folder)
{
    qor::vcl::Alias alias;
    alias.name = name;
    alias.driver = "QSQLITE";
    alias.database = folder + "/" + databaseFileName;
    return alias;
}

// The database's file name in its folder: the part of the path after its last '/'.
STRING fileNameOf(const STRING& path)
{
    const int slash = path.searchCharBackwards('/');
    STRING name = path.subString(slash + 1, path.getLength() - slash - 1);
    name.setCharSet(path.getCharSet());
    return name;
}

} // namespace

STRING firstPathEntry(const STRING& value)
{
    std::string text = value.getText();
    const std::size_t separator = text.find(';');
    if (separator != std::string::npos)
        text.resize(separator);
    return STRING(trimmedText(text).c_str());
}

std::vector<STRING> readPackageList(const STRING& path)
{
    std::vector<STRING> packages;
    if (qor::exists(path) == qor::notFound)
        return packages;
    const std::string text = qor::readRegularFile(path);
    for (std::size_t start = 0; start < text.size();) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        const std::string name = trimmedText(text.substr(start, end - start));
        if (!name.empty() && name[0] != '#')
            packages.emplace_back(name.c_str());
        start = end + 1;
    }
    return packages;
}

std::vector<STRING> missingPackages(const std::vector<STRING>& packages)
{
    std::vector<STRING> missing;
    for (const STRING& package : packages) {
        std::string status;
        const std::optional<int> exit =
            qor::runCommandForOutput(STRING("dpkg-query"), {STRING("-W"), STRING("-f"), STRING("${Status}"), package},
                                     status);
        // "install ok installed"; a package that was removed reads "deinstall ok
        // config-files", one never installed gives no line and a failure.
        const std::string wanted = " installed";
        // The blank before "installed" matters: without it the status "unknown ok not-installed"
        // would pass as installed. The exit code is tested first, since a tool that did not start
        // leaves none to compare.
        const bool installed = exit && *exit == 0 && status.size() >= wanted.size() &&
                               status.compare(status.size() - wanted.size(), wanted.size(), wanted) == 0;
        if (!installed)
            missing.push_back(package);
    }
    return missing;
}

STRING missingPackagesText(const std::vector<STRING>& missing)
{
    STRING names;
    for (const STRING& package : missing)
        names = names.isEmpty() ? package : names + " " + package;
    return STRING("These packages that the programs need are not installed: ") + names +
           "\nInstall them with: sudo apt-get install " + names;
}

void writeEngineValues(qor::vcl::Registry& key, const STRING& engineFolder, const STRING& resource, int highestMode)
{
    key.writeString(STRING("DLLPATH"), engineFolder);
    writeWhenAbsent(key, "CONFIGFILE01", qor::vcl::aliasFilePath());
    writeWhenAbsent(key, "RESOURCE", resource);
    writeWhenAbsent(key, "SAVECONFIG", STRING("WIN32"));
    // With groupFileMissing a count of "2" becomes "3" and an absent one "1". In the other modes
    // "2" stays, so installing again over a complete installation does not count as one more use.
    if (highestMode == groupFileMissing)
        key.writeString(STRING("UseCount"), STRING(std::to_string(useCountOf(key) + 1).c_str()));
    else
        writeWhenAbsent(key, "UseCount", STRING("1"));
}

STRING oldDataFolderName(std::time_t time)
{
    struct tm local{};
    localtime_r(&time, &local);
    char name[64];
    // tm_mon counts from 0 and tm_year from 1900, so the values 2 and 124 come out as 03 and 2024.
    // Seconds are the finest part: equal times give equal names.
    std::snprintf(name, sizeof name, "old_%02d_%02d_%04d_%02d_%02d_%02d", local.tm_mday, local.tm_mon + 1,
                  local.tm_year + 1900, local.tm_hour, local.tm_min, local.tm_sec);
    return STRING(name);
}

void moveFilesAside(const STRING& folder, const STRING& target, SetupLog& log)
{
    qor::DirectoryList entries;
    entries.findFiles(folder, STRING());
    // The list is complete before the target is made or a file is renamed, because the target may
    // lie inside the folder, as it does for installDatabase, and the listing must not change under
    // the moves. Folders are left out, so earlier "old_" folders stay where they are.
    std::vector<Move> moves;
    for (auto* node = entries.getFirst(); node; node = qor::DirectoryList::getNext(node))
        if (!node->value.isFolder)
            moves.push_back({folder + "/" + node->value.name, target + "/" + node->value.name});
    if (moves.empty())
        return;
    try {
        qor::makePath(target + "/");
        if (qor::exists(target) != qor::isFolder)
            qor::makeDirectory(target);
    } catch (const qor::LibraryException&) {
        throw InstallerError(installerText(textErrorCreating, target));
    }
    std::vector<Move> moved;
    for (const Move& move : moves) {
        SETUP_LOG(log, "Rename " + move.from + " to " + move.to);
        if (qor::renameNoReplace(move.from, move.to) != 0) {
            putBack(moved);
            throw InstallerError(installerText(textErrorCreating, move.to));
        }
        moved.push_back(move);
        SETUP_LOG(log, "Renameed " + move.from + " to " + move.to);
    }
}

bool installDatabase(const DatabaseSetup& setup, SetupLog& log)
{
    const STRING& data = setup.dataFolder;
    SETUP_LOG(log, STRING("Installing database"));
    SETUP_LOG(log, "newDataPath=" + data);
    const STRING backupAlias = setup.aliasName + backupSuffix;
    const STRING oldAlias = setup.aliasName + oldSuffix;

    STRING oldData;
    STRING backup;
    bool serverDatabase = false;
    bool engineReady = true;
    try {
        if (!qor::vcl::aliasInFile(setup.aliasName)) {
            try {
                qor::vcl::writeAlias(sqliteAlias(setup.aliasName, data));
            } catch (const qor::vcl::DatabaseError&) {
                setup.showError(textAliasNotCreated);
            }
        } else {
            oldData = qor::vcl::aliasPhysicalPath(setup.aliasName);
            // An alias without a physical path is taken for a server database. Its oldData stays
            // empty, so further down it goes the way of a first installation: no version is read,
            // nothing is moved, and DATA goes into the data folder.
            serverDatabase = oldData.isEmpty();
            SETUP_LOG(log, "oldDataPath=" + oldData);
        }
        if (serverDatabase) {
            // The server keeps its own copies; no folder takes a backup.
        } else if (!qor::vcl::aliasInFile(backupAlias)) {
            // Set before the alias is written, so the backup folder gets its files even when the
            // alias cannot be added.
            backup = data + "/backup";
            try {
                qor::vcl::writeAlias(sqliteAlias(backupAlias, backup));
            } catch (const qor::vcl::DatabaseError&) {
                setup.showError(textAliasNotCreated);
            }
        } else {
            backup = qor::vcl::aliasPhysicalPath(backupAlias);
            SETUP_LOG(log, "backupDataPath=" + backup);
        }
    } catch (const qor::LibraryException&) {
        // The alias file cannot be read or written.
        engineReady = false;
    }
    if (!engineReady) {
        // An alias file that cannot be read: no alias is known, so only the data
        // folder gets the delivered database.
        setup.showError(textEngineNotReady);
        // The failure may have come after the main alias was read, so a path found by then is
        // dropped too.
        oldData = STRING();
        backup = STRING();
    }

    bool upgrade = false;
    if (!oldData.isEmpty()) {
        const int oldVersion = setup.readDbVersion(setup.aliasName);
        SETUP_LOG(log, "oldDbVersion=" + STRING(std::to_string(oldVersion).c_str()));
        SETUP_LOG(log, "m_dbVersion=" + STRING(std::to_string(setup.dbVersion).c_str()));
        // Any difference counts, a higher installed version as well as a lower one, and so does
        // the -1 of a database without a version. With equal versions the data folder is left
        // alone.
        if (oldVersion != setup.dbVersion) {
            upgrade = true;
            // Starting from the found alias keeps its driver and other settings; only the name
            // changes and, when the data folder stays, the database path.
            qor::vcl::Alias old = qor::vcl::findAlias(setup.aliasName);
            old.name = oldAlias;
            if (oldData == data) {
                // Held alone once: a program that has it open would write into the
                // moved file and lose what it writes.
                qor::vcl::DBconnector connector;
                connector.aliasName = setup.aliasName;
                QSqlDatabase held = connector.connect(true);
                qor::vcl::closeConnection(held);
                const STRING oldBackup = data + "/" + oldDataFolderName(setup.start);
                SETUP_LOG(log, "oldBackupPath=" + oldBackup);
                moveFilesAside(data, oldBackup, log);
                // The files keep their own names in the move, so the old alias needs the name its
                // database really had, which need not be databaseFileName. The main alias still
                // points at the data folder and is left as it is.
                old.database = oldBackup + "/" + fileNameOf(old.database);
                // The old alias changes only after the move: if moveFilesAside throws, it still
                // names what it named before.
                qor::vcl::deleteAlias(oldAlias);
                qor::vcl::writeAlias(old);
            } else {
                qor::vcl::deleteAlias(oldAlias);
                qor::vcl::writeAlias(old);
                // The old alias is written first, so the former path is on file before the main
                // alias gives it up.
                qor::vcl::writeAlias(sqliteAlias(setup.aliasName, data));
            }
            setup.installData(data);
        }
    } else {
        setup.installData(data);
    }
    if (!backup.isEmpty()) {
        // A known backup folder is renewed in every run that gets here, even with equal versions.
        // Its "old_" folder has the same name as the one in the data folder, since both come from
        // setup.start.
        moveFilesAside(backup, backup + "/" + oldDataFolderName(setup.start), log);
        setup.installData(backup);
    }
    SETUP_LOG(log, STRING("Database installed"));
    return upgrade;
}

} // namespace installer
