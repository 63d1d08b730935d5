// The element factory: every tag name of HTML 4, written down by hand from HTML 4's list
// of elements with the class each one makes, in three letter cases; the names it must
// not take for one of them; the elements without end tag that newer pages write; and the
// presets that its elements do not carry.

#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <iterator>
#include <memory>
#include <string>
#include <typeindex>
#include <typeinfo>
#include <vector>

#include "qor/html/html.h"
#include "tests/qor/html/html_test_support.h"
#include "tests/qor/support.h"

namespace {

using namespace qor::html;
using qor::STRING;
using qor::xml::Element;
using qor_test::bytes;

// Runs the element factory over names and checks what comes back: the exact class, the tag and the
// lack of preset attributes. The rows feed the first test, which asks for each name in three
// letter cases. The later tests use short name lists of their own for unknown names, elements
// without end tag, SPAN and presets. They all get their element through made(), so no factory is
// shared between two requests. The one outside state is the SCRIPT_NAME variable, which the last
// test changes.
struct FactoryRow {
    const char* name;
    // A type_index because a type_info cannot be copied into a row; it compares by value.
    std::type_index type;
    // Not simply the name in capitals: "strike" makes a STRIKE whose tag is "S".
    const char* tag;
};

// Names stand in small letters, as letterCases derives the other spellings from them. The six
// headings share HEADER and differ in the tag alone, so the tag check is what tells an H2 from an
// H3.
const FactoryRow factoryRows[] = {
    {"a", typeid(ANCHOR), "A"},
    {"abbr", typeid(ABBREVIATION), "ABBR"},
    {"acronym", typeid(ACRONYM), "ACRONYM"},
    {"address", typeid(ADDRESS), "ADDRESS"},
    {"applet", typeid(APPLET), "APPLET"},
    {"area", typeid(IMAGE_AREA), "AREA"},
    {"b", typeid(BOLD), "B"},
    {"base", typeid(BASE_TARGET), "BASE"},
    {"basefont", typeid(BASE_FONT), "BASEFONT"},
    {"bdo", typeid(DIRECTION), "BDO"},
    {"big", typeid(BIG), "BIG"},
    {"blink", typeid(BLINK), "BLINK"},
    {"blockquote", typeid(BLOCKQUOTE), "BLOCKQUOTE"},
    {"body", typeid(BODY), "BODY"},
    {"br", typeid(LINE_BREAK), "BR"},
    {"button", typeid(BUTTON), "BUTTON"},
    {"caption", typeid(TABLE_CAPTION), "CAPTION"},
    {"center", typeid(CENTER_BLOCK), "CENTER"},
    {"cite", typeid(CITE), "CITE"},
    {"code", typeid(SOURCE_CODE), "CODE"},
    {"col", typeid(TABLE_COL), "COL"},
    {"colgroup", typeid(TABLE_COLGROUP), "COLGROUP"},
    {"dd", typeid(DEFINITION_LIST_DEF), "DD"},
    {"dfn", typeid(DEFINITION), "DFN"},
    {"dir", typeid(DIRECTORY_LIST), "DIR"},
    {"div", typeid(DIV_BLOCK), "DIV"},
    {"dl", typeid(DEFINITION_LIST), "DL"},
    {"dt", typeid(DEFINITION_LIST_TERM), "DT"},
    {"em", typeid(EMPHASIS), "EM"},
    {"fieldset", typeid(FIELDSET), "FIELDSET"},
    {"font", typeid(FONT), "FONT"},
    {"form", typeid(FORM), "FORM"},
    {"frame", typeid(FRAME), "FRAME"},
    {"frameset", typeid(FRAMESET), "FRAMESET"},
    {"h1", typeid(HEADER), "H1"},
    {"h2", typeid(HEADER), "H2"},
    {"h3", typeid(HEADER), "H3"},
    {"h4", typeid(HEADER), "H4"},
    {"h5", typeid(HEADER), "H5"},
    {"h6", typeid(HEADER), "H6"},
    {"head", typeid(HEAD), "HEAD"},
    {"hr", typeid(HORIZONTAL_LINE), "HR"},
    {"html", typeid(HTML), "HTML"},
    {"i", typeid(ITALIC), "I"},
    {"iframe", typeid(IFRAME), "IFRAME"},
    {"img", typeid(IMAGE), "IMG"},
    {"input", typeid(INPUT_FIELD), "INPUT"},
    {"isindex", typeid(INDEX), "ISINDEX"},
    {"kbd", typeid(KEYBOARD), "KBD"},
    {"label", typeid(LABEL), "LABEL"},
    {"legend", typeid(LEGEND), "LEGEND"},
    {"li", typeid(LIST_ENTRY), "LI"},
    {"link", typeid(EXTERNAL_CSS), "LINK"},
    {"map", typeid(IMAGE_MAP), "MAP"},
    {"menu", typeid(MENU_LIST), "MENU"},
    {"meta", typeid(META), "META"},
    {"noframes", typeid(NOFRAMES), "NOFRAMES"},
    {"noscript", typeid(NOSCRIPT), "NOSCRIPT"},
    {"object", typeid(EMBEDED_OBJECT), "OBJECT"},
    {"ol", typeid(NUMERIC_LIST), "OL"},
    {"option", typeid(SELECT_OPTION), "OPTION"},
    {"p", typeid(PARAGRAPH), "P"},
    {"param", typeid(APPLET_PARAM), "PARAM"},
    {"pre", typeid(PREFORMATED_TEXT), "PRE"},
    {"q", typeid(QUOTE), "Q"},
    {"s", typeid(STRIKE), "S"},
    {"strike", typeid(STRIKE), "S"},
    {"samp", typeid(EXAMPLE), "SAMP"},
    {"script", typeid(JAVA_SCRIPT), "SCRIPT"},
    {"select", typeid(SELECT), "SELECT"},
    {"small", typeid(SMALL), "SMALL"},
    {"span", typeid(HTML_TEXT), "SPAN"},
    {"strong", typeid(STRONG), "STRONG"},
    {"style", typeid(CSS_STYLE), "STYLE"},
    {"sub", typeid(SUBSCRIPT), "SUB"},
    {"sup", typeid(SUPERSCRIPT), "SUP"},
    {"table", typeid(TABLE), "TABLE"},
    {"tbody", typeid(TABLE_BODY), "TBODY"},
    {"td", typeid(TABLE_FIELD), "TD"},
    {"textarea", typeid(TEXTAREA), "TEXTAREA"},
    {"tfoot", typeid(TABLE_FOOT), "TFOOT"},
    {"th", typeid(TABLE_HEADER_FIELD), "TH"},
    {"thead", typeid(TABLE_HEAD), "THEAD"},
    {"title", typeid(TITLE), "TITLE"},
    {"tr", typeid(TABLE_RECORD), "TR"},
    {"tt", typeid(TYPE_WRITER), "TT"},
    {"u", typeid(UNDERLINE), "U"},
    {"ul", typeid(BULLET_LIST), "UL"},
    {"var", typeid(VARIABLE), "VAR"},
};
// Adding or dropping a row stops the build until the count is changed too, so no name vanishes
// unnoticed. A doubled row that replaces another one would still pass.
static_assert(std::size(factoryRows) == 89);

// The name in small letters, in capitals, and with its first letter alone a capital.
std::vector<std::string> letterCases(const std::string& name)
{
    std::string capitalised = name;
    // toupper is undefined for negative values other than EOF, hence the detour through unsigned
    // char.
    capitalised[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(capitalised[0])));
    // Short names repeat themselves: "a" gives "a", "A", "A" and "h1" gives "h1", "H1", "H1".
    // "body" gives three different spellings.
    return {name, qor_test::otherCase(name), capitalised};
}

