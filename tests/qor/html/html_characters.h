#pragma once
// Texts of the HTML reader's tests and fuzz target as UTF-8 characters: a text's bytes in
// UTF-8, and HTML output in UTF-8 with the named references that the writer gives the
// characters of a Windows-1252 text read as those characters, so that the HTML written
// from a page read as Windows-1252 and from the same page read as UTF-8 compare equal.

#include <algorithm>
#include <cstring>
#include <string>

#include "qor/string.h"
#include "qor/xml/entities.h"

namespace qor_html_characters {

inline bool isUtf8(const qor::STRING& text)
{
    return text.getCharSet() == qor::STRING::utf8CharSet || text.getCharSet() == qor::STRING::utf8WideCharSet;
}

inline std::string utf8Of(const qor::STRING& text)
{
    const qor::STRING converted = isUtf8(text) ? text : text.encodeUTF8();
    return std::string(converted.getText(), static_cast<std::size_t>(converted.getLength()));
}

inline std::string lowered(std::string text)
{
    for (char& c : text)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return text;
}

// Where the next SCRIPT or STYLE start tag from at begins in the lower-cased HTML; npos
// when none.
inline std::size_t rawStart(const std::string& low, std::size_t at)
{
    std::size_t best = std::string::npos;
    for (const char* tag : {"<script", "<style"}) {
        for (std::size_t found = low.find(tag, at); found != std::string::npos; found = low.find(tag, found + 1)) {
            const std::size_t after = found + std::strlen(tag);
            if (after == low.size() || low[after] == ' ' || low[after] == '>') {
                best = std::min(best, found);
                break;
            }
        }
    }
    return best;
}

inline std::string htmlAsUtf8Characters(const qor::STRING& html)
{
    if (isUtf8(html))
        return utf8Of(html);
    const std::string written(html.getText(), static_cast<std::size_t>(html.getLength()));
    // The text of a SCRIPT or STYLE is raw: a reference in it is its own characters. The
    // writer ends that text at the first "</" and its tag.
    const std::string low = lowered(written);
    std::string text;
    for (std::size_t at = 0; at < written.size();) {
        const std::size_t open = rawStart(low, at);
        std::string markup = written.substr(at, open == std::string::npos ? std::string::npos : open - at);
        for (const qor::xml::EntityRow* row = qor::xml::htmlEntities; row->character != 0; ++row) {
            if (static_cast<unsigned char>(row->character) < 0x80)
                continue; // the references of markup characters stand in UTF-8 output too
            const std::size_t length = std::strlen(row->entity);
            for (std::size_t found = 0; (found = markup.find(row->entity, found)) != std::string::npos; ++found)
                markup.replace(found, length, 1, row->character);
        }
        text += markup;
        if (open == std::string::npos)
            break;
        const bool script = low.compare(open, 7, "<script") == 0;
        std::size_t end = low.find(script ? "</script" : "</style", open);
        end = end == std::string::npos ? written.size() : end;
        text += written.substr(open, end - open);
        at = end;
    }
    if (text.empty())
        return text;
    qor::STRING ansi;
    ansi.setBuffer(qor::buffer::appendBytes(nullptr, text.data(), qor::buffer::checkedLength(text.size())));
    ansi.setCharSet(qor::STRING::ansiCharSet);
    return utf8Of(ansi);
}

} // namespace qor_html_characters
