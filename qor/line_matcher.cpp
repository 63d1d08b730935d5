// The line matcher behind diffFiles (qor/diff_files.h): it pairs the lines of two files
// (first the equal lines at both ends, then the lines of the first file by rarity) and
// writes their difference text.

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <vector>
#include <utility>

#include "qor/array.h"
#include "qor/detail/position_set.h"
#include "qor/detail/text_builder.h"
#include "qor/diff_files.h"
#include "qor/exceptions.h"
#include "qor/rfile.h"

namespace qor {

namespace detail {

namespace {

// The records of a file's lines in one block, doubled when full through the heap
// function of the text buffers (a large block is then moved by remapping its pages,
// not by copying them).
class LineTable {
public:
    LineTable() = default;
    LineTable(const LineTable&) = delete;
    LineTable& operator=(const LineTable&) = delete;
    ~LineTable() { std::free(records); }

    DiffLine& elementAt(uint32_t index)
    {
        if (index >= capacity) {
            const uint32_t wanted = std::max({index + 1, capacity * 2, 1024u});
            void* grown = buffer::reallocBlock(records, std::size_t{wanted} * sizeof(DiffLine));
            if (!grown)
                throw AllocError();
            records = static_cast<DiffLine*>(grown);
            capacity = wanted;
        }
        count = std::max(count, index + 1);
        return records[index];
    }

    DiffLine* getStorage() { return records; }
    const DiffLine* getStorage() const { return records; }
    uint32_t size() const { return count; }

private:
    DiffLine* records = nullptr;
    uint32_t count = 0;
    uint32_t capacity = 0;
};

// A line as the search for partners sees it: its hashes, its number and how many lines
// of its file share its hash.
struct LineKey {
    uint32_t hash;
    uint32_t fingerprint;
    uint32_t line;
    uint32_t occurrences : 31;
    uint32_t paired : 1; // 1 once the line has a partner (kept up for the first file's lines only)
    // For a line of the first file: where the second file's lines with both of its hashes
    // begin in that file's order, or noGroup when it has none.
    uint32_t group;
};

constexpr uint32_t noGroup = UINT32_MAX;

// Sorts the items by a 64-bit key, keeping the order of items with equal keys: a radix
// sort, eleven bits at a time (six passes at most, with counts that stay in the nearest
// cache), that passes over the digits in which all keys agree. The spare array is the
// sort's room, kept by the caller from one sort to the next so that each sort does not
// take fresh memory.
template <class Item, class Key>
void sortStably(Item* items, uint32_t count, PODarray<Item>& spare, Key key)
{
    if (count < 2)
        return;
    constexpr int digitBits = 11;
    constexpr uint32_t digits = 1u << digitBits;
    uint64_t differing = 0;
    const uint64_t firstKey = key(items[0]);
    for (uint32_t i = 1; i < count; ++i)
        differing |= key(items[i]) ^ firstKey;
    spare.elementAt(count - 1) = Item{};
    Item* from = items;
    Item* to = spare.getStorage();
    uint32_t starts[digits];
    for (int shift = 0; shift < 64; shift += digitBits) {
        if (((differing >> shift) & (digits - 1)) == 0)
            continue;
        std::fill(std::begin(starts), std::end(starts), 0u);
        for (uint32_t i = 0; i < count; ++i)
            ++starts[(key(from[i]) >> shift) & (digits - 1)];
        uint32_t sum = 0;
        for (uint32_t& start : starts)
            sum += std::exchange(start, sum);
        for (uint32_t i = 0; i < count; ++i)
            to[starts[(key(from[i]) >> shift) & (digits - 1)]++] = from[i];
        std::swap(from, to);
    }
    if (from != items)
        std::copy(from, from + count, items);
}

// The first unpaired line at or after a position of an order of the second file's
// lines (a union-find over the positions, each paired position joined to the next), so
// that runs of paired lines are passed over in near constant time.
class UnpairedLines {
public:
    void reset(const PODarray<LineKey>& order)
    {
        const uint32_t size = order.size();
        next.clear();
        next.elementAt(size) = size; // the end stands for itself
        uint32_t* to = next.getStorage();
        for (uint32_t k = 0; k < size; ++k)
            to[k] = order.getStorage()[k].paired ? k + 1 : k;
    }

    uint32_t find(uint32_t k)
    {
        uint32_t* to = next.getStorage();
        while (to[k] != k) {
            to[k] = to[to[k]]; // halves the path
            k = to[k];
        }
        return k;
    }

