/*
 * Keeps named values in plain text files and gives them back by type. openKey turns a key path
 * into a settings file and a group inside it, the only state besides the scope. The typed readers
 * parse what readText finds, and the typed writers hand their formatted text to writeText. The
 * file's lines are not held between calls: each read or write loads them again and looks them up
 * through findGroup and findValue. Without an open key, reads give nothing, while writes and
 * deleteKey throw.
 */
#include "qor/vcl/registry.h"

#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "qor/exceptions.h"
#include "qor/file.h"
#include "qor/number_text.h"
#include "qor/vcl/alias.h"
#include "qor/line_file.h"

namespace qor::vcl {

namespace {

constexpr const char* softwareStep = "Software";
constexpr const char* trueText = "true";
constexpr const char* falseText = "false";
constexpr const char* binaryPrefix = "hex:";
constexpr const char* hexDigits = "0123456789abcdef";

// Escaping keeps a value on one line, which the line-based file needs: a"b is stored as "a\"b".
// unquoted undoes exactly these escapes, so a new one must be added to both.
std::string quoted(const std::string& text)
{
    std::string line = "\"";
    for (const char c : text) {
        if (c == '\\' || c == '"')
            line += {'\\', c};
        else if (c == '\n')
            line += "\\n";
        else if (c == '\r')
            line += "\\r";
        else
            line += c;
    }
    return line + '"';
}

// The text of a quoted value; nothing when the line's text is not one.
std::optional<std::string> unquoted(const std::string& line)
{
    // The length test matters because a lone quote is both the first and the last character of its
    // line.
    if (line.size() < 2 || line.front() != '"' || line.back() != '"')
        return std::nullopt;
    std::string text;
    for (std::size_t i = 1; i + 1 < line.size(); ++i) {
        // quoted escapes inner quotes, so a bare one means the text is no string value.
        if (line[i] == '"')
            return std::nullopt;
        if (line[i] != '\\') {
            text += line[i];
            continue;
        }
        // Moves on to the escaped character. If that is the final quote, the string has no end: in
        // "a\" the backslash at 2 leads to 3, the last position, and the text is refused.
        if (++i + 1 >= line.size())
            return std::nullopt;
        switch (line[i]) {
        case '\\': case '"': text += line[i]; break;
        case 'n': text += '\n'; break;
        case 'r': text += '\r'; break;
        default: return std::nullopt;
        }
    }
    return text;
}

int hexValue(char c)
{
    // strchr also finds the terminating zero, which would give 16 for a zero character. Upper-case
    // digits are not in the table and give -1.
    const char* at = c == 0 ? nullptr : std::strchr(hexDigits, c);
    return at ? static_cast<int>(at - hexDigits) : -1;
}

// The steps of a key path "\a\b\c"; nothing when it does not start with '\' or a
// step is empty.
std::optional<std::vector<std::string>> keySteps(const std::string& key)
{
    if (key.empty() || key[0] != '\\')
        return std::nullopt;
    std::vector<std::string> steps;
    std::size_t start = 1;
    while (true) {
        const std::size_t end = key.find('\\', start);
        const std::string step = key.substr(start, end == std::string::npos ? std::string::npos : end - start);
        // In the user scope two of the steps become a folder and a file name, so a slash or a dot
        // step would lead to another path. Brackets and line breaks would spoil the group line.
        // The empty step also catches a trailing '\'.
        if (step.empty() || step == "." || step == ".." || step.find_first_of("/[]\r\n") != std::string::npos)
            return std::nullopt;
        steps.push_back(step);
        if (end == std::string::npos)
            return steps;
        start = end + 1;
    }
}

std::vector<std::string> readLines(const STRING& file)
{
    // Without a file there are simply no lines, so a first write starts from an empty list.
    if (exists(file) != 1)
        return {};
    return splitLines(readRegularFile(file));
}

bool isGroupLine(const std::string& line) { return line.size() >= 2 && line.front() == '[' && line.back() == ']'; }

// Where the group's lines are: from its first line to the one after its last (the
// program's own values are those before the first group). begin == npos when the file
// has no such group.
struct GroupRange {
    std::size_t begin;
    std::size_t end;
};

GroupRange findGroup(const std::vector<std::string>& lines, const std::string& group)
{
    GroupRange range{group.empty() ? 0 : std::string::npos, lines.size()};
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (!isGroupLine(lines[i]))
            continue;
        // The next group line of any name ends the range, so the first of two equal groups counts.
        // With a=1, [x], b=2, [y] and group x, begin becomes 2 and end 3.
        if (range.begin != std::string::npos && range.begin <= i) {
            range.end = i;
            return range;
        }
        if (lines[i].compare(1, lines[i].size() - 2, group) == 0)
            range.begin = i + 1;
    }
    return range;
}

// The line of the value in the range, or npos.
std::size_t findValue(const std::vector<std::string>& lines, const GroupRange& range, const std::string& name)
{
    if (range.begin == std::string::npos)
        return std::string::npos;
    // The '=' must follow the name directly, so port does not match ports=1; the length test keeps
    // that index in range. Of duplicate names the first wins.
    for (std::size_t i = range.begin; i < range.end; ++i)
        if (lines[i].size() > name.size() && lines[i].compare(0, name.size(), name) == 0 && lines[i][name.size()] == '=')
            return i;
    return std::string::npos;
}

} // namespace

