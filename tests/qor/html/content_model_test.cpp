// The content model: which children the element classes take, the rules of single
// classes on an element of known list, and the child tag lists as an editor gets them.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "qor/html/html.h"
#include "tests/qor/html/html_test_support.h"
#include "tests/qor/support.h"

namespace {

using namespace qor::html;
using qor::ArrayOfStrings;
using qor::xml::Element;
using qor_html_test::make;
using qor_html_test::words;
using qor_test::bytes;

// A child named as the cases write it: "text", "comment", "cdata", otherwise an element
// of that tag.
std::unique_ptr<Element> child(const std::string& name)
{
    // The three lowercase words are compared exactly, before any tag is considered, so "text"
    // can't stand for an element of that name in the tables. The caller owns the node; in the
    // tests it is a temporary that lives until the end of the expectation that asks about it.
    if (name == "text")
        return std::make_unique<qor::xml::PCData>("t");
    if (name == "comment")
        return std::make_unique<qor::xml::Comment>("c");
    if (name == "cdata")
        return std::make_unique<qor::xml::CData>("c");
    // The name goes in as written, which lets a row ask for "li" beside "LI" to show that case
    // makes no difference, or for a prefixed name such as "svg:rect".
    return std::make_unique<qor::xml::Any>(name.c_str());
}

// One element class with the children it must accept and refuse. The parent's name serves only the
// failure message; the element itself comes from the factory, and whoever calls that must free it.
struct ChildCase {
    const char* parent;
    std::function<Element*()> make;
    const char* takes;   // children it accepts
    const char* refuses; // children it refuses
};

// Rows pin the lists from both sides. UL, for example, takes "li", "LI", a comment and "svg:rect"
// but refuses text and cdata, while BR refuses even the comment and "svg:rect". H1 needs a lambda
// because its constructor is given a level.
const ChildCase childCases[] = {
    {"P", make<PARAGRAPH>, "text B BR b", "DIV P TABLE HR"},
    {"DIV", make<DIV_BLOCK>, "text B BR DIV P TABLE HR", "LI BODY"},
    {"ADDRESS", make<ADDRESS>, "p P text B comment", "DIV UL"},
    {"UL", make<BULLET_LIST>, "li LI comment svg:rect", "text P cdata"},
    {"OL", make<NUMERIC_LIST>, "li", "text P"},
    {"DL", make<DEFINITION_LIST>, "DD DT dd comment", "text LI P"},
    {"DT", make<DEFINITION_LIST_TERM>, "text B", "UL P DL"},
    {"LI", make<LIST_ENTRY>, "UL P DL text", "LI"},
    {"DD", make<DEFINITION_LIST_DEF>, "UL P DL text", "DD"},
    {"FRAMESET", make<FRAMESET>, "FRAMESET FRAME NOFRAMES frame comment", "text BODY"},
    {"NOFRAMES", make<NOFRAMES>, "BODY body text", "P DIV"},
    {"IFRAME", make<IFRAME>, "text P DIV", "BODY"},
    {"BR", make<LINE_BREAK>, "", "comment text svg:rect"},
    {"FRAME", make<FRAME>, "", "comment text svg:rect"},
    {"HR", make<HORIZONTAL_LINE>, "", "comment text"},
    {"H1", [] { return new HEADER(1); }, "text B", "P DIV HR"},
    {"PRE", make<PREFORMATED_TEXT>, "TABLE P text", "LI"},
    {"TABLE", make<TABLE>, "comment tr TR CAPTION COLGROUP COL THEAD TBODY TFOOT", "text TD TH TABLE"},
    {"THEAD", make<TABLE_HEAD>, "tr comment", "text TD"},
    {"TR", make<TABLE_RECORD>, "TH TD td", "text TR TABLE"},
    {"COLGROUP", make<TABLE_COLGROUP>, "COL col", "text COLGROUP"},
    {"COL", make<TABLE_COL>, "", "comment text COL"},
    {"CAPTION", make<TABLE_CAPTION>, "text B", "P TABLE"},
    {"TH", make<TABLE_HEADER_FIELD>, "text TABLE P", "TD TR"},
    {"TD", make<TABLE_FIELD>, "text TABLE P", "TD TR"},
    {"FORM", make<FORM>, "text INPUT TABLE P comment", "FORM form"},
    {"BUTTON", make<BUTTON>, "text TABLE HR VAR", "A INPUT FORM IFRAME"},
    {"FIELDSET", make<FIELDSET>, "LEGEND legend text P", "TD"},
    {"LEGEND", make<LEGEND>, "text P", "LEGEND"},
    {"LABEL", make<LABEL>, "text INPUT", "P"},
    {"SELECT", make<SELECT>, "OPTION optgroup text", "INPUT P"},
    {"OPTION", make<SELECT_OPTION>, "text", "OPTION B"},
    {"TEXTAREA", make<TEXTAREA>, "text", "B"},
    {"INPUT", make<INPUT_FIELD>, "", "comment text"},
    {"MAP", make<IMAGE_MAP>, "AREA area text P MAP", "BODY LI"},
    {"OBJECT", make<EMBEDED_OBJECT>, "PARAM param text P", "LI"},
    {"APPLET", make<APPLET>, "PARAM text P", "LI"},
    {"IMG", make<IMAGE>, "", "comment text"},
    {"AREA", make<IMAGE_AREA>, "", "comment text"},
    {"PARAM", make<APPLET_PARAM>, "", "comment text"},
};

TEST(HtmlContentModel, ElementsTakeTheChildrenOfTheirListsAndRules)
{
    for (const ChildCase& c : childCases) {
        // One parent answers for the whole row. Asking isValidChild adds nothing to it, so each
        // answer is independent of the names before it and the temporary child is still freed by
        // its own pointer.
        std::unique_ptr<Element> parent(c.make());
        for (const std::string& name : words(c.takes))
            EXPECT_TRUE(parent->isValidChild(child(name).get())) << c.parent << " takes " << name;
        for (const std::string& name : words(c.refuses))
            EXPECT_FALSE(parent->isValidChild(child(name).get())) << c.parent << " refuses " << name;
    }
}

// The rules of single classes, asked for a B: its list is the inline one, so a DIV is
// refused wherever the rule falls back on the text rule.
using Rule = bool (*)(const HtmlBase&, const Element*);

// A rule is a plain function, called directly with a host and a candidate, so it is tested apart
// from the class that normally uses it.
struct RuleCase {
    const char* rule;
    Rule apply;
    const char* takes;
    const char* refuses;
};

// SPAN is on the host's list, DIV and XYZ are not. The anchor and form rows refuse their one tag,
// whereas address, fieldset, embedded object and image map add theirs. A prefix makes another tag:
// the anchor rule refuses "a" but takes "x:a". The general rule differs from the text rule in
// refusing text and cdata.
const RuleCase ruleCases[] = {
    {"address", addressRule, "comment p P text SPAN svg:rect x:p", "DIV XYZ"},
    {"anchor", anchorRule, "comment text SPAN svg:rect x:a", "a A DIV XYZ"},
    {"form", formRule, "comment text INPUT SPAN", "form Form DIV XYZ"},
    {"fieldset", fieldsetRule, "comment text legend LEGEND SPAN", "DIV XYZ"},
    {"embedded object", embeddedObjectRule, "comment param PARAM text SPAN", "DIV XYZ"},
    {"image map", imageMapRule, "comment area AREA text SPAN", "DIV XYZ"},
    {"general", generalRule, "comment SPAN span svg:rect", "text cdata DIV XYZ"},
    {"text", textRule, "comment text cdata SPAN", "DIV XYZ"},
};

TEST(HtmlContentModel, RulesOfSingleClassesDecideByTheirOneTagThenTheTextRule)
{
    // All rules can share this host because they receive it as const.
    BOLD host;
    for (const RuleCase& c : ruleCases) {
        for (const std::string& name : words(c.takes))
            EXPECT_TRUE(c.apply(host, child(name).get())) << c.rule << " takes " << name;
        for (const std::string& name : words(c.refuses))
            EXPECT_FALSE(c.apply(host, child(name).get())) << c.rule << " refuses " << name;
    }
    // A DOCTYPE has no tag: the text rule takes it.
    EXPECT_TRUE(textRule(host, std::make_unique<qor::xml::DocType>(" html").get()));
}

TEST(HtmlContentModel, ARefusedChildIsReplacedByTheErrorText)
{
    PARAGRAPH p;
    auto div = std::make_unique<DIV_BLOCK>();
    // The pointer is lent, not released: a refused child stays with its caller, so the unique_ptr
    // must go on owning it. What comes back is the error node that P now holds in its place.
    Element* added = p.addObject(div.get(), false);
    ASSERT_NE(added, div.get());
    EXPECT_EQ(div->parent, nullptr);
    EXPECT_EQ(bytes(added->getValue(qor::xml::plainOutput)), "Invalid object found: DIV within P\n");
    // Forced, it stands.
    EXPECT_EQ(p.addObject(div.release(), true)->getTag(), "DIV");
    // The error text from the first call and the forced DIV both count.
    EXPECT_EQ(p.getNumObjects(), 2u);
}

TEST(HtmlContentModel, TheBlockListHoldsDelAndInsTwice)
{
    DIV_BLOCK div;
    ArrayOfStrings names;
    div.getAvailableElements(names);
    // The count includes repeats, so DEL and INS fill four of the 65 places.
    ASSERT_EQ(names.size(), 65u);
    int del = 0, ins = 0;
    for (uint32_t i = 0; i < names.size(); ++i) {
        // The comparison yields 0 or 1, which adds up the matches.
        del += names[i] == "DEL";
        ins += names[i] == "INS";
    }
    EXPECT_EQ(del, 2);
    EXPECT_EQ(ins, 2);
}

} // namespace
