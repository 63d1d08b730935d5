// The menu entries: Exec= lines that read back as the program's path, the entries and
// the submenu put into the user's menus by xdg-desktop-menu and recorded, the icons'
// base folders, and the failures that stop the installation with nothing recorded.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <sys/stat.h>

#include "Source/Installer/installer_error.h"
#include "Source/Installer/start_menu.h"
#include "qor/process.h"
#include "qor/xml/parser.h"
#include "tests/Source/Installer/desktop_entry_support.h"
#include "tests/Source/Installer/installer_support.h"

namespace {

using installer_test::GroupInstallation;
using qor::STRING;

// The result owns the element tree, and pointers found in it last only as long as it does.
std::unique_ptr<qor::xml::Document> parsed(const std::string& text)
{
    std::istringstream input(text);
    qor::xml::Parser parser(input, STRING("icons.xml"));
    return parser.readFile(false);
}

TEST(ExecLine, ReadsBackAsTheArgument)
{
    // Two layers of escaping add up in the written form. In the case with "hi", quoting puts one
    // backslash before each quotation mark and the entry's own escaping doubles it to two. A
    // backslash in the path becomes two and then four. A percent sign is doubled but asks for no
    // quotes by itself.
    struct Case {
        const char* argument;
        const char* written; // as the Exec= value stands in the file
    } cases[] = {
        {"/opt/qor/bin/Ledra", "/opt/qor/bin/Ledra"},
        {"/opt/a b/Suite", "\"/opt/a b/Suite\""},
        {"/opt/100%/Suite", "/opt/100%%/Suite"},
        {"/opt/say \"hi\"/x", "\"/opt/say \\\\\"hi\\\\\"/x\""},
        {"/opt/$HOME/`x`", "\"/opt/\\\\$HOME/\\\\`x\\\\`\""},
        {"/opt/back\\slash", "\"/opt/back\\\\\\\\slash\""},
        {"/opt/a b%\"c", "\"/opt/a b%%\\\\\"c\""},
        {"/opt/semi;colon&(x)", "\"/opt/semi;colon&(x)\""},
        {"/opt/tab\there", "\"/opt/tab\\there\""},
    };
    for (const Case& c : cases) {
        // Quoting comes first and the escaping of the value second; the reading below undoes them
        // in the opposite order. Swapped, the backslashes added by the quoting would stay single
        // in the file and be used up when the value is unescaped.
        const std::string value = installer::escapeEntryValue(installer::quoteExecArgument(STRING(c.argument))).getText();
        EXPECT_EQ(value, c.written) << c.argument;
        const auto arguments = installer_test::execArguments(installer_test::unescapedValue(value));
        // Stops here when the value can't be split, since the next line dereferences the result.
        ASSERT_TRUE(arguments.has_value()) << value;
        // Exactly one argument must come back, so a blank in the path may not split it.
        EXPECT_EQ(*arguments, std::vector<std::string>{c.argument}) << value;
    }
}

// An installation's menu: the installation folder is folder/inst, the engine folder
// folder/engine, the start-menu field names the submenu "Ledra".
class StartMenu : public GroupInstallation {
protected:
    // The installation folder's name holds a blank, so its programs' Exec= lines need quotes
    // throughout these tests. The engine folder is only named here, not made.
    StartMenu() : installation(folder / "inst dir"), engine(folder / "engine")
    {
        std::filesystem::create_directories(installation);
    }

    installer::IconPrograms install(const std::string& iconsXml)
    {
        // Kept in a member because icons points into the tree. Each call replaces the document of
        // the call before.
        document = parsed(iconsXml);
        // Null is a case of its own for installStartMenu: it is passed on when there is no
        // document or no icons element.
        const qor::xml::Element* icons = document ? document->findElement(STRING("icons"), STRING()) : nullptr;
        installer::FileInstaller files = installer();
        // The last part of the first path, Ledra, is the submenu's name. The folders after it go
        // in by position, installation first and engine second; the tests reach them through the
        // targets' PROGRAM and BDE.
        const installer::StartMenuPlaces places{
            STRING((folder / ".local/share/applications/Ledra").c_str()),
            {STRING(installation.c_str()), STRING(engine.c_str())}};
        return installer::installStartMenu(icons, installer::AppInfo{}, installer::GroupMap{}, places, files, record,
                                           obsolete);
    }

    std::string applications() const { return folder / ".local/share/applications"; }
    std::string mergedMenu() const { return folder / ".config/menus/applications-merged/user-qor-Ledra.menu"; }

