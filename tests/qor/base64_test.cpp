/*
 * Checks the library's Base64 encoder from three sides: fixed plain and encoded pairs, a round
 * trip over shuffled bytes, and the character functions alone. The encoder takes either a text or
 * a byte buffer, so the vectors run through both. decode() rebuilds bytes from the library's own
 * character function, which makes the round trip depend on both directions agreeing. The fixed
 * pairs catch an error that both directions might share.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "qor/array.h"
#include "qor/base64.h"
#include "qor/string.h"

namespace {

using qor::ArrayOfData;
using qor::STRING;

ArrayOfData dataOf(const std::string& bytes)
{
    ArrayOfData data;
    data.addElements(bytes.data(), static_cast<uint32_t>(bytes.size()));
    return data;
}

// Decodes Base64 through the library's character function.
std::string decode(const STRING& text)
{
    std::string out;
    // Bits gather at the low end and leave from the top as soon as eight are held. For "YQ==", Y
    // is 24 and Q is 16, so bits is 1552 with 12 held; 1552 >> 4 is 97, 'a'. The four bits left
    // over are padding and are dropped. Old bits shifted out of the unsigned value do no harm.
    uint32_t bits = 0;
    int held = 0;
    for (const char* p = text.getText(); *p; ++p) {
        const int v = qor::decodeBase64Char(*p);
        // -1 marks '=', which ends the data; other foreign characters give -2 and fail the check
        // below.
        if (v == -1)
            break;
        EXPECT_GE(v, 0) << "not Base64: " << *p;
        bits = bits << 6 | static_cast<uint32_t>(v);
        held += 6;
        if (held >= 8) {
            held -= 8;
            out += static_cast<char>(bits >> held & 0xFF);
        }
    }
    return out;
}

struct Vector {
    const char* plain;
    const char* encoded;
};

// RFC 4648, section 10, and the library's own examples.
const Vector vectors[] = {
    {"", ""},
    {"f", "Zg=="},
    {"fo", "Zm8="},
    {"foo", "Zm9v"},
    {"foob", "Zm9vYg=="},
    {"fooba", "Zm9vYmE="},
    {"foobar", "Zm9vYmFy"},
    {"abc", "YWJj"},
    {"ab", "YWI="},
    {"a", "YQ=="},
};

TEST(Base64, EncodesTheTestVectorsWithTagOne)
{
    for (const Vector& v : vectors) {
        SCOPED_TRACE(v.plain);
        const STRING fromString = qor::encodeBase64String(STRING(v.plain));
        const STRING fromData = qor::encodeBase64(dataOf(v.plain));
        EXPECT_STREQ(fromString.getText(), v.encoded);
        EXPECT_STREQ(fromData.getText(), v.encoded);
        EXPECT_EQ(fromString.getCharSet(), STRING::asciiCharSet);
        EXPECT_EQ(fromData.getCharSet(), STRING::asciiCharSet);
    }
}

TEST(Base64, NullTextAndEmptyDataGiveTheEmptyText)
{
    EXPECT_TRUE(qor::encodeBase64String(STRING()).isEmpty());
    EXPECT_TRUE(qor::encodeBase64(ArrayOfData()).isEmpty());
}

TEST(Base64, EveryByteValueSurvivesTheRoundTrip)
{
    std::string all;
    for (int b = 0; b < 256; ++b)
        all += static_cast<char>(b);
    std::mt19937 random(7);
    // Lengths run 0, 1, 2, 3, 4, 6, 8, 11 and so on, so each remainder modulo 3, and with it each
    // padding form, occurs.
    for (std::size_t length = 0; length <= all.size(); length += 1 + length / 4) {
        std::string bytes = all.substr(0, length);
        std::shuffle(bytes.begin(), bytes.end(), random);
        const STRING encoded = qor::encodeBase64(dataOf(bytes));
        ASSERT_EQ(encoded.getLength(), static_cast<int>((length + 2) / 3 * 4));
        EXPECT_EQ(decode(encoded), bytes) << "length " << length;
    }
}

TEST(Base64, EncodesHighBitsFirst)
{
    // The explicit size keeps the leading NUL. The 24 bits split into 0, 15, 63 and 62, giving
    // "AP/+".
    EXPECT_STREQ(qor::encodeBase64(dataOf(std::string("\x00\xFF\xFE", 3))).getText(), "AP/+");
    EXPECT_STREQ(qor::encodeBase64(dataOf(std::string("\xFB\xF0", 2))).getText(), "+/A=");
}

TEST(Base64, CharacterOfAValue)
{
    struct Case {
        int value;
        char c;
    };
    // Only the low byte counts, and there anything above 63 gives '/': 0x1234 becomes 0x34, which
    // is 52, so '0'.
    for (Case c : {Case{0, 'A'}, Case{25, 'Z'}, Case{26, 'a'}, Case{51, 'z'}, Case{52, '0'}, Case{61, '9'},
                   Case{62, '+'}, Case{63, '/'}, Case{64, '/'}, Case{255, '/'}, Case{-1, '/'},
                   Case{256, 'A'}, Case{256 + 62, '+'}, Case{0x1234, '0'}}) {
        EXPECT_EQ(qor::encodeBase64Char(c.value), c.c) << c.value;
    }
}

TEST(Base64, ValueOfACharacter)
{
    struct Case {
        char c;
        int value;
    };
    for (Case c : {Case{'=', -1}, Case{'-', -2}, Case{'z', 51}, Case{'9', 61}, Case{'A', 0}, Case{'a', 26},
                   Case{'0', 52}, Case{'+', 62}, Case{'/', 63}, Case{'\0', -2}, Case{' ', -2},
                   Case{'_', -2}, Case{'\x80', -2}, Case{'\xE9', -2}}) {
        EXPECT_EQ(qor::decodeBase64Char(c.c), c.value) << static_cast<int>(c.c);
    }
    // The two functions are each other's inverse on the alphabet, and nothing else decodes.
    int decodable = 0;
    for (int c = 0; c < 256; ++c)
        decodable += qor::decodeBase64Char(static_cast<char>(c)) >= 0;
    EXPECT_EQ(decodable, 64);
    for (int v = 0; v < 64; ++v)
        EXPECT_EQ(qor::decodeBase64Char(qor::encodeBase64Char(v)), v);
}

} // namespace
