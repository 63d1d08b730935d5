// The output of the node classes: generate, getValue and getAttributes of each class,
// the joining of a container's children, and the two document writers with the choice
// of the encoding they name.

#include "qor/xml/writer.h"

#include <algorithm>
#include <string>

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

// ---- Coding -------------------------------------------------------------------------------

// What a reader would change: a CR in text becomes a line feed, and tab, line feed and
// CR in an attribute value become blanks.
constexpr EntityRow textReferences[] = {{'\r', "&#13;"}, {0, ""}};
constexpr EntityRow attributeReferences[] = {
    {'\t', "&#9;"}, {'\n', "&#10;"}, {'\r', "&#13;"}, {'"', "&quot;"}, {0, ""},
};
// The one character that a value between double quotes cannot hold as it is.
constexpr EntityRow quoteReference[] = {{'"', "&quot;"}, {0, ""}};

bool isHtmlMode(int mode) { return mode == xhtmlOutput || mode == htmlOutput; }

// Character data coded for the mode.
STRING codeText(const STRING& text, int mode)
{
    if (mode == xmlOutput)
        return encodeEntities(text, {textReferences, xmlEntities});
    if (isHtmlMode(mode))
        return encodeEntities(text, {textReferences, htmlEntities});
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

// ---- Joining children -----------------------------------------------------------------------

// The children's outputs (taken from outputs, which is emptied on the way) with the line
// breaks of the mode between them.
STRING joinChildOutputs(const Element& container, int mode, bool holdsText, Array<STRING>& outputs)
{
    const uint32_t count = outputs.size();
    uint64_t total = count;
    for (uint32_t i = 0; i < count; ++i)
        total += outputs[i].getLength();
    TextBuilder result(total);

    const Element* lastWritten = nullptr;
    for (uint32_t i = 0; i < count; ++i) {
        const Element* child = container.getElement(i);
        const Element* next = i + 1 < count ? container.getElement(i + 1) : nullptr;
        if (mode == htmlOutput && !holdsText && child->getTag() == "BR" && !result.endsWithLineBreak())
            result << '\n';
        STRING& output = outputs.elementAt(i);
        // A lone blank only matters beside inline content; XML keeps every character.
        if (mode != xmlOutput && output.getLength() == 1 && output.charAt(0) == ' ') {
            if ((lastWritten && lastWritten->isInline()) || (next && next->isInline()))
                result << output;
        } else {
            result << output;
            lastWritten = child;
        }
        output = STRING(); // copied: the child's text can go
        if (next && !result.endsWithLineBreak() && mode != plainOutput && !holdsText &&
            (mode == xmlOutput || !child->isInline() || !next->isInline()))
            result << '\n';
    }
    return result.take();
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
    STRING coded = mode == xmlOutput      ? encodeEntities(value, {attributeReferences, xmlEntities})
                   : mode == xhtmlOutput ? encodeEntities(value, {attributeReferences, htmlEntities})
                                         : encodeEntities(value, {quoteReference});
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
    const STRING tag = getTag();
    const STRING attributes = getAttributes(mode);
    const STRING content = getValue(mode);
    if (tag.isEmpty() && attributes.isEmpty())
        return content;

    TextBuilder out(2 * uint64_t(tag.getLength()) + attributes.getLength() + content.getLength() + 8);
    out << '<' << tag;
    if (!attributes.isEmpty())
        out << ' ' << attributes;
    if (!content.isEmpty()) {
        // Line breaks around content that is elements alone: text keeps every character.
        const bool lineBreaks = (mode == xmlOutput && !holdsText()) || isRawContent();
        out << '>';
        if (lineBreaks)
            out << '\n';
        out << content;
        if (lineBreaks)
            out << '\n';
        out << "</" << tag << '>';
    } else if (isSimpleTag()) {
        out << '>';
    } else if (mode == htmlOutput) {
        out << '>';
        if (!isVoidTag(tag))
            out << "</" << tag << '>';
    } else {
        out << " />";
    }
    return out.take();
}

STRING XmlText::getValue(int) const { return text; }

STRING PCData::getValue(int mode) const
{
    if (parent && parent->isRawContent())
        return text;
    return codeText(text, mode);
}

STRING CData::generate(int mode) const
{
    if (mode != xmlOutput)
        return isHtmlMode(mode) && !(parent && parent->isRawContent()) ? codeText(text, mode) : text;

    // "]]>" would end the section and a reader turns a CR into a line feed: the section
    // is closed before such characters and opened again after them.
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

STRING DocType::generate(int) const
{
    if (text.isEmpty())
        return STRING();
    TextBuilder out(text.getLength() + 12);
    out << "<!DOCTYPE";
    if (!isSpace(text.charAt(0)))
        out << ' ';
    out << text << '>';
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
    const uint32_t count = getNumObjects();
    Array<STRING> outputs;
    outputs.setCapacity(count, true);
    for (uint32_t i = 0; i < count; ++i)
        outputs.elementAt(i) = getElement(i)->generate(mode);
    return joinChildOutputs(*this, mode, holdsText(), outputs);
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

    STRING text = joinChildOutputs(*this, xmlOutput, holdsText(), outputs);
    // Without a declaration a reader takes the text as UTF-8.
    if (convertsToUtf8 && !kind.utf8)
        text = text.encodeUTF8();
    return text;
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
    TextBuilder out(text.getLength() + 64);
    out << "<?xml version=\"1.0\" encoding=\"" << encodingName(neededEncoding(kind)) << "\" ?>\n" << text;
    return out.take();
}

} // namespace qor::xml
