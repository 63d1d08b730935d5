/*
 * Checks how a STRING's tag and bytes change together when its character set is detected, encoded,
 * decoded or converted. A text is built with known bytes and a tag, one conversion runs, and the
 * resulting bytes are compared exactly, in most cases with the tag. The plain numbers are the
 * tags: 1 is ASCII, 2 code page 850, 3 Windows-1252, 4 UTF-8 and 5 UTF-8 with characters beyond
 * Windows-1252, while 0 means untagged.
 */
#include <gtest/gtest.h>

#include <string>

#include "qor/string.h"
#include "tests/qor/support.h"

namespace {

using qor::STRING;
using qor_test::bytes;
using qor_test::tagged;

TEST(CharSets, DetectEncodeDecode)
{
    EXPECT_EQ(tagged("\xC3\xA4", 4).detectCharSet(), 3);
    EXPECT_EQ(tagged("\xE4\xB8\xAD", 4).detectCharSet(), 5);
    EXPECT_EQ(tagged("plain", 4).detectCharSet(), 1);
    // The same byte E4 gives 3 when untagged but stays 2 when tagged as OEM, so the tag decides
    // how a high byte is read.
    EXPECT_EQ(tagged("\xE4", 0).detectCharSet(), 3);
    EXPECT_EQ(tagged("\xE4", 2).detectCharSet(), 2);
    // A UTF-8 text is judged by the characters it decodes to, not by its bytes.
    EXPECT_EQ(tagged("\xA4", 4).detectCharSet(), 1) << "a stray continuation byte reads as '$'";
    // C1 carries the bits 1 and 81 carries 1, so the pair decodes to 1 * 64 + 1 = 0x41, which is
    // ASCII.
    EXPECT_EQ(tagged("\xC1\x81", 4).detectCharSet(), 1) << "an overlong 'A'";

    EXPECT_EQ(bytes(STRING("\x80").encodeUTF8()), "\xE2\x82\xAC");
    // Windows-1252 assigns no character to 81, so it passes through as U+0081.
    EXPECT_EQ(bytes(STRING("\x81").encodeUTF8()), "\xC2\x81");
    EXPECT_EQ(STRING("\x80").encodeUTF8().getCharSet(), 4);

    // The three bytes E4 B8 AD are one character without a Windows-1252 form, so they leave a
    // single '?'.
    STRING decoded = tagged("a\xC3\xA4\xE4\xB8\xAD", 4).decodeUTF8();
    EXPECT_EQ(bytes(decoded), "a\xE4?");
    EXPECT_EQ(decoded.getCharSet(), 3);
}

TEST(CharSets, TheUTF8BytesOfATextForEveryTag)
{
    struct Case {
        const char* what;
        std::string bytes;
        int32_t tag;
        std::string utf8;
    };
    // 81 in code page 850 and FC in Windows-1252 are the same u-umlaut, so both rows must end in
    // C3 BC.
    const Case cases[] = {
        {"ASCII", "Status", STRING::asciiCharSet, "Status"},
        {"Windows-1252", "J\xFCrgen \x80", STRING::ansiCharSet, "J\xC3\xBCrgen \xE2\x82\xAC"},
        {"OEM code page 850", "J\x81rgen", STRING::oemCharSet, "J\xC3\xBCrgen"},
        {"UTF-8 as it stands", "J\xC3\xBCrgen", STRING::utf8CharSet, "J\xC3\xBCrgen"},
        {"UTF-8 beyond Windows-1252", "\xCE\xA9", STRING::utf8WideCharSet, "\xCE\xA9"},
        {"untagged 8-bit read as Windows-1252", "\xE9t\xE9", STRING::unknownCharSet, "\xC3\xA9t\xC3\xA9"},
        {"untagged ASCII", "plain", STRING::unknownCharSet, "plain"},
        {"empty", "", STRING::unknownCharSet, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const STRING text = tagged(c.bytes, c.tag);
        EXPECT_EQ(text.utf8Bytes(), c.utf8);
        EXPECT_EQ(bytes(text), c.bytes) << "the text is not changed";
    }
}

TEST(CharSets, ConvertCharSet)
{
    struct Case {
        STRING source;
        int32_t wanted;
        std::string expected;
        // The tag of the result can differ from the wanted one: ASCII text asked for as 4 keeps 1,
        // and an empty STRING keeps 0.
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
    // E4 turns into 84, one byte for one, so only comparing the bytes, not the length, would
    // reveal a conversion done in place.
    STRING original = tagged("\xE4", 3);
    STRING oem = original.convertCharSet(2);
    EXPECT_EQ(bytes(original), "\xE4") << "the source is never changed";
}

} // namespace
