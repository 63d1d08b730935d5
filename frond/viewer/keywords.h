#pragma once
// The CSS keywords that the markup viewer keeps as numbers: each property's value is
// looked up in a fixed list, exactly and with case, and the index stands for it; an
// empty value and any value outside the list give -1. The order of each list is the
// contract: building, layout and painting compare the indexes by number.

#include "qor/string.h"

namespace frond {

// "none", "inline", "inline-block", "block", "list-item", "inline-table", "table",
// "table-header-group", "table-row-group", "table-footer-group", "table-row",
// "table-cell".
extern const char* const displayKeywords[];
// "static", "relative", "absolute", "fixed".
extern const char* const positionKeywords[];
// "none", "left", "right".
extern const char* const floatKeywords[];
// "none", "circle", "disc", "square", "decimal", "decimal-leading-zero", "upper-alpha",
// "lower-alpha".
extern const char* const listStyleKeywords[];
// "none", "hidden", "dotted", "dashed", "solid", "double", "groove", "ridge", "inset",
// "outset".
extern const char* const borderStyleKeywords[];
// "normal", "nowrap", "pre", "pre-wrap", "pre-line".
extern const char* const whiteSpaceKeywords[];
// "left", "center", "right".
extern const char* const textAlignKeywords[];
// "normal", "italic", "oblique".
extern const char* const fontStyleKeywords[];

// The index of the value in the list, -1 for an empty or unknown value.
int keywordIndex(const qor::STRING& value, const char* const* keywords);

// Display indexes that the viewer tells apart.
enum Display : int {
    displayNone = 0,
    displayInline = 1,
    displayInlineBlock = 2,
    displayBlock = 3,
    displayListItem = 4,
    displayInlineTable = 5,
    displayTable = 6,
    displayTableHeaderGroup = 7,
    displayTableRowGroup = 8,
    displayTableFooterGroup = 9,
    displayTableRow = 10,
    displayTableCell = 11,
};

// Position indexes: above relative, a box is laid out apart.
enum Position : int {
    positionStatic = 0,
    positionRelative = 1,
    positionAbsolute = 2,
    positionFixed = 3,
};

enum WhiteSpace : int {
    whiteSpaceNormal = 0,
    whiteSpaceNowrap = 1,
    whiteSpacePre = 2,
    whiteSpacePreWrap = 3,
    whiteSpacePreLine = 4,
};

} // namespace frond
