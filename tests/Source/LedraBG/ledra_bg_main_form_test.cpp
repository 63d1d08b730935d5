// The background program's start-up and its run of the worker, in-process and
// offscreen on SQLite, with the user scripted and the worker's jobs recording: the
// messages and exit statuses of a start-up that fails, the texts of one that works,
// the proxy, the progress window in view without a notification area, the worker's
// error box; and what the program leaves out of the client: the kinds whose create
// form is not installed, the items that open nothing, no other window.

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QStatusBar>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QWidget>

#include <filesystem>
#include <sys/stat.h>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "Source/Ledra/client/core/client_forms.h"
#include "Source/Ledra/client/core/progress/status_form.h"
#include "Source/Ledra/repository/files/file_item.h"
#include "Source/Ledra/repository/items/item_factory.h"
#include "Source/Ledra/repository/items/item_kinds.h"
#include "Source/Ledra/repository/items/item_loader.h"
#include "Source/Ledra/repository/items/status_sink.h"
#include "Source/Ledra/repository/session/config_data_module.h"
#include "Source/Ledra/repository/session/folder_settings.h"
#include "Source/Ledra/repository/session/ledra_data_module.h"
#include "Source/Ledra/repository/storage/storage.h"
#include "Source/Ledra/search/index_writer.h"
#include "Source/Ledra/search/ledra_index.h"
#include "Source/LedraBG/background_services.h"
#include "Source/LedraBG/ledra_bg_main_form.h"
#include "frond/startup_window.h"
#include "qor/crypto/password_hash.h"
#include "qor/net/proxy.h"
#include "qor/temp_dir.h"
#include "qor/thread.h"
#include "qor/vcl/query.h"
#include "qor/vcl/users.h"
#include "tests/support/scripted_user.h"
#include "tests/support/service_guards.h"
#include "tests/support/test_databases.h"

namespace {

using namespace qor_test;

class BackgroundStartUp : public ::testing::Test {
protected:
    void SetUp() override
    {
        qor::vcl::userCache.clear();
        qor::vcl::currentUser = qor::vcl::UserOrGroup();
        storageRootSet.emplace("");
        configDataModule().sleep = [](int) {};
        services.emplace();
        user.emplace();
        // Each job records itself; the index job of the first pass asks for the stop,
        // as Stop in the progress window does.
        jobs.updateIndex = [this](qor::STRING&) {
            ran.push_back("index");
            if (failInIndex)
                throw std::runtime_error(failInIndex);
            statusWindowShownDuringTheRun = services->progressWindow.isVisible();
            runningText = services->progressWindow.StatusLabel->text().toStdString();
            if (stopInIndex)
                statusSink().attachedJob()->stopThread();
        };
        jobs.checkDatabase = [this](qor::STRING&) { ran.push_back("check"); };
    }
    void TearDown() override
    {
        user.reset();
        frond::closeStartupWindow();
        services->progressWindow.hide();
        services.reset();
        releaseLoadedItems();
        releaseClientForms();
        storageRootSet.reset();
    }

    void useRepository() { databases.addLedraRepository("LEDRA", Engine::sqlite); }
    void prepare(const std::string& statement)
    {
        qor::vcl::DBconnector connector;
        connector.aliasName = "LEDRA";
        Connection opened(connector.connect(false));
        execute(opened.db, {statement.c_str()});
    }
    void setStorage(const std::string& folder)
    {
        prepare("update config set string_value = '" + folder + "' where entry_name = 'externalStorage'");
        prepare("insert into config ( entry_name, string_value ) select 'externalStorage', '" + folder +
                "' where not exists ( select 1 from config where entry_name = 'externalStorage' )");
    }

    // Runs the program's loop with its start-up queued: the exit status.
    int start()
    {
        TLedraBgMainForm form(services->progressWindow, jobs, noWaits());
        mainForm = &form;
        form.queueStartUp();
        const int status = QCoreApplication::exec();
        trayLeft = form.trayIcon() != nullptr;
        mainForm = nullptr;
        return status;
    }
    BackgroundTime noWaits()
    {
        BackgroundTime time;
        time.sleep = [](uint32_t) {};
        return time;
    }
    std::vector<std::string> startupTexts() const { return user->startupTexts(); }
    std::vector<std::string> boxes() const
    {
        std::vector<std::string> shown;
        for (const std::string& line : user->seen)
            if (line.rfind("box: ", 0) == 0)
                shown.push_back(line);
        return shown;
    }

