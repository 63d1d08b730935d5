#include "qor/diff_files.h"

#include <algorithm>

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

bool detail::sameDiffLine(const std::string& a, const std::string& b)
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

detail::DiffLineHashes detail::diffLineHashes(const char* text, std::size_t length)
{
    constexpr uint32_t prime = 16777619u;
    uint32_t hash = 0;
    uint32_t fingerprint = 2166136261u;
    const Span part = significantPart(text, length);
    if (part.first == part.end)
        return {hash, fingerprint}; // all blank lines are equal, whatever their length
    auto add = [&fingerprint](uint8_t byte) { fingerprint = (fingerprint ^ byte) * prime; };
    for (std::size_t width = part.first; width != 0; width >>= 8)
        add(static_cast<uint8_t>(width));
    add(0xFF); // ends the width, so that it cannot run into the text
    // The hash ends at a NUL byte; the fingerprint takes the whole part.
    std::size_t hashEnd = part.end;
    bool inSpace = false;
    for (std::size_t k = part.first; k < part.end; ++k) {
        const char c = text[k];
        if (isCSpace(c)) {
            if (!inSpace && k < hashEnd)
                ++hash;
            inSpace = true;
            add(' ');
            continue;
        }
        if (c == '\0')
            hashEnd = std::min(hashEnd, k);
        if (k < hashEnd) {
            // Weighted by position from 1, so that the first character counts too.
            hash += static_cast<uint32_t>(static_cast<int32_t>(static_cast<signed char>(c))) *
                    static_cast<uint32_t>(k + 1);
        }
        inSpace = false;
        add(static_cast<uint8_t>(c));
    }
    return {hash, fingerprint};
}

uint32_t detail::diffLineHash(const char* text, std::size_t length) { return diffLineHashes(text, length).hash; }

uint32_t detail::diffLineFingerprint(const char* text, std::size_t length)
{
    return diffLineHashes(text, length).fingerprint;
}

} // namespace qor
