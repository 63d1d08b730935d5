#pragma once
// The library's full-text word index: where a word form occurs in a text (Position, the
// set Positions; qor/positions.h), which texts hold it (the posting list, a PairMap from a key to its
// positions), and the word table with its query language (Index<K>).
//
// K names one indexed text and compares by its compare member, which may look at only
// some of its fields (its identity); the others travel with the key. Where two keys of
// one identity meet in a combination of posting lists, the key already in the result
// stays.
//
// The word forms: for every occurrence of a word the writer stores the word as written,
// a blank followed by its phonetic form (simplifyWord) when that differs from the word
// ignoring case, and its lower-case form followed by a blank when that differs from the
// word; also a run of non-blank characters with a letter, as written, when it differs
// from its word. The blanks keep the derived forms apart from words, which never hold
// one. A query looks up the same forms.
//
// Words compare by STRING::compare in the table and in lookups alike. Between texts not
// tagged UTF-8 that is byte by byte; words read from a file carry tag 0 and the words
// of a query the tags that ArrayOfStrings::createWords gives, so neither side is
// converted. A word tagged UTF-8 would make the comparison convert the other side.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <ostream>
#include <type_traits>
#include <utility>
#include <vector>

#include "qor/array.h"
#include "qor/phonetic.h"
#include "qor/positions.h"
#include "qor/sorted_array.h"
#include "qor/string.h"

namespace qor {

// Inside a container, position sets and posting lists hand their blocks over when they
// move (a word inserted into the table moves every later one), never copying positions.
inline void relocateElement(Positions& target, Positions& source) noexcept { target.adoptStorage(source); }
template <class K>
void relocateElement(PairMap<K, Positions>& target, PairMap<K, Positions>& source) noexcept
{
    target.adoptStorage(source);
}

// The keys of one text: each word form with its positions, in STRING::compare order.
using StringIndex = PairMap<STRING, Positions>;

// A word form moves with its text's buffer and its block: a word inserted into a table
// of hundreds of thousands moves every later one, and counting each text's usage up and
// down on the way costs more than the move itself.
inline void relocateElement(KeyValuePair<STRING, Positions>& target, KeyValuePair<STRING, Positions>& source) noexcept
{
    target.key = std::move(source.key);
    target.value.adoptStorage(source.value);
}
template <class K>
void relocateElement(KeyValuePair<STRING, PairMap<K, Positions>>& target,
                     KeyValuePair<STRING, PairMap<K, Positions>>& source) noexcept
{
    target.key = std::move(source.key);
    target.value.adoptStorage(source.value);
}

// Target becomes the union of both sets, each position once, in one pass over both.
void unitePositions(Positions& target, const Positions& other);

namespace detail {
// Walks two sorted sequences of na and nb elements together in their order, compare(i, j)
// telling how the i-th of the first stands to the j-th of the second: visit(i, j) for each
// element that one side alone holds (the other side's index is then its count) and once
// for each pair of equal elements.
template <class Compare, class Visit>
void walkSorted(uint32_t na, uint32_t nb, Compare compare, Visit visit)
{
    uint32_t i = 0;
    uint32_t j = 0;
    while (i < na || j < nb) {
        const int c = i == na ? 1 : j == nb ? -1 : compare(i, j);
        visit(c <= 0 ? i : na, c >= 0 ? j : nb);
        if (c <= 0)
            ++i;
        if (c >= 0)
            ++j;
    }
}

// STRING::compare on untagged forms without NUL, by their bytes alone: every byte has a
// weight of its own and NUL's is the least. weightPrefix packs the weights of the first
// eight bytes, the first highest and 0 after the end, so that a smaller prefix is a
// smaller form; sortsBefore is the whole comparison.
uint64_t weightPrefix(const char* bytes, std::size_t length);
bool sortsBefore(const char* a, std::size_t na, const char* b, std::size_t nb);

// The word forms of one or several texts' keys, each once, in STRING::compare order,
// with the text that holds each first and where the texts hold them: entryStart[d] keys
// of the batch lie before form d's in form order (entryStart[d + 1] - entryStart[d] the
// texts holding d), and the keys of text r are formOfKey[textStart[r]] up to
// textStart[r + 1], each its form's index, ascending as a text's keys are.
struct BatchWords {
    std::vector<const STRING*> words;
    std::vector<uint32_t> firstText;
    std::vector<uint32_t> entryStart;
    std::vector<uint32_t> formOfKey;
    std::vector<uint32_t> textStart;
};

// Fills batch from the texts' keys. False, with batch unfilled, where a form is tagged
// UTF-8: STRING::compare converts it, so equal bytes no longer tell equal forms.
bool gatherBatchWords(const StringIndex* const* files, uint32_t n, BatchWords& batch);

// Calls work(first, end) on parts of the forms 0 up to entryStart.size() - 1 that
// together cover them, each part about as many entries (entryStart as in BatchWords),
// several parts at once on threads of their own when there are enough entries to pay
// for a thread (the entries of a part pay for its thread many times over; past a few
// threads the parts wait on memory rather than on each other); returns when all are done and throws the first part's exception. The
// parts must touch nothing in common. A part holds partEntries at least.
constexpr uint64_t threadPartEntries = uint64_t{1} << 18;
void inParts(const std::vector<uint32_t>& entryStart, const std::function<void(uint32_t, uint32_t)>& work,
             uint64_t partEntries = threadPartEntries);

// How a form stands to the forms that begin with prefix's n bytes in STRING::compare
// order: below 0 before all of them, 0 when it is one of them, above 0 behind them. As
// there, the form ends at its first NUL, and an end sorts before any byte. For forms
// that compare by their bytes alone (see the top of this file).
int comparePrefix(const char* form, std::size_t length, const char* prefix, std::size_t n);

// The first of n indexes for which below(i) is false, below being true up to some index
// and false from there on.
template <class Below>
uint32_t partitionPoint(uint32_t n, Below below)
{
    uint32_t lo = 0;
    while (lo < n) {
        const uint32_t mid = lo + (n - lo) / 2;
        if (below(mid))
            lo = mid + 1;
        else
            n = mid;
    }
    return lo;
}

// What partitionPoint finds, by steps of doubling length from 0 and then bisection: a
// point near the start costs a few looks at the first elements, not a bisection of all.
template <class Below>
uint32_t gallopPoint(uint32_t n, Below below)
{
    uint32_t lo = 0;
    for (uint32_t step = 1; lo < n; step *= 2) {
        const uint32_t probe = step - 1 < n - lo ? lo + step - 1 : n - 1;
        if (!below(probe))
            return lo + partitionPoint(probe - lo, [&](uint32_t i) { return below(lo + i); });
        lo = probe + 1;
    }
    return n;
}

// The first index from lo on whose element at(i) is not below word (n when none): steps
// of doubling length from lo, then bisection, so that sorted words looked up in turn
// cost a few comparisons each, not a search of the whole table.
template <class At>
uint32_t gallopTo(uint32_t lo, uint32_t n, const STRING& word, At at)
{
    uint32_t hi = n;
    for (uint32_t step = 1; lo < n; step *= 2) {
        const uint32_t probe = step - 1 < n - lo ? lo + step - 1 : n - 1;
        if (at(probe).compare(word) >= 0) {
            hi = probe;
            break;
        }
        lo = probe + 1;
    }
    while (lo < hi) {
        const uint32_t mid = lo + (hi - lo) / 2;
        if (at(mid).compare(word) < 0)
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo;
}
} // namespace detail

// The word table: one entry per word form in STRING::compare order, each with its
// posting list, a key's entry per text that holds the form. The containers supply
// storage and access; findOrInsertWord and mergeResult fill the table (the background
// program), the searches only read it.
template <class K>
class Index : public PairMap<STRING, PairMap<K, Positions>> {
public:
    using PositionMap = PairMap<K, Positions>;

