// Times STRING against std::string on the same work and prints the ratios:
// appending 10 MB one character at a time, copying texts, comparing texts.
#include <cstdio>
#include <string>
#include <vector>

#include "bench_timing.h"
#include "qor/string.h"

namespace {

using bench::seconds;

volatile long sink;

void report(const char* what, double ours, double theirs)
{
    std::printf("%-28s STRING %8.4f s   std::string %8.4f s   ratio %6.2f\n", what, ours, theirs,
                theirs > 0 ? ours / theirs : 0.0);
}

} // namespace

int main()
{
    constexpr int appendSize = 10 * 1024 * 1024;
    qor::STRING big;
    std::string bigStd;
    report("append 10 MB by characters",
           seconds([&] { for (int i = 0; i < appendSize; ++i) big.appendChar(static_cast<char>('a' + i % 26)); }),
           seconds([&] { for (int i = 0; i < appendSize; ++i) bigStd.push_back(static_cast<char>('a' + i % 26)); }));

    constexpr int copies = 1000000;
    qor::STRING text("a text of about sixty characters, used for copy and compare");
    std::string textStd(text.getText());
    report("copy 1e6 texts", seconds([&] {
               std::vector<qor::STRING> kept(64);
               for (int i = 0; i < copies; ++i)
                   kept[i % 64] = text;
               sink = kept[0].getLength();
           }),
           seconds([&] {
               std::vector<std::string> kept(64);
               for (int i = 0; i < copies; ++i)
                   kept[i % 64] = textStd;
               sink = static_cast<long>(kept[0].size());
           }));

    qor::STRING other("a text of about sixty characters, used for copy and comparE");
    std::string otherStd(other.getText());
    constexpr int compares = 2000000;
    report("compare 2e6 texts", seconds([&] {
               long n = 0;
               for (int i = 0; i < compares; ++i)
                   n += text.compare(other) < 0;
               sink = n;
           }),
           seconds([&] {
               long n = 0;
               for (int i = 0; i < compares; ++i)
                   n += textStd.compare(otherStd) < 0;
               sink = n;
           }));
    return 0;
}
