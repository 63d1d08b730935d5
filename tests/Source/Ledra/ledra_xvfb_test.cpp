// The program Ledra started as a user starts it, on a virtual X display (Xvfb), with
// fresh data and configuration folders: what a first start makes, what a second one
// reuses, two first starts at once, an unreachable server, a start without a display,
// the end after a window was used, and a start-up that fails; and, under the openbox
// window manager over a document of two versions, the diff of the modal Versions
// window and an opener that fails; over a mirrored folder, the directory comparison
// window adding a local-only file; a web folder made with Add Item, its site dropped on
// it and refreshed for a browser; a report of a folder, and a web folder laid out by
// the wizard; "Browser..." on a folder and on a web folder, a browser at the address it
// hands over.
// Windows are found, clicked and keys sent with xdotool.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QPoint>
#include <QProcess>
#include <QImage>
#include <QProcessEnvironment>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QThread>

#include <arpa/inet.h>
#include <csignal>
#include <cstdio>
#include <ctime>
#include <algorithm>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utime.h>
#include <vector>

#include "Source/Ledra/repository/files/file_item.h"
#include "Source/Ledra/repository/folders/local_folder.h"
#include "Source/Ledra/repository/items/item_factory.h"
#include "Source/Ledra/repository/items/item_kinds.h"
#include "Source/Ledra/repository/items/item_loader.h"
#include "Source/Ledra/repository/repository_services.h"
#include "Source/Ledra/repository/session/ledra_data_module.h"
#include "Source/Ledra/web/web_site_folder.h"
#include "Source/Ledra/web/web_wizard.h"
#include "Source/Ledra/web/xslt_report.h"
#include "qor/crypto/crypto_rsa.h"
#include "qor/crypto/password_hash.h"
#include "qor/vcl/db_connector.h"
#include "qor/vcl/login.h"
#include "qor/vcl/query.h"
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
    explicit LedraRuns(WindowManager manager = WindowManager::none) : display(manager) {}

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
            // Without an event loop the pipes are read only while waiting on the program.
            if (program->state() != QProcess::NotRunning)
                program->waitForReadyRead(200);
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
        const std::unique_ptr<Connection> opened = makeLedraRepository("QPSQL", folders.data + "/storage/");
        ASSERT_FALSE(HasFailure());
        QSqlQuery insert(opened->db);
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

// The program on a display that openbox manages, over a SQLite repository of the
// test's own whose company folder the fixture fills (fill), through the repository as
// the program stores things.
class LedraRunsOverARepository : public LedraRuns {
protected:
    LedraRunsOverARepository() : LedraRuns(WindowManager::openbox) {}

    void SetUp() override
    {
        LedraRuns::SetUp();
        if (IsSkipped())
            return;
        if (QStandardPaths::findExecutable(QStringLiteral("openbox")).isEmpty())
            GTEST_SKIP() << "openbox is needed (tools/test.sh installs it)";
        ASSERT_TRUE(display.managed) << "openbox did not start on " << display.name.toStdString();
        placePersonalKeys(folders.data);
        const std::string storage = folders.data + "/storage/";
        folders.writeAliases("[LEDRA]\ndriver=QSQLITE\ndatabase=" + folders.data + "/repository.db\n");
        makeLedraRepository("QSQLITE", storage);
        ASSERT_FALSE(HasFailure());
        inRepository([&] {
            const ItemPointer company = getCompanyVolume();
            ASSERT_TRUE(company);
            fill(*company);
        });
    }
    void TearDown() override { qor::vcl::currentUser = qor::vcl::UserOrGroup(); }

    // Runs the work on the program's repository, logged in as its first user, in this
    // process.
    void inRepository(const std::function<void()>& work)
    {
        const StorageRootInstaller root(UnsharedText(qor::STRING((folders.data + "/storage/").c_str())));
        TLedraDataModule module;
        module.theDatabase.open();
        ASSERT_NE(qor::vcl::autoLogin(TLedraDataModule::databaseName)->id, 0) << "the first user";
        work();
        releaseLoadedItems();
    }

    // Stores the fixture's items in the company folder, logged in as the first user.
    virtual void fill(THE_ITEM& company) = 0;

