#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <numeric>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "qor/exceptions.h"
#include "qor/queue.h"
#include "qor/thread_pool.h"
#include "tests/qor/support.h"

namespace {

using qor::BlockedQueue;
using qor::INFINITE;
using qor::LockQueue;
using qor::PriorityQueue;
using qor::PoolThread;
using qor::Queue;
using qor::ThreadPool;
using qor_test::Clock;
using qor_test::Gate;
using qor_test::eventually;
using qor_test::msSince;
using qor_test::outcome;

TEST(Queue, GivesItsElementsInOrderAndRaisesWhenEmpty)
{
    Queue<int> queue;
    queue.push(1);
    queue.push(2);
    EXPECT_EQ(queue.pop(), 1);
    EXPECT_EQ(queue.pop(), 2);
    try {
        queue.pop();
        FAIL() << "an empty queue gave an element";
    } catch (const qor::QueueEmptyError& error) {
        EXPECT_STREQ(error.what(), "Queue Empty Error");
    }
}

TEST(BlockedQueue, PopWithALimitOnAnEmptyQueueRaisesTimeoutAfterTheLimit)
{
    BlockedQueue<int> queue;
    const auto start = Clock::now();
    try {
        queue.pop(50);
        FAIL() << "an empty queue gave an element";
    } catch (const qor::TimeoutException& error) {
        EXPECT_STREQ(error.what(), "Timeout");
    }
    EXPECT_GE(msSince(start), 45);
    EXPECT_LT(msSince(start), 2000);
}

TEST(BlockedQueue, PopWithoutLimitWaitsForAPush)
{
    BlockedQueue<int> queue;
    std::atomic<bool> pushed{false};
    std::thread producer([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        pushed = true;
        queue.push(7);
    });
    EXPECT_EQ(queue.pop(INFINITE), 7);
    EXPECT_TRUE(pushed);
    producer.join();
}

TEST(BlockedQueue, ManyProducersLoseNothing)
{
    BlockedQueue<int> queue;
    std::vector<std::thread> producers;
    for (int p = 0; p < 4; ++p)
        producers.emplace_back([&queue, p] {
            for (int i = 0; i < 500; ++i)
                queue.push(p * 1000 + i);
        });
    std::vector<int> last(4, -1);
    for (int n = 0; n < 2000; ++n) {
        const int element = queue.pop(5000);
        // Each producer's elements come in the order it pushed them.
        EXPECT_GT(element % 1000, last[element / 1000]);
        last[element / 1000] = element % 1000;
    }
    for (std::thread& producer : producers)
        producer.join();
    EXPECT_EQ(queue.size(), 0u);
}

// An element of a priority queue: its priority and which push it came from.
struct Ranked : qor::SharedObject {
    Ranked(int32_t priority, int arrival) : qor::SharedObject(true), rank(priority), arrival(arrival) {}
    int32_t priority() const { return rank; }
    const int32_t rank;
    const int arrival;
};
using RankedPointer = qor::SharedObjectPointer<Ranked>;
using RankedQueue = PriorityQueue<RankedPointer, int32_t, qor::PointerPriorityExtractor<Ranked, int32_t>>;

// "priority.arrival ..." of the pushes in order, as they are popped.
std::string popOrder(const std::vector<int32_t>& priorities)
{
    RankedQueue queue;
    for (size_t i = 0; i < priorities.size(); ++i)
        queue.push(RankedPointer(new Ranked(priorities[i], int(i))));
    EXPECT_EQ(queue.size(), priorities.size());
    std::string order;
    while (queue.size() > 0) {
        const RankedPointer popped = queue.pop();
        order += (order.empty() ? "" : " ") + std::to_string(popped->rank) + "." + std::to_string(popped->arrival);
    }
    return order;
}

TEST(PriorityQueue, PopsTheGreatestPriorityFirstAndEqualOnesInTheirOrder)
{
    struct Case {
        const char* name;
        std::vector<int32_t> priorities;
        const char* popped;
    };
    const Case cases[] = {
        {"storage ids 7, 3, 7 negated", {-7, -3, -7}, "-3.1 -7.0 -7.2"},
        {"coming in descending order", {9, 5, 1}, "9.0 5.1 1.2"},
        {"coming in ascending order", {1, 5, 9}, "9.2 5.1 1.0"},
        {"all equal", {4, 4, 4, 4}, "4.0 4.1 4.2 4.3"},
        {"one in the middle of equals", {8, 8, 2, 2, 5, 8, 2}, "8.0 8.1 8.5 5.4 2.2 2.3 2.6"},
        {"one element", {0}, "0.0"},
        {"none", {}, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(popOrder(c.priorities), c.popped) << c.name;
}

TEST(PriorityQueue, AnEmptyQueueRaisesQueueEmptyErrorAlsoUnderItsLock)
{
    RankedQueue plain;
    EXPECT_EQ(outcome([&] { plain.pop(); }), "QueueEmptyError: Queue Empty Error");
    LockQueue<RankedPointer, RankedQueue> locked;
    EXPECT_EQ(outcome([&] { locked.pop(); }), "QueueEmptyError: Queue Empty Error");
    // The lock is given back after the failure: another thread can push and pop.
    std::thread other([&] {
        locked.push(RankedPointer(new Ranked(1, 0)));
        locked.push(RankedPointer(new Ranked(2, 1)));
    });
    other.join();
    EXPECT_EQ(locked.size(), 2u);
    EXPECT_EQ(locked.pop()->rank, 2);
    EXPECT_EQ(locked.pop()->rank, 1);
}

TEST(PriorityQueue, ReleasesWhatItStillHoldsWhenItGoes)
{
    RankedPointer kept(new Ranked(1, 0));
    {
        RankedQueue queue;
        queue.push(kept);
        queue.push(kept);
        EXPECT_EQ(kept->getUsageCount(), 3);
    }
    EXPECT_EQ(kept->getUsageCount(), 1);
}

// What the pool's workers did, shared by the test and the workers.
struct Journal {
    std::mutex mutex;
    std::vector<std::pair<const void*, int>> served; // the server object and the job
    std::vector<int> discarded;
    Gate* hold = nullptr; // a job of 0 waits here
    std::atomic<int> started{0};

    void serve(const void* server, int job)
    {
        ++started;
        if (job == 0 && hold)
            hold->wait();
        std::lock_guard<std::mutex> guard(mutex);
        served.emplace_back(server, job);
    }
    size_t servedCount()
    {
        std::lock_guard<std::mutex> guard(mutex);
        return served.size();
    }
};
Journal* journal = nullptr;

// A job is a number; a negative one raises.
struct RecordingServer {
    using Job = int;
    void serve(int job)
    {
        if (job < 0)
            throw std::runtime_error("refused");
        journal->serve(this, job);
    }
    static void discard(int& job)
    {
        std::lock_guard<std::mutex> guard(journal->mutex);
        journal->discarded.push_back(job);
    }
};

using Pool = ThreadPool<int, PoolThread<RecordingServer>>;

class ThreadPoolTest : public ::testing::Test {
protected:
    ThreadPoolTest() { journal = &record; }
    ~ThreadPoolTest() override { journal = nullptr; }

    // Starts the pool with its first worker serving job 0, held until the gate opens.
    template <class AnyPool> void startHoldingAJob(AnyPool& pool)
    {
        record.hold = &hold;
        pool.start();
        pool.push(0);
        ASSERT_TRUE(eventually([&] { return record.started == 1; }));
    }
    // Opens the gate from another thread after a while, for a call that waits for it.
    std::jthread openLater(int ms)
    {
        return std::jthread([this, ms] {
            std::this_thread::sleep_for(std::chrono::milliseconds(ms));
            hold.open();
        });
    }
    std::vector<int> servedJobs()
    {
        std::lock_guard<std::mutex> guard(record.mutex);
        std::vector<int> jobs;
        for (const auto& [server, job] : record.served)
            jobs.push_back(job);
        return jobs;
    }
    // The jobs released unserved, sorted, without the dispatcher's wake-up (a job of
    // its own, Job{}).
    std::vector<int> releasedJobs()
    {
        std::lock_guard<std::mutex> guard(record.mutex);
        std::vector<int> jobs = record.discarded;
        std::erase(jobs, int{});
        std::sort(jobs.begin(), jobs.end());
        return jobs;
    }
    // Pushes many jobs on pools of every size: each is served exactly once before
    // waitIdle returns.
    template <class AnyPool> void serveManyJobsOnEveryPoolSize()
    {
        constexpr int jobs = 20000;
        std::vector<int> expected(jobs);
        std::iota(expected.begin(), expected.end(), 1);
        for (const int threads : {1, 2, 8}) {
            {
                std::lock_guard<std::mutex> guard(record.mutex);
                record.served.clear();
            }
            AnyPool pool(threads);
            pool.start();
            for (int job = 1; job <= jobs; ++job)
                pool.push(job);
            pool.waitIdle();
            std::vector<int> served = servedJobs();
            std::sort(served.begin(), served.end());
            EXPECT_EQ(served, expected) << threads << " threads";
            pool.shutdown();
        }
    }

    Journal record;
    Gate hold;
};

TEST_F(ThreadPoolTest, OneWorkerServesTwoJobsOneAfterTheOther)
{
    Pool pool(1);
    ASSERT_NO_FATAL_FAILURE(startHoldingAJob(pool));
    pool.push(1);
    std::this_thread::sleep_for(std::chrono::milliseconds(150)); // past a rescan of the dispatcher
    EXPECT_EQ(record.started, 1) << "the second job did not wait for the only worker";
    hold.open();
    ASSERT_TRUE(eventually([&] { return record.servedCount() == 2; }));
    EXPECT_EQ(record.served[0].second, 0);
    EXPECT_EQ(record.served[1].second, 1);
    EXPECT_EQ(record.served[0].first, &pool.worker(0).server);
    EXPECT_EQ(record.served[1].first, &pool.worker(0).server);
}

TEST_F(ThreadPoolTest, TheFirstIdleWorkerInArrayOrderGetsEachJob)
{
    record.hold = &hold;
    Pool pool(3);
    pool.start();
    // Jobs one at a time: the first worker is idle again for each.
    for (int job = 1; job <= 3; ++job) {
        pool.push(job);
        ASSERT_TRUE(eventually([&] { return record.servedCount() == size_t(job) && !pool.worker(0).isBusy(); }));
    }
    // With the first worker held, the next job goes to the second.
    pool.push(0);
    ASSERT_TRUE(eventually([&] { return pool.worker(0).isBusy(); }));
    pool.push(4);
    ASSERT_TRUE(eventually([&] { return record.servedCount() == 4; }));
    hold.open();
    ASSERT_TRUE(eventually([&] { return record.servedCount() == 5; }));
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(record.served[size_t(i)].first, &pool.worker(0).server) << "job " << i + 1;
    EXPECT_EQ(record.served[3].second, 4);
    EXPECT_EQ(record.served[3].first, &pool.worker(1).server);
}

TEST_F(ThreadPoolTest, AJobThatRaisesLeavesTheWorkerServing)
{
    Pool pool(1);
    pool.start();
    pool.push(-1);
    pool.push(5);
    ASSERT_TRUE(eventually([&] { return record.servedCount() == 1; }));
    EXPECT_EQ(record.served[0].second, 5);
}

TEST_F(ThreadPoolTest, ShutdownFinishesTheRunningJobAndReleasesTheQueuedOnes)
{
    Pool pool(1);
    ASSERT_NO_FATAL_FAILURE(startHoldingAJob(pool));
    pool.push(1); // taken by the dispatcher, waiting for the worker
    pool.push(2); // still queued
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    {
        const std::jthread opener = openLater(200);
        pool.shutdown();
    }
    EXPECT_EQ(servedJobs(), std::vector<int>{0});
    EXPECT_EQ(releasedJobs(), (std::vector<int>{1, 2}));
}

TEST_F(ThreadPoolTest, WaitIdleReturnsOnlyOnceEveryJobInHandIsDone)
{
    Pool pool(1);
    pool.waitIdle(); // nothing in hand: at once
    ASSERT_NO_FATAL_FAILURE(startHoldingAJob(pool));
    pool.push(1);  // taken by the dispatcher, waiting for the worker
    pool.push(-1); // raises
    pool.push(2);  // queued
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(pool.jobsInHand(), 4u);
    std::atomic<bool> returned{false};
    std::atomic<size_t> servedThen{0};
    std::thread waiter([&] {
        pool.waitIdle();
        servedThen = record.servedCount();
        returned = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(300)); // past rescans of the dispatcher
    EXPECT_FALSE(returned) << "waitIdle returned while jobs were in hand";
    hold.open();
    waiter.join();
    EXPECT_EQ(servedThen, 3u) << "waitIdle returned before every job was served";
    EXPECT_EQ(pool.jobsInHand(), 0u);
}

TEST_F(ThreadPoolTest, JobsDiscardedUnservedLeaveTheCount)
{
    Pool pool(1);
    pool.push(1); // before the start, which empties the queue
    pool.push(2);
    EXPECT_EQ(pool.jobsInHand(), 2u);
    pool.start();
    EXPECT_EQ(pool.jobsInHand(), 0u);
    pool.waitIdle();
    EXPECT_EQ(record.servedCount(), 0u);
    std::vector<int> released = record.discarded;
    EXPECT_EQ(released, (std::vector<int>{1, 2}));

    record.hold = &hold;
    pool.push(0);
    ASSERT_TRUE(eventually([&] { return record.started == 1; }));
    pool.push(3);
    {
        const std::jthread opener = openLater(200);
        pool.shutdown(); // 3 is released unserved
    }
    EXPECT_EQ(pool.jobsInHand(), 0u);
    pool.waitIdle();
}

TEST_F(ThreadPoolTest, ManyJobsOnEveryPoolSizeAreAllServedBeforeWaitIdleReturns)
{
    serveManyJobsOnEveryPoolSize<Pool>();
}

TEST_F(ThreadPoolTest, StartingAStartedPoolStartsNothingMore)
{
    Pool pool(3);
    const int before = qor::Thread::countRunningThreads();
    pool.start();
    EXPECT_EQ(qor::Thread::countRunningThreads(), before + 4); // three workers and the dispatcher
    pool.start();
    EXPECT_EQ(qor::Thread::countRunningThreads(), before + 4);
    pool.push(1);
    pool.waitIdle();
    EXPECT_EQ(record.servedCount(), 1u);
    pool.shutdown();
    EXPECT_EQ(qor::Thread::countRunningThreads(), before);
}

TEST_F(ThreadPoolTest, StartsAgainAfterAShutdown)
{
    Pool pool(2);
    pool.start();
    pool.push(1);
    ASSERT_TRUE(eventually([&] { return record.servedCount() == 1; }));
    pool.shutdown();
    pool.start();
    pool.push(2);
    ASSERT_TRUE(eventually([&] { return record.servedCount() == 2; }));
}

// The same server, with two jobs held ahead by a busy worker.
struct ServerWithJobsAhead : RecordingServer {
    static constexpr uint32_t jobsAhead = 2;
};

using PoolWithJobsAhead = ThreadPool<int, PoolThread<ServerWithJobsAhead>>;

// While the only worker is held, the jobs behind go ahead of it: they stay in hand
// for waitIdle, and the worker serves them in queue order without a dispatcher round.
TEST_F(ThreadPoolTest, JobsHeldAheadAreServedInQueueOrderAndCountedInHand)
{
    PoolWithJobsAhead pool(1);
    ASSERT_NO_FATAL_FAILURE(startHoldingAJob(pool));
    for (int job = 1; job <= 5; ++job)
        pool.push(job);
    ASSERT_TRUE(eventually([&] { return pool.worker(0).jobsHeldAhead() == 2; }));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(pool.worker(0).jobsHeldAhead(), 2u) << "more jobs ahead than the server allows";
    EXPECT_EQ(pool.jobsInHand(), 6u);
    std::atomic<bool> returned{false};
    std::thread waiter([&] {
        pool.waitIdle();
        returned = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    EXPECT_FALSE(returned) << "waitIdle returned while jobs were held ahead";
    hold.open();
    waiter.join();
    EXPECT_EQ(servedJobs(), (std::vector<int>{0, 1, 2, 3, 4, 5}));
    EXPECT_EQ(pool.jobsInHand(), 0u);
}

// A shutdown lets the running job end and releases the jobs held ahead with the
// queued ones, none served and none left in hand.
TEST_F(ThreadPoolTest, ShutdownReleasesTheJobsHeldAhead)
{
    PoolWithJobsAhead pool(1);
    ASSERT_NO_FATAL_FAILURE(startHoldingAJob(pool));
    for (int job = 1; job <= 4; ++job)
        pool.push(job);
    ASSERT_TRUE(eventually([&] { return pool.worker(0).jobsHeldAhead() == 2; }));
    {
        const std::jthread opener = openLater(200);
        pool.shutdown();
    }
    EXPECT_EQ(servedJobs(), std::vector<int>{0});
    EXPECT_EQ(releasedJobs(), (std::vector<int>{1, 2, 3, 4}));
    EXPECT_EQ(pool.jobsInHand(), 0u);
}

// Every job served exactly once on every pool size, while workers hold jobs ahead and
// the dispatcher sleeps between their refills.
TEST_F(ThreadPoolTest, ManyJobsHeldAheadAreEachServedOnce)
{
    serveManyJobsOnEveryPoolSize<PoolWithJobsAhead>();
}

} // namespace
