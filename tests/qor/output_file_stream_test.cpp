#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "qor/array.h"
#include "qor/exceptions.h"
#include "qor/output_file_stream.h"
#include "qor/safe_save_mode.h"
#include "qor/string.h"
#include "tests/qor/support.h"

namespace {

using qor::safeSaveBackupFirst;
using qor::safeSaveInPlace;
using qor::safeSaveNewFile;
using qor::safeSaveNewFileKeepBackup;
using qor::STRING;
using qor_test::contentOf;
using qor_test::FileSizeLimit;
using qor_test::onDisk;
using qor_test::outcome;
using qor_test::readBytes;
using qor_test::TempFolder;
using qor_test::writeBytes;

// The output stream in each mode: which files exist after a close, and after a
// destruction without close.
TEST(OutputFileStream, CommitsOnCloseAndRollsBackOtherwise)
{
    struct Case {
        int mode;
        bool closed;
        bool oldFile;
        std::string target;       // content afterwards; "-" for no file
        std::string backup;       // of name.backup
    } cases[] = {
        {safeSaveInPlace, true, true, "new", "-"},
        {safeSaveInPlace, false, true, "new", "-"},
        {safeSaveNewFile, true, true, "new", "-"},
        {safeSaveNewFile, false, true, "old", "-"},
        {safeSaveNewFile, true, false, "new", "-"},
        {safeSaveNewFile, false, false, "-", "-"},
        {safeSaveBackupFirst, true, true, "new", "old"},
        {safeSaveBackupFirst, false, true, "old", "-"},
        {safeSaveBackupFirst, true, false, "new", "-"},
        {safeSaveBackupFirst, false, false, "-", "-"},
        {safeSaveNewFileKeepBackup, true, true, "new", "old"},
        {safeSaveNewFileKeepBackup, false, true, "old", "-"},
        {7, true, true, "new", "-"}, // any other mode writes in place
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << (c.closed ? " closed" : " not closed")
                                        << (c.oldFile ? " over a file" : " new file"));
        TempFolder folder;
        const std::string path = folder / "a.dat";
        if (c.oldFile)
            writeBytes(path, "old");
        {
            qor::basic_ofstream<char> out(STRING(path.c_str()), c.mode);
            ASSERT_TRUE(out.good());
            EXPECT_EQ(out.getTargetName(), STRING(path.c_str()));
            out << "new";
            if (c.closed) {
                out.close();
                EXPECT_TRUE(out.getTargetName().isEmpty());
            }
        }
        EXPECT_EQ(contentOf(path).value_or("-"), c.target);
        EXPECT_EQ(contentOf(path + ".backup").value_or("-"), c.backup);
        EXPECT_FALSE(onDisk(path + ".new"));
    }
}

// Mode 2 over no file removes on roll back only the file it made itself.
TEST(OutputFileStream, ModeTwoRollbackRemovesOnlyItsOwnFile)
{
    TempFolder folder;
    const std::string path = folder / "a.dat";
    {
        qor::basic_ofstream<char> out(STRING(path.c_str()), safeSaveBackupFirst);
        ASSERT_TRUE(out.good());
        out << "partial";
        // Another file was put under the name meanwhile.
        writeBytes(folder / "other", "someone else's");
        ASSERT_EQ(::rename((folder / "other").c_str(), path.c_str()), 0);
    }
    EXPECT_EQ(contentOf(path).value_or("-"), "someone else's");
}

// Mode 2 through a link to a file not there yet: the file the stream made where the
// link points is its own, and goes on roll back; the link stays.
TEST(OutputFileStream, ModeTwoRollbackThroughALinkRemovesTheFileItMade)
{
    TempFolder folder;
    const std::string link = folder / "a.dat";
    const std::string target = folder / "target.dat";
    ASSERT_EQ(::symlink("target.dat", link.c_str()), 0);
    {
        qor::basic_ofstream<char> out(STRING(link.c_str()), safeSaveBackupFirst);
        ASSERT_TRUE(out.good());
        out << "partial";
    }
    EXPECT_FALSE(onDisk(target));
    struct stat info;
    ASSERT_EQ(::lstat(link.c_str(), &info), 0);
    EXPECT_TRUE(S_ISLNK(info.st_mode));
}

// A stream dropped unclosed whose roll back cannot restore the file (a folder took its
// name meanwhile) throws nothing from its destructor and keeps the backup, the only
// copy of the old content left.
TEST(OutputFileStream, RollbackThatCannotRestoreKeepsTheBackup)
{
    TempFolder folder;
    const std::string path = folder / "a.dat";
    writeBytes(path, "old content");
    auto dropUnclosed = [&] {
        qor::basic_ofstream<char> out(STRING(path.c_str()), safeSaveBackupFirst);
        ASSERT_TRUE(out.good());
        out << "partial";
        ASSERT_EQ(::unlink(path.c_str()), 0);
        ASSERT_EQ(::mkdir(path.c_str(), 0700), 0);
    };
    EXPECT_NO_THROW(dropUnclosed());
    EXPECT_EQ(contentOf(path + ".backup").value_or("-"), "old content");
}

TEST(OutputFileStream, FailedWriteRollsBackAndThrows)
{
    TempFolder folder;
    const std::string path = folder / "a.dat";
    writeBytes(path, "old content");
    {
        FileSizeLimit limit(4096);
        ASSERT_TRUE(limit.active);
        qor::basic_ofstream<char> out(STRING(path.c_str()), safeSaveNewFile);
        ASSERT_TRUE(out.good());
        const std::string data(10000, 'x');
        out.write(data.data(), static_cast<std::streamsize>(data.size()));
        EXPECT_EQ(outcome([&] { out.close(); }),
                  "WriteError: File Write Failed: " + path + ": Caused by: " + std::strerror(EFBIG));
        EXPECT_TRUE(out.getTargetName().isEmpty());
    }
    EXPECT_EQ(readBytes(path), "old content");
    EXPECT_FALSE(onDisk(path + ".new"));
}

TEST(OutputFileStream, OpenFailureIsLeftToTheCaller)
{
    TempFolder folder;
    const std::string path = folder / "no/such/folder/a.dat";
    qor::basic_ofstream<char> out(STRING(path.c_str()), safeSaveNewFile);
    EXPECT_FALSE(out.good());
    EXPECT_FALSE(out.is_open());
    EXPECT_EQ(out.getOpenError(), ENOENT);
    out.close(); // nothing to close or commit
}

TEST(WriteToFile, ReplacesTheFileAndReportsFailure)
{
    TempFolder folder;
    const std::string path = folder / "t.txt";
    struct Case {
        STRING text;
        std::string content;
    } cases[] = {
        {STRING("first"), "first"},
        {STRING(), ""},
        {STRING("caf\xE9"), "caf\xE9"},
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(c.text.writeToFile(path.c_str()));
        EXPECT_EQ(readBytes(path), c.content);
        EXPECT_FALSE(onDisk(path + ".new"));
    }
    EXPECT_TRUE(STRING("x").writeToFile((folder / "missing/t.txt").c_str()));
}

TEST(WriteToFile, AFailedWriteKeepsTheOldFile)
{
    TempFolder folder;
    const std::string path = folder / "t.txt";
    writeBytes(path, "old");
    FileSizeLimit limit(4096);
    ASSERT_TRUE(limit.active);
    STRING big;
    big.assignChars('x', 10000);
    EXPECT_TRUE(big.writeToFile(path.c_str()));
    EXPECT_EQ(readBytes(path), "old");
    EXPECT_FALSE(onDisk(path + ".new"));
}

} // namespace
