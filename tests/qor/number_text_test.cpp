/*
 * Checks the conversion of numbers to and from text against tables of cases. Strict reading with
 * textToNumber accepts the whole text or throws, while lenient reading with scanNumber stops at
 * the first unusable character, reports where, and wraps around on overflow. Each reader has a
 * template that runs one row for a chosen target type, so a table probes the limits of that type.
 * The formatting tests mostly call the formatter while their table is built and hand the table to
 * checkFormats, which compares the text and the stored length.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

#include "qor/number_text.h"
#include "tests/qor/support.h"

namespace {

using qor::STRING;
using qor_test::outcome;

// ---- Strict reading ---------------------------------------------------------------------

enum class Outcome { value, format, overflow, underflow };

struct StrictCase {
    const char* text;
    unsigned base;
    Outcome outcome;
    int64_t value;          // when outcome is value
    const char* message;    // when an error is expected; nullptr: not checked
};

// The class of each expected outcome, as qor_test::outcome names it.
const char* className(Outcome outcome)
{
    switch (outcome) {
    case Outcome::format:
        return "BadNumericFormatError";
    case Outcome::overflow:
        return "IntegerOverflowError";
    case Outcome::underflow:
        return "IntegerUnderflowError";
    default:
        return "ok";
    }
}

// Reads text strictly into T and compares with the expected outcome: the class, and
// the message where the case gives one.
template <class T>
void checkStrict(const StrictCase& c)
{
    SCOPED_TRACE(std::string("text \"") + (c.text ? c.text : "<null>") + "\" base " + std::to_string(c.base));
    T value{};
    const std::string got = outcome([&] { value = qor::textToNumber<T>(c.text, c.base); });
    // Splits "Class: message" at the first colon and blank. For "ok" the position is npos, and
    // substr then gives the whole text.
    const std::size_t colon = got.find(": ");
    EXPECT_EQ(got.substr(0, colon), className(c.outcome));
    if (c.outcome == Outcome::value) {
        EXPECT_EQ(static_cast<int64_t>(value), c.value);
    }
    if (c.message) {
        // The test for npos is needed because npos + 2 wraps around to 1 and would give the rest
        // of "ok" as a message.
        EXPECT_EQ(colon == std::string::npos ? std::string() : got.substr(colon + 2), c.message);
    }
}

TEST(TextToNumber, Signed32)
{
    // With a base given, an empty text or a lone sign reads as 0. The limits are not symmetric:
    // -2147483648 fits and 2147483648 does not. 184467440737095516160000 is 10000 times 2^64, so a
    // sum that merely wrapped at 64 bits would end as 0 and pass the range test. In base 36 zz is
    // 35 * 36 + 35 = 1295.
    const StrictCase cases[] = {
        {"", 10, Outcome::value, 0, nullptr},
        {"+", 10, Outcome::value, 0, nullptr},
        {"-", 10, Outcome::value, 0, nullptr},
        {"-0", 10, Outcome::value, 0, nullptr},
        {"+17", 10, Outcome::value, 17, nullptr},
        {"0042", 10, Outcome::value, 42, nullptr},
        {" 12", 10, Outcome::format, 0, "Bad Numeric Format: 12"},
        {"12 ", 10, Outcome::format, 0, "Bad Numeric Format: 12"},
        {"1_000", 10, Outcome::format, 0, "Bad Numeric Format: 1_000"},
        {"+-1", 10, Outcome::format, 0, nullptr},
        {"1.5", 10, Outcome::format, 0, nullptr},
        {"2147483647", 10, Outcome::value, 2147483647, nullptr},
        {"2147483648", 10, Outcome::overflow, 0, "Integer Overflow: 2147483648"},
        {"-2147483648", 10, Outcome::value, -2147483648LL, nullptr},
        {"-2147483649", 10, Outcome::underflow, 0, "Integer Underflow: -2147483649"},
        {"99999999999", 10, Outcome::overflow, 0, "Integer Overflow: 99999999999"},
        // Far beyond 64 bits: the range test still sees a value that is too large.
        {"184467440737095516160000", 10, Outcome::overflow, 0, nullptr},
        {"-184467440737095516160000", 10, Outcome::underflow, 0, nullptr},
        // Every character is checked before the range is.
        {"99999999999x", 10, Outcome::format, 0, nullptr},
        {"7fffffff", 16, Outcome::value, 0x7fffffff, nullptr},
        {"-80000000", 16, Outcome::value, -2147483648LL, nullptr},
        {"80000000", 16, Outcome::overflow, 0, nullptr},
        {"zz", 36, Outcome::value, 1295, nullptr},
        {"ZZ", 36, Outcome::value, 1295, nullptr},
        {"101", 2, Outcome::value, 5, nullptr},
        {"102", 2, Outcome::format, 0, nullptr},
        {"\xE9", 36, Outcome::format, 0, nullptr},   // accented letters are no digits
        {nullptr, 10, Outcome::format, 0, "Bad Numeric Format: (null)"},
    };
    for (const StrictCase& c : cases)
        checkStrict<int32_t>(c);
}

TEST(TextToNumber, Unsigned32)
{
    // For an unsigned target the minus sign is a bad character, even in -0, so negative input is a
    // format error and not an underflow. A plus sign is still taken.
    const StrictCase cases[] = {
        {"4294967295", 10, Outcome::value, 4294967295LL, nullptr},
        {"4294967296", 10, Outcome::overflow, 0, "Integer Overflow: 4294967296"},
        {"-1", 10, Outcome::format, 0, "Bad Numeric Format: -1"},
        {"-", 10, Outcome::format, 0, nullptr},
        {"-0", 10, Outcome::format, 0, nullptr},
        {"+", 10, Outcome::value, 0, nullptr},
        {"ffffffff", 16, Outcome::value, 4294967295LL, nullptr},
    };
    for (const StrictCase& c : cases)
        checkStrict<uint32_t>(c);
}

TEST(TextToNumber, NarrowAndWideTargets)
{
    // A byte ends at 255: 100 in base 16 is 256 and overflows. The prefix in 0x1F is not skipped,
    // since x is no hex digit.
    const StrictCase bytes[] = {
        {"ff", 16, Outcome::value, 255, nullptr},
        {"FF", 16, Outcome::value, 255, nullptr},
        {"fF", 16, Outcome::value, 255, nullptr},
        {"g0", 16, Outcome::format, 0, "Bad Numeric Format: g0"},
        {"0x1F", 16, Outcome::format, 0, "Bad Numeric Format: 0x1F"},
        {"255", 10, Outcome::value, 255, nullptr},
        {"256", 10, Outcome::overflow, 0, "Integer Overflow: 256"},
        {"100", 16, Outcome::overflow, 0, nullptr},
    };
    for (const StrictCase& c : bytes)
        checkStrict<uint8_t>(c);

    const StrictCase ports[] = {
        {"65535", 10, Outcome::value, 65535, nullptr},
        {"65536", 10, Outcome::overflow, 0, nullptr},
        {"-80", 10, Outcome::format, 0, nullptr},
    };
    for (const StrictCase& c : ports)
        checkStrict<uint16_t>(c);

    const StrictCase wide[] = {
        {"9223372036854775807", 10, Outcome::value, std::numeric_limits<int64_t>::max(), nullptr},
        {"9223372036854775808", 10, Outcome::overflow, 0, nullptr},
        {"-9223372036854775808", 10, Outcome::value, std::numeric_limits<int64_t>::min(), nullptr},
        {"-9223372036854775809", 10, Outcome::underflow, 0, nullptr},
    };
    for (const StrictCase& c : wide)
        checkStrict<int64_t>(c);

    // Stands apart from the tables because 2^64 - 1 does not fit their int64_t column. One more is
    // 2^64, which 64-bit arithmetic would turn into 0.
    EXPECT_EQ(qor::textToNumber<uint64_t>("18446744073709551615", 10), std::numeric_limits<uint64_t>::max());
    EXPECT_THROW(qor::textToNumber<uint64_t>("18446744073709551616", 10), qor::IntegerOverflowError);
}

TEST(TextToNumber, BaseTenFormRefusesNullAndEmptyTexts)
{
    struct Case {
        const char* text;
        const char* message;
    };
    // The form without a base refuses an empty text, which the form with a base reads as 0; a lone
    // minus sign gives 0 in both. A row without a message is one that is accepted.
    const Case refused[] = {
        {nullptr, "Bad Numeric Format: (null)"},
        {"", "Bad Numeric Format: (empty)"},
        {"-", nullptr},   // no longer empty: goes on to the digits and gives 0
    };
    for (const Case& c : refused) {
        SCOPED_TRACE(c.text ? c.text : "<null>");
        if (!c.message) {
            EXPECT_EQ(qor::textToNumber<int32_t>(c.text), 0);
            continue;
        }
        EXPECT_EQ(outcome([&] { qor::textToNumber<int32_t>(c.text); }), std::string("BadNumericFormatError: ") + c.message);
    }
    EXPECT_EQ(qor::textToNumber<int32_t>(STRING("-125")), -125);
    EXPECT_EQ(qor::textToNumber<uint16_t>("8080"), 8080);
    EXPECT_THROW(qor::textToNumber<int32_t>(STRING()), qor::BadNumericFormatError);
    EXPECT_THROW(qor::textToNumber<int32_t>("ff"), qor::BadNumericFormatError);   // base 10 only
}

// ---- Lenient reading --------------------------------------------------------------------

struct ScanCase {
    const char* text;
    unsigned base;
    int64_t value;
    int end;   // offset of the end position; -1 for a null end
};

template <class T>
void checkScan(const ScanCase& c)
{
    SCOPED_TRACE(std::string("text \"") + (c.text ? c.text : "<null>") + "\"");
    // Neither null nor inside the text, so the check passes only if scanNumber sets the end
    // itself, also for a null text, where it sets null.
    const char* end = "untouched";
    T value = qor::scanNumber<T>(c.text, c.base, &end);
    EXPECT_EQ(static_cast<int64_t>(value), c.value);
    if (c.end < 0) {
        EXPECT_EQ(end, nullptr);
    } else {
        EXPECT_EQ(end, c.text + c.end);
    }
    // Without an end out-parameter the value is the same.
    EXPECT_EQ(qor::scanInteger<T>(c.text, c.base), value);
}

TEST(ScanNumber, Signed32)
{
    // Nothing is skipped in front, so a leading blank gives 0 with the end at the start. A lone
    // minus sign also gives 0 but counts as read, so the end is 1. The digits are still consumed
    // when the value wraps: 4294967297 is 2^32 + 1 and leaves 1.
    const ScanCase cases[] = {
        {"12px", 10, 12, 2},
        {"-7)", 10, -7, 2},
        {"+7", 10, 7, 2},
        {"abc", 10, 0, 0},
        {"abc", 16, 0xabc, 3},
        {"", 10, 0, 0},
        {nullptr, 10, 0, -1},
        {"-", 10, 0, 1},
        {" 5", 10, 0, 0},
        {"255,0,0", 10, 255, 3},
        // Wraps around instead of failing.
        {"2147483648", 10, std::numeric_limits<int32_t>::min(), 10},
        {"4294967297", 10, 1, 10},
        {"-2147483649", 10, std::numeric_limits<int32_t>::max(), 11},
    };
    for (const ScanCase& c : cases)
        checkScan<int32_t>(c);
}

TEST(ScanNumber, NarrowTargets)
{
    // An unsigned target takes no sign at all here, not even the plus that strict reading accepts,
    // and reading ends at offset 0. 70000 wraps to 70000 - 65536 = 4464 with all five digits read.
    const ScanCase ports[] = {
        {"-5", 10, 0, 0},
        {"+5", 10, 0, 0},
        {"8080/index", 10, 8080, 4},
        {"70000", 10, 4464, 5},
        {"65535", 10, 65535, 5},
        {"ffff", 16, 65535, 4},
    };
    for (const ScanCase& c : ports)
        checkScan<uint16_t>(c);

    // Values wrap modulo 256 into -128 to 127: 233 and hex e9 both give 233 - 256 = -23, and -129
    // gives -129 + 256 = 127.
    const ScanCase references[] = {
        {"233", 10, -23, 3},
        {"127;", 10, 127, 3},
        {"128", 10, -128, 3},
        {"-128", 10, -128, 4},
        {"-129", 10, 127, 4},
        {"e9;", 16, -23, 2},
    };
    for (const ScanCase& c : references)
        checkScan<int8_t>(c);
}

// ---- Integer formatting -----------------------------------------------------------------

struct FormatCase {
    STRING actual;
    const char* expected;
};

void checkFormats(const FormatCase* cases, std::size_t count)
{
    for (std::size_t i = 0; i < count; ++i) {
        SCOPED_TRACE("case " + std::to_string(i) + ", expected \"" + cases[i].expected + "\"");
        EXPECT_STREQ(cases[i].actual.getText(), cases[i].expected);
        // The text comparison stops at the first null byte, so the stored length is compared too;
        // a wrong count or bytes after the end would otherwise go unnoticed.
        EXPECT_EQ(cases[i].actual.getLength(), static_cast<int>(std::char_traits<char>::length(cases[i].expected)));
    }
}

TEST(FormatNumber, PlainDigitsOfEveryWidth)
{
    // The arguments are value, width, fill and group separator. The minimum of a signed type has
    // no positive counterpart in it, so its digits cannot come from simply negating the value. A
    // uint8_t must print as a number, not as a character.
    const FormatCase cases[] = {
        {qor::formatNumber(0, 0, '0', 0), "0"},
        {qor::formatNumber(42, 0, '0', 0), "42"},
        {qor::formatNumber(-42, 0, '0', 0), "-42"},
        {qor::formatNumber(uint32_t{4294967295u}, 0, '0', 0), "4294967295"},
        {qor::formatNumber(std::numeric_limits<int32_t>::min(), 0, '0', 0), "-2147483648"},
        {qor::formatNumber(std::numeric_limits<int64_t>::min(), 0, '0', 0), "-9223372036854775808"},
        {qor::formatNumber(std::numeric_limits<int64_t>::max(), 0, '0', 0), "9223372036854775807"},
        {qor::formatNumber(std::numeric_limits<int16_t>::min(), 0, '0', 0), "-32768"},
        {qor::formatNumber(uint16_t{65535}, 0, '0', 0), "65535"},
        {qor::formatNumber(uint8_t{255}, 0, '0', 0), "255"},
        {qor::formatNumber(int64_t{10000000000}), "10000000000"},
    };
    checkFormats(cases, std::size(cases));
}

TEST(FormatNumber, WidthAndFill)
{
    // Width is a minimum that includes the sign and does not cut digits. Zeros go between the sign
    // and the digits, so -42 in 5 gives -0042, while other fill characters go in front of the
    // sign, giving **-42. A null fill character turns padding off.
    const FormatCase cases[] = {
        {qor::formatNumber(uint8_t{7}, 2, '0', 0), "07"},
        {qor::formatNumber(uint16_t{987}, 4, '0', 0), "0987"},
        {qor::formatNumber(42, 5, '0', 0), "00042"},
        {qor::formatNumber(-42, 5, '0', 0), "-0042"},
        {qor::formatNumber(-42, 5, ' ', 0), "  -42"},
        {qor::formatNumber(-42, 5, '*', 0), "**-42"},
        {qor::formatNumber(42, 5, '\0', 0), "42"},
        {qor::formatNumber(-42, 5, '\0', 0), "-42"},
        {qor::formatNumber(123456, 3, '0', 0), "123456"},
        {qor::formatNumber(-42, 3, '0', 0), "-42"},
        {qor::formatNumber(int16_t{-5}, 4, ' ', 0), "  -5"},
        {qor::formatNumber(std::numeric_limits<int32_t>::min(), 12, '0', 0), "-02147483648"},
        {qor::formatNumber(7, 40, '0', 0), "0000000000000000000000000000000000000007"},
    };
    checkFormats(cases, std::size(cases));
}

TEST(FormatNumber, Grouping)
{
    // Separators count towards the width, and padding zeros are not grouped: 1234 becomes 1,234
    // with five characters, and a width of 8 puts three zeros in front, 0001,234.
    const FormatCase cases[] = {
        {qor::formatNumber(1234567, 0, '0', ','), "1,234,567"},
        {qor::formatNumber(123, 0, '0', ','), "123"},
        {qor::formatNumber(123456, 0, '0', ','), "123,456"},
        {qor::formatNumber(0, 0, '0', ','), "0"},
        {qor::formatNumber(1234, 6, ' ', '.'), " 1.234"},
        {qor::formatNumber(-1234, 7, '0', ','), "-01,234"},
        {qor::formatNumber(-1234, 7, ' ', ','), " -1,234"},
        {qor::formatNumber(std::numeric_limits<int64_t>::min(), 0, '0', '\''), "-9'223'372'036'854'775'808"},
        {qor::formatGroupedDigits(uint32_t{1234}, 8, '0', ','), "0001,234"},
        {qor::formatGroupedDigits(uint32_t{5}, 3, '\0', ','), "5"},
    };
    checkFormats(cases, std::size(cases));
}

TEST(FormatNumber, IntegerPartOfDoubles)
{
    // The fraction is cut off without rounding, and the sign stays even when only 0 is left, as in
    // -0. 9007199254740993 is 2^53 + 1, which a double cannot hold, so the literal is already
    // 9007199254740992 before it is formatted.
    const FormatCase cases[] = {
        {qor::formatNumber(0.0), "0"},
        {qor::formatNumber(0.75), "0"},
        {qor::formatNumber(-0.75), "-0"},
        {qor::formatNumber(1234567.9, 0, '0', ','), "1,234,567"},
        {qor::formatNumber(-42.5, 6, '0', 0), "-00042"},
        {qor::formatNumber(-42.5, 6, ' ', 0), "   -42"},
        {qor::formatNumber(9007199254740993.0), "9007199254740992"},
        {qor::formatGroupedDigits(1e6, 0, '0', ','), "1,000,000"},
    };
    checkFormats(cases, std::size(cases));
}

// ---- Floating-point formatting ----------------------------------------------------------

TEST(FormatFloat, FixedPrecision)
{
    // The arguments are value, width, precision and group separator. Halves round away from zero,
    // 2.5 to 3 and -2.5 to -3, not to the even neighbour. For 0.999 the rounding term 0.005 gives
    // 1.004, which still has a fraction and so prints 1.00; 99.995 becomes exactly 100 and loses
    // it. Zero prints as 0 whatever the precision.
    const FormatCase cases[] = {
        {qor::formatFloat(3.14159, 0, 2, 0), "3.14"},
        {qor::formatFloat(2.5, 0, 0, 0), "3"},
        {qor::formatFloat(-2.5, 0, 0, 0), "-3"},
        {qor::formatFloat(1.0, 0, 2, 0), "1.00"},
        {qor::formatFloat(100.0, 0, 2, 0), "100.00"},
        {qor::formatFloat(0.999, 0, 2, 0), "1.00"},
        // Rounding landed exactly on an integer: no fraction at all.
        {qor::formatFloat(99.995, 0, 2, 0), "100"},
        {qor::formatFloat(0.0, 0, 0, 0), "0"},
        {qor::formatFloat(0.0, 0, 3, 0), "0"},
        {qor::formatFloat(0.0, 0, -1, 0), "0"},
        {qor::formatFloat(0.05, 0, 1, 0), "0.1"},
        {qor::formatFloat(-0.5, 0, 1, 0), "-0.5"},
        {qor::formatFloat(-0.0001, 0, 2, 0), "-0.00"},
        {qor::formatFloat(1.5, 0, 3, 0), "1.500"},
        // The double of 2.675 lies just below it.
        {qor::formatFloat(2.675, 0, 2, 0), "2.67"},
        {qor::formatFloat(1e21, 0, 2, 0), "1000000000000000000000"},
        {qor::formatFloat(1.5e-7, 0, 3, 0), "0.000"},
    };
    checkFormats(cases, std::size(cases));

    // A rounding term too small for a double adds nothing, and the digits end where the
    // fraction does.
    EXPECT_STREQ(qor::formatFloat(0.25, 0, 1000, 0).getText(), "0.25");
    EXPECT_STREQ(qor::formatFloat(0.25, 0, std::numeric_limits<int>::max(), 0).getText(), "0.25");
}

TEST(FormatFloat, AsManyDigitsAsNeeded)
{
    // A negative precision asks for as many digits as the number needs, at most fifteen counted
    // from the first one of the fraction that is not zero. So 1e-20 keeps all its leading zeros,
    // and -1234.5678 shows the tail of its double, 034.
    const FormatCase cases[] = {
        {qor::formatFloat(5.0, 0, -1, 0), "5"},
        {qor::formatFloat(2.5, 0, -1, 0), "2.5"},
        {qor::formatFloat(0.1, 0, -1, 0), "0.1"},
        {qor::formatFloat(0.000123, 0, -1, 0), "0.000123"},
        {qor::formatFloat(1.0 / 3.0, 0, -1, 0), "0.333333333333333"},
        {qor::formatFloat(-1.0 / 3.0, 0, -1, 0), "-0.333333333333333"},
        {qor::formatFloat(1e-20, 0, -1, 0), "0.00000000000000000001"},
        {qor::formatFloat(1e20, 0, -1, 0), "100000000000000000000"},
        {qor::formatFloat(-1234.5678, 0, -1, 0), "-1234.567800000000034"},
        // Fifteen digits after the point, and the sixteenth would round it up.
        {qor::formatFloat(0.9999999999999999, 0, -1, 0), "0.999999999999999"},
    };
    checkFormats(cases, std::size(cases));
}

TEST(FormatFloat, WidthAndGrouping)
{
    // Padding is made of blanks in front of the sign, and the separator is set only in the integer
    // part. -1,234,567.89 has 13 characters, so a width of 14 adds one blank.
    const FormatCase cases[] = {
        {qor::formatFloat(3.14159, 8, 2, 0), "    3.14"},
        {qor::formatFloat(-3.14159, 8, 2, 0), "   -3.14"},
        {qor::formatFloat(3.14159, 2, 2, 0), "3.14"},
        {qor::formatFloat(1234567.891, 0, 2, ','), "1,234,567.89"},
        {qor::formatFloat(-1234567.891, 14, 2, ','), " -1,234,567.89"},
        {qor::formatFloat(123.0, 0, -1, ','), "123"},
        {qor::formatFloat(123456.0, 0, -1, ','), "123,456"},
    };
    checkFormats(cases, std::size(cases));
}

TEST(FormatFloat, ExtremeValuesEnd)
{
    // The integer part of the largest double is written in full, without an exponent.
    STRING largest = qor::formatFloat(std::numeric_limits<double>::max(), 0, 2, 0);
    EXPECT_EQ(largest.getLength(), 309);
    STRING grouped = qor::formatFloat(std::numeric_limits<double>::max(), 0, 0, ',');
    // 309 digits make 103 groups of three with 102 separators between them.
    EXPECT_EQ(grouped.getLength(), 309 + 102);

    // The smallest subnormal: 323 zeros, then its fifteen significant digits.
    STRING tiny = qor::formatFloat(std::numeric_limits<double>::denorm_min(), 0, -1, 0);
    std::string text = tiny.getText();
    // Fatal, because substr throws when its start lies beyond the end of the text.
    ASSERT_GT(text.size(), 2u + 323u);
    EXPECT_EQ(text.substr(0, 2 + 323), "0." + std::string(323, '0'));
    EXPECT_EQ(text.substr(2 + 323, 4), "4940");

    // Width, fill and sign apply to these words as to digits: negative infinity in 6 with zeros
    // gives -00inf.
    const FormatCase nonFinite[] = {
        {qor::formatFloat(std::numeric_limits<double>::infinity(), 0, 2, 0), "inf"},
        {qor::formatFloat(-std::numeric_limits<double>::infinity(), 0, -1, 0), "-inf"},
        {qor::formatFloat(std::numeric_limits<double>::quiet_NaN(), 5, 2, 0), "  nan"},
        {qor::formatNumber(-std::numeric_limits<double>::infinity(), 6, '0', 0), "-00inf"},
        {qor::formatGroupedDigits(std::numeric_limits<double>::quiet_NaN(), 0, 0, ','), "nan"},
    };
    checkFormats(nonFinite, std::size(nonFinite));
    // The width 2147483648 is one more than a 32-bit int can hold, and it has to be refused by an
    // exception instead of being wrapped or cut.
    EXPECT_THROW(qor::formatFloat(1.0, 2147483648u, 2, 0), qor::AllocError);
}

TEST(FormatFraction, TruncatesWithoutRounding)
{
    // Gives only the part from the point on, without the sign: 3.149 cut to two digits is .14, not
    // .15. A whole number gives no text at all, precision 0 leaves the bare point, and a negative
    // precision gives the digits needed.
    const FormatCase cases[] = {
        {qor::formatFraction(3.0, 2), ""},
        {qor::formatFraction(3.149, 2), ".14"},
        {qor::formatFraction(-3.149, 2), ".14"},
        {qor::formatFraction(0.001, 2), ".00"},
        {qor::formatFraction(0.5, 0), "."},
        {qor::formatFraction(0.5, -1), ".5"},
    };
    checkFormats(cases, std::size(cases));
}

TEST(FormatBool, Words)
{
    EXPECT_STREQ(qor::formatBool(true).getText(), "true");
    EXPECT_STREQ(qor::formatBool(false).getText(), "false");
}

TEST(FormatDuration, TwoDigitsEachAtLeast)
{
    // Two digits are a minimum, so the largest unsigned char, 255 hours, is written in full.
    const struct {
        unsigned char hours, minutes, seconds;
        const char* expected;
    } cases[] = {
        {0, 5, 7, "00:05:07"},
        {1, 2, 4, "01:02:04"},
        {0, 0, 0, "00:00:00"},
        {255, 59, 59, "255:59:59"},
    };
    for (const auto& c : cases) {
        // Starts with old content to show that formatDuration replaces it and does not append.
        qor::STRING out("left over");
        qor::formatDuration(out, c.hours, c.minutes, c.seconds);
        EXPECT_STREQ(out.getText(), c.expected);
    }
}

} // namespace
