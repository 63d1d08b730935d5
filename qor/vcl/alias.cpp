#include "qor/vcl/alias.h"

#include <QMetaType>
#include <QSettings>
#include <QString>
#include <QVariant>

#include <cerrno>
#include <cstdlib>
#include <mutex>
#include <string>
#include <vector>
#include <sys/stat.h>

#include "qor/exceptions.h"
#include "qor/file.h"
#include "qor/vcl/detail/qt_text.h"
#include "qor/vcl/errors.h"

namespace qor::vcl {

namespace {

constexpr const char* defaultAliasName = "LEDRA";

// LEDRA without an alias file: the SQLite file in the user's data folder, whose own
// folder is private to the user.
Alias defaultAlias()
{
    const STRING dataFolder = getAppDataFolder();
    if (dataFolder.isEmpty())
        throw DatabaseError(DatabaseError::badAlias, defaultAliasName, "no data folder (HOME is not set)");
    const STRING folder = dataFolder + "/ledra";
    makePath(folder);
    if (::mkdir(systemName(folder).c_str(), 0700) != 0 && errno != EEXIST)
        throw MakeDirectoryError(folder, errno);
    Alias alias;
    alias.name = defaultAliasName;
    alias.driver = "QSQLITE";
    alias.database = folder + "/ledra.db";
    return alias;
}

class AliasGroup {
public:
    AliasGroup(QSettings& settings, const STRING& aliasName) : settings(settings), aliasName(aliasName) {}

    STRING text(const char* key) const
    {
        const QVariant value = settings.value(QString::fromLatin1(key));
        if (value.typeId() == QMetaType::QStringList)
            fail(STRING(key) + ": quote a value that holds a ','");
        return detail::fromQString(value.toString());
    }

    [[noreturn]] void fail(const STRING& detail) const
    {
        throw DatabaseError(DatabaseError::badAlias, aliasName, detail);
    }

private:
    QSettings& settings;
    STRING aliasName;
};

Alias aliasFromFile(const STRING& path, const STRING& aliasName)
{
    QSettings settings(detail::toQString(path), QSettings::IniFormat);
    if (settings.status() != QSettings::NoError)
        throw DatabaseError(DatabaseError::badAliasFile, path);
    if (!settings.childGroups().contains(detail::toQString(aliasName)))
        throw DatabaseError(DatabaseError::unknownAlias, aliasName);
    settings.beginGroup(detail::toQString(aliasName));
    const AliasGroup group(settings, aliasName);

    Alias alias;
    alias.name = aliasName;
    alias.driver = group.text("driver");
    if (alias.driver != "QSQLITE" && alias.driver != "QPSQL")
        group.fail("driver " + alias.driver);
    alias.database = group.text("database");
    if (alias.database.isEmpty())
        group.fail("no database");
    alias.host = group.text("host");
    alias.user = group.text("user");
    const STRING port = group.text("port");
    if (!port.isEmpty()) {
        bool isNumber = false;
        alias.port = detail::toQString(port).toInt(&isNumber);
        if (!isNumber || alias.port < 1 || alias.port > 65535)
            group.fail("port " + port);
    }
    return alias;
}

// The aliases of the program's ProgramAlias objects.
std::mutex programAliasesLock;
std::vector<Alias>& programAliases()
{
    static std::vector<Alias> aliases;
    return aliases;
}

} // namespace

ProgramAlias::ProgramAlias(const Alias& alias) : name(alias.name)
{
    const std::lock_guard<std::mutex> guard(programAliasesLock);
    programAliases().push_back(alias);
}

ProgramAlias::~ProgramAlias()
{
    const std::lock_guard<std::mutex> guard(programAliasesLock);
    std::vector<Alias>& aliases = programAliases();
    for (auto it = aliases.begin(); it != aliases.end(); ++it) {
        if (it->name == name) {
            aliases.erase(it);
            return;
        }
    }
}

STRING userConfigFolder()
{
    // A relative XDG_CONFIG_HOME is invalid and ignored (the XDG rule).
    const char* config = std::getenv("XDG_CONFIG_HOME");
    if (config && config[0] == '/')
        return nameFromSystem(std::string(config));
    const char* home = std::getenv("HOME");
    if (!home || home[0] == 0)
        return STRING();
    return nameFromSystem(std::string(home) + "/.config");
}

STRING aliasFilePath()
{
    const STRING folder = userConfigFolder();
    if (folder.isEmpty())
        return STRING();
    return folder + "/qor/aliases.conf";
}

Alias findAlias(const STRING& aliasName)
{
    {
        const std::lock_guard<std::mutex> guard(programAliasesLock);
        for (const Alias& alias : programAliases())
            if (alias.name == aliasName)
                return alias;
    }
    const STRING path = aliasFilePath();
    if (!path.isEmpty() && exists(path) != notFound)
        return aliasFromFile(path, aliasName);
    if (aliasName == defaultAliasName)
        return defaultAlias();
    throw DatabaseError(DatabaseError::unknownAlias, aliasName);
}

} // namespace qor::vcl
