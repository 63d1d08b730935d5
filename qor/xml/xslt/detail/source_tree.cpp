/*
 * Copies a source document into a libxml2 tree node by node, fed either by a walk over a finished
 * Document or by the calls that a SourceTree passes on. Both go through one SourceBuilder, which
 * keeps a stack of open elements, gathers the character data of each level and adds it as one text
 * node when a child opens or the element closes. Its Texts object remembers across calls which
 * encoding the tree is committed to. Attributes go to the innermost open element, and release
 * gives the tree only once the root is closed.
 */
#include "qor/xml/xslt/detail/source_tree.h"

#include <libxml/parser.h>

#include <cstddef>
#include <cstring>
#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

#include "qor/charset.h"
#include "qor/exceptions.h"
#include "qor/xml/xslt/transformator.h"

namespace qor::xml::xslt_detail {

// Growth tells whether a text not tagged UTF-8 is ASCII, since a byte beyond ASCII takes two or
// three in UTF-8. The four bytes 63 61 66 E9 become five, so windows1252 is set; four ASCII bytes
// stay four and set nothing. On false, out may already hold part of the text, so a caller must
// drop it.
bool Texts::append(std::string& out, const STRING& text)
{
    const int32_t tag = text.getCharSet();
    if (tag == STRING::utf8CharSet) {
        // Set for ASCII texts too, so that a Windows-1252 text fails whether it comes before or
        // after one tagged UTF-8.
        utf8Tagged = true;
        return !windows1252 && appendCharacters(out, text, false);
    }
    const std::size_t start = out.size();
    if (!appendCharacters(out, text, true))
        return false;
    if (out.size() - start == static_cast<std::size_t>(text.getLength()))
        return true; // ASCII
    windows1252 = true;
    // OEM texts, and UTF-8 ones tagged as detected, convert their own ways.
    return !utf8Tagged && tag != STRING::oemCharSet && tag != STRING::utf8WideCharSet;
}

bool Texts::fits(const STRING& name)
{
    if (name.getCharSet() != STRING::utf8CharSet)
        return true;
    utf8Tagged = true;
    return !windows1252;
}

bool Texts::appendCharacters(std::string& out, const STRING& text, bool fromWindows1252)
{
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.getText());
    const int length = text.getLength();
    for (int i = 0; i < length;) {
        const unsigned char c = bytes[i];
        if (c < 0x80) {
            if (c < 0x20 && c != '\t' && c != '\n' && c != '\r')
                return false;
            out += static_cast<char>(c);
            ++i;
            continue;
        }
        if (fromWindows1252) {
            char encoded[3];
            out.append(encoded, static_cast<std::size_t>(encodeAnsiAsUTF8(c, encoded)));
            ++i;
            continue;
        }
        // The lead byte gives the count of bytes to follow and the top bits of the character: for
        // E2 82 AC more is 2 and code runs 0x2, 0x82, 0x20AC.
        int more = 0;
        uint32_t code = 0;
        if ((c & 0xE0) == 0xC0) {
            more = 1;
            code = c & 0x1F;
        } else if ((c & 0xF0) == 0xE0) {
            more = 2;
            code = c & 0x0F;
        } else if ((c & 0xF8) == 0xF0) {
            more = 3;
            code = c & 0x07;
        } else {
            return false;
        }
        // The lead byte counts in what is left, so a three-byte character with two bytes left (2
        // <= 2) is refused before the loop could read past the text.
        if (length - i <= more)
            return false;
        for (int k = 1; k <= more; ++k) {
            if ((bytes[i + k] & 0xC0) != 0x80)
                return false;
            code = code << 6 | (bytes[i + k] & 0x3F);
        }
        // Refuses characters written longer than needed (C0 AF gives 0x2F, below the 0x80 that two
        // bytes must reach), surrogates, and two values that XML excludes.
        static constexpr uint32_t least[] = {0, 0x80, 0x800, 0x10000};
        if (code < least[more] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF) || code == 0xFFFE ||
            code == 0xFFFF)
            return false;
        out.append(reinterpret_cast<const char*>(bytes + i), static_cast<std::size_t>(more + 1));
        i += more + 1;
    }
    return true;
}

