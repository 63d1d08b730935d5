// The facts of every HTML element class, one row each, written down from what HTML 4 and
// the class descriptions say and not from the code: tag, bases, layout, end tag, raw
// content, child tags and child rule, own attribute names and typed fields. One driver
// holds every row against the class.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <typeinfo>
#include <vector>

#include "qor/html/html.h"
#include "tests/qor/html/html_test_support.h"
#include "tests/qor/support.h"

namespace {

using namespace qor::html;
using qor::ArrayOfStrings;
using qor::STRING;
using qor::xml::Element;
using qor_html_test::make;
using qor_html_test::words;
using qor_test::bytes;

// The driver reads a row in several ways: the flags and tag directly, bases and children expanded
// through the tables further down, and rule as a key into ruleProbes. Columns from commonNames on
// have defaults, so a row names them only up to the last one that differs.
struct ClassFact {
    const char* name;   // the class, for messages
    // A plain function pointer, so rows with arguments or filled fields need a named function or a
    // template instance. The driver owns what it returns.
    Element* (*make)(); // as a direct builder makes it
    const char* tag;
    // Only the direct bases are needed, in any order; allBasesOf adds what they bring along.
    const char* bases;  // as the class names them
    bool isInline;
    bool isBlock;
    bool isSimpleTag;
    bool isRawContent;
    // The order counts, as the list is compared element by element, and its first tag is also the
    // one offered as a listed child.
    const char* children; // "inline", "block", or the tags themselves
    const char* rule;     // a row of ruleProbes
    const char* ownNames; // offered before the common names
    bool commonNames = true;
    // The typed fields of the made element as text, and of its createNew (null: the same).
    std::string (*fields)(const Element*) = nullptr;
    // Compared only when fields is set; without that function a text here would go unchecked.
    const char* madeFields = "";
    const char* newFields = nullptr;
    // What createNew's constructor adds: attribute names, and children as childrenOf
    // writes them.
    const char* newAttributes = "";
    // An option shows why this is needed: a new one made from the value v already has the text v
    // as its child, although createNew copies no children.
    const char* newChildren = "";
};

// The level is a template argument so that each level gives a function of its own whose address
// fits the make column.
template <int level>
Element* heading()
{
    return new HEADER(level);
}

// The cast to a reference throws std::bad_cast when a row pairs this function with another class,
// so a wrong pairing fails instead of reading a foreign object. The other field functions rely on
// the same.
std::string headingFields(const Element* e) { return "level=" + std::to_string(dynamic_cast<const HEADER&>(*e).level); }

// The constructor arguments are template arguments, so they must be constants: TABLE with 2 and -1
// builds a table with border 2 and cellpadding -1.
template <class T, auto... arguments>
Element* madeWith()
{
    return new T(arguments...);
}

std::string tableFields(const Element* e)
{
    const auto& table = dynamic_cast<const TABLE&>(*e);
    return "border=" + std::to_string(table.border) + " cellpadding=" + std::to_string(table.cellpadding);
}

// Both values differ from those of a new cell, which has colspan 1 and nowrap 0, so a field lost
// in createNew or clone shows up.
Element* filledCell()
{
    auto* cell = new TABLE_FIELD();
    cell->colspan = 3;
    cell->nowrap = true;
    return cell;
}

std::string cellFields(const Element* e)
{
    const auto& cell = dynamic_cast<const TABLE_FIELD&>(*e);
    return "colspan=" + std::to_string(cell.colspan) + " nowrap=" + std::to_string(cell.nowrap);
}

// Value and shown text differ on purpose for the row: the new element that createNew makes has the
// text v, so it is the value that is carried over and not the text Shown.
Element* filledOption() { return new SELECT_OPTION("v", "Shown", true); }

std::string optionFields(const Element* e)
{
    const auto& option = dynamic_cast<const SELECT_OPTION&>(*e);
    return "value=" + bytes(option.value) + " selected=" + std::to_string(option.selected);
}

// Both numbers are set here because the row for TEXTAREA states them, and createNew and clone are
// expected to give 40 and 10 again.
Element* filledTextarea()
{
    auto* area = new TEXTAREA();
    area->cols = 40;
    area->rows = 10;
    return area;
}

std::string textareaFields(const Element* e)
{
    const auto& area = dynamic_cast<const TEXTAREA&>(*e);
    return "cols=" + std::to_string(area.cols) + " rows=" + std::to_string(area.rows);
}

// The archive is set afterwards as the constructor call does not take it. The negative height must
// come through unchanged, giving 200x-1 at the end of the field text.
Element* filledApplet()
{
    auto* applet = new APPLET("A.class", "lib/", 200, -1);
    applet->archive = "a.jar";
    return applet;
}

Element* filledObject()
{
    auto* object = new EMBEDED_OBJECT();
    object->code = "clsid:1";
    object->codebase = "x/";
    object->archive = "b.jar";
    object->width = 5;
    object->height = 6;
    return object;
}

// Reading through the shared base EMBEDED lets one function serve both APPLET and OBJECT. The bars
// keep empty texts visible: an applet without any values gives three bars followed by 0x0.
std::string embeddedFields(const Element* e)
{
    const auto& program = dynamic_cast<const EMBEDED&>(*e);
    return bytes(program.code) + "|" + bytes(program.codebase) + "|" + bytes(program.archive) + "|" +
           std::to_string(program.width) + "x" + std::to_string(program.height);
}

// The value is a typed field and the name an attribute, so the row finds v in the field text and
// NAME among the attributes of the new element.
Element* filledParam() { return new APPLET_PARAM("n", "v"); }

std::string paramFields(const Element* e) { return "value=" + bytes(dynamic_cast<const APPLET_PARAM&>(*e).value); }

// Underline stays off while bold and italic are on, so flags that were swapped would be noticed.
// With these fields set the run has the tag SPAN, where an untouched run has an empty one.
Element* filledRun()
{
    auto* run = new HTML_TEXT("t");
    run->bold = true;
    run->italic = true;
    run->size = 5;
    return run;
}

std::string runFields(const Element* e)
{
    const auto& run = dynamic_cast<const HTML_TEXT&>(*e);
    return "bold=" + std::to_string(run.bold) + " underline=" + std::to_string(run.underline) +
           " italic=" + std::to_string(run.italic) + " size=" + std::to_string(run.size);
}

// A new script made from this one is expected to have the language attribute alone, so the source
// passed here does not travel through createNew.
Element* scriptWithSource() { return new JAVA_SCRIPT("x.js"); }

// Shared by the TH and TD rows; the names must stay in the order in which the classes offer them.
const char* const cellNameList = "abbr align axis bgcolor char charoff colspan headers height nowrap rowspan scope "
                                 "valign width";
// BUTTON derives from WithBlock but offers a list of its own. Links, form fields, labels, forms
// and IFRAME, all part of the general block list, are absent from it.
const char* const buttonChildren = "ABBR ACRONYM ADDRESS APPLET B BASEFONT BDO BIG BLOCKQUOTE BR CENTER CITE CODE DFN "
                                   "DL DIR DIV EM FONT H1 H2 H3 H4 H5 H6 HR I IMG KBD MAP MENU NOFRAMES NOSCRIPT "
                                   "OBJECT OL P PRE Q SAMP SCRIPT SMALL SPAN STRONG SUB SUP TABLE TT UL VAR";

// A class may have several rows, one bare and others with fields or arguments. For example, the
// row for HEADER(3) expects the tag H3, a block layout, inline children, align as its own name and
// level=3, which a new element and a clone must repeat. The rows for 0 and -2 expect H0 and H-2,
// so the level is neither limited nor corrected. A row added here needs nothing else unless it
// uses a new base or rule, which then needs an entry in baseFacts or ruleProbes.
const ClassFact classFacts[] = {
    // The document's frame.
    {"HTML", make<HTML>, "HTML", "NonVisual WithValue", false, false, false, false, "HEAD BODY FRAMESET", "general", ""},
    {"HEAD", make<HEAD>, "HEAD", "WithValue NonVisual", false, false, false, false,
     "BASE ISINDEX LINK META OBJECT SCRIPT STYLE TITLE", "general", ""},
    {"TITLE", make<TITLE>, "TITLE", "WithPCData NonVisual", false, false, false, false, "", "text", ""},
    {"BODY", make<BODY>, "BODY", "WithBlock NonVisual", false, false, false, false, "block", "text",
     "alink background bgcolor link onload onunload text vlink"},
    // Text runs, fonts and links. A run without fields or attributes has no tag.
    {"HTML_TEXT", make<HTML_TEXT>, "", "WithInline InlineElements", true, false, false, false, "inline", "text", "",
     true, runFields, "bold=0 underline=0 italic=0 size=0"},
    {"HTML_TEXT filled", filledRun, "SPAN", "WithInline InlineElements", true, false, false, false, "inline", "text",
     "", true, runFields, "bold=1 underline=0 italic=1 size=5"},
    {"FONT", make<FONT>, "FONT", "WithInline InlineElements", true, false, false, false, "inline", "text",
     "color face size"},
    {"BASE_FONT", make<BASE_FONT>, "BASEFONT", "SimpleTag InlineElements", true, false, true, false, "", "none", ""},
    {"ANCHOR", make<ANCHOR>, "A", "WithInline InlineElements", true, false, false, false, "inline", "anchor",
     "accesskey charset coords href hreflang name onblur onfocus rel rev shape tabindex target type"},
    // Head elements, scripts and styles: SCRIPT and STYLE without the common names.
    {"META", make<META>, "META", "SimpleTag NonVisual", false, false, true, false, "", "none",
     "name content http-equiv scheme"},
    {"BASE_TARGET", make<BASE_TARGET>, "BASE", "SimpleTag NonVisual", false, false, true, false, "", "none", ""},
    {"EXTERNAL_CSS", make<EXTERNAL_CSS>, "LINK", "SimpleTag NonVisual", false, false, true, false, "", "none",
     "charset href hreflang media rel rev target type", true, nullptr, "", nullptr, "href rel type"},
    {"CSS_STYLE", make<CSS_STYLE>, "STYLE", "WithPCData NonVisual", false, false, false, true, "", "text",
     "media title type dir lang", false},
    {"JAVA_SCRIPT", make<JAVA_SCRIPT>, "SCRIPT", "WithPCData InlineElements", true, false, false, true, "", "text",
     "charset defer event language for src type", false, nullptr, "", nullptr, "language"},
    {"JAVA_SCRIPT(x.js)", scriptWithSource, "SCRIPT", "WithPCData InlineElements", true, false, false, true, "",
     "text", "charset defer event language for src type", false, nullptr, "", nullptr, "language"},
    {"NOSCRIPT", make<NOSCRIPT>, "NOSCRIPT", "WithBlock BlockElements", false, true, false, false, "block", "text",
     ""},
    {"INDEX", make<INDEX>, "ISINDEX", "SimpleTag BlockElements", false, true, true, false, "", "none", ""},
    // The line break.
    {"LINE_BREAK", make<LINE_BREAK>, "BR", "SimpleTag InlineElements", true, false, true, false, "", "none", "clear"},
    // Phrase and font-style elements.
    {"ABBREVIATION", make<ABBREVIATION>, "ABBR", "WithInline InlineElements", true, false, false, false, "inline", "text", ""},
    {"ACRONYM", make<ACRONYM>, "ACRONYM", "WithInline InlineElements", true, false, false, false, "inline", "text", ""},
    {"BOLD", make<BOLD>, "B", "WithInline InlineElements", true, false, false, false, "inline", "text", ""},
    {"DIRECTION", make<DIRECTION>, "BDO", "WithInline InlineElements", true, false, false, false, "inline", "text", ""},
    {"BIG", make<BIG>, "BIG", "WithInline InlineElements", true, false, false, false, "inline", "text", ""},
    {"BLINK", make<BLINK>, "BLINK", "WithInline InlineElements", true, false, false, false, "inline", "text", ""},
    {"CITE", make<CITE>, "CITE", "WithInline InlineElements", true, false, false, false, "inline", "text", ""},
    {"SOURCE_CODE", make<SOURCE_CODE>, "CODE", "WithInline InlineElements", true, false, false, false, "inline", "text", ""},
    {"DEFINITION", make<DEFINITION>, "DFN", "WithInline InlineElements", true, false, false, false, "inline", "text", ""},
    {"EMPHASIS", make<EMPHASIS>, "EM", "WithInline InlineElements", true, false, false, false, "inline", "text", ""},
    {"ITALIC", make<ITALIC>, "I", "WithInline InlineElements", true, false, false, false, "inline", "text", ""},
    {"KEYBOARD", make<KEYBOARD>, "KBD", "WithInline InlineElements", true, false, false, false, "inline", "text", ""},
    {"QUOTE", make<QUOTE>, "Q", "WithInline InlineElements", true, false, false, false, "inline", "text", ""},
    {"STRIKE", make<STRIKE>, "S", "WithInline InlineElements", true, false, false, false, "inline", "text", ""},
    {"EXAMPLE", make<EXAMPLE>, "SAMP", "WithInline InlineElements", true, false, false, false, "inline", "text", ""},
    {"SMALL", make<SMALL>, "SMALL", "WithInline InlineElements", true, false, false, false, "inline", "text", ""},
    {"STRONG", make<STRONG>, "STRONG", "WithInline InlineElements", true, false, false, false, "inline", "text", ""},
    {"SUBSCRIPT", make<SUBSCRIPT>, "SUB", "WithInline InlineElements", true, false, false, false, "inline", "text", ""},
    {"SUPERSCRIPT", make<SUPERSCRIPT>, "SUP", "WithInline InlineElements", true, false, false, false, "inline", "text", ""},
    {"TYPE_WRITER", make<TYPE_WRITER>, "TT", "WithInline InlineElements", true, false, false, false, "inline", "text", ""},
    {"UNDERLINE", make<UNDERLINE>, "U", "WithInline InlineElements", true, false, false, false, "inline", "text", ""},
    {"VARIABLE", make<VARIABLE>, "VAR", "WithInline InlineElements", true, false, false, false, "inline", "text", ""},
    // Block elements.
    {"DIV_BLOCK", make<DIV_BLOCK>, "DIV", "WithBlock BlockElements", false, true, false, false, "block", "text", "align"},
    {"CENTER_BLOCK", make<CENTER_BLOCK>, "CENTER", "WithBlock BlockElements", false, true, false, false, "block", "text", ""},
    {"PARAGRAPH", make<PARAGRAPH>, "P", "WithInline BlockElements", false, true, false, false, "inline", "text", "align"},
    {"HEADER(3)", heading<3>, "H3", "WithInline BlockElements", false, true, false, false, "inline", "text", "align", true,
     headingFields, "level=3"},
    {"HEADER(0)", heading<0>, "H0", "WithInline BlockElements", false, true, false, false, "inline", "text", "align", true,
     headingFields, "level=0"},
    {"HEADER(-2)", heading<-2>, "H-2", "WithInline BlockElements", false, true, false, false, "inline", "text", "align",
     true, headingFields, "level=-2"},
    {"ADDRESS", make<ADDRESS>, "ADDRESS", "WithInline BlockElements", false, true, false, false, "inline", "address", ""},
    {"BLOCKQUOTE", make<BLOCKQUOTE>, "BLOCKQUOTE", "WithBlock BlockElements", false, true, false, false, "block", "text", ""},
    {"PREFORMATED_TEXT", make<PREFORMATED_TEXT>, "PRE", "WithBlock BlockElements", false, true, false, false, "block", "text", ""},
    {"HORIZONTAL_LINE", make<HORIZONTAL_LINE>, "HR", "SimpleTag InlineElements", true, false, true, false, "", "none", ""},
    // Lists.
    {"BULLET_LIST", make<BULLET_LIST>, "UL", "ListBase", false, true, false, false, "LI", "general", ""},
    {"NUMERIC_LIST", make<NUMERIC_LIST>, "OL", "ListBase", false, true, false, false, "LI", "general", ""},
    {"DIRECTORY_LIST", make<DIRECTORY_LIST>, "DIR", "ListBase", false, true, false, false, "LI", "general", ""},
    {"MENU_LIST", make<MENU_LIST>, "MENU", "ListBase", false, true, false, false, "LI", "general", ""},
    {"LIST_ENTRY", make<LIST_ENTRY>, "LI", "WithBlock NonVisual", false, false, false, false, "block", "text", ""},
    {"DEFINITION_LIST", make<DEFINITION_LIST>, "DL", "BlockElements WithValue", false, true, false, false, "DD DT", "general", ""},
    {"DEFINITION_LIST_TERM", make<DEFINITION_LIST_TERM>, "DT", "NonVisual WithInline", false, false, false, false, "inline", "text", ""},
    {"DEFINITION_LIST_DEF", make<DEFINITION_LIST_DEF>, "DD", "NonVisual WithBlock", false, false, false, false, "block", "text", ""},
    // Frames.
    {"FRAMESET", make<FRAMESET>, "FRAMESET", "WithValue NonVisual", false, false, false, false, "FRAMESET FRAME NOFRAMES",
     "general", "cols onload onunload rows"},
    {"FRAME", make<FRAME>, "FRAME", "SimpleTag NonVisual", false, false, true, false, "", "none",
     "frameborder longdesc marginwidth marginheight name noresize scrolling src"},
    {"IFRAME", make<IFRAME>, "IFRAME", "WithBlock InlineElements", true, false, false, false, "block", "text",
     "align frameborder height longdesc marginwidth marginheight name scrolling src width"},
    {"NOFRAMES", make<NOFRAMES>, "NOFRAMES", "WithBlock BlockElements", false, true, false, false, "BODY", "text", ""},
    // Tables.
    {"TABLE", make<TABLE>, "TABLE", "BlockElements WithValue", false, true, false, false,
     "CAPTION COL COLGROUP TBODY TFOOT THEAD TR", "general",
     "align border bgcolor cellpadding cellspacing frame rules summary width", true, tableFields,
     "border=0 cellpadding=0"},
    {"TABLE(2, -1)", madeWith<TABLE, 2, -1>, "TABLE", "BlockElements WithValue", false, true, false, false,
     "CAPTION COL COLGROUP TBODY TFOOT THEAD TR", "general",
     "align border bgcolor cellpadding cellspacing frame rules summary width", true, tableFields,
     "border=2 cellpadding=-1"},
    {"TABLE_HEAD", make<TABLE_HEAD>, "THEAD", "TABLE_PART", false, false, false, false, "TR", "general",
     "align char charoff valign"},
    {"TABLE_BODY", make<TABLE_BODY>, "TBODY", "TABLE_PART", false, false, false, false, "TR", "general",
     "align char charoff valign"},
    {"TABLE_FOOT", make<TABLE_FOOT>, "TFOOT", "TABLE_PART", false, false, false, false, "TR", "general",
     "align char charoff valign"},
    {"TABLE_CAPTION", make<TABLE_CAPTION>, "CAPTION", "NonVisual WithInline", false, false, false, false, "inline",
     "text", "align"},
    {"TABLE_COLGROUP", make<TABLE_COLGROUP>, "COLGROUP", "WithValue NonVisual", false, false, false, false, "COL",
     "general", "align char charoff span valign width"},
    {"TABLE_COL", make<TABLE_COL>, "COL", "SimpleTag NonVisual", false, false, true, false, "", "none",
     "align char charoff span valign width"},
    {"TABLE_RECORD", make<TABLE_RECORD>, "TR", "NonVisual WithValue", false, false, false, false, "TH TD", "general",
     "align bgcolor char charoff valign"},
    {"TABLE_HEADER_FIELD", make<TABLE_HEADER_FIELD>, "TH", "WithBlock NonVisual", false, false, false, false, "block",
     "text", cellNameList},
    {"TABLE_FIELD", make<TABLE_FIELD>, "TD", "WithBlock NonVisual", false, false, false, false, "block", "text",
     cellNameList, true, cellFields, "colspan=1 nowrap=0"},
    {"TABLE_FIELD filled", filledCell, "TD", "WithBlock NonVisual", false, false, false, false, "block", "text",
     cellNameList, true, cellFields, "colspan=3 nowrap=1"},
    // Forms ("SCRIPT_NAME" unset while the driver runs).
    {"FORM", make<FORM>, "FORM", "WithBlock BlockElements", false, true, false, false, "block", "form",
     "action accept accept-charset enctype method name onreset onsubmit target", true, nullptr, "", nullptr,
     "METHOD"},
    {"FIELDSET", make<FIELDSET>, "FIELDSET", "WithBlock BlockElements", false, true, false, false, "block",
     "fieldset", ""},
    {"LEGEND", make<LEGEND>, "LEGEND", "WithBlock NonVisual", false, false, false, false, "block", "text", ""},
    {"LABEL", make<LABEL>, "LABEL", "WithInline InlineElements", true, false, false, false, "inline", "text", ""},
    {"INPUT_FIELD", make<INPUT_FIELD>, "INPUT", "SimpleTag InlineElements", true, false, true, false, "", "none",
     "accept accesskey align alt checked disabled ismap maxlength name onblur onchange onfocus onselect readonly "
     "size src tabindex type usemap value",
     true, nullptr, "", nullptr, "type"},
    {"SELECT", make<SELECT>, "SELECT", "InlineElements WithPCData", true, false, false, false, "OPTGROUP OPTION",
     "text", "disabled multiple name onblur onchange onfocus size tabindex"},
    {"SELECT_OPTION", make<SELECT_OPTION>, "OPTION", "WithPCData NonVisual", false, false, false, false, "", "text",
     "disabled label selected value", true, optionFields, "value= selected=0", nullptr, "", "\"\""},
    {"SELECT_OPTION filled", filledOption, "OPTION", "WithPCData NonVisual", false, false, false, false, "", "text",
     "disabled label selected value", true, optionFields, "value=v selected=1", nullptr, "", "\"v\""},
    {"TEXTAREA", filledTextarea, "TEXTAREA", "WithPCData InlineElements", true, false, false, false, "", "text",
     "accesskey cols disabled name onblur onchange onfocus onselect readonly rows tabindex", true, textareaFields,
     "cols=40 rows=10"},
    {"BUTTON", make<BUTTON>, "BUTTON", "WithBlock InlineElements", true, false, false, false, buttonChildren, "text",
     ""},
    // Images, image maps and embedded programs.
    {"IMAGE", make<IMAGE>, "IMG", "SimpleTag InlineElements", true, false, true, false, "", "none",
     "align alt border height hspace ismap longdesc name src usemap vspace width"},
    {"IMAGE_MAP", make<IMAGE_MAP>, "MAP", "WithBlock InlineElements", true, false, false, false, "block", "image map",
     ""},
    {"IMAGE_AREA", make<IMAGE_AREA>, "AREA", "SimpleTag NonVisual", false, false, true, false, "", "none", ""},
    {"APPLET", make<APPLET>, "APPLET", "EMBEDED", true, false, false, false, "block", "embedded", "", true,
     embeddedFields, "|||0x0"},
    {"APPLET filled", filledApplet, "APPLET", "EMBEDED", true, false, false, false, "block", "embedded", "", true,
     embeddedFields, "A.class|lib/|a.jar|200x-1"},
    {"EMBEDED_OBJECT filled", filledObject, "OBJECT", "EMBEDED", true, false, false, false, "block", "embedded", "",
     true, embeddedFields, "clsid:1|x/|b.jar|5x6"},
    {"APPLET_PARAM", make<APPLET_PARAM>, "PARAM", "SimpleTag NonVisual", false, false, true, false, "", "none", "",
     true, paramFields, "value=", nullptr, "NAME"},
    {"APPLET_PARAM(n, v)", filledParam, "PARAM", "SimpleTag NonVisual", false, false, true, false, "", "none", "",
     true, paramFields, "value=v", nullptr, "NAME"},
};

// ---- What the rows name ---------------------------------------------------------------------

const std::string inlineTags = "A ABBR ACRONYM APPLET B BASEFONT BDO BIG BLINK BR BUTTON CITE CODE DEL DFN EM FONT I "
                               "IMG INS INPUT IFRAME KBD LABEL MAP OBJECT Q SAMP SCRIPT SELECT SMALL SPAN STRONG SUB "
                               "SUP TEXTAREA TT U VAR";
// Built from inlineTags when the program starts, so it must stay below it in this file. DEL and
// INS occur twice, once from the inline part and once from the block part, and the classes are
// expected to offer them twice as well; removing the duplicates here would break the comparison.
const std::string blockTags = inlineTags + " ADDRESS BLOCKQUOTE CENTER DEL DIR DIV DL FIELDSET FORM H1 H2 H3 H4 H5 "
                                           "H6 HR INS ISINDEX MENU NOFRAMES NOSCRIPT OL P PRE TABLE UL";
// The order is that of the classes' lists, and the driver expects these names behind the own ones.
const std::string commonNames = "id title style class dir lang onclick ondblclick onmousedown onmouseup onmouseover "
                                "onmousemove onmouseout onkeypress onkeydown onkeyup";

// Two words stand for the long lists, and anything else is taken as the tags themselves. So block
// gives the inline tags followed by the block ones, while COL gives just COL.
std::vector<std::string> childTags(const std::string& children)
{
    return words(children == "inline" ? inlineTags : children == "block" ? blockTags : children);
}

// A standard vector lets one EXPECT_EQ compare length, order and duplicates at once and print both
// lists when they differ.
std::vector<std::string> contents(const ArrayOfStrings& names)
{
    std::vector<std::string> result;
    for (uint32_t i = 0; i < names.size(); ++i)
        result.push_back(bytes(names[i]));
    return result;
}

// Every base a class can have, and the bases that having it brings along.
struct BaseFact {
    // Must be spelled as in the bases column, since the two are matched as texts.
    const char* name;
    // Answers for the object's real class, however the pointer to it is typed.
    bool (*isBase)(const Element*);
    // The complete set and not just the next level, because allBasesOf looks up a base once and
    // does not follow what it finds.
    const char* brings;
};

// The dynamic cast searches the whole object, so it also finds a base that stands beside Element
// and not below it. Each instance is a plain function that fits the isBase column.
template <class B>
bool isA(const Element* e)
{
    return dynamic_cast<const B*>(e) != nullptr;
}

// WithBlock names all three of WithInline, WithPCData and WithValue for want of a recursive
// lookup. A base missing from this table is not checked at all, even if a row names it.
const BaseFact baseFacts[] = {
    {"SimpleTag", isA<SimpleTag>, ""},
    {"WithValue", isA<WithValue>, ""},
    {"WithPCData", isA<WithPCData>, "WithValue"},
    {"WithInline", isA<WithInline>, "WithPCData WithValue"},
    {"WithBlock", isA<WithBlock>, "WithInline WithPCData WithValue"},
    {"InlineElements", isA<InlineElements>, ""},
    {"BlockElements", isA<BlockElements>, ""},
    {"NonVisual", isA<NonVisual>, ""},
    {"ListBase", isA<ListBase>, "BlockElements WithValue"},
    {"TABLE_PART", isA<TABLE_PART>, "NonVisual WithValue"},
    {"EMBEDED", isA<EMBEDED>, "InlineElements WithBlock WithInline WithPCData WithValue"},
};

// Turns the bases column into everything the class must have. From WithBlock NonVisual it makes
// WithBlock, WithInline, WithPCData, WithValue and NonVisual. A misspelled name does no harm to
// the lookup, but the test then fails, as the real base is found in the class and not in this set.
std::set<std::string> allBasesOf(const std::string& named)
{
    std::set<std::string> all;
    for (const std::string& base : words(named)) {
        all.insert(base);
        for (const BaseFact& fact : baseFacts)
            if (base == fact.name)
                for (const std::string& brought : words(fact.brings))
                    all.insert(brought);
    }
    return all;
}

// What each child rule answers for a few children: a text, a comment, an element with a
// prefix, the first tag of the element's list, a tag in no list, and the one tag that the
// rule treats on its own.
struct RuleProbe {
    // The key that the rule column of classFacts refers to.
    const char* rule;
    // The expected answers in the order in which the driver asks. The one for listed is not used
    // for a class with an empty child list.
    bool text, comment, prefixed, listed, unlisted;
    // Null when the rule makes no exception, and the driver then skips the question.
    const char* ownTag;
    bool ownTagAnswer;
};

// The own tag is always one that the list alone would answer differently: P, LEGEND, PARAM and
// AREA are in neither general list and yet accepted, while FORM and A are listed and yet refused.
// They are written in small letters against lists in capitals, so the rules must ignore case too.
// The rule none refuses even a comment and a prefixed element, which all the others accept.
const RuleProbe ruleProbes[] = {
    {"none", false, false, false, false, false, nullptr, false},
    {"general", false, true, true, true, false, nullptr, false},
    {"text", true, true, true, true, false, nullptr, false},
    {"address", true, true, true, true, false, "p", true},
    // The first inline tag is "A" itself.
    {"anchor", true, true, true, false, false, "a", false},
    {"form", true, true, true, true, false, "form", false},
    {"fieldset", true, true, true, true, false, "legend", true},
    {"embedded", true, true, true, true, false, "param", true},
    {"image map", true, true, true, true, false, "area", true},
};

// An unknown rule throws, so a typing error in a row fails the test instead of leaving its
// children unchecked. The exception also ends the test, and the rows behind it are not run.
const RuleProbe& probeFor(const std::string& rule)
{
    for (const RuleProbe& probe : ruleProbes)
        if (rule == probe.rule)
            return probe;
    throw std::invalid_argument("no probe for the rule " + rule);
}

// Only asks whether the child would be accepted. It is never inserted: the parameter keeps
// ownership and deletes it on return, so the element's content is the same for every question. The
// cast is sound because the driver's elements are not const objects.
bool takes(const Element& element, std::unique_ptr<Element> child)
{
    return const_cast<Element&>(element).isValidChild(child.get());
}

// ---- The driver -------------------------------------------------------------------------

TEST(HtmlClassFacts, EveryClassAnswersAsItsRowSays)
{
    // Held for the whole loop, since the FORM row expects METHOD as the only attribute of a new
    // form and is written for the variable being unset.
    const qor_test::ScopedEnv script("SCRIPT_NAME", nullptr);
    for (const ClassFact& fact : classFacts) {
        // The class name goes into the message of each failure in this pass, which otherwise would
        // show only the values that differ.
        SCOPED_TRACE(fact.name);
        std::unique_ptr<Element> element(fact.make());
        auto* html = dynamic_cast<HtmlBase*>(element.get());
        // The pointer is used further down for the vocabulary, so the test must stop here when the
        // class is not an HtmlBase. A failed ASSERT leaves the test function, and later rows are
        // then not run.
        ASSERT_NE(html, nullptr);

        // Asked before the id is set further down, because a text run gets a tag as soon as it has
        // an attribute and the bare HTML_TEXT row expects an empty one.
        EXPECT_EQ(bytes(element->getTag()), fact.tag);
        EXPECT_EQ(element->isInline(), fact.isInline);
        // Inline and block are separate columns since both can be false, as for a table cell or a
        // list entry.
        EXPECT_EQ(element->isBlock(), fact.isBlock);
        EXPECT_EQ(element->isSimpleTag(), fact.isSimpleTag);
        EXPECT_EQ(element->isRawContent(), fact.isRawContent);
        // No column for this one: each HTML class must answer the same.
        EXPECT_FALSE(element->isCaseSensitive());

        // Compared in both directions, so a base that the class has and the row does not name
        // fails as well as one that is missing.
        const std::set<std::string> bases = allBasesOf(fact.bases);
        for (const BaseFact& base : baseFacts)
            EXPECT_EQ(base.isBase(element.get()), bases.count(base.name) == 1) << base.name;

        // Both lists go behind what the array holds.
        ArrayOfStrings names;
        // An entry put there beforehand shows whether the class appends: one that cleared the
        // array or wrote from the start would lose the X.
        names.elementAt(0) = "X";
        element->getAvailableElements(names);
        std::vector<std::string> expected = {"X"};
        for (const std::string& tag : childTags(fact.children))
            expected.push_back(tag);
        // For COLGROUP this means exactly X and COL.
        EXPECT_EQ(contents(names), expected);

        // The same array serves again, so it must be emptied and given its X anew, or the tags
        // would stand before the attribute names.
        names.clear();
        names.elementAt(0) = "X";
        element->getAvailableAttributes(names);
        expected = {"X"};
        for (const std::string& name : words(fact.ownNames))
            expected.push_back(name);
        // False for STYLE and SCRIPT alone. STYLE still offers dir and lang, which its row
        // therefore lists among the own names.
        if (fact.commonNames)
            for (const std::string& name : words(commonNames))
                expected.push_back(name);
        EXPECT_EQ(contents(names), expected);

        const RuleProbe& probe = probeFor(fact.rule);
        // Expanded a second time because the front tag is needed by itself, without the X.
        const std::vector<std::string> listed = childTags(fact.children);
        EXPECT_EQ(takes(*element, std::make_unique<qor::xml::PCData>("t")), probe.text);
        EXPECT_EQ(takes(*element, std::make_unique<qor::xml::Comment>("c")), probe.comment);
        EXPECT_EQ(takes(*element, std::make_unique<qor::xml::Any>("svg:rect")), probe.prefixed);
        // Classes such as TITLE follow the text rule but list no tags, and calling front on an
        // empty vector is undefined. For ANCHOR the front tag is A, which its rule refuses.
        if (!listed.empty()) {
            EXPECT_EQ(takes(*element, std::make_unique<qor::xml::Any>(listed.front().c_str())), probe.listed);
        }
        // A tag that stands in no list must be refused under each of the rules.
        EXPECT_EQ(takes(*element, std::make_unique<qor::xml::Any>("XYZ")), probe.unlisted);
        // Streaming or constructing from a null tag is avoided this way for the rules without an
        // exception.
        if (probe.ownTag) {
            EXPECT_EQ(takes(*element, std::make_unique<qor::xml::Any>(probe.ownTag)), probe.ownTagAnswer);
        }
        // An instruction counts by its target: one with a prefix as a prefixed element.
        EXPECT_EQ(takes(*element, std::make_unique<qor::xml::ProcInstruction>("php:x", "")), probe.prefixed);
        // Without a prefix the target counts like an unlisted tag, so no rule accepts it.
        EXPECT_FALSE(takes(*element, std::make_unique<qor::xml::ProcInstruction>("php", "")));
        // S and STRIKE stand in no list.
        EXPECT_FALSE(takes(*element, std::make_unique<STRIKE>()));
        // The same question by tag instead of by class: an element that merely carries the name is
        // refused like the real one.
        EXPECT_FALSE(takes(*element, std::make_unique<qor::xml::Any>("strike")));

        // The vocabulary, ignoring case; namespace declarations only as written.
        EXPECT_TRUE(html->isAvailableAttribute("xmlns"));
        EXPECT_TRUE(html->isAvailableAttribute("xmlns:x"));
        // The capitals matter here, as the other names are found in either case: ONCLICK on the
        // next line is accepted wherever the common names are.
        EXPECT_FALSE(html->isAvailableAttribute("XMLNS"));
        // One common name stands for all of them, and STYLE and SCRIPT must refuse it.
        EXPECT_EQ(html->isAvailableAttribute("ONCLICK"), fact.commonNames);
        const std::vector<std::string> own = words(fact.ownNames);
        // None of these is a common name, so the answer depends on the row's own names alone.
        // LINE_BREAK accepts just clear, for example, and start and compact are in no row, so they
        // must be refused everywhere.
        for (const char* name : {"align", "noresize", "rows", "cols", "type", "start", "compact", "value", "clear"}) {
            const bool listed = std::find(own.begin(), own.end(), name) != own.end();
            EXPECT_EQ(html->isAvailableAttribute(name), listed) << name;
            // The second question uses the same name in changed case and must get the same answer.
            EXPECT_EQ(html->isAvailableAttribute(qor_test::otherCase(name).c_str()), listed) << name;
        }

        // Read before anything is added, so the result is what make alone has set.
        if (fact.fields) {
            EXPECT_EQ(fact.fields(element.get()), fact.madeFields);
        }

        // createNew makes an empty element of the class, whatever the source holds.
        element->setStringAttribute("id", "x");
        // The element now holds an id and, unless it is a simple tag, a text. Without them the
        // checks below could not tell an empty new element from a copy.
        if (!fact.isSimpleTag)
            element->addObject(new qor::xml::PCData("t"), true);
        std::unique_ptr<Element> fresh(element->createNew());
        // The new element is dereferenced from here on, so a null must end the test.
        ASSERT_NE(fresh, nullptr);
        // Compares the exact classes; a cast would also accept an element of a derived class.
        EXPECT_EQ(typeid(*fresh), typeid(*element));
        // The tag must match although nothing was copied but the typed fields: H3 needs the level
        // and the filled run needs its flags and size to be a SPAN again.
        EXPECT_EQ(bytes(fresh->getTag()), fact.tag);
        EXPECT_EQ(fresh->parent, nullptr);
        std::string freshNames;
        // The names are joined with single blanks in stored order, so a new LINK gives href rel
        // type.
        for (uint32_t i = 0; i < fresh->getNumAttributes(); ++i)
            freshNames += (i > 0 ? " " : "") + bytes(fresh->getAttributeNameAt(i));
        // The id stored above must not appear; what remains comes from the constructor that
        // createNew calls.
        EXPECT_EQ(freshNames, fact.newAttributes);
        // The text t must be gone in the same way, which leaves the list empty except for options.
        EXPECT_EQ(qor_html_test::childrenOf(*fresh), fact.newChildren);
        if (fact.fields) {
            // Typed fields, unlike attributes and children, are carried over: the filled cell
            // yields colspan=3 again. A row sets newFields only if its class should behave
            // otherwise.
            EXPECT_EQ(fact.fields(fresh.get()), fact.newFields ? fact.newFields : fact.madeFields);
        }

        // A clone holds exactly the source's attributes and children.
        std::unique_ptr<Element> copy(element->clone());
        EXPECT_EQ(typeid(*copy), typeid(*element));
        // Comparing the written text covers tag, attributes and children together, including the
        // id and text added above.
        EXPECT_EQ(bytes(copy->generate(qor::xml::htmlOutput)), bytes(element->generate(qor::xml::htmlOutput)));
        if (fact.fields) {
            // Always the made fields and never newFields, since a clone must equal its source even
            // where a new element may differ.
            EXPECT_EQ(fact.fields(copy.get()), fact.madeFields);
        }
    }
}

} // namespace
