#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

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
