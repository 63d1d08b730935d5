#include <gtest/gtest.h>

#include <set>
#include <string>

#include "qor/charset.h"
#include "tests/qor/support.h"

namespace {

using qor_test::bytes;
using qor_test::tagged;
using qor::STRING;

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

TEST(CharSets, DetectEncodeDecode)
{
    EXPECT_EQ(tagged("\xC3\xA4", 4).detectCharSet(), 3);
    EXPECT_EQ(tagged("\xE4\xB8\xAD", 4).detectCharSet(), 5);
    EXPECT_EQ(tagged("plain", 4).detectCharSet(), 1);
    EXPECT_EQ(tagged("\xE4", 0).detectCharSet(), 3);
    EXPECT_EQ(tagged("\xE4", 2).detectCharSet(), 2);
    // A UTF-8 text is judged by the characters it decodes to, not by its bytes.
    EXPECT_EQ(tagged("\xA4", 4).detectCharSet(), 1) << "a stray continuation byte reads as '$'";
    EXPECT_EQ(tagged("\xC1\x81", 4).detectCharSet(), 1) << "an overlong 'A'";

    EXPECT_EQ(bytes(STRING("\x80").encodeUTF8()), "\xE2\x82\xAC");
    EXPECT_EQ(bytes(STRING("\x81").encodeUTF8()), "\xC2\x81");
    EXPECT_EQ(STRING("\x80").encodeUTF8().getCharSet(), 4);

    STRING decoded = tagged("a\xC3\xA4\xE4\xB8\xAD", 4).decodeUTF8();
    EXPECT_EQ(bytes(decoded), "a\xE4?");
    EXPECT_EQ(decoded.getCharSet(), 3);
}

TEST(CharSets, ConvertCharSet)
{
    struct Case {
        STRING source;
        int32_t wanted;
        std::string expected;
        int32_t tag;
    };
    const Case cases[] = {
        {tagged("\xC3\xA4", 4), 3, "\xE4", 3},
        {tagged("abc", 1), 4, "abc", 1},
        {tagged("\xE4", 3), 4, "\xC3\xA4", 4},
        {tagged("\x84\x81\x9B", 2), 3, "\xE4\xFC\xF8", 3}, // code page 850: a-umlaut, u-umlaut, o-slash
        {tagged("\xE4\xFC\x80", 3), 2, "\x84\x81?", 2},    // the euro sign has no code page 850 form
        {tagged("\x84", 2), 4, "\xC3\xA4", 4},
        {tagged("\xC3\xA4", 4), 2, "\x84", 2},
        {tagged("\xB0", 2), 3, "?", 3}, // a box-drawing character has no Windows-1252 form
        {STRING(), 4, "", 0},
    };
    for (const Case& c : cases) {
        STRING converted = c.source.convertCharSet(c.wanted);
        EXPECT_EQ(bytes(converted), c.expected);
        EXPECT_EQ(converted.getCharSet(), c.tag) << c.expected;
    }
    STRING original = tagged("\xE4", 3);
    STRING oem = original.convertCharSet(2);
    EXPECT_EQ(bytes(original), "\xE4") << "the source is never changed";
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

TEST(CharSets, SimplifyWord)
{
    struct Case {
        const char* word;
        const char* folded;
    };
    for (Case c : {Case{"Schmidt", "smid"}, Case{"Philipp", "filib"}, Case{"M\xFCller", "muler"},
                   Case{"Thomas", "domas"}, Case{"Becker", "beger"}, Case{"otto", "odo"},
                   Case{"Schulz", "sulc"}, Case{"", ""}})
        EXPECT_EQ(bytes(qor::simplifyWord(STRING(c.word))), c.folded) << c.word;
}

} // namespace
