#include <gtest/gtest.h>
#include <malloc.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "qor/detail/text_builder.h"
#include "qor/exceptions.h"
#include "qor/rfile.h"
#include "qor/string.h"
#include "tests/qor/support.h"

namespace {

using qor::STRING;
using qor_test::bytes;

using LineReader = qor_test::FilesInFolder;

TEST_F(LineReader, SplitsLinesByTheFirstLineEnd)
{
    using R = qor::RFILE;
    const std::string longLine(qor::RFILE::bufferSize - 1, 'x');
    struct Case {
        const char* name;
        std::string content;
        std::vector<std::string> lines;
        int32_t lineEnd;
    };
    const Case cases[] = {
        {"empty file", "", {}, R::unknownLineEnd},
        {"only LF", "\n", {""}, R::lfLineEnd},
        {"only CR LF", "\r\n", {""}, R::crLfLineEnd},
        {"only CR", "\r", {""}, R::crLineEnd},
        {"last line without end", "a\nb", {"a", "b"}, R::lfLineEnd},
        {"empty last line", "a\n\n", {"a", ""}, R::lfLineEnd},
        {"CR LF", "a\r\nb\r\n", {"a", "b"}, R::crLfLineEnd},
        {"LF CR", "a\n\rb\n\r", {"a", "b"}, R::lfCrLineEnd},
        {"LF CR, last end cut short", "a\n\r\n", {"a", ""}, R::lfCrLineEnd},
        {"CR: LF dropped", "a\rb\nc\r", {"a", "bc"}, R::crLineEnd},
        {"LF: CR dropped", "a\nb\rc\n", {"a", "bc"}, R::lfLineEnd},
        {"byte 0xFF is no end", "a\xFF" "b\n", {"a\xFF" "b"}, R::lfLineEnd},
        {"NUL kept", std::string("a\0b\n", 4), {std::string("a\0b", 3)}, R::lfLineEnd},
        {"CR LF split between buffers", longLine + "\r\ny\r\n", {longLine, "y"}, R::crLfLineEnd},
        {"line longer than the buffer", longLine + longLine + "\nz", {longLine + longLine, "z"}, R::lfLineEnd},
    };
    for (const Case& c : cases) {
        qor::RFILE reader;
        reader.open(write("lines.txt", c.content));
        std::vector<std::string> lines;
        for (;;) {
            const STRING line = reader.readLine();
            if (reader.atEnd()) {
                EXPECT_TRUE(line.isEmpty()) << c.name;
                break;
            }
            lines.push_back(bytes(line));
            ASSERT_LE(lines.size(), c.lines.size() + 1) << c.name;
        }
        EXPECT_EQ(lines, c.lines) << c.name;
        EXPECT_EQ(reader.getLineEnd(), c.lineEnd) << c.name;
    }
}

TEST_F(LineReader, OpenStartsAfreshAndFailsOnAMissingFile)
{
    qor::RFILE reader;
    EXPECT_TRUE(reader.atEnd()); // a new reader has nothing to read
    reader.open(write("crlf.txt", "a\r\nb\r\n"));
    EXPECT_EQ(bytes(reader.readLine()), "a");
    reader.open(write("lf.txt", "c\nd\n"));
    EXPECT_EQ(reader.getLineEnd(), qor::RFILE::unknownLineEnd);
    EXPECT_EQ(bytes(reader.readLine()), "c");
    EXPECT_EQ(reader.getLineEnd(), qor::RFILE::lfLineEnd);
    EXPECT_THROW(reader.open(STRING((root + "/missing").c_str())), qor::OpenReadError);
}

} // namespace

namespace {

// The line reader byte by byte, as the line-end rules are defined: the kind of the first
// line end decides, a stray line-end byte of the other kind is dropped.
std::vector<std::string> referenceLines(const std::string& data)
{
    std::vector<std::string> lines;
    int32_t kind = qor::RFILE::unknownLineEnd;
    std::string line;
    bool ended = false;
    std::size_t i = 0;
    auto endsLine = [&](char other, int32_t alone, int32_t paired) {
        const bool followed = i < data.size() && data[i] == other;
        if (kind == qor::RFILE::unknownLineEnd) {
            kind = followed ? paired : alone;
            i += followed;
            return true;
        }
        if (kind == paired)
            i += followed;
        return kind == alone || kind == paired;
    };
    while (i < data.size()) {
        const char c = data[i++];
        if (c == '\n')
            ended = endsLine('\r', qor::RFILE::lfLineEnd, qor::RFILE::lfCrLineEnd);
        else if (c == '\r')
            ended = endsLine('\n', qor::RFILE::crLineEnd, qor::RFILE::crLfLineEnd);
        else
            line.push_back(c);
        if (ended) {
            lines.push_back(line);
            line.clear();
            ended = false;
        }
    }
    if (!line.empty())
        lines.push_back(line);
    return lines;
}

} // namespace

