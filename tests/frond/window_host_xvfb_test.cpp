// The program frond_window_host on a virtual display with a window manager, driven as
// a user drives it: "a" and "e acute" typed with xdotool, a click, the close box; and
// the pointer resting on a button, a tree node dragged onto another, a right click
// with a menu entry chosen. The handlers it records show each step; the screenshots
// (frond_output/window_host.png and window_host_tip.png in the test's working folder)
// show both letters drawn and the line inverted, and the button's tip, and the
// window's pixels have that line dark and the tip light yellow.

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QThread>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/support/managed_display_test.h"

namespace {

using namespace qor_test;

class WindowHostRuns : public ManagedDisplayTest {
protected:
    WindowHostRuns() : ManagedDisplayTest(LEDRA_LEAK_SUPPRESSIONS) {}

    // Starts the program and activates its window, whose id becomes window.
    void startProgram(QProcess& program, QString& window)
    {
        program.setProcessEnvironment(environment());
        program.setProcessChannelMode(QProcess::SeparateChannels);
        program.start(QStringLiteral(FROND_WINDOW_HOST_PROGRAM), QStringList());
        ASSERT_TRUE(program.waitForStarted(10000));
        window = waitForWindow(environment(), "frond window host", 30);
        ASSERT_FALSE(window.isEmpty()) << "the window did not show";
        xdotool({QStringLiteral("windowactivate"), QStringLiteral("--sync"), window});
    }

};

bool has(const std::vector<std::string>& lines, const std::string& line)
{
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

TEST_F(WindowHostRuns, TypedLettersAClickAndTheCloseBoxReachTheHandlers)
{
    QProcess program;
    QString window;
    ASSERT_NO_FATAL_FAILURE(startProgram(program, window));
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

// The tip the program reports on its standard error ("tip <window id> <text>") within
// the time; 0 when none came.
unsigned long waitForTip(QProcess& program, const std::string& text, int seconds)
{
    program.setReadChannel(QProcess::StandardError);
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < seconds * 1000) {
        while (program.canReadLine()) {
            const QList<QByteArray> words = program.readLine().trimmed().split(' ');
            if (words.size() >= 3 && words[0] == "tip" &&
                words.mid(2).join(' ').toStdString() == text)
                return words[1].toULong();
        }
        program.waitForReadyRead(200);
    }
    return 0;
}

TEST_F(WindowHostRuns, AHoverTipADragAndAPopupMenuReachTheHandlers)
{
    QProcess program;
    QString window;
    ASSERT_NO_FATAL_FAILURE(startProgram(program, window));

    // The pointer rests on the button (400, 200, 120 x 40): two ticks of timer 2 later
    // its tip shows, light yellow.
    xdotool({QStringLiteral("mousemove"), QStringLiteral("--window"), window, QStringLiteral("460"),
             QStringLiteral("220")});
    const unsigned long tip = waitForTip(program, "Press for the menu", 15);
    ASSERT_NE(tip, 0ul) << "no tip came";
    QThread::msleep(300);
    ASSERT_TRUE(QDir().mkpath(QStringLiteral("frond_output")));
    EXPECT_TRUE(screenshot(display.name,
                           QDir(QStringLiteral("frond_output")).absoluteFilePath(QStringLiteral("window_host_tip.png"))))
        << "for a person to look at";

    // Node "one" (the first row of the tree at (400, 40), rows 14 pixels high) dragged
    // over "two" onto "three".
    const auto move = [&](int x, int y) {
        xdotool({QStringLiteral("mousemove"), QStringLiteral("--window"), window, QString::number(x),
                 QString::number(y)});
        QThread::msleep(200);
    };
    move(430, 48);
    xdotool({QStringLiteral("mousedown"), QStringLiteral("1")});
    QThread::msleep(200);
    move(432, 60);
    move(432, 75);
    xdotool({QStringLiteral("mouseup"), QStringLiteral("1")});
    QThread::msleep(300);

    // A right click on the button opens its menu; the first entry is chosen.
    move(460, 220);
    xdotool({QStringLiteral("click"), QStringLiteral("3")});
    QThread::msleep(500);
    xdotool({QStringLiteral("key"), QStringLiteral("Down"), QStringLiteral("Return")});
    QThread::msleep(500);

    ASSERT_TRUE(closeWindow(display.name, window.toULong()));
    ASSERT_TRUE(program.waitForFinished(30000)) << "the close box did not end the program";
    EXPECT_EQ(program.exitCode(), 0) << program.readAllStandardError().toStdString();
    std::vector<std::string> lines;
    for (const QByteArray& line : program.readAllStandardOutput().split('\n'))
        if (!line.isEmpty())
            lines.push_back(line.toStdString());
    EXPECT_TRUE(has(lines, "main.handleSelectionChange(20)"));
    EXPECT_TRUE(has(lines, "main.handleTreeDragOver(one,three)"));
    std::string recorded;
    for (const std::string& line : lines)
        if (line.rfind("main.handleTree", 0) == 0 || line.rfind("main.handleLeftButton", 0) == 0)
            recorded += line + "\n";
    EXPECT_TRUE(has(lines, "main.handleTreeDrop(one,three)")) << recorded;
    EXPECT_TRUE(has(lines, "main.handleCommand(101)"));
}

} // namespace
