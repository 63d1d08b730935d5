#pragma once
// Reading a report definition (".qvr"): the rules of its format that hold for every
// element. Names of elements and attributes and keyword values compare exactly, letter
// case included; an absent attribute and an empty one are the same; a single child is
// the first direct child of that name, the rest are ignored.

#include <vector>

#include "qor/string.h"
#include "qor/xml/node.h"

namespace report_format {

// The element that holds the whole definition, a top-level element of the document.
constexpr const char* reportElementName = "sql_report";

// The first direct child of the parent with the name; null when there is none.
qor::xml::Element* firstChild(const qor::xml::Element& parent, const char* name);

// The direct children of the parent with the name, in document order.
std::vector<qor::xml::Element*> children(const qor::xml::Element& parent, const char* name);

// The value of the attribute of exactly that name; empty when it is absent.
qor::STRING attribute(const qor::xml::Element& element, const char* name);

// The element's text: its texts and CDATA sections in order, entities decoded.
qor::STRING textOf(const qor::xml::Element& element);

// The kinds of chart series.
enum class SeriesKind { none, line, bar, area, pie };

// The kind of the series a data element makes: its own type, else the chart's; none
// (the element makes no series) for any word other than line, bar, area and pie.
SeriesKind seriesKindOf(const qor::xml::Element& data, const qor::xml::Element& chart);

} // namespace report_format
