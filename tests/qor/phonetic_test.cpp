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

} // namespace
