// The node classes: their answers to the class questions, construction and destruction,
// the children of a container, copies, and the schema hooks.

#include "qor/xml/node.h"

#include "qor/xml/detail/node_blocks.h"
#include "qor/xml/validator.h"

namespace qor::xml {

// ---- Element --------------------------------------------------------------------------

Element::~Element() = default;

// Plain new expressions such as those in createNew come through here, and operator delete below
// must stay its counterpart: a node obtained from allocateNode goes back through releaseNode.
void* Element::operator new(std::size_t size) { return detail::allocateNode(size); }
void Element::operator delete(void* node) noexcept { detail::releaseNode(node); }

void Element::setTag(const STRING&) {}
void Element::setValue(const STRING&) {}
bool Element::isVisible() const { return false; }
bool Element::isCaseSensitive() const { return true; }
bool Element::isRawContent() const { return false; }

Element* Element::clone() const
{
    // The pointer owns the copy until it is complete, so an exception from copyTo frees it along
    // with the children already added.
    std::unique_ptr<Element> copy(createNew());
    copyTo(copy.get());
    return copy.release();
}

void Element::copyTo(Element* target) const
{
    const uint32_t count = getNumObjects(); // copying onto itself copies each child once
    for (uint32_t i = 0; i < count; ++i) {
        Element* copy = getElement(i)->clone();
        // Force skips isValidChild, so no schema can refuse a cloned child. A fresh clone has no
        // parent either, so a container target keeps it.
        target->addObject(copy, true);
        if (copy->parent != target) // a target that is no container keeps none
            delete copy;
    }
    // A fresh copy has neither validator nor parent yet, so validatorInScope answers null for it
    // while its attributes are set. The schema fields follow only afterwards.
    const uint32_t attributeCount = getNumAttributes();
    for (uint32_t i = 0; i < attributeCount; ++i)
        target->setStringAttribute(getAttributeNameAt(i), getAttributeValueAt(i));
    target->validator = validator;
    target->complexType = complexType;
    target->simpleType = simpleType;
    target->typeName = typeName;
    if (styles)
        *target->getStyles() = *styles;
    else
        target->styles.reset();
}

void Element::getAvailableElements(ArrayOfStrings& names) const { names.clear(); }
bool Element::isValidChild(Element*) const { return false; }
// Leaves child->parent alone, which is how copyTo notices that the child was not taken and deletes
// it.
Element* Element::addObject(Element* child, bool) { return child; }
Element* Element::replaceObject(Element*, Element*, bool) { return nullptr; }

Element* Element::removeObject(Element* child)
{
    child->parent = nullptr;
    return child;
}

Element* Element::removeObjectAt(uint32_t) { return nullptr; }
Element* Element::getElement(uint32_t) const { return nullptr; }
Element* Element::findElement(const STRING&, const STRING&) const { return nullptr; }
uint32_t Element::getNumObjects() const { return 0; }

Validator* Element::validatorInScope() const
{
    // The cheap tests come first: the prefix is built and the ancestors are walked only when some
    // validator exists at all.
    return (validator || parent) && Validator::anyExists() ? findValidator(getPrefix()) : nullptr;
}

bool Element::holdsText() const
{
    if (hasPCData)
        return true;
    // hasPCData tracks PCData only, so CDATA sections have to be looked for among the children.
    const uint32_t count = getNumObjects();
    for (uint32_t i = 0; i < count; ++i)
        if (isNodeOf<CData>(getElement(i)))
            return true;
    return false;
}

// ---- Text runs ------------------------------------------------------------------------

STRING XmlText::getTag() const { return STRING(); }
void XmlText::setValue(const STRING& newText) { text = newText; }
bool XmlText::isInline() const { return true; }
bool XmlText::isBlock() const { return false; }
bool XmlText::isSimpleTag() const { return false; }
bool XmlText::isVisible() const { return true; }

Element* PCData::createNew() const { return new PCData(text); }
Element* CData::createNew() const { return new CData(text); }

bool Comment::isVisible() const { return false; }
Element* Comment::createNew() const { return new Comment(text); }

bool DocType::isVisible() const { return false; }
Element* DocType::createNew() const { return new DocType(text); }

// ---- Processing instructions ------------------------------------------------------------

const STRING* Element::keptTag() const { return nullptr; }

STRING Mark::getTag() const { return tag; }
void Mark::setTag(const STRING& newTag) { tag = newTag; }
bool Mark::isInline() const { return false; }
bool Mark::isBlock() const { return true; }
bool Mark::isSimpleTag() const { return false; }
void Mark::getAvailableElements(ArrayOfStrings& names) const { names.clear(); }
bool Mark::isValidChild(Element*) const { return false; }

Declaration::Declaration() : Special("xml")
{
    // Attributes keep the order in which they were first set, and XML requires version before
    // encoding. When copyTo later sets another encoding on a clone, the value changes but the
    // place stays.
    setStringAttribute("version", "1.0");
    setStringAttribute("encoding", "iso-8859-1");
}

Element* Declaration::createNew() const { return new Declaration(); }

StyleSheet::StyleSheet() : Special("xml-stylesheet")
{
    setStringAttribute("type", "text/xsl");
    setStringAttribute("href", "");
}

Element* StyleSheet::createNew() const { return new StyleSheet(); }
STRING StyleSheet::getType() const { return getAttribute("type"); }
STRING StyleSheet::getHref() const { return getAttribute("href"); }

void ProcInstruction::setValue(const STRING& newText) { text = newText; }
Element* ProcInstruction::createNew() const { return new ProcInstruction(tag, text); }

// ---- Containers -----------------------------------------------------------------------

XmlContainer::~XmlContainer()
{
    // Declared ahead of the loop so that it lives until the last child is gone. Nested containers
    // open their own inside it.
    const detail::ReleaseBatch together;
    while (children.size() > 0) {
        const uint32_t last = children.size() - 1;
        Element* child = children[last];
        // The next one to go is fetched while this one is deleted: a large tree is no
        // longer in the cache.
        if (last > 0)
            __builtin_prefetch(children[last - 1]);
        // The slot goes before the child is deleted, so the list never holds a dangling pointer.
        // Taking the last slot leaves the others where they are.
        children.removeElementAt(last);
        delete child;
    }
}

void XmlContainer::getAvailableElements(ArrayOfStrings& names) const
{
    // Cleared before the early return, so a caller without a schema or a complex type gets an
    // empty list and not its old entries.
    names.clear();
    Validator* schema = validatorInScope();
    if (!schema || !complexType)
        return;
    if (Element* model = schema->getContentModel(complexType))
        schema->collectModelElements(model, names, nullptr);
}

bool XmlContainer::isValidChild(Element* child) const
{
    Validator* schema = validatorInScope();
    // With no validator in scope every child is accepted.
    return !schema || schema->isValidChild(this, child);
}

namespace {
// The text node that stands in a container for a child it refused.
std::unique_ptr<PCData> refusal(const char* problem, const Element* child, const Element* container)
{
    // A child b refused by a container a gives the text "Invalid object found: b within a" and a
    // line break. Text nodes have an empty tag, so nothing stands in their place.
    return std::make_unique<PCData>(problem + child->getTag() + " within " + container->getTag() + "\n");
}

bool isPCData(const Element* node) { return isNodeOf<PCData>(node); }

// Below this count addObject asks for capacities of 4, 8, 16 and 32. With 32 children in a full
// list the test fails and the array grows by its own step.
constexpr uint32_t smallChildLists = 32;
} // namespace

Element* XmlContainer::addObject(Element* child, bool force)
{
    std::unique_ptr<PCData> message;
    // Tested before force, which cannot override it: each container deletes its children, so a
    // node in two lists would be deleted twice.
    if (child->parent)
        message = refusal("Object stored elsewhere: ", child, this);
    else if (!force && !isValidChild(child))
        message = refusal("Invalid object found: ", child, this);
    Element* node = message ? message.get() : child;

    // Most elements have few children: their list starts small and doubles up to the
    // array's own growth step, instead of taking that step's room for the first one.
    const uint32_t count = children.size();
    if (count == children.getCapacity() && count < smallChildLists)
        children.setCapacity(count == 0 ? 4 : 2 * count, true);
    children.elementAt(count) = node;
    // Released only once the list holds the pointer; an exception while the list grows still frees
    // the message.
    message.release(); // the container owns it now
    node->parent = this;
    node->unchecked = force;
    // A refusal is a PCData too, so a container that refused a child counts as holding text from
    // then on.
    if (isPCData(node))
        hasPCData = true;
    return node;
}

Element* XmlContainer::replaceObject(Element* oldChild, Element* replacement, bool moveContent)
{
    // The lookup relies on oldChild->parent, so it has to come before that field is cleared. When
    // it fails nothing has changed, and the replacement stays the caller's.
    const int index = getObjectIndex(oldChild);
    if (index < 0)
        return nullptr;
    std::unique_ptr<PCData> message;
    // Passing the old child as its own replacement ends here as well, since it still has its
    // parent: a message takes its place and it is returned detached.
    if (replacement->parent) {
        message = refusal("Object stored elsewhere: ", replacement, this);
        replacement = message.get();
        moveContent = false; // the old child keeps its content
    }

    oldChild->parent = nullptr;
    children.elementAt(static_cast<uint32_t>(index)) = replacement;
    message.release();
    replacement->parent = this;

    // Only a container takes children; any other replacement leaves them with the old child.
    if (moveContent) {
        const uint32_t attributeCount = oldChild->getNumAttributes();
        // Taking index 0 each time keeps the order: x, y, z arrive as x, y, z after any children
        // the replacement already has. Each removal clears the parent, without which addObject
        // would refuse the child. A replacement that is no container would drop them without an
        // owner.
        if (dynamic_cast<XmlContainer*>(replacement))
            while (oldChild->getNumObjects() != 0)
                replacement->addObject(oldChild->removeObjectAt(0), true);
        for (uint32_t i = 0; i < attributeCount; ++i)
            replacement->setStringAttribute(oldChild->getAttributeNameAt(i), oldChild->getAttributeValueAt(i));
    }

    // A new PCData settles the flag. If only the old child was one, another may remain, so the
    // list is searched; otherwise the flag still holds.
    if (isPCData(replacement))
        hasPCData = true;
    else if (isPCData(oldChild))
        recomputeHasPCData();
    return oldChild;
}

Element* XmlContainer::removeObject(Element* child)
{
    // A null child or one from another container gives -1, so the list is untouched and null is
    // returned.
    const int index = getObjectIndex(child);
    if (index < 0)
        return nullptr;
    child->parent = nullptr;
    children.removeElementAt(static_cast<uint32_t>(index));
    // Runs after the slot is gone, otherwise the departing node would still be counted.
    if (isPCData(child))
        recomputeHasPCData();
    return child;
}

Element* XmlContainer::removeObjectAt(uint32_t index)
{
    // getElement checks the range, so an index past the end returns null before the list is
    // touched.
    Element* child = getElement(index);
    if (!child)
        return nullptr;
    child->parent = nullptr;
    children.removeElementAt(index);
    if (isPCData(child))
        recomputeHasPCData();
    return child;
}

Element* XmlContainer::getElement(uint32_t index) const
{
    return index < children.size() ? children[index] : nullptr;
}

uint32_t XmlContainer::getNumObjects() const { return children.size(); }

int XmlContainer::getObjectIndex(const Element* node) const
{
    // The parent test answers for foreign nodes without searching the list.
    if (!node || node->parent != this)
        return -1;
    const uint32_t count = getNumObjects();
    for (uint32_t i = 0; i < count; ++i)
        if (getElement(i) == node)
            return static_cast<int>(i);
    return -1;
}

void XmlContainer::recomputeHasPCData()
{
    hasPCData = false;
    for (uint32_t i = 0; i < children.size() && !hasPCData; ++i)
        hasPCData = isPCData(children[i]);
}

STRING Any::getTag() const { return tag; }
void Any::setTag(const STRING& newTag) { tag = newTag; }
// The whole text must match, so "inline-block" or an empty display counts as a block. Asking may
// create the node's styles, even on a const node.
bool Any::isInline() const { return getStyles()->display.text == "inline"; }
bool Any::isBlock() const { return !isInline(); }
bool Any::isSimpleTag() const { return false; }
bool Any::isVisible() const { return !(getStyles()->display.text == "none"); }
Element* Any::createNew() const { return new Any(tag); }

STRING Document::getTag() const { return STRING(); }
bool Document::isInline() const { return false; }
bool Document::isBlock() const { return true; }
bool Document::isSimpleTag() const { return false; }
// copyTo does not carry cssRules, so a clone starts without rules too.
Element* Document::createNew() const { return new Document(fileName); }

} // namespace qor::xml
