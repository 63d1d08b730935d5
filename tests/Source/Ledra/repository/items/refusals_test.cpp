// The refusal texts: one each, none shared, and the ones that look alike kept apart
// to the letter (users and their scripts read them in the message boxes).

#include <gtest/gtest.h>

#include <cstddef>
#include <iterator>
#include <set>
#include <string>

#include "Source/Ledra/repository/items/refusals.h"

namespace {

TEST(Refusals, EachRefusalHasATextOfItsOwn)
{
    std::set<std::string> texts;
    for (std::size_t i = 0; i < std::size(refusal_table::rows); ++i) {
        const char* text = refusalText(static_cast<Refusal>(i));
        ASSERT_NE(text, nullptr) << i;
        EXPECT_NE(*text, '\0') << i;
        texts.insert(text);
    }
    EXPECT_EQ(texts.size(), std::size(refusal_table::rows));
}

// Pairs that callers confuse easily, and the spellings users know.
TEST(Refusals, LookAlikesKeepTheirOwnWords)
{
    const struct {
        Refusal refusal;
        const char* text;
    } cases[] = {
        {Refusal::noLocalPath, "Don't know local path"},
        {Refusal::noFileLocalPath, "No local Path"},
        {Refusal::cannotUnreserve, "Item cannot be unreserved"},
        {Refusal::fileNotReserved, "File cannot be unreserved"},
        {Refusal::notDeleted, "Cannot purge items not deleted"},
        {Refusal::cannotPurge, "Cannot purge item"},
        {Refusal::targetBelowItem, "New target cannot be a children of the item to move"},
    };
    for (const auto& c : cases)
        EXPECT_STREQ(refusalText(c.refusal), c.text) << static_cast<int>(c.refusal);
}

} // namespace
