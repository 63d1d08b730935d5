// The parser's documents, content, elements, end tags, attributes, text runs and
// entities. Markup declarations and instructions are in parser_markup.cpp.

#include "qor/xml/parser.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "qor/charset.h"
#include "qor/detail/byte_scan.h"
#include "qor/xml/detail/node_blocks.h"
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

// The name of no tag, for the tag texts that have none.
const STRING noName;

bool isAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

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

// Nothing but white space (NUL bytes, which texts leave out, count as nothing).
bool isBlank(std::string_view text)
{
    for (char c : text)
        if (c != 0 && !isWhiteSpace(c))
            return false;
    return true;
}

bool isEmptyText(std::string_view text) { return text.find_first_not_of('\0') == std::string_view::npos; }

// What the bytes of a short run are, as bits: a value or text run is classified in one
// pass instead of one search for each question.
enum ByteKind : uint8_t {
    tabOrLineFeed = 1,
    ampersand = 2,
    nulByte = 4,
    eightBit = 8,
    content = 16, // neither NUL nor the library's white space (tab, LF, VT, FF, CR, blank, 0xA0)
    notNul = 32,
};
constexpr auto byteKinds = [] {
    std::array<uint8_t, 256> table{};
    for (int c = 0; c < 256; ++c) {
        const bool white = (c >= '\t' && c <= '\r') || c == ' ' || c == 0xA0;
        table[c] = static_cast<uint8_t>((c == '\t' || c == '\n' ? tabOrLineFeed : 0) | (c == '&' ? ampersand : 0) |
                                        (c == 0 ? nulByte : notNul) | (c >= 0x80 ? eightBit : 0) |
                                        (c != 0 && !white ? content : 0));
    }
    return table;
}();

uint8_t kindsOf(std::string_view bytes)
{
    uint8_t kinds = 0;
    for (char c : bytes)
        kinds |= byteKinds[static_cast<uint8_t>(c)];
    return kinds;
}

char asciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool equalsAsciiNoCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    if (a.data() == b.data()) // an end tag's pooled name against its element's tag
        return true;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (asciiLower(a[i]) != asciiLower(b[i]))
            return false;
    return true;
}

std::string hexByte(uint8_t b)
{
    constexpr const char* digits = "0123456789ABCDEF";
    return {'0', 'x', digits[b >> 4], digits[b & 15]};
}

// The length of the well-formed UTF-8 character at p, or 0 when the bytes there are no
// such character; bad then receives the length of the ill-formed piece: the lead byte
// and the continuation bytes that fit it, at least one byte.
std::size_t utf8CharacterLength(const uint8_t* p, const uint8_t* end, std::size_t& bad)
{
    const uint8_t c = *p;
    if (c < 0x80)
        return 1;
    std::size_t more;
    uint8_t low = 0x80;
    uint8_t high = 0xBF;
    if (c >= 0xC2 && c <= 0xDF) {
        more = 1;
    } else if (c >= 0xE0 && c <= 0xEF) {
        more = 2;
        low = c == 0xE0 ? 0xA0 : 0x80;  // not overlong
        high = c == 0xED ? 0x9F : 0xBF; // no surrogate
    } else if (c >= 0xF0 && c <= 0xF4) {
        more = 3;
        low = c == 0xF0 ? 0x90 : 0x80;  // not overlong
        high = c == 0xF4 ? 0x8F : 0xBF; // not above U+10FFFF
    } else {
        bad = 1;
        return 0;
    }
    for (std::size_t i = 1; i <= more; ++i) {
        const bool fits = p + i < end && p[i] >= (i == 1 ? low : 0x80) && p[i] <= (i == 1 ? high : 0xBF);
        if (!fits) {
            bad = i;
            return 0;
        }
    }
    return more + 1;
}

