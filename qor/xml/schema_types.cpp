/*
 * Decides whether a text is a value of one of XML Schema's built-in simple types, and brings white
 * space into the form a type expects. Date and time readers share a position: one part reads from
 * where the part before it stopped, and the caller accepts the value when the end is reached. The
 * integer types share one reader and a table of bounds. Callers normalize white space first,
 * because the readers take no blanks. No state is kept between calls.
 */
#include "qor/xml/schema_types.h"

#include <algorithm>
#include <array>
#include <cstdint>

namespace qor::xml {

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
// Bytes above ASCII are taken as letters: the names of other scripts.
bool isHigh(char c) { return static_cast<unsigned char>(c) >= 0x80; }
bool isNameStart(char c) { return isLetter(c) || c == '_' || isHigh(c); }
bool isNameChar(char c) { return isNameStart(c) || isDigit(c) || c == '.' || c == '-'; }

// A colon is in neither character set, so a prefixed name such as a:b fails here. The emptiness
// test must stay first, because value[0] is read right after it.
bool isNCName(std::string_view value)
{
    return !value.empty() && isNameStart(value[0]) && std::all_of(value.begin(), value.end(), isNameChar);
}

// Reads exactly count digits at pos as a number; -1 when they are not there.
int digits(std::string_view value, std::size_t& pos, std::size_t count)
{
    if (pos + count > value.size())
        return -1;
    int number = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const char c = value[pos + i];
        if (!isDigit(c))
            return -1;
        number = number * 10 + (c - '0');
    }
    // The position moves only once the whole field has been read, so after -1 it still stands at
    // the start of that field.
    pos += count;
    return number;
}

bool expect(std::string_view value, std::size_t& pos, char c)
{
    // Moves on only when the character is there, which lets callers chain the parts of a format
    // with && and stop at the first that is missing.
    if (pos >= value.size() || value[pos] != c)
        return false;
    ++pos;
    return true;
}

// An optional time zone: Z, or +hh:mm / -hh:mm up to 14:00; then the end of the value.
bool timeZoneEnds(std::string_view value, std::size_t pos)
{
    // Nothing left means no zone was written, which is as valid as a zone.
    if (pos == value.size())
        return true;
    if (value[pos] == 'Z')
        return pos + 1 == value.size();
    if (value[pos] != '+' && value[pos] != '-')
        return false;
    ++pos;
    const int hours = digits(value, pos, 2);
    if (hours < 0 || !expect(value, pos, ':'))
        return false;
    const int minutes = digits(value, pos, 2);
    // The -1 that digits returns needs its own test for the minutes, since it would pass the upper
    // limit. +14:00 is accepted, +14:01 and +15:00 are not.
    return minutes >= 0 && pos == value.size() && minutes <= 59 && (hours < 14 || (hours == 14 && minutes == 0));
}

