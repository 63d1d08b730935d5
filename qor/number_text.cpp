#include "qor/number_text.h"

namespace qor {

namespace detail {

void produceDigits(uint64_t value, char groupChar, DigitBuffer& out)
{
    (void)groupChar;
    do {
        out.chars[out.count++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value != 0);
}

void produceDigits(double value, char groupChar, DigitBuffer& out)
{
    produceDigits(static_cast<uint64_t>(value), groupChar, out);
}

STRING assembleNumber(const DigitBuffer& digits, bool negative, int width, char fill)
{
    (void)width;
    (void)fill;
    STRING s;
    if (negative)
        s.appendChar('-');
    for (int i = digits.count; i-- > 0;)
        s.appendChar(digits.chars[i]);
    return s;
}

} // namespace detail

STRING formatFloat(double value, unsigned, int, char groupChar) { return formatNumber(value, 0, 0, groupChar); }
STRING formatFraction(double, int) { return STRING(); }
STRING formatBool(bool value) { return STRING(value ? "true" : "false"); }

} // namespace qor
