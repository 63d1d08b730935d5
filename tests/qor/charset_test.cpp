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
    EXPECT_EQ(weights.size(), 256u);
    EXPECT_EQ(qor::charTables::sortOrder[0], 0);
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
    for (Case c : {Case{'a', 'A'}, Case{'z', 'Z'}, Case{0x9A, 0x8A}, Case{0x9C, 0x8C}, Case{0x9E, 0x8E},
                   Case{0xFF, 0x9F}, Case{0xE0, 0xC0}, Case{0xFE, 0xDE}}) {
        EXPECT_EQ(qor::toUpperAnsi(static_cast<char>(c.lower)), c.upper);
        EXPECT_EQ(qor::toLowerAnsi(static_cast<char>(c.upper)), c.lower);
    }
    for (int same : {0xDF, 0xB5, 0x83, 0xF7, 0xD7, int('1'), int('!')}) {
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
    for (Case c : {Case{'5', qor::classDigit}, Case{'Q', qor::classUpper}, Case{0x9F, qor::classUpper},
                   Case{0x83, qor::classLower}, Case{0xDF, qor::classLower}, Case{',', qor::classPunctuation},
                   Case{0xAD, qor::classPunctuation}, Case{'@', qor::classSymbol}, Case{0x80, qor::classSymbol},
                   Case{0xD7, qor::classSymbol}, Case{0xA0, qor::classWhiteSpace}, Case{'\v', qor::classWhiteSpace},
                   Case{0, qor::classControl}, Case{0x9D, qor::classControl}})
        EXPECT_EQ(qor::charTables::classes[c.c], c.bits) << int(c.c);
    EXPECT_TRUE(qor::isWhiteSpace('\xA0'));
    EXPECT_FALSE(qor::isWhiteSpace('x'));
}

// The C runtime's white space of the C locale, which the programs start in.
TEST(CharTables, CSpaceIsTheCRuntimesWhiteSpace)
{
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
    for (int c = 1; c < 256; ++c)
        EXPECT_EQ(qor::unicodeToAnsi(qor::ansiToUnicode(static_cast<uint8_t>(c))), c);

    EXPECT_EQ(qor::encodeUTF8Char(0x00E4), 0xC3A4);
    EXPECT_EQ(qor::encodeUTF8Char(0x0800), 0xE0A080);
    EXPECT_EQ(qor::encodeUTF8Char(0x20AC), 0xE282AC);
}

TEST(CharSets, ReadUTF8CharAlwaysMakesProgress)
{
    struct Case {
        std::string input;
        uint8_t expected;
        bool unconvertible;
        std::size_t consumed; // bytes taken, the first included
    };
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
    EXPECT_TRUE(before("A", "\xC4"));
    EXPECT_TRUE(before("\xC4", "B"));
    EXPECT_TRUE(before("ab", "abc"));
    EXPECT_TRUE(before("9", "A"));
    EXPECT_TRUE(before("z", "!"));
    EXPECT_EQ(qor::compareSortOrder("abc", "abc"), 0);
    EXPECT_EQ(qor::compareSortOrder(nullptr, ""), 0);

    EXPECT_EQ(qor::compareSortOrderI("a", "A"), 0);
    EXPECT_EQ(qor::compareSortOrderI("\xE4", "\xC4"), 0);
    EXPECT_EQ(qor::compareSortOrderI("Stra\xDF" "e", "STRA\xDF" "E"), 0);
    for (char letter = 'A'; letter <= 'Z'; ++letter) {
        const char text[2] = {letter, 0};
        EXPECT_GT(qor::compareSortOrderI("\xDF", text), 0) << letter;
    }
}

} // namespace
