// The progress window offscreen: its controls; a job run through startJob with the
// labels it shows; a job that ends before the window shows; a failure left in view;
// Stop and its question; the close box; minimising; the status calls of the GUI
// thread without a job; a burst of status calls; a job's question and its own
// database connection. Any warning of Qt fails a test.

#include <gtest/gtest.h>

#include <QApplication>
#include <QFrame>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QSqlDatabase>
#include <QStringList>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "frond/dialogs.h"
#include "qor/exceptions.h"
#include "qor/vcl/database.h"
#include "qor/vcl/query.h"
#include "Source/Ledra/client/core/progress/status_form.h"
#include "tests/Source/Ledra/client/core/progress/progress_support.h"
#include "tests/support/qt_warnings.h"
#include "tests/support/repository_databases.h"

namespace {

using namespace progress_test;
using qor::SharedObjectPointer;
using qor_test::QtWarnings;

// Compares the running thread with the one the application object lives in, so it needs a
// QApplication to exist already.
bool onGuiThread() { return QThread::currentThread() == qApp->thread(); }

// Keeps every text a label showed, read on the GUI thread each millisecond; a job
// waits until the label shows a text.
class LabelWatch {
public:
    // The timer belongs to the thread that builds the watch and ticks only while that thread
    // serves events. The poll at the end records the label's present text at once, so the history
    // starts with what was shown before the job.
    explicit LabelWatch(QLabel* label) : label(label)
    {
        QObject::connect(&timer, &QTimer::timeout, [this] { poll(); });
        timer.start(1);
        poll();
    }

    // GUI thread.
    void poll()
    {
        // The label is read before the lock is taken: the widget belongs to the GUI thread alone,
        // and the mutex guards only the history that other threads read.
        const std::string now = label->text().toStdString();
        const std::lock_guard<std::mutex> lock(mutex);
        // Only a change adds an entry, so a text set twice in a row counts once. A text replaced
        // between two polls leaves no trace, which is why a job that wants each text recorded
        // calls waitFor before it sets the next.
        if (history.empty() || history.back() != now) {
            history.push_back(now);
            changed.notify_all();
        }
    }
    // Any thread: whether the label shows text within five seconds.
    bool waitFor(const std::string& text)
    {
        std::unique_lock<std::mutex> lock(mutex);
        // Only the newest entry counts: after "A 1", "B 2" a wait for "A 1" goes on until it is
        // shown again. The condition is tested before sleeping, so a text already recorded returns
        // at once. Called on the GUI thread it would hold up the very timer that feeds the
        // history.
        return changed.wait_for(lock, std::chrono::seconds(5), [&] { return !history.empty() && history.back() == text; });
    }
    std::vector<std::string> seen()
    {
        const std::lock_guard<std::mutex> lock(mutex);
        return history;
    }

private:
    QLabel* label;
    QTimer timer;
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::string> history;
};

// Calls back once an event of the type reaches the object, before the object's own
// handler sees it.
class EventHook : public QObject {
public:
    // The object is not owned and must outlive the hook, because the destructor takes the filter
    // off it again.
    EventHook(QObject* object, QEvent::Type type, std::function<void()> hook) : object(object), type(type), hook(std::move(hook))
    {
        object->installEventFilter(this);
    }
    ~EventHook() override { object->removeEventFilter(this); }

    bool eventFilter(QObject*, QEvent* event) override
    {
        // The callback is taken out of the member before it runs, so a second event of the type,
        // even one raised inside the callback, finds nothing to call.
        if (event->type() == type && hook)
            std::exchange(hook, nullptr)();
        // False passes the event on, so the object still handles it as usual.
        return false;
    }

private:
    QObject* object;
    QEvent::Type type;
    std::function<void()> hook;
};

// A question the hook answered, and what the window looked like then.
struct Question {
    frond::MessageBoxRequest request;
    bool onGuiThread;
    bool windowVisible;
};

class StatusFormTest : public ::testing::Test {
protected:
    void TearDown() override { EXPECT_EQ(warnings.all(), std::vector<std::string>()); }

