/*
 * Exercises the readers that fill strings and arrays from a stream or from a file on disk. The
 * tests write exact bytes into a TempFolder, run one reader, and compare the bytes held
 * afterwards. Targets often start with old content, which shows whether a reader replaces it,
 * appends to it or keeps it on failure. Failures are compared as text through outcome, which gives
 * "ok" or the exception's name and message. The last tests go to the limits, with sparse files of
 * 2^31 bytes and more and with allocations failing in turn.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "qor/array.h"
#include "qor/exceptions.h"
#include "qor/file.h"
#include "qor/string.h"
#include "tests/qor/support.h"

namespace {

using qor::STRING;
using qor_test::bytes;
using qor_test::outcome;
using qor_test::TempFolder;
using qor_test::writeBytes;

// --- lines ---

TEST(ReadLine, LinesAndTags)
{
    // CR, LF and NUL each end a line on their own, so "ab\r\ncd" gives an empty line between "ab"
    // and "cd". A line of ASCII only is tagged 1, and a line with a byte above 0x7F is tagged 3.
    struct Case {
        std::string input;
        std::vector<std::string> lines;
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
        // The first read comes before the state is tested, so empty input still gives one empty
        // line. In "a\nb\n" the stream is still good after "b", and the third read meets the end
        // at once and adds the last "".
        do {
            // The old text proves that an empty line clears the string instead of leaving it
            // untouched.
            STRING line("previous");
            line.readLine(in);
            lines.push_back(bytes(line));
            tags.push_back(line.isEmpty() ? 0 : line.getCharSet());
            // An empty line leaves no buffer at all, unlike an empty file read with readFromFile
            // below.
            if (line.isEmpty()) {
                EXPECT_EQ(line.getBuffer(), nullptr);
            }
        } while (in.rdstate() == std::ios::goodbit);
        EXPECT_EQ(lines, c.lines) << c.input;
        EXPECT_EQ(tags, c.tags) << c.input;
    }
}

TEST(ReadLine, AReusedBufferEndsWhereTheNewLineEnds)
{
    // One STRING takes every line, so that its buffer is reused: read as a C text, each
    // line ends at its own length, not at the longer line read into the buffer before.
    std::istringstream in("a much longer first line\nab\n\nxyz");
    STRING line;
    std::vector<std::string> texts;
    do {
        line.readLine(in);
        // The text is taken up to its NUL and not by getLength. If "ab" were stored without a NUL
        // behind it, this would read "abmuch longer first line".
        texts.push_back(line.getText());
    } while (in.rdstate() == std::ios::goodbit);
    EXPECT_EQ(texts, (std::vector<std::string>{"a much longer first line", "ab", "", "xyz"}));
}

TEST(ReadLine, NothingIsReadFromAStreamAtItsEnd)
{
    std::istringstream in("abc");
    // The flag is set by hand while "abc" is still unread, so a reader that looked only at the
    // characters would return them.
    in.setstate(std::ios::eofbit);
    STRING line("old");
    line.readLine(in);
    EXPECT_TRUE(line.isEmpty());
}

// --- whole files ---

TEST(ReadFromFile, ContentAndByteOrderMarks)
{
    TempFolder folder;
    // Only FF FE or FE FF at the start makes the content UTF-16, which is turned into 8-bit text
    // without the mark. Characters without an 8-bit form are dropped. A single last byte is
    // completed with a zero behind it: 42 becomes 42 00, which is U+0042 in little-endian order
    // but U+4200 in big-endian order.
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
        writeBytes(path, c.content);
        STRING s("old");
        s.readFromFile(path.c_str());
        EXPECT_EQ(bytes(s), c.expected) << path;
        // The text stays untagged in both ways of reading, even where it was converted from
        // UTF-16.
        EXPECT_EQ(s.getCharSet(), 0);
        // Even an empty file gives a buffer, and the next line needs one to look at the byte
        // behind the text.
        ASSERT_NE(s.getBuffer(), nullptr);
        EXPECT_EQ(s.getText()[s.getLength()], '\0');
    }
}

TEST(ReadFromFile, BufferHoldsTwoNulsBehindTheData)
{
    TempFolder folder;
    writeBytes(folder / "f", "hello");
    STRING s;
    s.readFromFile((folder / "f").c_str());
    ASSERT_NE(s.getBuffer(), nullptr);
    // Five bytes of data and two NULs make 7.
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
    // A file that cannot be opened costs the string its old text, while one refused for its size,
    // tested further below, leaves the text in place.
    EXPECT_TRUE(s.isEmpty());
}

TEST(ReadFromFileBelow, ReadsOnlyRegularFilesReachedWithoutLinksBelowTheFolder)
{
    TempFolder folder;
    TempFolder outside;
    // The word "hidden" occurs in no path or message expected here, so finding it in a result
    // means that the content outside the folder was read.
    writeBytes(outside / "secret.txt", "hidden bytes");
    const std::string root = folder / "root";
    std::filesystem::create_directories(root + "/a/b/dir");
    writeBytes(root + "/a/b/file.txt", "content");
    writeBytes(root + "/a/b/utf16.txt", std::string("\xFF\xFE\x41\x00\x42\x00", 6));
    writeBytes(folder / "beside.txt", "beside");
    std::filesystem::create_symlink(outside / "secret.txt", root + "/a/b/filelink");
    std::filesystem::create_symlink(outside.root, root + "/a/dirlink");
    // This link leads to a regular file inside the folder, and it is refused all the same: being a
    // link decides, not where it points.
    std::filesystem::create_symlink("file.txt", root + "/a/b/samefolderlink");
    // Opening a FIFO for reading normally waits for a writer, and there is none here, so a reader
    // that did so would hang instead of reporting an error.
    ASSERT_EQ(::mkfifo((root + "/fifo").c_str(), 0600), 0);
    const std::string failed = "OpenReadError: File Open For Read Failed: " + root + "/";
    struct Case {
        const char* path;
        std::string outcome; // "ok <text>", or the failure up to the cause
    };
    const Case cases[] = {
        {"a/b/file.txt", "ok content"},
        {"a/b/utf16.txt", "ok AB"},
        {"a/b/filelink", failed + "a/b/filelink: Caused by: "},
        {"a/b/samefolderlink", failed + "a/b/samefolderlink: Caused by: "},
        {"a/dirlink/secret.txt", failed + "a/dirlink/secret.txt: Caused by: "},
        {"../beside.txt", failed + "../beside.txt: Caused by: Invalid argument"},
        {"a/../../beside.txt", failed + "a/../../beside.txt: Caused by: Invalid argument"},
        {"a/./b/file.txt", failed + "a/./b/file.txt: Caused by: Invalid argument"},
        {"a//b/file.txt", failed + "a//b/file.txt: Caused by: Invalid argument"},
        {"", failed + ": Caused by: Invalid argument"},
        {"a/b/dir", failed + "a/b/dir: Caused by: Is a directory"},
        {"fifo", failed + "fifo: Caused by: Operation not supported"},
        {"a/b/missing.txt", failed + "a/b/missing.txt: Caused by: No such file or directory"},
    };
    for (const Case& c : cases) {
        STRING text("old");
        // The folder is handed over with its final '/', and the error text is that folder followed
        // directly by the path as it was given.
        std::string result = outcome([&] { text.readFromFileBelow(STRING((root + "/").c_str()), c.path); });
        if (result == "ok")
            result += " " + bytes(text);
        else
            EXPECT_TRUE(text.isEmpty()) << c.path;
        // Only the expected length is compared. The cases with links end at "Caused by: " and so
        // leave the system's reason open.
        EXPECT_EQ(result.substr(0, c.outcome.size()), c.outcome) << c.path;
        EXPECT_EQ(result.find("hidden"), std::string::npos) << c.path;
    }
    // An absolute path is a path below the folder too, and refused with its empty step.
    STRING text;
    EXPECT_EQ(outcome([&] { text.readFromFileBelow(STRING((root + "/").c_str()), STRING((outside / "secret.txt").c_str())); }),
              failed + (outside / "secret.txt") + ": Caused by: Invalid argument");
}

TEST(ReadFromFile, ABufferOfNBytesEndsAtTheFirstNul)
{
    TempFolder folder;
    // The seven bytes are a, b, NUL, c, d, e, f, so offset 3 starts at "c" and offset 4 at "d",
    // with three bytes left.
    writeBytes(folder / "f", std::string("ab\0cdef", 7));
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
        std::fseek(file, c.offset, SEEK_SET);
        // Reading starts at the current position of the file, and the caller still has to close
        // it. With no NUL among the n bytes the length is n itself, as for "cde".
        STRING::Buffer* b = STRING::Buffer::readFromFile(file, c.n);
        std::fclose(file);
        EXPECT_EQ(std::string(b->text(), b->length), c.text);
        EXPECT_EQ(b->usage, 0);
        EXPECT_EQ(b->charSet, 0);
        // The capacity is the number of bytes asked for, not the length of the text: 5 for "ab" in
        // the first case.
        EXPECT_EQ(b->capacity, c.n);
        STRING holder;
        holder.setBuffer(b); // frees it
    }
}

TEST(ArrayOfStringsReadFromFile, AppendsTheLines)
{
    TempFolder folder;
    // Here CR LF is a single break and a break at the very end starts no further line, so
    // "a\r\nb\r\n" gives two lines where readLine would give empty ones as well.
    struct Case {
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
        writeBytes(path, c.content);
        qor::ArrayOfStrings list;
        list.elementAt(0) = "existing";
        list.readFromFile(STRING(path.c_str()));
        std::vector<std::string> got;
        // Counting starts behind the existing element, because the lines are appended to what the
        // list already holds.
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
    // A missing file is no error for a list of strings: no exception comes, while ArrayOfData
    // throws OpenReadError for it.
    list.readFromFile(STRING((folder / "missing").c_str()));
    EXPECT_EQ(list.size(), 0u);
}

TEST(ArrayOfDataReadFromFile, ReadsTheWholeFile)
{
    TempFolder folder;
    std::string big(70000, '\0');
    // As 31 is odd, the pattern 7, 38, 69 and so on runs through all 256 byte values, NUL among
    // them, before it repeats.
    for (std::size_t i = 0; i < big.size(); ++i)
        big[i] = static_cast<char>(i * 31 + 7);
    for (const std::string& content : {std::string(), std::string("\xFF\0z", 3), big}) {
        writeBytes(folder / "f", content);
        qor::ArrayOfData data;
        // The old 16 bytes must be gone afterwards, even when the file is empty, since this reader
        // replaces and does not append.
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
    // Cut to 32 bits this size would be 1, so a check made after such a cut would let the file
    // pass and read one byte.
    std::filesystem::resize_file(path, (uint64_t{1} << 32) + 1);
    qor::ArrayOfData data;
    data.addElements("kept", 4);
    EXPECT_THROW(data.readFromFile(STRING(path.c_str())), qor::AllocError);
    EXPECT_EQ(bytes(data), "kept");

    // Between 2^31 and 2^32: beyond the indexes of an array, and nothing asked for.
    std::filesystem::resize_file(path, (uint64_t{1} << 31) + 16);
    {
        // The inner block confines the watch on the heap to this single read. A largest array
        // block of 0 means that the size was refused before any memory was requested.
        qor_test::AllocationCountdown heap;
        EXPECT_EQ(outcome([&] { data.readFromFile(STRING(path.c_str())); }), "AllocError: Memory Allocation Failed");
        EXPECT_EQ(heap.largestArrayBlock(), 0u);
    }
    EXPECT_EQ(bytes(data), "kept");

    std::filesystem::resize_file(path, uint64_t{1} << 31);
    // For a string 2^31 bytes are already too many, and the refusal leaves its text as it was.
    STRING text("kept");
    EXPECT_THROW(text.readFromFile(path.c_str()), qor::AllocError);
    EXPECT_EQ(bytes(text), "kept");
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
    // The content is UTF-16, so that the failing allocations also reach the conversion to 8-bit
    // text.
    writeBytes(folder / "utf16.txt", std::string("\xFF\xFE" "A\0\xE9\0", 6));
    qor_test::failEachAllocationOfEach({
        {"STRING::readLine",
         [&] {
             // Stream and string are made anew inside the function, so every run starts from the
             // same state, whatever the failed run before it left behind.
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
             // Every line of the file ends with "\n", so adding one to each element must give back
             // the file's exact text.
             std::string joined;
             for (uint32_t i = 0; i < list.size(); ++i)
                 joined += bytes(list[i]) + "\n";
             return joined;
         },
         lines},
    });
}

} // namespace