// The caller owns the element. The factory is local and gone on return, so each test also relies
// on an element that works without its factory.
std::unique_ptr<Element> made(const std::string& tag)
{
    Factory factory;
    return std::unique_ptr<Element>(factory.createObject(STRING(tag.c_str())));
}

TEST(HtmlFactory, EveryNameOfHtml4MakesItsClassAndNothingElse)
{
    for (const FactoryRow& row : factoryRows)
        for (const std::string& name : letterCases(row.name)) {
            SCOPED_TRACE(name);
            const std::unique_ptr<Element> element = made(name);
            // typeid of the dereferenced pointer is the class of the object itself, so a class
            // derived from the expected one fails here, where a dynamic_cast would let it pass.
            EXPECT_EQ(std::type_index(typeid(*element)), row.type);
            // A known name loses its spelling: "td", "TD" and "Td" all give "TD".
            EXPECT_EQ(bytes(element->getTag()), row.tag);
            // This holds for LINK and SCRIPT too, although their default constructors set
            // attributes.
            EXPECT_EQ(element->getNumAttributes(), 0u);
            // An OPTION is made with one empty text in it. childrenOf puts texts in quotes, so two
            // quotes mean one empty text, and an empty string would mean no child.
            if (row.type == typeid(SELECT_OPTION)) {
                EXPECT_EQ(qor_html_test::childrenOf(*element), "\"\"");
            } else {
                EXPECT_EQ(element->getNumObjects(), 0u);
            }
        }
}

