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

// The named references of Windows-1252 characters in coded text, as those characters.
inline std::string decodedNamedReferences(std::string text)
{
    for (const qor::xml::EntityRow* row = qor::xml::htmlEntities; row->character != 0; ++row) {
        if (static_cast<unsigned char>(row->character) < 0x80)
            continue; // the references of markup characters stand in UTF-8 output too
        const std::size_t length = std::strlen(row->entity);
        for (std::size_t found = 0; (found = text.find(row->entity, found)) != std::string::npos; ++found)
            text.replace(found, length, 1, row->character);
    }
    return text;
}

// The end of the piece of HTML output that starts at at and is written as it is stored
// (a DOCTYPE up to the '>' that balances its '<', a comment); at itself when none
// starts there.
inline std::size_t rawEnd(const std::string& low, std::size_t at)
{
    auto endOf = [&](const char* mark, std::size_t from, bool keepMark) {
        const std::size_t found = low.find(mark, from);
        return found == std::string::npos ? low.size() : found + (keepMark ? std::strlen(mark) : 0);
    };
    if (low.compare(at, 9, "<!doctype") == 0) {
        int open = 0;
        for (std::size_t i = at + 9; i < low.size(); ++i) {
            if (low[i] == '<')
                ++open;
            else if (low[i] == '>' && open-- == 0)
                return i + 1;
        }
        return low.size();
    }
    if (low.compare(at, 4, "<!--") == 0)
        return endOf("-->", at + 4, true);
    return at;
}

inline std::string htmlAsUtf8Characters(const qor::STRING& html)
{
    if (isUtf8(html))
        return utf8Of(html);
    // Through the output in the writer's order: markup and coded text have their
    // references decoded; what is written as stored keeps its characters.
    const std::string written(html.getText(), static_cast<std::size_t>(html.getLength()));
    const std::string low = lowered(written);
    std::string text;
    std::size_t coded = 0; // the start of the coded piece not yet decoded
    auto literal = [&](std::size_t from, std::size_t to) {
        text += decodedNamedReferences(written.substr(coded, from - coded));
        text += written.substr(from, to - from);
        coded = to;
    };
    for (std::size_t at = 0; at < written.size();) {
        if (written[at] != '<') {
            ++at;
            continue;
        }
        if (const std::size_t end = rawEnd(low, at); end != at) {
            literal(at, end);
            at = end;
            continue;
        }
        const bool script = low.compare(at, 7, "<script") == 0 && (at + 7 == low.size() || low[at + 7] == ' ' || low[at + 7] == '>');
        const bool style = low.compare(at, 6, "<style") == 0 && (at + 6 == low.size() || low[at + 6] == ' ' || low[at + 6] == '>');
        // A tag: to its '>', past quoted values; an instruction, whose text is coded, to
        // its first '>' (a quote there quotes nothing).
        const bool instruction = low.compare(at, 2, "<?") == 0;
        std::size_t i = at + 1;
        for (char quote = 0; i < written.size() && (quote || written[i] != '>'); ++i)
            if (!instruction && (written[i] == '"' || written[i] == '\''))
                quote = quote == written[i] ? 0 : quote ? quote : written[i];
        at = std::min(i + 1, written.size());
        if (script || style) {
            std::size_t end = low.find(script ? "</script" : "</style", at);
            end = end == std::string::npos ? written.size() : end;
            text += decodedNamedReferences(written.substr(coded, at - coded));
            coded = at;
            literal(at, end);
            at = end;
        }
    }
    text += decodedNamedReferences(written.substr(coded));
    if (text.empty())
        return text;
    qor::STRING ansi;
    ansi.setBuffer(qor::buffer::appendBytes(nullptr, text.data(), qor::buffer::checkedLength(text.size())));
    ansi.setCharSet(qor::STRING::ansiCharSet);
    return utf8Of(ansi);
}

} // namespace qor_html_characters
