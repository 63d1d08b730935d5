// Windows that open whole on their screen: the client area a window opens with, kept
// inside the available area, grown to what its layout asks and no bigger than the
// area, centred where nothing placed it; and the standard box wide enough for its
// caption.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QScreen>
#include <QTimer>

#include "frond/dialogs.h"
#include "frond/modal_dialogs.h"
#include "frond/screen_fit.h"

namespace {

using frond::FitRequest;

TEST(ScreenFit, AWindowOpensInsideTheAvailableAreaAndAtLeastAsBigAsItsLayoutAsks)
{
    const QRect available(0, 30, 1280, 770); // a panel above
    const QMargins frame(4, 24, 4, 4);
    const struct {
        const char* name;
        FitRequest request;
        QRect fitted;
    } cases[] = {
        {"placed and whole: stays", {QRect(104, 154, 600, 400), frame, QSize(300, 200), true, {}, available},
         QRect(104, 154, 600, 400)},
        {"smaller than its layout asks: grows", {QRect(104, 154, 200, 100), frame, QSize(300, 250), true, {}, available},
         QRect(104, 154, 300, 250)},
        {"bigger than the screen: the area less the frame", {QRect(4, 54, 2000, 1000), frame, QSize(), true, {}, available},
         QRect(4, 54, 1272, 742)},
        {"reaching out right and below: moved in", {QRect(1000, 700, 600, 400), frame, QSize(), true, {}, available},
         QRect(676, 396, 600, 400)},
        {"reaching out left and above: moved in", {QRect(-300, -50, 600, 400), frame, QSize(), true, {}, available},
         QRect(4, 54, 600, 400)},
        {"no place: centred on the screen", {QRect(0, 0, 600, 400), frame, QSize(), false, {}, available},
         QRect(340, 225, 600, 400)},
        {"no place: centred on its owner", {QRect(0, 0, 200, 100), frame, QSize(), false, QRect(100, 100, 408, 328), available},
         QRect(204, 224, 200, 100)},
        {"no place, its owner at the edge: on the screen still",
         {QRect(0, 0, 600, 400), frame, QSize(), false, QRect(1000, 600, 280, 200), available},
         QRect(676, 396, 600, 400)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(frond::fittedGeometry(c.request), c.fitted);
    }
}

TEST(ScreenFit, AWindowShownIsFittedOnItsScreen)
{
    const frond::ScreenFitting fitting;
    QWidget window;
    const QRect available = window.screen()->availableGeometry();
    window.resize(available.width() * 2, 10);
    window.move(available.right() - 5, available.top());
    window.show();
    QCoreApplication::processEvents();
    EXPECT_TRUE(available.contains(window.frameGeometry()))
        << window.frameGeometry().x() << " + " << window.frameGeometry().width();
}

// A window that bypasses the window manager (a notification area's icon) keeps the
// place and size it was given.
TEST(ScreenFit, AWindowThatBypassesTheWindowManagerIsLeftAlone)
{
    const frond::ScreenFitting fitting;
    QWidget icon(nullptr, Qt::Window | Qt::FramelessWindowHint | Qt::BypassWindowManagerHint);
    const QRect available = icon.screen()->availableGeometry();
    const QRect given(available.right() - 5, available.top(), 22, 30);
    icon.setGeometry(given);
    icon.show();
    QCoreApplication::processEvents();
    EXPECT_EQ(icon.geometry(), given);
}

// The box sizes itself to its text; its caption shows whole in the title bar too.
TEST(MessageBox, TheStandardBoxIsWideEnoughForItsCaption)
{
    const frond::StandardDialogs standard;
    const struct {
        const char* text;
        const char* caption;
    } cases[] = {
        {"No errors", "Ledra"},
        {"No errors", "Refresh Mime Types"},
        {"A text far longer than the caption it goes with, on one line", "Ledra"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.caption);
        int width = 0;
        int needed = 0;
        QTimer::singleShot(0, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            ASSERT_NE(box, nullptr);
            width = box->width();
            needed = frond::captionWidth(*box, box->windowTitle());
            box->button(QMessageBox::Ok)->click();
        });
        frond::messageBox({c.text, c.caption, frond::buttonOk, frond::BoxIcon::information});
        EXPECT_GE(width, needed);
    }
}

// A box must not open behind a window that stays on top, as the progress window of the
// job that shows the box does: it belongs to that window and stays on top as well.
TEST(MessageBox, ABoxStaysOnTopWhileAWindowThatStaysOnTopIsShown)
{
    const frond::StandardDialogs standard;
    QWidget progress(nullptr, Qt::Window | Qt::WindowStaysOnTopHint);
    for (const bool progressShown : {true, false}) {
        SCOPED_TRACE(progressShown ? "progress window shown" : "none");
        progress.setVisible(progressShown);
        bool onTop = !progressShown;
        bool overProgress = !progressShown;
        QTimer::singleShot(0, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            ASSERT_NE(box, nullptr);
            onTop = box->windowFlags().testFlag(Qt::WindowStaysOnTopHint);
            overProgress = box->parentWidget() == &progress;
            box->button(QMessageBox::Ok)->click();
        });
        frond::messageBox({"No errors", "Ledra", frond::buttonOk, frond::BoxIcon::information});
        EXPECT_EQ(onTop, progressShown);
        EXPECT_EQ(overProgress, progressShown);
    }
}

} // namespace
