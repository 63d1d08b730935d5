// The tool tip, offscreen, with the cursor placed by QCursor::setPos: its place and
// size over the cursor, its colour, a new text, the tips of the control the cursor
// rests on at timer 2's ticks, WM_HELP, and the messages that take a tip away.

#include <gtest/gtest.h>

#include <QApplication>
#include <QCursor>
#include <QFontMetrics>
#include <QLabel>
#include <QTest>

#include <memory>
#include <string>

#include "../qor/support.h"
#include "frond/application_object.h"
#include "frond/tool_tip.h"
#include "tests/frond/support/recording_window.h"
#include "tests/frond/support/shown_window_test.h"

namespace {

using namespace frond;
using frond_test::Log;
using frond_test::RecordingWindow;
using frond_test::runEvents;

// The window's name "w" is the prefix of its log entries, which the searches for
// "w.handleLeftButton(" and the like depend on.
class ToolTips : public frond_test::ShownWindowTest {
protected:
    // The window is large enough that points such as (5, 5) and (300, 250) both lie in it and far
    // from each other, so a tip at one does not cover the other.
    ToolTips() : ShownWindowTest("w", QRect(0, 0, 400, 300)) {}

    // Deferred deletes run here, while the window and the application still exist; the fixture's
    // members are destroyed only after TearDown.
    void TearDown() override { runEvents(); }

    // A label of the window, with its tip text and id.
    Label& labelAt(QRect place, const char* tip, int id)
    {
        auto* label = new Label(&window);
        label->setCaption("label");
        label->tipText = tip;
        label->id = id;
        label->setBounds(place.x(), place.y(), place.width(), place.height());
        // EXPECT, not ASSERT: a failing ASSERT returns without a value, which a method returning a
        // reference cannot do.
        EXPECT_EQ(label->create(&window), psPROCESSED);
        return *label;
    }
    // The cursor over the window's client point.
    void cursorAt(QPoint point) { QCursor::setPos(window.widget()->mapToGlobal(point)); }
    // Sends timer 2's message directly, so a test decides when a tick comes and can check the tip
    // between one tick and the next without waiting.
    void tick() { window.dispatchMessage(WM_TIMER, 2, 0); }
};

TEST_F(ToolTips, OpensOverTheCursorOnePixelLargerThanItsText)
{
    QCursor::setPos(100, 50);
    window.showToolTip("abc\ndef");
    ToolTipWindow* tip = window.toolTip();
    ASSERT_NE(tip, nullptr);
    QWidget* shown = tip->widget();
    ASSERT_NE(shown, nullptr);
    EXPECT_TRUE(shown->isVisible());
    EXPECT_TRUE(shown->windowFlags() & Qt::ToolTip);
    EXPECT_EQ(shown->parentWidget(), nullptr) << "a window of its own";
    // The window is one pixel wider and higher than its label, so cx and cy are the label's own
    // size, checked further down.
    const int cx = shown->width() - 1;
    const int cy = shown->height() - 1;
    const QFontMetrics metrics(window.font.handle());
    // Only lower bounds are checked for the size, because the exact extents depend on the font
    // that the machine supplies.
    EXPECT_GE(cx, metrics.horizontalAdvance("abc"));
    EXPECT_GE(cy, 2 * metrics.height() - 2) << "two lines";
    // The tip is centred over the cursor with its bottom at the cursor's height. With cx = 61 and
    // cy = 30 the place is (100 - 30, 50 - 30) = (70, 20), the half being rounded down.
    EXPECT_EQ(shown->pos(), QPoint(100 - cx / 2, 50 - cy));
    EXPECT_EQ(std::string(tip->getWindowClassName().getText()), "tool_TOOL_TIP_WINDOW");

    auto* label = qobject_cast<QLabel*>(tip->label().handle());
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->text().toStdString(), "abc\ndef");
    EXPECT_EQ(label->size(), QSize(cx, cy));
    EXPECT_EQ(label->palette().brush(QPalette::Window).color(), QColor(0xFF, 0xFF, 0x80));
    EXPECT_TRUE(window.toolTipTimerRunning());
}