    // One search hit: the text's key, every matched occurrence in it (their number is
    // the hit count) and its hit count over the hit counts of all hits of the search.
    struct HitRelevance {
        K key{};
        Positions positions;
        double relevance = 0;

        uint32_t hitCount() const { return positions.size(); }
        // Greater hit counts first.
        int compare(const HitRelevance& other) const { return compareValues(other.hitCount(), hitCount()); }

        friend void relocateElement(HitRelevance& target, HitRelevance& source)
        {
            target.key = source.key;
            relocateElement(target.positions, source.positions);
            target.relevance = source.relevance;
        }
    };
    // Hits by hit count, greatest first. addElement puts a hit behind every hit with the
    // same count, so that equal counts keep the order in which they came.
    using SearchResult = SortedArray<HitRelevance>;

    // The size constant of the index in the header of its file: the index object where
    // the format was made (count, storage, capacity and growth step, 4 bytes each).
    static constexpr uint32_t binaryRecordSize = 16;

    // The hits of a query, by hit count and, among equal counts, in key order; the
    // relevances of one search add up to 1. Nothing matching gives no hit.
    SearchResult search(const STRING& query, bool fuzzy, bool ignoreCase, bool wildcard) const
    {
        QueryScratch& scratch = queryScratch();
        // Whatever the query ends with, its scratch keeps no more than its bound.
        struct Trim {
            QueryScratch& scratch;
            ~Trim() { scratch.keepWithinBound(); }
        } trim{scratch};
        ArrayOfStrings words;
        words.createWords(query.getText());
        const char sign = words.size() == 1 ? words[0].charAt(0) : '+';
        if (sign != '+' && sign != '-') {
            // One word: its lists united straight into the thread's rows, which keep their
            // slots for the next query, rather than into a posting list of their own.
            scratch.lists.clear();
            if (wildcard)
                collectPattern(words[0], fuzzy, ignoreCase, scratch);
            else
                collectForms(words[0], fuzzy, ignoreCase, scratch.lists);
            const auto lists = static_cast<uint32_t>(scratch.lists.size());
            const uint32_t n = uniteIntoRows(scratch.lists.data(), lists, scratch);
            return rankHits(
                n, [&scratch](uint32_t i) -> Posting& { return scratch.rows[i]; },
                [&scratch](uint32_t i) { return scratch.counts[i]; }, scratch);
        }
        PositionMap found = findWords(query, fuzzy, ignoreCase, wildcard);
        return rankHits(
            found.size(), [&found](uint32_t i) -> Posting& { return found.elementAt(i); },
            [&found](uint32_t i) { return found[i].value.size(); }, scratch);
    }

    Index() = default;
    Index(const Index&) = default;
    Index(Index&&) = default;
    Index& operator=(const Index&) = default;
    Index& operator=(Index&&) = default;
    ~Index() { releasePostings(); }

    // Resets the table (see PairMap::clear) and frees what this thread's queries kept for
    // the next one.
    void clear()
    {
        queryScratch().release();
        releasePostings();
        PairMap<STRING, PositionMap>::clear();
    }

