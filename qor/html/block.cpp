// The block elements that answer more than their tag.

#include "qor/html/block.h"

#include "qor/html/attributes.h"
#include "qor/html/content_model.h"
#include "qor/number_text.h"

namespace qor::html {

bool ADDRESS::isValidChild(xml::Element* child) const { return addressRule(*this, child); }

HEADER::HEADER(int32_t level) : level(level) {}

STRING HEADER::getTag() const
{
    if (level >= 1 && level <= 9) { // asked at every check of a heading: one text, not a sum
        const char tag[] = {'H', static_cast<char>('0' + level), '\0'};
        return tag;
    }
    return "H" + formatNumber(level);
}

xml::Element* HEADER::createNew() const { return new HEADER(level); }

void HEADER::getAvailableAttributes(ArrayOfStrings& names) const
{
    appendNames(names, alignNames);
    HtmlBase::getAvailableAttributes(names);
}

} // namespace qor::html
