// The body every job shares, without widgets: "Finish" and the end told after the work
// returned, a failure's text left standing with the job unfinished, a stop seen
// through the status calls, and a job that outlives its window.

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include "qor/exceptions.h"
#include "Source/Ledra/client/core/progress/status_board.h"
#include "tests/Source/Ledra/client/core/progress/progress_support.h"

namespace {

using progress_test::TestJob;
using progress_test::waitForEnd;
using qor::SharedObjectPointer;

// A board with a window that notes what the job's end told it.
class Window {
public:
    Window()
    {
        board->connect(nullptr, [this](const SharedObjectPointer<StatusThread>& job) {
            const std::lock_guard<std::mutex> lock(mutex);
            ends.push_back(job.get());
            finishedAtEnd = job->isFinished();
        });
    }
    ~Window() { board->connect(nullptr, nullptr); }

    // Starts the job attached to the board and waits for its thread to end.
    void run(const SharedObjectPointer<StatusThread>& job)
    {
        board->attach(job);
        job->startThread();
        ASSERT_TRUE(waitForEnd(*job)) << "the job did not end";
    }

    std::shared_ptr<StatusBoard> board = std::make_shared<StatusBoard>();
    std::mutex mutex;
    std::vector<StatusThread*> ends;
    bool finishedAtEnd = false;
};

TEST(StatusThread, AJobThatReturnsShowsFinishThenTellsTheWindow)
{
    Window window;
    const SharedObjectPointer<StatusThread> job(
        new TestJob("Import", [&](TestJob&) { window.board->setStatus("Importing", "a.txt"); }));
    EXPECT_FALSE(job->isFinished());
    window.run(job);

    EXPECT_TRUE(job->isFinished());
    EXPECT_EQ(window.board->currentStatus(), "Finish ");
    ASSERT_EQ(window.ends.size(), 1u);
    EXPECT_EQ(window.ends[0], job.get());
    EXPECT_TRUE(window.finishedAtEnd);
    EXPECT_EQ(std::string(job->getErrorText().getText()), "") << "nothing escapes the body";
}

TEST(StatusThread, AFailureLeavesItsTextAndTheJobUnfinished)
{
    const struct {
        const char* name;
        TestJob::Work work;
        const char* label;
    } cases[] = {
        {"library exception", [](TestJob&) { throw qor::BadKeyError(); }, "Bad Key "},
        {"standard exception", [](TestJob&) { throw std::runtime_error("disk full"); }, "disk full "},
        {"standard exception without a text", [](TestJob&) { throw std::runtime_error(""); }, "Unkown error "},
        {"anything else", [](TestJob&) { throw 42; }, "Unkown error "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Window window;
        const SharedObjectPointer<StatusThread> job(new TestJob("Delete", c.work));
        window.run(job);
        EXPECT_EQ(window.board->currentStatus(), c.label);
        EXPECT_FALSE(job->isFinished());
        EXPECT_TRUE(window.ends.empty()) << "a failed job told the window to close";
        EXPECT_FALSE(job->isStopRequested());
        EXPECT_EQ(std::string(job->getErrorText().getText()), "") << "nothing escapes the body";
    }
}

TEST(StatusThread, AStopIsSeenThroughTheStatusCallsAndTheWorkStillReturns)
{
    Window window;
    std::atomic<int> items{0};
    const SharedObjectPointer<StatusThread> job(new TestJob("Copy", [&](TestJob&) {
        while (!window.board->setStatus("Copying", std::to_string(items).c_str()) && items < 1000000000)
            ++items;
    }));
    window.board->attach(job);
    job->startThread();
    while (items < 100) {
    }
    job->stopThread();
    ASSERT_TRUE(waitForEnd(*job));
    EXPECT_LT(items, 1000000000) << "the job did not see the stop";
    EXPECT_TRUE(job->isFinished());
    EXPECT_EQ(window.ends.size(), 1u);
}

TEST(StatusThread, AJobOutlivesTheWindowItReportsTo)
{
    // The window and its hold on the board go while the job runs; the job's reports
    // go nowhere from then on, and nothing is reached that is gone.
    auto window = std::make_unique<Window>();
    std::atomic<bool> windowGone{false};
    const SharedObjectPointer<StatusThread> job(new TestJob("Purge", [&](TestJob&) {
        while (!windowGone) {
        }
    }));
    window->board->attach(job);
    job->startThread();
    window->board->releaseJob();
    window.reset();
    windowGone = true;
    ASSERT_TRUE(waitForEnd(*job));
    EXPECT_TRUE(job->isFinished());
}

TEST(StatusThread, AJobWithoutABoardStillEnds)
{
    std::atomic<bool> worked{false};
    const SharedObjectPointer<StatusThread> job(new TestJob("Refresh", [&](TestJob&) { worked = true; }));
    job->startThread();
    ASSERT_TRUE(waitForEnd(*job));
    EXPECT_TRUE(worked);
    EXPECT_TRUE(job->isFinished());
}

} // namespace
