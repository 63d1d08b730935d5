// Installing a group: the group modes and each file's mode in the record, the
// versions compared, the backup, the alias file kept, the folders recorded parents
// first, what a replaced and a new file keep, a copy cut short that leaves the
// installed file whole, a link that would make the walk endless, and the versions
// read from programs.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "Source/Installer/file_installation.h"
#include "Source/Installer/installer_error.h"
#include "Source/Installer/setup_description.h"
#include "installer_support.h"

namespace {

using namespace installer_test;
using qor::STRING;
using qor_test::readBytes;

const std::string newer = PROGRAM_1_2_1_0;
const std::string older = PROGRAM_1_2_0_5;

TEST(FileVersion, ReadFromTheBlockCompiledIntoAProgram)
{
    qor_test::TempFolder folder;
    const std::string script = folder / "run.sh";
    qor_test::writeBytes(script, "#!/bin/sh\necho hello\n");
    struct Case {
        std::string path;
        bool found;
        uint32_t most;
        uint32_t least;
    };
    const Case cases[] = {
        {newer, true, 0x00010002, 0x00010000},
        {older, true, 0x00010002, 0x00000005},
        {PROGRAM_UNVERSIONED, false, 0, 0},
        {script, false, 0, 0},
        {folder / "missing", false, 0, 0},
        {folder.root, false, 0, 0},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.path);
        // Both start at 0, so for a path without a version the checks below also show that no
        // stray number was left in them.
        uint32_t most = 0;
        uint32_t least = 0;
        ASSERT_EQ(installer::getFileVersion(STRING(each.path.c_str()), most, least), each.found);
        EXPECT_EQ(most, each.most);
        EXPECT_EQ(least, each.least);
    }
}

// Adds the offered files to the folders, log, record and obsolete list of GroupInstallation. Tests
// that need other files put their own and do not call putSource.
class ProgramGroup : public GroupInstallation {
protected:
    // The group's files in the setup folder: App (1.2.1.0), Old (1.2.0.5), lib.txt
    // without a version, sub/deeper/data.txt.
    void putSource()
    {
        putCopy("setup/PROGRAM/App", newer);
        putCopy("setup/PROGRAM/Old", older);
        put("setup/PROGRAM/lib.txt", "library 2");
        put("setup/PROGRAM/sub/deeper/data.txt", "data 2");
    }
};

// With no file missing and no version lower, the whole group is left alone. A file without a
// version gives no reason to copy, even when its bytes differ, as lib.txt and data.txt show.
TEST_F(ProgramGroup, AGroupAllInstalledWithEqualVersionsIsNotCopied)
{
    putSource();
    putCopy("dest/App", newer);
    putCopy("dest/Old", older);
    put("dest/lib.txt", "library 1");
    put("dest/sub/deeper/data.txt", "data 1");
    EXPECT_EQ(install("PROGRAM"), installer::groupUpToDate);
    // The record follows the order of the walk, which ignores case: lib.txt stands between App and
    // Old. filesBelow, used further down, sorts capitals first.
    EXPECT_EQ(recordLines(), (std::vector<std::string>{"file dest/App skipped PROGRAM", "file dest/lib.txt skipped PROGRAM",
                                                       "file dest/Old skipped PROGRAM",
                                                       "file dest/sub/deeper/data.txt skipped PROGRAM"}));
    EXPECT_EQ(readBytes(folder / "dest/lib.txt"), "library 1") << "an unversioned file that differs too";
    EXPECT_EQ(readBytes(folder / "dest/sub/deeper/data.txt"), "data 1");
}

