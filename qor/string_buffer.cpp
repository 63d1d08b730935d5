#include "qor/string_buffer.h"

#include <malloc.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

#include "qor/charset.h"
#include "qor/exceptions.h"

namespace qor {

namespace buffer {

ReallocFunction reallocBlock = &std::realloc;

namespace {

uint32_t roundUp32(uint32_t n) { return (n + 31u) & ~31u; }

// From this size on, a growing block takes more room than its capacity asks for.
constexpr std::size_t roomyBlock = 4096;

// Lengths stay below 2^31, so that every position fits an int; longer texts cannot be had.
constexpr uint32_t maxLength = 0x7FFFFFFFu - 32u;

} // namespace

uint32_t checkedLength(uint64_t n)
{
    if (n > maxLength)
        throw AllocError();
    return static_cast<uint32_t>(n);
}

namespace {

uint32_t lengthOf(const Buffer* b) { return b ? b->length : 0; }

uint32_t clip(int value, uint32_t limit)
{
    if (value < 0)
        return 0;
    return static_cast<uint32_t>(value) > limit ? limit : static_cast<uint32_t>(value);
}

void setLength(Buffer* b, uint32_t n)
{
    b->length = n;
    b->text()[n] = 0;
}

// Whether p points into the characters of b (a text appended or inserted into itself).
bool pointsInto(const Buffer* b, const char* p)
{
    return b && p >= b->text() && p <= b->text() + b->capacity;
}


// strlen, without a call for the short texts (often one character) that edits insert.
uint32_t shortTextLength(const char* text)
{
    for (uint32_t n = 0; n < 8; ++n)
        if (text[n] == 0)
            return n;
    return static_cast<uint32_t>(8 + std::strlen(text + 8));
}

bool isCPunct(char c)
{
    unsigned char u = static_cast<unsigned char>(c);
    return u > 0x20 && u < 0x7F && !((u >= '0' && u <= '9') || (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z'));
}

char foldAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 0x20) : c; }

bool equalsAsciiNoCase(const char* a, const char* b, uint32_t n)
{
    for (uint32_t i = 0; i < n; ++i)
        if (foldAscii(a[i]) != foldAscii(b[i]))
            return false;
    return true;
}

bool equalsUpperTable(const char* a, const char* b, uint32_t n)
{
    for (uint32_t i = 0; i < n; ++i)
        if (toUpperAnsi(a[i]) != toUpperAnsi(b[i]))
            return false;
    return true;
}

// Makes room for count characters at pos; the caller fills them.
Buffer* openGap(Buffer* b, uint32_t pos, uint32_t count)
{
    uint32_t oldLength = lengthOf(b);
    b = resize(b, checkedLength(uint64_t{oldLength} + count), false);
    std::memmove(b->text() + pos + count, b->text() + pos, oldLength - pos);
    setLength(b, oldLength + count);
    return b;
}

} // namespace

void free(Buffer* b) { std::free(b); }

const char* outsideOf(const Buffer* b, const char* text, std::size_t n, std::string& held)
{
    if (!pointsInto(b, text))
        return text;
    held = withAllocError([&] { return std::string(text, n); });
    return held.c_str();
}

namespace {

// resize, where keepRoom lets a small block that shrinks keep all its room.
Buffer* resizeBlock(Buffer* b, uint32_t n, bool exact, bool keepRoom)
{
    if (b && n < b->length)
        setLength(b, n);
    checkedLength(n);
    if (!exact)
        n = roundUp32(n);
    if (b && (n == b->capacity || n < b->minSize))
        return b;
    const std::size_t needed = sizeof(Buffer) + std::size_t{n} + 1;
    std::size_t request = needed;
    if (b) {
        // The capacity follows the rule, but the block need not: a long text's block doubles
        // when it grows, so that appending to it does not move it every 32 characters, and a
        // block that shrinks to no less than half keeps its room.
        const std::size_t room = malloc_usable_size(b);
        const bool keeps = room <= 2 * needed || (keepRoom && room < roomyBlock);
        if (n > b->capacity ? room >= needed : keeps) {
            b->capacity = n;
            b->text()[b->length] = 0;
            return b;
        }
        if (n > b->capacity && needed >= roomyBlock)
            request = std::max(needed, room * 2);
    }
    auto* grown = static_cast<Buffer*>(reallocBlock(b, request));
    if (!grown)
        throw AllocError();
    if (!b) {
        grown->usage = 0;
        grown->minSize = 0;
        grown->charSet = 0;
        grown->length = 0;
    }
    grown->capacity = n;
    grown->text()[grown->length] = 0;
    return grown;
}

} // namespace

Buffer* resize(Buffer* b, uint32_t n, bool exact) { return resizeBlock(b, n, exact, false); }

// A line reader's buffer takes lines of every length in turn: giving room back for a
// short line only to ask for it again at the next long one costs more than the room.
Buffer* resizeKeepingRoom(Buffer* b, uint32_t n) { return resizeBlock(b, n, false, true); }

Buffer* createEmpty() { return resize(nullptr, 32, true); }

Buffer* setMinSize(Buffer* b, uint32_t n)
{
    if (b)
        b->minSize = 0;
    b = resize(b, n, true);
    b->minSize = n;
    return b;
}

Buffer* appendBytes(Buffer* b, const char* bytes, uint32_t count)
{
    if (count == 0)
        return b;
    std::string held;
    bytes = outsideOf(b, bytes, count, held);
    uint32_t oldLength = lengthOf(b);
    b = resize(b, checkedLength(uint64_t{oldLength} + count), false);
    std::memcpy(b->text() + oldLength, bytes, count);
    setLength(b, oldLength + count);
    return b;
}

Buffer* appendText(Buffer* b, const char* text)
{
    if (!text)
        return b;
    uint32_t n = static_cast<uint32_t>(std::strlen(text));
    if (n == 0)
        return b ? b : resize(nullptr, 0, false);
    return appendBytes(b, text, n);
}

Buffer* appendChar(Buffer* b, char c, int count)
{
    if (c == 0 || count <= 0) {
        if (b)
            b->text()[b->length] = 0;
        return b;
    }
    uint32_t oldLength = lengthOf(b);
    b = resize(b, checkedLength(uint64_t{oldLength} + static_cast<uint32_t>(count)), false);
    std::memset(b->text() + oldLength, static_cast<unsigned char>(c), static_cast<std::size_t>(count));
    setLength(b, oldLength + static_cast<uint32_t>(count));
    return b;
}

Buffer* appendBuffer(Buffer* b, const Buffer* other)
{
    if (!other)
        return b;
    // By length: a text may hold NUL characters of its own.
    return appendBytes(b, other->text(), other->length);
}

Buffer* insertText(Buffer* b, int pos, const char* text)
{
    if (!text || !*text)
        return b;
    uint32_t at = clip(pos, lengthOf(b));
    uint32_t n = static_cast<uint32_t>(std::strlen(text));
    std::string held;
    text = outsideOf(b, text, n, held);
    b = openGap(b, at, n);
    std::memcpy(b->text() + at, text, n);
    return b;
}

Buffer* insertChar(Buffer* b, int pos, char c, int count)
{
    if (c == 0 || count <= 0) {
        if (b)
            b->text()[b->length] = 0;
        return b;
    }
    uint32_t at = clip(pos, lengthOf(b));
    b = openGap(b, at, static_cast<uint32_t>(count));
    std::memset(b->text() + at, static_cast<unsigned char>(c), static_cast<std::size_t>(count));
    return b;
}

Buffer* removeRange(Buffer* b, int pos, int count)
{
    if (!b)
        return b;
    uint32_t at = clip(pos, b->length);
    uint32_t n = clip(count, b->length - at);
    std::memmove(b->text() + at, b->text() + at + n, b->length - at - n);
    setLength(b, b->length - n);
    return resize(b, b->length, false);
}

namespace {
// replaceRange with the range clipped and a text that lies outside b.
Buffer* replaceOutside(Buffer* b, uint32_t at, uint32_t n, const char* text, uint32_t m)
{
    const uint32_t length = lengthOf(b);
    if (b && m <= n) {
        if (m == 1)
            b->text()[at] = *text; // the common edit, without a call
        else
            std::memcpy(b->text() + at, text, m);
        if (m < n)
            std::memmove(b->text() + at + m, b->text() + at + n, length - at - n);
        setLength(b, length - n + m);
        return b;
    }
    // Longer: a new buffer from the part before, the text and the part after.
    Buffer* fresh = resize(nullptr, checkedLength(uint64_t{length} - n + m), false);
    char* out = fresh->text();
    if (b) {
        std::memcpy(out, b->text(), at);
        std::memcpy(out + at + m, b->text() + at + n, length - at - n);
    }
    std::memcpy(out + at, text, m);
    setLength(fresh, length - n + m);
    return fresh;
}
} // namespace

Buffer* replaceRange(Buffer* b, int pos, int len, const char* text)
{
    if (!text)
        text = "";
    const uint32_t length = lengthOf(b);
    const uint32_t at = clip(pos, length);
    const uint32_t n = clip(len, length - at);
    const uint32_t m = shortTextLength(text);
    if (!pointsInto(b, text))
        return replaceOutside(b, at, n, text, m);
    std::string held;
    return replaceOutside(b, at, n, outsideOf(b, text, m, held), m);
}

Buffer* assignText(Buffer* b, const char* text)
{
    if (!text)
        return b;
    uint32_t n = static_cast<uint32_t>(std::strlen(text));
    std::string held;
    text = outsideOf(b, text, n, held);
    b = resize(b, n, false);
    std::memcpy(b->text(), text, n);
    setLength(b, n);
    return b;
}

Buffer* assignBuffer(Buffer* b, const Buffer* source)
{
    if (!source) {
        if (b)
            setLength(b, 0);
        return b;
    }
    if (b == source)
        return b;
    b = resize(b, source->length, false);
    std::memcpy(b->text(), source->text(), source->length);
    setLength(b, source->length);
    b->charSet = source->charSet;
    return b;
}

Buffer* stripBlanks(Buffer* b)
{
    if (!b)
        return b;
    char* t = b->text();
    uint32_t begin = 0, end = b->length;
    while (begin < end && isCSpace(t[begin]))
        ++begin;
    while (end > begin && isCSpace(t[end - 1]))
        --end;
    std::memmove(t, t + begin, end - begin);
    setLength(b, end - begin);
    return b;
}

Buffer* stripLeadingChar(Buffer* b, char c)
{
    if (!b)
        return b;
    uint32_t begin = 0;
    while (begin < b->length && b->text()[begin] == c)
        ++begin;
    std::memmove(b->text(), b->text() + begin, b->length - begin);
    setLength(b, b->length - begin);
    return b;
}

Buffer* stripTrailingChar(Buffer* b, char c)
{
    if (!b)
        return b;
    uint32_t end = b->length;
    while (end > 0 && b->text()[end - 1] == c)
        --end;
    setLength(b, end);
    return b;
}

Buffer* upperCase(Buffer* b)
{
    for (uint32_t i = 0; b && i < b->length; ++i)
        b->text()[i] = static_cast<char>(toUpperAnsi(b->text()[i]));
    return b;
}

Buffer* lowerCase(Buffer* b)
{
    for (uint32_t i = 0; b && i < b->length; ++i)
        b->text()[i] = static_cast<char>(toLowerAnsi(b->text()[i]));
    return b;
}

Buffer* replaceChar(Buffer* b, char from, char to)
{
    for (uint32_t i = 0; b && i < b->length; ++i)
        if (b->text()[i] == from)
            b->text()[i] = to;
    return b;
}

Buffer* cutLeft(Buffer* b, int n)
{
    if (!b)
        return b;
    uint32_t cut = clip(n, b->length);
    std::memmove(b->text(), b->text() + cut, b->length - cut);
    setLength(b, b->length - cut);
    return b;
}

namespace {
// A match at pos counts as a whole word when it starts the text or follows a white-space
// or punctuation character, and ends the text or is followed by one (the C runtime's classes).
bool isWholeWord(const Buffer* b, long pos, long m)
{
    auto isBoundary = [](char c) { return isCSpace(c) || isCPunct(c); };
    const char* t = b->text();
    return (pos == 0 || isBoundary(t[pos - 1])) &&
           (pos + m >= static_cast<long>(b->length) || isBoundary(t[pos + m]));
}

// The first match at or after pos and at most at last, exact. Candidates come from memchr
// of the pattern's first byte, each checked with memcmp, as std::string::find does; once
// those checks have cost more than twice the text passed over, memmem (linear in every
// case) looks for the rest.
long findForward(const Buffer* b, long pos, long last, const char* pattern, long m, bool wholeWord)
{
    const char* t = b->text();
    const long from = pos;
    long compared = 0;
    while (pos >= 0 && pos <= last) {
        const char* hit;
        if (m > 0 && compared <= 2 * (pos - from) + 1024) {
            hit = static_cast<const char*>(std::memchr(t + pos, static_cast<unsigned char>(pattern[0]),
                                                       static_cast<std::size_t>(last - pos + 1)));
            if (hit) {
                compared += m;
                if (std::memcmp(hit + 1, pattern + 1, static_cast<std::size_t>(m - 1)) != 0) {
                    pos = hit - t + 1;
                    continue;
                }
            }
        } else {
            hit = static_cast<const char*>(memmem(t + pos, static_cast<std::size_t>(b->length - pos), pattern,
                                                  static_cast<std::size_t>(m)));
        }
        if (!hit)
            return -1;
        pos = hit - t;
        if (!wholeWord || isWholeWord(b, pos, m))
            return pos;
        ++pos;
    }
    return -1;
}
} // namespace

int searchText(const Buffer* b, const char* pattern, int start, bool wholeWord, bool caseSensitive,
               bool forward)
{
    if (!b || !pattern)
        return -1;
    long m = static_cast<long>(std::strlen(pattern));
    long last = static_cast<long>(b->length) - m;
    if (caseSensitive && forward)
        return static_cast<int>(findForward(b, start, last, pattern, m, wholeWord));
    const char* t = b->text();
    // Candidates one by one; only where the first character fits are the rest compared.
    const char first = caseSensitive ? pattern[0] : foldAscii(pattern[0]);
    long step = forward ? 1 : -1;
    for (long pos = forward ? start : long{start} - 1; pos >= 0 && pos <= last; pos += step) {
        if (m > 0 && (caseSensitive ? t[pos] : foldAscii(t[pos])) != first)
            continue;
        bool equal = caseSensitive ? std::memcmp(t + pos, pattern, static_cast<std::size_t>(m)) == 0
                                   : equalsAsciiNoCase(t + pos, pattern, static_cast<uint32_t>(m));
        if (equal && (!wholeWord || isWholeWord(b, pos, m)))
            return static_cast<int>(pos);
    }
    return -1;
}

int searchChar(const Buffer* b, char c, int start)
{
    if (!b || b->length == 0 || start < 0 || static_cast<uint32_t>(start) > b->length)
        return -1;
    const void* hit = std::memchr(b->text() + start, static_cast<unsigned char>(c), b->length - start);
    return hit ? static_cast<int>(static_cast<const char*>(hit) - b->text()) : -1;
}

int searchCharBackwards(const Buffer* b, char c)
{
    if (!b)
        return -1;
    for (uint32_t i = b->length; i > 0; --i)
        if (b->text()[i - 1] == c)
            return static_cast<int>(i - 1);
    return -1;
}

Buffer* subString(const Buffer* b, int pos, int len)
{
    if (!b || pos < 0 || static_cast<uint32_t>(pos) > b->length)
        return nullptr;
    uint32_t n = clip(len, b->length - static_cast<uint32_t>(pos));
    Buffer* part = resize(nullptr, n, false);
    std::memcpy(part->text(), b->text() + pos, n);
    setLength(part, n);
    return part;
}

Buffer* leftString(const Buffer* b, int n) { return subString(b, 0, static_cast<int>(clip(n, lengthOf(b)))); }

Buffer* rightString(const Buffer* b, int n)
{
    uint32_t count = clip(n, lengthOf(b));
    return subString(b, static_cast<int>(lengthOf(b) - count), static_cast<int>(count));
}

namespace {
bool hasAffix(const Buffer* b, const char* text, bool atEnd, bool ignoreCase)
{
    if (!text || !*text)
        return true;
    if (!b)
        return false;
    uint32_t n = static_cast<uint32_t>(std::strlen(text));
    if (n > b->length)
        return false;
    const char* t = b->text() + (atEnd ? b->length - n : 0);
    return ignoreCase ? equalsUpperTable(t, text, n) : std::memcmp(t, text, n) == 0;
}
} // namespace

bool beginsWith(const Buffer* b, const char* text) { return hasAffix(b, text, false, false); }
bool endsWith(const Buffer* b, const char* text) { return hasAffix(b, text, true, false); }
bool beginsWithI(const Buffer* b, const char* text) { return hasAffix(b, text, false, true); }
bool endsWithI(const Buffer* b, const char* text) { return hasAffix(b, text, true, true); }

bool match(const Buffer* b, const char* pattern)
{
    if (!b || !pattern || !*pattern)
        return false;
    return matchWildcard(b->text(), pattern);
}

int detectLineEnding(const Buffer* b)
{
    for (uint32_t i = 0; b && i < b->length; ++i) {
        char c = b->text()[i];
        if (c == '\r')
            return b->text()[i + 1] == '\n' ? 2 : 0;
        if (c == '\n')
            return b->text()[i + 1] == '\r' ? 3 : 1;
    }
    return 2;
}

int countLineEndings(const Buffer* b)
{
    if (!b)
        return 0;
    char marker = detectLineEnding(b) == 0 ? '\r' : '\n';
    int count = 0;
    for (uint32_t i = 0; i < b->length; ++i)
        count += b->text()[i] == marker;
    return count;
}

Buffer* convertLineEndings(Buffer* b, int kind)
{
    static const char* const sequences[4] = {"\r", "\n", "\r\n", "\n\r"};
    if (!b || kind < 0 || kind > 3)
        return b;
    int current = detectLineEnding(b);
    if (current == kind)
        return b;
    char marker = current == 1 || current == 3 ? '\n' : '\r';
    char partner = marker == '\n' ? '\r' : '\n';
    bool pairs = current >= 2;
    const char* target = sequences[kind];
    uint32_t targetLength = kind >= 2 ? 2 : 1;

    // Each marker (with its partner, in a two-character convention) becomes the target
    // sequence; any other CR or LF is dropped. A lone marker in a two-character text is
    // a line end of its own, so that the character after it is kept.
    const std::string out = withAllocError([&] {
        std::string converted;
        converted.reserve(b->length + (targetLength > 1 ? b->length / 2 : 0));
        const char* t = b->text();
        for (uint32_t i = 0; i < b->length; ++i) {
            char c = t[i];
            if (c == marker) {
                converted.append(target, targetLength);
                if (pairs && i + 1 < b->length && t[i + 1] == partner)
                    ++i;
            } else if (c != '\r' && c != '\n') {
                converted.push_back(c);
            }
        }
        return converted;
    });
    bool longerConvention = targetLength > (pairs ? 2u : 1u);
    if (!longerConvention && out.size() <= b->length) {
        std::memcpy(b->text(), out.data(), out.size());
        setLength(b, static_cast<uint32_t>(out.size()));
        return b;
    }
    uint64_t capacity = uint64_t(countLineEndings(b)) + b->length;
    if (out.size() > capacity)
        capacity = out.size();
    Buffer* fresh = resize(nullptr, checkedLength(capacity), false);
    std::memcpy(fresh->text(), out.data(), out.size());
    setLength(fresh, static_cast<uint32_t>(out.size()));
    if (!longerConvention)
        fresh->charSet = b->charSet; // grown only by lone line ends: the same kind of text
    free(b);
    return fresh;
}

Buffer* padOrCut(Buffer* b, int n, bool leftAligned)
{
    uint32_t want = n < 0 ? 0 : static_cast<uint32_t>(n);
    uint32_t length = lengthOf(b);
    if (length < want)
        return leftAligned ? appendChar(b, ' ', static_cast<int>(want - length))
                           : insertChar(b, 0, ' ', static_cast<int>(want - length));
    if (length == want)
        return b;
    uint32_t dots = want < 3 ? want : 3;
    if (leftAligned) {
        b = resize(b, want, false);
        std::memset(b->text() + want - dots, '.', dots);
    } else {
        b = removeRange(b, 0, static_cast<int>(length - want));
        std::memset(b->text(), '.', dots);
    }
    return b;
}

} // namespace buffer

} // namespace qor
