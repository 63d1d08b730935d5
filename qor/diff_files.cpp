#include "qor/diff_files.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "qor/array.h"
#include "qor/exceptions.h"
#include "qor/file.h"

namespace qor {

namespace {

// The C runtime's white space in the C locale; isspace itself is undefined for
// negative chars.
bool isCSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// The part of a line that is compared: from its first character that is not white space
// to its last one; empty (first == end) for a line of nothing but white space.
struct Span {
    std::size_t first;
    std::size_t end;
};

Span significantPart(const char* text, std::size_t length)
{
    std::size_t first = 0;
    while (first < length && isCSpace(text[first]))
        ++first;
    std::size_t end = length;
    while (end > first && isCSpace(text[end - 1]))
        --end;
    return {first, end};
}

// Whether two lines count as equal: the same leading indentation width, the same
// characters, white space matching white space one for one, trailing white space ignored.
// Lines equal by this rule always have equal hashes.
bool sameText(const std::string& a, const std::string& b)
{
    const Span x = significantPart(a.data(), a.size());
    const Span y = significantPart(b.data(), b.size());
    if (x.first == x.end || y.first == y.end)
        return x.first == x.end && y.first == y.end;
    if (x.first != y.first || x.end != y.end)
        return false;
    for (std::size_t k = x.first; k < x.end; ++k) {
        const bool spaceA = isCSpace(a[k]);
        if (spaceA != isCSpace(b[k]) || (!spaceA && a[k] != b[k]))
            return false;
    }
    return true;
}

// Collects raw bytes (NULs included) for a STRING, growing by doubling; the result is
// tagged as any C text is.
class TextBuilder {
public:
    TextBuilder() = default;
    TextBuilder(const TextBuilder&) = delete;
    TextBuilder& operator=(const TextBuilder&) = delete;
    ~TextBuilder() { buffer::free(block); }

    void append(const char* bytes, std::size_t n)
    {
        if (n == 0)
            return;
        const uint64_t needed = uint64_t{block ? block->length : 0u} + n;
        const uint64_t capacity = block ? block->capacity : 0u;
        if (needed > capacity) {
            uint64_t size = std::max<uint64_t>({needed, std::min<uint64_t>(capacity * 2, maxDoubled), 64});
            size = (size + 31) & ~uint64_t{31}; // as the buffer rounds, so that it keeps the room
            block = buffer::setMinSize(block, buffer::checkedLength(size));
        }
        block = buffer::appendBytes(block, bytes, static_cast<uint32_t>(n));
    }

    STRING take()
    {
        STRING text;
        if (block) {
            text.setBuffer(block);
            block = nullptr;
            text.setCharSet(text.detectCharSet());
        }
        return text;
    }

private:
    static constexpr uint64_t maxDoubled = 0x40000000u; // doubling stops well below the length limit

    STRING::Buffer* block = nullptr;
};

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

} // namespace

int readAll(int handle, int count, char* buffer)
{
    int got = 0;
    while (got < count) {
        const ssize_t n = ::read(handle, buffer + got, static_cast<std::size_t>(count - got));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return -1;
        }
        if (n == 0)
            break;
        got += static_cast<int>(n);
    }
    return got;
}

void RFILE::open(const STRING& name)
{
    close();
    handle = openFileHandle(name, O_RDONLY);
    if (handle < 0)
        throw OpenReadError(name, errno);
    endFlag = false;
    position = 0;
    count = 0;
    lineEnd = unknownLineEnd;
    bufferStart = 0;
}

void RFILE::close()
{
    if (handle >= 0)
        ::close(handle);
    handle = -1;
    endFlag = true;
}

void RFILE::fill()
{
    const int n = readAll(handle, bufferSize, buffer);
    if (n < 0)
        throw ReadError("", errno);
    count = n;
    position = 0;
}

int RFILE::readChar()
{
    if (position >= count) {
        bufferStart += count;
        fill();
    }
    if (position < count)
        return static_cast<signed char>(buffer[position]);
    endFlag = true;
    return -1;
}

bool RFILE::nextIs(char c)
{
    const int next = readChar();
    if (endFlag || next != c)
        return false;
    ++position;
    return true;
}

bool RFILE::endsLine(char other, int32_t alone, int32_t paired)
{
    if (lineEnd == unknownLineEnd) {
        lineEnd = nextIs(other) ? paired : alone;
        return true;
    }
    if (lineEnd == alone)
        return true;
    if (lineEnd == paired) {
        nextIs(other);
        return true;
    }
    return false; // a stray byte of the other kind of line end is dropped
}