// The missing data.txt turns the group from left alone to handled, and then each file is decided
// by itself. App has an equal version and Old a higher one, so both stay; lib.txt has no version
// and is replaced, though the same file stays in an up-to-date group.
TEST_F(ProgramGroup, OneMissingFileHandlesTheWholeGroup)
{
    putSource();
    putCopy("dest/App", newer);
    putCopy("dest/Old", newer);
    put("dest/lib.txt", "library 1");
    EXPECT_EQ(install("PROGRAM"), installer::groupFileMissing);
    EXPECT_EQ(recordLines(),
              (std::vector<std::string>{"file dest/App skipped PROGRAM", "file dest/lib.txt update PROGRAM",
                                        "file dest/Old skipped PROGRAM", "directory dest/sub PROGRAM",
                                        "directory dest/sub/deeper PROGRAM", "file dest/sub/deeper/data.txt new PROGRAM"}));
    EXPECT_EQ(readBytes(folder / "dest/Old"), readBytes(newer)) << "a higher installed version stays";
    EXPECT_EQ(readBytes(folder / "dest/lib.txt"), "library 2");
    EXPECT_EQ(readBytes(folder / "dest/sub/deeper/data.txt"), "data 2");
    EXPECT_FALSE(qor_test::onDisk(folder / "dest/App.bak"));
}

TEST_F(ProgramGroup, ALowerInstalledVersionIsKeptAsBackup)
{
    putSource();
    putCopy("dest/App", older);
    putCopy("dest/Old", older);
    put("dest/lib.txt", "library 1");
    put("dest/sub/deeper/data.txt", "data 1");
    // Old has an equal version and is skipped, so the backup beside it must not be touched either.
    put("dest/Old.bak", "an earlier backup");
    EXPECT_EQ(install("PROGRAM"), installer::groupLowerVersion);
    EXPECT_EQ(recordLines(), (std::vector<std::string>{"file dest/App updateVersion PROGRAM", "file dest/lib.txt update PROGRAM",
                                                       "file dest/Old skipped PROGRAM",
                                                       "file dest/sub/deeper/data.txt update PROGRAM"}));
    EXPECT_EQ(readBytes(folder / "dest/App"), readBytes(newer));
    EXPECT_EQ(readBytes(folder / "dest/App.bak"), readBytes(older)) << "the old bytes";
    EXPECT_EQ(readBytes(folder / "dest/Old.bak"), "an earlier backup");
}

TEST_F(ProgramGroup, AnEarlierBackupStaysAndTheFileIsStillReplaced)
{
    putCopy("setup/PROGRAM/App", newer);
    putCopy("dest/App", older);
    put("dest/App.bak", "an earlier backup");
    EXPECT_EQ(install("PROGRAM"), installer::groupLowerVersion);
    EXPECT_EQ(recordLines(), (std::vector<std::string>{"file dest/App updateVersion PROGRAM"}));
    EXPECT_EQ(readBytes(folder / "dest/App"), readBytes(newer));
    EXPECT_EQ(readBytes(folder / "dest/App.bak"), "an earlier backup");
}

// The missing engine.so has the group handled, and aliases.conf, without a version, would be
// updated like lib.txt in the tests above. It holds the user's own database aliases, so an
// installed one is skipped and only a missing one is copied.
TEST_F(ProgramGroup, TheEnginesAliasFileIsNeverReplaced)
{
    put("setup/BDE/aliases.conf", "[new]\n");
    put("setup/BDE/engine.so", "engine 2");
    put("dest/ALIASES.CONF", "[mine]\n");
    put("dest/aliases.conf", "[mine]\n");
    EXPECT_EQ(install("BDE"), installer::groupFileMissing);
    EXPECT_EQ(recordLines(), (std::vector<std::string>{"file dest/aliases.conf skipped BDE", "file dest/engine.so new BDE"}));
    EXPECT_EQ(readBytes(folder / "dest/aliases.conf"), "[mine]\n");

    std::filesystem::remove(folder / "dest/aliases.conf");
    std::filesystem::remove(folder / "dest/engine.so");
    install("BDE");
    EXPECT_EQ(readBytes(folder / "dest/aliases.conf"), "[new]\n") << "a missing one is copied";
    EXPECT_EQ(recordLines().at(2), "file dest/aliases.conf new BDE");
}

