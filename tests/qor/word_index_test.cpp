// The word index's parts below the query language: the order of positions, the union of
// position sets, the three combinations of posting lists (a key of one identity meeting
// another keeps the one already in the result), and posting lists that move inside the
// word table without being copied.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "qor/word_index.h"
#include "tests/qor/support.h"

namespace {

using qor::Position;
using qor::Positions;

// A key whose identity is its id; the tag travels with it and never compares.
struct TaggedKey {
    int32_t id = 0;
    int32_t tag = 0;
    int compare(const TaggedKey& other) const { return id < other.id ? -1 : id > other.id ? 1 : 0; }
};
using TaggedIndex = qor::Index<TaggedKey>;
using TaggedMap = TaggedIndex::PositionMap;

Positions positionsOf(const std::vector<Position>& list)
{
    Positions set;
    for (const Position& p : list)
        set.addElement(p);
    return set;
}

// "start.length" of each position, joined by '/'.
std::string describe(const Positions& set)
{
    std::string text;
    for (uint32_t i = 0; i < set.size(); ++i)
        text += (i ? "/" : "") + std::to_string(set[i].start) + "." + std::to_string(set[i].length);
    return text;
}

// "id#tag:positions" of each entry, joined by blanks.
std::string describe(const TaggedMap& map)
{
    std::string text;
    for (uint32_t i = 0; i < map.size(); ++i)
        text += (i ? " " : "") + std::to_string(map[i].key.id) + "#" + std::to_string(map[i].key.tag) + ":" +
                describe(map[i].value);
    return text;
}

struct Entry {
    TaggedKey key;
    std::vector<Position> positions;
};

TaggedMap mapOf(const std::vector<Entry>& entries)
{
    TaggedMap map;
    for (const Entry& e : entries)
        map.getOrCreateElement(e.key).value = positionsOf(e.positions);
    return map;
}

TEST(Position, OrdersByStartThenLengthBothUnsigned)
{
    struct Case {
        Position a, b;
        int sign;
    };
    const Case cases[] = {
        {{1, 9}, {2, 1}, -1},          {{2, 1}, {2, 3}, -1},
        {{2, 3}, {2, 3}, 0},           {{0x80000000u, 0}, {1, 0}, 1},
        {{5, 0x80000000u}, {5, 1}, 1},
    };
    for (const Case& c : cases) {
        const int got = c.a.compare(c.b);
        EXPECT_EQ((got > 0) - (got < 0), c.sign) << c.a.start << "." << c.a.length << " against " << c.b.start << "."
                                                 << c.b.length;
        EXPECT_EQ((c.b.compare(c.a) > 0) - (c.b.compare(c.a) < 0), -c.sign);
    }
}

TEST(Positions, HoldEachPositionOnceAndTheUnionMergesBothInOrder)
{
    Positions set = positionsOf({{5, 2}, {1, 1}, {5, 2}, {5, 1}});
    EXPECT_EQ(describe(set), "1.1/5.1/5.2");
    // The writer's steps: the place behind an equal position, then the insertion there.
    set.insertElementAt({3, 1}, set.findInsertPosition({3, 1}));
    EXPECT_EQ(describe(set), "1.1/3.1/5.1/5.2");
    EXPECT_EQ(set.findElement({5, 1}), 2);
    EXPECT_EQ(set.findElement({4, 1}), -1);

    struct Case {
        std::vector<Position> target, other;
        const char* united;
    };
    const Case cases[] = {
        {{{1, 1}, {5, 1}}, {{3, 1}, {5, 1}, {7, 1}}, "1.1/3.1/5.1/7.1"},
        {{}, {{2, 2}}, "2.2"},
        {{{2, 2}}, {}, "2.2"},
        {{{9, 1}}, {{1, 1}, {2, 1}}, "1.1/2.1/9.1"},
        {{{4, 1}, {4, 2}}, {{4, 1}, {4, 2}}, "4.1/4.2"},
    };
    for (const Case& c : cases) {
        Positions target = positionsOf(c.target);
        qor::unitePositions(target, positionsOf(c.other));
        EXPECT_EQ(describe(target), c.united) << describe(positionsOf(c.target)) << " with "
                                              << describe(positionsOf(c.other));
    }
}

TEST(PostingLists, CombineByIdentityKeepingTheKeyAlreadyInTheResult)
{
    const TaggedMap result = mapOf({{{1, 10}, {{0, 1}}}, {{2, 20}, {{5, 1}}}, {{4, 40}, {{8, 1}}}});
    const TaggedMap other = mapOf({{{2, 21}, {{5, 1}, {6, 2}}}, {{3, 31}, {{7, 1}}}, {{4, 41}, {}}});
    struct Case {
        const char* operation;
        void (*combine)(TaggedMap&, const TaggedMap&);
        const char* expected;
    };
    const Case cases[] = {
        {"union", &TaggedIndex::uniteResults, "1#10:0.1 2#20:5.1/6.2 3#31:7.1 4#40:8.1"},
        {"intersection", &TaggedIndex::intersectResults, "2#20:5.1/6.2 4#40:8.1"},
        {"subtraction", &TaggedIndex::subtractResults, "1#10:0.1"},
    };
    for (const Case& c : cases) {
        TaggedMap running = result;
        c.combine(running, other);
        EXPECT_EQ(describe(running), c.expected) << c.operation;
        // With an empty side.
        TaggedMap empty;
        c.combine(empty, other);
        EXPECT_EQ(describe(empty), std::string(c.operation) == "union" ? describe(other) : "") << c.operation;
        running = result;
        c.combine(running, TaggedMap());
        EXPECT_EQ(describe(running), std::string(c.operation) == "intersection" ? "" : describe(result)) << c.operation;
    }
}

TEST(WordTable, MovesPostingListsAndPositionsWithoutCopyingThem)
{
    TaggedIndex index;
    for (char c = 'z'; c > 'b'; --c) {
        auto& postings = index.getOrCreateElement(qor::STRING(c)).value;
        for (int32_t id = 1; id <= 3; ++id)
            postings.getOrCreateElement({id, id}).value = positionsOf({{uint32_t(c), 1}, {uint32_t(c) + 1, 2}});
    }
    index.setCapacity(index.size() + 1, true);
    // Inserting a word in front moves every entry; a copy would allocate their key maps
    // and position sets anew. Only the new word's text may take memory.
    qor_test::AllocationCountdown countdown;
    countdown.failAt(1);
    index.getOrCreateElement("a");
    EXPECT_FALSE(countdown.failed()) << "moving the entries allocated";
    countdown.failAt(-1);

    ASSERT_EQ(index.size(), 25u);
    EXPECT_EQ(index[0].key, "a");
    for (uint32_t i = 1; i < index.size(); ++i) {
        const auto c = static_cast<uint32_t>(index[i].key.charAt(0));
        EXPECT_EQ(describe(index[i].value), "1#1:" + describe(positionsOf({{c, 1}, {c + 1, 2}})) + " 2#2:" +
                                                describe(positionsOf({{c, 1}, {c + 1, 2}})) + " 3#3:" +
                                                describe(positionsOf({{c, 1}, {c + 1, 2}})));
    }
}

} // namespace
