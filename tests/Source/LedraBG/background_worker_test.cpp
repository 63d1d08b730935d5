// The background worker's loop with recording jobs, a clock of its own, an injected
// idle time and waits that take no time: the order of the jobs, the weekly check with
// its registry value, the sleep with its status lines, the stop and the error texts.
// Runs under TZ=Europe/Berlin.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <deque>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "Source/Ledra/repository/items/status_sink.h"
#include "Source/Ledra/repository/repository_services.h"
#include "Source/LedraBG/background_worker.h"
#include "qor/thread.h"
#include "qor/vcl/registry.h"
#include "tests/qor/support.h"
#include "tests/support/environment.h"
#include "tests/support/recording_sink.h"

namespace {

using namespace qor_test;

// 16 Dec 2026 11:02:03 in Berlin (10:02:03 UTC), VCL day 46372.
constexpr int64_t decemberMorning = 1797415323;
// VCL days count from 30 Dec 1899, which makes 1 Jan 1970 day 25569. 1797415323 seconds are 20803
// whole days and 36123 seconds, and 20803 + 25569 = 46372.
constexpr int64_t decemberDay = 46372;

// The registry's file is the test's own.
class RegistryFolder {
public:
    // Opens the key without creating it, so asking leaves no trace and a missing key gives
    // nullopt.
    std::optional<std::string> value() const
    {
        qor::vcl::Registry registry;
        if (!registry.openKey(last_check::key, false))
            return std::nullopt;
        return registry.readBinary(last_check::value);
    }
    void write(const std::string& bytes) const
    {
        qor::vcl::Registry registry;
        // The key is created when absent. A failed assertion leaves only this function, not the
        // calling test.
        ASSERT_TRUE(registry.openKey(last_check::key, true));
        registry.writeBinary(last_check::value, bytes);
    }

    // Declared before configHome, which takes its path from here. Destruction runs the other way:
    // the environment is restored before the folder goes.
    TempFolder folder;

private:
    // A second RegistryFolder inside a test takes over the variable until its scope ends, which
    // gives each round of a loop an empty registry.
    ScopedEnvironment configHome{"XDG_CONFIG_HOME", folder.root};
};

class IdleTime {
public:
    explicit IdleTime(uint32_t milliseconds) : current(milliseconds)
    {
        // The installed function keeps a pointer to this object, so the object must stay in place
        // until its destructor installs an empty function.
        qor::setIdleTimeFunction([this]() -> std::optional<uint32_t> { return current.load(); });
    }
    ~IdleTime() { qor::setIdleTimeFunction({}); }
    // Atomic because the worker may read it on its own thread while the test owns the object.
    std::atomic<uint32_t> current;
};

// A worker run on the test's thread: each job records its name; the sleeper records
// its wait, may change the idle time and asks for the stop after the given number of
// waits.
class WorkerRun : public ::testing::Test {
protected:
    // The jobs leave the step text they are handed untouched, so an error text shows only what the
    // worker or a replaced job put there.
    BackgroundJobs recordingJobs()
    {
        BackgroundJobs jobs;
        jobs.updateIndex = [this](qor::STRING&) { ran.push_back("index"); };
        jobs.refreshSyncFolders = [this](qor::STRING&) { ran.push_back("refresh"); };
        jobs.checkDatabase = [this](qor::STRING&) { ran.push_back("check"); };
        return jobs;
    }
    BackgroundTime testTime()
    {
        BackgroundTime time;
        time.now = [this] { return clock; };
        time.sleep = [this](uint32_t milliseconds) {
            waits.push_back(milliseconds);
            ran.push_back("sleep");
            // The change happens during the wait, so the worker meets the new idle time when it
            // wakes. With an empty queue the idle time stays as it is.
            if (!idleAfterWaits.empty()) {
                idle.current = idleAfterWaits.front();
                idleAfterWaits.pop_front();
            }
            if (static_cast<int>(waits.size()) >= stopAfterWaits)
                sink.stopAt = sink.reports; // from now on
        };
        return time;
    }
    // Runs the loop; returns the error text.
    std::string run(BackgroundJobs jobs)
    {
        // perform() is called directly, so the loop runs on this thread and has ended before the
        // error text is read.
        qor::SharedObjectPointer<ThreadBackground> worker(new ThreadBackground(std::move(jobs), testTime()));
        worker->perform();
        return bytes(worker->errorText());
    }
    std::string run() { return run(recordingJobs()); }

