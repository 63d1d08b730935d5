// The HTML document's root rule, copy and output.

#include "qor/html/document.h"

#include "qor/string.h"
#include "qor/xml/writer.h"

namespace qor::html {

xml::Element* Document::createNew() const { return new Document(fileName); }

bool Document::isValidChild(xml::Element* child) const
{
    // Tested by node type first, because comments and DOCTYPEs answer an empty tag, which the
    // comparison with "HTML" below would refuse.
    if (xml::isNodeOf<xml::Comment>(child) || xml::isNodeOf<xml::DocType>(child))
        return true;
    return CI_STRING(child->getTag()) == "HTML";
}

STRING Document::generateDoc() const
{
    STRING page = getValue(xml::htmlOutput);
    // Takes the finished page, since only its very beginning matters.
    xml::referLeadingByteOrderMark(page);
    return page;
}

} // namespace qor::html