    // The main window once it is the program's only window on the screen (the
    // start-up window gone, which would take the clicks); empty after two minutes.
    QString mainWindowAlone(QProcess& program) const
    {
        const QStringList shown = waitForWindows(companyWindow, 1, 120, true);
        if (shown.size() != 1 || !within(60, [&] { return visibleWindowsOf(program) == shown; }))
            return QString();
        return shown[0];
    }
    QStringList visibleWindowsOf(QProcess& program) const
    {
        return xdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--pid"),
                        QString::number(program.processId())})
            .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }

    void click(const QString& window, QPoint at, int button = 1) const
    {
        xdotool({QStringLiteral("mousemove"), QStringLiteral("--window"), window, QString::number(at.x()),
                 QString::number(at.y()), QStringLiteral("click"), QString::number(button)});
    }

    // An item of the kind below the parent, named so; stored.
    static ItemPointer storeItem(int kind, const std::string& name, int parent)
    {
        const ItemPointer item = createItemOfType(kind, 0);
        EXPECT_TRUE(item) << kind;
        item->setName(name.c_str());
        item->PARENTID = parent;
        item->save();
        return item;
    }
    // A file item (or one of another file kind) below the parent whose first version is
    // the source file; stored.
    static qor::SharedObjectPointer<THE_FILE> storeFile(const std::string& name, int parent, const std::string& source,
                                                        int kind = ItemKind::file)
    {
        const ItemPointer item = createItemOfType(kind, 0);
        qor::SharedObjectPointer<THE_FILE> file(dynamic_cast<THE_FILE*>(item.get()));
        EXPECT_TRUE(file) << kind;
        if (!file)
            return file;
        file->setName(name.c_str());
        file->PARENTID = parent;
        file->sourcePath = source.c_str();
        file->save();
        return file;
    }
    // A source folder (or a local folder of another kind) below the parent, mapped for
    // this user on this computer to the directory, which is made; stored.
    static ItemPointer storeMappedFolder(const std::string& name, int parent, const std::string& directory,
                                         int kind = ItemKind::sourceFolder)
    {
        std::filesystem::create_directories(directory);
        const ItemPointer folder = createItemOfType(kind, 0);
        EXPECT_TRUE(folder);
        folder->setName(name.c_str());
        folder->PARENTID = parent;
        dynamic_cast<THE_LOCAL_FOLDER&>(*folder).localPath = (directory + "/").c_str();
        folder->save();
        return folder;
    }
    // MIME types of the repository, as "'extension', 'type'" rows, so that the machine's
    // own table does not decide what a file is.
    static void addMimeTypes(std::initializer_list<const char*> rows)
    {
        for (const char* row : rows) {
            qor::vcl::Query insert(TLedraDataModule::databaseName,
                                   (std::string("insert into I_MIME_TYPES ( EXTENSION, MIMETYPE ) values ( ") + row +
                                    " )").c_str());
            insert.execute();
        }
    }

    // Where a screenshot of the name goes: into the folder LEDRA_TEST_SHOTS names, to
    // be kept, else into the test's folder.
    std::string shotFile(const std::string& name) const
    {
        const char* keep = std::getenv("LEDRA_TEST_SHOTS");
        return (keep && keep[0] ? std::string(keep) + "/" + name : folders.folder / name) + ".png";
    }
    // What a browser without a window shows at the address, as a picture of the size
    // into shotFile (name); whether it made one.
    bool browserShot(const std::string& address, const std::string& name, QSize size = {800, 600}) const
    {
        const std::string shot = shotFile(name);
        std::filesystem::remove(shot);
        runBrowser({QStringLiteral("--hide-scrollbars"),
                    QStringLiteral("--window-size=%1,%2").arg(size.width()).arg(size.height()),
                    QStringLiteral("--force-device-scale-factor=1"),
                    QStringLiteral("--screenshot=") + QString::fromStdString(shot), QString::fromStdString(address)});
        return std::filesystem::exists(shot);
    }
    // The page that a browser without a window reads at the address, as text.
    std::string browserPage(const std::string& address) const
    {
        return runBrowser({QStringLiteral("--dump-dom"), QString::fromStdString(address)});
    }
    std::string runBrowser(const QStringList& arguments) const
    {
        QProcess browser;
        browser.start(QStringLiteral("chromium-headless-shell"),
                      QStringList{QStringLiteral("--no-sandbox"), QStringLiteral("--disable-gpu"),
                                  QStringLiteral("--user-data-dir=") +
                                      QString::fromStdString(folders.folder / "browser")} +
                          arguments);
        browser.waitForFinished(60000);
        return browser.readAllStandardOutput().toStdString();
    }

    // The window as the user sees it, into shotFile (name); whether it could be read
    // and saved.
    bool windowShot(const QString& window, const std::string& name) const
    {
        const WindowPixels pixels = windowPixels(display.name, window.toULong());
        if (pixels.width <= 0)
            return false;
        QImage picture(pixels.width, pixels.height, QImage::Format_RGB32);
        for (int y = 0; y < pixels.height; ++y)
            for (int x = 0; x < pixels.width; ++x)
                picture.setPixel(x, y, pixels.at(x, y));
        return picture.save(QString::fromStdString(shotFile(name)));
    }

    // Whether something listens on the loopback port.
    static bool listens(int port)
    {
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(static_cast<uint16_t>(port));
        const bool connected = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
        ::close(fd);
        return connected;
    }

    // The program started with a stand-in for xdg-open first on its path, which notes
    // its argument in the file opened() and then runs the rest of its script.
    std::unique_ptr<QProcess> startWithOpener(const std::string& rest)
    {
        const std::string bin = folders.folder / "bin";
        std::filesystem::create_directories(bin);
        writeBytes(bin + "/xdg-open", "#!/bin/sh\nprintf '%s' \"$1\" > '" + opened() + "'\n" + rest);
        std::filesystem::permissions(bin + "/xdg-open", std::filesystem::perms::owner_all);
        QProcessEnvironment changed = environment();
        changed.insert(QStringLiteral("PATH"),
                       QString::fromStdString(bin) + QLatin1Char(':') + changed.value(QStringLiteral("PATH")));
        auto program = std::make_unique<QProcess>();
        program->setProcessEnvironment(changed);
        program->start(QStringLiteral(LEDRA_PROGRAM), {});
        EXPECT_TRUE(program->waitForStarted(10000));
        return program;
    }
    std::string opened() const { return folders.folder / "opened"; }

    // Right-clicks the row at the place in the window and chooses an entry of the popup
    // (a window of its own) by the keys: entry Down presses from its top, or for a
    // negative entry that many Up presses from its bottom, then Return.
    void choosePopupEntry(QProcess& program, const QString& window, QPoint row, int entry) const
    {
        const qsizetype before = visibleWindowsOf(program).size();
        click(window, row, 3);
        ASSERT_TRUE(within(30, [&] { return visibleWindowsOf(program).size() == before + 1; }))
            << whatHappened({&program});
        const QString key = entry > 0 ? QStringLiteral("Down") : QStringLiteral("Up");
        for (int i = 0; i < std::abs(entry); ++i)
            xdotool({QStringLiteral("key"), key});
        xdotool({QStringLiteral("key"), QStringLiteral("Return")});
    }

    // The popup's entry chosen as choosePopupEntry does, and the window of the name that
    // it opens, once that is on the screen and active; empty, the test failed, when not.
    QString openFromPopup(QProcess& program, const QString& window, QPoint row, int entry, const char* name) const
    {
        choosePopupEntry(program, window, row, entry);
        if (::testing::Test::HasFatalFailure())
            return QString();
        const QStringList opened = waitForWindows(name, 1, 30, true);
        if (opened.size() != 1) {
            ADD_FAILURE() << "no window " << name << "\n" << whatHappened({&program});
            return QString();
        }
        if (!within(10, [&] { return xdotool({QStringLiteral("getactivewindow")}) == opened[0]; })) {
            ADD_FAILURE() << name << " is not active";
            return QString();
        }
        return opened[0];
    }

    // The stacking order's windows as "id (title)", bottom to top, for a message.
    std::string stacking() const
    {
        std::string text;
        for (unsigned long window : stackingOrder(display.name))
            text += " " + std::to_string(window) + " (" +
                    xdotool({QStringLiteral("getwindowname"), QString::number(window)}).toStdString() + ")";
        return text;
    }
    // Whether the window manager stacks upper above lower.
    bool stackedAbove(const QString& upper, const QString& lower) const
    {
        const std::vector<unsigned long> order = stackingOrder(display.name);
        const auto top = std::find(order.begin(), order.end(), upper.toULong());
        const auto bottom = std::find(order.begin(), order.end(), lower.toULong());
        return top != order.end() && bottom != order.end() && top > bottom;
    }
};

// The company folder holds one document of two versions.
class LedraRunsOverADocument : public LedraRunsOverARepository {
protected:
    static constexpr const char* documentName = "notes.txt";
    static constexpr int documentLines = 120;

    // The document: every line of its first version changed in the second, so that
    // their differences fill more than a window.
    void fill(THE_ITEM& company) override
    {
        std::string first;
        std::string second;
        for (int line = 1; line <= documentLines; ++line) {
            first += "line " + std::to_string(line) + "\n";
            second += "line " + std::to_string(line) + " changed\n";
        }
        const std::string source = folders.folder / "source.txt";
        writeBytes(source, first);
        const qor::SharedObjectPointer<THE_FILE> file = storeFile(documentName, company.ID, source);
        ASSERT_TRUE(file);
        writeBytes(source, second);
        file->addVersion(source.c_str(), "the second");
    }

    // The program with a desktop opener that fails with status 3.
    std::unique_ptr<QProcess> startWithFailingOpener() { return startWithOpener("exit 3\n"); }
};

// In the main window, at fixed places (its size is fixed, the font is DejaVu's): the
// document's row of the grid, below the menu bar, the toolbar and the header row.
constexpr QPoint documentRow{250, 92};
// In the Versions window: Mark for Compare and Compare with marked version at the
// left of its toolbar, and the second row of the grid, version 1 (the newest first).
constexpr QPoint markButton{44, 20};
constexpr QPoint compareButton{71, 20};
constexpr QPoint versionOneRow{142, 88};
// In the box: a place on its text.
constexpr QPoint boxText{100, 20};

constexpr const char* versionsWindow = "^Versions of notes\\.txt$";
constexpr const char* diffWindow = "^Changes of notes\\.txt$";