    // Runs the job under the window; should the window stay open for 20 seconds, the
    // test fails and the job is stopped and the window closed.
    bool run(StatusThread* job)
    {
        // Local to this call: it can fire only while startJob blocks in the window's loop, and it
        // is gone when the call returns, so it never reaches into a later round of the same test.
        QTimer watchdog;
        watchdog.setSingleShot(true);
        QObject::connect(&watchdog, &QTimer::timeout, [this] {
            ADD_FAILURE() << "the window was still open after 20 seconds";
            // The stop comes first because the window refuses to close while its job runs. A job
            // that heeds the stop returns, and its end closes the window; for a job that had
            // already failed, the close below does it.
            if (const SharedObjectPointer<StatusThread> attached = form.job())
                attached->stopThread();
            form.close();
        });
        watchdog.start(20000);
        return form.startJob(job);
    }

    // Runs what on the GUI thread once the window's modal loop runs.
    void whileShown(std::function<void()> what) { QTimer::singleShot(0, &form, std::move(what)); }

    // Runs what on the GUI thread once the status label shows text.
    void whenLabelShows(const std::string& text, std::function<void()> what)
    {
        // The text and the callback are copied into the timer's handler, since this function
        // returns long before the label changes. Whatever the callback itself refers to must still
        // exist when it runs. If the text never comes, the timer goes on until the form, its
        // parent, is destroyed.
        auto* poll = new QTimer(&form);
        QObject::connect(poll, &QTimer::timeout, [this, poll, text, what] {
            if (form.StatusLabel->text().toStdString() != text)
                return;
            // Stopped before the callback runs, so events served inside the callback cannot start
            // it a second time. The timer is deleted later because this code runs inside its own
            // signal.
            poll->stop();
            poll->deleteLater();
            what();
        });
        poll->start(1);
    }

