/*
 * Opens the startup window on a test picture and compares grabbed images of its text line before
 * and after messages. The window is reached through startupWindow(), which is null when none is
 * open, so each test calls closeStartupWindow() to leave nothing to the next.
 */
#include <gtest/gtest.h>

#include <QFontMetrics>
#include <QImage>
#include <QWidget>

#include "frond/startup_message.h"
#include "frond/startup_window.h"

namespace {

// The window's text line as it is drawn.
QImage textLine(QWidget& window)
{
    // The height beyond the picture is the text line on top: with a font 16 px high, 516 - 500 =
    // 16.
    const int lineHeight = window.height() - 500; // the test picture is 360 x 500
    return window.grab().toImage().copy(0, 0, window.width(), lineHeight);
}

TEST(StartupWindow, IsThePictureWithATextLineAboveAndTakesTheMessages)
{
    frond::showStartupWindow(nullptr, "TEST_BITMAP");
    QWidget* window = frond::startupWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->width(), 360);
    EXPECT_EQ(window->height(), 500 + QFontMetrics(window->font()).height());
    EXPECT_TRUE(window->windowFlags() & Qt::FramelessWindowHint);
    EXPECT_TRUE(window->isVisible());
    // Taken before a message is sent, so the grab after it must differ from what the window opens
    // with.
    const QImage loading = textLine(*window);

    EXPECT_EQ(frond::showStartupMessage("%s", "Connecting To Database"), 0);
    EXPECT_NE(textLine(*window), loading);

    frond::closeStartupWindow();
    EXPECT_EQ(frond::startupWindow(), nullptr);
    EXPECT_EQ(frond::showStartupMessage("%s", "Autologin"), 0);
}

TEST(StartupWindow, AShorterMessageLeavesNothingOfALongerOne)
{
    frond::showStartupWindow(nullptr, "TEST_BITMAP");
    ASSERT_NE(frond::startupWindow(), nullptr);
    frond::showStartupMessage("%s", "Autologin");
    // The reference image: anything left over from the longer message would make the last grab
    // differ from it.
    const QImage alone = textLine(*frond::startupWindow());
    frond::showStartupMessage("%s", "Loading Company Volume and a good deal more");
    frond::showStartupMessage("%s", "Autologin");
    EXPECT_EQ(textLine(*frond::startupWindow()), alone);
    frond::closeStartupWindow();
}

TEST(StartupWindow, ATitleGivesAFramedWindowWithThatCaption)
{
    frond::showStartupWindow("Starting", "TEST_BITMAP");
    ASSERT_NE(frond::startupWindow(), nullptr);
    EXPECT_FALSE(frond::startupWindow()->windowFlags() & Qt::FramelessWindowHint);
    EXPECT_EQ(frond::startupWindow()->windowTitle(), "Starting");
    frond::closeStartupWindow();
}

TEST(StartupWindow, AMissingPictureOpensNoWindowAndMessagesAreIgnored)
{
    frond::showStartupWindow(nullptr, "NO_SUCH_BITMAP");
    EXPECT_EQ(frond::startupWindow(), nullptr);
    // Returns 0 without a window too, the same result as for a message that is shown.
    EXPECT_EQ(frond::showStartupMessage("%s", "Starting Application"), 0);
    frond::closeStartupWindow(); // nothing to close
}

} // namespace
