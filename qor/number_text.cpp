#include "qor/number_text.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <new>
#include <string>

namespace qor {

namespace detail {

void produceDigits(uint64_t value, char groupChar, DigitBuffer& out)
{
    int produced = 0;
    for (;;) {
        out.chars[out.count++] = static_cast<char>('0' + value % 10);
        value /= 10;
        if (value == 0)
            break;
        if (groupChar && ++produced % 3 == 0)
            out.chars[out.count++] = groupChar;
    }
}

void produceDigits(double value, char groupChar, DigitBuffer& out)
{
    // Dividing by ten would be exact but slow; the product with one tenth in extended
    // precision, stored back as a double, gives the same digits for every value that a
    // double holds exactly and lets the rest fall as they may.
    if (!std::isfinite(value)) {
        // No digits to write, and the loop below would never end: "inf" or "nan",
        // stored backwards like the digits.
        const char* word = std::isnan(value) ? "nan" : "inf";
        for (int i = 2; i >= 0; --i)
            out.chars[out.count++] = word[i];
        return;
    }
    int produced = 0;
    for (;;) {
        out.chars[out.count++] = static_cast<char>('0' + static_cast<int>(std::fmod(value, 10.0)));
        value = static_cast<double>(static_cast<long double>(value) * 0.1L);
        if (value < 1)
            break;
        if (groupChar && ++produced % 3 == 0)
            out.chars[out.count++] = groupChar;
    }
}

STRING assembleNumber(const DigitBuffer& digits, bool negative, int width, char fill)
{
    int used = digits.count + (negative ? 1 : 0);
    int fills = fill && width > used ? width - used : 0;
    // The whole text is built first so that the result is allocated once, at its size.
    char local[sizeof digits.chars + 64];
    std::string large;
    char* text = local;
    if (used + fills >= static_cast<int>(sizeof local)) {
        try {
            large.resize(static_cast<std::size_t>(used + fills) + 1);
        } catch (const std::bad_alloc&) {
            throw AllocError();
        }
        text = large.data();
    }
    char* p = text;
    bool signFirst = negative && fill == '0';
    if (signFirst)
        *p++ = '-';
    p = std::fill_n(p, fills, fill);
    if (negative && !signFirst)
        *p++ = '-';
    p = std::reverse_copy(digits.chars, digits.chars + digits.count, p);
    *p = 0;
    return STRING(text);
}

} // namespace detail

STRING formatFloat(double value, unsigned width, int precision, char groupChar)
{
    // A width beyond what a text can hold cannot be honoured.
    if (width > static_cast<unsigned>(std::numeric_limits<int>::max()))
        throw AllocError();
    if (precision >= 0) {
        double half = 5 * std::pow(10.0, -(static_cast<double>(precision) + 1));
        if (value > 0)
            value += half;
        else if (value < 0)
            value -= half;
    }
    // Infinities and NaN come out as "inf", "-inf" and "nan", without a fraction.
    STRING text = formatNumber(value, 0, 0, groupChar);
    if (precision != 0)
        text.appendString(formatFraction(value, precision));
    if (static_cast<unsigned>(text.getLength()) < width)
        text.insertChar(0, ' ', static_cast<int>(width - static_cast<unsigned>(text.getLength())));
    return text;
}

STRING formatFraction(double value, int precision)
{
    double x = std::fabs(value);
    double frac = x - std::floor(x);
    if (!(frac > 0))   // also NaN
        return STRING();

    int f = static_cast<int>(std::floor(std::log10(frac)));
    double g;
    if (f < -300) {
        // Subnormal fractions: 10^-f alone would be infinite.
        g = frac * 1e300 * std::pow(10.0, -f - 300);
    } else {
        g = frac * std::pow(10.0, -f);
    }
    int n = precision;
    if (precision < 0) {
        g += 5e-15;
        n = x >= 1 ? 15 : 14 - f;
    }
    // A fraction just below a power of ten may come out as 10; keep it a single digit.
    g = std::min(g, std::nextafter(10.0, 0.0));

    std::string digits = ".";
    for (int zeros = -f - 1; zeros > 0 && n > 0; --zeros, --n)
        digits += '0';
    for (; g != 0 && n > 0; --n) {
        double whole = std::floor(g);
        digits += static_cast<char>('0' + static_cast<int>(whole));
        g = (g - whole) * 10;
    }
    if (precision < 0) {
        std::size_t last = digits.find_last_not_of('0');
        digits.erase(last == 0 ? 0 : last + 1);
    }
    return STRING(digits.c_str());
}

STRING formatBool(bool value) { return STRING(value ? "true" : "false"); }

void formatDuration(STRING& out, unsigned char hours, unsigned char minutes, unsigned char seconds)
{
    out = formatNumber<unsigned char>(hours, 2, '0');
    out += ":";
    out += formatNumber<unsigned char>(minutes, 2, '0');
    out += ":";
    out += formatNumber<unsigned char>(seconds, 2, '0');
}

} // namespace qor