    // Declared before the form, so it is built before it and destroyed after it.
    QtWarnings warnings;
    TStatusForm form;
    // The hook gives this reply to every question; a test that wants Yes sets it before the
    // question comes.
    int answer = frond::mrNo;
    std::vector<Question> questions;

private:
    // Declared last, so it is destroyed before the form and the question list its handler uses.
    // The request is copied into the list and can be read after the box has returned.
    const frond::MessageBoxHandlerInstaller answers{[this](const frond::MessageBoxRequest& request) {
        questions.push_back({request, onGuiThread(), form.isVisible()});
        return answer;
    }};
};

TEST(StatusForm, HasTheControlsOfTheProgressWindow)
{
    const QtWarnings warnings;
    TStatusForm form;
    EXPECT_EQ(form.windowTitle().toStdString(), "Status Form");
    EXPECT_EQ(form.size(), QSize(543, 106));
    const Qt::WindowFlags flags = form.windowFlags();
    EXPECT_TRUE(flags & Qt::WindowStaysOnTopHint);
    EXPECT_TRUE(flags & Qt::WindowMinimizeButtonHint);
    EXPECT_TRUE(flags & Qt::WindowSystemMenuHint);
    EXPECT_FALSE(flags & Qt::WindowMaximizeButtonHint);
    EXPECT_TRUE(form.StatusLabel->wordWrap());
    EXPECT_EQ(form.StatusLabel->textFormat(), Qt::PlainText) << "a file name is never markup";
    EXPECT_EQ(form.Panel1->height(), 41);
    EXPECT_TRUE(form.Panel1->isAncestorOf(form.BitBtnStop));
    EXPECT_TRUE(form.Panel1->isAncestorOf(form.IdleLabel));
    EXPECT_EQ(form.BitBtnStop->text().toStdString(), "Stop");
    EXPECT_EQ(form.IdleLabel->text().toStdString(), "");
    EXPECT_FALSE(form.askBeforeStop);
    EXPECT_FALSE(form.minimizeWithApplication);
    EXPECT_EQ(form.job(), nullptr);

    form.show();
    EXPECT_FALSE(form.BitBtnStop->isEnabled()) << "Stop without a job";
    const QPoint centre = form.screen()->availableGeometry().center();
    // The distance is the horizontal plus the vertical offset, which leaves room for rounding when
    // sizes are halved: 1 pixel across and 2 down make 3 and pass, 3 and 2 make 5 and fail.
    EXPECT_LE((form.frameGeometry().center() - centre).manhattanLength(), 4) << "centred on the screen";
    EXPECT_EQ(form.size(), QSize(543, 106)) << "the text never resizes the window";
    // The 400 letters hold no space, so word wrap finds no word boundary to break at. The
    // temporary string lives until the call returns, which keeps the pointer valid.
    form.setStatus(QString(400, QLatin1Char('x')).toStdString().c_str(), "");
    EXPECT_EQ(form.size(), QSize(543, 106)) << "the text never resizes the window";
    // A click on a disabled button does nothing, so the button is enabled by hand to reach its
    // handler without a job.
    form.BitBtnStop->setEnabled(true);
    form.BitBtnStop->click();
    EXPECT_FALSE(form.isVisible()) << "Stop without a job closes the window";
    EXPECT_EQ(warnings.all(), std::vector<std::string>());
}

TEST_F(StatusFormTest, AJobRunsUnderTheModalWindowAndClosesItWhenItReturns)
{
    // Left from before: a saved text and the minimise flag, which the start drops.
    form.setStatus("Old", "1");
    // Saves "Old 1" and shows "Old 2". Had the start kept the saved text, the job's first
    // popStatus would bring "Old 1" back into the history checked below.
    form.pushStatus("Old", "2");
    form.minimizeWithApplication = true;

    // Built before the start, so "Old 2" is the first entry of its history.
    LabelWatch watch(form.StatusLabel);
    std::string caption;
    bool modal = false;
    bool stopEnabled = false;
    bool flags = false;
    whileShown([&] {
        caption = form.windowTitle().toStdString();
        modal = form.isVisible() && form.windowModality() == Qt::ApplicationModal;
        stopEnabled = form.BitBtnStop->isEnabled();
        flags = form.askBeforeStop && !form.minimizeWithApplication;
    });
    std::vector<std::string> missed;
    // The status call in the argument runs first and its result, the stop flag, comes in as stop;
    // then the job waits until the label shows the text. Without that wait the next call could
    // replace the text before a poll saw it.
    auto step = [&](bool stop, const std::string& expected) {
        if (stop)
            missed.push_back("a stop after " + expected);
        if (!watch.waitFor(expected))
            missed.push_back(expected);
    };
    // The saved texts work as a stack. A saves the start text, B saves "A 1"; the first pop brings
    // back "A 1", the second "Copy in progress...".
    const bool returned = run(new TestJob("Copy", [&](TestJob&) {
        step(false, "Copy in progress...");
        form.popStatus(); // nothing is saved since the start
        step(form.pushStatus("A", "1"), "A 1");
        step(form.pushStatus("B", "2"), "B 2");
        step(form.popStatus(), "A 1");
        step(form.popStatus(), "Copy in progress...");
    }));
    // The window may close before the timer ticks again, so one more poll picks up the "Finish "
    // set at the end.
    watch.poll();

    EXPECT_TRUE(returned);
    EXPECT_EQ(missed, std::vector<std::string>());
    EXPECT_EQ(watch.seen(),
              (std::vector<std::string>{"Old 2", "Copy in progress...", "A 1", "B 2", "A 1", "Copy in progress...", "Finish "}));
    EXPECT_EQ(caption, "Copy in progress...");
    EXPECT_TRUE(modal);
    EXPECT_TRUE(stopEnabled);
    EXPECT_TRUE(flags) << "ask before stopping, do not minimise with the application";
    EXPECT_FALSE(form.isVisible());
    EXPECT_EQ(form.job(), nullptr) << "the job is released when the window closes";
    EXPECT_EQ(form.windowTitle().toStdString(), "Copy in progress...");
}

TEST_F(StatusFormTest, AJobThatEndsBeforeTheWindowShowsClosesItAtOnce)
{
    // The test holds its own pointer, because the hook and startJob both use the job and the form
    // lets go of it on closing.
    const SharedObjectPointer<StatusThread> job(new TestJob("Refresh", [](TestJob&) {}));
    // The window shows only once the job has ended, and without the job's own close
    // request (dropped here): the show alone must close it.
    bool endedFirst = false;
    const EventHook hook(&form, QEvent::Show, [&] {
        endedFirst = waitForEnd(*job);
        // Removes what is queued for the form only. The five-second guard set below is a timer,
        // not a queued event, and stays in force.
        QCoreApplication::removePostedEvents(&form);
    });
    // Tells a close by this guard from the window's own. The job has ended by then, so the guard's
    // close would be accepted and the other checks alone would pass.
    bool forced = false;
    QTimer::singleShot(5000, &form, [&] {
        forced = true;
        form.close();
    });
    EXPECT_TRUE(run(job.get()));
    EXPECT_TRUE(endedFirst);
    EXPECT_FALSE(forced) << "the window stayed open";
    EXPECT_FALSE(form.isVisible());
    EXPECT_EQ(form.job(), nullptr);
}

TEST_F(StatusFormTest, AFailedJobLeavesItsTextInTheOpenWindowUntilTheUserClosesIt)
{
    const struct {
        const char* name;
        TestJob::Work work;
        const char* label;
        bool closeWithStop; // else with the close box
    } cases[] = {
        {"library exception, closed with Stop", [](TestJob&) { throw qor::BadKeyError(); }, "Bad Key ", true},
        {"anything else, closed with the close box", [](TestJob&) { throw 42; }, "Unkown error ", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        struct {
            bool visible = false;
            bool visibleAfterActivation = false;
            // Starts true, the wrong result, so the check fails if the delayed callback never ran.
            bool stopFlag = true;
            std::string label;
        } later;
        whenLabelShows(c.label, [&] {
            // Half a second gives a mistaken close time to happen before the window is looked at.
            QTimer::singleShot(500, &form, [&] {
                later.visible = form.isVisible();
                later.label = form.StatusLabel->text().toStdString();
                later.stopFlag = form.job() && form.job()->isStopRequested();
                // Activation does not close it either.
                form.activateWindow();
                // A failed job never counts as finished, so this check must leave the window open;
                // the 50 ms that follow would let a delayed close show.
                form.CheckThread();
                QTimer::singleShot(50, &form, [&] {
                    later.visibleAfterActivation = form.isVisible();
                    if (c.closeWithStop)
                        form.BitBtnStop->click();
                    else
                        form.close();
                });
            });
        });
        const bool returned = run(new TestJob("Delete", c.work));
        EXPECT_FALSE(returned) << "startJob told of no failure";
        EXPECT_TRUE(later.visible) << "the window closed over the failure";
        EXPECT_TRUE(later.visibleAfterActivation);
        EXPECT_EQ(later.label, c.label);
        EXPECT_FALSE(later.stopFlag);
        EXPECT_TRUE(questions.empty()) << "Stop asked about a job that had ended";
        EXPECT_FALSE(form.isVisible());
        EXPECT_EQ(form.job(), nullptr);
    }
}

TEST_F(StatusFormTest, StopAsksAndOnlyYesStopsTheJob)
{
    const struct {
        const char* name;
        bool ask;
        int answer;
        size_t questions;
        bool stopped;
    } cases[] = {
        {"answered No", true, frond::mrNo, 1, false},
        {"answered Yes", true, frond::mrYes, 1, true},
        {"without asking", false, frond::mrNo, 0, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        questions.clear();
        answer = c.answer;
        // Set on the GUI thread and read by the job, hence atomic. It ends the job's loop in the
        // round answered No.
        std::atomic<bool> letGo{false};
        std::atomic<bool> sawStop{false};
        bool runningAfterStop = false;
        // A timer of this round only: a job that stopped closes the window before it fires.
        QTimer afterStop;
        afterStop.setSingleShot(true);
        QObject::connect(&afterStop, &QTimer::timeout, [&] {
            runningAfterStop = form.isVisible() && form.job() && form.job()->isRunning();
            letGo = true;
        });
        // The flag is set here and not before run, because the start turns askBeforeStop on. The
        // click returns only after the question is answered, so the 100 ms count from the answer.
        whileShown([&] {
            form.askBeforeStop = c.ask;
            form.BitBtnStop->click();
            afterStop.start(100);
        });
        const SharedObjectPointer<StatusThread> job(new TestJob("Copy", [&](TestJob&) {
            // A limit for a stop that is never seen: the job then returns with sawStop false and
            // the test fails instead of hanging.
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
            for (int item = 0; !letGo && std::chrono::steady_clock::now() < deadline; ++item) {
                // The result is the stop flag, so the job learns of a stop at its next status
                // call, about a millisecond later.
                if (form.setStatus("Copying", std::to_string(item).c_str())) {
                    sawStop = true;
                    return;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        }));
        EXPECT_TRUE(run(job.get()));
        // Must hold before questions[0] is read, so a wrong count ends the test here.
        ASSERT_EQ(questions.size(), c.questions);
        if (c.questions == 1) {
            EXPECT_EQ(questions[0].request.text.toStdString(), "Stop Copy");
            EXPECT_EQ(questions[0].request.caption.toStdString(), "Stop");
            EXPECT_EQ(questions[0].request.buttons, frond::buttonYes | frond::buttonNo);
            EXPECT_EQ(questions[0].request.icon, frond::BoxIcon::error);
        }
        EXPECT_EQ(sawStop, c.stopped);
        EXPECT_EQ(job->isStopRequested(), c.stopped);
        EXPECT_EQ(runningAfterStop, !c.stopped) << "the job goes on after No, and ends after Yes";
        // Holds in all three rounds: a stop only makes the work return early, and work that
        // returns counts as finished.
        EXPECT_TRUE(job->isFinished());
        EXPECT_FALSE(form.isVisible());
    }
}

TEST_F(StatusFormTest, TheCloseBoxAndEscapeAreRefusedWhileTheJobRuns)
{
    // Holds the job in its work until both attempts to close have been looked at; opening it ends
    // the job, which closes the window.
    Gate release;
    bool openAfterCloseBox = false;
    bool openAfterEscape = false;
    bool queryWhileRunning = true;
    whileShown([&] {
        queryWhileRunning = form.FormCloseQuery();
        form.close();
        QTimer::singleShot(50, &form, [&] {
            openAfterCloseBox = form.isVisible();
            QTest::keyClick(&form, Qt::Key_Escape);
            QTimer::singleShot(50, &form, [&] {
                openAfterEscape = form.isVisible();
                release.open();
            });
        });
    });
    const SharedObjectPointer<StatusThread> job(new TestJob("Lock Tree", [&](TestJob&) { release.wait(); }));
    EXPECT_TRUE(run(job.get()));
    EXPECT_FALSE(queryWhileRunning);
    EXPECT_TRUE(openAfterCloseBox);
    EXPECT_TRUE(openAfterEscape);
    EXPECT_FALSE(job->isStopRequested());
    EXPECT_FALSE(form.isVisible()) << "the job's end closes it";

    // After its end the job no longer holds the window.
    form.attachJob(job.get());
    EXPECT_TRUE(form.FormCloseQuery());
}

TEST_F(StatusFormTest, MinimisingHidesTheWindowOnlyWithMinimiseWithApplication)
{
    for (const bool withApplication : {false, true}) {
        SCOPED_TRACE(withApplication ? "with the application" : "alone");
        QWidget mainWindow;
        mainWindow.show();
        // A notification area's icon bypasses the window manager: it stays the way back.
        QWidget icon(nullptr, Qt::Window | Qt::FramelessWindowHint | Qt::BypassWindowManagerHint);
        icon.show();
        Gate release;
        bool visible = !withApplication;
        // This and the next flag start as the opposite of what is expected, so a callback that
        // never ran cannot pass.
        bool mainMinimised = !withApplication;
        bool iconMinimised = true;
        whileShown([&] {
            // Set once the window runs, as the start clears this flag.
            form.minimizeWithApplication = withApplication;
            form.setWindowState(Qt::WindowMinimized);
            QTimer::singleShot(50, &form, [&] {
                visible = form.isVisible();
                mainMinimised = mainWindow.isMinimized();
                iconMinimised = icon.isMinimized() || !icon.isVisible();
                release.open();
            });
        });
        EXPECT_TRUE(run(new TestJob("Check In", [&](TestJob&) { release.wait(); })))
            << "hiding the window ended its modal loop";
        EXPECT_EQ(visible, !withApplication);
        EXPECT_EQ(mainMinimised, withApplication);
        EXPECT_FALSE(iconMinimised);
        // The same form serves the next round, which must begin with a window that is not
        // minimised.
        form.setWindowState(Qt::WindowNoState);
    }
}

TEST_F(StatusFormTest, WithoutAJobTheGuiThreadsCallsShowTheTextAndServeTheEvents)
{
    // The order matters, as all cases share one form: the push saves "Checking row 1", the pop
    // brings it back, and the idle text leaves the status label alone.
    const struct {
        const char* name;
        std::function<bool(TStatusForm&)> call;
        const char* label;
    } cases[] = {
        {"setStatus", [](TStatusForm& f) { return f.setStatus("Checking", "row 1"); }, "Checking row 1"},
        {"pushStatus", [](TStatusForm& f) { return f.pushStatus("Refreshing", "/srv"); }, "Refreshing /srv"},
        {"popStatus", [](TStatusForm& f) { return f.popStatus(); }, "Checking row 1"},
        {"setIdleText", [](TStatusForm& f) { return f.setIdleText("Wait for system idle"); }, "Checking row 1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        bool fired = false;
        QTimer::singleShot(5, &form, [&] { fired = true; });
        // The timer is due after 5 ms but cannot fire during the sleep, as no events are served.
        // Only the status call that follows can let it fire.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        EXPECT_FALSE(c.call(form));
        EXPECT_TRUE(fired) << "the waiting timer did not fire";
        EXPECT_EQ(form.StatusLabel->text().toStdString(), c.label);
    }
    EXPECT_EQ(form.IdleLabel->text().toStdString(), "Wait for system idle");
}

TEST_F(StatusFormTest, ABurstOfStatusCallsReachesTheWidgetsOnlyThroughTheGuiThreadNewestLast)
{
    // The GUI thread is held in one of its handlers while the job makes 100,000 status
    // calls: none of them may wait for it, nor change a widget meanwhile; once let go,
    // it shows the last text. A push and a pop meanwhile save and bring back the last
    // text the job set, not the one the label still shows.
    constexpr int calls = 100000;
    LabelWatch watch(form.StatusLabel);
    Gate held;
    Gate burstDone;
    bool burstEndedWhileHeld = false;
    std::string labelAfterBurst;
    std::string idleAfterBurst;
    // Runs inside the modal loop and blocks it: from the opened gate until burstDone no event is
    // served. Both labels are read before the handler returns, so queued updates have had no
    // chance to reach them.
    whileShown([&] {
        held.open();
        burstEndedWhileHeld = burstDone.wait();
        labelAfterBurst = form.StatusLabel->text().toStdString();
        idleAfterBurst = form.IdleLabel->text().toStdString();
    });
    bool lastShown = false;
    EXPECT_TRUE(run(new TestJob("Import", [&](TestJob&) {
        // Without this wait some of the calls could be shown before the GUI thread is held.
        held.wait();
        for (int i = 0; i < calls; ++i)
            form.setStatus("Item", std::to_string(i).c_str());
        form.pushStatus("Saving", "index");
        form.popStatus();
        form.setIdleText("Wait for system idle");
        burstDone.open();
        // The job stays until "Item 99999" is seen; if it returned at once, "Finish " could
        // replace that text before a poll.
        lastShown = watch.waitFor("Item " + std::to_string(calls - 1));
    })));
    EXPECT_TRUE(burstEndedWhileHeld) << "the status calls waited for the GUI thread";
    EXPECT_EQ(labelAfterBurst, "Import in progress...") << "a status call changed the label off the GUI thread";
    EXPECT_EQ(idleAfterBurst, "") << "a status call changed the idle label off the GUI thread";
    EXPECT_TRUE(lastShown) << "the last text was not shown";
    EXPECT_EQ(form.IdleLabel->text().toStdString(), "Wait for system idle");
}

TEST_F(StatusFormTest, AJobAsksTheQuestionHookUnderTheModalWindowAndGoesOn)
{
    answer = frond::mrYes;
    bool replace = false;
    bool wentOn = false;
    EXPECT_TRUE(run(new TestJob("Import", [&](TestJob&) {
        // Called on the job's thread, while the hook notes that it ran on the GUI thread; the Yes
        // set above comes back here as true.
        replace = frond::askYesNo("Replace a.txt?", "Ledra");
        form.setStatus("Importing", "a.txt");
        wentOn = true;
    })));
    EXPECT_TRUE(replace);
    EXPECT_TRUE(wentOn);
    ASSERT_EQ(questions.size(), 1u);
    EXPECT_EQ(questions[0].request.text.toStdString(), "Replace a.txt?");
    EXPECT_TRUE(questions[0].onGuiThread);
    EXPECT_TRUE(questions[0].windowVisible) << "asked under the modal window";
}

TEST_F(StatusFormTest, AJobAttachedWithoutShowingTheWindowIsReleasedAtItsEnd)
{
    // As the background program runs its worker: the window is never shown.
    const SharedObjectPointer<StatusThread> job(new TestJob("Refresh", [&](TestJob&) { form.setStatus("Refreshing", "a"); }));
    form.attachJob(job.get());
    job->startThread();
    ASSERT_TRUE(waitForEnd(*job));
    // There is no modal loop here, so the events are served by hand to let the job's end reach the
    // form. The loop stops once the job is released, or after 500 rounds of at least a
    // millisecond.
    for (int i = 0; i < 500 && form.job(); ++i) {
        QCoreApplication::processEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_EQ(form.job(), nullptr);
    EXPECT_EQ(form.StatusLabel->text().toStdString(), "Finish ");
    EXPECT_FALSE(form.isVisible());
}

// A job's queries run on a connection of the job's own thread, closed when its work
// ends, even while the system thread lingers (as it may after the window closed).
class StatusFormDatabase : public qor_test::RepositoryTest {};

class LingeringJob : public TestJob {
public:
    // The gate is kept by reference and must outlive the job's thread, which waits on it last.
    LingeringJob(Work work, Gate& lingering) : TestJob("Check Database", std::move(work)), lingering(lingering) {}
    void ExecuteThread() override
    {
        // The shared body runs the work and reports the end, so the window can close while the
        // thread still waits below. A connection closed only when the thread exits would therefore
        // still be listed when the test looks.
        StatusThread::ExecuteThread();
        lingering.wait();
    }

private:
    Gate& lingering;
};

TEST_P(StatusFormDatabase, AJobQueriesOnAConnectionOfItsOwnThread)
{
    const QtWarnings warnings;
    TStatusForm form;
    const QString mine = connection().connectionName();
    // Taken after the test's own connection was fetched, so that one stands in both lists and only
    // the job's could differ.
    QStringList before = QSqlDatabase::connectionNames();
    QString jobs;
    int version = 0;
    Gate lingering;
    const SharedObjectPointer<StatusThread> job(new LingeringJob(
        [&](TestJob&) {
            qor::vcl::Query query(databaseName, "select int_value from config where entry_name = :theName");
            query.setText("theName", "dbVersion");
            query.open();
            // A missing row gives -1, which differs from the 0 left if the query never ran.
            version = query.next() ? query.getInteger("int_value") : -1;
            jobs = qor::vcl::threadConnection(databaseName).connectionName();
        },
        lingering));
    EXPECT_TRUE(form.startJob(job.get()));
    // Taken before the gate opens, while the job's thread still lingers.
    QStringList after = QSqlDatabase::connectionNames();
    lingering.open();
    // The job's thread uses the gate and locals of this test, so it must end before they go.
    EXPECT_TRUE(waitForEnd(*job));
    // Qt promises no order for the names, so both lists are sorted before they are compared.
    before.sort();
    after.sort();
    EXPECT_EQ(version, 8);
    EXPECT_NE(jobs, mine);
    EXPECT_FALSE(jobs.isEmpty());
    EXPECT_EQ(after, before) << "the job's connection outlived the job";
    EXPECT_EQ(warnings.all(), std::vector<std::string>());
}

INSTANTIATE_TEST_SUITE_P(Engines, StatusFormDatabase,
                         ::testing::Values(qor_test::Engine::sqlite, qor_test::Engine::postgres), qor_test::engineName);

} // namespace
