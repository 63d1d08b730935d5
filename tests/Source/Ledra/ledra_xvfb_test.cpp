// The program Ledra started as a user starts it, on a virtual X display (Xvfb), with
// fresh data and configuration folders: what a first start makes, what a second one
// reuses, two first starts at once, an unreachable server, and a start without a
// display. Windows are found and keys sent with xdotool.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QThread>

#include <csignal>
#include <algorithm>
#include <filesystem>
#include <initializer_list>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "qor/crypto/crypto_rsa.h"
#include "qor/vcl/db_connector.h"
#include "tests/qor/support.h"
#include "tests/support/environment.h"
#include "tests/support/ledra_schema.h"
#include "tests/support/personal_keys.h"
#include "tests/support/test_databases.h"

namespace {

using namespace qor_test;

constexpr const char* companyWindow = "^Ledra Manager \\\\Company Folder$";

// A virtual display of its own for the test, ended with it.
class VirtualDisplay {
public:
    VirtualDisplay()
    {
        for (int number = 100 + ::getpid() % 300; number < 1000 && name.isEmpty(); number += 7) {
            if (std::filesystem::exists("/tmp/.X" + std::to_string(number) + "-lock"))
                continue;
            server.start(QStringLiteral("Xvfb"), {QStringLiteral(":%1").arg(number), QStringLiteral("-screen"),
                                                  QStringLiteral("0"), QStringLiteral("1024x768x24"),
                                                  QStringLiteral("-nolisten"), QStringLiteral("tcp")});
            if (!server.waitForStarted(5000))
                return;
            // The server is up once a client can talk to it.
            for (int i = 0; i < 100 && server.state() == QProcess::Running; ++i) {
                QProcess probe;
                QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
                environment.insert(QStringLiteral("DISPLAY"), QStringLiteral(":%1").arg(number));
                probe.setProcessEnvironment(environment);
                probe.start(QStringLiteral("xdotool"), {QStringLiteral("getdisplaygeometry")});
                if (probe.waitForFinished(5000) && probe.exitCode() == 0) {
                    name = QStringLiteral(":%1").arg(number);
                    break;
                }
                QThread::msleep(50);
            }
        }
    }
    ~VirtualDisplay()
    {
        server.terminate();
        server.waitForFinished(5000);
    }