// The diff of Compare comes up above the modal Versions window as the active window,
// takes the keys (Page Down scrolls it) and goes with the window manager's Close
// (Alt+F4, as its close box) while Versions stays on the screen, which answers then.
TEST_F(LedraRunsOverADocument, CompareShowsTheDiffAboveTheVersionsWindowWhichStaysOpen)
{
    std::unique_ptr<QProcess> program = start();
    const QString main = mainWindowAlone(*program);
    ASSERT_FALSE(main.isEmpty()) << whatHappened({program.get()});

    // The document's popup (a window of its own), whose last entry is "Versions...".
    ASSERT_NO_FATAL_FAILURE(choosePopupEntry(*program, main, documentRow, -1));
    const QStringList versions = waitForWindows(versionsWindow, 1, 30, true);
    ASSERT_EQ(versions.size(), 1) << whatHappened({program.get()});

    // Version 2, the current row as it shows, marked; version 1 compared with it.
    EXPECT_TRUE(within(10, [&] { return xdotool({QStringLiteral("getactivewindow")}) == versions[0]; }))
        << "the Versions window is not active";
    click(versions[0], markButton);
    click(versions[0], versionOneRow);
    click(versions[0], compareButton);
    const QStringList diff = waitForWindows(diffWindow, 1, 30, true);
    ASSERT_EQ(diff.size(), 1) << whatHappened({program.get()});
    ASSERT_TRUE(within(10, [&] {
        return stackedAbove(diff[0], versions[0]) && xdotool({QStringLiteral("getactivewindow")}) == diff[0];
    })) << "the diff window " << diff[0].toStdString() << " is not above the Versions window "
        << versions[0].toStdString() << " and active; bottom to top:" << stacking() << "; active: "
        << xdotool({QStringLiteral("getactivewindow")}).toStdString();

    // The keys go to the active window, as the user's do: the memo's vertical scroll
    // bar, at the window's right, shows another part of the text.
    const auto scrollBar = [&] {
        const WindowPixels picture = windowPixels(display.name, diff[0].toULong());
        std::vector<uint32_t> strip;
        for (int y = 50; y < picture.height - 20; ++y)
            for (int x = picture.width - 16; x < picture.width; ++x)
                strip.push_back(picture.at(x, y));
        return strip;
    };
    // What it shows once its painting has settled.
    std::vector<uint32_t> before;
    ASSERT_TRUE(within(10, [&] {
        const std::vector<uint32_t> earlier = scrollBar();
        QThread::msleep(200);
        before = scrollBar();
        return !before.empty() && before == earlier;
    })) << "the diff window cannot be read";
    xdotool({QStringLiteral("key"), QStringLiteral("Next"), QStringLiteral("Next")});
    EXPECT_TRUE(within(10, [&] { return scrollBar() != before; })) << "Page Down did not scroll the diff";

    xdotool({QStringLiteral("key"), QStringLiteral("alt+F4")});
    EXPECT_TRUE(goneWithin(diffWindow, 10)) << "the diff window did not close";
    EXPECT_EQ(waitForWindows(versionsWindow, 1, 0, true), versions) << "the Versions window went with it";
    press(versions[0], {QStringLiteral("Escape")});
    EXPECT_TRUE(goneWithin(versionsWindow, 10)) << "the Versions window does not answer";
    EXPECT_EQ(terminate(*program), 0);
}

// A click on the document opens it with xdg-open, which ends with status 3: a box
// says so, with the path it was given, in the words the user copies out of it.
TEST_F(LedraRunsOverADocument, AnOpenerEndingWithAStatusIsNamedInABox)
{
    std::unique_ptr<QProcess> program = startWithFailingOpener();
    const QString main = mainWindowAlone(*program);
    ASSERT_FALSE(main.isEmpty()) << whatHappened({program.get()});
    click(main, documentRow);
    const QStringList box = waitForWindows("^Ledra Manager$", 1, 60, true);
    ASSERT_EQ(box.size(), 1) << whatHappened({program.get()});
    ASSERT_TRUE(std::filesystem::exists(opened())) << "xdg-open was not started";

    click(box[0], boxText);
    press(box[0], {QStringLiteral("ctrl+a"), QStringLiteral("ctrl+c")});
    EXPECT_EQ(clipboardText(display.name).value_or("(nothing copied)"),
              "Cannot open " + readBytes(opened()) + ": xdg-open ended with status 3");
    press(box[0], {QStringLiteral("Return")});
    EXPECT_TRUE(goneWithin("^Ledra Manager$", 10));
    EXPECT_EQ(terminate(*program), 0);
}

// The company folder holds a source folder mapped for this user on this computer to a
// directory of the test's, which holds the local copy of its one file, changed by hand
// after it was stored and dated later, and a file of its own that the folder lacks.
class LedraRunsOverAMirroredFolder : public LedraRunsOverARepository {
protected:
    static constexpr const char* folderName = "Mirror";
    static constexpr const char* storedName = "report.txt";
    static constexpr const char* localOnlyName = "draft.txt";
    // The stored version's file date, and the later one of its changed copy.
    static constexpr time_t storedTime = 1700000000;
    static constexpr time_t changedTime = storedTime + 3600;

    void fill(THE_ITEM& company) override
    {
        const ItemPointer folder = storeMappedFolder(folderName, company.ID, directory());
        ASSERT_TRUE(folder);
        folderId = folder->ID;

        const std::string source = folders.folder / storedName;
        writeBytes(source, "as stored\n");
        setTime(source, storedTime);
        ASSERT_TRUE(storeFile(storedName, folder->ID, source));

        writeBytes(directory() + "/" + storedName, "as stored\nand changed\n");
        setTime(directory() + "/" + storedName, changedTime);
        writeBytes(directory() + "/" + localOnlyName, "only here\n");
    }

    std::string directory() const { return folders.folder / "mirror"; }

    // The window's width, as xdotool reads its geometry; 0 when it cannot.
    int windowWidth(const QString& window) const
    {
        const QString shell = xdotool({QStringLiteral("getwindowgeometry"), QStringLiteral("--shell"), window});
        for (const QString& line : shell.split(QLatin1Char('\n')))
            if (line.startsWith(QLatin1String("WIDTH=")))
                return line.mid(6).toInt();
        return 0;
    }

    static void setTime(const std::string& path, time_t time)
    {
        const struct utimbuf times{time, time};
        ASSERT_EQ(::utime(path.c_str(), &times), 0) << path;
    }

    // The names of the folder's children as the program's database holds them, by name.
    std::vector<std::string> storedChildren() const
    {
        qor::vcl::DBconnector connector;
        connector.aliasName = "LEDRA";
        Connection opened(connector.connect(false));
        QSqlQuery query(opened.db);
        query.prepare(QStringLiteral("select name from item_tree where parentid = ? order by name"));
        query.addBindValue(folderId);
        EXPECT_TRUE(query.exec());
        std::vector<std::string> names;
        while (query.next())
            names.push_back(query.value(0).toString().toStdString());
        return names;
    }

    int folderId = 0;
};

// In the main window: the folder's row, the grid's only one (as documentRow). In the
// directory comparison window, whose grid fills it: below the header the folder's
// heading row, the changed file's, then the local-only file's.
constexpr QPoint folderRow{250, 92};
constexpr int firstComparisonRow = 28; // the heading row's middle
constexpr int comparisonRowHeight = 20;
// The status column, the last, ends at the room for the vertical scroll bar.
constexpr int statusFromRight = 25 + 40;

