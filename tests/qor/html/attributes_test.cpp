// The attribute text of HTML elements: the stored attributes, the "style" built from the
// presentational ones, the coding of values in the HTML and the XML mode, and the piece
// a typed field adds.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "qor/html/html.h"
#include "tests/qor/support.h"

namespace {

using namespace qor::html;
using qor::STRING;
using qor::xml::Element;
using qor::xml::htmlOutput;
using qor::xml::xmlOutput;
using qor_test::bytes;

using Attributes = std::vector<std::pair<const char*, const char*>>;

// The driver takes over the raw pointer that make returns, so a row must hand out a newly made
// element and not a shared one. The expected texts are whole, blanks included, because they are
// compared character by character.
struct TextCase {
    const char* name;
    std::function<Element*()> make;
    // The attributes are written in the order in which they were stored, so a change here must be
    // followed in html and xml. Only the built style keeps an order of its own.
    Attributes attributes; // set in this order
    const char* html;      // the attribute text in the HTML mode
    const char* xml;       // and in the XML mode (null: the same)
};

// Most rows need nothing but an element that accepts any stored attribute, and a named function
// keeps them shorter than a lambda would.
Element* div() { return new DIV_BLOCK(); }

// The built style runs background-color, vertical-align, text-align, width, height, whatever the
// storing order, with no blank before the first, one before the second and two before each of the
// others. So align center with width 50% gives two blanks, text-align:center; then two blanks and
// width:50%; in one text. Both modes code the ampersand and the double quote; the less-than sign
// is coded in the XML mode alone, which is why just the rows holding one have a text for xml.
const TextCase textCases[] = {
    {"no attributes", div, {}, "", nullptr},
    {"bgcolor alone", div, {{"bgcolor", "#ff0000"}}, "bgcolor=\"#ff0000\" style=\"background-color:#ff0000;\"", nullptr},
    {"align with width", div, {{"align", "center"}, {"width", "50%"}},
     "align=\"center\" width=\"50%\" style=\"  text-align:center;  width:50%;\"", nullptr},
    {"valign", div, {{"valign", "top"}}, "valign=\"top\" style=\" vertical-align:top;\"", nullptr},
    {"all five in lookup order", div,
     {{"height", "9"}, {"width", "8"}, {"align", "left"}, {"valign", "top"}, {"bgcolor", "red"}},
     "height=\"9\" width=\"8\" align=\"left\" valign=\"top\" bgcolor=\"red\" "
     "style=\"background-color:red; vertical-align:top;  text-align:left;  width:8;  height:9;\"",
     nullptr},
    {"empty presentational values build nothing", div, {{"align", ""}, {"width", ""}}, "align=\"\" width=\"\"", nullptr},
    {"a stored style suppresses the built one", div, {{"style", "color:red"}, {"align", "center"}},
     "style=\"color:red\" align=\"center\"", nullptr},
    {"an empty stored style takes the built one in its place", div,
     {{"id", "a"}, {"Style", ""}, {"align", "center"}},
     "id=\"a\" Style=\"  text-align:center;\" align=\"center\"", nullptr},
    {"an empty stored style with nothing to build stays", div, {{"style", ""}, {"id", "a"}}, "style=\"\" id=\"a\"",
     nullptr},
    {"names in capitals", div, {{"ALIGN", "right"}, {"BGCOLOR", "blue"}},
     "ALIGN=\"right\" BGCOLOR=\"blue\" style=\"background-color:blue;  text-align:right;\"", nullptr},
    {"markup characters", div, {{"title", "a<b&c"}}, "title=\"a<b&amp;c\"", "title=\"a&lt;b&amp;c\""},
    {"a reference as text", div, {{"title", "&amp;&copy;"}}, "title=\"&amp;amp;&amp;copy;\"",
     "title=\"&amp;amp;&amp;copy;\""},
    {"markup characters in the built style", div, {{"width", "1<2&"}},
     "width=\"1<2&amp;\" style=\"  width:1<2&amp;;\"", "width=\"1&lt;2&amp;\" style=\"  width:1&lt;2&amp;;\""},
    {"double quotes", div, {{"title", "say \"hi\""}, {"width", "\"5\""}},
     "title=\"say &quot;hi&quot;\" width=\"&quot;5&quot;\" style=\"  width:&quot;5&quot;;\"", nullptr},
    {"an IFRAME's width", [] { return new IFRAME(); }, {{"width", "100"}, {"src", "x.html"}},
     "width=\"100\" src=\"x.html\" style=\"  width:100;\"", nullptr},
    {"a heading", [] { return new HEADER(2); }, {{"align", "center"}}, "align=\"center\" style=\"  text-align:center;\"",
     nullptr},
    {"a line break", [] { return new LINE_BREAK(); }, {{"clear", "all"}}, "clear=\"all\"", nullptr},
};

// Each row is checked twice: first the attribute text by itself in both modes, then the same text
// inside the written element, in the HTML mode.
TEST(HtmlAttributeText, StoredAttributesWithTheBuiltStyle)
{
    for (const TextCase& c : textCases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<Element> element(c.make());
        // Names are stored as spelled in the row, so the rows with ALIGN and Style also show that
        // the style is built from names in other cases.
        for (const auto& [name, value] : c.attributes)
            element->setStringAttribute(name, value);
        EXPECT_EQ(bytes(element->getAttributes(htmlOutput)), c.html);
        EXPECT_EQ(bytes(element->getAttributes(xmlOutput)), c.xml ? c.xml : c.html);
        // The element written puts the text behind its tag and a blank.
        const std::string tag = bytes(element->getTag());
        // The blank belongs to the attribute text: an element without attributes has its tag
        // closed directly, with no blank left behind the name.
        const std::string attributes = *c.html ? std::string(" ") + c.html : "";
        // A simple tag such as BR has no end tag, while an empty DIV is still written with one.
        const std::string end = element->isSimpleTag() ? "" : "</" + tag + ">";
        EXPECT_EQ(bytes(element->generate(htmlOutput)), "<" + tag + attributes + ">" + end);
    }
}

// The empty style is stored in capitals here, so the built style can take its place only if the
// search for it ignores case. A search by exact spelling would add a second attribute, which the
// comparison of the whole text would show.
TEST(HtmlAttributeText, TheStartTagNeverHoldsOneNameTwice)
{
    DIV_BLOCK div;
    div.setStringAttribute("STYLE", "");
    div.setStringAttribute("bgcolor", "red");
    const std::string text = bytes(div.getAttributes(htmlOutput));
    EXPECT_EQ(text, "STYLE=\"background-color:red;\" bgcolor=\"red\"");
    // What is stored does not change.
    EXPECT_EQ(bytes(div.getAttribute("style")), "");
}

// A function does the appending, as the values differ in type between rows: some pass a number,
// others a text. Both before and after are the complete text, so a row also shows that what stood
// there is left alone.
struct FieldCase {
    const char* name;
    std::function<void(STRING&)> append;
    const char* before;
    const char* after;
};

// The blank comes first even when the text was empty, so border 2 behind nothing starts with a
// blank.
const FieldCase fieldCases[] = {
    {"a number behind nothing", [](STRING& t) { appendTypedField(t, "border", 2, htmlOutput); }, "", " border=\"2\""},
    {"a negative number", [](STRING& t) { appendTypedField(t, "border", -1, xmlOutput); }, "", " border=\"-1\""},
    {"a number behind attributes", [](STRING& t) { appendTypedField(t, "colspan", 3, htmlOutput); }, "id=\"a\"",
     "id=\"a\" colspan=\"3\""},
    {"a text in the HTML mode", [](STRING& t) { appendTypedField(t, "value", "a<b&c", htmlOutput); }, "",
     " value=\"a<b&amp;c\""},
    {"a text in the XML mode", [](STRING& t) { appendTypedField(t, "value", "a<b&c", xmlOutput); }, "",
     " value=\"a&lt;b&amp;c\""},
    {"an empty text", [](STRING& t) { appendTypedField(t, "value", STRING(), htmlOutput); }, "x=\"1\"",
     "x=\"1\" value=\"\""},
};

TEST(HtmlAttributeText, ATypedFieldIsABlankAndItsPair)
{
    for (const FieldCase& c : fieldCases) {
        // A new text for each row keeps one row's result out of the next.
        STRING text = c.before;
        c.append(text);
        EXPECT_EQ(bytes(text), c.after) << c.name;
    }
}

} // namespace
