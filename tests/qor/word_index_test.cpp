// The word index's parts below the query language: the order of positions, the union of
// position sets, the three combinations of posting lists (a key of one identity meeting
// another keeps the one already in the result), posting lists that move inside the
// word table without being copied, a large table freed in parts, the wildcard lookup
// over the table's order against a match of every form, and the parts in which a
// batch's forms are merged.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <random>
#include <string>
#include <vector>

#include "qor/exceptions.h"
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

TEST(WordTable, ATableLargeEnoughToBeFreedInPartsLeavesItsCopyWholeAndCanBeFilledAgain)
{
    // Enough keys for the release to run on several threads, their position sets cut
    // from shared chunks as the splitter cuts them.
    constexpr uint32_t forms = 1300;
    constexpr int32_t keys = 450;
    static_assert(uint64_t{forms} * keys > 2 * qor::detail::threadPartEntries, "at least two parts");
    const auto fill = [&](TaggedIndex& index, uint32_t shift) {
        const qor::PositionArena arena(uint64_t{forms} * keys * 3);
        for (uint32_t f = 0; f < forms; ++f) {
            auto& postings = index.elementAt(f);
            postings.key = qor::STRING(std::to_string(100000 + f).c_str());
            postings.value.setCapacity(keys, true);
            for (int32_t id = 0; id < keys; ++id) {
                auto& entry = postings.value.elementAt(static_cast<uint32_t>(id));
                entry.key = {id, id};
                entry.value = positionsOf({{f + shift, 1}, {f + shift + 1, uint32_t(id)}});
            }
        }
    };
    const auto isWhole = [&](const TaggedIndex& index, uint32_t shift) {
        if (index.size() != forms)
            return false;
        for (uint32_t f = 0; f < forms; ++f) {
            const TaggedMap& postings = index[f].value;
            if (index[f].key != std::to_string(100000 + f).c_str() || postings.size() != uint32_t{keys})
                return false;
            for (uint32_t k = 0; k < postings.size(); ++k)
                if (postings[k].key.id != int32_t(k) || postings[k].value.size() != 2 ||
                    postings[k].value[0] != Position{f + shift, 1} ||
                    postings[k].value[1] != Position{f + shift + 1, k})
                    return false;
        }
        return true;
    };
    TaggedIndex index;
    fill(index, 0);
    {
        TaggedIndex copy(index);
        index.clear();
        EXPECT_EQ(index.size(), 0u);
        EXPECT_TRUE(isWhole(copy, 0)) << "the copy lost positions when the original was cleared";
        fill(index, 7);
        EXPECT_TRUE(isWhole(index, 7));
    }
    // The copy's release has not touched the refilled table.
    EXPECT_TRUE(isWhole(index, 7));
}

// The union of the postings of every form matching the pattern and its derived patterns,
// each form of the table tried in turn.
TaggedMap matchEveryForm(const TaggedIndex& index, const qor::STRING& pattern, bool fuzzy, bool ignoreCase)
{
    std::vector<qor::STRING> patterns = {pattern};
    if (fuzzy) {
        const qor::STRING phonetic = qor::simplifyWord(pattern);
        patterns.insert(patterns.end(), {phonetic, " " + phonetic});
    }
    if (ignoreCase) {
        const qor::STRING lower = pattern.lowerCaseCopy();
        patterns.insert(patterns.end(), {lower, lower + " "});
    }
    TaggedMap result;
    for (const qor::STRING& p : patterns)
        for (uint32_t i = 0; i < index.size(); ++i)
            if (index[i].key.match(p.getText()))
                TaggedIndex::uniteResults(result, index[i].value);
    return result;
}

