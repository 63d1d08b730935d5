#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QMetaObject>
#include <QTimer>

#include <chrono>
#include <thread>

#include "frond/application.h"

namespace {

TEST(PumpMessages, ServesPostedEventsAndDueTimersThenReturns)
{
    bool posted = false;
    bool timerFired = false;
    QMetaObject::invokeMethod(qApp, [&] { posted = true; }, Qt::QueuedConnection);
    QTimer::singleShot(5, qApp, [&] { timerFired = true; });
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