bool Registry::openKey(const STRING& key, bool canCreate)
{
    // Closing first means that every return of false below leaves no key open.
    closeKey();
    const bool machine = scope == RegistryScope::machine;
    std::string text = key.getText();
    if (machine && !text.empty() && text[0] != '\\')
        text.insert(0, 1, '\\');
    const std::optional<std::vector<std::string>> steps = keySteps(text);
    if (!steps || (!machine && (steps->size() < 3 || (*steps)[0] != softwareStep)))
        return false;
    const STRING folder = userConfigFolder();
    if (folder.isEmpty())
        return false;
    const STRING path = machine ? folder + "/qor/machine.conf"
                                : folder + "/" + (*steps)[1].c_str() + "/" + (*steps)[2].c_str() + ".conf";
    std::string below;
    // In the user scope \Software\qor\Ledra\Servers\main skips three steps and gives the group
    // Servers\main. The machine scope keeps all steps, since its keys share one file.
    for (std::size_t i = machine ? 0 : 3; i < steps->size(); ++i)
        below += (below.empty() ? "" : "\\") + (*steps)[i];
    if (!canCreate) {
        if (exists(path) != 1)
            return false;
        const std::vector<std::string> lines = readLines(path);
        // The group needs a line of its own: Servers counts as missing when the file holds only
        // [Servers\main]. For a program's own key the file is enough.
        if (!below.empty() && findGroup(lines, below).begin == std::string::npos)
            return false;
    }
    file = path;
    group = below;
    return true;
}

void Registry::closeKey()
{
    file = STRING();
    group.clear();
}

std::optional<std::string> Registry::readText(const STRING& name) const
{
    if (file.isEmpty())
        return std::nullopt;
    const std::vector<std::string> lines = readLines(file);
    const std::string key = name.getText();
    const std::size_t line = findValue(lines, findGroup(lines, group), key);
    if (line == std::string::npos)
        return std::nullopt;
    // Everything after the first '=' belongs to the value, further '=' signs included.
    return lines[line].substr(key.size() + 1);
}

bool Registry::valueExists(const STRING& name) const { return readText(name).has_value(); }

std::optional<int32_t> Registry::readInteger(const STRING& name) const
{
    const std::optional<std::string> text = readText(name);
    if (!text)
        return std::nullopt;
    try {
        return textToNumber<int32_t>(text->c_str());
    } catch (const LibraryException&) {
        return std::nullopt; // not a number of the type: as if missing
    }
}

