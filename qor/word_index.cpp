/*
 * Does the word index's work that does not depend on the key type: comparing forms by their bytes,
 * collecting the forms of a batch of texts, uniting position sets, writing statistics and
 * spreading work over threads. gatherBatchWords numbers the forms as they first occur, sorts them
 * and renumbers every key by its form's sorted place. Index merges from these tables, handing
 * entryStart to inParts, which cuts the forms into ranges of similar work.
 */
#include "qor/word_index.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <functional>
#include <numeric>
#include <string_view>
#include <system_error>
#include <thread>
#include <vector>

#include "qor/charset.h"

namespace qor {

namespace {

// A form's bytes as STRING::compare sees them: up to the first NUL.
std::string_view comparedBytes(const STRING& word)
{
    // The view points into the text that getText returns, so the word must stay unchanged while
    // the view is used.
    return {word.getText(), strnlen(word.getText(), static_cast<std::size_t>(word.getLength()))};
}

} // namespace

uint64_t detail::weightPrefix(const char* bytes, std::size_t length)
{
    uint64_t prefix = 0;
    // All eight rounds run for short forms too, which moves the first byte's weight to the top: a
    // two-byte form ends in six zero bytes.
    for (std::size_t i = 0; i < 8; ++i)
        prefix = prefix << 8 | (i < length ? charTables::sortOrder[static_cast<uint8_t>(bytes[i])] : 0);
    return prefix;
}

int detail::comparePrefix(const char* form, std::size_t length, const char* prefix, std::size_t n)
{
    // The first differing byte decides. Against the prefix "ab" the form "a" ends at i = 1 and
    // gives -1, while "abc" gives 0. With n = 0 every form gives 0, so a pattern that begins with
    // a wildcard spans the whole table.
    for (std::size_t i = 0; i < n; ++i) {
        if (i == length || form[i] == 0)
            return -1;
        if (form[i] != prefix[i])
            return charTables::sortOrder[static_cast<uint8_t>(form[i])] <
                           charTables::sortOrder[static_cast<uint8_t>(prefix[i])]
                       ? -1
                       : 1;
    }
    return 0;
}

bool detail::sortsBefore(const char* a, std::size_t na, const char* b, std::size_t nb)
{
    const std::size_t n = std::min(na, nb);
    // Weights are looked up only at the first difference. If there is none, the shorter form comes
    // first, and equal forms give false, as std::sort requires of its comparison.
    const std::size_t differ = static_cast<std::size_t>(std::mismatch(a, a + n, b).first - a);
    if (differ < n)
        return charTables::sortOrder[static_cast<uint8_t>(a[differ])] <
               charTables::sortOrder[static_cast<uint8_t>(b[differ])];
    return na < nb;
}

bool detail::gatherBatchWords(const StringIndex* const* files, uint32_t n, BatchWords& batch)
{
    uint64_t total = 0;
    for (uint32_t r = 0; r < n; ++r)
        total += files[r]->size();
    // Nothing is compared on this path, so it returns true for forms tagged UTF-8 as well.
    // mergeResult, to which mergeResults turns when a batch is refused, depends on that and
    // ignores the result. The words are appended, so batch must come in empty.
    if (n == 1) {
        // One text's forms are each once and in order already.
        const StringIndex& file = *files[0];
        batch.formOfKey.resize(file.size());
        std::iota(batch.formOfKey.begin(), batch.formOfKey.end(), 0);
        for (uint32_t i = 0; i < file.size(); ++i)
            batch.words.push_back(&file[i].key);
        batch.entryStart.resize(std::size_t{file.size()} + 1);
        std::iota(batch.entryStart.begin(), batch.entryStart.end(), 0);
        batch.firstText.assign(file.size(), 0);
        batch.textStart = {0, file.size()};
        return true;
    }
    // Each form's first occurrence by hashing its bytes; formOf[e] numbers the form of
    // the e-th key of all texts. The batch's keys are millions, its forms a few hundred
    // thousand: the table holds the forms only, each slot with its length, part of its
    // hash and its first bytes, so that a probe reads a form's own bytes only for a long
    // form whose start and hash agree; and a text's slots are asked for ahead of their
    // probes, their misses overlapping.
    struct Slot {
        // UINT32_MAX marks a free slot and ends a probe.
        uint32_t form = UINT32_MAX;
        uint32_t length = 0;
        uint32_t hash = 0;
        char head[20] = {};
    };
    constexpr std::size_t headBytes = sizeof(Slot::head);
    std::vector<Slot> table(1024);
    // The mask works only while the table's size is a power of two; it starts at 1024 and doubles.
    uint64_t mask = table.size() - 1;
    std::vector<uint32_t> formOf;
    formOf.reserve(total);
    std::vector<const STRING*> forms;
    std::vector<std::string_view> bytesOf;
    std::vector<uint64_t> hashOf;
    std::vector<uint32_t> firstText;
    std::vector<uint64_t> hashes;
    const std::hash<std::string_view> hashBytes;
    const auto placeOf = [&](uint64_t hash) {
        uint64_t slot = hash & mask;
        while (table[slot].form != UINT32_MAX)
            slot = (slot + 1) & mask;
        return slot;
    };
    constexpr uint32_t ahead = 8;
    for (uint32_t r = 0; r < n; ++r) {
        const StringIndex& file = *files[r];
        const uint32_t keys = file.size();
        hashes.resize(keys);
        for (uint32_t i = 0; i < keys; ++i) {
            const STRING& word = file[i].key;
            // Nothing has been written to batch yet, so the caller can fall back to merging text
            // by text.
            if (word.getCharSet() == STRING::utf8CharSet)
                return false;
            hashes[i] = hashBytes(comparedBytes(word));
        }
        for (uint32_t i = 0; i < std::min(keys, ahead); ++i)
            __builtin_prefetch(&table[hashes[i] & mask]);
        for (uint32_t i = 0; i < keys; ++i) {
            if (i + ahead < keys)
                __builtin_prefetch(&table[hashes[i + ahead] & mask]);
            const STRING& word = file[i].key;
            const std::string_view bytes = comparedBytes(word);
            const uint64_t hash = hashes[i];
            const auto tag = static_cast<uint32_t>(hash >> 32);
            const std::size_t head = std::min(bytes.size(), headBytes);
            uint64_t slot = hash & mask;
            // The slot alone settles a form of up to 20 bytes; a longer one is compared in full
            // through bytesOf once tag, length and head agree. Reaching a free slot means the form
            // is new, and that slot becomes its place.
            for (; table[slot].form != UINT32_MAX; slot = (slot + 1) & mask) {
                const Slot& s = table[slot];
                if (s.hash == tag && s.length == bytes.size() && std::memcmp(s.head, bytes.data(), head) == 0 &&
                    (bytes.size() <= headBytes || bytesOf[s.form] == bytes))
                    break;
            }
            uint32_t form = table[slot].form;
            if (form == UINT32_MAX) {
                form = static_cast<uint32_t>(forms.size());
                Slot& made = table[slot];
                made.form = form;
                made.length = static_cast<uint32_t>(bytes.size());
                made.hash = tag;
                std::memcpy(made.head, bytes.data(), head);
                forms.push_back(&word);
                bytesOf.push_back(bytes);
                hashOf.push_back(hash);
                firstText.push_back(r);
                // At most half the slots are filled, so a probe always meets a free one: the 513th
                // form doubles 1024 slots to 2048. The mask must change before placeOf runs, and
                // the full hashes come from hashOf because a slot keeps only the upper half.
                if (2 * forms.size() > table.size()) {
                    std::vector<Slot> held(2 * table.size());
                    held.swap(table);
                    mask = table.size() - 1;
                    for (const Slot& old : held)
                        if (old.form != UINT32_MAX)
                            table[placeOf(hashOf[old.form])] = old;
                    for (uint32_t j = i + 1; j < std::min(keys, i + 1 + ahead); ++j)
                        __builtin_prefetch(&table[hashes[j] & mask]);
                }
            }
            formOf.push_back(form);
        }
    }
    // The forms in order.
    const auto count = static_cast<uint32_t>(forms.size());
    std::vector<uint64_t> prefixes(count);
    for (uint32_t f = 0; f < count; ++f)
        prefixes[f] = weightPrefix(bytesOf[f].data(), bytesOf[f].size());
    std::vector<uint32_t> order(count);
    std::iota(order.begin(), order.end(), 0);
    std::sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) {
        if (prefixes[a] != prefixes[b])
            return prefixes[a] < prefixes[b];
        return sortsBefore(bytesOf[a].data(), bytesOf[a].size(), bytesOf[b].data(), bytesOf[b].size());
    });
    // The inverse of order: {1, 2, 0} there gives {2, 0, 1} here.
    std::vector<uint32_t> rank(count);
    batch.words.resize(count);
    batch.firstText.resize(count);
    for (uint32_t d = 0; d < count; ++d) {
        rank[order[d]] = d;
        batch.words[d] = forms[order[d]];
        batch.firstText[d] = firstText[order[d]];
    }
    // Each key's form by its place in order, and where each form's keys start.
    batch.entryStart.assign(count + 1, 0);
    // Each form is counted one place further on, so that the running sum gives starts: keys with
    // the forms 0, 1, 1, 2 count as 0, 1, 2, 1 and sum to 0, 1, 3, 4.
    for (uint32_t& form : formOf) {
        form = rank[form];
        ++batch.entryStart[form + 1];
    }
    std::partial_sum(batch.entryStart.begin(), batch.entryStart.end(), batch.entryStart.begin());
    batch.formOfKey = std::move(formOf);
    batch.textStart.resize(std::size_t{n} + 1);
    for (uint32_t r = 0; r < n; ++r)
        batch.textStart[r + 1] = batch.textStart[r] + files[r]->size();
    return true;
}

