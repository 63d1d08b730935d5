// Setup as a user starts it: from the setup folder the build lays out, on a virtual X
// display of its own with a window manager, HOME and the XDG folders in a temporary
// folder. The window shows the four proposals, a folder typed into Destination and
// Install pressed install the programs there, the alias file, the database and the
// menu entries; the installed client started through its menu entry's Exec= line
// shows its main window; a second run ends with 0 on Cancel; Uninstall from the
// installation folder takes the programs and the entries off and leaves the database.
// Screenshots of the window before Install, of the final box, of the started client
// and of the uninstaller's memo go to LEDRA_SCREENSHOTS for a person to look at.

#include <gtest/gtest.h>

#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QStringList>
#include <QThread>

#include <csignal>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "qor/vcl/alias.h"
#include "qor/vcl/db_connector.h"
#include "qor/vcl/registry.h"
#include "tests/Source/Installer/desktop_entry_support.h"
#include "tests/Source/Installer/installer_support.h"
#include "tests/support/ledra_schema.h"
#include "tests/support/test_databases.h"
#include "tests/support/virtual_display.h"

namespace {

using installer_test::InstallerHome;
using qor::STRING;
namespace fs = std::filesystem;

class SetupProgram : public InstallerHome {
protected:
    QString run(const QStringList& arguments, const QString& tool = QStringLiteral("xdotool")) const
    {
        QProcess process;
        process.setProcessEnvironment(environment());
        process.start(tool, arguments);
        if (!process.waitForFinished(20000)) {
            process.kill();
            process.waitForFinished();
        }
        return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
    }
    // Keys in turn, separated by blanks.
    QString key(const QString& keys) const
    {
        return run(QStringList{QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("60")} +
                   keys.split(QLatin1Char(' '), Qt::SkipEmptyParts));
    }

    QProcessEnvironment environment() const
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        for (const char* name : {"WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
            environment.remove(QString::fromLatin1(name));
        environment.insert(QStringLiteral("DISPLAY"), display.name);
        // The folder of the menu entries is shown through xdg-open: a recording one.
        environment.insert(QStringLiteral("PATH"),
                           QString::fromStdString(tools + ":") + environment.value(QStringLiteral("PATH")));
        return environment;
    }

    void standInOpener() const
    {
        fs::create_directories(tools);
        qor_test::writeBytes(tools + "/xdg-open", "#!/bin/sh\nprintf '%s\\n' \"$1\" >> \"" + tools + "/opened\"\n");
        ::chmod((tools + "/xdg-open").c_str(), 0755);
    }

    std::string tools = folder / "tools";

    // The visible window of the name other than the one given; empty after the seconds.
    QString awaitWindow(const char* name, const QString& other = QString(), int seconds = 30) const
    {
        for (int i = 0; i < seconds * 10; ++i) {
            const QStringList found =
                run({QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"),
                     QString::fromLatin1(name)})
                    .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
            for (const QString& window : found)
                if (window != other)
                    return window;
            QThread::msleep(100);
        }
        return QString();
    }

    // The focused field's text, through the clipboard.
    std::string focusedText() const
    {
        key(QStringLiteral("ctrl+a"));
        key(QStringLiteral("ctrl+c"));
        return qor_test::clipboardText(display.name).value_or("(nothing)");
    }

    void screenshot(const char* name) const
    {
        const std::string folder = LEDRA_SCREENSHOTS;
        fs::create_directories(folder);
        const std::string file = folder + "/" + name;
        fs::remove(file);
        QThread::msleep(500); // the window's last paint
        run({QStringLiteral("-window"), QStringLiteral("root"), QString::fromStdString(file)}, QStringLiteral("import"));
        EXPECT_GT(fs::exists(file) ? fs::file_size(file) : 0, 1000u) << file;
    }

    void startSetup(QProcess& program) const
    {
        QProcessEnvironment withLeaks = environment();
        qor_test::suppressDisplayLeaks(withLeaks, LEDRA_LEAK_SUPPRESSIONS);
        program.setProcessEnvironment(withLeaks);
        program.start(QStringLiteral(LEDRA_SETUP_FOLDER "/Setup"), {});
        ASSERT_TRUE(program.waitForStarted(10000));
    }

    qor_test::VirtualDisplay display{qor_test::WindowManager::openbox};
};

TEST_F(SetupProgram, ATypedFolderAndInstallInstallThereAndCancelEndsASecondRun)
{
    for (const char* tool : {"Xvfb", "xdotool", "openbox", "import"})
        if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
            GTEST_SKIP() << tool << " is needed (tools/test.sh installs it)";
    ASSERT_FALSE(display.name.isEmpty()) << "no virtual display could be started";
    ASSERT_TRUE(display.managed) << "openbox did not start";

    standInOpener();
    QProcess program;
    startSetup(program);
    const QString window = awaitWindow("^Application Installer$");
    ASSERT_FALSE(window.isEmpty()) << program.readAllStandardError().toStdString();
    run({QStringLiteral("windowactivate"), QStringLiteral("--sync"), window});
    QThread::msleep(300);

    // The focus starts in Destination; each field is two steps on.
    EXPECT_EQ(focusedText(), folder / ".local/opt/qor/Ledra");
    key(QStringLiteral("Tab Tab"));
    EXPECT_EQ(focusedText(), folder / ".config/qor");
    key(QStringLiteral("Tab Tab"));
    EXPECT_EQ(focusedText(), folder / ".local/share/qor/Ledra");
    key(QStringLiteral("Tab Tab"));
    EXPECT_EQ(focusedText(), folder / ".local/share/applications/Ledra");
    key(QStringLiteral("shift+Tab shift+Tab shift+Tab shift+Tab shift+Tab shift+Tab"));

    const std::string typed = folder / "Programs/Ledra Suite";
    key(QStringLiteral("ctrl+a BackSpace"));
    run({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("20"), QString::fromStdString(typed)});
    EXPECT_EQ(focusedText(), typed);
    screenshot("setup-window.png");

    // Install: eight steps on from Destination; then Yes to the confirmation.
    key(QStringLiteral("Tab Tab Tab Tab Tab Tab Tab Tab space"));
    const QString confirmation = awaitWindow("^Install$");
    ASSERT_FALSE(confirmation.isEmpty()) << program.readAllStandardError().toStdString();
    run({QStringLiteral("windowactivate"), QStringLiteral("--sync"), confirmation});
    key(QStringLiteral("Return"));

    const QString finalBox = awaitWindow("^Install$", confirmation);
    ASSERT_FALSE(finalBox.isEmpty()) << program.readAllStandardError().toStdString();
    screenshot("setup-final-box.png");
    // No: the installed program is not started.
    run({QStringLiteral("windowactivate"), QStringLiteral("--sync"), finalBox});
    key(QStringLiteral("Escape"));
    ASSERT_TRUE(program.waitForFinished(30000)) << "Setup did not end";
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 0) << program.readAllStandardError().toStdString();

