// Tavel on a virtual display with a window manager, used as a user uses it: started on a
// file in a folder with blanks, a value typed into the grid, saved through File > Save
// with the keyboard, closed through the close box; a second edit closed the same way
// asks the unsaved-change question. The screenshots (frond_output/tavel_*.png in the
// test's working folder) show the tree and the question, for a person to look at.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <string>

#include "tests/support/managed_display_test.h"

namespace {

using namespace qor_test;

class TavelRuns : public ManagedDisplayTest {
protected:
    TavelRuns() : ManagedDisplayTest(LEDRA_LEAK_SUPPRESSIONS) {}

    QProcessEnvironment programEnvironment() const
    {
        QProcessEnvironment environment = this->environment();
        // The registration at start goes to folders of the test, not the user's.
        environment.insert(QStringLiteral("XDG_DATA_HOME"), xdg.filePath(QStringLiteral("data")));
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), xdg.filePath(QStringLiteral("config")));
        return environment;
    }
    void key(const char* keys) { xdotool({QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("80"), QString::fromLatin1(keys)}); }
    void type(const char* text)
    {
        xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("80"), QString::fromLatin1(text)});
    }
    void shoot(const char* name)
    {
        ASSERT_TRUE(QDir().mkpath(QStringLiteral("frond_output")));
        EXPECT_TRUE(screenshot(display.name, QDir(QStringLiteral("frond_output")).absoluteFilePath(QString::fromLatin1(name))));
    }
    // The file's bytes once they hold the text, waiting for them up to ten seconds.
    static std::string waitForContent(const QString& path, const std::string& text)
    {
        std::string bytes;
        for (int i = 0; i < 100; ++i) {
            QFile file(path);
            if (file.open(QIODevice::ReadOnly))
                bytes = file.readAll().toStdString();
            if (bytes.find(text) != std::string::npos)
                break;
            QThread::msleep(100);
        }
        return bytes;
    }

    QTemporaryDir xdg;
};

TEST_F(TavelRuns, EditSaveCloseAndTheQuestion)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    ASSERT_TRUE(QDir(folder.path()).mkdir(QStringLiteral("my files")));
    const QString file = folder.filePath(QStringLiteral("my files/a.xml"));
    {
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write("<a><p n=\"1\">text</p></a>");
    }
    QProcess program;
    program.setProcessEnvironment(programEnvironment());
    program.setProcessChannelMode(QProcess::ForwardedChannels);
    program.start(QStringLiteral(TAVEL_PROGRAM), {QLatin1Char('"') + file + QLatin1Char('"')});
    ASSERT_TRUE(program.waitForStarted(10000));
    const QString window = waitForWindow(environment(), ("XML Editor " + file.toStdString()).c_str(), 30);
    ASSERT_FALSE(window.isEmpty()) << "no window \"XML Editor <path>\"";
    xdotool({QStringLiteral("windowactivate"), QStringLiteral("--sync"), window});

    // The tree has the focus with the document's item selected: down to a, open it,
    // down to p; to the grid, its value column, and a new value typed over the old one.
    const auto editValue = [&](const char* value) {
        key("Down");
        key("Right");
        key("Down");
        key("Tab");
        key("Right");
        type(value);
        key("Return");
    };
    editValue("42");
    shoot("tavel_tree.png");
    key("alt+f");
    key("s");
    EXPECT_NE(waitForContent(file, "n=\"42\"").find("n=\"42\""), std::string::npos);
    ASSERT_TRUE(closeWindow(display.name, window.toULong()));
    ASSERT_TRUE(program.waitForFinished(30000)) << "the saved document closed with a question";
    EXPECT_EQ(program.exitCode(), 0);

    // Again, edited and closed without saving: the question, answered No.
    program.start(QStringLiteral(TAVEL_PROGRAM), {file});
    ASSERT_TRUE(program.waitForStarted(10000));
    const QString again = waitForWindow(environment(), ("XML Editor " + file.toStdString()).c_str(), 30);
    ASSERT_FALSE(again.isEmpty());
    xdotool({QStringLiteral("windowactivate"), QStringLiteral("--sync"), again});
    editValue("7");
    ASSERT_TRUE(closeWindow(display.name, again.toULong()));
    const QString question = waitForWindow(environment(), "Warning", 30);
    ASSERT_FALSE(question.isEmpty()) << "no question on close";
    shoot("tavel_question.png");
    xdotool({QStringLiteral("windowactivate"), QStringLiteral("--sync"), question});
    key("alt+n");
    ASSERT_TRUE(program.waitForFinished(30000)) << "No did not close the window";
    EXPECT_EQ(program.exitCode(), 0);
    EXPECT_NE(waitForContent(file, "n=\"42\"").find("n=\"42\""), std::string::npos) << "No saved nothing";
}

TEST_F(TavelRuns, WithoutArgumentsAndWithoutADisplay)
{
    QProcess program;
    program.setProcessEnvironment(programEnvironment());
    program.start(QStringLiteral(TAVEL_PROGRAM), QStringList());
    ASSERT_TRUE(program.waitForStarted(10000));
    const QString window = waitForWindow(environment(), "XML Editor", 30);
    ASSERT_FALSE(window.isEmpty());
    EXPECT_EQ(xdotool({QStringLiteral("getwindowname"), window}).toStdString(), "XML Editor");
    xdotool({QStringLiteral("windowactivate"), QStringLiteral("--sync"), window});
    shoot("tavel_empty.png");
    key("alt+f");
    key("e");
    ASSERT_TRUE(program.waitForFinished(30000)) << "Exit did not end the program";
    EXPECT_EQ(program.exitCode(), 0);

    QProcessEnvironment none = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        none.remove(QString::fromLatin1(name));
    program.setProcessEnvironment(none);
    program.start(QStringLiteral(TAVEL_PROGRAM), QStringList());
    ASSERT_TRUE(program.waitForFinished(30000));
    EXPECT_EQ(program.exitCode(), 1);
    EXPECT_EQ(program.readAllStandardError().toStdString(),
              "Tavel needs a display: set DISPLAY, or QT_QPA_PLATFORM=offscreen for tests.\n");
}

} // namespace
