#include "qor/charset.h"

#include <iconv.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <atomic>
#include <cstring>
#include <initializer_list>

#include "qor/detail/byte_scan.h"

namespace qor {

namespace {

// UTF-16 units of the bytes 0x80-0x9F; 0xA0-0xFF are the same as their units. The
// five bytes Windows-1252 leaves open stand for the units of the same value.
constexpr uint16_t ansiHighUnits[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

struct ByteRange {
    uint8_t first;
    uint8_t last;
};

struct Tables {
    uint8_t upper[256] = {};
    uint8_t lower[256] = {};
    uint8_t sort[256] = {};
    uint8_t sortI[256] = {};
    uint8_t classes[256] = {};
};

constexpr void markClass(Tables& t, uint8_t bit, std::initializer_list<ByteRange> ranges)
{
    for (ByteRange r : ranges)
        for (int c = r.first; c <= r.last; ++c)
            t.classes[c] |= bit;
}

constexpr Tables buildTables()
{
    Tables t;
    markClass(t, classDigit, {{0x30, 0x39}});
    markClass(t, classUpper, {{0x41, 0x5A}, {0x8A, 0x8A}, {0x8C, 0x8C}, {0x8E, 0x8E}, {0x9F, 0x9F},
                              {0xC0, 0xD6}, {0xD8, 0xDE}});
    markClass(t, classLower, {{0x61, 0x7A}, {0x83, 0x83}, {0x9A, 0x9A}, {0x9C, 0x9C}, {0x9E, 0x9E},
                              {0xDF, 0xF6}, {0xF8, 0xFF}});
    markClass(t, classPunctuation,
              {{0x21, 0x22}, {0x27, 0x29}, {0x2C, 0x2C}, {0x2E, 0x2F}, {0x3A, 0x3C}, {0x3E, 0x3F},
               {0x5B, 0x5D}, {0x7B, 0x7B}, {0x7D, 0x7D}, {0x82, 0x82}, {0x84, 0x85}, {0x8B, 0x8B},
               {0x91, 0x97}, {0x9B, 0x9B}, {0xA1, 0xA1}, {0xAB, 0xAB}, {0xAD, 0xAD}, {0xB4, 0xB4},
               {0xBB, 0xBB}, {0xBF, 0xBF}});
    markClass(t, classSymbol,
              {{0x23, 0x26}, {0x2A, 0x2B}, {0x2D, 0x2D}, {0x3D, 0x3D}, {0x40, 0x40}, {0x5E, 0x60},
               {0x7C, 0x7C}, {0x7E, 0x7E}, {0x80, 0x80}, {0x86, 0x89}, {0x98, 0x99}, {0xA2, 0xAA},
               {0xAC, 0xAC}, {0xAE, 0xB3}, {0xB5, 0xBA}, {0xBC, 0xBE}, {0xD7, 0xD7}, {0xF7, 0xF7}});
    markClass(t, classWhiteSpace, {{0x09, 0x0D}, {0x20, 0x20}, {0xA0, 0xA0}});
    markClass(t, classControl, {{0x00, 0x08}, {0x0E, 0x1F}, {0x7F, 0x7F}, {0x81, 0x81}, {0x8D, 0x8D},
                                {0x8F, 0x90}, {0x9D, 0x9D}});

    // Case pairs: ASCII, the four pairs among 0x80-0x9F, and 0xC0-0xDE / 0xE0-0xFE.
    for (int c = 0; c < 256; ++c)
        t.upper[c] = t.lower[c] = static_cast<uint8_t>(c);
    auto pair = [&t](int up, int low) {
        t.upper[low] = static_cast<uint8_t>(up);
        t.lower[up] = static_cast<uint8_t>(low);
    };
    for (int c = 'A'; c <= 'Z'; ++c)
        pair(c, c + 0x20);
    pair(0x8A, 0x9A);
    pair(0x8C, 0x9C);
    pair(0x8E, 0x9E);
    pair(0x9F, 0xFF);
    for (int c = 0xC0; c <= 0xDE; ++c)
        if (c != 0xD7)
            pair(c, c + 0x20);

    // Sort weights: NUL, digits, upper-case letters, lower-case letters, punctuation,
    // then symbols, white space and control characters in byte order.
    constexpr uint8_t letterAndPunctuationOrder[] = {
        // upper-case letters, each base letter followed by its accented forms
        0x41, 0xC0, 0xC1, 0xC2, 0xC3, 0xC4, 0xC5, 0xC6, 0x42, 0x43, 0xC7, 0x44, 0xD0, 0x45, 0xC8,
        0xC9, 0xCA, 0xCB, 0x46, 0x47, 0x48, 0x49, 0xCC, 0xCD, 0xCE, 0xCF, 0x4A, 0x4B, 0x4C, 0x4D,
        0x4E, 0xD1, 0x4F, 0x8C, 0xD2, 0xD3, 0xD4, 0xD5, 0xD6, 0xD8, 0x50, 0x51, 0x52, 0x53, 0x8A,
        0x54, 0xDE, 0x55, 0xD9, 0xDA, 0xDB, 0xDC, 0x56, 0x57, 0x58, 0x59, 0x9F, 0xDD, 0x5A, 0x8E,
        // lower-case letters
        0x61, 0xE0, 0xE1, 0xE2, 0xE3, 0xE4, 0xE5, 0xE6, 0x62, 0x63, 0xE7, 0x64, 0x65, 0xE8, 0xE9,
        0xEA, 0xEB, 0x66, 0x83, 0x67, 0x68, 0x69, 0xEC, 0xED, 0xEE, 0xEF, 0x6A, 0x6B, 0x6C, 0x6D,
        0x6E, 0xF1, 0x6F, 0x9C, 0xF0, 0xF2, 0xF3, 0xF4, 0xF5, 0xF6, 0xF8, 0x70, 0x71, 0x72, 0x73,
        0x9A, 0xDF, 0x74, 0xFE, 0x75, 0xF9, 0xFA, 0xFB, 0xFC, 0x76, 0x77, 0x78, 0x79, 0xFD, 0xFF,
        0x7A, 0x9E,
        // punctuation
        0x21, 0x22, 0x27, 0x28, 0x29, 0x2C, 0x2E, 0x2F, 0x3A, 0x3B, 0x3C, 0x3E, 0x3F, 0x5B, 0x5D,
        0x5C, 0x7B, 0x7D, 0x82, 0x84, 0x85, 0x8B, 0x91, 0x92, 0x93, 0x94, 0x95, 0x96, 0x97, 0x9B,
        0xA1, 0xAB, 0xB4, 0xBB, 0xBF, 0xAD,
    };
    int weight = 0;
    t.sort[0] = static_cast<uint8_t>(weight++);
    for (int c = '0'; c <= '9'; ++c)
        t.sort[c] = static_cast<uint8_t>(weight++);
    for (uint8_t c : letterAndPunctuationOrder)
        t.sort[c] = static_cast<uint8_t>(weight++);
    for (uint8_t bit : {classSymbol, classWhiteSpace, classControl})
        for (int c = 1; c < 256; ++c)
            if (t.classes[c] & bit)
                t.sort[c] = static_cast<uint8_t>(weight++);

    for (int c = 0; c < 256; ++c)
        t.sortI[c] = t.sort[t.upper[c]];
    return t;
}

constexpr Tables tables = buildTables();

} // namespace

namespace charTables {
const uint8_t (&upperCase)[256] = tables.upper;
const uint8_t (&lowerCase)[256] = tables.lower;
const uint8_t (&sortOrder)[256] = tables.sort;
const uint8_t (&sortOrderI)[256] = tables.sortI;
const uint8_t (&classes)[256] = tables.classes;
} // namespace charTables

uint16_t ansiToUnicode(uint8_t byte)
{
    if (byte >= 0x80 && byte < 0xA0)
        return ansiHighUnits[byte - 0x80];
    return byte;
}

uint8_t unicodeToAnsi(uint16_t unit)
{
    if (unit < 0x80 || (unit >= 0xA0 && unit <= 0xFF))
        return static_cast<uint8_t>(unit);
    for (int i = 0; i < 32; ++i)
        if (ansiHighUnits[i] == unit)
            return static_cast<uint8_t>(0x80 + i);
    return 0;
}

int encodeUTF8(uint32_t character, char* out)
{
    constexpr uint32_t continuation = 0x80;
    constexpr uint32_t payload = 0x3F; // the six bits each continuation byte carries
    if (character < 0x80) {
        out[0] = static_cast<char>(character);
        return 1;
    }
    if (character < 0x800) {
        out[0] = static_cast<char>(0xC0 | (character >> 6));
        out[1] = static_cast<char>(continuation | (character & payload));
        return 2;
    }
    if (character < 0x10000) {
        out[0] = static_cast<char>(0xE0 | (character >> 12));
        out[1] = static_cast<char>(continuation | ((character >> 6) & payload));
        out[2] = static_cast<char>(continuation | (character & payload));
        return 3;
    }
    out[0] = static_cast<char>(0xF0 | (character >> 18));
    out[1] = static_cast<char>(continuation | ((character >> 12) & payload));
    out[2] = static_cast<char>(continuation | ((character >> 6) & payload));
    out[3] = static_cast<char>(continuation | (character & payload));
    return 4;
}

void appendUTF8(std::string& text, uint32_t character)
{
    char bytes[4];
    text.append(bytes, static_cast<std::size_t>(encodeUTF8(character, bytes)));
}

int32_t encodeUTF8Char(uint16_t unit)
{
    char bytes[4];
    const int count = encodeUTF8(unit, bytes);
    int32_t packed = 0;
    for (int i = 0; i < count; ++i)
        packed = packed << 8 | static_cast<uint8_t>(bytes[i]);
    return packed;
}

// A Windows-1252 byte stands for a code point below U+10000: three bytes at most.
int encodeAnsiAsUTF8(uint8_t byte, char out[3])
{
    char bytes[4];
    const int count = encodeUTF8(ansiToUnicode(byte), bytes);
    for (int i = 0; i < count; ++i)
        out[i] = bytes[i];
    return count;
}

namespace {
#if defined(__SSE2__)
// Sixteen ASCII bytes with a-z made upper-case, and sixteen bytes of any kind through the
// upper-case table: a-z and 0xE0-0xFE (but 0xF7) down by 0x20,
// 0x9A, 0x9C, 0x9E down by 0x10, 0xFF to 0x9F; every other byte stays. Compared as
// signed bytes, 0x80-0xFF are -128 to -1.
__m128i upperCaseAscii16(__m128i v)
{
    // v - 'a' below 26, as a signed test after moving the range to the bottom.
    const __m128i isLower = _mm_cmplt_epi8(_mm_add_epi8(v, _mm_set1_epi8(static_cast<char>(0x80 - 'a'))),
                                           _mm_set1_epi8(static_cast<char>(0x80 + 26)));
    return _mm_sub_epi8(v, _mm_and_si128(isLower, _mm_set1_epi8(0x20)));
}

__m128i upperCase16(__m128i v)
{
    auto is = [v](int c) { return _mm_cmpeq_epi8(v, _mm_set1_epi8(static_cast<char>(c))); };
    const __m128i asciiLower =
        _mm_and_si128(_mm_cmpgt_epi8(v, _mm_set1_epi8('a' - 1)), _mm_cmplt_epi8(v, _mm_set1_epi8('z' + 1)));
    const __m128i highLower = _mm_andnot_si128(
        is(0xF7), _mm_and_si128(_mm_cmpgt_epi8(v, _mm_set1_epi8(static_cast<char>(0xDF))), _mm_cmplt_epi8(v, _mm_set1_epi8(-1))));
    const __m128i by20 = _mm_and_si128(_mm_or_si128(asciiLower, highLower), _mm_set1_epi8(0x20));
    const __m128i by10 = _mm_and_si128(_mm_or_si128(is(0x9A), _mm_or_si128(is(0x9C), is(0x9E))), _mm_set1_epi8(0x10));
    const __m128i by60 = _mm_and_si128(is(0xFF), _mm_set1_epi8(0x60));
    return _mm_sub_epi8(v, _mm_or_si128(by20, _mm_or_si128(by10, by60)));
}
#endif

#if defined(QOR_WIDE_BLOCKS)
// The same 32 bytes at a time, where the processor has AVX2.
__attribute__((target("avx2"))) __m256i load32(const char* p)
{
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}

__attribute__((target("avx2"))) __m256i upperCaseAscii32(__m256i v)
{
    const __m256i isLower = _mm256_cmpgt_epi8(_mm256_set1_epi8(static_cast<char>(0x80 + 26)),
                                              _mm256_add_epi8(v, _mm256_set1_epi8(static_cast<char>(0x80 - 'a'))));
    return _mm256_sub_epi8(v, _mm256_and_si256(isLower, _mm256_set1_epi8(0x20)));
}

// Whether the four blocks of 32 bytes from a hold no NUL and are all marked the same.
__attribute__((target("avx2"))) bool sameWithoutNul(const char* a, __m256i same0, __m256i same1, __m256i same2,
                                                    __m256i same3)
{
    const __m256i least = _mm256_min_epu8(_mm256_min_epu8(load32(a), load32(a + 32)),
                                          _mm256_min_epu8(load32(a + 64), load32(a + 96)));
    const __m256i same = _mm256_and_si256(_mm256_and_si256(same0, same1), _mm256_and_si256(same2, same3));
    return _mm256_movemask_epi8(_mm256_andnot_si256(_mm256_cmpeq_epi8(least, _mm256_setzero_si256()), same)) == -1;
}

__attribute__((target("avx2"))) __m256i sameBytes32(const char* a, const char* b)
{
    return _mm256_cmpeq_epi8(load32(a), load32(b));
}

__attribute__((target("avx2"))) __m256i sameFolded32(const char* a, const char* b)
{
    return _mm256_cmpeq_epi8(upperCaseAscii32(load32(a)), upperCaseAscii32(load32(b)));
}

// Equal blocks of 128 bytes, then (with foldCase) blocks equal but for the case of
// ASCII letters; returns where the first block that is neither begins.
__attribute__((target("avx2"))) uint32_t skipWideBlocks(const char* a, const char* b, uint32_t i, uint32_t n,
                                                        bool foldCase)
{
    for (; i + 128 <= n; i += 128)
        if (!sameWithoutNul(a + i, sameBytes32(a + i, b + i), sameBytes32(a + i + 32, b + i + 32),
                            sameBytes32(a + i + 64, b + i + 64), sameBytes32(a + i + 96, b + i + 96)))
            break;
    for (; foldCase && i + 128 <= n; i += 128)
        if (!sameWithoutNul(a + i, sameFolded32(a + i, b + i), sameFolded32(a + i + 32, b + i + 32),
                            sameFolded32(a + i + 64, b + i + 64), sameFolded32(a + i + 96, b + i + 96)))
            break;
    return i;
}
#endif

// The widest blocks the processor takes.
unsigned widestBlocks()
{
#if defined(QOR_WIDE_BLOCKS)
    static const unsigned widest = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx2") ? 32u : 16u;
    }();
    return widest;
#elif defined(__SSE2__)
    return 16;
#else
    return 8;
#endif
}

std::atomic<unsigned> chosenBlocks{0}; // 0: the widest

// From position i on, passes over the blocks of bytes (below position n) that weigh the
// same and hold no NUL: equal bytes, and with foldCase bytes that are equal once
// upper-cased (the case-insensitive weights are the weights of the upper-case forms).
// Returns where a block that may decide begins.
uint32_t skipEqualBlocks(const char* a, const char* b, uint32_t i, uint32_t n, bool foldCase)
{
    using namespace detail;
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    auto load = [](const char* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); };
    bool equalSoFar = true; // whether the last block held equal bytes; case-folded ones seldom come alone
#if defined(QOR_WIDE_BLOCKS)
    const bool wide = n - i >= 128 && detail::compareBlockWidth() == 32;
#endif
    for (;;) {
#if defined(QOR_WIDE_BLOCKS)
        if (wide)
            i = skipWideBlocks(a, b, i, n, foldCase);
#endif
        // Equal bytes 64 at a time, the common case.
        for (; equalSoFar && i + 64 <= n; i += 64) {
            const __m128i x0 = load(a + i), x1 = load(a + i + 16), x2 = load(a + i + 32), x3 = load(a + i + 48);
            const __m128i same = _mm_and_si128(
                _mm_and_si128(_mm_cmpeq_epi8(x0, load(b + i)), _mm_cmpeq_epi8(x1, load(b + i + 16))),
                _mm_and_si128(_mm_cmpeq_epi8(x2, load(b + i + 32)), _mm_cmpeq_epi8(x3, load(b + i + 48))));
            const __m128i least = _mm_min_epu8(_mm_min_epu8(x0, x1), _mm_min_epu8(x2, x3)); // 0 where a NUL is
            if (_mm_movemask_epi8(_mm_andnot_si128(_mm_cmpeq_epi8(least, zero), same)) != 0xFFFF)
                break;
        }
        // Texts that differ in the case of ASCII letters, 64 bytes at a time (8-bit bytes
        // pass where they are equal).
        auto sameFolded = [&](uint32_t at) {
            return _mm_cmpeq_epi8(upperCaseAscii16(load(a + at)), upperCaseAscii16(load(b + at)));
        };
        for (; foldCase && i + 64 <= n; i += 64) {
            const __m128i same = _mm_and_si128(_mm_and_si128(sameFolded(i), sameFolded(i + 16)),
                                               _mm_and_si128(sameFolded(i + 32), sameFolded(i + 48)));
            const __m128i least = _mm_min_epu8(_mm_min_epu8(load(a + i), load(a + i + 16)),
                                               _mm_min_epu8(load(a + i + 32), load(a + i + 48)));
            if (_mm_movemask_epi8(_mm_andnot_si128(_mm_cmpeq_epi8(least, zero), same)) != 0xFFFF)
                break;
        }
        if (i + 16 > n)
            break;
        const __m128i x = load(a + i);
        const __m128i y = load(b + i);
        const __m128i nul = _mm_cmpeq_epi8(x, zero);
        auto all = [nul](__m128i same) { return _mm_movemask_epi8(_mm_andnot_si128(nul, same)) == 0xFFFF; };
        equalSoFar = all(_mm_cmpeq_epi8(x, y));
        // Case-folded: ASCII letters by a short range test, the 8-bit letters only where
        // 8-bit bytes differ, through the whole rule.
        if (!equalSoFar &&
            (!foldCase || (!all(_mm_cmpeq_epi8(upperCaseAscii16(x), upperCaseAscii16(y))) &&
                           (_mm_movemask_epi8(_mm_or_si128(x, y)) == 0 ||
                            !all(_mm_cmpeq_epi8(upperCase16(x), upperCase16(y)))))))
            return i;
        i += 16;
    }
#endif
    for (; i + 8 <= n; i += 8) {
        const uint64_t x = loadWord(a + i);
        const uint64_t y = loadWord(b + i);
        if (hasZeroByte(x))
            break;
        if (x == y)
            continue;
        if (!foldCase || ((x | y) & highBits) != 0 || upperCaseAscii(x) != upperCaseAscii(y))
            break;
    }
    return i;
}

// The weights decide at the first position where the bytes differ, or where a NUL ends
// both texts; blocks that cannot decide are passed over.
int compareByWeights(const char* a, uint32_t na, const char* b, uint32_t nb, const uint8_t (&weights)[256],
                     bool foldCase)
{
    const uint32_t n = na < nb ? na : nb; // a[n] or b[n] is the NUL after the shorter text
    uint32_t i = 0;
    for (;;) {
        i = skipEqualBlocks(a, b, i, n, foldCase);
        // Byte by byte through that block; position n always decides.
        const uint32_t last = i + 15 < n ? i + 15 : n;
        for (; i <= last; ++i) {
            const auto ca = static_cast<uint8_t>(a[i]);
            const auto cb = static_cast<uint8_t>(b[i]);
            if (ca == cb) {
                if (ca == 0)
                    return 0;
                continue;
            }
            const int wa = weights[ca];
            const int wb = weights[cb];
            if (wa != wb)
                return wa - wb;
        }
    }
}

int compareCTexts(const char* a, const char* b, const uint8_t (&weights)[256], bool foldCase)
{
    if (!a)
        a = "";
    if (!b)
        b = "";
    const std::size_t na = std::strlen(a);
    // b is read no further than one byte past a's end: enough to decide.
    const std::size_t nb = strnlen(b, na + 1);
    return compareByWeights(a, static_cast<uint32_t>(na), b, static_cast<uint32_t>(nb), weights, foldCase);
}
} // namespace

