/*
 * Builds the start menu's entries in a staging folder below the installation and has
 * xdg-desktop-menu install them for the user. installStartMenu leads: MenuBuilder writes one
 * .desktop file for each program found and one for Uninstall, a .directory file names the menu,
 * and runMenuTool installs them. Each expected file is then looked for on the disk before the
 * first of them is recorded. The path helpers must give the places the tool really uses, since a
 * file not found there makes the step fail.
 */
#include "Source/Installer/start_menu.h"

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "Source/Installer/install_places.h"
#include "Source/Installer/installer_error.h"
#include "Source/Installer/installer_texts.h"
#include "qor/file.h"
#include "qor/process.h"

namespace installer {

namespace {

using qor::STRING;

// The characters that make an Exec= argument need quotes.
constexpr const char* reservedInExec = " \t\n\"'\\><~|&;$*?#()`";

bool writeWhole(const STRING& path, const std::string& text)
{
    std::ofstream out(qor::systemName(path), std::ios::binary | std::ios::trunc);
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    // Closed before the test because buffered text may reach the disk only now, so a full disk can
    // show first here. A file that could not be opened also ends in fail().
    out.close();
    return !out.fail();
}

STRING withoutTrailingSlash(STRING path)
{
    // Takes off repeated slashes, so /a// gives /a, but leaves a lone / as it is.
    while (path.getLength() > 1 && path.endsWith("/"))
        path.setLength(path.getLength() - 1);
    return path;
}

STRING fileNameOf(const STRING& path)
{
    // /a/b.desktop gives b.desktop and a name without a slash is returned unchanged. A path ending
    // in a slash gives an empty name, which is why menuNameOf strips it first.
    const std::string text = path.getText();
    const std::size_t slash = text.rfind('/');
    return STRING((slash == std::string::npos ? text : text.substr(slash + 1)).c_str());
}

std::string folderOf(const STRING& path)
{
    const std::string text = path.getText();
    const std::size_t slash = text.rfind('/');
    return slash == std::string::npos ? std::string(".") : text.substr(0, slash);
}

bool isFolder(const std::string& path) { return qor::exists(STRING(path.c_str())) == 2; }

// A regular file itself, not a link to one.
bool isFile(const STRING& path) { return !qor::isSymbolicLink(path) && qor::exists(path) == 1; }

STRING homeFolder()
{
    // HOME counts only as an absolute path; unset, empty or relative, it gives an empty text.
    const char* home = std::getenv("HOME");
    return home && home[0] == '/' ? STRING(home) : STRING();
}

// The entry that is written to the staging folder and the one the tool installs from it.
struct StagedEntry {
    STRING staged;
    STRING installed;
    STRING legacy; // the copy the tool also puts into ~/.gnome/apps
};

// Collects the entries of one menu: each addEntry leaves a written file in staging and its three
// paths in entries, which installStartMenu later uses for the tool's arguments and the record. It
// keeps a reference to the FileInstaller, which must outlive it.
class MenuBuilder {
public:
    MenuBuilder(const StartMenuPlaces& places, FileInstaller& files)
        : staging(menuStagingFolder(places.folders.installation)), files(files)
    {
    }

    // Makes the folders on the way to the path, else text 112 with it. A file where
    // a folder should be counts as a folder that cannot be made.
    void makeFoldersTo(const STRING& path)
    {
        // The path's last part is a file name; only the folder before it has to exist afterwards.
        if (!files.createDirectories(path, STRING(startMenuGroup)) || !isFolder(folderOf(path)))
            throw InstallerError(installerText(textErrorCreating, path));
    }

    void addEntry(const STRING& title, const STRING& program, const STRING& workingFolder)
    {
        const STRING name = STRING(menuVendor) + title + ".desktop";
        const STRING staged = staging + "/" + name;
        makeFoldersTo(staged);
        if (!createShellLink(program, {}, staged, workingFolder, program + ".png"))
            throw InstallerError(installerText(textErrorCreating, staged));
        // Reached only when the file was written, so entries names no file that failed.
        entries.push_back({staged, menuEntriesFolder() + "/" + name, legacyEntriesFolder() + "/" + name});
    }

