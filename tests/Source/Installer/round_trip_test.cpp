// Setup and Uninstall as an ordinary user runs them, offscreen: the windows of both
// programs over the setup folder the build lays out, in a child that dropped to an
// ordinary user whose HOME (with the XDG folders) is a temporary folder he owns. The
// installation puts the programs, the database, the alias file and the menu entries
// into his folders; the removal takes off what the installation put on and leaves
// what the uninstaller keeps.

#include <gtest/gtest.h>

#include <QPlainTextEdit>
#include <QPushButton>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "Source/Installer/setup/installer_form.h"
#include "Source/Installer/uninstall/uninstall_main_form.h"
#include "Source/Ledra/repository/session/config_data_module.h"
#include "frond/open_file.h"
#include "qor/vcl/alias.h"
#include "qor/vcl/registry.h"
#include "tests/Source/Installer/installer_support.h"
#include "tests/support/scripted_user.h"

namespace {

using installer_test::InstallerHome;
using qor::STRING;
namespace fs = std::filesystem;

class InstallRoundTrip : public InstallerHome {
protected:
    ~InstallRoundTrip() override { fs::current_path(keptFolder); }

    // Every file and folder below HOME, relative to it, folders with a trailing '/'.
    std::vector<std::string> everything() const
    {
        std::vector<std::string> found;
        for (const auto& entry : fs::recursive_directory_iterator(folder.root))
            found.push_back(fs::relative(entry.path(), folder.root).string() + (entry.is_directory() ? "/" : ""));
        std::sort(found.begin(), found.end());
        return found;
    }

    std::string seen() const
    {
        std::string all;
        for (const std::string& line : user.seen)
            all += line + "\n";
        return all;
    }

    static bool ownedByMe(const std::string& path)
    {
        struct stat info{};
        return ::lstat(path.c_str(), &info) == 0 && info.st_uid == ::geteuid();
    }

    fs::path keptFolder = fs::current_path();
    qor_test::ScriptedUser user;
    std::vector<std::string> opened;
};

TEST_F(InstallRoundTrip, AnOrdinaryUserInstallsAndRemovesTheSuiteInHisOwnHome)
{
    if (qor_test::runAsRoot())
        qor_test::commandOutput("chown -R nobody '" + folder.root + "'");
    qor_test::asOrdinaryUser([&] {
        ASSERT_NE(::geteuid(), 0u);
        ASSERT_TRUE(ownedByMe(folder.root));
        const OpenFileInstaller openFile{[this](const STRING& path) { opened.push_back(path.getText()); }};
        const std::string installation = folder / ".local/opt/qor/Ledra";
        const std::string data = folder / ".local/share/qor/Ledra";

        // Install, Yes; the final box's offer to start the program, No.
        user.answers = {true, false};
        {
            TConfigDataModule config;
            TInstallerForm form(config, QStringLiteral(LEDRA_SETUP_FOLDER), installer::placesOf64BitMachine);
            // Not shown, so that nothing paints (the raster engine's painting threads
            // are not in a forked child).
            form.FormShow();
            ASSERT_EQ(form.endStatus, std::nullopt) << seen();
            ASSERT_TRUE(form.ButtonInstall->isEnabled()) << seen();
            form.ButtonInstall->click();
            ASSERT_EQ(form.endStatus, std::optional<int>(0)) << seen();
        }
        ASSERT_EQ(user.seen.size(), 2u) << seen();
        EXPECT_EQ(user.seen[1].rfind("question: Ledra ", 0), 0u) << seen();
        EXPECT_EQ(opened, std::vector<std::string>{installation + "/menu"});

        struct stat program{};
        ASSERT_EQ(::stat((installation + "/bin/Ledra").c_str(), &program), 0);
        EXPECT_NE(program.st_mode & 0100, 0u);
        for (const std::string& made :
             {installation + "/bin/Ledra", installation + "/Uninstall", data + "/ledra.db",
              folder / ".config/qor/aliases.conf", folder / ".local/share/applications/qor-Ledra.desktop",
              folder / ".local/share/applications/qor-Uninstall.desktop",
              folder / ".config/menus/applications-merged/user-qor-Ledra.menu"}) {
            EXPECT_TRUE(fs::is_regular_file(made)) << made;
            EXPECT_TRUE(ownedByMe(made)) << made;
        }
        EXPECT_EQ(std::string(qor::vcl::findAlias("LEDRA").database.getText()), data + "/ledra.db");

        // Remove, Yes.
        user.seen.clear();
        user.answers = {true};
        {
            TUninstallMainForm form(QString::fromStdString(installation));
            form.FormShow();
            ASSERT_EQ(form.endStatus, std::nullopt) << seen();
            form.ButtonRemove->click();
            EXPECT_EQ(user.seen.size(), 2u) << seen();
            EXPECT_EQ(form.MemoStatus->toPlainText().toStdString(), "") << "nothing failed to go";
            EXPECT_FALSE(form.ButtonRemove->isEnabled());
            form.ButtonCancel->click();
            EXPECT_EQ(form.endStatus, std::optional<int>(0));
        }

        // What stays: the database and its backup with their folders, the aliases, the machine scope
        // with the installation's "path", the record and the installation folder.
        EXPECT_EQ(everything(), (std::vector<std::string>{
                                    ".config/",
                                    ".config/qor/",
                                    ".config/qor/aliases.conf",
                                    ".config/qor/machine.conf",
                                    ".local/",
                                    ".local/opt/",
                                    ".local/opt/qor/",
                                    ".local/opt/qor/Ledra/",
                                    ".local/opt/qor/Ledra/setup.xml",
                                    ".local/share/",
                                    ".local/share/qor/",
                                    ".local/share/qor/Ledra/",
                                    ".local/share/qor/Ledra/backup/",
                                    ".local/share/qor/Ledra/backup/ledra.db",
                                    ".local/share/qor/Ledra/ledra.db",
                                }));
        qor::vcl::Registry machine(qor::vcl::RegistryScope::machine);
        ASSERT_TRUE(machine.openKey(STRING("SOFTWARE\\qor\\Ledra"), false));
        EXPECT_EQ(machine.readString(STRING("path")), std::optional<STRING>(STRING(installation.c_str())));
        EXPECT_EQ(std::string(qor::vcl::findAlias("LEDRA").database.getText()), data + "/ledra.db");
    });
}

} // namespace
