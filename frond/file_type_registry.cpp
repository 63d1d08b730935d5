#include "frond/file_type_registry.h"

#include <QMimeDatabase>
#include <QMimeType>

#include <string>
#include <string_view>
#include <vector>

#include "frond/text.h"
#include "qor/exceptions.h"
#include "qor/file.h"
#include "qor/line_file.h"

namespace frond {

namespace {

using qor::STRING;
using Lines = std::vector<std::string>;

constexpr std::string_view entryGroup = "[Desktop Entry]";
constexpr std::string_view addedGroup = "[Added Associations]";
constexpr std::string_view verbKey = "X-qor-Verb";

std::string bytesOf(const STRING& text) { return std::string(text.getText(), static_cast<std::size_t>(text.getLength())); }
STRING textOf(const std::string& bytes) { return qor::nameFromSystem(bytes); }

// The file's lines without their ends; none when it cannot be read.
Lines readLines(const std::string& path)
{
    try {
        if (qor::exists(textOf(path)) != qor::isFile)
            return {};
        return qor::splitLines(qor::readRegularFile(textOf(path)));
    } catch (const std::exception&) {
        return {};
    }
}

// Through the safe save, so a failed write leaves the old file; false when it fails.
bool writeLines(const std::string& path, const Lines& lines)
{
    try {
        qor::writeLines(textOf(path), lines);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

bool isGroupLine(const std::string& line) { return !line.empty() && line.front() == '['; }

// The value of the key in the group into value; false when the group has no such key.
bool valueIn(const Lines& lines, std::string_view group, std::string_view key, std::string& value)
{
    bool inGroup = false;
    for (const std::string& line : lines) {
        if (isGroupLine(line)) {
            inGroup = line == group;
        } else if (inGroup && line.size() > key.size() && line.compare(0, key.size(), key) == 0 &&
                   line[key.size()] == '=') {
            value = line.substr(key.size() + 1);
            return true;
        }
    }
    return false;
}

// The items of a list value ("a;b;"), without empty ones.
std::vector<std::string> listItems(const std::string& value)
{
    std::vector<std::string> items;
    for (std::size_t start = 0; start <= value.size();) {
        std::size_t end = value.find(';', start);
        if (end == std::string::npos)
            end = value.size();
        if (end > start)
            items.push_back(value.substr(start, end - start));
        start = end + 1;
    }
    return items;
}

std::string listValue(const std::vector<std::string>& items)
{
    std::string value;
    for (const std::string& item : items)
        value += item + ";";
    return value;
}

std::string applicationsFolder() { return bytesOf(qor::getAppDataFolder()) + "/applications"; }
std::string mimeAppsPath() { return bytesOf(qor::getConfigFolder()) + "/mimeapps.list"; }

// The MIME type the shared database gives files with the extension; empty when it
// knows none.
QMimeType typeOfExtension(const STRING& extension)
{
    const QMimeType type =
        QMimeDatabase().mimeTypeForFile(QStringLiteral("file.") + toQString(extension), QMimeDatabase::MatchExtension);
    return type.isValid() && !type.isDefault() ? type : QMimeType();
}

// The first word of an Exec line, its quotes and escapes undone.
std::string programOf(const std::string& command)
{
    std::string program;
    std::size_t i = 0;
    while (i < command.size() && command[i] == ' ')
        ++i;
    if (i < command.size() && command[i] == '"') {
        for (++i; i < command.size() && command[i] != '"'; ++i) {
            if (command[i] == '\\' && i + 1 < command.size())
                ++i;
            program += command[i];
        }
        return program;
    }
    while (i < command.size() && command[i] != ' ')
        program += command[i++];
    return program;
}

// The desktop entry's file name for the command: its program's name in lower case.
std::string entryIdOf(const std::string& command)
{
    std::string name = programOf(command);
    name = name.substr(name.rfind('/') == std::string::npos ? 0 : name.rfind('/') + 1);
    for (char& c : name)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return name.empty() ? std::string() : name + ".desktop";
}

// The label without its mnemonic marks ("&&" stands for "&").
std::string withoutMnemonic(const std::string& label)
{
    std::string text;
    for (std::size_t i = 0; i < label.size(); ++i) {
        if (label[i] == '&' && i + 1 < label.size())
            ++i;
        else if (label[i] == '&')
            continue;
        text += label[i];
    }
    return text;
}

// The association line's place in the list, or its group's end where a new one goes;
// found false when the type has no line there. groupFound false without the group.
struct AssociationPlace {
    std::size_t line = 0;
    bool found = false;
    bool groupFound = false;
};

AssociationPlace associationPlace(const Lines& lines, const std::string& type)
{
    AssociationPlace place;
    bool inGroup = false;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (isGroupLine(lines[i])) {
            if (inGroup)
                break;
            inGroup = lines[i] == addedGroup;
            place.groupFound = place.groupFound || inGroup;
            place.line = i + 1;
            continue;
        }
        if (!inGroup)
            continue;
        if (lines[i].size() > type.size() && lines[i].compare(0, type.size(), type) == 0 && lines[i][type.size()] == '=') {
            place.line = i;
            place.found = true;
            return place;
        }
        if (!lines[i].empty())
            place.line = i + 1; // after the group's last line, before blank ones
    }
    return place;
}

} // namespace

STRING execArgument(const STRING& argument)
{
    const std::string text = bytesOf(argument);
    if (!text.empty() && text.find_first_of(" \t\n\"'\\><~|&;$*?#()`") == std::string::npos)
        return argument;
    std::string quoted = "\"";
    for (const char c : text) {
        if (c == '"' || c == '`' || c == '$' || c == '\\')
            quoted += '\\';
        quoted += c;
    }
    return textOf(quoted + "\"");
}

bool FileTypeRegistry::read(const STRING& extension, const STRING& verbName)
{
    extensionKey = "." + extension;
    verb = verbName;
    const QMimeType type = typeOfExtension(extension);
    if (!type.isValid())
        return true;
    typeName = fromQString(type.name());
    typeText = type.comment().isEmpty() ? typeName : fromQString(type.comment());
    defaultIcon = fromQString(type.iconName());

    // The verb: an entry the type is associated with that names it.
    const Lines associations = readLines(mimeAppsPath());
    std::string ids;
    if (!valueIn(associations, addedGroup, bytesOf(typeName), ids))
        return true;
    for (const std::string& id : listItems(ids)) {
        if (id.find('/') != std::string::npos)
            continue;
        const Lines entry = readLines(applicationsFolder() + "/" + id);
        std::string value;
        if (!valueIn(entry, entryGroup, verbKey, value) || value != bytesOf(verbName))
            continue;
        verbLabel = valueIn(entry, entryGroup, "Name", value) ? textOf(value) : verbName;
        if (!valueIn(entry, entryGroup, "Exec", value))
            return true;
        command = textOf(value);
        ddeCommand = ddeIfExec = ddeApplication = ddeTopic = STRING();
        return false;
    }
    return true;
}

bool FileTypeRegistry::write()
{
    if (typeName.isEmpty())
        return true;
    const std::string type = bytesOf(typeName);
    const std::string id = entryIdOf(bytesOf(command));
    if (id.empty())
        return false;

    // The entry, with the types it already lists and this one.
    const std::string entryPath = applicationsFolder() + "/" + id;
    std::string listed;
    std::vector<std::string> types;
    if (valueIn(readLines(entryPath), entryGroup, "MimeType", listed))
        types = listItems(listed);
    bool typeListed = false;
    for (const std::string& each : types)
        typeListed = typeListed || each == type;
    if (!typeListed)
        types.push_back(type);
    const Lines entry = {std::string(entryGroup),
                         "Type=Application",
                         "Name=" + withoutMnemonic(bytesOf(verbLabel)),
                         "Exec=" + bytesOf(command),
                         "MimeType=" + listValue(types),
                         "NoDisplay=true",
                         std::string(verbKey) + "=" + bytesOf(verb)};
    if (readLines(entryPath) != entry && !writeLines(entryPath, entry))
        return false;

    // The association: this entry added to the type's line, every other line kept.
    Lines associations = readLines(mimeAppsPath());
    const AssociationPlace place = associationPlace(associations, type);
    if (place.found) {
        std::vector<std::string> ids = listItems(associations[place.line].substr(type.size() + 1));
        for (const std::string& each : ids)
            if (each == id)
                return false;
        ids.push_back(id);
        associations[place.line] = type + "=" + listValue(ids);
    } else if (place.groupFound) {
        associations.insert(associations.begin() + static_cast<std::ptrdiff_t>(place.line), type + "=" + id + ";");
    } else {
        if (!associations.empty() && !associations.back().empty())
            associations.emplace_back();
        associations.emplace_back(addedGroup);
        associations.push_back(type + "=" + id + ";");
    }
    writeLines(mimeAppsPath(), associations);
    return false;
}

} // namespace frond
