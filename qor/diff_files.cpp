#include "qor/diff_files.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>

#include "qor/charset.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

#if defined(__SSE2__)
uint32_t horizontalSum(__m128i v)
{
    v = _mm_add_epi32(v, _mm_shuffle_epi32(v, 0x4E));
    v = _mm_add_epi32(v, _mm_shuffle_epi32(v, 0xB1));
    return static_cast<uint32_t>(_mm_cvtsi128_si32(v));
}
#endif

// The two hashes of one line. The hash and the characters as the fingerprint takes them
// come from blocks of sixteen characters where the processor allows, the rest from one
// character at a time; the fingerprint is a chain of multiplications, one per character,
// so that two lines are best hashed side by side: the processor works on two chains at once.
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
        hashEnd = end; // until a NUL byte is found
    }

    std::size_t left() const { return end - k; }

    // The characters from the next one on in blocks, while the hash takes every character
    // (the line holds no NUL): the hash is added up, and the characters as the
    // fingerprint takes them are written to mapped from its start, for addMapped. The
    // last block ends with the line and overlaps the one before (only its new characters
    // count), when the line's bytes reach back that far. Returns how many were taken.
    std::size_t takeBlocks(std::string& mapped)
    {
#if defined(__SSE2__)
        const std::size_t whole = (end - k) / 16;
        if (whole == 0) {
            findNul();
            return 0;
        }
        const std::size_t rest = (end - k) % 16;
        const std::size_t count = whole * 16 + (end >= 16 ? rest : 0);
        if (mapped.size() < count + 16)
            mapped.resize(count + 16);
        const __m128i tab = _mm_set1_epi8('\t');
        const __m128i fromTab = _mm_set1_epi8('\r' - '\t');
        const __m128i blank = _mm_set1_epi8(' ');
        const __m128i ones = _mm_set1_epi16(1);
        const __m128i lowPlaces = _mm_setr_epi16(0, 1, 2, 3, 4, 5, 6, 7);
        const __m128i highPlaces = _mm_setr_epi16(8, 9, 10, 11, 12, 13, 14, 15);
        const __m128i places = _mm_setr_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
        uint32_t spaceBefore = inSpace & 1u;
        std::size_t taken = 0;
        // The block at text + at, of which the first `known` characters were taken before;
        // false, with the end of the hash found, when a new one is NUL.
        auto takeBlock = [&](std::size_t at, int known) {
            const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + at));
            const auto nuls = static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, _mm_setzero_si128()))) &
                              (0xFFFFu << known);
            if (nuls != 0) {
                hashEnd = at + static_cast<std::size_t>(__builtin_ctz(nuls));
                return false;
            }
            const __m128i shifted = _mm_sub_epi8(bytes, tab);
            const __m128i space = _mm_or_si128(_mm_cmpeq_epi8(_mm_min_epu8(shifted, fromTab), shifted),
                                               _mm_cmpeq_epi8(bytes, blank));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(mapped.data() + taken - known),
                             _mm_or_si128(_mm_and_si128(space, blank), _mm_andnot_si128(space, bytes)));
            // The other new characters as signed values, and each weighed by its place in
            // the block: sum * (at + 1) + weighed is what they add at their positions from 1.
            const __m128i fresh = _mm_cmpgt_epi8(places, _mm_set1_epi8(static_cast<char>(known - 1)));
            const __m128i kept = _mm_and_si128(_mm_andnot_si128(space, bytes), fresh);
            const __m128i sign = _mm_cmpgt_epi8(_mm_setzero_si128(), kept);
            const __m128i low = _mm_unpacklo_epi8(kept, sign);
            const __m128i high = _mm_unpackhi_epi8(kept, sign);
            const uint32_t sum = horizontalSum(_mm_add_epi32(_mm_madd_epi16(low, ones), _mm_madd_epi16(high, ones)));
            const uint32_t weighed =
                horizontalSum(_mm_add_epi32(_mm_madd_epi16(low, lowPlaces), _mm_madd_epi16(high, highPlaces)));
            // A run of white space adds one where it starts; the character before a block
            // that overlaps is one taken already.
            const auto spaces = static_cast<uint32_t>(_mm_movemask_epi8(space));
            const uint32_t runStarts = spaces & ~((spaces << 1) | (known == 0 ? spaceBefore : 0)) & (0xFFFFu << known);
            hash += static_cast<uint32_t>(at + 1) * sum + weighed + bitsIn16(runStarts);
            spaceBefore = (spaces >> 15) & 1u;
            taken += static_cast<std::size_t>(16 - known);
            return true;
        };
        bool nulFound = false;
        for (std::size_t block = 0; block < whole && !nulFound; ++block) {
            nulFound = !takeBlock(k, 0);
            if (!nulFound)
                k += 16;
        }
        if (!nulFound && count > taken && takeBlock(end - 16, static_cast<int>(16 - rest)))
            k = end;
        inSpace = 0u - spaceBefore;
        return taken;
