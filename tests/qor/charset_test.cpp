/*
 * Pins the character tables and conversions of qor/charset.h for the 256 bytes of Windows-1252 and
 * for UTF-8. The table tests compare the sort weights, case pairs and class bits with fixed
 * values, and the white space test compares with the C runtime. The UTF-8 tests build on each
 * other: a bit-level checker judges appendUTF8, and appendUTF8 then supplies the expected bytes
 * for the packed and the Windows-1252 encoders. The last tests cover the way back, where malformed
 * input must still move the read position on, and the comparisons that rest on the sort weights.
 */
#include <gtest/gtest.h>

#include <cctype>
#include <set>
#include <string>

#include "qor/charset.h"

namespace {

TEST(CharTables, SortOrderUsesEveryWeightOnce)
{
    std::set<int> weights;
    for (int c = 0; c < 256; ++c)
        weights.insert(qor::charTables::sortOrder[c]);
    // The set drops duplicates, so 256 entries remain only if no two bytes share a weight. A tie
    // would let two different texts compare as equal.
    EXPECT_EQ(weights.size(), 256u);
    EXPECT_EQ(qor::charTables::sortOrder[0], 0);
    // The digits begin at 1 and 'A' at 11, which leaves the weights 1 to 10 for the ten digits.
    EXPECT_EQ(qor::charTables::sortOrder['0'], 1);
    EXPECT_EQ(qor::charTables::sortOrder['A'], 11);
    EXPECT_EQ(qor::charTables::sortOrder['a'], 71);
    EXPECT_EQ(qor::charTables::sortOrder['!'], 133);
    EXPECT_EQ(qor::charTables::sortOrder['#'], 169) << "the first symbol";
    EXPECT_EQ(qor::charTables::sortOrder['\t'], 217) << "the first white space";
    EXPECT_EQ(qor::charTables::sortOrder[1], 224) << "the first control character";
    EXPECT_EQ(qor::charTables::sortOrder[0x9D], 255);
}

TEST(CharTables, CaseMapping)
{
    struct Case {
        uint8_t lower;
        uint8_t upper;
    };
    // No single offset links the pairs: 'a' and 'A' lie 0x20 apart, 0x9A and 0x8A only 0x10, 0xFF
    // and 0x9F 0x60. Each pair is checked in both directions.
    for (Case c : {Case{'a', 'A'}, Case{'z', 'Z'}, Case{0x9A, 0x8A}, Case{0x9C, 0x8C}, Case{0x9E, 0x8E},
                   Case{0xFF, 0x9F}, Case{0xE0, 0xC0}, Case{0xFE, 0xDE}}) {
        EXPECT_EQ(qor::toUpperAnsi(static_cast<char>(c.lower)), c.upper);
        EXPECT_EQ(qor::toLowerAnsi(static_cast<char>(c.upper)), c.lower);
    }
    // 0xDF, 0xB5 and 0x83 are lower-case signs without a capital in Windows-1252. 0xF7 and 0xD7,
    // the division and multiplication signs, lie 0x20 apart amid the accented letters, so a plain
    // range rule would turn one into the other.
    for (int same : {0xDF, 0xB5, 0x83, 0xF7, 0xD7, int('1'), int('!')}) {
        // The result is compared with a positive int, so it has to be unsigned: 0xDF held in a
        // signed char would read as -33.
        EXPECT_EQ(qor::toUpperAnsi(static_cast<char>(same)), same);
        EXPECT_EQ(qor::toLowerAnsi(static_cast<char>(same)), same);
    }
}

TEST(CharTables, Classes)
{
    struct Case {
        uint8_t c;
        uint8_t bits;
    };
    // The whole table entry is compared, not one bit of it, so a byte listed here that carried a
    // second class would fail as well.
    for (Case c : {Case{'5', qor::classDigit}, Case{'Q', qor::classUpper}, Case{0x9F, qor::classUpper},
                   Case{0x83, qor::classLower}, Case{0xDF, qor::classLower}, Case{',', qor::classPunctuation},
                   Case{0xAD, qor::classPunctuation}, Case{'@', qor::classSymbol}, Case{0x80, qor::classSymbol},
                   Case{0xD7, qor::classSymbol}, Case{0xA0, qor::classWhiteSpace}, Case{'\v', qor::classWhiteSpace},
                   Case{0, qor::classControl}, Case{0x9D, qor::classControl}})
        EXPECT_EQ(qor::charTables::classes[c.c], c.bits) << int(c.c);
    // Where char is signed, '\xA0' is negative, so the function has to turn it into an unsigned
    // byte before it indexes a table.
    EXPECT_TRUE(qor::isWhiteSpace('\xA0'));
    EXPECT_FALSE(qor::isWhiteSpace('x'));
}

// The C runtime's white space of the C locale, which the programs start in.
TEST(CharTables, CSpaceIsTheCRuntimesWhiteSpace)
{
    // std::isspace takes the int itself, since a negative char would be outside its domain. It may
    // return any nonzero value, hence the comparison with 0.
    for (int c = 0; c < 256; ++c)
        EXPECT_EQ(qor::isCSpace(static_cast<char>(c)), std::isspace(c) != 0) << c;
}

TEST(CharSets, SingleCharacters)
{
    EXPECT_EQ(qor::ansiToUnicode(0x80), 0x20AC);
    EXPECT_EQ(qor::ansiToUnicode(0x81), 0x0081);
    EXPECT_EQ(qor::ansiToUnicode(0xE4), 0x00E4);
    EXPECT_EQ(qor::unicodeToAnsi(0x20AC), 0x80);
    EXPECT_EQ(qor::unicodeToAnsi(0x4E2D), 0);
    EXPECT_EQ(qor::unicodeToAnsi(0x0080), 0) << "U+0080 has no Windows-1252 byte";
    EXPECT_EQ(qor::unicodeToAnsi(0x009D), 0x9D);
    // Starts at 1 because unicodeToAnsi returns 0 for a character without a byte, so a 0 could not
    // be told from that answer.
    for (int c = 1; c < 256; ++c)
        EXPECT_EQ(qor::unicodeToAnsi(qor::ansiToUnicode(static_cast<uint8_t>(c))), c);

    // The bytes are packed into one number with the lead byte highest. 0xE4 is 11 100100 in bits:
    // the upper two go into 0xC3, the lower six into 0xA4.
    EXPECT_EQ(qor::encodeUTF8Char(0x00E4), 0xC3A4);
    EXPECT_EQ(qor::encodeUTF8Char(0x0800), 0xE0A080);
    EXPECT_EQ(qor::encodeUTF8Char(0x20AC), 0xE282AC);
}

// The UTF-8 rule read off its definition, apart from the encoder: the number of bytes
// a code point takes is given by the range it lies in; the lead byte starts with that
// many one bits and a zero (a single byte with a zero bit), each further byte with the
// bits 10; the remaining bits, read left to right over all bytes, are the code point.
// Returns what is wrong with the bytes, empty when they follow the rule.
std::string breaksTheUTF8Rule(uint32_t character, const std::string& bytes)
{
    const std::size_t length = character < 0x80 ? 1 : character < 0x800 ? 2 : character < 0x10000 ? 3 : 4;
    if (bytes.size() != length)
        return std::to_string(bytes.size()) + " bytes, not the shortest form of " + std::to_string(length);
    uint64_t bits = 0;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const auto byte = static_cast<uint8_t>(bytes[i]);
        // A further byte is marked by a single one bit, a lone byte by none, and a lead byte by as
        // many as the sequence has bytes.
        const int markerOnes = i > 0 ? 1 : length == 1 ? 0 : static_cast<int>(length);
        int bit = 7;
        for (int one = 0; one < markerOnes; ++one, --bit)
            if (((byte >> bit) & 1) == 0)
                return "byte " + std::to_string(i) + " lacks its marker";
        if (((byte >> bit) & 1) != 0)
            return "byte " + std::to_string(i) + " has no zero after its marker";
        // Steps over the zero that ends the marker, then gathers the payload. For C3 A4 the bits
        // 00011 and 100100 join to 0xE4.
        for (--bit; bit >= 0; --bit)
            bits = bits << 1 | ((byte >> bit) & 1);
    }
    if (bits != character)
        return "the payload bits are " + std::to_string(bits);
    return "";
}

