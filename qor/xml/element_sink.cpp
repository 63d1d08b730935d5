/*
 * Builds a node tree from nested calls by keeping the unfinished elements on a stack. Attributes
 * and text go to the element on top; closing takes that element off and hands it to its parent or,
 * with none left, makes it the root.
 */
#include "qor/xml/element_sink.h"

#include "qor/exceptions.h"

namespace qor::xml {

ElementSink::~ElementSink() = default;

ElementTree::ElementTree() = default;
ElementTree::~ElementTree() = default;

void ElementTree::openElement(const STRING& tag) { open.push_back(std::make_unique<Any>(tag)); }

void ElementTree::attribute(const char* name, const STRING& value)
{
    if (open.empty())
        throw StackEmptyError();
    open.back()->setStringAttribute(name, value);
}

void ElementTree::characters(const STRING& text)
{
    if (open.empty())
        throw StackEmptyError();
    open.back()->addObject(new PCData(text), true);
}

void ElementTree::cdataSection(const STRING& text)
{
    if (open.empty())
        throw StackEmptyError();
    open.back()->addObject(new CData(text), true);
}

void ElementTree::closeElement()
{
    if (open.empty())
        throw StackEmptyError();
    // Once the element is off the stack, the back is its parent. If a second root throws below,
    // this pointer still owns the element and deletes it.
    std::unique_ptr<Any> element = std::move(open.back());
    open.pop_back();
    if (!open.empty())
        open.back()->addObject(element.release(), true);
    else if (!root)
        root = std::move(element);
    else
        throw LibraryException("A second root element");
}

std::unique_ptr<Element> ElementTree::takeRoot() { return std::move(root); }

} // namespace qor::xml
