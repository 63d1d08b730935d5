/*
 * Checks the binary record of CryptoShared, writer and reader, against bytes put together by hand.
 * Small helpers build a header, length-prefixed blocks and a sample record, so that the expected
 * bytes do not come from the codec under test. The tests work first on streams, with exact bytes,
 * sorting of the key table, large and false counts and damaged fields, and then on files, with
 * replacement, failed saves and failing allocations. Wrapped keys and content are plain short
 * texts here, as nothing is encrypted or unlocked.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "qor/crypto/crypto_shared.h"
#include "qor/exceptions.h"
#include "qor/memory_stream.h"
#include "qor/binary_codec.h"
#include "tests/qor/support.h"

namespace {

using qor_test::bytes;
using qor_test::outcome;
using qor::CryptoShared;
using qor::STRING;

// Lowest byte first: le(20, 2) is 14 00. Numbers in the expected records are built with this.
std::string le(uint64_t value, int width)
{
    std::string out;
    for (int i = 0; i < width; ++i)
        out.push_back(static_cast<char>(value >> (8 * i)));
    return out;
}

// The fields add up to 2+2+2+2+4+4+4 = 20 bytes, the value of the size field itself. The defaults
// make a header the reader accepts, so a test can spoil one field and leave the others right.
std::string cryptoHeader(uint32_t plainLength, uint16_t magic = 0xAF62, uint16_t version = 1, uint16_t size = 20,
                         uint16_t padding = 0, uint32_t plainBlock = 0, uint32_t cipherBlock = 0)
{
    return le(magic, 2) + le(version, 2) + le(size, 2) + le(padding, 2) + le(plainBlock, 4) + le(cipherBlock, 4) +
           le(plainLength, 4);
}

// An 8-byte length and then the bytes, the form shared by content, names and wrapped keys:
// block("bob") takes 11 bytes.
std::string block(const std::string& bytes) { return le(bytes.size(), 8) + bytes; }

// The length is passed along, so a NUL inside the text is kept.
qor::ArrayOfData data(const std::string& s)
{
    qor::ArrayOfData a;
    a.addElements(s.data(), static_cast<uint32_t>(s.size()));
    return a;
}

// Puts the entry straight into the table, past addRecipient, so the value can be any text and no
// RSA key is needed.
void addKey(CryptoShared& record, const char* name, const std::string& wrapped)
{
    record.keys.getOrCreateElement(STRING(name)).value = data(wrapped);
}

// Must stay above sampleBytes, which is built from it when the program starts; within one file
// such objects are initialised in the order they stand.
const std::string content16("0123456789abcdef");

// The record of two recipients in the block form and its bytes, as the writer must
// give them.
CryptoShared sample()
{
    // bob goes in before alice, yet the expected bytes have alice first, so the table's order is
    // tested too. The plain length 5 is less than the 16 content bytes, and alice's value holds a
    // NUL that would cut a C string short.
    CryptoShared record;
    record.version = CryptoShared::blockVersion;
    record.plainLength = 5;
    record.content = data(content16);
    addKey(record, "bob", "KB");
    addKey(record, "alice", std::string("K\0A", 3));
    return record;
}

// 20 header bytes, 24 of content, 8 for the count, then 13 + 11 for alice and 11 + 10 for bob: 97
// bytes.
const std::string sampleBytes = cryptoHeader(5) + block(content16) + le(2, 8) + block("alice") +
                                block(std::string("K\0A", 3)) + block("bob") + block("KB");

// Keeps the table's own order, so comparing the result also checks the sorting.
std::vector<std::string> names(const CryptoShared& record)
{
    std::vector<std::string> out;
    for (uint32_t i = 0; i < record.keys.size(); ++i)
        out.emplace_back(record.keys[i].key.getText());
    return out;
}

// Starts from a new record each time, so nothing is left over from an earlier read. Errors of the
// reader pass through to the caller.
CryptoShared readRecord(const std::string& input)
{
    std::istringstream in(input);
    CryptoShared record;
    qor::readFromBinaryStream(record, in);
    return record;
}

TEST(CryptoShared, WriterBytesAreExact)
{
    std::ostringstream out;
    // The stream form has no file header, so the output starts with the crypto header.
    qor::writeToBinaryStream(sample(), out);
    EXPECT_EQ(out.str(), sampleBytes);
}

TEST(CryptoShared, ReaderTakesTheRecordBack)
{
    // From a standard stream, and from a memory stream, whose length checks seek.
    qor::ArrayOfData inMemory = data(sampleBytes);
    qor::iBinaryStream memory(inMemory);
    CryptoShared fromMemory;
    qor::readFromBinaryStream(fromMemory, memory);
    // Both ways of reading must give the same record, hence one set of checks for the two.
    for (const CryptoShared& record : {readRecord(sampleBytes), fromMemory}) {
        EXPECT_EQ(record.plainLength, 5u);
        EXPECT_EQ(bytes(record.content), content16);
        ASSERT_EQ(names(record), (std::vector<std::string>{"alice", "bob"}));
        EXPECT_EQ(bytes(record.keys[0].value), std::string("K\0A", 3));
        EXPECT_EQ(bytes(record.keys[1].value), "KB");
    }
}

TEST(CryptoShared, EmptyRecord)
{
    // With no content and no keys just the two 8-byte zeros follow the header, 36 bytes in all.
    CryptoShared empty;
    empty.version = CryptoShared::blockVersion;
    std::ostringstream out;
    qor::writeToBinaryStream(empty, out);
    EXPECT_EQ(out.str(), cryptoHeader(0) + le(0, 8) + le(0, 8));

    // A content length of 0 leaves the content as it was; the table is replaced.
    std::istringstream in(out.str());
    // Reads into a record that is already filled, to tell what the reader replaces from what it
    // leaves alone.
    CryptoShared record = sample();
    qor::readFromBinaryStream(record, in);
    EXPECT_EQ(bytes(record.content), content16);
    EXPECT_EQ(record.keys.size(), 0u);
    EXPECT_EQ(record.plainLength, 0u);
}

TEST(CryptoShared, KeyTableOutOfOrderIsSorted)
{
    // Each value is the initial of its name, so a sort that moved names without their values would
    // be noticed.
    const std::string input = cryptoHeader(1) + block(content16) + le(3, 8) + block("carol") + block("C") +
                              block("alice") + block("A") + block("bob") + block("B");
    CryptoShared record = readRecord(input);
    EXPECT_EQ(names(record), (std::vector<std::string>{"alice", "bob", "carol"}));
    EXPECT_EQ(bytes(record.keys[record.keys.findElement(STRING("carol"))].value), "C");
    EXPECT_EQ(bytes(record.keys[record.keys.findElement(STRING("alice"))].value), "A");
}

// A large table in reverse order is put in order once, not entry by entry.
TEST(CryptoShared, LargeReversedKeyTable)
{
    const int count = 50000;
    // Padded with zeros to five digits so that the order of the names is that of the numbers;
    // unpadded, user10 would sort before user9. The nine characters and the NUL fit the 16 bytes.
    auto name = [](int i) {
        char text[16];
        std::snprintf(text, sizeof text, "user%05d", i);
        return std::string(text);
    };
    std::string input = cryptoHeader(1) + block(content16) + le(count, 8);
    for (int i = count - 1; i >= 0; --i)
        input += block(name(i)) + block(std::to_string(i));
    const auto start = std::chrono::steady_clock::now();
    CryptoShared record = readRecord(input);
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    // The time is recorded and printed but not checked, so a slow machine does not fail the test.
    RecordProperty("read_ms", std::to_string(ms));
    std::printf("50000 reversed entries read in %.1f ms\n", ms);
    ASSERT_EQ(record.keys.size(), static_cast<uint32_t>(count));
    // ASSERT ends the test at the first wrong entry instead of reporting up to 50000 of them.
    for (int i = 0; i < count; ++i) {
        ASSERT_EQ(std::string(record.keys[i].key.getText()), name(i));
        ASSERT_EQ(bytes(record.keys[i].value), std::to_string(i));
    }
    // A name twice is refused among many as among few.
    std::string twice = cryptoHeader(1) + block(content16) + le(count + 1, 8);
    // All 50000 names come once, then user25000 a second time as the last entry, far from its
    // first place; the count says 50001 to match.
    for (int i = count - 1; i >= 0; --i)
        twice += block(name(i)) + block("v");
    twice += block(name(count / 2)) + block("again");
    EXPECT_THROW(readRecord(twice), qor::BadHeaderError);
}

// A pipe cannot tell the bytes left: a huge entry count takes memory only for the
// entries that come.
TEST(CryptoShared, CountOnAStreamThatCannotSeek)
{
    // Sets up a read area and overrides no seeking function, so the defaults of std::streambuf
    // report failure for every seek and tell.
    class PipeBuf : public std::streambuf {
    public:
        // The parameter hides the member of the same name and has been moved from, so the read
        // area must be set with `this->data`.
        explicit PipeBuf(std::string data) : data(std::move(data)) { setg(this->data.data(), this->data.data(), this->data.data() + this->data.size()); }

    private:
        std::string data;
    };
    // Static because the hook is a plain function pointer: a lambda with captures would not
    // convert to it, and a static needs no capture. It is set to 0 separately so that a repeated
    // run starts afresh.
    static std::size_t largest;
    largest = 0;
    {
        // Notes the largest single request and still allocates. The previous function is back in
        // place at the end of the block.
        const qor_test::ScopedValue<qor::CallocFunction> measuring(qor::callocBlock, [](std::size_t n, std::size_t size) {
            largest = std::max(largest, n * size);
            return std::calloc(n, size);
        });
        // The count promises 2147483647 entries but a single one follows, so the read must end in
        // ReadError after alice.
        PipeBuf pipe(cryptoHeader(1) + block(content16) + le(0x7FFFFFFF, 8) + block("alice") + block("A"));
        std::istream in(&pipe);
        CryptoShared record;
        EXPECT_THROW(qor::readFromBinaryStream(record, in), qor::ReadError);
    }
    // One MiB is far above what this small record needs and far below a table allocated at once
    // for the promised count.
    EXPECT_LT(largest, 1u << 20);
}

TEST(CryptoShared, DamagedRecordsAreRefused)
{
    const std::string badHeader = "BadHeaderError: Bad Header";
    const std::string read = "ReadError: File Read Failed";
    const std::string alloc = "AllocError: Memory Allocation Failed";
    // A valid rest of a record with no keys, so in the cases that use it the header alone can be
    // the cause of the refusal.
    const std::string body = block(content16) + le(0, 8);
    // Lengths and counts from 2^32 on give AllocError, while those that fit 32 bits but exceed the
    // input give ReadError: 0x7FFFFFF0 content bytes are announced and 3 follow. Contradictions
    // inside a complete record, such as a repeated name, give BadHeaderError.
    struct Case {
        const char* what;
        std::string input;
        std::string outcome;
    } cases[] = {
        {"header magic", cryptoHeader(1, 0xAF63) + body, badHeader},
        {"header version 0", cryptoHeader(1, 0xAF62, 0) + body, badHeader},
        {"header version 3", cryptoHeader(1, 0xAF62, 3) + body, badHeader},
        {"header size", cryptoHeader(1, 0xAF62, 1, 21) + body, badHeader},
        {"plain block size", cryptoHeader(1, 0xAF62, 1, 20, 0, 16) + body, badHeader},
        {"cipher block size", cryptoHeader(1, 0xAF62, 1, 20, 0, 0, 16) + body, badHeader},
        {"header cut", cryptoHeader(1).substr(0, 19), read},
        {"content length from 2^32", cryptoHeader(1) + le(1ull << 32, 8), alloc},
        {"content longer than the file", cryptoHeader(1) + le(0x7FFFFFF0, 8) + "abc", read},
        {"count missing", cryptoHeader(1) + block(content16), read},
        {"count from 2^32", cryptoHeader(1) + block(content16) + le(1ull << 32, 8), alloc},
        {"count beyond the bytes left", cryptoHeader(1) + block(content16) + le(0xFFFFFFFF, 8) + block("a"), read},
        {"name length from 2^32", cryptoHeader(1) + block(content16) + le(1, 8) + le(1ull << 33, 8) + "padding.", alloc},
        {"value cut", cryptoHeader(1) + block(content16) + le(1, 8) + block("alice") + le(4, 8) + "ab", read},
        {"a name twice", cryptoHeader(1) + block(content16) + le(2, 8) + block("a") + block("1") + block("a") + block("2"),
         badHeader},
        {"a NUL inside a name", cryptoHeader(1) + block(content16) + le(2, 8) + block(std::string(3, '\0')) +
                                   block("1") + block("") + block("2"),
         badHeader},
    };
    // The label names the failing case, since the loop goes on after a mismatch.
    for (const Case& c : cases)
        EXPECT_EQ(outcome([&] { readRecord(c.input); }), c.outcome) << c.what;
}

TEST(CryptoShared, PaddingIsNotLookedAt)
{
    // The padding is 0xBEEF instead of 0; the record is read all the same, and the field behind it
    // keeps its place.
    CryptoShared record = readRecord(cryptoHeader(7, 0xAF62, 1, 20, 0xBEEF) + block(content16) + le(0, 8));
    EXPECT_EQ(record.plainLength, 7u);
}

TEST(CryptoShared, FileRoundTrip)
{
    qor_test::TempFolder folder;
    const std::string path = folder / "doc.crypted";
    // The path is already taken, so the save has to replace a file and not just create one.
    qor_test::writeBytes(path, "previous container");
    qor::writeToBinaryFile(STRING(path.c_str()), sample(), CryptoShared::fileMagic, CryptoShared::fileVersion,
                           CryptoShared::safeSaveMode);
    const std::string file = qor_test::readBytes(path);
    // The library's header with the fixed size 316, then the 20-byte crypto header.
    EXPECT_EQ(file.substr(0, 10), std::string("\x72\x43\x64\x4C\x72\x43\x3C\x01\0\0", 10));
    EXPECT_EQ(file.substr(10, 20), cryptoHeader(5));
    // The file is a 10-byte header and then exactly what the stream writer gives, 107 bytes in
    // all.
    EXPECT_EQ(file.substr(10), sampleBytes);
    // The save goes by way of a second file with this suffix, which must be gone once it is done.
    EXPECT_FALSE(qor_test::onDisk(path + ".new"));

    CryptoShared record;
    qor::readFromBinaryFile(path.c_str(), record, CryptoShared::fileMagic, CryptoShared::fileVersion);
    EXPECT_EQ(names(record), (std::vector<std::string>{"alice", "bob"}));
    EXPECT_EQ(bytes(record.content), content16);

    const std::string cut = folder / "cut.crypted";
    // One byte less cuts the last wrapped key, so the reader gets through almost the whole file
    // before it fails. The error then carries the path of the file.
    qor_test::writeBytes(cut, file.substr(0, file.size() - 1));
    EXPECT_EQ(outcome([&] {
                  qor::readFromBinaryFile(cut.c_str(), record, CryptoShared::fileMagic, CryptoShared::fileVersion);
              }),
              "ReadError: File Read Failed: " + cut);
}

// A container that cannot be written whole (a full disk) leaves the previous one as
// it was: the encrypted document is never lost to a failed save.
TEST(CryptoShared, FailedSaveKeepsThePreviousContainer)
{
    qor_test::TempFolder folder;
    const std::string path = folder / "doc.crypted";
    qor_test::writeBytes(path, "previous container");
    {
        // The whole file would take 107 bytes, so at 24 the write breaks off inside the crypto
        // header. The block ends the limit before the old file is checked.
        qor_test::FileSizeLimit limit(24);
        // Without a working limit the save would succeed and the test would show nothing about
        // failure.
        ASSERT_TRUE(limit.active);
        EXPECT_THROW(qor::writeToBinaryFile(STRING(path.c_str()), sample(), CryptoShared::fileMagic,
                                            CryptoShared::fileVersion, CryptoShared::safeSaveMode),
                     qor::WriteError);
    }
    EXPECT_EQ(qor_test::readBytes(path), "previous container");
    EXPECT_FALSE(qor_test::onDisk(path + ".new"));
}

// Each allocation of the container's reader fails in turn: the library's AllocError
// every time, no memory lost, and the whole record once nothing fails.
TEST(CryptoShared, EachAllocationFailureOfTheReaderIsTheLibrarys)
{
    qor_test::TempFolder folder;
    const std::string path = folder / "doc.crypted";
    // Written before the countdown exists, so that the writer's allocations are not among those
    // made to fail.
    qor::writeToBinaryFile(STRING(path.c_str()), sample(), CryptoShared::fileMagic, CryptoShared::fileVersion,
                           CryptoShared::safeSaveMode);
    CryptoShared record;
    qor_test::AllocationCountdown countdown;
    EXPECT_GT(countdown.failEachInTurn("the container's reader",
                                       [&] {
                                           // Empties the record before every run, so that a run
                                           // cannot lean on memory or entries left by the one
                                           // before.
                                           record = CryptoShared();
                                           qor::readFromBinaryFile(path.c_str(), record, CryptoShared::fileMagic,
                                                                   CryptoShared::fileVersion);
                                       }),
              4); // the name, the content, the keys and their values
    // The last run is the one in which nothing failed, and it must have left the complete record
    // behind.
    EXPECT_EQ(names(record), (std::vector<std::string>{"alice", "bob"}));
    EXPECT_EQ(bytes(record.content), content16);
}

} // namespace
