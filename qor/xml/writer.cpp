// The output of the node classes: generate, getValue and getAttributes of each class,
// the joining of a container's children, and the two document writers with the choice
// of the encoding they name.

#include "qor/xml/writer.h"

#include <algorithm>
#include <optional>
#include <string>
#include <utility>

#include "qor/exceptions.h"
#include "qor/number_text.h"
#include "qor/xml/entities.h"

namespace qor::xml {

namespace {

// ---- Building texts ---------------------------------------------------------------------

// A text that grows by doubling its room, so that appending many pieces stays linear.
class TextBuilder {
public:
    explicit TextBuilder(uint64_t expected = 0) { makeRoom(expected); }

    TextBuilder& operator<<(const STRING& piece)
    {
        // A first piece of a known kind is shared, not copied (appending it would give
        // the same bytes and tag): a text node written alone holds its text once.
        if (text.isEmpty() && piece.getCharSet() != STRING::unknownCharSet) {
            text = piece;
            return *this;
        }
        // A Windows-1252 piece joining UTF-8 text (or the reverse) grows up to threefold.
        const bool converts = !piece.isEmpty() && !text.isEmpty() && isUtf8(piece) != isUtf8(text);
        makeRoom(uint64_t(piece.getLength()) * (converts ? 3 : 1));
        text += piece;
        return *this;
    }
    // ASCII only: markup characters and line breaks. Appended by characters, which keeps
    // the room (a C text joining UTF-8 text would be sized exactly).
    TextBuilder& operator<<(const char* ascii)
    {
        makeRoom(std::char_traits<char>::length(ascii));
        for (; *ascii; ++ascii)
            text += *ascii;
        return *this;
    }
    TextBuilder& operator<<(char ascii)
    {
        makeRoom(1);
        text += ascii;
        return *this;
    }

    bool endsWithLineBreak() const { return text.getLength() > 0 && text.charAt(text.getLength() - 1) == '\n'; }
    STRING take() { return std::move(text); }

    static bool isUtf8(const STRING& s)
    {
        return s.getCharSet() == STRING::utf8CharSet || s.getCharSet() == STRING::utf8WideCharSet;
    }

private:
    static constexpr uint64_t largestRoom = 0x7FFFFF00u;

    void makeRoom(uint64_t more)
    {
        const STRING::Buffer* b = text.getBuffer();
        const uint64_t room = b ? b->capacity : 0;
        const uint64_t needed = uint64_t(text.getLength()) + more;
        if (needed <= room || needed > largestRoom) // too long: the append reports it
            return;
        text.setMinSize(static_cast<int>(std::min(std::max(needed, 2 * room), largestRoom)));
    }

    STRING text;
};

// The text of a tree written in one pass: every node appends to it, so that no level
// copies the text of the levels below (a deep tree is written in time linear in its
// size). What a start tag still owes, ">" and perhaps a line break, is held back until
// the content brings something, so that an empty element gets its empty form instead.
class MarkupOutput {
public:
    MarkupOutput& operator<<(const STRING& piece)
    {
        if (!piece.isEmpty()) {
            settle();
            text << piece;
            counted(piece.getLength(), piece.charAt(piece.getLength() - 1));
        }
        return *this;
    }
    MarkupOutput& operator<<(const char* ascii)
    {
        if (const std::size_t length = std::char_traits<char>::length(ascii)) {
            settle();
            text << ascii;
            counted(length, ascii[length - 1]);
        }
        return *this;
    }
    MarkupOutput& operator<<(char ascii)
    {
        settle();
        text << ascii;
        counted(1, ascii);
        return *this;
    }

    // Owed before whatever comes next; dropped by forgo.
    void owe(const char* ascii) { owed = ascii; }
    // Whether the owed text was still owed: nothing came since owe.
    bool forgo() { return std::exchange(owed, nullptr) != nullptr; }
    // How many characters have come so far (counted as appended, whatever their coding).
    uint64_t count() const { return appended; }
    // Whether something came since the count was the given one and it ended with a line
    // break.
    bool endsWithLineBreakSince(uint64_t start) const { return appended > start && last == '\n'; }
    STRING take() { return text.take(); }

private:
    void settle()
    {
        if (const char* pending = std::exchange(owed, nullptr)) {
            text << pending;
            counted(std::char_traits<char>::length(pending), pending[std::char_traits<char>::length(pending) - 1]);
        }
    }
    void counted(uint64_t length, char lastCharacter)
    {
        appended += length;
        last = lastCharacter;
    }

