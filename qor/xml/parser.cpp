// The parser's documents, content, elements, end tags, attributes, text runs and
// entities. Markup declarations and instructions are in parser_markup.cpp.

#include "qor/xml/parser.h"

#include <cstring>

#include "qor/charset.h"
#include "qor/xml/entities.h"

namespace qor::xml {

namespace {

constexpr ByteSet textStops("<");
constexpr ByteSet nameStops("?=&<>\"'/", true, true);
constexpr ByteSet tagOpen("<");
constexpr ByteSet tagClose(">");
constexpr ByteSet emptyOrClose("/>");
constexpr ByteSet equalsSign("=");
constexpr ByteSet quotes("\"'");

// XML's predefined entities that the entity table leaves out, because the writer keeps
// the quotes as they are: read only.
constexpr EntityRow quoteEntities[] = {{'"', "&quot;"}, {'\'', "&apos;"}, {0, ""}};

constexpr std::string_view byteOrderMark = "\xEF\xBB\xBF";

std::string_view view(const STRING& text) { return {text.getText(), static_cast<std::size_t>(text.getLength())}; }

bool isUtf8Tagged(const STRING& text)
{
    return text.getCharSet() == STRING::utf8CharSet || text.getCharSet() == STRING::utf8WideCharSet;
}

bool hasEightBitByte(std::string_view bytes)
{
    uint8_t highBits = 0;
    for (char c : bytes)
        highBits |= static_cast<uint8_t>(c);
    return highBits >= 0x80;
}

// Whether the bytes are well-formed UTF-8, taken in pieces that end before a lead or
// ASCII byte (the checker counts in 32 bits).
bool isValidUtf8(std::string_view bytes)
{
    constexpr std::size_t piece = std::size_t{1} << 30;
    while (bytes.size() > piece) {
        std::size_t cut = piece;
        while (cut > piece - 4 && (static_cast<uint8_t>(bytes[cut]) & 0xC0) == 0x80)
            --cut;
        if (!isValidUTF8(bytes.data(), static_cast<uint32_t>(cut)))
            return false;
        bytes.remove_prefix(cut);
    }
    return isValidUTF8(bytes.data(), static_cast<uint32_t>(bytes.size()));
}

// Nothing but white space (NUL bytes, which texts leave out, count as nothing).
bool isBlank(std::string_view text)
{
    for (char c : text)
        if (c != 0 && !isWhiteSpace(c))
            return false;
    return true;
}

bool isEmptyText(std::string_view text) { return text.find_first_not_of('\0') == std::string_view::npos; }

char asciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool equalsAsciiNoCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (asciiLower(a[i]) != asciiLower(b[i]))
            return false;
    return true;
}

// The part of a tag before its first ':', empty without one.
std::string_view prefixOf(std::string_view tag)
{
    const std::size_t colon = tag.find(':');
    return colon == std::string_view::npos ? std::string_view() : tag.substr(0, colon);
}

bool isUnicodeCharacter(int64_t c) { return c > 0 && c <= 0x10FFFF && (c < 0xD800 || c > 0xDFFF); }

} // namespace

// ---- Factory and construction ---------------------------------------------------------

Factory::~Factory() = default;

Element* Factory::createObject(const STRING& tag) { return new Any(tag); }

Parser::Parser(const STRING& fileName) : TextReader(fileName) {}

Parser::Parser(std::istream& input, const STRING& fileName) : TextReader(input, fileName) {}

Parser::~Parser() = default;

Element* Parser::createObject(const STRING& tag)
{
    if (!factory)
        factory = std::make_unique<Factory>();
    return factory->createObject(tag);
}

// ---- Documents --------------------------------------------------------------------------

std::unique_ptr<Document> Parser::readFile(bool keepBlanks)
{
    auto document = std::make_unique<Document>(fileName);
    utf8 = false;
    chooseEncoding();
    readContent(document.get(), keepBlanks, 0);
    return document;
}

// UTF-8 when the bytes are valid UTF-8 (XML's default), else Windows-1252; a byte-order
// mark is passed over. A declaration at the start that names an encoding decides again.
// A reader that decodes UTF-8 itself hands over Windows-1252 characters.
void Parser::chooseEncoding()
{
    if (isDecoding())
        return;
    if (unreadInput().starts_with(byteOrderMark))
        skipUncounted(byteOrderMark.size());
    utf8 = isValidUtf8(unreadInput());
}

// ---- Content ----------------------------------------------------------------------------

