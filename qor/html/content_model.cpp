// The child rules and the handing out of a child tag list.

#include "qor/html/content_model.h"

#include "qor/charset.h"
#include "qor/string.h"

namespace qor::html {

namespace {

bool isComment(const xml::Element* child) { return xml::isNodeOf<xml::Comment>(child); }

bool hasTag(const xml::Element* child, const char* tag) { return CI_STRING(child->getTag()) == tag; }

// Whether the tag, upper-cased through the library's table, is a name of the list: compared
// in place, since the rules are asked for every node a parser places.
bool isInTagList(const STRING& tag, TagList list)
{
    const char* text = tag.getText();
    if (!text || !*text || !list)
        return false;
    for (; *list && **list; ++list) {
        const char* name = *list;
        std::size_t i = 0;
        while (text[i] && toUpperAnsi(text[i]) == static_cast<uint8_t>(name[i]))
            ++i;
        if (!text[i] && !name[i])
            return true;
    }
    return false;
}

// The rules after the comment: a tag with a prefix, else one of the list.
bool acceptsTag(const HtmlBase& element, const STRING& tag)
{
    return tag.searchChar(':') > 0 || isInTagList(tag, element.getChildTagList());
}

} // namespace

bool generalRule(const HtmlBase& element, const xml::Element* child)
{
    return isComment(child) || acceptsTag(element, child->getTag());
}

bool textRule(const HtmlBase& element, const xml::Element* child)
{
    const STRING tag = child->getTag();
    return tag.isEmpty() || isComment(child) || acceptsTag(element, tag);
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
