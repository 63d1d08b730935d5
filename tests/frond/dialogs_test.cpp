#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QEventLoop>
#include <QMessageBox>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <thread>

#include "frond/dialogs.h"

namespace {

using frond::MessageBoxRequest;

// Installs a handler for one test and puts the previous one back.
class ScriptedBoxes {
public:
    explicit ScriptedBoxes(frond::MessageBoxHandler handler) : previous(frond::setMessageBoxHandler(std::move(handler))) {}
    ~ScriptedBoxes() { frond::setMessageBoxHandler(previous); }

private:
    frond::MessageBoxHandler previous;
};

TEST(MessageBox, TheHandlerAnswersInTheBoxsPlace)
{
    MessageBoxRequest seen;
    int answer = frond::mrNo;
    ScriptedBoxes boxes([&](const MessageBoxRequest& request) {
        seen = request;
        return answer;
    });
    EXPECT_FALSE(frond::askYesNo("Stop Import", "Stop", frond::BoxIcon::error));
    EXPECT_EQ(seen.text.toStdString(), "Stop Import");
    EXPECT_EQ(seen.caption.toStdString(), "Stop");
    EXPECT_EQ(seen.buttons, frond::buttonYes | frond::buttonNo);
    EXPECT_EQ(seen.icon, frond::BoxIcon::error);
    answer = frond::mrYes;
    EXPECT_TRUE(frond::askYesNo("Replace it?", "Ledra"));
    EXPECT_EQ(seen.icon, frond::BoxIcon::question);
}

TEST(MessageBox, AWorkerThreadsQuestionIsAnsweredOnTheGuiThread)
{
    std::atomic<bool> answeredOnGuiThread{false};
    ScriptedBoxes boxes([&](const MessageBoxRequest&) {
        answeredOnGuiThread = QThread::currentThread() == qApp->thread();
        return frond::mrYes;
    });
    std::atomic<int> result{frond::mrNone};
    QEventLoop loop;
    std::thread worker([&] {
        result = frond::messageBox({"Go on?", "Ledra", frond::buttonYes | frond::buttonNo, frond::BoxIcon::question});
        QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
    });
    QTimer::singleShot(10000, &loop, &QEventLoop::quit); // a hang fails below, not forever
    loop.exec();
    worker.join();
    EXPECT_EQ(result, frond::mrYes);
    EXPECT_TRUE(answeredOnGuiThread);
}

// The standard box: each button ends it with its own modal result.
TEST(MessageBox, TheStandardBoxEndsWithTheButtonClicked)
{
    const struct {
        int buttons;
        QMessageBox::StandardButton click;
        int result;
    } cases[] = {
        {frond::buttonOk, QMessageBox::Ok, frond::mrOk},
        {frond::buttonYes | frond::buttonNo, QMessageBox::Yes, frond::mrYes},
        {frond::buttonYes | frond::buttonNo, QMessageBox::No, frond::mrNo},
        {frond::buttonOk | frond::buttonCancel, QMessageBox::Cancel, frond::mrCancel},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.result);
        QString caption;
        int buttonCount = 0;
        QTimer::singleShot(0, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            ASSERT_NE(box, nullptr);
            caption = box->windowTitle();
            buttonCount = static_cast<int>(box->buttons().size());
            box->button(c.click)->click();
        });
        EXPECT_EQ(frond::messageBox({"Text", "Caption", c.buttons, frond::BoxIcon::warning}), c.result);
        EXPECT_EQ(caption.toStdString(), "Caption");
        EXPECT_EQ(buttonCount, c.buttons == frond::buttonOk ? 1 : 2);
    }
}

} // namespace
