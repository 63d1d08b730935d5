#pragma once
// The XML node classes: a document in memory as a tree of polymorphic nodes. Element is
// the common base whose virtual operations every caller works through; below it the text
// runs (PCData, CData, Comment, DocType), the nodes with attributes (the processing
// instructions Declaration, StyleSheet and ProcInstruction, and the containers Any and
// Document).
//
// Ownership: a container owns its children and deletes them with itself, last child
// first. A node taken out of a container, or made by createNew or clone, belongs to the
// caller. A child that a container refuses is not thrown: a PCData that names the problem
// takes its place (addObject).
//
// Schema questions (valid children, allowed attributes and their values) go to the
// validator in scope (qor/xml/validator.h); nodes only read and copy the fields the
// validator writes. The computed CSS values of a node (styles) are owned by it; the
// cascade fills them.
//
// The operations are defined in five sources: node.cpp (construction, destruction,
// children, copies, schema hooks), node_attributes.cpp (attributes, names, namespaces,
// schema location), node_queries.cpp (finding elements, paths), writer.cpp (generate,
// getValue, getAttributes and the document writers; see qor/xml/writer.h) and
// css_cascade.cpp (styles and the cascade; see qor/xml/css_cascade.h).

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <type_traits>
#include <typeinfo>
#include <utility>
#include <vector>

#include "qor/array.h"
#include "qor/field_set.h"
#include "qor/string.h"
#include "qor/xml/css_rules.h"
#include "qor/xml/css_styles.h"
#include "qor/xml/detail/node_blocks.h"

namespace qor::xml {

class Element;
class Validator;
class XmlContainer;
class XmlWithAttributes;

// A list of nodes that owns none of them: child lists and query results.
using XmlArray = PODarray<Element*>;

// The output modes of generate, getValue and getAttributes (qor/xml/writer.h).
constexpr int plainOutput = 0; // texts and attribute values as stored, no line breaks
constexpr int xmlOutput = 1;   // XML entities, line breaks between elements of element-only content
constexpr int xhtmlOutput = 2; // XML syntax with HTML entities
constexpr int htmlOutput = 3;  // HTML: end tags for empty elements, void tags without one

// The namespace of the XML Schema instance attributes (schemaLocation, ...).
constexpr const char* schemaInstanceNamespace = "http://www.w3.org/2001/XMLSchema-instance";

// The part of a qualified name before its first ':', empty without one.
STRING getNamePrefix(const STRING& name);
// The part after the first ':', the whole name without one.
STRING getNameWithoutPrefix(const STRING& name);
// The part of a qualified name before its first ':', read in place; empty without one.
std::string_view prefixOf(std::string_view name);
std::string_view prefixOf(const STRING& name);

class Element {
public:
    Element() = default;
    Element(const Element&) = delete;
    Element& operator=(const Element&) = delete;
    // Does not take the node out of its container: a child is deleted by its container.
    virtual ~Element();
    // Nodes that a parser makes are placed in shared blocks (qor/xml/detail/node_blocks.h).
    static void* operator new(std::size_t size);
    static void operator delete(void* node) noexcept;

    // ---- Virtual operations ----------------------------------------------------------

    virtual STRING getTag() const = 0;
    // The tag as the node keeps it, for a reader that only looks at it without a copy;
    // null where getTag makes the tag (the default).
    virtual const STRING* keptTag() const;
    // Does nothing in the classes without a tag.
    virtual void setTag(const STRING& tag);
    // The node's content for an output mode (writer.cpp).
    virtual STRING getValue(int mode) const = 0;
    // Does nothing in the classes without a text.
    virtual void setValue(const STRING& text);
    virtual bool isInline() const = 0;
    virtual bool isBlock() const = 0;
    // True for tags written without end tag (HTML elements); false for every XML class.
    virtual bool isSimpleTag() const = 0;
    virtual bool isVisible() const;
    // The node as markup for an output mode (writer.cpp).
    virtual STRING generate(int mode) const;
    // A new node of the same class with the content that identifies it (tag, text or
    // file name) and nothing else; it belongs to the caller.
    virtual Element* createNew() const = 0;
    // A deep copy: createNew, then copyTo. It belongs to the caller.
    virtual Element* clone() const;
    // Copies children (as clones added with force), attributes, schema fields and styles
    // onto the target.
    virtual void copyTo(Element* target) const;

