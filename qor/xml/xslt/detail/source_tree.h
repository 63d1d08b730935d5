#pragma once
// For the XSLT layer's own use: a source document handed to libxml2 as a tree built
// straight from ours, where writing it out and reading it back would cost most of a
// report's time. The tree is the one libxml2 makes of our writer's text with
// sourceOptions (blank runs between elements dropped, CDATA sections read as text),
// node for node, for the documents whose text reads back plainly: one root, elements,
// character data and CDATA sections alone, names without namespaces, texts of XML
// characters that are either ASCII and UTF-8 or ASCII and Windows-1252, and no run of
// character data that is blanks alone (where libxml2 guesses). Any other document
// crosses by text.

#include <libxml/parser.h>
#include <libxml/tree.h>

#include "qor/xml/node.h"

namespace qor::xml::xslt_detail {

// The trees our writer made: deep, large and with the line breaks it puts between
// elements, which are not content. CDATA sections are text to XSLT.
constexpr int crossingOptions = XML_PARSE_HUGE | XML_PARSE_NOBLANKS | XML_PARSE_NOCDATA;
// The source's short texts stored in their nodes (about half the reading time): the
// engine changes no text of the source, it only strips blank runs.
constexpr int sourceOptions = crossingOptions | XML_PARSE_COMPACT;

// The tree, its base URI the document's file name (none when empty); null when the
// document must cross by text. The caller frees it.
xmlDocPtr buildSourceTree(const Document& document);

} // namespace qor::xml::xslt_detail
