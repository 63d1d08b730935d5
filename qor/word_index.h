#pragma once
// The library's full-text word index: where a word form occurs in a text (Position, the
// set Positions), which texts hold it (the posting list, a PairMap from a key to its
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
#include <cstdint>
#include <type_traits>

#include "qor/array.h"
#include "qor/phonetic.h"
#include "qor/sorted_array.h"
#include "qor/string.h"

namespace qor {

// One occurrence of a word form: the offset of its first byte in the text (from 0) and
// its length, both in bytes of the text. Ordered by offset, then length, unsigned.
struct Position {
    uint32_t start = 0;
    uint32_t length = 0;

    int compare(const Position& other) const
    {
        if (start != other.start)
            return start < other.start ? -1 : 1;
        if (length != other.length)
            return length < other.length ? -1 : 1;
        return 0;
    }
    bool operator==(const Position& other) const = default;
};
static_assert(sizeof(Position) == 8 && std::is_trivially_copyable_v<Position>, "a position is 8 plain bytes");

// A sorted set of positions in plain memory: adding one that is there changes nothing.
using Positions = Set<Position, FixedComparator<Position>, PODallocator<Position>>;

// Inside a container, position sets and posting lists hand their blocks over when they
// move (a word inserted into the table moves every later one), never copying positions.
inline void relocateElement(Positions& target, Positions& source) noexcept { target.adoptStorage(source); }
template <class K>
void relocateElement(PairMap<K, Positions>& target, PairMap<K, Positions>& source) noexcept
{
    target.adoptStorage(source);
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
} // namespace detail

// The word table: one entry per word form in STRING::compare order, each with its
// posting list, a key's entry per text that holds the form. The containers supply
// storage and access; these operations only read the table.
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
        PositionMap found = findWords(query, fuzzy, ignoreCase, wildcard);
        const uint32_t n = found.size();
        double total = 0;
        for (uint32_t i = 0; i < n; ++i)
            total += found[i].value.size();
        // Ordered by count, greatest first, and in key order among equal counts: what
        // inserting each hit of the key-ordered list behind every hit with the same or a
        // greater count gives, in one stable sort.
        PODarray<uint32_t> order;
        order.setCapacity(n, true);
        for (uint32_t i = 0; i < n; ++i)
            order.elementAt(i) = i;
        std::stable_sort(order.getStorage(), order.getStorage() + n,
                         [&found](uint32_t a, uint32_t b) { return found[a].value.size() > found[b].value.size(); });
        SearchResult hits;
        hits.setCapacity(n, true);
        for (uint32_t i = 0; i < n; ++i) {
            auto& entry = found.elementAt(order[i]);
            HitRelevance& hit = hits.elementAt(i);
            hit.key = entry.key;
            relocateElement(hit.positions, entry.value);
            // A file may list a key without positions: hits that all count 0 share nothing.
            hit.relevance = total > 0 ? hit.hitCount() / total : 0;
        }
        return hits;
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
        const ArrayOfStrings forms = wildcard ? getWords() : ArrayOfStrings();
        PositionMap result;
        for (uint32_t i = 0; i < words.size(); ++i) {
            const STRING& word = words[i];
            const char sign = word.charAt(0);
            const STRING rest = sign == '+' || sign == '-' ? word.subString(1, word.getLength() - 1) : word;
            const PositionMap found =
                wildcard ? findPattern(rest, forms, fuzzy, ignoreCase) : findWord(rest, fuzzy, ignoreCase);
            if (sign == '+')
                intersectResults(result, found);
            else if (sign == '-')
                subtractResults(result, found);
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
        PositionMap result;
        uniteResults(result, postingsOf(word));
        if (fuzzy) {
            const STRING phonetic = simplifyWord(word);
            uniteResults(result, postingsOf(phonetic));
            uniteResults(result, postingsOf(" " + phonetic));
        }
        if (ignoreCase) {
            const STRING lower = word.lowerCaseCopy();
            uniteResults(result, postingsOf(lower));
            uniteResults(result, postingsOf(lower + " "));
        }
        return result;
    }

    // The postings of every form of words that matches the pattern (STRING::match: '*'
    // any run, '?' any one character, case-sensitive; an empty pattern matches
    // nothing), and with fuzzy and ignoreCase of the forms matching the same derived
    // patterns as findWord looks up. Every pattern is matched against every form.
    PositionMap findPattern(const STRING& pattern, const ArrayOfStrings& words, bool fuzzy, bool ignoreCase) const
    {
        PODarray<const PositionMap*> matched;
        auto collect = [&](const STRING& form) {
            for (uint32_t i = 0; i < words.size(); ++i)
                if (words[i].match(form.getText()))
                    matched.elementAt(matched.size()) = &postingsOf(words[i]);
        };
        collect(pattern);
        if (fuzzy) {
            const STRING phonetic = simplifyWord(pattern);
            collect(phonetic);
            collect(" " + phonetic);
        }
        if (ignoreCase) {
            const STRING lower = pattern.lowerCaseCopy();
            collect(lower);
            collect(lower + " ");
        }
        return uniteAll(matched.getStorage(), matched.size());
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

    // The union of the lists in their order (a key as the earliest list holding it has
    // it), merged in pairs: each entry moves once per level, not once per list.
    static PositionMap uniteAll(const PositionMap* const* lists, uint32_t n)
    {
        PositionMap result;
        if (n == 1) {
            result = *lists[0];
        } else if (n > 1) {
            PositionMap first = uniteAll(lists, n / 2);
            result.adoptStorage(first);
            uniteResults(result, uniteAll(lists + n / 2, n - n / 2));
        }
        return result;
    }
};

} // namespace qor