    TextBuilder text;
    const char* owed = nullptr;
    uint64_t appended = 0;
    char last = 0;
};

// ---- Coding -------------------------------------------------------------------------------

// What a reader would change: a CR in text becomes a line feed, and tab, line feed and
// CR in an attribute value become blanks.
constexpr EntityRow textReferences[] = {{'\r', "&#13;"}, {0, ""}};
constexpr EntityRow attributeReferences[] = {
    {'\t', "&#9;"}, {'\n', "&#10;"}, {'\r', "&#13;"}, {'"', "&quot;"}, {0, ""},
};
// The one character that a value between double quotes cannot hold as it is.
constexpr EntityRow quoteReference[] = {{'"', "&quot;"}, {0, ""}};
// HTML keeps the other characters of a value, but a browser reads "&copy;" in it as a
// reference: the '&' is written as one; and a CR as a reference, which a reader would
// take as a line end.
constexpr EntityRow htmlValueReferences[] = {{'&', "&amp;"}, {'"', "&quot;"}, {'\r', "&#13;"}, {0, ""}};

bool isHtmlMode(int mode) { return mode == xhtmlOutput || mode == htmlOutput; }

// Character data coded for the mode.
STRING codeText(const STRING& text, int mode)
{
    static const EntityMap xmlText{textReferences, xmlEntities};
    static const EntityMap htmlText{textReferences, htmlEntities};
    if (mode == xmlOutput)
        return encodeEntities(text, xmlText);
    if (isHtmlMode(mode))
        return encodeEntities(text, htmlText);
    return text;
}

// Bytes built here, tagged as the text they came from: UTF-8 stays UTF-8.
STRING taggedLike(const std::string& bytes, const STRING& source)
{
    STRING result;
    if (bytes.empty())
        return result;
    result.setBuffer(buffer::appendBytes(nullptr, bytes.data(), buffer::checkedLength(bytes.size())));
    result.setCharSet(TextBuilder::isUtf8(source) ? source.getCharSet() : result.detectCharSet());
    return result;
}

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

// The tags that HTML writes without an end tag.
constexpr const char* voidTags[] = {"img", "br", "hr", "link", "meta"};

bool isVoidTag(const STRING& tag)
{
    return std::any_of(std::begin(voidTags), std::end(voidTags),
                       [&](const char* name) { return CI_STRING(tag) == name; });
}

// "<?target attributes value ?>". A value that begins or ends with white space brings
// its own blank there, so that the text read back is the text written.
STRING instructionMarkup(const STRING& target, const STRING& attributes, const STRING& value)
{
    TextBuilder out(target.getLength() + attributes.getLength() + value.getLength() + 8);
    out << "<?" << target;
    if (!attributes.isEmpty())
        out << ' ' << attributes;
    if (!value.isEmpty() && !isSpace(value.charAt(0)))
        out << ' ';
    out << value;
    out << (!value.isEmpty() && isSpace(value.charAt(value.getLength() - 1)) ? "?>" : " ?>");
    return out.take();
}

// ---- Raw content ----------------------------------------------------------------------------

// The text as a CDATA section. "]]>" would end the section and a reader turns a CR into a
// line feed: the section is closed before such characters and opened again after them.
STRING cdataSection(const STRING& text)
{
    std::string out = withAllocError([&] {
        std::string bytes = "<![CDATA[";
        bytes.reserve(std::size_t(text.getLength()) + 24);
        const char* t = text.getText();
        const int length = text.getLength();
        for (int i = 0; i < length; ++i) {
            if (t[i] == '\r')
                bytes += "]]>&#13;<![CDATA[";
            else if (t[i] == '>' && i >= 2 && t[i - 1] == ']' && t[i - 2] == ']')
                bytes += "]]><![CDATA[>";
            else
                bytes += t[i];
        }
        bytes += "]]>";
        return bytes;
    });
    return taggedLike(out, text);
}

// Whether the text at t begins with the tag, ASCII letters compared without case.
bool beginsWithTagNoCase(const char* t, int room, const STRING& tag)
{
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
    const int length = tag.getLength();
    if (length > room)
        return false;
    const char* name = tag.getText();
    for (int i = 0; i < length; ++i)
        if (lower(t[i]) != lower(name[i]))
            return false;
    return true;
}

// The text of an element whose content is raw (a script, a style sheet) as it is written.
// It must never become markup: HTML ends the element at the first "</" and its tag in any
// letter case, so each such "</" is written "<\/", which a script or a style sheet reads
// as the same string; a reader takes every line end (CR, CR LF) as a line feed, so line
// ends are written as line feeds; every other character stays. XML gets a CDATA section,
// which a reader gives back as the text. The other modes write the text as stored.
STRING rawContent(const STRING& text, const Element& element, int mode)
{
    if (text.isEmpty())
        return text;
    if (mode == xmlOutput)
        return cdataSection(text);
    if (mode != htmlOutput)
        return text;
    const STRING tag = element.getTag();
    const char* t = text.getText();
    const int length = text.getLength();
    std::string out;
    bool changed = false;
    withAllocError([&] {
        out.reserve(std::size_t(length) + 16);
        for (int i = 0; i < length; ++i) {
            if (t[i] == '\r') {
                changed = true;
                if (i + 1 == length || t[i + 1] != '\n')
                    out += '\n';
                continue;
            }
            out += t[i];
            if (t[i] == '<' && i + 1 < length && t[i + 1] == '/' && beginsWithTagNoCase(t + i + 2, length - i - 2, tag)) {
                out += '\\';
                changed = true;
            }
        }
    });
    return changed ? taggedLike(out, text) : text;
}

// ---- Writing elements and joining children -------------------------------------------------

// An element's markup: "<", the tag and the attributes, then the content that
// writeContent appends, and the end tag; the empty form when the content brings nothing.
// An element without tag and attributes writes its content alone.
template <class WriteContent>
void writeElement(MarkupOutput& out, const Element& element, int mode, WriteContent&& writeContent)
{
    const STRING tag = element.getTag();
    const STRING attributes = element.getAttributes(mode);
    if (tag.isEmpty() && attributes.isEmpty()) {
        writeContent();
        return;
    }
    out << '<' << tag;
    if (!attributes.isEmpty())
        out << ' ' << attributes;
    // Line breaks around content that is elements alone: text keeps every character.
    const bool lineBreaks = (mode == xmlOutput && !element.holdsText()) || element.isRawContent();
    out.owe(lineBreaks ? ">\n" : ">");
    const uint64_t start = out.count();
    writeContent();
    if (!out.forgo() && out.count() != start) {
        if (lineBreaks)
            out << '\n';
        out << "</" << tag << '>';
    } else if (element.isSimpleTag()) {
        // A tag without end tag (HTML's BR): in XML syntax it must close itself.
        out << (mode == xmlOutput || mode == xhtmlOutput ? " />" : ">");
    } else if (mode == htmlOutput) {
        out << '>';
        if (!isVoidTag(tag))
            out << "</" << tag << '>';
    } else {
        out << " />";
    }
}

// The children of a container with the line breaks of the mode between them. Each child
// is either written to out by writeChild, which then returns nothing, or handed back as
// a text to place here (a lone blank only matters beside inline content).
template <class WriteChild>
void joinChildren(MarkupOutput& out, const Element& container, int mode, WriteChild&& writeChild)
{
    const bool holdsText = container.holdsText();
    const uint32_t count = container.getNumObjects();
    const uint64_t start = out.count();
    const Element* lastWritten = nullptr;
    for (uint32_t i = 0; i < count; ++i) {
        const Element* child = container.getElement(i);
        const Element* next = i + 1 < count ? container.getElement(i + 1) : nullptr;
        if (mode == htmlOutput && !holdsText && child->getTag() == "BR" && !out.endsWithLineBreakSince(start))
            out << '\n';
        const std::optional<STRING> output = writeChild(i, child);
        if (output && mode != xmlOutput && output->getLength() == 1 && output->charAt(0) == ' ') {
            if ((lastWritten && lastWritten->isInline()) || (next && next->isInline()))
                out << *output;
        } else {
            if (output)
                out << *output;
            lastWritten = child;
        }
        if (next && !out.endsWithLineBreakSince(start) && mode != plainOutput && !holdsText &&
            (mode == xmlOutput || !child->isInline() || !next->isInline()))
            out << '\n';
    }
}

void writeChildren(MarkupOutput& out, const Element& container, int mode);

// A child container is written in place; other nodes (and, where a lone blank would
// count, a container without tag) give their text.
// The node as a container, or null. The text runs, most of a page's nodes, are told by
// their type: a failing dynamic_cast walks the element classes' deep hierarchy.
const XmlContainer* containerOf(const Element* node)
{
    if (isNodeOf<PCData>(node) || isNodeOf<CData>(node))
        return nullptr;
    return dynamic_cast<const XmlContainer*>(node);
}

std::optional<STRING> writeChild(MarkupOutput& out, const Element* child, int mode)
{
    const XmlContainer* container = containerOf(child);
    if (!container || (mode != xmlOutput && child->getTag().isEmpty()))
        return child->generate(mode);
    writeElement(out, *container, mode, [&] { writeChildren(out, *container, mode); });
    return std::nullopt;
}

void writeChildren(MarkupOutput& out, const Element& container, int mode)
{
    joinChildren(out, container, mode, [&](uint32_t, const Element* child) { return writeChild(out, child, mode); });
}

// ---- Encodings ----------------------------------------------------------------------------

// What the bytes of some texts need from the encoding that a header names.
struct TextKind {
    bool utf8 = false;      // a text is tagged UTF-8: joined, all of them are UTF-8
    bool eightBit = false;  // a byte of 0x80 or more
    bool c1 = false;        // a Windows-1252 byte of 0x80-0x9F: not ISO-8859-1
    bool undefined = false; // a byte that Windows-1252 leaves undefined: readers refuse it