Element* Parser::readContent(Element* container, bool keepBlanks, int depth)
{
    std::string blanks; // the pending blank run: given back to an element left empty
    bool closed = false;
    while (isGood()) {
        if (readTextRun(container, keepBlanks, depth, blanks))
            blanks.clear();
        const TagText tag = readTagText();
        if (tag.kind == TagText::endTag) {
            Element* closedElement = readEndTag(container, tag.name);
            if (closedElement == container) {
                closed = true;
                break;
            }
            if (closedElement)
                return closedElement;
            continue;
        }
        blanks.clear();
        if (tag.kind == TagText::special) {
            if (std::unique_ptr<Element> node = readSpecial())
                addNode(container, std::move(node));
        } else if (tag.kind == TagText::instruction) {
            readInstruction(container, tag.name);
        } else {
            const Placement placement = readElement(container, keepBlanks, depth, tag.name);
            if (!placement.done) {
                flattened.clear();
                return placement.element;
            }
        }
    }

    if (!closed) {
        // The end of the input: every open element, innermost first.
        for (auto open = flattened.rbegin(); open != flattened.rend(); ++open)
            addError(*open + " was not terminated correctly");
        flattened.clear();
        const STRING tag = container->getTag();
        if (!tag.isEmpty())
            addError(tag + " was not terminated correctly");
    } else if (container->getNumObjects() == 0 && !isEmptyText(blanks)) {
        addText(container, makeText(blanks));
    }
    return nullptr;
}

// A text run is tested without its outer white space unless blanks are kept below the
// top level; one that holds nothing else is dropped and becomes the pending blank run.
// The test looks at the run as written: a character reference is content, also one of
// a blank (the writer gives a CR that way).
bool Parser::readTextRun(Element* container, bool keepBlanks, int depth, std::string& blanks)
{
    const std::string_view raw = readUpTo(textStops);
    if (keepBlanks && depth > 0 ? isEmptyText(raw) : isBlank(raw)) {
        blanks.assign(raw);
        return false;
    }
    addText(container, raw.find('&') == std::string_view::npos ? makeText(raw) : decodeEntities(raw, utf8));
    return true;
}

void Parser::addText(Element* container, const STRING& text)
{
    auto node = std::make_unique<PCData>(text);
    if (!container->isValidChild(node.get())) {
        addError("PCDATA not allowed here");
        return;
    }
    addNode(container, std::move(node));
}

void Parser::addNode(Element* container, std::unique_ptr<Element> node)
{
    container->addObject(node.get(), false);
    if (node->parent == container)
        node.release(); // the container's now; a refused node is deleted here
}

// After '<': blanks are skipped, so "< a" reads as the tag a.
Parser::TagText Parser::readTagText()
{
    skipTo(tagOpen);
    switch (skipBlanks()) {
    case '!':
        return {TagText::special, STRING()};
    case '/':
        return {TagText::endTag, readName()};
    case '?':
        return {TagText::instruction, readName()};
    default:
        putBack();
        return {TagText::startTag, readName()};
    }
}

STRING Parser::readName()
{
    skipBlanks();
    putBack();
    return pooled(readUpTo(nameStops));
}

STRING Parser::pooled(std::string_view bytes)
{
    if (bytes.empty())
        return STRING();
    const int32_t charSet = !hasEightBitByte(bytes) ? STRING::asciiCharSet
                            : utf8                  ? STRING::utf8CharSet
                                                    : STRING::ansiCharSet;
    return tagNames.intern(bytes, charSet);
}

// ---- Elements ---------------------------------------------------------------------------

Parser::Placement Parser::readElement(Element* parent, bool keepBlanks, int depth, const STRING& tag)
{
    if (!isGood())
        return {true, nullptr};
    std::unique_ptr<Element> element(createObject(tag));
    while (element) {
        // The judge of a child: the parent when their prefixes agree, else the nearest
        // ancestor with the child's prefix, else nobody (the child is accepted).
        const STRING childTag = element->getTag();
        const STRING parentTag = parent->getTag();
        Element* judge = prefixOf(view(childTag)) == prefixOf(view(parentTag))
                             ? parent
                             : parent->findAncestorWithPrefix(getNamePrefix(childTag));
        if (judge && !judge->isValidChild(element.get())) {
            addError("<" + childTag + "> is not allowed within <" + parentTag + ">");
            if (parent->parent && parent->parent->isValidChild(element.get()))
                return {false, element.release()}; // closes the parent, placed a level up
        }
        Element* current = element.release();
        parent->addObject(current, true);
        // A parent that keeps no children: the element is read and then let go.
        const std::unique_ptr<Element> unkept(current->parent == parent ? nullptr : current);

        while (isGood()) {
            STRING name;
            STRING value;
            readAttribute(name, value);
            if (name.isEmpty())
                break;
            current->setStringAttribute(name, value);
        }
        if (skipTo(emptyOrClose) == '/') {
            skipTo(tagClose);
            return {true, nullptr};
        }
        if (current->isRawContent()) {
            readRawContent(current);
            return {true, nullptr};
        }
        if (current->isSimpleTag())
            return {true, nullptr};
        if (depth >= maxDepth) {
            flatten(current, parent);
            return {true, nullptr};
        }
        Element* handedBack = readContent(current, keepBlanks, depth + 1);
        if (handedBack == parent)
            return {false, nullptr}; // the end tag closed the parent too
        element.reset(handedBack);   // refused inside: now placed against the parent
    }
    return {true, nullptr};
}

