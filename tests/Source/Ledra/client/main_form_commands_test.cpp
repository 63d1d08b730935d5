// The main window's start-up, menu bar and timer, in-process and offscreen, on a test
// window that takes the items it is asked to show; and every window of the program,
// opened from the real main window, with its controls whole.

#include <gtest/gtest.h>

#include <QAction>
#include <QImage>
#include <QPixmap>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QFileDialog>
#include <QGuiApplication>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <set>
#include <thread>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "Source/Ledra/client/core/client_forms.h"
#include "Source/Ledra/client/core/client_services.h"
#include "Source/Ledra/client/ledra_main_form.h"
#include "Source/Ledra/client/main_form_commands.h"
#include "Source/Ledra/client/program_services.h"
#include "Source/Ledra/client/schema_location.h"
#include "qor/xml/my_schema_manager.h"
#include "Source/Ledra/client/core/progress/status_form.h"
#include "Source/Ledra/client/core/termination_signal.h"
#include "Source/Ledra/client/tasks/test_prepare_form.h"
#include "Source/Ledra/forms/config_form.h"
#include "Source/Ledra/repository/files/image_metadata.h"
#include "Source/Ledra/repository/items/item_factory.h"
#include "Source/Ledra/repository/items/item_kinds.h"
#include "Source/Ledra/repository/items/item_loader.h"
#include "Source/Ledra/repository/items/item_window.h"
#include "Source/Ledra/repository/repository_database.h"
#include "Source/Ledra/repository/session/config_data_module.h"
#include "Source/Ledra/repository/session/config_entries.h"
#include "Source/Ledra/repository/session/folder_settings.h"
#include "Source/Ledra/repository/session/ledra_data_module.h"
#include "frond/dialogs.h"
#include "frond/modal_dialogs.h"
#include "frond/startup_message.h"
#include "frond/startup_window.h"
#include "qor/crypto/password_hash.h"
#include "qor/net/proxy.h"
#include "qor/vcl/query.h"
#include "qor/vcl/users.h"
#include "tests/Source/Ledra/client/cut_controls.h"
#include "tests/Source/Ledra/client/core/progress/progress_support.h"
#include "tests/support/environment.h"
#include "tests/support/personal_keys.h"
#include "Source/Ledra/client/tasks/task_form.h"
#include "Source/Ledra/client/tasks/test_step_exec_form.h"
#include "Source/Ledra/client/tasks/test_step_form.h"
#include "tests/support/scripted_user.h"
#include "tests/support/service_guards.h"
#include "tests/support/stand_in_kinds.h"
#include "tests/support/typed_create_dialog.h"
#include "tests/support/test_databases.h"

namespace {

using namespace qor_test;
using C = LedraMainFormCommands;

// The main window as the commands see it: the items it is asked to show.
class TestWindow : public QMainWindow, public ItemWindow, public LedraMainFormCommands {
public:
    TestWindow() : LedraMainFormCommands(static_cast<QMainWindow&>(*this)) {}
    void showItem(THE_ITEM* item, int32_t, bool) override { shown.push_back(item->getDisplayName().getText()); }

    std::vector<std::string> shown;

private:
    const ItemWindowInstaller installed{this};
};

class MainFormStartUp : public ::testing::Test {
protected:
    void SetUp() override
    {
        using namespace ItemKindFlags;
        registerStandInKinds();
        standInKind(ItemKind::xsltFolder, "XSLT Folder", container, Naming::kindName);
        standInKind(ItemKind::publicTemplateFolder, "Public Template Folder", container, Naming::kindName);
        placePersonalKeys(databases.environment.data);
        qor::vcl::userCache.clear();
        qor::vcl::currentUser = qor::vcl::UserOrGroup();
        storageRootSet.emplace("");
        // No sleeping between the tries to open the database: each wait is recorded.
        configDataModule().sleep = [this](int milliseconds) { waits.push_back(milliseconds); };
        services.emplace();
        user.emplace(); // after the forms' dialogs: the script answers in their place
        // The boxes' icons, which the script's record leaves out.
        iconsRecorded.emplace([this, scripted = frond::services::messageBoxHandler().get()](
                                  const frond::MessageBoxRequest& box) {
            boxIcons.push_back(box.icon);
            return scripted(box);
        });
    }

    void TearDown() override
    {
        startupRecorded.reset();
        iconsRecorded.reset();
        user.reset();
        frond::closeStartupWindow();
        services.reset();
        releaseLoadedItems();
        releaseClientForms();
        storageRootSet.reset();
    }

