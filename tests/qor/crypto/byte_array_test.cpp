// What the block routines need of byte arrays: removing a range, and writing all
// bytes to a file that a failure leaves as it was.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>
#include <vector>

#include "qor/array.h"
#include "tests/qor/support.h"

namespace {

using namespace qor_test;

TEST(ByteArray, RemoveElements)
{
    const struct {
        const char* name;
        uint32_t start;
        uint32_t count;
        const char* left;
    } cases[] = {
        {"inside", 2, 3, "abfgh"},
        {"at the end", 5, 3, "abcde"},
        {"nothing", 3, 0, "abcdefgh"},
        {"from the end", 8, 2, "abcdefgh"},
        {"from beyond the end", 20, 1, "abcdefgh"},
        {"running past the end", 6, 100, "abcdef"},
        {"a count that wraps", 6, 0xFFFFFFFF, "abcdef"},
        {"all", 0, 8, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        qor::ArrayOfData array;
        array.addElements("abcdefgh", 8);
        array.removeElements(c.start, c.count);
        EXPECT_EQ(bytes(array), c.left);
        // The vacated slots are zero again: growing shows no removed byte.
        const uint32_t size = array.size();
        array.elementAt(7);
        EXPECT_EQ(std::string(array.getStorage() + size, 8 - size), std::string(8 - size, '\0'));
    }
}

TEST(ByteArray, WriteToFileReplacesTheFileWhole)
{
    TempFolder folder;
    const std::string path = folder / "out";
    writeBytes(path, "old content");
    qor::ArrayOfData array;
    array.addElements("new\0bytes", 9);
    array.writeToFile(path.c_str(), 0600);
    EXPECT_EQ(readBytes(path), std::string("new\0bytes", 9));
    struct stat info;
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0600u);

    qor::ArrayOfData empty;
    empty.writeToFile(path.c_str());
    EXPECT_EQ(readBytes(path), "");

    // A write that fails leaves the old file and nothing beside it.
    qor::ArrayOfData large;
    large.elementAt(64 * 1024 - 1);
    writeBytes(path, "old content");
    {
        FileSizeLimit limit(4096);
        ASSERT_TRUE(limit.active);
        EXPECT_EQ(outcome([&] { large.writeToFile(path.c_str()); }),
                  naming("WriteError: File Write Failed: <file>: Caused by: File too large", path));
    }
    EXPECT_EQ(readBytes(path), "old content");
    EXPECT_EQ(filesBelow(folder.root), std::vector<std::string>{"out"});
    const std::string inMissingFolder = folder / "missing/out";
    EXPECT_EQ(outcome([&] { array.writeToFile(inMissingFolder.c_str()); }),
              naming("OpenWriteError: File Open For Write Failed: <file>: Caused by: No such file or directory",
                     inMissingFolder));
}

} // namespace
