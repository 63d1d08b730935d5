// What the base classes do for every element: text added with and without line
// splitting, text given to a mixin's constructor, exact clones, and elements written
// by the XML writer.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "qor/html/html.h"
#include "tests/qor/html/html_test_support.h"
#include "tests/qor/support.h"

namespace {

using namespace qor::html;
using qor::xml::Element;
using qor::xml::htmlOutput;
using qor::xml::plainOutput;
using qor::xml::xmlOutput;
using qor_html_test::childrenOf;
using qor_test::bytes;

// Elements of the kinds whose constructors add text and attributes, as the families that
// need them do: a run of text split into lines, and a text that is not.
class Lines : public ElementClass<Lines, "LINES", WithInline, InlineElements> {
public:
    // Leaves three children and one attribute behind, so the clone tests can tell whether a copy
    // kept anything that its constructor put there.
    Lines() : ElementClass("one\ntwo") { setStringAttribute("type", "x"); }
};

class Plain : public ElementClass<Plain, "PLAIN", WithPCData, NonVisual> {
public:
    // The line feed stays inside the one text, unlike in Lines, whose mixin splits.
    Plain() : ElementClass("a\nb") {}
};

struct AddTextCase {
    const char* text;
    bool split;
    // In childrenOf's notation: texts in quotes, elements by their tag, joined by commas.
    const char* children;
};

// When splitting, each line feed ends a line and gives a text and a BR; a last text follows only
// if something is left. So "a\n" has no text after its BR, "\n\n" gives two empty texts with a BR
// each, and "" gives nothing. Carriage returns are dropped, even alone. Without splitting
// everything is kept, and even "" becomes one empty text.
const AddTextCase addTextCases[] = {
    {"", false, "\"\""},
    {"", true, ""},
    {"a\r\nb", true, "\"a\",BR,\"b\""},
    {"a\n", true, "\"a\",BR"},
    {"\n\n", true, "\"\",BR,\"\",BR"},
    {"a\rb", true, "\"ab\""},
    {"a\r\nb\n", false, "\"a\r\nb\n\""},
    {"one line", true, "\"one line\""},
};

TEST(HtmlAddText, LinesBecomeTextsAndLineBreaks)
{
    for (const AddTextCase& c : addTextCases) {
        PARAGRAPH p;
        p.addText(c.text, c.split);
        EXPECT_EQ(childrenOf(p), c.children) << "\"" << c.text << "\" split " << c.split;
        // The flag follows what was really added: it stays false for the split "", which adds
        // nothing, and is true for the unsplit "", which adds an empty text.
        EXPECT_EQ(p.hasPCData, p.getNumObjects() > 0);
    }
}

TEST(HtmlAddText, WithoutBrInTheListTheBreakIsRefused)
{
    Plain plain; // its own constructor's text stays one child
    EXPECT_EQ(childrenOf(plain), "\"a\nb\"");
    // The refused BR does not end the split: an error text takes its place and "d" still follows.
    plain.addText("c\nd", true);
    EXPECT_EQ(childrenOf(plain), "\"a\nb\",\"c\",\"Invalid object found: BR within PLAIN\n\",\"d\"");
}

TEST(HtmlAddText, ConstructorTextIsJudgedByItsMixin)
{
    Lines lines;
    EXPECT_EQ(childrenOf(lines), "\"one\",BR,\"two\"");
    EXPECT_EQ(bytes(lines.getAttributes(htmlOutput)), "type=\"x\"");
}

TEST(HtmlClone, HoldsTheSourceExactlyAndNothingItsConstructorAdds)
{
    Lines source;
    // Strips what the constructor set up. A clone that ran the constructor and kept its results
    // would show the type and the three children again.
    source.deleteAttribute("type");
    // removeObjectAt hands the child over to the caller, hence the delete. The rest move up, so
    // index 0 is right each time.
    while (source.getNumObjects() > 0)
        delete source.removeObjectAt(0);
    // addObject returns the BOLD it took, so the text goes into the BOLD and not into the source.
    source.addObject(new BOLD(), false)->addObject(new qor::xml::PCData("b"), false);
    source.setStringAttribute("ID", "i");

    std::unique_ptr<Element> copy(source.clone());
    EXPECT_EQ(typeid(*copy), typeid(Lines));
    EXPECT_EQ(childrenOf(*copy), "B");
    EXPECT_EQ(bytes(copy->getAttributes(htmlOutput)), "ID=\"i\"");
    // childrenOf shows one level only; the written text also proves that the BOLD's own text was
    // copied.
    EXPECT_EQ(bytes(copy->generate(htmlOutput)), bytes(source.generate(htmlOutput)));
    // createNew keeps what the constructor sets up.
    std::unique_ptr<Element> fresh(source.createNew());
    EXPECT_EQ(childrenOf(*fresh), "\"one\",BR,\"two\"");
}

// An embedded program as its families build one: the typed fields of EMBEDED.
class Program : public ElementClass<Program, "PROGRAM", EMBEDED> {};

TEST(HtmlClone, KeepsTheTypedFields)
{
    qor::STRING code = "A.class";
    Program source;
    source.code = code;
    source.codebase = "lib/";
    source.archive = "a.jar";
    source.width = 200;
    // A negative height has to survive the copy unchanged, as must the child added below.
    source.height = -1;
    source.addObject(new qor::xml::Any("param"), false);

    std::unique_ptr<Element> copy(source.clone());
    const auto& program = dynamic_cast<const Program&>(*copy);
    EXPECT_EQ(bytes(program.code), "A.class");
    EXPECT_EQ(bytes(program.codebase), "lib/");
    EXPECT_EQ(bytes(program.archive), "a.jar");
    EXPECT_EQ(program.width, 200);
    EXPECT_EQ(program.height, -1);
    EXPECT_EQ(childrenOf(program), "param");
    // createNew makes a new program with the constructor's fields.
    std::unique_ptr<Element> fresh(source.createNew());
    EXPECT_TRUE(dynamic_cast<const Program&>(*fresh).code.isEmpty());
    EXPECT_EQ(dynamic_cast<const Program&>(*fresh).width, 0);
}

TEST(HtmlClone, WritesItsSourcesText)
{
    DIV_BLOCK div;
    div.setStringAttribute("Align", "center");
    div.setStringAttribute("id", "d");
    // The empty style is filled on writing: the alignment goes into it, while Align itself is
    // written as it was set.
    div.setStringAttribute("style", "");
    auto* list = new BULLET_LIST();
    div.addObject(list, false);
    auto* item = new LIST_ENTRY();
    list->addObject(item, false);
    item->addText("first\nline & <more>", true);
    list->addObject(new qor::xml::Comment(" c "), false);
    // The class goes to the heading, as addObject returns the child and not the DIV.
    div.addObject(new HEADER(4), false)->setStringAttribute("class", "h");
    div.addObject(new HORIZONTAL_LINE(), false);

    std::unique_ptr<Element> copy(div.clone());
    for (int mode : {htmlOutput, xmlOutput})
        EXPECT_EQ(bytes(copy->generate(mode)), bytes(div.generate(mode))) << mode;
    // Comparing copy and source alone would miss a mistake they share, so the HTML is also spelled
    // out.
    EXPECT_EQ(bytes(copy->generate(htmlOutput)),
              "<DIV Align=\"center\" id=\"d\" style=\"  text-align:center;\">"
              "<UL><LI>first<BR>line &amp; &lt;more&gt;</LI>\n<!-- c --></UL>\n"
              "<H4 class=\"h\"></H4>\n<HR></DIV>");
}

struct WriterCase {
    const char* name;
    Element* (*make)();
    const char* html;
    const char* xml;
};

// Two kinds differ in HTML only: HR, FRAME and BR have no end tag, while the others keep theirs
// even when empty. In XML both kinds shrink to the short form.
const WriterCase writerCases[] = {
    {"an empty UL", qor_html_test::make<BULLET_LIST>, "<UL></UL>", "<UL />"},
    {"an HR", qor_html_test::make<HORIZONTAL_LINE>, "<HR>", "<HR />"},
    {"a FRAME", qor_html_test::make<FRAME>, "<FRAME>", "<FRAME />"},
    {"a BR", qor_html_test::make<LINE_BREAK>, "<BR>", "<BR />"},
    {"an empty FRAMESET", qor_html_test::make<FRAMESET>, "<FRAMESET></FRAMESET>", "<FRAMESET />"},
    {"an empty IFRAME", qor_html_test::make<IFRAME>, "<IFRAME></IFRAME>", "<IFRAME />"},
    {"an empty STRIKE", qor_html_test::make<STRIKE>, "<S></S>", "<S />"},
};

TEST(HtmlWriter, EmptyElementsAndSimpleTags)
{
    for (const WriterCase& c : writerCases) {
        const std::unique_ptr<Element> element(c.make());
        EXPECT_EQ(bytes(element->generate(htmlOutput)), c.html) << c.name;
        EXPECT_EQ(bytes(element->generate(xmlOutput)), c.xml) << c.name;
    }
}

TEST(HtmlBase, TheTagBelongsToTheClass)
{
    HEADER heading(2);
    // Both setters are without effect here: the tag stays "H2", matching the level, and no text
    // child appears.
    heading.setTag("H5");
    heading.setValue("text");
    EXPECT_EQ(bytes(heading.getTag()), "H2");
    EXPECT_EQ(heading.getNumObjects(), 0u);
    EXPECT_EQ(heading.level, 2);
}

} // namespace
