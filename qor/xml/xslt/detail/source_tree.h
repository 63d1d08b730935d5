#pragma once
// For the XSLT layer's own use: a source document handed to libxml2 as a tree built
// straight from ours, where writing it out and reading it back would cost most of a
// report's time. The tree is the one libxml2 makes of our writer's text with
// sourceOptions (blank runs between elements dropped, CDATA sections read as text),
// node for node, for the documents whose text reads back plainly: one root, elements,
// character data and CDATA sections alone, names without namespaces, texts of XML
// characters that are either ASCII and UTF-8 or ASCII and Windows-1252, and no run of
// character data that is blanks alone (where libxml2 guesses). Any other document
// crosses by text.

#include <libxml/parser.h>
#include <libxml/tree.h>

#include <string>
#include <vector>

#include "qor/xml/node.h"

namespace qor::xml::xslt_detail {

// The trees our writer made: deep, large and with the line breaks it puts between
// elements, which are not content. CDATA sections are text to XSLT.
constexpr int crossingOptions = XML_PARSE_HUGE | XML_PARSE_NOBLANKS | XML_PARSE_NOCDATA;
// The source's short texts stored in their nodes (about half the reading time): the
// engine changes no text of the source, it only strips blank runs.
constexpr int sourceOptions = crossingOptions | XML_PARSE_COMPACT;

// The tree, its base URI the document's file name (none when empty); null when the
// document must cross by text. The caller frees it.
xmlDocPtr buildSourceTree(const Document& document);

// What the writer makes of the texts' bytes when it joins them: UTF-8 as they are when
// every text beyond ASCII is tagged UTF-8, each byte beyond ASCII read as Windows-1252
// when none is tagged UTF-8. Other mixtures it settles by guessing: they cross by text.
// The texts before the first one beyond ASCII read the same either way, so the tree is
// built in one pass and given up at the first text that does not fit.
class Texts {
public:
    // The text's characters appended as UTF-8; false when one is no XML character or
    // the text does not fit the ones before.
    bool append(std::string& out, const STRING& text);

    // A name, ASCII alone, still counts among the texts tagged UTF-8.
    bool fits(const STRING& name);

private:
    static bool appendCharacters(std::string& out, const STRING& text, bool fromWindows1252);

    bool utf8Tagged = false;  // a text is tagged UTF-8
    bool windows1252 = false; // a text not tagged UTF-8 holds a byte beyond ASCII
};

// The tree of the calls that would build the document of one Any root with PCData and
// CData below (ElementSink's calls, with attribute names of either kind): the tree
// buildSourceTree gives of that document. A call that such a document could not hold,
// or that buildSourceTree would not take, gives the tree up; later calls are ignored.
class SourceBuilder {
public:
    explicit SourceBuilder(const STRING& fileName);
    ~SourceBuilder();
    SourceBuilder(const SourceBuilder&) = delete;
    SourceBuilder& operator=(const SourceBuilder&) = delete;

    void openElement(const STRING& tag);
    void attribute(const STRING& name, const STRING& value);
    // A name of a C text, as a text made of it.
    void attribute(const char* name, const STRING& value);
    void text(const STRING& text, bool cdata);
    void closeElement();

    bool hasFailed() const { return failed; }
    // The root closed and nothing given up.
    bool isComplete() const;
    // The tree when complete, else null; the caller frees it, and nothing more goes in.
    xmlDocPtr release();

private:
    struct Level;
    void giveUp();
    void flush(Level& level);
    void addAttribute(const char* name, const STRING& value);
    xmlNodePtr textNode(const std::string& content);

    xmlDocPtr document;
    std::vector<Level> open;
    Texts texts;
    std::string value;
    bool failed = false;
};

} // namespace qor::xml::xslt_detail
