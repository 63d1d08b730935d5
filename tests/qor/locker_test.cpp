/*
 * Exercises a re-entrant lock that knows its owner and its count, mostly by setting one thread
 * against another. Helper threads either run a single call and hand back its result, or hold the
 * lock for a set time while the test thread tries to take it and compares owner, count and elapsed
 * time. Owner -1 is the free state the tests come back to. Ownership goes by thread, so an attempt
 * meant to be refused has to come from a thread other than the one holding the lock.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <semaphore>
#include <thread>
#include <vector>

#include "qor/locker.h"
#include "tests/qor/support.h"

namespace {

using qor::Locker;
using qor::LockGuard;
using qor_test::Clock;
using qor_test::eventually;
using qor_test::msSince;

// Runs f on a thread of its own and returns its result.
template <class F>
auto onOtherThread(F f)
{
    // get() waits for the thread to end, so f may capture the caller's locals by reference; an
    // exception thrown in f comes out here.
    return std::async(std::launch::async, f).get();
}

// A thread that holds the lock `holds` times for up to holdFor, or until finish().
class Holder {
public:
    // Returns only once the new thread has the lock, so the caller's next attempt meets a held
    // lock unless holdFor has already run out.
    Holder(Locker& locker, int holds, std::chrono::milliseconds holdFor)
    {
        auto lockedFuture = locked.get_future();
        auto releaseFuture = release.get_future();
        thread = std::thread([&locker, holds, holdFor, releaseFuture = std::move(releaseFuture), this]() mutable {
            for (int i = 0; i < holds; ++i)
                locker.lock(0);
            // Both fields are written before set_value(), which the constructor waits for, so the
            // test can read them without further synchronisation.
            ownerId = qor::currentThreadId();
            lockedAt = Clock::now();
            locked.set_value();
            // Ends at finish() or after holdFor, whichever comes first; both lead to the same
            // unlocks.
            releaseFuture.wait_for(holdFor);
            // Read while the lock is still held, so a change made by another thread's failed
            // attempt would show here.
            countAtRelease = locker.getCount();
            for (int i = 0; i < holds; ++i)
                locker.unlock();
        });
        lockedFuture.wait();
    }
    ~Holder() { finish(); }

    // Lets go now (if not yet done) and returns the count the holder saw before it did.
    int finish()
    {
        // After the first call the thread is no longer joinable, so the destructor may follow an
        // explicit finish(): a second set_value() would throw.
        if (thread.joinable()) {
            release.set_value();
            thread.join();
        }
        return countAtRelease;
    }

    int32_t ownerId = -1;
    Clock::time_point lockedAt; // when the holder had the lock: its hold time runs from here

private:
    std::promise<void> locked;
    std::promise<void> release;
    std::thread thread;
    int countAtRelease = -1;
};

TEST(Locker, OwnerReentersAndHoldsUntilTheLastUnlock)
{
    Locker locker;
    EXPECT_EQ(locker.getOwner(), -1);
    ASSERT_TRUE(locker.lock(0));
    ASSERT_TRUE(locker.lock(0));
    EXPECT_EQ(locker.getOwner(), qor::currentThreadId());
    EXPECT_EQ(locker.getCount(), 2);

    locker.unlock();
    EXPECT_EQ(locker.getCount(), 1);
    // One unlock of two leaves the lock with its owner, so a foreign attempt that does not wait is
    // refused.
    EXPECT_FALSE(onOtherThread([&] { return locker.lock(0); }));

    locker.unlock();
    EXPECT_EQ(locker.getOwner(), -1);
    EXPECT_EQ(locker.getCount(), 0);
    EXPECT_TRUE(onOtherThread([&] {
        const bool got = locker.lock(0);
        locker.unlock();
        return got;
    }));
}

TEST(Locker, TimedAttemptsOnALockHeldByAnotherThread)
{
    struct Case {
        const char* name;
        std::chrono::milliseconds holdFor; // the holder lets go by itself after this
        uint32_t timeout;
        bool got;
        long long minMs, maxMs; // a success's minimum runs from the holder's lock, a time-out's from the call
    };
    // The upper bound of 700 ms also tells the outcomes apart: it lies below the 1000 ms time-out
    // of the second case and below the 1000 ms hold of the third.
    const Case cases[] = {
        {"time-out 0 fails at once", std::chrono::milliseconds(10000), 0, false, 0, 50},
        {"1000 ms succeeds soon after a release at 100 ms", std::chrono::milliseconds(100), 1000, true, 80, 700},
        {"100 ms on a lock held for a second fails after 100 ms", std::chrono::milliseconds(1000), 100, false, 95, 700},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Locker locker;
        // Declared after the locker and so destroyed before it: the holder's thread has ended when
        // the lock goes away.
        Holder holder(locker, 2, c.holdFor);
        const auto start = Clock::now();
        const bool got = locker.lock(c.timeout);
        const long long elapsed = msSince(start);
        EXPECT_EQ(got, c.got);
        // On a loaded machine the call may start well after the holder took the lock.
        EXPECT_GE(got ? msSince(holder.lockedAt) : elapsed, c.minMs);
        EXPECT_LT(elapsed, c.maxMs);
        if (got) {
            EXPECT_EQ(locker.getOwner(), qor::currentThreadId());
            // The new owner starts at 1, whatever count the holder had.
            EXPECT_EQ(locker.getCount(), 1);
            locker.unlock();
        } else {
            EXPECT_EQ(locker.getOwner(), holder.ownerId);
        }
        // This gives 2 whether the holder left by itself or is let go here, as it noted the count
        // before its own unlocks.
        EXPECT_EQ(holder.finish(), 2) << "the holder's count changed";
    }
}

TEST(Locker, EachFinalUnlockAdmitsOneWaiter)
{
    Locker locker;
    ASSERT_TRUE(locker.lock(0));
    ASSERT_TRUE(locker.lock(0));

    std::atomic<int> admitted{0};
    // Keeps an admitted waiter inside the lock until the test lets it go, so a second admission
    // cannot be mistaken for a quick hand-over.
    std::counting_semaphore<2> mayLeave(0);
    std::atomic<int> results{0};
    std::vector<std::thread> waiters;
    for (int i = 0; i < 2; ++i) {
        waiters.emplace_back([&] {
            if (locker.lock(5000)) {
                ++admitted;
                mayLeave.acquire();
                locker.unlock();
                ++results;
            }
        });
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(30));

    locker.unlock(); // not the final one
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_EQ(admitted.load(), 0);

    locker.unlock();
    EXPECT_TRUE(eventually([&] { return admitted.load() == 1; }));
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_EQ(admitted.load(), 1) << "one unlock let two threads in";

    mayLeave.release();
    EXPECT_TRUE(eventually([&] { return admitted.load() == 2; }));
    mayLeave.release();
    for (std::thread& waiter : waiters)
        waiter.join();
    // A waiter whose 5000 ms ran out would add nothing, so 2 means both got the lock and left it.
    EXPECT_EQ(results.load(), 2);
    EXPECT_EQ(locker.getOwner(), -1);
}

TEST(Locker, UnlockByAnotherThreadChangesNothing)
{
    Locker locker;
    ASSERT_TRUE(locker.lock(0));
    ASSERT_TRUE(locker.lock(0));
    onOtherThread([&] {
        locker.unlock();
        locker.unlock();
        return 0;
    });
    // Had the foreign unlocks counted, the two of them would have freed the lock.
    EXPECT_EQ(locker.getOwner(), qor::currentThreadId());
    EXPECT_EQ(locker.getCount(), 2);
    EXPECT_FALSE(onOtherThread([&] { return locker.lock(0); }));
    locker.unlock();
    locker.unlock();
    EXPECT_EQ(locker.getOwner(), -1);
}

TEST(Locker, ExcludesOtherThreadsAndOrdersTheirWrites)
{
    Locker locker;
    long long counter = 0; // plain on purpose: only the lock keeps it consistent
    constexpr int threads = 4;
    constexpr int rounds = 20000;
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t) {
        workers.emplace_back([&] {
            for (int i = 0; i < rounds; ++i) {
                if (!locker.lock(qor::INFINITE))
                    continue;
                locker.lock(0); // re-entry never waits
                ++counter;
                locker.unlock();
                locker.unlock();
            }
        });
    }
    for (std::thread& worker : workers)
        worker.join();
    // 4 threads of 20000 rounds make 80000; a lost increment or a round skipped for want of the
    // lock would leave less.
    EXPECT_EQ(counter, static_cast<long long>(threads) * rounds);
    EXPECT_EQ(locker.getOwner(), -1);
}

TEST(LockGuard, ReleasesWhatItGotAlsoWhenAnExceptionPasses)
{
    Locker locker;
    try {
        LockGuard guard(locker, 0);
        EXPECT_TRUE(guard.isLocked());
        EXPECT_EQ(locker.getOwner(), qor::currentThreadId());
        // Unwinding destroys the guard before the handler runs, so the lock is already free after
        // the catch.
        throw 1;
    } catch (int) {
    }
    EXPECT_EQ(locker.getOwner(), -1);
    EXPECT_EQ(locker.getCount(), 0);
}

TEST(LockGuard, TimedOutAttemptLeavesTheHolderAlone)
{
    Locker locker;
    Holder holder(locker, 1, std::chrono::milliseconds(10000));
    const bool locked = onOtherThread([&] {
        // The guard gives up after 20 ms and is destroyed while the holder still has the lock; its
        // destructor must not unlock what it never got.
        LockGuard guard(locker, 20);
        return guard.isLocked();
    });
    EXPECT_FALSE(locked);
    EXPECT_EQ(locker.getOwner(), holder.ownerId);
    EXPECT_EQ(holder.finish(), 1);
}

} // namespace