// The characters that may start an XML name, and those that may only follow the first.
struct CharacterRange {
    uint32_t first, last;
};
constexpr CharacterRange nameStartCharacters[] = {
    {':', ':'},       {'A', 'Z'},       {'_', '_'},       {'a', 'z'},         {0xC0, 0xD6},
    {0xD8, 0xF6},     {0xF8, 0x2FF},    {0x370, 0x37D},   {0x37F, 0x1FFF},    {0x200C, 0x200D},
    {0x2070, 0x218F}, {0x2C00, 0x2FEF}, {0x3001, 0xD7FF}, {0xF900, 0xFDCF},   {0xFDF0, 0xFFFD},
    {0x10000, 0xEFFFF},
};
constexpr CharacterRange furtherNameCharacters[] = {
    {'-', '.'}, {'0', '9'}, {0xB7, 0xB7}, {0x300, 0x36F}, {0x203F, 0x2040},
};

template <std::size_t n>
constexpr bool inRanges(const CharacterRange (&ranges)[n], uint32_t c)
{
    for (const CharacterRange& r : ranges)
        if (c >= r.first && c <= r.last)
            return true;
    return false;
}

// The ASCII characters of names: 1 for those that may start one, 2 for those that may
// only follow the first.
constexpr auto asciiNameCharacters = [] {
    std::array<uint8_t, 128> table{};
    for (uint32_t c = 0; c < 128; ++c)
        table[c] = inRanges(nameStartCharacters, c) ? 1 : inRanges(furtherNameCharacters, c) ? 2 : 0;
    return table;
}();

// Whether the bytes (UTF-8 or Windows-1252) are an XML name with a prefix and a local
// part that are not empty when it has a colon.
bool isXmlName(std::string_view name, bool asUtf8)
{
    if (name.empty() || name.front() == ':' || name.back() == ':')
        return false;
    // Most names are ASCII: looked up in the table alone.
    std::size_t ascii = 0;
    while (ascii < name.size() && static_cast<uint8_t>(name[ascii]) < 0x80) {
        const uint8_t kind = asciiNameCharacters[static_cast<uint8_t>(name[ascii])];
        if (kind == 0 || (ascii == 0 && kind != 1))
            return false;
        ++ascii;
    }
    if (ascii == name.size())
        return true;
    const auto* p = reinterpret_cast<const uint8_t*>(name.data());
    const auto* end = p + name.size();
    for (bool first = true; p < end; first = false) {
        uint32_t c = *p;
        std::size_t length = 1;
        if (c >= 0x80 && asUtf8) {
            std::size_t bad = 0;
            length = utf8CharacterLength(p, end, bad);
            if (length == 0)
                return false;
            c &= 0x7F >> length;
            for (std::size_t i = 1; i < length; ++i)
                c = c << 6 | (p[i] & 0x3F);
        } else if (c >= 0x80) {
            c = ansiToUnicode(static_cast<uint8_t>(c));
        }
        if (!inRanges(nameStartCharacters, c) && (first || !inRanges(furtherNameCharacters, c)))
            return false;
        p += length;
    }
    return true;
}

// Whether a byte of the 64 at p is 0x80 or more: their words or'ed, without a branch each.
bool hasHighByteIn64(const uint8_t* p)
{
    const auto word = [p](int i) { return qor::detail::loadWord(reinterpret_cast<const char*>(p) + 8 * i); };
    const uint64_t bits = (word(0) | word(1)) | (word(2) | word(3)) | (word(4) | word(5)) | (word(6) | word(7));
    return (bits & qor::detail::highBits) != 0;
}

// Whether the bytes are well-formed UTF-8; runs of ASCII are passed in blocks of 64
// bytes, then eight bytes at a time.
bool isValidUtf8(std::string_view bytes)
{
    const auto* p = reinterpret_cast<const uint8_t*>(bytes.data());
    const auto* end = p + bytes.size();
    while (p < end) {
        while (end - p >= 64 && !hasHighByteIn64(p))
            p += 64;
        uint64_t word;
        while (end - p >= 8 && (std::memcpy(&word, p, 8), (word & 0x8080808080808080u) == 0))
            p += 8;
        while (p < end && *p < 0x80)
            ++p;
        if (p == end)
            break;
        std::size_t bad = 0;
        const std::size_t length = utf8CharacterLength(p, end, bad);
        if (length == 0)
            return false;
        p += length;
    }
    return true;
}