// The folder's popup, by the keys: its first group, sorted by label (Attributes...,
// Browser..., Change Order..., Explorer, General..., Image Browser, Local Path..., Show
// Archive), ends with Show Diff..., which that many Down presses reach.
constexpr int showDiffEntry = 9;

constexpr const char* comparisonWindow = "^Changes in .*Mirror$";

// Show Diff... in the folder's popup opens the directory comparison window on the
// folder's differences; Add to repository in the popup of the local-only file's row
// stores it in the folder and the row reads "Item added".
TEST_F(LedraRunsOverAMirroredFolder, AddToRepositoryInTheComparisonWindowStoresTheLocalOnlyFile)
{
    std::unique_ptr<QProcess> program = start();
    const QString main = mainWindowAlone(*program);
    ASSERT_FALSE(main.isEmpty()) << whatHappened({program.get()});

    ASSERT_NO_FATAL_FAILURE(choosePopupEntry(*program, main, folderRow, showDiffEntry));
    const QStringList comparison = waitForWindows(comparisonWindow, 1, 60, true);
    ASSERT_EQ(comparison.size(), 1) << "no comparison window\n" << whatHappened({program.get()});
    ASSERT_TRUE(within(10, [&] { return xdotool({QStringLiteral("getactivewindow")}) == comparison[0]; }))
        << "the comparison window is not active";

    // The local-only file's row, right-clicked on its status: the popup's first
    // command that it enables is Add to repository.
    const QPoint status(windowWidth(comparison[0]) - statusFromRight, firstComparisonRow + 2 * comparisonRowHeight);
    ASSERT_NO_FATAL_FAILURE(choosePopupEntry(*program, comparison[0], status, 1));
    ASSERT_TRUE(within(30, [&] { return visibleWindowsOf(*program).size() == 2; })) << whatHappened({program.get()});

    // The status cell is the current one: Ctrl+C copies its text.
    press(comparison[0], {QStringLiteral("ctrl+c")});
    EXPECT_EQ(clipboardText(display.name).value_or("(nothing copied)"), "Item added");

    press(comparison[0], {QStringLiteral("Escape")});
    EXPECT_TRUE(goneWithin(comparisonWindow, 10)) << "the comparison window does not answer";
    EXPECT_EQ(terminate(*program), 0);
    EXPECT_EQ(storedChildren(), (std::vector<std::string>{localOnlyName, storedName}));
}

} // namespace

namespace {

// An empty directory for a web site, and the small site that the user drops onto the
// web folder made with Add Item: a directory of the folder's name, so that the drop
// fills the folder (an import takes the child of a directory's name), holding the
// folder and page stylesheets, a page showing a picture and linking to the manual, a
// subfolder, and the pages of the menu in a directory of the menu folder's name. A
// drop makes folders and files only: the menu folder and the manual in German and
// English, of kinds of their own, are stored in the web folder before it.
class LedraRunsOverAWebSite : public LedraRunsOverARepository {
protected:
    static constexpr const char* siteName = "Site";
    static constexpr const char* contentNs = "http://www.ledra.qor/XML/Ledra";

    void fill(THE_ITEM& company) override
    {
        addMimeTypes({"'xml', 'text/xml'", "'xsl', 'text/xsl'", "'png', 'image/png'"});
        std::filesystem::create_directories(site());
        (void)company;
    }

    // A page of the site, shown through page.xsl, which it names by repository path.
    static std::string page(const std::string& webPath, const std::string& title, const std::string& inside)
    {
        return "<?xml-stylesheet type=\"text/xsl\" href=\"" + webPath + "\\page.xsl\"?><page><title>" + title +
               "</title>" + inside + "</page>";
    }

    // The site's directory that the user drops, for the web folder at the repository
    // path.
    void writeSiteDirectory(const std::string& webPath) const
    {
        const std::string root = dropped();
        std::filesystem::create_directories(root + "/Menu");
        std::filesystem::create_directories(root + "/Sub");
        const std::string sheet = "<xsl:stylesheet version='1.0' xmlns:xsl='http://www.w3.org/1999/XSL/Transform' "
                                  "xmlns:l='" + std::string(contentNs) + "'><xsl:output method='html'/>";
        const std::string menu = "<ul class='menu'><xsl:for-each select=\"document('menu.xml')/l:menu/l:entry\">"
                                 "<li><a href='{@href}'><xsl:value-of select='@name'/></a></li></xsl:for-each></ul>";
        writeBytes(root + "/folder.xsl",
                   sheet + "<xsl:template match='/'><html><body><h1>Folder <xsl:value-of select='*/@name'/></h1>" +
                       menu +
                       "<ol><xsl:for-each select='*/*[@name]'><li><xsl:value-of select='@name'/></li></xsl:for-each>"
                       "</ol></body></html></xsl:template></xsl:stylesheet>");
        writeBytes(root + "/page.xsl",
                   sheet + "<xsl:template match='/page'><html><body><h1><xsl:value-of select='title'/></h1>" + menu +
                       "<p><xsl:value-of select='text'/></p><xsl:for-each select='img'><img src='{@src}' alt='logo'/>"
                       "</xsl:for-each><xsl:for-each select='link'><p><a href='{@href}'><xsl:value-of select='.'/>"
                       "</a></p></xsl:for-each><p class='languages'><xsl:for-each select='l:language'><a "
                       "href='{@href}'><xsl:value-of select='@name'/></a><xsl:text> </xsl:text></xsl:for-each></p>"
                       "</body></html></xsl:template></xsl:stylesheet>");
        commandOutput("convert -size 160x60 xc:steelblue -fill gold -draw 'circle 80,30 80,5' '" + root +
                      "/logo.png'");
        writeBytes(root + "/page.xml",
                   page(webPath, "Welcome",
                        "<text>The site of the company.</text><img src=\"" + webPath + "\\logo.png\"/><link href=\"" +
                            webPath + "\\manual.xml\\_de\">Handbuch</link>"));
        writeBytes(root + "/Menu/about.xml", page(webPath, "About", "<text>About us.</text>"));
        writeBytes(root + "/Menu/contact.xml", page(webPath, "Contact", "<text>Write to us.</text>"));
        writeBytes(root + "/Sub/notes.txt", "notes\n");
    }

    // In the web folder, what a drop cannot make: the menu folder, empty, and the manual
    // with its two translations.
    void storeWhatADropCannotMake(THE_ITEM& web, const std::string& webPath) const
    {
        storeItem(ItemKind::menuFolder, "Menu", web.ID);
        const ItemPointer manual = storeItem(ItemKind::multiLanguageDoc, "manual.xml", web.ID);
        translation(*manual, "_de",
                    page(webPath, "Handbuch", "<text>Auf Deutsch.</text><img src=\"" + webPath + "\\logo.png\"/>"));
        translation(*manual, "_en", page(webPath, "Manual", "<text>In English.</text>"));
    }

    void translation(THE_ITEM& document, const std::string& name, const std::string& content) const
    {
        // Its version's type follows from the source's name.
        const std::string source = folders.folder / ("translation" + name + ".xml");
        writeBytes(source, content);
        ASSERT_TRUE(storeFile(name, document.ID, source, ItemKind::translation));
    }

