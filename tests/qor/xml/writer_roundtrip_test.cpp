// Written documents read back by a standard parser: libxml2's xmllint (installed by
// tools/test.sh) reads each document and writes it in canonical form (UTF-8, attributes
// sorted, every character of the text in a fixed escaped form), which is compared with the
// canonical form computed here from the texts the document was built with.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>
#include <string>
#include <sys/wait.h>
#include <vector>

#include "qor/charset.h"
#include "qor/string.h"
#include "qor/xml/node.h"
#include "tests/qor/support.h"
#include "node_test_support.h"

namespace {

using qor::STRING;
using qor::xml::Any;
using qor::xml::CData;
using qor::xml::Declaration;
using qor::xml::Document;
using qor::xml::Element;
using qor::xml::PCData;
using qor_test::bytes;

using qor::appendUTF8;

// A text to put into a document and the characters it stands for.
struct Text {
    STRING stored;
    std::vector<uint32_t> characters;
};

// Which characters a document's texts are made of.
enum class Flavour { latin1, windows1252, any1252, utf8, mixed };

class TextMaker {
public:
    explicit TextMaker(unsigned seed) : random(seed) {}

    Text make(Flavour flavour)
    {
        bool asUtf8 = flavour == Flavour::utf8 || (flavour == Flavour::mixed && pick(2) == 0);
        Text text;
        std::string stored;
        const int length = static_cast<int>(pick(12));
        for (int i = 0; i < length; ++i) {
            // Now and then a piece that markup or readers treat specially.
            if (pick(4) == 0) {
                static const char* const pieces[] = {"]]>", "\r\n", "\r", "&amp;", "<![CDATA[", "--", " ", "\"'", "<a>", "\t"};
                for (const char* p = pieces[pick(std::size(pieces))]; *p; ++p) {
                    stored += *p;
                    text.characters.push_back(static_cast<uint8_t>(*p));
                }
                continue;
            }
            if (asUtf8) {
                uint32_t c = unicodeCharacter();
                appendUTF8(stored, c);
                text.characters.push_back(c);
            } else {
                uint8_t b = windows1252Byte(flavour);
                stored += static_cast<char>(b);
                text.characters.push_back(qor::ansiToUnicode(b));
            }
        }
        text.stored = STRING(stored.c_str());
        if (asUtf8)
            text.stored.setCharSet(STRING::utf8CharSet);
        return text;
    }

    uint32_t pick(std::size_t n) { return static_cast<uint32_t>(std::uniform_int_distribution<std::size_t>(0, n - 1)(random)); }

private:
    // XML 1.0 carries no C0 control character but tab, line feed and CR.
    uint8_t windows1252Byte(Flavour flavour)
    {
        for (;;) {
            uint8_t b = static_cast<uint8_t>(pick(256));
            if (b < 0x20 && b != '\t' && b != '\n' && b != '\r')
                continue;
            if (flavour == Flavour::latin1 && b >= 0x80 && b < 0xA0)
                continue;
            if (flavour == Flavour::windows1252 && (b == 0x81 || b == 0x8D || b == 0x8F || b == 0x90 || b == 0x9D))
                continue;
            return b;
        }
    }

    uint32_t unicodeCharacter()
    {
        switch (pick(5)) {
        case 0:
            return 0x20 + pick(0x60);
        case 1:
            return 0x80 + pick(0x780);
        case 2: {
            uint32_t c = 0x800 + pick(0xFFFE - 0x800);
            return c >= 0xD800 && c < 0xE000 ? c - 0x800 : c; // no surrogates
        }
        case 3:
            return 0x10000 + pick(0x100000);
        default:
            return "\t\n\r&<>\"'"[pick(8)];
        }
    }

