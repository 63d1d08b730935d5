// Times the STRING routines against the C and C++ library routines that do the same job:
// comparing, searching, wildcards, appending and copying, on generated texts of a base
// size and ten times that. A copy is timed twice: shared (against a shared_ptr copy,
// reference counted as ours is) and then written by one byte (against a std::string
// copy with one byte changed). Each case at each size in a process of its own, the
// sides interleaved over the rounds of bench_timing.h.
#include <fnmatch.h>
#include <strings.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "bench_timing.h"
#include "qor/string.h"

namespace {

using bench::Case;
using bench::expectSame;
using bench::interleave;
using bench::Times;

volatile long sink;

// Read through a volatile on every use, so that a pure function of the same arguments is
// not called once for all the repeats.
const char* fresh(const char* text)
{
    const char* volatile held = text;
    return held;
}

constexpr int megabyte = 1000000;

// Words of letters (about one in a hundred an accented Windows-1252 letter) between
// blanks and punctuation: a text of n bytes without NUL.
std::string makeText(std::size_t n, unsigned seed)
{
    static const char accented[] = "\xE4\xF6\xFC\xC4\xD6\xDC\xDF\xE9\xE8\xE0";
    static const char separators[] = "      ,.;:-!?";
    std::mt19937 random(seed);
    std::string text;
    text.reserve(n);
    while (text.size() < n) {
        const int length = 2 + static_cast<int>(random() % 9);
        for (int i = 0; i < length && text.size() < n; ++i) {
            const unsigned r = random() % 100;
            if (r == 0)
                text.push_back(accented[random() % 10]);
            else
                text.push_back(static_cast<char>((r < 10 ? 'A' : 'a') + random() % 26));
        }
        if (text.size() < n)
            text.push_back(separators[random() % (sizeof separators - 1)]);
    }
    return text;
}

// The same text with the case of every other ASCII letter swapped.
std::string swapSomeCase(std::string text)
{
    for (std::size_t i = 0; i < text.size(); i += 2) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c < 0x80 && std::isalpha(c))
            text[i] = static_cast<char>(c ^ 0x20);
    }
    return text;
}

Times compareEqual(int scale)
{
    const std::string bytes = makeText(std::size_t(10) * megabyte * scale, 1);
    const qor::STRING a(bytes.c_str());
    const qor::STRING b(bytes.c_str());
    constexpr int repeats = 5;
    expectSame(a.compare(b), 0, "compare");
    return interleave(
        [&] {
            long n = 0;
            for (int i = 0; i < repeats; ++i)
                n += a.compare(b);
            sink = n;
        },
        [&] {
            long n = 0;
            for (int i = 0; i < repeats; ++i)
                n += std::memcmp(fresh(a.getText()), fresh(b.getText()), bytes.size());
            sink = n;
        });
}

Times compareCaseInsensitive(int scale)
{
    const std::string bytes = makeText(std::size_t(10) * megabyte * scale, 2);
    const qor::CI_STRING a(bytes.c_str());
    const qor::CI_STRING b(swapSomeCase(bytes).c_str());
    constexpr int repeats = 5;
    expectSame(a.compare(b), 0, "CI_STRING compare");
    return interleave(
        [&] {
            long n = 0;
            for (int i = 0; i < repeats; ++i)
                n += a.compare(b);
            sink = n;
        },
        [&] {
            long n = 0;
            for (int i = 0; i < repeats; ++i)
                n += strcasecmp(fresh(a.getText()), fresh(b.getText()));
            sink = n;
        });
}

Times search(int scale)
{
    std::string bytes = makeText(std::size_t(10) * megabyte * scale, 3);
    const char* pattern = "Bullfinches";
    bytes.replace(bytes.size() - 20, std::strlen(pattern), pattern);
    const qor::STRING text(bytes.c_str());
    constexpr int repeats = 5;
    expectSame(text.searchText(pattern), static_cast<long>(bytes.find(pattern)), "searchText");
    return interleave(
        [&] {
            long n = 0;
            for (int i = 0; i < repeats; ++i)
                n += text.searchText(pattern);
            sink = n;
        },
        [&] {
            long n = 0;
            for (int i = 0; i < repeats; ++i)
                n += static_cast<long>(bytes.find(pattern));
            sink = n;
        });
}

// A whole word by the C runtime's classes, found among its occurrences inside other words.
long findWholeWord(const std::string& text, const std::string& word)
{
    auto boundary = [](char c) {
        const unsigned char u = static_cast<unsigned char>(c);
        return u < 0x80 && (std::isspace(u) || std::ispunct(u));
    };
    for (std::size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1)) {
        if (at > 0 && !boundary(text[at - 1]))
            continue;
        if (at + word.size() < text.size() && !boundary(text[at + word.size()]))
            continue;
        return static_cast<long>(at);
    }
    return -1;
}

Times searchWholeWord(int scale)
{
    // The word stands inside longer words about every 200 bytes, alone only at the end.
    std::string bytes = makeText(std::size_t(10) * megabyte * scale, 4);
    for (std::size_t at = 100; at + 300 < bytes.size(); at += 200)
        bytes.replace(at, 9, "swordfish");
    bytes.replace(bytes.size() - 12, 6, " word ");
    const qor::STRING text(bytes.c_str());
    constexpr int repeats = 5;
    expectSame(text.searchText("word", 0, true), findWholeWord(bytes, "word"), "whole word");
    return interleave(
        [&] {
            long n = 0;
            for (int i = 0; i < repeats; ++i)
                n += text.searchText("word", 0, true);
            sink = n;
        },
        [&] {
            long n = 0;
            for (int i = 0; i < repeats; ++i)
                n += findWholeWord(bytes, "word");
            sink = n;
        });
}