    // Drags the paths from the drag source's window onto the place in the window and
    // drops them there as a user does: the button pressed on the source, the pointer
    // carried over in steps (the target answers each position), held there a moment
    // and released. Whether the target took them.
    bool dropOnto(QProcess& program, const QString& window, QPoint at, const QStringList& paths)
    {
        QProcess source;
        source.setProcessEnvironment(environment());
        source.start(QStringLiteral(LEDRA_DRAG_SOURCE), paths);
        if (!source.waitForStarted(10000)) {
            ADD_FAILURE() << "the drag source did not start";
            return false;
        }
        const QStringList shown = waitForWindows("^Drag Source$", 1, 60, true);
        if (shown.size() != 1) {
            ADD_FAILURE() << "no drag source window\n" << whatHappened({&source, &program});
            source.kill();
            source.waitForFinished();
            return false;
        }
        // At the top left of the screen, clear of the centred main window.
        xdotool({QStringLiteral("windowmove"), QStringLiteral("--sync"), shown[0], QStringLiteral("0"),
                 QStringLiteral("0")});
        xdotool({QStringLiteral("windowactivate"), QStringLiteral("--sync"), shown[0]});
        const QPoint from = onScreen(shown[0], QPoint(80, 50));
        const QPoint to = onScreen(window, at);
        const auto moveTo = [&](QPoint place) {
            xdotool({QStringLiteral("mousemove"), QString::number(place.x()), QString::number(place.y())});
            QThread::msleep(60);
        };
        moveTo(from);
        xdotool({QStringLiteral("mousedown"), QStringLiteral("1")});
        QThread::msleep(300);
        constexpr int steps = 25;
        for (int step = 1; step <= steps; ++step)
            moveTo(from + (to - from) * step / steps);
        for (const QPoint wiggle : {QPoint(2, 0), QPoint(0, 0), QPoint(-2, 0), QPoint(0, 0)})
            moveTo(to + wiggle);
        QThread::msleep(500);
        xdotool({QStringLiteral("mouseup"), QStringLiteral("1")});
        if (!source.waitForFinished(60000)) {
            ADD_FAILURE() << "the drag did not end\n" << whatHappened({&source, &program});
            source.kill();
            source.waitForFinished();
            return false;
        }
        const QByteArray outcome = source.readAllStandardOutput().trimmed();
        if (source.exitStatus() != QProcess::NormalExit || source.exitCode() != 0) {
            ADD_FAILURE() << "the drag ended with \"" << outcome.toStdString() << "\"\n"
                          << source.readAllStandardError().toStdString() << whatHappened({&program});
            return false;
        }
        return outcome == "copied";
    }
    // The place in the window as a place on the screen, where the pointer then is.
    QPoint onScreen(const QString& window, QPoint at) const
    {
        xdotool({QStringLiteral("mousemove"), QStringLiteral("--window"), window, QString::number(at.x()),
                 QString::number(at.y())});
        QPoint place(-1, -1);
        for (const QString& line : xdotool({QStringLiteral("getmouselocation"), QStringLiteral("--shell")})
                                       .split(QLatin1Char('\n'))) {
            if (line.startsWith(QLatin1String("X=")))
                place.setX(line.mid(2).toInt());
            else if (line.startsWith(QLatin1String("Y=")))
                place.setY(line.mid(2).toInt());
        }
        return place;
    }

    std::string site() const { return folders.folder / "site"; }
    // The directory dropped, named as the web folder.
    std::string dropped() const { return folders.folder / (std::string("fixture/") + siteName); }
};

// The web folder's row, the grid's only one.
constexpr QPoint siteRow{250, 92};
// The folder's popup, by the keys: its first group, sorted by label (Attributes... to
// Show Diff..., 9 entries with Browser...), the permissions' two, then the move group's
// from Actions... to Refresh, its eighth.
constexpr int refreshEntry = 19;

// The Add Item box right of its label in the toolbar, the view's reload button left
// of it, and the new folder's dialog's local path box.
constexpr QPoint addItemBox{725, 40};
constexpr QPoint reloadButton{111, 39};
constexpr QPoint localPathBox{195, 248};

// Add Item > Web Folder with a name and the site's directory typed makes the web
// folder; the site's directory dragged from a file manager's window and dropped on the
// folder's row imports the site into it, and Refresh in its popup exports the site
// under the progress window: every folder's index page, the pages, the translations
// linking to each other, the picture and the menu, with nothing to report (no box).
// Chromium shows the exported front page and the German manual with the menu, the
// language links and the picture (LEDRA_TEST_SHOTS=<folder> keeps the screenshots of
// both and of the client).
TEST_F(LedraRunsOverAWebSite, RefreshExportsTheSiteThatABrowserShows)
{
    std::unique_ptr<QProcess> program = start();
    const QString main = mainWindowAlone(*program);
    ASSERT_FALSE(main.isEmpty()) << whatHappened({program.get()});
    // Web Folder is the list's last kind below the company folder.
    click(main, addItemBox);
    QThread::msleep(500);
    xdotool({QStringLiteral("key"), QStringLiteral("End"), QStringLiteral("Return")});
    const QStringList dialog = waitForWindows("^Create Web Folder$", 1, 60, true);
    ASSERT_EQ(dialog.size(), 1) << "no dialog\n" << whatHappened({program.get()});
    type(dialog[0], QString::fromLatin1(siteName));
    click(dialog[0], localPathBox);
    type(dialog[0], QString::fromStdString(site()));
    press(dialog[0], {QStringLiteral("Return")});
    ASSERT_TRUE(goneWithin("^Create Web Folder$", 30)) << whatHappened({program.get()});
    std::string stored;
    inRepository([&] {
        const ItemPointer web = loadItemByPath("\\Company Folder\\Site");
        ASSERT_TRUE(dynamic_cast<THE_WEB_SITE_FOLDER*>(web.get())) << "no web folder";
        stored = dynamic_cast<THE_LOCAL_FOLDER&>(*web).localPath.getText();
        const std::string webPath = getItemPath(*web).getText();
        writeSiteDirectory(webPath);
        storeWhatADropCannotMake(*web, webPath);
    });
    ASSERT_EQ(stored, site() + "/");
    click(main, reloadButton);
    QThread::msleep(1000);

    ASSERT_TRUE(dropOnto(*program, main, siteRow, {QString::fromStdString(dropped())}))
        << "the window did not take the drop\n" << whatHappened({program.get()});
    // The import ends with the main window alone again: no box named a failure.
    ASSERT_TRUE(within(30, [&] { return visibleWindowsOf(*program) == QStringList{main}; }))
        << "windows besides the main one after the drop\n" << whatHappened({program.get()});
    xdotool({QStringLiteral("windowactivate"), QStringLiteral("--sync"), main});

    ASSERT_NO_FATAL_FAILURE(choosePopupEntry(*program, main, siteRow, refreshEntry));
    const std::vector<std::string> expected = {
        "Menu/about.html", "Menu/contact.html", "Menu/index.html", "Sub/index.html", "Sub/notes.txt",
        "folder.xsl",      "index.html",        "logo.png",        "manual_de.html", "manual_en.html",
        "menu.xml",        "page.html",         "page.xsl"};
    ASSERT_TRUE(within(60, [&] { return filesBelow(site()) == expected; }))
        << "the site holds:" << ::testing::PrintToString(filesBelow(site())) << "\n" << whatHappened({program.get()});
    // The job ends with the main window alone again: no box named a failure.
    ASSERT_TRUE(within(30, [&] { return visibleWindowsOf(*program) == QStringList{main}; }))
        << "windows besides the main one\n" << whatHappened({program.get()});
    QThread::msleep(500);
    EXPECT_TRUE(screenshot(display.name, QString::fromStdString(shotFile("site-client"))));
    EXPECT_EQ(terminate(*program), 0);

    const std::string front = readBytes(site() + "/index.html");
    EXPECT_NE(front.find("Menu/about.html"), std::string::npos) << front;
    const std::string german = readBytes(site() + "/manual_de.html");
    EXPECT_NE(german.find("href=\"manual_en.html\">en<"), std::string::npos) << german;
    EXPECT_NE(german.find("src=\"logo.png\""), std::string::npos) << german;
    EXPECT_NE(readBytes(site() + "/page.html").find("href=\"manual_de.html\""), std::string::npos);
    commandOutput("xmllint --noout '" + site() + "/menu.xml'");

    for (const std::string page : {"index", "manual_de"})
        EXPECT_TRUE(browserShot("file://" + site() + "/" + page + ".html", "site-" + page)) << "no screenshot of " << page;
}

} // namespace

