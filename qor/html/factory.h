#pragma once
// The element factory of HTML: a tag name turned into a new, empty element of its HTML
// element class, for the HTML parser, the XSLT transformer's html output and the editor's
// change of an element's tag.
//
// The 89 tag names of HTML 4 match as whole names without regard to ASCII case: nothing
// is trimmed and no prefix is taken off, and "h1" to "h6" give a HEADER of that level.
// The elements that newer HTML writes without an end tag (qor/html/void_element.h) give a
// VoidElement, and any other name gives what the XML factory gives, an Any with the tag
// exactly as written. Nothing is ever null.
//
// An element made here carries nothing of its own but OPTION's one empty text: no FORM
// "ACTION" or "METHOD" (the environment is not read), no INPUT "type" (HTML's default, a
// text field), no LINK "href", "rel" or "type", no SCRIPT "language". Its SPAN is always
// a SPAN, whatever attributes it is given.

#include "qor/string.h"
#include "qor/xml/node.h"
#include "qor/xml/parser.h"

namespace qor::html {

class Factory : public xml::Factory {
public:
    // A new element for the tag; the caller owns it.
    xml::Element* createObject(const STRING& tag) override;
};

} // namespace qor::html