// Whether the node stands in the tree being read: it has a parent, or it is the document.
// An element that readContent hands back to be placed further up has neither.
bool isPlaced(const Element* node) { return node->parent || dynamic_cast<const Document*>(node); }

} // namespace

// ---- Factory and construction ---------------------------------------------------------

Factory::~Factory() = default;

Element* Factory::createObject(const STRING& tag) { return new Any(tag); }

Parser::Parser(const STRING& fileName) : TextReader(fileName) {}

Parser::Parser(std::istream& input, const STRING& fileName) : TextReader(input, fileName) {}

Parser::Parser(std::string&& text, const STRING& fileName) : TextReader(std::move(text), fileName) {}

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
    readDocument(*document, keepBlanks);
    return document;
}

void Parser::readDocument(Document& document, bool keepBlanks)
{
    const detail::NodeBlockScope placedTogether;
    utf8 = false;
    closesAnyOpenElement = endTagsCloseAnyOpenElement();
    openByEndTag.clear();
    normalizeLineEnds();
    chooseEncoding();
    Element* handedBack = readContent(&document, keepBlanks, 0);
    if (handedBack && !isPlaced(handedBack))
        delete handedBack;
}

// UTF-8 when the bytes are valid UTF-8 (XML's default), else Windows-1252; a byte-order
// mark is passed over. A declaration at the start that names an encoding decides again.
// A reader that decodes UTF-8 itself hands over Windows-1252 characters.
void Parser::chooseEncoding()
{
    validUtf8 = true;
    if (isDecoding())
        return;
    if (unreadInput().starts_with(byteOrderMark))
        skipUncounted(byteOrderMark.size());
    documentStart = getPosition();
    documentBytes = unreadInput();
    utf8 = validUtf8 = isValidUtf8(documentBytes);
}

// One problem for each ill-formed UTF-8 sequence of the document, at its first byte.
void Parser::reportBadUtf8()
{
    const auto* p = reinterpret_cast<const uint8_t*>(documentBytes.data());
    const auto* end = p + documentBytes.size();
    int atLine = documentStart.line;
    int atColumn = documentStart.column;
    while (p < end) {
        if (*p == '\n') {
            ++atLine;
            atColumn = 0;
            ++p;
            continue;
        }
        ++atColumn;
        std::size_t bad = 0;
        const std::size_t length = utf8CharacterLength(p, end, bad);
        if (length == 0) {
            std::string shown;
            for (std::size_t i = 0; i < bad; ++i)
                shown += (i > 0 ? " " : "") + std::string(hexByte(p[i]));
            addError(atLine, atColumn,
                     STRING(("Invalid UTF-8 sequence " + shown + ": read as Windows-1252").c_str()));
            atColumn += static_cast<int>(bad) - 1;
            p += bad;
        } else {
            atColumn += static_cast<int>(length) - 1;
            p += length;
        }
    }
}

// ---- Content ----------------------------------------------------------------------------

Element* Parser::readContent(Element* container, bool keepBlanks, int depth)
{
    BlankRun blanks; // the pending blank run: given back to an element left empty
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
        // (A start tag read at the end met no '<' at all; "<?" was there, even as the last bytes.)
        if (tag.kind != TagText::special && tag.name.isEmpty() && (isGood() || tag.kind == TagText::instruction) &&
            namelessTagIsText()) {
            place(container, std::make_unique<PCData>(makeShortText(tag.kind == TagText::instruction ? "<?" : "<")));
            continue;
        }
        if (tag.kind == TagText::special) {
            if (std::unique_ptr<Element> node = readSpecial())
                place(container, std::move(node));
        } else if (tag.kind == TagText::instruction) {
            readInstruction(container, tag.name);
        } else {
            const Placement placement = readElement(container, keepBlanks, depth, tag.name);
            if (!placement.done) {
                closeFlattened(0);
                return placement.element;
            }
        }
    }

    if (!closed) {
        // The end of the input: every open element, innermost first.
        for (auto open = flattened.rbegin(); open != flattened.rend(); ++open)
            addError((*open)->getTag() + " was not terminated correctly");
        closeFlattened(0);
        const STRING tag = container->getTag();
        if (!tag.isEmpty())
            addError(tag + " was not terminated correctly");
    } else if (container->getNumObjects() == 0 && !isEmptyText(blanks.run)) {
        addBlankRun(container, blanks.run);
    }
    return nullptr;
}