namespace {

// A name the writer writes as it stands and libxml2 reads as a name without a prefix.
bool isPlainName(const STRING& name)
{
    const char* bytes = name.getText();
    for (int i = 0; i < name.getLength(); ++i)
        if (static_cast<unsigned char>(bytes[i]) >= 0x80 || bytes[i] == ':')
            return false;
    return !name.isEmpty() && xmlValidateName(reinterpret_cast<const xmlChar*>(bytes), 0) == 0;
}

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

bool isBlanksAlone(const STRING& text)
{
    const char* bytes = text.getText();
    for (int i = 0; i < text.getLength(); ++i)
        if (!isBlank(bytes[i]))
            return false;
    return text.getLength() > 0;
}

const xmlChar* chars(const std::string& text) { return reinterpret_cast<const xmlChar*>(text.c_str()); }
const xmlChar* chars(const STRING& text) { return reinterpret_cast<const xmlChar*>(text.getText()); }

// A name of a C text, as a text made of it would be tagged (ASCII, never UTF-8).
bool isPlainName(const char* name)
{
    for (const char* p = name; *p; ++p)
        if (static_cast<unsigned char>(*p) >= 0x80 || *p == ':')
            return false;
    return *name && xmlValidateName(reinterpret_cast<const xmlChar*>(name), 0) == 0;
}

// For ASCII names: whether the node classes take them for one name (their case folding
// leaves every other byte as it is).
bool sameAsciiNameIgnoringCase(const char* a, const char* b)
{
    const auto fold = [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; };
    while (*a && fold(*a) == fold(*b)) {
        ++a;
        ++b;
    }
    return fold(*a) == fold(*b);
}

// For an ASCII name: what beginsWithI("xmlns") says of its text.
bool beginsWithXmlns(const char* name)
{
    for (const char* p = "xmlns"; *p; ++p, ++name)
        if (*name == 0 || (*name | 0x20) != *p)
            return false;
    return true;
}

} // namespace

// An element being built: the character data and CDATA sections in a row become one
// text node, as the parser's characters do; a CDATA section brings a node even when
// empty.
struct SourceBuilder::Level {
    explicit Level(xmlNodePtr node) : node(node) {}

    xmlNodePtr node;
    std::string text;
    bool hasText = false;
};

SourceBuilder::SourceBuilder(const STRING& fileName) : document(xmlNewDoc(reinterpret_cast<const xmlChar*>("1.0")))
{
    if (!document)
        throw AllocError();
    // Names shared through the document's dictionary, as the parser keeps them.
    document->dict = xmlDictCreate();
    // A copy, because xmlFreeDoc frees the URL along with the document.
    if (!fileName.isEmpty())
        document->URL = xmlStrdup(chars(fileName));
}

SourceBuilder::~SourceBuilder()
{
    if (document)
        xmlFreeDoc(document);
}

void SourceBuilder::giveUp()
{
    failed = true;
    open.clear();
}

void SourceBuilder::flush(Level& level)
{
    if (!level.hasText)
        return;
    xmlNodePtr node = textNode(level.text);
    if (!node) {
        giveUp();
        return;
    }
    // xmlAddChild would merge a text node into a text sibling before it and free it. That does not
    // arise: a flush comes just before a child element is added or the level closes, so two text
    // nodes never adjoin.
    xmlAddChild(level.node, node);
    level.text.clear();
    level.hasText = false;
}

xmlNodePtr SourceBuilder::textNode(const std::string& content)
{
    // Short texts in the node itself, where the parser's compact mode keeps them (and
    // libxml2 frees nothing): most of an export's attribute values.
    constexpr std::size_t inNode = 2 * sizeof(void*);
    static_assert(offsetof(xmlNode, nsDef) == offsetof(xmlNode, properties) + sizeof(void*));
    // With 8-byte pointers there is room for 15 bytes and the closing zero, laid over properties
    // and nsDef, which a text node does not use. A value like 1234.50 fits; one of 16 bytes gets
    // its own allocation.
    if (content.size() >= inNode)
        return xmlNewDocTextLen(document, chars(content), static_cast<int>(content.size()));
    xmlNodePtr node = xmlNewDocTextLen(document, nullptr, 0);
    if (!node)
        return nullptr;
    auto* stored = reinterpret_cast<xmlChar*>(&node->properties);
    std::memcpy(stored, content.data(), content.size());
    stored[content.size()] = 0;
    node->content = stored;
    return node;
}

void SourceBuilder::openElement(const STRING& tag)
{
    if (failed)
        return;
    if ((open.empty() && xmlDocGetRootElement(document)) || !isPlainName(tag) || !texts.fits(tag)) {
        giveUp();
        return;
    }
    xmlNodePtr node = xmlNewDocNode(document, nullptr, chars(tag), nullptr);
    if (!node) {
        giveUp();
        return;
    }
    if (open.empty()) {
        xmlDocSetRootElement(document, node);
    } else {
        // What was gathered before the child must stand before it: for an element a holding x, a
        // child b and then y, x is added when b opens and y when a closes.
        flush(open.back());
        xmlAddChild(open.back().node, node);
    }
    open.emplace_back(node);
}

void SourceBuilder::addAttribute(const char* name, const STRING& content)
{
    xmlNodePtr node = open.back().node;
    // A repeated name would keep its first place: the node classes settle that.
    for (const xmlAttr* a = node->properties; a; a = a->next)
        if (sameAsciiNameIgnoringCase(reinterpret_cast<const char*>(a->name), name)) {
            giveUp();
            return;
        }
    value.clear();
    if (!texts.append(value, content)) {
        giveUp();
        return;
    }
    // Made without a value, so that textNode can store a short one in its node. The attribute
    // already belongs to the element here, so after a failure below it is freed with the document.
    xmlAttrPtr made = xmlNewProp(node, reinterpret_cast<const xmlChar*>(name), nullptr);
    xmlNodePtr text = made ? textNode(value) : nullptr;
    if (!text) {
        giveUp();
        return;
    }
    text->parent = reinterpret_cast<xmlNodePtr>(made);
    made->children = text;
    made->last = text;
}

