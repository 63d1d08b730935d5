#pragma once
// The attribute vocabulary of the HTML element classes and the pieces of their attribute
// text: the names that nearly every element accepts, the presentational attributes that
// are also written as a CSS "style", and the typed-field piece that classes with fields
// of their own append behind the stored attributes.

#include <array>
#include <cstdint>
#include <span>

#include "qor/array.h"
#include "qor/html/html_base.h"
#include "qor/string.h"

namespace qor::html {

// Every element but SCRIPT and STYLE accepts these, in this order.
inline constexpr std::array<const char*, 16> commonAttributeNames = {
    "id",          "title",       "style",       "class",      "dir",        "lang",
    "onclick",     "ondblclick",  "onmousedown", "onmouseup",  "onmouseover", "onmousemove",
    "onmouseout",  "onkeypress",  "onkeydown",   "onkeyup",
};

// The presentational attributes in the order they are looked up; each declaration is
// the text before the value, the value as stored, and ";".
inline constexpr std::array<StyleDeclaration, 5> presentationalStyles = {{
    {"bgcolor", "background-color:"},
    {"valign", " vertical-align:"},
    {"align", "  text-align:"},
    {"width", "  width:"},
    {"height", "  height:"},
}};

// Appends the names, in their order, behind what names holds.
void appendNames(ArrayOfStrings& names, std::span<const char* const> list);

// Appends one typed field as an element's attribute text writes it: a blank, then
// name="value" coded for the mode (a whole number in plain decimal).
void appendTypedField(STRING& text, const char* name, const STRING& value, int mode);
void appendTypedField(STRING& text, const char* name, int32_t value, int mode);

// Whether the element stores an attribute of that name, compared without case.
bool storesAttribute(const xml::Element& element, const char* name);
// A typed field appended only when the element stores no attribute of its name: the
// stored one stands, so reading a page and writing it back keeps one value, the page's.
void appendTypedFieldUnlessStored(const xml::Element& element, STRING& text, const char* name,
                                  const STRING& value, int mode);
void appendTypedFieldUnlessStored(const xml::Element& element, STRING& text, const char* name, int32_t value,
                                  int mode);

} // namespace qor::html
