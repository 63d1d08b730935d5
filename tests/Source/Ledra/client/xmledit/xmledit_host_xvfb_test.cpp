// xmledit_host on a virtual display with a window manager, used as a user uses it: a
// node clicked in the tree, an attribute value typed into the grid, the rendered view
// opened and "Frames" ticked. The screenshot (frond_output/xmledit_host.png in the
// test's working folder) shows the frame and the renderer with its frames.

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <sstream>
#include <string>
#include <vector>

#include "tests/support/managed_display_test.h"

namespace {

using namespace qor_test;

class XmleditHostRuns : public ManagedDisplayTest {
protected:
    XmleditHostRuns() : ManagedDisplayTest(LEDRA_LEAK_SUPPRESSIONS) {}

    // The first line from the program that begins with the prefix, waiting for it up to
    // the time; empty when none came.
    std::string waitFor(QProcess& program, const std::string& prefix, int milliseconds = 10000)
    {
        QElapsedTimer clock;
        clock.start();
        for (;;) {
            while (program.canReadLine())
                lines.push_back(program.readLine().trimmed().toStdString());
            for (std::size_t i = seen; i < lines.size(); ++i)
                if (lines[i].rfind(prefix, 0) == 0) {
                    seen = i + 1;
                    return lines[i];
                }
            if (clock.elapsed() > milliseconds)
                return std::string();
            program.waitForReadyRead(100);
        }
    }
    // The two numbers after the words of a line "word... X Y".
    static QStringList point(const std::string& line)
    {
        std::istringstream in(line);
        std::vector<std::string> words;
        for (std::string word; in >> word;)
            words.push_back(word);
        return {QString::fromStdString(words[words.size() - 2]), QString::fromStdString(words.back())};
    }
    void click(const QString& window, const std::string& line)
    {
        const QStringList at = point(line);
        xdotool({QStringLiteral("mousemove"), QStringLiteral("--window"), window, at[0], at[1], QStringLiteral("click"),
                 QStringLiteral("1")});
    }

    std::vector<std::string> lines;
    std::size_t seen = 0; // lines before this one were answered
};

TEST_F(XmleditHostRuns, ANodeSelectedAValueTypedAndTheRendererWithFrames)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString file = folder.filePath(QStringLiteral("doc.xml"));
    {
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write("<?xml-stylesheet type=\"text/css\" href=\"doc.css\"?>\n"
                  "<doc><p n=\"1\">First paragraph</p><p>Second paragraph</p></doc>\n");
        QFile sheet(folder.filePath(QStringLiteral("doc.css")));
        ASSERT_TRUE(sheet.open(QIODevice::WriteOnly));
        sheet.write("doc, p { display: block; font-family: 'DejaVu Sans'; font-size: 16px } p { margin: 12px }\n");
    }
    QProcess program;
    program.setProcessEnvironment(environment());
    program.start(QStringLiteral(XMLEDIT_HOST_PROGRAM), {file});
    ASSERT_TRUE(program.waitForStarted(10000));
    const QString window = waitForWindow(environment(), "xmledit host", 30);
    ASSERT_FALSE(window.isEmpty()) << "the window did not show";
    xdotool({QStringLiteral("windowactivate"), QStringLiteral("--sync"), window});
    const std::string item = waitFor(program, "item p ");
    ASSERT_FALSE(item.empty()) << "no tree item p";
    const std::string rendererButton = waitFor(program, "button Renderer ");
    ASSERT_FALSE(rendererButton.empty());

    click(window, item);
    EXPECT_EQ(waitFor(program, "selected "), "selected /doc[2]/p[1]");
    const std::string cell = waitFor(program, "cell ");
    ASSERT_FALSE(cell.empty()) << "no value cell";
    click(window, cell);
    xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("80"), QStringLiteral("42")});
    xdotool({QStringLiteral("key"), QStringLiteral("Return")});
    EXPECT_EQ(waitFor(program, "attributes "), "attributes /doc[2]/p[1] n=42");

    click(window, rendererButton);
    const QString renderer = waitForWindow(environment(), "Renderer", 30);
    ASSERT_FALSE(renderer.isEmpty()) << "the renderer did not show";
    const std::string box = waitFor(program, "frames-box ");
    ASSERT_FALSE(box.empty());
    xdotool({QStringLiteral("windowactivate"), QStringLiteral("--sync"), renderer});
    click(renderer, box);
    EXPECT_EQ(waitFor(program, "frames "), "frames 1");

    ASSERT_TRUE(QDir().mkpath(QStringLiteral("frond_output")));
    const QString picture = QDir(QStringLiteral("frond_output")).absoluteFilePath(QStringLiteral("xmledit_host.png"));
    EXPECT_TRUE(screenshot(display.name, picture)) << "for a person to look at";

    ASSERT_TRUE(closeWindow(display.name, renderer.toULong()));
    ASSERT_TRUE(closeWindow(display.name, window.toULong()));
    EXPECT_EQ(waitFor(program, "modified "), "modified 1");
    ASSERT_TRUE(program.waitForFinished(30000)) << "closing the windows did not end the program";
    EXPECT_EQ(program.exitCode(), 0) << program.readAllStandardError().toStdString();
}

} // namespace
