// The HTML parser's rules over the XML parser's reading.

#include "qor/html/parser.h"

#include "qor/html/character_references.h"
#include "qor/html/factory.h"
#include "qor/html/html_base.h"
#include "qor/xml/entities.h"

namespace qor::html {

namespace {

// A bare value ends at C white space, not at 0xA0, which is a byte of many UTF-8
// characters (as a name ends); a NUL byte ends it as it ends a name.
constexpr ByteSet bareValueStops(">", true, true);

constexpr std::string_view cdataStart = "<![CDATA[";
constexpr std::string_view cdataEnd = "]]>";
constexpr std::string_view carriageReturn = "&#13;"; // how XML output gives a CR between sections

// The problem of a node that its container refuses.
STRING refusal(const xml::Element& node, const xml::Element& container)
{
    if (xml::isNodeOf<xml::PCData>(&node) || xml::isNodeOf<xml::CData>(&node))
        return "PCDATA not allowed here";
    STRING name = node.getTag();
    if (name.isEmpty())
        name = xml::isNodeOf<xml::DocType>(&node) ? "!DOCTYPE" : "!--";
    return "<" + name + "> is not allowed within <" + container.getTag() + ">";
}

} // namespace

Parser::~Parser() = default;

// The writer gives an element without a style of its own one made of its presentational
// attributes, behind its attributes (or in the place of an empty one). Kept, that copy
// would outlive a later change of the attributes and grow the page by one attribute at
// its first save; taken back, the element writes it again from its attributes as they
// are then.
void Parser::startTagRead(xml::Element* element)
{
    const uint32_t count = element->getNumAttributes();
    uint32_t at = 0;
    while (at < count && !(CI_STRING(element->getAttributeNameAt(at)) == "style"))
        ++at;
    if (at == count)
        return;
    const STRING stored = element->getAttributeValueAt(at);
    if (stored.isEmpty() || !dynamic_cast<const HtmlBase*>(element)) // asked last: most tags have no style
        return;
    const STRING written = element->getAttributes(xml::plainOutput);
    element->setAttributeValue(at, STRING());
    if (!(element->getAttributes(xml::plainOutput) == written))
        element->setAttributeValue(at, stored); // the page's own
    else if (at + 1 == count)
        element->deleteAttributeAt(at); // the writer put it behind the attributes
}

std::unique_ptr<Document> Parser::readFile(bool keepBlanks)
{
    auto document = std::make_unique<Document>(fileName);
    readDocument(*document, keepBlanks);
    return document;
}

void Parser::readAttribute(STRING& name, STRING& value)
{
    value = STRING();
    name = readName();
    if (name.isEmpty())
        return;
    if (skipBlanks() != '=') {
        putBack();
        value = "1";
        return;
    }
    const char first = skipBlanks();
    std::string_view raw;
    if (first == '"' || first == '\'') {
        raw = readUntilChar(first);
    } else {
        putBack();
        raw = readUpTo(bareValueStops);
    }
    value = raw.find('&') == std::string_view::npos ? TextReader::makeText(raw, utf8) : decodeText(raw, utf8);
}

char Parser::decodeEntity(const char* entity)
{
    const std::string_view text(entity ? entity : "");
    if (text.empty() || text[0] != '&' || referenceLength(text) != text.size())
        return 0;
    return xml::ansiCharacter(referenceCodePoint(text));
}

xml::Element* Parser::createObject(const STRING& tag)
{
    if (!factory)
        factory = std::make_unique<Factory>();
    return factory->createObject(tag);
}

STRING Parser::decodeText(std::string_view text, bool asUtf8)
{
    const std::string out = replaceAmpersands(text, [&](std::string_view rest, std::string& decoded) -> std::size_t {
        const std::size_t length = referenceLength(rest);
        if (length == 0) {
            decoded += '&'; // no reference: the '&' is text, and reading goes on after it
            return 1;
        }
        const std::string_view reference = rest.substr(0, length);
        const int64_t codePoint = referenceCodePoint(reference);
        if (codePoint < 0) {
            addError("Unknown entity " + TextReader::makeText(reference, asUtf8));
            decoded.append(reference);
        } else {
            xml::appendCharacter(decoded, codePoint, asUtf8);
        }
        return length;
    });
    return TextReader::makeText(out, asUtf8);
}

xml::Element* Parser::addNode(xml::Element* container, std::unique_ptr<xml::Element> node)
{
    const bool refused = !container->isValidChild(node.get());
    if (refused && listsProblems)
        addError(refusal(*node, *container));
    container->addObject(node.get(), refused);
    if (node->parent != container)
        return nullptr;
    return node.release();
}

bool Parser::endTagsCloseAnyOpenElement() const { return true; }

// A STRIKE writes "S"; "</strike>" and "</s>" both close it.
const STRING& Parser::endTagName(const STRING& tag) const
{
    static const STRING strike("strike");
    return CI_STRING(tag) == "s" ? strike : tag;
}

bool Parser::docTypeIgnoresCase() const { return true; }

// An element without a name would write nothing but its content, which a second reading
// places elsewhere, and an instruction without one would read back with the start of its
// text as its target; browsers read such a '<' as text.
bool Parser::namelessTagIsText() const { return true; }

bool Parser::declarationChoosesEncoding() const { return false; }

// The HTML output codes an instruction's text as text ("a<b" as "a&lt;b"): read back, its
// references are decoded as in a text run, so that saving again gives the same text.
STRING Parser::instructionText(std::string_view text)
{
    return text.find('&') == std::string_view::npos ? TextReader::makeText(text, utf8) : decodeText(text, utf8);
}

// Sections as XML output writes them: one after the other, a CR as "&#13;" between two.
// Their text loses its outer white space as raw content does.
STRING Parser::rawText(std::string_view text)
{
    std::string sections;
    std::string_view rest = text;
    while (rest.starts_with(cdataStart)) {
        rest.remove_prefix(cdataStart.size());
        const std::size_t end = rest.find(cdataEnd);
        if (end == std::string_view::npos)
            break;
        sections.append(rest.substr(0, end));
        rest.remove_prefix(end + cdataEnd.size());
        if (rest.empty())
            return TextReader::makeText(withoutOuterBlanks(sections), utf8);
        if (rest.starts_with(carriageReturn) && rest.substr(carriageReturn.size()).starts_with(cdataStart)) {
            sections += '\r';
            rest.remove_prefix(carriageReturn.size());
        }
    }
    return TextReader::makeText(text, utf8);
}

} // namespace qor::html
