// The head elements, scripts and styles: the attributes a new LINK and SCRIPT carry, the
// vocabularies of SCRIPT and STYLE, the children they take, and their text, which goes
// out byte for byte but can never end its element or open markup of its own. Pages are
// read back by libxml2's xmllint (installed by tools/test.sh) as HTML and as XML.

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <string>

#include "qor/html/html.h"
#include "tests/qor/html/html_test_support.h"
#include "tests/qor/support.h"

namespace {

using namespace qor::html;
using qor::xml::Element;
using qor::xml::htmlOutput;
using qor::xml::xmlOutput;
using qor_html_test::childrenOf;
using qor_test::bytes;

std::string attributeText(const Element& element) { return bytes(element.getAttributes(htmlOutput)); }

TEST(HtmlHeadElements, ALinkStartsWithHrefRelAndType)
{
    const std::string defaults = "href=\"\" rel=\"stylesheet\" type=\"text/css\"";
    EXPECT_EQ(attributeText(EXTERNAL_CSS()), defaults);
    EXPECT_EQ(attributeText(EXTERNAL_CSS("a.css")), "href=\"a.css\" rel=\"stylesheet\" type=\"text/css\"");

    // Set as a reader sets them: the defaults keep their places and spellings.
    EXTERNAL_CSS link;
    link.setStringAttribute("REL", "alternate");
    link.setStringAttribute("HREF", "x.css");
    link.setStringAttribute("media", "print");
    EXPECT_EQ(attributeText(link), "href=\"x.css\" rel=\"alternate\" type=\"text/css\" media=\"print\"");
    std::unique_ptr<Element> fresh(link.createNew());
    EXPECT_EQ(attributeText(*fresh), defaults);

    // A copy is exact: a deleted type does not come back.
    link.deleteAttribute("type");
    std::unique_ptr<Element> copy(link.clone());
    EXPECT_EQ(attributeText(*copy), "href=\"x.css\" rel=\"alternate\" media=\"print\"");
}

TEST(HtmlHeadElements, AScriptStartsWithItsLanguage)
{
    EXPECT_EQ(attributeText(JAVA_SCRIPT()), "language=\"javascript\"");
    EXPECT_EQ(attributeText(JAVA_SCRIPT("")), "language=\"javascript\"");
    JAVA_SCRIPT script("x.js");
    EXPECT_EQ(attributeText(script), "language=\"javascript\" SRC=\"x.js\"");
    script.setStringAttribute("src", "y.js");
    EXPECT_EQ(attributeText(script), "language=\"javascript\" SRC=\"y.js\"");
    std::unique_ptr<Element> fresh(script.createNew());
    EXPECT_EQ(attributeText(*fresh), "language=\"javascript\"");
}

struct VocabularyCase {
    const char* name;
    std::function<HtmlBase*()> make;
    const char* available; // of "onclick id title href"
};

const VocabularyCase vocabularyCases[] = {
    {"SCRIPT", [] { return new JAVA_SCRIPT(); }, "0000"},
    {"STYLE", [] { return new CSS_STYLE(); }, "0010"},
    {"META", [] { return new META(); }, "1110"},
    {"LINK", [] { return new EXTERNAL_CSS(); }, "1111"},
    {"BASE", [] { return new BASE_TARGET(); }, "1110"},
    {"NOSCRIPT", [] { return new NOSCRIPT(); }, "1110"},
    {"ISINDEX", [] { return new INDEX(); }, "1110"},
};

TEST(HtmlHeadElements, Vocabularies)
{
    const char* names[] = {"onclick", "id", "title", "href"};
    for (const VocabularyCase& c : vocabularyCases) {
        std::unique_ptr<HtmlBase> element(c.make());
        std::string available;
        for (const char* name : names)
            available += element->isAvailableAttribute(name) ? '1' : '0';
        EXPECT_EQ(available, c.available) << c.name;
    }
}

struct ChildCase {
    const char* name;
    std::function<Element*()> parent;
    std::function<Element*()> child;
    bool taken;
};

Element* comment() { return new qor::xml::Comment("c"); }

const ChildCase childCases[] = {
    {"META and a comment", [] { return new META(); }, comment, false},
    {"BASE and a comment", [] { return new BASE_TARGET(); }, comment, false},
    {"LINK and a comment", [] { return new EXTERNAL_CSS(); }, comment, false},
    {"ISINDEX and a comment", [] { return new INDEX(); }, comment, false},
    {"SCRIPT and text", [] { return new JAVA_SCRIPT(); }, [] { return new qor::xml::PCData("t"); }, true},
    {"SCRIPT and CDATA", [] { return new JAVA_SCRIPT(); }, [] { return new qor::xml::CData("t"); }, true},
    {"SCRIPT and a DIV", [] { return new JAVA_SCRIPT(); }, [] { return new DIV_BLOCK(); }, false},
    {"STYLE and text", [] { return new CSS_STYLE(); }, [] { return new qor::xml::PCData("t"); }, true},
    {"STYLE and a DIV", [] { return new CSS_STYLE(); }, [] { return new DIV_BLOCK(); }, false},
    {"NOSCRIPT and a DIV", [] { return new NOSCRIPT(); }, [] { return new DIV_BLOCK(); }, true},
};

TEST(HtmlHeadElements, Children)
{
    for (const ChildCase& c : childCases) {
        std::unique_ptr<Element> parent(c.parent());
        std::unique_ptr<Element> child(c.child());
        const bool taken = parent->addObject(child.get(), false) == child.get();
        if (taken)
            child.release();
        EXPECT_EQ(taken, c.taken) << c.name;
        EXPECT_EQ(parent->getNumObjects(), 1u) << c.name;
    }
}

TEST(HtmlHeadElements, EmptyElementsAsHtml)
{
    struct Case {
        std::function<Element*()> make;
        const char* html;
    } cases[] = {
        {[] { return new JAVA_SCRIPT(); }, "<SCRIPT language=\"javascript\"></SCRIPT>"},
        {[] { return new CSS_STYLE(); }, "<STYLE></STYLE>"},
        {[] { return new NOSCRIPT(); }, "<NOSCRIPT></NOSCRIPT>"},
        {[] { return new META(); }, "<META>"},
        {[] { return new EXTERNAL_CSS(); }, "<LINK href=\"\" rel=\"stylesheet\" type=\"text/css\">"},
        {[] { return new BASE_TARGET(); }, "<BASE>"},
        {[] { return new INDEX(); }, "<ISINDEX>"},
    };
    for (const Case& c : cases) {
        std::unique_ptr<Element> element(c.make());
        EXPECT_EQ(bytes(element->generate(htmlOutput)), c.html);
    }
}

// ---- Script and style texts ---------------------------------------------------------------

struct RawCase {
    const char* name;
    bool script; // else a style sheet
    const char* text;
    const char* html; // between the line feeds after the start tag and before the end tag
};

const RawCase rawCases[] = {
    {"a script as it stands", true, "if (a < b && c) x = \"&amp;\"; // <!-- c -->\nf('<p>');",
     "if (a < b && c) x = \"&amp;\"; // <!-- c -->\nf('<p>');"},
    {"a style sheet as it stands", false, "p > q { content: \"&amp;\" } /* <!-- c --> */ a<b {}",
     "p > q { content: \"&amp;\" } /* <!-- c --> */ a<b {}"},
    {"an end tag in a script", true, "s = \"</script><b>x</b>\"", "s = \"<\\/script><b>x</b>\""},
    {"an end tag in capitals with a blank", true, "s = \"</SCRIPT ><b>x</b>\"", "s = \"<\\/SCRIPT ><b>x</b>\""},
    {"an end tag in mixed case", true, "s = '</Script><b>x</b>]]>'", "s = '<\\/Script><b>x</b>]]>'"},
    {"an end tag in a style sheet", false, "p {} </style><b>x</b>", "p {} <\\/style><b>x</b>"},
};

// What xmllint writes for a page given to it with the arguments (a line feed behind a
// result of --xpath), with its messages or without them (libxml2 reports an end tag it did not expect in a script's text, "</b>").
std::string xmllint(const std::string& arguments, const std::string& page, bool messages)
{
    qor_test::TempFolder folder;
    const std::string path = folder / "page";
    qor_test::writeBytes(path, page);
    return qor_test::commandOutput("xmllint " + arguments + " '" + path + (messages ? "' 2>&1" : "' 2>/dev/null"));
}

TEST(HtmlScriptsAndStyles, TextGoesOutAsItIsAndNeverAsMarkup)
{
    // tools/test.sh installs libxml2-utils: a missing xmllint is a failure, not a skip.
    ASSERT_EQ(std::system("xmllint --version >/dev/null 2>&1"), 0) << "xmllint not found";
    for (const RawCase& c : rawCases) {
        for (bool asCData : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (asCData ? ", CDATA" : ", text"));
            const char* tag = c.script ? "script" : "style";
            HTML* html = new HTML("t");
            Document page("page.html");
            page.addObject(html, false);
            Element* raw = c.script ? static_cast<Element*>(new JAVA_SCRIPT()) : new CSS_STYLE();
            (c.script ? static_cast<Element*>(html->getBody()) : html->getHead())->addObject(raw, false);
            if (asCData)
                raw->addObject(new qor::xml::CData(c.text), false);
            else
                raw->addObject(new qor::xml::PCData(c.text), false);
            ASSERT_EQ(raw->getNumObjects(), 1u);

            const std::string start = c.script ? "<SCRIPT language=\"javascript\">" : "<STYLE>";
            const std::string end = c.script ? "</SCRIPT>" : "</STYLE>";
            EXPECT_EQ(bytes(raw->generate(htmlOutput)), start + "\n" + c.html + "\n" + end);

            // Read as HTML, the page holds the one element and nothing from its text.
            const std::string written = bytes(page.generateDoc());
            EXPECT_EQ(xmllint("--html --xpath 'count(//" + std::string(tag) + ")'", written, false), "1\n");
            EXPECT_EQ(xmllint("--html --xpath 'count(//b)'", written, false), "0\n");

            // Written as XML, the element is well-formed and its text comes back, framed
            // by the writer's line feeds.
            const std::string xml = bytes(raw->generate(xmlOutput));
            EXPECT_EQ(xmllint("--nonet --noout", xml, true), "");
            EXPECT_EQ(xmllint("--nonet --xpath 'string(/*)'", xml, true), std::string("\n") + c.text + "\n\n");
        }
    }
}

} // namespace