// The description lists App alone, yet all four files arrive: what is installed comes from the
// group's folder, not from the list in setup.xml.
TEST_F(ProgramGroup, FilesTheDescriptionDoesNotNameAreInstalledToo)
{
    putSource();
    const std::string description =
        put("setup/setup.xml", "<setup><application title=\"Suite\" author=\"Maker\" version=\"1\"/>"
                               "<source><file source=\"PROGRAM/App\"/></source></setup>");
    const installer::SetupDescription read = installer::readSetupDescription(STRING(description.c_str()));
    ASSERT_EQ(read.groups[0].value.files.size(), 1u);
    EXPECT_EQ(install("PROGRAM"), installer::groupFileMissing);
    EXPECT_EQ(qor_test::filesBelow(destination),
              (std::vector<std::string>{"App", "Old", "lib.txt", "sub/deeper/data.txt"}));
}

// Two rules in one run: a replaced file takes over the mode and owner of the one it replaces, and
// a new file takes the mode of its source less the umask. The missing App is what has the group
// handled, so that lib.txt is replaced at all.
TEST_F(ProgramGroup, AReplacedFileKeepsItsModeAndOwnerAndANewProgramStaysExecutable)
{
    const qor_test::ScopedUmask umask(022);
    put("setup/PROGRAM/lib.txt", "library 2");
    putCopy("setup/PROGRAM/App", newer);
    ::chmod((folder / "setup/PROGRAM/App").c_str(), 0750);
    const std::string installed = put("dest/lib.txt", "library 1");
    ::chmod(installed.c_str(), 0604);
    uid_t owner = ::geteuid();
    gid_t group = ::getegid();
    // Giving a file to another user needs root. Otherwise the file belongs to the user who runs
    // the test, and the owner checks compare with that user.
    if (qor_test::runAsRoot()) {
        owner = 65534; // nobody
        group = 65534;
        ASSERT_EQ(::chown(installed.c_str(), owner, group), 0);
    }
    EXPECT_EQ(install("PROGRAM"), installer::groupFileMissing);
    struct stat replaced{};
    ASSERT_EQ(::stat(installed.c_str(), &replaced), 0);
    EXPECT_EQ(readBytes(installed), "library 2");
    // The mask drops the file type and keeps the permission bits with setuid, setgid and sticky.
    // 0604 is an unusual mode that a new file would not get under umask 022, so it can only come
    // from the old file.
    EXPECT_EQ(replaced.st_mode & 07777, 0604u);
    EXPECT_EQ(replaced.st_uid, owner);
    EXPECT_EQ(replaced.st_gid, group);
    struct stat program{};
    ASSERT_EQ(::stat((folder / "dest/App").c_str(), &program), 0);
    // 0750 gives group and others no write permission, the bits that umask 022 takes away, so it
    // arrives unchanged.
    EXPECT_EQ(program.st_mode & 07777, 0750u) << "the source's bits less the umask";
}

// Here the umask does take bits away: 0777 without 027 is 0750. The source really has 0777,
// because chmod is not subject to the umask.
TEST_F(ProgramGroup, ANewFileTakesTheUmask)
{
    const qor_test::ScopedUmask umask(027);
    putCopy("setup/PROGRAM/App", newer);
    ::chmod((folder / "setup/PROGRAM/App").c_str(), 0777);
    install("PROGRAM");
    struct stat program{};
    ASSERT_EQ(::stat((folder / "dest/App").c_str(), &program), 0);
    EXPECT_EQ(program.st_mode & 07777, 0750u);
}

