// The HTML document and its frame: what the document takes at its top level and how it
// writes itself, the HTML element built with a title, the finding of its HEAD and BODY,
// TITLE's one text, and the page that the web server writes for a status.

#include <gtest/gtest.h>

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
using qor_html_test::childrenOf;
using qor_test::bytes;

struct TopLevelCase {
    const char* name;
    std::function<Element*()> make;
    bool taken;
};

const TopLevelCase topLevelCases[] = {
    {"the root", [] { return new HTML(); }, true},
    {"html in small letters", [] { return new qor::xml::Any("html"); }, true},
    {"Html", [] { return new qor::xml::Any("Html"); }, true},
    {"a comment", [] { return new qor::xml::Comment("c"); }, true},
    {"a DOCTYPE", [] { return new qor::xml::DocType("HTML"); }, true},
    {"text", [] { return new qor::xml::PCData("t"); }, false},
    {"CDATA", [] { return new qor::xml::CData("t"); }, false},
    {"the declaration", [] { return new qor::xml::Declaration(); }, false},
    {"an instruction", [] { return new qor::xml::ProcInstruction("php", "x"); }, false},
    {"a prefixed root", [] { return new qor::xml::Any("x:html"); }, false},
    {"a BODY", [] { return new BODY(); }, false},
};

TEST(HtmlDocument, TakesRootsCommentsAndDoctypesAnywhereAndNothingElse)
{
    Document document("page.html");
    // Behind a first root, so that a second root and nodes after it are asked too.
    ASSERT_NE(dynamic_cast<HTML*>(document.addObject(new HTML(), false)), nullptr);
    for (const TopLevelCase& c : topLevelCases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<Element> child(c.make());
        const std::string tag = bytes(child->getTag());
        Element* added = document.addObject(child.get(), false);
        if (c.taken) {
            EXPECT_EQ(added, child.get());
            child.release();
        } else {
            ASSERT_NE(added, child.get());
            EXPECT_EQ(added, document.getElement(document.getNumObjects() - 1));
            EXPECT_EQ(bytes(added->getValue(qor::xml::plainOutput)), "Invalid object found: " + tag + " within \n");
        }
    }
}

TEST(HtmlDocument, WritesItsNodesAsHtml)
{
    Document empty("empty.html");
    EXPECT_EQ(bytes(empty.generateDoc()), "");

    Document document("page.html");
    document.addObject(new qor::xml::DocType("HTML PUBLIC \"-//W3C//DTD HTML 4.01//EN\""), false);
    auto* html = new HTML("a & b");
    document.addObject(html, false);
    auto* paragraph = new PARAGRAPH();
    html->getBody()->addObject(paragraph, false);
    paragraph->setStringAttribute("title", "x<y");
    paragraph->addText("t", false);
    document.addObject(new qor::xml::Comment("c"), false);
    const std::string written = "<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.01//EN\">\n"
                                "<HTML><HEAD><TITLE>a &amp; b</TITLE></HEAD>\n"
                                "<BODY><P title=\"x<y\">t</P></BODY></HTML>\n"
                                "<!-- c -->";
    EXPECT_EQ(bytes(document.generateDoc()), written);

    std::unique_ptr<Element> fresh(document.createNew());
    ASSERT_NE(dynamic_cast<Document*>(fresh.get()), nullptr);
    EXPECT_EQ(bytes(dynamic_cast<Document&>(*fresh).fileName), "page.html");
    EXPECT_EQ(fresh->getNumObjects(), 0u);

    std::unique_ptr<Element> copy(document.clone());
    ASSERT_NE(dynamic_cast<Document*>(copy.get()), nullptr);
    EXPECT_EQ(bytes(dynamic_cast<Document&>(*copy).generateDoc()), written);
}

struct TitleCase {
    const char* title;
    const char* children; // of the HTML element
    const char* titleText; // the TITLE's children (null: no TITLE)
};

const TitleCase titleCases[] = {
    {nullptr, "", nullptr},
    {"", "", nullptr},
    {"a\nb", "HEAD", "\"a\nb\""},
    {"t", "HEAD", "\"t\""},
};