    void take(uint32_t k) { next.getStorage()[k] = k + 1; }

    void prefetch(uint32_t k) const { __builtin_prefetch(next.getStorage() + k); }

private:
    PODarray<uint32_t> next;
};

} // namespace

// Pairs never cross: a line is paired only between the partners of the paired lines
// around it, so the difference text is a valid edit of the first file into the second.
class LineMatcher {
public:
    LineMatcher(const STRING& file1, const STRING& file2)
    {
        first.open(file1);
        readTable(first, a);
        second.open(file2);
        readTable(second, b);
        n = a.size();
        m = b.size();
        paired.reset(n);
        partnerOfPaired.assign(n, 0);
    }

    // Lines are first taken as equal when both their hashes are; the pairs are checked
    // against the texts while the output reads them. Only when two different lines had
    // both hashes alike is the matching done again, comparing the texts of every pair
    // it considers: so the result is always that of the comparison by text.
    STRING run()
    {
        match();
        if (std::optional<STRING> text = output())
            return *text;
        compareTexts = true;
        for (uint32_t i = 0; i < n; ++i)
            lineA(i).partner = -1;
        for (uint32_t j = 0; j < m; ++j)
            lineB(j).partner = -1;
        paired.reset(n);
        match();
        return *output();
    }

private:
    // Lines are hashed two at a time: the first of each two is kept while the second is
    // read, the second is hashed where the reader holds it.
    static void readTable(RFILE& reader, LineTable& table)
    {
        std::string held;
        int64_t heldOffset = 0;
        auto record = [&table](uint32_t i, DiffLineHashes hashes, std::size_t length, int64_t offset) {
            table.elementAt(i) = DiffLine{static_cast<int32_t>(i), -1, hashes.hash, hashes.fingerprint,
                                          static_cast<uint32_t>(length), offset};
        };
        for (uint32_t i = 0;; ++i) {
            const int64_t offset = reader.tell();
            const std::string_view text = reader.nextLine();
            if (reader.atEnd()) {
                if (i % 2 == 1)
                    record(i - 1, diffLineHashes(held.data(), held.size()), held.size(), heldOffset);
                return;
            }
            if (i % 2 == 0) {
                held.assign(text);
                heldOffset = offset;
                continue;
            }
            const auto [heldHashes, hashes] = diffLineHashesOfTwo(held, text);
            record(i - 1, heldHashes, held.size(), heldOffset);
            record(i, hashes, text.size(), offset);
        }
    }

    DiffLine& lineA(uint32_t i) { return a.getStorage()[i]; }
    DiffLine& lineB(uint32_t i) { return b.getStorage()[i]; }

    // The line's text, valid until the reader reads again.
    static std::string_view textOf(RFILE& reader, const DiffLine& record)
    {
        reader.seek(record.offset);
        return reader.nextLine();
    }

    // Texts are read only when both hashes agree.
    static bool mayBeEqual(const DiffLine& x, const DiffLine& y)
    {
        return x.hash == y.hash && x.fingerprint == y.fingerprint;
    }

    bool equal(const DiffLine& x, const DiffLine& y)
    {
        return mayBeEqual(x, y) && (!compareTexts || sameDiffLine(textOf(first, x), textOf(second, y)));
    }

    void match()
    {
        pairLeading();
        pairTrailing();
        pairByRarity();
    }

    // Pairs line ax of the first file with line by of the second.
    void pair(uint32_t ax, uint32_t by)
    {
        lineA(ax).partner = static_cast<int32_t>(by);
        lineB(by).partner = static_cast<int32_t>(ax);
        noteBetween(ax, by);
    }

    // The pair as the search for partners sees it; the records learn it later.
    void noteBetween(uint32_t ax, uint32_t by)
    {
        paired.insert(ax);
        partnerOfPaired[ax] = by;
    }

    void pairLeading()
    {
        for (uint32_t k = 0; k < n && k < m && equal(lineA(k), lineB(k)); ++k)
            pair(k, k);
    }

    // Stops at a line paired already, so that no line takes two partners.
    void pairTrailing()
    {
        for (uint32_t i = n, j = m; i > 0 && j > 0; --i, --j) {
            DiffLine& x = lineA(i - 1);
            DiffLine& y = lineB(j - 1);
            if (x.partner != -1 || y.partner != -1 || !equal(x, y))
                return;
            pair(i - 1, j - 1);
        }
    }