    // The STARTMENU files of the record, relative to the temporary folder.
    std::vector<std::string> startMenuFiles() const
    {
        // The path is cut out by length, since it may hold blanks: 5 characters for "file " and 10
        // for " STARTMENU", 15 together. "file inst dir/menu/qor-Suite.desktop STARTMENU" gives
        // "inst dir/menu/qor-Suite.desktop". Lines of folders and of other groups are passed over.
        std::vector<std::string> found;
        for (const std::string& line : recordLines())
            if (line.rfind("file ", 0) == 0 && line.size() > 10 && line.substr(line.size() - 10) == " STARTMENU")
                found.push_back(line.substr(5, line.size() - 15));
        return found;
    }

    std::string installation;
    std::string engine;
    std::unique_ptr<qor::xml::Document> document;
};

// Gives the validator's exit status, or -1 when it could not be run, so a caller that expects 0
// fails as well.
int validate(const std::string& path)
{
    std::string output;
    const std::optional<int> status =
        qor::runCommandForOutput(STRING("desktop-file-validate"), {STRING(path.c_str())}, output);
    EXPECT_TRUE(status.has_value()) << "desktop-file-validate missing";
    // Any output counts as a failure, which also catches a remark that leaves the exit status at
    // 0.
    EXPECT_EQ(output, "") << path;
    return status.value_or(-1);
}

TEST_F(StartMenu, AnIconBecomesAnEntryOfTheSubmenu)
{
    // A target may be written with either slash and must lead to the same path.
    for (const char* target : {"PROGRAM\\bin\\Suite", "PROGRAM/bin/Suite"}) {
        SCOPED_TRACE(target);
        // The second round installs over the files of the first. Without a new record, the first
        // round's lines could be counted again in the total below.
        record.startAnew();
        const installer::IconPrograms found = install(std::string("<icons><icon title=\"Suite\" target=\"") + target +
                                                      "\" main=\"Yes\"/></icons>");
        EXPECT_EQ(std::string(found.mainProgram.getText()), installation + "/bin/Suite");
        // The folder keeps its trailing slash, and so does the entry's Path= below; the
        // uninstaller's Path= has none.
        EXPECT_EQ(std::string(found.mainFolder.getText()), installation + "/");

        const std::string entry = applications() + "/qor-Suite.desktop";
        auto keys = installer_test::desktopEntryKeys(entry);
        EXPECT_EQ(keys["Type"], "Application");
        EXPECT_EQ(keys["Name"], "Suite");
        EXPECT_EQ(installer_test::execArguments(installer_test::unescapedValue(keys["Exec"])),
                  std::vector<std::string>{installation + "/bin/Suite"});
        EXPECT_EQ(installer_test::unescapedValue(keys["Path"]), installation + "/");
        EXPECT_EQ(keys["Terminal"], "false");
        EXPECT_EQ(keys["Categories"], "Office;");

        // No icon asks for this entry: the installation adds it by itself, pointing at Uninstall
        // in the installation folder.
        auto uninstall = installer_test::desktopEntryKeys(applications() + "/qor-Uninstall.desktop");
        EXPECT_EQ(installer_test::execArguments(installer_test::unescapedValue(uninstall["Exec"])),
                  std::vector<std::string>{installation + "/Uninstall"});
        EXPECT_EQ(installer_test::unescapedValue(uninstall["Path"]), installation);

        // The submenu takes its visible name from this file, and the merged menu refers to it.
        const std::string directory = folder / ".local/share/desktop-directories/qor-Ledra.directory";
        EXPECT_EQ(installer_test::desktopEntryKeys(directory)["Name"], "Ledra");
        const std::string menu = qor_test::readBytes(mergedMenu());
        EXPECT_NE(menu.find("<Filename>qor-Suite.desktop</Filename>"), std::string::npos) << menu;
        EXPECT_NE(menu.find("<Filename>qor-Uninstall.desktop</Filename>"), std::string::npos) << menu;
        EXPECT_NE(menu.find("qor-Ledra.directory"), std::string::npos) << menu;

        for (const std::string& path : {entry, applications() + "/qor-Uninstall.desktop", directory})
            EXPECT_EQ(validate(path), 0) << path;

        const std::vector<std::string> recorded = startMenuFiles();
        // Three files are the installation's own, in inst dir/menu. The other six are in the
        // user's folders: the submenu's description, two entries each under .local and .gnome, and
        // the merged menu.
        for (const char* expected :
             {"inst dir/menu/qor-Ledra.directory", "inst dir/menu/qor-Suite.desktop", "inst dir/menu/qor-Uninstall.desktop",
              ".local/share/desktop-directories/qor-Ledra.directory", ".local/share/applications/qor-Suite.desktop",
              ".local/share/applications/qor-Uninstall.desktop", ".gnome/apps/qor-Suite.desktop",
              ".gnome/apps/qor-Uninstall.desktop", ".config/menus/applications-merged/user-qor-Ledra.menu"})
            EXPECT_NE(std::find(recorded.begin(), recorded.end(), expected), recorded.end()) << expected;
        // Together with the search above, this rules out further files and repeated lines.
        EXPECT_EQ(recorded.size(), 9u);
        for (const std::string& path : recorded)
            EXPECT_TRUE(std::filesystem::is_regular_file(folder / path)) << path;
    }
}

TEST_F(StartMenu, TheFoldersOnTheWayAreRecordedBeforeTheirEntries)
{
    install("<icons><icon title=\"Suite\" target=\"PROGRAM/bin/Suite\"/></icons>");
    const std::vector<std::string> lines = recordLines();
    // Gives a line's position in the record. A line that is not there gets lines.size(), so a
    // folder that was not recorded fails the comparison below.
    const auto at = [&lines](const std::string& line) {
        return std::find(lines.begin(), lines.end(), line) - lines.begin();
    };
    // Each level of a path has a line of its own, such as .local, .local/share and
    // .local/share/applications. All ten must stand before the line of the Suite entry in the
    // installation's menu folder.
    for (const char* folderLine :
         {"directory inst dir/menu STARTMENU", "directory .local STARTMENU", "directory .local/share STARTMENU",
          "directory .local/share/applications STARTMENU", "directory .local/share/desktop-directories STARTMENU",
          "directory .gnome STARTMENU", "directory .gnome/apps STARTMENU", "directory .config STARTMENU",
          "directory .config/menus STARTMENU",
          "directory .config/menus/applications-merged STARTMENU"})
        EXPECT_LT(at(folderLine), at("file inst dir/menu/qor-Suite.desktop STARTMENU")) << folderLine;
}

TEST_F(StartMenu, TheTargetsGroupAndTheIconsThatArePassedOver)
{
    // Only the first icon is complete. The second lacks a title and the third a target, and
    // neither may yield an entry.
    const installer::IconPrograms found = install(
        "<icons><icon title=\"Engine\" target=\"BDE/x\" dbUpd=\"true\"/>"
        "<icon title=\"\" target=\"PROGRAM/bin/None\" main=\"yes\"/>"
        "<icon title=\"NoTarget\" target=\"\"/></icons>");
    EXPECT_EQ(std::string(found.upgradeProgram.getText()), engine + "/x");
    // The icon marked main="yes" was passed over for its empty title, so it may not supply the
    // main program either.
    EXPECT_TRUE(found.mainProgram.isEmpty());
    auto keys = installer_test::desktopEntryKeys(applications() + "/qor-Engine.desktop");
    EXPECT_EQ(installer_test::execArguments(installer_test::unescapedValue(keys["Exec"])),
              std::vector<std::string>{engine + "/x"});
    EXPECT_EQ(installer_test::unescapedValue(keys["Path"]), engine + "/");
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(applications()))
        names.push_back(entry.path().filename());
    // A directory iterator promises no order, so the names are sorted before they are compared.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"qor-Engine.desktop", "qor-Uninstall.desktop"}));
    // Entries that point into the engine folder must not create it.
    EXPECT_FALSE(std::filesystem::exists(engine));
}