TEST_F(ToolTips, AWideTextNearTheLeftEdgeStartsAtZero)
{
    const std::string text(60, 'W');
    QCursor::setPos(10, 200);
    window.showToolTip(text.c_str());
    QWidget* shown = window.toolTip()->widget();
    // Makes sure that the text is wide enough for the case: with cx = 600 the centred left edge
    // would be 10 - 300 = -290, which must become 0. A narrow text would start right of zero
    // without any limit being applied.
    ASSERT_GT(shown->width() - 1, 2 * 10);
    EXPECT_EQ(shown->pos().x(), 0);
    window.hideToolTip();
    EXPECT_EQ(window.toolTip(), nullptr);
}

TEST_F(ToolTips, ANewTextResizesTheShownTip)
{
    QCursor::setPos(200, 200);
    window.showToolTip("a");
    ToolTipWindow* tip = window.toolTip();
    // Taken before the text changes: the longer text must widen the tip without centring it over
    // the cursor again.
    const QPoint place = tip->widget()->pos();
    window.showToolTip("a much longer text");
    EXPECT_EQ(window.toolTip(), tip) << "the shown tip takes the text";
    auto* label = qobject_cast<QLabel*>(tip->label().handle());
    EXPECT_EQ(label->text().toStdString(), "a much longer text");
    // After a change of text the window is one pixel wider than the label but exactly as high,
    // unlike a tip just opened, which is one pixel larger both ways.
    EXPECT_EQ(tip->widget()->size(), QSize(label->width() + 1, label->height()));
    EXPECT_GT(label->width(), QFontMetrics(label->font()).horizontalAdvance("a much longer"));
    EXPECT_EQ(tip->widget()->pos(), place);
}

TEST_F(ToolTips, TheControlTheCursorRestsOnShowsItsTipOnce)
{
    // The two labels cover the two sources of a tip: this one has a text of its own and no usable
    // id, the next an empty text, so that string 5 is looked up.
    Label& withTip = labelAt(QRect(20, 20, 100, 30), "own tip", -1);
    Label& withId = labelAt(QRect(20, 100, 100, 30), "", 5);
    // Hover tips begin after a first tip: the timer runs once one was shown.
    window.showToolTip("first");
    // Hiding the tip leaves the timer running, and the ticks below depend on that state.
    window.hideToolTip();
    ASSERT_TRUE(window.toolTipTimerRunning());

    cursorAt(QPoint(40, 30));
    tick();
    EXPECT_EQ(window.toolTip(), nullptr) << "the first tick only notes the control";
    tick();
    ASSERT_NE(window.toolTip(), nullptr);
    EXPECT_EQ(std::string(window.toolTip()->label().caption().getText()), "own tip");
    tick();
    EXPECT_EQ(window.toolTip(), nullptr) << "the next tick hides it";
    tick();
    EXPECT_EQ(window.toolTip(), nullptr) << "not again while its tip was the last shown";

    // Another control, with the string of its id.
    cursorAt(QPoint(40, 110));
    // A new control starts the sequence again: one tick notes it, the next shows its tip.
    tick();
    tick();
    ASSERT_NE(window.toolTip(), nullptr);
    EXPECT_EQ(std::string(window.toolTip()->label().caption().getText()), "Five's tip");
    // Hides the second tip before the cursor moves, so that the two ticks after the move are again
    // one to note the control and one to show.
    tick();
    // Back to the first: its tip shows again, another having been shown between.
    cursorAt(QPoint(40, 30));
    tick();
    tick();
    ASSERT_NE(window.toolTip(), nullptr);
    EXPECT_EQ(std::string(window.toolTip()->label().caption().getText()), "own tip");
    (void)withTip;
    (void)withId;
}

