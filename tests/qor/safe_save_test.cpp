/*
 * Tests the file layer's whole-file operations against real temporary folders: plain copies, the
 * begin, open, write and commit or roll back protocol in its several modes, and staged copies that
 * get their name at the end. Most tests build a starting state on disk, run one operation and then
 * compare bytes, mode bits, times and the exact list of names in the folder, so a leftover
 * temporary file shows up as a failure. Errors are compared as text through outcome(), which fixes
 * the exception type, the file named and the cause. Failures come from real limits and permissions
 * or, further down, from replacements put into qor::os, which is shared by the whole process and
 * is put back by destructors. Saves must keep one order: begin gives the name to open, the
 * descriptor is closed, and then commit or roll back gets the same file and mode.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <optional>
#include <random>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "qor/detail/os.h"
#include "qor/exceptions.h"
#include "qor/safe_save.h"
#include "qor/string.h"
#include "tests/qor/support.h"

namespace {

using qor::safeSaveBackupFirst;
using qor::safeSaveInPlace;
using qor::safeSaveNewFile;
using qor::safeSaveNewFileKeepBackup;
using qor_test::contentOf;
using qor_test::FileSizeLimit;
using qor_test::ScopedUmask;
using qor_test::onDisk;
using qor_test::outcome;
using qor_test::readBytes;
using qor_test::TempFolder;
using qor_test::writeBytes;

// Base size of the large copies. Tests go one byte below it, exactly to it and a few bytes above
// it, so that a copy's last piece may be nearly full, full or tiny.
constexpr size_t fourMiB = 4 * 1024 * 1024;
// A mode that is none of the safe save's: it writes in place.
constexpr int otherMode = 7;

// Names are sorted because directory_iterator promises no order, so callers can compare with a
// literal list. Hidden files and dangling links are listed too, which is what lets the callers
// notice a temporary file left behind.
std::vector<std::string> folderNames(const std::string& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// The same size and seed give the same bytes on each run. The cast keeps the low eight bits of
// each random number, so NUL and bytes above 0x7F occur and a copy that treats its data as text
// would show.
std::string patternBytes(size_t size, unsigned seed)
{
    std::mt19937 random(seed);
    std::string bytes(size, '\0');
    for (char& c : bytes)
        c = static_cast<char>(random());
    return bytes;
}

// Sets whole seconds, with the access time first as utimensat expects. The ASSERT needs a void
// function and leaves just this helper, so after a failure the calling test still goes on.
void setTimes(const std::string& path, time_t access, time_t write)
{
    struct timespec t[2] = {{access, 0}, {write, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), t, 0), 0) << path;
}

// Follows symbolic links; tests that ask about a link itself call lstat. An ASSERT cannot be used
// in a function that returns a value, so a failure is recorded and the zeroed struct is returned,
// which keeps later comparisons defined.
struct stat statOf(const std::string& path)
{
    struct stat info{};
    EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
    return info;
}

TEST(CopyFile, BlockBoundariesAndTimes)
{
    struct Case {
        size_t size;
        time_t access, write;
    };
    // Times are seconds since 1970. The negative pair lies before it: -86400 is one day earlier
    // and -315619200 is the start of 1960, so a copy that holds times in an unsigned type would
    // fail here.
    const Case cases[] = {
        {0, 1300000000, 1200000000},
        // A small file's block is just above its size, at least 64 KiB.
        {64 * 1024 - 1, 1300000000, 1200000000},
        {64 * 1024, 1300000000, 1200000000},
        {64 * 1024 + 1, 1300000000, 1200000000},
        {fourMiB - 1, 1300000000, 1200000000},
        {fourMiB, 1000000000, 1100000000},
        {fourMiB + 1, 1600000000, 1500000000},
        // Beyond the 32-bit range of seconds.
        {17, 4102444800, 4102444800 + 3600},
        {5, -86400, -315619200},
    };
    for (const Case& c : cases) {
        TempFolder dir;
        // The size doubles as the seed, so two cases differ in their bytes as well as in length.
        const std::string bytes = patternBytes(c.size, static_cast<unsigned>(c.size));
        writeBytes(dir / "source", bytes);
        setTimes(dir / "source", c.access, c.write);
        qor::copyFile((dir / "source").c_str(), (dir / "copy").c_str());
        // Times first: reading the copy may move its access time.
        struct stat info = statOf(dir / "copy");
        // Compared inside EXPECT_TRUE so that a mismatch does not print megabytes of binary data.
        EXPECT_TRUE(readBytes(dir / "copy") == bytes) << "size " << c.size;
        EXPECT_EQ(info.st_mtim.tv_sec, c.write) << "size " << c.size;
        // Reading the source may have moved its access time; the copy takes it as the
        // source shows it after the copy, but never earlier than the write time.
        const time_t sourceAccess = statOf(dir / "source").st_atim.tv_sec;
        // The write time is the later one in two cases: 1100000000 against an access time of
        // 1000000000 for 4 MiB, and 3600 seconds later for 17 bytes. If reading left the source's
        // access time alone, those copies must show the write time for both; in the other cases
        // the access time set is already the later one.
        EXPECT_EQ(info.st_atim.tv_sec, std::max(sourceAccess, c.write)) << "size " << c.size;
        // No temporary file is left beside the copy.
        EXPECT_EQ(folderNames(dir.root), (std::vector<std::string>{"copy", "source"}));
    }
}

TEST(CopyFile, ReplacesAnExistingDestinationKeepingPermissionsAndLinks)
{
    TempFolder dir;
    writeBytes(dir / "source", "new bytes");
    // Longer than the new content, so bytes of the old file left behind the new ones would be
    // seen.
    writeBytes(dir / "dest", "a longer old content");
    ::chmod((dir / "dest").c_str(), 0640);
    qor::copyFile((dir / "source").c_str(), (dir / "dest").c_str());
    EXPECT_EQ(readBytes(dir / "dest"), "new bytes");
    // 0640 is the destination's own mode, set before the copy. A file newly created under the
    // common umask of 022 would have 0644 instead, so the bits must have been carried over.
    EXPECT_EQ(statOf(dir / "dest").st_mode & 07777, 0640u);
    // A file copied onto itself keeps its bytes.
    qor::copyFile((dir / "dest").c_str(), (dir / "dest").c_str());
    // Emptying the destination before reading the source would lose the content here, since both
    // are one file.
    EXPECT_EQ(readBytes(dir / "dest"), "new bytes");
    // A link as destination stays a link; the copy goes to the file it names.
    ASSERT_EQ(::symlink("dest", (dir / "link").c_str()), 0);
    writeBytes(dir / "source", "through the link");
    qor::copyFile((dir / "source").c_str(), (dir / "link").c_str());
    struct stat info;
    // lstat looks at the link itself; stat would follow it and report a regular file even if the
    // link were intact.
    ASSERT_EQ(::lstat((dir / "link").c_str(), &info), 0);
    EXPECT_TRUE(S_ISLNK(info.st_mode));
    EXPECT_EQ(readBytes(dir / "dest"), "through the link");
}

TEST(CopyFile, FailuresNameTheFileAndLeaveTheDestination)
{
    // The three cases fail at different stages: opening the source, reading it, and creating the
    // copy. In each the error must name the path the caller gave, not a temporary one.
    TempFolder dir;
    writeBytes(dir / "dest", "precious");
    ::mkdir((dir / "folder").c_str(), 0777);
    writeBytes(dir / "source", "x");
    struct Case {
        const char* what;
        std::string source, destination;
        std::string outcome;
    };
    const Case cases[] = {
        {"missing source", dir / "missing", dir / "dest",
         "OpenReadError: File Open For Read Failed: " + (dir / "missing") + ": Caused by: " + std::strerror(ENOENT)},
        // A folder opens but cannot be read: an error, not an empty copy.
        {"unreadable source", dir / "folder", dir / "dest",
         "ReadError: File Read Failed: " + (dir / "folder") + ": Caused by: " + std::strerror(EISDIR)},
        {"missing destination folder", dir / "source", dir / "nowhere/dest",
         "OpenWriteError: File Open For Write Failed: " + (dir / "nowhere/dest") + ": Caused by: " +
             std::strerror(ENOENT)},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(outcome([&] { qor::copyFile(c.source.c_str(), c.destination.c_str()); }), c.outcome) << c.what;
        EXPECT_EQ(readBytes(dir / "dest"), "precious") << c.what;
        // The exact list proves two things at once: no temporary file remains, and the missing
        // folder "nowhere" was not made on the way.
        EXPECT_EQ(folderNames(dir.root), (std::vector<std::string>{"dest", "folder", "source"})) << c.what;
    }
}

// What the caller may not write is refused as opening it for writing would be, and
// the destination stays as it was.
TEST(CopyFile, DestinationOrFolderNotWritable)
{
    // Root passes the permission checks that this test relies on, so the body runs as an ordinary
    // user.
    qor_test::asOrdinaryUser([] {
        struct Case {
            const char* what;
            mode_t fileBits, folderBits;
        };
        // Replacing a file by rename asks for write permission on the folder and not on the file,
        // so the first case passes only if the copy checks the destination itself. In the second
        // the file is writable, but its folder takes no new names.
        const Case cases[] = {
            {"read-only destination", 0444, 0755},
            {"folder not writable", 0644, 0555},
        };
        for (const Case& c : cases) {
            TempFolder dir;
            writeBytes(dir / "source", "new bytes");
            ::mkdir((dir / "out").c_str(), 0755);
            const std::string dest = dir / "out/dest";
            writeBytes(dest, "precious");
            ASSERT_EQ(::chmod(dest.c_str(), c.fileBits), 0);
            ASSERT_EQ(::chmod((dir / "out").c_str(), c.folderBits), 0);
            EXPECT_EQ(outcome([&] { qor::copyFile((dir / "source").c_str(), dest.c_str()); }),
                      "OpenWriteError: File Open For Write Failed: " + dest + ": Caused by: " + std::strerror(EACCES))
                << c.what;
            ::chmod((dir / "out").c_str(), 0755);
            EXPECT_EQ(readBytes(dest), "precious") << c.what;
            EXPECT_EQ(statOf(dest).st_mode & 07777, c.fileBits) << c.what;
            EXPECT_EQ(folderNames(dir / "out"), std::vector<std::string>{"dest"}) << c.what;
        }
    });
}

// The temporary copy beside the destination has a short name of its own, so that a
// destination whose name is near the system's limit still copies.
TEST(CopyFile, LongDestinationName)
{
    TempFolder dir;
    writeBytes(dir / "source", "bytes");
    // Common Linux file systems allow 255 bytes in a name. With 245 used, a temporary name formed
    // by adding more than ten bytes to the destination's would be refused with ENAMETOOLONG.
    const std::string name(245, 'n');
    for (int round = 0; round < 2; ++round) { // a new file, then one replaced
        qor::copyFile((dir / "source").c_str(), (dir / name).c_str());
        EXPECT_EQ(readBytes(dir / name), "bytes");
        EXPECT_EQ(folderNames(dir.root), (std::vector<std::string>{name, "source"}));
    }
}

TEST(CopyFile, FileSizeLimitFailsWithoutTouchingTheDestination)
{
    TempFolder dir;
    // 100 bytes over 4 MiB, far beyond the 64 KiB limit set below, so the limit is certain to be
    // met while the copy is being written.
    writeBytes(dir / "source", patternBytes(fourMiB + 100, 7));
    writeBytes(dir / "dest", "precious");
    std::string result;
    {
        // The limit holds for the whole process, so it lives in its own block, and the result is
        // kept as text to be checked once the limit is gone. Otherwise the test program's own
        // output could run into it.
        FileSizeLimit limit(64 * 1024);
        ASSERT_TRUE(limit.active);
        result = outcome([&] { qor::copyFile((dir / "source").c_str(), (dir / "dest").c_str()); });
    }
    // The bytes went to a temporary file, yet the error names the destination, the one path the
    // caller knows.
    EXPECT_EQ(result, "WriteError: File Write Failed: " + (dir / "dest") + ": Caused by: " + std::strerror(EFBIG));
    EXPECT_EQ(readBytes(dir / "dest"), "precious");
    EXPECT_EQ(folderNames(dir.root), (std::vector<std::string>{"dest", "source"}));
}

TEST(CopyFile, ACheckSeesEveryByteBeforeTheCopyTakesTheName)
{
    TempFolder dir;
    const std::string bytes = patternBytes(fourMiB + 9, 3);
    writeBytes(dir / "source", bytes);
    using CheckedCopy = void (*)(const qor::STRING&, const qor::STRING&, const qor::CopyCheck&);
    // The pointer type fixes the form that takes a check as its third argument, so both copy
    // functions run through the same loop body.
    for (const CheckedCopy copy : {CheckedCopy{qor::copyFile}, CheckedCopy{qor::copyFileUnflushed}}) {
        for (const bool refused : {true, false}) {
            SCOPED_TRACE(std::string(copy == CheckedCopy{qor::copyFile} ? "flushed, " : "unflushed, ") +
                         (refused ? "refused" : "passed"));
            // Written anew in each round, because a round that passed has replaced it with the
            // source's bytes.
            writeBytes(dir / "dest", "precious");
            std::string seen;
            // The first callback receives the blocks in order, the second gives the verdict after
            // the last block and before the destination is replaced. Throwing from the verdict
            // refuses the copy.
            const qor::CopyCheck check{[&](const char* block, std::size_t count) { seen.append(block, count); },
                                       [&] {
                                           EXPECT_TRUE(seen == bytes) << "every byte before the verdict";
                                           EXPECT_EQ(readBytes(dir / "dest"), "precious") << "not yet replaced";
                                           if (refused)
                                               throw qor::ReadError("refused", 0);
                                       }};
            const std::string result = outcome([&] { copy((dir / "source").c_str(), (dir / "dest").c_str(), check); });
            // The exception thrown by the verdict reaches the caller unchanged. Its error number
            // is 0, and so the text has no "Caused by" part.
            EXPECT_EQ(result, refused ? "ReadError: File Read Failed: refused" : "ok");
            EXPECT_TRUE(readBytes(dir / "dest") == (refused ? std::string("precious") : bytes));
            EXPECT_EQ(folderNames(dir.root), (std::vector<std::string>{"dest", "source"})) << "no copy left";
        }
    }
}

TEST(CopyFile, TwoThreadsCopyAtOnce)
{
    TempFolder dir;
    // The two sources differ in seed and length, so a buffer or temporary name shared between the
    // threads would show as wrong bytes or a wrong size.
    const std::string first = patternBytes(fourMiB * 2 + 3, 1);
    const std::string second = patternBytes(fourMiB * 2 + 5, 2);
    writeBytes(dir / "first", first);
    writeBytes(dir / "second", second);
    // The first round creates the copies, the later rounds replace them, so both paths run
    // concurrently.
    for (int round = 0; round < 3; ++round) {
        std::thread a([&] { qor::copyFile((dir / "first").c_str(), (dir / "first.copy").c_str()); });
        std::thread b([&] { qor::copyFile((dir / "second").c_str(), (dir / "second.copy").c_str()); });
        a.join();
        b.join();
        EXPECT_TRUE(readBytes(dir / "first.copy") == first) << "round " << round;
        EXPECT_TRUE(readBytes(dir / "second.copy") == second) << "round " << round;
    }
}

// The contents differ in length as well as text: 11 bytes old and 19 bytes new. A file that mixes
// the two cannot be taken for either.
const std::string oldContent = "old content";
const std::string newContent = "new content, longer";
// The first four bytes, "new ", are what a write cut off by the size limit leaves. It is built
// from newContent and must stay below it, because namespace variables of one source file are
// initialised from top to bottom.
const std::string partialContent = newContent.substr(0, 4);

// How a run of runSave ends; failedWrite ends with a roll back too, after a write that stopped
// early. Labels print the numeric value, so 0 is commit, 1 rollback and 2 failedWrite.
enum class Outcome { commit, rollback, failedWrite };

// One writer's run of the protocol. A failed write meets a real file-size limit
// after the first bytes, as a full disk would.
void runSave(const std::string& file, int mode, Outcome outcome)
{
    // Begin decides which name is written: name.new for modes 1 and 3, the file itself for modes 0
    // and 2. The result must go to the open call with the same mode, because the mode and not the
    // name decides whether an existing file is replaced or emptied.
    const qor::STRING name = qor::beginSafeSave(file.c_str(), mode);
    int fd = qor::openNewFileForWrite(name, mode);
    bool complete;
    {
        // An optional, so that the limit is set for failedWrite alone and is lifted at the end of
        // the block, before roll back has to write a restored file.
        std::optional<FileSizeLimit> limit;
        if (outcome == Outcome::failedWrite)
            limit.emplace(partialContent.size());
        // With the limit at 4 bytes, write returns 4 instead of 19 and complete becomes false.
        complete = ::write(fd, newContent.data(), newContent.size()) == static_cast<ssize_t>(newContent.size());
        // Needed only if the whole content got through despite the limit: one more byte then has
        // to meet it.
        if (complete && outcome == Outcome::failedWrite)
            complete = ::write(fd, "x", 1) == 1;
    }
    // The descriptor is closed before the protocol goes on, as commit and roll back work on names.
    ASSERT_EQ(::close(fd), 0);
    // Makes sure the run took the course the case describes; a failed write that did not fail
    // would otherwise test an ordinary roll back. The assertion leaves only this function.
    ASSERT_EQ(complete, outcome != Outcome::failedWrite);
    if (outcome == Outcome::commit)
        qor::commitSafeSave(file.c_str(), mode);
    else
        qor::rollbackSafeSave(file.c_str(), mode);
}

TEST(SafeSave, EveryModeOutcomeAndStartingState)
{
    using Content = std::optional<std::string>;
    // An empty optional means that no such file exists, which is different from a file of zero
    // bytes.
    const Content none;
    struct Case {
        int mode;
        Outcome outcome;
        bool present;
        // What must be found afterwards under the name itself, under name.new and under
        // name.backup.
        Content file, newFile, backup;
    };
    const Content old = oldContent, fresh = newContent, partial = partialContent;
    // Example: {safeSaveNewFile, rollback, true, old, none, none} starts with the old file, writes
    // a.dat.new and rolls back, so the old content stays and the new file is gone. Modes that
    // write in place without a backup cannot undo anything, so a roll back there leaves the new
    // content, or "new " after a failed write.
    const Case cases[] = {
        {safeSaveInPlace, Outcome::commit, true, fresh, none, none},
        {safeSaveInPlace, Outcome::rollback, true, fresh, none, none},
        {safeSaveInPlace, Outcome::failedWrite, true, partial, none, none},
        {safeSaveInPlace, Outcome::commit, false, fresh, none, none},
        {safeSaveInPlace, Outcome::rollback, false, fresh, none, none},
        {safeSaveInPlace, Outcome::failedWrite, false, partial, none, none},
        {safeSaveNewFile, Outcome::commit, true, fresh, none, none},
        {safeSaveNewFile, Outcome::rollback, true, old, none, none},
        {safeSaveNewFile, Outcome::failedWrite, true, old, none, none},
        {safeSaveNewFile, Outcome::commit, false, fresh, none, none},
        {safeSaveNewFile, Outcome::rollback, false, none, none, none},
        {safeSaveNewFile, Outcome::failedWrite, false, none, none, none},
        {safeSaveBackupFirst, Outcome::commit, true, fresh, none, old},
        {safeSaveBackupFirst, Outcome::rollback, true, old, none, none},
        {safeSaveBackupFirst, Outcome::failedWrite, true, old, none, none},
        {safeSaveBackupFirst, Outcome::commit, false, fresh, none, none},
        // Roll back cannot tell a file that was not there at begin from a lost backup:
        // it leaves the file (the output stream removes a file it made itself).
        {safeSaveBackupFirst, Outcome::rollback, false, fresh, none, none},
        {safeSaveBackupFirst, Outcome::failedWrite, false, partial, none, none},
        {safeSaveNewFileKeepBackup, Outcome::commit, true, fresh, none, old},
        {safeSaveNewFileKeepBackup, Outcome::rollback, true, old, none, none},
        {safeSaveNewFileKeepBackup, Outcome::failedWrite, true, old, none, none},
        {safeSaveNewFileKeepBackup, Outcome::commit, false, fresh, none, none},
        {safeSaveNewFileKeepBackup, Outcome::rollback, false, none, none, none},
        {safeSaveNewFileKeepBackup, Outcome::failedWrite, false, none, none, none},
        {otherMode, Outcome::commit, true, fresh, none, none},
        {otherMode, Outcome::failedWrite, true, partial, none, none},
    };
    for (const Case& c : cases) {
        TempFolder dir;
        const std::string file = dir / "a.dat";
        if (c.present)
            writeBytes(file, oldContent);
        runSave(file, c.mode, c.outcome);
        const std::string label = "mode " + std::to_string(c.mode) + " outcome " +
                                  std::to_string(static_cast<int>(c.outcome)) + (c.present ? " present" : " absent");
        EXPECT_EQ(contentOf(file), c.file) << label;
        EXPECT_EQ(contentOf(file + ".new"), c.newFile) << label;
        EXPECT_EQ(contentOf(file + ".backup"), c.backup) << label;
        // Nothing else is left in the folder.
        const size_t expected = static_cast<size_t>(c.file.has_value()) + c.newFile.has_value() + c.backup.has_value();
        // Counts the files the case expects, from 0 to 2 here, and compares with the number in the
        // folder, so a file under any further name fails the case.
        EXPECT_EQ(folderNames(dir.root).size(), expected) << label;
    }
}

TEST(SafeSave, ModeThreeKeepsThePreviousSave)
{
    TempFolder dir;
    const std::string file = dir / "a.dat";
    // The first save finds no file and makes no backup, the second backs up "first", the third
    // must replace that backup by "second". One backup is kept, not a chain.
    for (const char* content : {"first", "second", "third"}) {
        const qor::STRING name = qor::beginSafeSave(file.c_str(), safeSaveNewFileKeepBackup);
        int fd = qor::openNewFileForWrite(name, safeSaveNewFileKeepBackup);
        ASSERT_EQ(::write(fd, content, std::strlen(content)), static_cast<ssize_t>(std::strlen(content)));
        ::close(fd);
        qor::commitSafeSave(file.c_str(), safeSaveNewFileKeepBackup);
    }
    EXPECT_EQ(readBytes(file), "third");
    EXPECT_EQ(readBytes(file + ".backup"), "second");
    // The backup is a file of its own: a later write in place does not reach it.
    writeBytes(file, "changed");
    // The commit may make the backup as a second link to the old file. That stays separate because
    // the new content arrives by rename, so the name then leads to another file and a write in
    // place reaches that one alone.
    EXPECT_EQ(readBytes(file + ".backup"), "second");
}

TEST(SafeSave, EightBitNamesKeepTheirSuffixedFilesTogether)
{
    TempFolder dir;
    // Each \xE9 is one byte of the string's 8-bit character set.
    const qor::STRING file = qor::STRING(dir.root.c_str()) + "/r\xE9sum\xE9.dat";
    ASSERT_EQ(file.getCharSet(), qor::STRING::ansiCharSet);
    // On disk the same letter is UTF-8, two bytes C3 A9. The expected name is spelled out here
    // because the test's own helpers take the bytes as they are.
    const std::string onDiskName = dir / "r\xC3\xA9sum\xC3\xA9.dat";
    for (const char* content : {"first", "second"}) {
        const qor::STRING name = qor::beginSafeSave(file, safeSaveNewFileKeepBackup);
        int fd = qor::openNewFileForWrite(name, safeSaveNewFileKeepBackup);
        ASSERT_EQ(::write(fd, content, std::strlen(content)), static_cast<ssize_t>(std::strlen(content)));
        ::close(fd);
        qor::commitSafeSave(file, safeSaveNewFileKeepBackup);
    }
    EXPECT_EQ(readBytes(onDiskName), "second");
    EXPECT_EQ(readBytes(onDiskName + ".backup"), "first");
    qor::copyFile(file, file + ".copy");
    EXPECT_EQ(readBytes(onDiskName + ".copy"), "second");
    // The file, its backup and its copy. A fourth name would mean that one step had converted the
    // name differently from the others, for instance when a suffix was added.
    EXPECT_EQ(folderNames(dir.root).size(), 3u);
}

TEST(SafeSave, ModeTwoBackupHasTheFilesTimes)
{
    TempFolder dir;
    const std::string file = dir / "a.dat";
    writeBytes(file, oldContent);
    setTimes(file, 1300000000, 1200000000);
    // Mode 2 writes in place, so begin returns the file's own name, and the backup is already
    // complete when it returns.
    EXPECT_STREQ(qor::beginSafeSave(file.c_str(), safeSaveBackupFirst).getText(), file.c_str());
    EXPECT_EQ(statOf(file + ".backup").st_mtim.tv_sec, 1200000000);
    // Changes the content and also moves the write time to now, so the roll back has both to
    // restore.
    writeBytes(file, "garbage");
    qor::rollbackSafeSave(file.c_str(), safeSaveBackupFirst);
    EXPECT_EQ(readBytes(file), oldContent);
    EXPECT_EQ(statOf(file).st_mtim.tv_sec, 1200000000);
}

TEST(SafeSave, ModeTwoWithoutFileIgnoresAStaleBackup)
{
    TempFolder dir;
    const std::string file = dir / "a.dat";
    // Left by some earlier run. Roll back restores whatever lies under this name, so if begin let
    // it stay, "stale" would become the file's content although this save never made a backup.
    writeBytes(file + ".backup", "stale");
    runSave(file, safeSaveBackupFirst, Outcome::rollback);
    EXPECT_EQ(contentOf(file), newContent);
    EXPECT_FALSE(onDisk(file + ".backup"));
}

TEST(SafeSave, ModeTwoRollbackWithoutBackupKeepsTheFile)
{
    TempFolder dir;
    const std::string file = dir / "a.dat";
    writeBytes(file, oldContent);
    ASSERT_STREQ(qor::beginSafeSave(file.c_str(), safeSaveBackupFirst).getText(), file.c_str());
    // The backup went missing while the file was written.
    ASSERT_EQ(::unlink((file + ".backup").c_str()), 0);
    writeBytes(file, newContent);
    // Mode 2 does not use this name, yet roll back clears it away as well.
    writeBytes(file + ".new", "stray");
    qor::rollbackSafeSave(file.c_str(), safeSaveBackupFirst);
    EXPECT_EQ(contentOf(file), newContent);
    EXPECT_FALSE(onDisk(file + ".new"));
    // The form with std::nothrow reports by its result. Having no backup to restore counts as
    // success, here even on a second roll back.
    EXPECT_TRUE(qor::rollbackSafeSave(file.c_str(), 2, std::nothrow));
    EXPECT_EQ(contentOf(file), newContent);
}

TEST(SafeSave, NewFileIsCreatedAfreshNeverThroughALink)
{
    TempFolder dir;
    const std::string file = dir / "a.dat";
    writeBytes(dir / "victim", "victim's data");
    // The link sits where the new file is to be written. Opening through it would empty the
    // victim.
    ASSERT_EQ(::symlink((dir / "victim").c_str(), (file + ".new").c_str()), 0);
    const qor::STRING name = qor::beginSafeSave(file.c_str(), safeSaveNewFile);
    EXPECT_STREQ(name.getText(), (file + ".new").c_str());
    int fd = qor::openNewFileForWrite(name, safeSaveNewFile);
    ASSERT_GE(fd, 0);
    // Closed on exec, so a program started while the save is running does not inherit the
    // descriptor.
    EXPECT_TRUE(::fcntl(fd, F_GETFD) & FD_CLOEXEC);
    ASSERT_EQ(::write(fd, "new", 3), 3);
    ::close(fd);
    EXPECT_EQ(readBytes(dir / "victim"), "victim's data");
    struct stat info;
    ASSERT_EQ(::lstat((file + ".new").c_str(), &info), 0);
    // lstat was used, so a regular file here means that the link was replaced rather than
    // followed.
    EXPECT_TRUE(S_ISREG(info.st_mode));

    // A stale regular .new file is replaced, not appended to or kept.
    writeBytes(file + ".new", "stale and long");
    // Opened again without a new begin: replacing what lies under the name is the open call's
    // work.
    fd = qor::openNewFileForWrite(name, safeSaveNewFile);
    ASSERT_EQ(::write(fd, "x", 1), 1);
    ::close(fd);
    EXPECT_EQ(readBytes(file + ".new"), "x");

    // In place (modes 0 and 2) the file is emptied and written.
    writeBytes(file, "long old content");
    fd = qor::openNewFileForWrite(file.c_str(), safeSaveInPlace);
    ASSERT_EQ(::write(fd, "y", 1), 1);
    ::close(fd);
    EXPECT_EQ(readBytes(file), "y");

    // A file whose own name ends in ".new", written in place, is emptied rather than
    // replaced: its links and permissions stay.
    const std::string ownNew = dir / "notes.new";
    writeBytes(ownNew, "old notes");
    ASSERT_EQ(::chmod(ownNew.c_str(), 0600), 0);
    ASSERT_EQ(::stat(ownNew.c_str(), &info), 0);
    // An equal inode number after the save shows that it is still the same file, so other hard
    // links to it see the new content.
    const ino_t inode = info.st_ino;
    // Begin returns the name unchanged in this mode. Were the open call to go by the ".new" ending
    // instead of the mode, it would create a fresh file and the inode check below would fail.
    fd = qor::openNewFileForWrite(qor::beginSafeSave(ownNew.c_str(), safeSaveInPlace), safeSaveInPlace);
    ASSERT_EQ(::write(fd, "z", 1), 1);
    ::close(fd);
    ASSERT_EQ(::stat(ownNew.c_str(), &info), 0);
    EXPECT_EQ(info.st_ino, inode);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_EQ(readBytes(ownNew), "z");

    // The error keeps the full name passed in, suffix included, since that is the file that could
    // not be opened.
    EXPECT_EQ(outcome([&] { qor::openNewFileForWrite((dir / "nowhere/a.dat.new").c_str(), safeSaveNewFile); }),
              "OpenWriteError: File Open For Write Failed: " + (dir / "nowhere/a.dat.new") + ": Caused by: " +
                  std::strerror(ENOENT));
}

// A link planted at name.backup must not take the backup elsewhere: the backup is a
// file of its own under that name, and the link's target keeps its bytes.
TEST(SafeSave, BackupIsWrittenUnderItsNameNeverThroughALink)
{
    for (const int mode : {safeSaveBackupFirst, safeSaveNewFileKeepBackup}) {
        TempFolder dir;
        const std::string file = dir / "a.dat";
        writeBytes(file, oldContent);
        ASSERT_EQ(::chmod(file.c_str(), 0600), 0);
        writeBytes(dir / "victim", "victim's data");
        ASSERT_EQ(::symlink((dir / "victim").c_str(), (file + ".backup").c_str()), 0);
        // Mode 2 makes its backup at begin, mode 3 at commit, so only the second needs a complete
        // run before the backup can be inspected.
        if (mode == safeSaveBackupFirst)
            qor::beginSafeSave(file.c_str(), safeSaveBackupFirst);
        else
            runSave(file, safeSaveNewFileKeepBackup, Outcome::commit);
        const std::string label = "mode " + std::to_string(mode);
        EXPECT_EQ(readBytes(dir / "victim"), "victim's data") << label;
        struct stat info;
        ASSERT_EQ(::lstat((file + ".backup").c_str(), &info), 0) << label;
        EXPECT_TRUE(S_ISREG(info.st_mode)) << label;
        // The backup holds the file's bytes and is no more open than the file.
        EXPECT_EQ(info.st_mode & 07777, 0600u) << label;
        EXPECT_EQ(readBytes(file + ".backup"), oldContent) << label;
    }
}

// Permission bits and, where the caller may give them, owner and group of a file
// replaced by a copy or a save.
TEST(SafeSave, ReplacedFileKeepsPermissionsAndOwner)
{
    enum Way { copy, saveMode1, saveMode3 };
    // An ordinary user cannot change a file's owner, so without root the owner checks below
    // compare the user's own ids and mostly test the mode bits.
    const bool root = qor_test::runAsRoot();
    // With this umask a newly created file would get 0644 or 0755 at most by default, so neither
    // 0600 nor 0750 can come about unless the old file's bits are carried over.
    const ScopedUmask umask(022);
    for (const Way way : {copy, saveMode1, saveMode3}) {
        for (const mode_t bits : {mode_t{0600}, mode_t{0750}}) {
            TempFolder dir;
            const std::string file = dir / "a.dat";
            writeBytes(file, oldContent);
            ASSERT_EQ(::chmod(file.c_str(), bits), 0);
            // Only root can give a file away; the owner of a file it replaces stays.
            if (root) {
                // Any id that is not root's serves: files that root creates belong to root, so the
                // owner survives only if the replacement is given it explicitly.
                ASSERT_EQ(::chown(file.c_str(), 65534, 65534), 0);
            }
            const struct stat before = statOf(file);
            if (way == copy) {
                writeBytes(dir / "source", newContent);
                qor::copyFile((dir / "source").c_str(), file.c_str());
            } else {
                runSave(file, way == saveMode1 ? safeSaveNewFile : safeSaveNewFileKeepBackup, Outcome::commit);
            }
            const struct stat after = statOf(file);
            char label[32];
            // Printed in octal, as modes are read: "way 1 mode 750". std::to_string would give
            // 488.
            std::snprintf(label, sizeof label, "way %d mode %03o", static_cast<int>(way), static_cast<unsigned>(bits));
            EXPECT_EQ(readBytes(file), newContent) << label;
            EXPECT_EQ(after.st_mode & 07777, bits) << label;
            EXPECT_EQ(after.st_uid, before.st_uid) << label;
            EXPECT_EQ(after.st_gid, before.st_gid) << label;
        }
    }
}

TEST(SafeSave, FailingCommitThrowsAndKeepsBothContents)
{
    // What makes the commit fail: no new file to put in place, a folder that holds the file's
    // name, or a folder that holds the backup's name.
    enum Obstacle { nothingWritten, folderUnderTheName, folderUnderTheBackup };
    struct Case {
        int mode;
        Obstacle obstacle;
        const char* named; // the file the error names
    };
    const Case cases[] = {
        {safeSaveNewFile, nothingWritten, "a.dat.new"},
        {safeSaveNewFileKeepBackup, nothingWritten, "a.dat.new"},
        {safeSaveNewFile, folderUnderTheName, "a.dat"},
        {safeSaveNewFileKeepBackup, folderUnderTheBackup, "a.dat.backup"},
    };
    for (const Case& c : cases) {
        TempFolder dir;
        const std::string file = dir / "a.dat";
        const std::string label = "mode " + std::to_string(c.mode) + " obstacle " + std::to_string(c.obstacle);
        if (c.obstacle == folderUnderTheName) {
            ::mkdir(file.c_str(), 0777);
            // The file inside keeps the folder from being empty, so it cannot simply be removed to
            // make room, and it also serves as the old content to be preserved.
            writeBytes(file + "/inside", oldContent);
        } else {
            writeBytes(file, oldContent);
        }
        if (c.obstacle == folderUnderTheBackup) {
            ::mkdir((file + ".backup").c_str(), 0777);
            writeBytes(file + ".backup/inside", "x");
        }
        if (c.obstacle != nothingWritten)
            writeBytes(file + ".new", newContent);
        const std::string result = outcome([&] { qor::commitSafeSave(file.c_str(), c.mode); });
        // rfind with start position 0 finds a match at the very beginning or none, so this tests a
        // prefix. The cause after it is left open because it differs with the obstacle.
        EXPECT_EQ(result.rfind("WriteError: File Write Failed: " + (dir / c.named) + ": Caused by: ", 0), 0u)
            << label << ": " << result;
        // The old content is in the folder when the folder has the file's name, otherwise in the
        // file itself.
        const std::string oldPath = c.obstacle == folderUnderTheName ? file + "/inside" : file;
        EXPECT_EQ(readBytes(oldPath), oldContent) << label;
        // A failed commit leaves the new file where it is, so the caller still has both contents
        // and can decide what to do.
        EXPECT_EQ(contentOf(file + ".new"), c.obstacle == nothingWritten ? std::nullopt
                                                                         : std::optional<std::string>(newContent))
            << label;
    }
}

TEST(SafeSave, RollbackThatCannotRestoreKeepsTheBackup)
{
    TempFolder dir;
    const std::string file = dir / "a.dat";
    writeBytes(file, "partial");
    // A backup that cannot be read back.
    ::mkdir((file + ".backup").c_str(), 0777);
    // A folder can be opened but not read, so the restore fails. The backup must stay, as it is
    // the one place that would still hold the old content.
    EXPECT_FALSE(qor::rollbackSafeSave(file.c_str(), 2, std::nothrow));
    EXPECT_TRUE(onDisk(file + ".backup"));
    EXPECT_EQ(outcome([&] { qor::rollbackSafeSave(file.c_str(), safeSaveBackupFirst); }),
              "ReadError: File Read Failed: " + (file + ".backup") + ": Caused by: " + std::strerror(EISDIR));
    EXPECT_TRUE(onDisk(file + ".backup"));

    ::rmdir((file + ".backup").c_str());
    writeBytes(file + ".backup", oldContent);
    // The same call succeeds once the backup can be read, so a failed roll back can be repeated.
    // The backup is removed only after the restore has worked.
    EXPECT_TRUE(qor::rollbackSafeSave(file.c_str(), 2, std::nothrow));
    EXPECT_EQ(readBytes(file), oldContent);
    EXPECT_FALSE(onDisk(file + ".backup"));
}

// ---- Failures of the calls that the file layer lets tests replace ----

enum class Call { rename, fsync, link, copyReading, copyWriting };

// A call that fails from its n-th time on (counting from 1), with the given error.
struct Failure {
    Call call;
    // 1 fails the first call and all after it; 2 lets the first one through, which picks a later
    // step that uses the same system function.
    int fromCall;
    int error;
};

// Puts failing calls in the file layer's table, and the system's back when it goes.
class FailingCalls {
public:
    // The table holds plain function pointers, which cannot carry an object, so the plan and the
    // counters are static. One object may live at a time; each new one starts counting from zero.
    explicit FailingCalls(const std::vector<Failure>& failures)
    {
        planned = failures;
        renames = syncs = links = copies = 0;
        // The entries must stand in the order of the table's members. renameNoReplace is passed
        // through unchanged, since no failure can be planned for it.
        qor::os::calls = {&failingRename, &failingSync, &failingLink, &failingCopy,
                          qor::os::systemCalls.renameNoReplace};
    }
    ~FailingCalls() { qor::os::calls = qor::os::systemCalls; }
    // Not copyable: the destructor of a copy would put the system's calls back while the original
    // is still meant to fail them.
    FailingCalls(const FailingCalls&) = delete;
    FailingCalls& operator=(const FailingCalls&) = delete;

private:
    // The failure planned for this call of one of the calls, if any, with errno set to
    // its error.
    static const Failure* due(int& count, std::initializer_list<Call> calls)
    {
        // Counts each call, also when nothing is planned for it. With {fsync, 2, EIO} the first
        // flush raises the count to 1 and goes through, the second reaches 2 and fails.
        ++count;
        for (const Failure& failure : planned)
            for (Call call : calls)
                if (failure.call == call && count >= failure.fromCall) {
                    errno = failure.error;
                    return &failure;
                }
        return nullptr;
    }
    static int failingRename(const char* from, const char* to)
    {
        // A planned failure returns before the system is asked, so the files stay exactly as they
        // were ahead of that step.
        return due(renames, {Call::rename}) ? -1 : qor::os::systemCalls.rename(from, to);
    }
    static int failingSync(int fd) { return due(syncs, {Call::fsync}) ? -1 : qor::os::systemCalls.fsync(fd); }
    static int failingLink(const char* existing, const char* newName)
    {
        return due(links, {Call::link}) ? -1 : qor::os::systemCalls.link(existing, newName);
    }
    static int failingCopy(std::FILE* in, int out, char* block, std::size_t size, bool& readFailed,
                           const qor::os::BlockObserver& onBlock)
    {
        // Reading and writing are two ways for the one copy call to fail, so they share a counter.
        const Failure* failure = due(copies, {Call::copyReading, Call::copyWriting});
        if (!failure)
            return qor::os::systemCalls.copyBytes(in, out, block, size, readFailed, onBlock);
        // This call reports differently from the others: the error number is its result, and
        // readFailed tells whether the source or the destination is to be named in the message.
        readFailed = failure->call == Call::copyReading;
        return failure->error;
    }

    // Shared with the static functions above, and refilled by each constructor.
    static inline std::vector<Failure> planned;
    static inline int renames, syncs, links, copies;
};

// Each step of the protocol whose call fails: the error names the file of that step,
// and the files are left as the protocol promises.
TEST(SafeSave, FailingCallsLeaveWhatTheModePromises)
{
    using Content = std::optional<std::string>;
    // Starting state for each case is an existing file with the old content, so "old" under the
    // name means untouched and "fresh" means replaced.
    const Content none, old = oldContent, fresh = newContent;
    const std::string io = std::strerror(EIO), full = std::strerror(ENOSPC);
    struct Case {
        const char* what;
        int mode;
        Outcome outcome;
        std::vector<Failure> failures;
        std::string result; // "<file>" stands for the file's name
        Content file, newFile, backup;
    };
    // The order of the system calls matters to this table. In a mode 1 commit the first fsync is
    // for the new file and the second for the folder; a change that adds or moves a flush or
    // rename shifts the numbers.
    const Case cases[] = {
        {"rename of the new file", safeSaveNewFile, Outcome::commit, {{Call::rename, 1, EIO}},
         "WriteError: File Write Failed: <file>: Caused by: " + io, old, fresh, none},
        {"flush of the new file", safeSaveNewFile, Outcome::commit, {{Call::fsync, 1, EIO}},
         "WriteError: File Write Failed: <file>.new: Caused by: " + io, old, fresh, none},
        // The rename has happened: the new content is the file's.
        {"flush of the folder after the rename", safeSaveNewFile, Outcome::commit, {{Call::fsync, 2, EIO}},
         "WriteError: File Write Failed: <file>: Caused by: " + io, fresh, none, none},
        {"no second link: the backup is copied", safeSaveNewFileKeepBackup, Outcome::commit,
         {{Call::link, 1, EPERM}}, "ok", fresh, none, old},
        {"no second link and the backup copy fails", safeSaveNewFileKeepBackup, Outcome::commit,
         {{Call::link, 1, EPERM}, {Call::copyWriting, 1, ENOSPC}},
         "WriteError: File Write Failed: <file>.backup: Caused by: " + full, old, fresh, none},
        {"backup copy cannot read the file", safeSaveBackupFirst, Outcome::commit, {{Call::copyReading, 1, EIO}},
         "ReadError: File Read Failed: <file>: Caused by: " + io, old, none, none},
        {"backup copy cannot be written", safeSaveBackupFirst, Outcome::commit, {{Call::copyWriting, 1, ENOSPC}},
         "WriteError: File Write Failed: <file>.backup: Caused by: " + full, old, none, none},
        {"flush of the backup copy", safeSaveBackupFirst, Outcome::commit, {{Call::fsync, 1, EIO}},
         "WriteError: File Write Failed: <file>.backup: Caused by: " + io, old, none, none},
        // The backup's copy took the first rename; the restore's copy fails at the second.
        {"roll back whose restored copy cannot be put in place", safeSaveBackupFirst, Outcome::rollback,
         {{Call::rename, 2, EIO}},
         "WriteError: File Write Failed: <file>: Caused by: " + io, fresh, none, old},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempFolder dir;
        const std::string file = dir / "a.dat";
        writeBytes(file, oldContent);
        std::string result;
        {
            // Installed after the old file is written and gone before the files are inspected, so
            // it affects the save alone.
            FailingCalls failing(c.failures);
            result = outcome([&] { runSave(file, c.mode, c.outcome); });
        }
        EXPECT_EQ(result, qor_test::naming(c.result, file));
        EXPECT_EQ(contentOf(file), c.file);
        EXPECT_EQ(contentOf(file + ".new"), c.newFile);
        EXPECT_EQ(contentOf(file + ".backup"), c.backup);
        // No temporary copy is left behind.
        const size_t expectedFiles = static_cast<size_t>(c.file.has_value()) + c.newFile.has_value() + c.backup.has_value();
        EXPECT_EQ(folderNames(dir.root).size(), expectedFiles);
    }
}

// A child saves in mode 1 (a new file) again and again, each time a whole file of one repeated
// byte; killed at some moment, it must leave one complete version under the name.
TEST(SafeSave, KilledWriterLeavesAWholeFile)
{
    TempFolder dir;
    const std::string file = dir / "index.dat";
    // A multiple of the 4096 bytes written at a time: 64 writes for each file, which gives the
    // kill many points at which the new file is incomplete.
    const size_t size = 256 * 1024;
    writeBytes(file, std::string(size, 'a'));
    // The waiting time grows with the round, from 2 to 23 milliseconds, so that the kill falls at
    // different moments of the save.
    for (int round = 0; round < 8; ++round) {
        pid_t child = ::fork();
        ASSERT_GE(child, 0);
        // The child loops until it is killed. It leaves through _exit on an error, so that it does
        // not go on to run the rest of the tests or the parent's exit handlers.
        if (child == 0) {
            std::string content(size, 'a');
            for (int i = 1;; ++i) {
                // Neighbouring versions differ: 'b' for i = 1, 'c' for 2 and 'a' again for 26. A
                // file put together from two saves would therefore hold two letters.
                std::fill(content.begin(), content.end(), static_cast<char>('a' + i % 26));
                try {
                    const qor::STRING name = qor::beginSafeSave(file.c_str(), safeSaveNewFile);
                    int fd = qor::openNewFileForWrite(name, safeSaveNewFile);
                    for (size_t done = 0; done < size; done += 4096)
                        if (::write(fd, content.data() + done, 4096) != 4096)
                            ::_exit(2);
                    ::close(fd);
                    qor::commitSafeSave(file.c_str(), safeSaveNewFile);
                } catch (...) {
                    ::_exit(3);
                }
            }
        }
        ::usleep(static_cast<useconds_t>(2000 + round * 3000));
        ::kill(child, SIGKILL);
        int status = 0;
        // Waits until the child is gone, so nothing is still writing when the file is read.
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        // An exit status instead of a signal means that the child met a problem itself: 2 for a
        // short write, 3 for an exception.
        ASSERT_TRUE(WIFSIGNALED(status)) << "the writer stopped by itself: " << WEXITSTATUS(status);
        const std::string content = readBytes(file);
        ASSERT_EQ(content.size(), size) << "round " << round;
        // Finding no byte other than the first one means that the file is one version throughout.
        // Which version does not matter; if the kill came before the first commit, it is the 'a'
        // file from the start.
        EXPECT_EQ(content.find_first_not_of(content[0]), std::string::npos) << "round " << round;
    }
}

} // namespace

// A save through a symbolic link reaches the file the link names, as writing it
// would; the link stays a link and the protocol's files sit beside the real file.
TEST(SafeSave, SaveThroughALinkReachesTheFileItNames)
{
    for (int mode : {safeSaveInPlace, safeSaveNewFile, safeSaveBackupFirst, safeSaveNewFileKeepBackup}) {
        for (Outcome outcome : {Outcome::commit, Outcome::rollback}) {
            SCOPED_TRACE(::testing::Message() << "mode " << mode << (outcome == Outcome::commit ? " commit" : " rollback"));
            TempFolder dir;
            ASSERT_EQ(::mkdir((dir / "real").c_str(), 0700), 0);
            const std::string real = dir / "real/data.txt";
            const std::string link = dir / "data.txt";
            writeBytes(real, oldContent);
            ASSERT_EQ(::chmod(real.c_str(), 0640), 0);
            // A relative target is resolved from the folder of the link, not from the working
            // directory, so the save has to do the same to find the real file.
            ASSERT_EQ(::symlink("real/data.txt", link.c_str()), 0);

            runSave(link, mode, outcome);

            struct stat info;
            ASSERT_EQ(::lstat(link.c_str(), &info), 0);
            EXPECT_TRUE(S_ISLNK(info.st_mode));
            // In place there is nothing to return to, so a roll back in that mode leaves the new
            // content as well.
            const bool committed = outcome == Outcome::commit || mode == safeSaveInPlace;
            EXPECT_EQ(readBytes(real), committed ? newContent : oldContent);
            EXPECT_EQ(statOf(real).st_mode & 0777, 0640u);
            // Checked beside both names: the protocol's files belong in the real file's folder,
            // and nothing may appear next to the link.
            EXPECT_FALSE(onDisk(real + ".new"));
            EXPECT_FALSE(onDisk(link + ".new"));
            EXPECT_FALSE(onDisk(link + ".backup"));
            // A backup remains after a commit in the two modes that make one; a roll back uses it
            // up or never makes it.
            const bool keepsBackup =
                outcome == Outcome::commit && (mode == safeSaveBackupFirst || mode == safeSaveNewFileKeepBackup);
            EXPECT_EQ(onDisk(real + ".backup"), keepsBackup);
            if (keepsBackup) {
                EXPECT_EQ(readBytes(real + ".backup"), oldContent);
            }
        }
    }
}

// writeToFile through a link, as users keep configuration files linked from elsewhere.
TEST(SafeSave, WriteToFileThroughALink)
{
    TempFolder dir;
    const std::string real = dir / "real.txt";
    const std::string link = dir / "link.txt";
    writeBytes(real, "old");
    ASSERT_EQ(::chmod(real.c_str(), 0600), 0);
    ASSERT_EQ(::symlink("real.txt", link.c_str()), 0);
    // The result is false when the write succeeded.
    EXPECT_FALSE(qor::STRING("new").writeToFile(link.c_str()));
    EXPECT_EQ(readBytes(real), "new");
    struct stat info;
    ASSERT_EQ(::lstat(link.c_str(), &info), 0);
    EXPECT_TRUE(S_ISLNK(info.st_mode));
    // The mode of the file behind the link is kept, although its content was replaced.
    EXPECT_EQ(statOf(real).st_mode & 0777, 0600u);
}

// ---- The staged copy ----

TEST(StagedCopy, ShowsEveryBlockKeepsTheTimesAndPublishesWithoutReplacing)
{
    TempFolder dir;
    const std::string source = dir / "source";
    // More than 4 MiB, so that the observer is likely to be called with several blocks and their
    // order counts.
    const std::string content = patternBytes(fourMiB + 12345, 3);
    writeBytes(source, content);
    struct timespec times[2] = {{1000000000, 0}, {1100000000, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, source.c_str(), times, 0), 0);
    const std::string store = dir / "store";
    ::mkdir(store.c_str(), 0777);
    writeBytes(store + "/taken", "someone else's");
    // A link to nothing: the target does not exist, but the name is taken. A check that follows
    // links would consider it free.
    ASSERT_EQ(::symlink((dir / "nowhere").c_str(), (store + "/dangling").c_str()), 0);
    {
        std::string seen;
        // The constructor does the whole copy, so the observer has seen all bytes before the first
        // publish.
        qor::StagedCopy copy(source.c_str(), store.c_str(), [&](const char* bytes, std::size_t count) { seen.append(bytes, count); });
        EXPECT_EQ(seen, content);
        EXPECT_EQ(copy.size(), static_cast<int64_t>(content.size()));
        // A name that is taken gives false and no exception, and the copy remains usable, so the
        // caller can try another name.
        EXPECT_FALSE(copy.publish((store + "/taken").c_str()));
        EXPECT_FALSE(copy.publish((store + "/dangling").c_str()));
        EXPECT_TRUE(copy.publish((store + "/first").c_str()));
        EXPECT_FALSE(copy.publish((store + "/first").c_str()));
        // One copy may be published under several names; the destructor then removes only what is
        // temporary.
        EXPECT_TRUE(copy.publish((store + "/second").c_str()));
    }
    EXPECT_EQ(folderNames(store), (std::vector<std::string>{"dangling", "first", "second", "taken"}))
        << "the temporary name is gone";
    EXPECT_EQ(readBytes(store + "/taken"), "someone else's");
    // The dangling link was not written through, which would have created its target.
    EXPECT_FALSE(onDisk(dir / "nowhere"));
    EXPECT_EQ(contentOf(store + "/first"), content);
    EXPECT_EQ(contentOf(store + "/second"), content);
    struct stat info;
    ASSERT_EQ(::stat((store + "/first").c_str(), &info), 0);
    EXPECT_EQ(info.st_mtime, 1100000000);
}

TEST(StagedCopy, TheCopyHasTheModeGivenWhateverTheUmaskAndMayBeReadOnly)
{
    TempFolder dir;
    const std::string source = dir / "source";
    writeBytes(source, "stored bytes");
    ::chmod(dir.root.c_str(), 0777);
    ::chmod(source.c_str(), 0644);
    {
        ScopedUmask umask(0);
        for (const mode_t mask : {mode_t{0}, mode_t{022}, mode_t{077}}) {
            umask.set(mask);
            // The last entry holds no mode: the copy then gets what an ordinary new file gets,
            // 0666 less the umask.
            for (const std::optional<mode_t> mode : {std::optional<mode_t>{0400}, std::optional<mode_t>{0440},
                                                     std::optional<mode_t>{0444}, std::optional<mode_t>{}}) {
                // The numbers appear in decimal: umask 022 and mode 0400 give "copy-18-256". The
                // missing mode is written as 0, which is not among the given modes, so names do
                // not collide.
                const std::string name =
                    dir / ("copy-" + std::to_string(mask) + "-" + std::to_string(mode.value_or(0)));
                {
                    qor::StagedCopy copy(source.c_str(), dir.root.c_str(), {}, mode);
                    ASSERT_TRUE(copy.publish(name.c_str()));
                }
                struct stat info;
                ASSERT_EQ(::stat(name.c_str(), &info), 0);
                // A given mode is exact: 0444 stays 0444 even under umask 077. Without one, umask
                // 022 gives 0644 and 077 gives 0600.
                EXPECT_EQ(info.st_mode & 07777, mode.value_or(0666 & ~mask)) << name;
                EXPECT_EQ(contentOf(name), "stored bytes");
            }
        }
    }
    // An owner without root's powers writes the read-only copy all the same.
    qor_test::asOrdinaryUser([&] {
        const std::string name = dir / "copy-of-an-ordinary-user";
        // Opening up the folder and the source above is what lets another user read the source and
        // create files here.
        qor::StagedCopy copy(source.c_str(), dir.root.c_str(), {}, 0440);
        ASSERT_TRUE(copy.publish(name.c_str()));
        EXPECT_EQ(contentOf(name), "stored bytes");
        // Confirms that the copy really is read-only for its owner; root would be granted write
        // access whatever the bits say.
        EXPECT_NE(::access(name.c_str(), W_OK), 0);
    });
}

TEST(StagedCopy, FailuresNameTheirFileAndLeaveNothingBehind)
{
    const std::string io = std::strerror(EIO), full = std::strerror(ENOSPC);
    struct Case {
        const char* what;
        std::vector<Failure> failures;
        bool sourceIsFolder;
        std::string result; // "<file>" stands for the folder copied into
    };
    // A folder as source is refused at opening here, while copyFile reports it at the first read.
    // Failures before publishing name the folder copied into, as the copy has no name of its own
    // yet; later ones name the path being published.
    const Case cases[] = {
        {"the source is a folder", {}, true,
         "OpenReadError: File Open For Read Failed: <source>: Caused by: " + std::string(std::strerror(EISDIR))},
        {"reading the source", {{Call::copyReading, 1, EIO}}, false, "ReadError: File Read Failed: <source>: Caused by: " + io},
        {"writing the copy", {{Call::copyWriting, 1, ENOSPC}}, false, "WriteError: File Write Failed: <file>: Caused by: " + full},
        {"flushing the copy", {{Call::fsync, 1, EIO}}, false, "WriteError: File Write Failed: <file>: Caused by: " + io},
        {"publishing", {{Call::link, 1, EIO}}, false, "WriteError: File Write Failed: <file>/name: Caused by: " + io},
        {"flushing the folder after publishing", {{Call::fsync, 2, EIO}}, false,
         "WriteError: File Write Failed: <file>/name: Caused by: " + io},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempFolder dir;
        const std::string store = dir / "store";
        ::mkdir(store.c_str(), 0777);
        std::string source = dir / "source";
        if (c.sourceIsFolder)
            ::mkdir(source.c_str(), 0777);
        else
            writeBytes(source, "content");
        std::string result;
        {
            FailingCalls failing(c.failures);
            // Copying and publishing run in one function, so whichever fails, the copy's
            // destructor has cleaned up by the time the result is returned.
            result = outcome([&] {
                qor::StagedCopy copy(source.c_str(), store.c_str());
                copy.publish((store + "/name").c_str());
            });
        }
        std::string expected = qor_test::naming(c.result, store);
        if (const std::size_t at = expected.find("<source>"); at != std::string::npos)
            expected.replace(at, 8, source);
        EXPECT_EQ(result, expected);
        // Empty also when the flush after publishing fails: the name just made is taken away
        // again. A commit in mode 1 differs, as it keeps the new content after such a failure.
        EXPECT_TRUE(folderNames(store).empty());
    }
}

// Makes the file layer's files without a name fail as a file system (or kernel)
// without them does, while it lives; 0 refuses nothing.
class UnnamedFilesRefused {
public:
    explicit UnnamedFilesRefused(int error)
    {
        // Static because the replacement is a plain function without an object; it is set before
        // the function is installed, so a call finds the right error.
        refusal = error;
        if (error != 0)
            qor::os::createUnnamedFile = &refuse;
    }
    // Puts the system's function back in any case, which changes nothing if none was replaced.
    ~UnnamedFilesRefused() { qor::os::createUnnamedFile = qor::os::systemCreateUnnamedFile; }
    UnnamedFilesRefused(const UnnamedFilesRefused&) = delete;
    UnnamedFilesRefused& operator=(const UnnamedFilesRefused&) = delete;

private:
    // Fails the way a system call does, with -1 and errno set, and ignores where the file was
    // wanted.
    static int refuse(const std::string&, std::optional<mode_t>)
    {
        errno = refusal;
        return -1;
    }
    static inline int refusal = 0;
};

// The copy has no name before it is published; where the file system refuses such a
// file it has a temporary one in the folder while it lives. Either way the published
// copy has the bytes, the mode and the times, and a failure leaves nothing.
TEST(StagedCopy, WithoutANameOrWithATemporaryOneWhereTheFileSystemHasNoUnnamedFiles)
{
    struct Case {
        const char* what;
        int refusal; // 0: unnamed files made
    };
    // All three errors must lead to the temporary name. Treating just one of them as "not
    // available" and throwing on the others would fail the last cases.
    const Case cases[] = {
        {"unnamed", 0},
        {"the file system has none", EOPNOTSUPP},
        {"the kernel has none", EISDIR},
        {"refused otherwise", EINVAL},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const UnnamedFilesRefused refused(c.refusal);
        TempFolder dir;
        const std::string source = dir / "source";
        writeBytes(source, "the bytes");
        setTimes(source, 1000000000, 1100000000);
        const std::string store = dir / "store";
        ::mkdir(store.c_str(), 0777);
        {
            qor::StagedCopy copy(source.c_str(), store.c_str(), {}, 0440);
            // Taken while the copy lives and before it is published, the one moment at which the
            // two ways can be told apart from outside.
            const std::vector<std::string> whileCopied = folderNames(store);
            if (c.refusal == 0) {
                EXPECT_TRUE(whileCopied.empty());
            } else {
                ASSERT_EQ(whileCopied.size(), 1u);
                // The X characters stand for whatever the system chooses, so length and ending are
                // compared, not the name itself.
                EXPECT_EQ(whileCopied[0].size(), std::string(".XXXXXX.tmp").size()) << whileCopied[0];
                EXPECT_EQ(whileCopied[0].substr(whileCopied[0].size() - 4), ".tmp");
            }
            EXPECT_TRUE(copy.publish((store + "/first").c_str()));
            EXPECT_FALSE(copy.publish((store + "/first").c_str()));
            EXPECT_TRUE(copy.publish((store + "/second").c_str()));
        }
        EXPECT_EQ(folderNames(store), (std::vector<std::string>{"first", "second"}));
        for (const char* name : {"/first", "/second"}) {
            EXPECT_EQ(contentOf(store + name), "the bytes");
            EXPECT_EQ(statOf(store + name).st_mode & 07777, 0440u);
            EXPECT_EQ(statOf(store + name).st_mtime, 1100000000);
        }
        const std::string failed = outcome([&] {
            // Declared before the copy and therefore destroyed after it, so the copy's clean-up
            // also runs with the failing table in place.
            FailingCalls failing({{Call::link, 1, EIO}});
            qor::StagedCopy copy(source.c_str(), store.c_str());
            copy.publish((store + "/third").c_str());
        });
        EXPECT_EQ(failed, "WriteError: File Write Failed: " + store + "/third: Caused by: " + std::strerror(EIO));
        // The failed third publish has left neither its name nor a temporary file, and the earlier
        // copies are untouched.
        EXPECT_EQ(folderNames(store), (std::vector<std::string>{"first", "second"}));
    }
}

// A flush group makes a folder once for its copies: the publish makes it for the first
// copy only, and again once a link into it fails (the folder removed meanwhile, a file
// in its place), as outside a group, where it is made before every publish.
TEST(StagedCopy, AFlushGroupMakesAFolderForItsFirstCopyAndAgainWhenTheLinkFails)
{
    TempFolder dir;
    const std::string source = dir / "source";
    writeBytes(source, "the bytes");
    const std::string folder = dir / "folder";
    // Counts the calls to makeFolder, which is how the test sees whether publish took the folder
    // for granted.
    int made = 0;
    const auto makeFolder = [&] {
        ++made;
        // An existing name is accepted, whether it is a folder or a file. With a file there, the
        // function succeeds and the failure shows up in the link that follows.
        if (::mkdir(folder.c_str(), 0777) != 0 && errno != EEXIST)
            throw qor::MakeDirectoryError(folder.c_str(), errno);
    };
    const auto publish = [&](const std::string& name) {
        // The copy is staged in the parent folder, because the target folder may not exist until
        // publish makes it.
        qor::StagedCopy copy(source.c_str(), dir.root.c_str());
        return outcome([&] { EXPECT_TRUE(copy.publish((folder + "/" + name).c_str(), makeFolder)); });
    };
    EXPECT_EQ(publish("outside-1"), "ok");
    EXPECT_EQ(publish("outside-2"), "ok");
    EXPECT_EQ(made, 2) << "outside a group: before every publish";
    {
        qor::FlushGroup group;
        EXPECT_EQ(publish("group-1"), "ok");
        EXPECT_EQ(publish("group-2"), "ok");
        // The folder was already there from before, but the group does not know that, so its first
        // copy still calls the function once: 2 becomes 3.
        EXPECT_EQ(made, 3) << "once for the group";
        std::filesystem::remove_all(folder);
        EXPECT_EQ(publish("group-3"), "ok");
        // The group takes the folder as made, the link fails, the folder is made again and the
        // link is repeated.
        EXPECT_EQ(made, 4) << "again for a folder gone";
        EXPECT_EQ(contentOf(folder + "/group-3"), "the bytes");
        std::filesystem::remove_all(folder);
        writeBytes(folder, "a file in the folder's place");
        // The first link fails on the file, makeFolder finds the name taken and returns, and the
        // second link fails in the same way. That error goes to the caller, so there is one new
        // attempt and not a loop.
        EXPECT_EQ(publish("group-4"), "WriteError: File Write Failed: " + folder + "/group-4: Caused by: " +
                                          std::strerror(ENOTDIR));
        EXPECT_EQ(made, 5);
        EXPECT_EQ(readBytes(folder), "a file in the folder's place");
    }
    {
        // A new group knows none of the folders of the one before.
        std::filesystem::remove(folder);
        qor::FlushGroup group;
        EXPECT_EQ(publish("next-group"), "ok");
        EXPECT_EQ(made, 6);
    }
    // The earlier copies went with the folders that were removed, so just the last one is left.
    EXPECT_EQ(folderNames(folder), std::vector<std::string>{"next-group"});
    EXPECT_EQ(folderNames(dir.root), (std::vector<std::string>{"folder", "source"})) << "no temporary name stays";
}