    // The lines of a file by hash (as signed), then fingerprint, then line number: within
    // a hash, lines that may be equal stand together in file order. Each key learns how
    // many lines of its file share its hash (only the search asks, so the records, which it
    // would reach in no order of the file, are not told).
    // Without byFingerprint the lines of a hash stay in file order.
    static void orderByHash(LineTable& table, PODarray<LineKey>& order, PODarray<LineKey>& spare,
                            bool byFingerprint = true)
    {
        const uint32_t size = table.size();
        order.clear();
        if (size == 0)
            return;
        order.elementAt(size - 1) = LineKey{};
        LineKey* keys = order.getStorage();
        DiffLine* records = table.getStorage();
        for (uint32_t i = 0; i < size; ++i)
            keys[i] = LineKey{records[i].hash, records[i].fingerprint, static_cast<uint32_t>(records[i].line), 0,
                              records[i].partner != -1, noGroup};
        // In file order already, so sorting stably by the hash, then each run of one hash
        // stably by fingerprint, is enough: three passes of the radix sort instead of six,
        // and the runs are short or hold one fingerprint.
        sortStably(keys, size, spare, [](const LineKey& k) { return uint64_t{k.hash ^ 0x80000000u}; });
        for (uint32_t start = 0; start < size;) {
            uint32_t end = start + 1;
            bool oneFingerprint = true;
            for (; end < size && keys[end].hash == keys[start].hash; ++end)
                oneFingerprint = oneFingerprint && keys[end].fingerprint == keys[start].fingerprint;
            if (byFingerprint && !oneFingerprint)
                sortRunByFingerprint(keys + start, keys + end);
            for (uint32_t k = start; k < end; ++k)
                keys[k].occurrences = end - start;
            start = end;
        }
    }

    // A run of one hash, stably by fingerprint: by insertion while it is short (the runs
    // of hashes that collide by chance), which takes no memory.
    static void sortRunByFingerprint(LineKey* begin, LineKey* end)
    {
        const auto less = [](const LineKey& x, const LineKey& y) { return x.fingerprint < y.fingerprint; };
        if (end - begin > 32) {
            std::stable_sort(begin, end, less);
            return;
        }
        for (LineKey* k = begin + 1; k < end; ++k) {
            const LineKey moved = *k;
            LineKey* at = k;
            for (; at > begin && less(moved, at[-1]); --at)
                *at = at[-1];
            *at = moved;
        }
    }

    // Lines of the first file, rarest hashes first, each paired with the first fitting
    // line of the second file: equal occurrences on the first pass, any on the second.
    void pairByRarity()
    {
        orderByHash(b, orderB, sortSpare);
        PODarray<LineKey> orderA;
        orderByHash(a, orderA, sortSpare, false);
        findGroups(orderA);
        // By occurrences, then hash, then line number: from the order by hash and line
        // number, stably by occurrences (a pass or two, as counts are small).
        sortStably(orderA.getStorage(), n, sortSpare, [](const LineKey& k) { return uint64_t{k.occurrences}; });
        unpairedFrom.reset(orderB);
        finger = nullptr;
        for (const bool sameOccurrences : {true, false}) {
            // Only this loop pairs a line of the first file now, each when it comes to it:
            // the keys tell which are paired, without a look into the table.
            for (uint32_t k = 0; k < n; ++k) {
                LineKey& line = orderA.getStorage()[k];
                // The lines come in no order of the file: what the search reads about a
                // line some way ahead is fetched while this one is searched.
                if (k + prefetchAhead < n)
                    prefetchPairsAround(orderA.getStorage()[k + prefetchAhead]);
                if (line.paired || line.group == noGroup)
                    continue;
                if (const LineKey* partner = findPartner(line, sameOccurrences)) {
                    noteBetween(line.line, partner->line);
                    line.paired = 1;
                }
            }
        }
        // The records learn their partners in file order, not in the order of rarity that
        // would take a cache miss on each of both tables for every pair.
        for (uint32_t i = 0; i < n; ++i) {
            DiffLine& line = lineA(i);
            if (line.partner == -1 && paired.contains(i)) {
                line.partner = static_cast<int32_t>(partnerOfPaired[i]);
                lineB(partnerOfPaired[i]).partner = static_cast<int32_t>(i);
            }
        }
    }

