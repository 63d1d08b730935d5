#include "qor/xml/css_value.h"

#include <charconv>
#include <cmath>
#include <cstring>

#include "qor/array.h"
#include "qor/charset.h"
#include "qor/number_text.h"

namespace qor::css {

namespace {

struct NamedColor {
    const char* name;
    Color color;
};

// Looked up exactly, with case, first equal name first. Orange is the system's own.
constexpr NamedColor colorNames[] = {
    {"white", {255, 255, 255}},
    {"silver", {192, 192, 192}},
    {"gray", {128, 128, 128}},
    {"black", {0, 0, 0}},
    {"red", {255, 0, 0}},
    {"lime", {0, 255, 0}},
    {"blue", {0, 0, 255}},
    {"yellow", {255, 255, 0}},
    {"aqua", {0, 255, 255}},
    {"fuchsia", {255, 0, 255}},
    {"maroon", {128, 0, 0}},
    {"green", {0, 128, 0}},
    {"navy", {0, 0, 128}},
    {"olive", {128, 128, 0}},
    {"teal", {0, 128, 128}},
    {"purple", {128, 0, 128}},
    {"orange", {255, 102, 0}},
};

// The C runtime's white space in the C locale.
bool isCSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
bool isAsciiDigit(char c) { return c >= '0' && c <= '9'; }
bool isAsciiLetterOrDigit(char c)
{
    return isAsciiDigit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool isHexDigit(char c)
{
    return isAsciiDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// A character of a name: identifiers, numbers with units and vendor prefixes ("-moz-")
// are read whole, and so are names in letters beyond ASCII.
bool isNameChar(char c)
{
    return isAsciiLetterOrDigit(c) || c == '-' || c == '_' || static_cast<uint8_t>(c) >= 0x80;
}

// A value that starts with a name character, a quote, '#' or '.' ("-2px", ".5em",
// "'Times New Roman'") is read to its end; with another character it is that one
// character.
bool startsWholeValue(char c)
{
    return isNameChar(c) || c == '#' || c == '\'' || c == '"' || c == '.';
}

// The library's white space removed from both ends.
STRING trimmed(const STRING& text)
{
    const char* s = text.getText();
    int begin = 0;
    int end = text.getLength();
    while (begin < end && isWhiteSpace(s[begin]))
        ++begin;
    while (end > begin && isWhiteSpace(s[end - 1]))
        --end;
    if (begin == 0 && end == text.getLength())
        return text;
    return text.subString(begin, end - begin);
}

// The token as it stands in the input, a comment opener included.
STRING readRawToken(std::istream& in)
{
    const char c = skipBlanks(in);
    if (c == 0)
        return STRING();
    STRING token(c);
    if (c == '*' || std::strchr(tokenDelimiters, c))
        return token;
    const bool name = isNameChar(c);
    for (;;) {
        const char next = readChar(in);
        if (next == 0 || next == '\n' || next == '\r')
            return token;
        if (name && !isNameChar(next)) {
            in.unget();
            return token;
        }
        token.appendChar(next);
        if (!name && token.getLength() == 2 && (token == "/*" || token == "*/" || token == "//"))
            return token;
    }
}

struct ValueText {
    STRING text;
    char stop; // the character that ended it; 0 at the end of the input
};

// The text of one value, without the importance.
ValueText readValueText(std::istream& in)
{
    const char c = skipBlanks(in);
    if (c == 0)
        return {STRING(), 0};
    // A value missing before its end is empty; its '}' still ends the block.
    if (c == ';' || c == '!' || c == '}') {
        if (c == '}')
            in.unget();
        return {STRING(), c};
    }
    STRING text(c);
    char stop = 0;
    if (startsWholeValue(c)) {
        for (;;) {
            stop = readChar(in);
            if (stop == 0 || stop == '\r' || stop == '\n' || stop == ';' || stop == '!')
                break;
            if (stop == '}') {
                in.unget();
                break;
            }
            text.appendChar(stop);
        }
    }
    return {trimmed(text), stop};
}

// The number of a percentage: an optional sign, digits, '.', digits; what follows is
// ignored. Read without the locale.
double readDecimal(const char* text)
{
    const char* p = text;
    bool negative = false;
    if (*p == '+' || *p == '-')
        negative = *p++ == '-';
    const char* start = p;
    bool wholePart = false; // a digit other than 0 before the point
    for (; isAsciiDigit(*p); ++p)
        wholePart = wholePart || *p != '0';
    if (*p == '.') {
        for (++p; isAsciiDigit(*p); ++p) {
        }
    }
    double value = 0;
    if (std::from_chars(start, p, value, std::chars_format::fixed).ec == std::errc::result_out_of_range)
        value = wholePart ? HUGE_VAL : 0.0;
    return negative ? -value : value;
}

// percent * 2.55 + 0.5 cut towards zero, clamped, as if computed exactly: 2.55 as a
// double lies just below it, so 50% gives 127 and 10% gives 25. A plain double sum may
// round across the integer (10% would give 26); one fused step tells the side.
uint8_t percentOf255(double percent)
{
    if (!(percent > 0)) // NaN included
        return 0;
    if (percent >= 100)
        return 255;
    double n = std::floor(percent * 2.55 + 0.5);
    if (std::fma(percent, 2.55, 0.5 - n) < 0)
        n -= 1;
    else if (std::fma(percent, 2.55, 0.5 - (n + 1)) >= 0)
        n += 1;
    return static_cast<uint8_t>(n);
}

uint8_t clampToByte(int64_t value)
{
    return static_cast<uint8_t>(value < 0 ? 0 : value > 255 ? 255 : value);
}

} // namespace

char readChar(std::istream& in)
{
    const int c = in.get();
    return c == std::istream::traits_type::eof() ? 0 : static_cast<char>(c);
}

char skipBlanks(std::istream& in)
{
    char c;
    do
        c = readChar(in);
    while (c != 0 && isCSpace(c));
    return c;
}

void skipComment(std::istream& in)
{
    char previous = 0;
    for (char c = readChar(in); c != 0; c = readChar(in)) {
        if (previous == '*' && c == '/')
            return;
        previous = c;
    }
}

STRING readToken(std::istream& in, bool lowerCase)
{
    for (;;) {
        STRING token = readRawToken(in);
        if (token == "/*") {
            skipComment(in);
            continue;
        }
        if (lowerCase)
            token.lowerCase();
        return token;
    }
}

STRING readUntil(std::istream& in, const char* delimiters, bool lowerCase)
{
    STRING text;
    for (char c = readChar(in); c != 0 && !std::strchr(delimiters, c); c = readChar(in))
        text.appendChar(c);
    text = trimmed(text);
    if (lowerCase)
        text.lowerCase();
    return text;
}

Value readValue(std::istream& in)
{
    ValueText first = readValueText(in);
    Value value;
    value.text = first.text;
    if (first.stop == '!') {
        const CI_STRING second(readValueText(in).text);
        value.important = second == "important";
    }
    return value;
}

uint8_t hexDigitValue(char c)
{
    if (isAsciiDigit(c))
        return static_cast<uint8_t>(c - '0');
    return static_cast<uint8_t>(toUpperAnsi(c) - 55);
}

uint8_t readColorComponent(const STRING& text)
{
    STRING number(text);
    number.stripBlanks();
    if (number.endsWith("%"))
        return percentOf255(readDecimal(number.getText()));
    return clampToByte(scanInteger<int64_t>(number.getText(), 10));
}

bool parseColor(const STRING& text, Color& out)
{
    const char* s = text.getText();
    const int length = text.getLength();
    if (s[0] == '#') {
        for (int i = 1; i < length; ++i) {
            if (!isHexDigit(s[i]))
                return false;
        }
        auto pair = [](char high, char low) { return static_cast<uint8_t>(hexDigitValue(high) * 16 + hexDigitValue(low)); };
        if (length == 7)
            out = {pair(s[1], s[2]), pair(s[3], s[4]), pair(s[5], s[6])};
        else if (length == 4)
            out = {pair(s[1], s[1]), pair(s[2], s[2]), pair(s[3], s[3])};
        else
            return false;
        return true;
    }
    if (text.beginsWith("rgb")) {
        STRING rest = text.subString(3, length - 3);
        rest.stripBlanks();
        if (rest.getLength() < 2 || !rest.beginsWith("(") || !rest.endsWith(")"))
            return false;
        ArrayOfStrings parts;
        parts.createElements(rest.subString(1, rest.getLength() - 2), ",", true);
        if (parts.size() != 3)
            return false;
        out = {readColorComponent(parts[0]), readColorComponent(parts[1]), readColorComponent(parts[2])};
        return true;
    }
    for (const NamedColor& named : colorNames) {
        if (text == named.name) {
            out = named.color;
            return true;
        }
    }
    return false;
}

} // namespace qor::css
