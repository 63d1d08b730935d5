/*
 * Finds the driver and database behind an alias name, and edits the file that defines them. A
 * lookup goes through the program's own list, then the alias file, and reaches the built-in
 * default only when there is no file. Reading goes through QSettings, which does the INI parsing,
 * while writing and deleting work on the file's plain lines, so that notes and other groups
 * survive an edit. Both sides must therefore agree on the format: what quoted() and the header
 * line produce has to be what the INI reader takes back. The program's list is shared by all
 * threads under one mutex.
 */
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
#include "qor/line_file.h"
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
    // A path that is already there (EEXIST) is accepted and keeps its mode; 0700 applies only to a
    // folder this call makes.
    if (::mkdir(systemName(folder).c_str(), 0700) != 0 && errno != EEXIST)
        throw MakeDirectoryError(folder, errno);
    Alias alias;
    alias.name = defaultAliasName;
    alias.driver = "QSQLITE";
    alias.database = folder + "/ledra.db";
    return alias;
}

// Reads the values of one group. It holds a reference to the settings, which must outlive it and
// must already be inside the group, because text() passes bare keys.
class AliasGroup {
public:
    AliasGroup(QSettings& settings, const STRING& aliasName) : settings(settings), aliasName(aliasName) {}

    STRING text(const char* key) const
    {
        const QVariant value = settings.value(QString::fromLatin1(key));
        // The INI reader turns an unquoted a,b into a list of two strings, and toString() of such
        // a list is empty. Without this test the value would pass for a missing one. A key that is
        // absent gives an invalid QVariant and so an empty text.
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
    // Tested before beginGroup, which accepts a name that has no group; the missing alias would
    // then be reported as a bad driver.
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
    // An empty or missing port leaves -1 in place. Otherwise the whole text must be a number:
    // "54x2" fails in toInt, and "70000" converts but fails the range test.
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
// The list is built on the first call, so a ProgramAlias that is a global of another source file
// can register during start-up, and the list is destroyed after it. Callers hold
// programAliasesLock as long as they use the reference.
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

// Removes the first entry with this name, which is surely this object's own only while no other
// ProgramAlias has the same name.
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

STRING userConfigFolder() { return getConfigFolder(); }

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
        // The match is copied out under the lock, since another thread's ProgramAlias may come or
        // go and move the entries. The lock is released before the file is read.
        const std::lock_guard<std::mutex> guard(programAliasesLock);
        for (const Alias& alias : programAliases())
            if (alias.name == aliasName)
                return alias;
    }
    const STRING path = aliasFilePath();
    // aliasFromFile throws for a name the file lacks, so once a file exists even LEDRA has to be
    // in it.
    if (!path.isEmpty() && exists(path) != notFound)
        return aliasFromFile(path, aliasName);
    if (aliasName == defaultAliasName)
        return defaultAlias();
    throw DatabaseError(DatabaseError::unknownAlias, aliasName);
}

namespace {

// The alias file's lines; none when it does not exist.
std::vector<std::string> aliasFileLines(const STRING& path)
{
    // With no lines, writeAlias begins a new file and deleteAlias finds nothing to remove.
    if (exists(path) == notFound)
        return {};
    return splitLines(readRegularFile(path));
}

std::string trimmed(const std::string& line)
{
    const std::size_t first = line.find_first_not_of(" \t");
    if (first == std::string::npos)
        return std::string();
    // For "  ab " the first kept index is 2 and the last 3, so the length is 3 - 2 + 1 = 2.
    return line.substr(first, line.find_last_not_of(" \t") - first + 1);
}

// The lines of the alias's group, its header included: [begin, end); begin is the
// line count when there is none.
std::pair<std::size_t, std::size_t> groupLines(const std::vector<std::string>& lines, const std::string& name)
{
    const std::string header = "[" + name + "]";
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (trimmed(lines[i]) != header)
            continue;
        // For the lines [A], x=1, a blank, "; note", [B], end runs to 4 at the next header, then
        // steps back over the note and the blank to 2, giving [0, 2). The bound i + 1 keeps the
        // header in the range, so a group that was found is never empty.
        std::size_t end = i + 1;
        while (end < lines.size() && trimmed(lines[end]).rfind('[', 0) != 0)
            ++end;
        // Notes and blank lines before the next group stay with it.
        while (end > i + 1 && (trimmed(lines[end - 1]).empty() || trimmed(lines[end - 1])[0] == ';' ||
                               trimmed(lines[end - 1])[0] == '#'))
            --end;
        return {i, end};
    }
    return {lines.size(), lines.size()};
}

