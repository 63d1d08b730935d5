#pragma once
// The XML parser: reads markup text into a new Document of the node classes. It is
// tolerant: every problem it meets is recorded with its line and column in the reader's
// error list ("line.column: message") and reading goes on; malformed input never throws.
// End tags close their element without regard to ASCII case; an end tag that names the
// parent closes both, any other one is ignored; an element that its container refuses
// is moved up one level when the level above takes it.
//
// Line ends are read as a standard reader reads them: CR LF and a lone CR are one line
// feed, in text and markup alike (and in the positions of problems); a raw tab or line
// feed in an attribute value is a blank, while character references keep their
// characters.
//
// Texts are taken byte for byte and never decoded: they are tagged UTF-8 when the
// document is read as UTF-8 (its bytes are valid UTF-8, and its declaration names UTF-8
// or no encoding), else Windows-1252. A declaration that names UTF-8 over bytes that are
// not adds one problem per bad sequence. Entities are decoded into the same encoding.
// Element and attribute names that are not XML names are kept, with a problem. Nothing
// outside the input is ever read: no external entity, DTD or other resource is fetched
// or expanded.
//
// Derived parsers (HTML) replace readAttribute, decodeEntity and createObject, may use
// the reading steps below and may replace the protected steps that decide how text and
// references are decoded, what becomes of a node that its container refuses, which open
// element an end tag closes, how a DOCTYPE is recognised and what the raw content of an
// element and the text of an instruction hold, and may look at each element once its
// start tag is read.
//
// The work is divided between parser.cpp (documents, content, elements, end tags,
// attributes, text and entities) and parser_markup.cpp (comments, CDATA sections, the
// DOCTYPE declaration, processing instructions and raw content).

#include <array>
#include <istream>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "qor/string.h"
#include "qor/xml/name_pool.h"
#include "qor/xml/node.h"
#include "qor/xml/text_reader.h"

namespace qor::xml {

// Makes the element of a start tag: an Any here; the HTML parser has its own.
class Factory {
public:
    virtual ~Factory();
    // A new element with the tag; the caller owns it.
    virtual Element* createObject(const STRING& tag);
};

class Parser : public TextReader {
public:
    // Elements nest at most this deep. A start tag below the deepest level adds a problem
    // and its element stays empty: its content is read into the deepest element, so that
    // no input can make the parser, the writer or the destruction of the tree recurse
    // without bound.
    static constexpr int maxDepth = 1000;

    // From a regular file (OpenReadError when it cannot be opened or is not one), or
    // from a stream that stays the caller's with the name for the messages.
    explicit Parser(const STRING& fileName);
    Parser(std::istream& input, const STRING& fileName);
    Parser(std::string&& text, const STRING& fileName);

    // A new document named like the reader, never null, also for empty or broken input;
    // the problems stand in the error list. Line, column and problems carry on from
    // earlier calls.
    std::unique_ptr<Document> readFile(bool keepBlanks);

    // ---- Replaced by derived parsers, in this order ---------------------------------------

    // One attribute of a start tag; an empty name when the tag has no more of them.
    // Values must be quoted with " or '.
    virtual void readAttribute(STRING& name, STRING& value);
    // The character of one entity text ("&amp;", from '&' to ';'); 0 when it has none.
    virtual char decodeEntity(const char* entity);
    // A new element for the tag, which the caller owns (the factory's, made on first use).
    virtual Element* createObject(const STRING& tag);
    virtual ~Parser();

    // ---- Reading steps for derived parsers -------------------------------------------------

    // Reads the container's content up to its end tag or the end of the input, at the
    // depth given (0 for a document). Returns null, or an element that is not placed
    // yet (refused here, to be placed a level up) or the container's parent (closed by
    // the end tag as well); the caller handles it.
    Element* readContent(Element* container, bool keepBlanks, int depth);
    // A name after optional white space, pooled; empty when none stands there. It ends
    // before C white space, ?=&<>"'/ or a NUL byte (0xA0 belongs to names). The text
    // stays in the pool as long as the parser.
    const STRING& readName();
    // The text with its entities decoded in the document's encoding (a UTF-8 text is
    // taken as UTF-8 also when the document is not).
    STRING decodeEntities(const STRING& text);

