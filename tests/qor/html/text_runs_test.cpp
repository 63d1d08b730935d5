// Text runs, fonts and links: a run's declarations joined to its one "style", its tag
// that follows its attribute text, its own writing against the general writer's, and the
// link's construction and child rule.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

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

// One run and the attribute text it must write. The flags and size go straight into the run's
// fields, while the attributes are stored by name afterwards, so a case can show how both meet in
// one "style".
struct RunCase {
    const char* name;
    bool italic, underline, bold;
    int size;
    std::vector<std::pair<const char*, const char*>> attributes;
    // Empty means the run writes no tag at all. A text that begins with a blank has no stored
    // attribute before the built style.
    const char* html; // the attribute text in HTML output
};

// Size 0 adds no declaration, and a size outside the scale is clamped: 9 gives the 300% of 7, -2
// gives 0%. A stored style keeps its place and its spelling, and gets a ';' only if it lacks one,
// so "color:red" and "color:red;" both end as "color:red;font-weight:bold;".
const RunCase runCases[] = {
    {"nothing", false, false, false, 0, {}, ""},
    {"size 1", false, false, false, 1, {}, " style=\"font-size:66%;\""},
    {"size 3", false, false, false, 3, {}, " style=\"font-size:100%;\""},
    {"size 7", false, false, false, 7, {}, " style=\"font-size:300%;\""},
    {"size 9 counts as 7", false, false, false, 9, {}, " style=\"font-size:300%;\""},
    {"a size below 0 counts as 0", false, false, false, -2, {}, " style=\"font-size:0%;\""},
    {"bold alone", false, false, true, 0, {}, " style=\"font-weight:bold;\""},
    {"all in their order", true, true, true, 3, {},
     " style=\"font-style:italic;text-decoration:underline;font-weight:bold;font-size:100%;\""},
    {"an id alone", false, false, false, 0, {{"id", "r"}}, "id=\"r\""},
    {"bold behind a stored style", false, false, true, 0, {{"style", "color:red"}, {"id", "r"}},
     "style=\"color:red;font-weight:bold;\" id=\"r\""},
    {"a stored style that ends with ';'", false, false, true, 0, {{"style", "color:red;"}},
     "style=\"color:red;font-weight:bold;\""},
    {"an empty stored style takes the run's in its place", true, false, false, 0, {{"id", "r"}, {"STYLE", ""}},
     "id=\"r\" STYLE=\"font-style:italic;\""},
    {"bold behind a built style", false, false, true, 0, {{"bgcolor", "red"}},
     "bgcolor=\"red\" style=\"background-color:red;font-weight:bold;\""},
    {"a built style without declarations of the run", false, false, false, 0, {{"bgcolor", "red"}},
     "bgcolor=\"red\" style=\"background-color:red;\""},
};

TEST(HtmlTextRun, DeclarationsJoinTheOneStyle)
{
    for (const RunCase& c : runCases) {
        SCOPED_TRACE(c.name);
        auto owned = std::make_unique<HTML_TEXT>("a<b");
        HTML_TEXT* run = owned.get();
        run->italic = c.italic;
        run->underline = c.underline;
        run->bold = c.bold;
        run->size = c.size;
        for (const auto& [name, value] : c.attributes)
            run->setStringAttribute(name, value);
        EXPECT_EQ(bytes(run->getAttributes(htmlOutput)), c.html);

        const bool span = *c.html != 0;
        EXPECT_EQ(bytes(run->getTag()), span ? "SPAN" : "");
        // The tag's own blank comes before the attribute text, so bold alone gives "<SPAN  style="
        // with two blanks, while a stored id gives "<SPAN id=" with one.
        const std::string html = span ? std::string("<SPAN ") + c.html + ">a&lt;b</SPAN>" : "a&lt;b";
        EXPECT_EQ(bytes(run->generate(htmlOutput)), html);

        // Its own writing is the general writer's, in a container as alone.
        PARAGRAPH paragraph;
        // The paragraph owns the run from here on. The raw pointer stays usable because the
        // paragraph lives to the end of the loop body, and getting the same pointer back shows
        // that the run was accepted.
        ASSERT_EQ(paragraph.addObject(owned.release(), false), run);
        // getValue writes the paragraph's content without its P tags, so it can be compared
        // directly with the run written alone.
        for (int mode : {htmlOutput, xmlOutput})
            EXPECT_EQ(bytes(paragraph.getValue(mode)), bytes(run->generate(mode))) << mode;
        EXPECT_EQ(bytes(paragraph.getValue(htmlOutput)), html);
    }
}