// A value in double quotes, as the INI reader takes it back: UTF-8, and a ',' or ';'
// in it stays text.
std::string quoted(const STRING& value)
{
    std::string text = "\"";
    for (const char c : value.utf8Bytes()) {
        // The reader treats a backslash as an escape and a double quote as the end of the value,
        // so both get a backslash: a"b becomes "a\"b". Going byte by byte is enough, as the bytes
        // of a longer UTF-8 character never equal either one.
        if (c == '\\' || c == '"')
            text += '\\';
        text += c;
    }
    return text + "\"";
}

bool holdsLineBreak(const STRING& text) { return text.searchChar('\n') >= 0 || text.searchChar('\r') >= 0; }

// Lookups take an empty path as "no file"; an edit needs a place to write, so here it is an error.
STRING requiredAliasFilePath(const STRING& aliasName)
{
    const STRING path = aliasFilePath();
    if (path.isEmpty())
        throw DatabaseError(DatabaseError::badAlias, aliasName, "no configuration folder (HOME is not set)");
    return path;
}

} // namespace

bool aliasInFile(const STRING& aliasName)
{
    const STRING path = aliasFilePath();
    if (path.isEmpty() || exists(path) == notFound)
        return false;
    QSettings settings(detail::toQString(path), QSettings::IniFormat);
    if (settings.status() != QSettings::NoError)
        throw DatabaseError(DatabaseError::badAliasFile, path);
    return settings.childGroups().contains(detail::toQString(aliasName));
}

STRING aliasPhysicalPath(const STRING& aliasName)
{
    // Asked first, so that an alias the file lacks gives an empty result instead of the exception
    // aliasFromFile would throw. A group with bad values still throws.
    if (!aliasInFile(aliasName))
        return STRING();
    const Alias alias = aliasFromFile(aliasFilePath(), aliasName);
    if (alias.driver != "QSQLITE")
        return STRING();
    const int slash = alias.database.searchCharBackwards('/');
    if (slash < 0)
        return STRING();
    // The root keeps its slash: "/a.db" gives "/", while "/data/a.db" has its last slash at 5 and
    // gives "/data".
    STRING folder = alias.database.leftString(slash == 0 ? 1 : slash);
    folder.setCharSet(alias.database.getCharSet());
    return folder;
}

void writeAlias(const Alias& alias)
{
    if (alias.name.isEmpty() || holdsLineBreak(alias.name) || alias.name.searchChar('[') >= 0 ||
        alias.name.searchChar(']') >= 0)
        throw DatabaseError(DatabaseError::badAlias, alias.name, "a name the alias file cannot hold");
    // groupLines works line by line, so a value that ran on to a line beginning with '[' would
    // look like the start of another group.
    for (const STRING* value : {&alias.driver, &alias.database, &alias.host, &alias.user})
        if (holdsLineBreak(*value))
            throw DatabaseError(DatabaseError::badAlias, alias.name, "a line break in a value");
    const STRING path = requiredAliasFilePath(alias.name);
    std::vector<std::string> lines = aliasFileLines(path);
    const auto [begin, end] = groupLines(lines, alias.name.utf8Bytes());
    std::vector<std::string> group{"[" + alias.name.utf8Bytes() + "]",
                                   "driver=" + quoted(alias.driver), "database=" + quoted(alias.database)};
    // Empty fields are left out; aliasFromFile reads a missing key as empty and a missing port as
    // -1, so the alias comes back the same.
    if (!alias.host.isEmpty())
        group.push_back("host=" + quoted(alias.host));
    if (alias.port > 0)
        group.push_back("port=" + std::to_string(alias.port));
    if (!alias.user.isEmpty())
        group.push_back("user=" + quoted(alias.user));
    // For a new alias begin and end are both the line count: nothing is erased and the group goes
    // to the end. An existing group is replaced in place, and notes or other keys between its
    // lines go with it.
    lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(begin), lines.begin() + static_cast<std::ptrdiff_t>(end));
    lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(begin), group.begin(), group.end());
    writeLines(path, lines);
}

void deleteAlias(const STRING& aliasName)
{
    const STRING path = requiredAliasFilePath(aliasName);
    std::vector<std::string> lines = aliasFileLines(path);
    const auto [begin, end] = groupLines(lines, aliasName.utf8Bytes());
    // A found group holds at least its header, so an empty range means there is none, and the file
    // is not rewritten.
    if (begin == end)
        return;
    lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(begin), lines.begin() + static_cast<std::ptrdiff_t>(end));
    writeLines(path, lines);
}

} // namespace qor::vcl