    RegistryFolder registry;
    RecordingSink sink;
    IdleTime idle{1000}; // the user is at the machine
    int64_t clock = decemberMorning;
    // Counts waits, not passes: while the user is away, several waits can follow one pass.
    int stopAfterWaits = 1;
    std::deque<uint32_t> idleAfterWaits;
    std::vector<std::string> ran;
    std::vector<uint32_t> waits;
};

TEST_F(WorkerRun, APassRunsIndexRefreshCheckInOrderAndTheCheckWritesTodayAtMidnight)
{
    // Two waits give two full passes, and the second one shows that the check is not repeated on
    // the same day.
    stopAfterWaits = 2;
    EXPECT_EQ(run(), "");
    // The second pass that day skips the check; the stop after the wait ends the loop.
    EXPECT_EQ(ran, (std::vector<std::string>{"index", "refresh", "check", "sleep", "index", "refresh", "sleep"}));
    const std::optional<std::string> value = registry.value();
    ASSERT_TRUE(value);
    ASSERT_EQ(value->size(), 8u);
    double stored = 0;
    // The registry value is the raw bytes of a double; copying them avoids reading a double
    // through a char pointer.
    std::memcpy(&stored, value->data(), sizeof stored);
    EXPECT_EQ(stored, static_cast<double>(decemberDay)); // whole: midnight
    EXPECT_EQ(waits, (std::vector<uint32_t>{600000, 600000}));
}

TEST_F(WorkerRun, TheCheckRunsSevenDaysAfterTheLastAndAValueNotOfEightBytesCountsAsMissing)
{
    // A check is due from a distance of seven days: 46372 - 46365 = 7 runs it, 46372 - 46366 = 6
    // does not. A day in the future gives -3 and does not run it either.
    const struct {
        const char* what;
        std::optional<std::string> stored;
        bool checks;
    } cases[] = {
        {"none", std::nullopt, true},
        {"7 days before", last_check::valueOfDay(decemberDay - 7), true},
        {"6 days before", last_check::valueOfDay(decemberDay - 6), false},
        {"today", last_check::valueOfDay(decemberDay), false},
        {"in the future", last_check::valueOfDay(decemberDay + 3), false},
        {"4 bytes", std::string("\0\0\0\1", 4), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        RegistryFolder fresh;
        if (c.stored)
            fresh.write(*c.stored);
        ran.clear();
        waits.clear();
        // The round before left the stop in force; without the reset this worker would end before
        // its check.
        sink.stopAt = 0;
        sink.reports = 0;
        qor::SharedObjectPointer<ThreadBackground> worker(new ThreadBackground(recordingJobs(), testTime()));
        worker->perform();
        const bool checked = std::find(ran.begin(), ran.end(), "check") != ran.end();
        EXPECT_EQ(checked, c.checks);
        const std::optional<std::string> after = fresh.value();
        ASSERT_TRUE(after);
        // A skipped check must leave the stored value alone. Each case that expects no check has a
        // stored value, so it can be dereferenced.
        EXPECT_EQ(*after, c.checks ? last_check::valueOfDay(decemberDay) : *c.stored);
    }
}

// Just before midnight local time (00:30 in Berlin is still 23:30 UTC the day before).
TEST_F(WorkerRun, TheDayIsTheLocalOne)
{
    EXPECT_EQ(localDayNumber(1797463800), decemberDay + 1);
    EXPECT_EQ(localDayNumber(decemberMorning), decemberDay);
}

TEST_F(WorkerRun, TheSleepShowsTheLocalTimeAndTheIdleTime)
{
    // 307000 ms are 307 seconds, or 5 minutes and 7 seconds. That is below the ten-minute limit,
    // so the user still counts as present.
    idle.current = 307000;
    EXPECT_EQ(run(), "");
    // An outer line stands for the whole sleep and an inner one carries the time. Both pushes are
    // matched by a pop, so no status line is left behind.
    EXPECT_EQ(sink.seen, (std::vector<std::string>{"push Sleeping ",
                                                   "push Sleeping 16 Dec 2026 11:02:03 +0100 Idle for: 00:05:07", "pop",
                                                   "pop"}));
}

TEST(IdleDuration, WholeSecondsRoundedWithTheHoursInOneByte)
{
    // Rounds half a second up: 3723600 ms become 3724 s, or 01:02:04. The hours wrap at 256, so
    // 256 hours show as 00 and 257 hours and 61 seconds as 01:01:01.
    const struct {
        uint32_t milliseconds;
        const char* text;
    } cases[] = {
        {307000, "00:05:07"}, {3723600, "01:02:04"}, {499, "00:00:00"}, {500, "00:00:01"},
        {256u * 3600000u, "00:00:00"}, {257u * 3600000u + 61000u, "01:01:01"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(bytes(idleDurationText(c.milliseconds)), c.text) << c.milliseconds;
}

TEST_F(WorkerRun, AnAbsentUserKeepsTheWorkerSleepingWaitAfterWait)
{
    // Away for three waits, back within ten minutes at the fourth.
    idle.current = 600001;
    // After the first wait the user has been idle for 700000 ms and after the second for 3600000,
    // so both lead to another wait. After the third it is exactly 600000, which counts as present
    // and starts a pass. The fourth wait brings the stop.
    idleAfterWaits = {700000, 3600000, 600000};
    stopAfterWaits = 4;
    EXPECT_EQ(run(), "");
    EXPECT_EQ(ran, (std::vector<std::string>{"index", "refresh", "check", "sleep", "sleep", "sleep", "index",
                                             "refresh", "sleep"}));
}

TEST_F(WorkerRun, AnUnsetJobIsSkipped)
{
    BackgroundJobs jobs = recordingJobs();
    // Calling an empty std::function would throw, so the worker has to test each job before
    // running it.
    jobs.refreshSyncFolders = nullptr;
    EXPECT_EQ(run(std::move(jobs)), "");
    EXPECT_EQ(ran, (std::vector<std::string>{"index", "check", "sleep"}));
}

TEST_F(WorkerRun, AStopAfterAJobEndsThePassThere)
{
    BackgroundJobs jobs = recordingJobs();
    jobs.updateIndex = [this](qor::STRING&) {
        ran.push_back("index");
        // With both numbers at 1 the sink is already in its stopped state, although the job itself
        // reported nothing.
        sink.stopAt = 1;
        sink.reports = 1;
    };
    EXPECT_EQ(run(std::move(jobs)), "");
    EXPECT_EQ(ran, std::vector<std::string>{"index"});
    EXPECT_FALSE(registry.value()) << "no check ran";
}

TEST_F(WorkerRun, AStoppedCheckStillCounts)
{
    BackgroundJobs jobs = recordingJobs();
    jobs.checkDatabase = [this](qor::STRING&) {
        ran.push_back("check");
        sink.stopAt = 1;
        sink.reports = 1;
    };
    EXPECT_EQ(run(std::move(jobs)), "");
    EXPECT_EQ(ran, (std::vector<std::string>{"index", "refresh", "check"}));
    // The day is stored although the stop came during the check, so the next check is due only
    // after seven more days.
    EXPECT_EQ(registry.value(), last_check::valueOfDay(decemberDay));
}

TEST_F(WorkerRun, AFailureEndsTheLoopWithTheStepTextALineFeedAndTheMessage)
{
    // Not derived from std::exception, so only a catch-all handler can receive it; the worker then
    // uses a fixed text.
    struct NotStandard {};
    const struct {
        const char* what;
        // Replaces one job or the sleep in this round's own copies, leaving the other steps
        // working.
        std::function<void(BackgroundJobs&, BackgroundTime&)> fail;
        const char* error;
    } cases[] = {
        {"index", [](BackgroundJobs& j, BackgroundTime&) { j.updateIndex = [](qor::STRING&) { throw std::runtime_error("boom"); }; },
         "\nboom"},
        {"no standard class",
         [](BackgroundJobs& j, BackgroundTime&) { j.updateIndex = [](qor::STRING&) { throw NotStandard(); }; },
         "\nAn unkown error had occured"},
        {"a step text of the refresh",
         [](BackgroundJobs& j, BackgroundTime&) {
             j.refreshSyncFolders = [](qor::STRING& step) {
                 // Set through the reference before the throw, so the worker can still read it
                 // afterwards. When a job sets nothing and the worker has no text for the step,
                 // the error begins with the line feed.
                 step = "Refresh";
                 throw std::runtime_error("gone");
             };
         },
         "Refresh\ngone"},
        {"check", [](BackgroundJobs& j, BackgroundTime&) { j.checkDatabase = [](qor::STRING&) { throw std::runtime_error("boom"); }; },
         "checkDB\nboom"},
        {"sleep", [](BackgroundJobs&, BackgroundTime& t) { t.sleep = [](uint32_t) { throw std::runtime_error("boom"); }; },
         "Sleep\nboom"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Keeps the check due in each round, whatever an earlier round has stored.
        RegistryFolder fresh;
        BackgroundJobs jobs = recordingJobs();
        BackgroundTime time = testTime();
        c.fail(jobs, time);
        qor::SharedObjectPointer<ThreadBackground> worker(new ThreadBackground(std::move(jobs), std::move(time)));
        worker->perform();
        EXPECT_EQ(bytes(worker->errorText()), c.error);
    }
}

// The sink of the program: the stop flag of the worker it carries.
class WorkerSink : public StatusSink {
public:
    // A true result asks the caller to stop, so each status call is also a point where the worker
    // can notice the request.
    bool setStatus(const qor::STRING&, const qor::STRING&) override { return isStopRequested(); }
    bool pushStatus(const qor::STRING&, const qor::STRING&) override { return isStopRequested(); }
    bool popStatus() override { return isStopRequested(); }
    bool isStopRequested() override { return job && job->isStopRequested(); }
    qor::SharedObjectPointer<qor::Thread> attachedJob() override { return qor::SharedObjectPointer<qor::Thread>(job); }

    // Set by the test after construction; until then no stop is reported.
    qor::Thread* job = nullptr;

private:
    // Installs this sink for as long as it lives. In the test below the sink is declared after the
    // worker, so it is destroyed before the worker pointer it refers to.
    const StatusSinkInstaller installed{this};
};

TEST(WorkerThread, AStopEndsTheTenMinuteWaitAtOnceAndNoJobRuns)
{
    RegistryFolder registry;
    // An hour idle is beyond the ten-minute limit, so a wake-up without the stop would lead to
    // another wait, not to a second pass.
    IdleTime away(3600000);
    std::atomic<int> indexRuns{0};
    BackgroundJobs jobs;
    jobs.updateIndex = [&indexRuns](qor::STRING&) { ++indexRuns; };
    // No BackgroundTime is passed, so this worker uses its real wait.
    qor::SharedObjectPointer<ThreadBackground> worker(new ThreadBackground(std::move(jobs)));
    WorkerSink sink;
    sink.job = worker.get();
    worker->startThread();
    // One limit for both loops below. Twenty seconds are far less than the ten-minute wait, so a
    // worker that ends in time was woken by the stop.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!worker->isWaiting() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_TRUE(worker->isWaiting()) << "the worker never slept";
    worker->stopThread();
    while (worker->isRunning() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_FALSE(worker->isRunning()) << "the stop did not end the wait";
    // The one run belongs to the pass before the wait; a second would mean that the stopped worker
    // had begun another pass.
    EXPECT_EQ(indexRuns.load(), 1);
    EXPECT_EQ(bytes(worker->errorText()), "");
}

} // namespace
