#pragma once
// For the library's own use: scanning bytes eight at a time in a 64-bit word, for the
// comparisons, the line readers and the character-set detection. Words are loaded with
// memcpy, so the bytes need no alignment; only bytes inside the given range are read.

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace qor::detail {

constexpr uint64_t everyByte(uint8_t b) { return 0x0101010101010101ull * b; }
constexpr uint64_t highBits = everyByte(0x80);

inline uint64_t loadWord(const char* p)
{
    uint64_t word;
    std::memcpy(&word, p, sizeof word);
    return word;
}

// Whether some byte of the word is 0. Exact: the borrow that can mark a byte wrongly
// needs a zero byte below it.
constexpr bool hasZeroByte(uint64_t word) { return ((word - everyByte(1)) & ~word & highBits) != 0; }
constexpr bool hasByte(uint64_t word, uint8_t b) { return hasZeroByte(word ^ everyByte(b)); }

// The word with the ASCII letters a-z made upper-case; only for words whose bytes are all
// below 0x80, where no addition carries into the next byte.
constexpr uint64_t upperCaseAscii(uint64_t word)
{
    const uint64_t fromA = word + everyByte(0x80 - 'a');     // high bit where byte >= 'a'
    const uint64_t beyondZ = word + everyByte(0x80 - 'z' - 1); // high bit where byte > 'z'
    return word - (((fromA & ~beyondZ) & highBits) >> 2);
}

// The first byte in [p, end) that is one of the given bytes; end when there is none.
template <class... Bytes>
const char* findFirstOf(const char* p, const char* end, Bytes... bytes)
{
    for (; end - p >= 8; p += 8) {
        const uint64_t word = loadWord(p);
        if ((hasByte(word, static_cast<uint8_t>(bytes)) || ...))
            break;
    }
    for (; p != end; ++p)
        if (((*p == bytes) || ...))
            return p;
    return end;
}

// Whether a byte of [p, p + n) is 0x80 or more.
inline bool hasHighByte(const char* p, std::size_t n)
{
    uint64_t seen = 0;
    std::size_t i = 0;
    for (; i + 32 <= n && (seen & highBits) == 0; i += 32) // stops soon after the first
        seen |= loadWord(p + i) | loadWord(p + i + 8) | loadWord(p + i + 16) | loadWord(p + i + 24);
    if ((seen & highBits) != 0)
        return true;
    for (; i + 8 <= n; i += 8)
        seen |= loadWord(p + i);
    for (; i < n; ++i)
        seen |= static_cast<uint8_t>(p[i]);
    return (seen & highBits) != 0;
}

} // namespace qor::detail
