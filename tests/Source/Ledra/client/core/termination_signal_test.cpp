// SIGTERM as a call on the GUI thread.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>

#include <csignal>
#include <thread>

#include "Source/Ledra/client/core/termination_signal.h"

namespace {

// Serves events until the condition holds or five seconds pass.
template <typename Condition>
bool serveUntil(Condition condition)
{
    QElapsedTimer timer;
    timer.start();
    while (!condition() && timer.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    return condition();
}

TEST(TerminationSignal, ASignalFromAnyThreadIsACallOnTheGuiThread)
{
    int calls = 0;
    std::thread::id caller;
    {
        TerminationSignal handler([&] {
            ++calls;
            caller = std::this_thread::get_id();
        });
        std::thread([] { ::kill(::getpid(), SIGTERM); }).join();
        EXPECT_TRUE(serveUntil([&] { return calls == 1; }));
        EXPECT_EQ(caller, std::this_thread::get_id());

        // Two signals before the loop looks may be one call; none is lost entirely.
        ::raise(SIGTERM);
        ::raise(SIGTERM);
        EXPECT_TRUE(serveUntil([&] { return calls >= 2; }));
    }
    // With the object gone the default action is back.
    struct sigaction current;
    ASSERT_EQ(::sigaction(SIGTERM, nullptr, &current), 0);
    EXPECT_EQ(current.sa_handler, SIG_DFL);
}

} // namespace
