// Taking an installation off: the record's tests, the engine's use count, and the
// walk over the recorded items with what stays, what goes and what is listed.

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "Source/Installer/database_installation.h"
#include "Source/Installer/start_menu.h"
#include "Source/Installer/uninstallation.h"
#include "qor/vcl/registry.h"
#include "tests/Source/Installer/installer_support.h"

namespace {

using installer_test::GroupInstallation;
using installer_test::InstallerHome;
using qor::STRING;
namespace fs = std::filesystem;

using UninstallRecord = InstallerHome;

// The result is 0 for a usable record and otherwise the number of a text, and the first test that
// fails decides. The third record lacks both application and uninstall and gives 105, not 108.
TEST_F(UninstallRecord, EachTestGivesItsText)
{
    struct Case {
        const char* content;
        // 103 is for unreadable XML, 104 for a root other than setup, 105 for no application, 108
        // for no uninstall and 109 for no files in it. Names compare with case, so Uninstall gives
        // 108 as well.
        int text;
    } cases[] = {
        {"not xml at all", 103},
        {"<other/>", 104},
        {"<setup><source/></setup>", 105},
        {"<setup><application title=\"Suite\"/></setup>", 108},
        {"<setup><application/><uninstall><file/></uninstall></setup>", 109},
        {"<setup><application/><Uninstall><files/></Uninstall></setup>", 108},
        {"<setup><application title=\"Suite\" version=\"2.0\"/><uninstall><files/></uninstall></setup>", 0},
    };
    for (const Case& c : cases) {
        const std::string path = put("setup.xml", c.content);
        // A fresh record for each case, so that nothing read in an earlier one can satisfy the
        // checks.
        installer::UninstallRecord record;
        EXPECT_EQ(installer::readUninstallRecord(STRING(path.c_str()), record), c.text) << c.content;
        if (c.text == 0) {
            // The display name is title and version with a blank between them.
            EXPECT_EQ(std::string(record.app.displayName().getText()), "Suite 2.0");
            EXPECT_FALSE(record.needBde);
            ASSERT_NE(record.files, nullptr);
        }
    }
    // The presence of the bde element alone sets needBde; the accepted record in the table has
    // none and leaves it false.
    const std::string withBde =
        put("setup.xml", "<setup><application/><bde AliasName=\"L\"/><uninstall><files/></uninstall></setup>");
    installer::UninstallRecord record;
    ASSERT_EQ(installer::readUninstallRecord(STRING(withBde.c_str()), record), 0);
    EXPECT_TRUE(record.needBde);
}

// The engine key's UseCount before, the count the walk gets, the value after
// ("gone": the key is deleted).
TEST_F(UninstallRecord, TheEnginesUseCountGoesDownOnlyFromAPositiveCount)
{
    // From "2" the count 1 is written and returned; from "1" the result is 0 and the key is
    // deleted. An absent, zero, negative or unreadable count gives -1, which tells the walk that
    // the engine's files are not known to be free.
    struct Case {
        const char* before; // null: absent
        int left;
        const char* after;
    } cases[] = {
        {"2", 1, "1"}, {"1", 0, "gone"}, {nullptr, -1, "absent"}, {"0", -1, "0"}, {"-3", -1, "-3"}, {"x", -1, "x"},
    };
    const std::string machineFile = folder / ".config/qor/machine.conf";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.before ? c.before : "absent");
        fs::remove(machineFile);
        {
            // The block ends this Registry before the file's bytes are read and before
            // countEngineDown opens the same key.
            qor::vcl::Registry engine(qor::vcl::RegistryScope::machine);
            ASSERT_TRUE(engine.openKey(STRING(installer::engineKey), true));
            engine.writeString(STRING("DLLPATH"), STRING("/engine"));
            if (c.before)
                engine.writeString(STRING("UseCount"), STRING(c.before));
        }
        // The bytes of the whole file are kept, so that a change to DLLPATH or a rewritten count
        // would show too, not just a different UseCount.
        const std::string written = qor_test::readBytes(machineFile);
        EXPECT_EQ(installer::countEngineDown(), c.left);
        // A new Registry reads the state after the call. It opens with false, since creating the
        // key would turn "gone" into "absent".
        qor::vcl::Registry engine(qor::vcl::RegistryScope::machine);
        const bool open = engine.openKey(STRING(installer::engineKey), false);
        const std::optional<STRING> count = open ? engine.readString(STRING("UseCount")) : std::nullopt;
        EXPECT_EQ(!open ? std::string("gone") : count ? std::string(count->getText()) : std::string("absent"), c.after);
        if (c.left < 0) {
            EXPECT_EQ(qor_test::readBytes(machineFile), written) << "nothing written";
        }
    }
}

// The record of an installation below the temporary folder, in the installer's order:
// each folder before what is inside it.
class RecordedItems : public GroupInstallation {
protected:
    // Returns what the walk could not remove, in the order it met them, as paths relative to the
    // temporary folder. The 1 skips the slash: with the root /tmp/x, /tmp/x/inst/kept becomes
    // inst/kept.
    std::vector<std::string> removed(int engineCount)
    {
        std::vector<std::string> failed;
        for (const STRING& path : installer::removeRecordedItems(record.files(), engineCount))
            failed.push_back(std::string(path.getText()).substr(folder.root.size() + 1));
        return failed;
    }
};

