/*
 * Checks a pool that runs queued reads on its own threads and hands each result back through the
 * handle that ask returned. A read is a callable given its thread's state; take yields its value
 * or rethrows what it threw, in whatever order handles are taken. The tests also pin down when
 * threads start and that ending the pool lets go of reads nobody took.
 */
#include "qor/reads_ahead.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

// Linux lists one entry in /proc/self/task per live thread of the process.
std::size_t threadsOfProcess()
{
    std::size_t count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/task"))
        ++count;
    return count;
}

// Counts the reads of one pool thread; the plain int needs no lock only as long as no two threads
// share a state.
struct ReadCount {
    int done = 0;
};

struct Done {
    std::thread::id thread;
    int number; // how many reads that thread had done, this one included
    int value;
};

TEST(ReadsAhead, EachReadGivesItsOwnResultAndEachThreadKeepsItsState)
{
    qor::ReadsAhead<Done, ReadCount> reads(4);
    std::vector<std::shared_ptr<qor::ReadsAhead<Done, ReadCount>::Read>> asked;
    for (int i = 0; i < 200; ++i)
        asked.push_back(reads.ask([i](ReadCount& state) { return Done{std::this_thread::get_id(), ++state.done, i}; }));

    std::map<std::thread::id, std::vector<int>> numbersByThread;
    // Taken backwards, so that a read is taken before the ones asked for ahead of it.
    for (int i = 199; i >= 0; --i) {
        const Done done = reads.take(*asked[static_cast<std::size_t>(i)]);
        EXPECT_EQ(done.value, i);
        EXPECT_NE(done.thread, std::this_thread::get_id());
        numbersByThread[done.thread].push_back(done.number);
    }
    // An upper bound only, since a fast thread may do many reads and another none.
    EXPECT_LE(numbersByThread.size(), 4u);
    std::size_t total = 0;
    for (auto& [thread, numbers] : numbersByThread) {
        // Results were taken backwards, so a thread with three reads may have 3, 2, 1 here.
        // Sorted, they must run from 1 without gaps or repeats.
        std::sort(numbers.begin(), numbers.end());
        for (std::size_t n = 0; n < numbers.size(); ++n)
            EXPECT_EQ(numbers[n], static_cast<int>(n) + 1) << "a thread's state was shared or made anew";
        total += numbers.size();
    }
    EXPECT_EQ(total, 200u);
}

TEST(ReadsAhead, AFailureIsRaisedWhereItsReadIsTakenAndSparesTheOthers)
{
    qor::ReadsAhead<std::string> reads(2);
    auto first = reads.ask([](std::monostate&) { return std::string("first"); });
    auto failing = reads.ask([](std::monostate&) -> std::string { throw std::runtime_error("cannot list"); });
    auto last = reads.ask([](std::monostate&) { return std::string("last"); });
    // Taking the read asked for after the failing one shows that the exception waits for its own
    // handle.
    EXPECT_EQ(reads.take(*last), "last");
    try {
        reads.take(*failing);
        FAIL() << "the failure was not raised";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "cannot list");
    }
    EXPECT_EQ(reads.take(*first), "first");
}

TEST(ReadsAhead, StartsNoThreadUntilTheFirstReadIsAsked)
{
    const std::size_t before = threadsOfProcess();
    qor::ReadsAhead<int> reads(4);
    EXPECT_EQ(threadsOfProcess(), before);
    auto read = reads.ask([](std::monostate&) { return 7; });
    // Checked before take, so the thread must already exist when ask returns.
    EXPECT_GT(threadsOfProcess(), before);
    EXPECT_EQ(reads.take(*read), 7);
}

TEST(ReadsAhead, EndingWithReadsNeverTakenWaitsForNoneAndReleasesWhatTheyHold)
{
    auto held = std::make_shared<int>(1);
    const std::weak_ptr<int> watched = held;
    {
        // With a single thread, the slow read holds up the 50 behind it.
        qor::ReadsAhead<int> reads(1);
        // The first read is slow, so that most of the others are still queued at the end.
        reads.ask([](std::monostate&) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            return 0;
        });
        for (int i = 0; i < 50; ++i)
            reads.ask([held](std::monostate&) { return *held; });
        // Drops the test's own reference, so only the copies captured by the reads keep the int
        // alive.
        held.reset();
    }
    // Expired only if each captured copy was destroyed by the time the pool's destructor returned.
    EXPECT_TRUE(watched.expired());
}

} // namespace
