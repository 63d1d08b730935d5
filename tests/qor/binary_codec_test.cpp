/*
 * Tests the library's binary stream form, an eight-byte length with the low byte first and then
 * the content, and the block reads and writes. Special stream buffers stand in for real streams:
 * one records and limits writes, one counts seeks, and one cannot seek at all. With them the tests
 * see how a length is checked before memory is taken, whether the bytes left can be asked for or
 * not. The AllocationCountdown objects report the largest block requested, so a damaged length
 * that leads to a huge request shows up even when the right exception follows.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "qor/array.h"
#include "qor/exceptions.h"
#include "qor/binary_codec.h"
#include "qor/string.h"
#include "tests/qor/support.h"

namespace {

using qor::STRING;
using qor_test::bytes;
using qor_test::outcome;

// Puts a length field before the text and reads the result back through the library. Only the
// lowest of the eight length bytes is filled, so the text may have at most 255 bytes; three bytes
// give 03 followed by seven zeros.
STRING fromBytes(const std::string& text)
{
    std::istringstream in(std::string(8, '\0').replace(0, 1, 1, static_cast<char>(text.size())) + text);
    STRING s;
    qor::fromBinaryStream(in, s);
    return s;
}

// Records the size of every write that reaches the buffer; fails after a limit.
class RecordingBuf : public std::streambuf {
public:
    explicit RecordingBuf(std::size_t limit = SIZE_MAX) : limit(limit) {}
    std::vector<std::streamsize> writes;
    std::string data;

protected:
    std::streamsize xsputn(const char* s, std::streamsize n) override
    {
        // The size is noted before the limit is checked, so a refused write appears in writes too.
        // A refused write stores nothing, not even the part that would fit, and the 0 returned
        // makes the stream report failure.
        writes.push_back(n);
        if (data.size() + static_cast<std::size_t>(n) > limit)
            return 0;
        data.append(s, static_cast<std::size_t>(n));
        return n;
    }
    // No put area is ever set, so single characters arrive here; passing them on keeps them in the
    // same record and under the same limit.
    int_type overflow(int_type c) override
    {
        char ch = static_cast<char>(c);
        return xsputn(&ch, 1) == 1 ? c : traits_type::eof();
    }

private:
    std::size_t limit;
};

// --- binary form ---

TEST(BinaryForm, StringBytesAreExact)
{
    struct Case {
        STRING text;
        std::string expected;
    } cases[] = {
        {STRING(), std::string(8, '\0')},
        {STRING(""), std::string(8, '\0')},
        {STRING("abc"), std::string("\x03\0\0\0\0\0\0\0abc", 11)},
        {STRING("\xE4\xF6"), std::string("\x02\0\0\0\0\0\0\0\xE4\xF6", 10)},
    };
    for (const Case& c : cases) {
        std::ostringstream out;
        qor::toBinaryStream(out, c.text);
        EXPECT_EQ(out.str(), c.expected) << c.text.getText();

        std::istringstream in(out.str());
        // Starting with old text shows that reading replaces it, even when the form is empty. A
        // null text and an empty one share the same eight zero bytes, so both come back as null.
        STRING back("old");
        qor::fromBinaryStream(in, back);
        EXPECT_EQ(bytes(back), bytes(c.text));
        EXPECT_EQ(back.getCharSet(), 0);
        if (c.text.isEmpty()) {
            EXPECT_EQ(back.getBuffer(), nullptr) << "an empty form leaves no text";
        }
    }
}

TEST(BinaryForm, NulBytesInsideATextAreKept)
{
    STRING s = fromBytes(std::string("a\0b", 3));
    EXPECT_EQ(s.getLength(), 3);
    EXPECT_EQ(bytes(s), std::string("a\0b", 3));
}

TEST(BinaryForm, ByteBufferRoundTrip)
{
    qor::ArrayOfData data;
    const std::string content("\x00\xFF\x10zz", 5);
    data.addElements(content.data(), 5);
    std::ostringstream out;
    qor::toBinaryStream(out, data);
    EXPECT_EQ(out.str(), std::string("\x05\0\0\0\0\0\0\0", 8) + content);

    std::istringstream in(out.str());
    qor::ArrayOfData back;
    back.addElements("old old", 7);
    qor::fromBinaryStream(in, back);
    EXPECT_EQ(bytes(back), content);

    // A length of 0 leaves the buffer as it was.
    std::istringstream zero(std::string(8, '\0'));
    qor::fromBinaryStream(zero, back);
    EXPECT_EQ(bytes(back), content);
}

TEST(BinaryForm, DamagedLengthFieldsAreRefused)
{
    // A damaged length must be refused before its memory is asked for.
    qor_test::AllocationCountdown heap;
    const std::string read = "ReadError: File Read Failed";
    const std::string alloc = "AllocError: Memory Allocation Failed";
    struct Case {
        const char* what;
        std::string input;
        std::string outcome;
        bool textKept; // the text before the call survives
    } cases[] = {
        {"short length field", std::string("\x03\0\0\0", 4), read, true},
        {"empty stream", "", read, true},
        {"high 32 bits set", std::string("\x01\0\0\0\x01\0\0\0abc", 11), alloc, false},
        {"fewer bytes than promised", std::string("\x05\0\0\0\0\0\0\0abc", 11), read, false},
        {"huge length on a short stream", std::string("\xF0\xFF\xFF\x7F\0\0\0\0abc", 11), read, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::istringstream in(c.input);
        STRING s("kept");
        EXPECT_EQ(outcome([&] { qor::fromBinaryStream(in, s); }), c.outcome);
        EXPECT_EQ(bytes(s), c.textKept ? "kept" : "");
    }
    // One case promises 0x7FFFFFF0 bytes, so this bound fails if the promised size is requested
    // before the stream is found too short.
    EXPECT_LT(heap.largestTextBlock(), 1024u);
}

// A string stream that counts the seeks asked of it.
class SeekCountingBuf : public std::stringbuf {
public:
    using std::stringbuf::stringbuf;
    int seeks = 0;

protected:
    // Both seek functions are counted, because asking for a position or moving by an offset comes
    // through here, while moving to an absolute position comes through seekpos.
    pos_type seekoff(off_type off, std::ios::seekdir dir, std::ios::openmode which) override
    {
        ++seeks;
        return std::stringbuf::seekoff(off, dir, which);
    }
    pos_type seekpos(pos_type pos, std::ios::openmode which) override
    {
        ++seeks;
        return std::stringbuf::seekpos(pos, which);
    }
};

TEST(BinaryForm, OnlyLargeLengthsAreCheckedAgainstTheBytesLeft)
{
    std::string input;
    // Three forms stand back to back in one stream, so each read must also stop exactly at the end
    // of its own content for the next to succeed.
    for (const char* text : {"one", "", "three"})
        input += std::string(1, static_cast<char>(std::strlen(text))) + std::string(7, '\0') + text;
    SeekCountingBuf small(input, std::ios::in);
    std::istream in(&small);
    STRING s;
    for (const char* text : {"one", "", "three"}) {
        qor::fromBinaryStream(in, s);
        EXPECT_EQ(bytes(s), text);
    }
    EXPECT_EQ(small.seeks, 0);

    // 1 MiB promised, 3 bytes there: refused after asking the stream.
    SeekCountingBuf large(std::string("\0\0\x10\0\0\0\0\0abc", 11), std::ios::in);
    std::istream in2(&large);
    EXPECT_THROW(qor::fromBinaryStream(in2, s), qor::ReadError);
    EXPECT_GT(large.seeks, 0);
}

// A stream buffer that cannot seek, as over a pipe: it hands out its data in pieces.
class PipeBuf : public std::streambuf {
public:
    explicit PipeBuf(std::string data) : data(std::move(data)) {}

protected:
    int_type underflow() override
    {
        if (pos >= data.size())
            return traits_type::eof();
        const std::size_t n = std::min<std::size_t>(4096, data.size() - pos);
        char* p = data.data() + pos;
        // The get area points straight into data, so data must not change while the stream is in
        // use. pos counts the bytes handed out, which can be ahead of those the reader has
        // consumed.
        setg(p, p, p + n);
        pos += n;
        // The conversion keeps a byte of 0xFF from being mistaken for end of file.
        return traits_type::to_int_type(*p);
    }

private:
    std::string data;
    std::size_t pos = 0;
};

// Where the bytes left cannot be known, the memory taken follows the bytes that came.
TEST(BinaryForm, UnseekableStreamsGrowWithTheData)
{
    std::string payload(3 << 20, '\0');
    // i * 7 repeats every 256 bytes, so without the i / 4099 term each 4096-byte piece would look
    // the same and a swapped or repeated piece could go unnoticed.
    for (std::size_t i = 0; i < payload.size(); ++i)
        payload[i] = static_cast<char>(i * 7 + i / 4099 + 1); // no NUL first: the text is read as C text too
    // Writes the length low byte first: 0x7FFFFF00 becomes 00 FF FF 7F and four zeros.
    auto field = [](uint64_t n) {
        std::string out;
        for (int i = 0; i < 8; ++i)
            out.push_back(static_cast<char>(n >> (8 * i)));
        return out;
    };
    enum Expect { ok, read, alloc };
    struct Case {
        const char* what;
        std::string input;
        Expect expect;
    } cases[] = {
        {"all there", field(payload.size()) + payload, ok},
        {"small", field(3) + "abc", ok},
        {"promise of 2 GiB, 3 MiB there", field(0x7FFFFF00) + payload, read},
        {"promise of 2 GiB, nothing there", field(0x7FFFFF00), read},
    };
    qor_test::AllocationCountdown heap;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string expected = c.input.substr(8);
        // Each case is measured on its own; otherwise a large block from an earlier case would
        // still count here.
        heap.resetLargest();
        PipeBuf textPipe(c.input);
        std::istream textIn(&textPipe);
        STRING text;
        PipeBuf dataPipe(c.input);
        std::istream dataIn(&dataPipe);
        qor::ArrayOfData data;
        if (c.expect == ok) {
            qor::fromBinaryStream(textIn, text);
            qor::fromBinaryStream(dataIn, data);
            EXPECT_EQ(bytes(text), expected);
            EXPECT_EQ(bytes(data), expected);
            EXPECT_EQ(text.getLength(), expected.size());
            // getLength() covers the whole content, while strlen stops at the first NUL. In the
            // payload that is index 73, where 73 * 7 + 1 is 512 and the low byte is 0.
            EXPECT_EQ(std::strlen(text.getText()), expected.find('\0') == std::string::npos ? expected.size() : expected.find('\0'));
        } else {
            EXPECT_THROW(qor::fromBinaryStream(textIn, text), qor::ReadError);
            EXPECT_THROW(qor::fromBinaryStream(dataIn, data), qor::ReadError);
        }
        // 16 MiB leaves room for a buffer that grows in steps past the 3 MiB of content, yet is
        // far below the 2 GiB promised.
        EXPECT_LT(heap.largestTextBlock(), 16u << 20);
        EXPECT_LT(heap.largestArrayBlock(), 16u << 20);
    }
    // A length the byte buffer cannot hold (indexes stop at 2^31 - 1), before any memory.
    heap.resetLargest();
    // 0x80000010 still fits in 32 unsigned bits but is 17 more than the largest index, so a check
    // of the high 32 bits alone would let it through.
    PipeBuf tooLong(field(0x80000010) + "abc");
    std::istream tooLongIn(&tooLong);
    qor::ArrayOfData data;
    EXPECT_THROW(qor::fromBinaryStream(tooLongIn, data), qor::AllocError);
    EXPECT_EQ(heap.largestArrayBlock(), 0u);
}

TEST(BinaryForm, WriteFailureThrows)
{
    // Four bytes are fewer than the length field alone needs, so the form cannot be written whole.
    RecordingBuf sink(4);
    std::ostream out(&sink);
    EXPECT_EQ(outcome([&] { qor::toBinaryStream(out, STRING("abc")); }), "WriteError: File Write Failed");
}

// --- blocks ---

TEST(BlockIO, WritesInBlocksOf32768)
{
    struct Case {
        uint32_t size;
        std::vector<std::streamsize> writes;
    } cases[] = {
        {70000, {32768, 32768, 4464}},
        {32768, {32768}},
        {32769, {32768, 1}},
        {5, {5}},
        {0, {}},
    };
    for (const Case& c : cases) {
        std::string data(c.size, 'x');
        for (uint32_t i = 0; i < c.size; ++i)
            data[i] = static_cast<char>(i * 7);
        RecordingBuf sink;
        std::ostream out(&sink);
        qor::writeToStream(out, data.data(), c.size);
        EXPECT_EQ(sink.writes, c.writes) << c.size;
        EXPECT_EQ(sink.data, data);

        // The extra bytes mean the stream does not end where the read should; the count alone has
        // to stop it.
        std::istringstream in(data + "tail");
        std::string back(c.size, '\0');
        qor::readFromStream(in, back.data(), c.size);
        EXPECT_EQ(back, data);
    }
}

TEST(BlockIO, FailuresThrowWithoutFileName)
{
    // The first block of 32768 fits under 40000; the second would bring the total to 65536 and is
    // refused. Since refused writes are recorded, a count of two proves that the third block was
    // not tried.
    RecordingBuf sink(40000);
    std::ostream out(&sink);
    std::string data(70000, 'a');
    EXPECT_THROW(qor::writeToStream(out, data.data(), 70000), qor::WriteError);
    EXPECT_EQ(sink.writes.size(), 2u) << "no write after the failed one";

    std::istringstream in(std::string(100, 'b'));
    std::string back(101, '\0');
    EXPECT_EQ(outcome([&] { qor::readFromStream(in, back.data(), 101); }), "ReadError: File Read Failed");
}

TEST(BlockIO, EndOfFileAloneIsGood)
{
    std::istringstream in("ab");
    char c[2];
    // Reading exactly the two bytes there does not touch the end, so peek is needed to set the
    // end-of-file flag. That flag alone still counts as good; only the next read, which finds no
    // byte, throws.
    qor::readFromStream(in, c, 2);
    in.peek(); // sets end-of-file only
    EXPECT_TRUE(qor::isStreamGood(in));
    EXPECT_THROW(qor::readFromStream(in, c, 1), qor::ReadError);
}

std::string binaryForm(const std::string& content)
{
    std::string out;
    // The size is widened to 64 bits first, because shifting a 32-bit size_t by 32 or more would
    // be undefined.
    for (int i = 0; i < 8; ++i)
        out.push_back(static_cast<char>(uint64_t{content.size()} >> (8 * i)));
    return out + content;
}

// Each allocation of the binary form's readers fails in turn: every failure is the
// library's AllocError and loses no memory, and the read that runs through gives the
// whole content.
TEST(BinaryForm, EachAllocationFailureIsTheLibrarysAndLeaksNothing)
{
    // Beyond the size read without asking the stream; from a pipe, read in pieces.
    const std::string large(3 << 20, 'x');
    // Each entry holds a name, an action and the result expected from a full run. The actions
    // build their stream and target anew, so a run cut short by a failed allocation leaves nothing
    // behind for the next one.
    qor_test::failEachAllocationOfEach({
        {"fromBinaryStream into a text from a pipe",
         [&] {
             PipeBuf pipe(binaryForm(large));
             std::istream in(&pipe);
             STRING text;
             qor::fromBinaryStream(in, text);
             return bytes(text);
         },
         large},
        {"fromBinaryStream into a byte buffer",
         [&] {
             // A string stream can seek, so this entry takes the path that asks for the bytes
             // left, while the pipe above takes the one that grows piece by piece.
             std::istringstream in(binaryForm(large));
             qor::ArrayOfData data;
             qor::fromBinaryStream(in, data);
             return bytes(data);
         },
         large},
    });
}

} // namespace
