#pragma once
// The HTML document: an XML document whose top level holds its root element HTML (in
// any letter case), comments and DOCTYPEs, and nothing else, and that writes itself as
// HTML. What the document refuses is replaced by the text that names it
// ("Invalid object found: BODY within " and a line feed; the document's tag is empty).

#include "qor/string.h"
#include "qor/xml/node.h"

namespace qor::html {

class Document : public xml::Document {
public:
    explicit Document(const STRING& fileName) : xml::Document(fileName) {}

    // An empty document with this one's file name: no child, no style rule.
    xml::Element* createNew() const override;
    // A comment, a DOCTYPE, or an element whose tag is "HTML" ignoring case.
    bool isValidChild(xml::Element* child) const override;
    // The top-level nodes in HTML output, one after the other: no declaration of its own,
    // a DOCTYPE where it stands, followed by a line feed before the root.
    STRING generateDoc() const override;
};

} // namespace qor::html