unsigned detail::compareBlockWidth()
{
    const unsigned chosen = chosenBlocks.load(std::memory_order_relaxed);
    return chosen != 0 ? chosen : widestBlocks();
}

void detail::setCompareBlockWidth(unsigned bytes)
{
    chosenBlocks.store(std::min(bytes, widestBlocks()), std::memory_order_relaxed);
}

int compareSortOrder(const char* a, const char* b) { return compareCTexts(a, b, tables.sort, false); }
int compareSortOrderI(const char* a, const char* b) { return compareCTexts(a, b, tables.sortI, true); }
int compareSortOrder(const char* a, uint32_t lengthA, const char* b, uint32_t lengthB)
{
    return compareByWeights(a, lengthA, b, lengthB, tables.sort, false);
}
int compareSortOrderI(const char* a, uint32_t lengthA, const char* b, uint32_t lengthB)
{
    return compareByWeights(a, lengthA, b, lengthB, tables.sortI, true);
}

namespace {
// Byte-for-byte tables between code page 850 and Windows-1252, built once through iconv.
struct OemTables {
    uint8_t oemToAnsi[256];
    uint8_t ansiToOem[256];
};

const iconv_t noConverter = reinterpret_cast<iconv_t>(-1);

// Converts one character through iconv; the length of the result, or 0 on failure.
size_t convertOne(iconv_t cd, const char* in, size_t inLength, char* out, size_t outSize)
{
    if (cd == noConverter)
        return 0;
    char input[4];
    std::memcpy(input, in, inLength);
    char* inPtr = input;
    char* outPtr = out;
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    if (iconv(cd, &inPtr, &inLength, &outPtr, &outSize) == static_cast<size_t>(-1))
        return 0;
    return static_cast<size_t>(outPtr - out);
}

OemTables buildOemTables()
{
    OemTables t;
    iconv_t fromOem = iconv_open("UTF-8", "CP850");
    iconv_t toOem = iconv_open("CP850", "UTF-8");
    for (int c = 0; c < 256; ++c) {
        if (c < 0x80) {
            t.oemToAnsi[c] = t.ansiToOem[c] = static_cast<uint8_t>(c);
            continue;
        }
        char oem = static_cast<char>(c);
        char utf8[8];
        t.oemToAnsi[c] = '?';
        if (size_t n = convertOne(fromOem, &oem, 1, utf8, sizeof utf8); n > 1) {
            TextSource source{utf8 + 1, utf8 + n};
            t.oemToAnsi[c] = readUTF8Char(static_cast<uint8_t>(utf8[0]), source).ansi;
        }

        char encoded[3];
        int length = encodeAnsiAsUTF8(static_cast<uint8_t>(c), encoded);
        char oemOut[8];
        size_t n = convertOne(toOem, encoded, static_cast<size_t>(length), oemOut, sizeof oemOut);
        t.ansiToOem[c] = n == 1 ? static_cast<uint8_t>(oemOut[0]) : '?';
    }
    if (fromOem != noConverter)
        iconv_close(fromOem);
    if (toOem != noConverter)
        iconv_close(toOem);
    return t;
}

const OemTables& oemTables()
{
    static const OemTables t = buildOemTables();
    return t;
}
} // namespace