// A text run is tested without its outer white space unless blanks are kept below the
// top level; one that holds nothing else is dropped and becomes the pending blank run.
// The test looks at the run as written: a character reference is content, also one of
// a blank (the writer gives a CR that way).
bool Parser::readTextRun(Element* container, bool keepBlanks, int depth, BlankRun& blanks)
{
    const std::string_view raw = readUpTo(textStops);
    if (raw.size() <= shortTextLength) {
        const uint8_t kinds = kindsOf(raw);
        if ((kinds & (keepBlanks && depth > 0 ? notNul : content)) == 0) {
            blanks.keep(raw, isDecoding());
            return false;
        }
        place(container, std::make_unique<PCData>((kinds & ampersand) == 0 ? makeShortText(raw, kinds)
                                                                            : decodeText(raw, utf8)));
        return true;
    }
    if (keepBlanks && depth > 0 ? isEmptyText(raw) : isBlank(raw)) {
        blanks.keep(raw, isDecoding());
        return false;
    }
    place(container,
          std::make_unique<PCData>(raw.find('&') == std::string_view::npos ? makeText(raw) : decodeText(raw, utf8)));
    return true;
}

void Parser::addBlankRun(Element* container, std::string_view blanks)
{
    auto node = std::make_unique<PCData>(makeText(blanks));
    if (!container->isValidChild(node.get())) {
        addError("PCDATA not allowed here");
        return;
    }
    addUnforced(container, std::move(node));
}

Element* Parser::addNode(Element* container, std::unique_ptr<Element> node)
{
    if (isNodeOf<PCData>(node.get()) && !container->isValidChild(node.get())) {
        addError("PCDATA not allowed here");
        return nullptr;
    }
    return addUnforced(container, std::move(node));
}

Element* Parser::addUnforced(Element* container, std::unique_ptr<Element> node)
{
    container->addObject(node.get(), false);
    if (node->parent != container)
        return nullptr; // refused: deleted here, addObject's text stands in its place
    return node.release();
}

// After '<': blanks are skipped, so "< a" reads as the tag a.
Parser::TagText Parser::readTagText()
{
    const bool mayBeText = namelessTagIsText();
    char opener = 0;
    std::string_view name;
    if (!mayBeText && readTagOpening(nameStops, opener, name))
        return {opener == '/' ? TagText::endTag : opener == '?' ? TagText::instruction : TagText::startTag,
                pooled(name)};
    skipTo(tagOpen);
    const Position afterOpen = mayBeText ? getPosition() : Position{};
    const char first = skipBlanks();
    switch (first) {
    case '!':
        return {TagText::special, noName};
    case '/':
        return {TagText::endTag, readName()};
    case '?':
        return {TagText::instruction, readName()};
    default:
        if (mayBeText && !isAsciiLetter(first)) {
            setPosition(afterOpen); // what follows the '<' is read again, as text
            return {TagText::startTag, noName};
        }
        putBack();
        return {TagText::startTag, readName()};
    }
}

const STRING& Parser::readName()
{
    skipWhiteSpace();
    return pooled(readUpTo(nameStops));
}

// A name that is not an XML name is kept as read, with a problem.
void Parser::checkName(const STRING& name, const char* before, const char* after)
{
    // A name found good lately is known by its buffer, which the kept share holds alive
    // and unchanged (a change would unshare it).
    const auto address = reinterpret_cast<uintptr_t>(name.getBuffer());
    STRING& checked = goodNames[static_cast<std::size_t>((address >> 4) * 0x9E3779B97F4A7C15u >> 56)];
    if (address != 0 && checked.getBuffer() == name.getBuffer())
        return;
    checkNewName(name, checked, before, after);
}

