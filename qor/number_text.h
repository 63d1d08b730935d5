#pragma once
// Reading integers out of NUL-terminated 8-bit texts and writing numbers as texts.
// No locale anywhere: ASCII digits, '-' as the sign, '.' as the decimal point.
//
// Reading comes in two forms. The strict one (textToNumber, parseInteger) takes a whole
// text that must be a number of the target type and throws BadNumericFormatError,
// IntegerOverflowError or IntegerUnderflowError, named by the whole input, otherwise.
// The lenient one (scanNumber, scanInteger) reads as far as the text looks like a
// number, wraps around in the target type and never throws; the end position tells
// the caller how much was used.

#include <cstdint>
#include <limits>
#include <type_traits>

#include "qor/exceptions.h"
#include "qor/string.h"

namespace qor {

namespace detail {

// Value of a digit character: '0'-'9' are 0-9, ASCII letters 10-35 in either case;
// anything else is larger than every base.
constexpr unsigned digitValue(char c)
{
    unsigned u = static_cast<unsigned char>(c);
    if (u >= '0' && u <= '9')
        return u - '0';
    if (u >= 'a' && u <= 'z')
        return u - 'a' + 10;
    if (u >= 'A' && u <= 'Z')
        return u - 'A' + 10;
    return std::numeric_limits<unsigned>::max();
}

template <class T>
constexpr void checkIntegerTarget()
{
    static_assert(std::is_integral_v<T> && !std::is_same_v<T, bool>, "an integer target type is needed");
    static_assert(sizeof(T) <= sizeof(uint64_t), "at most 64 bits");
}

// Characters produced by the digit writers, least significant first.
struct DigitBuffer {
    char chars[512];   // a double's integer part with group characters fits
    int count = 0;
};
void produceDigits(uint64_t value, char groupChar, DigitBuffer& out);
void produceDigits(double value, char groupChar, DigitBuffer& out);
// Fill, sign and digits (most significant first) as one STRING. A negative number is
// padded between sign and digits when fill is '0' or NUL, in front of the sign otherwise.
STRING assembleNumber(const DigitBuffer& digits, bool negative, int width, char fill);

} // namespace detail

// Value of a hexadecimal digit in either case; -1 for any other character.
constexpr int hexDigitValue(char c)
{
    const unsigned value = detail::digitValue(c);
    return value < 16 ? static_cast<int>(value) : -1;
}

// ---- Strict reading -------------------------------------------------------------------

// The whole text is the number: an optional '+' or '-' (refused for an unsigned T),
// then digits of the base up to the NUL. No blanks anywhere. A text without digits
// ("", "+", "-") gives 0. A null text is refused, named "(null)".
template <class T>
T parseInteger(const char* text, unsigned base)
{
    detail::checkIntegerTarget<T>();
    using U = std::make_unsigned_t<T>;
    if (!text)
        throw BadNumericFormatError(text);

    const char* p = text;
    bool negative = false;
    if (*p == '+') {
        ++p;
    } else if (*p == '-') {
        if constexpr (std::is_unsigned_v<T>)
            throw BadNumericFormatError(text);
        negative = true;
        ++p;
    }

    // The magnitude may reach |min| of a signed T; anything beyond the limit only marks
    // the range error, which is reported after every character has passed the format test.
    const uint64_t limit = negative ? uint64_t{static_cast<U>(std::numeric_limits<T>::max())} + 1
                                    : uint64_t{static_cast<U>(std::numeric_limits<T>::max())};
    uint64_t magnitude = 0;
    bool outOfRange = false;
    for (; *p; ++p) {
        unsigned digit = detail::digitValue(*p);
        if (digit >= base)
            throw BadNumericFormatError(text);
        if (outOfRange)
            continue;
        if (magnitude > (limit - digit) / base)
            outOfRange = true;
        else
            magnitude = magnitude * base + digit;
    }
    if (outOfRange) {
        if (negative)
            throw IntegerUnderflowError(text);
        throw IntegerOverflowError(text);
    }
    U bits = static_cast<U>(magnitude);
    return static_cast<T>(negative ? static_cast<U>(U{0} - bits) : bits);
}

// Strict reading in the given base.
template <class T>
T textToNumber(const char* text, unsigned base)
{
    return parseInteger<T>(text, base);
}

// Strict reading in base 10 of a text that must not be null or empty.
template <class T>
T textToNumber(const char* text)
{
    if (!text || !*text)
        throw BadNumericFormatError(text);
    return parseInteger<T>(text, 10);
}

template <class T>
T textToNumber(const STRING& text)
{
    return textToNumber<T>(text.getText());
}

// ---- Lenient reading ------------------------------------------------------------------

// Reads an optional sign (signed T only) and the digits of the base that follow; the
// first other character ends the scan. Wraps modulo 2^bits of T. *end (when end is not
// null) receives the position of the first character not used; a null text gives 0
// and a null end position.
template <class T>
T scanInteger(const char* text, unsigned base, const char** end = nullptr)
{
    detail::checkIntegerTarget<T>();
    using U = std::make_unsigned_t<T>;
    // At least unsigned int, so that small types do not promote to a signed int.
    using Wide = std::common_type_t<U, unsigned>;
    U result = 0;
    const char* p = text;
    if (p && *p) {
        bool negative = false;
        if constexpr (std::is_signed_v<T>) {
            if (*p == '+') {
                ++p;
            } else if (*p == '-') {
                negative = true;
                ++p;
            }
        }
        for (unsigned digit; (digit = detail::digitValue(*p)) < base; ++p) {
            Wide shifted = Wide{result} * Wide{base};
            result = static_cast<U>(negative ? shifted - digit : shifted + digit);
        }
    }
    if (end)
        *end = p;
    return static_cast<T>(result);
}

template <class T>
T scanNumber(const char* text, unsigned base, const char** end = nullptr)
{
    return scanInteger<T>(text, base, end);
}

// ---- Formatting -----------------------------------------------------------------------

// A non-negative value in decimal: fill characters up to width (none when fill is NUL),
// then the digits with groupChar between groups of three (none when NUL). Group
// characters count towards the width; fill characters are never grouped.
template <class T>
STRING formatGroupedDigits(T value, int width, char fill, char groupChar)
{
    detail::DigitBuffer digits;
    if constexpr (std::is_floating_point_v<T>)
        detail::produceDigits(static_cast<double>(value), groupChar, digits);
    else
        detail::produceDigits(static_cast<uint64_t>(value), groupChar, digits);
    return detail::assembleNumber(digits, false, width, fill);
}

// Any integer, or a double's integer part, in decimal. The sign counts towards the
// width. A negative value with fill '0' puts the zeros after the sign ("-0042"); with
// another fill the fill goes in front ("  -42").
template <class T>
STRING formatNumber(T value, int width = 0, char fill = '0', char groupChar = 0)
{
    detail::DigitBuffer digits;
    bool negative = false;
    if constexpr (std::is_floating_point_v<T>) {
        double d = static_cast<double>(value);
        negative = d < 0;
        detail::produceDigits(negative ? -d : d, groupChar, digits);
    } else {
        detail::checkIntegerTarget<T>();
        uint64_t magnitude = static_cast<uint64_t>(value);
        if constexpr (std::is_signed_v<T>) {
            negative = value < 0;
            if (negative)
                magnitude = uint64_t{0} - magnitude;   // the most negative value in full
        }
        detail::produceDigits(magnitude, groupChar, digits);
    }
    return detail::assembleNumber(digits, negative, width, fill);
}

// A double in decimal, never with an exponent. precision 0: no fraction; n > 0: n
// fraction digits after rounding half away from zero; negative: as many digits as
// needed, up to fifteen after a non-zero integer part or fifteen significant ones
// below 1. A fraction that is zero is left out altogether. Blanks pad on the left up
// to width; groupChar groups the integer part.
STRING formatFloat(double value, unsigned width = 0, int precision = -1, char groupChar = 0);

// The fraction of |value| as "." and digits (see formatFloat); empty when it is zero.
// Does not round: formatFloat rounds before it calls this.
STRING formatFraction(double value, int precision);

// "true" or "false".
STRING formatBool(bool value);

// A duration as hours, ":", minutes, ":", seconds, each with at least two digits
// ("00:05:07"); the caller has cut each part to its byte.
void formatDuration(STRING& out, unsigned char hours, unsigned char minutes, unsigned char seconds);

} // namespace qor
