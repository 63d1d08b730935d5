#pragma once
// For the library's own use: scanning bytes sixteen at a time where the processor has
// SSE2, else eight at a time in a 64-bit word, for the comparisons, the line readers and
// the character-set detection. Blocks are loaded unaligned; only bytes inside the given
// range are read.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// Where the compiler can build code for a processor feature that is asked for when the
// program runs: the comparisons then take 32-byte blocks (AVX2) where the processor has them.
#if defined(__SSE2__) && defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
#define QOR_WIDE_BLOCKS 1
#include <immintrin.h>
#endif

namespace qor::detail {

// The width in bytes of the blocks that the comparisons pass over equal bytes in: 32
// where the processor has AVX2, else 16 (8 without SSE2). Tests narrow it to take each
// way; it never goes beyond what the processor has (defined with the character sets).
unsigned compareBlockWidth();
void setCompareBlockWidth(unsigned bytes);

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

// The first byte in [p, end) that is one of the given bytes, or end; with noteHigh, high
// becomes true when a byte of 0x80 or more lies before it (and is never made false), so
// that a reader of lines learns the tag of a line in the same pass.
template <bool noteHigh, class... Bytes>
const char* scanFor(const char* p, const char* end, bool& high, Bytes... bytes)
{
#if defined(__SSE2__)
    // A block is first tested for bytes no greater than the greatest wanted one, in one
    // step; the callers look for control bytes, which text seldom holds.
    const __m128i greatest = _mm_set1_epi8(static_cast<char>(std::max({static_cast<uint8_t>(bytes)...})));
    auto low = [greatest](__m128i block) { return _mm_cmpeq_epi8(_mm_min_epu8(block, greatest), block); };
    auto wanted = [bytes...](__m128i block) {
        return static_cast<unsigned>(_mm_movemask_epi8((_mm_cmpeq_epi8(block, _mm_set1_epi8(bytes)) | ...)));
    };
    // The high bits of the blocks passed over; before the byte found, those that precede it.
    __m128i passed = _mm_setzero_si128();
    auto noteBefore = [&high](unsigned highBytes, unsigned found) {
        high = high || (highBytes & ((found & -found) - 1)) != 0;
    };
    for (; end - p >= 32; p += 32) {
        const __m128i first = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const __m128i second = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16));
        if (_mm_movemask_epi8(_mm_or_si128(low(first), low(second))) != 0) {
            const unsigned found = wanted(first) | wanted(second) << 16;
            if (found != 0) {
                if constexpr (noteHigh) {
                    high = high || _mm_movemask_epi8(passed) != 0;
                    noteBefore(static_cast<unsigned>(_mm_movemask_epi8(first)) |
                                   static_cast<unsigned>(_mm_movemask_epi8(second)) << 16,
                               found);
                }
                return p + __builtin_ctz(found);
            }
        }
        if constexpr (noteHigh)
            passed = _mm_or_si128(passed, _mm_or_si128(first, second));
    }
    for (; end - p >= 16; p += 16) {
        const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const unsigned found = wanted(block);
        if (found != 0) {
            if constexpr (noteHigh) {
                high = high || _mm_movemask_epi8(passed) != 0;
                noteBefore(static_cast<unsigned>(_mm_movemask_epi8(block)), found);
            }
            return p + __builtin_ctz(found);
        }
        if constexpr (noteHigh)
            passed = _mm_or_si128(passed, block);
    }
    if constexpr (noteHigh)
        high = high || _mm_movemask_epi8(passed) != 0;
#endif
    uint64_t passedWords = 0;
    for (; end - p >= 8; p += 8) {
        const uint64_t word = loadWord(p);
        if ((hasByte(word, static_cast<uint8_t>(bytes)) || ...))
            break;
        passedWords |= word;
    }
    bool highSeen = (passedWords & highBits) != 0;
    for (; p != end; ++p) {
        if (((*p == bytes) || ...))
            break;
        highSeen = highSeen || static_cast<uint8_t>(*p) >= 0x80;
    }
    if constexpr (noteHigh)
        high = high || highSeen;
    return p;
}

// The first byte in [p, end) that is one of the given bytes; end when there is none.
template <class... Bytes>
const char* findFirstOf(const char* p, const char* end, Bytes... bytes)
{
    bool unused = false;
    return scanFor<false>(p, end, unused, bytes...);
}

// findFirstOf, and high made true when a byte of 0x80 or more lies before the byte found.
template <class... Bytes>
const char* findFirstOfNotingHigh(const char* p, const char* end, bool& high, Bytes... bytes)
{
    return scanFor<true>(p, end, high, bytes...);
}

// Whether a byte of [p, p + n) is 0x80 or more. The last block may overlap the one
// before it, so that no byte is looked at alone.
inline bool hasHighByte(const char* p, std::size_t n)
{
#if defined(__SSE2__)
    if (n >= 16) {
        auto high = [p](std::size_t at) {
            return _mm_movemask_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + at))) != 0;
        };
        for (std::size_t i = 0; i + 16 <= n; i += 16)
            if (high(i))
                return true;
        return high(n - 16);
    }
#endif
    uint64_t seen = 0;
    if (n >= 8) {
        for (std::size_t i = 0; i + 8 <= n; i += 8) {
            seen |= loadWord(p + i);
            if ((seen & highBits) != 0)
                return true;
        }
        seen |= loadWord(p + n - 8);
    } else {
        for (std::size_t i = 0; i < n; ++i)
            seen |= static_cast<uint8_t>(p[i]);
    }
    return (seen & highBits) != 0;
}

} // namespace qor::detail