    // Shows the window and runs the message loop until the start-up has ended: the
    // program's exit status, or -1 when it goes on running.
    template <class Window>
    int startWindow(Window& window)
    {
        window.show();
        window.queueStartUp();
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            if (!window.ReminderTimer->isActive())
                return;
            poll.stop();
            // Bound to the poll, so that an exit still pending when the loop ended
            // otherwise dies with it instead of ending a later test's loop.
            QTimer::singleShot(50, &poll, [] { QCoreApplication::exit(-1); });
        });
        poll.setSingleShot(false);
        poll.start(10);
        return QCoreApplication::exec();
    }

    // The start-up window, its messages recorded as the scripted user records them.
    void showStartupWindow()
    {
        frond::showStartupWindow(nullptr, "TEST_BITMAP");
        ASSERT_NE(frond::startupWindow(), nullptr);
        startupRecorded.emplace([this, shown = frond::services::startupWindow().get()](const QString& text) {
            user->seen.push_back("startup: " + text.toStdString());
            shown(text);
        });
    }

    // The database the test starts the program on, through the alias file.
    void useRepository(Engine engine) { databases.addLedraRepository("LEDRA", engine); }

    // Runs a statement on the alias's database before the program opens it.
    void prepare(const char* statement)
    {
        qor::vcl::DBconnector connector;
        connector.aliasName = "LEDRA";
        Connection opened(connector.connect(false));
        execute(opened.db, {statement});
    }

    // Chooses File in the main window's Add Item list and answers its form with the
    // local file and OK, as the user does: the item made below the shown one, or null.
    ItemPointer addFileAsTheUserDoes(TLedraMainForm& mainForm, const std::string& chosen)
    {
        const int entry = mainForm.ComboBoxAddItemTypes->findText(QStringLiteral("File"));
        if (entry < 0)
            return nullptr;
        QTimer::singleShot(0, &services->fileCreateForm, [this, chosen] {
            services->fileCreateForm.fileChosen(QString::fromStdString(chosen));
            services->fileCreateForm.ButtonOk->click();
        });
        mainForm.ComboBoxAddItemTypesChange(entry);
        return mainForm.currentItem->findChild(std::filesystem::path(chosen).filename().c_str());
    }

    std::vector<std::string> startupTexts() const { return user->startupTexts(); }

    TestDatabases databases;
    std::optional<ScopedStorageRoot> storageRootSet;
    // The start-up hands the configured proxy over to the whole process.
    const qor::net::ProxySettingsInstaller proxyKept{{}};
    std::optional<ProgramServices> services; // as the program installs them
    std::optional<ScriptedUser> user;
    std::optional<frond::MessageBoxHandlerInstaller> iconsRecorded; // over the script's boxes
    std::optional<frond::StartupWindowInstaller> startupRecorded;   // over the start-up window
    std::vector<frond::BoxIcon> boxIcons;
    std::vector<int> waits;
};