    struct stat info{};
    ASSERT_EQ(::stat((typed + "/bin/Ledra").c_str(), &info), 0);
    EXPECT_NE(info.st_mode & 0100, 0u);
    for (const char* file : {"/bin/ledraDb", "/bin/LEDRA.XML", "/bin/LEDRA_SECURITY.SQL", "/setup.xml", "/setup.log"})
        EXPECT_TRUE(fs::is_regular_file(typed + file)) << file;
    const std::string data = folder / ".local/share/qor/Ledra";
    EXPECT_EQ(std::string(qor::vcl::findAlias("LEDRA").database.getText()), data + "/ledra.db");
    EXPECT_EQ(std::string(qor::vcl::findAlias("LEDRA_BACKUP").database.getText()), data + "/backup/ledra.db");
    EXPECT_TRUE(fs::is_regular_file(data + "/ledra.db"));
    EXPECT_EQ(qor_test::readBytes(tools + "/opened"), typed + "/menu\n");
    const std::string applications = folder / ".local/share/applications";
    const std::string menu =
        qor_test::readBytes(folder / ".config/menus/applications-merged/user-qor-Ledra.menu");
    for (const char* entry : {"qor-Ledra.desktop", "qor-Uninstall.desktop"}) {
        EXPECT_TRUE(fs::is_regular_file(applications + "/" + entry)) << entry;
        EXPECT_NE(menu.find(std::string("<Filename>") + entry + "</Filename>"), std::string::npos) << menu;
        EXPECT_EQ(run({QString::fromStdString(applications + "/" + entry)}, QStringLiteral("desktop-file-validate")),
                  QString())
            << entry;
    }
    ASSERT_TRUE(fs::is_regular_file(typed + "/Uninstall"));

    // The alias file's LEDRA is the delivered database, as LEDRA.XML describes it.
    {
        qor::vcl::DBconnector connector;
        connector.aliasName = "LEDRA";
        qor_test::Connection opened(connector.connect(false));
        EXPECT_EQ(qor_test::ledraSchemaDifferences(opened.db), "");
    }

