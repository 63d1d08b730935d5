// The typed fields of tables, forms and embedded programs: what their attribute text
// writes, that a stored attribute of the same name stands instead of the field, and what
// their constructors, createNew and clone give.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <functional>
#include <limits>
#include <memory>
#include <utility>
#include <vector>

#include "qor/html/html.h"
#include "tests/qor/html/html_test_support.h"
#include "tests/qor/support.h"

namespace {

using namespace qor::html;
using qor::STRING;
using qor::xml::Element;
using qor::xml::htmlOutput;
using qor::xml::xmlOutput;
using qor_html_test::childrenOf;
using qor_test::bytes;

using Attributes = std::vector<std::pair<const char*, const char*>>;

// One element, the attributes stored on it after construction, and the texts it must write. The
// typed fields are filled inside make, so each case has both sources in place before anything is
// written.
struct GoldenCase {
    const char* name;
    // Gives a new element at each call, which the caller owns.
    std::function<Element*()> make;
    Attributes stored; // set in this order
    const char* html;  // the element written in the HTML mode
    const char* xml;   // its attribute text in the XML mode (null: the HTML mode's)
};

// The literal already holds UTF-8 bytes, so only the tag is set. The option case then expects the
// two bytes of the accented letter unchanged in both the value and the text.
STRING utf8(const char* bytes)
{
    STRING text = bytes;
    text.setCharSet(STRING::utf8CharSet);
    return text;
}

// Makes a factory for cases whose fields are set after default construction. T has to be named at
// the call, because it can't be deduced from a lambda passed as a std::function.
template <class T>
std::function<Element*()> with(std::function<void(T&)> fill)
{
    // fill is captured by copy, since the factory sits in the table and runs long after this call
    // has returned.
    return [fill] {
        auto* element = new T();
        fill(*element);
        return element;
    };
}

// Stored attributes come first, then a built style, then the typed fields in a fixed order. With
// nothing stored, the first typed field follows two blanks, as in "<TABLE  cellpadding". Names are
// matched without regard to case, so a stored BORDER of 1 suppresses a typed border of 2 while
// cellpadding 5 is still written. Numeric fields at their default are left out: 0 for border, 1
// for colspan. In values, HTML output codes '&' but leaves '<', so "1&2<3" becomes "1&amp;2<3",
// and XML output codes both.
const GoldenCase goldenCases[] = {
    // Tables.
    {"an empty table", [] { return new TABLE(); }, {}, "<TABLE></TABLE>", nullptr},
    {"cellpadding alone", [] { return new TABLE(0, 4); }, {}, "<TABLE  cellpadding=\"4\"></TABLE>", nullptr},
    {"a negative border", [] { return new TABLE(-1); }, {}, "<TABLE  border=\"-1\"></TABLE>", nullptr},
    {"border then cellpadding", [] { return new TABLE(2, 3); }, {{"id", "t"}},
     "<TABLE id=\"t\" border=\"2\" cellpadding=\"3\"></TABLE>", nullptr},
    {"a stored border stands", [] { return new TABLE(2); }, {{"border", "1"}}, "<TABLE border=\"1\"></TABLE>", nullptr},
    {"a stored border in capitals stands", [] { return new TABLE(2, 5); }, {{"BORDER", "1"}},
     "<TABLE BORDER=\"1\" cellpadding=\"5\"></TABLE>", nullptr},
    {"a table's align builds no text-align", [] { return new TABLE(); }, {{"align", "center"}, {"width", "80%"}},
     "<TABLE align=\"center\" width=\"80%\" style=\"  width:80%;\"></TABLE>", nullptr},
    {"a table's bgcolor is styled", [] { return new TABLE(); }, {{"bgcolor", "red"}, {"align", "left"}},
     "<TABLE bgcolor=\"red\" align=\"left\" style=\"background-color:red;\"></TABLE>", nullptr},
    {"a row's align still is", [] { return new TABLE_RECORD(); }, {{"align", "center"}},
     "<TR align=\"center\" style=\"  text-align:center;\"></TR>", nullptr},
    {"colspan and nowrap", with<TABLE_FIELD>([](TABLE_FIELD& td) { td.colspan = 3; td.nowrap = true; }), {},
     "<TD  colspan=\"3\" nowrap=\"nowrap\"></TD>", nullptr},
    {"colspan 1, 0 and below add nothing", with<TABLE_FIELD>([](TABLE_FIELD& td) { td.colspan = -5; }), {},
     "<TD></TD>", nullptr},
    {"a stored colspan stands", with<TABLE_FIELD>([](TABLE_FIELD& td) { td.colspan = 4; td.nowrap = true; }),
     {{"colspan", "2"}}, "<TD colspan=\"2\" nowrap=\"nowrap\"></TD>", nullptr},
    {"a stored colspan with the default field", [] { return new TABLE_FIELD(); }, {{"Colspan", "2"}},
     "<TD Colspan=\"2\"></TD>", nullptr},
    {"a stored nowrap stands", with<TABLE_FIELD>([](TABLE_FIELD& td) { td.nowrap = true; }), {{"NOWRAP", ""}},
     "<TD NOWRAP=\"\"></TD>", nullptr},
    {"a column has no end tag", [] { return new TABLE_COL(); }, {{"span", "2"}}, "<COL span=\"2\">", nullptr},
    {"a header cell adds nothing", [] { return new TABLE_HEADER_FIELD(); }, {{"colspan", "2"}, {"nowrap", "nowrap"}},
     "<TH colspan=\"2\" nowrap=\"nowrap\"></TH>", nullptr},
    // Forms.
    {"an empty option", [] { return new SELECT_OPTION(); }, {}, "<OPTION></OPTION>", nullptr},
    {"an option of a value", [] { return new SELECT_OPTION("v"); }, {}, "<OPTION  value=\"v\">v</OPTION>", nullptr},
    {"a selected option with its text", [] { return new SELECT_OPTION("v", "Shown", true); }, {},
     "<OPTION  value=\"v\" selected=\"selected\">Shown</OPTION>", nullptr},
    {"an option's value coded for the mode", [] { return new SELECT_OPTION("a<b", "x"); }, {},
     "<OPTION  value=\"a<b\">x</OPTION>", " value=\"a&lt;b\""},
    {"an option's UTF-8 text stays UTF-8", [] { return new SELECT_OPTION(utf8("caf\xC3\xA9")); }, {},
     "<OPTION  value=\"caf\xC3\xA9\">caf\xC3\xA9</OPTION>", nullptr},
    {"a stored value and selected stand", [] { return new SELECT_OPTION("v", "x", true); },
     {{"VALUE", "w"}, {"selected", ""}}, "<OPTION VALUE=\"w\" selected=\"\">x</OPTION>", nullptr},
    {"rows alone", with<TEXTAREA>([](TEXTAREA& t) { t.rows = 5; }), {}, "<TEXTAREA  rows=\"5\"></TEXTAREA>", nullptr},
    {"negative cols, then rows", with<TEXTAREA>([](TEXTAREA& t) { t.cols = -3; t.rows = 2; }), {},
     "<TEXTAREA  cols=\"-3\" rows=\"2\"></TEXTAREA>", nullptr},
    {"stored cols stand", with<TEXTAREA>([](TEXTAREA& t) { t.cols = 40; t.rows = 2; }), {{"cols", "80"}},
     "<TEXTAREA cols=\"80\" rows=\"2\"></TEXTAREA>", nullptr},
    // Embedded programs.
    {"an empty applet", [] { return new APPLET(); }, {}, "<APPLET></APPLET>", nullptr},
    {"an applet's fields in order",
     [] {
         // The archive is set on the field and is written after the four constructor values.
         auto* applet = new APPLET("A.class", "lib/", 200, 100);
         applet->archive = "a.jar";
         return applet;
     },
     {{"name", "a"}},
     "<APPLET name=\"a\" code=\"A.class\" codebase=\"lib/\" width=\"200\" height=\"100\" archive=\"a.jar\"></APPLET>",
     nullptr},
    {"a negative height", [] { return new APPLET(nullptr, nullptr, 0, -1); }, {},
     "<APPLET  height=\"-1\"></APPLET>", nullptr},
    {"an object's stored size and codebase stand",
     [] {
         // The typed width 7 and codebase give way to the stored 300 and address. The style is
         // built from the stored sizes and stands before code, the one typed field left to write.
         auto* object = new EMBEDED_OBJECT();
         object->width = 7;
         object->codebase = "typed/";
         object->code = "c";
         return object;
     },
     {{"width", "300"}, {"HEIGHT", "20"}, {"codebase", "http://x/"}},
     "<OBJECT width=\"300\" HEIGHT=\"20\" codebase=\"http://x/\" style=\"  width:300;  height:20;\" code=\"c\">"
     "</OBJECT>",
     nullptr},
    {"an object read from a page", [] { return new EMBEDED_OBJECT(); }, {{"data", "m.swf"}},
     "<OBJECT data=\"m.swf\"></OBJECT>", nullptr},
    {"an empty parameter", [] { return new APPLET_PARAM(); }, {}, "<PARAM>", nullptr},
    {"a parameter", [] { return new APPLET_PARAM("n", "v"); }, {}, "<PARAM NAME=\"n\" value=\"v\">", nullptr},
    {"an empty name is set", [] { return new APPLET_PARAM("", ""); }, {}, "<PARAM NAME=\"\">", nullptr},
    {"a stored value stands", [] { return new APPLET_PARAM("n", "x"); }, {{"value", "y"}},
     "<PARAM NAME=\"n\" value=\"y\">", nullptr},
    {"a parameter's value coded for the mode", [] { return new APPLET_PARAM("n", "1&2<3"); }, {},
     "<PARAM NAME=\"n\" value=\"1&amp;2<3\">", "NAME=\"n\" value=\"1&amp;2&lt;3\""},
};

TEST(HtmlTypedFields, GoldenTexts)
{
    for (const GoldenCase& c : goldenCases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<Element> element(c.make());
        for (const auto& [name, value] : c.stored)
            element->setStringAttribute(name, value);
        EXPECT_EQ(bytes(element->generate(htmlOutput)), c.html);
        // Only the attribute text is compared in the XML mode. A case without its own XML text
        // must write the same in both modes.
        EXPECT_EQ(bytes(element->getAttributes(xmlOutput)), c.xml ? c.xml : bytes(element->getAttributes(htmlOutput)));
        // A clone writes the same.
        std::unique_ptr<Element> copy(element->clone());
        // A clone that copied the stored attributes but not the typed fields, or the other way
        // round, would differ here.
        EXPECT_EQ(bytes(copy->generate(htmlOutput)), c.html);
    }
}

TEST(HtmlTypedFields, AnOptionKeepsOneTextChild)
{
    SELECT_OPTION empty;
    // The text child exists even when there is nothing to show; it is empty and writes nothing
    // between the tags.
    EXPECT_EQ(childrenOf(empty), "\"\"");
    EXPECT_TRUE(empty.value.isEmpty());
    EXPECT_FALSE(empty.selected);

    SELECT_OPTION source("v", "Shown", true);
    // createNew passes on the value and the selection but not the shown text, so the new option
    // shows "v" instead of "Shown".
    std::unique_ptr<Element> fresh(source.createNew());
    const auto& made = dynamic_cast<const SELECT_OPTION&>(*fresh);
    EXPECT_EQ(bytes(made.value), "v");
    EXPECT_TRUE(made.selected);
    // value and selected are fields, not stored attributes, so they don't count here although they
    // are written.
    EXPECT_EQ(made.getNumAttributes(), 0u);
    EXPECT_EQ(childrenOf(made), "\"v\"");

    SELECT_OPTION plain("v");
    // Constructing from "v" already makes a text child. Copying the source's children on top of it
    // would give two and write "vv".
    std::unique_ptr<Element> copy(plain.clone());
    EXPECT_EQ(childrenOf(*copy), "\"v\"");
    EXPECT_EQ(bytes(copy->generate(htmlOutput)), "<OPTION  value=\"v\">v</OPTION>");
}

// The attributes in their order as name=value, separated by blanks.
std::string attributesOf(const Element& element)
{
    // Reads the stored attributes only, with names as they are spelled and values uncoded. Typed
    // fields and built styles don't appear.
    std::string out;
    for (uint32_t i = 0; i < element.getNumAttributes(); ++i)
        out += (i > 0 ? " " : "") + bytes(element.getAttributeNameAt(i)) + "=" + bytes(element.getAttributeValueAt(i));
    return out;
}

// A value of SCRIPT_NAME and the attributes a form built under it must start with.
struct FormCase {
    const char* scriptName; // null: unset
    const char* attributes;
};

// Unset and empty differ: without the variable there is no ACTION, while an empty one stores an
// ACTION with an empty value.
const FormCase formCases[] = {
    {nullptr, "METHOD=POST"},
    {"x.cgi", "ACTION=x.cgi METHOD=POST"},
    {"", "ACTION= METHOD=POST"},
};

// Sets and unsets the variable in this one thread; nothing else builds a FORM meanwhile.
TEST(HtmlForms, AFormPresetsWhereAndHowItSubmits)
{
    qor_test::ScopedEnv script("SCRIPT_NAME", nullptr);
    for (const FormCase& c : formCases) {
        // Has to come before the form is built, because the constructor reads the variable.
        script.set(c.scriptName);
        FORM form;
        EXPECT_EQ(attributesOf(form), c.attributes) << (c.scriptName ? c.scriptName : "unset");
        // createNew reads the variable anew; a clone holds exactly the source's attributes.
        form.setStringAttribute("method", "get");
        // The stored METHOD has just been changed to get, so finding POST again shows that
        // createNew takes nothing from the source's attributes.
        std::unique_ptr<Element> fresh(form.createNew());
        EXPECT_EQ(attributesOf(*fresh), c.attributes);
        // The variable may still be set at this point. A clone that kept what the constructor
        // presets would bring ACTION back, so removing it first exposes that.
        form.deleteAttribute("ACTION");
        std::unique_ptr<Element> copy(form.clone());
        EXPECT_EQ(attributesOf(*copy), "METHOD=get");
    }
    script.set("x.cgi");
    FORM form;
    // Setting "method" replaces the value of the preset METHOD and keeps its spelling and place,
    // so the form never holds both.
    form.setStringAttribute("method", "get");
    EXPECT_EQ(attributesOf(form), "ACTION=x.cgi METHOD=get");
}

struct InputCase {
    const char* name;
    std::function<Element*()> make;
    const char* attributes;
};

// Applies the codes one after another to a fresh input, which the caller owns. The last code
// decides: 7 then 3 ends as text.
INPUT_FIELD* typed(std::initializer_list<uint32_t> codes)
{
    auto* input = new INPUT_FIELD();
    for (uint32_t code : codes)
        input->setType(code);
    return input;
}

// Codes 1 to 7 give submit, reset, text, password, checkbox, radio and hidden. The cases for 8 and
// the largest code start from 3, so they show that an unknown code sets button and doesn't just
// leave the earlier type. An empty value is not stored.
const InputCase inputCases[] = {
    {"no value", [] { return new INPUT_FIELD(); }, "type=button"},
    {"a value", [] { return new INPUT_FIELD("v"); }, "type=button value=v"},
    {"an empty value", [] { return new INPUT_FIELD(""); }, "type=button"},
    {"7 then 3", [] { return typed({7, 3}); }, "type=text"},
    {"each code", [] { return typed({1}); }, "type=submit"},
    {"reset", [] { return typed({2}); }, "type=reset"},
    {"password", [] { return typed({4}); }, "type=password"},
    {"checkbox", [] { return typed({5}); }, "type=checkbox"},
    {"radio", [] { return typed({6}); }, "type=radio"},
    {"hidden", [] { return typed({3, 7}); }, "type=hidden"},
    {"8", [] { return typed({3, 8}); }, "type=button"},
    {"the largest code", [] { return typed({3, std::numeric_limits<uint32_t>::max()}); }, "type=button"},
    {"a type set after the value keeps its place",
     [] {
         // The type is already stored first by the constructor, so changing it later leaves it
         // ahead of the value.
         auto* input = new INPUT_FIELD("v");
         input->setType(6);
         return input;
     },
     "type=radio value=v"},
};

TEST(HtmlForms, AnInputsTypeAndValue)
{
    // The temporary unique_ptr lives until the whole statement ends, so the reference stays valid
    // during the comparison and the element is freed after it.
    for (const InputCase& c : inputCases)
        EXPECT_EQ(attributesOf(*std::unique_ptr<Element>(c.make())), c.attributes) << c.name;
    INPUT_FIELD text("v");
    text.setType(3);
    // createNew drops both the type and the value and gives a plain button, whereas the clone
    // keeps the two.
    EXPECT_EQ(attributesOf(*std::unique_ptr<Element>(text.createNew())), "type=button");
    EXPECT_EQ(attributesOf(*std::unique_ptr<Element>(text.clone())), "type=text value=v");
}

} // namespace
