// The table of the factory's names and what each of them makes.

#include "qor/html/factory.h"

#include <algorithm>
#include <array>
#include <string_view>

#include "qor/html/block.h"
#include "qor/html/element_class.h"
#include "qor/html/forms.h"
#include "qor/html/frames.h"
#include "qor/html/head_elements.h"
#include "qor/html/images.h"
#include "qor/html/line_break.h"
#include "qor/html/lists.h"
#include "qor/html/phrase.h"
#include "qor/html/skeleton.h"
#include "qor/html/tables.h"
#include "qor/html/text_runs.h"
#include "qor/html/void_element.h"

namespace qor::html {

namespace {

using Maker = xml::Element* (*)(const STRING& tag);

// The tag goes unread, because the row already fixes the class; the parameter is there only so
// that the function fits Maker. Use this for a class whose constructor without arguments stores no
// attributes.
template <class T>
xml::Element* make(const STRING&)
{
    return new T();
}

// The tag argument picks the constructor that leaves the attributes empty. make<FORM> would
// compile just as well in the table, but it would read the environment and store "ACTION" and
// "METHOD", so a class that presets attributes needs this maker in its row.
template <class T>
xml::Element* makeWithoutPresets(const STRING&)
{
    return new T(withoutPresets);
}

// The level is a template argument so that each heading is a plain function of type Maker:
// makeHeader<3> stands in the row "h3" and builds HEADER(3).
template <int32_t level>
xml::Element* makeHeader(const STRING&)
{
    return new HEADER(level);
}

xml::Element* makeSpan(const STRING&)
{
    auto* run = new HTML_TEXT();
    run->alwaysSpan = true;
    return run;
}

// The one maker that reads its argument: a single class serves several names, so the element has
// to be told which. It receives the tag as the caller wrote it, not the lowered copy used for the
// search.
xml::Element* makeVoid(const STRING& tag) { return new VoidElement(tag); }

struct Row {
    std::string_view name; // in small letters
    Maker maker;
};

// In the order of the names' bytes, for a binary search.
constexpr std::array<Row, 95> rows = {{
    {"a", make<ANCHOR>},
    {"abbr", make<ABBREVIATION>},
    {"acronym", make<ACRONYM>},
    {"address", make<ADDRESS>},
    {"applet", make<APPLET>},
    {"area", make<IMAGE_AREA>},
    {"b", make<BOLD>},
    {"base", make<BASE_TARGET>},
    {"basefont", make<BASE_FONT>},
    {"bdo", make<DIRECTION>},
    {"bgsound", makeVoid},
    {"big", make<BIG>},
    {"blink", make<BLINK>},
    {"blockquote", make<BLOCKQUOTE>},
    {"body", make<BODY>},
    {"br", make<LINE_BREAK>},
    {"button", make<BUTTON>},
    {"caption", make<TABLE_CAPTION>},
    {"center", make<CENTER_BLOCK>},
    {"cite", make<CITE>},
    {"code", make<SOURCE_CODE>},
    {"col", make<TABLE_COL>},
    {"colgroup", make<TABLE_COLGROUP>},
    {"dd", make<DEFINITION_LIST_DEF>},
    {"dfn", make<DEFINITION>},
    {"dir", make<DIRECTORY_LIST>},
    {"div", make<DIV_BLOCK>},
    {"dl", make<DEFINITION_LIST>},
    {"dt", make<DEFINITION_LIST_TERM>},
    {"em", make<EMPHASIS>},
    {"embed", makeVoid},
    {"fieldset", make<FIELDSET>},
    {"font", make<FONT>},
    {"form", makeWithoutPresets<FORM>},
    {"frame", make<FRAME>},
    {"frameset", make<FRAMESET>},
    {"h1", makeHeader<1>},
    {"h2", makeHeader<2>},
    {"h3", makeHeader<3>},
    {"h4", makeHeader<4>},
    {"h5", makeHeader<5>},
    {"h6", makeHeader<6>},
    {"head", make<HEAD>},
    {"hr", make<HORIZONTAL_LINE>},
    {"html", make<HTML>},
    {"i", make<ITALIC>},
    {"iframe", make<IFRAME>},
    {"img", make<IMAGE>},
    {"input", makeWithoutPresets<INPUT_FIELD>},
    {"isindex", make<INDEX>},
    {"kbd", make<KEYBOARD>},
    {"keygen", makeVoid},
    {"label", make<LABEL>},
    {"legend", make<LEGEND>},
    {"li", make<LIST_ENTRY>},
    {"link", makeWithoutPresets<EXTERNAL_CSS>},
    {"map", make<IMAGE_MAP>},
    {"menu", make<MENU_LIST>},
    {"meta", make<META>},
    {"noframes", make<NOFRAMES>},
    {"noscript", make<NOSCRIPT>},
    {"object", make<EMBEDED_OBJECT>},
    {"ol", make<NUMERIC_LIST>},
    {"option", make<SELECT_OPTION>},
    {"p", make<PARAGRAPH>},
    {"param", make<APPLET_PARAM>},
    {"pre", make<PREFORMATED_TEXT>},
    {"q", make<QUOTE>},
    {"s", make<STRIKE>},
    {"samp", make<EXAMPLE>},
    {"script", makeWithoutPresets<JAVA_SCRIPT>},
    {"select", make<SELECT>},
    {"small", make<SMALL>},
    {"source", makeVoid},
    {"span", makeSpan},
    {"strike", make<STRIKE>},
    {"strong", make<STRONG>},
    {"style", make<CSS_STYLE>},
    {"sub", make<SUBSCRIPT>},
    {"sup", make<SUPERSCRIPT>},
    {"table", make<TABLE>},
    {"tbody", make<TABLE_BODY>},
    {"td", make<TABLE_FIELD>},
    {"textarea", make<TEXTAREA>},
    {"tfoot", make<TABLE_FOOT>},
    {"th", make<TABLE_HEADER_FIELD>},
    {"thead", make<TABLE_HEAD>},
    {"title", make<TITLE>},
    {"tr", make<TABLE_RECORD>},
    {"track", makeVoid},
    {"tt", make<TYPE_WRITER>},
    {"u", make<UNDERLINE>},
    {"ul", make<BULLET_LIST>},
    {"var", make<VARIABLE>},
    {"wbr", makeVoid},
}};
// The binary search relies on this order, so a misplaced row stops the build. Digits sort before
// letters ("h6" before "head") and a prefix before the longer name ("b" before "base"). An array
// size larger than the number of rows fails here too, since the rows left over have empty names
// behind "wbr". Two equal names would pass, and the search would find the first.
static_assert(std::is_sorted(rows.begin(), rows.end(), [](const Row& a, const Row& b) { return a.name < b.name; }));

// Must be at least the length of the longest name in the table. A longer row would compile and
// never be found, because tags above this length skip the search.
constexpr std::size_t longestName = 10; // "blockquote"

} // namespace

xml::Element* Factory::createObject(const STRING& tag)
{
    const std::string_view text(tag.getText(), static_cast<std::size_t>(tag.getLength()));
    // This check also keeps the loop below inside the buffer, which has no room for a terminator;
    // the view carries the length instead.
    if (text.size() <= longestName) {
        char lower[longestName];
        // Only A to Z change, whatever the locale: "TextArea" becomes "textarea", and bytes
        // outside ASCII stay as they are and so match no row.
        for (std::size_t i = 0; i < text.size(); ++i)
            lower[i] = text[i] >= 'A' && text[i] <= 'Z' ? static_cast<char>(text[i] - 'A' + 'a') : text[i];
        const std::string_view name(lower, text.size());
        // Gives the first row that is not less than the name, which need not be equal: "bar" lands
        // on "base" and "xmp" on the end. Both checks after it are therefore needed.
        const auto row = std::lower_bound(rows.begin(), rows.end(), name,
                                          [](const Row& r, std::string_view n) { return r.name < n; });
        if (row != rows.end() && row->name == name)
            return row->maker(tag);
    }
    return xml::Factory::createObject(tag);
}

} // namespace qor::html
