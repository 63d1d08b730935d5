#pragma once
// The library's recursive lock: the owning thread may lock it again, every attempt
// has a time-out in milliseconds, and each final unlock wakes one waiting thread.

#include <atomic>
#include <cstdint>

#include "qor/handle.h"

namespace qor {

// The system's id of the calling thread; never -1.
int32_t currentThreadId();

class Locker {
public:
    Locker() = default;
    Locker(const Locker&) = delete;
    Locker& operator=(const Locker&) = delete;

    // True when the calling thread now holds the lock. The owner only counts up;
    // 0 tries once without waiting; INFINITE waits without practical limit.
    // Never throws: a time-out leaves owner and count as they were.
    bool lock(uint32_t timeout);
    // Releases one hold of the calling thread; ignored for any other thread.
    void unlock();

    // The owner's thread id, -1 when free.
    int32_t getOwner() const { return owner.load(std::memory_order_acquire); }
    // How often the owner holds the lock; meaningful on the owner's thread.
    int32_t getCount() const { return count.load(std::memory_order_relaxed); }

private:
    Conditional event;                // signalled by every final unlock
    std::atomic<int32_t> owner{-1};
    std::atomic<int32_t> count{0};    // written by the owner only
};

// Holds a lock for the length of a block. Users test isLocked() before they touch
// the guarded data: an attempt may time out.
class LockGuard {
public:
    LockGuard(Locker& locker, uint32_t timeout) : locker(&locker), locked(locker.lock(timeout)) {}
    ~LockGuard()
    {
        if (locked) {
            locker->unlock();
            locked = false;
        }
    }
    LockGuard(const LockGuard&) = delete;
    LockGuard& operator=(const LockGuard&) = delete;

    bool isLocked() const { return locked; }

private:
    Locker* locker;
    bool locked;
};

} // namespace qor