void unitePositions(Positions& target, const Positions& other)
{
    if (other.size() == 0)
        return;
    if (target.size() == 0) {
        target = other;
        return;
    }
    // The capacity is the most the union can need: sets of 3 and 2 positions sharing one reserve 5
    // and fill 4.
    Positions united;
    united.setCapacity(target.size() + other.size(), true);
    detail::walkSorted(
        target.size(), other.size(), [&](uint32_t i, uint32_t j) { return target[i].compare(other[j]); },
        [&](uint32_t i, uint32_t j) { united.elementAt(united.size()) = i < target.size() ? target[i] : other[j]; });
    target.adoptStorage(united);
}

void writeIndexStatistics(std::ostream& stream, const StatistikData& data)
{
    for (uint32_t i = 0; i < data.size(); ++i) {
        const StatistikEntry& entry = data[i];
        stream.write(entry.word.getText(), entry.word.getLength());
        stream << '\t' << entry.count << '\n';
    }
}

void detail::inParts(const std::vector<uint32_t>& entryStart, const std::function<void(uint32_t, uint32_t)>& work,
                     uint64_t partEntries)
{
    // Without forms work is not called at all; the check also keeps back() off an empty vector.
    if (entryStart.size() < 2)
        return;
    const auto forms = static_cast<uint32_t>(entryStart.size() - 1);
    const uint64_t entries = entryStart.back();
    constexpr uint32_t mostParts = 8;
    // With the default partEntries of 262144, a million entries make at most 3 parts.
    // hardware_concurrency may return 0, hence the inner maximum.
    const uint32_t parts = static_cast<uint32_t>(
        std::min<uint64_t>({entries / std::max<uint64_t>(1, partEntries), mostParts, std::max(1u, std::thread::hardware_concurrency())}));
    if (parts <= 1) {
        work(0, forms);
        return;
    }
    std::vector<uint32_t> bounds(parts + 1, forms);
    bounds[0] = 0;
    // A part starts at the first form whose entries begin at or after its share: starts 0, 10, 12,
    // 20 in two parts split at form 1. A form is never divided, so one with very many entries can
    // leave later parts empty, and work must accept first == end.
    for (uint32_t p = 1; p < parts; ++p) {
        const uint64_t target = entries * p / parts;
        const auto at = std::lower_bound(entryStart.begin(), entryStart.end() - 1, target);
        bounds[p] = std::max(bounds[p - 1], static_cast<uint32_t>(at - entryStart.begin()));
    }
    // An exception leaving a thread's function would end the program. Each part stores its own in
    // a separate element, so no lock is needed.
    std::vector<std::exception_ptr> failures(parts);
    const auto run = [&](uint32_t p) {
        try {
            work(bounds[p], bounds[p + 1]);
        } catch (...) {
            failures[p] = std::current_exception();
        }
    };
    std::vector<std::thread> threads;
    uint32_t p = 1;
    try {
        for (; p < parts; ++p)
            threads.emplace_back(run, p);
    } catch (const std::system_error&) {
        // No more threads to be had: the rest is done here.
    }
    // The calling thread takes part 0 and then those from p on, for which no thread could be
    // started.
    run(0);
    for (uint32_t q = p; q < parts; ++q)
        run(q);
    // Joining comes before the failures are read: only then are all parts finished and their
    // stored exceptions visible here.
    for (std::thread& thread : threads)
        thread.join();
    // The lowest-numbered failure wins and the others are dropped; what the remaining parts did is
    // not undone.
    for (const std::exception_ptr& failure : failures)
        if (failure)
            std::rethrow_exception(failure);
}

} // namespace qor
