#pragma once
// The elements that pages of newer HTML write without an end tag and that HTML 4 does not
// know: EMBED, SOURCE, TRACK, WBR, KEYGEN and BGSOUND. Each is a generic element that
// keeps its tag as it was written and takes no content, so that what follows its start
// tag stays beside it; it is written as that start tag alone.

#include "qor/string.h"
#include "qor/xml/node.h"

namespace qor::html {

class VoidElement : public xml::Any {
public:
    using Any::Any;

    bool isSimpleTag() const override;                       // true
    bool isValidChild(xml::Element* child) const override;  // false for every child
    xml::Element* createNew() const override;                // the same tag, nothing else
};

} // namespace qor::html