// Kept out of checkName, which runs for every name read and mostly finds it at once.
void Parser::checkNewName(const STRING& name, STRING& checked, const char* before, const char* after)
{
    if (!isXmlName(view(name), isUtf8Tagged(name))) {
        addError(before + name + after + " is not an XML name");
        return;
    }
    checked = name;
}

const STRING& Parser::pooled(std::string_view bytes)
{
    if (bytes.empty())
        return noName;
    // A name read lately has the tag its bytes give: ASCII, else that of the encoding
    // read, which may have changed since.
    if (const STRING* seen = tagNames.findRecent(bytes);
        seen && (seen->getCharSet() == STRING::asciiCharSet ||
                 seen->getCharSet() == (utf8 ? STRING::utf8CharSet : STRING::ansiCharSet)))
        return *seen;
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
    checkName(tag, "<", ">");
    std::unique_ptr<Element> element(createObject(tag));
    while (element) {
        // The judge of a child: the parent when their prefixes agree, else the nearest
        // ancestor with the child's prefix, else nobody (the child is accepted).
        STRING madeChildTag;
        STRING madeParentTag;
        const STRING& childTag = tagOf(element.get(), madeChildTag);
        const STRING& parentTag = tagOf(parent, madeParentTag);
        Element* judge = prefixOf(view(childTag)) == prefixOf(view(parentTag))
                             ? parent
                             : parent->findAncestorWithPrefix(getNamePrefix(childTag));
        if (depth < maxDepth && judge && !judge->isValidChild(element.get())) {
            addError("<" + childTag + "> is not allowed within <" + parentTag + ">");
            if (parent->parent && parent->parent->isValidChild(element.get()))
                return {false, element.release()}; // closes the parent, placed a level up
        }
        Element* current = element.release();
        parent->addObject(current, true);
        // A parent that keeps no children: the element is read and then let go.
        const std::unique_ptr<Element> unkept(current->parent == parent ? nullptr : current);

        // All attributes are read before they are set, so that their storage is taken
        // once.
        tagAttributes.clear();
        while (isGood()) {
            STRING name;
            STRING value;
            readAttribute(name, value);
            if (name.isEmpty())
                break;
            checkName(name, "attribute ", "");
            tagAttributes.push_back({std::move(name), std::move(value)});
        }
        current->takeStringAttributes(tagAttributes);
        startTagRead(current);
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
        opened(current);
        Element* handedBack = readContent(current, keepBlanks, depth + 1);
        closed(current);
        if (handedBack == parent)
            return {false, nullptr}; // the end tag closed the parent too
        if (handedBack && isPlaced(handedBack))
            return {false, handedBack}; // and an element further up: for the levels above
        element.reset(handedBack);   // refused inside: now placed against the parent
    }
    return {true, nullptr};
}

// The open elements are, innermost first, the elements below the deepest level that are
// still open, then the container and its ancestors.
Element* Parser::readEndTag(Element* container, const STRING& name)
{
    skipTo(tagClose);
    const std::size_t flat = flattened.size();
    Element* const innermost = flat > 0 ? flattened.back() : container;
    const STRING& closing = endTagName(name);
    if (endTagCloses(innermost, closing))
        return closeOpenElement(0, container);
    addError("end tag </" + name + "> does not match start tag <" + innermost->getTag() + ">");
    // XML's rule asks the parent alone; with the rule that reaches every open element, the
    // walk is taken only when an open element bears the name, and each element it passes
    // is closed by it: however deep the page, end tags cost no more than the elements.
    const bool reachesAll = closesAnyOpenElement;
    if (reachesAll && !openByEndTag.contains(endTagKey(closing))) {
        addError("--> ignoring");
        return nullptr;
    }
    Element* above = flat > 0 ? container : container->parent; // the next open element of the tree
    for (std::size_t level = 1; reachesAll || level == 1; ++level) {
        Element* open = level < flat ? flattened[flat - 1 - level] : above;
        if (!open)
            break;
        if (level >= flat)
            above = above->parent;
        if (endTagCloses(open, closing)) {
            addError("--> terminating parent");
            return closeOpenElement(level, open);
        }
    }
    addError("--> ignoring");
    return nullptr;
}

