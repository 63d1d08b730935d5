// The HTML parser: pages and pieces of pages read against the HTML they write back and
// the exact problems found, then written as XML, which a standard reader must accept and
// which reads back as HTML to the same page; the nodes that containers refuse, the end
// tags and what they close; character references and the tags of attribute values.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <sstream>
#include <string>
#include <string_view>
#include <sys/wait.h>
#include <vector>

#include "qor/html/html.h"
#include "tests/qor/support.h"
#include "tests/qor/xml/node_test_support.h"

namespace {

using namespace qor::html;
using qor::STRING;
using qor::xml::Element;
using qor::xml::htmlOutput;
using qor::xml::xmlOutput;
using qor_test::bytes;
using qor_test::describe;

struct Read {
    std::unique_ptr<Document> document;
    std::string problems; // joined by " | "
};

Read read(const std::string& input)
{
    std::istringstream in(input);
    Parser parser(in, STRING("page.html"));
    Read result{parser.readFile(false), ""};
    for (uint32_t i = 0; i < parser.errors.size(); ++i)
        result.problems += (i > 0 ? " | " : "") + bytes(parser.errors[i]);
    return result;
}

std::string utf8(const STRING& text)
{
    const int32_t tag = text.getCharSet();
    return bytes(tag == STRING::utf8CharSet || tag == STRING::utf8WideCharSet ? text : text.encodeUTF8());
}

// The document as XML in UTF-8 for a standard reader: its declaration and DOCTYPE first,
// then the rest, inside one wrapping element unless it is one element.
std::string asXmlDocument(const Document& document)
{
    std::string prolog;
    std::string body;
    uint32_t bodyNodes = 0;
    bool oneElement = false;
    for (uint32_t i = 0; i < document.getNumObjects(); ++i) {
        const Element* node = document.getElement(i);
        const std::string text = utf8(node->generate(xmlOutput));
        if (dynamic_cast<const qor::xml::Declaration*>(node) || dynamic_cast<const qor::xml::DocType*>(node)) {
            prolog += text + "\n";
        } else {
            body += text;
            oneElement = ++bodyNodes == 1 && dynamic_cast<const qor::xml::XmlContainer*>(node);
        }
    }
    return prolog + (oneElement ? body : "<wrap>" + body + "</wrap>");
}

// What xmllint --nonet --noout reports on the text; empty when it accepts it.
std::string xmllintProblems(const qor_test::TempFolder& folder, const std::string& text)
{
    const std::string path = folder / "page.xml";
    qor_test::writeBytes(path, text);
    FILE* pipe = ::popen(("xmllint --nonet --noout '" + path + "' 2>&1").c_str(), "r");
    if (!pipe)
        return "xmllint did not start";
    std::string output;
    char chunk[4096];
    for (std::size_t n; (n = std::fread(chunk, 1, sizeof chunk, pipe)) > 0;)
        output.append(chunk, n);
    const int status = ::pclose(pipe);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return output.empty() ? "xmllint failed" : output;
    return "";
}

struct PageCase {
    const char* input;
    const char* html;
    const char* problems;
};

const PageCase pageCases[] = {
    // Attributes without a value.
    {"<td nowrap>", "<TD nowrap=\"1\"></TD>",
     "1.3: <TD> is not allowed within <> | 1.11: TD was not terminated correctly"},
    {"<td nowrap/>", "<TD nowrap=\"1\"></TD>", "1.3: <TD> is not allowed within <>"},
    {"<td nowrap x=1>", "<TD nowrap=\"1\" x=\"1\"></TD>",
     "1.3: <TD> is not allowed within <> | 1.15: TD was not terminated correctly"},
    {"<td nowrap", "<TD nowrap=\"1\"></TD>",
     "1.3: <TD> is not allowed within <> | 1.10: TD was not terminated correctly"},
    // Blanks and line feeds around "=" are skipped and counted.
    {"<td\n  nowrap \n = \n yes\n  x\n>\n</b>", "<TD nowrap=\"yes\" x=\"1\"></TD>",
     "1.3: <TD> is not allowed within <> | 7.4: end tag </b> does not match start tag <TD> | 7.4: --> ignoring | "
     "7.4: TD was not terminated correctly"},
    // A bare value runs to white space or '>': '/', '?', '&' and '=' belong to it.
    {"<a href=/x/a.html?p=1&q=2>Home</a>", "<A href=\"/x/a.html?p=1&amp;q=2\">Home</A>",
     "1.2: <A> is not allowed within <>"},
    // Either quote holds the other; "=" before ">" is the empty value.
    {"<img title='say \"hi\"' name=\"it's\" alt=>", "<IMG title=\"say &quot;hi&quot;\" name=\"it's\" alt=\"\">",
     "1.4: <IMG> is not allowed within <>"},
    // References in values and text; an '&' that begins none stays.
    {"<a href=\"a?x=1&amp;y=2\">a=1&b=2&amp;c</a>", "<A href=\"a?x=1&amp;y=2\">a=1&amp;b=2&amp;c</A>",
     "1.2: <A> is not allowed within <>"},
    // In a Windows-1252 page (its first byte is no UTF-8) and in a UTF-8 page.
    {"<p>\xE9 &auml; &#65; &#x41; &ntilde; &euro; &#8217; &alpha;</p>", "<P>&eacute; &auml; A A \xF1 \x80 \x92 ?</P>",
     "1.2: <P> is not allowed within <>"},
    {"<p>\xC3\xA9 &auml; &#65; &#x41; &ntilde; &euro; &#8217; &alpha;</p>",
     "<P>\xC3\xA9 \xC3\xA4 A A \xC3\xB1 \xE2\x82\xAC \xE2\x80\x99 \xCE\xB1</P>", "1.2: <P> is not allowed within <>"},
    {"<p>AT&T &bogus;</p>", "<P>AT&amp;T &amp;bogus;</P>",
     "1.2: <P> is not allowed within <> | 1.15: Unknown entity &bogus;"},
    {"<!doctype html><html></html>", "<!DOCTYPE html>\n<HTML></HTML>", ""},
    // Refused text stays where it stands.
    {"<ul>Note:<li>a</ul>", "<UL>Note:<LI>a</LI></UL>",
     "1.3: <UL> is not allowed within <> | 1.9: PCDATA not allowed here | "
     "1.19: end tag </ul> does not match start tag <LI> | 1.19: --> terminating parent"},
    {"<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
     "<!DOCTYPE html PUBLIC \"-//W3C//DTD XHTML 1.0 Strict//EN\" \"http://www.w3.org/TR/xhtml1/DTD/xhtml1-strict.dtd\">\n"
     "<html xmlns=\"http://www.w3.org/1999/xhtml\" xml:lang=\"de\"><head><title>Gr\xC3\xBC\xC3\x9F" "e</title></head>\n"
     "<body><p>a<br/>b&#160;c</p></body></html>",
     "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n"
     "<!DOCTYPE html PUBLIC \"-//W3C//DTD XHTML 1.0 Strict//EN\" \"http://www.w3.org/TR/xhtml1/DTD/xhtml1-strict.dtd\">\n"
     "<HTML xmlns=\"http://www.w3.org/1999/xhtml\" xml:lang=\"de\"><HEAD><TITLE>Gr\xC3\xBC\xC3\x9F" "e</TITLE></HEAD>\n"
     "<BODY><P>a<BR>b\xC2\xA0" "c</P></BODY></HTML>",
     "1.38: <xml> is not allowed within <>"},
    // An end tag closes what it names and everything open inside it.
    {"<table><tr><td><font><b>x</td></tr></table><p>after",
     "<TABLE><TR><TD><FONT><B>x</B></FONT></TD></TR></TABLE>\n<P>after</P>",
     "1.6: <TABLE> is not allowed within <> | 1.30: end tag </td> does not match start tag <B> | "
     "1.30: --> terminating parent | 1.45: <P> is not allowed within <> | 1.51: P was not terminated correctly"},
    {"<strike>a</strike> b", "<S>a</S> b", "1.7: <S> is not allowed within <> | 1.20: PCDATA not allowed here"},
    {"<span>a</span> b", "<SPAN>a</SPAN> b", "1.5: <SPAN> is not allowed within <> | 1.16: PCDATA not allowed here"},
    // A '<' that no name follows is text, as browsers read it.
    {"<p>a <= b <&mdash;ul> <?=x?></p>", "<P>a &lt;= b &lt;\xE2\x80\x94ul&gt; &lt;?=x?&gt;</P>",
     "1.2: <P> is not allowed within <>"},
    // So is one whose name would not begin with a letter, with the blanks behind it.
    {"<p>a <3 b, x <_y, c < 4, <-d</p>", "<P>a &lt;3 b, x &lt;_y, c &lt; 4, &lt;-d</P>", "1.2: <P> is not allowed within <>"},
    {"<p>a <?", "<P>a &lt;?</P>", "1.2: <P> is not allowed within <> | 1.7: P was not terminated correctly"},
    // Elements without end tag take nothing of what follows them.
    {"<p>a<wbr>b<embed src=x>c</p>", "<P>a<wbr>b<embed src=\"x\">c</P>",
     "1.2: <P> is not allowed within <> | 1.8: <wbr> is not allowed within <P> | "
     "1.16: <embed> is not allowed within <P>"},
    // Scripts and styles: CDATA sections as XML output writes them give their text;
    // anything else is the text as it stands.
    {"<script><![CDATA[if (a<b) s = \"]]]]><![CDATA[>\";]]></script>", "<SCRIPT>\nif (a<b) s = \"]]>\";\n</SCRIPT>",
     "1.7: <SCRIPT> is not allowed within <>"},
    // HTML gives a CR of a script or a style sheet as a line feed: a reader takes it so.
    {"<style><![CDATA[a]]>&#13;<![CDATA[b]]></style>", "<STYLE>\na\nb\n</STYLE>", "1.6: <STYLE> is not allowed within <>"},
    {"<script>//<![CDATA[\nx()\n//]]></script>", "<SCRIPT>\n//<![CDATA[\nx()\n//]]>\n</SCRIPT>",
     "1.7: <SCRIPT> is not allowed within <>"},
    {"<script>if (a<b && \"</div>\") x();</script>", "<SCRIPT>\nif (a<b && \"</div>\") x();\n</SCRIPT>",
     "1.7: <SCRIPT> is not allowed within <>"},
    {"", "", ""},
};

TEST(HtmlParser, PagesReadAsTheyAreWrittenAndBackThroughXml)
{
    qor_test::TempFolder folder;
    for (const PageCase& c : pageCases) {
        SCOPED_TRACE(c.input);
        {
            const Read page = read(c.input);
            const std::string html = bytes(page.document->generateDoc());
            const std::string xml = bytes(page.document->generate(xmlOutput));
            EXPECT_EQ(html, c.html);
            EXPECT_EQ(page.problems, c.problems);
            for (const std::string& output : {html, xml, page.problems})
                EXPECT_EQ(output.find("Invalid object found"), std::string::npos) << output;

            EXPECT_EQ(xmllintProblems(folder, asXmlDocument(*page.document)), "");
            const Read again = read(xml);
            EXPECT_EQ(bytes(again.document->generateDoc()), html) << "read back from " << xml;
        }
        qor_test::expectNoLeaks(c.input);
    }
}

// A reader drops a byte-order mark at the start: a page whose text begins with U+FEFF
// (however it was read) is saved so that the character is still there when read back.
TEST(HtmlParser, APageBeginningWithAZeroWidthNoBreakSpaceKeepsItWhenSavedAndReadBack)
{
    for (const std::string& input : {std::string("&#xFEFF;<p>a</p>"), std::string("\0\xEF\xBB\xBF<p>a</p>", 12)}) {
        SCOPED_TRACE(input);
        const Read page = read(input);
        const std::string html = bytes(page.document->generateDoc());
        EXPECT_EQ(html, "&#65279;<P>a</P>");
        EXPECT_EQ(bytes(read(html).document->generateDoc()), html);
        const std::string xml = bytes(page.document->qor::xml::Document::generateDoc());
        EXPECT_EQ(xml.substr(0, 8), "&#65279;");
        EXPECT_EQ(bytes(read(xml).document->generateDoc()), html);
    }
}

TEST(HtmlParser, AnEmptyInputGivesAnEmptyHtmlDocument)
{
    std::istringstream in("");
    Parser parser(in, STRING("empty.html"));
    const std::unique_ptr<Document> document = parser.readFile(false);
    ASSERT_NE(document, nullptr);
    EXPECT_EQ(document->getNumObjects(), 0u);
    EXPECT_EQ(bytes(document->fileName), "empty.html");
    EXPECT_EQ(parser.errors.size(), 0u);
}

struct TreeCase {
    const char* input;
    const char* tree;
    const char* problems;
};

template <std::size_t count>
void checkTrees(const TreeCase (&cases)[count])
{
    for (const TreeCase& c : cases) {
        SCOPED_TRACE(c.input);
        const Read page = read(c.input);
        const std::string tree = describe(page.document.get());
        EXPECT_EQ(tree, c.tree);
        EXPECT_EQ(page.problems, c.problems);
        EXPECT_EQ(tree.find("Invalid object found"), std::string::npos);
    }
}

// Each node stays where the page puts it, also where its container refuses it. Blank runs
// are dropped as the XML parser drops them.
TEST(HtmlParser, RefusedNodesStayWhereTheyStand)
{
    const TreeCase cases[] = {
        {"<table>x<tr>y<td>z</td></tr></table>", "#doc(TABLE(\"x\",TR(\"y\",TD(\"z\"))))",
         "1.6: <TABLE> is not allowed within <> | 1.8: PCDATA not allowed here | 1.13: PCDATA not allowed here"},
        {"<ul><![CDATA[c]]><!DoCtYpE x><?php a<b ?><?xml version='1.0'?><?xml-stylesheet href='s.css'?></ul>",
         "#doc(UL([c],<!DOCTYPE x>,?php \" a<b \",?xml{version=1.0,encoding=iso-8859-1},"
         "?xml-stylesheet{type=text/xsl,href=s.css}))",
         "1.3: <UL> is not allowed within <> | 1.17: PCDATA not allowed here | "
         "1.29: <!DOCTYPE> is not allowed within <UL> | 1.41: <php> is not allowed within <UL> | "
         "1.62: <xml> is not allowed within <UL> | 1.78: <xml-stylesheet> is not allowed within <UL>"},
        {"<?xml-stylesheet href='s.css'?>top", "#doc(?xml-stylesheet{type=text/xsl,href=s.css},\"top\")",
         "1.16: <xml-stylesheet> is not allowed within <> | 1.34: PCDATA not allowed here"},
        {"<tr> <td>a</td> </tr><ul>\n</ul>", "#doc(TR(TD(\"a\")),UL)",
         "1.3: <TR> is not allowed within <> | 1.24: <UL> is not allowed within <> | 2.5: PCDATA not allowed here"},
    };
    checkTrees(cases);
}

std::string repeated(const std::string& piece, int count)
{
    std::string out;
    for (int i = 0; i < count; ++i)
        out += piece;
    return out;
}

// A reader whose problems nobody reads (a transform's result read back) lists none and
// still reads every page to the same tree, blanks kept as the result is read.
TEST(HtmlParser, AReaderThatListsNoProblemsReadsTheSameTree)
{
    const char* const pages[] = {
        "<table>\n<tr>\n<td>a</td>\n<td>b</td>\n</tr>\n<tr> <td>c</td> </tr>\n</table>",
        "<ul><li>x</li><ul><li>y</li></ul></ul>",
        "<p>a &bogus; b</div></p><i>open",
        "<?xml-stylesheet href='s.css'?>top<tr> <td>a</td> </tr>",
    };
    for (const char* page : pages) {
        SCOPED_TRACE(page);
        const auto tree = [page](bool listsProblems, uint32_t& problems) {
            std::istringstream in(page);
            Parser parser(in, STRING());
            parser.listsProblems = listsProblems;
            const std::unique_ptr<Document> document = parser.readFile(true);
            problems = parser.errors.size();
            return describe(document.get()) + " " + bytes(document->generateDoc());
        };
        uint32_t listed = 0;
        uint32_t unlisted = 0;
        const std::string expected = tree(true, listed);
        EXPECT_GT(listed, 0u) << "the page has problems";
        EXPECT_EQ(tree(false, unlisted), expected);
        EXPECT_EQ(unlisted, 0u);
    }
}

TEST(HtmlParser, AnEndTagClosesTheOpenElementItNamesWithAllInsideIt)
{
    const TreeCase cases[] = {
        {"<div><p>a<b>b</DIV>c", "#doc(DIV(P(\"a\",B(\"b\"))),\"c\")",
         "1.4: <DIV> is not allowed within <> | 1.19: end tag </DIV> does not match start tag <B> | "
         "1.19: --> terminating parent | 1.20: PCDATA not allowed here"},
        // One that names no open element is ignored; the document is none.
        {"<div><b>a</i>b</></b></div>", "#doc(DIV(B(\"a\",\"b\")))",
         "1.4: <DIV> is not allowed within <> | 1.13: end tag </i> does not match start tag <B> | 1.13: --> ignoring | "
         "1.17: end tag </> does not match start tag <B> | 1.17: --> ignoring"},
        {"</p></>x", "#doc(\"x\")",
         "1.4: end tag </p> does not match start tag <> | 1.4: --> ignoring | "
         "1.7: end tag </> does not match start tag <> | 1.7: --> ignoring | 1.8: PCDATA not allowed here"},
        // "strike" names a STRIKE, whichever way it was written (no list of HTML 4 holds
        // it); a SPAN is always a SPAN.
        {"<p><strike>a</strike><s>b</Strike><strike>c</s>d</p>", "#doc(P(S(\"a\"),S(\"b\"),S(\"c\"),\"d\"))",
         "1.2: <P> is not allowed within <> | 1.10: <S> is not allowed within <P> | "
         "1.23: <S> is not allowed within <P> | 1.41: <S> is not allowed within <P>"},
        {"<p><span>a<span title=t>b</span></span>c</p>", "#doc(P(SPAN(\"a\",SPAN{title=t}(\"b\")),\"c\"))",
         "1.2: <P> is not allowed within <>"},
    };
    checkTrees(cases);
}

// Below the deepest level the elements that are still open are matched as if they were
// nested: an end tag closes them and the elements of the tree alike.
TEST(HtmlParser, EndTagsCloseAcrossTheLevelsBelowTheDeepest)
{
    constexpr int deepest = qor::xml::Parser::maxDepth;
    struct DeepCase {
        const char* name;
        std::string input;
        const char* problems;
    } cases[] = {
        {"a level below the deepest", repeated("<div>", deepest + 1) + "<b><i>x</div>" + repeated("</div>", deepest) + "<p>after",
         "1.4: <DIV> is not allowed within <> | "
         "1.5005: <DIV> is nested deeper than 1000 levels: its content is read into <DIV> | "
         "1.5018: end tag </div> does not match start tag <I> | 1.5018: --> terminating parent | "
         "1.11020: <P> is not allowed within <> | 1.11026: P was not terminated correctly"},
        {"the deepest element", repeated("<div>", deepest) + "<b><i>x</div>" + repeated("</div>", deepest - 1) + "<p>after",
         "1.4: <DIV> is not allowed within <> | "
         "1.5003: <B> is nested deeper than 1000 levels: its content is read into <DIV> | "
         "1.5013: end tag </div> does not match start tag <I> | 1.5013: --> terminating parent | "
         "1.11009: <P> is not allowed within <> | 1.11015: P was not terminated correctly"},
    };
    for (const DeepCase& c : cases) {
        SCOPED_TRACE(c.name);
        const Read page = read(c.input);
        EXPECT_EQ(page.problems, c.problems);
        ASSERT_EQ(page.document->getNumObjects(), 2u);
        EXPECT_EQ(describe(page.document->getElement(1)), "P(\"after\")");
    }
}

TEST(HtmlCharacterReferences, WhatIsAReference)
{
    const struct {
        const char* text;
        std::size_t length;
        int64_t codePoint; // when it is one
    } cases[] = {
        {"&amp;", 5, '&'},      {"&Auml;x", 6, 0xC4},    {"&auml;", 6, 0xE4},     {"&euro;", 6, 0x20AC},
        {"&#65;", 5, 'A'},      {"&#x41;", 6, 'A'},      {"&#X41;", 6, 'A'},      {"&#8217;", 7, 0x2019},
        {"&#xD800;", 8, 0xD800}, {"&#99999999999;", 14, 0x110000},
        {"&AMP;", 5, -1},       {"&bogus;", 7, -1},      {"&a1;", 4, -1},
        {"&amp", 0, 0},         {"&", 0, 0},             {"&;", 0, 0},            {"&#;", 0, 0},
        {"&#x;", 0, 0},         {"&#xG;", 0, 0},         {"&#65a;", 0, 0},        {"&a b;", 0, 0},
        {"&a-b;", 0, 0},        {"&=2", 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const std::size_t length = referenceLength(c.text);
        EXPECT_EQ(length, c.length);
        if (length > 0) {
            EXPECT_EQ(referenceCodePoint(std::string_view(c.text).substr(0, length)), c.codePoint);
        }
    }

    // One reference as a Windows-1252 byte.
    std::istringstream in("");
    Parser parser(in, STRING());
    const struct {
        const char* entity;
        char character;
    } bytesOf[] = {{"&euro;", '\x80'}, {"&#8217;", '\x92'}, {"&nbsp;", '\xA0'}, {"&#65;", 'A'},
                   {"&alpha;", 0},     {"&bogus;", 0},      {"&amp", 0},        {"&amp;x", 0}};
    for (const auto& c : bytesOf)
        EXPECT_EQ(parser.decodeEntity(c.entity), c.character) << c.entity;
}

// The names against the table of HTML 4's named references that Python's standard
// library carries.
TEST(HtmlCharacterReferences, TheNamesOfHtml4)
{
    const std::string python = qor_test::commandOutput(
        "python3 -c 'import html.entities as e; [print(n, c) for n, c in sorted(e.name2codepoint.items())]'");
    std::string ours;
    std::vector<std::string> lines;
    for (const NamedReference& row : namedReferences)
        lines.push_back(std::string(row.name) + " " + std::to_string(row.codePoint));
    std::sort(lines.begin(), lines.end(), [](const std::string& a, const std::string& b) {
        return a.substr(0, a.find(' ')) < b.substr(0, b.find(' '));
    });
    for (const std::string& line : lines)
        ours += line + "\n";
    EXPECT_EQ(ours, python);
}

// Names and values, quoted or bare, carry the document's encoding.
TEST(HtmlParser, ValuesAreTaggedLikeTheDocument)
{
    const struct {
        const char* input;
        int32_t charSet;
    } cases[] = {
        {"<p title=\"\xC3\xA4\" lang=\xC3\xA4 x=\"&auml;\">", STRING::utf8CharSet},
        {"<p title=\"\xE4\" lang=\xE4 x=\"&auml;\">", STRING::ansiCharSet},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input);
        const Read page = read(c.input);
        const Element* p = page.document->getElement(0);
        ASSERT_EQ(p->getNumAttributes(), 3u);
        for (uint32_t i = 0; i < 3; ++i) {
            EXPECT_EQ(p->getAttributeValueAt(i).getCharSet(), c.charSet) << i;
            EXPECT_EQ(utf8(p->getAttributeValueAt(i)), "\xC3\xA4") << i;
        }
    }
}

} // namespace