    STRING staging;
    std::vector<StagedEntry> entries;

private:
    FileInstaller& files;
};

} // namespace

STRING quoteExecArgument(const STRING& argument)
{
    // Quotes and escapes an argument as the Exec key asks. /opt/app stays bare, /opt/my app
    // becomes "/opt/my app", and an empty argument becomes "" so that it is not lost.
    const std::string text = argument.getText();
    const bool quoted = text.empty() || text.find_first_of(reservedInExec) != std::string::npos;
    std::string line = quoted ? "\"" : "";
    for (const char c : text) {
        // A single % would start a field code such as %f, so it is doubled with or without quotes:
        // 50% gives 50%%.
        if (c == '%') {
            line += "%%";
            continue;
        }
        if (quoted && std::strchr("\"`$\\", c))
            line += '\\';
        line += c;
    }
    if (quoted)
        line += '"';
    return STRING(line.c_str());
}

STRING escapeEntryValue(const STRING& value)
{
    const std::string text = value.getText();
    std::string escaped;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        // Line breaks must be escaped because the file holds one key on each line. A blank needs
        // it only in first place, where readers skip blanks after the equals sign: " a b" gives
        // "\sa b".
        if (c == '\\')
            escaped += "\\\\";
        else if (c == '\n')
            escaped += "\\n";
        else if (c == '\t')
            escaped += "\\t";
        else if (c == '\r')
            escaped += "\\r";
        else if (c == ' ' && i == 0)
            escaped += "\\s";
        else
            escaped += c;
    }
    return STRING(escaped.c_str());
}

bool createShellLink(const STRING& target, const std::vector<STRING>& arguments, const STRING& linkPath,
                     const STRING& workingFolder, const STRING& iconLocation)
{
    // The shown name comes from the link's file name without the menuVendor prefix and the
    // .desktop suffix. The size test leaves a name that is nothing but the suffix alone.
    std::string file = fileNameOf(linkPath).getText();
    if (file.rfind(menuVendor, 0) == 0)
        file.erase(0, std::strlen(menuVendor));
    const std::string suffix = ".desktop";
    if (file.size() > suffix.size() && file.compare(file.size() - suffix.size(), suffix.size(), suffix) == 0)
        file.erase(file.size() - suffix.size());
    const STRING name(file.c_str());
    STRING exec = quoteExecArgument(target);
    for (const STRING& argument : arguments)
        exec = exec + " " + quoteExecArgument(argument);
    std::string text = "[Desktop Entry]\nType=Application\n";
    text += std::string("Name=") + escapeEntryValue(name).getText() + "\n";
    // Two layers are needed here, quoting for the command line and then escaping for the file. The
    // path a\b is first quoted as "a\\b" and then written as "a\\\\b"; a reader undoes them in
    // reverse order.
    text += std::string("Exec=") + escapeEntryValue(exec).getText() + "\n";
    text += std::string("Path=") + escapeEntryValue(workingFolder).getText() + "\n";
    if (!iconLocation.isEmpty())
        text += std::string("Icon=") + escapeEntryValue(iconLocation).getText() + "\n";
    text += "Terminal=false\nCategories=Office;\n";
    return writeWhole(linkPath, text);
}

// Only the last part of the field names the menu: Programs/Office/ gives Office.
STRING menuNameOf(const STRING& startMenuField) { return fileNameOf(withoutTrailingSlash(startMenuField)); }

STRING menuEntriesFolder() { return getCommonAppDataDir() + "/applications"; }
STRING menuDirectoriesFolder() { return getCommonAppDataDir() + "/desktop-directories"; }
STRING mergedMenusFolder() { return qor::getConfigFolder() + "/menus/applications-merged"; }

STRING legacyEntriesFolder() { return homeFolder() + "/.gnome/apps"; }

STRING mergedMenuPath(const STRING& menuName)
{
    // Must match the file the tool writes in user mode, as installStartMenu fails when it is not
    // there.
    return mergedMenusFolder() + "/user-" + menuVendor + menuName + ".menu";
}

STRING menuStagingFolder(const STRING& installation) { return withoutTrailingSlash(installation) + "/menu"; }