    // The combined postings of a query. Its words (white space between them, a double
    // quote switching a stretch where white space belongs to the word) are taken from
    // left to right into a running result that starts empty: "+word" keeps the texts
    // that also hold word, "-word" drops those that hold it, any other word adds its
    // texts. With wildcard every word is a pattern matched against all word forms.
    PositionMap findWords(const STRING& query, bool fuzzy, bool ignoreCase, bool wildcard) const
    {
        ArrayOfStrings words;
        words.createWords(query.getText());
        PositionMap result;
        for (uint32_t i = 0; i < words.size(); ++i) {
            const STRING& word = words[i];
            const char sign = word.charAt(0);
            const STRING rest = sign == '+' || sign == '-' ? word.subString(1, word.getLength() - 1) : word;
            PositionMap found = wildcard ? findPattern(rest, fuzzy, ignoreCase) : findWord(rest, fuzzy, ignoreCase);
            if (sign == '+')
                intersectResults(result, found);
            else if (sign == '-')
                subtractResults(result, found);
            else if (result.size() == 0)
                // The union with nothing is the word's postings, which no one else holds.
                result.adoptStorage(found);
            else
                uniteResults(result, found);
        }
        return result;
    }

    // The postings of one word: its exact form always; with fuzzy also its phonetic form
    // and that form behind a blank; with ignoreCase also its lower-case form and that
    // form followed by a blank. An occurrence reached by several forms counts once.
    PositionMap findWord(const STRING& word, bool fuzzy, bool ignoreCase) const
    {
        std::vector<const PositionMap*>& lists = queryScratch().lists;
        lists.clear();
        collectForms(word, fuzzy, ignoreCase, lists);
        return uniteAll(lists.data(), static_cast<uint32_t>(lists.size()));
    }

    // The postings of every form of the table that matches the pattern (STRING::match:
    // '*' any run, '?' any one character, case-sensitive; an empty pattern matches
    // nothing), in table order, and with fuzzy and ignoreCase of the forms matching the
    // same derived patterns as findWord looks up. A pattern is matched against the forms
    // that begin with its characters before the first wildcard, which stand together in
    // the table's order (all of them for a pattern that begins with one).
    PositionMap findPattern(const STRING& pattern, bool fuzzy, bool ignoreCase) const
    {
        QueryScratch& scratch = queryScratch();
        scratch.lists.clear();
        collectPattern(pattern, fuzzy, ignoreCase, scratch);
        return uniteAll(scratch.lists.data(), static_cast<uint32_t>(scratch.lists.size()));
    }

    // The word's entry, inserted with an empty posting list (growth step 32) at its
    // sorted place when the table lacks it; the later entries move up by one.
    KeyValuePair<STRING, PositionMap>& findOrInsertWord(const STRING& word) { return this->getOrCreateElement(word); }

    // Puts one text's keys under its key: each word form of the text gets the text's
    // positions in place of those it had for the key, the position sets handed over (the
    // text's are left empty). A key already in a posting list keeps its seven fields;
    // forms the text no longer holds keep their positions.
    void mergeResult(const K& key, StringIndex& file)
    {
        const StringIndex* files[] = {&file};
        detail::BatchWords batch;
        detail::gatherBatchWords(files, 1, batch);
        mergeBatch(batch, 1, [&](uint32_t) -> const K& { return key; }, [&](uint32_t) -> StringIndex& { return file; });
    }

    // One text's keys waiting for mergeResults. The keys' blocks are handed over, never
    // copied (a copy of a text's keys costs about what splitting it did).
    struct PendingResult {
        K key{};
        StringIndex file;

        PendingResult(const K& key, StringIndex&& keys) : key(key) { file.adoptStorage(keys); }
        PendingResult(PendingResult&& other) noexcept : key(other.key) { file.adoptStorage(other.file); }
    };

    // What mergeResult of each in turn gives (table, posting lists, growth steps and
    // capacities alike), with the table's entries moved once for all of them instead of
    // once per text that brings a new form.
    void mergeResults(std::vector<PendingResult>& results)
    {
        if (results.empty())
            return;
        const auto n = static_cast<uint32_t>(results.size());
        std::vector<const StringIndex*> files(n);
        for (uint32_t r = 0; r < n; ++r)
            files[r] = &results[r].file;
        detail::BatchWords batch;
        if (!detail::gatherBatchWords(files.data(), n, batch)) {
            for (PendingResult& result : results)
                mergeResult(result.key, result.file);
            return;
        }
        mergeBatch(
            batch, n, [&](uint32_t r) -> const K& { return results[r].key; },
            [&](uint32_t r) -> StringIndex& { return results[r].file; });
    }

    // Whether pending results of this many keys are due for mergeResults. A merge moves
    // every entry of the table and looks up every form of the batch, and it appends the
    // keys of one form for all texts of the batch at once, its posting list's end still
    // in the cache: the larger the batch, the less each key costs. Sixteen times as many
    // keys as the table has forms, and some four million at least (the keys of a few
    // thousand texts), keep what the batch holds in proportion to the table.
    bool mergeDue(uint64_t pendingKeys) const
    {
        return pendingKeys >= std::max<uint64_t>(16 * uint64_t{this->size()}, uint64_t{1} << 22);
    }

    // A copy of the form's posting list; empty when the form is not in the table.
    PositionMap getPositionMap(const STRING& word) const { return postingsOf(word); }

    // Every word form of the table, in table order.
    ArrayOfStrings getWords() const
    {
        ArrayOfStrings words;
        words.setCapacity(this->size(), true);
        for (uint32_t i = 0; i < this->size(); ++i)
            words.elementAt(i) = (*this)[i].key;
        return words;
    }

    // Result becomes the union: every key of either, a key of result staying as it is
    // where other has one of the same identity, and the union of both position sets.
    static void uniteResults(PositionMap& result, const PositionMap& other)
    {
        if (other.size() == 0)
            return;
        if (result.size() == 0) {
            result = other;
            return;
        }
        PositionMap united;
        united.setCapacity(result.size() + other.size(), true);
        combine(result, other, [&](uint32_t i, uint32_t j) {
            auto& slot = united.elementAt(united.size());
            if (i == result.size()) {
                slot = other[j];
                return;
            }
            relocateElement(slot, result.elementAt(i));
            if (j < other.size())
                unitePositions(slot.value, other[j].value);
        });
        result.adoptStorage(united);
    }