TEST_F(StartMenu, WithoutIconsOnlyTheUninstallersEntry)
{
    // The first text has no icons element at all, the second an empty one; both must give the same
    // result.
    for (const char* icons : {"<setup/>", "<icons/>"}) {
        SCOPED_TRACE(icons);
        record.startAnew();
        const installer::IconPrograms found = install(icons);
        EXPECT_TRUE(found.mainProgram.isEmpty());
        // The order counts here: the files in the installation's own menu folder are recorded
        // first, the user's after them, and the merged menu last.
        EXPECT_EQ(startMenuFiles(),
                  (std::vector<std::string>{"inst dir/menu/qor-Ledra.directory", "inst dir/menu/qor-Uninstall.desktop",
                                            ".local/share/desktop-directories/qor-Ledra.directory",
                                            ".local/share/applications/qor-Uninstall.desktop",
                                            ".gnome/apps/qor-Uninstall.desktop",
                                            ".config/menus/applications-merged/user-qor-Ledra.menu"}));
        EXPECT_EQ(validate(applications() + "/qor-Uninstall.desktop"), 0);
    }
}

TEST_F(StartMenu, AProgramPathWithReservedCharactersReadsBack)
{
    // The name as it must come back. The XML below writes its quotation mark as &quot;, because a
    // plain one would end the attribute.
    const std::string odd = "a b%\"c";
    install("<icons><icon title=\"Odd\" target=\"PROGRAM/" + std::string("a b%&quot;c") + "\"/></icons>");
    const std::string entry = applications() + "/qor-Odd.desktop";
    auto keys = installer_test::desktopEntryKeys(entry);
    // The blank, the percent sign and the quotation mark pass through XML, the Exec= quoting and
    // the entry's escaping in one go.
    EXPECT_EQ(installer_test::execArguments(installer_test::unescapedValue(keys["Exec"])),
              std::vector<std::string>{installation + "/" + odd});
    EXPECT_EQ(validate(entry), 0);
}