TEST_F(MainFormStartUp, AFirstStartShowsTheCompanyVolumeAfterItsStepsInOrder)
{
    useRepository(Engine::sqlite);
    showStartupWindow();
    TestWindow window;
    EXPECT_FALSE(window.ReminderTimer->isActive());
    EXPECT_EQ(startWindow(window), -1);

    EXPECT_EQ(startupTexts(), (std::vector<std::string>{"Connecting To Database", "Creating Session", "Autologin",
                                                        "Init. XSLT Volume", "Init. Template Volume", "Init. Archive Volume",
                                                        "Loading Task Status", "Loading Task Types",
                                                        "Loading Company Volume"}));
    EXPECT_EQ(window.shown, std::vector<std::string>{"Company Folder"});
    EXPECT_EQ(frond::startupWindow(), nullptr);
    EXPECT_EQ(window.ReminderTimer->interval(), 10000);
    EXPECT_TRUE(window.Administration1->isEnabled()); // the first user has every right
    EXPECT_EQ(std::string(qor::vcl::currentUser.userName.getText()),
              std::string(qor::vcl::processLoginName().getText()));
    // The storage folder of a SQLite repository: made private and stored.
    const std::string storage = databases.environment.data + "/ledra/storage/";
    EXPECT_EQ(std::string(storageRoot().getText()), storage);
    struct stat info;
    ASSERT_EQ(::stat(storage.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0700u);
    EXPECT_EQ(std::string(configDataModule().getString(config_entry::externalStorage, "").getText()), storage);
    EXPECT_TRUE(waits.empty());
    // The roots the start-up makes sure of.
    for (const int kind : {ItemKind::xsltFolder, ItemKind::publicTemplateFolder, ItemKind::archiveFolder})
        EXPECT_TRUE(getVolumeRoot(kind)) << kind;
    // The reminder timer's window and check are the program's reminder list.
    ASSERT_TRUE(::services::reminderWindow().get() && ::services::checkReminders().get());
    EXPECT_EQ(::services::reminderWindow().get()(), &services->reminderFilesForm);
    ::services::checkReminders().get()();
    EXPECT_FALSE(services->reminderFilesForm.isVisible()) << "nothing is due on a fresh database";
    qor::vcl::Query due(TLedraDataModule::databaseName, "update item_tree set reminderDate = 1 where id = :theId");
    due.setInteger("theId", getCompanyVolume()->ID);
    due.execute();
    ::services::checkReminders().get()();
    EXPECT_TRUE(services->reminderFilesForm.isVisible());
    services->reminderFilesForm.hide();
}

TEST_F(MainFormStartUp, ADatabaseOfAnotherVersionIsNamedAndTheProgramEnds)
{
    useRepository(Engine::sqlite);
    prepare("update config set int_value = 7 where entry_name = 'dbVersion'");
    TestWindow window;
    EXPECT_EQ(startWindow(window), 1);
    EXPECT_EQ(user->seen, (std::vector<std::string>{"startup: Connecting To Database",
                                                    "box: Unable to connect to database.\nExpected version: 8, found "
                                                    "version: 7! [Error]"}));
    EXPECT_EQ(boxIcons, std::vector<frond::BoxIcon>{frond::BoxIcon::error});
    EXPECT_EQ(qor::vcl::currentUser.id, 0) << "nobody logged in";
    EXPECT_TRUE(window.shown.empty());
}

TEST_F(MainFormStartUp, AServerThatCannotBeReachedIsTriedTenTimes)
{
    // A port nobody listens on: the driver refuses at once.
    databases.environment.writeAliases("[LEDRA]\ndriver=QPSQL\ndatabase=ledra\nhost=127.0.0.1\nport=1\nuser=nobody\n");
    TestWindow window;
    EXPECT_EQ(startWindow(window), 1);
    EXPECT_EQ(waits, std::vector<int>(10, 5000));
    ASSERT_EQ(user->seen.size(), 2u);
    const std::string box = user->seen[1];
    const std::string prefix = "box: Unable to connect to database.\n";
    EXPECT_EQ(box.substr(0, prefix.size()), prefix);
    EXPECT_GT(box.size(), prefix.size() + std::string(" [Error]").size()); // the driver's words
    EXPECT_EQ(box.substr(box.size() - 8), " [Error]");
    EXPECT_EQ(boxIcons, std::vector<frond::BoxIcon>{frond::BoxIcon::error});
    EXPECT_EQ(qor::vcl::currentUser.id, 0) << "nobody logged in";
}

// The program's own start-up on a fresh data folder, its services installed as the
// program installs them: the progress window and the create forms are in place, and
// the company volume's Add Item list offers File, which the file create form makes.
TEST_F(MainFormStartUp, TheProgramsServicesOfferFileInAddItemAndItsFormCreatesOne)
{
    useRepository(Engine::sqlite);
    TLedraMainForm mainForm;
    EXPECT_EQ(startWindow(mainForm), -1);

    EXPECT_EQ(::services::progressWindow().get(), &services->progressWindow);
    EXPECT_EQ(itemWindow(), static_cast<ItemWindow*>(&mainForm));
    const FACTORY_BASE* file = findFactory(ItemKind::file);
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(file->getCreateForm(), static_cast<ItemCreateDialog*>(&services->fileCreateForm));

    ASSERT_TRUE(mainForm.currentItem);
    EXPECT_EQ(std::string(mainForm.currentItem->getDisplayName().getText()), "Company Folder");
    std::vector<std::string> offered;
    for (int i = 0; i < mainForm.ComboBoxAddItemTypes->count(); ++i)
        offered.push_back(mainForm.ComboBoxAddItemTypes->itemText(i).toStdString());
    ASSERT_NE(std::find(offered.begin(), offered.end(), std::string("File")), offered.end())
        << "offered: " << ::testing::PrintToString(offered);
    EXPECT_TRUE(mainForm.ComboBoxAddItemTypes->isVisible());

    const std::string chosen = databases.environment.data + "/notes.txt";
    std::ofstream(chosen) << "first version\n";
    const ItemPointer created = addFileAsTheUserDoes(mainForm, chosen);
    EXPECT_EQ(services->fileCreateForm.ComboBoxTemplate->itemText(0).toStdString(), "<NONE>");
    ASSERT_TRUE(created);
    EXPECT_EQ(created->getKind(), ItemKind::file);
}

// The image readers the program installs: the EXIF block of a JPEG reaches the
// repository's reader, and a text file is no image.
TEST_F(MainFormStartUp, TheProgramsServicesReadTheExifBlockOfAJpeg)
{
    // An Intel TIFF directory with one entry, Make "Canon", in an APP1 segment.
    const std::string tiff = std::string("II*\0\x08\0\0\0\x01\0\x0F\x01\x02\0\x06\0\0\0\x1A\0\0\0\0\0\0\0Canon\0", 32);
    const std::string jpeg = std::string("\xFF\xD8\xFF\xE1\x00\x28" "Exif\0\0", 12) + tiff + "\xFF\xD9";
    const std::string photo = databases.environment.data + "/photo.jpg";
    const std::string notes = databases.environment.data + "/notes.txt";
    std::ofstream(photo, std::ios::binary) << jpeg;
    std::ofstream(notes) << "plain words\n";
    qor::ExifMetaData record;
    ASSERT_TRUE(readImageExifData(photo.c_str(), record));
    EXPECT_EQ(std::string(record.Make.getText()), "Canon");
    EXPECT_FALSE(readImageExifData(notes.c_str(), record));
}

// The program's own start-up installs the image readers: a JPEG that becomes a file's
// version through the file create form gets its EXIF row.
TEST_F(MainFormStartUp, TheProgramsImageReadersStoreTheExifRowOfAJpegVersion)
{
    useRepository(Engine::sqlite);
    TLedraMainForm mainForm;
    ASSERT_EQ(startWindow(mainForm), -1);
    const std::string photo = databases.environment.data + "/photo.jpg";
    commandOutput("convert -size 32x24 gradient:red-blue '" + photo + "'");
    commandOutput("exiftool -q -overwrite_original -EXIF:Make=Canon '-EXIF:Model=EOS 5D' '" + photo + "'");

    const ItemPointer created = addFileAsTheUserDoes(mainForm, photo);
    ASSERT_TRUE(created);
    qor::vcl::Query row(repositoryDatabaseName,
                        "select MANUFACTURER, CAMERA from I_EXIF_DATA where ITEM_ID = :itemId and VERSION = 1");
    row.setInteger("itemId", created->ID);
    row.open();
    ASSERT_TRUE(row.next()) << "no EXIF row";
    EXPECT_EQ(std::string(row.getText(0).getText()), "Canon");
    EXPECT_EQ(std::string(row.getText(1).getText()), "EOS 5D");
}

// What the program's services replace comes back when they go.
TEST(ProgramServices, PutBackWhatStoodBeforeThemWhenTheyGo)
{
    int logins = 0;
    int passwords = 0;
    const frond::LoginDialogInstaller login([&](const QString&, frond::Credentials&) {
        ++logins;
        return frond::mrCancel;
    });
    const frond::PasswordDialogInstaller password([&](QString&) {
        ++passwords;
        return frond::mrCancel;
    });
    qor_test::TypedCreateDialog before;
    {
        const ProgramServices program;
        EXPECT_EQ(services::progressWindow().get(), &program.progressWindow);
        EXPECT_EQ(services::itemCreateForm().get(), &program.itemCreateForm);
        EXPECT_EQ(services::fileCreateForm().get(), &program.fileCreateForm);
        // The XML editing's hooks read from the repository.
        EXPECT_TRUE(qor::xml::readSchemaHook().get());
        EXPECT_TRUE(qor::xml::styleSheetPathHook().get());
        // The schemas of the product's namespaces are those beside the program.
        EXPECT_EQ(std::string(XML_MY_SCHEMA_MANAGER().getSchemaFile(stylesheetNamespaceUri).getText()),
                  std::string(besideProgram(stylesheetSchemaFile).getText()));
        // The versions window reaches the EXIF window.
        EXPECT_TRUE(services::exifWindow().get());
    }
    EXPECT_FALSE(services::exifWindow().get());
    EXPECT_FALSE(qor::xml::readSchemaHook().get());
    EXPECT_FALSE(qor::xml::styleSheetPathHook().get());
    EXPECT_FALSE(qor::xml::schemaLocationHook().get());
    EXPECT_EQ(services::progressWindow().get(), nullptr);
    EXPECT_EQ(services::itemCreateForm().get(), static_cast<ItemCreateDialog*>(&before));
    EXPECT_EQ(services::fileCreateForm().get(), nullptr);
    frond::Credentials typed;
    frond::loginDialog(QStringLiteral("Login"), typed);
    QString typedPassword;
    frond::passwordDialog(typedPassword);
    EXPECT_EQ(logins, 1);
    EXPECT_EQ(passwords, 1);
    releaseClientForms();
}

// Every window of the program with the fonts of the run: the main window with a child
// in its grid, each window its menu entries and its Add Item list open, then the other
// forms the program made (those its services answer with, and any a window made on
// its own), each found as it opens, so that a window added to a menu, a kind added to
// the list or a form added to the services is looked at too.
TEST_F(MainFormStartUp, EveryWindowShowsItsControlsWhole)
{
    useRepository(Engine::sqlite);
    TLedraMainForm mainForm;
    ASSERT_EQ(startWindow(mainForm), -1);
    const ItemPointer company = mainForm.currentItem;
    ASSERT_TRUE(company);
    const ItemPointer child = createItemOfType(ItemKind::folder, 0);
    child->setName("Plans");
    child->setParent(company.get(), false);
    child->save();
    mainForm.reloadView(child->ID);
    std::vector<std::string> problems = cut_controls::cutControls(mainForm);

    std::vector<std::string> titles; // of the windows looked at
    const auto lookAt = [&](const std::string& what, QWidget* window) {
        titles.push_back(window->windowTitle().toStdString());
        for (const std::string& problem : cut_controls::cutControls(*window))
            problems.push_back(what + " (" + titles.back() + "): " + problem);
        if (auto* dialog = qobject_cast<QDialog*>(window))
            dialog->reject();
        else
            window->close();
    };
    // Runs what opens a window; the window that opens is looked at and closed: a modal
    // one while it runs, one that is not modal once the opener has shown it.
    const auto open = [&](const std::string& what, const std::function<void()>& opener) {
        std::set<QWidget*> shownBefore;
        for (QWidget* window : QApplication::topLevelWidgets())
            if (window->isVisible())
                shownBefore.insert(window);
        QTimer watch;
        QObject::connect(&watch, &QTimer::timeout, [&] {
            QWidget* window = QApplication::activeModalWidget();
            if (!window || window == &mainForm)
                return;
            watch.stop();
            lookAt(what, window);
        });
        watch.start(20);
        opener();
        for (QWidget* window : QApplication::topLevelWidgets())
            if (watch.isActive() && window->isVisible() && !shownBefore.count(window)) {
                watch.stop();
                lookAt(what, window);
            }
    };
    for (QAction* menu : mainForm.MainMenu->actions())
        for (QAction* entry : menu->menu()->actions()) {
            const std::string caption = entry->text().toStdString();
            // Exit ends the program; Login logs in anew and opens no window.
            if (!entry->isSeparator() && entry->isEnabled() && caption != "&Exit" && caption != "&Login...")
                open(caption, [entry] { entry->trigger(); });
        }
    mainForm.showItem(company.get(), -1, true);
    for (int kind = 0; kind < mainForm.ComboBoxAddItemTypes->count(); ++kind)
        open("Add Item " + mainForm.ComboBoxAddItemTypes->itemText(kind).toStdString(),
             [&] { mainForm.ComboBoxAddItemTypesChange(kind); });
    testPrepareForm(); // made on first use by a test folder's popup command
    for (QWidget* window : QApplication::topLevelWidgets()) {
        auto* dialog = qobject_cast<QDialog*>(window);
        const std::string title = window->windowTitle().toStdString();
        // Qt's own file dialog is drawn by Qt.
        if (!dialog || qobject_cast<QFileDialog*>(window) || std::find(titles.begin(), titles.end(), title) != titles.end())
            continue;
        // The task editor shows only for a task or below a task list.
        if (auto* taskForm = dynamic_cast<TTaskForm*>(window)) {
            const ItemPointer list = createItemOfType(ItemKind::taskList, 0);
            list->setName("Sprint");
            list->setParent(company.get(), false);
            list->save();
            taskForm->theParent = list;
            taskForm->Tag = findFactory(ItemKind::task);
        }
        // The dialog of a test run shows a protocol step; the test step editor, which it
        // derives from, a step or below a test folder.
        if (auto* runForm = dynamic_cast<TTestStepExecForm*>(window)) {
            const ItemPointer protocol = createItemOfType(ItemKind::testProtocol, 0);
            protocol->setName("Run");
            protocol->setParent(company.get(), false);
            protocol->save();
            const ItemPointer step = createItemOfType(ItemKind::testProtocolStep, 0);
            step->setName("Step");
            step->setParent(protocol.get(), false);
            step->save();
            runForm->theItem = step;
        } else if (auto* stepForm = dynamic_cast<TTestStepForm*>(window)) {
            const ItemPointer plan = createItemOfType(ItemKind::testFolder, 0);
            plan->setName("Plan");
            plan->setParent(company.get(), false);
            plan->save();
            stepForm->theParent = plan;
            stepForm->Tag = findFactory(ItemKind::testStep);
        }
        open(title, [dialog] { dialog->exec(); });
    }

    // The open files' five columns are wider than their window by design: the grid
    // scrolls sideways, each column holding its texts.
    std::erase_if(problems, [](const std::string& problem) {
        return problem.rfind("Open &Files (Open Files): QTableView: the columns reach ", 0) == 0;
    });
    EXPECT_EQ(problems, std::vector<std::string>{}) << "windows looked at: " << ::testing::PrintToString(titles);
    for (const char* window : {"User & Groups", "Mime Types", "Categories", "Configure", "Create Folder", "Login",
                               "Task Types", "Task Status", "Create Task", "Create Test Step", "Prepare Test",
                               "Open Files", "Open Tests", "Open Tasks", "Execute Test Step"})
        EXPECT_NE(std::find(titles.begin(), titles.end(), window), titles.end()) << window << " was not looked at";
}

TEST_F(MainFormStartUp, AMissingStorageFolderGivesAnEmptyRootWithoutAMessage)
{
    useRepository(Engine::sqlite);
    prepare("insert into config ( entry_name, string_value ) values ( 'externalStorage', '/no/such/folder' )");
    TestWindow window;
    EXPECT_EQ(startWindow(window), -1);
    EXPECT_EQ(std::string(storageRoot().getText()), "");
    for (const std::string& line : user->seen)
        EXPECT_EQ(line.rfind("box: ", 0), std::string::npos) << line;
    EXPECT_EQ(window.shown, std::vector<std::string>{"Company Folder"});
}

TEST_F(MainFormStartUp, ADialogLoginWithoutSystemAdministrationDisablesAdministration)
{
    useRepository(Engine::sqlite);
    prepare(("insert into user_tab ( id, type, username, md5_passwd, permissions ) values ( 1, 0, 'anna', '" +
             std::string(qor::hashPassword("pw").getText()) + "', 1 )")
                .c_str());
    user->logins = {std::make_pair(std::string("anna"), std::string("pw"))};
    TestWindow window;
    EXPECT_EQ(startWindow(window), -1);
    EXPECT_FALSE(window.Administration1->isEnabled());
    EXPECT_TRUE(window.Administration1->menuAction()->isVisible());
    EXPECT_EQ(window.shown, std::vector<std::string>{"Company Folder"});
}

TEST_F(MainFormStartUp, TheMainWindowShowsTheCompanyVolume)
{
    useRepository(Engine::sqlite);
    TLedraMainForm window;
    EXPECT_EQ(startWindow(window), -1);
    EXPECT_EQ(window.windowTitle(), "Ledra Manager \\Company Folder");
    EXPECT_EQ(window.menuBar(), window.MainMenu);
    // A picture of the started window for a person to look at, beside the test program.
    const QImage picture = window.grab().toImage();
    const std::string file =
        (std::filesystem::read_symlink("/proc/self/exe").parent_path() / "ledra-main-window.png").string();
    EXPECT_TRUE(picture.save(QString::fromStdString(file)));
    EXPECT_EQ(picture.size(), window.size());
    std::set<QRgb> colours;
    for (int y = 0; y < picture.height() && colours.size() < 2; ++y)
        for (int x = 0; x < picture.width() && colours.size() < 2; ++x)
            colours.insert(picture.pixel(x, y));
    EXPECT_EQ(colours.size(), 2u);
}

// What the fake viewer was started with, one argument a line; empty when it did not
// run within ten seconds.
std::vector<std::string> recordedArguments(const std::string& record)
{
    for (int i = 0; i < 1000 && !std::filesystem::exists(record); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::vector<std::string> arguments;
    std::ifstream in(record);
    for (std::string line; std::getline(in, line);)
        arguments.push_back(line);
    std::filesystem::remove(record);
    return arguments;
}

// Each entry of the Reports menu starts the viewer beside the program with the alias
// and the report's path as they are, whatever the file's name holds; a viewer that
// cannot start is named in the exception box.
TEST_F(MainFormStartUp, AReportStartsTheViewerBesideTheProgramWithItsPath)
{
    const std::string reports = databases.environment.folder / "reports/";
    std::filesystem::create_directories(reports);
    const std::vector<std::string> files = {"$(touch x).qvr", "a b.qvr", "a&b.qvr", "plain.qvr", "say \"hi\".qvr"};
    for (const std::string& name : files)
        writeBytes(reports + name, "<sql_report/>");
    useRepository(Engine::sqlite);
    prepare(("insert into config ( entry_name, string_value ) values ( 'reportPath', '" + reports + "' )").c_str());
    TestWindow window;
    EXPECT_EQ(startWindow(window), -1);

    const std::string record = databases.environment.folder / "arguments";
    const ScopedEnvironment recordVariable("LEDRA_TEST_VIEWER_RECORD", record);
    // A fake viewer: writes its arguments, then gives the record its name.
    const std::filesystem::path viewer = std::filesystem::read_symlink("/proc/self/exe").parent_path() / "qvrViewer";
    writeBytes(viewer.string(), "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"$LEDRA_TEST_VIEWER_RECORD.new\"\n"
                                "mv \"$LEDRA_TEST_VIEWER_RECORD.new\" \"$LEDRA_TEST_VIEWER_RECORD\"\n");
    std::filesystem::permissions(viewer, std::filesystem::perms::owner_all);
    // Each entry shows its file's name, a literal '&' doubled.
    const QList<QAction*> entries = window.Reports1->actions();
    // A shell would make this file in the working folder, where the viewer starts.
    const std::filesystem::path madeByAShell = std::filesystem::current_path() / "x";
    std::filesystem::remove(madeByAShell);
    std::set<std::string> shown;
    for (QAction* entry : entries) {
        const std::string name = QString(entry->text()).replace(QStringLiteral("&&"), QStringLiteral("&")).toStdString();
        SCOPED_TRACE(name);
        shown.insert(name);
        entry->trigger();
        EXPECT_EQ(recordedArguments(record), (std::vector<std::string>{"LEDRA", reports + name}));
    }
    EXPECT_EQ(shown, std::set<std::string>(files.begin(), files.end()));
    ASSERT_EQ(entries.size(), static_cast<qsizetype>(files.size()));
    EXPECT_FALSE(std::filesystem::exists(madeByAShell));

    std::filesystem::remove(viewer);
    user->seen.clear();
    entries[0]->trigger();
    EXPECT_EQ(user->seen, std::vector<std::string>{"box: Cannot start " + viewer.string() +
                                                   ": execv: No such file or directory [" +
                                                   QGuiApplication::applicationDisplayName().toStdString() + "]"});
}

class ServerStartUp : public MainFormStartUp {};

TEST_F(ServerStartUp, AnEmptyStorageFolderAsksAndACancelledLoginEndsTheProgramAfterTheSteps)
{
    SKIP_WITHOUT_POSTGRES();
    useRepository(Engine::postgres);
    prepare("insert into config ( entry_name, string_value ) values ( 'proxyServer', 'proxy.example.org' )");
    const std::string reports = databases.environment.folder / "reports/";
    std::filesystem::create_directories(reports);
    writeBytes(reports + "a&b.qvr", "<sql_report/>");
    prepare(("insert into config ( entry_name, string_value ) values ( 'reportPath', '" + reports + "' )").c_str());
    showStartupWindow();
    bool configureShown = false;
    QTimer cancel; // Cancel in the Configure dialog once it is up
    QObject::connect(&cancel, &QTimer::timeout, [&] {
        if (QApplication::activeModalWidget() != &configForm())
            return;
        configureShown = true;
        cancel.stop();
        configForm().reject();
    });
    cancel.start(10);
    TestWindow window;
    EXPECT_EQ(startWindow(window), 1); // nobody to log in as: the dialog is cancelled
    EXPECT_TRUE(configureShown);
    EXPECT_EQ(std::string(storageRoot().getText()), "");
    EXPECT_EQ(std::string(qor::net::proxySettings().get().proxyServer.getText()), "proxy.example.org");
    EXPECT_EQ(user->seen.back(), "login dialog [Login to Ledra Manager]");
    // The steps after the login still ran.
    ASSERT_EQ(window.Reports1->actions().size(), 1);
    EXPECT_EQ(window.Reports1->actions()[0]->text(), "a&&b.qvr");
    EXPECT_EQ(window.Reports1->actions()[0]->data().toString(), "a&b.qvr");
    EXPECT_EQ(frond::startupWindow(), nullptr);
    EXPECT_TRUE(window.shown.empty());
}

// The menu bar, caption by caption: "-" a separator, a trailing "*" a disabled entry.
std::vector<std::string> menuBar(const QMenuBar& bar)
{
    std::vector<std::string> lines;
    for (const QAction* menu : bar.actions()) {
        std::string line = menu->text().toStdString() + ":";
        for (const QAction* entry : menu->menu()->actions())
            line += " " + (entry->isSeparator() ? std::string("-") : entry->text().toStdString()) +
                    (entry->isSeparator() || entry->isEnabled() ? "" : "*");
        lines.push_back(line);
    }
    return lines;
}

TEST(MainFormMenus, TheBarHoldsEveryCommandAndDisablesThoseNotBuiltYet)
{
    TestWindow window;
    EXPECT_EQ(window.menuBar(), window.MainMenu);
    EXPECT_EQ(menuBar(*window.MainMenu),
              (std::vector<std::string>{
                  "&File: &Login... - &User and Groups... &Remote Users... - Reminder - Open &Files &Open Tests "
                  "Open &Tasks Local &Directories - &Search... &Index Search... - &Exit",
                  "&Personal: &Personal Folder &Bookmarks &Trash Template &Folder - &Change Password Change &Decryption "
                  "Password",
                  "&Company: &Workspace &XSLT Folder &Template Folder &Archive",
                  "&Administration: &Configure... - &Task Types... Task &Status... &Mime Types... - Check &Database "
                  "Refresh &Exifs &Refresh Mime Types Re&index Database - C&ategories... Remote Server...",
                  "&Reports:",
                  "&Help: &About...",
              }));
    EXPECT_FALSE(window.ReminderTimer->isActive());
}

TEST(MainFormMenus, TheReminderIntervalFollowsTheReminderWindow)
{
    TestWindow window;
    QWidget reminders;
    int checks = 0;
    std::optional<ReminderWindowInstaller> reminderWindow{std::in_place, [&] { return &reminders; }};
    const CheckRemindersInstaller checkReminders{[&] { ++checks; }};

    window.ReminderTimer->setInterval(1234);
    window.ReminderTimerTimer(); // hidden
    EXPECT_EQ(window.ReminderTimer->interval(), 10000);
    reminders.show();
    QApplication::setActiveWindow(&reminders);
    ASSERT_TRUE(reminders.isActiveWindow());
    window.ReminderTimerTimer(); // active
    EXPECT_EQ(window.ReminderTimer->interval(), 600000);
    window.show();
    QApplication::setActiveWindow(&window);
    ASSERT_FALSE(reminders.isActiveWindow());
    window.ReminderTimer->setInterval(1234);
    window.ReminderTimerTimer(); // visible, not active: left as it is
    EXPECT_EQ(window.ReminderTimer->interval(), 1234);
    reminders.hide();
    window.ReminderTimerTimer();
    EXPECT_EQ(window.ReminderTimer->interval(), 10000);
    EXPECT_EQ(checks, 4);

    reminderWindow.reset();
    window.ReminderTimerTimer(); // no reminder window yet
    EXPECT_EQ(window.ReminderTimer->interval(), 10000);
}

TEST(MainFormMenus, FileReminderShowsTheRemindersWindowInFrontOfTheMainWindow)
{
    TestWindow window;
    window.show();
    QApplication::setActiveWindow(&window);
    QAction* reminder = nullptr;
    for (QAction* entry : window.File1->actions())
        if (entry->text() == QLatin1String("Reminder"))
            reminder = entry;
    ASSERT_TRUE(reminder);
    reminder->trigger(); // no reminders' window installed: nothing
    EXPECT_TRUE(window.isActiveWindow());

    QWidget reminders;
    const ReminderWindowInstaller installed{[&] { return &reminders; }};
    reminder->trigger();
    EXPECT_TRUE(reminders.isVisible());
    EXPECT_TRUE(QTest::qWaitForWindowActive(&reminders));
}

// The job runs under the progress window's modal loop, or attached and unseen, where
// nothing but the end's own wait holds the program.
TEST(MainFormEnd, SigtermDuringAJobStopsItAndEndsTheProgramAfterIt)
{
    for (const bool modal : {true, false}) {
        SCOPED_TRACE(modal ? "in the progress window" : "attached unseen");
        TestWindow window;
        TStatusForm form;
        const ProgressWindowInstaller installed(&form);
        std::atomic<bool> sawStop{false};
        std::atomic<bool> ended{false};
        qor::SharedObjectPointer<StatusThread> job(new progress_test::TestJob("Long Job", [&](progress_test::TestJob& self) {
            while (!self.isStopRequested())
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            sawStop = true;
            std::this_thread::sleep_for(std::chrono::milliseconds(500)); // the job's own ending
            ended = true;
        }));
        QTimer::singleShot(0, [&] {
            if (modal) {
                form.startJob(job.get());
            } else {
                form.attachJob(job.get());
                job->startThread();
            }
        });
        QTimer::singleShot(50, [&] { window.endProgram(); });
        EXPECT_EQ(QCoreApplication::exec(), 0);
        EXPECT_TRUE(ended) << "the program ended before the job";
        EXPECT_TRUE(sawStop);
        EXPECT_TRUE(job->isStopRequested());
        EXPECT_TRUE(progress_test::waitForEnd(*job));
        EXPECT_FALSE(window.isVisible());
    }
}

// SIGTERM's ending as the session sends it, with the handler of the program, and a
// watch that ends the program by itself when the signal did not within ten seconds.
class SigtermEnding {
public:
    explicit SigtermEnding(TestWindow& window) : termination([&window] { window.endProgram(); })
    {
        QObject::connect(&rescue, &QTimer::timeout, [] { frond::endTopModal(); });
        QTimer::singleShot(10000, &rescue, [this] {
            timedOut = true;
            rescue.start(100);
        });
    }
    // Raises SIGTERM once the program shows the modal widget.
    void raiseWhen(std::function<bool(QWidget*)> shown)
    {
        QObject::connect(&watch, &QTimer::timeout, [this, shown = std::move(shown)] {
            if (!shown(QApplication::activeModalWidget()))
                return;
            watch.stop();
            ::raise(SIGTERM);
        });
        watch.start(20);
    }

    bool timedOut = false;

private:
    const TerminationSignal termination;
    QTimer watch;
    QTimer rescue;
};

// A modal loop that the exit would run inside: the loops end one after the other,
// each while the main window is still open, and only then does the program end.
TEST(MainFormEnd, SigtermEndsEveryModalLoopBeforeTheProgram)
{
    const frond::MessageBoxHandlerInstaller boxes{frond::standardMessageBox};
    for (const bool boxOnTop : {false, true}) {
        SCOPED_TRACE(boxOnTop ? "a box over a modal dialog" : "a modal dialog");
        TestWindow window;
        window.show();
        QDialog dialog(&window);
        struct Ended {
            std::string loop;
            int result;
            bool shownStill;
            bool mainWindowOpen;
        };
        std::vector<Ended> ended;
        SigtermEnding ending(window);
        ending.raiseWhen([&](QWidget* top) {
            return boxOnTop ? qobject_cast<QMessageBox*>(top) != nullptr : top == &dialog;
        });
        QTimer::singleShot(0, &window, [&] {
            if (boxOnTop)
                QTimer::singleShot(0, &dialog, [&] {
                    const int answer = frond::messageBox(
                        {QStringLiteral("No errors"), QStringLiteral("Ledra"), frond::buttonOk, frond::BoxIcon::information});
                    ended.push_back({"box", answer, false, window.isVisible()});
                });
            const int result = frond::showModal(dialog);
            ended.push_back({"dialog", result, dialog.isVisible(), window.isVisible()});
        });
        EXPECT_EQ(QCoreApplication::exec(), 0);
        EXPECT_FALSE(ending.timedOut);
        EXPECT_FALSE(window.isVisible());
        ASSERT_EQ(ended.size(), boxOnTop ? 2u : 1u);
        for (const Ended& loop : ended) {
            SCOPED_TRACE(loop.loop);
            EXPECT_EQ(loop.result, frond::mrCancel);
            EXPECT_FALSE(loop.shownStill);
            EXPECT_TRUE(loop.mainWindowOpen) << "the exit ran inside the modal loop";
        }
        EXPECT_EQ(ended.back().loop, "dialog");
    }
}

// The job asks the GUI thread for its box and waits for the answer (as the database
// check's "No errors" does): the box answers as its close box would, the job ends, and
// then the program.
TEST(MainFormEnd, SigtermAnswersTheBoxAJobWaitsForAndEndsTheProgramAfterTheJob)
{
    const frond::MessageBoxHandlerInstaller boxes{frond::standardMessageBox};
    TestWindow window;
    window.show();
    TStatusForm form;
    const ProgressWindowInstaller installed(&form);
    std::atomic<int> answer{frond::mrNone};
    std::atomic<bool> ended{false};
    qor::SharedObjectPointer<StatusThread> job(new progress_test::TestJob("Check Database", [&](progress_test::TestJob&) {
        answer = frond::messageBox(
            {QStringLiteral("No errors"), QStringLiteral("Check Database"), frond::buttonOk, frond::BoxIcon::information});
        ended = true;
    }));
    SigtermEnding ending(window);
    ending.raiseWhen([](QWidget* top) { return qobject_cast<QMessageBox*>(top) != nullptr; });
    QTimer::singleShot(0, &window, [&] { form.startJob(job.get()); });
    EXPECT_EQ(QCoreApplication::exec(), 0);
    EXPECT_FALSE(ending.timedOut) << "the program waited for the job, the job for its box";
    EXPECT_TRUE(ended) << "the program ended before the job";
    EXPECT_EQ(answer, frond::mrCancel);
    EXPECT_TRUE(progress_test::waitForEnd(*job));
    EXPECT_FALSE(form.isVisible());
    EXPECT_FALSE(window.isVisible());
}

} // namespace