    // Result keeps only the keys that other holds too, each with the union of both
    // position sets: the hits of the word that narrows count as well.
    static void intersectResults(PositionMap& result, const PositionMap& other)
    {
        PositionMap kept;
        kept.setCapacity(std::min(result.size(), other.size()), true);
        combine(result, other, [&](uint32_t i, uint32_t j) {
            if (i == result.size() || j == other.size())
                return;
            auto& slot = kept.elementAt(kept.size());
            relocateElement(slot, result.elementAt(i));
            unitePositions(slot.value, other[j].value);
        });
        result.adoptStorage(kept);
    }

    // Result loses every key that other holds; other's positions count for nothing.
    static void subtractResults(PositionMap& result, const PositionMap& other)
    {
        if (result.size() == 0 || other.size() == 0)
            return;
        PositionMap kept;
        kept.setCapacity(result.size(), true);
        combine(result, other, [&](uint32_t i, uint32_t j) {
            if (i < result.size() && j == other.size())
                relocateElement(kept.elementAt(kept.size()), result.elementAt(i));
        });
        result.adoptStorage(kept);
    }

private:
    using Entry = KeyValuePair<STRING, PositionMap>;

    // Empties every posting list, in parts at once: a built index holds millions of
    // position sets, each block's chunk read from the block's front, scattered over the
    // memory; freed one after the other they take about as long as merging them did.
    void releasePostings() noexcept
    {
        const uint32_t n = this->size();
        Entry* slots = this->getStorage();
        const auto release = [slots](uint32_t first, uint32_t end) {
            constexpr uint32_t ahead = 8;
            for (uint32_t d = first; d < end; ++d) {
                PositionMap& keys = slots[d].value;
                const uint32_t count = keys.size();
                Posting* posting = keys.getStorage();
                for (uint32_t k = 0; k < count; ++k) {
                    if (k + ahead < count && posting[k + ahead].value.getStorage())
                        __builtin_prefetch(posting[k + ahead].value.getStorage() - 1);
                    posting[k].value.clear();
                }
                keys.clear();
            }
        };
        try {
            std::vector<uint32_t> entryStart(std::size_t{n} + 1);
            for (uint32_t d = 0; d < n; ++d)
                entryStart[d + 1] = static_cast<uint32_t>(
                    std::min<uint64_t>(UINT32_MAX, uint64_t{entryStart[d]} + slots[d].value.size() + 1));
            detail::inParts(entryStart, release);
        } catch (...) {
            // Short of memory or threads: what is left goes one by one.
            release(0, n);
        }
    }

    // Merges the texts behind batch, keyAt(r) and fileAt(r) giving the r-th of n.
    template <class KeyAt, class FileAt>
    void mergeBatch(const detail::BatchWords& batch, uint32_t n, KeyAt keyAt, FileAt fileAt)
    {
        const std::vector<uint32_t> places = insertMissingWords(batch, n, fileAt);
        Entry* slots = this->getStorage();
        // Each form's posting list and the texts' keys of that form are its own: the
        // forms are merged in parts at once, each part listing where the texts hold its
        // forms (its run of each text's keys) and then appending form by form.
        detail::inParts(batch.entryStart, [&](uint32_t first, uint32_t end) {
            const uint32_t base = batch.entryStart[first];
            std::vector<TextKey> entries(batch.entryStart[end] - base);
            std::vector<uint32_t> next(batch.entryStart.begin() + first, batch.entryStart.begin() + end);
            for (uint32_t r = 0; r < n; ++r) {
                const uint32_t* const forms = batch.formOfKey.data() + batch.textStart[r];
                const uint32_t count = batch.textStart[r + 1] - batch.textStart[r];
                for (auto i = static_cast<uint32_t>(std::lower_bound(forms, forms + count, first) - forms);
                     i < count && forms[i] < end; ++i)
                    entries[next[forms[i] - first]++ - base] = {r, i};
            }
            for (uint32_t d = first; d < end; ++d) {
                PositionMap& keys = slots[places[d]].value;
                const TextKey* const from = entries.data() + (batch.entryStart[d] - base);
                const TextKey* const to = entries.data() + (batch.entryStart[d + 1] - base);
                if (appendInOneGo(keys, from, to, keyAt, fileAt))
                    continue;
                for (const TextKey* e = from; e != to; ++e) {
                    // Fewer reallocations: a posting list grows by half its length.
                    keys.setGrowthStep(keys.size() / 2);
                    keyEntry(keys, keyAt(e->text)).value.adoptStorage(fileAt(e->text).elementAt(e->key).value);
                }
            }
        });
    }

    // Where a text holds a form: the text and the index in its keys.
    struct TextKey {
        uint32_t text;
        uint32_t key;
    };

    // When the keys of a form (from up to to, in text order) all come behind the
    // posting list's last, in ascending order: appends them, the list grown once to the
    // capacity and growth step that appending them one by one (each behind a growth step
    // of half the list) leaves, not through every capacity on the way.
    static constexpr uint32_t prefetchDistance = 8;