    // Each line of the first file learns where the lines of the second file with both of
    // its hashes begin in that file's order: one walk over both orders by hash, with a
    // search by fingerprint within the hash's lines of the second file only where the
    // line's fingerprint differs from the one before it.
    void findGroups(PODarray<LineKey>& orderA) const
    {
        const LineKey* keysB = orderB.getStorage();
        LineKey* keysA = orderA.getStorage();
        uint32_t runBegin = 0;
        uint32_t runEnd = 0; // the second file's lines of the hash
        for (uint32_t k = 0; k < n; ++k) {
            LineKey& key = keysA[k];
            if (k == 0 || key.hash != keysA[k - 1].hash) {
                const int32_t hash = static_cast<int32_t>(key.hash);
                for (runBegin = runEnd; runBegin < m && static_cast<int32_t>(keysB[runBegin].hash) < hash;)
                    ++runBegin;
                for (runEnd = runBegin; runEnd < m && keysB[runEnd].hash == key.hash;)
                    ++runEnd;
            } else if (key.fingerprint == keysA[k - 1].fingerprint) {
                key.group = keysA[k - 1].group;
                continue;
            }
            // Most hashes hold a few lines: counting the smaller fingerprints takes no
            // branch that the processor could guess wrong.
            const LineKey* found;
            if (runEnd - runBegin <= 16) {
                uint32_t at = runBegin;
                for (uint32_t j = runBegin; j < runEnd; ++j)
                    at += keysB[j].fingerprint < key.fingerprint;
                found = keysB + at;
            } else {
                found = std::lower_bound(
                    keysB + runBegin, keysB + runEnd, key.fingerprint,
                    [](const LineKey& x, uint32_t fingerprint) { return x.fingerprint < fingerprint; });
            }
            key.group = found != keysB + runEnd && found->fingerprint == key.fingerprint
                            ? static_cast<uint32_t>(found - keysB)
                            : noGroup;
        }
    }

    static constexpr uint32_t prefetchAhead = 16;

    // The partners of the nearest paired lines too, as they stand now: the set of paired
    // lines is small enough to stay in the nearest caches, their partners are not, and
    // few lines are paired before the search comes to the line.
    void prefetchPairsAround(const LineKey& key) const
    {
        const uint32_t line = key.line;
        paired.prefetch(line);
        const uint32_t* partners = partnerOfPaired.data();
        __builtin_prefetch(partners + line);
        for (const uint32_t near : {paired.before(line), paired.after(line)})
            if (near != PositionSet::none)
                __builtin_prefetch(partners + near);
        if (key.group != noGroup) {
            __builtin_prefetch(orderB.getStorage() + key.group);
            unpairedFrom.prefetch(key.group);
        }
    }

    // The first unpaired line of the second file with the same text that lies between the
    // partners of the nearest paired lines before and after `line`. Equal texts have equal
    // fingerprints, so only the lines with both of `line`'s hashes are looked at, in file order.
    const LineKey* findPartner(const LineKey& line, bool sameOccurrences)
    {
        const uint32_t at = line.line;
        // Pairs never cross, so the nearest paired lines bound the partner.
        const uint32_t pairBefore = paired.before(at);
        const uint32_t pairAfter = paired.after(at);
        const uint32_t low = pairBefore == PositionSet::none ? 0 : partnerOfPaired[pairBefore] + 1;
        const uint32_t high = pairAfter == PositionSet::none ? m : partnerOfPaired[pairAfter];
        const LineKey* keys = orderB.getStorage();
        const LineKey* from = firstNotBefore(LineKey{line.hash, line.fingerprint, low, 0, 0, 0}, keys + line.group);
        std::string_view text; // the line's own, read once a candidate needs it
        bool textRead = false;
        // Paired lines are passed over; the lines they stand for fail the tests below
        // no sooner than the next unpaired line of the order does.
        for (uint32_t k = unpairedFrom.find(static_cast<uint32_t>(from - keys)); k < m;
             k = unpairedFrom.find(k + 1)) {
            const LineKey& candidate = keys[k];
            if (candidate.hash != line.hash || candidate.fingerprint != line.fingerprint || candidate.line >= high)
                return nullptr;
            if (sameOccurrences && candidate.occurrences != line.occurrences)
                return nullptr; // the whole run of this hash has the same count
            if (compareTexts) {
                if (!textRead) {
                    text = textOf(first, lineA(line.line));
                    textRead = true;
                }
                if (!sameDiffLine(text, textOf(second, lineB(candidate.line))))
                    continue;
            }
            unpairedFrom.take(k);
            return &candidate;
        }
        return nullptr;
    }