    QString name; // empty when no server could be started
    QProcess server;
};

// A user's folders and the program's runs in them.
class LedraRuns : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty() ||
            QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty())
            GTEST_SKIP() << "Xvfb and xdotool are needed (tools/test.sh installs them)";
        ASSERT_FALSE(display.name.isEmpty()) << "no virtual display could be started";
    }

    // The program's environment: the test's folders, the virtual display, no other
    // display and no platform of the tests.
    QProcessEnvironment environment(bool withDisplay = true) const
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "LEDRA_TEST_PGPORT"})
            environment.remove(QString::fromLatin1(name));
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), QString::fromStdString(folders.config));
        environment.insert(QStringLiteral("XDG_DATA_HOME"), QString::fromStdString(folders.data));
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), QString::fromStdString(folders.runtime));
        if (withDisplay)
            environment.insert(QStringLiteral("DISPLAY"), display.name);
        // Under LeakSanitizer: the system libraries' own leaks on a display are not the
        // program's.
        const QString leaks = environment.value(QStringLiteral("LSAN_OPTIONS"));
        environment.insert(QStringLiteral("LSAN_OPTIONS"),
                           (leaks.isEmpty() ? QString() : leaks + QLatin1Char(':')) +
                               QStringLiteral("suppressions=" LEDRA_LEAK_SUPPRESSIONS));
        return environment;
    }

    std::unique_ptr<QProcess> start(bool withDisplay = true)
    {
        auto program = std::make_unique<QProcess>();
        program->setProcessEnvironment(environment(withDisplay));
        program->start(QStringLiteral(LEDRA_PROGRAM), {});
        EXPECT_TRUE(program->waitForStarted(10000));
        return program;
    }

    // xdotool on the display; its output.
    QString xdotool(const QStringList& arguments, int timeoutMs = 10000) const
    {
        QProcess tool;
        tool.setProcessEnvironment(environment());
        tool.start(QStringLiteral("xdotool"), arguments);
        if (!tool.waitForFinished(timeoutMs)) {
            tool.kill();
            tool.waitForFinished();
        }
        return QString::fromUtf8(tool.readAllStandardOutput()).trimmed();
    }

    // The windows whose names match, waited for until there are count of them
    // (seconds at most); their ids.
    QStringList waitForWindows(const char* name, int count, int seconds) const
    {
        QStringList found;
        for (int i = 0; i < seconds * 10; ++i) {
            found = xdotool({QStringLiteral("search"), QStringLiteral("--name"), QString::fromLatin1(name)})
                        .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
            if (found.size() >= count)
                break;
            QThread::msleep(100);
        }
        return found;
    }

    // The titles of the windows xdotool finds with the arguments, one a line.
    std::string windowTitles(const QStringList& search) const
    {
        std::string titles;
        for (const QString& window : xdotool(search).split(QLatin1Char('\n'), Qt::SkipEmptyParts))
            titles += "  " + window.toStdString() + ": \"" +
                      xdotool({QStringLiteral("getwindowname"), window}).toStdString() + "\"\n";
        return titles;
    }

    // What the programs did, for the message of a window that did not appear: each
    // one running or its exit, its windows and its standard error so far; then every
    // named window on the display.
    std::string whatHappened(std::initializer_list<QProcess*> programs) const
    {
        std::string text;
        int n = 0;
        for (QProcess* program : programs) {
            text += "program " + std::to_string(++n) + ": ";
            if (program->state() != QProcess::NotRunning)
                text += "running, its windows:\n" +
                        windowTitles({QStringLiteral("search"), QStringLiteral("--pid"),
                                      QString::number(program->processId())});
            else if (program->exitStatus() == QProcess::NormalExit)
                text += "exit status " + std::to_string(program->exitCode()) + "\n";
            else
                text += "crashed\n";
            const QByteArray errors = program->readAllStandardError();
            text += errors.isEmpty() ? "  nothing on stderr\n" : "  stderr:\n" + errors.toStdString();
        }
        return text + "all windows:\n" +
               windowTitles({QStringLiteral("search"), QStringLiteral("--name"), QStringLiteral(".")});
    }

    // Ends the program with SIGTERM: its exit status, -1 for a crash or no end.
    static int terminate(QProcess& program)
    {
        ::kill(static_cast<pid_t>(program.processId()), SIGTERM);
        if (!program.waitForFinished(30000))
            return -1;
        return program.exitStatus() == QProcess::NormalExit ? program.exitCode() : -1;
    }

    std::string databaseFile() const { return folders.data + "/ledra/ledra.db"; }

    // The differences of the program's database from LEDRA.XML, and its users.
    std::string differences() const
    {
        qor::vcl::DBconnector connector;
        connector.aliasName = "LEDRA";
        Connection opened(connector.connect(false));
        return ledraSchemaDifferences(opened.db);
    }
    std::vector<std::string> users() const
    {
        qor::vcl::DBconnector connector;
        connector.aliasName = "LEDRA";
        Connection opened(connector.connect(false));
        QSqlQuery query(opened.db);
        EXPECT_TRUE(query.exec(QStringLiteral("select username from user_tab where type = 0")));
        std::vector<std::string> names;
        while (query.next())
            names.push_back(query.value(0).toString().toStdString());
        return names;
    }

    std::vector<std::string> dataFiles() const
    {
        std::vector<std::string> names;
        std::error_code missing;
        for (const auto& entry : std::filesystem::directory_iterator(folders.data + "/ledra", missing))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    AliasEnvironment folders; // also the test's own environment, for its checks
    VirtualDisplay display;
};