TEST(WordTable, APatternFindsWhatMatchingEveryFormFinds)
{
    // Bytes whose weights are not in the bytes' order (capitals, a blank, 8-bit letters),
    // NUL, and the wildcards in patterns.
    const std::string letters = std::string("abAB \xE4\xC4\x01", 8) + std::string(1, '\0');
    std::mt19937 random(31415);
    auto draw = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(random); };
    auto text = [&](int lo, int hi) {
        std::string t;
        for (int n = draw(lo, hi); n > 0; --n)
            t += letters[static_cast<std::size_t>(draw(0, static_cast<int>(letters.size()) - 1))];
        return t;
    };
    TaggedIndex index;
    std::vector<std::string> words;
    for (int w = 0; w < 400; ++w) {
        words.push_back(text(1, 6));
        auto& postings = index.getOrCreateElement(qor_test::withBytes(words.back(), 0)).value;
        for (int k = draw(1, 3); k > 0; --k)
            postings.getOrCreateElement({draw(0, 40), w}).value.addElement(
                {static_cast<uint32_t>(draw(0, 30)), static_cast<uint32_t>(draw(1, 3))});
    }
    const char* const tails[] = {"*", "", "?", "?*", "*a", "**", "*?", "a*", "\xE4*"};
    int found = 0;
    for (int round = 0; round < 3000; ++round) {
        std::string pattern;
        if (round % 4 == 3) {
            pattern = text(0, 4);
            pattern.insert(static_cast<std::size_t>(draw(0, static_cast<int>(pattern.size()))), draw(0, 1) ? "*" : "?");
        } else {
            const std::string& word = words[static_cast<std::size_t>(draw(0, static_cast<int>(words.size()) - 1))];
            pattern = word.substr(0, static_cast<std::size_t>(draw(0, static_cast<int>(word.size())))) +
                      tails[draw(0, 8)];
        }
        // A pattern is a C text: it ends at its first NUL.
        const qor::STRING asked = qor_test::withBytes(pattern.substr(0, pattern.find('\0')), 0);
        const bool fuzzy = round % 3 == 1;
        const bool ignoreCase = round % 2 == 1;
        SCOPED_TRACE("pattern of " + std::to_string(asked.getLength()) + " bytes, round " + std::to_string(round));
        const std::string expected = describe(matchEveryForm(index, asked, fuzzy, ignoreCase));
        ASSERT_EQ(describe(index.findPattern(asked, fuzzy, ignoreCase)), expected);
        found += !expected.empty();
    }
    EXPECT_GT(found, 1500);
}

} // namespace

namespace {

TEST(BatchParts, EachFormFallsIntoOnePartWhateverThePartsAndTheirThreads)
{
    // Forms with these entry counts, cut for parts of at least partEntries: every form
    // visited once, parts in order and covering all; a part that throws makes the whole
    // call throw after every other part has ended.
    struct Case {
        const char* what;
        std::vector<uint32_t> counts;
        uint64_t partEntries;
    };
    std::vector<uint32_t> even(1000, 3);
    std::vector<uint32_t> oneHeavy(200, 1);
    oneHeavy[100] = 5000;
    const Case cases[] = {
        {"no form", {}, 1},
        {"too few entries for a second part", {4, 4, 4}, 100},
        {"even forms, several threads", even, 50},
        {"one form holding most entries", oneHeavy, 10},
        {"forms without entries", {0, 0, 5, 0, 0, 5, 0}, 1},
    };
    for (const Case& c : cases) {
        std::vector<uint32_t> entryStart{0};
        for (const uint32_t count : c.counts)
            entryStart.push_back(entryStart.back() + count);
        std::vector<int> visits(c.counts.size(), 0);
        std::vector<std::pair<uint32_t, uint32_t>> parts;
        std::mutex lock;
        qor::detail::inParts(
            entryStart,
            [&](uint32_t first, uint32_t end) {
                for (uint32_t d = first; d < end; ++d)
                    ++visits[d]; // each form in one part only, so no two threads meet here
                const std::lock_guard<std::mutex> guard(lock);
                parts.emplace_back(first, end);
            },
            c.partEntries);
        EXPECT_EQ(visits, std::vector<int>(c.counts.size(), 1)) << c.what;
        std::sort(parts.begin(), parts.end());
        uint32_t covered = 0;
        for (const auto& [first, end] : parts) {
            EXPECT_EQ(first, covered) << c.what;
            covered = end;
        }
        EXPECT_EQ(covered, c.counts.size()) << c.what;
    }

    std::vector<uint32_t> entryStart{0};
    for (uint32_t d = 0; d < 1000; ++d)
        entryStart.push_back(entryStart.back() + 3);
    std::atomic<uint32_t> done{0};
    uint32_t failedUpTo = 0;
    EXPECT_THROW(qor::detail::inParts(
                     entryStart,
                     [&](uint32_t first, uint32_t end) {
                         if (first == 0) {
                             failedUpTo = end;
                             throw qor::AllocError();
                         }
                         done += end - first;
                     },
                     50),
                 qor::AllocError);
    EXPECT_EQ(done.load(), 1000u - failedUpTo);
}

} // namespace
