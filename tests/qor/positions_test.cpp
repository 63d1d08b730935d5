// Position sets cut from the chunks of an arena: how many blocks the heap gives and how
// large, against a set of its own each; sets that are copied, grown, handed over and
// released in any order, also on another thread, after their arena is gone.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "qor/positions.h"
#include "tests/qor/support.h"

namespace {

using qor::Positions;

// "start.length" of each position, joined by '/'.
std::string describe(const Positions& set)
{
    std::string text;
    for (uint32_t i = 0; i < set.size(); ++i)
        text += (i ? "/" : "") + std::to_string(set[i].start) + "." + std::to_string(set[i].length);
    return text;
}

// Counts the blocks asked of the arrays' heap hook and notes the largest, while it lives.
class CountedBlocks {
public:
    CountedBlocks() : saved(qor::callocBlock)
    {
        blocks = 0;
        largest = 0;
        qor::callocBlock = &counted;
    }
    ~CountedBlocks() { qor::callocBlock = saved; }
    CountedBlocks(const CountedBlocks&) = delete;
    CountedBlocks& operator=(const CountedBlocks&) = delete;

    static inline std::atomic<int> blocks = 0;
    static inline std::atomic<std::size_t> largest = 0;

private:
    static void* counted(std::size_t n, std::size_t size)
    {
        ++blocks;
        largest = std::max<std::size_t>(largest, n * size);
        return std::calloc(n, size);
    }
    const qor::CallocFunction saved;
};

// Set i of a case: its size and positions that tell it from every other set.
void fill(Positions& set, uint32_t i, uint32_t size)
{
    for (uint32_t p = 0; p < size; ++p)
        set.elementAt(p) = {i, p};
}

TEST(PositionArena, CutsSetsFromChunksNoLargerThanTheBoundAndTheSetsOutliveIt)
{
    constexpr uint32_t chunk = qor::PositionArena::maxChunkSlots;
    struct Case {
        const char* what;
        bool arena;
        uint64_t bound;
        uint32_t sets;
        uint32_t size;
        int blocks;           // asked of the heap for the sets
        std::size_t largest;  // bytes of the largest block
    };
    const Case cases[] = {
        {"no arena: a block per set, one slot more", false, 0, 100, 3, 100, 4 * 8},
        {"one chunk of the bound's size", true, 1000, 100, 3, 1, 1001 * 8},
        {"chunks of the most slots, one more for the rest", true, 100000, 3000, 3, 2, (chunk + 1) * 8},
        {"sets larger than a chunk on the heap", true, 100000, 3, chunk, 3, (chunk + 1) * 8},
        {"past the bound on the heap", true, 10, 4, 3, 1 + 2, 11 * 8},
        {"empty sets take nothing", true, 10, 50, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<Positions> sets(c.sets);
        {
            const CountedBlocks counted;
            std::optional<qor::PositionArena> arena;
            if (c.arena)
                arena.emplace(c.bound);
            for (uint32_t i = 0; i < c.sets; ++i) {
                sets[i].setCapacity(c.size, true);
                fill(sets[i], i, c.size);
            }
            EXPECT_EQ(CountedBlocks::blocks, c.blocks);
            EXPECT_EQ(CountedBlocks::largest, c.largest);
        }
        // Copied, grown past its block, handed over, released in any order: every set
        // keeps its own positions.
        std::vector<Positions> copies(sets.begin(), sets.end());
        for (uint32_t i = 0; i < c.sets; i += 3)
            sets[i].addElement({i, c.size + 1});
        for (uint32_t i = 1; i < c.sets; i += 3) {
            Positions moved;
            moved.adoptStorage(sets[i]);
            sets[i].adoptStorage(moved);
        }
        for (uint32_t i = 2; i < c.sets; i += 3)
            sets[i].clear();
        for (uint32_t i = 0; i < c.sets; ++i) {
            Positions made;
            fill(made, i, c.size);
            ASSERT_EQ(describe(copies[i]), describe(made)) << "copy " << i;
            Positions changed;
            fill(changed, i, i % 3 == 2 ? 0 : c.size);
            if (i % 3 == 0)
                changed.addElement({i, c.size + 1});
            ASSERT_EQ(describe(sets[i]), describe(changed)) << "set " << i;
        }
        sets.clear();
        copies.clear();
        qor_test::expectNoLeaks(c.what);
    }
}

TEST(PositionArena, BelongsToItsThreadAndItsSetsMayGoOnAnother)
{
    std::vector<Positions> sets(1000);
    int otherBlocks = 0;
    {
        const qor::PositionArena arena(100000);
        const CountedBlocks counted;
        // Another thread's sets meanwhile are blocks of their own.
        std::thread([&] {
            std::vector<Positions> own(10);
            for (uint32_t i = 0; i < own.size(); ++i)
                fill(own[i], i, 2);
            otherBlocks = CountedBlocks::blocks;
        }).join();
        for (uint32_t i = 0; i < sets.size(); ++i) {
            sets[i].setCapacity(1, true);
            fill(sets[i], i, 1);
        }
        EXPECT_EQ(otherBlocks, 10);
        EXPECT_EQ(CountedBlocks::blocks, 10 + 1);
    }
    // Released on a thread that never had an arena, the last one frees the chunk.
    std::thread([&] { sets.clear(); }).join();
    qor_test::expectNoLeaks("sets released on another thread");
}

} // namespace
