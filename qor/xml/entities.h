#pragma once
// Character entities: the XML and HTML tables that tie single Windows-1252 characters to
// entity texts, the coders that replace characters by their entities when text is
// written, and the decoders that turn one entity back into its character when markup is
// read.
//
// Coding works on bytes, except in UTF-8 texts (tag 4): there only the ASCII bytes are
// characters of their own, so only the markup characters are replaced, the other bytes
// are copied and the result stays UTF-8.

#include <cstdint>
#include <initializer_list>
#include <string>

#include "qor/string.h"

namespace qor::xml {

struct EntityRow {
    char character;   // a Windows-1252 byte; 0 ends a table
    char entity[16];  // from '&' to ';'
};

// A character's first row gives its written form; later rows of the same character are
// read only. The XML table writes the no-break space as "&#160;" (XML has no "&nbsp;")
// and still reads "&nbsp;"; it has no rows for the quotes.
extern const EntityRow xmlEntities[6];
// 48 rows and the end row.
extern const EntityRow htmlEntities[49];

// The entity of the character's first row, else the character itself.
STRING encodeXmlChar(char c);
STRING encodeHtmlChar(char c);

// The text with every character that the table lists replaced by its entity. The result
// is tagged ASCII or Windows-1252 by its bytes, or keeps the tag of a UTF-8 text.
STRING encodeXml(const STRING& text);
STRING encodeHtml(const STRING& text);
// The same through several tables: the first table that lists a character gives its
// entity. Lets a writer replace further characters (a quote, line ends) in one pass.
STRING encodeEntities(const STRING& text, std::initializer_list<const EntityRow*> tables);
// The entity of each byte by such tables, made once for a writer that codes every text
// and value through the same ones.
struct EntityMap {
    explicit EntityMap(std::initializer_list<const EntityRow*> tables);
    const char* entity[256] = {};
};
STRING encodeEntities(const STRING& text, const EntityMap& map);

// The character of one entity text ("&amp;", "&#65;", "&#x41;"); 0 when it has none. A
// character reference up to 255 gives that byte; a higher one names a Unicode character
// and gives its Windows-1252 byte, 0 when Windows-1252 has none.
char decodeXmlEntity(const char* entity);
char decodeHtmlEntity(const char* entity);

// The number of a character reference ("&#65;", "&#x41;"), at most 0x110000 (beyond
// every Unicode character); -1 when the entity is no reference or has no digits.
int64_t characterReference(const char* entity);

// The Windows-1252 byte of a code point, as the decoders give a character reference: up
// to 0xFF the byte itself, above it the byte of that Unicode character; 0 when there is
// none.
char ansiCharacter(int64_t codePoint);
// Appends the character of a code point as the readers place a character reference in a
// text: its UTF-8 form in a UTF-8 text, else its Windows-1252 byte; '?' where the text
// has no form for it (0, a surrogate, beyond U+10FFFF, or outside Windows-1252).
void appendCharacter(std::string& text, int64_t codePoint, bool utf8);

} // namespace qor::xml
