// The display text of a run: white space collapsed or kept, tabs to multiples of 8
// columns with one column per character, and the characters of a run's text.

#include <gtest/gtest.h>

#include <string>

#include "frond/viewer/text_runs.h"

namespace {

using qor::STRING;

STRING utf8(const char* bytes)
{
    STRING text(bytes);
    text.setCharSet(STRING::utf8CharSet);
    return text;
}

TEST(ViewerTextRuns, NormalizeText)
{
    struct Case {
        const char* text;
        bool preserveSpaces;
        bool preserveNewlines;
        const char* shown;
    } cases[] = {
        {"a  \t b", false, false, "a b"},
        {"  a", false, false, " a"},
        {"a\nb", false, false, "a b"},
        {"\tx", true, true, "        x"},
        {"ab\tc", true, true, "ab      c"},
        {"\xC3\xA9\tx", true, true, "\xC3\xA9       x"},                  // é is one column
        {"\xE2\x82\xAC\xE2\x82\xAC\tx", true, false, "\xE2\x82\xAC\xE2\x82\xAC      x"}, // so is €
        {"a\xFF\tx", true, false, "a\xFF      x"},                         // and a stray byte
        {"a\n\tb", true, true, "a\n        b"},                              // a line feed restarts the columns
        {"a\nb", false, true, "a\nb"},
        {"a \n  b", false, true, "a \nb"},
        {"a\xC2\xA0 b", false, false, "a\xC2\xA0 b"}, // a no-break space is no white space
        {"", false, false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const STRING shown = frond::normalizeText(utf8(c.text), c.preserveSpaces, c.preserveNewlines);
        EXPECT_EQ(std::string(shown.getText()), c.shown);
    }
}

TEST(ViewerTextRuns, CharacterLength)
{
    const STRING text = utf8("a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\xFF\xC3(\xE2\x82");
    const int expected[] = {1, 2, 3, 4, 1, 1, 1, 1, 1};
    int index = 0;
    for (int length : expected) {
        EXPECT_EQ(frond::characterLength(text, index), length) << "at " << index;
        index += length;
    }
    EXPECT_EQ(index, text.getLength());
    EXPECT_EQ(frond::characterLength(text, index), 0);
}

TEST(ViewerTextRuns, RunTextIsUtf8)
{
    STRING ansi("caf\xE9");
    ASSERT_EQ(ansi.getCharSet(), STRING::ansiCharSet);
    const STRING converted = frond::runText(ansi);
    EXPECT_EQ(std::string(converted.getText()), "caf\xC3\xA9");
    EXPECT_EQ(converted.getCharSet(), STRING::utf8CharSet);
    const STRING kept = frond::runText(utf8("a\xFF" "b"));
    EXPECT_EQ(std::string(kept.getText()), "a\xFF" "b");
}

} // namespace
