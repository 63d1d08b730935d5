#pragma once
// The frame of every HTML document: the root HTML with its HEAD, which holds the meta
// data and the TITLE, and its BODY, which holds what is shown. A page made from nothing
// (a status page, a report) is an HTML built with its title, whose getBody receives the
// content.

#include <array>

#include "qor/html/element_class.h"
#include "qor/html/html_base.h"
#include "qor/html/tag_lists.h"

namespace qor::html {

class HEAD;
class BODY;

inline constexpr std::array<const char*, 8> bodyNames = {"alink",  "background", "bgcolor", "link",
                                                         "onload", "onunload",   "text",    "vlink"};

class HTML : public ElementClass<HTML, "HTML", NonVisual, WithValue> {
public:
    // A title that is not empty makes a HEAD holding a TITLE with the title as one text;
    // without one the element has no child.
    explicit HTML(const char* title = nullptr);

    TagList getChildTagList() const override { return documentElementTagList.data(); }

    // The first HEAD (BODY) child, however it came: made here, read, cloned or added.
    // Only when there is none is a new one made and appended. Nothing is remembered, so
    // a child taken out or destroyed is never handed out.
    HEAD* getHead();
    BODY* getBody();
};

class HEAD : public ElementClass<HEAD, "HEAD", WithValue, NonVisual> {
public:
    TagList getChildTagList() const override { return headTagList.data(); }
};

// Text alone. A given text, also an empty one, is one text child, line ends kept.
class TITLE : public ElementClass<TITLE, "TITLE", WithPCData, NonVisual> {
public:
    explicit TITLE(const char* text = nullptr) : ElementClass(text) {}
};

class BODY : public ElementClassWithNames<BODY, "BODY", bodyNames, WithBlock, NonVisual> {};

} // namespace qor::html
