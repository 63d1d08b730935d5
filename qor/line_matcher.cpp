// The line matcher behind diffFiles (qor/diff_files.h): it pairs the lines of two files
// (first the equal lines at both ends, then the lines of the first file by rarity) and
// writes their difference text.

#include <algorithm>
#include <optional>

#include "qor/array.h"
#include "qor/detail/text_builder.h"
#include "qor/diff_files.h"
#include "qor/exceptions.h"
#include "qor/rfile.h"

namespace qor {

namespace detail {

namespace {

// Largest value raised at a position below a limit (a Fenwick tree); 0 when none.
class PrefixMax {
public:
    void reset(uint32_t size)
    {
        tree.clear();
        n = size;
        if (n != 0)
            tree.elementAt(n - 1) = 0;
    }

    void raise(uint32_t position, uint32_t value)
    {
        uint32_t* t = tree.getStorage();
        for (uint32_t i = position + 1; i <= n; i += i & (~i + 1))
            t[i - 1] = std::max(t[i - 1], value);
    }

    uint32_t below(uint32_t limit) const
    {
        const uint32_t* t = tree.getStorage();
        uint32_t result = 0;
        for (uint32_t i = limit; i > 0; i -= i & (~i + 1))
            result = std::max(result, t[i - 1]);
        return result;
    }

private:
    PODarray<uint32_t> tree;
    uint32_t n = 0;
};

// The first unpaired line at or after a position of an order of the second file's
// lines (a union-find over the positions, each paired position joined to the next), so
// that runs of paired lines are passed over in near constant time.
class UnpairedLines {
public:
    void reset(const PODarray<uint32_t>& order, const PODarray<DiffLine>& lines)
    {
        const uint32_t size = order.size();
        next.clear();
        next.elementAt(size) = size; // the end stands for itself
        uint32_t* to = next.getStorage();
        for (uint32_t k = 0; k < size; ++k)
            to[k] = lines.getStorage()[order.getStorage()[k]].partner == -1 ? k : k + 1;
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
        lower.reset(n);
        upper.reset(n);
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
        lower.reset(n);
        upper.reset(n);
        match();
        return *output();
    }

private:
    static void readTable(RFILE& reader, PODarray<DiffLine>& table)
    {
        for (uint32_t i = 0;; ++i) {
            const int64_t offset = reader.tell();
            if (reader.readLineBytes())
                return;
            const std::string& text = reader.line;
            table.elementAt(i) = DiffLine{static_cast<int32_t>(i), -1,
                                          diffLineHash(text.data(), text.size()), 0,
                                          diffLineFingerprint(text.data(), text.size()), offset};
        }
    }

    DiffLine& lineA(uint32_t i) { return a.getStorage()[i]; }
    DiffLine& lineB(uint32_t i) { return b.getStorage()[i]; }

