/*
 * Checks where the library puts its private temporary files and how it writes them there. The
 * fixture points XDG_RUNTIME_DIR and TMPDIR at two fresh folders, so the path that comes back
 * shows which way the library went: "ledra" in the runtime folder, or a folder made under TMPDIR
 * when the first will not do. The writing tests then look at the disk itself, links included. The
 * last test leaves the library aside and checks how the test folders are removed.
 */
#include <gtest/gtest.h>

#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "qor/exceptions.h"
#include "qor/file.h"
#include "qor/temp_dir.h"
#include "tests/qor/support.h"
#include "tests/support/environment.h"

namespace {

using namespace qor_test;

std::string privateFolder() { return qor::getPrivateTempFolder().getText(); }

// lstat gives a link's own mode, not its target's. The mask keeps the set-id and sticky bits, so a
// comparison with 0700 fails on those too.
mode_t modeOf(const std::string& path)
{
    struct stat info;
    EXPECT_EQ(::lstat(path.c_str(), &info), 0) << path;
    return info.st_mode & 07777;
}

// A runtime folder and a TMPDIR of the test's own.
class PrivateTempFolder : public ::testing::Test {
protected:
    std::string ledraFolder() const { return runtime / "ledra"; }
    // Whether the folder is one that mkdtemp made under the test's TMPDIR.
    bool madeUnderTmpdir(const std::string& folder) const
    {
        // rfind from position 0 can match only at the start, so this is a prefix test. As TMPDIR
        // differs from test to test, a folder kept from an earlier test does not pass.
        return folder.rfind(tmp.root + "/ledra-", 0) == 0 && modeOf(folder) == 0700;
    }

