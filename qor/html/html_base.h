#pragma once
// The base of every HTML element and the mixins its classes are made of.
//
// An HTML element is an XML container (qor/xml/node.h) that knows HTML: its tag, the
// children and attribute names HTML 4 allows it, whether it is written without an end
// tag and how it lays out. Each concrete class takes one content-model mixin (SimpleTag,
// WithValue, or the chain WithPCData < WithInline < WithBlock) and one display mixin
// (InlineElements, BlockElements, NonVisual), or one of the combining bases ListBase,
// TABLE_PART and EMBEDED. All of them derive virtually from HtmlBase, so an element
// holds exactly one XML node however its bases meet, and a dynamic cast from
// qor::xml::Element to HtmlBase finds every HTML element.
//
// While a mixin's constructor runs, the element answers as the classes built so far:
// the text that WithPCData or WithInline adds is judged by that mixin's child rule.
//
// Destroying an element destroys its children, last first, and does not take it out of
// its parent: an element in a tree is deleted with its parent or after removeObject.

#include <cstdint>
#include <memory>
#include <span>

#include "qor/array.h"
#include "qor/string.h"
#include "qor/html/tag_lists.h"
#include "qor/xml/node.h"

namespace qor::html {

// One presentational attribute and the text its style declaration puts before the value.
struct StyleDeclaration {
    const char* attribute;
    const char* before;
};

class HtmlBase : public xml::XmlContainer {
public:
    // ---- The XML node's operations that HTML answers ------------------------------------

    // Exact: an element of the same class with this one's typed fields, exactly its
    // attributes (order and spelling kept) and clones of its children, and nothing that
    // its class's constructor would have added.
    xml::Element* clone() const override;
    // Appends the common attribute names; a class with names of its own appends those
    // first and then calls this one.
    void getAvailableAttributes(ArrayOfStrings& names) const override;
    // The common attribute text: the stored attributes, with the presentational ones
    // also written as a "style" (see commonAttributeText).
    STRING getAttributes(int mode) const override;
    bool isCaseSensitive() const override; // false: attribute names ignore case
    // Unless its display is "none", as an element read from XML: the markup viewer
    // shows an HTML page by the same rule as any document.
    bool isVisible() const override;
    // Appends the names of the child tag list, in its order, behind what names holds.
    void getAvailableElements(ArrayOfStrings& names) const override;
    // The general rule: a comment, a child whose tag has a prefix, or one whose tag,
    // upper-cased, stands in the child tag list.
    bool isValidChild(xml::Element* child) const override;

    // ---- HTML's own operations ---------------------------------------------------------

    // The permitted child tags: a constant of the class, never changed or freed.
    virtual TagList getChildTagList() const = 0;
    // Whether the name is in the element's attribute vocabulary (ignoring case) or is a
    // namespace declaration ("xmlns", "xmlns:..." exactly).
    virtual bool isAvailableAttribute(const STRING& name) const;

protected:
    HtmlBase() = default;

    // The stored attributes in their order, and one "style" built from the declarations
    // of the attributes in from that are not empty, unless a stored "style" is not empty.
    // ownStyle, the declarations of the class's own fields, joins the stored or built
    // value behind a ";" (added when the value does not end with one). An empty stored
    // "style" takes the value in its place; without one the "style" goes last, led by a
    // blank whenever ownStyle is in it.
    STRING commonAttributeText(int mode, std::span<const StyleDeclaration> from,
                               const STRING& ownStyle = STRING()) const;
    // Gives target (an element of this class) the typed fields that clone copies; a class
    // with typed fields overrides it.
    virtual void copyTypedFields(HtmlBase& target) const;
};

// ---- Content-model mixins -----------------------------------------------------------------

// No children; written as the start tag alone.
class SimpleTag : public virtual HtmlBase {
public:
    TagList getChildTagList() const override; // the empty list
    bool isValidChild(xml::Element* child) const override; // false for every child
    bool isSimpleTag() const override; // true
};

// An end tag and the children of the class's own list; no text.
class WithValue : public virtual HtmlBase {
public:
    bool isSimpleTag() const override; // false
};

// Text children.
class WithPCData : public WithValue {
public:
    // A given text becomes one text child, unsplit.
    explicit WithPCData(const char* text = nullptr);
    // The same for a text whose character set stays with it (a UTF-8 one stays UTF-8).
    explicit WithPCData(const STRING& text);

    TagList getChildTagList() const override; // the empty list
    // The text rule: a node without a tag (text, CDATA, comment, DOCTYPE), else the
    // general rule.
    bool isValidChild(xml::Element* child) const override;

    // Appends the text as children, each through addObject without force. Unsplit it is
    // one text child, also when empty, CR and LF kept. Split, CRs are dropped and each LF
    // ends a line: the line as a text child (also an empty one), then a BR; what follows
    // the last LF becomes a text child when it is not empty.
    void addText(const char* text, bool splitLines);

private:
    // Through addObject without force; a refused child is replaced by the text that
    // addObject puts in its place.
    void addUnforced(std::unique_ptr<xml::Element> child);
};

// Text and the inline elements.
class WithInline : public WithPCData {
public:
    // A given text is added split into lines.
    explicit WithInline(const char* text = nullptr);

    TagList getChildTagList() const override; // the inline list
};

// Text, the inline and the block elements.
class WithBlock : public WithInline {
public:
    TagList getChildTagList() const override; // the block list
};

// ---- Display mixins -----------------------------------------------------------------------

class InlineElements : public virtual HtmlBase {
public:
    bool isInline() const override; // true
    bool isBlock() const override;  // false
};

class BlockElements : public virtual HtmlBase {
public:
    bool isInline() const override; // false
    bool isBlock() const override;  // true
};

class NonVisual : public virtual HtmlBase {
public:
    bool isInline() const override; // false
    bool isBlock() const override;  // false
};

// ---- Combining bases ------------------------------------------------------------------

// The item lists UL, OL, DIR and MENU.
class ListBase : public BlockElements, public WithValue {
public:
    TagList getChildTagList() const override; // "LI"
};

// The row groups THEAD, TBODY and TFOOT.
class TABLE_PART : public NonVisual, public WithValue {
public:
    TagList getChildTagList() const override; // "TR"
    // "align", "char", "charoff", "valign", then the common names.
    void getAvailableAttributes(ArrayOfStrings& names) const override;
};

// The embedded programs APPLET and OBJECT: what they run and their size.
class EMBEDED : public InlineElements, public WithBlock {
public:
    // Null texts leave their fields empty; archive starts empty.
    explicit EMBEDED(const char* code = nullptr, const char* codebase = nullptr, int32_t width = 0,
                     int32_t height = 0);

    // The embedded object rule: a comment, a "PARAM", else the text rule.
    bool isValidChild(xml::Element* child) const override;
    // The common text, then code, codebase, width, height and archive, each only when
    // it holds something and no attribute of its name is stored.
    STRING getAttributes(int mode) const override;

    STRING code;
    STRING codebase;
    STRING archive;
    int32_t width = 0;
    int32_t height = 0;

protected:
    void copyTypedFields(HtmlBase& target) const override;
};

} // namespace qor::html