std::optional<bool> Registry::readBool(const STRING& name) const
{
    const std::optional<std::string> text = readText(name);
    // A missing value equals neither word and so falls through to nothing, as does any other
    // spelling.
    if (text == trueText)
        return true;
    if (text == falseText)
        return false;
    return std::nullopt;
}

std::optional<STRING> Registry::readString(const STRING& name) const
{
    const std::optional<std::string> text = readText(name);
    if (!text)
        return std::nullopt;
    const std::optional<std::string> value = unquoted(*text);
    if (!value)
        return std::nullopt;
    return STRING(value->c_str());
}

std::optional<std::string> Registry::readBinary(const STRING& name) const
{
    const std::optional<std::string> text = readText(name);
    const std::size_t prefix = std::strlen(binaryPrefix);
    // A matching prefix proves the text is at least that long, so the subtraction cannot wrap. The
    // prefix alone reads as empty data, not as a missing value.
    if (!text || text->compare(0, prefix, binaryPrefix) != 0 || (text->size() - prefix) % 2 != 0)
        return std::nullopt;
    std::string bytes;
    for (std::size_t i = prefix; i < text->size(); i += 2) {
        const int high = hexValue((*text)[i]);
        const int low = hexValue((*text)[i + 1]);
        if (high < 0 || low < 0)
            return std::nullopt;
        // The first digit is the high half: 1a gives 1 * 16 + 10 = 26.
        bytes += static_cast<char>(high * 16 + low);
    }
    return bytes;
}

void Registry::writeString(const STRING& name, const STRING& value)
{
    writeText(name, quoted(value.getText()));
}

void Registry::writeBinary(const STRING& name, const std::string& bytes)
{
    std::string text = binaryPrefix;
    for (const char c : bytes) {
        // A plain char may be negative and would index before the digit table. As unsigned, 164
        // gives digits 10 and 4, written a4.
        const auto byte = static_cast<unsigned char>(c);
        text += {hexDigits[byte / 16], hexDigits[byte % 16]};
    }
    writeText(name, text);
}

void Registry::writeInteger(const STRING& name, int32_t value) { writeText(name, std::to_string(value)); }

void Registry::writeBool(const STRING& name, bool value) { writeText(name, value ? trueText : falseText); }

void Registry::deleteKey()
{
    if (file.isEmpty() || group.empty())
        throw std::logic_error("No registry key open to delete");
    const std::vector<std::string> lines = readLines(file);
    std::vector<std::string> kept;
    bool inKey = false;
    for (const std::string& line : lines) {
        if (isGroupLine(line)) {
            const std::string name = line.substr(1, line.size() - 2);
            // The flag holds until the next group line, so a group's values go with it. The added
            // '\' takes Servers\main along with Servers but leaves Servers2.
            inKey = name == group || name.rfind(group + "\\", 0) == 0;
        }
        if (!inKey)
            kept.push_back(line);
    }
    // A key opened with canCreate but never written has no lines to remove, and then the file is
    // not touched.
    if (kept.size() != lines.size())
        writeLines(file, kept);
    closeKey();
}

void Registry::writeText(const STRING& name, const std::string& text)
{
    if (file.isEmpty())
        throw std::logic_error("No registry key open");
    const std::string key = name.getText();
    // findValue ends a name at '=', and a leading '[' could make the line pass for a group.
    if (key.empty() || key.front() == '[' || key.find_first_of("=\r\n") != std::string::npos)
        throw std::logic_error("Bad registry value name: " + key);
    std::vector<std::string> lines = readLines(file);
    const GroupRange range = findGroup(lines, group);
    const std::string line = key + "=" + text;
    const std::size_t found = findValue(lines, range, key);
    if (found != std::string::npos) {
        lines[found] = line;
    } else if (range.begin != std::string::npos) {
        // A new value goes to the end of its group, before the next group line. For a program's
        // own key in a=1, [x] that is index 1; placed later, it would belong to x.
        lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(range.end), line);
    } else {
        lines.push_back("[" + group + "]");
        lines.push_back(line);
    }
    writeLines(file, lines);
}

} // namespace qor::vcl
