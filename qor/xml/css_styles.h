#pragma once
// The CSS properties the system knows: Styles, one value for each of them; the property
// table that names them, tells which member each fills, whether it is inherited or a
// shorthand and its initial value; and the reader of declaration blocks and style
// attributes, which spreads shorthand values over their parts.

#include <cstdint>
#include <istream>

#include "qor/string.h"
#include "qor/xml/css_value.h"

namespace qor::css {

// One value for each property; shorthands have members of their own. Declared values
// of a rule or a style attribute, or the computed values of an element.
struct Styles {
    Value background;
    Value backgroundColor;
    Value backgroundImage;
    Value display;
    Value cssFloat; // float
    Value position;
    Value left;
    Value right;
    Value top;
    Value bottom;
    Value width;
    Value height;
    Value margin;
    Value marginLeft;
    Value marginRight;
    Value marginTop;
    Value marginBottom;
    Value padding;
    Value paddingLeft;
    Value paddingRight;
    Value paddingTop;
    Value paddingBottom;
    Value border;
    Value borderColor;
    Value borderStyle;
    Value borderWidth;
    Value borderLeft;
    Value borderRight;
    Value borderTop;
    Value borderBottom;
    Value borderLeftColor;
    Value borderRightColor;
    Value borderTopColor;
    Value borderBottomColor;
    Value borderLeftStyle;
    Value borderRightStyle;
    Value borderTopStyle;
    Value borderBottomStyle;
    Value borderLeftWidth;
    Value borderRightWidth;
    Value borderTopWidth;
    Value borderBottomWidth;
    Value color;
    Value fontFamily;
    Value fontSize;
    Value fontWeight;
    Value fontStyle;
    Value textDecoration;
    Value letterSpacing;
    Value lineHeight;
    Value textAlign;
    Value textIndent;
    Value whiteSpace;
    Value listStyleType;

    // Reads "name: value;" declarations up to and including the '}' that ends the block,
    // or to the end of the input. A later declaration of a property replaces an earlier
    // one; unknown properties and declarations without ':' are dropped.
    void readDeclarations(std::istream& in, bool lowerCase);
    // The declarations of a style attribute.
    void readStyleText(const STRING& text, bool lowerCase);
    // Fills the parts of a shorthand from its words, each part marked fromShorthand.
    void expandShorthand(Value Styles::*shorthand);
    // The text-decoration words as TextDecoration flags.
    int getTextDecoration() const;
};

inline constexpr int numStyleValues = 54;
static_assert(sizeof(Styles) == numStyleValues * sizeof(Value), "Styles holds values only");

// Flags of getTextDecoration.
enum TextDecoration : int {
    textDecorationNone = 1,
    textDecorationUnderline = 2,
    textDecorationLineThrough = 4,
};

// Bits of a property row's flag word.
inline constexpr uint32_t inheritedProperty = 0x1;
inline constexpr uint32_t shorthandProperty = 0x100;

struct PropertyRow {
    const char* name;
    Value Styles::*member;
    uint32_t flags;
    const char* initial; // null: none
};

// The properties in the order that lookups, the cascade and the style frame walk them.
// padding-bottom stands twice: lookups find the first, both fill the same member.
inline constexpr PropertyRow propertyTable[] = {
    {"background", &Styles::background, shorthandProperty, nullptr},
    {"background-color", &Styles::backgroundColor, inheritedProperty, "transparent"},
    {"background-image", &Styles::backgroundImage, 0, "none"},
    {"border", &Styles::border, shorthandProperty, nullptr},
    {"border-color", &Styles::borderColor, shorthandProperty, nullptr},
    {"border-bottom", &Styles::borderBottom, shorthandProperty, nullptr},
    {"border-bottom-color", &Styles::borderBottomColor, 0, nullptr},
    {"border-bottom-style", &Styles::borderBottomStyle, 0, "none"},
    {"border-bottom-width", &Styles::borderBottomWidth, 0, nullptr},
    {"border-left", &Styles::borderLeft, shorthandProperty, nullptr},
    {"border-left-color", &Styles::borderLeftColor, 0, nullptr},
    {"border-left-style", &Styles::borderLeftStyle, 0, "none"},
    {"border-left-width", &Styles::borderLeftWidth, 0, nullptr},
    {"border-top", &Styles::borderTop, shorthandProperty, nullptr},
    {"border-top-color", &Styles::borderTopColor, 0, nullptr},
    {"border-top-style", &Styles::borderTopStyle, 0, "none"},
    {"border-top-width", &Styles::borderTopWidth, 0, nullptr},
    {"border-right", &Styles::borderRight, shorthandProperty, nullptr},
    {"border-right-color", &Styles::borderRightColor, 0, nullptr},
    {"border-right-style", &Styles::borderRightStyle, 0, "none"},
    {"border-right-width", &Styles::borderRightWidth, 0, nullptr},
    {"border-style", &Styles::borderStyle, shorthandProperty, nullptr},
    {"border-width", &Styles::borderWidth, shorthandProperty, nullptr},
    {"bottom", &Styles::bottom, 0, nullptr},
    {"color", &Styles::color, inheritedProperty, nullptr},
    {"display", &Styles::display, 0, "inline"},
    {"float", &Styles::cssFloat, 0, "none"},
    {"font-family", &Styles::fontFamily, inheritedProperty, nullptr},
    {"font-size", &Styles::fontSize, inheritedProperty, nullptr},
    {"font-style", &Styles::fontStyle, inheritedProperty, nullptr},
    {"font-weight", &Styles::fontWeight, inheritedProperty, nullptr},
    {"height", &Styles::height, 0, nullptr},
    {"left", &Styles::left, 0, nullptr},
    {"letter-spacing", &Styles::letterSpacing, inheritedProperty, nullptr},
    {"line-height", &Styles::lineHeight, inheritedProperty, nullptr},
    {"list-style-type", &Styles::listStyleType, inheritedProperty, nullptr},
    {"margin", &Styles::margin, shorthandProperty, nullptr},
    {"margin-left", &Styles::marginLeft, 0, nullptr},
    {"margin-right", &Styles::marginRight, 0, nullptr},
    {"margin-top", &Styles::marginTop, 0, nullptr},
    {"margin-bottom", &Styles::marginBottom, 0, nullptr},
    {"padding", &Styles::padding, shorthandProperty, nullptr},
    {"padding-bottom", &Styles::paddingBottom, 0, nullptr},
    {"padding-left", &Styles::paddingLeft, 0, nullptr},
    {"padding-right", &Styles::paddingRight, 0, nullptr},
    {"padding-top", &Styles::paddingTop, 0, nullptr},
    {"padding-bottom", &Styles::paddingBottom, 0, nullptr},
    {"position", &Styles::position, 0, "static"},
    {"right", &Styles::right, 0, nullptr},
    {"text-align", &Styles::textAlign, inheritedProperty, "left"},
    {"text-decoration", &Styles::textDecoration, 0, nullptr},
    {"text-indent", &Styles::textIndent, inheritedProperty, nullptr},
    {"top", &Styles::top, 0, nullptr},
    {"white-space", &Styles::whiteSpace, 0, "normal"},
    {"width", &Styles::width, 0, nullptr},
};

inline constexpr int numPropertyRows = 55;
static_assert(sizeof(propertyTable) / sizeof(propertyTable[0]) == numPropertyRows);

// The first row whose name equals name without regard to case; null when none does.
const PropertyRow* findProperty(const STRING& name);

} // namespace qor::css
