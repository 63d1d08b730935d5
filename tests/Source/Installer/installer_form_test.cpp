// The installer's window offscreen over a setup folder of the test, with HOME and the
// XDG folders in a temporary folder: what it proposes, when Install may be pressed,
// where the directory chooser starts, and installations from the first over a
// reinstallation to a changed database version, with the failures that stop one.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QVariant>

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "Source/Installer/database_installation.h"
#include "Source/Installer/setup/installer_form.h"
#include "Source/Installer/start_menu.h"
#include "Source/Ledra/repository/session/config_data_module.h"
#include "frond/open_file.h"
#include "qor/detail/os.h"
#include "qor/vcl/alias.h"
#include "qor/vcl/db_connector.h"
#include "qor/vcl/registry.h"
#include "tests/Source/Installer/desktop_entry_support.h"
#include "tests/Source/Installer/installer_support.h"
#include "tests/support/scripted_chooser.h"
#include "tests/support/scripted_user.h"

namespace {

using installer_test::InstallerHome;
using qor::STRING;
namespace fs = std::filesystem;

// A SQLite database with the config table (and dbVersion when given), or without it.
void makeDatabase(const std::string& path, std::optional<int> version, bool withConfig = true)
{
    // The data folder may not exist yet, and SQLite creates the file but not the folders above it.
    fs::create_directories(fs::path(path).parent_path());
    // An earlier database is removed first, as creating the config table a second time would fail.
    fs::remove(path);
    // Qt keeps connections by name for the whole process, so each call takes a new number.
    static int made = 0;
    const QString name = QStringLiteral("installer_test_%1").arg(++made);
    {
        // The connection and its query live in an inner block: both must be gone before
        // removeDatabase, which otherwise finds the connection still in use.
        QSqlDatabase database = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        database.setDatabaseName(QString::fromStdString(path));
        // A failed assertion leaves this helper alone; the calling test goes on.
        ASSERT_TRUE(database.open());
        QSqlQuery query(database);
        if (withConfig) {
            ASSERT_TRUE(query.exec(
                QStringLiteral("CREATE TABLE config (entry_name VARCHAR(40), string_value VARCHAR(255), int_value INTEGER)")));
            // Without a version the table is still made, but it holds no dbVersion row.
            if (version) {
                ASSERT_TRUE(query.exec(
                    QStringLiteral("INSERT INTO config (entry_name, int_value) VALUES ('dbVersion', %1)").arg(*version)));
            }
        } else {
            ASSERT_TRUE(query.exec(QStringLiteral("CREATE TABLE other (a INTEGER)")));
        }
        database.close();
    }
    QSqlDatabase::removeDatabase(name);
}

std::string textOf(const STRING& text) { return text.getText(); }

// The value of the machine scope's key, or "absent".
std::string machineValue(const char* key, const char* name)
{
    // Opened without creating the key, so that asking for a value leaves no trace in the registry
    // under test. A missing key and a missing value both read as "absent".
    qor::vcl::Registry registry(qor::vcl::RegistryScope::machine);
    if (!registry.openKey(STRING(key), false))
        return "absent";
    const std::optional<STRING> value = registry.readString(STRING(name));
    return value ? textOf(*value) : "absent";
}

// The file is asked first, so that an alias that is not there gives "absent". An exception becomes
// the returned text, and a failing comparison then shows its reason instead of ending the test.
std::string aliasDatabase(const char* name)
{
    try {
        if (!qor::vcl::aliasInFile(name))
            return "absent";
        return textOf(qor::vcl::findAlias(name).database);
    } catch (const std::exception& failure) {
        return failure.what();
    }
}

// Waits up to five seconds for a file with content.
std::string awaitFile(const std::string& path)
{
    // 500 rounds of 10 ms make the five seconds. It waits for content and not just for the file,
    // because the shell creates the file empty before printf writes to it. After the time is up
    // the empty text is returned and the comparison fails.
    for (int i = 0; i < 500 && qor_test::readBytes(path).empty(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return qor_test::readBytes(path);
}

int count(const std::string& text, const std::string& piece)
{
    // The search goes on one character after each hit, so overlapping hits count too: "aa" is
    // found twice in "aaa".
    int found = 0;
    for (std::size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1))
        ++found;
    return found;
}

// A setup folder of "Ledra" 2.0 by "qor": a PROGRAM group with a main program and an
// upgrade program (scripts that note how they were started), the database engine's
// package list, the delivered database and an uninstaller; a stand-in dpkg-query in
// PATH that knows every package as installed.
class InstallerForm : public InstallerHome {
protected:
    // The members are initialized in the order of their declaration, and both environment
    // variables take the text of a string declared before them. The tools folder stands first in
    // PATH, so its scripts are found before the system's programs. PATH itself must be set when
    // the tests run.
    InstallerForm()
        : setupFolder(folder / "setup"), records(folder / "records"), tools(folder / "tools"),
          recordsVariable("SETUP_TEST_RECORDS", records.c_str()), path(tools + ":" + std::getenv("PATH")),
          pathVariable("PATH", path.c_str())
    {
        fs::create_directories(records);
        fs::create_directories(tools);
        standInPackages("");
        // The description and the delivered database both start at version 8, so a second
        // installation without further changes is a reinstallation and not an upgrade.
        writeDescription(8);
        // Notes the working folder, the path it was started by and the number of its arguments,
        // which is all a test needs to see how the installer started it.
        script("setup/PROGRAM/bin/suite", "printf '%s|%s|%s' \"$(pwd)\" \"$0\" \"$#\" > \"$SETUP_TEST_RECORDS/started\"\n");
        // The pause comes before the note, so an installer that did not wait for the upgrade would
        // return before the file is there.
        script("setup/PROGRAM/bin/upgrade",
               "sleep 0.3\nprintf '%s|%s' \"$(pwd)\" \"$*\" > \"$SETUP_TEST_RECORDS/upgraded\"\n");
        put("setup/PROGRAM/doc/readme.txt", "read me\n");
        put("setup/BDE/packages.txt", "libqt6sql6-sqlite\nlibqt6sql6-psql\n");
        makeDatabase(setupFolder + "/DATA/ledra.db", 8);
        script("setup/uninstall", "exit 0\n");
    }
    // Puts the working folder back, so that a change made during a test does not reach the next
    // one. This runs before the base class is destroyed.
    ~InstallerForm() override { fs::current_path(keptFolder); }

    std::string script(const std::string& relative, const std::string& body) const
    {
        // The installer starts these files as programs, so they need the execute bits.
        const std::string file = put(relative, "#!/bin/sh\n" + body);
        ::chmod(file.c_str(), 0755);
        return file;
    }

    // dpkg-query that reports the named packages as not installed.
    void standInPackages(const std::string& missing) const
    {
        // The script compares its fourth argument with each missing name, so it relies on the
        // installer's call having the package name in that place. An empty list makes the loop run
        // zero times, and every package is then reported as installed.
        script("tools/dpkg-query", "for m in " + missing + "; do [ \"$4\" = \"$m\" ] && exit 1; done\n"
                                   "printf 'install ok installed'\n");
    }

    // The group lists two file elements although the PROGRAM folder also holds a readme; the
    // progress maximum is computed from the elements. One icon target is written with backslashes
    // and the other with slashes, so both spellings go through a whole installation.
    void writeDescription(int dbVersion, const std::string& destination = "$ProgramFiles64",
                          bool withBde = true) const
    {
        put("setup/setup.xml",
            "<?xml version=\"1.0\"?>\n<setup>\n"
            "  <application title=\"Ledra\" author=\"qor\" version=\"2.0\"/>\n"
            "  <source>\n"
            "    <group name=\"PROGRAM\" destination=\"" + destination + "\">\n"
            "      <file source=\"PROGRAM/bin/suite\"/><file source=\"PROGRAM/bin/upgrade\"/>\n"
            "    </group>\n"
            "  </source>\n" +
                (withBde ? "  <bde AliasName=\"LEDRA\" dbVersion=\"" + std::to_string(dbVersion) +
                               "\" RESOURCE=\"0009\"/>\n"
                         : std::string()) +
                "  <icons Group=\"Ledra\">\n"
                "    <icon title=\"Suite\" target=\"PROGRAM\\bin\\suite\" main=\"yes\"/>\n"
                "    <icon title=\"Upgrade\" target=\"PROGRAM/bin/upgrade\" dbUpd=\"true\"/>\n"
                "  </icons>\n</setup>\n");
    }

    // shown: as the program shows it; else its FormShow alone, so that nothing paints
    // (the raster engine's painting threads are not in a forked child).
    std::unique_ptr<TInstallerForm> openForm(installer::PlaceTable places = installer::placesOf64BitMachine,
                                             bool shown = true)
    {
        auto form = std::make_unique<TInstallerForm>(config, QString::fromStdString(setupFolder), places);
        if (!shown) {
            // Does the work of the start without a window on screen, for the tests that run in a
            // forked child.
            form->FormShow();
            return form;
        }
        form->show();
        // Lets Qt deliver the events that showing the window has queued before a test looks at the
        // fields.
        QCoreApplication::processEvents();
        return form;
    }

    std::string text(const QLineEdit* edit) const { return edit->text().toStdString(); }

    // A whole installation into the proposed folders, Yes to every question.
    std::unique_ptr<TInstallerForm> installed()
    {
        // The answer stays Yes for the rest of the test, also for forms opened later.
        user.answerYes = true;
        std::unique_ptr<TInstallerForm> form = openForm();
        // The click returns when the installation has ended, so the end status can be read in the
        // next line.
        form->ButtonInstall->click();
        EXPECT_EQ(form->endStatus, std::optional<int>(0)) << seen();
        return form;
    }

    // The boxes and questions so far, one on each line, as the text of a failing check.
    std::string seen() const
    {
        std::string all;
        for (const std::string& line : user.seen)
            all += line + "\n";
        return all;
    }

    std::string destination() const { return folder / ".local/opt/qor/Ledra"; }
    std::string dataFolder() const { return folder / ".local/share/qor/Ledra"; }

    // The old-data folders below the folder.
    std::vector<std::string> oldFolders(const std::string& below) const
    {
        // Takes folders whose name begins with "old_"; files are ignored, and a missing parent
        // gives an empty list, the same as a parent without such folders.
        std::vector<std::string> found;
        if (fs::exists(below))
            for (const auto& entry : fs::directory_iterator(below))
                if (entry.is_directory() && entry.path().filename().string().rfind("old_", 0) == 0)
                    found.push_back(entry.path().string());
        return found;
    }

    // The order of these members matters: records comes before recordsVariable and path before
    // pathVariable, since each variable is set from the string above it.
    std::string setupFolder;
    std::string records;
    std::string tools;
    qor_test::ScopedEnv recordsVariable;
    std::string path;
    qor_test::ScopedEnv pathVariable;
    // Taken while the fixture is constructed, before a form exists; the destructor goes back to
    // it.
    fs::path keptFolder = fs::current_path();
    TConfigDataModule config;
    qor_test::ScriptedUser user;
    qor_test::ScriptedChooser chooser;
    // Declared before the handler that adds to it, so it is destroyed after the handler has been
    // taken away.
    std::vector<std::string> opened;
    // Takes the place of opening a file or folder on the desktop and notes the path instead.
    const OpenFileInstaller openFile{[this](const qor::STRING& path) { opened.push_back(path.getText()); }};
};

TEST_F(InstallerForm, TheFourFoldersAreProposedAndARecordedPathWins)
{
    {
        // The inner block closes the first form before the registry and the alias are changed for
        // the second one.
        std::unique_ptr<TInstallerForm> form = openForm();
        EXPECT_EQ(text(form->EditDestination), destination());
        EXPECT_EQ(text(form->EditBDE), folder / ".config/qor");
        EXPECT_EQ(text(form->EditDataPath), dataFolder());
        EXPECT_EQ(text(form->EditStartMenu), folder / ".local/share/applications/Ledra");
        EXPECT_TRUE(form->ButtonInstall->isEnabled());
        EXPECT_EQ(form->windowTitle().toStdString(), "Application Installer");
        EXPECT_EQ(user.seen, std::vector<std::string>{});
    }
    {
        qor::vcl::Registry machine(qor::vcl::RegistryScope::machine);
        ASSERT_TRUE(machine.openKey(STRING("SOFTWARE\\qor\\Ledra"), true));
        machine.writeString(STRING("path"), STRING((folder / "elsewhere").c_str()));
        qor::vcl::Registry engine(qor::vcl::RegistryScope::machine);
        ASSERT_TRUE(engine.openKey(STRING(installer::engineKey), true));
        // The value becomes a blank, the engine folder and " ; /other". The form must take the
        // first entry of the list and trim it, which gives the folder's engine path.
        engine.writeString(STRING("DLLPATH"), STRING((" " + folder / "engine" + " ; /other").c_str()));
        qor::vcl::Alias alias;
        // The alias has a database in "kept", a folder that differs from the data folder proposed
        // in the first half, so the field shows which source won.
        alias.name = "LEDRA";
        alias.driver = "QSQLITE";
        alias.database = STRING((folder / "kept/ledra.db").c_str());
        qor::vcl::writeAlias(alias);
    }
    std::unique_ptr<TInstallerForm> form = openForm();
    EXPECT_EQ(text(form->EditDestination), folder / "elsewhere");
    EXPECT_EQ(text(form->EditBDE), folder / "engine");
    // An installed engine proposes the folder of the alias's database.
    EXPECT_EQ(text(form->EditDataPath), folder / "kept");
}

// Each failure at the start shows its box with caption "Error" and ends the program.
TEST_F(InstallerForm, AFailingStartShowsItsBoxAndEndsTheProgram)
{
    struct Case {
        const char* description; // null: no setup.xml
        std::string box;
    } cases[] = {
        {nullptr, "box: File Open For Read Failed"},
        {"<other/>", "box: Wrong format (missing setup) of setup.xml [Error]"},
        {"<setup><source/></setup>", "box: Wrong format (missing application) of setup.xml [Error]"},
        {"<setup><application title=\"L\"/><source/><bde AliasName=\"L\" dbVersion=\"x\" RESOURCE=\"9\"/></setup>",
         "box: Bad Numeric Format"},
    };
    for (const Case& c : cases) {
        // Removed in every round, so that the null case really has no description and no case sees
        // the one before.
        fs::remove(setupFolder + "/setup.xml");
        if (c.description)
            put("setup/setup.xml", c.description);
        // The list gathers over the whole test; cleared, it holds the boxes of this start alone.
        user.seen.clear();
        std::unique_ptr<TInstallerForm> form = openForm();
        ASSERT_EQ(user.seen.size(), 1u) << seen();
        // The beginning and the end are compared separately, since two of the expected texts are
        // just the start of a longer message.
        EXPECT_EQ(user.seen[0].rfind(c.box, 0), 0u) << user.seen[0];
        // " [Error]" has eight characters, the caption as the scripted user notes it behind the
        // text.
        EXPECT_EQ(user.seen[0].substr(user.seen[0].size() - 8), " [Error]") << user.seen[0];
        EXPECT_EQ(form->endStatus, std::optional<int>(1)) << c.box;
        EXPECT_FALSE(form->ButtonInstall->isEnabled()) << c.box;
    }
}

// As an ordinary user, for whom a read-only folder is read-only.
TEST_F(InstallerForm, AMachineScopeThatCannotBeWrittenEndsTheProgramWithText101)
{
    // Made beforehand, so that there is a folder whose write permission can be taken away.
    fs::create_directories(folder / ".config/qor");
    // The ordinary user can change the mode of files it owns, so the whole test folder is handed
    // over while the process still has the right to do so.
    if (qor_test::runAsRoot())
        qor_test::commandOutput("chown -R nobody '" + folder.root + "'");
    qor_test::asOrdinaryUser([&] {
        // Mode 0500 lets the owner read and enter the folder but create nothing in it.
        ASSERT_EQ(::chmod((folder / ".config/qor").c_str(), 0500), 0);
        // Not shown, because this runs in the forked child.
        std::unique_ptr<TInstallerForm> form = openForm(installer::placesOf64BitMachine, false);
        EXPECT_EQ(user.seen, std::vector<std::string>{"box: You do not have permissions, to install. [Error]"});
        EXPECT_EQ(form->endStatus, std::optional<int>(1));
        // Given back, so that the folder can be written and emptied again after the test.
        ASSERT_EQ(::chmod((folder / ".config/qor").c_str(), 0700), 0);
    });
}

TEST_F(InstallerForm, InstallIsEnabledWhenTheNeededFoldersAreGiven)
{
    // The first row has all four folders, the next four leave out one each, and the last has none.
    // Install must be off as soon as one needed folder is missing.
    struct Case {
        bool destination, engine, data, menu;
        bool enabled;
    } cases[] = {
        {true, true, true, true, true},    {false, true, true, true, false}, {true, false, true, true, false},
        {true, true, false, true, false},  {true, true, true, false, false}, {false, false, false, false, false},
    };
    std::unique_ptr<TInstallerForm> form = openForm();
    for (const Case& c : cases) {
        // The button follows the text at once, without a click or a focus change. The paths do not
        // exist, so a text in the field is enough.
        form->EditDestination->setText(c.destination ? QStringLiteral("/a") : QString());
        form->EditBDE->setText(c.engine ? QStringLiteral("/b") : QString());
        form->EditDataPath->setText(c.data ? QStringLiteral("/c") : QString());
        form->EditStartMenu->setText(c.menu ? QStringLiteral("/d") : QString());
        EXPECT_EQ(form->ButtonInstall->isEnabled(), c.enabled)
            << c.destination << c.engine << c.data << c.menu;
    }

    // Without bde the engine and data fields are off and not needed; so is an empty
    // DATA folder's field.
    writeDescription(8, "$ProgramFiles64", false);
    // The new form is built before the assignment destroys the old one, so two of them exist for a
    // moment.
    form = openForm();
    EXPECT_FALSE(form->EditBDE->isEnabled());
    EXPECT_FALSE(form->EditDataPath->isEnabled());
    EXPECT_EQ(text(form->EditBDE), "");
    EXPECT_EQ(text(form->EditDataPath), "");
    EXPECT_TRUE(form->ButtonInstall->isEnabled());
    // The start menu folder stays needed even when there is no engine and no data.
    form->EditStartMenu->clear();
    EXPECT_FALSE(form->ButtonInstall->isEnabled());

    writeDescription(8);
    // The DATA folder itself remains and is empty now. The engine field must stay on, since the
    // description still has its bde element.
    fs::remove(setupFolder + "/DATA/ledra.db");
    form = openForm();
    EXPECT_TRUE(form->EditBDE->isEnabled());
    EXPECT_FALSE(form->EditDataPath->isEnabled());
    EXPECT_FALSE(form->ButtonSelectDataPath->isEnabled());
    EXPECT_EQ(text(form->EditDataPath), "");
    EXPECT_TRUE(form->ButtonInstall->isEnabled());
}

TEST_F(InstallerForm, AProgramGroupFor64BitsEndsTheProgramOnA32BitMachine)
{
    // The 32-bit table leaves $ProgramFiles64 undefined, so the program group has no folder and
    // the start fails before a user could press Install.
    std::unique_ptr<TInstallerForm> form = openForm(installer::placesOf32BitMachine);
    EXPECT_EQ(user.seen, std::vector<std::string>{"box: Undefined destination path. Did you try to install a 64-Bit "
                                                  "Application on a 32-Bit System? [Error]"});
    ASSERT_EQ(user.forms.size(), 1u);
    // The icon is checked apart, because the noted text does not contain it.
    EXPECT_EQ(user.forms[0].second, frond::BoxIcon::error);
    EXPECT_EQ(form->endStatus, std::optional<int>(1));
    EXPECT_FALSE(form->isVisible());

    // A 32-bit group is fine there.
    user.seen.clear();
    writeDescription(8, "$ProgramFiles32");
    form = openForm(installer::placesOf32BitMachine);
    EXPECT_EQ(user.seen, std::vector<std::string>{});
    EXPECT_EQ(text(form->EditDestination), destination());
}

TEST_F(InstallerForm, TheChooserStartsAtTheNearestExistingFolder)
{
    // Of a/b/c just the first folder exists, so the chooser has to climb two steps from the text
    // of the first case.
    fs::create_directories(folder / "a");
    struct Case {
        std::string text;
        // An empty start means that no existing folder was found. The relative "nothing" gives it
        // just like the empty field.
        std::string start;
    } cases[] = {
        {folder / "a/b/c", folder / "a"},
        {folder / "a", folder / "a"},
        {"nothing", ""},
        {"", ""},
    };
    std::unique_ptr<TInstallerForm> form = openForm();
    chooser.answer = folder / "chosen";
    for (const Case& c : cases) {
        // Cleared for every case, so that the comparison also proves that one click opens one
        // chooser.
        chooser.starts.clear();
        form->EditDataPath->setText(QString::fromStdString(c.text));
        form->ButtonSelectDataPath->click();
        EXPECT_EQ(chooser.starts, std::vector<std::string>{c.start}) << c.text;
        EXPECT_EQ(text(form->EditDataPath), chooser.answer) << c.text;
    }
    // An empty answer stands for a cancelled chooser, and the field must then keep its text.
    chooser.answer.clear();
    form->EditDestination->setText(QStringLiteral("/kept"));
    form->ButtonSelectDestination->click();
    EXPECT_EQ(text(form->EditDestination), "/kept");
}

TEST_F(InstallerForm, TheConfirmationNamesTheApplicationAndNoInstallsNothing)
{
    std::unique_ptr<TInstallerForm> form = openForm();
    // The scripted user has not been told to say Yes, so the question is declined.
    form->ButtonInstall->click();
    EXPECT_EQ(user.seen, std::vector<std::string>{
                             "question: This will install Ledra 2.0 on Your hard disk. Do You want to continue? [Install]"});
    EXPECT_FALSE(fs::exists(destination()));
    // No end status means that the form has not ended the program: after a No the user may press
    // Install again or cancel.
    EXPECT_EQ(form->endStatus, std::nullopt);
    EXPECT_TRUE(form->ButtonInstall->isEnabled());
    EXPECT_TRUE(form->ButtonCancel->isEnabled());
    form->ButtonCancel->click();
    // Cancelling is a normal end with status 0, unlike the status 1 of a failed start.
    EXPECT_EQ(form->endStatus, std::optional<int>(0));
}

TEST_F(InstallerForm, AFirstInstallationMakesBothAliasesAndStartsTheMainProgram)
{
    std::unique_ptr<TInstallerForm> form = installed();
    // The main and the backup alias each have a database file of their own. There was no earlier
    // database, so LEDRA_OLD must not exist.
    EXPECT_EQ(aliasDatabase("LEDRA"), dataFolder() + "/ledra.db");
    EXPECT_EQ(aliasDatabase("LEDRA_BACKUP"), dataFolder() + "/backup/ledra.db");
    EXPECT_EQ(aliasDatabase("LEDRA_OLD"), "absent");
    EXPECT_TRUE(fs::is_regular_file(dataFolder() + "/ledra.db"));
    EXPECT_TRUE(fs::is_regular_file(dataFolder() + "/backup/ledra.db"));
    EXPECT_EQ(machineValue(installer::engineKey, "UseCount"), "1");
    EXPECT_EQ(machineValue(installer::engineKey, "DLLPATH"), folder / ".config/qor");
    EXPECT_EQ(machineValue(installer::engineKey, "CONFIGFILE01"), folder / ".config/qor/aliases.conf");
    EXPECT_EQ(machineValue(installer::engineKey, "RESOURCE"), "0009");
    EXPECT_EQ(machineValue("SOFTWARE\\qor\\Ledra", "path"), destination());
    ASSERT_FALSE(user.seen.empty());
    // The missing blank after "disk." is part of the text as the installer shows it.
    EXPECT_EQ(user.seen.back(),
              "question: Ledra 2.0 is now installed on Your hard disk.Do You want to start it now? [Install]");
    EXPECT_EQ(form->LabelStatus->text().toStdString(), "Finished");
    // In the installation folder, its icon's working folder, without arguments.
    EXPECT_EQ(awaitFile(records + "/started"), destination() + "|" + destination() + "/bin/suite|0");
    EXPECT_FALSE(fs::exists(records + "/upgraded"));
    EXPECT_TRUE(fs::is_regular_file(destination() + "/setup.xml"));
    EXPECT_TRUE(fs::is_regular_file(destination() + "/setup.log"));
    EXPECT_TRUE(fs::is_regular_file(destination() + "/uninstall"));
    // The groups' file elements (2), the engine's listing and twice the data's, their
    // dot entries included as each walk counts them, and the uninstaller.
    EXPECT_EQ(form->ProgressBar->maximum(), 2 + 3 + 2 * 3 + 1);

    const std::string record = qor_test::readBytes(destination() + "/setup.xml");
    EXPECT_EQ(count(record, "destination=\"" + destination() + "/setup.log\" fileMode=\"new\" source=\"PROGRAM\""), 1)
        << record;
    // The database in the data folder and the one in the backup folder are recorded separately,
    // both under DATA.
    EXPECT_EQ(count(record, "fileMode=\"new\" source=\"DATA\""), 2) << record;
    EXPECT_EQ(count(record, "destination=\"" + destination() + "/uninstall\""), 1) << record;
    const std::string log = qor_test::readBytes(destination() + "/setup.log");
    EXPECT_NE(log.find("Installing database"), std::string::npos);
    // The record is written before the log is closed off with its last message.
    EXPECT_LT(log.find("setup.xml written"), log.find("Setup completed."));
}

TEST_F(InstallerForm, AReinstallationKeepsTheDatabaseAndPutsTheEarlierBackupAside)
{
    // The returned form is dropped at once; what the first installation left on disk is what
    // counts here.
    installed();
    // What the user wrote since: the data folder's database must stay as it is.
    makeDatabase(dataFolder() + "/ledra.db", 8);
    // A text that is no database is enough to recognize the file after it has been put aside. The
    // path is given from the test folder and is the same backup file that the first installation
    // wrote.
    put(".local/share/qor/Ledra/backup/ledra.db", "the earlier backup");
    const std::string data = qor_test::readBytes(dataFolder() + "/ledra.db");
    const std::string aliases = qor_test::readBytes(folder / ".config/qor/aliases.conf");
    fs::remove(records + "/started");

    installed();
    EXPECT_EQ(qor_test::readBytes(dataFolder() + "/ledra.db"), data);
    // The old_ folder is made inside the backup folder; further down the data folder itself must
    // have none, as its database did not move.
    const std::vector<std::string> old = oldFolders(dataFolder() + "/backup");
    ASSERT_EQ(old.size(), 1u);
    EXPECT_EQ(qor_test::readBytes(old[0] + "/ledra.db"), "the earlier backup");
    EXPECT_EQ(qor_test::readBytes(dataFolder() + "/backup/ledra.db"), qor_test::readBytes(setupFolder + "/DATA/ledra.db"));
    EXPECT_EQ(oldFolders(dataFolder()), std::vector<std::string>{});
    // Installing the same files again is no further use of the engine, so the count stays at 1.
    EXPECT_EQ(machineValue(installer::engineKey, "UseCount"), "1");
    EXPECT_EQ(qor_test::readBytes(folder / ".config/qor/aliases.conf"), aliases);
    EXPECT_FALSE(fs::exists(records + "/upgraded"));

    // A program group that gained a file counts as a new installation.
    script("setup/PROGRAM/bin/extra", "exit 0\n");
    std::this_thread::sleep_for(std::chrono::milliseconds(1100)); // another old-data folder name
    installed();
    EXPECT_EQ(machineValue(installer::engineKey, "UseCount"), "2");
    // One folder from the second installation and one from the third, each with the backup it
    // found.
    EXPECT_EQ(oldFolders(dataFolder() + "/backup").size(), 2u);
}

TEST_F(InstallerForm, AChangedVersionMovesTheOldDatabaseAsideAndRunsTheUpgrade)
{
    installed();
    // Written anew with version 8, so that the version read from the database differs from the 9
    // of the description below.
    makeDatabase(dataFolder() + "/ledra.db", 8);
    const std::string old = qor_test::readBytes(dataFolder() + "/ledra.db");
    put(".local/share/qor/Ledra/notes.txt", "notes");
    writeDescription(9);
    // Forgets the first installation, whose closing question would make the check at the end fail.
    user.seen.clear();
    installed();

    const std::vector<std::string> moved = oldFolders(dataFolder());
    ASSERT_EQ(moved.size(), 1u);
    // The old alias must follow the file to its new folder, because the upgrade program needs both
    // databases.
    EXPECT_EQ(aliasDatabase("LEDRA_OLD"), moved[0] + "/ledra.db");
    EXPECT_EQ(qor_test::readBytes(moved[0] + "/ledra.db"), old);
    // Other files of the data folder move together with the database.
    EXPECT_EQ(qor_test::readBytes(moved[0] + "/notes.txt"), "notes");
    EXPECT_EQ(aliasDatabase("LEDRA"), dataFolder() + "/ledra.db");
    // The file comes from the setup folder as it is. The installer leaves changing its content to
    // the upgrade program.
    EXPECT_EQ(qor_test::readBytes(dataFolder() + "/ledra.db"), qor_test::readBytes(setupFolder + "/DATA/ledra.db"));
    // Waited for: its record is there as soon as the installation returns.
    EXPECT_EQ(qor_test::readBytes(records + "/upgraded"), destination() + "|UPGRADE");
    // After an upgrade the user is not asked to start the main program.
    for (const std::string& line : user.seen)
        EXPECT_EQ(line.find("is now installed"), std::string::npos) << line;
    const std::string log = qor_test::readBytes(destination() + "/setup.log");
    EXPECT_NE(log.find("oldDbVersion=8"), std::string::npos);
    EXPECT_NE(log.find("m_dbVersion=9"), std::string::npos);
    EXPECT_LT(log.find("Updated DB"), log.find("Setup completed."));
}

TEST_F(InstallerForm, AChangedVersionInAnotherDataFolderMovesTheMainAliasThere)
{
    installed();
    const std::string old = qor_test::readBytes(dataFolder() + "/ledra.db");
    writeDescription(9);
    user.answerYes = true;
    std::unique_ptr<TInstallerForm> form = openForm();
    // The form proposes the folder of the existing alias, so the other folder is entered after
    // opening.
    form->EditDataPath->setText(QString::fromStdString(folder / "newdata"));
    form->ButtonInstall->click();
    EXPECT_EQ(form->endStatus, std::optional<int>(0)) << seen();
    EXPECT_EQ(aliasDatabase("LEDRA"), folder / "newdata/ledra.db");
    // The new database goes elsewhere, so nothing stands in its way. The old one stays in its
    // place, and LEDRA_OLD takes over the path that the main alias had.
    EXPECT_EQ(aliasDatabase("LEDRA_OLD"), dataFolder() + "/ledra.db");
    EXPECT_EQ(qor_test::readBytes(dataFolder() + "/ledra.db"), old);
    EXPECT_TRUE(fs::is_regular_file(folder / "newdata/ledra.db"));
    EXPECT_EQ(oldFolders(dataFolder()), std::vector<std::string>{});
    EXPECT_EQ(qor_test::readBytes(records + "/upgraded"), destination() + "|UPGRADE");
}

TEST_F(InstallerForm, ADatabaseWithoutConfigCountsAsVersionMinusOne)
{
    installed();
    // Replaces the database by one with a different table, so that there is no config table to
    // read the version from.
    makeDatabase(dataFolder() + "/ledra.db", std::nullopt, false);
    installed();
    // The description still asks for version 8. The -1 differs from it, so the database is moved
    // aside and upgraded just like one of another version.
    EXPECT_EQ(oldFolders(dataFolder()).size(), 1u);
    EXPECT_NE(qor_test::readBytes(destination() + "/setup.log").find("oldDbVersion=-1"), std::string::npos);
    EXPECT_EQ(qor_test::readBytes(records + "/upgraded"), destination() + "|UPGRADE");
}

TEST_F(InstallerForm, ADatabaseHeldOpenStopsTheInstallationBeforeAnythingMoves)
{
    installed();
    writeDescription(9);
    const std::string old = qor_test::readBytes(dataFolder() + "/ledra.db");
    qor::vcl::DBconnector connector;
    connector.aliasName = "LEDRA";
    // The open connection lasts over the click below; this is what the installer has to notice
    // before it moves a file.
    QSqlDatabase held = connector.connect(true);
    user.seen.clear();
    user.answerYes = true;
    std::unique_ptr<TInstallerForm> form = openForm();
    form->ButtonInstall->click();
    // Closed before the assertions, since one that fails leaves the test at once.
    qor::vcl::closeConnection(held);
    EXPECT_EQ(form->endStatus, std::nullopt);
    // The confirmation first, then the box that names the lock.
    ASSERT_EQ(user.seen.size(), 2u) << seen();
    EXPECT_NE(user.seen[1].find("locked"), std::string::npos) << user.seen[1];
    EXPECT_EQ(qor_test::readBytes(dataFolder() + "/ledra.db"), old);
    EXPECT_EQ(oldFolders(dataFolder()), std::vector<std::string>{});
    EXPECT_EQ(aliasDatabase("LEDRA_OLD"), "absent");
    EXPECT_FALSE(fs::exists(records + "/upgraded"));
    EXPECT_TRUE(form->ButtonInstall->isEnabled());
}

// The second move fails: the first file goes back, and text 112 names the second.
int failingMoves = 0;
int secondMoveFails(const char* from, const char* to)
{
    if (++failingMoves == 2) {
        // The caller reads the reason from errno, as after a real call that failed.
        errno = EIO;
        return -1;
    }
    // Goes to the system's table and not to the replaced one, which would lead back here. The
    // third call, which puts the first file back, succeeds in this way.
    return qor::os::systemCalls.renameNoReplace(from, to);
}

TEST_F(InstallerForm, AMoveThatFailsPutsTheMovedFilesBackAndStops)
{
    installed();
    writeDescription(9);
    put(".local/share/qor/Ledra/notes.txt", "notes");
    const std::string old = qor_test::readBytes(dataFolder() + "/ledra.db");
    user.seen.clear();
    user.answerYes = true;
    std::unique_ptr<TInstallerForm> form = openForm();
    // The count outlives a test, so it starts from zero again when the test is repeated in one
    // process.
    failingMoves = 0;
    // Replaced after the form is open, so that the moves counted are those of the installation.
    qor::os::calls.renameNoReplace = &secondMoveFails;
    form->ButtonInstall->click();
    // Restored before the first assertion; a failure below would otherwise leave the hook in place
    // for later tests.
    qor::os::calls = qor::os::systemCalls;
    EXPECT_EQ(form->endStatus, std::nullopt);
    ASSERT_EQ(user.seen.size(), 2u) << seen();
    // The folder made for the old data stays behind, but it must hold no file after the moves were
    // undone.
    const std::vector<std::string> made = oldFolders(dataFolder());
    ASSERT_EQ(made.size(), 1u);
    // The entries in the listing's order: ledra.db, then notes.txt.
    EXPECT_EQ(user.seen[1].rfind("box: Error creating " + made[0] + "/notes.txt [", 0), 0u) << user.seen[1];
    EXPECT_EQ(qor_test::readBytes(dataFolder() + "/ledra.db"), old);
    EXPECT_EQ(qor_test::readBytes(dataFolder() + "/notes.txt"), "notes");
    EXPECT_EQ(qor_test::filesBelow(made[0]), std::vector<std::string>{});
    EXPECT_EQ(aliasDatabase("LEDRA_OLD"), "absent");
}

TEST_F(InstallerForm, TheIconsBecomeMenuEntriesAndTheirFolderIsShown)
{
    installed();
    const std::string applications = folder / ".local/share/applications";
    auto suite = installer_test::desktopEntryKeys(applications + "/qor-Suite.desktop");
    // Exec is undone in two steps, first the escapes of the entry file and then the quoting of the
    // arguments. One argument must remain, the program without parameters.
    EXPECT_EQ(installer_test::execArguments(installer_test::unescapedValue(suite["Exec"])),
              std::vector<std::string>{destination() + "/bin/suite"});
    // The working folder is the base folder of the icon's group with its slash, the same folder
    // that iconTarget gives.
    EXPECT_EQ(installer_test::unescapedValue(suite["Path"]), destination() + "/");
    // The description has two icons; the entry for the uninstaller is added by the installer.
    for (const char* entry : {"qor-Upgrade.desktop", "qor-Uninstall.desktop"})
        EXPECT_TRUE(fs::is_regular_file(applications + "/" + entry)) << entry;
    const std::string menu = qor_test::readBytes(folder / ".config/menus/applications-merged/user-qor-Ledra.menu");
    EXPECT_NE(menu.find("<Filename>qor-Suite.desktop</Filename>"), std::string::npos) << menu;
    EXPECT_EQ(opened, std::vector<std::string>{destination() + "/menu"});
    const std::string record = qor_test::readBytes(destination() + "/setup.xml");
    for (const std::string& file : {applications + "/qor-Suite.desktop", applications + "/qor-Upgrade.desktop",
                                    applications + "/qor-Uninstall.desktop"})
        EXPECT_EQ(count(record, "destination=\"" + file + "\" source=\"STARTMENU\""), 1) << file << record;
    // The shortcuts are recorded in the order of the icons.
    EXPECT_LT(record.find("qor-Suite.desktop"), record.find("qor-Upgrade.desktop"));
}

TEST_F(InstallerForm, AMenuToolThatFailsStopsTheInstallationWithText112)
{
    // Found first through PATH, it takes the place of the system's tool and reports a failure.
    script("tools/xdg-desktop-menu", "exit 1\n");
    user.answerYes = true;
    std::unique_ptr<TInstallerForm> form = openForm();
    form->ButtonInstall->click();
    EXPECT_EQ(form->endStatus, std::nullopt);
    ASSERT_FALSE(user.seen.empty());
    // The text goes on with a reason in brackets, so it is compared up to the bracket alone.
    EXPECT_EQ(user.seen.back().rfind("box: Error creating " + std::string(folder / ".config/menus/applications-merged/"
                                                                          "user-qor-Ledra.menu") + " [",
                                     0),
              0u)
        << seen();
    // The menu comes before the record, the display of the folder and the start of the program, so
    // none of these three may have happened.
    EXPECT_FALSE(fs::exists(destination() + "/setup.xml"));
    EXPECT_TRUE(opened.empty());
    EXPECT_FALSE(fs::exists(records + "/started"));
}

TEST_F(InstallerForm, WhatTheNewVersionNoLongerHoldsIsDeletedAfterTheCopies)
{
    installed();
    ASSERT_TRUE(fs::is_regular_file(destination() + "/doc/readme.txt"));
    // The file is in the record of the first installation and no longer in the setup folder. That
    // difference is what makes it obsolete.
    fs::remove(setupFolder + "/PROGRAM/doc/readme.txt");
    installed();
    EXPECT_FALSE(fs::exists(destination() + "/doc/readme.txt"));
    EXPECT_TRUE(fs::is_regular_file(destination() + "/bin/suite"));
    const std::string log = qor_test::readBytes(destination() + "/setup.log");
    const std::size_t deleting = log.find("Deleting " + destination() + "/doc/readme.txt");
    // Stops here if the line is missing, because the order checks below need a real position.
    ASSERT_NE(deleting, std::string::npos) << log;
    // An obsolete file goes after the new ones are in place and before the new record is written,
    // and the record then no longer names it.
    EXPECT_LT(log.find("Database installed"), deleting);
    EXPECT_LT(deleting, log.find("Writing setup.xml"));
    EXPECT_EQ(qor_test::readBytes(destination() + "/setup.xml").find("readme.txt"), std::string::npos);
}

// A group other than PROGRAM whose folder is undefined stops Install, not the start.
TEST_F(InstallerForm, AnUndefinedGroupStopsInstallBeforeAnythingIsDone)
{
    // PROGRAM has a folder, so the form opens. TOOLS has neither a path variable nor a folder that
    // is otherwise defined, and this shows when Install is pressed.
    put("setup/setup.xml",
        "<setup><application title=\"Ledra\" author=\"qor\" version=\"2.0\"/>"
        "<source><group name=\"PROGRAM\" destination=\"$ProgramFiles64\"/>"
        "<group name=\"TOOLS\" destination=\"C:\\Tools\"/></source></setup>");
    user.answerYes = true;
    std::unique_ptr<TInstallerForm> form = openForm();
    EXPECT_EQ(user.seen, std::vector<std::string>{});
    form->ButtonInstall->click();
    // One box in all: the check comes even before the question whether to install.
    ASSERT_EQ(user.seen.size(), 1u) << seen();
    EXPECT_EQ(user.seen[0].rfind("box: Undefined destination path.", 0), 0u) << user.seen[0];
    EXPECT_FALSE(fs::exists(destination()));
    EXPECT_EQ(form->endStatus, std::nullopt);
}

TEST_F(InstallerForm, AnAliasFileThatCannotBeReadGivesTheDataFolderAlone)
{
    // The section line lacks its closing bracket, so the file cannot be read as a list of aliases.
    put(".config/qor/aliases.conf", "[LEDRA\n");
    std::unique_ptr<TInstallerForm> form = installed();
    ASSERT_GE(user.seen.size(), 3u) << seen();
    // Comes right after the confirmation. It does not stop the installation, which still ends with
    // status 0, as installed() has checked.
    EXPECT_EQ(user.seen[1], "box: Failed to init BDE [Error]");
    EXPECT_TRUE(fs::is_regular_file(dataFolder() + "/ledra.db"));
    EXPECT_FALSE(fs::exists(dataFolder() + "/backup"));
    // The unreadable file is left as the user had it and is not replaced by a new one.
    EXPECT_EQ(qor_test::readBytes(folder / ".config/qor/aliases.conf"), "[LEDRA\n");
}

// A server database has no folder: nothing is moved, upgraded or backed up.
TEST_F(InstallerForm, APostgresMainAliasIsNeitherMovedNorUpgraded)
{
    put(".config/qor/aliases.conf", "[LEDRA]\ndriver=QPSQL\ndatabase=ledra\nhost=127.0.0.1\n");
    // The raised version would lead to an upgrade for a database in a file, so this shows that the
    // driver decides.
    writeDescription(9);
    std::unique_ptr<TInstallerForm> form = installed();
    EXPECT_EQ(aliasDatabase("LEDRA"), "ledra");
    EXPECT_EQ(aliasDatabase("LEDRA_BACKUP"), "absent");
    EXPECT_EQ(aliasDatabase("LEDRA_OLD"), "absent");
    // The delivered file is still copied to the data folder, although the main alias goes on
    // naming the server's database.
    EXPECT_TRUE(fs::is_regular_file(dataFolder() + "/ledra.db"));
    EXPECT_FALSE(fs::exists(dataFolder() + "/backup"));
    EXPECT_FALSE(fs::exists(records + "/upgraded"));
    ASSERT_FALSE(user.seen.empty());
    // Without an upgrade the installation ends with the usual question about starting the program.
    EXPECT_NE(user.seen.back().find("is now installed"), std::string::npos) << seen();
}

TEST_F(InstallerForm, MissingPackagesStopInstallBeforeAnythingIsCopied)
{
    // One of the two listed packages is missing, so the box must name this one and leave out the
    // other.
    standInPackages("libqt6sql6-psql");
    user.answerYes = true;
    std::unique_ptr<TInstallerForm> form = openForm();
    form->ButtonInstall->click();
    ASSERT_EQ(user.seen.size(), 2u) << seen();
    EXPECT_NE(user.seen[1].find("libqt6sql6-psql"), std::string::npos) << user.seen[1];
    // The command is followed directly by the caption, so no second package can stand behind the
    // first.
    EXPECT_NE(user.seen[1].find("sudo apt-get install libqt6sql6-psql [Error]"), std::string::npos) << user.seen[1];
    EXPECT_EQ(user.seen[1].find("libqt6sql6-sqlite"), std::string::npos) << user.seen[1];
    EXPECT_FALSE(fs::exists(destination()));
    EXPECT_FALSE(fs::exists(dataFolder()));
    // With the alias file absent as well, the check has run ahead of the work on files, data and
    // aliases.
    EXPECT_FALSE(fs::exists(folder / ".config/qor/aliases.conf"));
    EXPECT_EQ(form->endStatus, std::nullopt);

    standInPackages("");
    // The same form is used again: after a stop the user can install the packages and press
    // Install without restarting.
    form->ButtonInstall->click();
    EXPECT_EQ(form->endStatus, std::optional<int>(0)) << seen();
    EXPECT_TRUE(fs::is_regular_file(destination() + "/setup.xml"));
}

TEST_F(InstallerForm, TheButtonsAreDisabledWhileTheInstallationRuns)
{
    std::vector<std::pair<bool, bool>> states;
    std::unique_ptr<TInstallerForm> form = openForm();
    {
        // Takes the place of the scripted user inside this block. A box is open while the click is
        // still being handled, so the handler sees the buttons in the middle of the installation.
        const frond::MessageBoxHandlerInstaller boxes{[&](const frond::MessageBoxRequest&) {
            states.push_back({form->ButtonInstall->isEnabled(), form->ButtonCancel->isEnabled()});
            // No ends the installation at its first question, which is why one pair of states is
            // expected.
            return frond::mrNo;
        }};
        form->ButtonInstall->click();
    }
    // The extra parentheses keep the commas of the braces from splitting the macro's argument.
    EXPECT_EQ(states, (std::vector<std::pair<bool, bool>>{{false, false}}));
    EXPECT_TRUE(form->ButtonInstall->isEnabled());
    EXPECT_TRUE(form->ButtonCancel->isEnabled());
}

// As an ordinary user, for whom an unreadable file is unreadable: the failure names
// it, and Install pressed again records every file once.
TEST_F(InstallerForm, AnUnreadableSourceStopsAndInstallAgainRecordsEachFileOnce)
{
    const std::string unreadable = setupFolder + "/PROGRAM/doc/readme.txt";
    // Done by root before the switch, so that the ordinary user owns the file and may change its
    // mode.
    if (qor_test::runAsRoot())
        qor_test::commandOutput("chown -R nobody '" + folder.root + "'");
    qor_test::asOrdinaryUser([&] {
        // Without any permission bits even the owner cannot open the file, and its copy fails.
        ASSERT_EQ(::chmod(unreadable.c_str(), 0), 0);
        user.answerYes = true;
        std::unique_ptr<TInstallerForm> form = openForm(installer::placesOf64BitMachine, false);
        form->ButtonInstall->click();
        EXPECT_EQ(form->endStatus, std::nullopt);
        ASSERT_EQ(user.seen.size(), 2u) << seen();
        // The message names the source that could not be read and not the copy that was to be
        // made.
        EXPECT_EQ(user.seen[1].rfind("box: Error creating " + unreadable + " [", 0), 0u) << user.seen[1];

        ASSERT_EQ(::chmod(unreadable.c_str(), 0644), 0);
        // The same form again, after a run that had already copied and noted some files.
        form->ButtonInstall->click();
        EXPECT_EQ(form->endStatus, std::optional<int>(0)) << seen();
        const std::string record = qor_test::readBytes(destination() + "/setup.xml");
        // A count of 2 would mean that the items of the stopped run were carried over into the
        // second one.
        for (const char* file : {"/bin/suite", "/bin/upgrade", "/doc/readme.txt", "/setup.log", "/uninstall"})
            EXPECT_EQ(count(record, "destination=\"" + destination() + file + "\""), 1) << file << "\n" << record;
    });
}

} // namespace
