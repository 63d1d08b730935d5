/*
 * Looks up children, attributes and text in the parsed definition and decides which kind of series
 * a data element makes. The lookups are linear scans that borrow from the XML tree: returned
 * elements belong to it and must not be deleted.
 */
#include "Source/qvrViewer/report_definition.h"


using qor::STRING;
using qor::xml::Element;

namespace report_format {

namespace {

// The cast lets only container nodes through, so text and other node types never match a name.
bool isElementNamed(const Element& node, const char* name)
{
    return dynamic_cast<const qor::xml::XmlContainer*>(&node) && node.getTag() == name;
}

struct KindWord {
    const char* word;
    SeriesKind kind;
};

// The type words of a series.
constexpr KindWord kindWords[] = {
    {"line", SeriesKind::line},
    {"bar", SeriesKind::bar},
    {"area", SeriesKind::area},
    {"pie", SeriesKind::pie},
};

} // namespace

Element* firstChild(const Element& parent, const char* name)
{
    for (uint32_t i = 0; i < parent.getNumObjects(); ++i)
        if (Element* child = parent.getElement(i); isElementNamed(*child, name))
            return child;
    return nullptr;
}

std::vector<Element*> children(const Element& parent, const char* name)
{
    std::vector<Element*> found;
    for (uint32_t i = 0; i < parent.getNumObjects(); ++i)
        if (Element* child = parent.getElement(i); isElementNamed(*child, name))
            found.push_back(child);
    return found;
}

STRING attribute(const Element& element, const char* name)
{
    for (uint32_t i = 0; i < element.getNumAttributes(); ++i)
        if (element.getAttributeNameAt(i) == name)
            return element.getAttributeValueAt(i);
    return STRING();
}

// Only direct children count: "a<b>c</b>d" gives "ad".
STRING textOf(const Element& element)
{
    STRING text;
    for (uint32_t i = 0; i < element.getNumObjects(); ++i) {
        const Element* child = element.getElement(i);
        if (dynamic_cast<const qor::xml::PCData*>(child) || dynamic_cast<const qor::xml::CData*>(child))
            text += child->getValue(qor::xml::plainOutput);
    }
    return text;
}

// The chart's type is used only when the element has none. An unknown word on the element gives
// none, even if the chart's type is valid.
SeriesKind seriesKindOf(const Element& data, const Element& chart)
{
    STRING type = attribute(data, "type");
    if (type.isEmpty())
        type = attribute(chart, "type");
    for (const KindWord& known : kindWords)
        if (type == known.word)
            return known.kind;
    return SeriesKind::none;
}

} // namespace report_format
