#pragma once
// The clock of the benchmark programs, and the side-by-side timing of a routine and its
// peer: one warm-up each, then the median of several runs taken in turn, so that both
// see the same load on a shared machine; each at the base size and ten times larger,
// under a fixed heap policy and, where the program allows, in a process of its own.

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

// Timed runs per measurement (at least five; odd, so that the median is one run).
constexpr int runs = 5;

struct Times {
    double ours;
    double peer;
};

template <class Ours, class Peer>
Times medians(Ours&& ours, Peer&& peer)
{
    ours();
    peer();
    std::vector<double> a;
    std::vector<double> b;
    for (int i = 0; i < runs; ++i) {
        a.push_back(seconds(ours));
        b.push_back(seconds(peer));
    }
    std::sort(a.begin(), a.end());
    std::sort(b.begin(), b.end());
    return {a[runs / 2], b[runs / 2]};
}

// One routine against its peer; run(scale) builds the data for scale 1 or 10 and returns
// the medians.
struct Case {
    const char* routine;
    const char* peer;
    const char* size; // of scale 1
    std::function<Times(int scale)> run;
};

inline void printHeader()
{
    std::printf("%-34s %-34s %-18s %9s %9s %6s %9s %9s %6s %7s %7s\n", "routine", "peer", "size (1x)",
                "ours 1x", "peer 1x", "ratio", "ours 10x", "peer 10x", "ratio", "growth", "peer");
    std::printf("%-34s %-34s %-18s %9s %9s %6s %9s %9s %6s %7s %7s\n", "", "", "", "s", "s", "", "s", "s",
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
        std::printf("%-34s %-34s %-18s %9.4f %9.4f %6.2f %9.4f %9.4f %6.2f %7.2f %7.2f\n", c.routine, c.peer,
                    c.size, small.ours, small.peer, small.ours / small.peer, large.ours, large.peer,
                    large.ours / large.peer, large.ours / small.ours, large.peer / small.peer);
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