    // Whether x comes before y in the order of the second file's keys.
    static bool before(const LineKey& x, const LineKey& y)
    {
        if (x.hash != y.hash)
            return static_cast<int32_t>(x.hash) < static_cast<int32_t>(y.hash);
        if (x.fingerprint != y.fingerprint)
            return x.fingerprint < y.fingerprint;
        return x.line < y.line;
    }

    // The first key of the second file's order that is not before wanted, whose lines with
    // both of its hashes begin at group. The lines of one group come in file order and ask
    // for ever later places, so the search gallops on from where the last one ended when it
    // may; a line of the same hash with another fingerprint starts again from its group's
    // beginning.
    const LineKey* firstNotBefore(const LineKey& wanted, const LineKey* group)
    {
        const LineKey* end = orderB.getStorage() + m;
        const LineKey* found;
        const LineKey* low = group; // not after the key wanted
        if (finger && finger >= group && wanted.hash == lastWanted.hash &&
            wanted.fingerprint == lastWanted.fingerprint) {
            if (wanted.line < lastWanted.line) {
                found = std::lower_bound(group, finger, wanted, before);
                finger = found;
                lastWanted = wanted;
                return found;
            }
            low = finger;
        }
        if (low == end || !before(*low, wanted)) {
            found = low;
        } else {
            const LineKey* high = low + 1;
            for (std::size_t step = 2; high < end && before(*high, wanted); step *= 2) {
                low = high;
                high = static_cast<std::size_t>(end - low) > step ? low + step : end;
            }
            found = std::lower_bound(low + 1, high, wanted, before);
        }
        finger = found;
        lastWanted = wanted;
        return found;
    }

    // Appends the mark, the line's text and LF; returns the text.
    static std::string_view emit(TextBuilder& text, const char* mark, RFILE& reader, const DiffLine& record)
    {
        const std::string_view line = textOf(reader, record);
        char* out = text.appendRoom(line.size() + 3, reader.lineHigh);
        out[0] = mark[0];
        out[1] = mark[1];
        std::memcpy(out + 2, line.data(), line.size());
        out[line.size() + 2] = '\n';
        return line;
    }

    // The length of the difference text: every line of the first file and the unpaired
    // ones of the second, each with its mark and LF.
    std::size_t outputLength()
    {
        std::size_t length = 0;
        for (uint32_t i = 0; i < n; ++i)
            length += lineA(i).length + 3;
        for (uint32_t j = 0; j < m; ++j)
            if (lineB(j).partner == -1)
                length += lineB(j).length + 3;
        return length;
    }

    // The difference text; nothing when a pair taken by its hashes alone joins two
    // different texts. Both files are read once, front to back, into a text whose room
    // is taken at once.
    std::optional<STRING> output()
    {
        TextBuilder text;
        text.reserve(outputLength());
        uint32_t i = 0;
        uint32_t j = 0;
        while (i < n || j < m) {
            if (i < n && lineA(i).partner == -1) {
                emit(text, "-<", first, lineA(i++));
            } else if (j < m && lineB(j).partner == -1) {
                emit(text, "+>", second, lineB(j++));
            } else {
                if (i < n) {
                    const DiffLine& line = lineA(i++);
                    const std::string_view written = emit(text, "  ", first, line);
                    if (!compareTexts &&
                        !sameDiffLine(written, textOf(second, lineB(static_cast<uint32_t>(line.partner)))))
                        return std::nullopt;
                }
                if (j < m)
                    ++j;
            }
        }
        return text.take();
    }

    RFILE first;
    RFILE second;
    LineTable a;
    LineTable b;
    uint32_t n = 0;
    uint32_t m = 0;
    PODarray<LineKey> orderB;
    PODarray<LineKey> sortSpare;
    UnpairedLines unpairedFrom;
    const LineKey* finger = nullptr; // where the last search in orderB ended, for lastWanted
    LineKey lastWanted{};
    bool compareTexts = false; // whether equal hashes are checked against the texts
    // The first file's lines that have a partner, and their partners: a small copy of
    // what the records hold, which the search reads for every line.
    PositionSet paired;
    std::vector<uint32_t> partnerOfPaired;
};

} // namespace detail

STRING diffFiles(const STRING& file1, const STRING& file2)
{
    return withAllocError([&] {
        detail::LineMatcher matcher(file1, file2);
        return matcher.run();
    });
}

} // namespace qor
