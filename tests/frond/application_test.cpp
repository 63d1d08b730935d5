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

// Every box shown, as "caption: text".
class RecordedBoxes {
public:
    RecordedBoxes()
        : previous(frond::setMessageBoxHandler([this](const frond::MessageBoxRequest& request) {
              EXPECT_EQ(request.icon, frond::BoxIcon::error);
              shown.push_back((request.caption + ": " + request.text).toStdString());
              return frond::mrOk;
          }))
    {
    }
    ~RecordedBoxes() { frond::setMessageBoxHandler(previous); }
    std::vector<std::string> shown;

private:
    frond::MessageBoxHandler previous;
};

TEST(ExceptionBox, ShowsTheTextUnderTheTitleAndNothingForASilentAbort)
{
    RecordedBoxes boxes;
    const QString name = QCoreApplication::applicationName();
    QCoreApplication::setApplicationName(QStringLiteral("Ledra Manager"));
    frond::showException(std::make_exception_ptr(std::runtime_error("Database Not Open")));
    frond::showException(std::make_exception_ptr(frond::SilentAbort("Canceled")));
    frond::showException(std::make_exception_ptr(42));
    QCoreApplication::setApplicationName(name);
    EXPECT_EQ(boxes.shown, (std::vector<std::string>{"Ledra Manager: Database Not Open", "Ledra Manager: Unkown Error"}));
}

TEST(TerminateApplication, EndsTheLoopWithTheLastStatusOnceItRegainsControl)
{
    bool handlerEnded = false;
    QMetaObject::invokeMethod(
        qApp,
        [&] {
            frond::terminateApplication(0);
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
