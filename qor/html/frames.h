#pragma once
// The frame elements: FRAMESET holds framesets, frames and NOFRAMES but no text; FRAME
// takes no child; IFRAME is an inline frame with block content; NOFRAMES holds a BODY
// and text.

#include <array>

#include "qor/html/element_class.h"
#include "qor/html/html_base.h"
#include "qor/html/tag_lists.h"

namespace qor::html {

inline constexpr std::array<const char*, 4> framesetNames = {"cols", "onload", "onunload", "rows"};
inline constexpr std::array<const char*, 8> frameNames = {"frameborder", "longdesc", "marginwidth", "marginheight",
                                                          "name",        "noresize", "scrolling",   "src"};
inline constexpr std::array<const char*, 10> iframeNames = {"align",        "frameborder", "height", "longdesc",
                                                            "marginwidth",  "marginheight", "name",  "scrolling",
                                                            "src",          "width"};

class FRAMESET : public ElementClassWithNames<FRAMESET, "FRAMESET", framesetNames, WithValue, NonVisual> {
public:
    TagList getChildTagList() const override { return framesetTagList.data(); }
};
class FRAME : public ElementClassWithNames<FRAME, "FRAME", frameNames, SimpleTag, NonVisual> {};
class IFRAME : public ElementClassWithNames<IFRAME, "IFRAME", iframeNames, WithBlock, InlineElements> {};
class NOFRAMES : public ElementClass<NOFRAMES, "NOFRAMES", WithBlock, BlockElements> {
public:
    TagList getChildTagList() const override { return noframesTagList.data(); }
};

} // namespace qor::html
