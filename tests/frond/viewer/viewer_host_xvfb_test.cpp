// viewer_host on a virtual display with a window manager, driven as a user drives it:
// a page taller and wider than the window, the vertical bar's arrow clicked, the wheel
// turned over the page, the thumb dragged and the window made narrower. The program
// writes its scroll position after each step; the screenshot
// (frond_output/viewer_host.png in the test's working folder) shows the rewrapped page
// and the bars. A second run clicks into a paragraph, waits for the caret to blink
// twice, types and deletes as a user does and closes the window: the document written
// then differs from the page only in the text typed into, its white space kept
// (frond_output/viewer_host_typed.png shows the window before the close).

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <sstream>
#include <string>
#include <vector>

#include "tests/support/managed_display_test.h"

namespace {

using namespace qor_test;

struct Report {
    int scrollX = 0, scrollY = 0, width = 0, height = 0, vbar = 0, hbar = 0;
    int thumbX = 0, thumbY = 0, thumbW = 0, thumbH = 0;
};

class ViewerHostRuns : public ManagedDisplayTest {
protected:
    ViewerHostRuns() : ManagedDisplayTest(LEDRA_LEAK_SUPPRESSIONS) {}

    // The program's lines so far.
    void readLines(QProcess& program)
    {
        while (program.canReadLine())
            lines.push_back(program.readLine().trimmed().toStdString());
    }
    // The last scroll report that arrives within the time after the step (waiting for
    // the program to settle: no new line for 400 ms).
    Report settle(QProcess& program, int milliseconds = 5000)
    {
        QElapsedTimer clock;
        clock.start();
        std::size_t seen = lines.size();
        qint64 quietSince = 0;
        while (clock.elapsed() < milliseconds) {
            program.waitForReadyRead(100);
            readLines(program);
            if (lines.size() != seen) {
                seen = lines.size();
                quietSince = clock.elapsed();
            } else if (clock.elapsed() - quietSince > 400) {
                break;
            }
        }
        return last();
    }
    Report last() const
    {
        Report r;
        for (const std::string& line : lines) {
            std::istringstream in(line);
            std::string word;
            in >> word;
            if (word != "scroll")
                continue;
            std::string client, v, h, thumb;
            in >> r.scrollX >> r.scrollY >> client >> r.width >> r.height >> v >> r.vbar >> h >> r.hbar >> thumb >>
                r.thumbX >> r.thumbY >> r.thumbW >> r.thumbH;
        }
        return r;
    }
    QString number(int value) const { return QString::number(value); }
    // Waits until the program has printed lines starting with the prefix so many times
    // since the index; false at the end of the time.
    bool waitFor(QProcess& program, const std::string& prefix, int times, std::size_t since,
                 int milliseconds = 10000)
    {
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < milliseconds) {
            int seen = 0;
            for (std::size_t i = since; i < lines.size(); ++i)
                seen += lines[i].rfind(prefix, 0) == 0;
            if (seen >= times)
                return true;
            program.waitForReadyRead(100);
            readLines(program);
        }
        return false;
    }
    std::string lastLine(const std::string& prefix) const
    {
        for (auto it = lines.rbegin(); it != lines.rend(); ++it)
            if (it->rfind(prefix, 0) == 0)
                return *it;
        return {};
    }

    std::vector<std::string> lines;
};

TEST_F(ViewerHostRuns, TheBarsTheWheelAndANarrowerWindowScrollAndRewrap)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString pageFile = folder.filePath(QStringLiteral("page.xhtml"));
    {
        std::string page = "<html><body>";
        for (int i = 0; i < 60; ++i)
            page += "<p>Paragraph " + std::to_string(i) + " with words that wrap when the window narrows.</p>";
        page += "<pre>" + std::string(120, 'w') + "</pre></body></html>\n";
        QFile out(pageFile);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(page.data(), static_cast<qint64>(page.size()));
    }
    QProcess program;
    program.setProcessEnvironment(environment());
    program.setProcessChannelMode(QProcess::SeparateChannels);
    program.start(QStringLiteral(VIEWER_HOST_PROGRAM), {pageFile});
    ASSERT_TRUE(program.waitForStarted(10000));
    const QString window = waitForWindow(environment(), "viewer host", 30);
    ASSERT_FALSE(window.isEmpty()) << "the window did not show";
    xdotool({QStringLiteral("windowactivate"), QStringLiteral("--sync"), window});
    Report start = settle(program);
    ASSERT_EQ(start.vbar, 1) << "taller than the window";
    ASSERT_EQ(start.hbar, 1) << "wider than the window";
    EXPECT_EQ(start.scrollY, 0);
    ASSERT_GT(start.thumbH, 0);

    // The arrow at the bottom of the vertical bar: one line step.
    const int barX = start.width + 4;
    xdotool({QStringLiteral("mousemove"), QStringLiteral("--window"), window, number(barX),
             number(start.height - 4), QStringLiteral("click"), QStringLiteral("1")});
    const Report arrow = settle(program);
    EXPECT_EQ(arrow.scrollY, 20);

    // Two notches of the wheel over the page: two more.
    xdotool({QStringLiteral("mousemove"), QStringLiteral("--window"), window, QStringLiteral("100"),
             QStringLiteral("100"), QStringLiteral("click"), QStringLiteral("--repeat"), QStringLiteral("2"),
             QStringLiteral("--delay"), QStringLiteral("150"), QStringLiteral("5")});
    const Report wheel = settle(program);
    EXPECT_EQ(wheel.scrollY, 60);

    // The thumb dragged 60 px down: much further.
    const int thumbX = wheel.thumbX + wheel.thumbW / 2;
    const int thumbY = wheel.thumbY + wheel.thumbH / 2;
    xdotool({QStringLiteral("mousemove"), QStringLiteral("--window"), window, number(thumbX), number(thumbY)});
    xdotool({QStringLiteral("mousedown"), QStringLiteral("1")});
    for (int step = 1; step <= 6; ++step) {
        xdotool({QStringLiteral("mousemove"), QStringLiteral("--window"), window, number(thumbX),
                 number(thumbY + 10 * step)});
        QThread::msleep(50);
    }
    xdotool({QStringLiteral("mouseup"), QStringLiteral("1")});
    const Report dragged = settle(program);
    EXPECT_GT(dragged.scrollY, wheel.scrollY + 60);

    // Narrower: the page rewraps, the position stays within the new range.
    xdotool({QStringLiteral("windowsize"), window, QStringLiteral("250"), QStringLiteral("300")});
    const Report narrow = settle(program);
    EXPECT_LT(narrow.width, start.width);
    EXPECT_EQ(narrow.vbar, 1);
    EXPECT_EQ(narrow.hbar, 1) << "the pre line is still wider";
    EXPECT_GE(narrow.scrollY, 0);
    EXPECT_GE(narrow.thumbX, narrow.width) << "the bar along the new right edge";
    EXPECT_LT(narrow.thumbX, 250);

    ASSERT_TRUE(QDir().mkpath(QStringLiteral("frond_output")));
    const QString picture = QDir(QStringLiteral("frond_output")).absoluteFilePath(QStringLiteral("viewer_host.png"));
    EXPECT_TRUE(screenshot(display.name, picture)) << "for a person to look at";

    ASSERT_TRUE(closeWindow(display.name, window.toULong()));
    ASSERT_TRUE(program.waitForFinished(30000)) << "the close box did not end the program";
    EXPECT_EQ(program.exitCode(), 0) << program.readAllStandardError().toStdString();
}

