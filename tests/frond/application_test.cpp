/*
 * Runs posted calls and timers on the application's event loop and checks what one pump serves,
 * what it leaves, and which status a terminated loop returns. Work is queued first, then the loop
 * is run by pumpMessages() or exec(). The tests need an existing application object, because they
 * post to qApp.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QMetaObject>
#include <QTimer>

#include <chrono>
#include <thread>


#include <stdexcept>
#include <string>
#include <vector>

#include "frond/application.h"
#include "frond/dialogs.h"
#include "frond/silent_abort.h"

namespace {

TEST(PumpMessages, ServesPostedEventsAndDueTimersThenReturns)
{
    bool posted = false;
    bool timerFired = false;
    QMetaObject::invokeMethod(qApp, [&] { posted = true; }, Qt::QueuedConnection);
    QTimer::singleShot(5, qApp, [&] { timerFired = true; });
    // Outlasts the 5 ms timer, so it is already due when the single pump looks.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    frond::pumpMessages();
    EXPECT_TRUE(posted);
    EXPECT_TRUE(timerFired);
}

TEST(PumpMessages, LeavesATimerThatIsNotDueYet)
{
    bool fired = false;
    QTimer timer;
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, [&] { fired = true; });
    timer.start(60000);
    frond::pumpMessages();
    EXPECT_FALSE(fired);
}

} // namespace

namespace {

TEST(TerminateApplication, EndsTheLoopWithTheLastStatusOnceItRegainsControl)
{
    bool handlerEnded = false;
    QMetaObject::invokeMethod(
        qApp,
        [&] {
            frond::terminateApplication(0);
            // The later status replaces 0, so exec() returns 1.
            frond::terminateApplication(1);
            handlerEnded = true;
        },
        Qt::QueuedConnection);
    QTimer notReached; // ends a loop that the call failed to end
    notReached.setSingleShot(true);
    QObject::connect(&notReached, &QTimer::timeout, [] { QCoreApplication::exit(99); });
    notReached.start(10000);
    // The application's own loop: it ends what exit ended, ready for the next test.
    EXPECT_EQ(QCoreApplication::exec(), 1);
    EXPECT_TRUE(handlerEnded);
}

} // namespace
