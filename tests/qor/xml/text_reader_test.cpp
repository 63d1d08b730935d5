#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <memory>
#include <sstream>
#include <string>

#include "qor/array.h"
#include "qor/binary_file.h"
#include "qor/exceptions.h"
#include "qor/xml/text_reader.h"
#include "tests/qor/support.h"

namespace {

using qor::STRING;
using qor::TextReader;
using qor_test::outcome;

TEST(TextReader, CharactersAndCounts)
{
    struct Case {
        const char* encoding;
        std::string input;
        std::string chars; // up to the 0 of the end
        int line, column;
        bool unconvertible;
    } cases[] = {
        {"", "", "", 1, 0, false},
        {"", "a\nb", "a\nb", 2, 1, false},
        {"", "\n\n", "\n\n", 3, 0, false},
        {"", "\xC3\xA4", "\xC3\xA4", 1, 2, false},
        {"utf-8", "\xC3\xA4", "\xE4", 1, 1, false},
        {"UTF-8", "x\xE2\x82\xAC", "x\x80", 1, 2, false},
        {"utf-8", "\xE4\xB8\xAD", "?", 1, 1, true},
        {"utf-8", "\xC3\x41", "\x03" "A", 1, 2, false},
        {"utf-8", "\xC3\n", "\x03\n", 2, 0, false}, // the line feed is counted once
        {"utf-8", "\xE2\x82", "?", 1, 1, true},      // the end cuts the sequence: U+0082
        {"latin1", "\xC3\xA4", "\xC3\xA4", 1, 2, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input);
        std::istringstream in(c.input);
        TextReader reader(in, STRING("t.xml"));
        reader.encoding = c.encoding;
        std::string got;
        for (char ch = reader.getNextChar(); ch != 0; ch = reader.getNextChar())
            got.push_back(ch);
        EXPECT_EQ(got, c.chars);
        EXPECT_EQ(reader.line, c.line);
        EXPECT_EQ(reader.column, c.column);
        EXPECT_EQ(reader.unconvertible, c.unconvertible);
        EXPECT_FALSE(reader.isGood());
    }
}

TEST(TextReader, ReadUntil)
{
    struct Case {
        std::string input;
        std::string first, rest;
    } cases[] = {
        {"abc>def", "abc", "def"},
        {"abc", "abc", ""},
        {">x", "", "x"},
    };
    for (const Case& c : cases) {
        std::istringstream in(c.input);
        TextReader reader(in, STRING());
        EXPECT_EQ(std::string(reader.readUntil('>').getText()), c.first);
        EXPECT_EQ(std::string(reader.readUntil('>').getText()), c.rest);
    }
}

TEST(TextReader, SkipBlanks)
{
    std::istringstream in("\t\r\n \xA0x y");
    TextReader reader(in, STRING());
    EXPECT_EQ(reader.skipBlanks(), 'x');
    EXPECT_EQ(reader.skipBlanks(), 'y');
    EXPECT_EQ(reader.skipBlanks(), 0);
    EXPECT_EQ(reader.line, 2);
}

TEST(TextReader, Errors)
{
    std::istringstream in("");
    TextReader named(in, STRING("a.xml"));
    EXPECT_EQ(std::string(named.getErrors().getText()), "");
    named.errors.elementAt(0) = "3.7: bad tag";
    named.errors.elementAt(1) = "4.1: worse";
    EXPECT_EQ(std::string(named.getErrors().getText()), "a.xml3.7: bad tag\na.xml4.1: worse\n");

    TextReader unnamed(in, STRING());
    unnamed.errors.elementAt(0) = "1.2: x";
    EXPECT_EQ(std::string(unnamed.getErrors().getText()), " 1.2: x\n");
}

TEST(TextReader, FromAFile)
{
    qor_test::TempFolder folder;
    const std::string path = folder / "dir/../in.xml";
    qor_test::writeBytes(folder / "in.xml", "<a/>");
    std::filesystem::create_directory(folder / "dir");
    TextReader reader{STRING(path.c_str())};
    EXPECT_EQ(std::string(reader.fileName.getText()), path) << "slashes stay";
    EXPECT_EQ(std::string(reader.readUntil(0).getText()), "<a/>");

    const std::string missing = folder / "missing.xml";
    EXPECT_EQ(outcome([&] { TextReader none{STRING(missing.c_str())}; }),
              "OpenReadError: File Open For Read Failed: " + missing + ": Caused by: " + std::strerror(ENOENT));
}

// Each allocation of reading a file fails in turn: the library's AllocError every time,
// no memory lost, and the whole text once nothing fails.
TEST(TextReader, EachAllocationFailureIsTheLibrarys)
{
    qor_test::TempFolder folder;
    const std::string path = folder / "in.xml";
    qor_test::writeBytes(path, "<a>" + std::string(100, 'x') + "</a>");
    std::string text;
    qor_test::AllocationCountdown countdown;
    EXPECT_GT(countdown.failEachInTurn("TextReader",
                                       [&] {
                                           TextReader reader{STRING(path.c_str())};
                                           text = reader.readUntil(0).getText();
                                       }),
              0);
    EXPECT_EQ(text, "<a>" + std::string(100, 'x') + "</a>");
}

// Every reader of a whole file refuses a folder as a file that cannot be opened.
TEST(WholeFileReaders, RefuseFolders)
{
    qor_test::TempFolder folder;
    const std::string path = folder / "dir";
    std::filesystem::create_directory(path);
    const STRING name(path.c_str());
    struct Case {
        const char* reader;
        std::function<void()> read;
    } cases[] = {
        {"STRING::readFromFile", [&] { STRING text("kept"); text.readFromFile(path.c_str()); }},
        {"ArrayOfData::readFromFile", [&] { qor::ArrayOfData data; data.readFromFile(name); }},
        {"readFromBinaryFile",
         [&] {
             qor_test::NumberRecord record;
             qor::readFromBinaryFile(path.c_str(), record, 1, 0);
         }},
        {"TextReader", [&] { TextReader reader(name); }},
    };
    for (const Case& c : cases)
        EXPECT_EQ(outcome(c.read),
                  "OpenReadError: File Open For Read Failed: " + path + ": Caused by: " + std::strerror(EISDIR))
            << c.reader;
}

// A character goes back whole (all bytes of a decoded one) and uncounted, a line feed
// with its line.
TEST(TextReader, PutBack)
{
    struct Case {
        const char* encoding;
        std::string input;
        int reads;
        char again;
        int line, column; // after putting back
    } cases[] = {
        {"", "a\nb", 2, '\n', 1, 1},
        {"", "ab", 1, 'a', 1, 0},
        {"UTF-8", "x\xC3\xA4y", 2, '\xE4', 1, 1},
        {"", "a", 2, 0, 1, 1}, // the end: nothing goes back
        {"", "a\nbc", 3, 'b', 2, 0}, // a character read after a line feed goes back on its line
        {"", "a\nbc", 4, 'c', 2, 1},
    };
    for (const Case& c : cases)
        for (const bool taken : {false, true}) {
            SCOPED_TRACE(c.input + (taken ? " taken over" : " from a stream"));
            std::istringstream in(c.input);
            // A text taken over reads as the same bytes from a stream.
            const std::unique_ptr<TextReader> made = taken ? std::make_unique<TextReader>(std::string(c.input), STRING())
                                                           : std::make_unique<TextReader>(in, STRING());
            TextReader& reader = *made;
            reader.encoding = c.encoding;
            for (int i = 0; i < c.reads; ++i)
                reader.getNextChar();
            reader.putBack();
            EXPECT_EQ(reader.line, c.line);
            EXPECT_EQ(reader.column, c.column);
            EXPECT_EQ(reader.getNextChar(), c.again);
        }
}

// The runs that the markup readers take at once give the characters, counts and state
// that reading them one by one gives.
TEST(TextReader, RunsReadLikeSingleCharacters)
{
    const qor::ByteSet stops("<&", true, true);
    const std::string inputs[] = {
        "", "abc", "ab<cd", "a\nb\n\nc&d", "\n\n", "x\xC3\xA4\ny\xE2\x82\xAC<z", std::string("a\0b<", 4), "<", "a-->b", "a--", "\xC3",
        // Longer than the runs counted in line, with line feeds before and after that length.
        "abcdefghijklmnopqrstuvwxyz<1", "a\nbcdefghijklmnopqrstuvwxyz&2", "abcdefghijklmnopqrst\nuv\n<3",
    };
    for (const char* encoding : {"", "UTF-8"}) {
        for (const std::string& input : inputs) {
            SCOPED_TRACE(std::string(encoding) + ": " + input);
            // Up to a stop, which stays unread.
            std::istringstream runIn(input), oneIn(input);
            TextReader run(runIn, STRING()), one(oneIn, STRING());
            run.encoding = one.encoding = encoding;
            const std::string taken(run.readUpTo(stops));
            std::string expected;
            for (char c = one.getNextChar(); one.isGood() && !stops.contains(c); c = one.getNextChar())
                expected += c;
            one.putBack();
            EXPECT_EQ(taken, expected);
            EXPECT_EQ(run.line, one.line);
            EXPECT_EQ(run.column, one.column);
            EXPECT_EQ(run.isGood(), one.isGood());
            EXPECT_EQ(run.getNextChar(), one.getNextChar());

            // Up to a mark, which is consumed.
            std::istringstream markIn(input), byCharIn(input);
            TextReader mark(markIn, STRING()), byChar(byCharIn, STRING());
            mark.encoding = byChar.encoding = encoding;
            bool found = false;
            const std::string upToMark(mark.readUntilMark("-->", found));
            std::string collected;
            bool seen = false;
            while (byChar.isGood() && !seen) {
                const char c = byChar.getNextChar();
                if (byChar.isGood() || c != 0)
                    collected += c;
                seen = collected.size() >= 3 && collected.compare(collected.size() - 3, 3, "-->") == 0;
            }
            if (seen)
                collected.resize(collected.size() - 3);
            EXPECT_EQ(found, seen);
            EXPECT_EQ(upToMark, collected);
            EXPECT_EQ(mark.line, byChar.line);
            EXPECT_EQ(mark.column, byChar.column);
            EXPECT_EQ(mark.isGood(), byChar.isGood());

            // Skipping to a character of a set, which is taken.
            std::istringstream skipIn(input), blanksIn(input);
            TextReader skip(skipIn, STRING()), blanks(blanksIn, STRING());
            skip.encoding = blanks.encoding = encoding;
            const qor::ByteSet target("<&");
            char expectedStop;
            do
                expectedStop = blanks.skipBlanks();
            while (expectedStop != 0 && !target.contains(expectedStop) && blanks.isGood());
            EXPECT_EQ(skip.skipTo(target), expectedStop);
            EXPECT_EQ(skip.line, blanks.line);
            EXPECT_EQ(skip.column, blanks.column);
            EXPECT_EQ(skip.isGood(), blanks.isGood());
        }
    }
}

// A one-pass read that did not take its form left the reader where it was.
void expectUnmoved(TextReader& reader, const std::string& input)
{
    EXPECT_EQ(reader.line, 1);
    EXPECT_EQ(reader.column, 0);
    EXPECT_EQ(std::string(reader.unreadInput()), input);
}

// Two readers of the same input stand at the same place with the same counts.
void expectSamePlace(TextReader& once, TextReader& pieces)
{
    EXPECT_EQ(once.line, pieces.line);
    EXPECT_EQ(once.column, pieces.column);
    EXPECT_EQ(once.isGood(), pieces.isGood());
    EXPECT_EQ(once.getNextChar(), pieces.getNextChar());
}

// The one-pass read of an attribute ends where reading its pieces one by one ends, with
// the same name, value and counts; any other form leaves the reader where it was.
TEST(TextReader, AnAttributeInItsCommonFormReadsLikeItsPieces)
{
    const qor::ByteSet nameStops("?=&<>\"'/", true, true);
    struct Case {
        std::string input;
        const char* encoding;
        bool common;
    } cases[] = {
        {" a=\"1\">", "", true},
        {"\n\tname = 'x y'\n/>", "", true},
        {"v=\"multi\nline\nvalue\"rest", "", true},
        {"a=\n\"\"", "", true},
        {"\xC3\xA4" "b='\xE2\x82\xAC'", "", true},
        {"a=\"it's\"", "", true},
        {"a \"v\"", "", false},     // no '='
        {"a='v", "", false},          // the end before the closing quote
        {"=\"v\"", "", false},      // no name
        {"a", "", false},
        {"a=v", "", false},           // unquoted
        {"a>b=\"c\"", "", false},  // the tag ends first
        {std::string("a\0=\"v\"", 6), "", false},
        {"", "", false},
        {"a=\"1\"", "UTF-8", false}, // decoded characters go one by one
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input);
        std::istringstream onceIn(c.input), piecesIn(c.input);
        TextReader once(onceIn, STRING()), pieces(piecesIn, STRING());
        once.encoding = pieces.encoding = c.encoding;
        std::string_view name, value;
        const bool read = once.readQuotedAttribute(nameStops, name, value);
        EXPECT_EQ(read, c.common);
        if (!read) {
            expectUnmoved(once, c.input);
            continue;
        }
        pieces.skipBlanks();
        pieces.putBack();
        const std::string expectedName(pieces.readUpTo(nameStops));
        pieces.skipTo(qor::ByteSet("="));
        const char quote = pieces.skipTo(qor::ByteSet("\"'"));
        const std::string expectedValue(pieces.readUntilChar(quote));
        EXPECT_EQ(std::string(name), expectedName);
        EXPECT_EQ(std::string(value), expectedValue);
        expectSamePlace(once, pieces);
    }
}