// The open element of the level (0 the innermost) closes with all inside it: within the
// deepest element only levels below it; else the element is handed to readContent.
Element* Parser::closeOpenElement(std::size_t level, Element* open)
{
    const std::size_t flat = flattened.size();
    if (level < flat) {
        closeFlattened(flat - 1 - level);
        return nullptr;
    }
    closeFlattened(0);
    return open;
}

// closing: the end tag's name as endTagName gives it.
bool Parser::endTagCloses(const Element* open, const STRING& closing)
{
    // The document is not an element of the page; asked only of a node without parent,
    // since this runs for every end tag.
    if (closesAnyOpenElement && !open->parent && dynamic_cast<const Document*>(open))
        return false;
    STRING made;
    return equalsAsciiNoCase(view(endTagName(tagOf(open, made))), view(closing));
}

void Parser::startTagRead(Element*) {}

bool Parser::endTagsCloseAnyOpenElement() const { return false; }

const STRING& Parser::endTagName(const STRING& tag) const { return tag; }

// ---- Open elements by the name of their end tag ------------------------------------------
// Kept while end tags may close any open element: the elements whose content is being
// read and those below the deepest level that are open.

// name: as endTagName gives it.
std::string Parser::endTagKey(const STRING& name) const
{
    std::string key(view(name));
    std::transform(key.begin(), key.end(), key.begin(), asciiLower);
    return key;
}

void Parser::opened(const Element* element)
{
    if (closesAnyOpenElement)
        ++openByEndTag[endTagKey(endTagName(element->getTag()))];
}

void Parser::closed(const Element* element)
{
    if (!closesAnyOpenElement)
        return;
    const auto entry = openByEndTag.find(endTagKey(endTagName(element->getTag())));
    if (entry != openByEndTag.end() && --entry->second == 0)
        openByEndTag.erase(entry);
}

void Parser::closeFlattened(std::size_t keep)
{
    while (flattened.size() > keep) {
        closed(flattened.back());
        flattened.pop_back();
    }
}

// ---- Nesting below the deepest level ---------------------------------------------------
// An element that would nest deeper than maxDepth is added empty to the deepest element
// and noted here; what it holds is read into the deepest element. Neither is judged by the
// placement rules: what is read there belongs to the levels below, which the deepest
// element cannot judge, and the tree written from it reads back the same. Its end tag is
// matched as if it were open, with the same messages, so that the levels below close in
// order.

void Parser::flatten(Element* element, Element* container)
{
    if (flattened.empty())
        addError("<" + element->getTag() + "> is nested deeper than " + STRING(std::to_string(maxDepth).c_str()) +
                 " levels: its content is read into <" + container->getTag() + ">");
    flattened.push_back(element);
    opened(element);
}

Element* Parser::place(Element* container, std::unique_ptr<Element> node)
{
    if (flattened.empty())
        return addNode(container, std::move(node));
    container->addObject(node.get(), true);
    if (node->parent != container)
        return nullptr;
    return node.release();
}

// ---- Attributes and entities ------------------------------------------------------------