TEST_F(RecordedItems, TheWalkGoesBackwardsAndKeepsTheDatabase)
{
    // Of the three counts only 0 takes the engine's files. With 1 another program still uses them,
    // and -1 means that nothing was counted.
    for (int engineCount : {0, 1, -1}) {
        SCOPED_TRACE(engineCount);
        // The items kept by the previous count would otherwise still be there, and without
        // startAnew the record would name each path twice.
        fs::remove_all(folder / "inst");
        fs::remove_all(folder / "data");
        fs::remove_all(folder / "engine");
        record.startAnew();
        made("inst", true, "PROGRAM");
        made("inst/bin", true, "PROGRAM");
        made("inst/bin/suite", false, "PROGRAM");
        made("inst/doc", true, "PROGRAM");
        made("inst/doc/gone", false, "PROGRAM");
        made("inst/kept", true, "PROGRAM");
        put("inst/kept/mine.txt", "the user's"); // not recorded
        made("data", true, "DATA");
        made("data/ledra.db", false, "DATA");
        made("engine", true, "BDE");
        made("engine/libengine.so", false, "BDE");
        made("inst/Uninstall", false, ".");
        made("inst/odd", false, "program"); // sources compare with case
        fs::remove(folder / "inst/doc/gone"); // deleted by the user beforehand

        // Backwards, inst/kept comes first and fails because the user's file is in it. Then the
        // missing inst/doc/gone fails, while inst/doc is empty and goes. At the end inst fails
        // because inst/kept is still inside. The database and a kept engine are passed over on
        // purpose and are not listed as failures.
        EXPECT_EQ(removed(engineCount), (std::vector<std::string>{"inst/kept", "inst/doc/gone", "inst"}));
        EXPECT_FALSE(fs::exists(folder / "inst/bin"));
        EXPECT_FALSE(fs::exists(folder / "inst/doc"));
        EXPECT_FALSE(fs::exists(folder / "inst/Uninstall")) << "a running program's file goes too";
        // The sources . and program hold nothing back: both items go whatever the engine's count
        // is.
        EXPECT_FALSE(fs::exists(folder / "inst/odd"));
        EXPECT_TRUE(fs::is_regular_file(folder / "inst/kept/mine.txt"));
        EXPECT_TRUE(fs::is_regular_file(folder / "data/ledra.db"));
        EXPECT_EQ(fs::exists(folder / "engine/libengine.so"), engineCount != 0);
        EXPECT_EQ(fs::exists(folder / "engine"), engineCount != 0);
    }
}

TEST_F(RecordedItems, ALinkGoesItselfAndItsTargetStays)
{
    // The target lies outside inst and is not recorded, so it could be lost only by following a
    // link.
    const std::string target = put("elsewhere/target.txt", "kept");
    made("inst", true, "PROGRAM");
    fs::create_symlink(target, folder / "inst/link");
    record.addFile(STRING((folder / "inst/link").c_str()), installer::fileModeNew, STRING("PROGRAM"));
    // A link to a folder is the harder case: treated as a folder it would lead into elsewhere,
    // which is not empty.
    fs::create_directory_symlink(folder / "elsewhere", folder / "inst/folderLink");
    record.addFile(STRING((folder / "inst/folderLink").c_str()), installer::fileModeNew, STRING("PROGRAM"));
    // The empty list covers inst as well, which can go only after both links have left it.
    EXPECT_EQ(removed(0), std::vector<std::string>{});
    // symlink_status looks at the link itself. A plain exists follows it and would report a link
    // with a lost target as gone.
    EXPECT_FALSE(fs::exists(fs::symlink_status(folder / "inst/link")));
    EXPECT_FALSE(fs::exists(fs::symlink_status(folder / "inst/folderLink")));
    EXPECT_EQ(qor_test::readBytes(target), "kept");
}

TEST_F(RecordedItems, TheMenuEntriesGoWithTheFoldersMadeForThem)
{
    made("inst dir", true, "PROGRAM"); // the menu tool splits its arguments at blanks
    installer::FileInstaller files = installer();
    // The menu's files and folders go into the same record that removed() walks below, after the
    // program folder recorded above.
    installer::installStartMenu(nullptr, installer::AppInfo{}, installer::GroupMap{},
                                {STRING((folder / ".local/share/applications/Ledra").c_str()),
                                 {STRING((folder / "inst dir").c_str()), STRING((folder / "engine").c_str())}},
                                files, record, obsolete);
    // Without this the checks for missing folders would also pass if no menu had been installed.
    ASSERT_TRUE(fs::is_regular_file(folder / ".local/share/applications/qor-Uninstall.desktop"));
    // A recorded folder that still held something when the walk reached it would be listed here;
    // the loop after it finds folders that were made but never recorded.
    EXPECT_EQ(removed(0), std::vector<std::string>{});
    for (const char* gone : {".local", ".config", ".gnome", "inst dir"})
        EXPECT_FALSE(fs::exists(folder / gone)) << gone;
}

} // namespace