void oemToAnsiInPlace(char* text, uint32_t length)
{
    const OemTables& t = oemTables();
    for (uint32_t i = 0; i < length; ++i)
        text[i] = static_cast<char>(t.oemToAnsi[static_cast<uint8_t>(text[i])]);
}

void ansiToOemInPlace(char* text, uint32_t length)
{
    const OemTables& t = oemTables();
    for (uint32_t i = 0; i < length; ++i)
        text[i] = static_cast<char>(t.ansiToOem[static_cast<uint8_t>(text[i])]);
}

bool isValidUTF8(const char* text, uint32_t length)
{
    const auto* p = reinterpret_cast<const uint8_t*>(text);
    const uint8_t* end = p + length;
    while (p < end) {
        uint8_t c = *p++;
        if (c < 0x80)
            continue;
        int more;
        uint32_t value;
        if (c >= 0xC2 && c <= 0xDF) {
            more = 1;
            value = c & 0x1F;
        } else if (c >= 0xE0 && c <= 0xEF) {
            more = 2;
            value = c & 0x0F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            more = 3;
            value = c & 0x07;
        } else {
            return false;
        }
        if (end - p < more)
            return false;
        for (int i = 0; i < more; ++i, ++p) {
            if ((*p & 0xC0) != 0x80)
                return false;
            value = value * 64 + (*p & 0x3F);
        }
        if ((more == 2 && value < 0x800) || (more == 3 && (value < 0x10000 || value > 0x10FFFF)) ||
            (value >= 0xD800 && value <= 0xDFFF))
            return false;
    }
    return true;
}

} // namespace qor
