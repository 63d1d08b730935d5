// The fast paths of the string routines against plain references written here: the
// comparisons byte by byte through the tables, the search position by position, the
// wildcard match by recursion, the line reader character by character. The texts are
// random and hold NUL bytes, bytes above 0x7F, and empty and one-character texts.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <sstream>
#include <streambuf>
#include <string>
#include <vector>

#include "qor/charset.h"
#include "qor/detail/byte_scan.h"
#include "qor/string.h"
#include "qor/text_match.h"
#include "tests/qor/support.h"

namespace {

using qor::CI_STRING;
using qor::STRING;
using qor_test::bytes;
using qor_test::withBytes;

// Bytes where the tables and the fast paths have their edges: NUL, the ASCII letters at
// both ends and their neighbours, 0x7F/0x80, the case pairs above 0x80, 0xA0 and 0xFF.
const std::string alphabet("\0aAzZ@[`{\x7F\x80\x8A\x9A\x9F\xA0\xC0\xC4\xD7\xDF\xE0\xE4\xF7\xFF 0.", 26);

class Texts {
public:
    explicit Texts(unsigned seed) : random(seed) {}

    std::size_t below(std::size_t n) { return n == 0 ? 0 : random() % n; }

    // Mostly short texts, some long enough for several words, from the alphabet or from
    // a few letters, so that equal runs and repeated matches are common.
    std::string text(bool withNul = true)
    {
        static const std::size_t lengths[] = {0, 1, 2, 7, 8, 9, 15, 16, 17, 31, 40, 70};
        std::string t(lengths[below(std::size(lengths))], 'a');
        const bool few = below(2) == 0;
        for (char& c : t) {
            do
                c = few ? "abAB"[below(4)] : alphabet[below(alphabet.size())];
            while (!withNul && c == 0);
        }
        return t;
    }

    // A text of 100 to 400 bytes, long enough for the widest blocks, with a NUL in one
    // of four.
    std::string longText()
    {
        std::string t;
        const std::size_t length = 100 + below(300);
        while (t.size() < length)
            t += text(false);
        t.resize(length);
        if (below(4) == 0)
            t[below(length)] = 0;
        return t;
    }

