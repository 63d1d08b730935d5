#pragma once
// Inline text and its presentation: the text run HTML_TEXT, FONT, BASEFONT and the link A.
//
// A run carries bold, italic, underline and an HTML font size as typed fields and writes
// them as CSS declarations joined to its "style": a SPAN while its attribute text is not
// empty, its content alone otherwise (asked afresh on every call), unless it is always a
// SPAN, as a run read from a page or made from the tag "span" is. The web server's
// status pages carry their message in a run of size 7.

#include <array>
#include <cstdint>

#include "qor/html/element_class.h"
#include "qor/html/html_base.h"
#include "qor/string.h"

namespace qor::html {

inline constexpr std::array<const char*, 3> fontNames = {"color", "face", "size"};
inline constexpr std::array<const char*, 14> anchorNames = {"accesskey", "charset", "coords", "href",  "hreflang",
                                                            "name",      "onblur",  "onfocus", "rel",  "rev",
                                                            "shape",     "tabindex", "target", "type"};

// The percentage of each HTML font size, 0 (no size) to 7.
inline constexpr std::array<int32_t, 8> fontSizePercents = {0, 66, 90, 100, 112, 150, 200, 300};
inline constexpr int32_t largestFontSize = 7;

class HTML_TEXT : public WithInline, public InlineElements {
public:
    // A given text is added split into lines.
    explicit HTML_TEXT(const char* text = nullptr) : WithInline(text) {}

    // "SPAN" when always a SPAN or while the attribute text in HTML output is not empty,
    // else empty.
    STRING getTag() const override;
    // The common text with the run's declarations in its one "style": "font-style:italic;",
    // "text-decoration:underline;", "font-weight:bold;" and "font-size:" with the
    // percentage of the size (below 0 as 0, above 7 as 7) and "%;", in this order, behind
    // a stored or built style; without one a blank and a "style" of the run's own.
    STRING getAttributes(int mode) const override;
    // The element's markup while it is a SPAN, else its content alone: the text the
    // general writer gives.
    STRING generate(int mode) const override;
    // An empty run with this one's typed fields.
    xml::Element* createNew() const override;

    bool bold = false;
    bool underline = false;
    bool italic = false;
    int32_t size = 0; // 1 to 7; 0 for none
    // Written as a SPAN whatever its attributes, so that its end tag finds it while it is
    // read and writing keeps the element.
    bool alwaysSpan = false;

protected:
    void copyTypedFields(HtmlBase& target) const override;

private:
    STRING runStyle() const;
};

class FONT : public ElementClassWithNames<FONT, "FONT", fontNames, WithInline, InlineElements> {};

// Takes no child.
class BASE_FONT : public ElementClass<BASE_FONT, "BASEFONT", SimpleTag, InlineElements> {};

class ANCHOR : public ElementClassWithNames<ANCHOR, "A", anchorNames, WithInline, InlineElements> {
public:
    // In this order, each only when given and not empty: "HREF", the text as one child,
    // "TARGET" (the names in capitals).
    explicit ANCHOR(const char* href = nullptr, const char* text = nullptr, const char* target = nullptr);

    bool isValidChild(xml::Element* child) const override; // the anchor rule: no A inside an A
};

} // namespace qor::html