#else
        (void)mapped;
        findNul();
        return 0;
#endif
    }

    // The characters that takeBlocks wrote, into the fingerprint.
    void addMapped(const char* bytes, std::size_t n) { fingerprint = chain(fingerprint, bytes, n); }

    // The fingerprint as far as it goes, for lines whose chains run side by side.
    uint32_t& fingerprintSoFar() { return fingerprint; }

    // FNV-1a on from f over the bytes; with f a local, the chain stays in a register while
    // the bytes are read.
    static uint32_t chain(uint32_t f, const char* bytes, std::size_t n)
    {
        for (std::size_t i = 0; i < n; ++i)
            f = (f ^ static_cast<uint8_t>(bytes[i])) * 16777619u;
        return f;
    }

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

    // The hash ends at a NUL byte; the fingerprint takes the whole part.
    void findNul()
    {
        const void* nul = std::memchr(text + k, 0, end - k);
        if (nul)
            hashEnd = static_cast<std::size_t>(static_cast<const char*>(nul) - text);
    }

    // The bits set in a 16-bit value, without the library call that a processor without
    // a counting instruction needs.
    static uint32_t bitsIn16(uint32_t x)
    {
        x = x - ((x >> 1) & 0x5555u);
        x = (x & 0x3333u) + ((x >> 2) & 0x3333u);
        x = (x + (x >> 4)) & 0x0F0Fu;
        return (x + (x >> 8)) & 0x1Fu;
    }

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
    std::string mapped;
    line.addMapped(mapped.data(), line.takeBlocks(mapped));
    while (line.left() != 0)
        line.step();
    return line.result();
}

std::pair<detail::DiffLineHashes, detail::DiffLineHashes> detail::diffLineHashesOfTwo(std::string_view first,
                                                                                    std::string_view second)
{
    thread_local std::string mappedA;
    thread_local std::string mappedB;
    LineHashing a(first.data(), first.size());
    LineHashing b(second.data(), second.size());
    const std::size_t na = a.takeBlocks(mappedA);
    const std::size_t nb = b.takeBlocks(mappedB);
    const std::size_t both = std::min(na, nb);
    uint32_t fa = a.fingerprintSoFar();
    uint32_t fb = b.fingerprintSoFar();
    const char* ma = mappedA.data();
    const char* mb = mappedB.data();
    for (std::size_t i = 0; i < both; ++i) {
        fa = LineHashing::chain(fa, ma + i, 1);
        fb = LineHashing::chain(fb, mb + i, 1);
    }
    a.fingerprintSoFar() = LineHashing::chain(fa, ma + both, na - both);
    b.fingerprintSoFar() = LineHashing::chain(fb, mb + both, nb - both);
    for (std::size_t rest = std::min(a.left(), b.left()); rest != 0; --rest) {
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