    void add(const STRING& text)
    {
        const bool isUtf8 = TextBuilder::isUtf8(text);
        utf8 = utf8 || isUtf8;
        const char* bytes = text.getText();
        for (int i = 0; i < text.getLength(); ++i) {
            const uint8_t b = static_cast<uint8_t>(bytes[i]);
            if (b < 0x80)
                continue;
            eightBit = true;
            if (!isUtf8 && b < 0xA0) {
                c1 = true;
                undefined = undefined || b == 0x81 || b == 0x8D || b == 0x8F || b == 0x90 || b == 0x9D;
            }
        }
    }
    // Texts of Windows-1252 that are turned into UTF-8 before they are written.
    bool convertsToUtf8() const { return !utf8 && undefined; }
};

enum class Encoding { ascii, latin1, windows1252, utf8 };

Encoding neededEncoding(const TextKind& kind)
{
    if (kind.utf8 || kind.undefined)
        return kind.eightBit ? Encoding::utf8 : Encoding::ascii;
    if (kind.c1)
        return Encoding::windows1252;
    return kind.eightBit ? Encoding::latin1 : Encoding::ascii;
}

const char* utf8Name = "UTF-8";
const char* latin1Name = "iso-8859-1";
const char* windows1252Name = "windows-1252";

const char* encodingName(Encoding encoding)
{
    return encoding == Encoding::utf8 ? utf8Name : encoding == Encoding::windows1252 ? windows1252Name : latin1Name;
}

// Whether a declared encoding name describes the bytes.
bool describes(const STRING& name, Encoding encoding)
{
    const CI_STRING declared(name);
    switch (encoding) {
    case Encoding::utf8:
        return declared == utf8Name;
    case Encoding::windows1252:
        return declared == windows1252Name;
    case Encoding::latin1:
        return declared == latin1Name || declared == windows1252Name;
    case Encoding::ascii:
        return declared == utf8Name || declared == latin1Name || declared == windows1252Name;
    }
    return false;
}

// The XML declaration with an encoding that describes the bytes: the declared one when
// it does, else the needed one (added after the version when the declaration has none and
// the bytes are not ASCII or UTF-8, which a reader assumes then).
STRING declarationMarkup(const Declaration& declaration, Encoding needed)
{
    const uint32_t count = declaration.getNumAttributes();
    bool hasEncoding = false;
    bool hasVersion = false;
    for (uint32_t i = 0; i < count; ++i) {
        const CI_STRING name(declaration.getAttributeNameAt(i));
        hasEncoding = hasEncoding || name == "encoding";
        hasVersion = hasVersion || name == "version";
    }

    STRING attributes;
    auto append = [&](const STRING& name, const STRING& value) {
        if (!attributes.isEmpty())
            attributes += ' ';
        attributes += makeAttribute(name, value, xmlOutput);
    };
    bool encodingPending = !hasEncoding && (needed == Encoding::latin1 || needed == Encoding::windows1252);
    if (encodingPending && !hasVersion) {
        append("encoding", encodingName(needed));
        encodingPending = false;
    }
    for (uint32_t i = 0; i < count; ++i) {
        const STRING name = declaration.getAttributeNameAt(i);
        STRING value = declaration.getAttributeValueAt(i);
        if (CI_STRING(name) == "encoding" && !describes(value, needed))
            value = encodingName(needed);
        append(name, value);
        if (encodingPending && CI_STRING(name) == "version") {
            append("encoding", encodingName(needed));
            encodingPending = false;
        }
    }
    return instructionMarkup(declaration.getTag(), attributes, declaration.getValue(xmlOutput));
}

} // namespace

// ---- Attributes -------------------------------------------------------------------------------

STRING makeAttribute(const STRING& name, const STRING& value, int mode)
{
    static const EntityMap xmlValue{attributeReferences, xmlEntities};
    static const EntityMap xhtmlValue{attributeReferences, htmlEntities};
    static const EntityMap htmlValue{htmlValueReferences};
    static const EntityMap quotedValue{quoteReference};
    STRING coded = mode == xmlOutput      ? encodeEntities(value, xmlValue)
                   : mode == xhtmlOutput ? encodeEntities(value, xhtmlValue)
                   : mode == htmlOutput  ? encodeEntities(value, htmlValue)
                                         : encodeEntities(value, quotedValue);
    TextBuilder out(name.getLength() + coded.getLength() + 3);
    out << name << "=\"" << coded << '"';
    return out.take();
}

STRING makeIntAttribute(const STRING& name, int64_t value, int mode)
{
    return makeAttribute(name, formatNumber(value), mode);
}

STRING Element::getAttributes(int) const { return STRING(); }

STRING XmlWithAttributes::getAttributes(int mode) const
{
    const uint32_t count = getNumAttributes();
    TextBuilder out;
    for (uint32_t i = 0; i < count; ++i) {
        if (i > 0)
            out << ' ';
        out << makeAttribute(getAttributeNameAt(i), getAttributeValueAt(i), mode);
    }
    return out.take();
}

// ---- Markup of the node classes -----------------------------------------------------------------

STRING Element::generate(int mode) const
{
    MarkupOutput out;
    // A container's children go straight into its markup, as they do below it.
    if (containerOf(this))
        writeElement(out, *this, mode, [&] { writeChildren(out, *this, mode); });
    else
        writeElement(out, *this, mode, [&] { out << getValue(mode); });
    return out.take();
}

STRING XmlText::getValue(int) const { return text; }

STRING PCData::getValue(int mode) const
{
    if (parent && parent->isRawContent())
        return rawContent(text, *parent, mode);
    return codeText(text, mode);
}

STRING CData::generate(int mode) const
{
    if (parent && parent->isRawContent())
        return rawContent(text, *parent, mode);
    if (mode == xmlOutput)
        return cdataSection(text);
    return isHtmlMode(mode) ? codeText(text, mode) : text;
}

STRING Comment::generate(int) const
{
    if (text.isEmpty())
        return STRING();
    // "--" may not stand inside a comment: a blank goes between two hyphens.
    std::string out = withAllocError([&] {
        std::string bytes = "<!--";
        bytes.reserve(std::size_t(text.getLength()) + 16);
        const char* t = text.getText();
        const int length = text.getLength();
        if (!isSpace(t[0]))
            bytes += ' ';
        for (int i = 0; i < length; ++i) {
            if (t[i] == '-' && i > 0 && t[i - 1] == '-')
                bytes += ' ';
            bytes += t[i];
        }
        if (!isSpace(t[length - 1]))
            bytes += ' ';
        bytes += "-->";
        return bytes;
    });
    return taggedLike(out, text);
}

// A reader ends the declaration at the '>' that balances the '<' inside it (an internal
// subset). A text that leaves some '<' open, as one read from a declaration that ran to
// the end of its page does, gets the '>' that close them, so that it reads back whole and
// the next save writes the same bytes.
STRING DocType::generate(int) const
{
    if (text.isEmpty())
        return STRING();
    const char* t = text.getText();
    int open = 0;
    for (int i = 0; i < text.getLength(); ++i) {
        if (t[i] == '<')
            ++open;
        else if (t[i] == '>' && open > 0)
            --open;
    }
    TextBuilder out(text.getLength() + open + 12);
    out << "<!DOCTYPE";
    if (!isSpace(text.charAt(0)))
        out << ' ';
    out << text;
    for (; open > 0; --open)
        out << '>';
    out << '>';
    return out.take();
}

STRING Mark::getValue(int) const { return STRING(); }

STRING Mark::generate(int mode) const
{
    STRING value = getValue(mode);
    if (isHtmlMode(mode)) // an instruction's text from the data never goes raw into a page
        value = codeText(value, mode);
    return instructionMarkup(tag, getAttributes(mode), value);
}

STRING ProcInstruction::getValue(int) const { return text; }

// ---- Children and documents ---------------------------------------------------------------------

STRING XmlContainer::getValue(int mode) const
{
    MarkupOutput out;
    writeChildren(out, *this, mode);
    return out.take();
}

STRING Document::generateDoc() const
{
    const uint32_t count = getNumObjects();
    Array<STRING> outputs;
    outputs.setCapacity(count, true);
    TextKind kind;
    bool declared = false;
    bool declaredUtf8 = false;
    for (uint32_t i = 0; i < count; ++i) {
        const Element* child = getElement(i);
        if (dynamic_cast<const Declaration*>(child)) {
            declaredUtf8 = declaredUtf8 || (!declared && CI_STRING(child->getAttribute("encoding")) == utf8Name);
            declared = true;
            continue; // written below, once the encoding is known
        }
        outputs.elementAt(i) = child->generate(xmlOutput);
        kind.add(outputs[i]);
    }
    // A document that names UTF-8 stays UTF-8: texts of Windows-1252 are converted.
    const bool convertsToUtf8 = kind.convertsToUtf8() || (kind.eightBit && (declaredUtf8 || !declared));
    const Encoding needed = convertsToUtf8 ? Encoding::utf8 : neededEncoding(kind);
    for (uint32_t i = 0; i < count; ++i)
        if (auto* declaration = dynamic_cast<const Declaration*>(getElement(i)))
            outputs.elementAt(i) = declarationMarkup(*declaration, needed);

    MarkupOutput out;
    joinChildren(out, *this, xmlOutput, [&](uint32_t i, const Element*) {
        std::optional<STRING> output = std::move(outputs.elementAt(i));
        outputs.elementAt(i) = STRING(); // copied: the child's text can go
        return output;
    });
    STRING text = out.take();
    // Without a declaration a reader takes the text as UTF-8.
    if (convertsToUtf8 && !kind.utf8)
        text = text.encodeUTF8();
    referLeadingByteOrderMark(text);
    return text;
}

void referLeadingByteOrderMark(STRING& text)
{
    if (!text.beginsWith("\xEF\xBB\xBF"))
        return;
    const int32_t charSet = text.getCharSet();
    text.replaceRange(0, 3, "&#65279;");
    text.setCharSet(charSet);
}

STRING Element::generateWithHeader(const STRING& docTypeName, const STRING& styleSheet) const
{
    TextBuilder rest;
    if (!docTypeName.isEmpty())
        rest << "<!DOCTYPE " << docTypeName << " SYSTEM \"" << docTypeName << ".dtd\">\n";
    if (!styleSheet.isEmpty())
        rest << "<?xml-stylesheet type=\"text/xsl\" " << makeAttribute("href", styleSheet, xmlOutput) << " ?>\n";
    rest << generate(xmlOutput);
    STRING text = rest.take();

    TextKind kind;
    kind.add(text);
    if (kind.convertsToUtf8())
        text = text.encodeUTF8();
    // The declaration goes in front of the text in its own block, so that a large
    // document (a request carrying a whole file) is not held twice.
    const STRING declaration =
        STRING("<?xml version=\"1.0\" encoding=\"") + encodingName(neededEncoding(kind)) + "\" ?>\n";
    text.insertText(0, declaration.getText());
    return text;
}

} // namespace qor::xml
