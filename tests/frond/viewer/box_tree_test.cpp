// Building the markup viewer's box tree: which elements get boxes and where they are
// filed, anonymous table boxes, list numbers and columns, blank runs, the same tree
// from an HTML page and its XHTML form, odd CSS values, texts in other code pages and
// bytes that are no UTF-8, a document deeper than the nesting limit, and a document
// that building leaves as it was.

#include <gtest/gtest.h>

#include <string>

#include "frond/viewer/style_units.h"
#include "frond/viewer/viewer_box.h"
#include "qor/xml/parser.h"
#include "tests/frond/viewer/viewer_fixture.h"

namespace {

using frond::XML_VIEWER_BOX;
using frond::XML_VIEWER_BOX_PTR;
using frond_viewer_test::buildTree;
using frond_viewer_test::dump;
using frond_viewer_test::readDocument;
using frond_viewer_test::Reader;
using frond_viewer_test::TestDevice;
using qor::STRING;

// The short names t, r and c make table boxes without HTML's elements. Elements that no rule
// names, such as span, i and b, are inline and so are merged into the box around them.
const char* const sheet = "div, p, ul, body, html { display: block }\n"
                          "li { display: list-item }\n"
                          "t, table { display: table }\n"
                          "r, tr { display: table-row }\n"
                          "c, td { display: table-cell }\n";

TEST(ViewerBoxTree, Shapes)
{
    // In the expected trees d= is the display: 3 block, 4 list item, 6 table, 8 row group, 10 row,
    // 11 cell, 2 inline-block, 1 a span left inline. The number after # is the position that the
    // box was given among its siblings, and ^ marks a box filed apart, which is why the absolute
    // span is listed after the inline-block that follows it in the markup. cols= gives the sizes
    // of the table's two column arrays, 0/0 for a table without cells.
    struct Case {
        const char* what;
        const char* markup;
        const char* tree;
    } cases[] = {
        {"an inline span is merged with its children", "<div>a <span>b <i>c</i></span> d</div>",
         "box div d=3 #0\n"
         "  \"a \" w--\n"
         "  \"b \" w--\n"
         "  \"c\" w--\n"
         "  \" d\" w--\n"},
        {"floating, absolute and inline-block children are boxed",
         "<div>x<span style='float:left'>f</span><span style='position:absolute'>a</span>"
         "<span style='display:inline-block'>b</span></div>",
         "box div d=3 #0\n"
         "  \"x\" w--\n"
         "  box span d=1 #0\n"
         "    \"f\" w--\n"
         "  box span d=2 #0\n"
         "    \"b\" w--\n"
         "  ^box span d=1 #0\n"
         "    \"a\" w--\n"},
        {"an unknown display such as run-in merges like inline", "<div>x<b style='display:run-in'>y</b></div>",
         "box div d=3 #0\n"
         "  \"x\" w--\n"
         "  \"y\" w--\n"},
        {"nowrap runs do not wrap", "<div style='white-space:nowrap'>a  \t b</div>",
         "box div d=3 #0\n"
         "  \"a b\" ---\n"},
        {"pre keeps blanks and line feeds", "<div style='white-space:pre'>a\n\tb</div>",
         "box div d=3 #0\n"
         "  \"a\n        b\" -sn\n"},
        {"a text takes its white space from the box's element, not from a merged inline",
         "<div>a<span style='white-space:pre'>  b</span></div>",
         "box div d=3 #0\n"
         "  \"a\" w--\n"
         "  \" b\" w--\n"},
        {"a row in a block gets an anonymous table and group, filed apart", "<div><r><c>x</c></r></div>",
         "box div d=3 #0\n"
         "  ^table auto d=6 #0 cols=1/1\n"
         "    ^group auto d=8 #0\n"
         "      ^row r d=10 #0\n"
         "        ^cell c d=11 #0\n"
         "          \"x\" w--\n"},
        {"a cell without a row gets an anonymous group and row", "<div><t><c>x</c></t></div>",
         "box div d=3 #0\n"
         "  table t d=6 #0 cols=1/1\n"
         "    ^group auto d=8 #0\n"
         "      ^row auto d=10 #0\n"
         "        ^cell c d=11 #0\n"
         "          \"x\" w--\n"},
        {"a block in a row is shown by a cell", "<div><t><r><p>x</p></r></t></div>",
         "box div d=3 #0\n"
         "  table t d=6 #0 cols=1/1\n"
         "    ^group auto d=8 #0\n"
         "      ^row r d=10 #0\n"
         "        ^cell p d=11 #0\n"
         "          \"x\" w--\n"},
        {"list items are numbered from 0", "<ul><li>a</li><li>b</li></ul>",
         "box ul d=3 #0\n"
         "  box li d=4 #0\n"
         "    \"a\" w--\n"
         "  box li d=4 #1\n"
         "    \"b\" w--\n"},
        {"a table before the first list item counts", "<ul><t/><li>a</li></ul>",
         "box ul d=3 #0\n"
         "  table t d=6 #0 cols=0/0\n"
         "  box li d=4 #1\n"
         "    \"a\" w--\n"},
        {"blank runs at the start and after a block go, text stays", "<div> <p>x</p> <span>y</span></div>",
         "box div d=3 #0\n"
         "  box p d=3 #0\n"
         "    \"x\" w--\n"
         "  \"y\" w--\n"},
        {"a blank run between text and the end stays", "<div>a<span> </span></div>",
         "box div d=3 #0\n"
         "  \"a\" w--\n"
         "  \" \" w--\n"},
        {"a blank run just before a box goes", "<div>a <span> </span><p>x</p></div>",
         "box div d=3 #0\n"
         "  \"a \" w--\n"
         "  box p d=3 #0\n"
         "    \"x\" w--\n"},
        {"the column arrays have an entry for each cell's column",
         "<div><t><r><c>1</c><c>2</c><c>3</c></r><r><c>4</c></r></t></div>",
         "box div d=3 #0\n"
         "  table t d=6 #0 cols=3/3\n"
         "    ^group auto d=8 #0\n"
         "      ^row r d=10 #0\n"
         "        ^cell c d=11 #0\n"
         "          \"1\" w--\n"
         "        ^cell c d=11 #1\n"
         "          \"2\" w--\n"
         "        ^cell c d=11 #2\n"
         "          \"3\" w--\n"
         "    ^group auto d=8 #1\n"
         "      ^row r d=10 #1\n"
         "        ^cell c d=11 #0\n"
         "          \"4\" w--\n"},
        {"hidden elements and comments add nothing", "<div>a<!-- c --><p style='display:none'>b</p></div>",
         "box div d=3 #0\n"
         "  \"a\" w--\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TestDevice test;
        auto document = readDocument(c.markup, sheet);
        // The markup is generated before and after building, so any attribute, text or element
        // that building adds or removes shows up as a difference.
        const STRING before = document->generateDoc();
        // Declared after the document, so it is destroyed first; the boxes point to the document's
        // elements.
        XML_VIEWER_BOX_PTR root = buildTree(test.device, *document);
        EXPECT_EQ(dump(*root), c.tree);
        EXPECT_EQ(std::string(document->generateDoc().getText()), before.getText()) << "building changed the document";
    }
}

TEST(ViewerBoxTree, WhiteSpaceGivesTheRunsFlags)
{
    // The three flags are w for a run that may wrap, s for blanks kept as they are and n for line
    // feeds kept. So pre-wrap has all three, while pre-line wraps and keeps line feeds but not
    // blanks. The keyword is matched by case: PRE and an empty value both give the flags of
    // normal.
    struct Case {
        const char* whiteSpace;
        const char* flags;
    } cases[] = {{"normal", "w--"}, {"nowrap", "---"},   {"pre", "-sn"}, {"pre-wrap", "wsn"},
                 {"pre-line", "w-n"}, {"PRE", "w--"}, {"", "w--"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.whiteSpace);
        TestDevice test;
        auto document = readDocument(std::string("<div style='white-space:") + c.whiteSpace + "'>x</div>", sheet);
        EXPECT_EQ(dump(*buildTree(test.device, *document)), std::string("box div d=3 #0\n  \"x\" ") + c.flags + "\n");
    }
}

TEST(ViewerBoxTree, AnElementWithoutTagAndWithABlankValueGetsNoBox)
{
    for (const char* value : {"  \t", "x"}) {
        SCOPED_TRACE(value);
        // Built by hand, because markup has no way to write an element without a name.
        qor::xml::Document document("memory.xml");
        auto* div = static_cast<qor::xml::Any*>(document.addObject(new qor::xml::Any("div"), true));
        // No style sheet is read for this document, so each element that should be a block says so
        // itself.
        div->setStringAttribute("style", "display:block");
        auto* nameless = static_cast<qor::xml::Any*>(div->addObject(new qor::xml::Any(""), true));
        nameless->setStringAttribute("style", "display:block");
        nameless->addObject(new qor::xml::PCData(value), true);
        TestDevice test;
        XML_VIEWER_BOX_PTR root = buildTree(test.device, document);
        const std::string boxed = std::string("box div d=3 #0\n  box  d=3 #0\n    \"") + value + "\" w--\n";
        // The same element is boxed when its text is "x", which shows that the blank text, and not
        // the missing name alone, keeps the box away. The empty name leaves two blanks in the
        // expected line before d=3.
        EXPECT_EQ(dump(*root), std::string(value) == "x" ? boxed : "box div d=3 #0\n");
    }
}

// The HTML parser names its elements in capitals; its XHTML form keeps them.
TEST(ViewerBoxTree, AnHtmlPageGivesTheTreeOfItsXhtmlForm)
{
    // The selectors are in capitals to match the element names that the HTML parser gives, which
    // the XHTML form then carries too.
    const char* htmlSheet = "HTML, BODY, DIV, UL, P { display: block }\n"
                            "LI { display: list-item }\n"
                            "TABLE { display: table }\n"
                            "TR { display: table-row }\n"
                            "TD { display: table-cell }\n";
    const char* page = "<html><body><div>a <span>b</span> <i>c</i></div><ul><li>x</li><li>y</li></ul>"
                       "<table><tr><td>1</td><td>2</td></tr></table><p>d</p></body></html>";
    TestDevice test;
    auto html = readDocument(page, htmlSheet, Reader::html);
    // The second document is made from the first one's output, so a difference between the trees
    // comes from writing the page out and reading it again, not from two pages written by hand.
    const std::string xhtmlForm = html->getRoot()->generate(qor::xml::xhtmlOutput).getText();
    auto xhtml = readDocument(xhtmlForm, htmlSheet, Reader::xml);
    const std::string tree = dump(*buildTree(test.device, *html));
    EXPECT_EQ(dump(*buildTree(test.device, *xhtml)), tree) << xhtmlForm;
    // Two trees that both lacked their boxes would be equal as well. Finding the second cell and
    // the second list item, each with number 1, shows that the table and list rules took effect.
    EXPECT_NE(tree.find("cell TD d=11 #1"), std::string::npos) << tree;
    EXPECT_NE(tree.find("box LI d=4 #1"), std::string::npos) << tree;
}

TEST(ViewerBoxTree, UnknownKeywordsCountAsUnset)
{
    // A value far longer than any keyword must be ignored like a short unknown one.
    const std::string longList(300, 'x');
    struct Case {
        std::string declaration;
        const char* on; // the element that declares it
    } cases[] = {{"display:tablex", "span"}, {"white-space:PRE", "li"}, {"list-style-type:" + longList, "li"}};
    // The two blanks between a and b are there for the white-space case: they become one in the
    // plain tree, and would both stay if PRE were taken for pre.
    const std::string plainMarkup = "<div><ul><li>a  b<span>c</span></li></ul></div>";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.declaration);
        std::string oddMarkup = plainMarkup;
        const std::string tag = std::string("<") + c.on + ">";
        // Puts the declaration into the first start tag of the named element: for li and
        // white-space:PRE, the li tag gets a style attribute with that text and the rest of the
        // markup stays the same. The tag has to occur in the markup, or replace throws.
        oddMarkup.replace(oddMarkup.find(tag), tag.size(), std::string("<") + c.on + " style='" + c.declaration + "'>");
        TestDevice test;
        auto plain = readDocument(plainMarkup, sheet);
        auto odd = readDocument(oddMarkup, sheet);
        EXPECT_EQ(dump(*buildTree(test.device, *odd)), dump(*buildTree(test.device, *plain))) << oddMarkup;
    }
}