    // Attributes (node_attributes.cpp). The base class has none: changes are ignored and
    // reads answer empty texts and 0.
    virtual bool isValidAttribute(const STRING& name, const STRING& value) const;
    virtual void getAvailableAttributes(ArrayOfStrings& names) const;
    virtual void getAttributeValues(uint32_t index, ArrayOfStrings& values) const;
    virtual Element* setStringAttribute(const STRING& name, const STRING& value);
    // A tag's attributes in their order, as setStringAttribute sets them one by one.
    virtual void setStringAttributes(const std::vector<std::pair<STRING, STRING>>& list);
    // The same, where the texts of the list may be taken over: the list is left in no
    // particular state (the parser's way of setting them).
    virtual void takeStringAttributes(std::vector<std::pair<STRING, STRING>>& list);
    virtual Element* setAttributeValue(uint32_t index, const STRING& value);
    virtual void setAttributeName(uint32_t index, const STRING& name);
    virtual void deleteAttribute(const STRING& name);
    virtual void deleteAttributeAt(uint32_t index);
    // All attributes as markup for an output mode (writer.cpp).
    virtual STRING getAttributes(int mode) const;
    virtual STRING getAttribute(const STRING& name) const;
    virtual STRING getAttributeValueAt(uint32_t index) const;
    virtual STRING getAttributeNameAt(uint32_t index) const;
    virtual uint32_t getNumAttributes() const;

    virtual bool isCaseSensitive() const;
    // True for elements whose content is raw text (HTML script and style).
    virtual bool isRawContent() const;

    // Children. The base class has none: it takes none and finds none.
    virtual void getAvailableElements(ArrayOfStrings& names) const;
    // May give the child its schema type.
    virtual bool isValidChild(Element* child) const;
    virtual Element* addObject(Element* child, bool force);
    virtual Element* replaceObject(Element* oldChild, Element* replacement, bool moveContent);
    virtual Element* removeObject(Element* child);
    virtual Element* removeObjectAt(uint32_t index);
    virtual Element* getElement(uint32_t index) const;
    virtual Element* findElement(const STRING& localName, const STRING& namespaceUri) const;
    virtual uint32_t getNumObjects() const;

    // ---- Names and namespaces (node_attributes.cpp) ----------------------------------

    STRING getPrefix() const;
    STRING getLocalName() const;
    // Through setTag: changes nothing for the classes without a tag.
    void setPrefix(const STRING& prefix);
    void setPrefixRecursive(const STRING& prefix);
    // The attribute of this node, else of the nearest ancestor where it is not empty.
    STRING getInheritedAttribute(const STRING& name) const;
    // The namespace URI of the tag: the xmlns or xmlns:prefix declaration in scope.
    STRING getNamespace() const;
    // The prefix bound to the URI in scope; empty for the default namespace and for a URI
    // bound nowhere.
    STRING getNamespacePrefix(const STRING& namespaceUri) const;
    // Appends the prefix of every declaration on this node and its ancestors, duplicates
    // kept ("" for xmlns).
    void getNamespacePrefixes(ArrayOfStrings& prefixes) const;
    // The nearest ancestor (not this node) whose prefix is the given one.
    XmlContainer* findAncestorWithPrefix(const STRING& prefix) const;
    // The validator in scope: the first node from here up that has one and whose own
    // prefix is the given one.
    Validator* findValidator(const STRING& prefix) const;
    // Forgets the schema fields here and in the whole subtree.
    void clearSchemaInfo();

    // ---- Queries (node_queries.cpp) ---------------------------------------------------

