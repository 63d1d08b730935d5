/*
 * Pins down how the array containers grow, hold, move, sort and release their elements, down to
 * exact capacities and numbers of copies. Results are observed from outside in three ways: by
 * block addresses, which show whether a block was kept or handed over; by string usage counts,
 * which show how many slots share a buffer; and by an element type that counts its own
 * constructions and assignments. Failure tests swap the global allocation hook for one that
 * refuses, then check that count, capacity and contents are unchanged. The sort, the counting
 * element and the hook rely on global state, so each use resets or restores it.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "qor/array.h"

namespace {

using qor::STRING;

// Replaces the heap function of array blocks by one that always refuses, while alive.
class RefusingHeap {
public:
    // The lambda captures nothing, so it converts to the plain function pointer the hook holds. A
    // null result is how it reports exhausted memory.
    RefusingHeap() : saved(qor::callocBlock) { qor::callocBlock = [](std::size_t, std::size_t) -> void* { return nullptr; }; }
    // Runs at the end of the scope even when a check leaves it early, so later tests get the
    // working heap back.
    ~RefusingHeap() { qor::callocBlock = saved; }

private:
    qor::CallocFunction saved;
};

// The number of strings sharing the buffer, or 0 for a string without one. A local string also
// stored in one slot gives 2, and 1 again once the slot lets go.
int usage(const STRING& s)
{
    return s.getBuffer() ? s.getBuffer()->usage : 0;
}

// Reads just the counted elements; spare slots of the block do not show up here.
std::vector<std::string> texts(const qor::Array<STRING>& a)
{
    std::vector<std::string> out;
    for (uint32_t i = 0; i < a.size(); ++i)
        out.emplace_back(a[i].getText());
    return out;
}

// Checks count and capacity together, and that a block exists exactly when the capacity is not 0.
template <class Arr>
void expectState(const Arr& a, uint32_t count, uint32_t capacity)
{
    EXPECT_EQ(a.size(), count);
    EXPECT_EQ(a.getCapacity(), capacity);
    EXPECT_EQ(a.getStorage() == nullptr, capacity == 0);
}

// ---- growth -------------------------------------------------------------------

TEST(ArrayGrowth, RoundsRequestsByTheRule)
{
    // The capacity is the next multiple of a unit strictly above the request, the unit being the
    // larger of the growth step (32) and an eighth of the request. For 263 the eighth is 32,
    // giving 9 * 32 = 288; for 264 it is 33, giving 9 * 33 = 297.
    struct Case {
        uint32_t request;
        uint32_t capacity;
    };
    const Case cases[] = {{1, 32},    {2, 32},    {31, 32},   {32, 64},   {33, 64},  {63, 64},
                          {64, 96},   {256, 288}, {263, 288}, {264, 297}, {1000, 1125}};
    for (const Case& c : cases) {
        qor::PODarray<int> a;
        a.setCapacity(c.request, false);
        EXPECT_EQ(a.getCapacity(), c.capacity) << "request " << c.request;
        EXPECT_EQ(a.size(), 0u);
        // Extending to the request rounds the same way.
        qor::Array<STRING> b;
        // The index is one less than the number of elements needed, so this asks for the same
        // request as above.
        b.elementAt(c.request - 1);
        EXPECT_EQ(b.getCapacity(), c.capacity) << "request " << c.request;
        EXPECT_EQ(b.size(), c.request);
    }
}

TEST(ArrayGrowth, ResultIsAlwaysAboveTheRequest)
{
    qor::PODarray<char> a;
    for (uint32_t n = 1; n < 5000; ++n) {
        a.setCapacity(n, false);
        ASSERT_GT(a.getCapacity(), n);
    }
}

TEST(ArrayGrowth, GrowthStepRaisesTheRoundingUnit)
{
    qor::PODarray<int> a;
    a.setGrowthStep(100);
    a.setCapacity(10, false);
    // An eighth of 10 is 1, so the step of 100 is the unit. A request of exactly 100 then moves on
    // to 200, since the result must exceed it.
    EXPECT_EQ(a.getCapacity(), 100u);
    a.setCapacity(100, false);
    EXPECT_EQ(a.getCapacity(), 200u);
    a.setCapacity(1000, false); // n / 8 = 125 beats the step
    EXPECT_EQ(a.getCapacity(), 1125u);
}

// An eighth of UINT32_MAX is 536870911, and nine times that is 4831838199, which no longer fits 32
// bits. Wrapped around it would yield a block far too small, so it has to be an error.
TEST(ArrayGrowth, RoundingBeyond32BitsFailsWithoutChange)
{
    qor::PODarray<int> a;
    a.elementAt(4) = 7;
    const int* block = a.getStorage();
    EXPECT_THROW(a.setCapacity(UINT32_MAX, false), qor::AllocError);
    EXPECT_EQ(a.getStorage(), block);
    expectState(a, 5, 32);
    EXPECT_EQ(a[4], 7);
}

// ---- construction, capacity, clear ---------------------------------------------

TEST(Array, NewArrayHasNothingAndClearKeepsItSo)
{
    qor::Array<STRING> a;
    expectState(a, 0, 0);
    EXPECT_EQ(a.getGrowthStep(), 32u);
    a.clear();
    expectState(a, 0, 0);
}

TEST(Array, ClearFreesStorageAndKeepsTheGrowthStep)
{
    qor::Array<STRING> a;
    STRING kept("kept");
    a.setGrowthStep(50);
    a.elementAt(3) = kept;
    // The local string and slot 3 share one buffer.
    EXPECT_EQ(usage(kept), 2);
    a.clear();
    expectState(a, 0, 0);
    EXPECT_EQ(usage(kept), 1);
    // The step is a setting and not content, so clear leaves it.
    EXPECT_EQ(a.getGrowthStep(), 50u);
}

TEST(Array, ExactCapacityBelowTheCountDropsTheRest)
{
    qor::Array<STRING> a;
    std::vector<STRING> originals;
    for (int i = 0; i < 20; ++i) {
        originals.emplace_back(std::to_string(i).c_str());
        a.elementAt(i) = originals.back();
    }
    // With true the capacity is taken as given, without rounding. Falling below the count of 20,
    // it also cuts the count, and the strings in slots 10 to 19 give up their buffers.
    a.setCapacity(10, true);
    expectState(a, 10, 10);
    for (int i = 0; i < 20; ++i)
        EXPECT_EQ(usage(originals[i]), i < 10 ? 2 : 1) << i;
    EXPECT_EQ(a[9], "9");
    // An exact capacity of 0 has the same effect as clear on block and count.
    a.setCapacity(0, true);
    expectState(a, 0, 0);
    EXPECT_EQ(usage(originals[0]), 1);
}

TEST(Array, UnchangedCapacityDoesNotReallocate)
{
    qor::PODarray<int> a;
    a.elementAt(40) = 1; // capacity 64
    const int* block = a.getStorage();
    a.setCapacity(64, true);
    EXPECT_EQ(a.getStorage(), block);
    // The comparison is made after rounding: 33 becomes 64, which is what the array has already.
    a.setCapacity(33, false); // rounds to 64
    EXPECT_EQ(a.getStorage(), block);
    // Rounding always goes above the request, so asking for the present capacity of 64 without
    // exactness still grows the block.
    a.setCapacity(64, false); // rounds to 96
    EXPECT_NE(a.getStorage(), nullptr);
    EXPECT_EQ(a.getCapacity(), 96u);
    EXPECT_EQ(a[40], 1);
}

TEST(Array, CopyIsSizedByTheCount)
{
    qor::Array<STRING> a;
    a.setGrowthStep(40);
    a.elementAt(0) = "x";
    a.elementAt(4) = "y";
    // Gives the source far more room than its 5 elements need, to show that the copy does not
    // inherit it: 5 rounded with the step of 40 is 40.
    a.setCapacity(1000, true);

    qor::Array<STRING> copy(a);
    expectState(copy, 5, 40);
    EXPECT_EQ(copy.getGrowthStep(), 40u);
    EXPECT_EQ(texts(copy), texts(a));
    EXPECT_EQ(copy[0].getBuffer(), a[0].getBuffer()); // shared, not duplicated

    qor::Array<STRING> empty;
    qor::Array<STRING> emptyCopy(empty);
    expectState(emptyCopy, 0, 0);
}

TEST(Array, CopyAssignmentReplacesTheContents)
{
    qor::Array<STRING> target;
    STRING old("old");
    target.elementAt(60) = old;
    qor::Array<STRING> source;
    source.elementAt(1) = "b";

    target = source;
    // The target had 64 slots for its 61 elements. Afterwards its capacity follows from the
    // source's 2 elements, and the old string has been released.
    expectState(target, 2, 32);
    EXPECT_EQ(usage(old), 1);
    EXPECT_EQ(texts(target), (std::vector<std::string>{"", "b"}));

    const STRING* block = target.getStorage();
    // The reference hides the self-assignment from compiler warnings. The block must survive,
    // because clearing the target first would destroy the source as well.
    auto& self = target;
    target = self;
    EXPECT_EQ(target.getStorage(), block);
    EXPECT_EQ(target.size(), 2u);
}

// ---- elementAt and read access --------------------------------------------------

TEST(ArrayElementAt, ExtendsWithDefaultElements)
{
    qor::PODarray<int> a;
    a.elementAt(0) = 5;
    expectState(a, 1, 32);
    qor::PODarray<int> full;
    full.elementAt(31) = 6;
    // Reaching index 31 directly on an empty array is a request for 32, which rounds to 64 and not
    // to 32.
    expectState(full, 32, 64);

    qor::PODarray<int> b;
    b.elementAt(10) = 3;
    EXPECT_EQ(b.size(), 11u);
    // The slots skipped over hold zero, not leftover memory.
    for (uint32_t i = 0; i < 10; ++i)
        EXPECT_EQ(b[i], 0) << i;

    qor::Array<STRING> s;
    s.elementAt(2) = "c";
    EXPECT_EQ(texts(s), (std::vector<std::string>{"", "", "c"}));
    // An index below the count neither grows nor moves anything.
    const STRING* block = s.getStorage();
    s.elementAt(1) = "b";
    EXPECT_EQ(s.getStorage(), block);
    EXPECT_EQ(s.size(), 3u);
}

TEST(ArrayElementAt, NegativeIndexFailsBeforeAnyChange)
{
    // Indexes are unsigned, but from 0x80000000 up they are negative when read as signed, as
    // happens with -1 from a failed search. They are refused before anything is allocated.
    for (uint32_t index : {UINT32_MAX, UINT32_MAX - 1, 0x80000000u}) {
        qor::Array<STRING> a;
        EXPECT_THROW(a.elementAt(index), qor::IndexError);
        expectState(a, 0, 0);

        a.elementAt(2) = "z";
        const STRING* block = a.getStorage();
        EXPECT_THROW(a.elementAt(index), qor::IndexError);
        EXPECT_EQ(a.getStorage(), block);
        expectState(a, 3, 32);
        EXPECT_EQ(a[2], "z");
    }
}

TEST(ArrayElementAt, ImpossibleBlockFailsWithAllocError)
{
    // 2^31 slots of 4 GiB cannot be addressed; the size is refused before any attempt.
    struct Huge {
        char bytes[uint64_t{1} << 32];
    };
    qor::PODarray<Huge> a;
    // INT32_MAX is the largest index that is not negative, so the index check lets it through. The
    // rounded slot count, 9 * 2^28, still fits 32 bits too, which leaves the size in bytes as the
    // reason for the failure.
    EXPECT_THROW(a.elementAt(INT32_MAX), qor::AllocError);
    expectState(a, 0, 0);
}

TEST(ArrayElementAt, RefusedHeapLeavesTheArrayAsItWas)
{
    qor::Array<STRING> a;
    a.elementAt(31) = "last";
    // Trims the 64 slots to exactly 32, all in use, so that one more element needs a new block.
    a.setCapacity(32, true);
    qor::PODarray<int> p;
    p.elementAt(3) = 9;
    const STRING* block = a.getStorage();
    {
        RefusingHeap refusing;
        EXPECT_THROW(a.elementAt(32), qor::AllocError);
        EXPECT_THROW(a.insertElementAt(STRING(), 0), qor::AllocError);
        EXPECT_THROW(a.setCapacity(100, true), qor::AllocError);
        EXPECT_THROW(p.elementAt(1000), qor::AllocError);
        // 4 elements and 40 more exceed the 32 slots, so the append has to allocate.
        const int more[40] = {};
        EXPECT_THROW(p.addElements(more, 40), qor::AllocError);
    }
    EXPECT_EQ(a.getStorage(), block);
    expectState(a, 32, 32);
    EXPECT_EQ(a[31], "last");
    expectState(p, 4, 32);
    EXPECT_EQ(p[3], 9);
}

TEST(ArrayElementAt, ReadAccessChecksTheCount)
{
    qor::PODarray<int> a;
    // Reads go through a const reference: unlike elementAt, reading past the count must fail and
    // must not extend the array, as the final count of 3 confirms.
    const auto& ca = a;
    EXPECT_THROW(ca[0], qor::IndexError);
    a.elementAt(2) = 4;
    EXPECT_EQ(ca[2], 4);
    EXPECT_THROW(ca[3], qor::IndexError);
    EXPECT_THROW(ca[UINT32_MAX], qor::IndexError);
    expectState(a, 3, 32);
}

// ---- insert, remove, append, find ------------------------------------------------

TEST(ArrayInsertRemove, InsertShiftsUpAndAppendsAtTheCount)
{
    qor::Array<STRING> a;
    a.insertElementAt("b", 0);
    a.insertElementAt("d", 1);  // at the count: appends
    a.insertElementAt("a", 0);  // shifts everything up
    STRING& c = a.insertElementAt("c", 2);
    EXPECT_EQ(c, "c");
    // The returned reference is the slot inside the array, not a copy of the argument.
    EXPECT_EQ(&c, &a.elementAt(2));
    EXPECT_EQ(texts(a), (std::vector<std::string>{"a", "b", "c", "d"}));
    EXPECT_EQ(a.getCapacity(), 32u);
}

TEST(ArrayInsertRemove, InsertBeyondTheCountFailsWithoutChange)
{
    qor::Array<STRING> a;
    a.elementAt(1) = "x";
    // With 2 elements, index 2 would append. Index 3 would leave a gap, and unlike elementAt the
    // insert does not fill gaps.
    EXPECT_THROW(a.insertElementAt("y", 3), qor::IndexError);
    EXPECT_EQ(texts(a), (std::vector<std::string>{"", "x"}));
}

TEST(ArrayInsertRemove, InsertIntoAFullBlockGrows)
{
    qor::PODarray<int> a;
    // Filled one by one, the array stays at the 32 slots of its first block, so the insert finds
    // it full and has to grow and shift in one call.
    for (int i = 0; i < 32; ++i)
        a.elementAt(i) = i;
    a.insertElementAt(-1, 16);
    expectState(a, 33, 64);
    EXPECT_EQ(a[15], 15);
    EXPECT_EQ(a[16], -1);
    EXPECT_EQ(a[17], 16);
    EXPECT_EQ(a[32], 31);
}

TEST(ArrayInsertRemove, RemoveShiftsDownAndResetsTheVacatedSlot)
{
    qor::Array<STRING> a;
    STRING removed("removed");
    STRING last("last");
    a.elementAt(0) = "first";
    a.elementAt(1) = removed;
    a.elementAt(2) = last;
    // The last string moves to slot 1. Slot 2 stays in the block as a spare, so it must let go of
    // its buffer, or the string would live on unseen.
    a.removeElementAt(1);
    EXPECT_EQ(texts(a), (std::vector<std::string>{"first", "last"}));
    EXPECT_EQ(usage(removed), 1);
    EXPECT_EQ(usage(last), 2);                 // only the new slot holds it
    EXPECT_TRUE(a.getStorage()[2].isEmpty());  // the old slot was reset
    EXPECT_EQ(a.getCapacity(), 32u);

    a.removeElementAt(2);  // at the count: nothing
    a.removeElementAt(UINT32_MAX);
    EXPECT_EQ(a.size(), 2u);

    qor::PODarray<int> p;
    p.elementAt(0) = 1;
    p.elementAt(1) = 2;
    p.removeElementAt(0);
    // Plain values are reset as well, so a spare slot reads as 0 when the array later extends over
    // it.
    EXPECT_EQ(p.getStorage()[1], 0);

    qor::PODarray<int> only;
    only.elementAt(0) = 3;
    only.removeElementAt(0);
    expectState(only, 0, 32);
    EXPECT_EQ(only.getStorage()[0], 0);
}

TEST(ArrayInsertRemove, AddElementsAppendsCopies)
{
    qor::ArrayOfData bytes;
    bytes.addElements("abc", 3);
    bytes.addElements("de", 2);
    bytes.addElements("zz", 0);
    ASSERT_EQ(bytes.size(), 5u);
    EXPECT_EQ(std::string(bytes.getStorage(), 5), "abcde");

    qor::Array<STRING> empty;
    // A null pointer is accepted when the length is 0, and no block is allocated for it.
    empty.addElements(nullptr, 0);
    expectState(empty, 0, 0);

    const STRING words[] = {"one", "two"};
    qor::Array<STRING> a;
    a.elementAt(0) = "zero";
    EXPECT_EQ(&a.addElements(words, 2), &a);
    EXPECT_EQ(texts(a), (std::vector<std::string>{"zero", "one", "two"}));
    EXPECT_EQ(usage(words[0]), 2);
}

// The last match wins: 4 stands at positions 0 and 2, and 2 is returned. No match gives -1, also
// for an empty array.
TEST(ArrayFind, ReturnsTheLastEqualElement)
{
    qor::PODarray<int> numbers;
    const int values[] = {4, 7, 4, 9};
    numbers.addElements(values, 4);
    struct Case {
        int value;
        int index;
    };
    for (const Case& c : {Case{4, 2}, Case{7, 1}, Case{9, 3}, Case{5, -1}})
        EXPECT_EQ(numbers.findElement(c.value), c.index) << c.value;

    qor::PODarray<int> none;
    EXPECT_EQ(none.findElement(0), -1);

    qor::Array<STRING> strings;
    strings.elementAt(0) = "b";
    strings.elementAt(1) = STRING("a");
    strings.elementAt(2) = "b";
    EXPECT_EQ(strings.findElement("b"), 2);   // equal text in another buffer
    EXPECT_EQ(strings.findElement("B"), -1);  // case counts
    EXPECT_EQ(strings.findElement(""), -1);

    int x = 0;
    int y = 0;
    qor::PODarray<int*> pointers;
    pointers.elementAt(0) = &x;
    pointers.elementAt(1) = &y;
    EXPECT_EQ(pointers.findElement(&x), 0);
    // The block has null spare slots behind the two elements. They are not found, because the
    // search ends at the count.
    EXPECT_EQ(pointers.findElement(nullptr), -1);
}

// ---- sortRange ---------------------------------------------------------------------

int ascending(const int* a, const int* b, std::intptr_t)
{
    return (*a > *b) - (*a < *b);
}

// Shared by the tests that count comparisons; each sets it to 0 right before the sort.
int countingCalls = 0;
int countingAscending(const int* a, const int* b, std::intptr_t userData)
{
    ++countingCalls;
    return ascending(a, b, userData);
}

std::vector<int> contents(const qor::PODarray<int>& a)
{
    return std::vector<int>(a.getStorage(), a.getStorage() + a.size());
}

// For an empty vector this appends nothing, so the array has no block at all, which the
// empty-range case below depends on.
qor::PODarray<int> arrayOf(const std::vector<int>& values)
{
    qor::PODarray<int> a;
    a.addElements(values.data(), static_cast<uint32_t>(values.size()));
    return a;
}

TEST(ArraySort, SortsEveryKindOfInput)
{
    // The fixed seed makes a failing input come back on the next run.
    std::mt19937 random(1234);
    std::vector<std::vector<int>> inputs;
    // Per size: ascending, descending, all equal, five random fills and a rise followed by a fall.
    // The first two random fills draw from only 5 values and so are full of duplicates. Sizes
    // below 3 have their own test with exact comparison counts.
    for (int n : {3, 4, 5, 17, 100, 1000}) {
        std::vector<int> sorted(n);
        for (int i = 0; i < n; ++i)
            sorted[i] = i;
        inputs.push_back(sorted);
        inputs.emplace_back(sorted.rbegin(), sorted.rend());
        inputs.push_back(std::vector<int>(n, 7));
        for (int round = 0; round < 5; ++round) {
            std::vector<int> values(n);
            for (int& v : values)
                v = static_cast<int>(random() % (round < 2 ? 5 : 1000));
            inputs.push_back(values);
        }
        std::vector<int> organ(n);
        // For n = 5 this gives 0 1 2 2 1, with the largest values in the middle.
        for (int i = 0; i < n; ++i)
            organ[i] = std::min(i, n - i);
        inputs.push_back(organ);
    }
    for (const std::vector<int>& input : inputs) {
        qor::PODarray<int> a = arrayOf(input);
        // The end is inclusive, hence the subtraction.
        a.sortRange(0, a.size() - 1, ascending);
        const std::vector<int> result = contents(a);
        EXPECT_TRUE(std::is_sorted(result.begin(), result.end())) << "size " << input.size();
        // Order alone is not enough: a sort that overwrote one element with another could still
        // leave an ordered result.
        EXPECT_TRUE(std::is_permutation(result.begin(), result.end(), input.begin()));
    }
}

TEST(ArraySort, SortsOnlyTheGivenRange)
{
    qor::PODarray<int> a = arrayOf({9, 5, 4, 3, 2, 1, 0});
    // Both ends are inclusive: positions 1 to 4 are sorted, while 9 in front and 1, 0 behind stay
    // where they are.
    a.sortRange(1, 4, ascending);
    EXPECT_EQ(contents(a), (std::vector<int>{9, 2, 3, 4, 5, 1, 0}));
}

TEST(ArraySort, UserDataIsPassedThrough)
{
    // The user data is the factor on the result: -1 turns the order around, 1 leaves it ascending.
    auto byDirection = [](const int* a, const int* b, std::intptr_t direction) {
        return static_cast<int>(direction) * ((*a > *b) - (*a < *b));
    };
    qor::PODarray<int> a = arrayOf({2, 5, 1, 4, 3});
    a.sortRange(0, 4, byDirection, -1);
    EXPECT_EQ(contents(a), (std::vector<int>{5, 4, 3, 2, 1}));
    a.sortRange(0, 4, byDirection, 1);
    EXPECT_EQ(contents(a), (std::vector<int>{1, 2, 3, 4, 5}));
}

TEST(ArraySort, SmallAndEmptyRangesMakeFewOrNoComparisons)
{
    struct Case {
        std::vector<int> values;
        uint32_t start;
        uint32_t end;
        int calls;
        std::vector<int> result;
    };
    // UINT32_MAX is what size() - 1 gives for an empty array, so callers may sort the whole array
    // without testing for emptiness first. Two elements cost exactly one comparison, whether or
    // not they are swapped.
    const Case cases[] = {
        {{}, 0, UINT32_MAX, 0, {}},           // the whole of an empty array
        {{8}, 0, 0, 0, {8}},
        {{2, 1}, 0, 1, 1, {1, 2}},
        {{1, 2}, 0, 1, 1, {1, 2}},
        {{3, 2, 1}, 2, 1, 0, {3, 2, 1}},       // empty: start just past end
        {{3, 2, 1}, 2, 0, 0, {3, 2, 1}},       // start beyond end does not wrap
    };
    for (const Case& c : cases) {
        qor::PODarray<int> a = arrayOf(c.values);
        countingCalls = 0;
        a.sortRange(c.start, c.end, countingAscending);
        EXPECT_EQ(countingCalls, c.calls) << c.start << ".." << c.end;
        EXPECT_EQ(contents(a), c.result);
    }
}

TEST(ArraySort, RangeBeyondTheCountFailsUntouched)
{
    qor::PODarray<int> a = arrayOf({3, 2, 1});
    // Makes position 3 exist in the block though it is past the count, so it is the count that has
    // to refuse the range.
    a.setCapacity(10, true);
    countingCalls = 0;
    EXPECT_THROW(a.sortRange(0, 3, countingAscending), qor::IndexError);
    // Adding 1 to this end would wrap to 0, so a bounds check done that way would let it pass.
    EXPECT_THROW(a.sortRange(1, UINT32_MAX, countingAscending), qor::IndexError);
    EXPECT_EQ(countingCalls, 0);
    EXPECT_EQ(contents(a), (std::vector<int>{3, 2, 1}));
}

struct Keyed {
    int key;
    char tag;
};

// Plain subtraction is enough here because the keys are small.
int compareKeys(const Keyed* a, const Keyed* b, std::intptr_t)
{
    return a->key - b->key;
}

// The sort is not stable, and the exact order it gives to equal keys is fixed here: a stable sort
// would leave the zeros as b c d, this one yields b d c. Any change of pivot or scan order shows
// up in this test.
TEST(ArraySort, PivotSchemeFixesTheOrderOfEqualElements)
{
    // Keys 1 0 0 0 tagged a b c d. Middle position 1: a > b, so a and the middle swap
    // (b a c d) and the right side is scanned again against a: d < a swaps with the
    // middle (b d c a); then the pair at 2..3 is already in order.
    qor::PODarray<Keyed> a;
    const Keyed input[] = {{1, 'a'}, {0, 'b'}, {0, 'c'}, {0, 'd'}};
    a.addElements(input, 4);
    a.sortRange(0, 3, compareKeys);
    std::string tags;
    for (uint32_t i = 0; i < a.size(); ++i)
        tags += a[i].tag;
    EXPECT_EQ(tags, "bdca");

    // Two equal elements are left as they are.
    qor::PODarray<Keyed> pair;
    const Keyed two[] = {{5, 'x'}, {5, 'y'}};
    pair.addElements(two, 2);
    pair.sortRange(0, 1, compareKeys);
    EXPECT_EQ(pair[0].tag, 'x');
}

TEST(ArraySort, SwapsKeepUsageCounts)
{
    std::vector<STRING> originals;
    qor::Array<STRING> a;
    for (const char* t : {"e", "b", "d", "a", "c", "b"}) {
        originals.emplace_back(t);
        // Using the count as index appends one element.
        a.elementAt(a.size()) = originals.back();
    }
    a.sortRange(0, a.size() - 1, [](const STRING* x, const STRING* y, std::intptr_t) { return x->compare(*y); });
    EXPECT_EQ(texts(a), (std::vector<std::string>{"a", "b", "b", "c", "d", "e"}));
    // Each original must still be shared by exactly itself and one slot. The two strings "b" have
    // separate buffers, so a swap that lost one and doubled the other would show as 1 and 3.
    for (const STRING& s : originals)
        EXPECT_EQ(usage(s), 2) << s.getText();
}

// ---- Stack -------------------------------------------------------------------------

TEST(Stack, PopsInReverseOrderAndFreesWhenEmpty)
{
    qor::Stack<char> stack;
    for (char c : std::string("abc"))
        stack.push(c);
    EXPECT_EQ(stack.size(), 3u);
    EXPECT_EQ(stack.pop(), 'c');
    EXPECT_EQ(stack.pop(), 'b');
    expectState(stack, 1, 32);
    EXPECT_EQ(stack.pop(), 'a');
    // Taking the last element also frees the block, while the pop before it kept all 32 slots.
    expectState(stack, 0, 0);
    EXPECT_THROW(stack.pop(), qor::StackEmptyError);
    expectState(stack, 0, 0);

    qor::Stack<STRING> fresh;
    EXPECT_THROW(fresh.pop(), qor::StackEmptyError);
}

TEST(Stack, PopReleasesTheSlotAndPushTakesAnOwnElement)
{
    qor::Stack<STRING> stack;
    STRING item("item");
    stack.push(item);
    // Together with the item these fill all 32 slots, so the next push must allocate.
    for (int i = 0; i < 31; ++i)
        stack.push("filler");
    EXPECT_EQ(stack.getCapacity(), 32u);
    // The argument refers to slot 0 of the block that growing releases, so push has to secure the
    // value beforehand. The usage of 3 is the local string, slot 0 and slot 32.
    stack.push(stack[0]);  // grows while the argument lives in the old block
    EXPECT_EQ(stack.size(), 33u);
    EXPECT_EQ(usage(item), 3);

    STRING top = stack.pop();
    EXPECT_EQ(top.getBuffer(), item.getBuffer());
    EXPECT_EQ(usage(item), 3);  // item, top and slot 0
    EXPECT_TRUE(stack.getStorage()[32].isEmpty());
}

// ---- createWords and createArguments -------------------------------------------------

using Words = std::vector<std::string>;

TEST(ArrayOfStrings, CreateWordsSplitsAtWhiteSpaceOutsideQuotes)
{
    struct Case {
        const char* text;
        Words words;
    };
    // Quotes are dropped and join what touches them, so ab"c d"e is one word. An empty pair yields
    // no word, and an unclosed quote runs to the end. The byte A0 separates like a blank outside
    // quotes but is kept inside them.
    const Case cases[] = {
        {"a \"b c\" d", {"a", "b c", "d"}},
        {"ab\"c d\"e", {"abc de"}},
        {"   ", {}},
        {"", {}},
        {nullptr, {}},
        {"x \"\" y", {"x", "y"}},
        {"\"\"", {}},
        {"a\tb\nc\vd\fe\rf\xA0g", {"a", "b", "c", "d", "e", "f", "g"}},
        {"\"a\xA0\tb\"", {"a\xA0\tb"}},
        {"  lead  trail  ", {"lead", "trail"}},
        {"open \"quote never closed", {"open", "quote never closed"}},
    };
    for (const Case& c : cases) {
        qor::ArrayOfStrings list;
        // Leaves six old elements behind, so the list must be replaced and not appended to, even
        // when the text is null or has no words.
        list.elementAt(5) = "stale";
        list.createWords(c.text);
        EXPECT_EQ(texts(list), c.words) << (c.text ? c.text : "(null)");
    }
}

TEST(ArrayOfStrings, CreateArgumentsKeepsGroupsTogether)
{
    struct Case {
        const char* text;
        int flags;
        Words arguments;
    };
    // Each flag bit keeps blanks inside one kind of group, as the rows show: 1 double quotes, 2
    // single quotes, 4 braces, 8 brackets, 16 parentheses. So 27 covers all but braces. Unlike
    // createWords, the delimiters stay in the argument. The literal with A0 is written in two
    // pieces because the b would otherwise be read as part of the hex escape.
    const Case cases[] = {
        {"f(a, b) [c d] x", 27, {"f(a, b)", "[c d]", "x"}},
        {"f(a, b) [c d] x", 0, {"f(a,", "b)", "[c", "d]", "x"}},
        {"x 'y z'", 2, {"x", "'y z'"}},
        {"x 'y z'", 1, {"x", "'y", "z'"}},
        {"say \"a b\"  c", 1, {"say", "\"a b\"", "c"}},
        {"{a b} c", 4, {"{a b}", "c"}},
        {"{a b} c", 27, {"{a", "b}", "c"}},
        {"[a [b] c] d", 8, {"[a [b] c]", "d"}},
        {"\"(\" a b", 17, {"\"(\" a b"}},   // the parenthesis inside quotes still counts
        {"a) b c", 16, {"a) b c"}},         // a negative depth keeps blanks too
        {"a\tb c\nd", 0, {"a\tb", "c\nd"}},  // only 0x20 separates
        {"a\xA0" "b", 0, {"a\xA0" "b"}},
        {"   ", 31, {}},
        {"", 31, {}},
    };
    for (const Case& c : cases) {
        qor::ArrayOfStrings list;
        list.elementAt(0) = "stale";
        list.createArguments(c.text, c.flags);
        EXPECT_EQ(texts(list), c.arguments) << c.text << " flags " << c.flags;
    }
}

// ---- relocation with an instrumented element -----------------------------------------

struct Counts {
    int defaults = 0;
    int copies = 0;
    int copyAssignments = 0;
    int moveAssignments = 0;
    int destructions = 0;
};
// Shared by every Probe, temporaries included, so it has to be reset directly before the operation
// being measured.
Counts counts;

// An element that counts what is done to it. It has no move constructor, so building one from a
// temporary counts as a copy; moves show up only as assignments.
struct Probe {
    int value = 0;
    Probe() { ++counts.defaults; }
    Probe(const Probe& other) : value(other.value) { ++counts.copies; }
    Probe& operator=(const Probe& other)
    {
        value = other.value;
        ++counts.copyAssignments;
        return *this;
    }
    Probe& operator=(Probe&& other) noexcept
    {
        value = other.value;
        ++counts.moveAssignments;
        return *this;
    }
    ~Probe() { ++counts.destructions; }
    bool operator==(const Probe& other) const { return value == other.value; }
};

class Relocation : public ::testing::Test {
protected:
    void SetUp() override { counts = Counts(); }
    // Creating and returning the value changes the counts itself, so callers that measure
    // something reset them afterwards.
    static Probe valued(int v)
    {
        Probe p;
        p.value = v;
        return p;
    }
    // Puts 1 to n into slots 0 to n - 1, then clears the counts, so that a test sees only the work
    // of its own operation.
    void fill(qor::Array<Probe>& a, int n)
    {
        for (int i = 0; i < n; ++i)
            a.elementAt(i) = valued(i + 1);
        counts = Counts();
    }
};

TEST_F(Relocation, NewBlockSlotsAreDefaultConstructed)
{
    {
        qor::Array<Probe> a;
        a.elementAt(0);
        // The whole block is constructed at once, not just the slot asked for, and is destroyed as
        // a whole too.
        EXPECT_EQ(counts.defaults, 32);
        EXPECT_EQ(counts.copyAssignments + counts.moveAssignments + counts.copies, 0);
    }
    EXPECT_EQ(counts.destructions, 32);  // every slot, not only the used one
}

TEST_F(Relocation, GrowthCopyAssignsTheElementsAndDestroysTheOldBlock)
{
    qor::Array<Probe> a;
    fill(a, 5);
    a.setCapacity(64, true);
    // All 64 new slots are constructed first, then the 5 elements in use are assigned into them,
    // and finally the 32 old slots are destroyed.
    EXPECT_EQ(counts.defaults, 64);
    EXPECT_EQ(counts.copyAssignments, 5);
    EXPECT_EQ(counts.moveAssignments, 0);
    EXPECT_EQ(counts.copies, 0);
    EXPECT_EQ(counts.destructions, 32);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(a[i].value, i + 1);
}

TEST_F(Relocation, RemovalCopyAssignsDownAndResetsTheLastSlot)
{
    qor::Array<Probe> a;
    fill(a, 5);
    a.removeElementAt(1);
    // The count stopping at 3 also shows that the vacated slot is not reset by copy assignment.
    EXPECT_EQ(counts.copyAssignments, 3);  // elements 2, 3, 4 move down
    EXPECT_EQ(counts.copies, 0);
    EXPECT_EQ(a.getStorage()[4].value, 0);  // reset to a default element
    EXPECT_EQ(a.size(), 4u);
    EXPECT_EQ(a[1].value, 3);
    EXPECT_EQ(a[3].value, 5);
}

TEST_F(Relocation, InsertCopyAssignsUpThenAssignsTheElement)
{
    qor::Array<Probe> a;
    fill(a, 5);
    const Probe x = valued(9);
    counts = Counts();
    a.insertElementAt(x, 1);
    // Elements 1 to 4 move up one place, then the new one is assigned. Slot 5 already exists in
    // the block, which is why nothing is default constructed.
    EXPECT_EQ(counts.copyAssignments, 4 + 1);
    EXPECT_EQ(counts.copies, 1); // the element, copied before anything moves
    EXPECT_EQ(counts.moveAssignments + counts.defaults, 0);
    std::vector<int> values;
    for (uint32_t i = 0; i < a.size(); ++i)
        values.push_back(a[i].value);
    EXPECT_EQ(values, (std::vector<int>{1, 9, 2, 3, 4, 5}));
}

TEST_F(Relocation, SortSwapsThroughATemporaryCopy)
{
    qor::Array<Probe> a;
    fill(a, 2);
    // Swaps only the numbers inside, leaving 2 before 1, so that the sort has exactly one exchange
    // to make.
    std::swap(a.elementAt(0).value, a.elementAt(1).value);
    counts = Counts();
    a.sortRange(0, 1, [](const Probe* x, const Probe* y, std::intptr_t) { return x->value - y->value; });
    EXPECT_EQ(counts.copies, 1);
    EXPECT_EQ(counts.copyAssignments, 2);
    EXPECT_EQ(counts.destructions, 1);
    EXPECT_EQ(a[0].value, 1);
}

TEST_F(Relocation, FindUsesTheElementsEquality)
{
    qor::Array<Probe> a;
    fill(a, 4);
    a.elementAt(3).value = 2;
    // The values are now 1 2 3 2, and the last match is at index 3.
    EXPECT_EQ(a.findElement(valued(2)), 3);
}

// Byte buffers own their block, so relocating one passes the block on instead of duplicating it.
// Unchanged addresses after growth, removal and insertion prove it.
TEST(RelocationOfByteBuffers, BlocksAreHandedOverNotCopied)
{
    qor::Array<qor::ArrayOfData> buffers;
    for (int i = 0; i < 3; ++i)
        buffers.elementAt(i).addElements("xyz", static_cast<uint32_t>(i + 1));
    // An unusual step, to see that the setting travels along with the block.
    buffers.elementAt(2).setGrowthStep(77);
    const char* blocks[3];
    for (int i = 0; i < 3; ++i)
        blocks[i] = buffers[i].getStorage();

    buffers.setCapacity(100, true);  // growth relocates every buffer
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(buffers[i].getStorage(), blocks[i]) << i;

    buffers.removeElementAt(0);
    EXPECT_EQ(buffers[0].getStorage(), blocks[1]);
    EXPECT_EQ(buffers[1].getStorage(), blocks[2]);
    EXPECT_EQ(buffers[1].size(), 3u);
    EXPECT_EQ(buffers[1].getCapacity(), 32u);
    EXPECT_EQ(buffers[1].getGrowthStep(), 77u);
    // Looks behind the count at the spare slot. It must no longer point to the block it handed
    // over, or that block would have two owners.
    const qor::ArrayOfData& vacated = buffers.getStorage()[2];
    expectState(vacated, 0, 0);
    EXPECT_EQ(vacated.getGrowthStep(), 32u);

    buffers.insertElementAt(qor::ArrayOfData(), 0);
    EXPECT_EQ(buffers[1].getStorage(), blocks[1]);
    EXPECT_EQ(buffers[2].getStorage(), blocks[2]);
}

// Unlike strings, which share a buffer when copied, a copied byte buffer has its own block, so
// writing to one leaves the other alone.
TEST(RelocationOfByteBuffers, CopiesOfAByteBufferAreDeep)
{
    qor::ArrayOfData a;
    a.addElements("hello", 5);
    qor::ArrayOfData b(a);
    b.elementAt(0) = 'j';
    EXPECT_EQ(std::string(a.getStorage(), a.size()), "hello");
    EXPECT_EQ(std::string(b.getStorage(), b.size()), "jello");
}

TEST(RelocationOfByteBuffers, AFailedCopyOnInsertLeavesTheArrayAsItWas)
{
    qor::Array<qor::ArrayOfData> list;
    list.elementAt(1).addElements("second", 6);
    list.elementAt(0).addElements("first", 5);
    qor::ArrayOfData item;
    item.addElements("new", 3);
    {
        RefusingHeap heap;
        // The list itself has spare slots, so the only allocation needed is for the copy of the
        // item. That copy has to be made before any element is shifted, or the failure would leave
        // a gap at the front.
        EXPECT_THROW(list.insertElementAt(item, 0), qor::AllocError);
    }
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(std::string(list[0].getStorage(), list[0].size()), "first");
    EXPECT_EQ(std::string(list[1].getStorage(), list[1].size()), "second");
}

} // namespace

// A pair holding a byte buffer, as the maps keep them: its relocation overload, declared
// after the containers, must still be the one they use.
namespace qor {
struct NamedBytes {
    STRING name;
    ArrayOfData bytes;
};
// Must stand in the namespace of NamedBytes: being declared after the array templates, it is found
// only through the namespace of its arguments when they are instantiated.
inline void relocateElement(NamedBytes& target, NamedBytes& source)
{
    target.name = source.name;
    // Calls the overload for byte buffers, which hands over the block. The name above is merely
    // assigned and stays in the source until the array resets that slot.
    relocateElement(target.bytes, source.bytes);
}
} // namespace qor

namespace {

TEST(RelocationOfByteBuffers, PairsHoldingABufferHandItOver)
{
    qor::Array<qor::NamedBytes> pairs;
    for (int i = 0; i < 2; ++i) {
        pairs.elementAt(i).name = i == 0 ? "first" : "second";
        pairs.elementAt(i).bytes.addElements("data", 4);
    }
    const char* block = pairs[1].bytes.getStorage();
    // If the pair were copied instead, the bytes would land in a new block and the address
    // compared below would differ.
    pairs.removeElementAt(0);
    EXPECT_EQ(pairs[0].name, "second");
    EXPECT_EQ(pairs[0].bytes.getStorage(), block);
    EXPECT_EQ(pairs.getStorage()[1].bytes.getStorage(), nullptr);
    EXPECT_TRUE(pairs.getStorage()[1].name.isEmpty());
}

// ---- ArrayOfPointer --------------------------------------------------------------------

class Viewer {
public:
    Viewer(qor::ArrayOfPointer<Viewer>* list, std::vector<int>* deleted, int id)
        : list(list), deleted(deleted), id(id) {}
    // Records the deletion, then takes itself off the list while the list may be in the middle of
    // deleting its objects. If the list no longer holds it, the search gives -1, which becomes
    // UINT32_MAX in the cast, and removal ignores an index past the count.
    virtual ~Viewer()
    {
        deleted->push_back(id);
        if (list)
            list->removeElementAt(static_cast<uint32_t>(list->findElement(this)));
    }

private:
    qor::ArrayOfPointer<Viewer>* list;
    std::vector<int>* deleted;
    int id;
};

class DerivedViewer : public Viewer {
public:
    // Passes no list, so this object does not remove itself when destroyed.
    DerivedViewer(std::vector<int>* deleted, bool* derivedGone) : Viewer(nullptr, deleted, 100), gone(derivedGone) {}
    ~DerivedViewer() override { *gone = true; }

private:
    bool* gone;
};

TEST(ArrayOfPointer, DeletesEachObjectOnceWhileObjectsRemoveThemselves)
{
    std::vector<int> deleted;
    {
        qor::ArrayOfPointer<Viewer> list;
        for (int id = 0; id < 5; ++id)
            list.elementAt(list.size()) = new Viewer(&list, &deleted, id);
        // Extends the list to 8 slots, of which 5 to 7 are null.
        list.elementAt(7);  // null slots are skipped
    }
    // The ids arrive in list order, each once: no object is missed or deleted twice although the
    // list shrinks under its own destructor.
    EXPECT_EQ(deleted, (std::vector<int>{0, 1, 2, 3, 4}));
}

TEST(ArrayOfPointer, DeletesThroughTheVirtualDestructorAndRepeatsNoDeletion)
{
    std::vector<int> deleted;
    bool derivedGone = false;
    {
        qor::ArrayOfPointer<Viewer> list;
        Viewer* shared = new Viewer(nullptr, &deleted, 1);
        list.elementAt(0) = shared;
        list.elementAt(1) = new DerivedViewer(&deleted, &derivedGone);
        // The same object again. With no list to remove itself from, it is up to the container to
        // notice the repeated pointer.
        list.elementAt(2) = shared;
    }
    EXPECT_TRUE(derivedGone);
    // The object held twice is deleted at its first position and not again at the third.
    EXPECT_EQ(deleted, (std::vector<int>{1, 100}));
}

TEST(ArrayOfPointer, RemovalDoesNotDelete)
{
    std::vector<int> deleted;
    Viewer* kept = new Viewer(nullptr, &deleted, 1);
    {
        qor::ArrayOfPointer<Viewer> list;
        list.elementAt(0) = kept;
        // Taking a pointer off the list gives ownership back to the caller, who deletes the object
        // below.
        list.removeElementAt(0);
        EXPECT_EQ(list.size(), 0u);
    }
    EXPECT_TRUE(deleted.empty());
    delete kept;
    EXPECT_EQ(deleted, (std::vector<int>{1}));
}

} // namespace
