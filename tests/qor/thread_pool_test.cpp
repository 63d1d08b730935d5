#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

#include "qor/exceptions.h"
#include "qor/queue.h"
#include "qor/thread_pool.h"
#include "tests/qor/support.h"

namespace {

using qor::BlockedQueue;
using qor::INFINITE;
using qor::PoolThread;
using qor::Queue;
using qor::ThreadPool;
using qor_test::Clock;
using qor_test::Gate;
using qor_test::eventually;
using qor_test::msSince;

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
    Journal record;
};

TEST_F(ThreadPoolTest, OneWorkerServesTwoJobsOneAfterTheOther)
{
    Gate hold;
    record.hold = &hold;
    Pool pool(1);
    pool.start();
    pool.push(0); // held until the gate opens
    pool.push(1);
    ASSERT_TRUE(eventually([&] { return record.started == 1; }));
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
    Gate hold;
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
    Gate hold;
    record.hold = &hold;
    Pool pool(1);
    pool.start();
    pool.push(0);
    ASSERT_TRUE(eventually([&] { return record.started == 1; }));
    pool.push(1); // taken by the dispatcher, waiting for the worker
    pool.push(2); // still queued
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    std::thread opener([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        hold.open();
    });
    pool.shutdown();
    opener.join();
    ASSERT_EQ(record.servedCount(), 1u);
    EXPECT_EQ(record.served[0].second, 0);
    // The dispatcher's wake-up is a job of its own (Job{}): released like the rest.
    std::vector<int> released = record.discarded;
    std::erase(released, int{});
    EXPECT_EQ(released, (std::vector<int>{1, 2}));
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

} // namespace
