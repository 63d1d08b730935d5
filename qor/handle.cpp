#include "qor/handle.h"

#include <chrono>

namespace qor::windows {

void WaitableObject::signal()
{
    std::unique_lock<std::mutex> guard(mutex);
    if (!autoReset) {
        signalled = true;
        guard.unlock();
        changed.notify_all();
        return;
    }
    if (releases < waiters) {
        ++releases;
        guard.unlock();
        // Whichever waiter wakes takes the release; the others sleep on.
        changed.notify_one();
        return;
    }
    signalled = true;
}

bool WaitableObject::wait(uint32_t milliseconds)
{
    std::unique_lock<std::mutex> guard(mutex);
    if (!autoReset) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
        return changed.wait_until(guard, deadline, [this] { return signalled; });
    }
    if (signalled) {
        signalled = false;
        return true;
    }
    if (milliseconds == 0)
        return false;
    ++waiters;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    // A release handed out as the time runs out is still taken, so none is lost.
    const bool released = changed.wait_until(guard, deadline, [this] { return releases > 0; });
    --waiters;
    if (released)
        --releases;
    return released;
}

bool WaitableObject::isSignalled() const
{
    std::lock_guard<std::mutex> guard(mutex);
    return signalled;
}

} // namespace qor::windows