TEST(HtmlFactory, OtherNamesGiveAGenericElementWithTheTagAsWritten)
{
    // Near misses: the numbers on either side of H1 to H6, blanks that must not be trimmed, a
    // prefix, and known names with letters added, which a comparison of only the first letters
    // would take. The last is a single byte outside ASCII, negative where char is signed.
    for (const char* name : {"h0", "h7", "", " td", "td ", "x:td", "section", "tdd", "blockquotes", "\xE4"}) {
        SCOPED_TRACE(name);
        const std::unique_ptr<Element> element = made(name);
        EXPECT_EQ(std::type_index(typeid(*element)), std::type_index(typeid(qor::xml::Any)));
        EXPECT_EQ(bytes(element->getTag()), name);
        // A generic element is not a simple tag, unlike the void elements of the next test.
        EXPECT_FALSE(element->isSimpleTag());
    }
}

// Newer HTML writes these without end tag: they take nothing of what follows them.
TEST(HtmlFactory, ElementsWithoutEndTagKeepTheirSpelling)
{
    for (const char* name : {"Embed", "wbr", "SOURCE", "track", "keygen", "bgsound"}) {
        SCOPED_TRACE(name);
        const std::unique_ptr<Element> element = made(name);
        // Here a derived class would do, so the check is a cast and not a comparison of types.
        EXPECT_NE(dynamic_cast<VoidElement*>(element.get()), nullptr);
        EXPECT_EQ(bytes(element->getTag()), name);
        EXPECT_TRUE(element->isSimpleTag());
        // The text can live on the stack because isValidChild only asks; a child that addObject
        // takes belongs to its parent and has to come from new.
        qor::xml::PCData text("t");
        EXPECT_FALSE(element->isValidChild(&text));
        element->setStringAttribute("src", "x");
        EXPECT_EQ(bytes(element->generate(qor::xml::htmlOutput)), "<" + std::string(name) + " src=\"x\">");
        EXPECT_EQ(bytes(element->generate(qor::xml::xmlOutput)), "<" + std::string(name) + " src=\"x\" />");
        // The spelling belongs to the single element and not to its class, so the clone has to
        // carry it along: a copy of "Embed" must not come out as "EMBED".
        const std::unique_ptr<Element> copy(element->clone());
        EXPECT_EQ(bytes(copy->generate(qor::xml::htmlOutput)), bytes(element->generate(qor::xml::htmlOutput)));
    }
}

// The factory's SPAN is a SPAN without attributes too, so that a page's <span> stays one.
TEST(HtmlFactory, ASpanIsAlwaysASpan)
{
    const std::unique_ptr<Element> span = made("span");
    span->addObject(new qor::xml::PCData("a"), false);
    EXPECT_EQ(bytes(span->generate(qor::xml::htmlOutput)), "<SPAN>a</SPAN>");
    // This SPAN and the run built below are both HTML_TEXT. What makes one write its tag and the
    // other not is kept in the object, and a clone that lost it would write a bare "a".
    const std::unique_ptr<Element> copy(span->clone());
    EXPECT_EQ(bytes(copy->generate(qor::xml::htmlOutput)), "<SPAN>a</SPAN>");
    HTML_TEXT built;
    built.addObject(new qor::xml::PCData("a"), false);
    EXPECT_EQ(bytes(built.generate(qor::xml::htmlOutput)), "a") << "a run built directly stays bare";
}

// Sets and unsets the variable in this one thread; nothing else builds a FORM meanwhile.
TEST(HtmlFactory, FormsInputsLinksAndScriptsCarryNoPresets)
{
    qor_test::ScopedEnv script("SCRIPT_NAME", nullptr);
    // The cast gives the list one element type; a plain nullptr beside string literals would leave
    // it without a common type to deduce.
    for (const char* scriptName : {static_cast<const char*>(nullptr), "x.cgi", ""}) {
        SCOPED_TRACE(scriptName ? scriptName : "unset");
        // Has to come before made(), since a preset taken from the variable would be set while the
        // element is built. The three passes cover an unset, a filled and an empty variable.
        script.set(scriptName);
        for (const char* name : {"form", "input", "link", "script"})
            EXPECT_EQ(made(name)->getNumAttributes(), 0u) << name;
    }
}

} // namespace
