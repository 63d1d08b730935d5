#pragma once
// The clock of the benchmark programs, and the side-by-side timing of a routine and its
// peers: one warm-up each, then several rounds in which every side runs once, so that
// all see the same load on a shared machine; median, minimum and maximum of each side,
// and the load average at the start; each at the base size and ten times larger where
// asked, under a fixed heap policy and, where the program allows, in a process of its own.

#include <malloc.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace bench {

// Wall-clock seconds that the work takes.
template <class F>
double seconds(F&& work)
{
    auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Timed rounds per measurement (at least five; odd, so that the median is one run).
constexpr int rounds = 5;

// The spread of one side's timed runs.
struct Stats {
    double median = 0;
    double min = 0;
    double max = 0;
};

inline Stats statsOf(std::vector<double> times)
{
    if (times.empty())
        return {};
    std::sort(times.begin(), times.end());
    return {times[times.size() / 2], times.front(), times.back()};
}

// One routine against its peer; the ratio is of the medians, ours over the peer's.
struct Times {
    Stats ours;
    Stats peer;
    double ratio() const { return ours.median / peer.median; }
};

// One side of a comparison: what it runs (timed), what it needs done before each run
// (untimed: clearing a cache, removing the last run's output), and a short line of
// what the side does, printed beside its figures so that a reader sees whether the
// two do the same work.
struct Side {
    std::string name;
    std::string does;
    std::function<void()> run;
    std::function<void()> prepare = {};
};

// Runs every side once untimed, then the rounds: in each round every side runs once,
// the order turned by one each round, so that all sides meet the same load and none
// always follows the same neighbour. The spread of each side, in the order given.
inline std::vector<Stats> compare(const std::vector<Side>& sides, int roundCount = rounds)
{
    std::vector<std::vector<double>> times(sides.size());
    for (const Side& side : sides) {
        if (side.prepare)
            side.prepare();
        side.run();
    }
    for (int round = 0; round < roundCount; ++round)
        for (std::size_t i = 0; i < sides.size(); ++i) {
            const std::size_t k = (i + static_cast<std::size_t>(round)) % sides.size();
            if (sides[k].prepare)
                sides[k].prepare();
            times[k].push_back(seconds(sides[k].run));
        }
    std::vector<Stats> result;
    for (auto& t : times)
        result.push_back(statsOf(std::move(t)));
    return result;
}

// Ours against one peer, interleaved as compare does.
template <class Ours, class Peer>
Times interleave(Ours&& ours, Peer&& peer, std::function<void()> prepare = {})
{
    const std::vector<Stats> s = compare({{"ours", "", ours, prepare}, {"peer", "", peer, prepare}});
    return {s[0], s[1]};
}

// "median (min-max)" in seconds, four significant digits: short runs do not show as 0.
inline std::string spread(const Stats& s)
{
    char text[96];
    std::snprintf(text, sizeof text, "%.4g (%.4g-%.4g)", s.median, s.min, s.max);
    return text;
}

// The machine's 1-minute load average, printed at the start of every benchmark: a
// figure taken on a busy machine says so.
inline void printLoadAverage()
{
    double load = -1;
    if (std::FILE* f = std::fopen("/proc/loadavg", "r")) {
        if (std::fscanf(f, "%lf", &load) != 1)
            load = -1;
        std::fclose(f);
    }
    std::printf("load average (1 min) at start: %.2f; %d interleaved rounds after a warm-up, "
                "median (min-max) in seconds\n",
                load, rounds);
}

// Prints each side's spread and, for every side after the first, the first side's
// median over its own: the ratio (ours / peer) when the first side is ours and the
// others are peers doing the same work. A label of "overhead" says that the other side
// is a cost reference (a null sink, a read that skips a step), not a peer.
inline void printComparison(const char* title, const std::vector<Side>& sides, const std::vector<Stats>& stats,
                            const char* label = "ratio")
{
    std::printf("%s\n", title);
    for (std::size_t i = 0; i < sides.size(); ++i) {
        std::printf("  %-28s %-34s", sides[i].name.c_str(), spread(stats[i]).c_str());
        if (i > 0)
            std::printf("  %s %s/%s %.3g", label, sides[0].name.c_str(), sides[i].name.c_str(),
                        stats[0].median / stats[i].median);
        std::printf("\n");
        if (!sides[i].does.empty())
            std::printf("  %-28s %s\n", "", sides[i].does.c_str());
    }
    std::fflush(stdout);
}

// One routine against its peer; run(scale) builds the data for scale 1 or 10 and returns
// the interleaved times.
struct Case {
    const char* routine;
    const char* peer;
    const char* size; // of scale 1
    std::function<Times(int scale)> run;
};

inline void printHeader()
{
    printLoadAverage();
    std::printf("%-34s %-34s %-18s %28s %28s %6s %28s %28s %6s %7s %7s\n", "routine", "peer", "size (1x)",
                "ours 1x", "peer 1x", "ratio", "ours 10x", "peer 10x", "ratio", "growth", "peer");
    std::printf("%-34s %-34s %-18s %28s %28s %6s %28s %28s %6s %7s %7s\n", "", "", "", "s", "s", "", "s", "s",
                "", "ours", "growth");
}

// Holds the heap's policy for large blocks fixed. The C library otherwise raises the size
// from which it maps blocks of their own each time such a block is freed (up to 32 MiB),
// so that after the warm-up the blocks of the base size come from memory the process
// holds already while those of ten times the size still get new pages from the kernel,
// which costs about as much as the work itself on a virtual machine: the growth then
// measured the heap's state, not the routine. Fixed at its starting value, every run of
// every size gets its large blocks as new pages, as in a fresh process (and as GNU diff,
// a process of its own, always does).
inline void fixHeapPolicy() { mallopt(M_MMAP_THRESHOLD, 128 * 1024); }

// Runs a case at one size in a child process of its own, so that it meets the heap as a
// fresh process does, not as the cases and the size before it left it (a heap in which
// earlier cases freed many small blocks lends their pages to the growth of a large block).
// For programs without threads or open connections, which a child cannot carry on.
inline Times runApart(const Case& c, int scale)
{
    int channel[2];
    if (pipe(channel) != 0) {
        std::perror("pipe");
        std::exit(1);
    }
    std::fflush(stdout);
    const pid_t child = fork();
    if (child < 0) {
        std::perror("fork");
        std::exit(1);
    }
    if (child == 0) {
        close(channel[0]);
        const Times times = c.run(scale);
        _exit(write(channel[1], &times, sizeof times) == static_cast<ssize_t>(sizeof times) ? 0 : 1);
    }
    close(channel[1]);
    Times times{};
    const bool received = read(channel[0], &times, sizeof times) == static_cast<ssize_t>(sizeof times);
    close(channel[0]);
    int status = 0;
    waitpid(child, &status, 0);
    if (!received || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "%s: the run at scale %d failed\n", c.routine, scale);
        std::exit(1);
    }
    return times;
}

