#pragma once
// The child tag lists of the HTML element classes: which tags HTML 4 lets an element
// hold. A list is a constant array of upper-case tag names ended by an empty name, the
// form that qor::findStringInList reads. The names stand in their stored order, which is
// the order an editor offers them in ("INS", "INPUT", "IFRAME"; "DL", "DIR", "DIV").
//
// "S" and "STRIKE" stand in no list, "LINK" only in the head list, and "HR" in the block
// and button lists but not in the inline one.

#include <array>
#include <cstddef>

namespace qor::html {

// A child tag list: names up to the empty name that ends it.
using TagList = const char* const*;

namespace detail {
// The names of a followed by those of b, with b's ending.
template <std::size_t A, std::size_t B>
constexpr std::array<const char*, A - 1 + B> joinTagLists(const std::array<const char*, A>& a,
                                                          const std::array<const char*, B>& b)
{
    std::array<const char*, A - 1 + B> joined{};
    for (std::size_t i = 0; i + 1 < A; ++i)
        joined[i] = a[i];
    for (std::size_t i = 0; i < B; ++i)
        joined[A - 1 + i] = b[i];
    return joined;
}
} // namespace detail

inline constexpr std::array<const char*, 1> emptyTagList = {""};

inline constexpr std::array<const char*, 40> inlineTagList = {
    "A",      "ABBR",  "ACRONYM",  "APPLET", "B",     "BASEFONT", "BDO",    "BIG",    "BLINK", "BR",
    "BUTTON", "CITE",  "CODE",     "DEL",    "DFN",   "EM",       "FONT",   "I",      "IMG",   "INS",
    "INPUT",  "IFRAME", "KBD",     "LABEL",  "MAP",   "OBJECT",   "Q",      "SAMP",   "SCRIPT", "SELECT",
    "SMALL",  "SPAN",  "STRONG",   "SUB",    "SUP",   "TEXTAREA", "TT",     "U",      "VAR",   "",
};

// The inline names, then these; "DEL" and "INS" stand in both halves.
inline constexpr std::array<const char*, 66> blockTagList = detail::joinTagLists(
    inlineTagList, std::array<const char*, 27>{
                       "ADDRESS", "BLOCKQUOTE", "CENTER", "DEL", "DIR",      "DIV",      "DL", "FIELDSET", "FORM",
                       "H1",      "H2",         "H3",     "H4",  "H5",       "H6",       "HR", "INS",      "ISINDEX",
                       "MENU",    "NOFRAMES",   "NOSCRIPT", "OL", "P",       "PRE",      "TABLE", "UL",    "",
                   });

inline constexpr std::array<const char*, 9> headTagList = {"BASE",   "ISINDEX", "LINK",  "META", "OBJECT",
                                                           "SCRIPT", "STYLE",   "TITLE", ""};
inline constexpr std::array<const char*, 8> tableTagList = {"CAPTION", "COL",   "COLGROUP", "TBODY",
                                                            "TFOOT",   "THEAD", "TR",       ""};
inline constexpr std::array<const char*, 2> tableSectionTagList = {"TR", ""};
inline constexpr std::array<const char*, 3> tableRowTagList = {"TH", "TD", ""};
inline constexpr std::array<const char*, 2> columnGroupTagList = {"COL", ""};
inline constexpr std::array<const char*, 2> listItemTagList = {"LI", ""};
inline constexpr std::array<const char*, 3> definitionListTagList = {"DD", "DT", ""};
inline constexpr std::array<const char*, 3> selectTagList = {"OPTGROUP", "OPTION", ""};
inline constexpr std::array<const char*, 4> documentElementTagList = {"HEAD", "BODY", "FRAMESET", ""};
inline constexpr std::array<const char*, 4> framesetTagList = {"FRAMESET", "FRAME", "NOFRAMES", ""};
inline constexpr std::array<const char*, 2> noframesTagList = {"BODY", ""};

inline constexpr std::array<const char*, 50> buttonTagList = {
    "ABBR",     "ACRONYM",  "ADDRESS", "APPLET", "B",     "BASEFONT", "BDO",  "BIG",    "BLOCKQUOTE", "BR",
    "CENTER",   "CITE",     "CODE",    "DFN",    "DL",    "DIR",      "DIV",  "EM",     "FONT",       "H1",
    "H2",       "H3",       "H4",      "H5",     "H6",    "HR",       "I",    "IMG",    "KBD",        "MAP",
    "MENU",     "NOFRAMES", "NOSCRIPT", "OBJECT", "OL",   "P",        "PRE",  "Q",      "SAMP",       "SCRIPT",
    "SMALL",    "SPAN",     "STRONG",  "SUB",    "SUP",   "TABLE",    "TT",   "UL",     "VAR",        "",
};

} // namespace qor::html