TEST(HtmlSkeleton, ATitleMakesTheHeadWithItsTitle)
{
    for (const TitleCase& c : titleCases) {
        SCOPED_TRACE(c.title ? c.title : "(none)");
        HTML html(c.title);
        EXPECT_EQ(childrenOf(html), c.children);
        if (!c.titleText)
            continue;
        const Element* head = html.getElement(0);
        ASSERT_EQ(childrenOf(*head), "TITLE");
        EXPECT_EQ(childrenOf(*head->getElement(0)), c.titleText);
    }
}

TEST(HtmlSkeleton, HeadAndBodyAreFoundOrMade)
{
    HTML html;
    BODY* body = html.getBody();
    EXPECT_EQ(html.getBody(), body);
    EXPECT_EQ(childrenOf(html), "BODY");
    HEAD* head = html.getHead();
    EXPECT_EQ(childrenOf(html), "BODY,HEAD");
    EXPECT_EQ(html.getHead(), head);

    HTML titled("t");
    const Element* madeHead = titled.getElement(0);
    EXPECT_EQ(titled.getHead(), madeHead);
    titled.getBody();
    EXPECT_EQ(childrenOf(titled), "HEAD,BODY");
}

TEST(HtmlSkeleton, HeadAndBodyThatCameOtherwiseAreFound)
{
    HTML html;
    auto* head = new HEAD();
    auto* body = new BODY();
    ASSERT_EQ(html.addObject(head, false), head);
    ASSERT_EQ(html.addObject(body, false), body);
    EXPECT_EQ(html.getHead(), head);
    EXPECT_EQ(html.getBody(), body);
    body->addText("content", false);

    // A copy hands out its own.
    std::unique_ptr<Element> copy(html.clone());
    auto& copied = dynamic_cast<HTML&>(*copy);
    EXPECT_EQ(copied.getBody(), copied.getElement(1));
    EXPECT_EQ(childrenOf(*copied.getBody()), "\"content\"");
    EXPECT_EQ(childrenOf(copied), "HEAD,BODY");

    // One taken out and destroyed is never handed out again: a new one is made.
    delete html.removeObject(body);
    BODY* fresh = html.getBody();
    EXPECT_EQ(childrenOf(html), "HEAD,BODY");
    EXPECT_EQ(html.getElement(1), fresh);
    EXPECT_EQ(fresh->getNumObjects(), 0u);

    // A new element made from one holds nothing and makes its own.
    std::unique_ptr<Element> made(html.createNew());
    EXPECT_EQ(made->getNumObjects(), 0u);
    dynamic_cast<HTML&>(*made).getBody();
    EXPECT_EQ(childrenOf(*made), "BODY");
}

TEST(HtmlSkeleton, ATitleHoldsOneTextAndNoElement)
{
    EXPECT_EQ(childrenOf(TITLE()), "");
    EXPECT_EQ(childrenOf(TITLE("")), "\"\"");
    TITLE title;
    title.addText("a\nb", true);
    EXPECT_EQ(childrenOf(title), "\"a\",\"Invalid object found: BR within TITLE\n\",\"b\"");
}

// The page the web server answers with when a response has no body of its own: the
// message as title and as a run of size 7, coded as text in both places.
TEST(HtmlSkeleton, TheStatusPage)
{
    struct Case {
        const char* message;
        const char* coded;
    } cases[] = {{"msg", "msg"}, {"<script>", "&lt;script&gt;"}, {"Not Found & gone", "Not Found &amp; gone"}};
    for (const Case& c : cases) {
        HTML page(c.message);
        auto* run = new HTML_TEXT(c.message);
        run->size = 7;
        ASSERT_EQ(page.getBody()->addObject(run, false), run);
        EXPECT_EQ(bytes(page.generate(htmlOutput)), std::string("<HTML><HEAD><TITLE>") + c.coded +
                                                        "</TITLE></HEAD>\n<BODY><SPAN  style=\"font-size:300%;\">" +
                                                        c.coded + "</SPAN></BODY></HTML>");
    }
}

} // namespace
