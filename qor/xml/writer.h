#pragma once
// XML output: node trees written back as text. Every node writes itself through the
// virtual operations generate (the node as markup), getValue (its content) and
// getAttributes (its attributes) of qor/xml/node.h, all for one output mode
// (plainOutput, xmlOutput, xhtmlOutput, htmlOutput); a document is written by
// Document::generateDoc, a single element as a stand-alone document by
// Element::generateWithHeader. A container's content is written in one pass into one
// text, so that writing costs time in proportion to the size of the output at any depth:
// the containers inside it are written there with the element markup of
// Element::generate (getTag, getAttributes, holdsText, isRawContent, isSimpleTag and the
// children), not through a generate or getValue of their own; other nodes give their text
// through generate.
//
// An element that answers isSimpleTag (HTML's BR, IMG, INPUT) is written as its start tag
// alone in the HTML and plain modes and closes itself ("<BR />") in the XML modes, so that
// the XML output of any tree is well-formed.
//
// XML output carries every character of the texts: markup characters and the characters
// that a reader would change (CR in text; tab, line feed and CR in attribute values) are
// written as entities or character references, a CDATA section is split where its text
// holds "]]>" or a CR, and line breaks are added only between the children of elements
// that hold no text. The header names the encoding of the bytes that follow.
//
// The text of an element with raw content (HTML's script and style) never becomes markup:
// HTML output writes it as stored but for each "</" followed by the element's tag in any
// letter case, which becomes "<\/", and its line ends, which become line feeds as a
// reader takes them; XML output writes it as CDATA sections.

#include <cstdint>

#include "qor/string.h"
#include "qor/xml/node.h"

namespace qor::xml {

// name="value": the value coded for the mode (XML entities in xmlOutput, HTML entities
// in xhtmlOutput, '&' as "&amp;" and a CR as "&#13;" in htmlOutput, as stored otherwise),
// with a double quote as "&quot;" in every mode.
STRING makeAttribute(const STRING& name, const STRING& value, int mode);
// The same with the decimal text of the value.
STRING makeIntAttribute(const STRING& name, int64_t value, int mode);

// A document whose text begins with U+FEFF would begin with the bytes of a UTF-8
// byte-order mark, which a reader drops as one: that character becomes the reference
// "&#65279;", the text keeping its character-set tag.
void referLeadingByteOrderMark(STRING& text);

} // namespace qor::xml
