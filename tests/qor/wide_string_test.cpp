/*
 * Checks the conversions between byte strings tagged with a character set and the 16-bit units
 * that uSTRING holds. Texts go in through assign, assignUTF8 or assignWide, and the whole array is
 * compared, its terminating 0 included, so leftover or missing units show. They come back through
 * toSTRING, which chooses between ANSI and UTF-8 by content, or through toUTF8. The tests share no
 * objects, so their order does not matter.
 */
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "qor/string.h"
#include "qor/wide_string.h"
#include "tests/qor/support.h"

namespace {

using qor_test::bytes;
using qor_test::tagged;
using qor::STRING;
using qor::uSTRING;

// Every unit of the array, the terminating 0 included.
std::u16string units(const uSTRING& u) { return std::u16string(u.getStorage(), u.size()); }

// u16string literals end with an implicit 0 that the array also holds.
std::u16string withZero(const std::u16string& text) { return text + u'\0'; }

struct AssignCase {
    const char* name;
    std::string text;
    // How the bytes are to be read: in the cases below 4 stands for UTF-8, 3 for ANSI, 2 for OEM,
    // 1 for ASCII and 0 for no tag.
    int32_t tag;
    std::u16string units; // without the terminating 0
};

// A case is shown by its name, so that the test's name stays the same from build to build.
void PrintTo(const AssignCase& c, std::ostream* os) { *os << c.name; }

class WideAssign : public testing::TestWithParam<AssignCase> {};

TEST_P(WideAssign, GivesTheUnitsAndATerminatingZero)
{
    const AssignCase& c = GetParam();
    uSTRING u;
    u.assign(tagged(c.text, c.tag));
    EXPECT_EQ(units(u), withZero(c.units));
}

// Malformed UTF-8 is decoded by plain bit arithmetic, and the expected units follow from it. In
// "truncated", E4 gives 4 and B8 gives 0x38, so 4 * 64 + 0x38 = 0x138, and the A follows as a unit
// of its own. A lone BF leaves its low six bits, 0x3F. F7 BF BF BF makes 0x1FFFFF, of which 0xFFFF
// stays. Characters from U+10000 up to U+10FFFF become two surrogates.
INSTANTIATE_TEST_SUITE_P(
    Texts, WideAssign,
    testing::Values(AssignCase{"ascii", "Hello", 1, u"Hello"},
                    AssignCase{"ansi", "\xE4", 3, u"\u00E4"},
                    AssignCase{"ansiHighRow", "\x80\x8A\x9F", 3, u"\u20AC\u0160\u0178"},
                    AssignCase{"oemReadAsAnsi", "\xE4", 2, u"\u00E4"},
                    AssignCase{"untaggedReadAsAnsi", "\x80", 0, u"\u20AC"},
                    AssignCase{"utf8ThreeBytes", "\xE2\x82\xAC", 4, u"\u20AC"},
                    AssignCase{"utf8TwoBytes", "gr\xC3\xBC\xC3\x9F", 4, u"gr\u00FC\u00DF"},
                    AssignCase{"utf8FourBytes", "\xF0\x9F\x98\x80", 4, u"\U0001F600"},
                    AssignCase{"firstSupplementary", "\xF0\x90\x80\x80", 4, u"\xD800\xDC00"},
                    AssignCase{"lastCharacter", "\xF4\x8F\xBF\xBF", 4, u"\xDBFF\xDFFF"},
                    // Cut short by a byte below 0x80, which is read again.
                    AssignCase{"truncated", "\xE4\xB8" "A", 4, u"\u0138A"},
                    AssignCase{"strayContinuation", "\xBF", 4, u"\u003F"},
                    // Beyond the last character only the low 16 bits stay.
                    AssignCase{"beyondLastCharacter", "\xF7\xBF\xBF\xBF", 4, u"\xFFFF"},
                    AssignCase{"empty", "", 4, u""}));

TEST(WideString, LeadByteFFEndsAndGivesZero)
{
    uSTRING u;
    u.assignUTF8(tagged("\xFF", 4));
    // One 0 for the byte FF and one that terminates the array.
    EXPECT_EQ(units(u), (std::u16string{0, 0}));
    // The continuation bytes are taken in together with FF and yield a single 0 unit; the blank
    // ends the sequence and is kept.
    u.assignUTF8(tagged("\xFF\x80\x80 x", 4));
    EXPECT_EQ(units(u), withZero(std::u16string{0} + u" x"));
}

// A shorter text follows a longer one, so units left over from the first would show in the
// comparison.
TEST(WideString, AssignReplacesTheOldUnits)
{
    uSTRING u;
    u.assign(tagged("long old text", 1));
    u.assign(tagged("ab", 1));
    EXPECT_EQ(units(u), withZero(u"ab"));
    u.assignUTF8(tagged("c", 4));
    EXPECT_EQ(units(u), withZero(u"c"));
}

TEST(WideString, AssignWide)
{
    uSTRING u;
    u.assignWide(u"wide \u20AC");
    EXPECT_EQ(units(u), withZero(u"wide \u20AC"));
    // A null pointer counts as an empty text: only the terminating 0 remains.
    u.assignWide(nullptr);
    EXPECT_EQ(units(u), withZero(u""));
    u.assignWide(u"abcdef");
    // The source lies inside the array being replaced, so assignWide must not release or overwrite
    // those units before it has read them.
    u.assignWide(u.getStorage() + 3); // its own tail
    EXPECT_EQ(units(u), withZero(u"def"));
}

TEST(WideString, ToStringIsAnsiWhenEveryUnitHasAByte)
{
    uSTRING u;
    u.assignWide(u"A\u00E4");
    STRING s = u.toSTRING();
    EXPECT_EQ(bytes(s), "A\xE4");
    EXPECT_EQ(s.getCharSet(), STRING::ansiCharSet);
    // One byte per unit, the terminator included: 3 for these two characters.
    EXPECT_EQ(s.getBuffer()->minSize, u.size());

    u.assignWide(u"plain");
    EXPECT_EQ(u.toSTRING().getCharSet(), STRING::ansiCharSet); // even when all ASCII

    // U+4E2D has no ANSI byte, and one such unit is enough to turn the whole text into UTF-8.
    u.assignWide(u"A\u4E2D");
    s = u.toSTRING();
    EXPECT_EQ(bytes(s), "A\xE4\xB8\xAD");
    EXPECT_EQ(s.getCharSet(), STRING::utf8CharSet);

    // A 0 unit read from a byte that was no character adds nothing; the units after it count.
    u.assignUTF8(tagged("A\xFF" "B", 4));
    EXPECT_EQ(bytes(u.toSTRING()), "AB");
    // The literal is split because the escape \xFF would otherwise take the B as another hex
    // digit. The 0 unit does not itself force UTF-8; the character after the B does.
    u.assignUTF8(tagged("A\xFF" "B\xE4\xB8\xAD", 4));
    s = u.toSTRING();
    EXPECT_EQ(bytes(s), "AB\xE4\xB8\xAD");
    EXPECT_EQ(s.getCharSet(), STRING::utf8CharSet);
}

TEST(WideString, EmptyTextsStillHaveATaggedBuffer)
{
    // Covers an object that was never assigned as well as one that was given an empty text.
    for (bool assigned : {false, true}) {
        uSTRING u;
        if (assigned)
            u.assignWide(u"");
        const STRING ansi = u.toSTRING();
        const STRING utf8 = u.toUTF8();
        ASSERT_NE(ansi.getBuffer(), nullptr);
        ASSERT_NE(utf8.getBuffer(), nullptr);
        EXPECT_TRUE(ansi.isEmpty());
        EXPECT_TRUE(utf8.isEmpty());
        EXPECT_EQ(ansi.getCharSet(), STRING::ansiCharSet);
        EXPECT_EQ(utf8.getCharSet(), STRING::utf8CharSet);
    }
}

// A high surrogate directly followed by a low one is joined: D83D DE00 gives 0x10000 + 0x3D *
// 0x400 + 0x200 = 0x1F600, four bytes in UTF-8. In the reversed pair each unit is encoded alone,
// D83D as ED A0 BD.
TEST(WideString, ToUTF8JoinsOnlyValidPairs)
{
    struct Case {
        std::u16string units;
        std::string utf8;
    };
    for (const Case& c : {Case{u"\U0001F600", "\xF0\x9F\x98\x80"},
                          Case{u"\U0010FFFF", "\xF4\x8F\xBF\xBF"},
                          Case{u"x\u00E4", "x\xC3\xA4"},
                          // Lone or reversed surrogates stay three-byte forms of their own.
                          Case{u"\xD83D" "A", "\xED\xA0\xBD" "A"},
                          Case{u"\xDE00\xD83D", "\xED\xB8\x80\xED\xA0\xBD"},
                          Case{u"a\xD83D", "a\xED\xA0\xBD"}}) {
        uSTRING u;
        u.assignWide(c.units.c_str());
        const STRING s = u.toUTF8();
        EXPECT_EQ(bytes(s), c.utf8);
        EXPECT_EQ(s.getCharSet(), STRING::utf8CharSet);
    }
}

TEST(WideString, RoundTrips)
{
    // The bytes 1 to 255; 0 is left out because it is the terminator. Bytes without a character in
    // Windows-1252, such as 0x81, must come back unchanged too.
    std::string everyAnsiByte;
    for (int b = 1; b < 256; ++b)
        everyAnsiByte += static_cast<char>(b);
    struct Case {
        const char* name;
        std::string text;
        int32_t tag;
        // The character set expected on the way back, which can differ from the tag going in: the
        // ASCII text returns tagged as ANSI.
        int32_t backTag;
    };
    for (const Case& c :
         {Case{"ascii", "Plain text, 123.", 1, STRING::ansiCharSet},
          Case{"ansi", everyAnsiByte, 3, STRING::ansiCharSet},
          Case{"utf8 2, 3 and 4 bytes", "\xC3\xA4\xE4\xB8\xAD\xF0\x9F\x98\x80!\xF0\x90\x80\x80", 4,
               STRING::utf8CharSet},
          Case{"utf8 last character", "\xF4\x8F\xBF\xBF", 4, STRING::utf8CharSet}}) {
        SCOPED_TRACE(c.name);
        uSTRING u;
        u.assign(tagged(c.text, c.tag));
        const STRING back = u.toSTRING();
        EXPECT_EQ(bytes(back), c.text);
        EXPECT_EQ(back.getCharSet(), c.backTag);
    }
}

// The units do not remember that they came from UTF-8. The euro sign and the a with dieresis both
// have ANSI bytes, 80 and E4, so toSTRING picks ANSI, while toUTF8 restores the original bytes.
TEST(WideString, UTF8OfAnsiCharactersComesBackAsAnsi)
{
    uSTRING u;
    u.assign(tagged("\xE2\x82\xAC \xC3\xA4", 4));
    const STRING back = u.toSTRING();
    EXPECT_EQ(bytes(back), "\x80 \xE4");
    EXPECT_EQ(back.getCharSet(), STRING::ansiCharSet);
    EXPECT_EQ(bytes(u.toUTF8()), "\xE2\x82\xAC \xC3\xA4");
}

} // namespace
