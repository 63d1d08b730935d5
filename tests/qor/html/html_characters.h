#pragma once
// Texts of the HTML reader's tests and fuzz target as UTF-8 characters: a text's bytes in
// UTF-8, and HTML output in UTF-8 with the named references that the writer gives the
// characters of a Windows-1252 text read as those characters, so that the HTML written
// from a page read as Windows-1252 and from the same page read as UTF-8 compare equal.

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

inline std::string htmlAsUtf8Characters(const qor::STRING& html)
{
    if (isUtf8(html))
        return utf8Of(html);
    std::string text(html.getText(), static_cast<std::size_t>(html.getLength()));
    for (const qor::xml::EntityRow* row = qor::xml::htmlEntities; row->character != 0; ++row) {
        if (static_cast<unsigned char>(row->character) < 0x80)
            continue; // the references of markup characters stand in UTF-8 output too
        const std::size_t length = std::strlen(row->entity);
        for (std::size_t at = 0; (at = text.find(row->entity, at)) != std::string::npos; ++at)
            text.replace(at, length, 1, row->character);
    }
    if (text.empty())
        return text;
    qor::STRING ansi;
    ansi.setBuffer(qor::buffer::appendBytes(nullptr, text.data(), qor::buffer::checkedLength(text.size())));
    ansi.setCharSet(qor::STRING::ansiCharSet);
    return utf8Of(ansi);
}

} // namespace qor_html_characters