TEST(HtmlTextRun, TheTagFollowsTheFieldsOnEveryCall)
{
    HTML_TEXT run("a\r\nb");
    // CR and LF together make one break, not two.
    EXPECT_EQ(childrenOf(run), "\"a\",BR,\"b\"");
    EXPECT_EQ(bytes(run.getTag()), "");
    run.underline = true;
    EXPECT_EQ(bytes(run.getTag()), "SPAN");
    // Clearing the field must take the tag away again, which a tag remembered from the earlier
    // call would fail.
    run.underline = false;
    EXPECT_EQ(bytes(run.getTag()), "");
    run.setStringAttribute("class", "c");
    EXPECT_EQ(bytes(run.generate(htmlOutput)), "<SPAN class=\"c\">a<BR>b</SPAN>");
}

TEST(HtmlAnchor, HrefTextAndTarget)
{
    ANCHOR link("h", "t", "_top");
    EXPECT_EQ(link.getNumAttributes(), 2u);
    EXPECT_EQ(bytes(link.getAttributeNameAt(0)), "HREF");
    EXPECT_EQ(bytes(link.getAttributeNameAt(1)), "TARGET");
    EXPECT_EQ(childrenOf(link), "\"t\"");
    EXPECT_EQ(bytes(link.generate(htmlOutput)), "<A HREF=\"h\" TARGET=\"_top\">t</A>");

    // An empty address stores no HREF, and without a target there is no TARGET either. The line
    // feed stays inside the one text child, where a text run would split it with a BR.
    ANCHOR empty("", "a\nb");
    EXPECT_EQ(empty.getNumAttributes(), 0u);
    EXPECT_EQ(childrenOf(empty), "\"a\nb\"");
    EXPECT_EQ(childrenOf(ANCHOR("h", "")), "");
}

TEST(HtmlAnchor, NoLinkInsideALink)
{
    ANCHOR link("h");
    // Any("a") shows that the rule goes by the tag without regard to case, not by the class. The
    // casts give both pointers the one type the list needs.
    for (Element* inner : {static_cast<Element*>(new ANCHOR("i")), static_cast<Element*>(new qor::xml::Any("a"))}) {
        std::unique_ptr<Element> owned(inner);
        const std::string tag = bytes(inner->getTag());
        // The refused child stays with its unique_ptr, and addObject returns another object whose
        // text is the message. The tag appears there as the child spells it: "A" for the first,
        // "a" for the second.
        EXPECT_EQ(bytes(link.addObject(inner, false)->getValue(qor::xml::plainOutput)),
                  "Invalid object found: " + tag + " within A\n");
    }
    // The rule looks at the child alone: a SPAN holding a link is taken.
    ANCHOR outer("h");
    auto* span = new HTML_TEXT();
    // Without a declaration or an attribute the run would have no tag, and no SPAN would stand
    // between the two links.
    span->bold = true;
    auto* inner = new ANCHOR("i", "x");
    ASSERT_EQ(span->addObject(inner, false), inner);
    EXPECT_EQ(outer.addObject(span, false), span);
    EXPECT_EQ(bytes(outer.generate(htmlOutput)),
              "<A HREF=\"h\"><SPAN  style=\"font-weight:bold;\"><A HREF=\"i\">x</A></SPAN></A>");
}

} // namespace
