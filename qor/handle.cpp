#include "qor/handle.h"

#include <chrono>

namespace qor::windows {

void WaitableObject::signal()
{
    {
        std::lock_guard<std::mutex> guard(mutex);
        signalled = true;
    }
    // An auto-reset object lets one wait through; waking more would only make the
    // others go back to sleep.
    if (autoReset)
        changed.notify_one();
    else
        changed.notify_all();
}

bool WaitableObject::wait(uint32_t milliseconds)
{
    std::unique_lock<std::mutex> guard(mutex);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    if (!changed.wait_until(guard, deadline, [this] { return signalled; }))
        return false;
    if (autoReset)
        signalled = false;
    return true;
}

bool WaitableObject::isSignalled() const
{
    std::lock_guard<std::mutex> guard(mutex);
    return signalled;
}

} // namespace qor::windows
