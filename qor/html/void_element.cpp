// The generic elements without end tag.

#include "qor/html/void_element.h"

namespace qor::html {

bool VoidElement::isSimpleTag() const { return true; }
bool VoidElement::isValidChild(xml::Element*) const { return false; }
xml::Element* VoidElement::createNew() const { return new VoidElement(tag); }

} // namespace qor::html
