#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <sys/stat.h>
#include <vector>

#include "qor/charset.h"
#include "qor/exceptions.h"
#include "qor/string.h"
#include "qor/xml/parser.h"
#include "tests/qor/support.h"
#include "node_test_support.h"

namespace {

using qor::STRING;
using qor::xml::Any;
using qor::xml::Document;
using qor::xml::Element;
using qor::xml::Parser;
using qor_test::bytes;
using qor_test::describe;

// The problems of a reader, joined by " | ".
std::string problems(const qor::TextReader& reader)
{
    std::string out;
    for (uint32_t i = 0; i < reader.errors.size(); ++i)
        out += (i > 0 ? " | " : "") + bytes(reader.errors[i]);
    return out;
}

struct Parsed {
    std::string tree;     // as node_test_support's describe
    std::string written;  // the document written back
    std::string problems;
};

Parsed parse(Parser& parser, bool keepBlanks = false)
{
    std::unique_ptr<Document> document = parser.readFile(keepBlanks);
    return {describe(document.get()), bytes(document->generateDoc()), problems(parser)};
}

Parsed parse(const std::string& input, bool keepBlanks = false)
{
    std::istringstream in(input);
    Parser parser(in, STRING());
    return parse(parser, keepBlanks);
}

std::string withoutBlankRuns(const std::string& canonical);

struct Golden {
    const char* input;
    const char* tree;
    const char* written;
    const char* problems;
};

void checkGolden(const Golden* cases, std::size_t count, bool keepBlanks)
{
    for (std::size_t i = 0; i < count; ++i) {
        const Golden& c = cases[i];
        SCOPED_TRACE(c.input);
        const Parsed got = parse(c.input, keepBlanks);
        EXPECT_EQ(got.tree, c.tree);
        EXPECT_EQ(got.written, c.written);
        EXPECT_EQ(got.problems, c.problems);
    }
}

TEST(XmlParser, ElementsEndTagsAndTheirRecovery)
{
    const Golden cases[] = {
        {"", "#doc", "", ""},
        {"<a><b></a>", "#doc(a(b))", "<a>\n<b />\n</a>",
         "1.10: end tag </a> does not match start tag <b> | 1.10: --> terminating parent"},
        {"<a><b></a><c/>", "#doc(a(b),c)", "<a>\n<b />\n</a>\n<c />",
         "1.10: end tag </a> does not match start tag <b> | 1.10: --> terminating parent"},
        {"<a><b></c></b></a>", "#doc(a(b))", "<a>\n<b />\n</a>",
         "1.10: end tag </c> does not match start tag <b> | 1.10: --> ignoring"},
        {"<A>x</a>", "#doc(A(\"x\"))", "<A>x</A>", ""},
        {"<a>", "#doc(a)", "<a />", "1.3: a was not terminated correctly"},
        {"<a><b>x", "#doc(a(b(\"x\")))", "<a>\n<b>x</b>\n</a>",
         "1.7: b was not terminated correctly | 1.7: a was not terminated correctly"},
        {"<a", "#doc", "", ""},
        {"< a ></ a >", "#doc(a)", "<a />", ""},
        {"<a x = 'v' y=\"w\"/>", "#doc(a{x=v,y=w})", "<a x=\"v\" y=\"w\" />", ""},
        {"<a x='1' X='2'/>", "#doc(a{x=2})", "<a x=\"2\" />", ""},
        {"<a x=v y='w'/>", "#doc(a{x=w})", "<a x=\"w\" />", ""},
        {"<a x='\"' y=\"'\"/>", "#doc(a{x=\",y='})", "<a x=\"&quot;\" y=\"'\" />", ""},
        {"<a/ junk><b/>", "#doc(a,b)", "<a />\n<b />", ""},
        {"<a></><b/>", "#doc(a)", "<a />",
         "1.6: end tag </> does not match start tag <a> | 1.6: --> terminating parent"},
        {"<a/></><b/>", "#doc(a)", "<a />", ""},
        {"<a></b></a>", "#doc(a)", "<a />", "1.7: end tag </b> does not match start tag <a> | 1.7: --> ignoring"},
        {"<a>\n<b\n>\n</c></a>", "#doc(a(b))", "<a>\n<b />\n</a>",
         "4.4: end tag </c> does not match start tag <b> | 4.4: --> ignoring | "
         "4.8: end tag </a> does not match start tag <b> | 4.8: --> terminating parent"},
        {"<p:a><p:b/></P:A>", "#doc(p:a(p:b))", "<p:a>\n<p:b />\n</p:a>", ""},
        // 0xA0 belongs to names, but is white space before them; such a name is no XML
        // name.
        {"<a\xA0" "b x\xA0y='1'/><\xA0" "c/>", "#doc(a\xA0" "b{x\xA0y=1},c)", "<a\xC2\xA0" "b x\xC2\xA0y=\"1\" />\n<c />",
         "1.4: <a\xA0" "b> is not an XML name | 1.12: attribute x\xA0y is not an XML name"},
    };
    checkGolden(cases, std::size(cases), false);
}

TEST(XmlParser, TextRunsAndBlanks)
{
    const Golden dropped[] = {
        {"<a> x </a>", "#doc(a(\" x \"))", "<a> x </a>", ""},
        {"<a>  </a>", "#doc(a(\"  \"))", "<a>  </a>", ""},
        {"<a> <b/> </a>", "#doc(a(b))", "<a>\n<b />\n</a>", ""},
        {"<a>\n  <b> x</b>\n  <c/>\n</a>", "#doc(a(b(\" x\"),c))", "<a>\n<b> x</b>\n<c />\n</a>", ""},
        {" \n<a/>\n x \n", "#doc(a,\"\n x \n\")", "<a />\n x \n", ""},
        {"<a>&#32;</a>", "#doc(a(\" \"))", "<a> </a>", ""},
        {"<a>&#32;<b/></a>", "#doc(a(\" \",b))", "<a> <b /></a>", ""},
        {"<a><![CDATA[x]]>&#13;<![CDATA[\ny]]></a>", "#doc(a([x],\"\r\",[\ny]))", "<a><![CDATA[x]]>&#13;<![CDATA[\ny]]></a>", ""},
        {"<a>x<!--c-->y</a>", "#doc(a(\"x\",<!c>,\"y\"))", "<a>x<!-- c -->y</a>", ""},
        {"<a>\xA0</a>", "#doc(a(\"\xA0\"))", "<a>&#160;</a>", ""},
    };
    const Golden kept[] = {
        {"<a> <b/> </a>", "#doc(a(\" \",b,\" \"))", "<a> <b /> </a>", ""},
        {" \n<a/>\n", "#doc(a)", "<a />", ""},
        {"<a>\n</a>", "#doc(a(\"\n\"))", "<a>\n</a>", ""},
    };
    {
        SCOPED_TRACE("blanks dropped");
        checkGolden(dropped, std::size(dropped), false);
    }
    {
        SCOPED_TRACE("blanks kept");
        checkGolden(kept, std::size(kept), true);
    }
}

TEST(XmlParser, MarkupDeclarationsAndInstructions)
{
    const Golden cases[] = {
        {"<a><!-- a > b --></a>", "#doc(a(<! a > b >))", "<a>\n<!-- a > b -->\n</a>", ""},
        {"<!----><a/>", "#doc(<!>,a)", "\n<a />", ""},
        {"<a><![CDATA[<x>&amp;]]></a>", "#doc(a([<x>&amp;]))", "<a><![CDATA[<x>&amp;]]></a>", ""},
        {"<a><![CDATA[]]]]><![CDATA[>]]></a>", "#doc(a([]]],[>]))", "<a><![CDATA[]]]]><![CDATA[>]]></a>", ""},
        {"<!DOCTYPE x [ <!ENTITY e 'v'> ]><x>&e;</x>", "#doc(<!DOCTYPE x [ <!ENTITY e 'v'> ]>,x(\"&e;\"))",
         "<!DOCTYPE x [ <!ENTITY e 'v'> ]>\n<x>&amp;e;</x>", "1.38: Unknown entity &e;"},
        {"<!DOCTYPE x SYSTEM \"http://example.com/x.dtd\"><x/>",
         "#doc(<!DOCTYPE x SYSTEM \"http://example.com/x.dtd\">,x)",
         "<!DOCTYPE x SYSTEM \"http://example.com/x.dtd\">\n<x />", ""},
        {"<!doctype html><html/>", "#doc(\" html>\",html)", " html&gt;<html />", ""},
        {"<!x y><a/>", "#doc(\" y>\",a)", " y&gt;<a />", ""},
        {"< !--c--><a/>", "#doc(<!c>,a)", "<!-- c -->\n<a />", ""},
        {"<?pi a > b ?><a/>", "#doc(?pi \" a > b \",a)", "<?pi a > b ?>\n<a />", ""},
        {"<?pi?>", "#doc(?pi \"\")", "<?pi ?>", ""},
        {"<?xml version=\"1.0\" encoding=\"iso-8859-1\"?><a/>", "#doc(?xml{version=1.0,encoding=iso-8859-1},a)",
         "<?xml version=\"1.0\" encoding=\"iso-8859-1\" ?>\n<a />", ""},
        {"<?xml version='1.1' standalone='yes' ?><a/>", "#doc(?xml{version=1.1,encoding=UTF-8,standalone=yes},a)",
         "<?xml version=\"1.1\" encoding=\"UTF-8\" standalone=\"yes\" ?>\n<a />", ""},
        {"<?xml-stylesheet href=\"s.xsl\"?><a/>", "#doc(?xml-stylesheet{type=text/xsl,href=s.xsl},a)",
         "<?xml-stylesheet type=\"text/xsl\" href=\"s.xsl\" ?>\n<a />", ""},
        {"<?xml-stylesheet type=\"text/css\" href=\"e.css\"?><a/>",
         "#doc(?xml-stylesheet{type=text/css,href=e.css},a)",
         "<?xml-stylesheet type=\"text/css\" href=\"e.css\" ?>\n<a />", ""},
        // Unterminated: kept as far as read, with a problem.
        {"<a><!-- open", "#doc(a(<! open>))", "<a>\n<!-- open -->\n</a>",
         "1.12: <!-- was not terminated correctly | 1.12: a was not terminated correctly"},
        {"<a><![CDATA[x", "#doc(a([x]))", "<a><![CDATA[x]]></a>",
         "1.13: <![CDATA[ was not terminated correctly | 1.13: a was not terminated correctly"},
        {"<!DOCTYPE x [ <y>", "#doc(<!DOCTYPE x [ <y>>)", "<!DOCTYPE x [ <y>>", "1.17: <!DOCTYPE was not terminated correctly"},
        {"<?pi x", "#doc(?pi \" x\")", "<?pi x ?>", "1.6: <?pi was not terminated correctly"},
    };
    checkGolden(cases, std::size(cases), false);
}

// Line ends and the white space of attribute values as a standard reader takes them: a
// CR LF or a lone CR is one line feed everywhere, a raw tab or line feed in an attribute
// value is a blank, and character references keep their characters. What is written is
// read back by the parser and by xmllint to the same characters as the source.
TEST(XmlParser, LineEndsAndAttributeBlanksAsAStandardReaderTakesThem)
{
    qor_test::TempFolder folder;
    const Golden cases[] = {
        {"<a>1\r\n2</a>", "#doc(a(\"1\n2\"))", "<a>1\n2</a>", ""},
        {"<a>1\r2\r</a>", "#doc(a(\"1\n2\n\"))", "<a>1\n2\n</a>", ""},
        {"<a>1\n2\r\r\n3</a>", "#doc(a(\"1\n2\n\n3\"))", "<a>1\n2\n\n3</a>", ""},
        {"<a>1&#13;\r\n2&#10;</a>", "#doc(a(\"1\r\n2\n\"))", "<a>1&#13;\n2\n</a>", ""},
        {"<a x=\"1\r\n2\"/>", "#doc(a{x=1 2})", "<a x=\"1 2\" />", ""},
        {"<a x=\"1\r2\r\"/>", "#doc(a{x=1 2 })", "<a x=\"1 2 \" />", ""},
        {"<a x=\"1\n2\t3\"/>", "#doc(a{x=1 2 3})", "<a x=\"1 2 3\" />", ""},
        {"<a x=\"1&#10;2&#9;3&#13;\"/>", "#doc(a{x=1\n2\t3\r})", "<a x=\"1&#10;2&#9;3&#13;\" />", ""},
        {"<a x='&amp;\t&lt;'/>", "#doc(a{x=& <})", "<a x=\"&amp; &lt;\" />", ""},
        {"<a><!-- 1\r\n2\r3 --></a>", "#doc(a(<! 1\n2\n3 >))", "<a>\n<!-- 1\n2\n3 -->\n</a>", ""},
        {"<a><?p 1\r\n2\r?></a>", "#doc(a(?p \" 1\n2\n\"))", "<a>\n<?p 1\n2\n?>\n</a>", ""},
        {"<a><![CDATA[1\r\n2\r]]></a>", "#doc(a([1\n2\n]))", "<a><![CDATA[1\n2\n]]></a>", ""},
        // Positions count a CR LF as one line end.
        {"<a>\r\n\r<b>\r\n", "#doc(a(b))", "<a>\n<b />\n</a>",
         "4.0: b was not terminated correctly | 4.0: a was not terminated correctly"},
    };
    for (const Golden& c : cases) {
        SCOPED_TRACE(c.input);
        const Parsed got = parse(c.input);
        EXPECT_EQ(got.tree, c.tree);
        EXPECT_EQ(got.written, c.written);
        EXPECT_EQ(got.problems, c.problems);
        EXPECT_EQ(parse(got.written).tree, got.tree) << "read again";
        if (*c.problems)
            continue; // not well-formed: nothing for a standard reader to compare
        const qor_test::Reading source = qor_test::readWithXmllint(folder, c.input);
        const qor_test::Reading written = qor_test::readWithXmllint(folder, got.written);
        ASSERT_EQ(source.status, 0) << source.errors;
        ASSERT_EQ(written.status, 0) << written.errors;
        EXPECT_EQ(withoutBlankRuns(written.output), withoutBlankRuns(source.output));
    }
}

// The first text in the root: its bytes and character-set tag, and the problems.
TEST(XmlParser, EncodingsAndEntities)
{
    const int ascii = STRING::asciiCharSet, ansi = STRING::ansiCharSet, utf8 = STRING::utf8CharSet;
    const char* const latin1 = "<?xml version=\"1.0\" encoding=\"iso-8859-1\"?>";
    struct Case {
        std::string input;
        std::string text;
        int charSet;
        std::string problems;
    } cases[] = {
        // Without an encoding in a declaration: UTF-8 when the bytes are, else Windows-1252.
        {"<a>\xC3\xA4</a>", "\xC3\xA4", utf8, ""},
        {"<a>\xE4</a>", "\xE4", ansi, ""},
        {"<?xml version=\"1.0\"?><a>\xC3\xA4</a>", "\xC3\xA4", utf8, ""},
        {"\xEF\xBB\xBF<a>\xC3\xA4</a>", "\xC3\xA4", utf8, ""},
        {"\xEF\xBB\xBF<a>x", "x", ascii, "1.4: a was not terminated correctly"},
        // The declaration decides.
        {std::string(latin1) + "<a>\xC3\xA4</a>", "\xC3\xA4", ansi, ""},
        // Bytes that are not UTF-8 are read as Windows-1252, each bad sequence reported.
        {"<?xml version=\"1.0\" encoding=\"utf-8\"?><a>\xE4</a>", "\xE4", ansi,
         "1.42: Invalid UTF-8 sequence 0xE4: read as Windows-1252"},
        {"<?xml version=\"1.0\" encoding=\"utf-8\"?><a>\xE4\n\xE2\x82 \xF0</a>", "\xE4\n\xE2\x82 \xF0", ansi,
         "1.42: Invalid UTF-8 sequence 0xE4: read as Windows-1252 | "
         "2.1: Invalid UTF-8 sequence 0xE2 0x82: read as Windows-1252 | "
         "2.4: Invalid UTF-8 sequence 0xF0: read as Windows-1252"},
        // NUL bytes are left out of texts.
        {std::string("<a>b\0c\xC3\xA4</a>", 12), "bc\xC3\xA4", utf8, ""},
        {std::string("<a>b\0c</a>", 10), "bc", ascii, ""},
        // Only where a declaration may stand.
        {"<a><?xml version=\"1.0\" encoding=\"iso-8859-1\"?>\xC3\xA4</a>", "\xC3\xA4", utf8, ""},
        {"<!-- c --><?xml version=\"1.0\" encoding=\"iso-8859-1\"?><a>\xC3\xA4</a>", "\xC3\xA4", utf8, ""},
        // Entities in the encoding of the document.
        {"<a>&#228;&#x20AC;&#X4E2D;&#x1F600;&#xD800;&#0;&#1114112;&nbsp;&quot;&apos;&lt;&gt;&amp;</a>",
         "\xC3\xA4\xE2\x82\xAC\xE4\xB8\xAD\xF0\x9F\x98\x80???\xC2\xA0\"'<>&", utf8, ""},
        {std::string(latin1) + "<a>&#228;&#x20AC;&#X4E2D;&#x1F600;&#xD800;&#0;&#1114112;&nbsp;&quot;&apos;&lt;&gt;&amp;</a>",
         "\xE4\x80?????\xA0\"'<>&", ansi, ""},
        {"<a>&#65;&#x42;</a>", "AB", ascii, ""},
        // Unknown entities stay as written; cut-off ones too.
        {"<a>&foo; &#; &#x; a &b c &AT&T</a>", "&foo; &#; &#x; a &b c &AT&T", ascii,
         "1.30: Unknown entity &foo; | 1.30: Unknown entity &#; | 1.30: Unknown entity &#x; | 1.30: Invalid entity &b  | "
         "1.30: Invalid entity &AT&T"},
        {"<a>AT&T</a>", "AT&T", ascii, "1.7: Invalid entity &T"},
        {"<a>x&</a>", "x&", ascii, "1.5: Invalid entity &"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input);
        std::istringstream in(c.input);
        Parser parser(in, STRING());
        std::unique_ptr<Document> document = parser.readFile(false);
        const Element* root = document->getRoot();
        ASSERT_NE(root, nullptr);
        const Element* text = nullptr;
        for (uint32_t i = 0; !text && i < root->getNumObjects(); ++i)
            if (dynamic_cast<const qor::xml::PCData*>(root->getElement(i)))
                text = root->getElement(i);
        ASSERT_NE(text, nullptr);
        const STRING value = text->getValue(qor::xml::plainOutput);
        EXPECT_EQ(bytes(value), c.text);
        EXPECT_EQ(value.getCharSet(), c.charSet);
        EXPECT_EQ(problems(parser), c.problems);
    }
}

// The bytes are looked through in blocks: a byte that is not ASCII decides between UTF-8
// and Windows-1252 wherever it stands in a block, before it or after the last one.
TEST(XmlParser, EncodingIsChosenWhereverTheFirstEightBitByteStands)
{
    const struct {
        const char* bytes;
        int charSet;
    } kinds[] = {{"\xE4", STRING::ansiCharSet}, {"\xC3\xA4", STRING::utf8CharSet}, {"\xC3", STRING::ansiCharSet}};
    for (const auto& kind : kinds)
        for (std::size_t at = 0; at < 200; ++at) {
            const std::string text = std::string(at, 'x') + kind.bytes + std::string(200 - at, 'y');
            SCOPED_TRACE(testing::Message() << "byte at " << at << ", tag " << kind.charSet);
            std::istringstream in("<a>" + text + "</a>");
            Parser parser(in, STRING());
            std::unique_ptr<Document> document = parser.readFile(false);
            const Element* root = document->getRoot();
            ASSERT_NE(root, nullptr);
            ASSERT_EQ(root->getNumObjects(), 1u);
            const STRING value = root->getElement(0)->getValue(qor::xml::plainOutput);
            EXPECT_EQ(bytes(value), text);
            EXPECT_EQ(value.getCharSet(), kind.charSet);
            EXPECT_EQ(problems(parser), "");
        }
}

// Element and attribute names that are not XML names are kept as read, each with a
// problem.
TEST(XmlParser, NamesThatAreNotXmlNames)
{
    const Golden cases[] = {
        {"<1a/>", "#doc(1a)", "<1a />", "1.3: <1a> is not an XML name"},
        {"<-a/><.a/>", "#doc(-a,.a)", "<-a />\n<.a />", "1.3: <-a> is not an XML name | 1.8: <.a> is not an XML name"},
        {"<:a/><a:/>", "#doc(:a,a:)", "<:a />\n<a: />", "1.3: <:a> is not an XML name | 1.8: <a:> is not an XML name"},
        {"<a b;c='1' :d='2' e:='3' f='4'/>", "#doc(a{b;c=1,:d=2,e:=3,f=4})", "<a b;c=\"1\" :d=\"2\" e:=\"3\" f=\"4\" />",
         "1.10: attribute b;c is not an XML name | 1.17: attribute :d is not an XML name | "
         "1.24: attribute e: is not an XML name"},
        // Names as XML allows them: also of letters beyond ASCII, and with a middle dot.
        {"<_a-b.c\xB7" "d x:y='1' \xE9='2'/>", "#doc(_a-b.c\xB7" "d{x:y=1,\xE9=2})",
         "<_a-b.c\xC2\xB7" "d x:y=\"1\" \xC3\xA9=\"2\" />", ""},
        {"<\xC3\xA4\xE4\xB8\xAD/>", "#doc(\xC3\xA4\xE4\xB8\xAD)", "<\xC3\xA4\xE4\xB8\xAD />", ""},
        {"<a\xD7/>", "#doc(a\xD7)", "<a\xC3\x97 />", "1.3: <a\xD7> is not an XML name"},
        // A name met again is judged again, good or bad, wherever it stands.
        {"<r><1a/><1a 2='x'/><b 2='y' c='z'/><b c='w' 2='v'/></r>", "#doc(r(1a,1a{2=x},b{2=y,c=z},b{c=w,2=v}))",
         "<r>\n<1a />\n<1a 2=\"x\" />\n<b 2=\"y\" c=\"z\" />\n<b c=\"w\" 2=\"v\" />\n</r>",
         "1.6: <1a> is not an XML name | 1.11: <1a> is not an XML name | 1.17: attribute 2 is not an XML name | "
         "1.27: attribute 2 is not an XML name | 1.49: attribute 2 is not an XML name"},
    };
    checkGolden(cases, std::size(cases), false);
}

// The seeds of the fuzz corpus with bad names or bytes that are not UTF-8 read with
// problems; those with bad bytes are written so that a standard reader accepts them.
TEST(XmlParser, BadNamesAndBadUtf8SeedsGiveProblemsAndWriteWellFormed)
{
    qor_test::TempFolder folder;
    int seeds = 0;
    for (const auto& entry : std::filesystem::directory_iterator(LEDRA_XML_FUZZ_SEEDS)) {
        const std::string name = entry.path().filename().string();
        const bool badUtf8 = name.find("-bad-utf8") != std::string::npos;
        if (!badUtf8 && name.find("-bad-name") == std::string::npos)
            continue;
        SCOPED_TRACE(name);
        ++seeds;
        const Parsed got = parse(qor_test::readBytes(entry.path().string()));
        EXPECT_NE(got.problems, "");
        if (badUtf8) {
            const qor_test::Reading reading = qor_test::readWithXmllint(folder, got.written);
            EXPECT_EQ(reading.status, 0) << reading.errors;
        }
    }
    EXPECT_GE(seeds, 2);
}

// Whether a document is read as UTF-8 follows the library's own check of UTF-8, for every
// lead byte with every second byte, after runs of ASCII of every length up to a word.
TEST(XmlParser, ReadsAsUtf8ExactlyTheWellFormedUtf8)
{
    const std::string continuations[] = {"", "\x80", "\x80\x80", "\x7F\x80", "\xBF\xBF"};
    int checked = 0;
    for (int lead = 0x80; lead < 0x100; ++lead)
        for (int second = 0; second < 0x100; ++second)
            for (const std::string& rest : continuations) {
                const std::string ascii(static_cast<std::size_t>((lead + second) % 9), 'a');
                const std::string text = ascii + char(lead) + char(second) + rest;
                std::istringstream in("<a>" + text + "</a>");
                Parser parser(in, STRING());
                parser.readFile(false);
                const std::string document = "<a>" + text + "</a>";
                ASSERT_EQ(parser.utf8, qor::isValidUTF8(document.data(), static_cast<uint32_t>(document.size())))
                    << std::hex << lead << " " << second << " + " << rest.size();
                ++checked;
            }
    EXPECT_EQ(checked, 128 * 256 * 5);
}

// Names and attribute values are tagged like the texts; the names are pooled.
TEST(XmlParser, NamesAndValuesAreTaggedAndPooled)
{
    std::istringstream in("<r>\n<\xC3\xA4 \xC3\xA4=\"&#228;\xC3\xA4\"/><\xC3\xA4 k='&amp;&#10;'/></r>");
    Parser parser(in, STRING());
    std::unique_ptr<Document> document = parser.readFile(false);
    const Element* root = document->getRoot();
    ASSERT_EQ(root->getNumObjects(), 2u);
    const Element* first = root->getElement(0);
    const Element* second = root->getElement(1);
    EXPECT_EQ(bytes(first->getTag()), "\xC3\xA4");
    EXPECT_EQ(first->getTag().getCharSet(), STRING::utf8CharSet);
    EXPECT_EQ(first->getTag().getBuffer(), second->getTag().getBuffer()) << "one buffer for one name";
    EXPECT_EQ(bytes(first->getAttributeNameAt(0)), "\xC3\xA4");
    EXPECT_EQ(first->getAttributeNameAt(0).getBuffer(), first->getTag().getBuffer());
    const STRING value = first->getAttributeValueAt(0);
    EXPECT_EQ(bytes(value), "\xC3\xA4\xC3\xA4");
    EXPECT_EQ(value.getCharSet(), STRING::utf8CharSet);
    EXPECT_EQ(bytes(second->getAttribute("k")), "&\n");
    EXPECT_EQ(problems(parser), "");

    // The declaration's own values are read again when it names another encoding than
    // the bytes suggested.
    std::istringstream declared("<?xml version=\"1.\xC3\xA4&#160;&x\" encoding=\"iso-8859-1\"?><a/>");
    Parser latin1(declared, STRING());
    const STRING version = latin1.readFile(false)->getElement(0)->getAttribute("version");
    EXPECT_EQ(bytes(version), "1.\xC3\xA4\xA0&x");
    EXPECT_EQ(version.getCharSet(), STRING::ansiCharSet);
    EXPECT_EQ(problems(latin1), "1.28: Invalid entity &x") << "reported once";
}

// A parser whose elements "r" and "x:r" carry a schema.
class SchemaParser : public Parser {
public:
    SchemaParser(std::istream& in, qor::xml::Validator& schema) : Parser(in, STRING()), schema(schema) {}
    Element* createObject(const STRING& tag) override
    {
        Element* element = Parser::createObject(tag);
        if (bytes(tag) == "r" || bytes(tag) == "x:r")
            element->validator = &schema;
        return element;
    }

private:
    qor::xml::Validator& schema;
};

TEST(XmlParser, ChildrenThatTheSchemaRefuses)
{
    struct Case {
        std::set<std::string> allowed;
        const char* input;
        const char* tree;
        const char* problems;
        const char* calls;
    } cases[] = {
        // Moved up when the grandparent takes it: the parent counts as closed.
        {{"r>a", "r>c", "a>"}, "<r><a>t<c/></a></r>", "#doc(r(a(\"t\"),c))",
         "1.9: <c> is not allowed within <a> | 1.15: end tag </a> does not match start tag <r> | 1.15: --> ignoring",
         "isValidChild r>a; isValidChild a>; isValidChild a>; isValidChild a>c; isValidChild r>c; isValidChild r>c"},
        // Kept where it stands otherwise.
        {{"r>a"}, "<r><a><d/></a></r>", "#doc(r(a(d)))", "1.8: <d> is not allowed within <a>",
         "isValidChild r>a; isValidChild a>d; isValidChild r>d"},
        // Text, also the blank run given back to an empty element.
        {{}, "<r>t</r>", "#doc(r)", "1.4: PCDATA not allowed here", "isValidChild r>"},
        {{}, "<r> </r>", "#doc(r)", "1.8: PCDATA not allowed here", "isValidChild r>"},
        // The judge of another prefix is the nearest ancestor with that prefix.
        {{"x:r>x:b"}, "<x:r><a><x:b/></a></x:r>", "#doc(x:r(a(x:b)))", "", "isValidChild x:r>x:b"},
        {{}, "<x:r><a><x:b/></a></x:r>", "#doc(x:r(a(x:b)))", "1.12: <x:b> is not allowed within <a>",
         "isValidChild x:r>x:b; isValidChild x:r>x:b"},
        // Nobody judges a prefix that no ancestor has.
        {{}, "<r><y:b/></r>", "#doc(r(y:b))", "", ""},
        // The style-sheet instruction is placed before its attributes are read, so that
        // the schema in scope judges them.
        {{"r>xml-stylesheet"}, "<r><?xml-stylesheet href='s.xsl'?></r>", "#doc(r(?xml-stylesheet{type=text/xsl,href=}))",
         "", "isValidChild r>xml-stylesheet; isValidAttribute xml-stylesheet@href"},
        // Instructions and comments are given to the container unforced.
        {{}, "<r><?pi x?><!--c--></r>", "#doc(r(\"Invalid object found: pi within r\n\",<!c>))", "",
         "isValidChild r>pi; isValidChild r>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input);
        qor_test::ValidatorDouble schema(c.allowed);
        std::istringstream in(c.input);
        SchemaParser parser(in, schema);
        std::unique_ptr<Document> document = parser.readFile(false);
        EXPECT_EQ(describe(document.get()), c.tree);
        EXPECT_EQ(problems(parser), c.problems);
        EXPECT_EQ(schema.callList(), c.calls);
    }
}

// The number of element levels below the node, counted without recursion.
int elementDepth(const Element* top)
{
    int deepest = 0;
    std::vector<std::pair<const Element*, int>> open{{top, 0}};
    while (!open.empty()) {
        const auto [node, depth] = open.back();
        open.pop_back();
        deepest = std::max(deepest, depth);
        for (uint32_t i = 0; i < node->getNumObjects(); ++i)
            if (dynamic_cast<const qor::xml::XmlContainer*>(node->getElement(i)))
                open.emplace_back(node->getElement(i), depth + 1);
    }
    return deepest;
}

std::string repeated(const std::string& piece, int count)
{
    std::string out;
    out.reserve(piece.size() * static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i)
        out += piece;
    return out;
}

// Below the deepest level elements stay empty and their content goes to the deepest
// element: no input makes the parser, the writer or the destruction recurse deeper.
TEST(XmlParser, NestingStopsAtTheDeepestLevel)
{
    constexpr int levels = 100000;
    constexpr int deepest = Parser::maxDepth;
    static_assert(deepest == 1000);
    {
        SCOPED_TRACE("closed");
        std::istringstream in(repeated("<a>", levels) + "x" + repeated("</a>", levels));
        Parser parser(in, STRING());
        std::unique_ptr<Document> document = parser.readFile(false);
        EXPECT_EQ(problems(parser), "1.3003: <a> is nested deeper than 1000 levels: its content is read into <a>");
        EXPECT_EQ(elementDepth(document.get()), deepest + 1); // the empty ones below
        const Element* bottom = document.get();
        for (int i = 0; i < deepest; ++i)
            bottom = bottom->getElement(0);
        ASSERT_EQ(bottom->getNumObjects(), static_cast<uint32_t>(levels - deepest + 1));
        EXPECT_EQ(describe(bottom->getElement(levels - deepest)), "\"x\"");

        const STRING written = document->generateDoc();
        std::istringstream again(bytes(written));
        Parser reader(again, STRING());
        std::unique_ptr<Document> reread = reader.readFile(false);
        EXPECT_EQ(problems(reader), "");
        EXPECT_EQ(bytes(reread->generateDoc()), bytes(written));
    }
    {
        SCOPED_TRACE("open to the end");
        std::istringstream in(repeated("<a>", levels));
        Parser parser(in, STRING());
        std::unique_ptr<Document> document = parser.readFile(false);
        ASSERT_EQ(parser.errors.size(), static_cast<uint32_t>(levels + 1));
        EXPECT_EQ(bytes(parser.errors[0]), "1.3003: <a> is nested deeper than 1000 levels: its content is read into <a>");
        EXPECT_EQ(bytes(parser.errors[levels]), "1.300000: a was not terminated correctly");
        EXPECT_EQ(elementDepth(document.get()), deepest + 1); // the empty ones below
    }
    {
        SCOPED_TRACE("end tags below the deepest level match as if nested");
        std::istringstream in(repeated("<a>", deepest) + "<b><c></b><d/>" + repeated("</a>", deepest));
        Parser parser(in, STRING());
        std::unique_ptr<Document> document = parser.readFile(false);
        EXPECT_EQ(problems(parser), "1.3003: <b> is nested deeper than 1000 levels: its content is read into <a> | "
                                    "1.3010: end tag </b> does not match start tag <c> | 1.3010: --> terminating parent");
        const Element* bottom = document.get();
        for (int i = 0; i < deepest; ++i)
            bottom = bottom->getElement(0);
        EXPECT_EQ(describe(bottom), "a(b,c,d)");
        EXPECT_EQ(elementDepth(document.get()), deepest + 1); // the empty ones below
    }
}

// The hooks of derived parsers (HTML): elements with raw content and without end tag.
class HtmlLikeParser : public Parser {
public:
    using Parser::Parser;
    Element* createObject(const STRING& tag) override
    {
        if (bytes(tag) == "script")
            return new qor_test::RawElement(tag);
        if (bytes(tag) == "br")
            return new qor_test::SimpleElement(tag);
        return Parser::createObject(tag);
    }
};

TEST(XmlParser, RawContentAndTagsWithoutEnd)
{
    struct Case {
        const char* input;
        const char* tree;
        const char* problems;
    } cases[] = {
        {"<r><script> if (a < b && c) x = '</r>'; </SCRIPT><br><p>t</p></r>",
         "#doc(r(script([if (a < b && c) x = '</r>';]),br,p(\"t\")))", ""},
        {"<r><script>a<</script></r>", "#doc(r(script([a<])))", ""},
        {"<r><script>a</scrip</script></r>", "#doc(r(script([a</scrip])))", ""},
        {"<r><script x='1'> a ", "#doc(r(script{x=1}([a])))", "1.20: r was not terminated correctly"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input);
        std::istringstream in(c.input);
        HtmlLikeParser parser(in, STRING());
        std::unique_ptr<Document> document = parser.readFile(false);
        EXPECT_EQ(describe(document.get()), c.tree);
        EXPECT_EQ(problems(parser), c.problems);
    }
}

// A file is read only when it is a regular one: a pipe or a device named by a document
// would never start or never end.
TEST(XmlParser, ReadsRegularFilesOnly)
{
    qor_test::TempFolder folder;
    const std::string path = folder / "in.xml";
    qor_test::writeBytes(path, "<a>x</a>");
    Parser parser{STRING(path.c_str())};
    std::unique_ptr<Document> document = parser.readFile(false);
    EXPECT_EQ(describe(document.get()), "#doc(a(\"x\"))");
    EXPECT_EQ(bytes(document->fileName), path);

    const std::string fifo = folder / "fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    for (const std::string& name : {fifo, std::string("/dev/zero")}) {
        SCOPED_TRACE(name);
        try {
            Parser refused{STRING(name.c_str())};
            ADD_FAILURE() << "no exception";
        } catch (const qor::OpenReadError& e) {
            EXPECT_EQ(std::string(e.what()), "File Open For Read Failed: " + name + ": Caused by: " + std::strerror(ENOTSUP));
        }
    }
}

// Line, column and problems carry on from one readFile to the next.
TEST(XmlParser, CountsAndProblemsCarryOn)
{
    std::istringstream in("<a>\n<b>");
    Parser parser(in, STRING("t.xml"));
    EXPECT_EQ(parse(parser).tree, "#doc(a(b))");
    const std::string first = "2.3: b was not terminated correctly | 2.3: a was not terminated correctly";
    EXPECT_EQ(problems(parser), first);
    EXPECT_EQ(parse(parser).tree, "#doc");
    EXPECT_EQ(problems(parser), first);
    EXPECT_EQ(parser.line, 2);
    EXPECT_EQ(parser.column, 3);
    EXPECT_EQ(bytes(parser.getErrors()), "t.xml2.3: b was not terminated correctly\nt.xml2.3: a was not terminated correctly\n");
}

// Whitespace-only text between tags left out: the writer adds line breaks between the
// elements of element-only content.
std::string withoutBlankRuns(const std::string& canonical)
{
    const auto isBlank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    std::string out;
    for (std::size_t i = 0; i < canonical.size();) {
        if (canonical[i] == '>') {
            std::size_t j = i + 1;
            while (j < canonical.size() && isBlank(canonical[j]))
                ++j;
            if (j < canonical.size() && canonical[j] == '<') {
                out += '>';
                i = j;
                continue;
            }
        }
        out += canonical[i++];
    }
    return out;
}

// Files of the kinds the suite reads: an item export (ISO-8859-1), a SOAP answer, a
// schema, a report stylesheet and an XHTML page.
TEST(XmlParserFixtures, RealWorldFilesRoundTrip)
{
    qor_test::TempFolder folder;
    struct Case {
        const char* file;
        const char* root;
        int charSet; // of the texts with 8-bit characters
    } cases[] = {
        {"export.xml", "CompanyFolder", STRING::ansiCharSet},
        {"soap.xml", "SOAP-ENV:Envelope", STRING::utf8CharSet},
        {"schema.xsd", "xs:schema", STRING::utf8CharSet},
        {"report.xsl", "xsl:stylesheet", STRING::utf8CharSet},
        {"page.xhtml", "html", STRING::utf8CharSet},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string path = std::string(LEDRA_XML_FIXTURES) + "/" + c.file;
        Parser parser{STRING(path.c_str())};
        std::unique_ptr<Document> document = parser.readFile(false);
        EXPECT_EQ(problems(parser), "");
        ASSERT_NE(document->getRoot(), nullptr);
        EXPECT_EQ(bytes(document->getRoot()->getTag()), c.root);
        if (c.charSet == STRING::ansiCharSet)
            EXPECT_TRUE(parser.utf8 == false);
        else
            EXPECT_TRUE(parser.utf8);

        // Written and read again: the same tree, written the same.
        const std::string written = bytes(document->generateDoc());
        std::istringstream again(written);
        Parser reader(again, STRING());
        std::unique_ptr<Document> reread = reader.readFile(false);
        EXPECT_EQ(problems(reader), "");
        EXPECT_EQ(describe(reread.get()), describe(document.get()));
        EXPECT_EQ(bytes(reread->generateDoc()), written);

        // With every blank run kept, a standard reader finds the content of the file in
        // what is written, save the line breaks that the writer adds between elements.
        Parser keeping{STRING(path.c_str())};
        const std::string writtenWithBlanks = bytes(keeping.readFile(true)->generateDoc());
        const qor_test::Reading original = qor_test::readWithXmllint(folder, qor_test::readBytes(path));
        const qor_test::Reading copy = qor_test::readWithXmllint(folder, writtenWithBlanks);
        ASSERT_EQ(original.status, 0) << original.errors;
        ASSERT_EQ(copy.status, 0) << copy.errors << writtenWithBlanks;
        EXPECT_EQ(withoutBlankRuns(copy.output), withoutBlankRuns(original.output));
    }
}

} // namespace