// The company folder holds a folder with a text file.
class LedraRunsOverAFolder : public LedraRunsOverARepository {
protected:
    void fill(THE_ITEM& company) override
    {
        const ItemPointer folder = storeItem(ItemKind::folder, "Docs", company.ID);
        const std::string source = folders.folder / "a.txt";
        writeBytes(source, "the stored text\n");
        ASSERT_TRUE(storeFile("a.txt", folder->ID, source));
    }

    // The program with a desktop opener that ends well.
    std::unique_ptr<QProcess> startWithRecordingOpener() { return startWithOpener(""); }

    // A browser without a window at the address: what it shows as a picture (see
    // shotFile) and its page as text.
    std::string browse(const std::string& address, const std::string& name) const
    {
        EXPECT_TRUE(browserShot(address, "browser-" + name, {800, 500})) << "no screenshot of " << name;
        return browserPage(address);
    }
};

constexpr const char* webServerWindow = "^Web Server$";

// "Browser..." on the folder, the second entry of its popup (after "Attributes..."), starts the server in its
// window and hands the folder's address with the token to the desktop's opener; a
// browser at that address sees the folder's XML with its file, and the file itself.
TEST_F(LedraRunsOverAFolder, BrowserShowsTheFolderInTheUsersBrowser)
{
    if (QStandardPaths::findExecutable(QStringLiteral("chromium-headless-shell")).isEmpty())
        GTEST_SKIP() << "chromium-headless-shell is needed (tools/test.sh installs it)";
    ASSERT_FALSE(listens(12345)) << "the server's default port is taken";
    std::unique_ptr<QProcess> program = startWithRecordingOpener();
    const QString main = mainWindowAlone(*program);
    ASSERT_FALSE(main.isEmpty()) << whatHappened({program.get()});

    ASSERT_NO_FATAL_FAILURE(choosePopupEntry(*program, main, documentRow, 2));
    const QStringList server = waitForWindows(webServerWindow, 1, 30, true);
    ASSERT_EQ(server.size(), 1) << whatHappened({program.get()});
    ASSERT_TRUE(within(30, [&] { return std::filesystem::exists(opened()); })) << whatHappened({program.get()});
    const std::string address = contentOf(opened()).value_or("");
    EXPECT_EQ(address.rfind("http://127.0.0.1:12345/Company%20Folder/Docs/?token=", 0), 0u) << address;

    // The window, as the user sees it.
    EXPECT_TRUE(windowShot(server[0], "web-server-window"));

    const std::string folderPage = browse(address, "folder");
    EXPECT_NE(folderPage.find("a.txt"), std::string::npos) << folderPage;
    const std::string token = address.substr(address.find("?token="));
    const std::string filePage = browse("http://127.0.0.1:12345/Company%20Folder/Docs/a.txt" + token, "file");
    EXPECT_NE(filePage.find("the stored text"), std::string::npos) << filePage;
    // Without the token, nothing.
    const std::string refused = browse("http://127.0.0.1:12345/Company%20Folder/Docs/", "refused");
    EXPECT_EQ(refused.find("a.txt"), std::string::npos) << refused;
    EXPECT_NE(refused.find("Forbidden"), std::string::npos) << refused;

    EXPECT_EQ(terminate(*program), 0);
}

namespace {

// The company folder holds a source folder mapped for this user on this computer to a
// directory of the test's, with a text file that the user holds reserved there: its
// working copy, written by the reservation, lies in that directory.
class LedraRunsOverAReservedFile : public LedraRunsOverARepository {
protected:
    static constexpr const char* folderName = "Work";
    static constexpr const char* fileName = "notes.txt";
    static constexpr const char* storedText = "the stored text\n";

    void fill(THE_ITEM& company) override
    {
        addMimeTypes({"'txt', 'text/plain'"});
        const ItemPointer folder = storeMappedFolder(folderName, company.ID, directory());
        ASSERT_TRUE(folder);

        const std::string source = folders.folder / fileName;
        writeBytes(source, storedText);
        const qor::SharedObjectPointer<THE_FILE> file = storeFile(fileName, folder->ID, source);
        ASSERT_TRUE(file);
        file->reserve(0);
        file->save();
    }

    std::string directory() const { return folders.folder / "work"; }
    std::string workingCopy() const { return directory() + "/" + fileName; }
};

constexpr const char* workFolderWindow = "^Ledra Manager \\\\Company Folder\\\\Work$";
constexpr const char* editWindow = "^Edit notes\\.txt$";

// The folder's row opens it with a click; its file's row is then the grid's first.
constexpr QPoint workFolderRow{250, 92};
constexpr QPoint reservedFileRow{250, 92};
// The file's popup, by the keys from its bottom: "Edit..." before "Versions...", the last.
constexpr int editEntry = -2;

// "Edit..." in the popup of a file the user holds reserved opens its working copy in
// the text editor; the typed words, saved with File > Save from the keyboard, are in
// the working copy, and File > Close ends the window without a question.
TEST_F(LedraRunsOverAReservedFile, EditSavesTheTypedTextIntoTheWorkingCopy)
{
    ASSERT_EQ(contentOf(workingCopy()), storedText) << "the reservation wrote no working copy";
    std::unique_ptr<QProcess> program = start();
    const QString main = mainWindowAlone(*program);
    ASSERT_FALSE(main.isEmpty()) << whatHappened({program.get()});
    click(main, workFolderRow);
    ASSERT_EQ(waitForWindows(workFolderWindow, 1, 30, true), QStringList{main}) << whatHappened({program.get()});
    QThread::msleep(500);

    ASSERT_NO_FATAL_FAILURE(choosePopupEntry(*program, main, reservedFileRow, editEntry));
    const QStringList editor = waitForWindows(editWindow, 1, 30, true);
    ASSERT_EQ(editor.size(), 1) << "no editor\n" << whatHappened({program.get()});
    type(editor[0], QStringLiteral("typed words "));
    press(editor[0], {QStringLiteral("alt+f"), QStringLiteral("s")});
    ASSERT_TRUE(within(30, [&] { return contentOf(workingCopy()) == std::string("typed words ") + storedText; }))
        << "the working copy holds: " << contentOf(workingCopy()).value_or("(nothing)") << "\n"
        << whatHappened({program.get()});
    EXPECT_TRUE(screenshot(display.name, QString::fromStdString(shotFile("edit-window"))));

    press(editor[0], {QStringLiteral("alt+f"), QStringLiteral("c")});
    EXPECT_TRUE(goneWithin(editWindow, 10)) << "the editor did not close\n" << whatHappened({program.get()});
    EXPECT_TRUE(within(10, [&] { return visibleWindowsOf(*program) == QStringList{main}; }))
        << "windows besides the main one\n" << whatHappened({program.get()});
    EXPECT_EQ(terminate(*program), 0);
    EXPECT_EQ(contentOf(workingCopy()), std::string("typed words ") + storedText);
}

} // namespace

