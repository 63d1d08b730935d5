#include "qor/locker.h"

#include <chrono>

#include <unistd.h>

namespace qor {

namespace {
// A few microseconds of looking before a waiting lock sleeps.
constexpr int spinRounds = 100;

inline void relaxProcessor()
{
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#elif defined(__aarch64__)
    asm volatile("yield");
#endif
}
} // namespace

int32_t currentThreadId()
{
    thread_local const int32_t id = static_cast<int32_t>(::gettid());
    return id;
}

bool Locker::lock(uint32_t timeout)
{
    const int32_t self = currentThreadId();
    // Only this thread can have written its own id, so the test needs no lock.
    if (owner.load(std::memory_order_acquire) == self) {
        count.store(count.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
        return true;
    }
    const auto start = std::chrono::steady_clock::now();
    for (bool spun = timeout == 0;;) {
        int32_t expected = -1;
        if (owner.compare_exchange_strong(expected, self, std::memory_order_acquire, std::memory_order_relaxed)) {
            count.store(1, std::memory_order_relaxed);
            return true;
        }
        // Most holds are a few list steps long: a short spin takes the lock as it is
        // given back, where a wait would give the processor away and wait to get it
        // back on a busy machine.
        if (!spun) {
            spun = true;
            for (int i = 0; i < spinRounds && owner.load(std::memory_order_relaxed) != -1; ++i)
                relaxProcessor();
            continue;
        }
        const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(
            std::chrono::steady_clock::now() - start).count();
        if (static_cast<uint64_t>(elapsed) >= timeout)
            return false;
        // Whether the wait is woken or times out, the lock is tried once more.
        event.wait(static_cast<uint32_t>(timeout - static_cast<uint64_t>(elapsed)));
    }
}

void Locker::unlock()
{
    if (owner.load(std::memory_order_acquire) != currentThreadId())
        return;
    const int32_t remaining = count.load(std::memory_order_relaxed) - 1;
    count.store(remaining, std::memory_order_relaxed);
    if (remaining > 0)
        return;
    owner.store(-1, std::memory_order_release);
    event.signal();
}

} // namespace qor
