// The checksum text of a file: md5sum's digest in Base64, for every size around the
// read blocks; the failures name the path.

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <sys/stat.h>

#include "Source/Ledra/repository/storage/file_checksum.h"
#include "tests/qor/support.h"
#include "tests/support/md5sum.h"

namespace {

using namespace qor_test;

class FileChecksum : public FilesInFolder {};

TEST_F(FileChecksum, IsTheBase64OfMd5sumsDigest)
{
    // The sizes sit on both sides of 1 MiB, where a read loop changes course: one block and one
    // leaves a single byte for a last short read.
    const std::size_t block = 1024 * 1024;
    struct Case {
        const char* what;
        std::size_t size;
    };
    const Case cases[] = {
        {"empty", 0}, {"one byte", 1}, {"one block less one", block - 1}, {"one block", block},
        {"one block and one", block + 1}, {"three blocks and a half", 3 * block + block / 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string content(c.size, '\0');
        // Since 1 MiB is a multiple of 256, i * 7 alone would repeat in each block; i / 251 shifts
        // the pattern, so blocks read twice or in the wrong order change the digest.
        for (std::size_t i = 0; i < c.size; ++i)
            content[i] = static_cast<char>(i * 7 + i / 251);
        const qor::STRING path = write("file", content);
        const std::string expected = md5sumBase64(path.getText());
        // An MD5 digest has 16 bytes, which Base64 pads to 24 characters; another length means the
        // helper failed.
        ASSERT_EQ(expected.size(), 24u);
        EXPECT_EQ(bytes(computeFileMd5(path)), expected);
    }
    // A fixed text checks the empty file without the helper.
    EXPECT_EQ(bytes(computeFileMd5(write("empty", ""))), "1B2M2Y8AsgTpgAmY7PhCfg==");
}

TEST_F(FileChecksum, EqualContentsGiveEqualTextsAndOneChangedByteAnother)
{
    const std::string content(5000, 'x');
    std::string changed = content;
    // The length stays 5000, so the content alone tells the two files apart.
    changed[4321] = 'y';
    const std::string first = bytes(computeFileMd5(write("a", content)));
    EXPECT_EQ(bytes(computeFileMd5(write("b", content))), first);
    EXPECT_NE(bytes(computeFileMd5(write("c", changed))), first);
}

TEST_F(FileChecksum, AFolderAPipeOrNothingCannotBeOpened)
{
    struct Case {
        std::string path;
        int cause;
    };
    // The pipe has no writer: reading it would wait for ever.
    ASSERT_EQ(::mkfifo((folder / "pipe").c_str(), 0644), 0);
    const Case cases[] = {{root, EISDIR}, {folder / "missing", ENOENT}, {folder / "pipe", ENOTSUP}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        // The cause is compared too, so that the pipe's ENOTSUP cannot pass for a missing file.
        EXPECT_EQ(outcome([&] { computeFileMd5(c.path.c_str()); }),
                  "OpenReadError: File Open For Read Failed: " + c.path + ": Caused by: " + std::strerror(c.cause));
    }
}

} // namespace