    // The document is read as UTF-8: its texts are tagged so.
    bool utf8 = false;

protected:
    // ---- Steps that derived parsers may replace; here XML's rules ----------------------

    // A text run or an attribute value that holds a '&', with its entities decoded into
    // the encoding asked for (UTF-8, else Windows-1252). Here an entity runs from '&' to
    // ';'; one cut off by white space or by the end of the text, and one that names no
    // character, stays as written with a problem.
    virtual STRING decodeText(std::string_view text, bool asUtf8);
    // Gives a text, CDATA section, comment, DOCTYPE or instruction to the container and
    // returns it, or null when it is not placed. Here a refused text is dropped with
    // "PCDATA not allowed here", and any other refused node gives way to the text that
    // addObject puts in its place.
    virtual Element* addNode(Element* container, std::unique_ptr<Element> node);
    // Which open elements an end tag may close: here, XML's rule, the innermost one and its
    // parent (an end tag naming neither is ignored); when this answers true, any open
    // element of the page (the document is none), with all open inside it. Asked once per
    // document.
    virtual bool endTagsCloseAnyOpenElement() const;
    // The name under which end tags close an element of the tag, and which an end tag of
    // the name closes, compared without regard to ASCII case; here the tag itself.
    // The result is the tag itself or a text that lives as long as the parser.
    virtual const STRING& endTagName(const STRING& tag) const;
    // Whether "<!DOCTYPE" is recognised in any letter case; here only exactly so.
    virtual bool docTypeIgnoresCase() const;
    // Whether a '<' or "<?" that no name follows ("a <= b", "<&mdash;", "<?>") is text,
    // and so is a '<' whose name would not begin with a letter ("a <3 b", "x <_y"), blanks
    // after it included; here it opens an element or instruction without a name, with its
    // problems.
    virtual bool namelessTagIsText() const;
    // Whether the declaration that opens a document chooses its encoding: here it does
    // (one that names another encoding than UTF-8 has valid UTF-8 read as Windows-1252);
    // else the bytes alone decide, and a declaration naming UTF-8 over bytes that are not
    // still adds its problems.
    virtual bool declarationChoosesEncoding() const;
    // The content of an element with raw content, its outer white space removed, as the
    // text of the CDATA section the element receives; here as it stands.
    virtual STRING rawText(std::string_view text);
    // The text of a processing instruction (from the blank after its target to "?>");
    // here as it stands.
    virtual STRING instructionText(std::string_view text);
    // Called once an element's start tag is read and its attributes are set, before its
    // content; here nothing happens.
    virtual void startTagRead(Element* element);

    // The text without its outer white space, as raw content is kept.
    std::string_view withoutOuterBlanks(std::string_view text) const;
    // Reads the whole input into the document, as readFile does; an element that the
    // reading hands back without a place is deleted.
    void readDocument(Document& document, bool keepBlanks);
    // The text with each '&' and what follows it replaced: decodeAt receives the text from
    // that '&' on, appends what stands for it and returns how many characters it took
    // (at least the '&').
    template <class DecodeAt>
    static std::string replaceAmpersands(std::string_view text, DecodeAt&& decodeAt);

    std::unique_ptr<Factory> factory;
    TagNamePool tagNames;

private:
    // What a '<' starts.
    struct TagText {
        enum Kind { startTag, endTag, special, instruction } kind;
        const STRING& name; // the name after '<', '</' or '<?', pooled
    };
    // What readElement hands back: done, or the element for the caller to return.
    struct Placement {
        bool done;
        Element* element;
    };