// The runs' texts are UTF-8 whatever the node's code page; each character is measured
// once.
TEST(ViewerBoxTree, RunsHoldWholeCharacters)
{
    // Bytes and characters are counted apart because they differ: the first text is five bytes of
    // UTF-8 but three characters, as each accented letter takes two bytes. The second document
    // declares UTF-8 yet holds a lone E9 byte, which is read as Windows-1252.
    struct Case {
        const char* what;
        std::string markup;
        std::string text; // the run's bytes
        int characters;
    } cases[] = {
        {"a Windows-1252 document", "<?xml version='1.0' encoding='windows-1252'?><div>\xE9t\xE9</div>",
         "\xC3\xA9t\xC3\xA9", 3},
        {"Windows-1252 bytes under a UTF-8 declaration", "<?xml version='1.0' encoding='UTF-8'?><div>caf\xE9</div>",
         "caf\xC3\xA9", 4},
        {"a UTF-8 document", "<?xml version='1.0' encoding='UTF-8'?><div>\xE2\x82\xAC 1</div>", "\xE2\x82\xAC 1", 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TestDevice test;
        auto document = readDocument(c.markup, sheet);
        XML_VIEWER_BOX_PTR root = buildTree(test.device, *document);
        ASSERT_EQ(root->items.size(), 1u);
        const STRING& text = root->items[0].text;
        EXPECT_EQ(std::string(text.getText()), c.text);
        // The font has to be selected before measuring, since the expected widths follow from it.
        frond::selectFont(test.device, root->items[0].textNode, false); // 14 px: 7 px a character
        // For the first text this is 7 * 3 = 21 pixels; measuring each byte would give 35.
        EXPECT_EQ(test.device.getTextExtent(text, text.getLength()).width(), 7 * c.characters);
    }
}

TEST(ViewerBoxTree, BytesThatAreNoUtf8StayAsCharactersOfTheirOwn)
{
    // Built in memory so that the stray byte reaches the box tree unchanged; the test above shows
    // that reading a document converts such a byte.
    qor::xml::Document document("memory.xml");
    auto* div = static_cast<qor::xml::Any*>(document.addObject(new qor::xml::Any("div"), true));
    div->setStringAttribute("style", "display:block; white-space:pre");
    // The literal is split because a hexadecimal escape takes every hex digit that follows, and b
    // is one.
    STRING bytes("a\xFF" "b\tx");
    // Marks the text as UTF-8 although FF can never occur in UTF-8, which is the case being
    // tested.
    bytes.setCharSet(STRING::utf8CharSet);
    div->addObject(new qor::xml::PCData(bytes), true);
    TestDevice test;
    XML_VIEWER_BOX_PTR root = buildTree(test.device, document);
    ASSERT_EQ(root->items.size(), 1u);
    const STRING& text = root->items[0].text;
    // a, the stray byte and b take three columns: the tab fills five.
    EXPECT_EQ(std::string(text.getText()), "a\xFF" "b     x");
    frond::selectFont(test.device, root->items[0].textNode, false);
    // The first three bytes, a, FF and b, measure 21 pixels, so the stray byte is as wide as any
    // other character.
    EXPECT_EQ(test.device.getTextExtent(text, 3).width(), 3 * 7);
}

// Building stops at the parser's nesting limit; deeper elements get no box and add no
// text, whether they are boxed or merged.
TEST(ViewerBoxTree, DocumentsDeeperThanTheNestingLimit)
{
    // Has to be larger than the parser's limit, or building would reach the end of the document
    // before it had to stop.
    constexpr int levels = 3000;
    for (const char* style : {"display:block", "display:inline"}) {
        SCOPED_TRACE(style);
        // Built by hand, because the parser has this same nesting limit.
        auto document = std::make_unique<qor::xml::Document>("deep.xml");
        qor::xml::Element* open = document->addObject(new qor::xml::Any("div"), true);
        open->setStringAttribute("style", "display:block");
        // Each step adds a text and then a span to the open element and goes on inside that span,
        // so every element has at most one child element, and its text comes before it.
        for (int level = 1; level <= levels; ++level) {
            open->addObject(new qor::xml::PCData(std::to_string(level).c_str()), true);
            open = open->addObject(new qor::xml::Any("span"), true);
            open->setStringAttribute("style", style);
        }
        TestDevice test;
        XML_VIEWER_BOX_PTR root = buildTree(test.device, *document);
        int depth = 0;
        const XML_VIEWER_BOX* box = root.get();
        std::string lastText;
        // Walks down in a loop instead of recursing. At each box the last text is noted first and
        // then the boxed child, if there is one, is entered, so lastText ends as the last text of
        // the deepest box. With inline spans there is no boxed child: the walk stays at the root,
        // whose items hold all the merged texts in order.
        while (true) {
            for (uint32_t i = 0; i < box->items.size(); ++i)
                if (!box->items[i].box)
                    lastText = box->items[i].text.getText();
            const XML_VIEWER_BOX* next = nullptr;
            for (uint32_t i = 0; i < box->items.size(); ++i)
                if (box->items[i].box)
                    next = box->items[i].box.get();
            if (!next)
                break;
            box = next;
            ++depth;
        }
        const int limit = qor::xml::Parser::maxDepth;
        // Block spans give one box for each level down to the limit. Inline spans are merged into
        // the root, so the depth is 0, yet the last text must be the same in both cases.
        EXPECT_EQ(depth, std::string(style) == "display:block" ? limit : 0);
        // The element at depth n holds the text n + 1: the last one shown is that of
        // the element at the limit.
        EXPECT_EQ(lastText, std::to_string(limit + 1));
        // The box's own depth agrees with the number of steps taken: the limit for blocks, 0 for
        // the root that holds the merged spans.
        EXPECT_EQ(box->elementDepth, depth);
        // The tree goes before the document, as its boxes point to the document's elements.
        // Releasing both here also runs the destruction of the deeply nested structures within the
        // traced case.
        root.reset();
        document.reset();
    }
}

} // namespace
