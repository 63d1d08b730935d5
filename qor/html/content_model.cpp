// The child rules and the handing out of a child tag list.

#include "qor/html/content_model.h"

#include "qor/string.h"
#include "qor/text_match.h"

namespace qor::html {

namespace {

bool isComment(const xml::Element* child) { return dynamic_cast<const xml::Comment*>(child) != nullptr; }

bool hasTag(const xml::Element* child, const char* tag) { return CI_STRING(child->getTag()) == tag; }

} // namespace

bool generalRule(const HtmlBase& element, const xml::Element* child)
{
    if (isComment(child))
        return true;
    if (!child->getPrefix().isEmpty())
        return true;
    STRING tag = child->getTag();
    tag.upperCase();
    return findStringInList(tag.getText(), element.getChildTagList()) >= 0;
}

bool textRule(const HtmlBase& element, const xml::Element* child)
{
    return child->getTag().isEmpty() || generalRule(element, child);
}

bool addressRule(const HtmlBase& element, const xml::Element* child)
{
    return isComment(child) || hasTag(child, "P") || textRule(element, child);
}

bool anchorRule(const HtmlBase& element, const xml::Element* child)
{
    if (isComment(child))
        return true;
    return textRule(element, child) && !hasTag(child, "A");
}

bool formRule(const HtmlBase& element, const xml::Element* child)
{
    if (isComment(child))
        return true;
    return textRule(element, child) && !hasTag(child, "FORM");
}

bool fieldsetRule(const HtmlBase& element, const xml::Element* child)
{
    return isComment(child) || textRule(element, child) || hasTag(child, "LEGEND");
}

bool embeddedObjectRule(const HtmlBase& element, const xml::Element* child)
{
    return isComment(child) || hasTag(child, "PARAM") || textRule(element, child);
}

bool imageMapRule(const HtmlBase& element, const xml::Element* child)
{
    return isComment(child) || textRule(element, child) || hasTag(child, "AREA");
}

void appendTagList(ArrayOfStrings& names, TagList list)
{
    for (; **list; ++list)
        names.elementAt(names.size()) = *list;
}

} // namespace qor::html