TEST_F(LedraRuns, AFirstStartMakesTheDatabaseAndAUserAndASecondReusesThem)
{
    std::unique_ptr<QProcess> first = start();
    EXPECT_EQ(waitForWindows(companyWindow, 1, 120).size(), 1) << whatHappened({first.get()});
    EXPECT_EQ(terminate(*first), 0);
    EXPECT_EQ(differences(), "");
    const std::string loginName = qor::vcl::processLoginName().getText();
    EXPECT_EQ(users(), std::vector<std::string>{loginName});
    struct stat storage;
    ASSERT_EQ(::stat((folders.data + "/ledra/storage").c_str(), &storage), 0);
    EXPECT_EQ(storage.st_mode & 07777, 0700u);
    struct stat before;
    ASSERT_EQ(::stat(databaseFile().c_str(), &before), 0);

    std::unique_ptr<QProcess> second = start();
    EXPECT_EQ(waitForWindows(companyWindow, 1, 120).size(), 1) << whatHappened({second.get()});
    EXPECT_EQ(terminate(*second), 0);
    struct stat after;
    ASSERT_EQ(::stat(databaseFile().c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(users(), std::vector<std::string>{loginName});
}

// Two first starts on a fresh machine, at once: each makes a key pair of its own, and
// both the database and the first user are made by whichever comes first.
TEST_F(LedraRuns, TwoFirstStartsAtOnceMakeOneDatabase)
{
    std::unique_ptr<QProcess> one = start();
    std::unique_ptr<QProcess> other = start();
    // Each start comes up with the company volume: a start that lost a race shows
    // a box (an exception box titled "Ledra Manager", or the question "Ledra" about
    // another published key) beside a main window without it.
    EXPECT_EQ(waitForWindows(companyWindow, 2, 120).size(), 2) << whatHappened({one.get(), other.get()});
    EXPECT_EQ(terminate(*one), 0);
    EXPECT_EQ(terminate(*other), 0);
    EXPECT_EQ(differences(), "");
    const std::string loginName = qor::vcl::processLoginName().getText();
    EXPECT_EQ(users(), std::vector<std::string>{loginName});
    for (const std::string& name : dataFiles())
        EXPECT_EQ(name.find(".new"), std::string::npos) << name;
    // One key pair: the private key's public half is the public file, which is the
    // published key.
    const std::string publicFile = readBytes(folders.data + "/.personalRSA.key_pub");
    const qor::CryptoRSA pair(false);
    ASSERT_TRUE(pair.hasKey());
    EXPECT_EQ(bytes(pair.publicKeyText()), publicFile);
    EXPECT_EQ(readBytes(folders.data + "/ledra/storage/keys/" + loginName + ".key_pub"), publicFile);
}

TEST_F(LedraRuns, AServerThatCannotBeReachedIsNamedAfterTheRetries)
{
    placePersonalKeys(folders.data);
    folders.writeAliases("[LEDRA]\ndriver=QPSQL\ndatabase=ledra\nhost=127.0.0.1\nport=1\nuser=nobody\n");
    std::unique_ptr<QProcess> program = start();
    // Ten tries, 5000 ms apart.
    const QStringList boxes = waitForWindows("^Error$", 1, 120);
    ASSERT_EQ(boxes.size(), 1) << whatHappened({program.get()});
    xdotool({QStringLiteral("windowactivate"), QStringLiteral("--sync"), boxes[0]});
    xdotool({QStringLiteral("key"), QStringLiteral("--window"), boxes[0], QStringLiteral("Return")});
    ASSERT_TRUE(program->waitForFinished(30000));
    EXPECT_EQ(program->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program->exitCode(), 1);
    EXPECT_FALSE(std::filesystem::exists(databaseFile()));
}

TEST_F(LedraRuns, WithoutADisplayItSaysSoAndMakesNothing)
{
    std::unique_ptr<QProcess> program = start(false);
    ASSERT_TRUE(program->waitForFinished(30000));
    EXPECT_EQ(program->exitCode(), 1);
    EXPECT_EQ(program->readAllStandardError().toStdString(),
              "Ledra needs a display: set DISPLAY, or QT_QPA_PLATFORM=offscreen for tests.\n");
    EXPECT_FALSE(std::filesystem::exists(folders.data));
    EXPECT_FALSE(std::filesystem::exists(folders.config));
}

} // namespace
