#include <gtest/gtest.h>

#include <istream>
#include <string>
#include <vector>

#include "qor/array.h"
#include "qor/memory_stream.h"
#include "qor/string.h"

namespace {

using qor::STRING;
using Traits = std::char_traits<char>;

// Notes how many characters each refill loaded.
class ProbeBuf : public qor::BasicMemoryStreamBuf<STRING> {
public:
    using BasicMemoryStreamBuf::BasicMemoryStreamBuf;
    std::vector<long> refills;

protected:
    int_type underflow() override
    {
        int_type c = BasicMemoryStreamBuf::underflow();
        refills.push_back(Traits::eq_int_type(c, Traits::eof()) ? 0 : egptr() - gptr());
        return c;
    }
};

std::string readAll(std::istream& in)
{
    std::string out;
    for (int c = in.get(); c != Traits::eof(); c = in.get())
        out.push_back(static_cast<char>(c));
    return out;
}

TEST(MemoryStream, RefillsEightCharactersAtATime)
{
    STRING text("abcdefghijklmnopqrst");
    ProbeBuf buffer(text);
    std::istream in(&buffer);
    EXPECT_EQ(readAll(in), "abcdefghijklmnopqrst");
    EXPECT_EQ(buffer.refills, (std::vector<long>{8, 8, 4, 0}));
}

TEST(MemoryStream, EmptyContainersEndAtOnce)
{
    STRING none;
    qor::iSTRINGstream a(none);
    EXPECT_EQ(a.get(), Traits::eof());
    qor::ArrayOfData empty;
    qor::iBinaryStream b(empty);
    EXPECT_EQ(b.get(), Traits::eof());
}

TEST(MemoryStream, ByteBufferDeliversEveryByteValue)
{
    qor::ArrayOfData data;
    std::string all;
    for (int i = 0; i < 256; ++i)
        all.push_back(static_cast<char>(255 - i));
    data.addElements(all.data(), 256);
    qor::iBinaryStream in(data);
    EXPECT_EQ(readAll(in), all);
}

TEST(MemoryStream, PositionsAndSeeks)
{
    STRING text("0123456789");
    qor::iSTRINGstream in(text);
    EXPECT_EQ(in.tellg(), 0);
    in.get();
    in.get();
    in.get();
    EXPECT_EQ(in.tellg(), 3);
    EXPECT_EQ(in.get(), '3');
    EXPECT_EQ(in.rdbuf()->in_avail(), 6);

    struct Case {
        std::streamoff offset;
        std::ios::seekdir direction;
        std::string rest;
    } cases[] = {
        {-2, std::ios::end, "89"},
        {0, std::ios::end, ""},
        {7, std::ios::beg, "789"},
        {2, std::ios::cur, "6789"}, // from position 4, where each case seeks first
        {20, std::ios::beg, ""},    // beyond the end: end-of-file at the next read
    };
    for (const Case& c : cases) {
        in.clear();
        in.seekg(4);
        EXPECT_EQ(in.tellg(), 4);
        in.seekg(c.offset, c.direction);
        EXPECT_EQ(readAll(in), c.rest) << c.offset;
    }
}

TEST(MemoryStream, PutBack)
{
    STRING text("abcdefghijkl");
    qor::iSTRINGstream in(text);
    EXPECT_EQ(in.get(), 'a');
    in.putback('a');
    EXPECT_EQ(in.get(), 'a');

    // Right after a refill there is room for eight characters in front, not nine.
    in.seekg(8);
    std::streambuf* buffer = in.rdbuf();
    EXPECT_EQ(buffer->sgetc(), 'i');
    for (char c = '1'; c <= '8'; ++c)
        EXPECT_EQ(buffer->sputbackc(c), c);
    EXPECT_EQ(buffer->sputbackc('9'), Traits::eof());
    EXPECT_EQ(readAll(in), "87654321ijkl");
}

// A put-back without a character (unget) gives back the character before the read
// position, wherever the stream stands, and fails when there is none; characters put
// are appended to the container and never disturb what is being read.
TEST(MemoryStream, UngetAndPutFollowTheContainer)
{
    // Each step: 'g' get (the character, '#' at the end), 'u' unget ('!' when it fails,
    // the state then cleared), 't' tellg (the position), 's' synchronise, 'p' and a
    // character to put, a digit to seek to that position.
    struct Case {
        const char* steps;
        const char* transcript;
        const char* container; // afterwards, the stream destroyed
    } cases[] = {
        {"gggtug", "abc3c", "abcdefghijkl"},        // unget after asking the position
        {"5ug", "e", "abcdefghijkl"},               // unget after a seek
        {"ug", "!a", "abcdefghijkl"},               // nothing before the start
        {"g0ug", "a!a", "abcdefghijkl"},            // nothing before a seek to the start
        {"gggggggggguuug", "abcdefghijh", "abcdefghijkl"}, // back across a refill
        {"gpXpYgg", "abc", "abcdefghijklXY"},       // puts leave the loaded characters
        {"ggpZtg", "ab2c", "abcdefghijklZ"},
        {"gsgg", "abc", "abcdefghijkl"},            // a sync keeps the place
        {"ggggggggggggpQg", "abcdefghijklQ", "abcdefghijklQ"}, // what was put is read at the end
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.steps);
        STRING text("abcdefghijkl");
        std::string transcript;
        {
            qor::iSTRINGstream in(text);
            for (const char* step = c.steps; *step; ++step) {
                switch (*step) {
                case 'g': {
                    const int ch = in.get();
                    transcript += ch == Traits::eof() ? '#' : static_cast<char>(ch);
                    break;
                }
                case 'u':
                    if (!in.unget()) {
                        transcript += '!';
                        in.clear();
                    }
                    break;
                case 't':
                    transcript += std::to_string(static_cast<long long>(in.tellg()));
                    break;
                case 's':
                    in.rdbuf()->pubsync();
                    break;
                case 'p':
                    in.rdbuf()->sputc(*++step);
                    break;
                default:
                    in.seekg(*step - '0');
                }
            }
        }
        EXPECT_EQ(transcript, c.transcript);
        EXPECT_STREQ(text.getText(), c.container);
    }
}

TEST(MemoryStream, SeesTextAppendedAfterTheEnd)
{
    STRING text("ab");
    qor::iSTRINGstream in(text);
    EXPECT_EQ(readAll(in), "ab");
    EXPECT_TRUE(in.eof());
    text.appendChar('z');
    in.clear();
    EXPECT_EQ(in.get(), 'z');
}

TEST(MemoryStream, PutCharactersAreAppendedOnSync)
{
    qor::ArrayOfData data;
    data.addElements("ab", 2);
    {
        qor::iBinaryStream in(data);
        in.rdbuf()->sputc('c');
        in.rdbuf()->sputc('d');
        EXPECT_EQ(data.size(), 2u) << "held until synchronised";
    } // the destructor synchronises
    EXPECT_EQ(std::string(data.getStorage(), data.size()), "abcd");
}

} // namespace