TEST_F(LineReader, ReadsAsTheByteByByteRules)
{
    // Random files of line-end bytes, NUL, 8-bit bytes and letters, some longer than the
    // buffer so that lines and line ends are split between refills.
    std::mt19937 random(21);
    const char bytes[] = "\n\r\n\r\0a\xFF\xE4";
    for (int round = 0; round < 150; ++round) {
        static const std::size_t sizes[] = {0, 1, 2, 5, 40, qor::RFILE::bufferSize - 1, qor::RFILE::bufferSize + 3};
        std::string data(sizes[random() % std::size(sizes)] + random() % 3, 'a');
        const int spread = 1 + static_cast<int>(random() % 8); // how often a line ends
        for (char& c : data)
            c = random() % 64 < static_cast<unsigned>(spread) ? bytes[random() % 4] : bytes[4 + random() % 4];
        qor::RFILE reader;
        reader.open(write("random.txt", data));
        std::vector<std::string> lines;
        for (;;) {
            const STRING line = reader.readLine();
            if (reader.atEnd())
                break;
            lines.push_back(qor_test::bytes(line));
            ASSERT_LE(lines.size(), data.size() + 1);
        }
        EXPECT_EQ(lines, referenceLines(data)) << "round " << round;
    }
}

TEST_F(LineReader, LinesAndTheirBuffersMatchAPlainReference)
{
    // Files of lines with one kind of line end, now and then a stray byte of another kind;
    // most lines plain ASCII, some with NUL or 8-bit bytes, some longer than the buffer.
    // The first line ends at or next to the end of the first buffer, so that the line end
    // or the byte after it comes with a refill. Each line must have the reference's bytes,
    // the tag of its bytes, and the buffer that collecting the line piece by piece gives.
    std::mt19937 random(5);
    const char* const ends[] = {"\n", "\r", "\r\n", "\n\r"};
    for (int round = 0; round < 120; ++round) {
        const std::string end = ends[random() % 4];
        std::string data;
        for (int i = 0; i < 400; ++i) {
            std::size_t length = random() % 70;
            if (i == 0)
                length = qor::RFILE::bufferSize - random() % 4;
            else if (random() % 50 == 0)
                length = random() % (2 * qor::RFILE::bufferSize);
            std::string line(length, 'a');
            for (char& c : line)
                c = static_cast<char>('a' + random() % 26);
            if (!line.empty() && random() % 4 == 0)
                line[random() % line.size()] = "\0\x80\xFF\xE9"[random() % 4];
            if (!line.empty() && random() % 20 == 0)
                line[random() % line.size()] = "\r\n"[random() % 2];
            data += line;
            if (i < 399 || random() % 2 == 0)
                data += end;
        }
        const std::vector<std::string> expected = referenceLines(data);
        qor::RFILE reader;
        reader.open(write("lines.txt", data));
        std::size_t n = 0;
        for (;; ++n) {
            const STRING line = reader.readLine();
            if (reader.atEnd())
                break;
            SCOPED_TRACE("round " + std::to_string(round) + " line " + std::to_string(n));
            ASSERT_LT(n, expected.size());
            const std::string& text = expected[n];
            ASSERT_EQ(qor_test::bytes(line), text);
            if (text.empty()) {
                EXPECT_EQ(line.getBuffer(), nullptr);
                continue;
            }
            const bool high = std::any_of(text.begin(), text.end(), [](char c) { return c & 0x80; });
            EXPECT_EQ(line.getCharSet(), high ? STRING::ansiCharSet : STRING::asciiCharSet);
            qor::detail::TextBuilder collected;
            collected.append(text.data(), text.size());
            const STRING reference = collected.take();
            EXPECT_EQ(line.getBuffer()->capacity, reference.getBuffer()->capacity);
            EXPECT_EQ(line.getBuffer()->minSize, reference.getBuffer()->minSize);
        }
        EXPECT_EQ(n, expected.size()) << "round " << round;
    }
}

TEST_F(LineReader, LinesKeptOrChangedByTheCallerStayTheirOwn)
{
    // The reader writes a line into the block of the line before once the caller has let
    // that one go: lines the caller keeps, changes or outlives the reader with must keep
    // their bytes, and a long line's block must not be kept for the short ones after it.
    std::mt19937 random(9);
    std::vector<std::string> expected;
    std::string data;
    for (int i = 0; i < 600; ++i) {
        std::string line(i % 97 == 5 ? 5000 + random() % 5000 : random() % 90, 'a');
        for (char& c : line)
            c = "abc \xE9"[random() % 5];
        expected.push_back(line);
        data += line + "\n";
    }
    std::vector<STRING> kept;
    std::vector<std::string> read;
    {
        qor::RFILE reader;
        reader.open(write("kept.txt", data));
        for (int i = 0;; ++i) {
            STRING line = reader.readLine();
            if (reader.atEnd())
                break;
            read.push_back(bytes(line));
            if (!line.isEmpty()) {
                if (i % 3 == 0)
                    kept.push_back(line); // a copy held while the next lines come
                else if (i % 3 == 1)
                    line.replaceChar('a', 'Z'); // changed in place: the reader's share stays as read
                // The block itself, not only the capacity the text shows, fits the line.
                const std::size_t needed = sizeof(STRING::Buffer) + std::max<std::size_t>(expected[i].size(), 64) + 32;
                EXPECT_LE(malloc_usable_size(const_cast<STRING::Buffer*>(line.getBuffer())),
                          std::max<std::size_t>(4096, 2 * needed) + 64)
                    << "line " << i;
            }
        }
    }
    EXPECT_EQ(read, expected);
    std::size_t k = 0;
    for (std::size_t i = 0; i < expected.size(); i += 3) {
        if (!expected[i].empty()) {
            ASSERT_LT(k, kept.size());
            EXPECT_EQ(bytes(kept[k++]), expected[i]) << "line " << i;
        }
    }
    EXPECT_EQ(k, kept.size());
}
