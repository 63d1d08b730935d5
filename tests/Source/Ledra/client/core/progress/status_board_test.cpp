// The hand-over of the status calls, without widgets: the labels, the stack of saved
// texts, the stop flag, one notification per burst with the newest text winning, and
// a worker's burst taken by another thread.

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "Source/Ledra/client/core/progress/status_board.h"
#include "tests/Source/Ledra/client/core/progress/progress_support.h"
#include "tests/qor/support.h"

namespace {

using progress_test::TestJob;
using qor::SharedObjectPointer;
using qor::STRING;
using qor_test::tagged;

// The status text that the window would take now, or "(none)" when nothing is pending.
std::string taken(StatusBoard& board)
{
    const StatusBoard::Pending pending = board.takePending();
    return pending.status ? *pending.status : "(none)";
}

TEST(StatusBoard, TheLabelIsTheTitleABlankAndTheText)
{
    const struct {
        const char* title;
        STRING text;
        const char* label; // as the window takes it: UTF-8
    } cases[] = {
        {"Refreshing", "/srv/docs/a.txt", "Refreshing /srv/docs/a.txt"},
        {"Finish", "", "Finish "},
        {"", "", " "},
        {"Checking", tagged("Gr\xC3\xBC\xC3\x9F" "e", STRING::utf8CharSet), "Checking Gr\xC3\xBC\xC3\x9F" "e"},
        {"Checking", tagged("Gr\xFC\xDF" "e", STRING::ansiCharSet), "Checking Gr\xC3\xBC\xC3\x9F" "e"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const auto board = std::make_shared<StatusBoard>();
        EXPECT_FALSE(board->setStatus(c.title, c.text));
        EXPECT_EQ(taken(*board), c.label);
        EXPECT_EQ(board->currentStatus(), c.label);
    }
}

// Runs a script of status calls: "set T", "push T" (title T, text "x"), "pop"; returns
// the label afterwards and the number of saved texts.
std::string afterScript(const std::vector<std::string>& script)
{
    const auto board = std::make_shared<StatusBoard>();
    for (const std::string& step : script) {
        if (step == "pop")
            board->popStatus();
        else if (step.rfind("push ", 0) == 0)
            board->pushStatus(step.substr(5).c_str(), "x");
        else
            board->showText(step.substr(4).c_str());
    }
    return "\"" + board->currentStatus() + "\" " + std::to_string(board->stackDepth());
}

TEST(StatusBoard, PushSavesTheCurrentTextAndPopBringsItBack)
{
    const struct {
        std::vector<std::string> script;
        const char* result;
    } cases[] = {
        {{"set before", "push A", "push B", "pop", "pop"}, "\"before\" 0"},
        {{"set before", "push A", "push B", "pop"}, "\"A x\" 1"},
        {{"push A"}, "\"A x\" 0"},                        // an empty label is not saved
        {{"push A", "pop"}, "\"A x\" 0"},                 // an empty stack changes nothing
        {{"push A", "push B", "pop", "pop"}, "\"A x\" 0"},
        {{"set before", "pop", "pop"}, "\"before\" 0"},
        {{"set before", "push A", "set C", "push D", "pop"}, "\"C\" 1"},
    };
    for (const auto& c : cases) {
        std::string steps;
        for (const std::string& step : c.script)
            steps += step + "; ";
        EXPECT_EQ(afterScript(c.script), c.result) << steps;
    }
}

TEST(StatusBoard, EveryCallAnswersTheAttachedJobsStopFlag)
{
    const auto board = std::make_shared<StatusBoard>();
    const SharedObjectPointer<StatusThread> job(new TestJob("Import", [](TestJob&) {}));
    auto answers = [&] {
        return std::to_string(board->setStatus("a", "b")) + std::to_string(board->pushStatus("c", "d")) +
               std::to_string(board->popStatus()) + std::to_string(board->setIdleText("e")) +
               std::to_string(board->isStopRequested());
    };
    EXPECT_EQ(answers(), "00000") << "without a job";
    board->attach(job);
    EXPECT_EQ(answers(), "00000");
    job->stopThread();
    EXPECT_EQ(answers(), "11111");
    EXPECT_EQ(board->job(), job);
    board->releaseJob();
    EXPECT_EQ(answers(), "00000") << "after the job was released";
    EXPECT_EQ(board->job(), nullptr);
}

TEST(StatusBoard, AttachingAJobEmptiesTheStack)
{
    const auto board = std::make_shared<StatusBoard>();
    board->showText("Start");
    board->pushStatus("A", "1");
    board->pushStatus("B", "2");
    ASSERT_EQ(board->stackDepth(), 2u);
    board->attach(SharedObjectPointer<StatusThread>(new TestJob("Copy", [](TestJob&) {})));
    EXPECT_EQ(board->stackDepth(), 0u);
    board->popStatus();
    EXPECT_EQ(board->currentStatus(), "B 2");
}

TEST(StatusBoard, ABoardThatGoesLetsGoOfTheJobStillAttached)
{
    // The job knows the board it reports to; that must not keep the two alive.
    class NotedJob : public TestJob {
    public:
        explicit NotedJob(bool& gone) : TestJob("Copy", [](TestJob&) {}), gone(gone) {}
        ~NotedJob() override { gone = true; }

    private:
        bool& gone;
    };
    bool gone = false;
    auto board = std::make_shared<StatusBoard>();
    board->attach(SharedObjectPointer<StatusThread>(new NotedJob(gone)));
    ASSERT_FALSE(gone);
    board.reset();
    EXPECT_TRUE(gone);
}

TEST(StatusBoard, TheWindowIsToldOnceUntilItTakesTheNewestTexts)
{
    const auto board = std::make_shared<StatusBoard>();
    int told = 0;
    board->connect([&] { ++told; }, nullptr);
    board->setStatus("Copy", "1");
    board->pushStatus("Copy", "2");
    board->setIdleText("Wait for system idle");
    board->setStatus("Copy", "3");
    EXPECT_EQ(told, 1);
    StatusBoard::Pending pending = board->takePending();
    EXPECT_EQ(pending.status.value_or("(none)"), "Copy 3");
    EXPECT_EQ(pending.idle.value_or("(none)"), "Wait for system idle");

    pending = board->takePending();
    EXPECT_FALSE(pending.status || pending.idle) << "nothing new";
    board->setIdleText("");
    EXPECT_EQ(told, 2);
    pending = board->takePending();
    EXPECT_FALSE(pending.status);
    EXPECT_EQ(pending.idle.value_or("(none)"), "");

    board->connect(nullptr, nullptr); // the window is gone
    board->popStatus();
    EXPECT_EQ(told, 2);
    EXPECT_EQ(taken(*board), "Copy 1");
}

// A worker's burst while another thread plays the window: it takes the texts whenever
// it is told, sees them only in the order they were set, and ends with the last one.
TEST(StatusBoard, AWorkersBurstReachesTheWindowNewestLast)
{
    constexpr int calls = 100000;
    const auto board = std::make_shared<StatusBoard>();
    std::mutex mutex;
    std::condition_variable wake;
    int pendingNotes = 0;
    bool workerDone = false;
    // The window is told again only after it started to take what it was told of.
    std::atomic<int> notes{0};
    std::atomic<int> takesStarted{0};
    std::atomic<bool> toldTwice{false};
    board->connect(
        [&] {
            if (++notes > takesStarted + 1)
                toldTwice = true;
            const std::lock_guard<std::mutex> lock(mutex);
            ++pendingNotes;
            wake.notify_one();
        },
        nullptr);

    std::vector<int> seen;
    std::thread window([&] {
        for (;;) {
            bool done = false;
            {
                std::unique_lock<std::mutex> lock(mutex);
                wake.wait(lock, [&] { return pendingNotes > 0 || workerDone; });
                pendingNotes = 0;
                done = workerDone;
            }
            ++takesStarted;
            const StatusBoard::Pending pending = board->takePending();
            if (pending.status)
                seen.push_back(std::stoi(pending.status->substr(5)));
            if (done)
                return;
        }
    });
    std::thread worker([&] {
        for (int i = 0; i < calls; ++i)
            board->setStatus("Item", std::to_string(i).c_str());
        const std::lock_guard<std::mutex> lock(mutex);
        workerDone = true;
        wake.notify_one();
    });
    worker.join();
    window.join();

    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.back(), calls - 1);
    for (size_t i = 1; i < seen.size(); ++i)
        ASSERT_LT(seen[i - 1], seen[i]) << "an older text came after a newer one";
    EXPECT_FALSE(toldTwice) << "told again before it took the texts";
}

} // namespace
