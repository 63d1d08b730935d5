#include <gtest/gtest.h>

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

} // namespace
