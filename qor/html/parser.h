#pragma once
// The HTML parser: the XML parser (qor/xml/parser.h) with HTML's rules for reading a page
// into a Document of the HTML element classes. Everything else, its tags, comments,
// instructions, raw content of SCRIPT and STYLE, the placement of elements by their
// content models and the problems it lists ("line.column: message"), is the XML parser's.
// What it reads, it keeps: nothing of the page is dropped and nothing is put into it.
//
// - Encoding: the bytes decide, as for an XML document without declaration: valid UTF-8
//   is read as UTF-8, anything else as Windows-1252. An XML declaration does not choose
//   (a page's declaration is often older than its bytes, and HTML readers pass over it);
//   one that names UTF-8 over bytes that are not adds its problems.
//
// - Attributes: a value in double quotes or apostrophes, or a bare value that runs to
//   white space or '>', or no value at all, which reads as "1". In a UTF-8 document every
//   name and value is tagged UTF-8.
// - Character references, in text and attribute values: decimal and hexadecimal numbers
//   and the named references of HTML 4 (qor/html/character_references.h) give their
//   character ('?' where a Windows-1252 page has no form for it). Any other '&' stays as
//   it is; a name that HTML 4 does not know stays as written, with a problem.
// - Elements come from the HTML element factory (qor/html/factory.h).
// - "<!DOCTYPE" is a DOCTYPE in any letter case.
// - A node that its container refuses stays where it stands, added unchecked, with a
//   problem: "PCDATA not allowed here" for text and CDATA, "<tag> is not allowed within
//   <container>" for the rest. Blank runs are dropped as the XML parser drops them.
// - An end tag closes the innermost open element it names ("strike" also names a
//   STRIKE) and every element inside it, the mismatch noted and "--> terminating parent";
//   one that names no open element is ignored ("--> ignoring").
// - A '<' or "<?" that no name follows ("a <= b") is text.
// - A SCRIPT or STYLE whose text is nothing but CDATA sections, as XML output writes it,
//   takes their text, without its outer white space.
// - An instruction's text has its character references decoded as a text run has, since
//   HTML output codes it so.
// - A "style" that is just what the writer makes of the element's presentational
//   attributes (width, align, ...) is the writer's, not the page's, and is not kept.

#include <memory>
#include <string_view>

#include "qor/html/document.h"
#include "qor/string.h"
#include "qor/xml/node.h"
#include "qor/xml/parser.h"

namespace qor::html {

class Parser : public xml::Parser {
public:
    using xml::Parser::Parser;
    ~Parser() override;

    // A new document named like the reader, never null, also for empty or broken input;
    // the problems stand in the error list.
    std::unique_ptr<Document> readFile(bool keepBlanks);

    void readAttribute(STRING& name, STRING& value) override;
    // The Windows-1252 byte of one reference ("&euro;", "&#233;"); 0 when it has none or
    // is no reference.
    char decodeEntity(const char* entity) override;
    // The element of the parser's own HTML factory, made on first use.
    xml::Element* createObject(const STRING& tag) override;

protected:
    STRING decodeText(std::string_view text, bool asUtf8) override;
    xml::Element* addNode(xml::Element* container, std::unique_ptr<xml::Element> node) override;
    bool endTagsCloseAnyOpenElement() const override;
    const STRING& endTagName(const STRING& tag) const override;
    bool docTypeIgnoresCase() const override;
    bool namelessTagIsText() const override;
    bool declarationChoosesEncoding() const override;
    STRING rawText(std::string_view text) override;
    STRING instructionText(std::string_view text) override;
    void startTagRead(xml::Element* element) override;
};

} // namespace qor::html
