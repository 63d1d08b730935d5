// Finding elements by name, namespace and prefix; the root, the top and the path of a
// node; the style-sheet instruction of a document.

#include "qor/xml/node.h"

#include "qor/number_text.h"

namespace qor::xml {

namespace {
// Whether the node's whole tag is the local name qualified with the prefix that the URI
// has where the node stands.
bool hasQualifiedName(const Element* node, const STRING& localName, const STRING& namespaceUri)
{
    // The URI is turned into a prefix at this node, because an inner declaration can change it.
    // With the prefix "a" and the local name "item" the tag must be "a:item"; with an empty prefix
    // it must be the bare "item".
    const STRING prefix = node->getNamespacePrefix(namespaceUri);
    return node->getTag() == (prefix.isEmpty() ? localName : prefix + ':' + localName);
}

void append(XmlArray& list, Element* node) { list.elementAt(list.size()) = node; }

// Appends the matching descendants of the node, each after its own matching descendants.
void collectMatching(const Element* node, XmlArray& result, const STRING& localName, const STRING& namespaceUri)
{
    const uint32_t count = node->getNumObjects();
    for (uint32_t i = 0; i < count; ++i) {
        Element* child = node->getElement(i);
        // Going down before testing the child puts inner matches ahead of the outer one that holds
        // them.
        collectMatching(child, result, localName, namespaceUri);
        if (hasQualifiedName(child, localName, namespaceUri))
            append(result, child);
    }
}

// Stops at a match: elements with the prefix inside a matching element are not listed, only the
// outermost on each branch.
void collectWithPrefix(const Element* node, XmlArray& result, const STRING& prefix)
{
    const uint32_t count = node->getNumObjects();
    for (uint32_t i = 0; i < count; ++i) {
        Element* child = node->getElement(i);
        if (child->getPrefix() == prefix)
            append(result, child);
        else
            collectWithPrefix(child, result, prefix);
    }
}
} // namespace

Element* XmlContainer::findElement(const STRING& localName, const STRING& namespaceUri) const
{
    const uint32_t count = getNumObjects();
    for (uint32_t i = 0; i < count; ++i) {
        Element* child = getElement(i);
        // Looks at direct children only. An empty URI accepts any namespace, and spares the walk
        // for the declaration.
        if (child->getLocalName() == localName && (namespaceUri.isEmpty() || child->getNamespace() == namespaceUri))
            return child;
    }
    return nullptr;
}

Element* Element::findElementRecursive(const STRING& localName, const STRING& namespaceUri) const
{
    // The node's own findElement goes first, then each child is searched to its full depth before
    // the next. So a match deep in the first child comes before a shallower one inside the second.
    // The node itself is not tested.
    if (Element* found = findElement(localName, namespaceUri))
        return found;
    const uint32_t count = getNumObjects();
    for (uint32_t i = 0; i < count; ++i)
        if (Element* found = getElement(i)->findElementRecursive(localName, namespaceUri))
            return found;
    return nullptr;
}

void Element::getChildElements(XmlArray& result, const STRING& localName, const STRING& namespaceUri) const
{
    // Earlier contents of the result are dropped, also when nothing matches.
    result.clear();
    const uint32_t count = getNumObjects();
    for (uint32_t i = 0; i < count; ++i) {
        Element* child = getElement(i);
        if (hasQualifiedName(child, localName, namespaceUri))
            append(result, child);
    }
}

void Element::getAllElements(XmlArray& result, const STRING& localName, const STRING& namespaceUri) const
{
    // Cleared here and not in collectMatching, which calls itself and would lose what it had
    // gathered.
    result.clear();
    collectMatching(this, result, localName, namespaceUri);
}

void Element::getElementsWithPrefix(XmlArray& result, const STRING& prefix) const
{
    result.clear();
    collectWithPrefix(this, result, prefix);
}

Element* Element::getTopElement() const
{
    // A node without a parent is its own top.
    const Element* node = this;
    while (node->parent)
        node = node->parent;
    return const_cast<Element*>(node);
}

STRING Element::getPath(bool withPositions) const
{
    // The parents' path is built first, so the steps run from the top down to this node. A node
    // with an empty tag adds no step of its own.
    STRING path = parent ? parent->getPath(withPositions) : STRING();
    const STRING tag = getTag();
    if (tag.isEmpty())
        return path;
    path += '/';
    path += tag;
    if (withPositions) {
        // Positions are the parent's index plus one: index 1 is written as "[2]". A tagged node
        // without a parent gets "[0]".
        const int position = parent ? parent->getObjectIndex(this) + 1 : 0;
        path += '[';
        path += formatNumber(position);
        path += ']';
    }
    return path;
}

Element* Document::findElement(const STRING& localName, const STRING& namespaceUri) const
{
    // Unlike a container's search among its children, this one tests the root and then everything
    // below it. A document without a root finds nothing.
    XmlContainer* root = getRoot();
    if (!root)
        return nullptr;
    if (root->getLocalName() == localName && root->getNamespace() == namespaceUri)
        return root;
    return root->findElementRecursive(localName, namespaceUri);
}

XmlContainer* Document::getRoot() const
{
    const uint32_t count = getNumObjects();
    // The first child that is a container is the root; children of other kinds before it are
    // passed over.
    for (uint32_t i = 0; i < count; ++i)
        if (auto* container = dynamic_cast<XmlContainer*>(getElement(i)))
            return container;
    return nullptr;
}

STRING Document::getStyleSheet(STRING& type) const
{
    const uint32_t count = getNumObjects();
    for (uint32_t i = 0; i < count; ++i)
        if (auto* sheet = dynamic_cast<const StyleSheet*>(getElement(i))) {
            // The first style-sheet instruction among the document's direct children wins. The
            // type is written in either case, so without one the caller's earlier text is replaced
            // by an empty one.
            type = sheet->getType();
            return sheet->getHref();
        }
    type = STRING();
    return STRING();
}

} // namespace qor::xml
