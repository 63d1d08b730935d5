/*
 * Takes an installation back in steps that build on each other: readUninstallRecord parses and
 * tests the record, countEngineDown lowers the use count in the registry, and removeRecordedItems
 * walks the items with that count. A count of 0 lets the engine's files go; any other value, -1
 * included, keeps them. The elements passed around are borrowed from the parsed document, which
 * must outlive them.
 */
#include "Source/Installer/uninstallation.h"

#include <cerrno>
#include <set>
#include <string>

#include "Source/Installer/database_installation.h"
#include "Source/Installer/install_places.h"
#include "Source/Installer/installer_texts.h"
#include "Source/Installer/start_menu.h"
#include "qor/file.h"
#include "qor/vcl/registry.h"
#include "qor/xml/parser.h"

namespace installer {

namespace {

using qor::STRING;
using qor::xml::Element;

// A null result means that the child is absent; readUninstallRecord builds its tests on that.
const Element* childNamed(const Element& parent, const char* name)
{
    return parent.findElement(STRING(name), STRING());
}

// The sizes are compared first because the unsigned subtraction would wrap for a text shorter than
// the ending.
bool endsWith(const std::string& text, const std::string& end)
{
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// "/a/b.desktop" gives "b.desktop"; a path without a slash comes back whole.
std::string baseName(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The recorded menu entries as the tool takes them: each name once, the submenus first.
std::vector<STRING> menuToolFiles(const Element& files)
{
    std::vector<STRING> directories;
    std::vector<STRING> entries;
    std::set<std::string> named;
    for (uint32_t i = 0; i < files.getNumObjects(); ++i) {
        const Element* item = files.getElement(i);
        if (item->getTag() != STRING("file") || item->getAttribute(STRING("source")) != STRING(startMenuGroup))
            continue;
        const std::string path = item->getAttribute(STRING("destination")).getText();
        const bool directory = endsWith(path, ".directory");
        // The name is inserted only after the ending has passed. Of "/a/x.desktop" and
        // "/b/x.desktop" the second is dropped, since the tool would get the same bare name twice.
        if ((!directory && !endsWith(path, ".desktop")) || !named.insert(baseName(path)).second)
            continue;
        // The tool takes the names alone, and splits its arguments at blanks.
        (directory ? directories : entries).push_back(STRING(baseName(path).c_str()));
    }
    directories.insert(directories.end(), entries.begin(), entries.end());
    return directories;
}

} // namespace

// The application's data and needBde are filled in only after all tests have passed, so they count
// only when 0 is returned.
int readUninstallRecord(const STRING& path, UninstallRecord& record)
{
    qor::xml::Parser parser(path);
    // The record owns the document, and record.files below points into it.
    record.document = parser.readFile(false);
    if (!record.document || !holdsAnElement(*record.document))
        return textCannotReadDescription;
    const Element* setup = childNamed(*record.document, "setup");
    if (!setup)
        return textMissingSetup;
    const Element* application = childNamed(*setup, "application");
    if (!application)
        return textMissingApplication;
    const Element* uninstall = childNamed(*setup, "uninstall");
    if (!uninstall)
        return textMissingUninstall;
    record.files = childNamed(*uninstall, "files");
    if (!record.files)
        return textMissingFiles;
    record.app.title = application->getAttribute(STRING("title"));
    record.app.author = application->getAttribute(STRING("author"));
    record.app.version = application->getAttribute(STRING("version"));
    // The presence of the element alone decides; its content is not looked at.
    record.needBde = childNamed(*setup, "bde") != nullptr;
    return 0;
}

bool engineKeyWritable()
{
    qor::vcl::Registry machine(qor::vcl::RegistryScope::machine);
    return machine.openKey(STRING(engineKey), true) && keyWritable(machine);
}

int countEngineDown()
{
    qor::vcl::Registry machine(qor::vcl::RegistryScope::machine);
    if (!machine.openKey(STRING(engineKey), false))
        return -1;
    const std::optional<STRING> text = machine.readString(STRING("UseCount"));
    int count = 0;
    try {
        // stoi stops at the first character that is no digit, so used shows whether the whole text
        // was a number: "3x" gives 3 with used 1 of 2 characters, and the count becomes 0. An
        // empty or too large number throws and ends at 0 too.
        std::size_t used = 0;
        const std::string digits = text ? text->getText() : "";
        count = std::stoi(digits, &used);
        if (used != digits.size())
            count = 0;
    } catch (const std::exception&) {
        count = 0;
    }
    // Another installation's count cannot be known: its engine stays.
    if (count < 1)
        return -1;
    // This was the last installation counted. With 3 recorded, the code below writes "2" and
    // returns 2 instead.
    if (count == 1) {
        machine.deleteKey();
        return 0;
    }
    machine.writeString(STRING("UseCount"), STRING(std::to_string(count - 1).c_str()));
    return count - 1;
}

std::vector<STRING> removeRecordedItems(const Element& files, int engineCount)
{
    const std::vector<STRING> menuFiles = menuToolFiles(files);
    // Runs before the walk, while the entry files are still in place. It stays false when there is
    // nothing to hand over or the tool fails, and then a missing menu file is reported like any
    // other.
    const bool menuTaken = !menuFiles.empty() && runMenuTool("uninstall", menuFiles);
    std::vector<STRING> failed;
    // The test comes before the decrement, so the unsigned index never wraps into the body: three
    // items give 2, 1, 0, and an empty record gives none.
    for (uint32_t i = files.getNumObjects(); i-- > 0;) {
        const Element* item = files.getElement(i);
        const STRING source = item->getAttribute(STRING("source"));
        if (source == STRING(dataGroup) || (source == STRING(bdeGroup) && engineCount != 0))
            continue;
        const STRING tag = item->getTag();
        if (tag == STRING("file")) {
            const STRING path = item->getAttribute(STRING("destination"));
            // A link goes itself, never its target; a folder is not a file's to remove.
            const bool isFolder = !qor::isSymbolicLink(path) && qor::exists(path) == 2;
            // errno is read straight after removeFile, before another call can change it. A folder
            // found at a file's path is reported without an attempt to remove it. A file already
            // gone is forgiven only for a menu entry after the tool succeeded.
            if ((isFolder || qor::removeFile(path) != 0) &&
                !(!isFolder && errno == ENOENT && menuTaken && source == STRING(startMenuGroup)))
                failed.push_back(path);
        } else if (tag == STRING("directory")) {
            const STRING path = item->getAttribute(STRING("path"));
            // A folder that still holds something, such as a file that could not be removed, fails
            // here and is listed as well.
            if (qor::removeFolder(path) != 0)
                failed.push_back(path);
        }
    }
    return failed;
}

} // namespace installer