namespace {

// The folder of LedraRunsOverAFolder, and in the XSLT folder of the kind Folder two
// reports for it: one listing the folder's items in a table, one that does not compile.
class LedraRunsOverAReport : public LedraRunsOverAFolder {
protected:
    void fill(THE_ITEM& company) override
    {
        LedraRunsOverAFolder::fill(company);
        addMimeTypes({"'xsl', 'text/xsl'"});
        createReportFolders();
        const ItemPointer reports = loadChildByName(getVolumeRoot(ItemKind::xsltFolder)->ID, "Folder");
        ASSERT_TRUE(reports);
        const std::string head = "<xsl:stylesheet version='1.0' xmlns:xsl='http://www.w3.org/1999/XSL/Transform'>"
                                 "<xsl:output method='html'/><xsl:template match='/'>";
        const std::pair<const char*, std::string> stylesheets[] = {
            {"items.xsl", head + "<html><head><title>Items</title></head><body><h1>Items of <xsl:value-of "
                                 "select='*/@name'/></h1><table border='1'><tr><th>Kind</th><th>Name</th></tr>"
                                 "<xsl:for-each select='*//*[@name]'><tr><td><xsl:value-of select='name()'/></td>"
                                 "<td><xsl:value-of select='@name'/></td></tr></xsl:for-each></table></body></html>"
                                 "</xsl:template></xsl:stylesheet>"},
            {"unfinished.xsl", head + "<xsl:value-of select='(('/></xsl:template></xsl:stylesheet>"}};
        for (const auto& [name, content] : stylesheets) {
            const std::string source = folders.folder / name;
            writeBytes(source, content);
            ASSERT_TRUE(storeFile(name, reports->ID, source));
        }
    }

    // Report... on the folder; once its dialog shows, the stylesheet of the list's row
    // chosen by the keys (the list takes the keyboard on its first row: Down to the
    // row, Space chooses it), the dialog's screenshot taken as name, then OK by Return.
    void report(QProcess& program, const QString& main, int row, const std::string& name)
    {
        const QString form = openFromPopup(program, main, documentRow, reportEntry, "^XSLT Report$");
        ASSERT_FALSE(form.isEmpty());
        press(form, QStringList(row, QStringLiteral("Down")) << QStringLiteral("space"));
        QThread::msleep(300);
        EXPECT_TRUE(screenshot(display.name, QString::fromStdString(shotFile(name))));
        press(form, {QStringLiteral("Return")});
        EXPECT_TRUE(goneWithin("^XSLT Report$", 10)) << "OK did not close the dialog";
    }

    // The folder's popup, by the keys: its first group, sorted by label (Attributes...,
    // Browser..., Change Order..., General..., Image Browser, Report...), Report... the
    // sixth.
    static constexpr int reportEntry = 6;
};

constexpr const char* reportProgressWindow = "^Report in progress\\.\\.\\.$";

// Report... on the folder with the table's stylesheet chosen: the page is written and
// handed to the desktop's opener, and a browser shows the folder's items in it; with
// the stylesheet that does not compile the progress window stays with the failure
// until the user closes it, and nothing is opened. The screenshots of the dialog, of
// that progress window and of the page go where shotFile says.
TEST_F(LedraRunsOverAReport, ReportOpensThePageThatABrowserShowsAndAFailureStaysInTheProgressWindow)
{
    if (QStandardPaths::findExecutable(QStringLiteral("chromium-headless-shell")).isEmpty())
        GTEST_SKIP() << "chromium-headless-shell is needed (tools/test.sh installs it)";
    std::unique_ptr<QProcess> program = startWithRecordingOpener();
    const QString main = mainWindowAlone(*program);
    ASSERT_FALSE(main.isEmpty()) << whatHappened({program.get()});

    ASSERT_NO_FATAL_FAILURE(report(*program, main, 0, "report-form"));
    ASSERT_TRUE(within(60, [&] { return std::filesystem::exists(opened()); })) << whatHappened({program.get()});
    const std::string result = contentOf(opened()).value_or("");
    EXPECT_EQ(std::filesystem::path(result).filename(), "result.html");
    const std::string page = readBytes(result);
    EXPECT_NE(page.find("<H1>Items of Docs</H1>"), std::string::npos) << page;
    EXPECT_NE(page.find("<TD>File</TD>\n<TD>a.txt</TD>"), std::string::npos) << page;
    const std::string shown = browse("file://" + result, "report-result");
    EXPECT_NE(shown.find("a.txt"), std::string::npos) << shown;
    ASSERT_TRUE(within(30, [&] { return visibleWindowsOf(*program) == QStringList{main}; }))
        << "windows besides the main one\n" << whatHappened({program.get()});

    std::filesystem::remove(opened());
    ASSERT_NO_FATAL_FAILURE(report(*program, main, 1, "report-form-second"));
    const QStringList progress = waitForWindows(reportProgressWindow, 1, 30, true);
    ASSERT_EQ(progress.size(), 1) << "no progress window\n" << whatHappened({program.get()});
    // A job that ends well closes its window at once; this one's failure keeps it.
    QThread::msleep(2000);
    ASSERT_EQ(waitForWindows(reportProgressWindow, 1, 0, true), progress) << "the failure was not kept";
    EXPECT_TRUE(screenshot(display.name, QString::fromStdString(shotFile("report-progress"))));
    press(progress[0], {QStringLiteral("alt+F4")});
    EXPECT_TRUE(goneWithin(reportProgressWindow, 10)) << "the progress window does not close";
    EXPECT_FALSE(std::filesystem::exists(opened())) << "a failed report was opened";
    EXPECT_EQ(terminate(*program), 0);
}

// The site's directory and a web folder for it, made in the fixture, with a page and a
// menu folder of one page, and without stylesheets: the layout wizard makes them.
class LedraRunsOverAWebFolder : public LedraRunsOverAWebSite {
protected:
    void fill(THE_ITEM& company) override
    {
        LedraRunsOverAWebSite::fill(company);
        const ItemPointer web = storeMappedFolder(siteName, company.ID, site(), ItemKind::webFolder);
        const std::string webPath = getItemPath(*web).getText();
        const ItemPointer menu = storeItem(ItemKind::menuFolder, "Menu", web->ID);
        const std::pair<ItemPointer, std::string> pages[] = {
            {web, page(webPath, "Welcome", "<p>The site of the company.</p>")},
            {menu, page(webPath, "About", "<p>About us.</p>")}};
        for (const auto& [parent, content] : pages) {
            const std::string name = parent == web ? "page.xml" : "about.xml";
            const std::string source = folders.folder / name;
            writeBytes(source, content);
            ASSERT_TRUE(storeFile(name, parent->ID, source));
        }
    }
};

// In the web folder's popup, by the keys: "Web Wizard..." is its last entry.
constexpr int webWizardEntry = -1;
constexpr const char* webWizardWindow = "^Web Wizard$";
constexpr const char* siteTitle = "Harbour Office";

// Web Wizard... on the web folder: the menu on top and a title chosen in its dialog,
// Finish writes both stylesheets with the choices; Refresh then exports pages with
// the title and the menu on top, which a browser shows. The screenshots of the dialog
// and of the pages go where shotFile says.
TEST_F(LedraRunsOverAWebFolder, WebWizardLaysOutTheSiteThatABrowserShows)
{
    std::unique_ptr<QProcess> program = start();
    const QString main = mainWindowAlone(*program);
    ASSERT_FALSE(main.isEmpty()) << whatHappened({program.get()});
    const QString wizard = openFromPopup(*program, main, siteRow, webWizardEntry, webWizardWindow);
    ASSERT_FALSE(wizard.isEmpty());
    // The keyboard starts on the checked place, "Menu on the left": Down checks "Menu
    // on top", Tab goes on to the title.
    press(wizard, {QStringLiteral("Down"), QStringLiteral("Tab")});
    type(wizard, QString::fromLatin1(siteTitle));
    QThread::msleep(300);
    EXPECT_TRUE(screenshot(display.name, QString::fromStdString(shotFile("wizard-form"))));
    press(wizard, {QStringLiteral("Return")});
    ASSERT_TRUE(goneWithin(webWizardWindow, 30)) << whatHappened({program.get()});

    WebLayout saved;
    inRepository([&] { saved = readWebLayout(*loadItemByPath("\\Company Folder\\Site")); });
    EXPECT_EQ(bytes(saved.layout), "top");
    EXPECT_EQ(bytes(saved.title), siteTitle);

    ASSERT_NO_FATAL_FAILURE(choosePopupEntry(*program, main, siteRow, refreshEntry));
    const std::vector<std::string> expected = {"Menu/about.html", "Menu/index.html", "folder.xsl", "index.html",
                                               "menu.xml",        "page.html",       "page.xsl"};
    ASSERT_TRUE(within(60, [&] { return filesBelow(site()) == expected; }))
        << "the site holds:" << ::testing::PrintToString(filesBelow(site())) << "\n" << whatHappened({program.get()});
    ASSERT_TRUE(within(30, [&] { return visibleWindowsOf(*program) == QStringList{main}; }))
        << "windows besides the main one\n" << whatHappened({program.get()});
    EXPECT_EQ(terminate(*program), 0);

    for (const std::string name : {"index", "page"}) {
        SCOPED_TRACE(name);
        const std::string path = site() + "/" + name + ".html";
        const std::string html = readBytes(path);
        EXPECT_NE(html.find(std::string("<H1 class=\"site\">") + siteTitle + "</H1>"), std::string::npos) << html;
        EXPECT_NE(html.find("class=\"menu-top\""), std::string::npos) << html;
        EXPECT_EQ(html.find("menu-left"), std::string::npos) << html;
        EXPECT_NE(html.find("Menu/about.html"), std::string::npos) << html;
        commandOutput("xmllint --html --noout '" + path + "'");
        EXPECT_TRUE(browserShot("file://" + path, "wizard-" + name)) << "no screenshot";
    }
}

} // namespace