// Runs the cases whose routine contains one of the filters (all without filters); with
// apart, each case at each size in a process of its own.
inline int runCases(const std::vector<Case>& cases, int argc, char** argv, bool apart = false)
{
    fixHeapPolicy();
    printHeader();
    for (const Case& c : cases) {
        bool wanted = argc < 2;
        for (int i = 1; i < argc; ++i)
            wanted = wanted || std::strstr(c.routine, argv[i]) != nullptr;
        if (!wanted)
            continue;
        const Times small = apart ? runApart(c, 1) : c.run(1);
        const Times large = apart ? runApart(c, 10) : c.run(10);
        std::printf("%-34s %-34s %-18s %28s %28s %6.3g %28s %28s %6.3g %7.3g %7.3g\n", c.routine, c.peer, c.size,
                    spread(small.ours).c_str(), spread(small.peer).c_str(), small.ratio(), spread(large.ours).c_str(),
                    spread(large.peer).c_str(), large.ratio(), large.ours.median / small.ours.median,
                    large.peer.median / small.peer.median);
        std::fflush(stdout);
    }
    return 0;
}

// Stops the program when ours and the peer disagree, so that a timing never hides a
// wrong result.
inline void expectSame(long ours, long peer, const char* what)
{
    if (ours != peer) {
        std::fprintf(stderr, "%s: ours %ld, peer %ld\n", what, ours, peer);
        std::exit(1);
    }
}

} // namespace bench