Element* Parser::readEndTag(Element* container, const STRING& name)
{
    skipTo(tagClose);
    if (!flattened.empty())
        return closeFlattened(container, name);
    if (equalsAsciiNoCase(view(container->getTag()), view(name)))
        return container;
    addError("end tag </" + name + "> does not match start tag <" + container->getTag() + ">");
    Element* parent = container->parent;
    if (parent && equalsAsciiNoCase(view(parent->getTag()), view(name))) {
        addError("--> terminating parent");
        return parent;
    }
    addError("--> ignoring");
    return nullptr;
}

// ---- Nesting below the deepest level ---------------------------------------------------
// An element that would nest deeper than maxDepth is added empty to the deepest element
// and noted here; what it holds is read into the deepest element. Its end tag is matched
// as if it were open, with the same messages, so that the levels below close in order.

void Parser::flatten(Element* element, Element* container)
{
    if (flattened.empty())
        addError("<" + element->getTag() + "> is nested deeper than " + STRING(std::to_string(maxDepth).c_str()) +
                 " levels: its content is read into <" + container->getTag() + ">");
    flattened.push_back(element->getTag());
}

Element* Parser::closeFlattened(Element* container, const STRING& name)
{
    if (equalsAsciiNoCase(view(flattened.back()), view(name))) {
        flattened.pop_back();
        return nullptr;
    }
    addError("end tag </" + name + "> does not match start tag <" + flattened.back() + ">");
    const STRING parentTag = flattened.size() > 1 ? flattened[flattened.size() - 2] : container->getTag();
    if (!equalsAsciiNoCase(view(parentTag), view(name))) {
        addError("--> ignoring");
        return nullptr;
    }
    addError("--> terminating parent");
    flattened.pop_back();
    if (flattened.empty())
        return container; // the parent was the deepest element
    flattened.pop_back();
    return nullptr;
}

// ---- Attributes and entities ------------------------------------------------------------

void Parser::readAttribute(STRING& name, STRING& value)
{
    value = STRING();
    name = readName();
    if (name.isEmpty())
        return;
    skipTo(equalsSign);
    const char quote = skipTo(quotes);
    const std::string_view raw = readUntilChar(quote);
    value = raw.find('&') == std::string_view::npos ? makeText(raw) : decodeEntities(raw, utf8);
}

char Parser::decodeEntity(const char* entity)
{
    if (const char c = decodeXmlEntity(entity))
        return c;
    for (const EntityRow* row = quoteEntities; row->character != 0; ++row)
        if (std::strcmp(row->entity, entity) == 0)
            return row->character;
    return 0;
}

STRING Parser::decodeEntities(const STRING& text) { return decodeEntities(view(text), utf8 || isUtf8Tagged(text)); }

// An entity runs from '&' to ';'. One cut off by white space or by the end of the text,
// and one that names no character, stays as written and is reported. A character
// reference gives its character in the encoding of the text, '?' when it has no form
// there.
STRING Parser::decodeEntities(std::string_view text, bool asUtf8)
{
    std::string out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        const std::size_t amp = text.find('&', i);
        if (amp == std::string_view::npos) {
            out.append(text.substr(i));
            break;
        }
        out.append(text.substr(i, amp - i));
        std::size_t stop = amp + 1;
        while (stop < text.size() && text[stop] != ';' && !isWhiteSpace(text[stop]))
            ++stop;
        const std::string entity(text.substr(amp, stop + 1 - amp)); // ends with what stopped it
        i = stop + 1;
        if (stop == text.size() || text[stop] != ';') {
            addError("Invalid entity " + TextReader::makeText(entity, asUtf8));
            out += entity;
            continue;
        }
        if (const int64_t number = characterReference(entity.c_str()); number >= 0) {
            if (!asUtf8) {
                const char c = decodeEntity(entity.c_str());
                out += c != 0 ? c : '?';
            } else if (isUnicodeCharacter(number)) {
                appendUTF8(out, static_cast<uint32_t>(number));
            } else {
                out += '?';
            }
            continue;
        }
        const char c = decodeEntity(entity.c_str());
        if (c == 0) {
            addError("Unknown entity " + TextReader::makeText(entity, asUtf8));
            out += entity;
        } else if (asUtf8 && static_cast<uint8_t>(c) >= 0x80) {
            char bytes[3];
            out.append(bytes, static_cast<std::size_t>(encodeAnsiAsUTF8(static_cast<uint8_t>(c), bytes)));
        } else {
            out += c;
        }
    }
    return TextReader::makeText(out, asUtf8);
}

} // namespace qor::xml