void Parser::readAttribute(STRING& name, STRING& value)
{
    value = STRING();
    std::string_view rawName;
    std::string_view raw;
    if (readQuotedAttribute(nameStops, rawName, raw)) {
        name = STRING(pooled(rawName)); // a share taken in line
    } else if (const char c = peekPastWhiteSpace(); c == '>' || c == '/') {
        // The end of the tag: no name, as reading one would find; the caller passes the
        // white space before it.
        name = STRING();
        return;
    } else {
        name = STRING(readName());
        if (name.isEmpty())
            return;
        skipTo(equalsSign);
        const char quote = skipTo(quotes);
        raw = readUntilChar(quote);
    }
    // A tab or line feed as written reads as a blank (line ends are line feeds by now);
    // a character reference keeps its character. A short value is classified in one
    // pass; a long one is searched, in blocks, for each kind.
    const bool isShort = raw.size() <= shortTextLength;
    const uint8_t kinds = isShort ? kindsOf(raw) : 0;
    const auto isTabOrLineFeed = [](char c) { return c == '\t' || c == '\n'; };
    std::string blanked;
    if (isShort ? (kinds & tabOrLineFeed) != 0 : std::find_if(raw.begin(), raw.end(), isTabOrLineFeed) != raw.end()) {
        blanked.assign(raw);
        std::replace_if(blanked.begin(), blanked.end(), isTabOrLineFeed, ' ');
        raw = blanked;
    }
    if (isShort ? (kinds & ampersand) != 0 : raw.find('&') != std::string_view::npos)
        value = decodeText(raw, utf8);
    else
        value = isShort ? makeShortText(raw, kinds) : makeText(raw);
}

STRING Parser::makeShortText(std::string_view bytes) { return makeShortText(bytes, kindsOf(bytes)); }

STRING Parser::makeShortText(std::string_view bytes, uint8_t kinds)
{
    if (bytes.empty() || (kinds & nulByte))
        return makeText(bytes);
    const int32_t charSet = (kinds & eightBit) == 0 ? STRING::asciiCharSet
                            : utf8                   ? STRING::utf8CharSet
                                                     : STRING::ansiCharSet;
    if (bytes.size() > shortTextLength)
        return TextReader::makeTaggedText(bytes, charSet);
    const uint64_t hash = hashShortBytes(bytes);
    const std::size_t slot = static_cast<std::size_t>(hash >> 56) % shortTexts.size();
    STRING& cached = shortTexts[slot];
    if (cached.getLength() == static_cast<int>(bytes.size()) && cached.getCharSet() == charSet &&
        sameShortBytes(cached.getText(), bytes.data(), bytes.size()))
        return cached;
    // A text is kept on its second sighting: one seen once (a file name, a number) rarely
    // comes again, and kept it would only push out one that does and share a count.
    if (shortTextHashes[slot] != hash) {
        shortTextHashes[slot] = hash;
        return TextReader::makeTaggedText(bytes, charSet);
    }
    cached = TextReader::makeTaggedText(bytes, charSet);
    return cached;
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

STRING Parser::decodeEntities(const STRING& text) { return decodeText(view(text), utf8 || isUtf8Tagged(text)); }

STRING Parser::decodeText(std::string_view text, bool asUtf8)
{
    const std::string out = replaceAmpersands(text, [&](std::string_view rest, std::string& decoded) {
        std::size_t stop = 1;
        while (stop < rest.size() && rest[stop] != ';' && !isWhiteSpace(rest[stop]))
            ++stop;
        const std::string entity(rest.substr(0, stop + 1)); // ends with what stopped it
        if (stop == rest.size() || rest[stop] != ';') {
            addError("Invalid entity " + TextReader::makeText(entity, asUtf8));
            decoded += entity;
            return entity.size();
        }
        if (const int64_t number = characterReference(entity.c_str()); number >= 0) {
            appendCharacter(decoded, number, asUtf8);
            return entity.size();
        }
        const char c = decodeEntity(entity.c_str());
        if (c == 0) {
            addError("Unknown entity " + TextReader::makeText(entity, asUtf8));
            decoded += entity;
        } else if (asUtf8 && static_cast<uint8_t>(c) >= 0x80) {
            char bytes[3];
            decoded.append(bytes, static_cast<std::size_t>(encodeAnsiAsUTF8(static_cast<uint8_t>(c), bytes)));
        } else {
            decoded += c;
        }
        return entity.size();
    });
    return TextReader::makeText(out, asUtf8);
}

} // namespace qor::xml
