#include <gtest/gtest.h>

#include <string>

#include "qor/phonetic.h"
#include "tests/qor/support.h"

namespace {

using qor::STRING;
using qor_test::bytes;

TEST(Phonetic, SimplifyWord)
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

TEST(Phonetic, EachCharacterFoldsByTheFirstRowHoldingIt)
{
    struct Case {
        const char* word;
        const char* folded;
    };
    // \xF1 stands in the rows of n and o: n, the first, wins. Upper-case letters fold as
    // their lower-case forms; characters of no row stay.
    for (Case c : {Case{"\xE0", "a"}, Case{"\xE6", "a"}, Case{"p", "b"}, Case{"\xE7", "c"}, Case{"z", "c"},
                   Case{"\x9E", "c"}, Case{"t", "d"}, Case{"\xF0", "d"}, Case{"\xFE", "d"}, Case{"\xEB", "e"},
                   Case{"\x83", "f"}, Case{"k", "g"}, Case{"q", "g"}, Case{"\xEF", "i"}, Case{"y", "j"},
                   Case{"\xFD", "j"}, Case{"\xFF", "j"}, Case{"\xF1", "n"}, Case{"\x9C", "o"}, Case{"\xF8", "o"},
                   Case{"\x9A", "s"}, Case{"\xDF", "s"}, Case{"\xF9", "u"}, Case{"\xFC", "u"}, Case{"\xC4", "a"},
                   Case{"T", "d"}, Case{"x", "x"}, Case{"1", "1"}, Case{"\xB5", "\xB5"}})
        EXPECT_EQ(bytes(qor::simplifyWord(STRING(c.word))), c.folded) << bytes(STRING(c.word));
}

TEST(Phonetic, AppendSimplifiedWordFoldsTheBytesUpToItsLengthOnly)
{
    // Each word sits in a longer text whose next bytes would join a pair or a triple
    // ("sc" + "h", "c" + "k", "t" + "h") were they read: the folding ends at the length,
    // or at a NUL before it, and appends to what the output holds.
    struct Case {
        std::string text;
        std::size_t length;
        const char* folded;
    };
    const Case cases[] = {
        {"Schmidt", 7, "smid"},   {"Schule", 2, "sc"}, {"Schule", 3, "s"}, {"Back", 3, "bac"},
        {"Thomas", 1, "d"},       {"Ph", 1, "b"},      {"otto", 4, "odo"}, {std::string("ab\0cd", 5), 5, "ab"},
        {"M\xFCller", 6, "muler"}, {"x", 0, ""},
    };
    for (const Case& c : cases) {
        std::string out = ">";
        qor::appendSimplifiedWord(c.text.data(), c.length, out);
        EXPECT_EQ(out, std::string(">") + c.folded) << c.text << " " << c.length;
        if (c.text.find('\0') == std::string::npos) {
            EXPECT_EQ(">" + bytes(qor::simplifyWord(STRING(c.text.substr(0, c.length).c_str()))), out) << c.text;
        }
    }
}

} // namespace