    // The client as the desktop starts it: the entry's Exec= line unquoted into the
    // program and its arguments, run without a shell in the entry's Path=.
    std::map<std::string, std::string> entry = installer_test::desktopEntryKeys(applications + "/qor-Ledra.desktop");
    const std::optional<std::vector<std::string>> exec =
        installer_test::execArguments(installer_test::unescapedValue(entry["Exec"]));
    ASSERT_TRUE(exec && !exec->empty()) << entry["Exec"];
    EXPECT_EQ(exec->front(), typed + "/bin/Ledra");
    QStringList arguments;
    for (std::size_t i = 1; i < exec->size(); ++i)
        arguments << QString::fromStdString((*exec)[i]);
    const std::string runtime = folder / "runtime";
    fs::create_directories(runtime);
    ::chmod(runtime.c_str(), 0700);
    QProcessEnvironment clientEnvironment = environment();
    clientEnvironment.insert(QStringLiteral("XDG_RUNTIME_DIR"), QString::fromStdString(runtime));
    clientEnvironment.remove(QStringLiteral("LEDRA_TEST_PGPORT"));
    qor_test::suppressDisplayLeaks(clientEnvironment, LEDRA_LEAK_SUPPRESSIONS);
    QProcess client;
    client.setProcessEnvironment(clientEnvironment);
    client.setWorkingDirectory(QString::fromStdString(installer_test::unescapedValue(entry["Path"])));
    client.start(QString::fromStdString(exec->front()), arguments);
    ASSERT_TRUE(client.waitForStarted(10000));
    const QString clientWindow = awaitWindow("^Ledra Manager \\\\Company Folder$", QString(), 120);
    EXPECT_FALSE(clientWindow.isEmpty()) << client.readAllStandardError().toStdString();
    if (!clientWindow.isEmpty())
        screenshot("installed-client.png");
    ::kill(static_cast<pid_t>(client.processId()), SIGTERM);
    ASSERT_TRUE(client.waitForFinished(30000)) << "the client did not end";
    EXPECT_EQ(client.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(client.exitCode(), 0) << client.readAllStandardError().toStdString();

    // A second run proposes the installed folder; Cancel (nine steps on) ends it.
    QProcess second;
    startSetup(second);
    const QString again = awaitWindow("^Application Installer$");
    ASSERT_FALSE(again.isEmpty()) << second.readAllStandardError().toStdString();
    run({QStringLiteral("windowactivate"), QStringLiteral("--sync"), again});
    QThread::msleep(300);
    EXPECT_EQ(focusedText(), typed);
    key(QStringLiteral("Tab Tab Tab Tab Tab Tab Tab Tab Tab space"));
    ASSERT_TRUE(second.waitForFinished(30000)) << "Setup did not end on Cancel";
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0) << second.readAllStandardError().toStdString();

    // Uninstall from the installation folder: Remove has the focus, Yes, the final box,
    // then the window's close box.
    QProcess uninstall;
    QProcessEnvironment withLeaks = environment();
    qor_test::suppressDisplayLeaks(withLeaks, LEDRA_LEAK_SUPPRESSIONS);
    uninstall.setProcessEnvironment(withLeaks);
    uninstall.start(QString::fromStdString(typed + "/Uninstall"), {});
    ASSERT_TRUE(uninstall.waitForStarted(10000));
    const QString remover = awaitWindow("^Application Deinstaller$");
    ASSERT_FALSE(remover.isEmpty()) << uninstall.readAllStandardError().toStdString();
    run({QStringLiteral("windowactivate"), QStringLiteral("--sync"), remover});
    QThread::msleep(300);
    key(QStringLiteral("space"));
    const QString question = awaitWindow("^Uninstall$");
    ASSERT_FALSE(question.isEmpty()) << uninstall.readAllStandardError().toStdString();
    run({QStringLiteral("windowactivate"), QStringLiteral("--sync"), question});
    key(QStringLiteral("Return"));
    const QString removed = awaitWindow("^Uninstall$", question);
    ASSERT_FALSE(removed.isEmpty()) << uninstall.readAllStandardError().toStdString();
    run({QStringLiteral("windowactivate"), QStringLiteral("--sync"), removed});
    key(QStringLiteral("Return"));
    QThread::msleep(300);
    screenshot("uninstall-memo.png");
    run({QStringLiteral("windowactivate"), QStringLiteral("--sync"), remover});
    key(QStringLiteral("alt+F4"));
    ASSERT_TRUE(uninstall.waitForFinished(30000)) << "Uninstall did not end";
    EXPECT_EQ(uninstall.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(uninstall.exitCode(), 0) << uninstall.readAllStandardError().toStdString();

    for (const char* gone : {"/bin", "/Uninstall", "/menu", "/setup.log"})
        EXPECT_FALSE(fs::exists(typed + gone)) << gone;
    EXPECT_TRUE(fs::is_regular_file(typed + "/setup.xml")) << "never recorded";
    for (const char* gone : {".local/share/applications/qor-Ledra.desktop", ".local/share/applications/qor-Uninstall.desktop",
                             ".config/menus/applications-merged/user-qor-Ledra.menu",
                             ".local/share/desktop-directories/qor-Ledra.directory"})
        EXPECT_FALSE(fs::exists(folder / gone)) << gone;
    EXPECT_TRUE(fs::is_regular_file(data + "/ledra.db"));
    EXPECT_TRUE(fs::is_regular_file(folder / ".config/qor/aliases.conf"));
    qor::vcl::Registry machine(qor::vcl::RegistryScope::machine);
    ASSERT_TRUE(machine.openKey(STRING("SOFTWARE\\qor\\Ledra"), false));
    EXPECT_EQ(machine.readString(STRING("path")), std::optional<STRING>(STRING(typed.c_str())));
}

} // namespace