    // The folders stand before the guards because the guards take their paths; in the reverse
    // order of destruction the guards go first.
    TempFolder runtime;
    TempFolder tmp;
    ScopedEnvironment runtimeVariable{"XDG_RUNTIME_DIR", runtime.root};
    ScopedEnvironment tmpdirVariable{"TMPDIR", tmp.root};
};

TEST_F(PrivateTempFolder, IsLedraInTheRuntimeFolderMadePrivate)
{
    EXPECT_EQ(privateFolder(), ledraFolder());
    EXPECT_EQ(modeOf(ledraFolder()), 0700u);
    EXPECT_EQ(privateFolder(), ledraFolder()); // found again as it is
}

TEST_F(PrivateTempFolder, AFolderOthersCouldReachIsPassedOverForOneOfTheProcess)
{
    struct Case {
        const char* name;
        void (*plant)(const std::string& ledra, const std::string& elsewhere);
    };
    // The chmod gives 0755 whatever the umask is, which would cut the mode passed to mkdir.
    const Case cases[] = {
        {"open to the group and others", [](const std::string& ledra, const std::string&) {
             ::mkdir(ledra.c_str(), 0700);
             ::chmod(ledra.c_str(), 0755);
         }},
        {"a link to a private folder", [](const std::string& ledra, const std::string& elsewhere) {
             ::mkdir(elsewhere.c_str(), 0700);
             ASSERT_EQ(::symlink(elsewhere.c_str(), ledra.c_str()), 0);
         }},
        {"a file", [](const std::string& ledra, const std::string&) { writeBytes(ledra, "x"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder another;
        // Hides the fixture's runtime folder for this turn, so that each case starts without a
        // "ledra".
        ScopedEnvironment runtimeHere("XDG_RUNTIME_DIR", another.root);
        c.plant(another / "ledra", another / "elsewhere");
        const std::string folder = privateFolder();
        EXPECT_TRUE(madeUnderTmpdir(folder)) << folder;
        EXPECT_EQ(privateFolder(), folder); // made once
    }
}

TEST_F(PrivateTempFolder, AFolderOfAnotherUserIsPassedOver)
{
    if (!runAsRoot())
        GTEST_SKIP() << "only root can give a folder to another user";
    // The mode is the accepted 0700, so only the owner can be the reason to pass it over.
    ASSERT_EQ(::mkdir(ledraFolder().c_str(), 0700), 0);
    ASSERT_EQ(::chown(ledraFolder().c_str(), 65534, 65534), 0);
    EXPECT_TRUE(madeUnderTmpdir(privateFolder()));
}

TEST_F(PrivateTempFolder, WithoutARuntimeFolderTheProcessMakesOne)
{
    for (const char* runtimeValue : {"", "relative/path"}) {
        SCOPED_TRACE(runtimeValue);
        ScopedEnvironment runtimeHere("XDG_RUNTIME_DIR", runtimeValue);
        EXPECT_TRUE(madeUnderTmpdir(privateFolder()));
    }
    ScopedEnvironment noRuntime("XDG_RUNTIME_DIR", ScopedEnvironment::Unset{});
    const std::string folder = privateFolder();
    EXPECT_TRUE(madeUnderTmpdir(folder));
    // A made folder that went away is made anew.
    ASSERT_EQ(::rmdir(folder.c_str()), 0);
    // The fixture's TMPDIR still stands, so the new folder must appear there again.
    EXPECT_TRUE(madeUnderTmpdir(privateFolder()));
}

TEST_F(PrivateTempFolder, AFileIsWrittenAndReplacedWhole)
{
    const std::string path = qor::writePrivateTempFile("LEDRA.sql", "first version, longer").getText();
    EXPECT_EQ(path, ledraFolder() + "/LEDRA.sql");
    EXPECT_EQ(readBytes(path), "first version, longer");
    // Shorter than the first text on purpose: 6 bytes written over 21 without truncation would
    // leave the old tail behind.
    qor::writePrivateTempFile("LEDRA.sql", "second");
    EXPECT_EQ(readBytes(path), "second");
    // Nothing but the file stays in the folder.
    int entries = 0;
    // The comparison adds 0 or 1 for each entry, so a working file left beside LEDRA.sql and
    // listed here would make the count 2.
    qor::searchDirectory((ledraFolder() + "/*.*").c_str(), [&](const qor::FoundEntry& entry) {
        entries += entry.name != "." && entry.name != "..";
        return true;
    });
    EXPECT_EQ(entries, 1);
}

TEST_F(PrivateTempFolder, ALinkPlantedAtTheNameIsReplacedNotFollowed)
{
    const std::string victim = tmp / "victim";
    writeBytes(victim, "keep me");
    ::mkdir(ledraFolder().c_str(), 0700);
    ASSERT_EQ(::symlink(victim.c_str(), (ledraFolder() + "/LEDRA.sql").c_str()), 0);
    qor::writePrivateTempFile("LEDRA.sql", "script");
    EXPECT_EQ(readBytes(victim), "keep me");
    struct stat info;
    // stat would follow a surviving link to the victim, itself a regular file, and the check would
    // pass wrongly.
    ASSERT_EQ(::lstat((ledraFolder() + "/LEDRA.sql").c_str(), &info), 0);
    EXPECT_TRUE(S_ISREG(info.st_mode));
    EXPECT_EQ(readBytes(ledraFolder() + "/LEDRA.sql"), "script");
}

TEST_F(PrivateTempFolder, NamesThatAreNoBareFileNameAreRefused)
{
    for (const char* name : {"", ".", "..", "../escape", "sub/file"}) {
        SCOPED_TRACE(name);
        EXPECT_THROW(qor::writePrivateTempFile(name, "x"), qor::OpenWriteError);
    }
    // From inside "ledra", "../escape" would land here, in the runtime folder.
    EXPECT_FALSE(onDisk(runtime / "escape"));
}

// The test folders' own clean-up opens what a test made unreadable, but never what a
// link inside points to: a link to a folder and to a file outside keep their modes.
TEST(TestFolder, ItsRemovalLeavesWhatItsLinksPointToAsItWas)
{
    TempFolder outside;
    ::mkdir((outside / "dir").c_str(), 0755);
    writeBytes(outside / "file", "x");
    ::chmod((outside / "file").c_str(), 0644);
    {
        // The inner scope ends before the checks, so that the destructor has run by then. Had its
        // chmod followed the links, both modes below would read 0700.
        TempFolder folder;
        ::mkdir((folder / "locked").c_str(), 0);
        ASSERT_EQ(::symlink((outside / "dir").c_str(), (folder / "dir").c_str()), 0);
        ASSERT_EQ(::symlink((outside / "file").c_str(), (folder / "file").c_str()), 0);
    }
    EXPECT_EQ(modeOf(outside / "dir"), 0755u);
    EXPECT_EQ(modeOf(outside / "file"), 0644u);
}

} // namespace
