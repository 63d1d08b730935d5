#pragma once
// Work split into parts that run at once, each on a thread of its own, for a routine
// that a user waits for.

#include <system_error>
#include <thread>
#include <vector>

namespace qor {

// Runs work(0) to work(n - 1) at once, work(0) on the calling thread and each other on
// a thread of its own, and returns when all have ended. Where the system gives no more
// threads the calling thread runs the parts left over in turn. work must not throw.
template <class Work>
void runSideBySide(unsigned n, Work work)
{
    std::vector<std::thread> threads;
    unsigned started = 1;
    try {
        threads.reserve(n > 0 ? n - 1 : 0);
        for (; started < n; ++started)
            threads.emplace_back(work, started);
    } catch (const std::system_error&) {
    } catch (const std::bad_alloc&) {
    }
    if (n > 0)
        work(0u);
    for (unsigned part = started; part < n; ++part)
        work(part);
    for (std::thread& thread : threads)
        thread.join();
}

} // namespace qor
