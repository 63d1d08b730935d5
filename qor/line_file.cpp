/*
 * Splits text at line feeds and writes lines back with "\n" alone, so "\r\n" endings do not
 * survive a round trip.
 */
#include "qor/line_file.h"

#include "qor/exceptions.h"
#include "qor/file.h"
#include "qor/output_file_stream.h"
#include "qor/safe_save_mode.h"

namespace qor {

std::vector<std::string> splitLines(const std::string& text)
{
    std::vector<std::string> lines;
    std::size_t start = 0;
    // A final line end starts no further line: "a\r\n\nb\n" gives "a", "" and "b", and empty text
    // gives none.
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        std::string line = text.substr(start, end - start);
        // Only one "\r" is dropped, also from a last line without "\n".
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        lines.push_back(std::move(line));
        start = end + 1;
    }
    return lines;
}

void writeLines(const STRING& path, const std::vector<std::string>& lines)
{
    makePath(path);
    basic_ofstream<char> out(path, safeSaveNewFile);
    if (!out.is_open())
        throw OpenWriteError(path, out.getOpenError());
    for (const std::string& line : lines)
        out << line << '\n';
    out.close();
}

} // namespace qor
