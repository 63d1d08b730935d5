#pragma once
// The child rules of the HTML element classes: which node an element may take as a
// child. The general and the text rule read the element's child tag list; the rules of
// single classes compare the child's tag with one name of their own, ignoring case and
// prefixes, and otherwise fall back on the text rule. A child's tag is what its getTag
// answers: empty for text, CDATA, comments and DOCTYPEs, the target of a processing
// instruction.
//
// The rules look at the child alone, not at its children or attributes nor at the
// children the element already has. Refusing is their answer; they never fail.

#include "qor/array.h"
#include "qor/html/html_base.h"
#include "qor/html/tag_lists.h"
#include "qor/xml/node.h"

namespace qor::html {

// A comment; a tag with a prefix ("svg:rect"); a tag that, upper-cased through the
// library's table, equals a name of the element's list. An empty tag equals none.
bool generalRule(const HtmlBase& element, const xml::Element* child);
// A node without a tag, else the general rule.
bool textRule(const HtmlBase& element, const xml::Element* child);

// The rules of single classes, each a sequence whose first match decides.
// ADDRESS: a comment; "P"; the text rule.
bool addressRule(const HtmlBase& element, const xml::Element* child);
// A: a comment; refused by the text rule: no; "A": no; otherwise yes.
bool anchorRule(const HtmlBase& element, const xml::Element* child);
// FORM: a comment; refused by the text rule: no; "FORM": no; otherwise yes.
bool formRule(const HtmlBase& element, const xml::Element* child);
// FIELDSET: a comment; the text rule; "LEGEND"; otherwise no.
bool fieldsetRule(const HtmlBase& element, const xml::Element* child);
// APPLET and OBJECT: a comment; "PARAM"; the text rule.
bool embeddedObjectRule(const HtmlBase& element, const xml::Element* child);
// MAP: a comment; the text rule; "AREA"; otherwise no.
bool imageMapRule(const HtmlBase& element, const xml::Element* child);

// Appends the names of the list, in its order, behind what names holds.
void appendTagList(ArrayOfStrings& names, TagList list);

} // namespace qor::html