    std::mt19937 random;
};

// The canonical form of text and attribute values as libxml2 writes it.
std::string canonicalText(const std::vector<uint32_t>& characters, bool inAttribute)
{
    std::string out;
    for (uint32_t c : characters) {
        if (c == '&')
            out += "&amp;";
        else if (c == '<')
            out += "&lt;";
        else if (c == '>' && !inAttribute)
            out += "&gt;";
        else if (c == '"' && inAttribute)
            out += "&quot;";
        else if (c == '\t' && inAttribute)
            out += "&#x9;";
        else if (c == '\n' && inAttribute)
            out += "&#xA;";
        else if (c == '\r')
            out += "&#xD;";
        else
            appendUTF8(out, c);
    }
    return out;
}

// A random document: a root holding elements only, each item holding text, CDATA
// sections and small elements, with attributes everywhere. Returns the root and its
// canonical form.
std::string buildDocument(TextMaker& maker, Flavour flavour, Element* root)
{
    std::string canonical = "<r>";
    const int items = 1 + static_cast<int>(maker.pick(6));
    for (int i = 0; i < items; ++i) {
        Element* item = root->addObject(new Any("e"), true);
        canonical += "\n<e";
        // Attribute names in canonical (sorted) order.
        const int attributes = static_cast<int>(maker.pick(3));
        for (int a = 0; a < attributes; ++a) {
            Text value = maker.make(flavour);
            const std::string name = "a" + std::to_string(a);
            item->setStringAttribute(name.c_str(), value.stored);
            canonical += " " + name + "=\"" + canonicalText(value.characters, true) + "\"";
        }
        canonical += ">";
        // At least one text, so that the item's content is written as it is.
        const int children = 1 + static_cast<int>(maker.pick(4));
        bool text = false;
        for (int c = 0; c < children; ++c) {
            const uint32_t kind = c + 1 == children && !text ? maker.pick(2) : maker.pick(3);
            Text value = maker.make(flavour);
            if (kind == 0) {
                item->addObject(new PCData(value.stored), true);
                canonical += canonicalText(value.characters, false);
                text = true;
            } else if (kind == 1) {
                item->addObject(new CData(value.stored), true);
                canonical += canonicalText(value.characters, false);
                text = true;
            } else {
                Element* small = item->addObject(new Any("s"), true);
                small->setStringAttribute("b", value.stored);
                canonical += "<s b=\"" + canonicalText(value.characters, true) + "\">";
                Text inner = maker.make(flavour);
                if (maker.pick(2) == 0)
                    small->addObject(new CData(inner.stored), true);
                else
                    small->addObject(new PCData(inner.stored), true);
                canonical += canonicalText(inner.characters, false) + "</s>";
            }
        }
        canonical += "</e>";
    }
    return canonical + "\n</r>";
}

TEST(XmlWriterRoundTrip, XmllintIsThere)
{
    // tools/test.sh installs libxml2-utils: a missing xmllint is a failure, not a skip.
    ASSERT_EQ(std::system("xmllint --version >/dev/null 2>&1"), 0) << "xmllint not found";
}

TEST(XmlWriterRoundTrip, StandardReaderGetsEveryCharacterBack)
{
    qor_test::TempFolder folder;
    TextMaker maker(20240611);
    const Flavour flavours[] = {Flavour::latin1, Flavour::windows1252, Flavour::any1252, Flavour::utf8, Flavour::mixed};
    for (int round = 0; round < 60; ++round) {
        const Flavour flavour = flavours[round % std::size(flavours)];
        // Three ways to write: the root with a header; a document with a declaration;
        // a document without one.
        const int way = (round / std::size(flavours)) % 3;
        auto document = std::make_unique<Document>("doc.xml");
        if (way == 1)
            document->addObject(new Declaration(), true);
        Element* root = document->addObject(new Any("r"), true);
        const std::string canonical = buildDocument(maker, flavour, root);
        const STRING written = way == 0 ? root->generateWithHeader("", "") : document->generateDoc();

        SCOPED_TRACE("round " + std::to_string(round) + ":\n" + bytes(written));
        const qor_test::Reading reading = qor_test::readWithXmllint(folder, bytes(written));
        ASSERT_EQ(reading.status, 0) << reading.errors;
        EXPECT_EQ(reading.errors, "");
        EXPECT_EQ(reading.output, canonical);
    }
}

} // namespace