    template <class KeyAt, class FileAt>
    static bool appendInOneGo(PositionMap& keys, const TextKey* from, const TextKey* to, KeyAt keyAt, FileAt fileAt)
    {
        const K* last = keys.size() > 0 ? &keys[keys.size() - 1].key : nullptr;
        for (const TextKey* e = from; e != to; ++e) {
            const K& key = keyAt(e->text);
            if (last && compareOwn<K>(*last, key) >= 0)
                return false;
            last = &key;
        }
        uint32_t size = keys.size();
        uint32_t capacity = keys.getCapacity();
        for (const TextKey* e = from; e != to; ++e, ++size)
            if (uint64_t{size} + 1 > capacity)
                capacity = detail::grownCapacity(size + 1, size / 2);
        if (capacity != keys.getCapacity())
            keys.setCapacity(capacity, true);
        for (const TextKey* e = from; e != to; ++e) {
            // Each entry's set lies in another text's keys: asked for ahead.
            if (to - e > prefetchDistance)
                __builtin_prefetch(fileAt(e[prefetchDistance].text).getStorage() + e[prefetchDistance].key, 1);
            keys.setGrowthStep(keys.size() / 2);
            auto& element = keys.elementAt(keys.size());
            element.key = keyAt(e->text);
            element.value.adoptStorage(fileAt(e->text).elementAt(e->key).value);
        }
        return true;
    }

    // The key's element of the posting list, made at its place when missing; texts come
    // mostly in key order, so the end is tried first.
    static KeyValuePair<K, Positions>& keyEntry(PositionMap& keys, const K& key)
    {
        const uint32_t n = keys.size();
        if (n == 0 || compareOwn<K>(keys[n - 1].key, key) < 0) {
            // Appended in the slot behind the last, which holds a default element: what
            // inserting one there gives, capacity and all, without moving one.
            auto& element = keys.elementAt(n);
            element.key = key;
            return element;
        }
        return keys.getOrCreateElement(key);
    }

    // Inserts the batch's forms that the table lacks, each at its sorted place, in one
    // pass from the end: every entry moves once per batch, not once per new form. The
    // table ends with the growth step and capacity that merging the texts one by one
    // gives it: the table grows by the text's number of forms at least. Returns where
    // each of the batch's forms stands in the table then.
    template <class FileAt>
    std::vector<uint32_t> insertMissingWords(const detail::BatchWords& batch, uint32_t texts, FileAt fileAt)
    {
        const uint32_t n = this->size();
        const auto count = static_cast<uint32_t>(batch.words.size());
        std::vector<uint32_t> places(count);
        // The batch's forms the table lacks, and how many of them each text brings.
        std::vector<uint32_t> missing;
        std::vector<uint32_t> addedBy(texts);
        uint32_t lo = 0;
        for (uint32_t d = 0; d < count; ++d) {
            const STRING& word = *batch.words[d];
            const uint32_t place =
                detail::gallopTo(lo, n, word, [this](uint32_t i) -> const STRING& { return (*this)[i].key; });
            if (place == n || (*this)[place].key.compare(word) != 0) {
                missing.push_back(d);
                ++addedBy[batch.firstText[d]];
            }
            places[d] = place;
            lo = place;
        }
        uint32_t capacity = this->getCapacity();
        uint32_t size = n;
        for (uint32_t r = 0; r < texts; ++r) {
            const uint32_t step = fileAt(r).size();
            for (uint32_t k = 1; k <= addedBy[r]; ++k)
                if (uint64_t{size} + k > capacity)
                    capacity = detail::grownCapacity(size + k, step);
            size += addedBy[r];
        }
        this->setGrowthStep(fileAt(texts - 1).size());
        if (missing.empty())
            return places;
        const auto added = static_cast<uint32_t>(missing.size());
        if (capacity != this->getCapacity())
            this->setCapacity(capacity, true);
        this->elementAt(n + added - 1);
        Entry* slots = this->getStorage();
        uint32_t end = n;
        for (uint32_t k = added; k-- > 0;) {
            const uint32_t place = places[missing[k]];
            for (uint32_t j = end; j > place; --j)
                relocateElement(slots[j + k], slots[j - 1]);
            Entry& slot = slots[place + k];
            slot = Entry();
            slot.key = *batch.words[missing[k]];
            end = place;
        }
        // The forms missing before one all went in before it.
        uint32_t before = 0;
        for (uint32_t d = 0; d < count; ++d) {
            places[d] += before;
            if (before < added && missing[before] == d)
                ++before;
        }
        return places;
    }

    // Walks both posting lists in key order (detail::walkSorted).
    template <class Visit>
    static void combine(const PositionMap& result, const PositionMap& other, Visit visit)
    {
        detail::walkSorted(
            result.size(), other.size(),
            [&](uint32_t i, uint32_t j) { return compareOwn<K>(result[i].key, other[j].key); }, visit);
    }

    // The form's posting list in the table, or an empty one.
    const PositionMap& postingsOf(const STRING& word) const
    {
        static const PositionMap none;
        const int i = this->findElement(word);
        return i < 0 ? none : (*this)[static_cast<uint32_t>(i)].value;
    }

    using Posting = KeyValuePair<K, Positions>;

    // What a query works in, kept by each thread from one query to the next: at a large
    // index its arrays take megabytes, and fresh ones cost a page fault every few
    // kilobytes on every query. rows holds one query's united postings and counts the
    // sizes of their sets; after the query the sets are handed over to the hits, and the
    // rows keep only their slots.
    struct QueryScratch {
        // Kept between queries up to this many bytes (a query of some half a million
        // united keys); a larger query's arrays are freed after it.
        static constexpr std::size_t bound = std::size_t{32} << 20;

        std::vector<const PositionMap*> lists;
        std::vector<uint32_t> formsTaken;
        std::vector<const Posting*> merged;
        std::vector<const Posting*> block;
        std::vector<const Posting*> spare;
        std::vector<uint32_t> cursor;
        std::vector<uint32_t> ends;
        std::vector<uint32_t> runs;
        std::vector<uint32_t> order;
        std::vector<uint32_t> starts;
        std::vector<Posting> rows;
        std::vector<uint32_t> counts;