// The one-pass read of a tag's opening ends where reading '<', the opener and the name
// one by one ends; any other form leaves the reader where it was.
TEST(TextReader, ATagOpeningInItsCommonFormReadsLikeItsPieces)
{
    const qor::ByteSet nameStops("?=&<>\"'/", true, true);
    struct Case {
        std::string input;
        const char* encoding;
        bool common;
        char opener;
    } cases[] = {
        {"<a>", "", true, 0},
        {"\n <\n\tpackage name=", "", true, 0},
        {"</a>", "", true, '/'},
        {"< / end\n>", "", true, '/'},
        {"<?xml version", "", true, '?'},
        {"</!x>", "", true, '/'},
        {"<\xC3\xA4/>", "", true, 0},
        {"<!-- c -->", "", false, 0},   // markup declarations are read apart
        {"<>", "", false, 0},           // no name
        {"</>", "", false, 0},
        {"<a", "", false, 0},           // the end within the name
        {"x<a>", "", false, 0},         // text before the '<'
        {std::string("<\0a>", 4), "", false, 0},
        {"", "", false, 0},
        {"<a>", "UTF-8", false, 0},     // decoded characters go one by one
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input);
        std::istringstream onceIn(c.input), piecesIn(c.input);
        TextReader once(onceIn, STRING()), pieces(piecesIn, STRING());
        once.encoding = pieces.encoding = c.encoding;
        char opener = 'x';
        std::string_view name;
        const bool read = once.readTagOpening(nameStops, opener, name);
        EXPECT_EQ(read, c.common);
        if (!read) {
            expectUnmoved(once, c.input);
            continue;
        }
        EXPECT_EQ(opener, c.opener);
        pieces.skipTo(qor::ByteSet("<"));
        if (pieces.skipBlanks() != c.opener || c.opener == 0)
            pieces.putBack();
        pieces.skipBlanks();
        pieces.putBack();
        EXPECT_EQ(std::string(name), std::string(pieces.readUpTo(nameStops)));
        expectSamePlace(once, pieces);
    }
}

TEST(TextReader, AddErrorNamesThePosition)
{
    std::istringstream in("ab\ncd");
    TextReader reader(in, STRING());
    reader.readUntil('c');
    reader.addError("bad");
    EXPECT_EQ(std::string(reader.errors[0].getText()), "2.1: bad");
}

} // namespace
