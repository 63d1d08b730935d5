// Files in folders that other users write: what a name itself holds, looked at
// without following a link or waiting on a pipe, and a file replaced by a rename or
// put in place only where nothing has the name.

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "qor/file.h"
#include "tests/qor/support.h"

namespace {

using namespace qor_test;

class FileAtName : public FilesInFolder {};

TEST_F(FileAtName, WhatTheNameItselfHolds)
{
    write("key", "text");
    ASSERT_EQ(::symlink((folder / "key").c_str(), (folder / "link").c_str()), 0);
    ASSERT_EQ(::mkfifo((folder / "pipe").c_str(), 0644), 0);
    ::mkdir((folder / "dir").c_str(), 0755);
    const struct {
        const char* name;
        qor::FileAtName::Kind kind;
        const char* content;
    } cases[] = {
        {"key", qor::FileAtName::regularFile, "text"},
        {"missing", qor::FileAtName::missing, ""},
        {"missing/below", qor::FileAtName::missing, ""},
        {"link", qor::FileAtName::other, ""},
        {"pipe", qor::FileAtName::other, ""}, // no writer: it would block a reader
        {"dir", qor::FileAtName::other, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const qor::FileAtName found = qor::readFileAtName((folder / c.name).c_str(), 100);
        EXPECT_EQ(found.kind, c.kind);
        EXPECT_EQ(found.content, c.content);
    }
    // A file beyond the limit is described but not read.
    const qor::FileAtName large = qor::readFileAtName((folder / "key").c_str(), 3);
    EXPECT_EQ(large.kind, qor::FileAtName::regularFile);
    EXPECT_EQ(large.size, 4);
    EXPECT_EQ(large.content, "");
}

TEST_F(FileAtName, AReplacedFileTakesModeAndTimeAndALinkIsNotFollowed)
{
    const std::string victim = folder / "victim";
    writeBytes(victim, "keep me");
    const std::string name = folder / "published";
    ASSERT_EQ(::symlink(victim.c_str(), name.c_str()), 0);
    {
        const ScopedUmask umask(077);
        qor::replaceFile(name.c_str(), "new", 0644, 1000000000);
    }
    EXPECT_EQ(readBytes(victim), "keep me");
    const qor::FileAtName found = qor::readFileAtName(name.c_str(), 100);
    EXPECT_EQ(found.kind, qor::FileAtName::regularFile);
    EXPECT_EQ(found.content, "new");
    EXPECT_EQ(found.modificationTime, 1000000000);
    struct stat info;
    ASSERT_EQ(::lstat(name.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0644u) << "the umask does not narrow the mode";
}

TEST_F(FileAtName, AFailedReplacementLeavesTheOldFileAndNothingElse)
{
    write("kept", "old");
    ::chmod(root.c_str(), 0555);
    asOrdinaryUser([&] {
        EXPECT_EQ(outcome([&] { qor::replaceFile((folder / "kept").c_str(), "new", 0644, 0); }),
                  naming("OpenWriteError: File Open For Write Failed: <file>: Caused by: Permission denied", folder / "kept"));
    });
    ::chmod(root.c_str(), 0755);
    EXPECT_EQ(readBytes(folder / "kept"), "old");
    int entries = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(root))
        ++entries;
    EXPECT_EQ(entries, 1);
}

// A new file is put in place only where nothing has the name: what was there, a link
// included, stays, and no new file is left beside it.
TEST_F(FileAtName, ANewFileIsPlacedOnlyWhereNothingHasTheName)
{
    write("taken", "first");
    write("victim", "keep me");
    ASSERT_EQ(::symlink((folder / "victim").c_str(), (folder / "link").c_str()), 0);
    const struct {
        const char* name;
        bool placed;
        qor::FileAtName::Kind kind; // then at the name
        const char* content;
    } cases[] = {
        {"free", true, qor::FileAtName::regularFile, "second"},
        {"taken", false, qor::FileAtName::regularFile, "first"},
        {"link", false, qor::FileAtName::other, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(qor::placeNewFile((folder / c.name).c_str(), "second", 0600, 1000000000), c.placed);
        const qor::FileAtName found = qor::readFileAtName((folder / c.name).c_str(), 100);
        EXPECT_EQ(found.kind, c.kind);
        EXPECT_EQ(found.content, c.content);
    }
    EXPECT_EQ(readBytes(folder / "victim"), "keep me");
    struct stat info;
    ASSERT_EQ(::lstat((folder / "free").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0600u);
    EXPECT_EQ(info.st_mtim.tv_sec, 1000000000);
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(root))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"free", "link", "taken", "victim"}));
}

// A new file to write under the name: whatever had it is replaced, a link is not
// followed, a folder refuses it, and nothing is left beside the name.
TEST_F(FileAtName, ACreatedFileReplacesWhatHadTheName)
{
    write("old", "old content");
    write("victim", "keep me");
    ASSERT_EQ(::symlink((folder / "victim").c_str(), (folder / "link").c_str()), 0);
    ::mkdir((folder / "dir").c_str(), 0755);
    const struct {
        const char* name;
        const char* outcome;
    } cases[] = {
        {"free", "ok"},
        {"old", "ok"},
        {"link", "ok"},
        {"dir", "OpenWriteError: File Open For Write Failed: <file>: Caused by: Is a directory"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string name = folder / c.name;
        EXPECT_EQ(outcome([&] {
                      const qor::FilePointer file = qor::createReplacingFile(name.c_str(), 0600);
                      std::fputs("new", file.get());
                  }),
                  naming(c.outcome, name));
        if (std::string(c.outcome) != "ok")
            continue;
        const qor::FileAtName found = qor::readFileAtName(name.c_str(), 100);
        EXPECT_EQ(found.kind, qor::FileAtName::regularFile);
        EXPECT_EQ(found.content, "new");
        struct stat info;
        ASSERT_EQ(::lstat(name.c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 07777, 0600u);
    }
    EXPECT_EQ(readBytes(folder / "victim"), "keep me");
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(root))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"dir", "free", "link", "old", "victim"}));
}

} // namespace