    static const std::string& textOf(RFILE& reader, const DiffLine& record)
    {
        reader.seek(record.offset);
        reader.readLineBytes();
        return reader.line;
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

    void pair(DiffLine& x, DiffLine& y)
    {
        x.partner = y.line;
        y.partner = x.line;
        const auto ax = static_cast<uint32_t>(x.line);
        const auto by = static_cast<uint32_t>(y.line);
        lower.raise(ax, by + 1);
        upper.raise(n - 1 - ax, m - by);
    }

    void pairLeading()
    {
        for (uint32_t k = 0; k < n && k < m && equal(lineA(k), lineB(k)); ++k)
            pair(lineA(k), lineB(k));
    }

    // Stops at a line paired already, so that no line takes two partners.
    void pairTrailing()
    {
        for (uint32_t i = n, j = m; i > 0 && j > 0; --i, --j) {
            DiffLine& x = lineA(i - 1);
            DiffLine& y = lineB(j - 1);
            if (x.partner != -1 || y.partner != -1 || !equal(x, y))
                return;
            pair(x, y);
        }
    }

    // Indices of a table's records by hash (as signed), then fingerprint, then line
    // number: within a hash, lines that may be equal stand together in file order.
    static void orderByHash(PODarray<DiffLine>& table, PODarray<uint32_t>& order)
    {
        const uint32_t size = table.size();
        if (size == 0)
            return;
        order.elementAt(size - 1) = 0;
        uint32_t* index = order.getStorage();
        for (uint32_t i = 0; i < size; ++i)
            index[i] = i;
        const DiffLine* records = table.getStorage();
        std::sort(index, index + size, [records](uint32_t p, uint32_t q) {
            const auto hp = static_cast<int32_t>(records[p].hash);
            const auto hq = static_cast<int32_t>(records[q].hash);
            if (hp != hq)
                return hp < hq;
            if (records[p].fingerprint != records[q].fingerprint)
                return records[p].fingerprint < records[q].fingerprint;
            return records[p].line < records[q].line;
        });
        // Every record of a run of equal hashes learns the length of the run.
        for (uint32_t start = 0; start < size;) {
            uint32_t end = start + 1;
            while (end < size && records[index[end]].hash == records[index[start]].hash)
                ++end;
            for (uint32_t k = start; k < end; ++k)
                table.getStorage()[index[k]].occurrences = end - start;
            start = end;
        }
    }

    // Lines of the first file, rarest hashes first, each paired with the first fitting
    // line of the second file: equal occurrences on the first pass, any on the second.
    void pairByRarity()
    {
        orderByHash(b, orderB);
        PODarray<uint32_t> orderA;
        orderByHash(a, orderA);
        const DiffLine* records = a.getStorage();
        std::sort(orderA.getStorage(), orderA.getStorage() + n, [records](uint32_t p, uint32_t q) {
            const DiffLine& x = records[p];
            const DiffLine& y = records[q];
            if (x.occurrences != y.occurrences)
                return x.occurrences < y.occurrences;
            if (x.hash != y.hash)
                return static_cast<int32_t>(x.hash) < static_cast<int32_t>(y.hash);
            return x.line < y.line;
        });
        unpairedFrom.reset(orderB, b);
        for (const bool sameOccurrences : {true, false}) {
            for (uint32_t k = 0; k < n; ++k) {
                DiffLine& line = lineA(orderA.getStorage()[k]);
                if (line.partner != -1)
                    continue;
                if (DiffLine* partner = findPartner(line, sameOccurrences))
                    pair(line, *partner);
            }
        }
    }

    // The first unpaired line of the second file with the same text that lies between the
    // partners of the nearest paired lines before and after `line`. Equal texts have equal
    // fingerprints, so only the lines with both of `line`'s hashes are looked at, in file order.
    DiffLine* findPartner(const DiffLine& line, bool sameOccurrences)
    {
        const auto at = static_cast<uint32_t>(line.line);
        const uint32_t low = lower.below(at);          // after the partner of the pair before
        const uint32_t high = m - upper.below(n - 1 - at); // before the partner of the pair after
        const uint32_t* index = orderB.getStorage();
        const DiffLine* records = b.getStorage();
        const uint32_t* from = std::lower_bound(index, index + m, low, [records, &line](uint32_t p, uint32_t lowLine) {
            const DiffLine& r = records[p];
            if (r.hash != line.hash)
                return static_cast<int32_t>(r.hash) < static_cast<int32_t>(line.hash);
            if (r.fingerprint != line.fingerprint)
                return r.fingerprint < line.fingerprint;
            return static_cast<uint32_t>(r.line) < lowLine;
        });
        bool textRead = false;
        // Paired lines are passed over; the lines they stand for fail the tests below
        // no sooner than the next unpaired line of the order does.
        for (uint32_t k = unpairedFrom.find(static_cast<uint32_t>(from - index)); k < m;
             k = unpairedFrom.find(k + 1)) {
            DiffLine& candidate = lineB(index[k]);
            if (!mayBeEqual(candidate, line) || static_cast<uint32_t>(candidate.line) >= high)
                return nullptr;
            if (sameOccurrences && candidate.occurrences != line.occurrences)
                return nullptr; // the whole run of this hash has the same count
            if (compareTexts) {
                if (!textRead) {
                    textOf(first, line);
                    textRead = true;
                }
                if (!sameDiffLine(first.line, textOf(second, candidate)))
                    continue;
            }
            unpairedFrom.take(k);
            return &candidate;
        }
        return nullptr;
    }

    void emit(TextBuilder& text, const char* mark, RFILE& reader, const DiffLine& record)
    {
        const std::string& line = textOf(reader, record);
        text.append(mark, 2);
        text.append(line.data(), line.size());
        text.append("\n", 1);
    }

    // The difference text; nothing when a pair taken by its hashes alone joins two
    // different texts. Both files are read once, front to back.
    std::optional<STRING> output()
    {
        TextBuilder text;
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
                    emit(text, "  ", first, line);
                    if (!compareTexts &&
                        !sameDiffLine(first.line, textOf(second, lineB(static_cast<uint32_t>(line.partner)))))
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
    PODarray<DiffLine> a;
    PODarray<DiffLine> b;
    uint32_t n = 0;
    uint32_t m = 0;
    PODarray<uint32_t> orderB;
    UnpairedLines unpairedFrom;
    bool compareTexts = false; // whether equal hashes are checked against the texts
    // Over the first file's line numbers: the partner + 1 of the nearest pair before a
    // line, and m minus the partner of the nearest pair after it (on reversed positions).
    PrefixMax lower;
    PrefixMax upper;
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
