#pragma once
// Timing helpers of the lock and thread tests: measured waits with tolerances.

#include <chrono>
#include <thread>

namespace qor::test {

using Clock = std::chrono::steady_clock;

inline long long msSince(Clock::time_point start)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

// Polls a condition that another thread makes true; false when it stays false
// for three seconds.
template <class Condition>
bool eventually(Condition condition)
{
    const auto deadline = Clock::now() + std::chrono::seconds(3);
    while (!condition()) {
        if (Clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

} // namespace qor::test