        std::size_t bytes() const
        {
            return sizeof(Posting) * rows.capacity() +
                   sizeof(const void*) * (lists.capacity() + merged.capacity() + block.capacity() + spare.capacity()) +
                   sizeof(uint32_t) * (formsTaken.capacity() + cursor.capacity() + ends.capacity() + runs.capacity() +
                                       order.capacity() + starts.capacity() + counts.capacity());
        }
        void release() { *this = QueryScratch(); }
        void keepWithinBound()
        {
            if (bytes() > bound)
                release();
        }
    };

    static QueryScratch& queryScratch()
    {
        thread_local QueryScratch scratch;
        return scratch;
    }

    // The posting lists of a word's forms that findWord unites, each once; a form that
    // is the word itself (a word in lower case) adds nothing.
    void collectForms(const STRING& word, bool fuzzy, bool ignoreCase, std::vector<const PositionMap*>& lists) const
    {
        const auto add = [&](const STRING& form) {
            const PositionMap& list = postingsOf(form);
            if (list.size() > 0 && std::find(lists.begin(), lists.end(), &list) == lists.end())
                lists.push_back(&list);
        };
        forEachForm(word, fuzzy, ignoreCase, add);
    }

    // visit(form) for the word itself; with fuzzy for its phonetic form and that form
    // behind a blank; with ignoreCase for its lower-case form and that form followed by
    // a blank; in this order.
    template <class Visit>
    static void forEachForm(const STRING& word, bool fuzzy, bool ignoreCase, Visit visit)
    {
        visit(word);
        if (fuzzy) {
            const STRING phonetic = simplifyWord(word);
            visit(phonetic);
            visit(" " + phonetic);
        }
        if (ignoreCase) {
            const STRING lower = word.lowerCaseCopy();
            visit(lower);
            visit(lower + " ");
        }
    }

    // The posting lists of the forms that findPattern unites, in its order, into
    // scratch.lists.
    void collectPattern(const STRING& pattern, bool fuzzy, bool ignoreCase, QueryScratch& scratch) const
    {
        // A form that an earlier pattern matched adds nothing: "ab*" matches the forms
        // that "ab* " does, and a pattern in lower case is its own lower-case form. Each
        // pattern takes its forms in table order, so an earlier pattern's are found by
        // bisection among the ones it took.
        std::vector<uint32_t>& taken = scratch.formsTaken;
        taken.clear();
        uint32_t patterns[5];
        uint32_t patternCount = 0;
        auto collect = [&](const STRING& form) {
            const char* text = form.getText();
            const std::size_t literal = std::strcspn(text, "*?");
            const auto prefixOf = [&](uint32_t i) {
                const STRING& word = (*this)[i].key;
                return detail::comparePrefix(word.getText(), static_cast<std::size_t>(word.getLength()), text, literal);
            };
            const uint32_t first = detail::partitionPoint(this->size(), [&](uint32_t i) { return prefixOf(i) < 0; });
            const uint32_t last = detail::partitionPoint(this->size(), [&](uint32_t i) { return prefixOf(i) <= 0; });
            const auto takenBefore = [&](uint32_t i) {
                for (uint32_t p = 0; p < patternCount; ++p) {
                    const auto from = taken.begin() + patterns[p];
                    const auto to = p + 1 < patternCount ? taken.begin() + patterns[p + 1] : taken.end();
                    if (std::binary_search(from, to, i))
                        return true;
                }
                return false;
            };
            const auto start = static_cast<uint32_t>(taken.size());
            for (uint32_t i = first; i < last; ++i)
                if ((*this)[i].key.match(text) && !takenBefore(i)) {
                    taken.push_back(i);
                    scratch.lists.push_back(&(*this)[i].value);
                }
            patterns[patternCount++] = start;
        };
        forEachForm(pattern, fuzzy, ignoreCase, collect);
    }

    // Hits of the n rows that rowAt gives in key order, countAt(i) the size of row i's
    // set, ordered by count, greatest first, and in key order among equal counts: what
    // inserting each row behind every hit with the same or a greater count gives, in one
    // stable pass. The rows' sets are handed over to the hits.
    template <class RowAt, class CountAt>
    static SearchResult rankHits(uint32_t n, RowAt rowAt, CountAt countAt, QueryScratch& scratch)
    {
        double total = 0;
        uint32_t most = 0;
        for (uint32_t i = 0; i < n; ++i) {
            total += countAt(i);
            most = std::max(most, countAt(i));
        }
        std::vector<uint32_t>& order = scratch.order;
        order.resize(n);
        if (most <= n) {
            // Counts are small beside the number of hits: placed by count, which keeps the
            // order among equal counts as the stable sort does, without its scattered reads.
            std::vector<uint32_t>& starts = scratch.starts;
            starts.assign(std::size_t{most} + 2, 0);
            for (uint32_t i = 0; i < n; ++i)
                ++starts[most - countAt(i) + 1];
            for (std::size_t c = 1; c < starts.size(); ++c)
                starts[c] += starts[c - 1];
            for (uint32_t i = 0; i < n; ++i)
                order[starts[most - countAt(i)]++] = i;
        } else {
            for (uint32_t i = 0; i < n; ++i)
                order[i] = i;
            std::stable_sort(order.begin(), order.end(),
                             [&](uint32_t a, uint32_t b) { return countAt(a) > countAt(b); });
        }
        SearchResult hits;
        hits.setCapacity(n, true);
        for (uint32_t i = 0; i < n; ++i) {
            Posting& row = rowAt(order[i]);
            HitRelevance& hit = hits.elementAt(i);
            hit.key = row.key;
            relocateElement(hit.positions, row.value);
            // A file may list a key without positions: hits that all count 0 share nothing.
            hit.relevance = total > 0 ? hit.hitCount() / total : 0;
        }
        return hits;
    }