TEST_F(ViewerHostRuns, TypingChangesOnlyTheTextTypedIntoAndTheFileKeepsItsWhiteSpace)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString pageFile = folder.filePath(QStringLiteral("page.xhtml"));
    const QString written = folder.filePath(QStringLiteral("written.xhtml"));
    {
        QFile out(pageFile);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write("<html><body><p>first   line\n  kept</p><pre>other\ttext</pre></body></html>\n");
    }
    QProcess program;
    program.setProcessEnvironment(environment());
    program.setProcessChannelMode(QProcess::SeparateChannels);
    program.start(QStringLiteral(VIEWER_HOST_PROGRAM), {pageFile, written});
    ASSERT_TRUE(program.waitForStarted(10000));
    const QString window = waitForWindow(environment(), "viewer host", 30);
    ASSERT_FALSE(window.isEmpty()) << "the window did not show";
    xdotool({QStringLiteral("windowactivate"), QStringLiteral("--sync"), window});
    settle(program);

    // Right of the first paragraph's text, inside its box: the caret after "kept".
    const std::size_t beforeClick = lines.size();
    xdotool({QStringLiteral("mousemove"), QStringLiteral("--window"), window, QStringLiteral("300"),
             QStringLiteral("24"), QStringLiteral("click"), QStringLiteral("1")});
    ASSERT_TRUE(waitFor(program, "caret ", 1, beforeClick)) << "the click found no text";
    EXPECT_EQ(lastLine("caret "), "caret first   line   kept");
    const std::size_t afterClick = lines.size();
    EXPECT_TRUE(waitFor(program, "blink ", 2, afterClick)) << "the caret does not blink";

    const std::size_t beforeTyping = lines.size();
    xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("100"),
             QString::fromUtf8("h\xC3\xA9llo")});
    xdotool({QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("100"), QStringLiteral("Left"),
             QStringLiteral("BackSpace"), QStringLiteral("End")});
    xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("100"), QStringLiteral("!")});
    ASSERT_TRUE(waitFor(program, "changed ", 7, beforeTyping)) << "five characters, a deletion and one more";
    EXPECT_EQ(lastLine("changed "), "changed first   line   kepth\xC3\xA9lo!");
    settle(program, 2000);

    ASSERT_TRUE(QDir().mkpath(QStringLiteral("frond_output")));
    const QString picture =
        QDir(QStringLiteral("frond_output")).absoluteFilePath(QStringLiteral("viewer_host_typed.png"));
    EXPECT_TRUE(screenshot(display.name, picture)) << "for a person to look at";
    ASSERT_TRUE(closeWindow(display.name, window.toULong()));
    ASSERT_TRUE(program.waitForFinished(30000)) << "the close box did not end the program";
    EXPECT_EQ(program.exitCode(), 0) << program.readAllStandardError().toStdString();

    QFile in(written);
    ASSERT_TRUE(in.open(QIODevice::ReadOnly)) << "no document written";
    const std::string text = in.readAll().toStdString();
    // The document as the writer puts it out, with the one text changed: its blanks and
    // line feed kept, the other element's tab too.
    const std::size_t body = text.find("<html>");
    ASSERT_NE(body, std::string::npos) << text;
    std::string shown = text.substr(body);
    while (!shown.empty() && (shown.back() == '\n' || shown.back() == '\r'))
        shown.pop_back();
    EXPECT_EQ(shown, "<html>\n<body>\n<p>first   line\n  kepth\xC3\xA9lo!</p>\n<pre>other\ttext</pre>\n</body>\n</html>");
}

} // namespace
