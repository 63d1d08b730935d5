#include <gtest/gtest.h>

#include <string>

#include "qor/charset.h"
#include "qor/string.h"
#include "qor/xml/entities.h"
#include "css_test_support.h"

namespace {

using qor::STRING;
using qor::xml::decodeHtmlEntity;
using qor::xml::decodeXmlEntity;
using qor::xml::encodeHtml;
using qor::xml::encodeHtmlChar;
using qor::xml::encodeXml;
using qor::xml::encodeXmlChar;
using qor_test::bytes;

STRING tagged(const char* text, int32_t tag)
{
    STRING s(text);
    s.setCharSet(tag);
    return s;
}

TEST(XmlEntities, XmlCodingOverAllBytes)
{
    // XML replaces the three markup characters and writes the no-break space as a
    // character reference; everything else stays.
    for (int i = 1; i < 256; ++i) {
        const char c = static_cast<char>(i);
        std::string expected = c == '&' ? "&amp;" : c == '<' ? "&lt;" : c == '>' ? "&gt;" : c == '\xA0' ? "&#160;" : std::string(1, c);
        EXPECT_EQ(bytes(encodeXmlChar(c)), expected) << i;
        EXPECT_EQ(bytes(encodeXml(STRING(c))), expected) << i;
    }
}

TEST(XmlEntities, HtmlCodingOverAllBytes)
{
    // Each listed byte has its own entity, which reads back to it; the rest stay.
    int listed = 0;
    for (int i = 1; i < 256; ++i) {
        const char c = static_cast<char>(i);
        const std::string coded = bytes(encodeHtmlChar(c));
        if (coded == std::string(1, c))
            continue;
        ++listed;
        EXPECT_EQ(coded.front(), '&') << i;
        EXPECT_EQ(coded.back(), ';') << i;
        EXPECT_EQ(decodeHtmlEntity(coded.c_str()), c) << coded;
        EXPECT_EQ(bytes(encodeHtml(STRING(c))), coded) << i;
    }
    EXPECT_EQ(listed, 48);
    EXPECT_EQ(bytes(encodeHtmlChar('\xE4')), "&auml;");
    EXPECT_EQ(bytes(encodeHtmlChar('\xFF')), "&yuml;"); // not a second "&nbsp;"
    EXPECT_EQ(bytes(encodeHtmlChar('\xA0')), "&nbsp;");
    EXPECT_EQ(bytes(encodeHtmlChar('"')), "&quot;");
    EXPECT_EQ(bytes(encodeHtmlChar('\xF1')), "\xF1");
    EXPECT_EQ(bytes(encodeHtmlChar('\'')), "'");
}

TEST(XmlEntities, TextsAndTheirTags)
{
    struct Case {
        STRING text;
        bool html;
        std::string coded;
        int32_t tag;
    } cases[] = {
        {"a<b&c", false, "a&lt;b&amp;c", STRING::asciiCharSet},
        {"say \"it's\"", false, "say \"it's\"", STRING::asciiCharSet},
        {"\xE4<", false, "\xE4&lt;", STRING::ansiCharSet},
        {"\xE4<", true, "&auml;&lt;", STRING::asciiCharSet},
        {"\xF1", true, "\xF1", STRING::ansiCharSet},
        {STRING(), false, "", 0},
        // UTF-8 is coded by its characters: continuation bytes (0xA0 here) stay.
        {tagged("\xC3\xA4 \xC2\xA0<\"\xE2\x82\xAC", STRING::utf8CharSet), false, "\xC3\xA4 \xC2\xA0&lt;\"\xE2\x82\xAC",
         STRING::utf8CharSet},
        {tagged("\xC3\xA4 \xC2\xA0<\"", STRING::utf8CharSet), true, "\xC3\xA4 \xC2\xA0&lt;&quot;", STRING::utf8CharSet},
        // Unknown tags are read as Windows-1252.
        {tagged("\xE4\xF1", STRING::unknownCharSet), true, "&auml;\xF1", STRING::ansiCharSet},
        {tagged("\xE4", STRING::unknownCharSet), true, "&auml;", STRING::asciiCharSet},
    };
    for (const Case& c : cases) {
        STRING coded = c.html ? encodeHtml(c.text) : encodeXml(c.text);
        EXPECT_EQ(bytes(coded), c.coded) << bytes(c.text);
        EXPECT_EQ(coded.getCharSet(), c.tag) << bytes(c.text);
    }
    // A UTF-8 result stays UTF-8 when joined to other text: no second encoding.
    STRING joined = STRING("x") + encodeXml(tagged("\xC3\xA4&", STRING::utf8CharSet));
    EXPECT_EQ(bytes(joined), "x\xC3\xA4&amp;");
    // The extra tables of a writer come first.
    const qor::xml::EntityRow quote[] = {{'"', "&quot;"}, {'&', "&#38;"}, {0, ""}};
    EXPECT_EQ(bytes(qor::xml::encodeEntities("\"a&b<", {quote, qor::xml::xmlEntities})), "&quot;a&#38;b&lt;");
    // Made once, the same tables code the same; a map of other tables codes its own.
    const qor::xml::EntityMap quoted{quote, qor::xml::xmlEntities};
    const qor::xml::EntityMap plain{qor::xml::xmlEntities};
    for (int round = 0; round < 2; ++round) {
        EXPECT_EQ(bytes(qor::xml::encodeEntities("\"a&b<\xA0", quoted)), "&quot;a&#38;b&lt;&#160;");
        EXPECT_EQ(bytes(qor::xml::encodeEntities("\"a&b<\xA0", plain)), "\"a&amp;b&lt;&#160;");
    }
}

TEST(XmlEntities, Decoding)
{
    struct Case {
        const char* entity;
        char xml, html;
    } cases[] = {
        {"&amp;", '&', '&'},
        {"&lt;", '<', '<'},
        {"&quot;", 0, '"'},
        {"&nbsp;", '\xA0', '\xA0'}, // still read, though XML output writes &#160;
        {"&#160;", '\xA0', '\xA0'},
        {"&Auml;", 0, '\xC4'},
        {"&auml;", 0, '\xE4'},
        {"&AMP;", 0, 0},
        {"&yuml;", 0, '\xFF'},
        {"&#65;", 'A', 'A'},
        {"&#228;", '\xE4', '\xE4'},
        {"&#x41;", 'A', 'A'},
        {"&#XE4;", '\xE4', '\xE4'},
        {"&#13;", '\r', '\r'},
        {"&#8364;", '\x80', '\x80'}, // the euro sign, Windows-1252 0x80
        {"&#x2019;", '\x92', '\x92'},
        {"&#20013;", 0, 0},          // no Windows-1252 character
        {"&#99999999999;", 0, 0},
        {"&#-65;", 0, 0},
        {"&#;", 0, 0},
        {"&#x;", 0, 0},
        {"&bogus;", 0, 0},
        {"amp;", 0, 0},
        {"", 0, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(decodeXmlEntity(c.entity), c.xml) << c.entity;
        EXPECT_EQ(decodeHtmlEntity(c.entity), c.html) << c.entity;
    }
    EXPECT_EQ(decodeXmlEntity(nullptr), 0);
}

TEST(XmlEntities, CharacterReferencesAgreeWithTheCharacterTable)
{
    // Every Windows-1252 character, named by its Unicode number, reads back as its byte.
    for (int i = 0xA0; i < 256; ++i) {
        const std::string reference = "&#" + std::to_string(qor::ansiToUnicode(static_cast<uint8_t>(i))) + ";";
        EXPECT_EQ(static_cast<uint8_t>(decodeXmlEntity(reference.c_str())), i) << reference;
    }
    for (int i = 0x80; i < 0xA0; ++i) {
        const uint16_t unit = qor::ansiToUnicode(static_cast<uint8_t>(i));
        if (unit > 0xFF) {
            const std::string reference = "&#" + std::to_string(unit) + ";";
            EXPECT_EQ(static_cast<uint8_t>(decodeHtmlEntity(reference.c_str())), i) << reference;
        }
    }
}

} // namespace