// A copy stopped by the file-size limit fails with "Error creating <entry>" and
// leaves the installed file as it was, in both modes that replace one.
TEST_F(ProgramGroup, ACopyCutShortLeavesTheInstalledFileWhole)
{
    struct Case {
        const char* mode;
        std::string installedSource;
        std::string offeredSource;
    };
    // 256 KiB, far above the limit of 4096 bytes set below, so the copy breaks off partway. The
    // installed text is small, to make any bytes of the new one show at once.
    const std::string bigText = put("big.txt", std::string(256 * 1024, 'b'));
    const std::string smallText = put("small.txt", "installed");
    const Case cases[] = {{"update", smallText, bigText}, {"updateVersion", older, newer}};
    for (const Case& each : cases) {
        SCOPED_TRACE(each.mode);
        // Both folders are emptied for each case; a backup or a file from the case before would
        // spoil the list compared at the end.
        std::filesystem::remove_all(folder / "setup/PROGRAM");
        std::filesystem::remove_all(destination);
        const std::string entry = putCopy("setup/PROGRAM/App", each.offeredSource);
        put("setup/PROGRAM/new", "a missing file makes the group be copied");
        const std::string installed = putCopy("dest/App", each.installedSource);
        const std::string before = readBytes(installed);
        std::string failure;
        {
            // The limit is held in a block of its own, so it covers the installation and not the
            // files that the test writes for the next case.
            const qor_test::FileSizeLimit limit(4096);
            ASSERT_TRUE(limit.active);
            failure = qor_test::outcome([&] { install("PROGRAM"); });
        }
        // The message names the file in the setup folder that was being copied, not the installed
        // one.
        EXPECT_EQ(failure, "InstallerError: Error creating " + entry);
        EXPECT_EQ(readBytes(installed), before) << "byte-identical";
        // A version update makes its backup before the copy, so App.bak is there even though the
        // copy failed; a plain update makes none. The file "new" is absent in both cases, since
        // the failure at App ends the group.
        const std::vector<std::string> left =
            std::string(each.mode) == "update" ? std::vector<std::string>{"App"}
                                               : std::vector<std::string>{"App", "App.bak"};
        EXPECT_EQ(qor_test::filesBelow(destination), left) << "no copy left behind";
    }
}

// "up" leads to the setup folder and "self" back to PROGRAM, so a walk that followed either would
// come round to PROGRAM again and again. The walk lists the links by name without going into them,
// and the installation then neither copies nor records them.
TEST_F(ProgramGroup, ALinkToAFolderAboveIsNotEntered)
{
    put("setup/PROGRAM/App", "app");
    ASSERT_EQ(::symlink("..", (folder / "setup/PROGRAM/up").c_str()), 0);
    ASSERT_EQ(::symlink("../PROGRAM", (folder / "setup/PROGRAM/self").c_str()), 0);
    qor::DirectoryList files;
    installer::collectDirectoryFiles(files, STRING((setupFolder + "/PROGRAM").c_str()), STRING());
    std::vector<std::string> names;
    for (auto* node = files.getFirst(); node; node = qor::DirectoryList::getNext(node))
        names.push_back(node->value.name.getText());
    EXPECT_EQ(names, (std::vector<std::string>{setupFolder + "/PROGRAM/App", setupFolder + "/PROGRAM/self",
                                               setupFolder + "/PROGRAM/up"}));
    EXPECT_EQ(install("PROGRAM"), installer::groupFileMissing);
    // The destination does not exist beforehand in this test, so it is made and recorded as well,
    // ahead of the file in it.
    EXPECT_EQ(recordLines(), (std::vector<std::string>{"directory dest PROGRAM", "file dest/App new PROGRAM"}));
    EXPECT_EQ(qor_test::filesBelow(destination), (std::vector<std::string>{"App"}));
}

