/*
 * Checks wildcard matching, field splitting and list lookup against fixed inputs with known
 * answers. Wildcards are tried both through the free function and through the string class's own
 * match, whose answers differ for an empty string. Splitting takes a writable char array and fills
 * a caller's table of pointers up to a given limit.
 */
#include <gtest/gtest.h>

#include <string>

#include "qor/string.h"
#include "qor/text_match.h"

namespace {

using qor::STRING;

TEST(Wildcard, MatchesAsSpecifiedForTheLibrary)
{
    struct Case {
        const char* text;
        const char* pattern;
        bool matches;
    };
    const Case cases[] = {
        {"abc", "a*c", true},  {"abc", "a?c", true},  {"abc", "a*", true},   {"abc", "abc*", true},
        {"abc", "a*?", true},  {"a", "a*?", false},   {"abc", "ab", false},  {"abc", "abc**", false},
        {"abc", "*", true},    {"", "*", true},       {"", "", true},        {"", "?", false},
        {"ab", "a*?b", true}, // a '?' right after a star requires nothing
        {"abcbc", "a*bc", true}, {"abcbd", "a*bc", false}, {"aXbYc", "a*b*c", true},
        {"abc", "A*", false},  {"abc", "*c", true},   {"abc", "*b", false},  {"abc", "??c", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(qor::matchWildcard(c.text, c.pattern), c.matches) << c.text << " ~ " << c.pattern;
    // The member match refuses an empty string even against a star, while the free function
    // accepts "" with "*" in the table above.
    EXPECT_FALSE(STRING("abc").match(""));
    EXPECT_FALSE(STRING().match("*"));
    EXPECT_TRUE(STRING("file.txt").match("*.txt"));
}

TEST(Wildcard, ManyStarsOnALongTextFinishQuickly)
{
    // Thirty stars over 10000 equal letters give a plain backtracking matcher a vast number of
    // placements to try. No time is asserted, so a slow matcher shows up as a test that does not
    // end.
    std::string text(10000, 'a');
    std::string pattern;
    for (int i = 0; i < 30; ++i)
        pattern += "*a";
    pattern += "*b"; // cannot match: the text has no b
    EXPECT_FALSE(qor::matchWildcard(text.c_str(), pattern.c_str()));
    // With a b at the end the same pattern matches: thirty of the letters satisfy the "*a" parts
    // and the final "*b" takes the last character.
    text.back() = 'b';
    EXPECT_TRUE(qor::matchWildcard(text.c_str(), pattern.c_str()));
}

TEST(FreeFunctions, SplitFieldsAndFindStringInList)
{
    char text[] = "a,b;;c d";
    char* fields[10];
    // Comma, semicolon and space each separate, and the two semicolons in a row enclose an empty
    // third field.
    ASSERT_EQ(qor::splitFields(text, fields, 10), 5);
    const char* expected[] = {"a", "b", "", "c", "d"};
    for (int i = 0; i < 5; ++i)
        EXPECT_STREQ(fields[i], expected[i]);

    char limited[] = "a,b;;c d";
    // With a limit of 2 the second field still ends at its own separator instead of taking the
    // rest.
    ASSERT_EQ(qor::splitFields(limited, fields, 2), 2);
    EXPECT_STREQ(fields[0], "a");
    EXPECT_STREQ(fields[1], "b");

    char line[] = "x y\nz w";
    ASSERT_EQ(qor::splitFields(line, fields, 10), 2);
    EXPECT_STREQ(fields[1], "y\nz w") << "a line feed ends the scan and stays in place";
    char empty[] = "";
    EXPECT_EQ(qor::splitFields(empty, fields, 10), 0);

    const char* const list[] = {"none", "inline", "block", ""};
    EXPECT_EQ(qor::findStringInList("inline", list), 1);
    EXPECT_EQ(qor::findStringInList("Inline", list), -1);
    EXPECT_EQ(qor::findStringInList("", list), -1);
}

} // namespace