    // findElement here, else depth first in the children.
    Element* findElementRecursive(const STRING& localName, const STRING& namespaceUri) const;
    // The children whose tag is the local name qualified with the prefix bound to the
    // URI (seen from each child); the list is emptied first.
    void getChildElements(XmlArray& result, const STRING& localName, const STRING& namespaceUri) const;
    // The same over the whole subtree, matching descendants before their ancestor.
    void getAllElements(XmlArray& result, const STRING& localName, const STRING& namespaceUri) const;
    // The topmost nodes below this one with the prefix (their subtrees not searched).
    void getElementsWithPrefix(XmlArray& result, const STRING& prefix) const;
    Element* getTopElement() const;
    // "/a/b", or with positions "/a[1]/b[2]" (1-based; 0 for a node without parent).
    // Nodes with an empty tag add nothing.
    STRING getPath(bool withPositions) const;

    // ---- Styles (css_cascade.cpp) -------------------------------------------------------

    // The node's styles, never null: created on the first request with the declarations
    // of the node's "style" attribute, which they hold until the cascade computes them.
    css::Styles* getStyles() const;
    // Deletes the styles of this node and of every node below it.
    void clearStyles();
    // The text-decoration flags (css::TextDecoration) of this node's styles, or'ed with
    // those of its ancestors up to and including the first that says "none"; a node
    // that says "none" itself answers none alone.
    int getTextDecoration() const;

    // ---- Output (writer.cpp) ------------------------------------------------------------

    // A stand-alone XML document of this element: the header naming the encoding of the
    // text, an optional DOCTYPE line and style-sheet instruction, the element in mode 1.
    STRING generateWithHeader(const STRING& docTypeName, const STRING& styleSheet) const;
    // Whether some child is a text that output must keep as it is (PCData or CData).
    bool holdsText() const;

    // ---- Fields -----------------------------------------------------------------------

    XmlContainer* parent = nullptr; // not owning; null outside a container
    // The schema fields: written by the validator that types the node, never owned.
    Validator* validator = nullptr;
    XmlWithAttributes* complexType = nullptr; // the type's xs:complexType definition
    Element* simpleType = nullptr;            // or its xs:simpleType definition
    STRING typeName;                          // the declared type without prefix
    // The computed CSS values; null until the cascade creates them, which readers of a
    // const node (the display answers) may do too. Owned.
    mutable std::unique_ptr<css::Styles> styles;
    bool hasPCData = false; // containers: some child is a PCData
    bool unchecked = false; // added with force: attributes are stored without asking

protected:
    // The validator that a schema hook asks: looked up only for a node that has one or has
    // a parent, with the node's own prefix.
    Validator* validatorInScope() const;
};

// The node's tag without a copy where the node keeps one, else made into made: the
// walks that only look at tags take no copies.
const STRING& tagOf(const Element* node, STRING& made);

// ---- Text runs ----------------------------------------------------------------------------

class XmlText : public Element {
public:
    explicit XmlText(const STRING& text) : text(text) {}
    explicit XmlText(STRING&& text) : text(std::move(text)) {}

    STRING getTag() const override;
    STRING getValue(int mode) const override; // the text as stored
    void setValue(const STRING& newText) override;
    bool isInline() const override;
    bool isBlock() const override;
    bool isSimpleTag() const override;
    bool isVisible() const override;