    // Another text that often shares a prefix with t, differs in case or is equal.
    std::string variant(const std::string& t)
    {
        std::string v = t;
        switch (below(5)) {
        case 0:
            return text();
        case 1:
            if (!v.empty())
                v[below(v.size())] = alphabet[below(alphabet.size())];
            return v;
        case 2:
            v.resize(below(v.size() + 2), 'a');
            return v;
        case 3:
            for (char& c : v)
                c = below(2) ? static_cast<char>(qor::toUpperAnsi(c)) : static_cast<char>(qor::toLowerAnsi(c));
            return v;
        default:
            return v;
        }
    }

private:
    std::mt19937 random;
};

// Byte by byte through the weights, as C texts: the first NUL ends a text.
int referenceCompare(const std::string& a, const std::string& b, const uint8_t (&weights)[256])
{
    for (std::size_t i = 0;; ++i) {
        const uint8_t x = i < a.size() ? static_cast<uint8_t>(a[i]) : 0;
        const uint8_t y = i < b.size() ? static_cast<uint8_t>(b[i]) : 0;
        if (weights[x] != weights[y])
            return weights[x] - weights[y];
        if (x == 0)
            return 0;
    }
}

// A STRING against another, or against a C text: an empty side decides alone (a C text
// that begins with NUL is empty), else the weights.
int referenceStringCompare(const std::string& a, const std::string& b, const uint8_t (&weights)[256])
{
    if (a.empty())
        return b.empty() || b[0] == 0 ? 0 : -1;
    if (b.empty())
        return 1;
    return referenceCompare(a, b, weights);
}

// The comparisons at each width of block that the processor takes (the narrower ways
// stay in use for the ends of texts and where the processor lacks the wider one).
class StringCompareWidth : public ::testing::TestWithParam<unsigned> {
protected:
    void SetUp() override { qor::detail::setCompareBlockWidth(GetParam()); }
    void TearDown() override { qor::detail::setCompareBlockWidth(0); }
};

INSTANTIATE_TEST_SUITE_P(StringReference, StringCompareWidth, ::testing::Values(16u, 32u),
                         [](const ::testing::TestParamInfo<unsigned>& info) {
                             return "Blocks" + std::to_string(info.param);
                         });

TEST_P(StringCompareWidth, TakesTheWidthAskedForWhereTheProcessorHasIt)
{
    qor::detail::setCompareBlockWidth(0);
    const unsigned widest = qor::detail::compareBlockWidth();
    qor::detail::setCompareBlockWidth(GetParam());
    EXPECT_EQ(qor::detail::compareBlockWidth(), std::min(GetParam(), widest));
}

TEST_P(StringCompareWidth, ComparisonsWeighFromTheFirstDifferentByte)
{
    Texts texts(1);
    for (int round = 0; round < 10000; ++round) {
        const std::string a = texts.below(4) == 0 ? texts.longText() : texts.text();
        const std::string b = texts.variant(a);
        const int32_t tag = texts.below(2) ? STRING::ansiCharSet : STRING::oemCharSet;
        const STRING x = withBytes(a, tag);
        const STRING y = withBytes(b, tag);
        const std::string cb(b.c_str()); // as a C text
        SCOPED_TRACE(::testing::PrintToString(a) + " / " + ::testing::PrintToString(b));
        const auto& exact = qor::charTables::sortOrder;
        const auto& folded = qor::charTables::sortOrderI;
        EXPECT_EQ(x.compare(y), referenceStringCompare(a, b, exact));
        EXPECT_EQ(CI_STRING(x).compare(y), referenceStringCompare(a, b, folded));
        EXPECT_EQ(x.compareText(cb.c_str()), referenceStringCompare(a, cb, exact));
        EXPECT_EQ(CI_STRING(x).compareText(cb.c_str()), referenceStringCompare(a, cb, folded));
        const std::string ca(a.c_str());
        EXPECT_EQ(qor::compareSortOrder(ca.c_str(), cb.c_str()), referenceCompare(ca, cb, exact));
        EXPECT_EQ(qor::compareSortOrderI(ca.c_str(), cb.c_str()), referenceCompare(ca, cb, folded));
    }
}

TEST_P(StringCompareWidth, EveryPairOfBytesComparesAsTheTablesSay)
{
    // Each pair of bytes at every place of a 160-byte text, so that it falls in the
    // blocks that the comparisons pass over at once, behind bytes equal but for case
    // (and behind equal bytes for the exact comparison).
    for (int x = 1; x < 256; ++x) {
        for (int y = 1; y < 256; ++y) {
            const std::size_t at = static_cast<std::size_t>(x * 7 + y) % 160;
            std::string a(160, 'q');
            std::string b(160, 'Q');
            std::string c(160, 'q');
            a[at] = static_cast<char>(x);
            b[at] = static_cast<char>(y);
            c[at] = static_cast<char>(y);
            const STRING sa = withBytes(a, STRING::ansiCharSet);
            const STRING sb = withBytes(b, STRING::ansiCharSet);
            const STRING sc = withBytes(c, STRING::ansiCharSet);
            ASSERT_EQ(CI_STRING(sa).compare(sb), referenceCompare(a, b, qor::charTables::sortOrderI)) << x << " " << y;
            ASSERT_EQ(sa.compare(sc), referenceCompare(a, c, qor::charTables::sortOrder)) << x << " " << y;
        }
    }
}

TEST(StringReference, ByteScansFindEveryPlace)
{
    // One wanted byte at every place of texts of every length up to 64, or none.
    for (std::size_t n = 0; n <= 64; ++n) {
        const std::string plain(n, 'a');
        EXPECT_FALSE(qor::detail::hasHighByte(plain.data(), n)) << n;
        EXPECT_EQ(qor::detail::findFirstOf(plain.data(), plain.data() + n, '\n', '\r', '\0'), plain.data() + n);
        for (std::size_t at = 0; at < n; ++at) {
            for (const char c : {'\n', '\r', '\0', '\x80', '\xFF', '\t'}) {
                std::string t = plain;
                t[at] = c;
                SCOPED_TRACE(std::to_string(n) + " at " + std::to_string(at) + " byte " + std::to_string(c));
                EXPECT_EQ(qor::detail::hasHighByte(t.data(), n), static_cast<uint8_t>(c) >= 0x80);
                const bool wanted = c == '\n' || c == '\r' || c == '\0';
                EXPECT_EQ(qor::detail::findFirstOf(t.data(), t.data() + n, '\n', '\r', '\0'),
                          t.data() + (wanted ? at : n));
            }
        }
    }
}

TEST(StringReference, LineScanNotesTheHighBytesBeforeTheLineEnd)
{
    // A line end (or none) and a byte above 0x7F at every pair of places in texts of every
    // length up to 80: the scan must find the line end and note the high byte only when it
    // comes before it.
    for (std::size_t n = 0; n <= 80; ++n) {
        for (std::size_t end = 0; end <= n; ++end) {
            for (std::size_t at = 0; at <= n; ++at) {
                std::string t(n, 'a');
                if (end < n)
                    t[end] = '\r';
                if (at < n && at != end)
                    t[at] = '\xE4';
                bool high = false;
                const char* found =
                    qor::detail::findFirstOfNotingHigh(t.data(), t.data() + n, high, '\n', '\r', '\0');
                ASSERT_EQ(found, t.data() + end) << n << " end " << end << " high at " << at;
                ASSERT_EQ(high, at < end) << n << " end " << end << " high at " << at;
            }
        }
    }
}

// Position by position, as the search is defined; an empty text has no buffer to search.
int referenceSearch(const std::string& t, const std::string& pattern, int start, bool wholeWord, bool caseSensitive,
                    bool forward)
{
    if (t.empty())
        return -1;
    auto fold = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
    auto boundary = [](char c) {
        const auto u = static_cast<unsigned char>(c);
        return u == ' ' || (u >= 9 && u <= 13) || (u > 0x20 && u < 0x7F && !std::isalnum(u));
    };
    const long m = static_cast<long>(pattern.size());
    const long last = static_cast<long>(t.size()) - m;
    for (long pos = forward ? start : start - 1L; pos >= 0 && pos <= last; pos += forward ? 1 : -1) {
        bool equal = true;
        for (long k = 0; k < m && equal; ++k)
            equal = caseSensitive ? t[pos + k] == pattern[k] : fold(t[pos + k]) == fold(pattern[k]);
        if (!equal)
            continue;
        if (wholeWord && ((pos > 0 && !boundary(t[pos - 1])) ||
                          (pos + m < static_cast<long>(t.size()) && !boundary(t[pos + m]))))
            continue;
        return static_cast<int>(pos);
    }
    return -1;
}

TEST(StringReference, SearchFindsWhatTheNaiveSearchFinds)
{
    // Long texts where a pattern's first byte stands everywhere: the search gives up
    // checking candidates one by one and goes on by another way.
    Texts longTexts(6);
    for (int round = 0; round < 40; ++round) {
        std::string t(2000 + longTexts.below(3000), 'a');
        for (std::size_t k = longTexts.below(4); k > 0; --k)
            t[longTexts.below(t.size())] = "b \0"[longTexts.below(3)];
        const std::string pattern = std::string(1 + longTexts.below(40), 'a') + (longTexts.below(2) ? "b" : "");
        const int start = static_cast<int>(longTexts.below(100));
        const bool wholeWord = longTexts.below(2);
        const STRING s = withBytes(t, STRING::asciiCharSet);
        EXPECT_EQ(s.searchText(pattern.c_str(), start, wholeWord), referenceSearch(t, pattern, start, wholeWord, true, true))
            << "round " << round;
    }

    Texts texts(2);
    for (int round = 0; round < 10000; ++round) {
        const std::string t = texts.text();
        std::string pattern = texts.text(false).substr(0, texts.below(4));
        if (!t.empty() && texts.below(2)) { // a piece of the text itself, up to a NUL
            const std::size_t at = texts.below(t.size());
            pattern = std::string(t.c_str() + at).substr(0, 1 + texts.below(3));
        }
        const int start = static_cast<int>(texts.below(t.size() + 4)) - 2;
        const bool wholeWord = texts.below(2);
        const bool caseSensitive = texts.below(2);
        const bool forward = texts.below(3) != 0;
        const STRING s = withBytes(t, STRING::ansiCharSet);
        EXPECT_EQ(s.searchText(pattern.c_str(), start, wholeWord, caseSensitive, forward),
                  referenceSearch(t, pattern, start, wholeWord, caseSensitive, forward))
            << ::testing::PrintToString(t) << " / " << ::testing::PrintToString(pattern) << " from " << start
            << (wholeWord ? " whole word" : "") << (caseSensitive ? "" : " any case") << (forward ? "" : " backwards");
    }
}

// The wildcard match as the library defines it, by recursion.
bool referenceMatch(const char* t, const char* p)
{
    while (*t && *p) {
        if (*p == '*') {
            while (*p == '*' || *p == '?')
                ++p;
            if (!*p)
                return true;
            for (const char* u = t; *u; ++u)
                if (*u == *p && referenceMatch(u, p))
                    return true;
            return false;
        }
        if (*p != '?' && *p != *t)
            return false;
        ++t;
        ++p;
    }
    if (!*p)
        return !*t;
    return !*t && std::strcmp(p, "*") == 0;
}

TEST(StringReference, WildcardsMatchAsTheRecursiveMatch)
{
    Texts texts(3);
    const char patternBytes[] = "ab*?\xE4";
    for (int round = 0; round < 50000; ++round) {
        std::string text = texts.text(false).substr(0, texts.below(12));
        for (char& c : text)
            c = "abb\xE4"[texts.below(4)];
        std::string pattern(texts.below(9), 'a');
        for (char& c : pattern)
            c = patternBytes[texts.below(5)];
        EXPECT_EQ(qor::matchWildcard(text.c_str(), pattern.c_str()), referenceMatch(text.c_str(), pattern.c_str()))
            << ::testing::PrintToString(text) << " ~ " << ::testing::PrintToString(pattern);
    }
}

// Hands out its bytes a few at a time, so that lines span refills of the get area; with a
// size of 0 it has no get area at all and gives one byte per call.
class TrickleBuffer : public std::streambuf {
public:
    TrickleBuffer(std::string data, std::size_t size) : data(std::move(data)), size(size) {}

protected:
    int_type underflow() override
    {
        if (at >= data.size())
            return traits_type::eof();
        if (size == 0)
            return traits_type::to_int_type(data[at]);
        const std::size_t n = std::min(size, data.size() - at);
        setg(data.data() + at, data.data() + at, data.data() + at + n);
        at += n;
        return traits_type::to_int_type(*gptr());
    }
    int_type uflow() override
    {
        if (size != 0)
            return std::streambuf::uflow();
        return at < data.size() ? traits_type::to_int_type(data[at++]) : traits_type::eof();
    }

private:
    std::string data;
    std::size_t size;
    std::size_t at = 0;
};

struct Line {
    std::string text;
    int32_t tag;
    std::ios::iostate state;
};

// One character at a time through istream::get, up to LF, CR or NUL.
Line referenceReadLine(std::istream& stream)
{
    Line line{"", STRING::asciiCharSet, {}};
    while (stream.rdstate() == std::ios::goodbit) {
        const int c = stream.get();
        if (stream.rdstate() != std::ios::goodbit || c == '\n' || c == '\r' || c == 0)
            break;
        if (c >= 0x80)
            line.tag = STRING::ansiCharSet;
        line.text.push_back(static_cast<char>(c));
    }
    if (line.text.empty())
        line.tag = 0;
    line.state = stream.rdstate();
    return line;
}

TEST(StringReference, ReadLineReadsAsCharacterByCharacter)
{
    Texts texts(4);
    for (int round = 0; round < 3000; ++round) {
        std::string data;
        for (std::size_t pieces = texts.below(8); pieces > 0; --pieces)
            data += texts.text() + std::string(1, "\n\r\0x"[texts.below(4)]);
        const std::size_t size = texts.below(5);
        TrickleBuffer ours(data, size);
        TrickleBuffer theirs(data, size);
        std::istream a(&ours);
        std::istream b(&theirs);
        for (int i = 0; i < 20; ++i) {
            STRING line;
            line.assignText("old");
            line.readLine(a);
            const Line expected = referenceReadLine(b);
            ASSERT_EQ(bytes(line), expected.text) << ::testing::PrintToString(data) << " line " << i;
            EXPECT_EQ(line.getCharSet(), expected.tag);
            EXPECT_EQ(a.rdstate(), expected.state);
            EXPECT_EQ(line.getBuffer() == nullptr, expected.text.empty());
        }
    }
}

// The buffer's whole state, for two ways of reaching it.
std::string stateOf(const STRING& s)
{
    const STRING::Buffer* b = s.getBuffer();
    if (!b)
        return "none";
    return ::testing::PrintToString(bytes(s)) + " capacity " + std::to_string(b->capacity) + " min " +
           std::to_string(b->minSize) + " tag " + std::to_string(b->charSet);
}

TEST(StringReference, ReadLineInWideBlocksKeepsTheBufferRules)
{
    // Get areas of 16 bytes up to the whole input, so that lines are scanned in wide
    // blocks, and one STRING that takes every line in turn: each line must be what the
    // reference reads, in the buffer that a fresh STRING gets for it.
    Texts texts(6);
    const std::size_t sizes[] = {16, 33, 100, 1 << 16};
    for (int round = 0; round < 2000; ++round) {
        std::string data;
        for (std::size_t pieces = texts.below(12); pieces > 0; --pieces)
            data += (texts.below(3) == 0 ? texts.longText() : texts.text()) + "\n\r\0x"[texts.below(4)];
        const std::size_t size = sizes[texts.below(std::size(sizes))];
        TrickleBuffer ours(data, size);
        TrickleBuffer fresh(data, size);
        TrickleBuffer theirs(data, size);
        std::istream a(&ours);
        std::istream b(&fresh);
        std::istream c(&theirs);
        STRING line;
        for (int i = 0; i < 20; ++i) {
            line.readLine(a);
            STRING once;
            once.readLine(b);
            const Line expected = referenceReadLine(c);
            ASSERT_EQ(bytes(line), expected.text) << ::testing::PrintToString(data) << " line " << i;
            EXPECT_EQ(line.getCharSet(), expected.tag);
            EXPECT_EQ(a.rdstate(), expected.state);
            EXPECT_EQ(stateOf(line), stateOf(once));
        }
    }
}

TEST(StringReference, AppendingACharacterKeepsTheCapacityAndTagRules)
{
    // From buffers of every kind (exact, reserved, of every tag, shared or not), one
    // character appended: the capacity rule and the tag rules, computed here.
    Texts texts(5);
    for (int round = 0; round < 10000; ++round) {
        const std::string start = texts.text(false).substr(0, texts.below(40));
        const std::size_t kind = texts.below(3);
        const int size = static_cast<int>(texts.below(80));
        const int32_t tag = texts.below(2) && !start.empty() ? static_cast<int32_t>(texts.below(5)) : -1;
        STRING s = withBytes(start, STRING::unknownCharSet);
        if (kind == 0)
            s.setMinSize(size);
        else if (kind == 1)
            s.assignText(start.c_str(), size);
        if (tag != -1)
            s.setCharSet(tag);
        const STRING shared = texts.below(4) == 0 ? s : STRING();
        const std::string before = stateOf(s);
        const std::string old = bytes(s);
        const STRING::Buffer* b = s.getBuffer();
        const int32_t oldTag = s.getCharSet();
        // What a copy on write leaves: capacity rounded from the length, no minimum.
        const uint32_t capacity = !b ? 0 : shared.getBuffer() == b ? (b->length + 31) & ~31u : b->capacity;
        const uint32_t minSize = !b || shared.getBuffer() == b ? 0 : b->minSize;

        const char c = alphabet[1 + texts.below(alphabet.size() - 1)];
        s.appendChar(c);

        const bool high = static_cast<uint8_t>(c) >= 0x80;
        std::string expected = old;
        if (oldTag == STRING::utf8CharSet && high) {
            char utf8[3];
            expected.append(utf8, static_cast<std::size_t>(qor::encodeAnsiAsUTF8(static_cast<uint8_t>(c), utf8)));
        } else {
            expected.push_back(c);
        }
        int32_t expectedTag = oldTag;
        if (oldTag == STRING::unknownCharSet)
            expectedTag = qor::detail::hasHighByte(expected.data(), expected.size()) ? 3 : 1;
        else if (oldTag == STRING::asciiCharSet && high)
            expectedTag = STRING::ansiCharSet;
        const auto rounded = static_cast<uint32_t>((expected.size() + 31) & ~std::size_t{31});
        const uint32_t expectedCapacity = b && (rounded == capacity || rounded < minSize) ? capacity : rounded;

        SCOPED_TRACE("from " + before + " + " + std::to_string(static_cast<uint8_t>(c)));
        EXPECT_EQ(bytes(s), expected);
        EXPECT_EQ(s.getCharSet(), expectedTag);
        EXPECT_EQ(s.getBuffer()->capacity, expectedCapacity);
        EXPECT_EQ(s.getBuffer()->minSize, minSize);
        if (shared.getBuffer()) {
            EXPECT_EQ(bytes(shared), old);
        }
    }
}

TEST(StringReference, LongTextsKeepTheCapacityRule)
{
    // Blocks of long texts may hold more room than their capacity says; the capacity
    // itself follows the length in steps of 32, growing and shrinking.
    STRING s;
    Texts texts(7);
    for (int i = 0; i < 20000; ++i) {
        s.appendChar('a');
        ASSERT_EQ(s.getBuffer()->capacity, (static_cast<uint32_t>(s.getLength()) + 31) & ~31u) << i;
    }
    for (int i = 0; i < 300; ++i) {
        const int length = s.getLength();
        if (texts.below(2))
            s.removeRange(static_cast<int>(texts.below(static_cast<std::size_t>(length))), static_cast<int>(texts.below(400)));
        else
            s += STRING(std::string(texts.below(700), 'b').c_str());
        ASSERT_EQ(s.getBuffer()->capacity, (static_cast<uint32_t>(s.getLength()) + 31) & ~31u) << i;
    }
    const std::string before = bytes(s);
    s.appendText("tail");
    EXPECT_EQ(bytes(s), before + "tail");
}

TEST(StringReference, AssignTextWithALengthReadsNoFurther)
{
    // Four bytes without a NUL: only the first len may be read (the sanitizers check it).
    std::vector<char> raw{'w', 'x', 'y', 'z'};
    STRING s;
    s.assignText(raw.data(), 3);
    EXPECT_EQ(bytes(s), "wxy");
    s.assignText(raw.data(), 4);
    EXPECT_EQ(bytes(s), "wxyz");

    // With a NUL-terminated text every length gives what copying the whole text and then
    // cutting or reserving to the length gives.
    struct Case {
        const char* text;
        int len;
        const char* expected;
        uint32_t capacity;
        int32_t tag;
    };
    const Case cases[] = {
        {"abcdef", 3, "abc", 32, 1},   {"abcdef", 0, "", 0, 1},       {"abcdef", 6, "abcdef", 32, 1},
        {"abc", 10, "abc", 32, 1},     {"abc", 40, "abc", 64, 1},     {"", 5, "", 32, 1},
        {"gr\xFC\xDF", 3, "gr\xFC", 32, 3}, {"a\xE4", 1, "a", 32, 1}, {"abc", -5, "", 0, 1},
    };
    for (const Case& c : cases) {
        STRING t;
        t.assignText(c.text, c.len);
        EXPECT_EQ(bytes(t), c.expected) << c.text << " " << c.len;
        ASSERT_NE(t.getBuffer(), nullptr);
        EXPECT_EQ(t.getBuffer()->capacity, c.capacity) << c.text << " " << c.len;
        EXPECT_EQ(t.getCharSet(), c.tag) << c.text << " " << c.len;
    }
}

// Copies assigned among a few STRINGs and edited in place, against a model of their
// bytes: an edit changes no other copy, a copy ends in the state of the text it copies,
// every buffer counts exactly the STRINGs that hold it, and a text tagged ASCII holds
// no byte of 0x80 or more.
TEST(StringReference, CopiesAndEditsLeaveEveryOtherCopyAsItWas)
{
    Texts texts(23);
    constexpr std::size_t count = 6;
    std::vector<STRING> s(count);
    std::vector<std::string> model(count);
    for (int step = 0; step < 40000; ++step) {
        const std::size_t i = texts.below(count);
        const std::size_t kind = texts.below(10);
        std::string trace = "step " + std::to_string(step) + " on " + std::to_string(i);
        if (kind < 4) {
            const std::size_t j = texts.below(count);
            trace += " = " + std::to_string(j);
            s[i] = s[j];
            model[i] = model[j];
            ASSERT_EQ(stateOf(s[i]), stateOf(s[j])) << trace;
        } else if (kind == 4) {
            // Fresh texts of the lengths that copies meet: up to 70 bytes, beyond the
            // length copied into a buffer held alone, tagged or not.
            std::string t = texts.below(8) == 0 ? std::string(300 + texts.below(40), 'x') : texts.text(false);
            const int32_t tag = qor::detail::hasHighByte(t.data(), t.size()) ? STRING::ansiCharSet : STRING::asciiCharSet;
            s[i] = withBytes(t, tag);
            model[i] = t;
        } else {
            // One character for one (the in-place edit), or any range by any short text,
            // now and then a text that lies in one of the copies itself.
            const int length = static_cast<int>(model[i].size());
            const int pos = static_cast<int>(texts.below(static_cast<std::size_t>(length) + 3)) - 1;
            const int len = kind < 8 ? 1 : static_cast<int>(texts.below(5)) - 1;
            std::string inserted;
            const char* text;
            const std::size_t from = texts.below(count);
            if (kind == 9 && !model[from].empty()) {
                const std::size_t offset = texts.below(model[from].size());
                text = s[from].getText() + offset;
                inserted = std::string(text);
            } else {
                const std::size_t n = kind < 8 ? 1 : texts.below(4);
                for (std::size_t k = 0; k < n; ++k)
                    inserted += alphabet[1 + texts.below(alphabet.size() - 1)];
                text = inserted.c_str();
            }
            trace += " replaceRange(" + std::to_string(pos) + ", " + std::to_string(len) + ", " +
                     ::testing::PrintToString(inserted) + ")";
            s[i].replaceRange(pos, len, text);
            const std::size_t at = static_cast<std::size_t>(std::clamp(pos, 0, length));
            const std::size_t n = static_cast<std::size_t>(std::clamp(len, 0, length - static_cast<int>(at)));
            model[i].replace(at, n, inserted);
        }
        for (std::size_t k = 0; k < count; ++k) {
            ASSERT_EQ(bytes(s[k]), model[k]) << trace << ", copy " << k;
            const STRING::Buffer* b = s[k].getBuffer();
            if (!b)
                continue;
            const auto holders = std::count_if(s.begin(), s.end(), [b](const STRING& x) { return x.getBuffer() == b; });
            ASSERT_EQ(b->usage, holders) << trace << ", copy " << k;
            if (b->charSet == STRING::asciiCharSet) {
                ASSERT_FALSE(qor::detail::hasHighByte(model[k].data(), model[k].size())) << trace << ", copy " << k;
            }
        }
    }
}

} // namespace
