#pragma once
// CSS text at its smallest: the readers of tokens, blanks, comments and property values
// that take style-sheet text a byte at a time from an input stream, the property value
// with its four flags, and colours read from names, "#rgb", "#rrggbb" and "rgb()".
//
// Two white-space sets meet here: the token readers skip the C runtime's six white-space
// characters, while readUntil and the trimming of values remove the library's white
// space, which adds 0xA0. None of the readers throws on bad text: the end of the input
// gives the character 0, empty tokens and empty values.

#include <cstdint>
#include <istream>

#include "qor/string.h"

namespace qor::css {

// One property value as declared or computed: the text as written, outer white space
// removed, and what is known about where it came from.
struct Value {
    STRING text;
    bool important = false;      // the declaration ended with "!" and "important"
    bool fromShorthand = false;  // filled in from a shorthand property
    bool computed = false;       // the final computed value (set by the cascade)
    bool inherited = false;      // taken from the parent element (set by the cascade)
};

// A colour as three bytes.
struct Color {
    uint8_t red = 0;
    uint8_t green = 0;
    uint8_t blue = 0;
};

// The characters that are tokens of one character each.
inline constexpr char tokenDelimiters[] = ",.#<>{}[]():+@'=";

// The next byte; 0 at the end of the input.
char readChar(std::istream& in);
// The first character outside the C runtime's white space; 0 at the end.
char skipBlanks(std::istream& in);
// Reads to the end of a comment whose "/*" has been read: the first "*/", or the end.
void skipComment(std::istream& in);
// The next token, comments skipped; empty at the end of the input. A name (letters,
// digits, '-', '_' and bytes from 0x80 on) is one token, so is each delimiter and '*';
// a token that starts with any other character runs to the end of its line. lowerCase
// lower-cases it through the library's table.
STRING readToken(std::istream& in, bool lowerCase);
// The characters up to the first of delimiters (consumed, not included) or the end,
// the library's white space trimmed from both ends.
STRING readUntil(std::istream& in, const char* delimiters, bool lowerCase);
// A property value, read up to ';', '!', '}', a line end or the end of the input; the
// '}' stays in the stream to end the declaration block. "!" followed by "important" in
// any case marks it important.
Value readValue(std::istream& in);

// '0'-'9' give 0-9; any other character its upper-case form less 55 ('A'-'F': 10-15).
uint8_t hexDigitValue(char c);
// A decimal integer, or a percentage of 255, clamped to 0-255.
uint8_t readColorComponent(const STRING& text);
// Whether the text is a colour; out is written only when it is.
bool parseColor(const STRING& text, Color& out);

} // namespace qor::css