bool runMenuTool(const char* verb, const std::vector<STRING>& files, const STRING& folder)
{
    std::vector<STRING> arguments{STRING(verb), STRING("--mode"), STRING("user")};
    arguments.insert(arguments.end(), files.begin(), files.end());
    std::string output;
    const std::optional<int> status =
        folder.isEmpty() ? qor::runCommandForOutput(STRING("xdg-desktop-menu"), arguments, output)
                         : qor::runCommandForOutputIn(folder, STRING("xdg-desktop-menu"), arguments, output);
    // No status at all counts as failure, like a status other than 0. The tool's output is
    // dropped.
    return status && *status == 0;
}

IconPrograms installStartMenu(const qor::xml::Element* icons, const AppInfo& app, const GroupMap& groups,
                              const StartMenuPlaces& places, FileInstaller& files, InstalledItems& record,
                              ObsoleteFiles& obsolete)
{
    // Taken before anything is added, so that the handler below can take the record back to this
    // count.
    const uint32_t recordedBefore = record.files().getNumObjects();
    try {
        MenuBuilder menu(places, files);
        IconPrograms found;
        if (icons)
            found = findIconPrograms(*icons, app, groups, places.folders,
                                     [&menu](const qor::xml::Element& icon, const STRING& program, const STRING& folder) {
                                         menu.addEntry(icon.getAttribute(STRING("title")), program, folder);
                                     });
        const STRING installation = withoutTrailingSlash(places.folders.installation);
        // Added even without icons. This call also makes the staging folder, which the .directory
        // file below is written to without a makeFoldersTo of its own.
        menu.addEntry(STRING("Uninstall"), installation + "/Uninstall", installation);

        const STRING menuName = menuNameOf(places.startMenu);
        const STRING directoryName = STRING(menuVendor) + menuName + ".directory";
        const STRING stagedDirectory = menu.staging + "/" + directoryName;
        if (!writeWhole(stagedDirectory, std::string("[Desktop Entry]\nType=Directory\nName=") +
                                             escapeEntryValue(menuName).getText() + "\n"))
            throw InstallerError(installerText(textErrorCreating, stagedDirectory));

        const STRING installedDirectory = menuDirectoriesFolder() + "/" + directoryName;
        const STRING mergedMenu = mergedMenuPath(menuName);
        // The tool makes these folders itself; made here they are recorded and go again.
        menu.makeFoldersTo(menuEntriesFolder() + "/" + directoryName);
        // directoryName only fills the place of the file name here; what counts is the folder
        // before it.
        menu.makeFoldersTo(legacyEntriesFolder() + "/" + directoryName);
        menu.makeFoldersTo(installedDirectory);
        menu.makeFoldersTo(mergedMenu);
        // The tool splits its file arguments at blanks: it gets the bare names, from
        // inside the staging folder.
        std::vector<STRING> toolFiles{directoryName};
        // The .directory file stays first, as the tool expects directory files before the .desktop
        // files.
        for (const StagedEntry& entry : menu.entries)
            toolFiles.push_back(fileNameOf(entry.staged));
        const bool installed = runMenuTool("install", toolFiles, menu.staging);
        if (!installed)
            throw InstallerError(installerText(textErrorCreating, mergedMenu));

        // With one icon and Uninstall there are two entries and nine paths: three staged files,
        // the installed .directory file, two copies of each entry and the merged menu.
        std::vector<STRING> recorded{stagedDirectory};
        for (const StagedEntry& entry : menu.entries)
            recorded.push_back(entry.staged);
        recorded.push_back(installedDirectory);
        for (const StagedEntry& entry : menu.entries) {
            recorded.push_back(entry.installed);
            recorded.push_back(entry.legacy);
        }
        recorded.push_back(mergedMenu);
        // The tool reports success for copies it could not make: what it put on is looked at.
        for (const STRING& path : recorded)
            if (!isFile(path))
                throw InstallerError(installerText(textErrorCreating, path));
        // A loop of its own, so that recording starts only when every path has passed. Taking a
        // path out of obsolete keeps a file that an earlier installation also had from being
        // deleted as left over.
        for (const STRING& path : recorded) {
            record.addFile(path, nullptr, STRING(startMenuGroup));
            obsolete.remove(path);
        }
        return found;
    } catch (...) {
        // Drops what was recorded since the start of this call, then passes the same exception on
        // to the caller.
        record.dropAfter(recordedBefore);
        throw;
    }
}

} // namespace installer