    // The union of the lists in their order (a key as the earliest list holding it has
    // it): the entries of all lists merged by key, an earlier list's first among equal
    // keys, and the sets of one key united at once, so that each key and position is
    // copied once rather than once per level of pairwise unions.
    static PositionMap uniteAll(const PositionMap* const* lists, uint32_t n)
    {
        PositionMap result;
        if (n == 1)
            result = *lists[0];
        if (n <= 1)
            return result;
        QueryScratch& scratch = queryScratch();
        uint64_t slots = 0;
        const uint32_t keys = mergePostings(lists, n, scratch, slots);
        result.setCapacity(keys, true);
        // The united sets are cut from shared chunks: tens of thousands of heap blocks,
        // taken here and freed with the hits, cost more than the union itself in the heap
        // of a large loaded index.
        PositionArena arena(slots + keys);
        forEachKey(scratch.merged, [&](const Posting* const* group, const Posting* const* end) {
            Posting& slot = result.elementAt(result.size());
            slot.key = (*group)->key;
            uniteGroup(group, end, slot.value);
        });
        scratch.keepWithinBound();
        return result;
    }

    // What uniteAll gives, into scratch.rows (its first rows, their number returned),
    // the sets cut from shared chunks, a set of one list too.
    static uint32_t uniteIntoRows(const PositionMap* const* lists, uint32_t n, QueryScratch& scratch)
    {
        if (n == 0)
            return 0;
        uint64_t slots = 0;
        uint32_t keys = 0;
        if (n == 1) {
            const PositionMap& list = *lists[0];
            keys = list.size();
            scratch.merged.resize(keys);
            for (uint32_t k = 0; k < keys; ++k) {
                scratch.merged[k] = list.getStorage() + k;
                slots += list.getStorage()[k].value.size();
            }
        } else {
            keys = mergePostings(lists, n, scratch, slots);
        }
        if (scratch.rows.size() < keys)
            scratch.rows.resize(keys);
        scratch.counts.resize(keys);
        PositionArena arena(slots + keys);
        Posting* row = scratch.rows.data();
        uint32_t* count = scratch.counts.data();
        forEachKey(scratch.merged, [&](const Posting* const* group, const Posting* const* end) {
            row->key = (*group)->key;
            uniteGroup(group, end, row->value);
            *count++ = row->value.size();
            ++row;
        });
        return keys;
    }

    // visit(group, end) for each run of entries of one key in merged. The entries and
    // their sets lie all over a large index: each is asked for some entries ahead, so
    // that their reads overlap instead of waiting one after the other.
    template <class Visit>
    static void forEachKey(const std::vector<const Posting*>& merged, Visit visit)
    {
        constexpr std::size_t entryAhead = 16;
        constexpr std::size_t setAhead = 8;
        const std::size_t size = merged.size();
        const Posting* const* const first = merged.data();
        const Posting* const* const last = first + size;
        for (const Posting* const* group = first; group != last;) {
            const auto at = static_cast<std::size_t>(group - first);
            if (at + entryAhead < size)
                __builtin_prefetch(first[at + entryAhead]);
            if (at + setAhead < size)
                __builtin_prefetch(first[at + setAhead]->value.getStorage());
            const Posting* const* end = group + 1;
            while (end != last && compareOwn<K>((*group)->key, (*end)->key) == 0)
                ++end;
            visit(group, end);
            group = end;
        }
    }

    // Set becomes the union of the sets of one key's entries, in a block of just its
    // size.
    static void uniteGroup(const Posting* const* group, const Posting* const* end, Positions& set)
    {
        uint64_t positions = 0;
        for (const Posting* const* e = group; e != end; ++e)
            positions += (*e)->value.size();
        set.clear();
        if (positions == 0)
            return;
        if (positions > uint64_t{INT32_MAX})
            throw AllocError();
        set.setCapacity(static_cast<uint32_t>(positions), true);
        set.elementAt(static_cast<uint32_t>(positions) - 1);
        Position* const slots = set.getStorage();
        Position* at = slots;
        for (const Posting* const* e = group; e != end; ++e) {
            // Most sets hold a position or two: copied in a loop, not by a call.
            const Position* from = (*e)->value.getStorage();
            for (uint32_t k = (*e)->value.size(); k > 0; --k)
                *at++ = *from++;
        }
        if (end == group + 1)
            return;
        std::sort(slots, at, [](const Position& a, const Position& b) { return a.compare(b) < 0; });
        for (auto kept = static_cast<uint32_t>(std::unique(slots, at) - slots); set.size() > kept;)
            set.removeElementAt(set.size() - 1);
    }