TEST(CharSets, TheUTF8EncoderFollowsTheRuleForEveryCodePoint)
{
    for (uint32_t character = 0; character <= 0x10FFFF; ++character) {
        std::string bytes;
        qor::appendUTF8(bytes, character);
        const std::string fault = breaksTheUTF8Rule(character, bytes);
        // Stops at the first fault, as a broken encoder could otherwise report more than a million
        // failures.
        if (!fault.empty()) {
            ADD_FAILURE() << "U+" << std::hex << character << ": " << fault;
            return;
        }
    }
}

TEST(CharSets, TheUTF8EncoderAtTheBoundariesOfEachLength)
{
    struct Case {
        uint32_t character;
        std::string bytes;
    };
    const Case cases[] = {
        {0x0, std::string(1, '\0')},
        {0x7F, "\x7F"},
        {0x80, "\xC2\x80"},
        {0x7FF, "\xDF\xBF"},
        {0x800, "\xE0\xA0\x80"},
        {0xD7FF, "\xED\x9F\xBF"},
        {0xD800, "\xED\xA0\x80"}, // a lone surrogate keeps its three bytes
        {0xDFFF, "\xED\xBF\xBF"},
        {0xE000, "\xEE\x80\x80"},
        {0xFFFF, "\xEF\xBF\xBF"},
        {0x10000, "\xF0\x90\x80\x80"},
        {0x10FFFF, "\xF4\x8F\xBF\xBF"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.character);
        // The leading "x" shows that appendUTF8 keeps what the string already held.
        std::string appended = "x";
        qor::appendUTF8(appended, c.character);
        EXPECT_EQ(appended, "x" + c.bytes);
        // Four bytes hold the longest form and leave no room for a terminator, so the returned
        // count alone gives the length.
        char out[4];
        EXPECT_EQ(std::string(out, static_cast<std::size_t>(qor::encodeUTF8(c.character, out))), c.bytes);
    }
}

