/*
 * Checks how texts, byte buffers and lists of lines are read from and written to streams and
 * files. Small stream buffers supply the awkward cases: one records and refuses writes, one counts
 * seeks, one cannot seek at all. Replacement heap functions note the largest block asked for.
 * Failures are judged by the exception and by what the target object or the file holds afterwards.
 * The heap functions are global pointers, so a test that swaps one has to put it back before it
 * ends.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "qor/array.h"
#include "qor/exceptions.h"
#include "qor/stream_io.h"
#include "qor/string.h"
#include "tests/qor/support.h"

namespace {

using qor_test::bytes;
using qor_test::outcome;
using qor::STRING;
using qor_test::TempFolder;

// Builds the binary form by hand, an eight-byte length with the lowest byte first and then the
// text, and reads it back. The size goes into one byte, so the text must be shorter than 256
// bytes: "a\0b" becomes 03, seven zero bytes and the three characters.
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
    // The size is noted before the limit is checked, so a refused write shows up in writes too,
    // but not in data. Returning 0 makes the stream set its bad state.
    std::streamsize xsputn(const char* s, std::streamsize n) override
    {
        writes.push_back(n);
        if (data.size() + static_cast<std::size_t>(n) > limit)
            return 0;
        data.append(s, static_cast<std::size_t>(n));
        return n;
    }
    // No put area is ever set, so single characters arrive here; they are passed on as writes of
    // one byte and obey the same limit.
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
        // The old text shows that reading replaces what was there, also when the form read is the
        // empty one.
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
    // The length comes from the length field and not from a search for the end, so the NUL in the
    // middle counts as one of the three characters.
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
    // Content from before, longer than what is read, so that leftovers would show up in the
    // comparison.
    back.addElements("old old", 7);
    qor::fromBinaryStream(in, back);
    EXPECT_EQ(bytes(back), content);

    // A length of 0 leaves the buffer as it was.
    std::istringstream zero(std::string(8, '\0'));
    qor::fromBinaryStream(zero, back);
    EXPECT_EQ(bytes(back), content);
}

// The largest block requested from the text buffer's heap function.
std::size_t largestTextBlock = 0;
// Takes the place of the text buffer's realloc function: it notes the size and passes the call on,
// so reading works as usual.
void* recordingRealloc(void* p, std::size_t n)
{
    largestTextBlock = std::max(largestTextBlock, n);
    return std::realloc(p, n);
}

TEST(BinaryForm, DamagedLengthFieldsAreRefused)
{
    // A damaged length must be refused before its memory is asked for.
    largestTextBlock = 0;
    // The checks up to the restore are EXPECT ones, which carry on after a failure. An ASSERT
    // would leave the test early with the recorder still installed for the tests that follow.
    const auto savedRealloc = qor::buffer::reallocBlock;
    qor::buffer::reallocBlock = &recordingRealloc;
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
        // The old text survives a failure inside the length field. Once all eight bytes are in, it
        // is gone, even if the length is then refused, as with 2^32 + 1 in the third case.
        EXPECT_EQ(bytes(s), c.textKept ? "kept" : "");
    }
    qor::buffer::reallocBlock = savedRealloc;
    // Holds for the last case too: a promise of 0x7FFFFFF0 bytes with three bytes behind it must
    // not lead to a block of that size.
    EXPECT_LT(largestTextBlock, 1024u);
}

// A string stream that counts the seeks asked of it.
class SeekCountingBuf : public std::stringbuf {
public:
    using std::stringbuf::stringbuf;
    int seeks = 0;

protected:
    // Both seek functions are counted, since a stream asks for its position through seekoff and
    // may set it through either of the two.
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
    // Three forms one after the other; the empty text is nothing but eight zero bytes. Reading
    // them in turn also shows that each read stops exactly at the start of the next form.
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
    // Hands out at most 4096 bytes at a time by pointing the get area into data itself, so data
    // must not change while reading. The seek functions are left as in the base class, where they
    // fail.
    int_type underflow() override
    {
        if (pos >= data.size())
            return traits_type::eof();
        const std::size_t n = std::min<std::size_t>(4096, data.size() - pos);
        char* p = data.data() + pos;
        setg(p, p, p + n);
        pos += n;
        // Goes through to_int_type so that a byte 0xFF is not taken for the end of the input.
        return traits_type::to_int_type(*p);
    }

private:
    std::string data;
    std::size_t pos = 0;
};

std::size_t largestArrayBlock = 0;
// Counterpart of recordingRealloc for the arrays' calloc function; the size of a block is the
// product of both arguments.
void* recordingCalloc(std::size_t n, std::size_t size)
{
    largestArrayBlock = std::max(largestArrayBlock, n * size);
    return std::calloc(n, size);
}

// Where the bytes left cannot be known, the memory taken follows the bytes that came.
TEST(BinaryForm, UnseekableStreamsGrowWithTheData)
{
    std::string payload(3 << 20, '\0');
    for (std::size_t i = 0; i < payload.size(); ++i)
        payload[i] = static_cast<char>(i * 7 + i / 4099 + 1); // no NUL first: the text is read as C text too
    // Writes n as eight bytes, lowest first: 3 becomes 03 and seven zero bytes.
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
    // As in the test above, just EXPECT checks may stand between here and the restore at the end.
    const auto savedRealloc = qor::buffer::reallocBlock;
    const auto savedCalloc = qor::callocBlock;
    qor::buffer::reallocBlock = &recordingRealloc;
    qor::callocBlock = &recordingCalloc;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // What has to come out is the input without its eight length bytes.
        const std::string expected = c.input.substr(8);
        largestTextBlock = 0;
        largestArrayBlock = 0;
        // Reading uses a pipe up, so the text and the byte buffer each get one of their own over
        // the same input.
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
            // Checks that a NUL follows the text by letting strlen look for it. The large payload
            // has a NUL of its own at i = 73, where 73 * 7 + 1 is 512 and the low byte is 0, so 73
            // is expected there; "abc" has none and gives 3.
            EXPECT_EQ(std::strlen(text.getText()), expected.find('\0') == std::string::npos ? expected.size() : expected.find('\0'));
        } else {
            EXPECT_THROW(qor::fromBinaryStream(textIn, text), qor::ReadError);
            EXPECT_THROW(qor::fromBinaryStream(dataIn, data), qor::ReadError);
        }
        // Leaves room for growing in steps beyond the 3 MiB that arrive, yet stays far below the 2
        // GiB promised.
        EXPECT_LT(largestTextBlock, 16u << 20);
        EXPECT_LT(largestArrayBlock, 16u << 20);
    }
    // A length the byte buffer cannot hold (indexes stop at 2^31 - 1), before any memory.
    largestArrayBlock = 0;
    PipeBuf tooLong(field(0x80000010) + "abc");
    std::istream tooLongIn(&tooLong);
    qor::ArrayOfData data;
    EXPECT_THROW(qor::fromBinaryStream(tooLongIn, data), qor::AllocError);
    EXPECT_EQ(largestArrayBlock, 0u);
    qor::buffer::reallocBlock = savedRealloc;
    qor::callocBlock = savedCalloc;
}

TEST(BinaryForm, WriteFailureThrows)
{
    // The limit of 4 falls inside the eight-byte length field, so the form cannot be written
    // whole.
    RecordingBuf sink(4);
    std::ostream out(&sink);
    EXPECT_EQ(outcome([&] { qor::toBinaryStream(out, STRING("abc")); }), "WriteError: File Write Failed");
}

// --- blocks ---

TEST(BlockIO, WritesInBlocksOf32768)
{
    struct Case {
        uint32_t size;
        // Sizes of the writes expected, in order: 70000 is two full blocks of 32768 and a rest of
        // 4464. An exact multiple gets no empty write at the end, and a size of 0 gets no write at
        // all.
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

        // The extra bytes keep the stream from ending just where the wanted data ends.
        std::istringstream in(data + "tail");
        std::string back(c.size, '\0');
        qor::readFromStream(in, back.data(), c.size);
        EXPECT_EQ(back, data);
    }
}

TEST(BlockIO, FailuresThrowWithoutFileName)
{
    // The first block brings the total to 32768 and fits; the second would bring it to 65536 and
    // is refused. That makes two recorded writes, and the third block is never tried.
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
    qor::readFromStream(in, c, 2);
    in.peek(); // sets end-of-file only
    // The end-of-file state without a failure counts as good, but that does not promise more data:
    // the read of one more byte below throws.
    EXPECT_TRUE(qor::isStreamGood(in));
    EXPECT_THROW(qor::readFromStream(in, c, 1), qor::ReadError);
}

// --- lines ---

TEST(ReadLine, LinesAndTags)
{
    // A carriage return, a line feed and a NUL each end a line by themselves. "ab\r\ncd" therefore
    // gives an empty line between the two, because the line feed ends a line of its own.
    struct Case {
        std::string input;
        std::vector<std::string> lines;
        // In these cases a line of plain ASCII gets 1 and a line with a byte from 0x80 up gets 3.
        std::vector<int32_t> tags; // 0 for a line without text
    } cases[] = {
        {"ab\r\ncd", {"ab", "", "cd"}, {1, 0, 1}},
        {"a\nb\n", {"a", "b", ""}, {1, 1, 0}},
        {"caf\xE9\n", {"caf\xE9", ""}, {3, 0}},
        // 0xFF is a character, not the end of the input.
        {"a\xFF" "b\ncd", {"a\xFF" "b", "cd"}, {3, 1}},
        {std::string("x\0y", 3), {"x", "y"}, {1, 1}},
        {"", {""}, {0}},
    };
    for (const Case& c : cases) {
        std::istringstream in(c.input);
        std::vector<std::string> lines;
        std::vector<int32_t> tags;
        // Reads before it looks at the state, so an empty input still gives one empty line. After
        // "a\nb\n" the state is good once b is read, so one more call follows, and it finds
        // nothing but the end.
        do {
            STRING line("previous");
            line.readLine(in);
            lines.push_back(bytes(line));
            tags.push_back(line.isEmpty() ? 0 : line.getCharSet());
            if (line.isEmpty()) {
                EXPECT_EQ(line.getBuffer(), nullptr);
            }
        } while (in.rdstate() == std::ios::goodbit);
        EXPECT_EQ(lines, c.lines) << c.input;
        EXPECT_EQ(tags, c.tags) << c.input;
    }
}

TEST(ReadLine, NothingIsReadFromAStreamAtItsEnd)
{
    std::istringstream in("abc");
    // The three characters are still unread, so an empty line afterwards shows that the state
    // alone stops the reading and that the old text is dropped all the same.
    in.setstate(std::ios::eofbit);
    STRING line("old");
    line.readLine(in);
    EXPECT_TRUE(line.isEmpty());
}

// --- whole files ---

TEST(ReadFromFile, ContentAndByteOrderMarks)
{
    TempFolder folder;
    // A two-byte mark chooses the byte order and is removed. FF FE 41 00 E9 00 is read low byte
    // first as 0x0041 and 0x00E9. A missing last byte counts as zero: 42 alone gives 0x0042, a B,
    // after FF FE, but 0x4200 after FE FF.
    struct Case {
        std::string content;
        std::string expected;
    } cases[] = {
        {"", ""},
        {"plain\r\ntext", "plain\r\ntext"},
        {"\xEF\xBB\xBF" "a", "\xEF\xBB\xBF" "a"}, // a UTF-8 signature stays
        {"\xFF\xFE", ""},
        {std::string("\xFF\xFE\x41\x00\xE9\x00", 6), "A\xE9"},
        {std::string("\xFE\xFF\x00\x41", 4), "A"},
        {std::string("\xFF\xFE\x00\x4E\x41\x00", 6), "A"},              // U+4E00 has no form
        {std::string("\xFF\xFE\x41\x00\x00\x00\x42\x00", 8), "A"},       // U+0000 ends the text
        {std::string("\xFF\xFE\x41\x00\xAC\x20", 6), "A\x80"},           // the euro sign
        {std::string("\xFF\xFE\x41\x00\x42", 5), "AB"},                  // odd final byte
        {std::string("\xFE\xFF\x00\x41\x42", 5), "A"},                   // 0x4200 has no form
    };
    int i = 0;
    for (const Case& c : cases) {
        std::string path = folder / ("f" + std::to_string(i++));
        qor_test::writeBytes(path, c.content);
        STRING s("old");
        s.readFromFile(path.c_str());
        EXPECT_EQ(bytes(s), c.expected) << path;
        EXPECT_EQ(s.getCharSet(), 0);
        // Even an empty file leaves a buffer with an empty text, unlike an empty line or an empty
        // binary form, which leave a null buffer.
        ASSERT_NE(s.getBuffer(), nullptr);
        EXPECT_EQ(s.getText()[s.getLength()], '\0');
    }
}

TEST(ReadFromFile, BufferHoldsTwoNulsBehindTheData)
{
    TempFolder folder;
    qor_test::writeBytes(folder / "f", "hello");
    STRING s;
    s.readFromFile((folder / "f").c_str());
    ASSERT_NE(s.getBuffer(), nullptr);
    // Five bytes of content and the two NULs behind them.
    EXPECT_EQ(s.getBuffer()->capacity, 7u);
    EXPECT_EQ(s.getText()[5], '\0');
    EXPECT_EQ(s.getText()[6], '\0');
}

TEST(ReadFromFile, MissingFileThrowsAndEmpties)
{
    TempFolder folder;
    const std::string path = folder / "missing";
    STRING s("old");
    EXPECT_EQ(outcome([&] { s.readFromFile(path.c_str()); }),
              "OpenReadError: File Open For Read Failed: " + path + ": Caused by: No such file or directory");
    // A file that cannot be opened still costs the old text, whereas one refused for its size
    // leaves it in place.
    EXPECT_TRUE(s.isEmpty());
}

TEST(ReadFromFile, ABufferOfNBytesEndsAtTheFirstNul)
{
    TempFolder folder;
    qor_test::writeBytes(folder / "f", std::string("ab\0cdef", 7));
    // The file holds a, b, NUL, c, d, e, f. Five bytes from offset 0 stop at the NUL and give
    // "ab"; three from offset 3 fill the buffer without any NUL and give "cde".
    struct Case {
        long offset;
        uint32_t n;
        std::string text;
    } cases[] = {
        {0, 5, "ab"},
        {3, 3, "cde"},
        {4, 10, "def"}, // beyond the end: the missing bytes count as NUL
    };
    for (const Case& c : cases) {
        std::FILE* file = std::fopen((folder / "f").c_str(), "rb");
        ASSERT_NE(file, nullptr);
        // The buffer is read from where the file stands, so the offset is set here and not passed
        // along.
        std::fseek(file, c.offset, SEEK_SET);
        STRING::Buffer* b = STRING::Buffer::readFromFile(file, c.n);
        std::fclose(file);
        EXPECT_EQ(std::string(b->text(), b->length), c.text);
        EXPECT_EQ(b->usage, 0);
        EXPECT_EQ(b->charSet, 0);
        // The capacity stays at the n asked for, even where the text ends earlier or the file had
        // fewer bytes.
        EXPECT_EQ(b->capacity, c.n);
        STRING holder;
        holder.setBuffer(b); // frees it
    }
}

TEST(ArrayOfStringsReadFromFile, AppendsTheLines)
{
    TempFolder folder;
    struct Case {
        // Unlike readLine, a carriage return with a line feed counts as one line end, and the end
        // of the last line starts no further empty one: "a\nb\n" gives two lines, "\n" gives one
        // empty line, an empty file gives none.
        std::string content;
        std::vector<std::string> lines;
    } cases[] = {
        {"a\nb", {"a", "b"}},
        {"a\nb\n", {"a", "b"}},
        {"a\r\nb\r\n", {"a", "b"}},
        {"a\rb", {"a", "b"}},
        {"a\n\nb\n", {"a", "", "b"}},
        {"\n", {""}},
        {"", {}},
    };
    int i = 0;
    for (const Case& c : cases) {
        std::string path = folder / ("f" + std::to_string(i++));
        qor_test::writeBytes(path, c.content);
        qor::ArrayOfStrings list;
        // An element from before the call; it must stay in slot 0, so the lines read are collected
        // from index 1 on.
        list.elementAt(0) = "existing";
        list.readFromFile(STRING(path.c_str()));
        std::vector<std::string> got;
        for (uint32_t k = 1; k < list.size(); ++k)
            got.push_back(bytes(list[k]));
        EXPECT_EQ(bytes(list[0]), "existing");
        EXPECT_EQ(got, c.lines) << path;
    }
}

TEST(ArrayOfStringsReadFromFile, MissingFileAddsNothing)
{
    TempFolder folder;
    qor::ArrayOfStrings list;
    // Throws nothing for a missing file, where the byte buffer and the text report an
    // OpenReadError.
    list.readFromFile(STRING((folder / "missing").c_str()));
    EXPECT_EQ(list.size(), 0u);
}

} // namespace

namespace {

using qor_test::FileSizeLimit;
using qor_test::onDisk;
using qor_test::readBytes;
using qor_test::writeBytes;

TEST(ArrayOfDataReadFromFile, ReadsTheWholeFile)
{
    TempFolder folder;
    // Longer than two blocks of 32768, so the content has to be put together from several reads if
    // it is read in blocks.
    std::string big(70000, '\0');
    for (std::size_t i = 0; i < big.size(); ++i)
        big[i] = static_cast<char>(i * 31 + 7);
    for (const std::string& content : {std::string(), std::string("\xFF\0z", 3), big}) {
        writeBytes(folder / "f", content);
        qor::ArrayOfData data;
        // Must be gone even after the empty file, unlike a binary form of length 0, which leaves
        // the buffer as it was.
        data.addElements("previous content", 16);
        data.readFromFile(STRING((folder / "f").c_str()));
        EXPECT_EQ(bytes(data), content);
    }
}

TEST(ArrayOfDataReadFromFile, MissingFileThrows)
{
    TempFolder folder;
    qor::ArrayOfData data;
    EXPECT_THROW(data.readFromFile(STRING((folder / "missing").c_str())), qor::OpenReadError);
}

// Sparse files too large to hold are refused before anything is read or allocated.
TEST(WholeFileReaders, RefuseFilesTooLargeToHold)
{
    TempFolder folder;
    const std::string path = folder / "sparse";
    writeBytes(path, "");
    // Cut to 32 bits this size would be 1, so the check has to be made on the full size.
    std::filesystem::resize_file(path, (uint64_t{1} << 32) + 1);
    qor::ArrayOfData data;
    data.addElements("kept", 4);
    EXPECT_THROW(data.readFromFile(STRING(path.c_str())), qor::AllocError);
    EXPECT_EQ(bytes(data), "kept");

    // Between 2^31 and 2^32: beyond the indexes of an array, and nothing asked for.
    std::filesystem::resize_file(path, (uint64_t{1} << 31) + 16);
    largestArrayBlock = 0;
    const auto savedCalloc = qor::callocBlock;
    qor::callocBlock = &recordingCalloc;
    EXPECT_EQ(outcome([&] { data.readFromFile(STRING(path.c_str())); }), "AllocError: Memory Allocation Failed");
    qor::callocBlock = savedCalloc;
    EXPECT_EQ(largestArrayBlock, 0u);
    EXPECT_EQ(bytes(data), "kept");

    // Exactly 2^31 is already too large for a text, and the refusal comes before the old text is
    // touched.
    std::filesystem::resize_file(path, uint64_t{1} << 31);
    STRING text("kept");
    EXPECT_THROW(text.readFromFile(path.c_str()), qor::AllocError);
    EXPECT_EQ(bytes(text), "kept");
}

// The output stream in each mode: which files exist after a close, and after a
// destruction without close.
TEST(OutputFileStream, CommitsOnCloseAndRollsBackOtherwise)
{
    struct Case {
        // As the rows show, mode 0 leaves the new content even without a close. Mode 1 keeps the
        // old file until the close. Modes 2 and 3 also leave the old content as a backup after a
        // close. Mode 7 ends with the new file and no backup.
        int mode;
        bool closed;
        bool oldFile;
        std::string target;       // content afterwards; "-" for no file
        std::string backup;       // of name.backup
    } cases[] = {
        {0, true, true, "new", "-"},       {0, false, true, "new", "-"},
        {1, true, true, "new", "-"},       {1, false, true, "old", "-"},
        {1, true, false, "new", "-"},      {1, false, false, "-", "-"},
        {2, true, true, "new", "old"},     {2, false, true, "old", "-"},
        {2, true, false, "new", "-"},      {2, false, false, "-", "-"},
        {3, true, true, "new", "old"},     {3, false, true, "old", "-"},
        {7, true, true, "new", "-"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << (c.closed ? " closed" : " not closed")
                                        << (c.oldFile ? " over a file" : " new file"));
        TempFolder folder;
        const std::string path = folder / "a.dat";
        if (c.oldFile)
            writeBytes(path, "old");
        {
            // Lives in a block of its own so that its destructor, which does the roll back when
            // close was not called, has run before the files are looked at.
            qor::basic_ofstream<char> out(STRING(path.c_str()), c.mode);
            ASSERT_TRUE(out.good());
            EXPECT_EQ(out.getTargetName(), STRING(path.c_str()));
            out << "new";
            if (c.closed) {
                out.close();
                EXPECT_TRUE(out.getTargetName().isEmpty());
            }
        }
        EXPECT_EQ(onDisk(path) ? readBytes(path) : "-", c.target);
        EXPECT_EQ(onDisk(path + ".backup") ? readBytes(path + ".backup") : "-", c.backup);
        // The name with .new must be free at the end in every mode, whether the stream was closed
        // or dropped.
        EXPECT_FALSE(onDisk(path + ".new"));
    }
}

// Mode 2 over no file removes on roll back only the file it made itself.
TEST(OutputFileStream, ModeTwoRollbackRemovesOnlyItsOwnFile)
{
    TempFolder folder;
    const std::string path = folder / "a.dat";
    {
        qor::basic_ofstream<char> out(STRING(path.c_str()), 2);
        ASSERT_TRUE(out.good());
        out << "partial";
        // Another file was put under the name meanwhile.
        writeBytes(folder / "other", "someone else's");
        // rename puts a different file under the path while the stream still holds the one it
        // created. The name alone therefore cannot tell the roll back whether the file is its own.
        ASSERT_EQ(::rename((folder / "other").c_str(), path.c_str()), 0);
    }
    EXPECT_EQ(onDisk(path) ? readBytes(path) : "-", "someone else's");
}

// Mode 2 through a link to a file not there yet: the file the stream made where the
// link points is its own, and goes on roll back; the link stays.
TEST(OutputFileStream, ModeTwoRollbackThroughALinkRemovesTheFileItMade)
{
    TempFolder folder;
    const std::string link = folder / "a.dat";
    const std::string target = folder / "target.dat";
    // The link target is relative and so is resolved in the folder of the link. It does not exist
    // yet; opening the stream through the link creates it.
    ASSERT_EQ(::symlink("target.dat", link.c_str()), 0);
    {
        qor::basic_ofstream<char> out(STRING(link.c_str()), 2);
        ASSERT_TRUE(out.good());
        out << "partial";
    }
    EXPECT_FALSE(onDisk(target));
    struct stat info;
    // lstat looks at the link itself. stat would follow it and fail, because the file it points to
    // has been removed.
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
    // The stream is local to the lambda, so its destructor runs inside the call that
    // EXPECT_NO_THROW watches. A failed ASSERT in here leaves just the lambda.
    auto dropUnclosed = [&] {
        qor::basic_ofstream<char> out(STRING(path.c_str()), 2);
        ASSERT_TRUE(out.good());
        out << "partial";
        ASSERT_EQ(::unlink(path.c_str()), 0);
        // A file cannot be renamed over a folder, so with a folder under this name the backup has
        // no way back.
        ASSERT_EQ(::mkdir(path.c_str(), 0700), 0);
    };
    EXPECT_NO_THROW(dropUnclosed());
    EXPECT_EQ(onDisk(path + ".backup") ? readBytes(path + ".backup") : "-", "old content");
}

TEST(OutputFileStream, FailedWriteRollsBackAndThrows)
{
    TempFolder folder;
    const std::string path = folder / "a.dat";
    writeBytes(path, "old content");
    {
        // Declared before the stream and so lifted after the stream is destroyed: close and roll
        // back both run under the limit. The block ends before the files are checked.
        FileSizeLimit limit(4096);
        ASSERT_TRUE(limit.active);
        qor::basic_ofstream<char> out(STRING(path.c_str()), 1);
        ASSERT_TRUE(out.good());
        const std::string data(10000, 'x');
        out.write(data.data(), static_cast<std::streamsize>(data.size()));
        // The 10000 bytes exceed the limit of 4096, and it is close that reports this, with the
        // path and the system's text for EFBIG.
        EXPECT_EQ(outcome([&] { out.close(); }),
                  "WriteError: File Write Failed: " + path + ": Caused by: " + std::strerror(EFBIG));
        // A failed close clears the target name just as a successful one does.
        EXPECT_TRUE(out.getTargetName().isEmpty());
    }
    EXPECT_EQ(readBytes(path), "old content");
    EXPECT_FALSE(onDisk(path + ".new"));
}

TEST(OutputFileStream, OpenFailureIsLeftToTheCaller)
{
    TempFolder folder;
    const std::string path = folder / "no/such/folder/a.dat";
    qor::basic_ofstream<char> out(STRING(path.c_str()), 1);
    EXPECT_FALSE(out.good());
    EXPECT_FALSE(out.is_open());
    // The reason for the failed open is kept in the stream, so the caller need not rely on errno
    // still being unchanged.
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
        // The result is true on failure and false on success. The second case must leave an empty
        // file and not the content written by the first.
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
    // Stays in force to the end of the test; it concerns writing, so the old content can still be
    // read back below.
    FileSizeLimit limit(4096);
    ASSERT_TRUE(limit.active);
    STRING big;
    big.assignChars('x', 10000);
    // The failure comes back as the return value and not as an exception, and the old file must be
    // untouched with no .new file beside it.
    EXPECT_TRUE(big.writeToFile(path.c_str()));
    EXPECT_EQ(readBytes(path), "old");
    EXPECT_FALSE(onDisk(path + ".new"));
}

} // namespace

namespace {

// Writes all eight bytes of the length, lowest first, so it also serves sizes above 255, where
// fromBytes stops: 3 << 20 begins with 00 00 30.
std::string binaryForm(const std::string& content)
{
    std::string out;
    for (int i = 0; i < 8; ++i)
        out.push_back(static_cast<char>(uint64_t{content.size()} >> (8 * i)));
    return out + content;
}

// Each allocation of a reader fails in turn: every failure is the library's AllocError
// and loses no memory, and the read that runs through gives the whole content.
TEST(Readers, EachAllocationFailureIsTheLibrarysAndLeaksNothing)
{
    TempFolder folder;
    std::string lines;
    for (int i = 0; i < 40; ++i)
        lines += "line " + std::to_string(i) + "\n";
    writeBytes(folder / "lines.txt", lines);
    // A low-byte-first mark, then 0x0041 and 0x00E9, so this read includes the conversion and must
    // give "A\xE9".
    writeBytes(folder / "utf16.txt", std::string("\xFF\xFE" "A\0\xE9\0", 6));
    // Beyond the size read without asking the stream; from a pipe, read in pieces.
    const std::string large(3 << 20, 'x');
    struct Case {
        const char* reader;
        // Each function makes its stream and its target anew, so it can be run again from the
        // start after a failed attempt. The lambdas refer to folder, lines and large, which are
        // declared earlier and outlive them.
        std::function<std::string()> read;
        std::string expected;
    } cases[] = {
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
             std::istringstream in(binaryForm(large));
             qor::ArrayOfData data;
             qor::fromBinaryStream(in, data);
             return bytes(data);
         },
         large},
        {"STRING::readLine",
         [&] {
             std::istringstream in(lines);
             STRING line;
             line.readLine(in);
             return bytes(line);
         },
         "line 0"},
        {"STRING::readFromFile",
         [&] {
             STRING text;
             text.readFromFile((folder / "utf16.txt").c_str());
             return bytes(text);
         },
         "A\xE9"},
        {"ArrayOfData::readFromFile",
         [&] {
             qor::ArrayOfData data;
             data.readFromFile(STRING((folder / "lines.txt").c_str()));
             return bytes(data);
         },
         lines},
        {"ArrayOfStrings::readFromFile",
         [&] {
             qor::ArrayOfStrings list;
             list.readFromFile(STRING((folder / "lines.txt").c_str()));
             std::string joined;
             // The list holds the lines without their ends, so a line feed is put back after each
             // to compare with the whole file.
             for (uint32_t i = 0; i < list.size(); ++i)
                 joined += bytes(list[i]) + "\n";
             return joined;
         },
         lines},
    };
    for (const Case& c : cases) {
        std::string got;
        qor_test::AllocationCountdown countdown;
        // An allocation failure leaves c.read() by exception before got is assigned, so got holds
        // the content of a run that went through to its end.
        EXPECT_GT(countdown.failEachInTurn(c.reader, [&] { got = c.read(); }), 0) << c.reader;
        EXPECT_EQ(got, c.expected) << c.reader;
    }
}

} // namespace
