#pragma once
// The tag-name pool of the parsers: every name and tag that is read is replaced by the
// pooled text of the same bytes and character-set tag, so that a document with many
// elements of one name holds one buffer for it.

#include <array>
#include <cstdint>
#include <cstring>
#include <deque>
#include <string_view>
#include <vector>

#include "qor/string.h"

namespace qor::xml {

// A hash of a short text's bytes: its length and its first and last eight bytes
// (overlapping in a shorter text), without a step per byte.
inline uint64_t hashShortBytes(std::string_view bytes)
{
    const std::size_t n = bytes.size();
    const char* p = bytes.data();
    uint64_t head = 0;
    uint64_t tail = 0;
    if (n >= 8) {
        std::memcpy(&head, p, 8);
        std::memcpy(&tail, p + n - 8, 8);
    } else if (n >= 4) {
        uint32_t first;
        uint32_t last;
        std::memcpy(&first, p, 4);
        std::memcpy(&last, p + n - 4, 4);
        head = first | uint64_t{last} << 32;
    } else if (n > 0) {
        head = static_cast<uint8_t>(p[0]) | uint64_t{static_cast<uint8_t>(p[n / 2])} << 8 |
               uint64_t{static_cast<uint8_t>(p[n - 1])} << 16;
    }
    const uint64_t mixed = (head * 0x9E3779B97F4A7C15u) ^ (tail * 0xC2B2AE3D27D4EB4Fu) ^ n;
    return mixed * 0x9E3779B97F4A7C15u;
}

// Whether n bytes at a and b are the same, a short run compared in words without a call.
inline bool sameShortBytes(const char* a, const char* b, std::size_t n)
{
    if (n > 16)
        return std::memcmp(a, b, n) == 0;
    if (n >= 8) {
        uint64_t x[2];
        uint64_t y[2];
        std::memcpy(&x[0], a, 8);
        std::memcpy(&y[0], b, 8);
        std::memcpy(&x[1], a + n - 8, 8);
        std::memcpy(&y[1], b + n - 8, 8);
        return ((x[0] ^ y[0]) | (x[1] ^ y[1])) == 0;
    }
    if (n >= 4) {
        uint32_t x[2];
        uint32_t y[2];
        std::memcpy(&x[0], a, 4);
        std::memcpy(&y[0], b, 4);
        std::memcpy(&x[1], a + n - 4, 4);
        std::memcpy(&y[1], b + n - 4, 4);
        return ((x[0] ^ y[0]) | (x[1] ^ y[1])) == 0;
    }
    for (std::size_t i = 0; i < n; ++i)
        if (a[i] != b[i])
            return false;
    return true;
}

class TagNamePool {
public:
    // The pooled text of the bytes (no NUL among them) with the tag, added when missing;
    // it stays where it is as long as the pool, so that readers keep references to it
    // instead of copies.
    const STRING& intern(std::string_view bytes, int32_t charSet)
    {
        if (const STRING* name = findRecent(bytes); name && name->getCharSet() == charSet)
            return *name;
        return internAgain(bytes, charSet, recent[slotOf(bytes)]);
    }
    // The pooled text of the bytes found lately, whatever its tag; null when there is none
    // at hand.
    const STRING* findRecent(std::string_view bytes) const
    {
        const Recent& seen = recent[slotOf(bytes)];
        const STRING::Buffer* b = seen.buffer;
        return b && b->length == bytes.size() && sameShortBytes(b->text(), bytes.data(), bytes.size()) ? seen.name
                                                                                                       : nullptr;
    }
    uint32_t size() const { return static_cast<uint32_t>(names.size()); }

private:
    std::deque<STRING> kept; // in the order added
    // Sorted by length, then bytes, then tag: found by bisection, added in order.
    std::vector<const STRING*> names;
    // The names found lately, by a hash of their bytes: a document repeats a few names.
    // Each with its buffer, which the pool never changes, to be compared without a step
    // through the text.
    struct Recent {
        const STRING* name = nullptr;
        const STRING::Buffer* buffer = nullptr;
    };
    std::array<Recent, 256> recent{};
    static std::size_t slotOf(std::string_view bytes) { return static_cast<std::size_t>(hashShortBytes(bytes) >> 56); }

    // intern for a name not found lately, which then takes its slot of recent.
    const STRING& internAgain(std::string_view bytes, int32_t charSet, Recent& seen);
};

} // namespace qor::xml