    // The entries of all n lists (two or more) merged by key into scratch.merged, an
    // earlier list's first among equal keys; returns the number of distinct keys and
    // sets slots to what their united sets take at most (their positions and a slot each
    // but the keys').
    static uint32_t mergePostings(const PositionMap* const* lists, uint32_t n, QueryScratch& scratch, uint64_t& slots)
    {
        uint64_t total = 0;
        for (uint32_t l = 0; l < n; ++l)
            total += lists[l]->size();
        if (total > uint64_t{INT32_MAX})
            throw AllocError();
        // The key range is cut into blocks, at every so many keys of the longest list, that
        // a block's entries stay in the nearest caches: within a block every list's entries
        // with keys in the range side by side, then adjacent runs merged pairwise, level by
        // level, an earlier run's entry first among equal keys. Equal keys fall into one
        // block, so this gives what taking the least head of all lists in turn gives (a heap
        // over hundreds of lists, whose scattered reads fall out of the cache on a large
        // index).
        std::vector<const Posting*>& merged = scratch.merged;
        merged.resize(static_cast<std::size_t>(total));
        constexpr uint64_t blockEntries = uint64_t{1} << 13;
        uint32_t longest = 0;
        for (uint32_t l = 1; l < n; ++l)
            if (lists[l]->size() > lists[longest]->size())
                longest = l;
        const uint32_t longestSize = lists[longest]->size();
        const auto blocks = static_cast<uint32_t>(std::max<uint64_t>(1, total / blockEntries));
        const uint32_t step = (longestSize + blocks - 1) / blocks;
        std::vector<uint32_t>& cursor = scratch.cursor;
        std::vector<uint32_t>& ends = scratch.ends;
        std::vector<uint32_t>& runs = scratch.runs;
        cursor.assign(n, 0);
        ends.assign(n, 0);
        std::vector<const Posting*>& block = scratch.block;
        std::vector<const Posting*>& spare = scratch.spare;
        const Posting** out = merged.data();
        for (uint32_t b = 0; b < blocks; ++b) {
            const bool lastBlock = b + 1 == blocks || uint64_t{b + 1} * step >= longestSize;
            const K* splitter = lastBlock ? nullptr : &lists[longest]->getStorage()[(b + 1) * step].key;
            uint32_t filled = 0;
            for (uint32_t l = 0; l < n; ++l) {
                const Posting* list = lists[l]->getStorage();
                const uint32_t size = lists[l]->size();
                // Galloped to from the cursor: what a bisection of the rest finds, through the
                // entries that this block merges next rather than through later ones.
                ends[l] = !splitter ? size : cursor[l] + detail::gallopPoint(size - cursor[l], [&](uint32_t i) {
                    return compareOwn<K>(list[cursor[l] + i].key, *splitter) < 0;
                });
                filled += ends[l] - cursor[l];
            }
            if (block.size() < filled) {
                block.resize(filled);
                spare.resize(filled);
            }
            const Posting** from = block.data();
            const Posting** to = spare.data();
            runs.clear();
            filled = 0;
            for (uint32_t l = 0; l < n; ++l) {
                if (ends[l] == cursor[l])
                    continue;
                runs.push_back(filled);
                const Posting* list = lists[l]->getStorage();
                // The merge below reads every entry's key: asked for now, all of the
                // block's entries at once.
                for (uint32_t k = cursor[l]; k < ends[l]; ++k) {
                    __builtin_prefetch(list + k);
                    from[filled++] = list + k;
                }
                cursor[l] = ends[l];
            }
            runs.push_back(filled);
            while (runs.size() > 2) {
                std::size_t kept = 0;
                for (std::size_t r = 0; r + 1 < runs.size(); r += 2) {
                    const uint32_t begin = runs[r];
                    if (r + 2 == runs.size()) {
                        // The odd run out goes up a level as it is.
                        std::copy(from + begin, from + runs[r + 1], to + begin);
                    } else {
                        const Posting** left = from + begin;
                        const Posting** const leftEnd = from + runs[r + 1];
                        const Posting** right = leftEnd;
                        const Posting** const rightEnd = from + runs[r + 2];
                        const Posting** at = to + begin;
                        while (left != leftEnd && right != rightEnd)
                            *at++ = compareOwn<K>((*right)->key, (*left)->key) < 0 ? *right++ : *left++;
                        at = std::copy(left, leftEnd, at);
                        std::copy(right, rightEnd, at);
                    }
                    runs[kept++] = begin;
                }
                runs[kept++] = filled;
                runs.resize(kept);
                std::swap(from, to);
            }
            out = std::copy(from, from + filled, out);
            if (lastBlock)
                break;
        }
        uint32_t keys = 0;
        slots = 0;
        for (std::size_t e = 0; e < merged.size(); ++e) {
            keys += e == 0 || compareOwn<K>(merged[e - 1]->key, merged[e]->key) != 0;
            slots += merged[e]->value.size();
        }
        return keys;
    }
};

// One line of the word statistics: a word form and its number of occurrences in all
// texts. Greater counts first, equal counts by word.
struct StatistikEntry {
    uint32_t count = 0;
    STRING word;

    int compare(const StatistikEntry& other) const
    {
        if (count != other.count)
            return count > other.count ? -1 : 1;
        return word.compare(other.word);
    }
};
using StatistikData = SortedArray<StatistikEntry>;

// Every word form of the index with the positions of all its keys counted, in the
// statistics' order; equal entries keep the table's order.
template <class K>
StatistikData createIndexStatistics(const Index<K>& index)
{
    std::vector<StatistikEntry> entries(index.size());
    for (uint32_t i = 0; i < index.size(); ++i) {
        const auto& keys = index[i].value;
        uint32_t count = 0;
        for (uint32_t k = 0; k < keys.size(); ++k)
            count += keys[k].value.size();
        entries[i] = {count, index[i].key};
    }
    // What inserting each behind its equals gives, without moving the later ones each time.
    std::stable_sort(entries.begin(), entries.end(),
                     [](const StatistikEntry& a, const StatistikEntry& b) { return a.compare(b) < 0; });
    StatistikData data;
    data.setCapacity(index.size(), true);
    for (uint32_t i = 0; i < index.size(); ++i)
        data.elementAt(i) = entries[i];
    return data;
}

// One line per entry: the word's bytes, a TAB, the count in decimal, a LF.
void writeIndexStatistics(std::ostream& stream, const StatistikData& data);

} // namespace qor
