// The database engine's parts of an installation without the window: the first
// DLLPATH entry, the package list and what the system's package database says of it,
// the engine's values with the use count, the old-data folder's name, and moving a
// database aside, which puts everything back when a move fails.

#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "Source/Installer/database_installation.h"
#include "Source/Installer/installer_error.h"
#include "qor/detail/os.h"
#include "qor/vcl/registry.h"
#include "tests/Source/Installer/installer_support.h"

namespace {

using installer_test::GroupInstallation;
using installer_test::InstallerHome;
using qor::STRING;
namespace fs = std::filesystem;

// gtest compares and prints std::string but not STRING, so lists are converted before they are
// compared; the order stays, and an empty list gives an empty vector.
std::vector<std::string> texts(const std::vector<STRING>& list)
{
    std::vector<std::string> result;
    for (const STRING& each : list)
        result.emplace_back(each.getText());
    return result;
}

// The value is cut at the first semicolon and the piece before it trimmed of spaces and tabs: "
// /a/b ; /c" gives "/a/b", and the space inside "/x y" stays. An empty first entry is an answer of
// its own: ";/c" gives "", not the next entry "/c".
TEST(EngineSetup, TheFirstDllPathEntryIsTrimmed)
{
    struct Case {
        const char* value;
        const char* entry;
    } cases[] = {{"/a/b", "/a/b"}, {" /a/b ; /c", "/a/b"}, {";/c", ""}, {"", ""}, {"\t/x y\t", "/x y"}};
    for (const Case& c : cases)
        EXPECT_EQ(std::string(installer::firstPathEntry(c.value).getText()), c.entry) << c.value;
}

using PackageList = InstallerHome;

// From the list file to the text shown to the user: readPackageList gives the names,
// missingPackages asks dpkg-query about them, and missingPackagesText words what is left. Of the
// five lines in the file three become names; surrounding spaces and the carriage return go, the
// blank line and the # line are dropped.
TEST_F(PackageList, NamesAreReadAndTheSystemsPackageDatabaseSaysWhichAreMissing)
{
    const std::string list = put("BDE/packages.txt", "libqt6sql6-sqlite\n  libqt6sql6-psql \r\n\n# a note\nremoved\n");
    EXPECT_EQ(texts(installer::readPackageList(list.c_str())),
              (std::vector<std::string>{"libqt6sql6-sqlite", "libqt6sql6-psql", "removed"}));
    // A list file that does not exist reads as an empty list and does not throw.
    EXPECT_EQ(texts(installer::readPackageList((folder / "none.txt").c_str())), std::vector<std::string>{});

    // A stand-in that knows sqlite as installed, psql not at all and one removed with
    // its configuration kept; it notes how it was asked.
    const std::string tool = put("tools/dpkg-query",
                                 "#!/bin/sh\necho \"$*\" >> \"" + folder / "asked" + "\"\n"
                                 "case \"$4\" in\n"
                                 "  libqt6sql6-sqlite) printf 'install ok installed';;\n"
                                 "  removed) printf 'deinstall ok config-files';;\n"
                                 "  *) echo \"dpkg-query: no packages found matching $4\" >&2; exit 1;;\n"
                                 "esac\n");
    ::chmod(tool.c_str(), 0755);
    const std::string path = folder / "tools" + ":" + std::getenv("PATH");
    {
        qor_test::ScopedEnv searched("PATH", path.c_str());
        // "removed" counts as missing although the tool exits with success for it: the status text
        // decides, not the exit code alone. psql is missing by the other way, a failing exit with
        // nothing on standard output.
        const std::vector<STRING> missing = installer::missingPackages(installer::readPackageList(list.c_str()));
        EXPECT_EQ(texts(missing), (std::vector<std::string>{"libqt6sql6-psql", "removed"}));
        EXPECT_EQ(std::string(installer::missingPackagesText(missing).getText()),
                  "These packages that the programs need are not installed: libqt6sql6-psql removed\n"
                  "Install them with: sudo apt-get install libqt6sql6-psql removed");
    }
    EXPECT_EQ(qor_test::readBytes(folder / "asked"),
              "-W -f ${Status} libqt6sql6-sqlite\n-W -f ${Status} libqt6sql6-psql\n-W -f ${Status} removed\n");
    // Without the tool nothing is known to be installed.
    const std::string empty = folder / "empty";
    // PATH is replaced here, not extended, so a dpkg-query installed on the machine cannot answer
    // either.
    fs::create_directories(empty);
    qor_test::ScopedEnv nothing("PATH", empty.c_str());
    EXPECT_EQ(texts(installer::missingPackages({STRING("libqt6sql6-sqlite")})),
              std::vector<std::string>{"libqt6sql6-sqlite"});
}

using EngineValues = InstallerHome;

// An absent count becomes 1 in all three modes. An existing one rises in mode 1 alone, "5" to "6",
// and stays in modes 0 and 2. Text that is no number counts as nothing, so "x" in mode 1 gives
// "1".
TEST_F(EngineValues, TheUseCountRisesOnlyForANewInstallation)
{
    struct Case {
        const char* before; // null: absent
        int mode;
        const char* after;
    } cases[] = {
        {nullptr, 0, "1"}, {nullptr, 1, "1"}, {nullptr, 2, "1"}, {"1", 0, "1"}, {"1", 1, "2"},
        {"1", 2, "1"},     {"5", 1, "6"},     {"x", 1, "1"},     {"3", 0, "3"},
    };
    for (const Case& c : cases) {
        // Each case needs a registry without earlier values. If the first case's "1" were still
        // there, the second, absent with mode 1, would end at "2" and not at "1". The folder goes
        // before the key is opened.
        fs::remove_all(folder / ".config/qor");
        qor::vcl::Registry key(qor::vcl::RegistryScope::machine);
        ASSERT_TRUE(key.openKey(STRING(installer::engineKey), true));
        if (c.before)
            key.writeString(STRING("UseCount"), STRING(c.before));
        installer::writeEngineValues(key, STRING("/engine"), STRING("0009"), c.mode);
        // The fallback "absent" keeps a value that was not written apart from an empty one.
        EXPECT_EQ(std::string(key.readString(STRING("UseCount")).value_or(STRING("absent")).getText()), c.after)
            << (c.before ? c.before : "absent") << " mode " << c.mode;
    }
}

// The first call finds no values and writes them all; the second finds them there and changes
// DLLPATH alone. It passes other arguments, /second and 0007, so that a value wrongly overwritten
// would show.
TEST_F(EngineValues, OnlyDllPathIsReplaced)
{
    qor::vcl::Registry key(qor::vcl::RegistryScope::machine);
    ASSERT_TRUE(key.openKey(STRING(installer::engineKey), true));
    installer::writeEngineValues(key, STRING("/first"), STRING("0009"), 1);
    const auto value = [&](const char* name) {
        return std::string(key.readString(STRING(name)).value_or(STRING("absent")).getText());
    };
    EXPECT_EQ(value("DLLPATH"), "/first");
    EXPECT_EQ(value("CONFIGFILE01"), folder / ".config/qor/aliases.conf");
    EXPECT_EQ(value("RESOURCE"), "0009");
    EXPECT_EQ(value("SAVECONFIG"), "WIN32");
    // Stands for a user's own setting made between two installations; the second call must leave
    // it.
    key.writeString(STRING("CONFIGFILE01"), STRING("/kept.conf"));
    installer::writeEngineValues(key, STRING("/second"), STRING("0007"), 0);
    EXPECT_EQ(value("DLLPATH"), "/second");
    EXPECT_EQ(value("CONFIGFILE01"), "/kept.conf");
    EXPECT_EQ(value("RESOURCE"), "0009");
}

// The name is day, month, year, hour, minute and second, each but the year padded to two digits:
// 16 December 2026, 9:05:07, gives old_16_12_2026_09_05_07. The time goes through mktime and is
// read back as local time, so the test holds in any time zone.
TEST(EngineSetup, TheOldDataFolderIsNamedByTheLocalTime)
{
    struct tm local{};
    // struct tm counts years from 1900 and months from 0, so 11 is December and the 0 further down
    // is January.
    local.tm_year = 2026 - 1900;
    local.tm_mon = 11;
    local.tm_mday = 16;
    local.tm_hour = 9;
    local.tm_min = 5;
    local.tm_sec = 7;
    // A negative value lets mktime find out whether daylight saving time applies; a fixed 0 could
    // shift the hour by one.
    local.tm_isdst = -1;
    EXPECT_EQ(std::string(installer::oldDataFolderName(std::mktime(&local)).getText()), "old_16_12_2026_09_05_07");
    local.tm_mday = 1;
    local.tm_mon = 0;
    local.tm_hour = 23;
    local.tm_min = 59;
    local.tm_sec = 59;
    EXPECT_EQ(std::string(installer::oldDataFolderName(std::mktime(&local)).getText()), "old_01_01_2026_23_59_59");
}

using MoveAside = GroupInstallation;

// Globals, because the table of system calls holds a plain function pointer, which cannot carry
// captured state. Each case sets both anew.
int moves = 0;
int failAt = 0;
// Fails the call numbered failAt as a rename across file systems does, with -1 and errno EXDEV,
// and passes the others on to the system. The count is raised before it is compared, so failAt 0
// matches no call. Calls after the failing one work again, which leaves the way back open.
int failingMove(const char* from, const char* to)
{
    if (++moves == failAt) {
        errno = EXDEV;
        return -1;
    }
    return qor::os::systemCalls.renameNoReplace(from, to);
}

TEST_F(MoveAside, FilesMoveAndAFailedMovePutsTheOthersBack)
{
    const std::string data = folder / "data";
    put("data/a.db", "a");
    put("data/b.db", "b");
    put("data/c.txt", "c");
    put("data/backup/ledra.db", "kept in its folder");
    struct Case {
        int failAt;
        std::vector<std::string> inData;
        std::vector<std::string> inTarget;
        const char* failure;
    } cases[] = {
        {2, {"a.db", "b.db", "backup/ledra.db", "c.txt"}, {}, "InstallerError: Error creating TARGET/b.db"},
        {3, {"a.db", "b.db", "backup/ledra.db", "c.txt"}, {}, "InstallerError: Error creating TARGET/c.txt"},
        {0, {"backup/ledra.db"}, {"a.db", "b.db", "c.txt"}, "ok"},
    };
    for (const Case& c : cases) {
        const std::string target = data + "/old_" + std::to_string(c.failAt);
        moves = 0;
        failAt = c.failAt;
        qor::os::calls.renameNoReplace = &failingMove;
        std::string outcome = qor_test::outcome([&] { installer::moveFilesAside(data.c_str(), target.c_str(), log); });
        // The whole table is restored before anything is checked, so the changed call does not
        // reach later code.
        qor::os::calls = qor::os::systemCalls;
        // The target lies in a temporary folder whose path differs from run to run, so it is
        // replaced by a fixed word before the comparison.
        const std::size_t at = outcome.find(target);
        if (at != std::string::npos)
            outcome.replace(at, target.size(), "TARGET");
        EXPECT_EQ(outcome, c.failure) << c.failAt;
        std::vector<std::string> inData;
        // The target is a folder inside data, so its files are listed too and have to be left out
        // here; they are compared separately below.
        for (const std::string& file : qor_test::filesBelow(data))
            if (file.rfind("old_", 0) != 0)
                inData.push_back(file);
        EXPECT_EQ(inData, c.inData) << c.failAt;
        // After a failure the target may be gone or be left empty; both count as no files.
        EXPECT_EQ(fs::exists(target) ? qor_test::filesBelow(target) : std::vector<std::string>{}, c.inTarget)
            << c.failAt;
    }
    EXPECT_EQ(qor_test::readBytes(data + "/old_0/b.db"), "b");
    const std::vector<std::string> lines = logLines();
    // Guards the index below: with fewer than two lines, size() - 2 would wrap round to a huge
    // number.
    ASSERT_GE(lines.size(), 2u);
    EXPECT_NE(lines[lines.size() - 2].find(": Rename " + data + "/c.txt to " + data + "/old_0/c.txt"), std::string::npos);
    EXPECT_NE(lines.back().find(": Renameed " + data + "/c.txt to " + data + "/old_0/c.txt"), std::string::npos);
}

// A file in a subfolder is not one to move, so nothing is left to do and the target is not even
// created.
TEST_F(MoveAside, AFolderWithoutFilesMakesNoTarget)
{
    const std::string data = folder / "data";
    put("data/sub/x", "x");
    installer::moveFilesAside(data.c_str(), (data + "/old").c_str(), log);
    EXPECT_FALSE(fs::exists(data + "/old"));
}

} // namespace