// A stand-in for the menu tool in front of PATH.
class FailingMenuTool : public StartMenu {
protected:
    // PATH is changed for as long as the fixture lives. The old value stays behind the new folder,
    // so other commands are still found; PATH must be set, as its value goes straight into a
    // string.
    FailingMenuTool()
        : tools(folder / "tools"), path("PATH", (tools + ":" + std::string(std::getenv("PATH"))).c_str())
    {
        std::filesystem::create_directories(tools);
        // The script installs nothing and ends with 3, so the tool is found and started but
        // reports failure.
        qor_test::writeBytes(tools + "/xdg-desktop-menu", "#!/bin/sh\necho refused >&2\nexit 3\n");
        ::chmod((tools + "/xdg-desktop-menu").c_str(), 0755);
    }
    // Must stay declared before path: members are initialized in this order, and path's value is
    // built from tools.
    std::string tools;
    qor_test::ScopedEnv path;
};

TEST_F(FailingMenuTool, StopsTheInstallationAndRecordsNothing)
{
    // A line from earlier in the installation, to show that the failure adds nothing to the record
    // and takes nothing from it.
    record.addFile(STRING("/earlier"), installer::fileModeNew, STRING("PROGRAM"));
    try {
        install("<icons><icon title=\"Suite\" target=\"PROGRAM/bin/Suite\"/></icons>");
        ADD_FAILURE() << "no error";
    } catch (const installer::InstallerError& failure) {
        // The error names the merged menu file, not the tool or its exit status.
        EXPECT_EQ(std::string(failure.what()), "Error creating " + mergedMenu());
    }
    EXPECT_EQ(recordLines(), std::vector<std::string>{"file /earlier new PROGRAM"});
    EXPECT_FALSE(std::filesystem::exists(applications() + "/qor-Suite.desktop"));
}

TEST_F(StartMenu, AFolderThatIsAFileStopsTheInstallation)
{
    // In each case a plain file stands where the installation needs a folder, so nothing can be
    // created below it.
    struct Case {
        const char* file;   // made a file, relative to the temporary folder
        const char* failed; // the path in the message
    } cases[] = {
        {"inst dir/menu", "inst dir/menu/qor-Suite.desktop"},
        {".config/menus", ".config/menus/applications-merged/user-qor-Ledra.menu"},
        {".local/share/applications", ".local/share/applications/qor-Ledra.directory"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        // Clears what the round before left, including its plain file, which remove_all deletes
        // just as it does a folder. Otherwise an earlier obstacle would decide the later case.
        std::filesystem::remove_all(folder / ".config");
        std::filesystem::remove_all(folder / ".local");
        std::filesystem::remove_all(folder / ".gnome");
        std::filesystem::remove_all(installation + "/menu");
        put(c.file, "not a folder");
        record.startAnew();
        try {
            install("<icons><icon title=\"Suite\" target=\"PROGRAM/bin/Suite\"/></icons>");
            ADD_FAILURE() << "no error";
        } catch (const installer::InstallerError& failure) {
            EXPECT_EQ(std::string(failure.what()), "Error creating " + (folder / c.failed));
        }
        // The record must be empty wherever the failure came, even if some files had been written
        // by then.
        EXPECT_EQ(recordLines(), std::vector<std::string>{});
    }
}

} // namespace
