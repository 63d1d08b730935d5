#pragma once
// The clock of the benchmark programs.

#include <chrono>

namespace bench {

// Wall-clock seconds that the work takes.
template <class F>
double seconds(F&& work)
{
    auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

} // namespace bench
