#include "qor/diff_files.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "qor/charset.h"

namespace qor {

namespace {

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

} // namespace

bool detail::sameDiffLine(std::string_view a, std::string_view b)
{
    // Most lines compared are the same bytes, which are always equal by the rule.
    if (a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size()) == 0))
        return true;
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

namespace {

// The two hashes of one line, taken a character at a time, so that two lines can be
// hashed side by side: the fingerprint is a chain of multiplications, one per
// character, and the processor works on two chains at once.
class LineHashing {
public:
    LineHashing(const char* text, std::size_t length) : text(text)
    {
        const Span part = significantPart(text, length);
        k = part.first;
        end = part.end;
        if (k == end)
            return; // all blank lines are equal, whatever their length
        for (std::size_t width = part.first; width != 0; width >>= 8)
            add(static_cast<uint8_t>(width));
        add(0xFF); // ends the width, so that it cannot run into the text
        // The hash ends at a NUL byte; the fingerprint takes the whole part.
        const void* nul = std::memchr(text + k, 0, end - k);
        hashEnd = nul ? static_cast<std::size_t>(static_cast<const char*>(nul) - text) : end;
    }

    std::size_t left() const { return end - k; }

    // The next character, without a branch on its kind (words and blanks alternate too
    // often for a guess).
    void step()
    {
        const auto c = static_cast<uint8_t>(text[k]);
        // All masks: the C white space (blank, and tab to CR), and whether the hash
        // still takes the character.
        const uint32_t space = 0u - ((static_cast<uint8_t>(c - '\t') <= '\r' - '\t') | (c == ' '));
        const uint32_t counted = 0u - static_cast<uint32_t>(k < hashEnd);
        // A run of white space adds one; any other character, weighted by its position
        // from 1 so that the first character counts too, its value as a signed byte.
        const uint32_t weighed = static_cast<uint32_t>(static_cast<int32_t>(static_cast<int8_t>(c))) *
                                 static_cast<uint32_t>(k + 1);
        hash += ((space & ~inSpace & 1u) | (~space & weighed)) & counted;
        inSpace = space;
        add(static_cast<uint8_t>((space & ' ') | (~space & c)));
        ++k;
    }

    detail::DiffLineHashes result() const { return {hash, fingerprint}; }

private:
    void add(uint8_t byte) { fingerprint = (fingerprint ^ byte) * 16777619u; }

    const char* text;
    std::size_t k = 0;
    std::size_t end = 0;
    std::size_t hashEnd = 0;
    uint32_t hash = 0;
    uint32_t fingerprint = 2166136261u;
    uint32_t inSpace = 0; // all ones after white space
};

} // namespace

detail::DiffLineHashes detail::diffLineHashes(const char* text, std::size_t length)
{
    LineHashing line(text, length);
    while (line.left() != 0)
        line.step();
    return line.result();
}

std::pair<detail::DiffLineHashes, detail::DiffLineHashes> detail::diffLineHashesOfTwo(std::string_view first,
                                                                                    std::string_view second)
{
    LineHashing a(first.data(), first.size());
    LineHashing b(second.data(), second.size());
    for (std::size_t both = std::min(a.left(), b.left()); both != 0; --both) {
        a.step();
        b.step();
    }
    while (a.left() != 0)
        a.step();
    while (b.left() != 0)
        b.step();
    return {a.result(), b.result()};
}

uint32_t detail::diffLineHash(const char* text, std::size_t length) { return diffLineHashes(text, length).hash; }

uint32_t detail::diffLineFingerprint(const char* text, std::size_t length)
{
    return diffLineHashes(text, length).fingerprint;
}

} // namespace qor
