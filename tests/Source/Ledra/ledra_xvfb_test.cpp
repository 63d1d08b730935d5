// The program Ledra started as a user starts it, on a virtual X display (Xvfb), with
// fresh data and configuration folders: what a first start makes, what a second one
// reuses, two first starts at once, an unreachable server, a start without a display,
// the end after a window was used, and a start-up that fails. Windows are found and
// keys sent with xdotool.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QThread>

#include <csignal>
#include <cstdio>
#include <algorithm>
#include <filesystem>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "qor/crypto/crypto_rsa.h"
#include "qor/crypto/password_hash.h"
#include "qor/vcl/db_connector.h"
#include "qor/vcl/sql_dialect.h"
#include "tests/qor/support.h"
#include "tests/support/environment.h"
#include "tests/support/ledra_repository.h"
#include "tests/support/ledra_schema.h"
#include "tests/support/personal_keys.h"
#include "tests/support/test_databases.h"
#include "tests/support/virtual_display.h"

namespace {

using namespace qor_test;

constexpr const char* companyWindow = "^Ledra Manager \\\\Company Folder$";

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
        suppressDisplayLeaks(environment, LEDRA_LEAK_SUPPRESSIONS);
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

    // The windows whose names match (only those on the screen with onlyVisible), waited
    // for until there are count of them (seconds at most); their ids.
    QStringList waitForWindows(const char* name, int count, int seconds, bool onlyVisible = false) const
    {
        QStringList search{QStringLiteral("search"), QStringLiteral("--name"), QString::fromLatin1(name)};
        if (onlyVisible)
            search.insert(1, QStringLiteral("--onlyvisible"));
        QStringList found;
        for (int i = 1;; ++i) { // one search at least
            found = xdotool(search).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
            if (found.size() >= count || i >= seconds * 10)
                break;
            QThread::msleep(100);
        }
        return found;
    }

    // Whether no window on the screen matches the name within seconds.
    bool goneWithin(const char* name, int seconds) const
    {
        for (int i = 0; i < seconds * 10; ++i) {
            if (waitForWindows(name, 0, 0, true).isEmpty())
                return true;
            QThread::msleep(100);
        }
        return false;
    }

    // Gives the window the keyboard and presses the keys in turn, as a user does
    // ("alt+f", "Escape"); text types the characters of a word.
    void press(const QString& window, const QStringList& keys) const
    {
        xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), window});
        for (const QString& key : keys) {
            xdotool({QStringLiteral("key"), key});
            QThread::msleep(200); // a menu opens before its entry is pressed
        }
    }
    void type(const QString& window, const QString& text) const
    {
        xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), window});
        xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("30"), text});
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
    // The database's create script is gone once it ran.
    EXPECT_FALSE(std::filesystem::exists(folders.runtime + "/ledra/LEDRA_NEW.sql"));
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

// The program on each engine: SQLite as a first start makes it; PostgreSQL on a
// server database, where the user logs in through the dialog.
class LedraRunsOn : public LedraRuns, public ::testing::WithParamInterface<Engine> {
protected:
    void SetUp() override
    {
        LedraRuns::SetUp();
        if (IsSkipped() || GetParam() != Engine::postgres)
            return;
        SKIP_WITHOUT_POSTGRES();
        server.emplace();
        folders.writeAliases(server->aliasGroup("LEDRA"));
        qor::vcl::DBconnector connector;
        connector.aliasName = "LEDRA";
        createLedraRepository(connector, qor::vcl::getSqlDialect("QPSQL"));
        const std::string storage = folders.data + "/storage/";
        std::filesystem::create_directories(storage);
        Connection opened(connector.connect(false));
        QSqlQuery insert(opened.db);
        insert.prepare(QStringLiteral("insert into config ( entry_name, string_value ) values ( 'externalStorage', ? )"));
        insert.addBindValue(QString::fromStdString(storage));
        ASSERT_TRUE(insert.exec());
        insert.prepare(QStringLiteral("insert into user_tab ( id, type, username, permissions, md5_passwd ) "
                                      "values ( 1, 0, 'anna', 15, ? )"));
        insert.addBindValue(QString::fromUtf8(qor::hashPassword("secret").getText()));
        ASSERT_TRUE(insert.exec());
        placePersonalKeys(folders.data);
    }

