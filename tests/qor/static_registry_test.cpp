// The registry that static objects join: the ones of this unit register while the
// program's static objects are made, after a lookup that already made the registry
// on first use; afterwards every entry is there in the order made, and a lookup gives
// the first that matches.

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "qor/array.h"
#include "qor/static_registry.h"

namespace {

struct Entry {
    explicit Entry(int code);
    const int code;
};

using EntryList = qor::PODarray<const Entry*>;

qor::StaticRegistry<EntryList>& registry()
{
    static qor::StaticRegistry<EntryList> entries;
    return entries;
}

Entry::Entry(int code) : code(code) { registry().add(this); }

auto hasCode(int code)
{
    return [code](const Entry* entry) { return entry->code == code; };
}

std::vector<const Entry*> entries(const EntryList& list)
{
    std::vector<const Entry*> all;
    for (uint32_t i = 0; i < list.size(); ++i)
        all.push_back(list[i]);
    return all;
}

// Made in this order by the unit's static initialisation: a lookup before any entry,
// three entries (two of one code), then a lookup among them.
const bool emptyAtTheFirstLookup = registry().find(hasCode(7)) == nullptr && registry().list().size() == 0;
const Entry first(7);
const Entry second(3);
const Entry third(7);
const Entry* const foundAtStart = registry().find(hasCode(3));

TEST(StaticRegistry, StaticObjectsJoinInTheOrderTheyAreMadeAndLookupsWorkMeanwhile)
{
    EXPECT_TRUE(emptyAtTheFirstLookup);
    EXPECT_EQ(foundAtStart, &second);
    EXPECT_EQ(entries(registry().list()), (std::vector<const Entry*>{&first, &second, &third}));
}

TEST(StaticRegistry, ALookupGivesTheFirstEntryThatMatchesOrNull)
{
    EXPECT_EQ(registry().find(hasCode(7)), &first);
    EXPECT_EQ(registry().find(hasCode(5)), nullptr);
}

// Past the first growth steps the list keeps every entry where it was added; an entry
// added again is listed again, as a kind registered twice would be.
TEST(StaticRegistry, ManyEntriesKeepTheirOrderRepeatsIncluded)
{
    qor::StaticRegistry<qor::PODarray<const int*>> many;
    int codes[100];
    for (int& code : codes) {
        code = static_cast<int>(&code - codes);
        many.add(&code);
    }
    many.add(&codes[0]);
    const qor::PODarray<const int*>& listed = many.list();
    ASSERT_EQ(listed.size(), 101u);
    for (uint32_t i = 0; i < 100; ++i)
        EXPECT_EQ(listed[i], &codes[i]) << i;
    EXPECT_EQ(listed[100], &codes[0]);
    EXPECT_EQ(many.find([](const int* code) { return *code == 64; }), &codes[64]);
}

} // namespace
