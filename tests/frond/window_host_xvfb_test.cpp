// The program frond_window_host on a virtual display with a window manager, driven as
// a user drives it: "a" and "e acute" typed with xdotool, a click, the close box. The
// handlers it records show each step; the screenshot (frond_output/window_host.png in
// the test's working folder) shows both letters drawn and the line inverted, and
// the window's pixels have that line dark.

#include <gtest/gtest.h>

#include <QDir>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QThread>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/support/virtual_display.h"

namespace {

using namespace qor_test;

class WindowHostRuns : public ::testing::Test {
protected:
    WindowHostRuns() : display(WindowManager::openbox) {}

    void SetUp() override
    {
        for (const char* tool : {"Xvfb", "xdotool", "openbox", "import"})
            if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
                GTEST_SKIP() << "Xvfb, xdotool, openbox and import are needed (tools/test.sh installs them)";
        ASSERT_FALSE(display.name.isEmpty()) << "no virtual display could be started";
        ASSERT_TRUE(display.managed) << "openbox does not manage the display";
    }

    QProcessEnvironment environment() const
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
            environment.remove(QString::fromLatin1(name));
        environment.insert(QStringLiteral("DISPLAY"), display.name);
        suppressDisplayLeaks(environment, LEDRA_LEAK_SUPPRESSIONS);
        return environment;
    }

    QString xdotool(const QStringList& arguments) const { return qor_test::xdotool(environment(), arguments); }

    VirtualDisplay display;
};

bool has(const std::vector<std::string>& lines, const std::string& line)
{
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

TEST_F(WindowHostRuns, TypedLettersAClickAndTheCloseBoxReachTheHandlers)
{
    QProcess program;
    program.setProcessEnvironment(environment());
    program.setProcessChannelMode(QProcess::SeparateChannels);
    program.start(QStringLiteral(FROND_WINDOW_HOST_PROGRAM), QStringList());
    ASSERT_TRUE(program.waitForStarted(10000));
    const QString window = waitForWindow(environment(), "frond window host", 30);
    ASSERT_FALSE(window.isEmpty()) << "the window did not show";
    xdotool({QStringLiteral("windowactivate"), QStringLiteral("--sync"), window});
    QThread::msleep(300);
    xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("100"), QStringLiteral("a\u00E9")});
    // Inside the child, which sits at (10, 10) of the window's client area.
    xdotool({QStringLiteral("mousemove"), QStringLiteral("--window"), window, QStringLiteral("60"),
             QStringLiteral("160"), QStringLiteral("click"), QStringLiteral("1")});
    QThread::msleep(500);

    // The client window's pixels: the line across the child at y 150 is dark.
    const WindowPixels pixels = windowPixels(display.name, window.toULong());
    ASSERT_GT(pixels.height, 160);
    int dark = 0;
    for (const int x : {20, 100, 200, 300, 380})
        if ((pixels.at(x, 160) & 0xFF) < 0x40)
            ++dark;
    EXPECT_EQ(dark, 5) << "the inverted line";

    ASSERT_TRUE(QDir().mkpath(QStringLiteral("frond_output")));
    const QString picture = QDir(QStringLiteral("frond_output")).absoluteFilePath(QStringLiteral("window_host.png"));
    EXPECT_TRUE(screenshot(display.name, picture)) << "for a person to look at";

    ASSERT_TRUE(closeWindow(display.name, window.toULong()));
    ASSERT_TRUE(program.waitForFinished(30000)) << "the close box did not end the program";
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 0) << program.readAllStandardError().toStdString();

    std::vector<std::string> lines;
    for (const QByteArray& line : program.readAllStandardOutput().split('\n'))
        if (!line.isEmpty())
            lines.push_back(line.toStdString());
    EXPECT_TRUE(has(lines, "child.handleKeyDown(65)"));
    EXPECT_TRUE(has(lines, "child.handleCharacter(97)"));
    EXPECT_TRUE(has(lines, "child.handleCharacter(233)"));
    EXPECT_TRUE(has(lines, "child.handleLeftButton(513,1,50,150)"));
    EXPECT_TRUE(has(lines, "child.handleLeftButton(514,0,50,150)"));
    // The close box: the window's close, its child destroyed before it.
    const auto at = [&](const std::string& line) { return std::find(lines.begin(), lines.end(), line); };
    ASSERT_TRUE(has(lines, "main.handleClose()"));
    ASSERT_TRUE(has(lines, "child.handleDestroy()"));
    ASSERT_TRUE(has(lines, "main.handleDestroy()"));
    EXPECT_LT(at("main.handleClose()"), at("child.handleDestroy()"));
    EXPECT_LT(at("child.handleDestroy()"), at("main.handleDestroy()"));
}

} // namespace
