#pragma once
// Character sets: the library's own Windows-1252 tables (case, sort order, classes) and
// the C runtime's white space, UTF-8 encoding, checking and reading of single
// characters, and the comparisons by sort order. Only the OEM code page goes to the
// system (iconv).

#include <cstdint>
#include <string>

namespace qor {

// Class bits of the character-class table.
enum CharClass : uint8_t {
    classDigit = 0x01,
    classUpper = 0x02,
    classLower = 0x04,
    classPunctuation = 0x08,
    classSymbol = 0x10,
    classWhiteSpace = 0x20,
    classControl = 0x40,
};

namespace charTables {
extern const uint8_t (&upperCase)[256];
extern const uint8_t (&lowerCase)[256];
extern const uint8_t (&sortOrder)[256];  // weight of each byte, every weight used once
extern const uint8_t (&sortOrderI)[256]; // weight of each byte's upper-case form
extern const uint8_t (&classes)[256];    // CharClass bits
} // namespace charTables

inline uint8_t toUpperAnsi(char c) { return charTables::upperCase[static_cast<uint8_t>(c)]; }
inline uint8_t toLowerAnsi(char c) { return charTables::lowerCase[static_cast<uint8_t>(c)]; }
inline bool hasCharClass(char c, uint8_t classBits)
{
    return (charTables::classes[static_cast<uint8_t>(c)] & classBits) != 0;
}
// The library's white space: tab, LF, VT, FF, CR, blank and 0xA0.
inline bool isWhiteSpace(char c) { return hasCharClass(c, classWhiteSpace); }
// The C runtime's white space in the C locale, without 0xA0: blank, tab, LF, VT, FF and
// CR (isspace itself is undefined for negative chars).
inline bool isCSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

uint16_t ansiToUnicode(uint8_t byte);
// 0 when Windows-1252 has no byte for the unit.
uint8_t unicodeToAnsi(uint16_t unit);
// The UTF-8 encoder of the library: the bytes of a code point up to U+10FFFF (a
// surrogate, too, as its three bytes) written to out, which has room for four; their
// count, 1 to 4. Every other UTF-8 writer goes through it.
int encodeUTF8(uint32_t character, char* out);
// Appends the UTF-8 bytes of a code point up to U+10FFFF to the text.
void appendUTF8(std::string& text, uint32_t character);
// The UTF-8 bytes of one UTF-16 unit, lead byte highest.
int32_t encodeUTF8Char(uint16_t unit);
// Appends the UTF-8 bytes of a Windows-1252 byte (the byte itself below 0x80).
int encodeAnsiAsUTF8(uint8_t byte, char out[3]);

struct UTF8Char {
    uint8_t ansi;        // the Windows-1252 byte, '?' when there is none
    bool unconvertible;  // the character has no Windows-1252 byte
};

// Whether the bytes are well-formed UTF-8 (no stray, overlong, surrogate or cut sequences).
bool isValidUTF8(const char* text, uint32_t length);

// Decodes the UTF-8 character that starts with first (0x80 or more). The source gives
// the further bytes: peek() returns the next byte or -1 at the end, skip() takes it.
// A byte below 0x80 ends the sequence and stays in the source.
template <class Source>
UTF8Char readUTF8Char(uint8_t first, Source& source)
{
    int ones = 0;
    while (ones < 8 && (first & (0x80 >> ones)) != 0)
        ++ones;
    // A lead byte 0xFF has no zero bit; it is read as a character of its own.
    if (ones == 8)
        return {'?', true};
    // A lead byte 0xFE brings up to 36 bits: 64 bits hold them all, so a long sequence
    // never wraps around into a small character.
    uint64_t value = first & (0xFFu >> (ones + 1));
    for (int i = 1; i < ones; ++i) {
        int next = source.peek();
        if (next < 0x80)
            break;
        source.skip();
        value = value * 64 + (static_cast<uint64_t>(next) & 0x3F);
    }
    uint8_t ansi = value == 0 || value > 0xFFFF ? 0 : unicodeToAnsi(static_cast<uint16_t>(value));
    if (ansi == 0)
        return {'?', true};
    return {ansi, false};
}

// A source over a range of bytes in memory.
struct TextSource {
    const char* pos;
    const char* end;
    int peek() const { return pos < end ? static_cast<uint8_t>(*pos) : -1; }
    void skip() { ++pos; }
};

// Differences of sort weights at the first differing position; 0 when equal.
int compareSortOrder(const char* a, const char* b);
int compareSortOrderI(const char* a, const char* b);
// The same on texts of known length, each followed by a NUL as the text of a STRING is.
// As in C texts, a NUL inside a text ends it.
int compareSortOrder(const char* a, uint32_t lengthA, const char* b, uint32_t lengthB);
int compareSortOrderI(const char* a, uint32_t lengthA, const char* b, uint32_t lengthB);

// The OEM code page conversions, one byte for one byte, '?' for what has no form.
void oemToAnsiInPlace(char* text, uint32_t length);
void ansiToOemInPlace(char* text, uint32_t length);

} // namespace qor
