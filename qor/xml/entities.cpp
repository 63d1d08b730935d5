/*
 * Translates between single bytes and entity texts through tables that end at a zero character.
 * For writing, the tables are spread into a map with one slot per byte; a first pass over the text
 * finds whether anything changes and which tag fits, and a second builds the result only when
 * needed. For reading, numeric references are calculated and named entities are searched for in
 * the table.
 */
#include "qor/xml/entities.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>

#include "qor/charset.h"
#include "qor/exceptions.h"
#include "qor/number_text.h"

namespace qor::xml {

const EntityRow xmlEntities[6] = {
    {'&', "&amp;"},
    {'<', "&lt;"},
    {'>', "&gt;"},
    {'\xA0', "&#160;"}, // written: XML does not know "&nbsp;"
    {'\xA0', "&nbsp;"}, // read
    {0, ""},
};

const EntityRow htmlEntities[49] = {
    {'\xE4', "&auml;"},   {'\xC4', "&Auml;"},   {'\xE0', "&agrave;"}, {'\xC0', "&Agrave;"},
    {'\xE1', "&aacute;"}, {'\xC1', "&Aacute;"}, {'\xE2', "&acirc;"},  {'\xC2', "&Acirc;"},
    {'\xE8', "&egrave;"}, {'\xC8', "&Egrave;"}, {'\xE9', "&eacute;"}, {'\xC9', "&Eacute;"},
    {'\xEA', "&ecirc;"},  {'\xCA', "&Ecirc;"},  {'\xEC', "&igrave;"}, {'\xCC', "&Igrave;"},
    {'\xED', "&iacute;"}, {'\xCD', "&Iacute;"}, {'\xEE', "&icirc;"},  {'\xCE', "&Icirc;"},
    {'\xF6', "&ouml;"},   {'\xD6', "&Ouml;"},   {'\xF2', "&ograve;"}, {'\xD2', "&Ograve;"},
    {'\xF3', "&oacute;"}, {'\xD3', "&Oacute;"}, {'\xF4', "&ocirc;"},  {'\xD4', "&Ocirc;"},
    {'\xDF', "&szlig;"},  {'\xFC', "&uuml;"},   {'\xDC', "&Uuml;"},   {'\xF9', "&ugrave;"},
    {'\xD9', "&Ugrave;"}, {'\xFA', "&uacute;"}, {'\xDA', "&Uacute;"}, {'\xFB', "&ucirc;"},
    {'\xDB', "&Ucirc;"},  {'\xFD', "&yacute;"}, {'\xDD', "&Yacute;"}, {'\xA7', "&sect;"},
    {'\xBF', "&iquest;"}, {'&', "&amp;"},       {'<', "&lt;"},        {'>', "&gt;"},
    {'"', "&quot;"},      {'\xA0', "&nbsp;"},   {'\xA9', "&copy;"},   {'\xFF', "&yuml;"},
    {0, ""},
};

namespace {

const char* findEntity(const EntityRow* table, char c)
{
    for (const EntityRow* row = table; row->character != 0; ++row)
        if (row->character == c)
            return row->entity;
    return nullptr;
}

STRING encodeChar(const EntityRow* table, char c)
{
    const char* entity = findEntity(table, c);
    return entity ? STRING(entity) : STRING(c);
}

bool isUtf8(const STRING& text)
{
    return text.getCharSet() == STRING::utf8CharSet || text.getCharSet() == STRING::utf8WideCharSet;
}

// The tag is set only together with bytes, so an empty result keeps the tag of a new STRING.
STRING fromBytes(const std::string& bytes, int32_t tag)
{
    STRING result;
    if (!bytes.empty()) {
        result.setBuffer(buffer::appendBytes(nullptr, bytes.data(), buffer::checkedLength(bytes.size())));
        result.setCharSet(tag);
    }
    return result;
}

constexpr int64_t maxReference = 0x110000; // beyond every Unicode character

// A character reference: decimal digits, or 'x' and hexadecimal ones; -1 when there are
// none or a sign comes first. Large numbers stop growing above the Unicode range.
int64_t referencedNumber(const char* digits)
{
    unsigned base = 10;
    if (*digits == 'x' || *digits == 'X') {
        base = 16;
        ++digits;
    }
    // -1 means that no digit has been seen; the first digit replaces it. For "&#x41;" the value
    // goes from -1 to 4 and then to 4 * 16 + 1 = 65.
    int64_t value = -1;
    for (;; ++digits) {
        unsigned digit = qor::detail::digitValue(*digits);
        if (digit >= base)
            break;
        // Capping at every step keeps the product far below the int64_t limit, however many digits
        // follow.
        value = value < 0 ? digit : std::min<int64_t>(value * base + digit, maxReference);
    }
    return value;
}

char decodeEntity(const EntityRow* table, const char* entity)
{
    if (!entity || entity[0] != '&')
        return 0;
    // References are calculated before the table is searched, so "&#160;" gives 0xA0 without using
    // its row.
    if (entity[1] == '#') {
        const int64_t number = characterReference(entity);
        return number < 0 ? 0 : ansiCharacter(number);
    }
    // The whole entity must match, with '&', ';' and case: "&Auml;" and "&auml;" are different
    // characters.
    for (const EntityRow* row = table; row->character != 0; ++row)
        if (std::string_view(row->entity) == entity)
            return row->character;
    return 0;
}

} // namespace

STRING encodeXmlChar(char c) { return encodeChar(xmlEntities, c); }
STRING encodeHtmlChar(char c) { return encodeChar(htmlEntities, c); }

STRING encodeXml(const STRING& text) { return encodeEntities(text, {xmlEntities}); }
STRING encodeHtml(const STRING& text) { return encodeEntities(text, {htmlEntities}); }

EntityMap::EntityMap(std::initializer_list<const EntityRow*> tables)
{
    for (const EntityRow* table : tables)
        for (const EntityRow* row = table; row->character != 0; ++row) {
            // Where char is signed, '\xA0' is -96; the cast makes it index 160.
            const char*& slot = entity[static_cast<uint8_t>(row->character)];
            // A filled slot is kept, which lets the first row or table win. The slot points into
            // the row itself, so the tables must outlive the map.
            if (!slot)
                slot = row->entity;
        }
}

STRING encodeEntities(const STRING& text, std::initializer_list<const EntityRow*> tables)
{
    return encodeEntities(text, EntityMap(tables));
}

STRING encodeEntities(const STRING& text, const EntityMap& map)
{
    const char* const* replacement = map.entity;

    const bool utf8 = isUtf8(text);
    const char* bytes = text.getText();
    const int length = text.getLength();
    bool replaced = false;
    bool eightBit = false;
    for (int i = 0; i < length; ++i) {
        uint8_t b = static_cast<uint8_t>(bytes[i]);
        // In UTF-8 a byte from 0x80 on is only part of a character: 0xA0 is also the second byte
        // of "à" (C3 A0), and replacing it would break that character.
        const bool replace = replacement[b] && !(utf8 && b >= 0x80);
        replaced = replaced || replace;
        eightBit = eightBit || (b >= 0x80 && !replace); // entities are ASCII
    }
    // With the HTML table 0xE4 becomes "&auml;" and the result can be ASCII; the XML table leaves
    // the byte, so the result is tagged Windows-1252.
    const int32_t tag = utf8 ? text.getCharSet() : eightBit ? STRING::ansiCharSet : STRING::asciiCharSet;
    // A text without replacements is still rebuilt when its tag differs from the one its bytes
    // call for, except when it is empty.
    if (!replaced && (length == 0 || text.getCharSet() == tag))
        return text;

    return fromBytes(withAllocError([&] {
                         std::string out;
                         // Leaves some room for entities to reduce regrowth: 800 bytes reserve 800
                         // + 100 + 16 = 916.
                         out.reserve(static_cast<std::size_t>(length) + length / 8 + 16);
                         for (int i = 0; i < length; ++i) {
                             uint8_t b = static_cast<uint8_t>(bytes[i]);
                             // This must stay the same test as in the first pass, since the tag
                             // was chosen from its outcome.
                             if (replacement[b] && !(utf8 && b >= 0x80))
                                 out += replacement[b];
                             else
                                 out += static_cast<char>(b);
                         }
                         return out;
                     }),
                     tag);
}

char decodeXmlEntity(const char* entity) { return decodeEntity(xmlEntities, entity); }

// A result of -1 keeps "no number" apart from "&#0;", which gives 0.
int64_t characterReference(const char* entity)
{
    if (!entity || entity[0] != '&' || entity[1] != '#')
        return -1;
    return referencedNumber(entity + 2);
}
char decodeHtmlEntity(const char* entity) { return decodeEntity(htmlEntities, entity); }

char ansiCharacter(int64_t codePoint)
{
    if (codePoint < 0)
        return 0;
    if (codePoint <= 0xFF)
        return static_cast<char>(codePoint);
    // The range is checked before the cast to 16 bits, which would otherwise cut 0x10041 down to
    // 0x41, an 'A'.
    return codePoint <= 0xFFFF ? static_cast<char>(unicodeToAnsi(static_cast<uint16_t>(codePoint))) : 0;
}

void appendCharacter(std::string& text, int64_t codePoint, bool utf8)
{
    const bool unicode = codePoint > 0 && codePoint <= 0x10FFFF && (codePoint < 0xD800 || codePoint > 0xDFFF);
    if (utf8) {
        if (unicode)
            appendUTF8(text, static_cast<uint32_t>(codePoint));
        else
            text += '?';
        return;
    }
    const char c = ansiCharacter(codePoint);
    // Code point 0 ends as '?' here as in the UTF-8 branch, so no NUL byte gets into the text.
    text += c != 0 ? c : '?';
}

} // namespace qor::xml