    // Started, logged in where the database asks for it: the main window's id.
    QString startLoggedIn(std::unique_ptr<QProcess>& program)
    {
        program = start();
        if (GetParam() == Engine::postgres) {
            const QStringList login = waitForWindows("^Login to Ledra Manager$", 1, 120, true);
            if (login.size() != 1) {
                ADD_FAILURE() << "no login dialog\n" << whatHappened({program.get()});
                return QString();
            }
            type(login[0], QStringLiteral("anna"));
            press(login[0], {QStringLiteral("Tab")});
            type(login[0], QStringLiteral("secret"));
            press(login[0], {QStringLiteral("Return")});
        }
        const QStringList shown = waitForWindows(companyWindow, 1, 120, true);
        if (shown.size() != 1) {
            ADD_FAILURE() << "no company folder\n" << whatHappened({program.get()});
            return QString();
        }
        return shown[0];
    }

    std::optional<PostgresDatabase> server;
};

TEST_P(LedraRunsOn, AfterUserAndGroupsFileExitEndsTheProgramCleanly)
{
    std::unique_ptr<QProcess> program;
    const QString window = startLoggedIn(program);
    ASSERT_FALSE(window.isEmpty());
    press(window, {QStringLiteral("alt+f"), QStringLiteral("u")}); // File > User and Groups...
    const QStringList dialog = waitForWindows("^User & Groups$", 1, 30, true);
    ASSERT_EQ(dialog.size(), 1) << whatHappened({program.get()});
    press(dialog[0], {QStringLiteral("Escape")});
    EXPECT_TRUE(goneWithin("^User & Groups$", 10));
    press(window, {QStringLiteral("alt+f"), QStringLiteral("e")}); // File > Exit
    ASSERT_TRUE(program->waitForFinished(30000)) << whatHappened({program.get()});
    EXPECT_EQ(program->exitStatus(), QProcess::NormalExit) << "crashed";
    EXPECT_EQ(program->exitCode(), 0);
    const std::string errors = program->readAllStandardError().toStdString();
    EXPECT_EQ(errors.find("still in use"), std::string::npos) << errors;
}

INSTANTIATE_TEST_SUITE_P(Engines, LedraRunsOn, ::testing::Values(Engine::sqlite, Engine::postgres), engineName);

TEST_F(LedraRuns, AStartUpThatFailsEndsOnceItsBoxIsAnswered)
{
    // A file where the folder of the published keys belongs: the public key cannot be
    // written there, for root neither.
    placePersonalKeys(folders.data);
    const std::string storage = folders.data + "/ledra/storage";
    std::filesystem::create_directories(storage);
    writeBytes(storage + "/keys", "not a folder");
    std::unique_ptr<QProcess> program = start();
    const QStringList box = waitForWindows("^Ledra Manager$", 1, 120, true);
    ASSERT_EQ(box.size(), 1) << whatHappened({program.get()});
    EXPECT_TRUE(waitForWindows(companyWindow, 0, 1, true).isEmpty());
    press(box[0], {});
    QElapsedTimer answered;
    answered.start();
    xdotool({QStringLiteral("key"), QStringLiteral("Return")});
    // At once; the bound leaves room for a loaded machine and a sanitizer's exit.
    ASSERT_TRUE(program->waitForFinished(5000)) << whatHappened({program.get()});
    EXPECT_EQ(program->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program->exitCode(), 1);
    std::printf("ended %lld ms after the box was answered\n", static_cast<long long>(answered.elapsed()));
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