    STRING text;
};

// A run of character data.
class PCData final : public XmlText {
public:
    using XmlText::XmlText;
    STRING getValue(int mode) const override; // coded for the mode
    Element* createNew() const override;
};

// A CDATA section.
class CData final : public XmlText {
public:
    using XmlText::XmlText;
    STRING generate(int mode) const override;
    Element* createNew() const override;
};

class Comment final : public XmlText {
public:
    using XmlText::XmlText;
    bool isVisible() const override;
    STRING generate(int mode) const override;
    Element* createNew() const override;
};

// The text between "<!DOCTYPE" and the closing '>'.
class DocType final : public XmlText {
public:
    using XmlText::XmlText;
    bool isVisible() const override;
    STRING generate(int mode) const override;
    Element* createNew() const override;
};

// Whether a node is of one of the text classes above, which have no subclasses. A type
// comparison, where a dynamic_cast would walk the element classes' deep hierarchy: the
// parsers ask this of every node they place.
template <class Text>
bool isNodeOf(const Element* node)
{
    static_assert(std::is_final_v<Text>);
    return node && typeid(*node) == typeid(Text);
}

// ---- Nodes with attributes --------------------------------------------------------------

// Attributes in the order first set; names match without regard to case, values are texts.
class XmlWithAttributes : public Element {
public:
    bool isValidAttribute(const STRING& name, const STRING& value) const override;
    void getAvailableAttributes(ArrayOfStrings& names) const override;
    void getAttributeValues(uint32_t index, ArrayOfStrings& values) const override;
    Element* setStringAttribute(const STRING& name, const STRING& value) override;
    Element* setAttributeValue(uint32_t index, const STRING& value) override;
    void setAttributeName(uint32_t index, const STRING& name) override;
    void deleteAttribute(const STRING& name) override;
    void deleteAttributeAt(uint32_t index) override;
    STRING getAttributes(int mode) const override;
    STRING getAttribute(const STRING& name) const override;
    STRING getAttributeValueAt(uint32_t index) const override;
    STRING getAttributeNameAt(uint32_t index) const override;
    uint32_t getNumAttributes() const override;
    // A tag's attributes in their order, set as setStringAttribute would set them one by
    // one (a repeated name keeps its first place and takes its last value), with their
    // storage taken at once. Names are matched by sorting, not by searching the set for
    // each, so that a tag of many attributes costs no more than sorting them.
    void setStringAttributes(const std::vector<std::pair<STRING, STRING>>& list) override;
    void takeStringAttributes(std::vector<std::pair<STRING, STRING>>& list) override;

    // The schema location for the prefix, from the node whose own prefix it is upward:
    // noNamespaceSchemaLocation, else the location that schemaLocation pairs with the
    // prefix's namespace. where receives the node that holds it (null when none).
    STRING findSchemaLocation(const STRING& prefix, const XmlWithAttributes*& where) const;

protected:
    // The attributes; their slots lie with the nodes (qor/xml/detail/node_blocks.h).
    class AttributeSet : public UnorderedMap<Named_Field, detail::NodeSlots<Named_Field>> {
    public:
        Named_Field& getOrCreateField(const CI_STRING& name) { return getOrCreateElement(name); }
    };
    AttributeSet attributes;
};

// A processing instruction; tag is its target.
class Mark : public XmlWithAttributes {
public:
    explicit Mark(const STRING& target) : tag(target) {}

    STRING getTag() const override;
    const STRING* keptTag() const override { return &tag; }
    void setTag(const STRING& newTag) override;
    STRING getValue(int mode) const override; // empty
    bool isInline() const override;
    bool isBlock() const override;
    bool isSimpleTag() const override;
    STRING generate(int mode) const override;
    void getAvailableElements(ArrayOfStrings& names) const override;
    bool isValidChild(Element* child) const override;

    STRING tag;
};

// The instructions whose content is attributes alone.
class Special : public Mark {
public:
    using Mark::Mark;
};

// The XML declaration: version "1.0", encoding "iso-8859-1" until set otherwise.
class Declaration : public Special {
public:
    Declaration();
    Element* createNew() const override;
};

// The xml-stylesheet instruction: type "text/xsl", href empty until set otherwise.
class StyleSheet : public Special {
public:
    StyleSheet();
    Element* createNew() const override;

    STRING getType() const;
    STRING getHref() const;
};

// Any other instruction: its raw text after the target.
class ProcInstruction : public Mark {
public:
    ProcInstruction(const STRING& target, const STRING& text) : Mark(target), text(text) {}

    STRING getValue(int mode) const override; // the text as stored
    void setValue(const STRING& newText) override;
    Element* createNew() const override;

    STRING text;
};

// ---- Containers -----------------------------------------------------------------------

class XmlContainer : public XmlWithAttributes {
public:
    XmlContainer() = default;
    // Deletes the children from the last to the first.
    ~XmlContainer() override;

