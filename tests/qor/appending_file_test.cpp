// The appending log file: new files made with the mode given, old lines kept, every
// line on disk as soon as it is written, and nothing at the name but a regular file
// written: links, folders and pipes leave the stream bad without changing anything.

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "qor/appending_file.h"
#include "tests/qor/support.h"

namespace {

using qor_test::contentOf;
using qor_test::readBytes;
using qor_test::ScopedUmask;
using qor_test::TempFolder;
using qor_test::writeBytes;

TEST(AppendingFile, AppendsToWhatIsThereAndMakesAMissingFileWithItsMode)
{
    ScopedUmask mask(022);
    TempFolder folder;
    const std::string path = folder / "run.log";
    for (const char* line : {"first\n", "second\n"}) {
        qor::AppendingFile log(path.c_str(), 0600);
        ASSERT_TRUE(log.is_open());
        log << line;
        EXPECT_TRUE(log.close());
    }
    EXPECT_EQ(readBytes(path), "first\nsecond\n");
    struct stat info{};
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0600u);

    // An existing file keeps its bits: only a new one is made with the mode.
    ::chmod(path.c_str(), 0640);
    qor::AppendingFile again(path.c_str(), 0600);
    again << "third\n";
    EXPECT_TRUE(again.close());
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0640u);
    EXPECT_EQ(readBytes(path), "first\nsecond\nthird\n");
}

TEST(AppendingFile, EveryLineIsOnDiskBeforeTheNextIsWritten)
{
    TempFolder folder;
    const std::string path = folder / "run.log";
    qor::AppendingFile log(path.c_str(), 0600);
    log << "Header: " << 42 << '\n';
    EXPECT_EQ(readBytes(path), "Header: 42\n");
    log << "more";
    EXPECT_EQ(readBytes(path), "Header: 42\nmore");
}

TEST(AppendingFile, WhatIsNoRegularFileIsNeitherFollowedNorWritten)
{
    struct Case {
        const char* name;
        void (*plant)(const std::string& path, const std::string& target);
        int error;
    } cases[] = {
        {"a link to a file", [](const std::string& path, const std::string& target) { ::symlink(target.c_str(), path.c_str()); },
         ELOOP},
        {"a dangling link", [](const std::string& path, const std::string&) { ::symlink("/nonexistent/x", path.c_str()); },
         ELOOP},
        {"a folder", [](const std::string& path, const std::string&) { ::mkdir(path.c_str(), 0700); }, EISDIR},
        // Without a reader the open gives up at once instead of waiting.
        {"a pipe", [](const std::string& path, const std::string&) { ::mkfifo(path.c_str(), 0600); }, ENXIO},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder folder;
        const std::string target = folder / "target";
        writeBytes(target, "kept");
        const std::string path = folder / "run.log";
        c.plant(path, target);
        qor::AppendingFile log(path.c_str(), 0600);
        EXPECT_FALSE(log.is_open());
        EXPECT_EQ(log.getOpenError(), c.error);
        log << "lost\n";
        EXPECT_TRUE(log.bad());
        EXPECT_TRUE(log.close());
        EXPECT_EQ(contentOf(target), "kept");
    }
}

} // namespace