bool isLeapYear(long year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

// [-]YYYY-MM-DD with a real day of that month; a year of more than four digits does not
// begin with 0.
bool readDate(std::string_view value, std::size_t& pos)
{
    if (pos < value.size() && value[pos] == '-')
        ++pos;
    const std::size_t yearStart = pos;
    long year = 0;
    // At most 12 digits are taken, which a 64-bit long holds. A thirteenth digit is left standing
    // where the hyphen is expected, so such a value is refused instead of overflowing.
    while (pos < value.size() && isDigit(value[pos]) && pos - yearStart < 12)
        year = year * 10 + (value[pos++] - '0');
    const std::size_t yearDigits = pos - yearStart;
    // 2024 and 12024 pass, 999 and 02024 do not.
    if (yearDigits < 4 || (yearDigits > 4 && value[yearStart] == '0'))
        return false;
    if (!expect(value, pos, '-'))
        return false;
    const int month = digits(value, pos, 2);
    // The lower limit also catches the -1 of a missing field, and the range must hold before the
    // month is used as an index below.
    if (month < 1 || month > 12 || !expect(value, pos, '-'))
        return false;
    const int day = digits(value, pos, 2);
    static constexpr std::array<int, 12> monthDays{31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // 2024-02-29 passes since 2024 divides by 4; 1900-02-29 fails since 1900 divides by 100 but
    // not by 400.
    const int last = month == 2 && isLeapYear(year) ? 29 : monthDays[static_cast<std::size_t>(month - 1)];
    return day >= 1 && day <= last;
}

// hh:mm:ss with optional fractions; 24:00:00 stands for the end of the day.
bool readTime(std::string_view value, std::size_t& pos)
{
    const int hours = digits(value, pos, 2);
    if (hours < 0 || !expect(value, pos, ':'))
        return false;
    const int minutes = digits(value, pos, 2);
    if (minutes < 0 || !expect(value, pos, ':'))
        return false;
    const int seconds = digits(value, pos, 2);
    if (seconds < 0)
        return false;
    bool fractionZero = true;
    if (pos < value.size() && value[pos] == '.') {
        ++pos;
        const std::size_t start = pos;
        while (pos < value.size() && isDigit(value[pos]))
            fractionZero = fractionZero && value[pos++] == '0';
        if (pos == start)
            return false;
    }
    if (hours == 24)
        return minutes == 0 && seconds == 0 && fractionZero;
    // A minute or second of 60 is refused, so a leap second such as 23:59:60 is no value here.
    return hours < 24 && minutes < 60 && seconds < 60;
}

bool isDate(std::string_view value)
{
    std::size_t pos = 0;
    return readDate(value, pos) && timeZoneEnds(value, pos);
}

bool isTime(std::string_view value)
{
    std::size_t pos = 0;
    return readTime(value, pos) && timeZoneEnds(value, pos);
}

bool isDateTime(std::string_view value)
{
    std::size_t pos = 0;
    // The zone is looked for once, after the time: 2024-05-01T10:00:00Z passes, while a zone after
    // the date fails at the T.
    return readDate(value, pos) && expect(value, pos, 'T') && readTime(value, pos) && timeZoneEnds(value, pos);
}

// [+-]digits[.digits], at least one digit; with exponent, also e[+-]digits.
bool isDecimalNumber(std::string_view value, bool exponent)
{
    std::size_t pos = 0;
    if (pos < value.size() && (value[pos] == '+' || value[pos] == '-'))
        ++pos;
    // Digits on both sides of the point share one count, so "5." and ".5" pass while "." and "+"
    // do not.
    std::size_t count = 0;
    while (pos < value.size() && isDigit(value[pos]))
        ++pos, ++count;
    if (pos < value.size() && value[pos] == '.') {
        ++pos;
        while (pos < value.size() && isDigit(value[pos]))
            ++pos, ++count;
    }
    if (count == 0)
        return false;
    if (exponent && pos < value.size() && (value[pos] == 'e' || value[pos] == 'E')) {
        ++pos;
        if (pos < value.size() && (value[pos] == '+' || value[pos] == '-'))
            ++pos;
        const std::size_t start = pos;
        while (pos < value.size() && isDigit(value[pos]))
            ++pos;
        if (pos == start)
            return false;
    }
    // Anything unread refuses the value. Without exponent the e is left over, so 1e5 is a double
    // but no decimal.
    return pos == value.size();
}

bool isFloatingPoint(std::string_view value)
{
    // The special words count only in this exact case; "inf" goes on to the number reader and
    // fails there.
    return value == "INF" || value == "+INF" || value == "-INF" || value == "NaN" || isDecimalNumber(value, true);
}

// The integer types with their bounds; hasMin or hasMax false for an open end.
struct IntegerType {
    std::string_view name;
    bool hasMin;
    __int128 min;
    bool hasMax;
    __int128 max;
};

// The limits are held in 128 bits so that signed and unsigned 64-bit ranges can be compared in one
// type.
constexpr __int128 int64Max = INT64_MAX;
constexpr __int128 uint64Max = UINT64_MAX;
// A bound whose flag is false is ignored, so the 0 beside it is only a filler.
constexpr std::array<IntegerType, 13> integerTypes{{
    {"integer", false, 0, false, 0},
    {"nonPositiveInteger", false, 0, true, 0},
    {"negativeInteger", false, 0, true, -1},
    {"long", true, -int64Max - 1, true, int64Max},
    {"int", true, INT32_MIN, true, INT32_MAX},
    {"short", true, INT16_MIN, true, INT16_MAX},
    {"byte", true, INT8_MIN, true, INT8_MAX},
    {"nonNegativeInteger", true, 0, false, 0},
    {"unsignedLong", true, 0, true, uint64Max},
    {"unsignedInt", true, 0, true, UINT32_MAX},
    {"unsignedShort", true, 0, true, UINT16_MAX},
    {"unsignedByte", true, 0, true, UINT8_MAX},
    {"positiveInteger", true, 1, false, 0},
}};

// Null also serves as the answer that the name is no integer type; isBuiltInValue and
// isNumericType rely on that.
const IntegerType* integerType(std::string_view name)
{
    for (const IntegerType& type : integerTypes)
        if (type.name == name)
            return &type;
    return nullptr;
}

bool isIntegerOf(const IntegerType& type, std::string_view value)
{
    std::size_t pos = 0;
    bool negative = false;
    if (pos < value.size() && (value[pos] == '+' || value[pos] == '-'))
        negative = value[pos++] == '-';
    // A sign with no digit after it is no number.
    if (pos == value.size())
        return false;
    // Beyond 30 digits every bound is passed: the magnitude stays at 10^30.
    constexpr __int128 ceiling = static_cast<__int128>(1000000000000000LL) * 1000000000000000LL;
    __int128 magnitude = 0;
    for (; pos < value.size(); ++pos) {
        if (!isDigit(value[pos]))
            return false;
        // Further digits no longer change the magnitude but are still checked, so a letter after
        // 40 digits is found. The last step taken stays below 10^31, far inside 128 bits.
        if (magnitude < ceiling)
            magnitude = magnitude * 10 + (value[pos] - '0');
    }
    // For byte, -129 lies below the minimum of -128 and is refused. -0 becomes 0 and therefore
    // passes as a nonNegativeInteger.
    const __int128 number = negative ? -magnitude : magnitude;
    return (!type.hasMin || number >= type.min) && (!type.hasMax || number <= type.max);
}

// Being listed does not mean being checked: duration and hexBinary are known names that take every
// value. The size must match the list, since a spare entry would be an empty name and make
// isBuiltInType accept one.
constexpr std::array<std::string_view, 47> builtInTypes{
    "anyType", "anySimpleType", "string", "normalizedString", "token", "language", "Name", "NCName",
    "NMTOKEN", "NMTOKENS", "ID", "IDREF", "IDREFS", "ENTITY", "ENTITIES", "QName", "NOTATION", "anyURI",
    "boolean", "decimal", "float", "double", "duration", "dateTime", "time", "date", "gYearMonth", "gYear",
    "gMonthDay", "gDay", "gMonth", "hexBinary", "base64Binary", "integer", "nonPositiveInteger",
    "negativeInteger", "long", "int", "short", "byte", "nonNegativeInteger", "unsignedLong", "unsignedInt",
    "unsignedShort", "unsignedByte", "positiveInteger", "anyAtomicType"};

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

} // namespace

WhiteSpace whiteSpaceOf(std::string_view builtIn)
{
    if (builtIn == "string" || builtIn == "anyType" || builtIn == "anySimpleType")
        return WhiteSpace::preserve;
    // Unknown names collapse too, and so would an empty one; a caller without a built-in type has
    // to ask for anySimpleType to keep the text as it is.
    return builtIn == "normalizedString" ? WhiteSpace::replace : WhiteSpace::collapse;
}

std::string normalizeWhiteSpace(std::string_view value, WhiteSpace mode)
{
    if (mode == WhiteSpace::preserve)
        return std::string(value);
    std::string out;
    out.reserve(value.size());
    // Collapsing "  a \t b " drops the leading blanks because out is still empty, adds one blank
    // after a, skips the rest of that run, and ends as "a b " before the last blank goes.
    // Replacing keeps the length: each blank gives one.
    for (const char c : value) {
        if (!isBlank(c))
            out += c;
        else if (mode == WhiteSpace::replace)
            out += ' ';
        else if (!out.empty() && out.back() != ' ')
            out += ' ';
    }
    // Runs were joined above, so at most one blank can stand at the end.
    if (mode == WhiteSpace::collapse && !out.empty() && out.back() == ' ')
        out.pop_back();
    return out;
}

bool isBuiltInType(std::string_view builtIn)
{
    return std::find(builtInTypes.begin(), builtInTypes.end(), builtIn) != builtInTypes.end();
}

bool isBuiltInValue(std::string_view builtIn, std::string_view value)
{
    if (const IntegerType* type = integerType(builtIn))
        return isIntegerOf(*type, value);
    if (builtIn == "boolean")
        return value == "true" || value == "false" || value == "1" || value == "0";
    if (builtIn == "decimal")
        return isDecimalNumber(value, false);
    if (builtIn == "double" || builtIn == "float")
        return isFloatingPoint(value);
    if (builtIn == "date")
        return isDate(value);
    if (builtIn == "time")
        return isTime(value);
    if (builtIn == "dateTime")
        return isDateTime(value);
    // Unlike a name, an NMTOKEN may begin with a digit, a hyphen or a colon.
    if (builtIn == "NMTOKEN")
        return !value.empty() && std::all_of(value.begin(), value.end(), [](char c) { return isNameChar(c) || c == ':'; });
    if (builtIn == "ID" || builtIn == "IDREF")
        return isNCName(value);
    if (builtIn == "QName") {
        // The split is at the first colon, so a:b:c fails because its rest still holds one, and :a
        // fails on the empty prefix. Only the spelling is judged, not whether the prefix is bound.
        const std::size_t colon = value.find(':');
        return colon == std::string_view::npos ? isNCName(value)
                                               : isNCName(value.substr(0, colon)) && isNCName(value.substr(colon + 1));
    }
    // string, normalizedString, token and anyURI take every value once their white
    // space is normalized (an anyURI's odd characters are escaped, not refused).
    return true;
}

bool isNumericType(std::string_view builtIn)
{
    return integerType(builtIn) || builtIn == "decimal" || builtIn == "double" || builtIn == "float";
}

} // namespace qor::xml