void SourceBuilder::attribute(const STRING& name, const STRING& content)
{
    if (failed)
        return;
    // To libxml2 an xmlns attribute is a namespace declaration, which this tree does not hold;
    // longer names with that beginning are refused too.
    if (open.empty() || !isPlainName(name) || name.beginsWithI("xmlns") || !texts.fits(name)) {
        giveUp();
        return;
    }
    addAttribute(name.getText(), content);
}

void SourceBuilder::attribute(const char* name, const STRING& content)
{
    if (failed)
        return;
    // No call to fits: a C name counts as untagged and is ASCII here, so it commits the tree to no
    // encoding.
    if (open.empty() || !isPlainName(name) || beginsWithXmlns(name)) {
        giveUp();
        return;
    }
    addAttribute(name, content);
}

void SourceBuilder::text(const STRING& content, bool cdata)
{
    if (failed)
        return;
    // The test sees each piece alone: x followed by a lone space in a second call gives the tree
    // up, though the joined run would not be blank.
    if (open.empty() || (!cdata && isBlanksAlone(content))) { // libxml2 guesses whether such a run is content
        giveUp();
        return;
    }
    Level& level = open.back();
    if (!texts.append(level.text, content)) {
        giveUp();
        return;
    }
    level.hasText = level.hasText || cdata || !content.isEmpty();
}

void SourceBuilder::closeElement()
{
    if (failed)
        return;
    if (open.empty()) {
        giveUp();
        return;
    }
    flush(open.back());
    open.pop_back();
}

// Before the first element the stack is empty too, so the root must be looked for; after release
// document is null.
bool SourceBuilder::isComplete() const { return !failed && open.empty() && document && xmlDocGetRootElement(document); }

xmlDocPtr SourceBuilder::release()
{
    if (!isComplete())
        return nullptr;
    xmlDocPtr tree = document;
    document = nullptr;
    failed = true; // nothing more goes in
    return tree;
}

// Walks with a stack of its own rather than by recursion, so a deep document costs heap and not
// call stack. When null is returned, the builder's destructor frees the partial tree.
xmlDocPtr buildSourceTree(const Document& document)
{
    if (document.getNumObjects() != 1)
        return nullptr;
    const Element* root = document.getElement(0);
    // Exact types are compared: an element of a class derived from Any, which a cast would accept,
    // sends the document by text.
    if (typeid(*root) != typeid(Any))
        return nullptr;

    SourceBuilder builder(document.fileName);
    // The elements open from the root down, with the next child of each.
    std::vector<std::pair<const Element*, uint32_t>> open;
    const auto enter = [&](const Element& element) {
        builder.openElement(*element.keptTag());
        const uint32_t attributes = element.getNumAttributes();
        for (uint32_t i = 0; i < attributes && !builder.hasFailed(); ++i)
            builder.attribute(element.getAttributeNameAt(i), element.getAttributeValueAt(i));
        open.emplace_back(&element, 0);
    };
    enter(*root);
    while (!open.empty() && !builder.hasFailed()) {
        auto& [element, next] = open.back();
        if (next == element->getNumObjects()) {
            builder.closeElement();
            open.pop_back();
            continue;
        }
        // next moves on before enter is called, whose emplace_back may move the stack's storage
        // and leave element and next dangling; neither is used after it in this turn.
        const Element* child = element->getElement(next++);
        const std::type_info& type = typeid(*child);
        if (type == typeid(Any)) {
            enter(*child);
            continue;
        }
        const bool cdata = type == typeid(CData);
        if (!cdata && type != typeid(PCData))
            return nullptr;
        builder.text(static_cast<const XmlText*>(child)->text, cdata);
    }
    // Also reached when the builder has failed; release then gives null.
    return builder.release();
}

} // namespace qor::xml::xslt_detail

namespace qor::xml {

using xslt_detail::SourceBuilder;

SourceTree::SourceTree(const STRING& fileName) : builder(std::make_unique<SourceBuilder>(fileName)) {}

SourceTree::~SourceTree() = default;

void SourceTree::openElement(const STRING& tag) { builder->openElement(tag); }
void SourceTree::attribute(const char* name, const STRING& value) { builder->attribute(name, value); }
void SourceTree::characters(const STRING& text) { builder->text(text, false); }
// Unlike in characters, a text of blanks alone is accepted here.
void SourceTree::cdataSection(const STRING& text) { builder->text(text, true); }
void SourceTree::closeElement() { builder->closeElement(); }

bool SourceTree::isBuilt() const { return builder->isComplete(); }

} // namespace qor::xml
