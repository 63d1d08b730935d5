/*
 * Drives events, thread objects with the registry that lists them, and the wait for user idleness,
 * using real system threads. The usual path is to give a thread object a body, start it, ask it to
 * stop through its stop event, and wait on its handle before reading what the body left. The
 * registry is shared by the whole process, so most tests that count compare with a number taken at
 * their start. A test therefore has to end the threads it started, or later counts shift.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <barrier>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <thread>
#include <vector>

#include "qor/exceptions.h"
#include "qor/handle.h"
#include "qor/thread.h"
#include "tests/qor/support.h"

namespace {

using qor::Conditional;
using qor::SharedObjectPointer;
using qor::Thread;
using qor::windows::HANDLE;
using qor::windows::WaitableObject;
using qor_test::Clock;
using qor_test::Gate;
using qor_test::eventually;
using qor_test::isAsleep;
using qor_test::msSince;

// A thread whose routine is a function supplied by the test. It records how often it ran and, when
// given a counter, that it was destroyed, so a test can tell a second run or an early deletion
// from the outside. Whatever a body captures by reference must outlive the run.
class TestThread : public Thread {
public:
    using Body = std::function<void(TestThread&)>;
    // A dynamic object is made with new and goes when its last holder lets go; one that is not
    // dynamic stays with its owner, on the stack or behind a plain pointer.
    TestThread(bool dynamic, Body body, std::atomic<int>* destroyed = nullptr)
        : Thread(dynamic), body(std::move(body)), destroyed(destroyed)
    {
    }
    ~TestThread() override
    {
        if (destroyed)
            ++*destroyed;
    }
    void ExecuteThread() override
    {
        // Counted before the body runs, so that a run whose body throws is counted too.
        ++executions;
        body(*this);
    }
    // Lets a body sleep on the stop event: true when the stop was signalled in time, false when
    // the time ran out.
    bool waitForStop(uint32_t milliseconds) { return getStopEvent().wait(milliseconds); }

    std::atomic<int> executions{0};
    // A plain member for a body to write after the owner has let go; had the object been deleted
    // early, the write would touch freed memory.
    int touchedAfterRelease = 0;

private:
    Body body;
    std::atomic<int>* destroyed;
};

// Waits for the routine of the last start to end.
bool ended(const Thread& thread)
{
    // A null handle gives false at once. The five second limit turns a routine that does not end
    // into a failed check instead of a hang.
    const HANDLE handle = thread.getThreadHandle();
    return handle && handle->wait(5000);
}

// Keeps a thread running until it is stopped, for at most five seconds, so a lost stop cannot
// block the whole program.
void waitForStopBody(TestThread& self)
{
    self.waitForStop(5000);
}

// ---- events and handles

TEST(Event, AutoResetSignalIsTakenByOneWait)
{
    Conditional event;
    EXPECT_FALSE(event.wait(0)) << "made signalled";
    event.signal();
    event.signal(); // a second signal while set adds nothing
    EXPECT_TRUE(event.wait(0));
    EXPECT_FALSE(event.wait(0)) << "the wait did not reset the event";

    const auto start = Clock::now();
    EXPECT_FALSE(event.wait(50));
    EXPECT_GE(msSince(start), 49);
}

TEST(Event, OneSignalReleasesOneOfTwoWaiters)
{
    Conditional event;
    std::atomic<int> released{0};
    std::vector<std::thread> waiters;
    for (int i = 0; i < 2; ++i)
        waiters.emplace_back([&] {
            if (event.wait(3000))
                ++released;
        });
    // Gives both threads time to reach their wait before the signal comes.
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    const auto start = Clock::now();
    event.signal();
    EXPECT_TRUE(eventually([&] { return released.load() == 1; }));
    EXPECT_LT(msSince(start), 1000);
    // A second waiter released wrongly would need a moment to show, so the count is read again
    // after a pause.
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_EQ(released.load(), 1);
    // Frees the remaining waiter, which would otherwise sit out its three seconds and leave the
    // count at 1.
    event.signal();
    for (std::thread& waiter : waiters)
        waiter.join();
    EXPECT_EQ(released.load(), 2);
}

TEST(Event, BackToBackSignalsReleaseTwoWaiters)
{
    // Each signal given while threads wait releases one of them, even when the
    // second comes before the first waiter has woken.
    for (int round = 0; round < 200; ++round) {
        Conditional event;
        std::atomic<int> released{0};
        std::atomic<int32_t> ids[2] = {0, 0};
        std::vector<std::thread> waiters;
        for (std::atomic<int32_t>& id : ids)
            waiters.emplace_back([&event, &released, &id] {
                // Stored before the wait, so the test can ask from outside whether this very
                // thread is asleep. Zero means it has not got this far.
                id = qor::currentThreadId();
                if (event.wait(2000))
                    ++released;
            });
        bool bothWait = true;
        // The check stands left of the && so that the second waiter is waited for even when the
        // first one failed.
        for (std::atomic<int32_t>& id : ids)
            bothWait = eventually([&id] { return id.load() != 0 && isAsleep(id.load()); }) && bothWait;
        event.signal();
        event.signal();
        for (std::thread& waiter : waiters)
            waiter.join();
        // Asserted only after the joins: leaving the test with unjoined std::thread objects would
        // end the program.
        ASSERT_TRUE(bothWait) << "round " << round;
        ASSERT_EQ(released.load(), 2) << "round " << round;
        // Two signals met two waiters, so a third wait has to time out.
        EXPECT_FALSE(event.wait(0)) << "round " << round << ": a signal was kept as well";
    }
}

TEST(Event, SignalGivenWhileNobodyWaitsIsTakenByExactlyOneLaterWait)
{
    // A wait that timed out before the signal must not be counted as a waiter.
    for (const bool earlierTimeOut : {false, true}) {
        SCOPED_TRACE(earlierTimeOut ? "after a timed-out wait" : "first use");
        Conditional event;
        // Joined at once, so the timed-out wait is certainly over before the signal is given.
        if (earlierTimeOut)
            std::thread([&event] { EXPECT_FALSE(event.wait(10)); }).join();
        event.signal();
        std::atomic<int> released{0};
        std::vector<std::thread> waiters;
        for (int i = 0; i < 2; ++i)
            waiters.emplace_back([&event, &released] {
                // One waiter takes the kept signal and the other runs out its 100 ms, which makes
                // the total exactly 1.
                if (event.wait(100))
                    ++released;
            });
        for (std::thread& waiter : waiters)
            waiter.join();
        EXPECT_EQ(released.load(), 1);
        EXPECT_FALSE(event.wait(0));
    }
}

TEST(Event, ManualResetObjectStaysSignalledForEveryWait)
{
    // This local hides the helper of the same name for the rest of the test.
    WaitableObject ended(false);
    EXPECT_FALSE(ended.wait(0));
    std::thread signaller([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        ended.signal();
    });
    EXPECT_TRUE(ended.wait(3000));
    signaller.join();
    EXPECT_TRUE(ended.wait(0));
    EXPECT_TRUE(ended.isSignalled());
}

// ---- starting, ending and the registry

TEST(Thread, StartWhileRunningStartsNothing)
{
    TestThread thread(false, waitForStopBody);
    thread.startThread();
    // The handle stands for the run's system thread, so finding the same one after the second
    // start shows that none was added.
    const HANDLE first = thread.getThreadHandle();
    ASSERT_TRUE(first);
    EXPECT_TRUE(thread.isRunning());
    EXPECT_EQ(thread.getStarterId(), static_cast<uint32_t>(qor::currentThreadId()));

    thread.startThread();
    EXPECT_EQ(thread.getThreadHandle(), first) << "a second system thread was made";
    thread.stopThread();
    ASSERT_TRUE(ended(thread));
    EXPECT_EQ(thread.executions.load(), 1);
    EXPECT_FALSE(thread.isRunning());
    EXPECT_NE(thread.getThreadId(), 0u);
    EXPECT_NE(thread.getThreadId(), thread.getStarterId());
}

TEST(Thread, StartsFromSeveralThreadsAtOnceRunTheBodyOnce)
{
    TestThread thread(false, waitForStopBody);
    constexpr int starters = 8;
    // Holds the eight threads until the last has arrived, so that their starts overlap.
    std::barrier together(starters);
    std::vector<std::thread> threads;
    for (int i = 0; i < starters; ++i)
        threads.emplace_back([&] {
            together.arrive_and_wait();
            thread.startThread();
        });
    for (std::thread& starter : threads)
        starter.join();
    // Stopped only after all starts have returned. An earlier stop could end the run while a
    // starter was still on its way, and its start would then rightly run the body a second time.
    thread.stopThread();
    ASSERT_TRUE(ended(thread));
    EXPECT_EQ(thread.executions.load(), 1);
    // Compared with zero and not with an earlier count, so this test also needs the tests before
    // it to have left no thread running.
    EXPECT_EQ(Thread::countRunningThreads(), 0);
}

TEST(Thread, BodyThatThrowsEndsWithItsTextKept)
{
    struct Case {
        const char* name;
        std::function<void()> body;
        const char* text;
    };
    const Case cases[] = {
        {"library exception", [] { throw qor::IndexError(); }, "Array Index Range Error"},
        {"standard exception", [] { throw std::runtime_error("disk gone"); }, "disk gone"},
        {"anything else", [] { throw 42; }, "Unknown"},
        {"a later clean run", [] {}, ""},
    };
    // One thread object for all: every start begins with a clean text.
    const Case* current = nullptr;
    // The body reads the current case through a captured reference, so one thread object can run a
    // different function at each start. The pointer changes only between runs, after the previous
    // one has ended.
    TestThread thread(false, [&current](TestThread&) { current->body(); });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        current = &c;
        thread.startThread();
        ASSERT_TRUE(ended(thread));
        EXPECT_FALSE(thread.isRunning());
        EXPECT_STREQ(thread.getErrorText().getText(), c.text);
    }
    // Four cases, four runs: the three that threw count as well.
    EXPECT_EQ(thread.executions.load(), 4);
}

TEST(Thread, CountReleasesFinishedThreadsAndDeletesAnUnheldOneOnce)
{
    const int before = Thread::countRunningThreads();
    std::atomic<int> destroyed{0};
    Gate gate;
    auto* raw = new TestThread(
        true,
        [&gate](TestThread& self) {
            gate.wait();
            self.touchedAfterRelease = 1; // the owner let go meanwhile
        },
        &destroyed);
    // The owner's hold is one usage and the registry adds its own at the start, so the object can
    // outlive the owner's reset below.
    SharedObjectPointer<Thread> owner(raw);
    raw->startThread();
    EXPECT_EQ(Thread::countRunningThreads(), before + 1);
    // Taken while the owner still holds the object, and kept apart from it, so the end can be
    // awaited after the owner has let go.
    const HANDLE handle = raw->getThreadHandle();

    owner.reset();
    EXPECT_EQ(Thread::countRunningThreads(), before + 1);
    EXPECT_EQ(destroyed.load(), 0) << "deleted while it runs";

    gate.open();
    ASSERT_TRUE(handle->wait(5000));
    EXPECT_EQ(destroyed.load(), 0) << "the registry still holds it";
    // The count itself drops the ended thread from the registry. That was the last hold, so the
    // destructor has run when the call returns, and the repeated count below must not release it
    // again.
    EXPECT_EQ(Thread::countRunningThreads(), before);
    EXPECT_EQ(destroyed.load(), 1);
    EXPECT_EQ(Thread::countRunningThreads(), before);
    EXPECT_EQ(destroyed.load(), 1);
}

TEST(Thread, EndedThreadDeletedByItsOwnerWhileOthersCount)
{
    const int before = Thread::countRunningThreads();
    std::atomic<bool> deleting{true};
    // Counts without pause, so that some counts fall between a thread's end and its deletion.
    std::thread counter([&deleting] {
        while (deleting.load())
            Thread::countRunningThreads();
    });
    // A flag instead of an assertion, because returning early would leave the counter thread
    // unjoined.
    bool allEnded = true;
    for (int round = 0; round < 300 && allEnded; ++round) {
        auto* thread = new TestThread(false, [](TestThread&) {});
        thread->startThread();
        allEnded = ended(*thread);
        delete thread; // allowed once its handle is signalled; the sanitizers watch the counter
    }
    deleting = false;
    counter.join();
    EXPECT_TRUE(allEnded);
    EXPECT_EQ(Thread::countRunningThreads(), before);
}

TEST(Thread, EndedThreadDeletedByItsOwnerWhileACountReleasesOthers)
{
    // The same fault made certain: a count releases an ended dynamic thread whose
    // destructor waits until the owner of an ended non-dynamic thread, listed after
    // it, has deleted that one. The count must hold no usage of it any more.
    Gate go, dynamicDying, ownedDeleted;
    // A dynamic thread whose destructor reports that it has begun and then blocks. Whoever drops
    // the last hold is stopped there, here a count in the middle of its cleaning.
    class HeldBack : public TestThread {
    public:
        HeldBack(Body body, Gate& dying, Gate& deleted) : TestThread(true, std::move(body)), dying(dying), deleted(deleted)
        {
        }
        ~HeldBack() override
        {
            dying.open();
            deleted.wait();
        }

    private:
        Gate& dying;
        Gate& deleted;
    };
    // Both end on the gate, so that nothing counts between their ends and the count below.
    const TestThread::Body waitForGo = [&go](TestThread&) { go.wait(); };
    // Started before the other thread, so that it stands ahead of it in the registry.
    auto* first = new HeldBack(waitForGo, dynamicDying, ownedDeleted);
    first->startThread(); // only the registry holds it
    // The count will delete the object, so its end is awaited through a handle taken now and not
    // through the raw pointer later.
    const HANDLE firstEnded = first->getThreadHandle();
    auto* owned = new TestThread(false, waitForGo);
    owned->startThread();
    go.open();
    ASSERT_TRUE(firstEnded->wait(5000));
    ASSERT_TRUE(ended(*owned));

    // Runs on a thread of its own, since the call stays inside the destructor above until the last
    // gate opens.
    std::thread counter([] { Thread::countRunningThreads(); });
    // Once this gate is open the count is halfway through its release, which is the moment to
    // delete the other thread.
    EXPECT_TRUE(dynamicDying.wait());
    delete owned;
    // Has to follow the delete: opened earlier, the count could move on before the object was
    // gone.
    ownedDeleted.open();
    counter.join();
}

TEST(Thread, IdOfTheNewRunIsStoredWhenStartReturns)
{
    std::atomic<uint32_t> seen{0};
    // The body notes its own system id and then stays alive, so the comparison is made against a
    // run still in progress.
    TestThread thread(false, [&seen](TestThread& self) {
        seen = static_cast<uint32_t>(qor::currentThreadId());
        self.waitForStop(5000);
    });
    for (const char* run : {"first start", "restart"}) {
        SCOPED_TRACE(run);
        // Cleared after the previous run has ended, so the restart cannot pass on the id of the
        // first run.
        seen = 0;
        thread.startThread();
        // Read straight after the start, without waiting for the body to have run.
        const uint32_t atReturn = thread.getThreadId();
        EXPECT_NE(atReturn, 0u);
        EXPECT_TRUE(eventually([&seen] { return seen.load() != 0; }));
        EXPECT_EQ(atReturn, seen.load());
        thread.stopThread();
        ASSERT_TRUE(ended(thread));
        EXPECT_EQ(thread.getThreadId(), atReturn);
    }
}

// Refuses every array block while it lives.
class RefusingHeap {
public:
    // The allocation function is a global, so the refusal reaches every thread while this object
    // lives. Keep its scope around just the call under test.
    RefusingHeap() : saved(qor::callocBlock)
    {
        qor::callocBlock = [](std::size_t, std::size_t) -> void* { return nullptr; };
    }
    ~RefusingHeap() { qor::callocBlock = saved; }
    RefusingHeap(const RefusingHeap&) = delete;
    // Not copyable, because a copy's destructor would put the saved function back while the first
    // object still counts on refusing.
    RefusingHeap& operator=(const RefusingHeap&) = delete;

private:
    qor::CallocFunction saved;
};

TEST(Thread, StartWhoseRegistrationFailsLeavesTheThreadStoppedAndStartable)
{
    for (const bool dynamic : {false, true}) {
        SCOPED_TRACE(dynamic ? "dynamic" : "not dynamic");
        const int before = Thread::countRunningThreads();
        // Only one of the two holders is filled: the unique pointer for an object that is not
        // dynamic, the shared pointer for a dynamic one.
        std::unique_ptr<TestThread> owned;
        SharedObjectPointer<TestThread> held;
        TestThread* candidate = new TestThread(dynamic, waitForStopBody);
        if (dynamic)
            held = candidate;
        else
            owned.reset(candidate);
        // Parked threads fill the registry until adding the candidate must grow it.
        std::vector<std::unique_ptr<TestThread>> parked;
        bool refused = false;
        // Each round starts the candidate under the refusing heap. While the registry has room the
        // start succeeds, the candidate is stopped again, and one more parked thread takes up
        // room. The limit of 100 ends the loop if growth is never needed.
        while (!refused && parked.size() < 100) {
            {
                // Ends with this block, so that the parked threads below are started with a
                // working heap.
                RefusingHeap heap;
                try {
                    candidate->startThread();
                } catch (const qor::AllocError&) {
                    refused = true;
                }
            }
            if (refused)
                break;
            candidate->stopThread();
            // The candidate must have ended before the next try, since starting a running thread
            // does nothing and would never reach the registration.
            ASSERT_TRUE(ended(*candidate));
            parked.push_back(std::make_unique<TestThread>(false, waitForStopBody));
            parked.back()->startThread();
        }
        EXPECT_TRUE(refused) << "the registry never had to grow";
        EXPECT_FALSE(candidate->isRunning());
        const HANDLE handle = candidate->getThreadHandle();
        EXPECT_TRUE(!handle || handle->wait(0)) << "a wait on the handle would hang";
        // A usage left by the registry would show here as 2 for a dynamic thread or 1 for the
        // other.
        EXPECT_EQ(candidate->getUsageCount(), dynamic ? 1 : 0) << "still registered";
        EXPECT_EQ(Thread::countRunningThreads(), before + static_cast<int>(parked.size()));

        const int executions = candidate->executions.load();
        // With the heap working again the same object must start, which shows that the failed
        // start left no half-running state.
        candidate->startThread();
        EXPECT_TRUE(candidate->isRunning());
        candidate->stopThread();
        EXPECT_TRUE(ended(*candidate));
        EXPECT_EQ(candidate->executions.load(), executions + 1);
        for (std::unique_ptr<TestThread>& thread : parked) {
            thread->stopThread();
            EXPECT_TRUE(ended(*thread));
        }
        EXPECT_EQ(Thread::countRunningThreads(), before);
    }
}

TEST(Thread, FinishedThreadThatIsNotDynamicStaysAndRunsAgain)
{
    const int before = Thread::countRunningThreads();
    TestThread thread(false, [](TestThread&) {});
    for (int run = 1; run <= 2; ++run) {
        SCOPED_TRACE(run);
        thread.startThread();
        ASSERT_TRUE(ended(thread));
        // The count removes the ended run from the registry but must leave this object alone, as
        // it lives on the stack.
        EXPECT_EQ(Thread::countRunningThreads(), before);
        EXPECT_EQ(thread.getUsageCount(), 0);
        EXPECT_EQ(thread.executions.load(), run);
    }
}

TEST(Thread, DestroyedThreadLeavesNoEntryBehind)
{
    const int before = Thread::countRunningThreads();
    {
        TestThread thread(false, [](TestThread&) {});
        thread.startThread();
        ASSERT_TRUE(ended(thread));
        // Destroyed while its ended run is still listed: the next count must not reach it.
    }
    EXPECT_EQ(Thread::countRunningThreads(), before);
}

TEST(Thread, CountsOwnThreadsAndCollectsTheirHandles)
{
    const int allBefore = Thread::countRunningThreads();
    // With true, only threads started by the calling thread are counted, so the two kinds need
    // separate starting numbers.
    const int ownBefore = Thread::countRunningThreads(true);
    TestThread mine(false, waitForStopBody);
    TestThread other(false, waitForStopBody);
    mine.startThread();
    // Started from a passing std::thread, so its starter is not the test's thread. It keeps
    // running after that starter is gone.
    std::thread([&] { other.startThread(); }).join();

    qor::Array<HANDLE> handles;
    EXPECT_EQ(Thread::countRunningThreads(true, &handles), ownBefore + 1);
    ASSERT_EQ(handles.size(), static_cast<uint32_t>(ownBefore + 1));
    // Handles come in registry order, so the latest own start is the last one.
    EXPECT_EQ(handles[handles.size() - 1], mine.getThreadHandle());
    EXPECT_EQ(Thread::countRunningThreads(false), allBefore + 2);

    mine.stopThread();
    other.stopThread();
    ASSERT_TRUE(ended(mine));
    ASSERT_TRUE(ended(other));
    EXPECT_EQ(Thread::countRunningThreads(), allBefore);
}

TEST(Thread, StopIsCooperativeEvenWhenTerminateIsAsked)
{
    std::atomic<bool> cleanedUp{false};
    TestThread thread(false, [&cleanedUp](TestThread& self) {
        // The body leaves its loop only when it sees the request itself, so the flag after it is
        // set only if the routine was allowed to finish despite the terminate argument.
        while (!self.isStopRequested())
            self.waitForStop(5000);
        cleanedUp = true;
    });
    thread.startThread();
    thread.stopThread(true);
    EXPECT_TRUE(thread.isStopRequested());
    ASSERT_TRUE(ended(thread));
    EXPECT_TRUE(cleanedUp.load()) << "the body was cut short";
}

TEST(Thread, StopSignalledBeforeTheWaitIsNotLost)
{
    Gate gate;
    std::atomic<bool> woken{false};
    std::atomic<long long> waited{-1};
    TestThread thread(false, [&](TestThread& self) {
        // Holds the body back until the stop has been signalled, so the wait below begins after
        // the signal.
        gate.wait();
        const auto start = Clock::now();
        woken = self.waitForStop(5000);
        waited = msSince(start);
    });
    thread.startThread();
    thread.stopThread();
    gate.open();
    ASSERT_TRUE(ended(thread));
    EXPECT_TRUE(woken.load());
    // A wait far shorter than its five seconds shows that the stored signal ended it.
    EXPECT_LT(waited.load(), 1000);
}

TEST(Thread, WaitForOtherThreadsReturnsWhenTheyEndOrTheTimeIsOver)
{
    TestThread thread(false, waitForStopBody);
    thread.startThread();

    auto start = Clock::now();
    // The thread is still running when the 50 ms are over, hence false.
    EXPECT_FALSE(Thread::waitForOtherThreads(50, true));
    EXPECT_GE(msSince(start), 45);

    // The stop comes from another thread because this one is blocked in the wait.
    std::thread stopper([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        thread.stopThread();
    });
    start = Clock::now();
    bool none = false;
    // A false answer is followed by another call within an overall five seconds, so a return
    // before the last thread has gone does not fail the test.
    while (!none && msSince(start) < 5000)
        none = Thread::waitForOtherThreads(5000, true);
    stopper.join();
    EXPECT_TRUE(none);
    EXPECT_LT(msSince(start), 2000);
    EXPECT_FALSE(thread.isRunning());
}

// ---- waiting for the user to be idle

class ThreadIdle : public ::testing::Test {
protected:
    // The idle time hook is global; an empty function brings back the default for the tests that
    // follow.
    void TearDown() override { qor::setIdleTimeFunction({}); }

    // The idle times the hook reports, one per question; the last one repeats.
    void script(std::vector<std::optional<uint32_t>> answers)
    {
        // The list and the counter are shared with the hook, which is called after this function
        // has returned.
        auto shared = std::make_shared<std::vector<std::optional<uint32_t>>>(std::move(answers));
        auto asked = std::make_shared<std::atomic<size_t>>(0);
        qor::setIdleTimeFunction([shared, asked] {
            const size_t i = (*asked)++;
            // For {900, 1001} the first question gets 900 and the later ones 1001. The list must
            // not be empty, since size() - 1 would then wrap round.
            return (*shared)[std::min(i, shared->size() - 1)];
        });
    }
};

TEST_F(ThreadIdle, WaitsForIdleTimeOrStop)
{
    struct Case {
        const char* name;
        std::vector<std::optional<uint32_t>> idle;
        uint32_t milliseconds;
        bool stopBefore;
        bool stopWhileWaiting;
        // True means that a stop ended the wait, false that the user had been idle long enough.
        bool result;
        long long minMs, maxMs;
    };
    // In the third case the first answer leaves 1000 - 900 = 100 ms to wait, hence the lower bound
    // of 90, and the second answer of 1001 then ends it. The upper bounds are loose to allow for a
    // busy machine.
    const Case cases[] = {
        {"stop requested before the call", {0}, 60000, true, false, true, 0, 100},
        {"idle long enough already", {1500}, 1000, false, false, false, 0, 100},
        {"idle enough after the remaining wait", {900, 1001}, 1000, false, false, false, 90, 700},
        {"stop during a long wait", {0}, 60000, false, true, true, 0, 1500},
        {"stop while the idle time is unknown", {std::nullopt}, 60000, false, true, true, 0, 900},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        script(c.idle);
        // Never started: the wait runs on the test's own thread and needs just the object's stop
        // event and waiting flag.
        TestThread thread(false, [](TestThread&) {});
        if (c.stopBefore)
            thread.stopThread();
        std::atomic<bool> sawWaiting{false};
        std::thread stopper;
        if (c.stopWhileWaiting)
            stopper = std::thread([&] {
                // Stops only after the wait has been seen in progress, so the stop cannot come
                // before the call.
                sawWaiting = eventually([&] { return thread.isWaiting(); });
                thread.stopThread();
            });
        const auto start = Clock::now();
        EXPECT_EQ(thread.waitForUserIdle(c.milliseconds), c.result);
        const long long elapsed = msSince(start);
        if (stopper.joinable())
            stopper.join();
        EXPECT_GE(elapsed, c.minMs);
        EXPECT_LT(elapsed, c.maxMs);
        EXPECT_FALSE(thread.isWaiting());
        if (c.stopWhileWaiting) {
            EXPECT_TRUE(sawWaiting.load());
        }
    }
}

TEST_F(ThreadIdle, DefaultIdleTimeRunsWithTheClock)
{
    qor::setIdleTimeFunction({});
    const std::optional<uint32_t> first = qor::getUserIdleTime();
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    const std::optional<uint32_t> second = qor::getUserIdleTime();
    ASSERT_TRUE(first && second);
    // The 30 ms sleep must show in the difference, with 1 ms allowed for rounding. Unsigned
    // subtraction stays right even if the value wraps between the two readings.
    EXPECT_GE(*second - *first, 29u);
    EXPECT_LT(*second - *first, 1000u);
}

// ---- many short threads at once

TEST(ThreadStress, ManyShortThreadsStartedStoppedAndCounted)
{
    const int before = Thread::countRunningThreads();
    std::atomic<int> created{0};
    std::atomic<int> destroyed{0};
    std::atomic<int> executed{0};
    std::atomic<bool> starting{true};
    constexpr int starters = 4;
    constexpr int perStarter = 250;

    std::vector<std::thread> threads;
    for (int s = 0; s < starters; ++s) {
        threads.emplace_back([&, s] {
            for (int i = 0; i < perStarter; ++i) {
                // This hold ends with each round, often while the thread still runs, so the
                // registry has to keep the object alive.
                SharedObjectPointer<Thread> thread(new TestThread(
                    true,
                    [&executed, i](TestThread& self) {
                        ++executed;
                        // Waits of 0, 1 or 2 ms let some threads end by themselves and others
                        // through the stop.
                        self.waitForStop(static_cast<uint32_t>(i % 3));
                    },
                    &destroyed));
                ++created;
                thread->startThread();
                // Stops every other thread, with neighbouring starters taking opposite turns: the
                // first stops at even i, the second at odd i.
                if ((i + s) % 2 == 0)
                    thread->stopThread();
                if (i % 5 == 0)
                    Thread::countRunningThreads(true);
            }
        });
    }
    std::thread counter([&] {
        // Cleans the registry while the starters change it; the sanitizers watch.
        while (starting.load())
            Thread::waitForOtherThreads(1, false);
    });
    for (std::thread& starter : threads)
        starter.join();
    // Cleared after the starters are joined, so that the cleaning overlaps all their work.
    starting = false;
    counter.join();

    // The last threads may still be in their short waits, so the question is repeated until none
    // is left.
    EXPECT_TRUE(eventually([] { return Thread::waitForOtherThreads(100, false); }));
    EXPECT_EQ(Thread::countRunningThreads(), before);
    // Each of the 4 * 250 = 1000 threads ran its body once, even those stopped straight after
    // their start or already released by their owner.
    EXPECT_EQ(executed.load(), created.load());
    // The last hold may be a routine's own, let go just after its end was noted.
    EXPECT_TRUE(eventually([&] { return destroyed.load() == created.load(); }));
}

} // namespace