// createDirectories takes the path of a file and makes the folders above it; the last part,
// "file", is not made. A folder is recorded when it was not there, even if making it then fails,
// as x and y below the plain file "blocked" show; the result tells whether all of them could be
// made.
TEST_F(ProgramGroup, FoldersAreRecordedParentsFirstAlsoWhenMakingOneFails)
{
    put("dest/blocked", "a file where a folder should be");
    EXPECT_TRUE(installer().createDirectories(STRING((folder / "dest/new/deeper/file").c_str()), "PROGRAM"));
    EXPECT_TRUE(std::filesystem::is_directory(folder / "dest/new/deeper"));
    EXPECT_FALSE(installer().createDirectories(STRING((folder / "dest/blocked/x/y/file").c_str()), "DATA"));
    EXPECT_EQ(recordLines(), (std::vector<std::string>{"directory dest/new PROGRAM", "directory dest/new/deeper PROGRAM",
                                                       "directory dest/blocked/x DATA", "directory dest/blocked/x/y DATA"}))
        << "the walk goes on after a failure";
    EXPECT_TRUE(installer().createDirectories(STRING((folder / "dest/new/deeper/file").c_str()), "PROGRAM"));
    EXPECT_EQ(recordLines().size(), 4u) << "folders that exist are not recorded";
}

// Whatever an installation records is no longer obsolete, folders included: recording dest/sub
// takes it off the list. One recorded path takes off one entry, so of the two for dest/App the
// first stays. dest/gone is not in the group and stays too.
TEST_F(ProgramGroup, RecordedPathsLeaveTheObsoleteList)
{
    putSource();
    for (const std::string& path : {folder / "dest/App", folder / "dest/gone", folder / "dest/sub", folder / "dest/App",
                                    folder / "dest/DEST/lib.txt"})
        obsolete.add(STRING(path.c_str()));
    install("PROGRAM");
    std::vector<std::string> left;
    for (uint32_t i = 0; i < obsolete.list().size(); ++i)
        left.push_back(obsolete.list()[i].getText());
    EXPECT_EQ(left, (std::vector<std::string>{folder / "dest/App", folder / "dest/gone", folder / "dest/DEST/lib.txt"}))
        << "the last equal entry goes, compared with case";
}

// The engine's list as the flow reads it: plain names with "." and "..", which are
// not installed but count for the progress; the status shows each pass.
TEST_F(ProgramGroup, PlainNamesAreFoundInTheGroupFolderAndDotEntriesOnlyCount)
{
    put("setup/BDE/engine.so", "engine");
    put("setup/BDE/registry/bde.reg", "keys");
    qor::DirectoryList files;
    // findFiles lists this one folder with names alone, unlike collectDirectoryFiles, which gives
    // full paths and goes into subfolders. The installer has to find such names in the group's
    // folder by itself.
    files.findFiles(STRING((setupFolder + "/BDE").c_str()), STRING());
    int steps = 0;
    std::vector<std::string> status;
    // The two callbacks are the status text and the progress step, in this order.
    installer::FileInstaller withProgress(
        STRING(setupFolder.c_str()), log, record, obsolete,
        {[&](const STRING& text) { status.push_back(text.getText()); }, [&] { ++steps; }});
    EXPECT_EQ(withProgress.installGroup("BDE", files, STRING(destination.c_str())), installer::groupFileMissing);
    // Every listed entry is one step, installed or not, so a progress bar sized by the length of
    // the list reaches its end. The folder registry counts as one, and bde.reg in it is neither
    // counted nor installed.
    EXPECT_EQ(steps, 4) << "., .., engine.so and registry";
    EXPECT_EQ(status, (std::vector<std::string>{"Checking BDE", "Copying " + destination + "/engine.so"}));
    EXPECT_EQ(recordLines(), (std::vector<std::string>{"directory dest BDE", "file dest/engine.so new BDE"}));
    EXPECT_EQ(qor_test::filesBelow(destination), (std::vector<std::string>{"engine.so"}));
    // The text looked for ends in a dot, so it matches the names "." and ".." alike: neither may
    // appear in the log as a file that was handled.
    for (const std::string& line : logLines())
        EXPECT_EQ(line.find("iName=."), std::string::npos) << line;
}

} // namespace