    STRING getValue(int mode) const override; // the output of the children
    void getAvailableElements(ArrayOfStrings& names) const override;
    bool isValidChild(Element* child) const override;
    // Appends the child and returns it; a child that has a parent already, or that the
    // container refuses (unless force), stays the caller's and a PCData naming the problem
    // is appended and returned in its place.
    Element* addObject(Element* child, bool force) override;
    // Puts the replacement in the old child's place and returns the old child, detached;
    // with moveContent the old child's children and attributes go over to the
    // replacement. A replacement that has a parent is refused as addObject refuses it.
    Element* replaceObject(Element* oldChild, Element* replacement, bool moveContent) override;
    Element* removeObject(Element* child) override;
    Element* removeObjectAt(uint32_t index) override;
    Element* getElement(uint32_t index) const override;
    Element* findElement(const STRING& localName, const STRING& namespaceUri) const override;
    uint32_t getNumObjects() const override;

    // The node's position among the children, -1 when it is not one of them.
    int getObjectIndex(const Element* node) const;

protected:
    // Not a query's XmlArray: the slots lie with the nodes (qor/xml/detail/node_blocks.h).
    Array<Element*, detail::NodeSlots<Element*>> children;

private:
    // Brings hasPCData up to date after a PCData left.
    void recomputeHasPCData();
};

// An element as read: its name and nothing else beyond a container.
class Any : public XmlContainer {
public:
    explicit Any(const STRING& tag) : tag(tag) {}

    STRING getTag() const override;
    const STRING* keptTag() const override { return &tag; }
    void setTag(const STRING& newTag) override;
    // The display answers, from the display value of the node's styles, computed or
    // not: inline exactly when it is "inline", a block otherwise, visible unless it is
    // "none".
    bool isInline() const override;
    bool isBlock() const override;
    bool isSimpleTag() const override;
    bool isVisible() const override;
    Element* createNew() const override;

    STRING tag;
};

// A whole document: owns the tree and the style sheet rules; carries no attributes.
class Document : public XmlContainer {
public:
    explicit Document(const STRING& fileName) : fileName(fileName) {}

    STRING getTag() const override; // empty
    bool isInline() const override;
    bool isBlock() const override;
    bool isSimpleTag() const override;
    Element* createNew() const override; // the file name, not the rules
    bool isValidAttribute(const STRING& name, const STRING& value) const override;
    Element* setStringAttribute(const STRING& name, const STRING& value) override;
    Element* setAttributeValue(uint32_t index, const STRING& value) override;
    void setAttributeName(uint32_t index, const STRING& name) override;
    // The root when it has the local name and namespace, else the search below the root.
    Element* findElement(const STRING& localName, const STRING& namespaceUri) const override;
    // The document in mode 1 as it stands, its declaration naming the encoding of the text.
    virtual STRING generateDoc() const;

    // The first child that is a container: declarations, comments, DOCTYPE and
    // instructions before it are skipped.
    XmlContainer* getRoot() const;
    // The href of the first style-sheet instruction, its type through type; both empty
    // when there is none.
    STRING getStyleSheet(STRING& type) const;

    // ---- The cascade (css_cascade.cpp) ------------------------------------------------
    // A property is named by its member of css::Styles; inherited and initial are those
    // of its row of css::propertyTable (initial null: none).

    // Reads a style sheet and appends its rules to cssRules.
    void readCss(const STRING& text, bool lowerCase);
    // The value that wins for the node among the declarations of the rules for the
    // medium (or for every medium) and the node's "style" attribute: an important
    // declaration before a normal one, then the higher specificity, with the style
    // attribute above every selector, then the later rule. Empty text and no flags when
    // nothing declares the property for the node.
    css::Value findCssValue(const Element* node, const STRING& media, css::Value css::Styles::*property) const;
    // The node's slot of the property, computed once: the cascaded value, else (when
    // inherited, or for the text "inherit") the parent's computed value marked
    // inherited, else the initial text. A slot marked computed is returned as it stands.
    css::Value& getComputedValue(const Element* node, const STRING& media, css::Value css::Styles::*property,
                                 bool inherited, const char* initial) const;
    // Computes every row of css::propertyTable for the node, then for each child of
    // every kind, depth first.
    void computeStyles(const Element* node, const STRING& media) const;

    css::Rules cssRules;
    STRING fileName;
};

} // namespace qor::xml
