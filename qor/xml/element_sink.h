#pragma once
// Elements written one call at a time, for a writer whose document may go to more than
// one form: the node classes (ElementTree) or the XSLT engine's own tree
// (qor/xml/xslt/transformator.h), which then never holds the nodes in between.

#include <memory>
#include <vector>

#include "qor/string.h"
#include "qor/xml/node.h"

namespace qor::xml {

class ElementSink {
public:
    virtual ~ElementSink();

    // An element inside the open one; the first is the root.
    virtual void openElement(const STRING& tag) = 0;
    // An attribute of the open element, set as setStringAttribute sets it: a repeated
    // name keeps its first place and takes the last value. It may come between the
    // element's children.
    virtual void attribute(const char* name, const STRING& value) = 0;
    // A run of character data, and a CDATA section, in the open element.
    virtual void characters(const STRING& text) = 0;
    virtual void cdataSection(const STRING& text) = 0;
    virtual void closeElement() = 0;
};

// The elements as Any nodes with PCData and CData children. Each element is placed in
// its parent (with force) when it is closed: its attributes are set on a node without
// container, as on one made by itself. A call that needs an open element without one
// throws StackEmptyError; a second root, LibraryException.
class ElementTree final : public ElementSink {
public:
    ElementTree();
    ~ElementTree() override;

    void openElement(const STRING& tag) override;
    void attribute(const char* name, const STRING& value) override;
    void characters(const STRING& text) override;
    void cdataSection(const STRING& text) override;
    void closeElement() override;

    // The root once it is closed, else null; the caller owns it.
    std::unique_ptr<Element> takeRoot();

private:
    std::vector<std::unique_ptr<Any>> open;
    std::unique_ptr<Element> root;
};

} // namespace qor::xml
