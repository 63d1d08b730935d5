#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "qor/array.h"
#include "qor/diff_files.h"
#include "qor/exceptions.h"
#include "qor/string.h"
#include "tests/qor/support.h"

namespace {

using qor_test::outcome;
using qor_test::bytes;
using qor::STRING;

// Compares two texts written to files.
class DiffFiles : public qor_test::FilesInFolder {
protected:
    // Fresh names each time: rewriting a file in place can make the file system flush it.
    std::string diff(const std::string& first, const std::string& second)
    {
        ++files;
        return bytes(qor::diffFiles(write("first" + std::to_string(files), first),
                                    write("second" + std::to_string(files), second)));
    }

    int files = 0;
};

// ---- Difference texts ----------------------------------------------------------------

struct DiffCase {
    const char* name;
    std::string first;
    std::string second;
    std::string expected;
};

TEST_F(DiffFiles, MarksEveryLineOfBothFiles)
{
    const DiffCase cases[] = {
        {"both empty", "", "", ""},
        {"identical", "a\nb\nc\n", "a\nb\nc\n", "  a\n  b\n  c\n"},
        {"empty against two lines", "", "x\ny\n", "+>x\n+>y\n"},
        {"two lines against empty", "x\ny\n", "", "-<x\n-<y\n"},
        {"one changed line", "a\nb\nc\n", "a\nB\nc\n", "  a\n-<b\n+>B\n  c\n"},
        {"CR LF against LF", "a\r\nb\r\n", "a\nb\n", "  a\n  b\n"},
        {"trailing white space ignored", "a \nb\n", "a\nb\t\n", "  a \n  b\n"},
        {"leading white space differs", " a\n", "a\n", "-< a\n+>a\n"},
        {"tab and blank between words", "a\tb\n", "a b\n", "  a\tb\n"},
        {"more white space between words", "a  b\n", "a b\n", "-<a  b\n+>a b\n"},
        {"last line without end, same", "a\nb", "a\nb\n", "  a\n  b\n"},
        {"last line without end, changed", "a\nb", "a\nc", "  a\n-<b\n+>c\n"},
        {"empty and blank lines equal", "a\n\nb\n", "a\n \t \nb\n", "  a\n  \n  b\n"},
        {"only CR LF is one empty line", "\r\n", "", "-<\n"},
        {"unique line paired amid changes", "p\nu\nq\n", "r\nu\ns\n", "-<p\n+>r\n  u\n-<q\n+>s\n"},
        {"line bytes kept as stored", "\xE9t\xE9\n", "\xE9t\xE9\r\n", "  \xE9t\xE9\n"},
        // Mended behaviour.
        {"first character changed", "xb\n", "yb\n", "-<xb\n+>yb\n"},
        {"first character changed amid common lines", "a\nxb\nc\n", "a\nyb\nc\n", "  a\n-<xb\n+>yb\n  c\n"},
        {"only LF is one empty line", "\n", "", "-<\n"},
        {"only LF equals only CR LF", "\n", "\r\n", "  \n"},
        {"last line repeated in second", "a\nb\n", "a\nb\nb\n", "  a\n  b\n+>b\n"},
        {"last line repeated in first", "a\nb\nb\n", "a\nb\n", "  a\n  b\n-<b\n"},
    };
    for (const DiffCase& c : cases)
        EXPECT_EQ(diff(c.first, c.second), c.expected) << c.name;
}

TEST_F(DiffFiles, ResultIsTaggedByTheBytesItHolds)
{
    // Windows-1252 when a line written holds an 8-bit byte, else ASCII; a stray line-end
    // byte dropped from a line is not part of its text.
    struct Case {
        const char* name;
        std::string first;
        std::string second;
        std::string expected;
        int32_t charSet;
    };
    const Case cases[] = {
        {"ASCII", "a\nb\n", "a\nc\n", "  a\n-<b\n+>c\n", STRING::asciiCharSet},
        {"8-bit common line", "\xE9\n", "\xE9\n", "  \xE9\n", STRING::ansiCharSet},
        {"8-bit line only in the second", "a\n", "a\nb\xE9\n", "  a\n+>b\xE9\n", STRING::ansiCharSet},
        {"stray CR dropped", "x\na\rb\n", "x\nab\n", "  x\n  ab\n", STRING::asciiCharSet},
    };
    for (const Case& c : cases) {
        ++files;
        const STRING result = qor::diffFiles(write("first" + std::to_string(files), c.first),
                                             write("second" + std::to_string(files), c.second));
        EXPECT_EQ(bytes(result), c.expected) << c.name;
        EXPECT_EQ(result.getCharSet(), c.charSet) << c.name;
    }
}

TEST_F(DiffFiles, EqualHashesAreComparedByText)
{
    // 'a'*1 + 'b'*2 == 'c'*1 + 'a'*2: the weighted sums meet.
    ASSERT_EQ(qor::detail::diffLineHash("ab", 2), qor::detail::diffLineHash("ca", 2));
    EXPECT_EQ(diff("ab\n", "ca\n"), "-<ab\n+>ca\n");
    EXPECT_EQ(diff("x\nab\ny\n", "x\nca\ny\n"), "  x\n-<ab\n+>ca\n  y\n");
    // In the middle, where only the rarity pass could pair them.
    EXPECT_EQ(diff("p\nab\nq\n", "r\nca\ns\n"), "-<p\n-<ab\n-<q\n+>r\n+>ca\n+>s\n");
    // Colliding lines of both texts mixed: each pairs with the first equal line that fits.
    EXPECT_EQ(diff("ab\nca\nab\nca\nab\nca\n", "ca\nab\nca\nab\nca\nab\n"),
              "+>ca\n  ab\n  ca\n  ab\n  ca\n  ab\n-<ca\n");
}

TEST_F(DiffFiles, LinesWhoseTwoHashesBothMeetAreToldApartByText)
{
    // Different lines with the same hash and the same fingerprint: taken for equal at
    // first, they must be found out by their texts and the matching done again.
    const std::string x = "egfkvfbntu";
    const std::string y = "jzedmjsmlr";
    ASSERT_EQ(qor::detail::diffLineHash(x.data(), x.size()), qor::detail::diffLineHash(y.data(), y.size()));
    ASSERT_EQ(qor::detail::diffLineFingerprint(x.data(), x.size()),
              qor::detail::diffLineFingerprint(y.data(), y.size()));
    const DiffCase cases[] = {
        {"leading", x + "\n", y + "\n", "-<" + x + "\n+>" + y + "\n"},
        {"between common lines", "a\n" + x + "\nb\n", "a\n" + y + "\nb\n", "  a\n-<" + x + "\n+>" + y + "\n  b\n"},
        {"paired by rarity", "p\n" + x + "\nq\n", "r\n" + y + "\ns\n",
         "-<p\n-<" + x + "\n-<q\n+>r\n+>" + y + "\n+>s\n"},
        {"the equal line further on is taken", "p\n" + x + "\nq\n", "r\n" + y + "\n" + x + "\ns\n",
         "-<p\n+>r\n+>" + y + "\n  " + x + "\n-<q\n+>s\n"},
    };
    for (const DiffCase& c : cases)
        EXPECT_EQ(diff(c.first, c.second), c.expected) << c.name;
}

// Thousands of lines whose hashes all collide and whose texts all differ: no line
// may cost a pass over the other file's texts.
TEST_F(DiffFiles, ManyCollidingLinesAreComparedWithoutRereading)
{
    const int count = 4000;
    std::string first, second, expected;
    for (int i = 0; i < count; ++i) {
        first += "ab\n";
        second += "ca\n";
    }
    for (int i = 0; i < count; ++i)
        expected += "-<ab\n";
    for (int i = 0; i < count; ++i)
        expected += "+>ca\n";
    EXPECT_TRUE(diff(first, second) == expected);
}

TEST(DiffLineHash, FoldsWhiteSpaceAndWeighsEveryCharacter)
{
    struct Case {
        const char* first;
        const char* second;
        bool equal;
    };
    const Case cases[] = {
        {"xb", "yb", false}, // the first character counts
        {"ab", "ba", false},
        {"a\tb", "a b", true},
        {"a  b", "a b", false},
        {"a b  ", "a b", true},
        {" a", "a", false},
        {"", " \t ", true},
    };
    for (const Case& c : cases) {
        const uint32_t first = qor::detail::diffLineHash(c.first, std::strlen(c.first));
        const uint32_t second = qor::detail::diffLineHash(c.second, std::strlen(c.second));
        EXPECT_EQ(first == second, c.equal) << '"' << c.first << "\" against \"" << c.second << '"';
    }
}

// The hashes by their rules, a character at a time: the hash weighs each character by its
// position from 1 and adds one per run of white space inside the line, up to a NUL; the
// fingerprint is FNV-1a over the indentation width, 0xFF and the compared part with every
// white-space character as a blank.
qor::detail::DiffLineHashes referenceHashes(const std::string& line)
{
    auto space = [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
    std::size_t first = 0;
    while (first < line.size() && space(line[first]))
        ++first;
    std::size_t end = line.size();
    while (end > first && space(line[end - 1]))
        --end;
    uint32_t hash = 0;
    uint32_t fingerprint = 2166136261u;
    if (first == end)
        return {hash, fingerprint};
    auto add = [&](uint8_t b) { fingerprint = (fingerprint ^ b) * 16777619u; };
    for (std::size_t width = first; width != 0; width >>= 8)
        add(static_cast<uint8_t>(width));
    add(0xFF);
    bool hashing = true;
    for (std::size_t k = first; k < end; ++k) {
        const char c = line[k];
        hashing = hashing && c != '\0';
        if (hashing)
            hash += space(c) ? (k > first && space(line[k - 1]) ? 0u : 1u)
                             : static_cast<uint32_t>(static_cast<signed char>(c)) * static_cast<uint32_t>(k + 1);
        add(space(c) ? ' ' : static_cast<uint8_t>(c));
    }
    return {hash, fingerprint};
}

TEST(DiffLineHash, LinesOfEveryLengthHashAsTheRulesSay)
{
    // Lines shorter and longer than the blocks the hashes may be taken in, with runs of
    // every kind of white space across block ends, 8-bit bytes and now and then a NUL;
    // alone and two side by side.
    std::mt19937 random(31);
    const char alphabet[] = "ab \t\n\v\f\r\x80\xE9\xFF~";
    for (int round = 0; round < 3000; ++round) {
        std::string lines[2];
        for (std::string& line : lines) {
            line.resize(random() % (round % 10 == 0 ? 300 : 70));
            for (char& c : line)
                c = random() % 500 == 0 ? '\0' : alphabet[random() % (sizeof alphabet - 1)];
        }
        const auto [first, second] = qor::detail::diffLineHashesOfTwo(lines[0], lines[1]);
        for (int i = 0; i < 2; ++i) {
            const qor::detail::DiffLineHashes expected = referenceHashes(lines[i]);
            const qor::detail::DiffLineHashes alone = qor::detail::diffLineHashes(lines[i].data(), lines[i].size());
            const qor::detail::DiffLineHashes together = i == 0 ? first : second;
            SCOPED_TRACE("round " + std::to_string(round) + " line " + std::to_string(i));
            EXPECT_EQ(alone.hash, expected.hash);
            EXPECT_EQ(alone.fingerprint, expected.fingerprint);
            EXPECT_EQ(together.hash, expected.hash);
            EXPECT_EQ(together.fingerprint, expected.fingerprint);
        }
    }
}

// The lines marked "  " and "-<" must give back the first file, those marked "  " and "+>"
// the second, each in order; returns the number of common lines.
int checkIsEdit(const std::vector<std::string>& first, const std::vector<std::string>& second,
                const std::string& text, const std::string& label)
{
    std::vector<std::string> gotFirst;
    std::vector<std::string> gotSecond;
    int common = 0;
    std::size_t pos = 0;
    while (pos < text.size()) {
        const std::size_t end = text.find('\n', pos);
        if (end == std::string::npos) {
            ADD_FAILURE() << label << ": unterminated line";
            break;
        }
        const std::string mark = text.substr(pos, 2);
        const std::string line = text.substr(pos + 2, end - pos - 2);
        if (mark == "  ") {
            gotFirst.push_back(line);
            gotSecond.push_back(line);
            ++common;
        } else if (mark == "-<") {
            gotFirst.push_back(line);
        } else if (mark == "+>") {
            gotSecond.push_back(line);
        } else {
            ADD_FAILURE() << label << ": bad mark '" << mark << "'";
        }
        pos = end + 1;
    }
    EXPECT_EQ(gotFirst, first) << label;
    EXPECT_EQ(gotSecond, second) << label;
    return common;
}

std::string joined(const std::vector<std::string>& lines)
{
    std::string text;
    for (const std::string& line : lines)
        text += line + "\n";
    return text;
}

TEST_F(DiffFiles, ResultIsAnEditOfTheFirstFileIntoTheSecond)
{
    // Swapped lines: whichever line is paired, the other is removed and added again.
    for (const auto& [first, second] : std::vector<std::pair<std::vector<std::string>, std::vector<std::string>>>{
             {{"x", "y"}, {"y", "x"}}, {{"y", "x"}, {"x", "y"}}, {{"a", "b", "c", "d"}, {"d", "c", "b", "a"}}})
        EXPECT_EQ(checkIsEdit(first, second, diff(joined(first), joined(second)), "swapped " + first[0]), 1);

    // Random edits of small files with many repeated lines.
    std::mt19937 random(12345);
    const char* words[] = {"alpha", "beta", "gamma", "delta", ""};
    for (int round = 0; round < 300; ++round) {
        std::vector<std::string> first;
        const int size = static_cast<int>(random() % 12);
        for (int i = 0; i < size; ++i)
            first.push_back(words[random() % 5]);
        std::vector<std::string> second = first;
        for (int edits = static_cast<int>(random() % 4); edits > 0; --edits) {
            const std::size_t at = second.empty() ? 0 : random() % (second.size() + 1);
            switch (random() % 3) {
            case 0:
                second.insert(second.begin() + static_cast<long>(at), words[random() % 5]);
                break;
            case 1:
                if (at < second.size())
                    second.erase(second.begin() + static_cast<long>(at));
                break;
            default:
                if (second.size() > 1)
                    std::swap(second[at % second.size()], second[random() % second.size()]);
            }
        }
        checkIsEdit(first, second, diff(joined(first), joined(second)), "round " + std::to_string(round));
    }
}

// The matching done the plain way, line against line: the leading and trailing equal
// lines, then the first file's lines by how rarely their hash occurs (then hash as signed,
// then line number), each paired with the first unpaired equal line of the second file
// between the partners of the nearest paired lines around it; on the first pass only where
// both files hold the hash equally often. Lines end in LF only.
std::string referenceDiff(const std::vector<std::string>& a, const std::vector<std::string>& b)
{
    const int n = static_cast<int>(a.size());
    const int m = static_cast<int>(b.size());
    std::vector<int> partnerA(a.size(), -1);
    std::vector<int> partnerB(b.size(), -1);
    auto same = [&](int i, int j) { return qor::detail::sameDiffLine(a[i], b[j]); };
    auto pair = [&](int i, int j) {
        partnerA[i] = j;
        partnerB[j] = i;
    };
    for (int k = 0; k < n && k < m && same(k, k); ++k)
        pair(k, k);
    for (int i = n - 1, j = m - 1; i >= 0 && j >= 0 && partnerA[i] == -1 && partnerB[j] == -1 && same(i, j); --i, --j)
        pair(i, j);
    auto hashes = [](const std::vector<std::string>& lines) {
        std::vector<uint32_t> result;
        for (const std::string& line : lines)
            result.push_back(qor::detail::diffLineHash(line.data(), line.size()));
        return result;
    };
    const std::vector<uint32_t> hashA = hashes(a);
    const std::vector<uint32_t> hashB = hashes(b);
    auto occurrences = [](const std::vector<uint32_t>& in, uint32_t hash) {
        return static_cast<int>(std::count(in.begin(), in.end(), hash));
    };
    std::vector<int> order(a.size());
    for (int i = 0; i < n; ++i)
        order[i] = i;
    std::sort(order.begin(), order.end(), [&](int x, int y) {
        const auto key = [&](int i) {
            return std::make_tuple(occurrences(hashA, hashA[i]), static_cast<int32_t>(hashA[i]), i);
        };
        return key(x) < key(y);
    });
    for (const bool sameOccurrences : {true, false})
        for (const int i : order) {
            if (partnerA[i] != -1)
                continue;
            if (sameOccurrences && occurrences(hashA, hashA[i]) != occurrences(hashB, hashA[i]))
                continue;
            int low = 0;
            int high = m;
            for (int k = i - 1; k >= 0 && low == 0; --k)
                if (partnerA[k] != -1)
                    low = partnerA[k] + 1;
            for (int k = i + 1; k < n && high == m; ++k)
                if (partnerA[k] != -1)
                    high = partnerA[k];
            for (int j = low; j < high; ++j)
                if (partnerB[j] == -1 && same(i, j)) {
                    pair(i, j);
                    break;
                }
        }
    std::string text;
    for (int i = 0, j = 0; i < n || j < m;) {
        if (i < n && partnerA[i] == -1) {
            text += "-<" + a[i++] + "\n";
        } else if (j < m && partnerB[j] == -1) {
            text += "+>" + b[j++] + "\n";
        } else {
            if (i < n)
                text += "  " + a[i++] + "\n";
            if (j < m)
                ++j;
        }
    }
    return text;
}

TEST_F(DiffFiles, GeneratedFilesCompareAsLineByLine)
{
    // Few distinct lines, so that hashes repeat: lines that differ only in white space
    // (equal), lines whose hashes meet while their texts differ ("ab" and "ca"), and, in
    // the larger files, long runs of one line, where the search for a partner goes a long
    // way within the lines of one hash.
    const std::vector<std::string> pool = {"ab", "ca", "ab ", "a b", "a\tb", "a  b", " ab", "", "x = 1;",
                                           "x = 2;", "return x;", "}", "{"};
    std::mt19937 random(2024);
    for (int round = 0; round < 200; ++round) {
        const bool large = round % 20 == 0;
        const std::size_t distinct = 2 + random() % (pool.size() - 1);
        std::vector<std::string> first(random() % (large ? 3000 : 60));
        for (std::string& line : first)
            line = random() % 4 == 0 ? "line " + std::to_string(random() % 1000) : pool[random() % distinct];
        std::vector<std::string> second = first;
        for (int edits = static_cast<int>(random() % (large ? 60 : 8)); edits > 0; --edits) {
            const std::size_t at = random() % (second.size() + 1);
            const std::size_t span = 1 + random() % (large ? 40 : 4);
            switch (random() % 4) {
            case 0: // insertion
                second.insert(second.begin() + static_cast<long>(at), span, pool[random() % distinct]);
                break;
            case 1: // removal
                second.erase(second.begin() + static_cast<long>(at),
                             second.begin() + static_cast<long>(std::min(at + span, second.size())));
                break;
            case 2: // change
                if (at < second.size())
                    second[at] = "changed " + std::to_string(random() % 10);
                break;
            default: // a repeated block
                if (at < second.size()) {
                    const std::vector<std::string> block(second.begin() + static_cast<long>(at),
                                                         second.begin() +
                                                             static_cast<long>(std::min(at + span, second.size())));
                    second.insert(second.begin() + static_cast<long>(random() % (second.size() + 1)), block.begin(),
                                  block.end());
                }
            }
        }
        EXPECT_EQ(diff(joined(first), joined(second)), referenceDiff(first, second)) << "round " << round;
    }
}

TEST_F(DiffFiles, LargeFilesKeepEveryUnchangedLine)
{
    // Many buffers long, with a line longer than a buffer, changes near both ends, a
    // removed and an added block: the readers must find every line again by its offset.
    std::vector<std::string> first;
    for (int i = 0; i < 4000; ++i)
        first.push_back("line " + std::to_string(i) + (i == 1500 ? std::string(30000, 'w') : ""));
    std::vector<std::string> second = first;
    second[3] = "changed near the start";
    second[3990] = "changed near the end";
    second.erase(second.begin() + 2000, second.begin() + 2010);
    second.insert(second.begin() + 3000, 5, "added");
    const int common = checkIsEdit(first, second, diff(joined(first), joined(second)), "large");
    EXPECT_EQ(common, 4000 - 2 - 10);
}

TEST_F(DiffFiles, MissingOrUnreadableFileThrows)
{
    const STRING present = write("present.txt", "a\n");
    const STRING missing((root + "/missing.txt").c_str());
    const std::string cause = std::string(": Caused by: ") + std::strerror(ENOENT);
    const std::string openFailed = "File Open For Read Failed: " + root + "/missing.txt" + cause;
    struct Case {
        STRING first;
        STRING second;
    };
    for (const Case& c : {Case{missing, present}, Case{present, missing}})
        EXPECT_EQ(outcome([&] { qor::diffFiles(c.first, c.second); }), "OpenReadError: " + openFailed);
    // A folder opens but cannot be read; the reader knows no file name.
    EXPECT_EQ(outcome([&] { qor::diffFiles(present, STRING(root.c_str())); }),
              std::string("ReadError: File Read Failed: Caused by: ") + std::strerror(EISDIR));
}

TEST_F(DiffFiles, NamesWithEightBitCharactersReachTheirFiles)
{
    // On disk the name is UTF-8; in memory it is Windows-1252.
    qor_test::writeBytes(folder / "caf\xC3\xA9.txt", "a\nb\n");
    const STRING name((root + "/caf\xE9.txt").c_str());
    ASSERT_EQ(name.getCharSet(), STRING::ansiCharSet);
    EXPECT_EQ(bytes(qor::diffFiles(name, write("other.txt", "a\n"))), "  a\n-<b\n");
}

// Every allocation of the comparison in turn fails once; each must throw the library's
// AllocError, and the comparison must succeed again afterwards.
TEST_F(DiffFiles, MemoryFailureThrowsAllocError)
{
    const STRING first = write("first.txt", "a\nb\nc\nd\ne\nf\n");
    const STRING second = write("second.txt", "a\nx\nc\ne\nd\nf\n");
    const std::string expected = bytes(qor::diffFiles(first, second));
    std::string result;
    int failures;
    {
        qor_test::AllocationCountdown countdown;
        failures = countdown.failEachInTurn("diffFiles", [&] { result = bytes(qor::diffFiles(first, second)); });
    }
    EXPECT_EQ(result, expected);
    EXPECT_GE(failures, 4); // two tables at least, and the result text
    EXPECT_EQ(bytes(qor::diffFiles(first, second)), expected);
}

TEST_F(DiffFiles, ComparisonsOnTwoThreadsKeepTheirOwnResults)
{
    const STRING a1 = write("a1", "one\ntwo\n");
    const STRING a2 = write("a2", "one\nthree\n");
    const STRING b1 = write("b1", "x\n");
    const STRING b2 = write("b2", "y\nx\n");
    std::atomic<int> wrong{0};
    auto work = [&wrong](const STRING& first, const STRING& second, const std::string& expected) {
        for (int i = 0; i < 200; ++i) {
            const STRING result = qor::diffFiles(first, second);
            if (bytes(result) != expected)
                ++wrong;
        }
    };
    // Each thread gets its own copies of the names: texts are not shared between threads.
    std::thread t1(work, STRING(a1.getText()), STRING(a2.getText()), "  one\n-<two\n+>three\n");
    std::thread t2(work, STRING(b1.getText()), STRING(b2.getText()), "+>y\n  x\n");
    t1.join();
    t2.join();
    EXPECT_EQ(wrong.load(), 0);
}

} // namespace
