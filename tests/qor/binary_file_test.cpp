/*
 * Checks how single records are written to and read from little-endian binary files, down to the
 * exact bytes and error texts. A file starts with a magic number, a version and a size constant,
 * and the record follows. The tests pin the header alone, then feed hand-made files to the reader
 * and compare written files byte by byte. The rest makes the writer, the disk or the memory fail,
 * and checks what is thrown and what is left on disk.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <sstream>
#include <string>

#include "qor/binary_file.h"
#include "qor/exceptions.h"
#include "qor/safe_save_mode.h"
#include "tests/qor/support.h"

namespace {

// A record whose writer fails after writing a little.
struct FailingRecord {
    // The constant goes into the size field of the header, so the partly written file further down
    // has 04 00 00 00 there.
    static constexpr uint32_t binaryRecordSize = 4;
};

} // namespace

namespace qor {
// The specialization belongs to the namespace of its template, and it must come before the first
// writeToBinaryFile for this type: a use ahead of it would instantiate the general template
// instead.
template <>
void writeToBinaryStream<FailingRecord>(const FailingRecord&, std::ostream& stream)
{
    // Two bytes, CD then AB, go out before the throw, so a half-written record can be told from
    // one that was not begun.
    writeLittleEndian(stream, 0xABCD, 2);
    throw WriteError();
}
} // namespace qor

namespace {

using qor_test::NumberRecord;
using qor_test::outcome;
using qor_test::TempFolder;

std::string header(uint32_t magic, uint16_t version, uint32_t size)
{
    std::ostringstream out;
    qor::detail::writeBinaryHeader(out, magic, version, size);
    return out.str();
}

TEST(BinaryFile, HeaderBytes)
{
    // The low byte comes first in each field: 4 bytes of magic, 2 of version, 4 of size. Version 0
    // is left out altogether, which makes that header 8 bytes long. Size 316 is 0x013C and gives
    // 3C 01 00 00. The explicit lengths are needed because the literals contain zero bytes.
    EXPECT_EQ(header(0x8456, 2, 16), std::string("\x56\x84\0\0\x02\0\x10\0\0\0", 10));
    EXPECT_EQ(header(0x8456, 0, 16), std::string("\x56\x84\0\0\x10\0\0\0", 8));
    EXPECT_EQ(header(0x4C644372, 0x4372, 316), std::string("\x72\x43\x64\x4C\x72\x43\x3C\x01\0\0", 10));
}

TEST(BinaryFile, ReadChecksTheHeader)
{
    TempFolder folder;
    std::ostringstream record;
    qor::writeToBinaryStream(NumberRecord{42}, record);
    // This makes 14 bytes, 10 of header and 4 of record. The size 16 is matched against the type's
    // constant, not against the bytes that follow, so a record of 4 bytes passes.
    const std::string good = header(0x8456, 2, 16) + record.str();
    // The good file is cut at 8, in the middle of the size field, and at 12, two bytes into the
    // record. Where a version 0 file is read as version 2, its size 16 lands in the version field,
    // and 16 is not 2.
    struct Case {
        const char* what;
        std::string content;
        uint16_t version; // asked for
        std::string outcome;
    } cases[] = {
        {"matching", good, 2, "ok"},
        {"bytes behind the record", good + "trailing", 2, "ok"},
        {"version 0 file", header(0x8456, 0, 16) + std::string("\x2A\0\0\0", 4), 0, "ok"},
        {"other magic", header(0x8457, 2, 16) + std::string(4, '\0'), 2, "BadHeaderError: Bad Header: <file>"},
        {"other version", header(0x8456, 3, 16) + std::string(4, '\0'), 2, "BadHeaderError: Bad Header: <file>"},
        {"version 0 file read as version 2", header(0x8456, 0, 16) + std::string(4, '\0'), 2,
         "BadHeaderError: Bad Header: <file>"},
        {"other size constant", header(0x8456, 2, 17) + std::string(4, '\0'), 2, "BadHeaderError: Bad Header: <file>"},
        // Only the record's failure names the file.
        {"fewer than 4 bytes", "\x56\x84", 2, "ReadError: File Read Failed"},
        {"size field cut", good.substr(0, 8), 2, "ReadError: File Read Failed"},
        {"record cut", good.substr(0, 12), 2, "ReadError: File Read Failed: <file>"},
    };
    int i = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = folder / ("f" + std::to_string(i++));
        qor_test::writeBytes(path, c.content);
        NumberRecord record;
        EXPECT_EQ(outcome([&] { qor::readFromBinaryFile(path.c_str(), record, 0x8456, c.version); }),
                  qor_test::naming(c.outcome, path));
        if (c.outcome == "ok") {
            EXPECT_EQ(record.value, 42u);
        }
    }
}

TEST(BinaryFile, ReadOfAMissingFileNamesIt)
{
    TempFolder folder;
    const std::string path = folder / "missing";
    NumberRecord record;
    EXPECT_EQ(outcome([&] { qor::readFromBinaryFile(path.c_str(), record, 0x8456, 2); }),
              "OpenReadError: File Open For Read Failed: " + path + ": Caused by: No such file or directory");
}

TEST(BinaryFile, WrittenFilesAreExact)
{
    TempFolder folder;
    struct Case {
        uint16_t version;
        int mode;
        std::string expected;
    } cases[] = {
        {2, qor::safeSaveNewFile, std::string("\x56\x84\0\0\x02\0\x10\0\0\0\x2A\0\0\0", 14)},
        {0, qor::safeSaveInPlace, std::string("\x56\x84\0\0\x10\0\0\0\x2A\0\0\0", 12)},
        {0, qor::safeSaveNewFileKeepBackup, std::string("\x56\x84\0\0\x10\0\0\0\x2A\0\0\0", 12)},
    };
    for (const Case& c : cases) {
        // Two rows share version 0, so the mode is part of the name too and no row finds the file
        // of another.
        const std::string path = folder / ("v" + std::to_string(c.version) + "m" + std::to_string(c.mode));
        qor::writeToBinaryFile(qor::STRING(path.c_str()), NumberRecord{42}, 0x8456, c.version, c.mode);
        EXPECT_EQ(qor_test::readBytes(path), c.expected);
        NumberRecord back;
        qor::readFromBinaryFile(path.c_str(), back, 0x8456, c.version);
        EXPECT_EQ(back.value, 42u);
    }
}

TEST(BinaryFile, FailedWriterLeavesTheOldFile)
{
    TempFolder folder;
    const std::string path = folder / "index.dat";
    qor_test::writeBytes(path, "old index");
    EXPECT_EQ(outcome([&] {
                  qor::writeToBinaryFile(qor::STRING(path.c_str()), FailingRecord{}, 0x8456, 2, qor::safeSaveNewFile);
              }),
              "WriteError: File Write Failed: " + path);
    // The failed save must leave the old bytes under the name and no half-written ".new" file
    // beside it.
    EXPECT_EQ(qor_test::readBytes(path), "old index");
    EXPECT_FALSE(qor_test::onDisk(path + ".new"));

    // In place, the file keeps what had been written.
    EXPECT_THROW(qor::writeToBinaryFile(qor::STRING(path.c_str()), FailingRecord{}, 0x8456, 2, qor::safeSaveInPlace),
                 qor::WriteError);
    // These are the ten header bytes and the two that the record's writer got out before it threw.
    EXPECT_EQ(qor_test::readBytes(path), std::string("\x56\x84\0\0\x02\0\x04\0\0\0\xCD\xAB", 12));
}

// A write failure that the close reveals (the record still sat in the stream's buffer)
// reads like one met while writing: the cause first, then the file name.
TEST(BinaryFile, FailureAtTheEndNamesTheFileLast)
{
    TempFolder folder;
    const std::string path = folder / "index.dat";
    for (int mode : {qor::safeSaveInPlace, qor::safeSaveNewFile}) {
        SCOPED_TRACE(mode);
        std::string result;
        {
            // The whole file needs 14 bytes, so a limit of 6 is sure to be hit. The block lifts
            // the limit again before the result is compared.
            qor_test::FileSizeLimit limit(6);
            ASSERT_TRUE(limit.active);
            result = outcome([&] { qor::writeToBinaryFile(qor::STRING(path.c_str()), NumberRecord{7}, 0x8456, 2, mode); });
        }
        EXPECT_EQ(result, "WriteError: File Write Failed: Caused by: " + std::string(std::strerror(EFBIG)) + ": " + path);
        EXPECT_FALSE(qor_test::onDisk(path + ".new"));
    }
}

TEST(BinaryFile, WriteIntoAMissingFolderNamesTheFile)
{
    TempFolder folder;
    const std::string path = folder / "missing/index.dat";
    EXPECT_EQ(outcome([&] {
                  qor::writeToBinaryFile(qor::STRING(path.c_str()), NumberRecord{1}, 0x8456, 2, qor::safeSaveNewFile);
              }),
              "OpenWriteError: File Open For Write Failed: " + path + ": Caused by: No such file or directory");
}

// Each allocation of the reader fails in turn: the library's AllocError every time,
// no memory lost, and the record read whole once nothing fails.
TEST(BinaryFile, EachAllocationFailureOfTheReaderIsTheLibrarys)
{
    TempFolder folder;
    const std::string path = folder / "r\xE9sum\xE9.dat"; // a name that must be converted
    qor::writeToBinaryFile(qor::STRING(path.c_str()), NumberRecord{42}, 0x8456, 2, qor::safeSaveNewFile);
    NumberRecord record;
    qor_test::AllocationCountdown countdown;
    // A count of zero would mean that no allocation was made to fail, and the test would have
    // shown nothing.
    EXPECT_GT(countdown.failEachInTurn("readFromBinaryFile",
                                       [&] { qor::readFromBinaryFile(path.c_str(), record, 0x8456, 2); }),
              0);
    EXPECT_EQ(record.value, 42u);
}

} // namespace