std::vector<std::string> makeNames(int count)
{
    static const char* const stems[] = {"report", "invoice", "letter", "draft", "minutes"};
    static const char* const extensions[] = {"txt", "xml", "doc", "pdf", "tmp"};
    std::mt19937 random(5);
    std::vector<std::string> names;
    names.reserve(static_cast<std::size_t>(count));
    char name[64];
    for (int i = 0; i < count; ++i) {
        std::snprintf(name, sizeof name, "%s_%05u_%c%u.%s", stems[random() % 5], static_cast<unsigned>(random() % 100000),
                      static_cast<char>('a' + random() % 26), static_cast<unsigned>(random() % 1000),
                      extensions[random() % 5]);
        names.emplace_back(name);
    }
    return names;
}

std::function<Times(int)> wildcard(const char* pattern)
{
    return [pattern](int scale) {
        const std::vector<std::string> names = makeNames(100000 * scale);
        auto ours = [&] {
            long n = 0;
            for (const std::string& name : names)
                n += qor::matchWildcard(name.c_str(), pattern);
            return n;
        };
        auto peer = [&] {
            long n = 0;
            for (const std::string& name : names)
                n += fnmatch(pattern, name.c_str(), 0) == 0;
            return n;
        };
        expectSame(ours(), peer(), pattern);
        return interleave([&] { sink = ours(); }, [&] { sink = peer(); });
    };
}

Times appendStrings(int scale)
{
    const int count = 1000000 * scale;
    const qor::STRING piece("a piece, ");
    const std::string pieceStd(piece.getText());
    return interleave(
        [&] {
            qor::STRING text;
            for (int i = 0; i < count; ++i)
                text += piece;
            sink = text.getLength();
        },
        [&] {
            std::string text;
            for (int i = 0; i < count; ++i)
                text += pieceStd;
            sink = static_cast<long>(text.size());
        });
}

Times appendChars(int scale)
{
    const int count = 10 * megabyte * scale;
    return interleave(
        [&] {
            qor::STRING text;
            for (int i = 0; i < count; ++i)
                text.appendChar(static_cast<char>('a' + i % 26));
            sink = text.getLength();
        },
        [&] {
            std::string text;
            for (int i = 0; i < count; ++i)
                text.push_back(static_cast<char>('a' + i % 26));
            sink = static_cast<long>(text.size());
        });
}

// Copies of one text into 64 kept places. A STRING copy shares the buffer and counts its
// holders (a plain count: texts are not shared between threads), so its like is a
// shared_ptr copy, not a deep std::string copy (libstdc++ counts without atomic
// operations while the process has one thread, as the process of each case has).
Times copyTexts(int scale)
{
    const int copies = 1000000 * scale;
    const qor::STRING text("a text of about sixty characters, used for copy and compare");
    const auto shared = std::make_shared<const std::string>(text.getText());
    return interleave(
        [&] {
            std::vector<qor::STRING> kept(64);
            for (int i = 0; i < copies; ++i)
                kept[static_cast<std::size_t>(i % 64)] = text;
            sink = kept[0].getLength();
        },
        [&] {
            std::vector<std::shared_ptr<const std::string>> kept(64);
            for (int i = 0; i < copies; ++i)
                kept[static_cast<std::size_t>(i % 64)] = shared;
            sink = static_cast<long>(kept[0]->size());
        });
}

// A copy that is then written: one byte changed, so that the shared buffer must be
// copied; against a std::string copy with one byte changed (whose kept places reuse
// their storage, which a copy made unshared cannot).
Times copyAndWrite(int scale)
{
    const int copies = 1000000 * scale;
    const qor::STRING text("a text of about sixty characters, used for copy and compare");
    const std::string textStd(text.getText());
    return interleave(
        [&] {
            std::vector<qor::STRING> kept(64);
            for (int i = 0; i < copies; ++i) {
                qor::STRING& copy = kept[static_cast<std::size_t>(i % 64)];
                copy = text;
                copy.replaceRange(i % 59, 1, "#");
            }
            sink = kept[0].getLength();
        },
        [&] {
            std::vector<std::string> kept(64);
            for (int i = 0; i < copies; ++i) {
                std::string& copy = kept[static_cast<std::size_t>(i % 64)];
                copy = textStd;
                copy[static_cast<std::size_t>(i % 59)] = '#';
            }
            sink = static_cast<long>(kept[0].size());
        });
}

} // namespace

int main(int argc, char** argv)
{
    const std::vector<Case> cases = {
        {"compare of equal texts", "memcmp", "10 MB x5", compareEqual},
        {"CI_STRING compare", "strcasecmp", "10 MB x5", compareCaseInsensitive},
        {"searchText", "std::string::find", "10 MB x5", search},
        {"searchText whole word", "std::string::find + check", "10 MB x5", searchWholeWord},
        {"matchWildcard no star", "fnmatch", "100,000 names", wildcard("report_0123?_?5?.txt")},
        {"matchWildcard star first", "fnmatch", "100,000 names", wildcard("*.xml")},
        {"matchWildcard star last", "fnmatch", "100,000 names", wildcard("draft_1*")},
        {"matchWildcard stars at both ends", "fnmatch", "100,000 names", wildcard("*_12*")},
        {"matchWildcard general", "fnmatch", "100,000 names", wildcard("*e*_?1*_*3.?o*")},
        {"+= of a STRING", "std::string +=", "1,000,000 appends", appendStrings},
        {"appendChar", "std::string push_back", "10 MB", appendChars},
        {"copy of a STRING (shared)", "shared_ptr<const string> copy", "1,000,000 copies", copyTexts},
        {"copy of a STRING, one byte changed", "std::string copy, one byte changed", "1,000,000 copies", copyAndWrite},
    };
    return bench::runCases(cases, argc, argv, true);
}