    void chooseEncoding();
    void reportBadUtf8();
    TagText readTagText();
    Placement readElement(Element* parent, bool keepBlanks, int depth, const STRING& tag);
    Element* readEndTag(Element* container, const STRING& name);
    // The pending blank run of readContent: where it stands in the input, copied only
    // while the reader decodes (a decoded run is rewritten by the next read).
    struct BlankRun {
        std::string_view run;
        std::string copy;
        void keep(std::string_view text, bool decoded)
        {
            if (decoded) {
                copy.assign(text);
                text = copy;
            }
            run = text;
        }
        void clear() { run = {}; }
    };
    // The text run up to the next '<', offered to the container; returns whether it
    // counts as added (else it is the pending blank run, kept in blanks).
    bool readTextRun(Element* container, bool keepBlanks, int depth, BlankRun& blanks);
    // The pending blank run given back to an element left empty: dropped with "PCDATA
    // not allowed here" when refused, by every parser.
    void addBlankRun(Element* container, std::string_view blanks);
    void checkName(const STRING& name, const char* before, const char* after);
    // The name checked and, when good, kept in checked, its slot of goodNames.
    void checkNewName(const STRING& name, STRING& checked, const char* before, const char* after);
    // Gives the node to the container unforced; returns it when the container took it.
    static Element* addUnforced(Element* container, std::unique_ptr<Element> node);
    STRING makeText(std::string_view bytes) const { return TextReader::makeText(bytes, utf8); }
    // The same for a short text, shared with an equal one read shortly before (values
    // and texts that documents repeat: "0", "true", "amd64").
    STRING makeShortText(std::string_view bytes);
    // The same, with the bits of what the bytes are (kindsOf) known.
    STRING makeShortText(std::string_view bytes, uint8_t kinds);
    const STRING& pooled(std::string_view bytes);

    // The markup declarations and instructions (parser_markup.cpp).
    std::unique_ptr<Element> readSpecial();
    void readInstruction(Element* container, const STRING& target);
    void readMarkAttributes(Element* mark, bool& encodingRead);
    void readRawContent(Element* element);

    // Short texts read lately, by a hash of their bytes.
    static constexpr std::size_t shortTextLength = 32;
    std::array<STRING, 256> shortTexts;
    // The hash of the text last met in each slot, kept or not.
    std::array<uint64_t, 256> shortTextHashes{};

    // Names that checkName found to be XML names lately, by their buffer.
    std::array<STRING, 256> goodNames;

    // The attributes of the start tag being read, as name and value.
    std::vector<std::pair<STRING, STRING>> tagAttributes;

    // Where the document's bytes start (after a byte-order mark), and whether they are
    // well-formed UTF-8 from there.
    Position documentStart{};
    std::string_view documentBytes;
    bool validUtf8 = true;

    // Elements below the deepest level that are still open, innermost last; they stand
    // empty in the deepest element, and their content goes there too.
    std::vector<Element*> flattened;
    void flatten(Element* element, Element* container);
    // Gives the node to the container: with addNode, or inside the elements below the
    // deepest level, forced and unjudged.
    Element* place(Element* container, std::unique_ptr<Element> node);

    // End tags (parser.cpp).
    bool endTagCloses(const Element* open, const STRING& closing);
    Element* closeOpenElement(std::size_t level, Element* open);
    void closeFlattened(std::size_t keep);
    // While end tags may close any open element: the open elements by the key of their
    // end tag (its name in small letters), so that one that names none is ignored at once.
    bool closesAnyOpenElement = false;
    std::unordered_map<std::string, uint32_t> openByEndTag;
    std::string endTagKey(const STRING& name) const;
    void opened(const Element* element);
    void closed(const Element* element);
};

template <class DecodeAt>
std::string Parser::replaceAmpersands(std::string_view text, DecodeAt&& decodeAt)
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
        i = amp + decodeAt(text.substr(amp), out);
    }
    return out;
}

} // namespace qor::xml
