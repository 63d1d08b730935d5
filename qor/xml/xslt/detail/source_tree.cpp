#include "qor/xml/xslt/detail/source_tree.h"

#include <libxml/parser.h>

#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

#include "qor/charset.h"

namespace qor::xml::xslt_detail {

namespace {

bool isUtf8Tag(int32_t tag) { return tag == STRING::utf8CharSet; }

bool hasEightBitByte(const STRING& text)
{
    const char* bytes = text.getText();
    for (int i = 0; i < text.getLength(); ++i)
        if (static_cast<unsigned char>(bytes[i]) >= 0x80)
            return true;
    return false;
}

// What the writer makes of the texts' bytes when it joins them: UTF-8 as they are when
// every text beyond ASCII is tagged UTF-8, each byte beyond ASCII read as Windows-1252
// when none is tagged UTF-8. Other mixtures it settles by guessing, and they cross by
// text.
struct Survey {
    bool plain = true;
    bool utf8Tagged = false;
    bool windows1252 = false; // a text not tagged UTF-8 holds a byte beyond ASCII

    void add(const STRING& text)
    {
        const int32_t tag = text.getCharSet();
        if (isUtf8Tag(tag)) {
            utf8Tagged = true;
        } else if (hasEightBitByte(text)) {
            windows1252 = true;
            // OEM texts, and UTF-8 ones tagged as detected, convert their own ways.
            plain = plain && tag != STRING::oemCharSet && tag != STRING::utf8WideCharSet;
        }
    }
    bool readsPlainly() const { return plain && !(utf8Tagged && windows1252); }
};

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

// Whether every node below the container is of the classes that read back plainly, with
// plain names; the texts surveyed.
bool surveyTree(const Element& root, Survey& survey)
{
    std::vector<const Element*> open = {&root};
    while (!open.empty()) {
        const Element* element = open.back();
        open.pop_back();
        if (!isPlainName(element->getTag()))
            return false;
        const uint32_t attributes = element->getNumAttributes();
        for (uint32_t i = 0; i < attributes; ++i) {
            const STRING name = element->getAttributeNameAt(i);
            if (!isPlainName(name) || name.beginsWithI("xmlns"))
                return false;
            survey.add(name);
            survey.add(element->getAttributeValueAt(i));
        }
        survey.add(element->getTag());
        const uint32_t count = element->getNumObjects();
        for (uint32_t i = 0; i < count; ++i) {
            const Element* child = element->getElement(i);
            const std::type_info& type = typeid(*child);
            if (type == typeid(Any)) {
                open.push_back(child);
            } else if (type == typeid(PCData) || type == typeid(CData)) {
                const STRING& text = static_cast<const XmlText*>(child)->text;
                if (type == typeid(PCData) && isBlanksAlone(text))
                    return false; // libxml2 guesses whether such a run is content
                survey.add(text);
            } else {
                return false;
            }
        }
        if (!survey.readsPlainly())
            return false;
    }
    return true;
}

// The text's characters appended as UTF-8; false when one is no XML character.
bool appendCharacters(std::string& out, const STRING& text, bool fromWindows1252)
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
        if (length - i <= more)
            return false;
        for (int k = 1; k <= more; ++k) {
            if ((bytes[i + k] & 0xC0) != 0x80)
                return false;
            code = code << 6 | (bytes[i + k] & 0x3F);
        }
        static constexpr uint32_t least[] = {0, 0x80, 0x800, 0x10000};
        if (code < least[more] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF) || code == 0xFFFE ||
            code == 0xFFFF)
            return false;
        out.append(reinterpret_cast<const char*>(bytes + i), static_cast<std::size_t>(more + 1));
        i += more + 1;
    }
    return true;
}

struct FreeDocument {
    void operator()(xmlDocPtr document) const { xmlFreeDoc(document); }
};

const xmlChar* chars(const std::string& text) { return reinterpret_cast<const xmlChar*>(text.c_str()); }
const xmlChar* chars(const STRING& text) { return reinterpret_cast<const xmlChar*>(text.getText()); }

// The texts of one element being built: the character data and CDATA sections in a row
// become one text node, as the parser's characters do; a CDATA section brings a node
// even when empty.
struct Level {
    Level(const Element* element, xmlNodePtr node) : element(element), node(node) {}

    const Element* element;
    xmlNodePtr node;
    uint32_t next = 0;
    std::string text;
    bool hasText = false;

    void flush(xmlDocPtr document)
    {
        if (!hasText)
            return;
        xmlAddChild(node, xmlNewDocTextLen(document, chars(text), static_cast<int>(text.size())));
        text.clear();
        hasText = false;
    }
};

} // namespace

xmlDocPtr buildSourceTree(const Document& document)
{
    if (document.getNumObjects() != 1)
        return nullptr;
    const Element* root = document.getElement(0);
    if (typeid(*root) != typeid(Any))
        return nullptr;
    Survey survey;
    if (!surveyTree(*root, survey))
        return nullptr;
    const bool fromWindows1252 = survey.windows1252;

    std::unique_ptr<xmlDoc, FreeDocument> tree(xmlNewDoc(reinterpret_cast<const xmlChar*>("1.0")));
    if (!tree)
        return nullptr;
    xmlDocPtr doc = tree.get();
    // Names shared through the document's dictionary, as the parser keeps them.
    doc->dict = xmlDictCreate();
    if (!document.fileName.isEmpty())
        doc->URL = xmlStrdup(chars(document.fileName));

    std::string value;
    auto element = [&](const Element& from) -> xmlNodePtr {
        xmlNodePtr node = xmlNewDocNode(doc, nullptr, chars(from.getTag()), nullptr);
        if (!node)
            return nullptr;
        const uint32_t attributes = from.getNumAttributes();
        for (uint32_t i = 0; i < attributes; ++i) {
            value.clear();
            if (!appendCharacters(value, from.getAttributeValueAt(i), fromWindows1252) ||
                !xmlNewProp(node, chars(from.getAttributeNameAt(i)), chars(value))) {
                xmlFreeNode(node);
                return nullptr;
            }
        }
        return node;
    };

    xmlNodePtr top = element(*root);
    if (!top)
        return nullptr;
    xmlDocSetRootElement(doc, top);
    std::vector<Level> open;
    open.emplace_back(root, top);
    while (!open.empty()) {
        Level& level = open.back();
        if (level.next == level.element->getNumObjects()) {
            level.flush(doc);
            open.pop_back();
            continue;
        }
        const Element* child = level.element->getElement(level.next++);
        if (typeid(*child) == typeid(Any)) {
            level.flush(doc);
            xmlNodePtr node = element(*child);
            if (!node)
                return nullptr;
            xmlAddChild(level.node, node);
            open.emplace_back(child, node);
            continue;
        }
        const bool cdata = typeid(*child) == typeid(CData);
        const STRING& text = static_cast<const XmlText*>(child)->text;
        if (!appendCharacters(level.text, text, fromWindows1252))
            return nullptr;
        level.hasText = level.hasText || cdata || !text.isEmpty();
    }
    return tree.release();
}

} // namespace qor::xml::xslt_detail