TEST_F(ToolTips, HelpShowsTheStringOfTheControlsId)
{
    // The rows share one window and their order matters: the tip of 5 is still shown when help for
    // 6 arrives, so the second row also checks that help without a string takes the old tip away.
    const struct {
        int controlId;
        const char* shown; // null: no tip
    } cases[] = {{5, "Five's tip"}, {6, nullptr}};
    for (const auto& row : cases) {
        HelpInfo info;
        info.controlId = row.controlId;
        // The message carries only the address of info, which therefore has to outlive the call.
        window.dispatchMessage(WM_HELP, 0, reinterpret_cast<LPARAM>(&info));
        if (!row.shown) {
            EXPECT_EQ(window.toolTip(), nullptr) << row.controlId;
            continue;
        }
        ASSERT_NE(window.toolTip(), nullptr);
        EXPECT_EQ(std::string(window.toolTip()->label().caption().getText()), row.shown);
        EXPECT_TRUE(window.toolTipTimerRunning());
    }
}

TEST_F(ToolTips, HelpWithoutATextStartsNoTimer)
{
    // Needs a window that has shown no tip yet; in the test above, the tip of 5 has already
    // started the timer.
    HelpInfo info;
    info.controlId = 6;
    window.dispatchMessage(WM_HELP, 0, reinterpret_cast<LPARAM>(&info));
    EXPECT_EQ(window.toolTip(), nullptr);
    EXPECT_FALSE(window.toolTipTimerRunning());
}

TEST_F(ToolTips, MessagesThatTakeATipAway)
{
    const struct {
        const char* what;
        UINT message;
        WPARAM wParam;
        const char* handler; // the call that must not be made; null: the handler runs
    } cases[] = {
        {"left button", WM_LBUTTONDOWN, MK_LBUTTON, "w.handleLeftButton("},
        {"right button", WM_RBUTTONUP, 0, "w.handleRightButton("},
        {"command", WM_COMMAND, 3, nullptr},
        {"notification", WM_NOTIFY, 3, nullptr},
        {"vertical scroll", WM_VSCROLL, 0, nullptr},
        {"horizontal scroll", WM_HSCROLL, 0, nullptr},
    };
    for (const auto& row : cases) {
        QCursor::setPos(200, 200);
        window.showToolTip("tip");
        ASSERT_NE(window.toolTip(), nullptr);
        // Cleared after the tip is shown, so that the log holds only what the message below
        // causes.
        log.clear();
        window.dispatchMessage(row.message, row.wParam, 0);
        EXPECT_EQ(window.toolTip(), nullptr) << row.what;
        if (row.handler) {
            EXPECT_TRUE(RecordingWindow::calls(log, row.handler).empty()) << row.what << ": only hides the tip";
        }
    }
    // Without a tip, the button reaches its handler.
    log.clear();
    // The same message now arrives once, which proves that the empty logs above were due to the
    // tip and not to a message that never reaches the handler.
    window.dispatchMessage(WM_LBUTTONDOWN, MK_LBUTTON, 0);
    EXPECT_EQ(RecordingWindow::calls(log, "w.handleLeftButton(").size(), 1u);
}

TEST_F(ToolTips, AMouseButtonInTheWindowHidesAShownTip)
{
    QCursor::setPos(300, 250);
    window.showToolTip("tip");
    ASSERT_NE(window.toolTip(), nullptr);
    // A click through Qt's own events, where the test above calls dispatchMessage. Its point is
    // far from the tip, which opens around (300, 250).
    QTest::mouseClick(window.widget(), Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(window.toolTip(), nullptr);
}

TEST_F(ToolTips, ClosingTheWindowTakesItsTip)
{
    QCursor::setPos(300, 250);
    window.showToolTip("tip");
    // A QPointer turns null when its widget is destroyed, so it can be asked after the close, when
    // a plain pointer would dangle.
    const QPointer<QWidget> shown = window.toolTip()->widget();
    window.close();
    // Lets a deferred delete of the tip's widget happen before the pointer is checked.
    runEvents();
    EXPECT_EQ(window.toolTip(), nullptr);
    EXPECT_TRUE(shown.isNull());
}

} // namespace