    TestDatabases databases;
    std::optional<ScopedStorageRoot> storageRootSet;
    const qor::net::ProxySettingsInstaller proxyKept{{}};
    std::optional<BackgroundServices> services;
    std::optional<ScriptedUser> user;
    BackgroundJobs jobs;
    std::vector<std::string> ran;
    const char* failInIndex = nullptr;
    bool stopInIndex = true;
    bool statusWindowShownDuringTheRun = false;
    std::string runningText;
    bool trayLeft = false;
    TLedraBgMainForm* mainForm = nullptr;
};

TEST_F(BackgroundStartUp, TheMainWindowIsNeverShownAndItsTimerIsOff)
{
    TLedraBgMainForm form(services->progressWindow);
    EXPECT_EQ(form.windowTitle(), "Ledra Manager BG");
    EXPECT_EQ(form.size(), QSize(775, 421));
    EXPECT_FALSE(form.ReminderTimer->isActive());
    EXPECT_EQ(form.ReminderTimer->interval(), 10000);
    EXPECT_FALSE(form.isVisible());
}

TEST_F(BackgroundStartUp, AStartThatCannotGoOnSaysWhyAndEndsWithOneWithoutWorker)
{
    const struct {
        const char* what;
        std::vector<std::string> statements;
        std::vector<std::string> boxes;
    } cases[] = {
        {"no dbVersion",
         {"delete from config where entry_name = 'dbVersion'"},
         {"box: Unable to connect to database.\nExpected version: 8, found version: -1! [Error]"}},
        {"an empty externalStorage",
         {"delete from config where entry_name = 'externalStorage'"},
         {"box: External Storage unknown.\n [Error]"}},
        // Somebody else's user table: no automatic login, and the dialog is cancelled.
        {"a cancelled login",
         {"delete from config where entry_name = 'externalStorage'",
          "insert into config ( entry_name, string_value ) values ( 'externalStorage', '/' )",
          "insert into user_tab ( id, type, username, md5_passwd, department, permissions ) values "
          "( 7, 0, 'somebody-else', '', '', 1 )"},
         // The login's own boxes: the automatic login finds nobody, the dialog is cancelled.
         {"box: Unknown User or Password [Error]", "box: Login Denied [Error]"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TestDatabases fresh;
        fresh.addLedraRepository("LEDRA", Engine::sqlite);
        for (const std::string& statement : c.statements)
            prepare(statement);
        user->seen.clear();
        ran.clear();
        EXPECT_EQ(start(), 1);
        EXPECT_EQ(boxes(), c.boxes);
        EXPECT_TRUE(ran.empty()) << "no worker";
        EXPECT_FALSE(trayLeft);
        releaseLoadedItems();
        releaseClientForms();
        qor::vcl::userCache.clear();
        qor::vcl::currentUser = qor::vcl::UserOrGroup();
        services.reset();
        services.emplace();
        user.reset();
        user.emplace();
    }
}

TEST_F(BackgroundStartUp, AStartShowsItsStepsInOrderHandsOverTheProxyAndRunsTheWorkerUntilTheStop)
{
    useRepository();
    const std::string missing = databases.environment.folder / "no-such-folder";
    setStorage(missing);
    prepare("insert into config ( entry_name, string_value ) values ( 'noProxy', 'Intra.Local;;Host2,host3' )");
    frond::showStartupWindow(nullptr, "TEST_BITMAP");
    const frond::StartupWindowInstaller recorded{[this](const QString& text) {
        user->seen.push_back("startup: " + text.toStdString());
    }};
    EXPECT_EQ(start(), 0);

    EXPECT_EQ(startupTexts(), (std::vector<std::string>{"Connecting To Database", "Creating Session", "Autologin",
                                                        "Init. Template Volume", "Init. Archive Volume",
                                                        "Loading Task Status", "Loading Task Types",
                                                        "Loading Company Volume"}));
    EXPECT_TRUE(boxes().empty()) << "a missing storage folder says nothing";
    EXPECT_EQ(bytes(storageRoot()), "");
    const qor::ArrayOfStrings& noProxy = qor::net::proxySettings().get().noProxy;
    std::vector<std::string> hosts;
    for (uint32_t i = 0; i < noProxy.size(); ++i)
        hosts.push_back(bytes(noProxy[i]));
    EXPECT_EQ(hosts, (std::vector<std::string>{"intra.local", "host2", "host3"}));
    EXPECT_EQ(ran, std::vector<std::string>{"index"});
    EXPECT_EQ(runningText, "Background Process in progress...");
    EXPECT_FALSE(trayLeft) << "the icon goes with the worker";
    EXPECT_EQ(frond::startupWindow(), nullptr);
}

// Offscreen there is no notification area: the progress window is in view while the
// worker runs, and minimising it keeps it.
TEST_F(BackgroundStartUp, WithoutANotificationAreaTheProgressWindowStaysInView)
{
    ASSERT_FALSE(QSystemTrayIcon::isSystemTrayAvailable());
    useRepository();
    setStorage(databases.environment.folder.root);
    bool minimisedStillThere = false;
    jobs.updateIndex = [&](qor::STRING&) {
        ran.push_back("index");
        // Passes that run before the stop arrives leave what the first one saw.
        if (ran.size() > 1)
            return;
        runningText = services->progressWindow.StatusLabel->text().toStdString();
        statusWindowShownDuringTheRun = services->progressWindow.isVisible();
        // The window's own handling runs on the GUI thread, as the user's minimise does.
        // The job is taken now: by the time the GUI thread gets to it, the pass may have
        // ended and the job left the sink.
        QMetaObject::invokeMethod(
            &services->progressWindow,
            [&, job = statusSink().attachedJob()] {
                services->progressWindow.showMinimized();
                QCoreApplication::processEvents();
                minimisedStillThere = services->progressWindow.isVisible();
                job->stopThread();
            },
            Qt::QueuedConnection);
    };
    EXPECT_EQ(start(), 0);
    EXPECT_TRUE(statusWindowShownDuringTheRun);
    EXPECT_EQ(runningText, "Background Process in progress...");
    EXPECT_TRUE(minimisedStillThere);
    EXPECT_FALSE(services->progressWindow.minimizeWithApplication);
    EXPECT_TRUE(services->progressWindow.askBeforeStop);
}

TEST_F(BackgroundStartUp, AWorkerErrorShowsTheProgressWindowAndItsTextInABoxAndEndsWithOne)
{
    useRepository();
    setStorage(databases.environment.folder.root);
    failInIndex = "boom";
    std::vector<bool> inViewAtTheBox;
    const frond::MessageBoxHandlerInstaller watched{[&, scripted = frond::services::messageBoxHandler().get()](
                                                        const frond::MessageBoxRequest& box) {
        inViewAtTheBox.push_back(services->progressWindow.isVisible());
        return scripted(box);
    }};
    EXPECT_EQ(start(), 1);
    EXPECT_EQ(boxes(), std::vector<std::string>{"box: \nboom [Ledra]"});
    EXPECT_EQ(inViewAtTheBox, std::vector<bool>{true});
}

// The program's own index job over a stored version, with a storage folder that fills
// up while index.dat is written: the old index stays, the worker ends with the
// writer's error in the box, and the program with 1.
TEST_F(BackgroundStartUp, AFullStorageFolderLeavesTheOldIndexAndEndsWithItsError)
{
    useRepository();
    const std::string storage = databases.environment.folder / "storage";
    std::filesystem::create_directories(storage);
    setStorage(storage);
    const std::string indexFile = storage + "/index.dat";
    std::string old; // an index written before, of no word
    const std::string source = databases.environment.folder / "words.txt";
    std::string text;
    for (int word = 0; word < 60000; ++word)
        text += "w" + std::to_string(word * 7919) + "\n";
    writeBytes(source, text);
    // The user is away: the job's waits for an idle minute end at once.
    qor::setIdleTimeFunction([]() -> std::optional<uint32_t> { return 120000; });
    bool limited = false;
    jobs = programJobs();
    const BackgroundJobs::Job index = jobs.updateIndex;
    jobs.updateIndex = [&, index](qor::STRING& step) {
        const ItemPointer item = createItemOfType(ItemKind::file, 0);
        auto* file = dynamic_cast<THE_FILE*>(item.get());
        ASSERT_TRUE(file);
        file->setName("words.txt");
        file->PARENTID = getCompanyVolume()->ID;
        file->sourcePath = source.c_str();
        file->save();
        writeIndex(LedraIndex());
        old = readBytes(indexFile);
        // Above the database's file, below the new index.
        const auto database = std::filesystem::file_size(databases.environment.folder / "LEDRA.db");
        FileSizeLimit full(static_cast<rlim_t>(std::max<std::uintmax_t>(database * 2, 200000)));
        limited = full.active;
        index(step);
    };
    EXPECT_EQ(start(), 1);
    qor::setIdleTimeFunction({});
    ASSERT_TRUE(limited);
    ASSERT_FALSE(old.empty());
    EXPECT_EQ(readBytes(indexFile), old);
    ASSERT_EQ(boxes().size(), 1u);
    EXPECT_EQ(boxes()[0].rfind("box: \nFile Write Failed", 0), 0u) << boxes()[0];
    EXPECT_NE(boxes()[0].find(indexFile), std::string::npos) << boxes()[0];
}

// The server ends the program's sessions while the index job runs: the progress
// window comes up with the driver's text in the box, and the program ends with 1.
TEST_F(BackgroundStartUp, TheDatabaseGoingAwayDuringAPassIsShownAndEndsWithOne)
{
    SKIP_WITHOUT_POSTGRES();
    databases.addLedraRepository("LEDRA", Engine::postgres);
    setStorage(databases.environment.folder.root);
    prepare("insert into user_tab ( id, type, username, md5_passwd, permissions ) values ( 1, 0, 'anna', '" +
            std::string(qor::hashPassword("pw").getText()) + "', 1 )");
    user->logins = {std::make_pair(std::string("anna"), std::string("pw"))};
    qor::setIdleTimeFunction([]() -> std::optional<uint32_t> { return 120000; });
    std::vector<bool> inViewAtTheBox;
    const frond::MessageBoxHandlerInstaller watched{[&, scripted = frond::services::messageBoxHandler().get()](
                                                        const frond::MessageBoxRequest& box) {
        inViewAtTheBox.push_back(services->progressWindow.isVisible());
        return scripted(box);
    }};
    jobs = programJobs();
    const BackgroundJobs::Job index = jobs.updateIndex;
    jobs.updateIndex = [&, index](qor::STRING& step) {
        qor::vcl::Query current(TLedraDataModule::databaseName, "select current_database() as name");
        current.open();
        ASSERT_TRUE(current.next());
        const std::string database = bytes(current.getText("name"));
        asClusterAdministrator(QStringLiteral("ledra-bg-admin"), [&](QSqlDatabase& admin) {
            QSqlQuery end(admin);
            ASSERT_TRUE(end.exec(QString::fromStdString("select pg_terminate_backend(pid) from pg_stat_activity "
                                                        "where datname = '" + database + "'")));
        });
        index(step);
    };
    EXPECT_EQ(start(), 1);
    qor::setIdleTimeFunction({});
    ASSERT_EQ(boxes().size(), 1u) << ::testing::PrintToString(user->seen);
    EXPECT_EQ(boxes()[0].rfind("box: \nDatabase Query Failed: ", 0), 0u) << boxes()[0];
    EXPECT_NE(boxes()[0].find("terminating connection"), std::string::npos) << "the driver's words: " << boxes()[0];
    EXPECT_EQ(boxes()[0].substr(boxes()[0].size() - 8), " [Ledra]");
    EXPECT_EQ(inViewAtTheBox, std::vector<bool>{true});
}

TEST_F(BackgroundStartUp, TheLogsGoToTheProgramsOwnPrivateFolder)
{
    const std::string folder = bytes(getTempDirectory());
    EXPECT_EQ(folder, bytes(qor::getPrivateTempFolder()) + "/LedraBG/");
    struct stat info;
    ASSERT_EQ(::lstat(folder.c_str(), &info), 0);
    EXPECT_TRUE(S_ISDIR(info.st_mode));
    EXPECT_EQ(info.st_mode & 07777, 0700u);
}

TEST(BackgroundTempFolder, AFolderThatIsNotTheUsersOwnIsNotTaken)
{
    AliasEnvironment environment; // a runtime folder of its own
    const std::string below = bytes(qor::getPrivateTempFolder()) + "/LedraBG";
    const std::string elsewhere = environment.folder / "elsewhere";
    std::filesystem::create_directories(elsewhere);
    ::chmod(elsewhere.c_str(), 0700);
    std::filesystem::create_directory_symlink(elsewhere, below);
    EXPECT_EQ(bytes(backgroundTempFolder()), "") << "a link";
    std::filesystem::remove(below);
    std::filesystem::create_directory(below);
    ::chmod(below.c_str(), 0755);
    EXPECT_EQ(bytes(backgroundTempFolder()), "") << "open to others";
    ::chmod(below.c_str(), 0700);
    EXPECT_EQ(bytes(backgroundTempFolder()), below + "/");
}

// What the program leaves uninstalled, kind by kind: a kind whose create form is not
// installed is not offered and its createWithDialog makes nothing; opening the items
// that show a window in the client changes no row; no window but the progress
// window exists.
TEST_F(BackgroundStartUp, KindsWithoutTheirCreateFormAreNotOfferedAndOpeningShowsNothing)
{
    useRepository();
    setStorage(databases.environment.folder.root);
    stopInIndex = true;
    ASSERT_EQ(start(), 0);
    const ItemPointer company = getCompanyVolume();
    ASSERT_TRUE(company);
    auto rows = [] {
        qor::vcl::Query count(TLedraDataModule::databaseName, "select count(*) as n from item_tree");
        count.open();
        EXPECT_TRUE(count.next());
        return count.getInteger("n");
    };
    const int before = rows();
    const struct {
        int kind;
        const char* name;
    } notOffered[] = {
        {ItemKind::syncFolder, "Sync Folder"},       {ItemKind::sourceFolder, "Source Folder"},
        {ItemKind::release, "Release"},              {ItemKind::file, "File"},
        {ItemKind::task, "Task"},                    {ItemKind::multiLanguageDoc, "Multi Language Doc"},
        {ItemKind::translation, "Translation"},      {ItemKind::webFolder, "Web Folder"},
        {ItemKind::remoteFolder, "Remote Folder"},   {ItemKind::remoteFile, "Remote File"},
        {ItemKind::encryptedFile, "Encrypted File"}, {ItemKind::remoteEncryptedFile, "Remote Encrypted File"},
    };
    for (const auto& c : notOffered) {
        SCOPED_TRACE(c.name);
        const FACTORY_BASE* factory = findFactory(c.kind);
        if (!factory)
            continue; // a kind not landed yet
        EXPECT_FALSE(company->canCreate(c.kind));
        // None, or (the task's, as landed) a new object that is in no table.
        const ItemPointer made = factory->createWithDialog(company.get());
        if (made) {
            EXPECT_EQ(c.kind, ItemKind::task);
            EXPECT_EQ(made->ID, 0);
        }
        EXPECT_EQ(rows(), before);
    }
    EXPECT_TRUE(company->canCreate(ItemKind::folder)) << "its dialog is installed";

    // Opening shows nothing and stores nothing.
    auto table = [] {
        static constexpr int columns = 8;
        qor::vcl::Query all(TLedraDataModule::databaseName,
                            "select id, parentid, name, description, modifieddate, reminderdate, reservedby, status "
                            "from item_tree order by id");
        all.open();
        std::string text;
        while (all.next())
            for (int column = 0; column < columns; ++column)
                text += (all.isNull(column) ? std::string("-") : bytes(all.getText(column))) + "|";
        return text;
    };
    std::vector<ItemPointer> opened;
    auto make = [&](int kind, const char* name, int32_t parent) {
        ItemPointer item = createItemOfType(kind, 0);
        item->setName(name);
        item->PARENTID = parent;
        item->save();
        opened.push_back(item);
        return item;
    };
    make(ItemKind::folder, "a folder", company->ID);
    const ItemPointer list = make(ItemKind::taskList, "a task list", company->ID);
    make(ItemKind::multiLanguageDoc, "a document", company->ID);
    make(ItemKind::task, "a task", list->ID);
    const std::string stored = table();
    for (const ItemPointer& item : opened) {
        SCOPED_TRACE(bytes(item->getDisplayName()));
        item->open();
        QCoreApplication::processEvents();
        EXPECT_EQ(table(), stored);
    }
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (window->isVisible()) {
            EXPECT_EQ(window, &services->progressWindow) << window->metaObject()->className();
        }
    }
}

} // namespace