namespace {

// The company folder holds the web folder "Site" with the site's items, made as the
// program stores them: what a drop of the site's directory makes, and what it cannot.
class LedraRunsOverAServedSite : public LedraRunsOverAWebSite {
protected:
    void fill(THE_ITEM& company) override
    {
        LedraRunsOverAWebSite::fill(company);
        const ItemPointer web = storeItem(ItemKind::webFolder, siteName, company.ID);
        ASSERT_TRUE(dynamic_cast<THE_WEB_SITE_FOLDER*>(web.get()));
        const std::string webPath = getItemPath(*web).getText();
        writeSiteDirectory(webPath);
        storeWhatADropCannotMake(*web, webPath);
        const std::string root = dropped();
        for (const char* name : {"folder.xsl", "page.xsl", "logo.png", "page.xml"})
            ASSERT_TRUE(storeFile(name, web->ID, root + "/" + name));
        const ItemPointer menu = loadChildByName(web->ID, "Menu");
        ASSERT_TRUE(menu);
        for (const char* name : {"about.xml", "contact.xml"})
            ASSERT_TRUE(storeFile(name, menu->ID, root + "/Menu/" + name));
        const ItemPointer sub = storeItem(ItemKind::folder, "Sub", web->ID);
        ASSERT_TRUE(storeFile("notes.txt", sub->ID, root + "/Sub/notes.txt"));
    }
};

// "Browser..." on the web folder, the second entry of its popup, starts the server and
// hands the folder's address to the opener: through the server a browser sees the
// folder's page as its stylesheet makes it, with the menu, and the pages its links lead
// to, each made when it is asked for.
TEST_F(LedraRunsOverAServedSite, BrowserShowsTheWebFoldersPagesThroughTheServer)
{
    if (QStandardPaths::findExecutable(QStringLiteral("chromium-headless-shell")).isEmpty())
        GTEST_SKIP() << "chromium-headless-shell is needed (tools/test.sh installs it)";
    ASSERT_FALSE(listens(12345)) << "the server's default port is taken";
    std::unique_ptr<QProcess> program = startWithOpener("");
    const QString main = mainWindowAlone(*program);
    ASSERT_FALSE(main.isEmpty()) << whatHappened({program.get()});

    ASSERT_NO_FATAL_FAILURE(choosePopupEntry(*program, main, siteRow, 2));
    const QStringList server = waitForWindows(webServerWindow, 1, 30, true);
    ASSERT_EQ(server.size(), 1) << whatHappened({program.get()});
    ASSERT_TRUE(within(30, [&] { return std::filesystem::exists(opened()); })) << whatHappened({program.get()});
    const std::string address = contentOf(opened()).value_or("");
    const std::string folder = "http://127.0.0.1:12345/Company%20Folder/Site/";
    ASSERT_EQ(address.rfind(folder + "?token=", 0), 0u) << address;
    const std::string token = address.substr(folder.size());
    QThread::msleep(500);
    EXPECT_TRUE(windowShot(server[0], "served-site-web-server-window"));

    struct Case {
        std::string address;
        const char* shot;
        std::vector<std::string> shown;
    };
    const std::vector<Case> cases = {
        {address, "served-site-index",
         {"<h1>Folder Site</h1>", "<a href=\"Menu/about.html\">about.xml</a>", "<li>page.xml</li>"}},
        {folder + "page.html" + token, "served-site-page",
         {"<h1>Welcome</h1>", "src=\"logo.png\"", "href=\"manual_de.html\""}},
        // Where the links of the pages lead.
        {folder + "manual_de.html" + token, "served-site-manual", {"<h1>Handbuch</h1>", "Auf Deutsch."}},
        {folder + "Menu/about.html" + token, "served-site-about", {"<h1>About</h1>", "About us."}},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.shot);
        EXPECT_TRUE(browserShot(row.address, row.shot, {800, 500}));
        const std::string page = browserPage(row.address);
        for (const std::string& part : row.shown)
            EXPECT_NE(page.find(part), std::string::npos) << part << " in " << page;
    }

    EXPECT_EQ(terminate(*program), 0);
}

} // namespace
