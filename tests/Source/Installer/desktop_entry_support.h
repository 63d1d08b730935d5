#pragma once
// Reading desktop entries back as the desktop does: the keys of the file, a value with
// the file format's escapes undone, and an Exec= line split into its arguments by the
// quoting rules of the Desktop Entry Specification, independently of how the installer
// writes them.

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "tests/qor/support.h"

namespace installer_test {

// The keys of the [Desktop Entry] group, values as they stand in the file.
inline std::map<std::string, std::string> desktopEntryKeys(const std::string& path)
{
    std::map<std::string, std::string> keys;
    const std::string text = qor_test::readBytes(path);
    bool inGroup = false;
    for (std::size_t start = 0, end; start < text.size(); start = end + 1) {
        end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        const std::string line = text.substr(start, end - start);
        if (!line.empty() && line[0] == '[') {
            inGroup = line == "[Desktop Entry]";
            continue;
        }
        const std::size_t equals = line.find('=');
        if (inGroup && equals != std::string::npos)
            keys[line.substr(0, equals)] = line.substr(equals + 1);
    }
    return keys;
}

// A string value with \s, \n, \t, \r and \\ undone.
inline std::string unescapedValue(const std::string& value)
{
    std::string text;
    for (std::size_t i = 0; i < value.size(); ++i) {
        if (value[i] != '\\' || i + 1 == value.size()) {
            text += value[i];
            continue;
        }
        const char next = value[++i];
        text += next == 's' ? ' ' : next == 'n' ? '\n' : next == 't' ? '\t' : next == 'r' ? '\r' : next;
    }
    return text;
}

// The arguments of an unescaped Exec= value; nothing for a line the rules refuse (an
// open quote, a backslash outside quotes, a lone '%', a field code).
inline std::optional<std::vector<std::string>> execArguments(const std::string& exec)
{
    std::vector<std::string> arguments;
    std::size_t i = 0;
    while (i < exec.size()) {
        if (exec[i] == ' ') {
            ++i;
            continue;
        }
        std::string argument;
        if (exec[i] == '"') {
            for (++i;; ++i) {
                if (i == exec.size())
                    return std::nullopt;
                if (exec[i] == '"')
                    break;
                if (exec[i] == '\\') {
                    if (i + 1 == exec.size() || std::string("\"`$\\").find(exec[i + 1]) == std::string::npos)
                        return std::nullopt;
                    ++i;
                }
                argument += exec[i];
            }
            ++i;
        } else {
            for (; i < exec.size() && exec[i] != ' '; ++i) {
                if (exec[i] == '\\' || exec[i] == '"')
                    return std::nullopt;
                argument += exec[i];
            }
        }
        std::string plain;
        for (std::size_t k = 0; k < argument.size(); ++k) {
            if (argument[k] != '%') {
                plain += argument[k];
                continue;
            }
            if (k + 1 == argument.size() || argument[k + 1] != '%')
                return std::nullopt;
            plain += '%';
            ++k;
        }
        arguments.push_back(plain);
    }
    return arguments;
}

} // namespace installer_test
