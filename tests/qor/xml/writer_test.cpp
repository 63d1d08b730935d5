/*
 * Pins down, byte for byte, the text that node trees give in each of the four output modes, and
 * the encoding that a header or a document's declaration names. Several tests are tables: small
 * helpers build a tree, and checkGoldens generates it once per mode and compares the result with
 * the string at that mode's index. Child nodes are made with new and handed to a parent through
 * add, so no test deletes one itself. The last tests build a very wide and a very deep tree, where
 * the cost of joining and the exact length matter.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "qor/string.h"
#include "qor/xml/node.h"
#include "qor/xml/writer.h"
#include "node_test_support.h"

namespace {

using qor::STRING;
using qor::xml::Any;
using qor::xml::CData;
using qor::xml::Comment;
using qor::xml::Declaration;
using qor::xml::DocType;
using qor::xml::Document;
using qor::xml::Element;
using qor::xml::PCData;
using qor::xml::ProcInstruction;
using qor::xml::StyleSheet;
using qor::xml::htmlOutput;
using qor::xml::plainOutput;
using qor::xml::xhtmlOutput;
using qor::xml::xmlOutput;
using qor_test::bytes;
using qor_test::RawElement;
using qor_test::SimpleElement;

// The loops use these values directly as indexes into arrays of four expected strings. The
// constants therefore have to stay within 0 to 3, and each table lists its strings in the order
// plain, XML, XHTML, HTML.
constexpr int allModes[] = {plainOutput, xmlOutput, xhtmlOutput, htmlOutput};

// Tags the string as UTF-8 and leaves its bytes as they are, so the literal passed in must already
// hold UTF-8 sequences.
STRING utf8(const char* text)
{
    STRING s(text);
    s.setCharSet(STRING::utf8CharSet);
    return s;
}

// One node built for a case, with the text expected in each mode 0-3.
struct Golden {
    const char* name;
    // Owned by the table entry, which makes Golden movable but not copyable.
    std::unique_ptr<Element> node;
    const char* modes[4];
};

// Hands the child over to the container and returns the node that was added, not the container.
// DeepNesting relies on this to step down one level per call.
Element* add(Element* container, Element* child) { return container->addObject(child, true); }

// Sets the attributes in list order before it adds the children; the written text shows both
// orders, so the lists here are also the expected sequence.
std::unique_ptr<Element> element(const char* tag, std::initializer_list<Element*> children,
                                 std::initializer_list<std::pair<const char*, STRING>> attributes = {})
{
    auto node = std::make_unique<Any>(tag);
    for (const auto& [name, value] : attributes)
        node->setStringAttribute(name, value);
    // The children arrive as raw pointers, because an initializer list cannot give up a
    // unique_ptr. From here on the new node is responsible for them.
    for (Element* child : children)
        add(node.get(), child);
    return node;
}

// Gives up ownership so that the result fits into another children list. Pass it on to a container
// at once, or the node leaks.
Element* make(const char* tag, std::initializer_list<Element*> children = {}) { return element(tag, children).release(); }

// Generates the same node in all four modes one after the other, so it also shows that writing in
// one mode leaves the tree fit for the next. A failure names the case and the mode, and the loop
// goes on to the remaining ones.
void checkGoldens(Golden* goldens, std::size_t count)
{
    for (std::size_t i = 0; i < count; ++i)
        for (int mode : allModes)
            EXPECT_EQ(bytes(goldens[i].node->generate(mode)), goldens[i].modes[mode])
                << goldens[i].name << ", mode " << mode;
}

TEST(XmlWriter, ElementsPerMode)
{
    // A plain array is filled in place; a vector built from a list would have to copy the
    // move-only nodes. In element-only content XML breaks the line around each child, XHTML and
    // HTML only between children, and plain output nowhere. One text with content among the
    // children turns all breaks off. The HTML tags without an end tag are matched as whole names
    // in any letter case: BR and Hr stay open, while br2 gets its end tag. An element whose only
    // text is empty is written like one without children.
    Golden goldens[] = {
        {"element-only content", element("a", {make("b"), make("c")}),
         {"<a><b /><c /></a>", "<a>\n<b />\n<c />\n</a>", "<a><b />\n<c /></a>", "<a><b></b>\n<c></c></a>"}},
        {"mixed content", element("a", {make("b"), new PCData("t"), make("c")}),
         {"<a><b />t<c /></a>", "<a><b />t<c /></a>", "<a><b />t<c /></a>", "<a><b></b>t<c></c></a>"}},
        {"nested", element("a", {make("b", {make("c")})}),
         {"<a><b><c /></b></a>", "<a>\n<b>\n<c />\n</b>\n</a>", "<a><b><c /></b></a>", "<a><b><c></c></b></a>"}},
        {"empty with attributes", element("a", {}, {{"x", "1"}, {"y", ""}}),
         {"<a x=\"1\" y=\"\" />", "<a x=\"1\" y=\"\" />", "<a x=\"1\" y=\"\" />", "<a x=\"1\" y=\"\"></a>"}},
        {"void tags", element("p", {make("img"), make("BR"), make("Hr"), make("link"), make("meta"), make("br2")}),
         {"<p><img /><BR /><Hr /><link /><meta /><br2 /></p>",
          "<p>\n<img />\n<BR />\n<Hr />\n<link />\n<meta />\n<br2 />\n</p>",
          "<p><img />\n<BR />\n<Hr />\n<link />\n<meta />\n<br2 /></p>",
          "<p><img>\n<BR>\n<Hr>\n<link>\n<meta>\n<br2></br2></p>"}},
        {"a text that is only empty", element("a", {new PCData("")}),
         {"<a />", "<a />", "<a />", "<a></a>"}},
        {"simple tag", std::make_unique<SimpleElement>("s"), {"<s>", "<s />", "<s />", "<s>"}},
        {"text", std::make_unique<PCData>("a<b&c\xA0\xE4\r\n"),
         {"a<b&c\xA0\xE4\r\n", "a&lt;b&amp;c&#160;\xE4&#13;\n", "a&lt;b&amp;c&nbsp;&auml;&#13;\n",
          "a&lt;b&amp;c&nbsp;&auml;&#13;\n"}},
        {"document", std::unique_ptr<Element>([] {
             // The document needs its children added after construction, so a lambda that is
             // called on the spot builds it inside the table. The expected strings show a line
             // break after the declaration in every mode but plain.
             auto* d = new Document("d.xml");
             add(d, new Declaration());
             add(d, make("r"));
             return d;
         }()),
         {"<?xml version=\"1.0\" encoding=\"iso-8859-1\" ?><r />",
          "<?xml version=\"1.0\" encoding=\"iso-8859-1\" ?>\n<r />",
          "<?xml version=\"1.0\" encoding=\"iso-8859-1\" ?>\n<r />",
          "<?xml version=\"1.0\" encoding=\"iso-8859-1\" ?>\n<r></r>"}},
    };
    // The count comes from the array itself, so a new case needs no other change.
    checkGoldens(goldens, std::size(goldens));
}

TEST(XmlWriter, TextNodesAndInstructions)
{
    // A comment gets a blank at each end where none is there, and hyphens that follow each other
    // are parted, since XML forbids two in a row inside a comment: three at the end become hyphen,
    // blank, hyphen, blank, hyphen. A CDATA section cannot hold its own end mark, so the section
    // is split between the second bracket and the greater-than sign. A carriage return is written
    // as a reference between two sections, because inside one the reference would be plain text
    // and a raw one would be read back as a line feed.
    Golden goldens[] = {
        {"comment", std::make_unique<Comment>("x"), {"<!-- x -->", "<!-- x -->", "<!-- x -->", "<!-- x -->"}},
        {"comment with blanks", std::make_unique<Comment>(" x\n"), {"<!-- x\n-->", "<!-- x\n-->", "<!-- x\n-->", "<!-- x\n-->"}},
        {"empty comment", std::make_unique<Comment>(""), {"", "", "", ""}},
        {"hyphens in a comment", std::make_unique<Comment>("a--b---"),
         {"<!-- a- -b- - - -->", "<!-- a- -b- - - -->", "<!-- a- -b- - - -->", "<!-- a- -b- - - -->"}},
        {"comment that starts with a hyphen", std::make_unique<Comment>("-"),
         {"<!-- - -->", "<!-- - -->", "<!-- - -->", "<!-- - -->"}},
        {"CDATA", std::make_unique<CData>("a<b&\"c"),
         {"a<b&\"c", "<![CDATA[a<b&\"c]]>", "a&lt;b&amp;&quot;c", "a&lt;b&amp;&quot;c"}},
        {"CDATA holding its end", std::make_unique<CData>("x]]>y]]>"),
         {"x]]>y]]>", "<![CDATA[x]]]]><![CDATA[>y]]]]><![CDATA[>]]>", "x]]&gt;y]]&gt;", "x]]&gt;y]]&gt;"}},
        {"CDATA holding a CR", std::make_unique<CData>("a\r\nb\r"),
         {"a\r\nb\r", "<![CDATA[a]]>&#13;<![CDATA[\nb]]>&#13;<![CDATA[]]>", "a&#13;\nb&#13;", "a&#13;\nb&#13;"}},
        {"empty CDATA", std::make_unique<CData>(""), {"", "<![CDATA[]]>", "", ""}},
        {"DOCTYPE", std::make_unique<DocType>(" html"), {"<!DOCTYPE html>", "<!DOCTYPE html>", "<!DOCTYPE html>", "<!DOCTYPE html>"}},
        {"DOCTYPE without blank", std::make_unique<DocType>("x [ ]"),
         {"<!DOCTYPE x [ ]>", "<!DOCTYPE x [ ]>", "<!DOCTYPE x [ ]>", "<!DOCTYPE x [ ]>"}},
        {"empty DOCTYPE", std::make_unique<DocType>(""), {"", "", "", ""}},
        // Read from a declaration that ran to the end of its page: the open '<' are closed.
        {"DOCTYPE with open '<'", std::make_unique<DocType>(" x \"-<y//a\"><p>t</p"),
         {"<!DOCTYPE x \"-<y//a\"><p>t</p>>", "<!DOCTYPE x \"-<y//a\"><p>t</p>>", "<!DOCTYPE x \"-<y//a\"><p>t</p>>",
          "<!DOCTYPE x \"-<y//a\"><p>t</p>>"}},
        {"declaration", std::make_unique<Declaration>(),
         {"<?xml version=\"1.0\" encoding=\"iso-8859-1\" ?>", "<?xml version=\"1.0\" encoding=\"iso-8859-1\" ?>",
          "<?xml version=\"1.0\" encoding=\"iso-8859-1\" ?>", "<?xml version=\"1.0\" encoding=\"iso-8859-1\" ?>"}},
        {"style sheet", std::make_unique<StyleSheet>(),
         {"<?xml-stylesheet type=\"text/xsl\" href=\"\" ?>", "<?xml-stylesheet type=\"text/xsl\" href=\"\" ?>",
          "<?xml-stylesheet type=\"text/xsl\" href=\"\" ?>", "<?xml-stylesheet type=\"text/xsl\" href=\"\" ?>"}},
        {"instruction", std::make_unique<ProcInstruction>("pi", " a > b&c "),
         {"<?pi a > b&c ?>", "<?pi a > b&c ?>", "<?pi a &gt; b&amp;c ?>", "<?pi a &gt; b&amp;c ?>"}},
        {"instruction without blanks", std::make_unique<ProcInstruction>("pi", "a"), {"<?pi a ?>", "<?pi a ?>", "<?pi a ?>", "<?pi a ?>"}},
        {"instruction without text", std::make_unique<ProcInstruction>("pi", ""), {"<?pi ?>", "<?pi ?>", "<?pi ?>", "<?pi ?>"}},
    };
    checkGoldens(goldens, std::size(goldens));
}

TEST(XmlWriter, AttributeValues)
{
    // Holds each kind of character that some mode treats differently: quotes, an ampersand, angle
    // brackets, tab, line feed, carriage return, a letter above ASCII and a no-break space.
    const STRING value = "say \"hi\" & <go>\t\n\r\xE4\xA0";
    // Quotes are escaped even in plain output, as they would end the value. XML and XHTML also
    // write tab and line feed as references, since a parser turns the raw characters into blanks
    // when it normalizes an attribute value.
    const char* expected[] = {
        "x=\"say &quot;hi&quot; & <go>\t\n\r\xE4\xA0\"",
        "x=\"say &quot;hi&quot; &amp; &lt;go&gt;&#9;&#10;&#13;\xE4&#160;\"",
        "x=\"say &quot;hi&quot; &amp; &lt;go&gt;&#9;&#10;&#13;&auml;&nbsp;\"",
        "x=\"say &quot;hi&quot; &amp; <go>\t\n&#13;\xE4\xA0\"", // a CR read back would be a line feed
    };
    Any a("a");
    a.setStringAttribute("x", value);
    for (int mode : allModes) {
        // The free function and the attribute stored on a node must agree, so both are held
        // against the same string.
        EXPECT_EQ(bytes(qor::xml::makeAttribute("x", value, mode)), expected[mode]) << mode;
        EXPECT_EQ(bytes(a.getAttributes(mode)), expected[mode]) << mode;
    }
    EXPECT_EQ(bytes(qor::xml::makeAttribute("x", value, 7)), expected[0]); // any other mode: as stored

    EXPECT_EQ(bytes(qor::xml::makeIntAttribute("n", -42, xmlOutput)), "n=\"-42\"");
    // This number does not fit into 32 bits, so the function has to take and print a wider
    // integer.
    EXPECT_EQ(bytes(qor::xml::makeIntAttribute("n", 1234567890123, htmlOutput)), "n=\"1234567890123\"");
    // A text node has no attributes and gives an empty string, not a lone blank.
    EXPECT_EQ(bytes(PCData("t").getAttributes(xmlOutput)), "");
    a.setStringAttribute("y", "2");
    // Two attributes are joined by one blank in the order in which they were set.
    EXPECT_EQ(bytes(a.getAttributes(plainOutput)), std::string(expected[0]) + " y=\"2\"");
}

TEST(XmlWriter, FormattingNeverChangesText)
{
    // A break put beside text would become part of that text for a reader. So the blank that XML
    // keeps between b and c also switches off the breaks there, and where HTML drops it no break
    // takes its place. Next to another text the blank is content and stays in all four modes.
    Golden goldens[] = {
        // A lone blank is kept in XML; HTML drops it between two children that are not inline.
        {"blank between elements", element("a", {make("b"), new PCData(" "), make("c")}),
         {"<a><b /><c /></a>", "<a><b /> <c /></a>", "<a><b /><c /></a>", "<a><b></b><c></c></a>"}},
        {"blank beside text", element("a", {make("b"), new PCData(" "), new PCData("t")}),
         {"<a><b /> t</a>", "<a><b /> t</a>", "<a><b /> t</a>", "<a><b></b> t</a>"}},
        // A CDATA section is text: no line breaks around it or beside it.
        {"CDATA alone", element("a", {new CData("x")}), {"<a>x</a>", "<a><![CDATA[x]]></a>", "<a>x</a>", "<a>x</a>"}},
        {"CDATA beside an element", element("a", {make("b"), new CData("x")}),
         {"<a><b />x</a>", "<a><b /><![CDATA[x]]></a>", "<a><b />x</a>", "<a><b></b>x</a>"}},
        // HTML's line break before BR only where the element holds no text.
        {"BR among elements", element("d", {make("BR"), make("p"), make("BR")}),
         {"<d><BR /><p /><BR /></d>", "<d>\n<BR />\n<p />\n<BR />\n</d>", "<d><BR />\n<p />\n<BR /></d>",
          "<d>\n<BR>\n<p></p>\n<BR></d>"}},
        {"BR in text", element("d", {new PCData("t"), make("BR"), new PCData("u")}),
         {"<d>t<BR />u</d>", "<d>t<BR />u</d>", "<d>t<BR />u</d>", "<d>t<BR>u</d>"}},
        // Comments and instructions are not text: element-only content keeps its breaks.
        {"comment among elements", element("a", {new Comment("c"), make("b")}),
         {"<a><!-- c --><b /></a>", "<a>\n<!-- c -->\n<b />\n</a>", "<a><!-- c -->\n<b /></a>",
          "<a><!-- c -->\n<b></b></a>"}},
    };
    checkGoldens(goldens, std::size(goldens));
}

// The text of a raw element never becomes markup: HTML escapes "</" before the element's
// own tag in any letter case and keeps every other character, XML writes CDATA sections;
// both the same for a text and a CDATA child.
TEST(XmlWriter, RawContent)
{
    struct Case {
        // The cases hold plain strings instead of nodes, because each text is put into a tree
        // twice, once per kind of child.
        const char* tag;
        const char* text;
        const char* modes[4];
    } cases[] = {
        {"script", "a<b && c",
         {"<script>\na<b && c\n</script>", "<script>\n<![CDATA[a<b && c]]>\n</script>",
          "<script>\na<b && c\n</script>", "<script>\na<b && c\n</script>"}},
        {"style", "p > q {}",
         {"<style>\np > q {}\n</style>", "<style>\n<![CDATA[p > q {}]]>\n</style>", "<style>\np > q {}\n</style>",
          "<style>\np > q {}\n</style>"}},
        {"script", "x='</script><b>';y='</SCRIPT >';z='</Scripts'",
         {"<script>\nx='</script><b>';y='</SCRIPT >';z='</Scripts'\n</script>",
          "<script>\n<![CDATA[x='</script><b>';y='</SCRIPT >';z='</Scripts']]>\n</script>",
          "<script>\nx='</script><b>';y='</SCRIPT >';z='</Scripts'\n</script>",
          "<script>\nx='<\\/script><b>';y='<\\/SCRIPT >';z='<\\/Scripts'\n</script>"}},
        // Only the element's own tag, only right behind "</", and a text that ends early.
        {"script", "</style></ script></scrip</",
         {"<script>\n</style></ script></scrip</\n</script>",
          "<script>\n<![CDATA[</style></ script></scrip</]]>\n</script>",
          "<script>\n</style></ script></scrip</\n</script>", "<script>\n</style></ script></scrip</\n</script>"}},
        {"STYLE", "a{}</style>",
         {"<STYLE>\na{}</style>\n</STYLE>", "<STYLE>\n<![CDATA[a{}</style>]]>\n</STYLE>",
          "<STYLE>\na{}</style>\n</STYLE>", "<STYLE>\na{}<\\/style>\n</STYLE>"}},
        // A CDATA end in the text splits the section.
        {"script", "if (a[b[0]]>1) {}",
         {"<script>\nif (a[b[0]]>1) {}\n</script>", "<script>\n<![CDATA[if (a[b[0]]]]><![CDATA[>1) {}]]>\n</script>",
          "<script>\nif (a[b[0]]>1) {}\n</script>", "<script>\nif (a[b[0]]>1) {}\n</script>"}},
    };
    for (const Case& c : cases) {
        // Both kinds of child are held against the same four strings, so a difference between them
        // shows as a failure of one pass only.
        for (bool asCData : {false, true}) {
            auto raw = std::make_unique<RawElement>(c.tag);
            // The cast gives both branches of the conditional a common type; the two node pointers
            // have none by themselves.
            add(raw.get(), asCData ? static_cast<Element*>(new CData(c.text)) : new PCData(c.text));
            for (int mode : allModes)
                EXPECT_EQ(bytes(raw->generate(mode)), c.modes[mode])
                    << c.text << (asCData ? " as CDATA" : "") << ", mode " << mode;
        }
    }
    // An empty raw element writes its empty form, an empty text brings nothing.
    auto empty = std::make_unique<RawElement>("script");
    // The element does have a child here, yet the empty text must not bring the line breaks that
    // surround raw content, nor an empty CDATA section in XML.
    add(empty.get(), new PCData(""));
    EXPECT_EQ(bytes(empty->generate(xmlOutput)), "<script />");
    // In HTML a raw element without text still needs its end tag; the short form belongs to XML.
    EXPECT_EQ(bytes(empty->generate(htmlOutput)), "<script></script>");
}

TEST(XmlWriter, Utf8TextIsCodedByItsCharacters)
{
    // Continuation bytes are no characters of their own, and a text that is UTF-8 already
    // is not encoded a second time when it joins Windows-1252 text.
    auto root = element("r", {});
    Element* first = add(root.get(), make("e"));
    // In UTF-8 these are a-umlaut, no-break space, euro sign and a less-than sign. Only the last
    // is escaped. The byte A0 is here the second half of a character and must not be taken for a
    // no-break space of its own.
    add(first, new PCData(utf8("\xC3\xA4\xC2\xA0\xE2\x82\xAC<")));
    Element* second = add(root.get(), make("e"));
    // The same a-umlaut and no-break space in Windows-1252, one byte each.
    add(second, new PCData("\xE4\xA0"));
    second->setStringAttribute("v", utf8("\xC3\xBF\""));
    const STRING text = root->generate(xmlOutput);
    // The second element is converted as it joins: byte E4 becomes C3 A4, and A0 is written as a
    // numeric reference. The attribute, which is UTF-8 already, keeps C3 BF and only has its quote
    // escaped.
    EXPECT_EQ(bytes(text), "<r>\n<e>\xC3\xA4\xC2\xA0\xE2\x82\xAC&lt;</e>\n<e v=\"\xC3\xBF&quot;\">\xC3\xA4&#160;</e>\n</r>");
    // The tag has to follow the converted bytes, or the next join would encode them again.
    EXPECT_EQ(text.getCharSet(), STRING::utf8CharSet);
    // HTML names the two Windows-1252 characters by entities, which are ASCII. The UTF-8 text
    // keeps its bytes and gets no entities.
    EXPECT_EQ(bytes(root->generate(htmlOutput)),
              "<r><e>\xC3\xA4\xC2\xA0\xE2\x82\xAC&lt;</e>\n<e v=\"\xC3\xBF&quot;\">&auml;&nbsp;</e></r>");
}

TEST(XmlWriter, HeaderNamesTheEncoding)
{
    struct Case {
        STRING text;
        // The name expected for these bytes. Bytes from A0 up read the same in ISO-8859-1, which
        // is enough for them; 80 and 9F need Windows-1252. Text tagged UTF-8 that holds only ASCII
        // does not force UTF-8.
        const char* encoding;
        // The text as written, which differs from the input where it had to be converted: 80 81 E4
        // becomes E2 82 AC, C2 81 and C3 A4.
        std::string body;
    } cases[] = {
        {"abc", "iso-8859-1", "abc"},
        {"\xE4\xFF", "iso-8859-1", "\xE4\xFF"},
        {"\x80\x9F", "windows-1252", "\x80\x9F"},
        // Bytes that Windows-1252 leaves undefined are refused by readers of it: UTF-8.
        {"\x80\x81\xE4", "UTF-8", "\xE2\x82\xAC\xC2\x81\xC3\xA4"},
        {utf8("\xC3\xA4"), "UTF-8", "\xC3\xA4"},
        {utf8("plain"), "iso-8859-1", "plain"},
    };
    for (const Case& c : cases) {
        auto root = element("r", {new PCData(c.text)});
        const std::string header = std::string("<?xml version=\"1.0\" encoding=\"") + c.encoding + "\" ?>\n";
        // With both arguments empty, neither a DOCTYPE nor a style sheet line is written, and the
        // root follows the declaration directly.
        EXPECT_EQ(bytes(root->generateWithHeader("", "")), header + "<r>" + c.body + "</r>") << bytes(c.text);
    }

    auto root = element("r", {});
    // The first argument supplies the DOCTYPE name and, with dtd appended, its system identifier,
    // whatever the root's own tag is. The second goes into an attribute, so its ampersand and
    // quotes are escaped.
    EXPECT_EQ(bytes(root->generateWithHeader("html", "s.xsl?a=1&b=\"2\"")),
              "<?xml version=\"1.0\" encoding=\"iso-8859-1\" ?>\n<!DOCTYPE html SYSTEM \"html.dtd\">\n"
              "<?xml-stylesheet type=\"text/xsl\" href=\"s.xsl?a=1&amp;b=&quot;2&quot;\" ?>\n<r />");
}

TEST(XmlWriter, DocumentDeclarationNamesTheEncoding)
{
    // The declaration as read, with an encoding that describes the bytes: kept when it
    // does (UTF-8 always does: texts are converted), replaced (or added after the version)
    // when it does not.
    struct Case {
        // Set on top of what a new Declaration already has, so an empty list stands for the
        // default version and encoding, and an empty encoding value overwrites that default.
        std::vector<std::pair<const char*, const char*>> declaration; // attributes set on it
        // False leaves the declaration out altogether. Byte E4 must then be converted to C3 A4,
        // since nothing in the text would tell a reader of another encoding.
        bool declared;
        STRING text;
        std::string written;
    } cases[] = {
        {{}, true, "t", "<?xml version=\"1.0\" encoding=\"iso-8859-1\" ?>\n<!-- c -->\n<r>t</r>"},
        {{{"encoding", "utf-8"}, {"standalone", "yes"}}, true, "t",
         "<?xml version=\"1.0\" encoding=\"utf-8\" standalone=\"yes\" ?>\n<!-- c -->\n<r>t</r>"},
        // A document that names UTF-8 stays UTF-8: Windows-1252 texts are converted.
        {{{"encoding", "UTF-8"}}, true, "\x80", "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n<!-- c -->\n<r>\xE2\x82\xAC</r>"},
        {{{"encoding", "Windows-1252"}}, true, "\xE4", "<?xml version=\"1.0\" encoding=\"Windows-1252\" ?>\n<!-- c -->\n<r>\xE4</r>"},
        {{{"encoding", "UTF-16"}}, true, "t", "<?xml version=\"1.0\" encoding=\"iso-8859-1\" ?>\n<!-- c -->\n<r>t</r>"},
        {{}, true, utf8("\xC3\xA4"), "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n<!-- c -->\n<r>\xC3\xA4</r>"},
        {{}, true, "\x9D", "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n<!-- c -->\n<r>\xC2\x9D</r>"},
        {{{"encoding", ""}}, true, "t", "<?xml version=\"1.0\" encoding=\"iso-8859-1\" ?>\n<!-- c -->\n<r>t</r>"},
        // Without a declaration a reader takes UTF-8.
        {{}, false, "\xE4", "<!-- c -->\n<r>\xC3\xA4</r>"},
        {{}, false, "t", "<!-- c -->\n<r>t</r>"},
    };
    for (const Case& c : cases) {
        Document document("d.xml");
        if (c.declared) {
            auto* declaration = new Declaration();
            for (const auto& [name, value] : c.declaration)
                declaration->setStringAttribute(name, value);
            // Added before the comment and the root, because an XML declaration is valid only at
            // the very start of the text.
            add(&document, declaration);
        }
        add(&document, new Comment("c"));
        add(&document, element("r", {new PCData(c.text)}).release());
        EXPECT_EQ(bytes(document.generateDoc()), c.written) << bytes(c.text);
    }

    // A declaration without encoding gets one where the bytes need it.
    Document document("d.xml");
    auto* declaration = new Declaration();
    // A new Declaration comes with an encoding, so it has to be removed to get the case without
    // one.
    declaration->deleteAttribute("encoding");
    add(&document, declaration);
    add(&document, element("r", {new PCData("\xE4")}).release());
    EXPECT_EQ(bytes(document.generateDoc()), "<?xml version=\"1.0\" encoding=\"iso-8859-1\" ?>\n<r>\xE4</r>");
    // A document with text at its top level has no line breaks there.
    add(&document, new PCData("t"));
    // Generates the same document a second time after a change: the text at the end removes even
    // the break behind the declaration, which the call before still wrote.
    EXPECT_EQ(bytes(document.generateDoc()), "<?xml version=\"1.0\" encoding=\"iso-8859-1\" ?><r>\xE4</r>t");
}

// Counts the text buffers that grow beyond a size, to see that joining many children
// does not copy the text built so far once per child.
int largeGrowths = 0;
// Has the signature of realloc so that it can stand in for the buffer's own function, and passes
// the request on unchanged.
void* countingRealloc(void* block, std::size_t size)
{
    // A null block is a first allocation, which copies nothing. Sizes up to 64 KiB are left out so
    // that small buffers do not blur the count.
    if (block && size > 64 * 1024)
        ++largeGrowths;
    return std::realloc(block, size);
}

TEST(XmlWriter, ManyChildrenAreJoinedInLinearTime)
{
    constexpr int count = 100000;
    auto root = element("r", {});
    // The UTF-8 text in the middle makes the text change its encoding while it is already large.
    // The other 99999 children are elements.
    for (int i = 0; i < count; ++i)
        add(root.get(), i == count / 2 ? new PCData(utf8("\xC3\xA4")) : make("c"));
    // A Windows-1252 text after the UTF-8 one has to be converted while joining, at the point
    // where the text is longest.
    add(root.get(), new PCData("\xE4"));

    // Reset just before the measured call, as the counter is a global.
    largeGrowths = 0;
    STRING text;
    {
        // The inner block ends the guard right after generate, so that the count covers this one
        // call.
        const qor_test::ScopedValue<qor::buffer::ReallocFunction> counting(qor::buffer::reallocBlock, &countingRealloc);
        text = root->generate(xmlOutput);
    }

    // The opening tag has 3 bytes, each of the 99999 elements 5, the two texts 2 each in UTF-8 and
    // the end tag 4: 500006 in all. The texts keep line breaks out of the sum.
    EXPECT_EQ(text.getLength(), 3 + 5 * (count - 1) + 2 + 2 + 4);
    // The text passes 64 KiB after about 13100 children. Growing once per child would count more
    // than 80000 from there on, while a buffer that grows by a factor needs only a few steps.
    EXPECT_LE(largeGrowths, 40);
}

TEST(XmlWriter, DeepNesting)
{
    constexpr int depth = 2000;
    auto root = element("d", {});
    Element* node = root.get();
    // Starts at 1 because the root is the first of the 2000 levels.
    for (int i = 1; i < depth; ++i)
        node = add(node, make("d"));
    add(node, new PCData("x"));
    const std::string text = bytes(root->generate(xmlOutput));
    // Each of the 1999 outer levels adds 9 bytes: an opening tag and an end tag of 3 and 4, and a
    // line break inside each. The innermost element has 8 and no breaks, since it holds text. That
    // gives 17999.
    EXPECT_EQ(text.size(), std::size_t(9) * (depth - 1) + 8);
    EXPECT_EQ(text.substr(0, 8), "<d>\n<d>\n");
    // The 1999 opening tags take 4 bytes each with their breaks, so the innermost element starts
    // at 7996.
    EXPECT_EQ(text.substr(4 * (depth - 1), 8), "<d>x</d>");
}

} // namespace
