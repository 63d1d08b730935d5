// The report viewer's command line: the words it counts, the login of the first word,
// and the password hidden from the process list while the viewer runs.

#include <gtest/gtest.h>

#include <QProcess>
#include <QProcessEnvironment>
#include <QThread>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "Source/qvrViewer/command_line.h"
#include "tests/Source/qvrViewer/viewer_support.h"

namespace {

// Checks the viewer's command line twice over: splitLogin, commandWords and hidePassword are
// called directly on tables of cases, then the real program is started with a login word and its
// arguments are read back from outside. The two halves need each other, since the tables fix the
// exact text written over a password and the last test shows that the running program does this by
// itself. That test reads /proc, so it needs a Linux system.
TEST(ReportLoginWord, SplitsIntoAliasUserAndPassword)
{
    const struct {
        const char* word;
        const char* alias;
        const char* userName;
        const char* password;
    } cases[] = {
        {"LEDRA", "LEDRA", "", ""},
        {"u/p@LEDRA", "LEDRA", "u", "p"},
        {"u/p/x@LEDRA", "LEDRA", "u", "p"},
        {"LEDRA@", "LEDRA", "", ""},
        {" u / p @ LEDRA ", "LEDRA", "u", "p"},
        {"u@LEDRA", "LEDRA", "u", ""},
        {"u/p@LEDRA@more", "LEDRA", "u", "p"},
        {"@LEDRA", "LEDRA", "", ""},
    };
    for (const auto& c : cases) {
        const ReportLogin login = splitLogin(c.word);
        EXPECT_EQ(qor_test::bytes(login.alias), c.alias) << c.word;
        EXPECT_EQ(qor_test::bytes(login.userName), c.userName) << c.word;
        EXPECT_EQ(qor_test::bytes(login.password), c.password) << c.word;
    }
}

TEST(ReportCommandWords, CountEveryNonEmptyArgumentAsOneWord)
{
    EXPECT_EQ(commandWords({}), QStringList());
    EXPECT_EQ(commandWords({QString(), QString()}), QStringList());
    EXPECT_EQ(commandWords({QStringLiteral("LEDRA"), QString(), QStringLiteral("/a folder/r.qvr")}),
              (QStringList{QStringLiteral("LEDRA"), QStringLiteral("/a folder/r.qvr")}));
}

TEST(ReportCommandWords, PasswordIsOverwrittenInTheArgumentMemory)
{
    const struct {
        std::vector<std::string> arguments;
        std::vector<std::string> after;
    } cases[] = {
        {{"qvrViewer", "u/secret@LEDRA", "/r.qvr"}, {"qvrViewer", "u/xxxxxx@LEDRA", "/r.qvr"}},
        {{"qvrViewer", "", "u/p/x@LEDRA", "/r.qvr"}, {"qvrViewer", "", "u/xxx@LEDRA", "/r.qvr"}},
        {{"qvrViewer", "LEDRA", "/a/b@c.qvr"}, {"qvrViewer", "LEDRA", "/a/b@c.qvr"}},
        {{"qvrViewer", "u@LEDRA", "/r.qvr"}, {"qvrViewer", "u@LEDRA", "/r.qvr"}},
    };
    for (const auto& c : cases) {
        std::vector<std::string> memory = c.arguments;
        // These pointers lead into the strings of memory, which must not be resized until the
        // comparison is done.
        std::vector<char*> argv;
        for (std::string& argument : memory)
            argv.push_back(argument.data());
        hidePassword(static_cast<int>(argv.size()), argv.data());
        EXPECT_EQ(memory, c.after) << c.arguments[1];
    }
}

std::string commandLineOf(qint64 pid)
{
    // The kernel separates the arguments with NUL bytes, which std::string keeps, so find still
    // reaches the later ones. A file that cannot be opened gives an empty string.
    std::ifstream file("/proc/" + std::to_string(pid) + "/cmdline", std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

TEST(ReportViewerProgram, ProcessListShowsNoPassword)
{
    qvr_test::ReportFixture fixture;
    const std::string report = fixture.writeReport(
        "wait.qvr", qvr_test::reportWith("SELECT name FROM items WHERE id = :id", "<param name=\"id\" type=\"int\"/>"));
    QProcess viewer;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    viewer.setProcessEnvironment(environment);
    viewer.start(QStringLiteral(QVR_VIEWER_PROGRAM), {QStringLiteral("u/secret@LEDRA"), QString::fromStdString(report)});
    ASSERT_TRUE(viewer.waitForStarted(10000));
    std::string shown = commandLineOf(viewer.processId());
    // The password stays readable until the program has overwritten it, so this polls for the
    // masked word, at most 200 times 50 ms, about ten seconds.
    for (int i = 0; i < 200 && shown.find("u/xxxxxx@LEDRA") == std::string::npos; ++i) {
        QThread::msleep(50);
        shown = commandLineOf(viewer.processId());
    }
    EXPECT_EQ(shown.find("secret"), std::string::npos) << shown;
    // An empty command line would pass the check above, so the masked word must be there too.
    EXPECT_NE(shown.find("u/xxxxxx@LEDRA"), std::string::npos) << shown;
    EXPECT_EQ(viewer.state(), QProcess::Running) << viewer.readAllStandardError().toStdString();
    viewer.terminate();
    viewer.waitForFinished(10000);
}

} // namespace
