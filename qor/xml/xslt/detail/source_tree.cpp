#include "qor/xml/xslt/detail/source_tree.h"

#include <libxml/parser.h>

#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

#include "qor/charset.h"

namespace qor::xml::xslt_detail {

namespace {

// What the writer makes of the texts' bytes when it joins them: UTF-8 as they are when
// every text beyond ASCII is tagged UTF-8, each byte beyond ASCII read as Windows-1252
// when none is tagged UTF-8. Other mixtures it settles by guessing: they cross by text.
// The texts before the first one beyond ASCII read the same either way, so the tree is
// built in one pass and given up at the first text that does not fit.
class Texts {
public:
    // The text's characters appended as UTF-8; false when one is no XML character or
    // the text does not fit the ones before.
    bool append(std::string& out, const STRING& text)
    {
        const int32_t tag = text.getCharSet();
        if (tag == STRING::utf8CharSet) {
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

    // A name, ASCII alone, still counts among the texts tagged UTF-8.
    bool fits(const STRING& name)
    {
        if (name.getCharSet() != STRING::utf8CharSet)
            return true;
        utf8Tagged = true;
        return !windows1252;
    }

private:
    static bool appendCharacters(std::string& out, const STRING& text, bool fromWindows1252);

    bool utf8Tagged = false;  // a text is tagged UTF-8
    bool windows1252 = false; // a text not tagged UTF-8 holds a byte beyond ASCII
};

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

struct FreeDocument {
    void operator()(xmlDocPtr document) const { xmlFreeDoc(document); }
};

const xmlChar* chars(const std::string& text) { return reinterpret_cast<const xmlChar*>(text.c_str()); }
const xmlChar* chars(const STRING& text) { return reinterpret_cast<const xmlChar*>(text.getText()); }

// An element being built: the character data and CDATA sections in a row become one
// text node, as the parser's characters do; a CDATA section brings a node even when
// empty.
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

class Builder {
public:
    explicit Builder(xmlDocPtr document) : document(document) {}

    // The element with its attributes, not yet placed; null when it does not read back
    // plainly.
    xmlNodePtr element(const Element& from)
    {
        const STRING* kept = from.keptTag();
        const STRING made = kept ? STRING() : from.getTag();
        const STRING& tag = kept ? *kept : made;
        if (!isPlainName(tag) || !texts.fits(tag))
            return nullptr;
        xmlNodePtr node = xmlNewDocNode(document, nullptr, chars(tag), nullptr);
        if (!node)
            return nullptr;
        const uint32_t attributes = from.getNumAttributes();
        for (uint32_t i = 0; i < attributes; ++i) {
            const STRING name = from.getAttributeNameAt(i);
            value.clear();
            const bool plain = isPlainName(name) && !name.beginsWithI("xmlns") && texts.fits(name) &&
                               texts.append(value, from.getAttributeValueAt(i));
            if (!plain || !xmlNewProp(node, chars(name), chars(value))) {
                xmlFreeNode(node);
                return nullptr;
            }
        }
        return node;
    }

    Texts texts;

private:
    xmlDocPtr document;
    std::string value;
};

} // namespace

xmlDocPtr buildSourceTree(const Document& document)
{
    if (document.getNumObjects() != 1)
        return nullptr;
    const Element* root = document.getElement(0);
    if (typeid(*root) != typeid(Any))
        return nullptr;

    std::unique_ptr<xmlDoc, FreeDocument> tree(xmlNewDoc(reinterpret_cast<const xmlChar*>("1.0")));
    if (!tree)
        return nullptr;
    xmlDocPtr doc = tree.get();
    // Names shared through the document's dictionary, as the parser keeps them.
    doc->dict = xmlDictCreate();
    if (!document.fileName.isEmpty())
        doc->URL = xmlStrdup(chars(document.fileName));

    Builder builder(doc);
    xmlNodePtr top = builder.element(*root);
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
        const std::type_info& type = typeid(*child);
        if (type == typeid(Any)) {
            level.flush(doc);
            xmlNodePtr node = builder.element(*child);
            if (!node)
                return nullptr;
            xmlAddChild(level.node, node);
            open.emplace_back(child, node);
            continue;
        }
        const bool cdata = type == typeid(CData);
        if (!cdata && type != typeid(PCData))
            return nullptr;
        const STRING& text = static_cast<const XmlText*>(child)->text;
        if (!cdata && isBlanksAlone(text))
            return nullptr; // libxml2 guesses whether such a run is content
        if (!builder.texts.append(level.text, text))
            return nullptr;
        level.hasText = level.hasText || cdata || !text.isEmpty();
    }
    return tree.release();
}

} // namespace qor::xml::xslt_detail
