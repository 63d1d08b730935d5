// The nearest members of the line matcher's position set against a sorted set, over
// sizes at the edges of its words and levels.
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <random>
#include <set>

#include "qor/detail/position_set.h"

namespace {

using qor::detail::PositionSet;

// The strict predecessor: lower_bound gives the first member not below position, so the one before
// it is smaller even when position is itself a member. begin() covers both an empty set and no
// smaller member.
uint32_t expectedBefore(const std::set<uint32_t>& members, uint32_t position)
{
    const auto at = members.lower_bound(position);
    return at == members.begin() ? PositionSet::none : *std::prev(at);
}

// The strict successor: upper_bound steps over position itself.
uint32_t expectedAfter(const std::set<uint32_t>& members, uint32_t position)
{
    const auto at = members.upper_bound(position);
    return at == members.end() ? PositionSet::none : *at;
}

TEST(PositionSet, FindsTheNearestMembersAsASortedSet)
{
    // The fixed seed repeats the same positions on each run, so a failure can be reproduced.
    std::mt19937 random(31);
    for (const uint32_t size : {1u, 2u, 63u, 64u, 65u, 127u, 128u, 4095u, 4096u, 4097u, 262144u, 300001u}) {
        PositionSet set;
        set.reset(size);
        std::set<uint32_t> members;
        // Sparse at first, then dense; the ends of the range among the members now and then.
        const uint32_t inserts = std::min<uint32_t>(size, 2000);
        for (uint32_t i = 0; i < inserts; ++i) {
            // i = 7 inserts 0, i = 57 inserts size - 1, i = 107 inserts 0 again; such repeats must
            // leave the set unchanged, as they do the std::set.
            const uint32_t position = i % 50 == 7 ? (i % 100 == 7 ? 0 : size - 1) : random() % size;
            set.insert(position);
            members.insert(position);
            // Probes after each of the first 64 inserts, then only when i is a multiple of 97 (97,
            // 194, ...).
            if (i % (i < 64 ? 1 : 97) != 0)
                continue;
            for (int probe = 0; probe < 200; ++probe) {
                // The first four probes alternate between both ends of the range, where a
                // neighbour is missing on one side.
                const uint32_t at = probe < 4 ? (probe % 2 ? size - 1 : 0) : random() % size;
                ASSERT_EQ(set.before(at), expectedBefore(members, at)) << "size " << size << " before " << at;
                ASSERT_EQ(set.after(at), expectedAfter(members, at)) << "size " << size << " after " << at;
            }
        }
    }
}

TEST(PositionSet, AnEmptySetHasNoMembers)
{
    PositionSet set;
    set.reset(5000);
    for (const uint32_t at : {0u, 63u, 64u, 4999u}) {
        EXPECT_EQ(set.before(at), PositionSet::none) << at;
        EXPECT_EQ(set.after(at), PositionSet::none) << at;
    }
    set.insert(64);
    // A member is not its own neighbour, in either direction.
    EXPECT_EQ(set.before(64), PositionSet::none);
    EXPECT_EQ(set.after(64), PositionSet::none);
    EXPECT_EQ(set.before(65), 64u);
    EXPECT_EQ(set.after(63), 64u);
    set.reset(5000);
    EXPECT_EQ(set.before(65), PositionSet::none) << "reset empties the set";
}

} // namespace
