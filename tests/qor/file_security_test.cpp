// A file's security taken from one file and given to another: its permission bits
// always, owner and group as far as the caller may give them, and the errors naming
// the file.

#include <gtest/gtest.h>

#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "qor/file_security.h"
#include "tests/qor/support.h"

namespace {

using namespace qor_test;

struct stat statOf(const std::string& path)
{
    struct stat info{};
    EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
    return info;
}

TEST(FileSecurity, WhatOneFileHadGoesOntoAnother)
{
    TempFolder folder;
    const std::string original = folder / "original";
    const std::string replacement = folder / "replacement";
    writeBytes(original, "old");
    writeBytes(replacement, "new");
    if (runAsRoot()) {
        ASSERT_EQ(::chown(original.c_str(), 65534, 65534), 0);
    }
    ASSERT_EQ(::chmod(original.c_str(), 04751), 0);
    ASSERT_EQ(::chmod(replacement.c_str(), 0600), 0);
    const qor::FileSecurity security(qor::STRING(original.c_str()));
    EXPECT_EQ(security.mode(), 04751u);
    security.write(qor::STRING(replacement.c_str()));
    const struct stat written = statOf(replacement);
    EXPECT_EQ(written.st_mode & 07777, 04751u) << "the set-id bit survives the change of owner";
    EXPECT_EQ(written.st_uid, statOf(original).st_uid);
    EXPECT_EQ(written.st_gid, statOf(original).st_gid);
}

TEST(FileSecurity, AGroupTheUserMayNotGiveStaysAsItWas)
{
    TempFolder folder;
    ASSERT_EQ(::chmod(folder.root.c_str(), 0777), 0);
    // Made before the drop: as root, a file of root's group, which nobody is no
    // member of.
    const std::string other = folder / "other";
    writeBytes(other, "y");
    ASSERT_EQ(::chmod(other.c_str(), 0640), 0);
    asOrdinaryUser([&] {
        const std::string mine = folder / "mine";
        writeBytes(mine, "x");
        const gid_t group = statOf(mine).st_gid;
        const qor::FileSecurity security(qor::STRING(other.c_str()));
        security.write(qor::STRING(mine.c_str()));
        EXPECT_EQ(statOf(mine).st_mode & 07777, 0640u);
        EXPECT_EQ(statOf(mine).st_gid, group) << "a group he is no member of is not given";
    });
}

TEST(FileSecurity, FailuresNameTheFile)
{
    TempFolder folder;
    const std::string missing = folder / "missing";
    writeBytes(folder / "there", "x");
    EXPECT_EQ(outcome([&] { qor::FileSecurity security(qor::STRING(missing.c_str())); }),
              "StatReadError: File Info For Read Failed: " + missing + ": Caused by: No such file or directory");
    const qor::FileSecurity security(qor::STRING((folder / "there").c_str()));
    EXPECT_EQ(outcome([&] { security.write(qor::STRING(missing.c_str())); }),
              "StatWriteError: File Info For Write Failed: " + missing + ": Caused by: No such file or directory");
}

} // namespace
