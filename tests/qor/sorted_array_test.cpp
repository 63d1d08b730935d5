/*
 * Checks the sorted array, set and map templates on small fixed inputs, then on random operations
 * run side by side with the standard containers. The fixed cases pin insert positions, the order
 * of equal elements, the number of comparisons, and whether buffers are shared, moved or looked up
 * from a slot that is itself about to move. Every test builds its own containers, so no state
 * passes between tests. The random part runs once per seed, compares the size after every step and
 * the full content at the end.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "qor/sorted_array.h"

namespace {

using qor::CI_STRING;
using qor::STRING;

// Reads each element through getText(), so a text with a NUL inside would be cut there; the
// elements used here have none.
template <class C>
std::vector<std::string> texts(const C& container)
{
    std::vector<std::string> result;
    for (uint32_t i = 0; i < container.size(); ++i)
        result.emplace_back(container[i].getText());
    return result;
}

// Every comparison made through it is counted.
int countingCompare(const int& a, const int& b, int* counter)
{
    ++*counter;
    return qor::compareValues(a, b);
}

TEST(CompareValues, OrdersByTheTypesOwnLess)
{
    EXPECT_EQ(qor::compareValues(-1, 1), -1);
    EXPECT_EQ(qor::compareValues(1, -1), 1);
    EXPECT_EQ(qor::compareValues(7, 7), 0);
    // Unsigned types compare as unsigned: the top bit is large, not negative.
    EXPECT_EQ(qor::compareValues(0x80000000u, 1u), 1);
    // A comparison by subtraction would fail both this line and the next: INT32_MIN - 1 overflows
    // an int, and 2^63 - 1 cut to 32 bits reads as -1 although the left side is larger.
    EXPECT_EQ(qor::compareValues(int32_t(INT32_MIN), int32_t(1)), -1);
    EXPECT_EQ(qor::compareValues(uint64_t(1) << 63, uint64_t(1)), 1);
}

TEST(Comparators, KeysCompareByTheirTypesRule)
{
    using CiPair = qor::KeyValuePair<CI_STRING, int>;
    using Pair = qor::KeyValuePair<STRING, int>;
    // The library's case table folds accented letters too (0xE9 against 0xC9).
    EXPECT_EQ((qor::KeyComparator<CI_STRING, CiPair>::compare(CiPair("\xE9t\xE9", 1), CI_STRING("\xC9T\xC9"))), 0);
    EXPECT_NE((qor::KeyComparator<STRING, Pair>::compare(Pair("abc", 1), STRING("ABC"))), 0);
    // Upper case sorts before lower case in the library's order.
    EXPECT_LT((qor::KeyComparator<STRING, Pair>::compare(Pair("B", 1), STRING("a"))), 0);
    // The opposite result to the line before for the same two texts: as bytes 'B' (0x42) comes
    // before 'a' (0x61), but with case folded it is b against a.
    EXPECT_GT((qor::KeyComparator<CI_STRING, CiPair>::compare(CiPair("B", 1), CI_STRING("a"))), 0);
}

TEST(SortedArray, FindInsertPositionGoesBehindEqualElements)
{
    qor::SortedArray<STRING> array;
    const STRING items[] = {"d", "b", "c", "c"};
    array.addElements(items, 4);
    ASSERT_EQ(texts(array), (std::vector<std::string>{"b", "c", "c", "d"}));

    // The position is the number of elements not greater than x. In b, c, c, d the text "c" gives
    // 3, behind both equals; "cc" falls between c and d and also gives 3; "e" gives the size, 4.
    const struct {
        const char* x;
        uint32_t position;
    } cases[] = {{"a", 0}, {"b", 1}, {"c", 3}, {"cc", 3}, {"d", 4}, {"e", 4}};
    for (const auto& c : cases)
        EXPECT_EQ(array.findInsertPosition(c.x), c.position) << c.x;
}

TEST(SortedArray, FindInsertPosShortcutsNeedTwoElements)
{
    qor::SortedArray<STRING> array;
    // The 7 is a value no comparison here leaves behind, so finding 0 afterwards proves that the
    // call wrote to last even with nothing to compare.
    int last = 7;
    EXPECT_EQ(array.findInsertPos("x", last), 0u);
    EXPECT_EQ(last, 0);
    EXPECT_EQ(array.findInsertPosition("x"), 0u);
    EXPECT_EQ(array.findElement("x"), -1);

    array.addElement("m");
    struct {
        const char* x;
        uint32_t position;
        // Sign of the last element compared with x, not the other way round: "m" is greater than
        // "a", which gives 1, and less than "z", which gives -1.
        int sign;
    } cases[] = {{"m", 0, 0}, {"a", 0, 1}, {"z", 1, -1}};
    for (const auto& c : cases) {
        last = 7;
        EXPECT_EQ(array.findInsertPos(c.x, last), c.position) << c.x;
        EXPECT_EQ((last > 0) - (last < 0), c.sign) << c.x;
    }

    // With the last element equal the answer is the count, with an equal comparison.
    array.addElement("n");
    EXPECT_EQ(array.findInsertPos("n", last), 2u);
    EXPECT_EQ(last, 0);
    // An x equal to the first of two elements gives the slot of that element, 0, and not the slot
    // behind it as findInsertPosition would. A caller has to look at last as well: 0 there means x
    // is already present.
    EXPECT_EQ(array.findInsertPos("m", last), 0u);
    EXPECT_EQ(last, 0);
}

TEST(SortedArray, SortedInputCostsTwoComparisonsPerElement)
{
    int comparisons = 0;
    using Comparator = qor::CompareFunction<int, int*>;
    // The address of the counter travels inside the comparator, which passes it as third argument
    // on each call, so the count needs no global variable.
    qor::SortedArray<int, Comparator, qor::PODallocator<int>> array{Comparator(&countingCompare, &comparisons)};
    array.addElement(0);
    array.addElement(1);
    // Counting starts once two elements are in, from where each add costs the same. The loop then
    // makes 98 adds, for i from 2 to 99, hence 196 comparisons in all.
    comparisons = 0;
    for (int i = 2; i < 100; ++i)
        array.addElement(i);
    // findInsertPos: first and last; findInsertPosition: nothing more (last is smaller).
    EXPECT_EQ(comparisons, 2 * 98);
    for (int i = 0; i < 100; ++i)
        EXPECT_EQ(array[i], i);
}

TEST(SortedArray, AddElementKeepsEqualElementsInArrivalOrder)
{
    using Pair = qor::KeyValuePair<int, int>;
    qor::SortedArray<Pair, qor::KeyComparator<int, Pair>> array;
    // The value of each pair is its arrival index, which makes the order among equal keys visible:
    // key 1 arrives at 1, 4 and 6 and must stay in that order.
    const int keys[] = {5, 1, 5, 3, 1, 5, 1};
    for (int i = 0; i < 7; ++i)
        array.addElement(Pair(keys[i], i));
    std::vector<std::pair<int, int>> got;
    for (uint32_t i = 0; i < array.size(); ++i)
        got.emplace_back(array[i].key, array[i].value);
    EXPECT_EQ(got, (std::vector<std::pair<int, int>>{{1, 1}, {1, 4}, {1, 6}, {3, 3}, {5, 0}, {5, 2}, {5, 5}}));
}

TEST(SortedArray, AddingOwnElementIsSafe)
{
    qor::SortedArray<STRING> array;
    // The letters run from a to z and then from a to f, so "a" is in twice, from i = 0 and i = 26,
    // and the other 30 elements sort behind both.
    for (int i = 0; i < 32; ++i)
        array.addElement(STRING(char('a' + i % 26)));
    // Growing the block would otherwise leave the argument dangling.
    while (array.size() < array.getCapacity())
        array.addElement(array[0]);
    // The loop stopped with the array full, so this add is the one that needs a larger block while
    // its argument still refers to a slot of the old one.
    array.addElement(array[0]);
    EXPECT_EQ(array[0], STRING("a"));
    // 30 of the first 32 elements are not "a".
    EXPECT_EQ(array.findInsertPosition("a"), array.size() - 30);
}

TEST(SortedArray, DynamicComparatorFollowsItsMode)
{
    struct Entry {
        int n;
        int compare(const Entry& other, bool descending) const
        {
            int c = qor::compareValues(n, other.n);
            return descending ? -c : c;
        }
    };
    // The mode is stored with the comparator and handed to Entry::compare on each call; true
    // negates the result, so 2, 9, 4 are kept as 9, 4, 2 and searches follow the same order.
    qor::SortedArray<Entry, qor::DynamicComparator<Entry, bool>> array{qor::DynamicComparator<Entry, bool>(true)};
    for (int n : {2, 9, 4})
        array.addElement(Entry{n});
    EXPECT_EQ(array[0].n, 9);
    EXPECT_EQ(array[2].n, 2);
    EXPECT_EQ(array.findElement(Entry{4}), 1);
}

TEST(Set, DropsDuplicates)
{
    const STRING items[] = {"b", "a", "b"};
    qor::SortedArray<STRING> sorted;
    sorted.addElements(items, 3);
    EXPECT_EQ(texts(sorted), (std::vector<std::string>{"a", "b", "b"}));

    qor::Set<STRING> set;
    for (const STRING& s : items)
        set.addElement(s);
    EXPECT_EQ(texts(set), (std::vector<std::string>{"a", "b"}));
    // Adding a text that is already there gives a reference to the element in place, here slot 1
    // of a, b, and leaves the size alone.
    EXPECT_EQ(&set.addElement("b"), &set.elementAt(1));
    EXPECT_EQ(set.size(), 2u);

    qor::Set<STRING> other;
    const STRING more[] = {"c", "a", "c", "0"};
    other.addElements(more, 4);
    set.addElements(other);
    // Source and target are the same object here. Each element is found already present, so the
    // set neither grows nor shifts while it is being walked.
    set.addElements(set);
    EXPECT_EQ(texts(set), (std::vector<std::string>{"0", "a", "b", "c"}));
}

TEST(PairMap, KeepsKeysInOrderAndFindsThem)
{
    qor::PairMap<int, STRING> map;
    EXPECT_EQ(map.findInsertPos(4), 0u);
    EXPECT_EQ(map.findElement(4), -1);

    for (int key : {5, 1, 3})
        map.getOrCreateElement(key).value = STRING(char('0' + key));
    qor::Array<int> keys = map.getKeys();
    ASSERT_EQ(keys.size(), 3u);
    EXPECT_EQ(keys[0], 1);
    EXPECT_EQ(keys[1], 3);
    EXPECT_EQ(keys[2], 5);

    EXPECT_EQ(&map.getOrCreateElement(3), &map.elementAt(1));
    EXPECT_EQ(map.getOrCreateElement(3).value, STRING("3"));
    EXPECT_EQ(map.size(), 3u);

    // The keys 1, 3, 5 sit in slots 0, 1, 2. The even numbers probe every gap, including the ones
    // before the first and behind the last key, and must all give -1.
    const struct {
        int key;
        int index;
    } cases[] = {{0, -1}, {1, 0}, {2, -1}, {3, 1}, {4, -1}, {5, 2}, {6, -1}};
    for (const auto& c : cases)
        EXPECT_EQ(map.findElement(c.key), c.index) << c.key;
    EXPECT_EQ(map.findInsertPos(6), 3u);
}

TEST(PairMap, NewTextKeySharesTheCallersBuffer)
{
    qor::PairMap<STRING, int> map;
    STRING key("delta");
    map.getOrCreateElement(key).value = 4;
    // Equal buffer addresses show that the new key refers to the caller's buffer and that no
    // second copy of the characters was made.
    EXPECT_EQ(map[0].key.getBuffer(), key.getBuffer());
    EXPECT_EQ(map.getOrCreateElement("delta").value, 4);
    // Case matters for STRING keys.
    map.getOrCreateElement("DELTA");
    EXPECT_EQ(map.size(), 2u);
}

TEST(PairMap, ByteBufferValuesAreHandedOverWhenMoved)
{
    qor::PairMap<int, qor::ArrayOfData> map;
    qor::ArrayOfData& data = map.getOrCreateElement(9).value;
    data.addElements("payload", 7);
    // The address is noted because the reference data is of no use after the next insertions: they
    // shift the slots, while the heap block itself has to stay where it is.
    const char* block = data.getStorage();
    // Inserting in front moves key 9 up one slot.
    map.getOrCreateElement(2);
    map.getOrCreateElement(1);
    ASSERT_EQ(map.findElement(9), 2);
    EXPECT_EQ(map[2].value.getStorage(), block);
    EXPECT_EQ(map[2].value.size(), 7u);
    // The vacated and the new slots hold empty buffers.
    EXPECT_EQ(map[0].value.getStorage(), nullptr);
    // Taking out keys 1 and 2 shifts key 9 down from slot 2 to slot 0, and its block must come
    // along unchanged in this direction too.
    map.removeElementAt(0);
    map.removeElementAt(0);
    EXPECT_EQ(map[0].value.getStorage(), block);
}

TEST(PairMap, KeyTakenFromTheMapsOwnSlotsIsSafe)
{
    qor::PairMap<STRING, STRING> map;
    for (int i = 0; i < 32; ++i) {
        STRING key = STRING("k") + STRING(char('A' + i));
        map.getOrCreateElement(key).value = STRING("v") + STRING(char('A' + i));
    }
    // Precondition of the step below: with size equal to capacity, the next new key forces the map
    // to grow, which is the case under test.
    ASSERT_EQ(map.size(), map.getCapacity());
    // The key lives in a value slot that the insertion moves and frees.
    map.getOrCreateElement(map[0].value).value = "new";
    EXPECT_EQ(map.size(), 33u);
    // The key was "vA", which sorts behind all keys starting with k, so it lands in the last of
    // the 33 slots.
    EXPECT_EQ(map.findElement("vA"), 32);
    EXPECT_EQ(map[32].value, STRING("new"));

    qor::UnorderedMap<qor::KeyValuePair<CI_STRING, CI_STRING>> unordered;
    for (int i = 0; i < 32; ++i)
        unordered.getOrCreateElement(CI_STRING(STRING(char('A' + i)))).value = CI_STRING(STRING("v") + char('A' + i));
    ASSERT_EQ(unordered.size(), unordered.getCapacity());
    // The same situation without sorting: the new key is appended at index 32, and the search with
    // "VA" finds it because CI_STRING ignores case.
    unordered.getOrCreateElement(unordered[0].value);
    EXPECT_EQ(unordered.findElement("VA"), 32);
}

TEST(UnorderedContainers, SearchDirections)
{
    using Pair = qor::KeyValuePair<CI_STRING, int>;
    // Writing through elementAt past the end appends without a search. That is how two keys that
    // differ only in case get in; getOrCreateElement would have returned the first one.
    qor::UnorderedMap<Pair> map;
    map.elementAt(0) = Pair("Href", 1);
    map.elementAt(1) = Pair("id", 2);
    map.elementAt(2) = Pair("HREF", 3);
    EXPECT_EQ(map.findElement("href"), 0);
    EXPECT_EQ(map.getElement("hReF").value, 1);
    EXPECT_EQ(map.findElement("class"), -1);
    EXPECT_THROW(map.getElement("class"), qor::IndexError);
    const auto& constMap = map;
    EXPECT_THROW(constMap.getElement("class"), qor::IndexError);
    EXPECT_EQ(constMap.getElement("ID").value, 2);

    Pair& created = map.getOrCreateElement("class");
    EXPECT_EQ(map.size(), 4u);
    EXPECT_EQ(&created, &map.elementAt(3));
    EXPECT_EQ(created.value, 0);
    EXPECT_EQ(&map.getOrCreateElement("CLASS"), &map.elementAt(3));

    qor::UnorderedSet<STRING> set;
    set.elementAt(0) = "a";
    set.elementAt(1) = "b";
    set.elementAt(2) = "a";
    // The set gives the last match and the map above the first: "a" is in slots 0 and 2 and the
    // answer is 2, whereas "href" in slots 0 and 2 gave 0.
    EXPECT_EQ(set.findElement("a"), 2);
    EXPECT_EQ(set.findElement("A"), -1);
    EXPECT_EQ(&set.addElement("b"), &set.elementAt(1));
    EXPECT_EQ(set.size(), 3u);
    set.addElement("c");
    EXPECT_EQ(texts(set), (std::vector<std::string>{"a", "b", "a", "c"}));
}

// Random insertions, searches and removals against the standard containers.
class SortedModel : public ::testing::TestWithParam<unsigned> {};

// The parameter seeds the generator, so a failing seed repeats the same steps on every run.
TEST_P(SortedModel, SortedArrayFollowsMultiset)
{
    std::mt19937 rng(GetParam());
    qor::SortedArray<int, qor::FixedComparator<int>, qor::PODallocator<int>> array;
    std::multiset<int> model;
    for (int step = 0; step < 3000; ++step) {
        // Values lie between -100 and 99. With 200 values over 3000 steps, both repeats and failed
        // searches come up often.
        int x = static_cast<int>(rng() % 200) - 100;
        switch (rng() % 4) {
        case 0:
        case 1:
            array.addElement(x);
            model.insert(x);
            break;
        case 2: {
            int i = array.findElement(x);
            if (model.count(x)) {
                ASSERT_GE(i, 0);
                EXPECT_EQ(array[i], x);
                array.removeElementAt(i);
                // Erases through an iterator to drop a single copy, as removeElementAt does;
                // model.erase(x) would drop all equal values and the sizes would part.
                model.erase(model.find(x));
            } else {
                ASSERT_EQ(i, -1);
            }
            break;
        }
        default: {
            // upper_bound points behind the last value equal to x, so its distance from the start
            // is the position findInsertPosition has to give.
            auto it = model.upper_bound(x);
            ASSERT_EQ(array.findInsertPosition(x), static_cast<uint32_t>(std::distance(model.begin(), it)));
        }
        }
        ASSERT_EQ(array.size(), model.size());
    }
    std::vector<int> got;
    for (uint32_t i = 0; i < array.size(); ++i)
        got.push_back(array[i]);
    EXPECT_EQ(got, std::vector<int>(model.begin(), model.end()));
}

TEST_P(SortedModel, PairMapFollowsMap)
{
    std::mt19937 rng(GetParam());
    qor::PairMap<int, int> map;
    std::map<int, int> model;
    for (int step = 0; step < 3000; ++step) {
        int k = static_cast<int>(rng() % 300);
        switch (rng() % 3) {
        case 0:
            // Relies on a new value starting at 0, as it does in std::map, so that both sides hold
            // the same sum from the first addition on.
            map.getOrCreateElement(k).value += step;
            model[k] += step;
            break;
        case 1: {
            int i = map.findElement(k);
            if (model.count(k)) {
                ASSERT_GE(i, 0);
                EXPECT_EQ(map[i].value, model[k]);
            } else {
                ASSERT_EQ(i, -1);
            }
            break;
        }
        default: {
            int i = map.findElement(k);
            // The comparison also does the removal on the model's side: erase gives 1 if the key
            // was there, which must agree with the index found before.
            ASSERT_EQ(i >= 0, model.erase(k) == 1);
            map.removeElementAt(static_cast<uint32_t>(i)); // -1 reads as past the end: nothing
        }
        }
        ASSERT_EQ(map.size(), model.size());
    }
    // std::map walks its keys in ascending order, so the n-th pair of the model has to be the n-th
    // slot of the map.
    uint32_t i = 0;
    for (const auto& [k, v] : model) {
        EXPECT_EQ(map[i].key, k);
        EXPECT_EQ(map[i].value, v);
        ++i;
    }
}

INSTANTIATE_TEST_SUITE_P(Seeds, SortedModel, ::testing::Values(1u, 17u, 2024u));

} // namespace