bool RFILE::readLineBytes()
{
    line.clear();
    bool ended = false;
    while (!endFlag && !ended) {
        const int c = readChar();
        if (endFlag)
            break;
        ++position;
        if (c == '\n')
            ended = endsLine('\r', lfLineEnd, lfCrLineEnd);
        else if (c == '\r')
            ended = endsLine('\n', crLineEnd, crLfLineEnd);
        else
            line.push_back(static_cast<char>(c));
    }
    // A line counts when it has text or a line end, even when the look past its line end
    // found the end of the data.
    if (endFlag && (ended || !line.empty()))
        endFlag = false;
    return endFlag;
}

STRING RFILE::readLine()
{
    return withAllocError([this] {
        readLineBytes();
        TextBuilder text;
        text.append(line.data(), line.size());
        return text.take();
    });
}

void RFILE::seek(int64_t offset)
{
    endFlag = false;
    if (offset >= bufferStart && offset < bufferStart + count) {
        position = static_cast<int32_t>(offset - bufferStart);
        return;
    }
    // Going backwards (the scan of trailing lines), the lines before the target stay in
    // the buffer too.
    const int64_t start = offset < bufferStart ? std::max<int64_t>(0, offset - bufferSize * 3 / 4) : offset;
    if (::lseek(handle, static_cast<off_t>(start), SEEK_SET) < 0)
        throw ReadError("", errno);
    bufferStart = start;
    fill();
    position = static_cast<int32_t>(std::min<int64_t>(offset - start, count));
}

uint32_t detail::diffLineHash(const char* text, std::size_t length)
{
    const Span part = significantPart(text, length);
    uint32_t hash = 0;
    bool inSpace = false;
    for (std::size_t k = part.first; k < part.end && text[k] != '\0'; ++k) {
        if (isCSpace(text[k])) {
            if (!inSpace)
                ++hash;
            inSpace = true;
        } else {
            // Weighted by position from 1, so that the first character counts too.
            hash += static_cast<uint32_t>(static_cast<int32_t>(static_cast<signed char>(text[k]))) *
                    static_cast<uint32_t>(k + 1);
            inSpace = false;
        }
    }
    return hash;
}

uint32_t detail::diffLineFingerprint(const char* text, std::size_t length)
{
    constexpr uint32_t prime = 16777619u;
    uint32_t fingerprint = 2166136261u;
    const Span part = significantPart(text, length);
    if (part.first == part.end)
        return fingerprint; // all blank lines are equal, whatever their length
    auto add = [&fingerprint](uint8_t byte) { fingerprint = (fingerprint ^ byte) * prime; };
    for (std::size_t width = part.first; width != 0; width >>= 8)
        add(static_cast<uint8_t>(width));
    add(0xFF); // ends the width, so that it cannot run into the text
    for (std::size_t k = part.first; k < part.end; ++k)
        add(isCSpace(text[k]) ? ' ' : static_cast<uint8_t>(text[k]));
    return fingerprint;
}

// Pairs the lines of two files and writes their difference text. Pairs never cross: a
// line is paired only between the partners of the paired lines around it, so the
// difference text is a valid edit of the first file into the second.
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

    STRING run()
    {
        pairLeading();
        pairTrailing();
        pairByRarity();
        return output();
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
                                          detail::diffLineHash(text.data(), text.size()), 0,
                                          detail::diffLineFingerprint(text.data(), text.size()), offset};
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
        return mayBeEqual(x, y) && sameText(textOf(first, x), textOf(second, y));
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
        for (const uint32_t* it = from; it != index + m; ++it) {
            DiffLine& candidate = lineB(*it);
            if (!mayBeEqual(candidate, line) || static_cast<uint32_t>(candidate.line) >= high)
                return nullptr;
            if (sameOccurrences && candidate.occurrences != line.occurrences)
                return nullptr; // the whole run of this hash has the same count
            if (candidate.partner != -1)
                continue;
            if (!textRead) {
                textOf(first, line);
                textRead = true;
            }
            if (sameText(first.line, textOf(second, candidate)))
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

    STRING output()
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
                if (i < n)
                    emit(text, "  ", first, lineA(i++));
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
    // Over the first file's line numbers: the partner + 1 of the nearest pair before a
    // line, and m minus the partner of the nearest pair after it (on reversed positions).
    PrefixMax lower;
    PrefixMax upper;
};

STRING diffFiles(const STRING& file1, const STRING& file2)
{
    return withAllocError([&] {
        LineMatcher matcher(file1, file2);
        return matcher.run();
    });
}

} // namespace qor