TEST(CharSets, ThePackedAndTheWindows1252FormsAreTheEncodersBytes)
{
    for (uint32_t unit = 0; unit <= 0xFFFF; ++unit) {
        std::string expected;
        qor::appendUTF8(expected, unit);
        std::string packed;
        const auto value = static_cast<uint32_t>(qor::encodeUTF8Char(static_cast<uint16_t>(unit)));
        // Unpacks from the highest expected byte down: U+20AC has three bytes, so the shifts 16, 8
        // and 0 give E2, 82 and AC.
        for (int shift = 8 * (static_cast<int>(expected.size()) - 1); shift >= 0; shift -= 8)
            packed += static_cast<char>(value >> shift & 0xFF);
        ASSERT_EQ(packed, expected) << "U+" << std::hex << unit;
        // The unpacking loop would miss bits above the lead byte. A 16-bit unit takes three bytes
        // at most, so the shift stays at 24 or below.
        ASSERT_LT(value, 1u << (8 * expected.size())) << "U+" << std::hex << unit << ": bytes above the lead byte";
    }
    for (int byte = 0; byte < 256; ++byte) {
        std::string expected;
        qor::appendUTF8(expected, qor::ansiToUnicode(static_cast<uint8_t>(byte)));
        char out[3];
        const int count = qor::encodeAnsiAsUTF8(static_cast<uint8_t>(byte), out);
        EXPECT_EQ(std::string(out, static_cast<std::size_t>(count)), expected) << byte;
    }
}

TEST(CharSets, ReadUTF8CharAlwaysMakesProgress)
{
    struct Case {
        std::string input;
        uint8_t expected;
        bool unconvertible;
        std::size_t consumed; // bytes taken, the first included
    };
    // Some literals are split because a hex escape would swallow the 'a' behind it. In the last
    // case 0xBC adds bits only from bit 32 upwards, so a 32-bit accumulator would lose them and
    // report 0xE4.
    const Case cases[] = {
        {"\xC3\xA4", 0xE4, false, 2},
        {"\xE2\x82\xAC", 0x80, false, 3},
        {"\xE4\xB8\xAD", '?', true, 3},
        {"\xF0\x9F\x98\x80", '?', true, 4},
        {"\xFF" "a", '?', true, 1},
        {"\x80" "a", '?', true, 1},         // a stray continuation byte of value 0
        {"\xC3" "a", 0x03, false, 1},       // cut short: the bits so far, 'a' stays
        {"\xE2\x82", '?', true, 2},         // cut by the end: U+0082 has no Windows-1252 byte
        {"\xC0\x80", '?', true, 2},         // value 0
        {"\xFE\xBC\x80\x80\x80\x83\xA4", '?', true, 7}, // 36 bits: far beyond U+FFFF, not U+00E4
    };
    for (const Case& c : cases) {
        // The first byte is handed over separately, so the source starts behind it, and pos minus
        // the start of the input counts that byte too.
        qor::TextSource source{c.input.data() + 1, c.input.data() + c.input.size()};
        qor::UTF8Char result = qor::readUTF8Char(static_cast<uint8_t>(c.input[0]), source);
        std::size_t consumed = static_cast<std::size_t>(source.pos - c.input.data());
        EXPECT_EQ(consumed, c.consumed);
        EXPECT_EQ(result.ansi, c.expected);
        EXPECT_EQ(result.unconvertible, c.unconvertible);
    }
}

TEST(CharSets, SortOrderComparisons)
{
    auto before = [](const char* a, const char* b) { return qor::compareSortOrder(a, b) < 0; };
    EXPECT_TRUE(before("Z", "a"));
    EXPECT_TRUE(before("a", "b"));
    // The accented capital 0xC4 sorts between 'A' and 'B', although its byte value lies far above
    // both.
    EXPECT_TRUE(before("A", "\xC4"));
    EXPECT_TRUE(before("\xC4", "B"));
    EXPECT_TRUE(before("ab", "abc"));
    EXPECT_TRUE(before("9", "A"));
    EXPECT_TRUE(before("z", "!"));
    EXPECT_EQ(qor::compareSortOrder("abc", "abc"), 0);
    // A null text counts as an empty one.
    EXPECT_EQ(qor::compareSortOrder(nullptr, ""), 0);

    EXPECT_EQ(qor::compareSortOrderI("a", "A"), 0);
    EXPECT_EQ(qor::compareSortOrderI("\xE4", "\xC4"), 0);
    EXPECT_EQ(qor::compareSortOrderI("Stra\xDF" "e", "STRA\xDF" "E"), 0);
    // The sharp s has no capital to fold to, so it must come after each folded letter, Z included,
    // instead of beside S.
    for (char letter = 'A'; letter <= 'Z'; ++letter) {
        const char text[2] = {letter, 0};
        EXPECT_GT(qor::compareSortOrderI("\xDF", text), 0) << letter;
    }
}

} // namespace
