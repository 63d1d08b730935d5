/*
 * Turns CSS keywords into numbers by their place in fixed lists, so that the rest of the viewer
 * compares integers instead of texts; keywordIndex does the lookup in whichever list its caller
 * passes.
 */
#include "frond/viewer/keywords.h"

#include "qor/text_match.h"

namespace frond {

// The order must match the enum Display: "table" stands at 6, and the layout takes every display
// from displayTable up together.
const char* const displayKeywords[] = {"none",
                                       "inline",
                                       "inline-block",
                                       "block",
                                       "list-item",
                                       "inline-table",
                                       "table",
                                       "table-header-group",
                                       "table-row-group",
                                       "table-footer-group",
                                       "table-row",
                                       "table-cell",
                                       ""};
const char* const positionKeywords[] = {"static", "relative", "absolute", "fixed", ""};
// The layout tests these by bare number: 1 floats to the left, 2 to the right.
const char* const floatKeywords[] = {"none", "left", "right", ""};
const char* const listStyleKeywords[] = {"none",    "circle",  "disc", "square", "decimal", "decimal-leading-zero",
                                         "upper-alpha", "lower-alpha", ""};
const char* const borderStyleKeywords[] = {"none",   "hidden", "dotted", "dashed", "solid", "double",
                                           "groove", "ridge",  "inset",  "outset", ""};
const char* const whiteSpaceKeywords[] = {"normal", "nowrap", "pre", "pre-wrap", "pre-line", ""};
// Bare numbers in the layout too: 1 halves a line's free width, 2 moves the line by all of it.
const char* const textAlignKeywords[] = {"left", "center", "right", ""};
const char* const fontStyleKeywords[] = {"normal", "italic", "oblique", ""};

int keywordIndex(const qor::STRING& value, const char* const* keywords)
{
    return qor::findStringInList(value.getText(), keywords);
}

} // namespace frond
