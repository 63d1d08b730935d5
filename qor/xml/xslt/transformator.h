#pragma once
// The XSLT processor: a stylesheet run over a whole document by libxslt, an XSLT 1.0
// and XPath 1.0 engine, giving a whole result document of the node classes.
//
// The trees cross by text: the source document and the stylesheet's document are
// written by the XML writer and read by libxml2 with their file names as base, so
// relative imports and document() resolve beside them; the engine's result is written
// by libxslt and read back by the XML parser, or by the HTML parser (its element
// factory) for the output method html. A source that reads back plainly (elements and
// texts alone, as an item export is) goes over as a tree built straight from ours, the
// same tree that its text would give.
//
// A stylesheet is chosen by whoever wrote it, so it reaches nothing behind the user's
// back: xsl:import, xsl:include and document() read local regular files, and http or
// https locations only of the hosts the user allowed (WebAccess), unless the program
// hands in a loader of its own, which is then asked for every one of them. No external
// entity is ever substituted, no DTD loaded and nothing fetched by libxml2 itself; the
// stylesheet may not write files, create folders or write to the network
// (xsl:document fails), and no extension functions are registered.
//
// Every engine failure (a stylesheet that does not compile, an XPath error, a refused
// load, xsl:message terminate="yes", the template depth limit) throws TransformError;
// nothing is printed to standard error. Each processor belongs to one thread at a time;
// processors on different threads run at once.

#include <functional>
#include <memory>
#include <string>

#include "qor/exceptions.h"
#include "qor/string.h"
#include "qor/xml/element_sink.h"
#include "qor/xml/node.h"
#include "qor/xml/parser.h"
#include "qor/xml/web_access.h"
#include "qor/xml/xslt_namespace.h"

struct _xmlDoc;

namespace qor::xml {

// "XSLT Failed: " and the engine's message, with the line it names.
class TransformError : public LibraryException {
public:
    static constexpr const char* fixedText = "XSLT Failed";
    explicit TransformError(const STRING& message) : LibraryException(fixedText, message) {}
};

// The bytes of a stylesheet or document that a stylesheet names, by its URI resolved
// against the naming file (a path or a URL); throws a qor exception naming the cause
// when it cannot give them.
using XsltLoader = std::function<std::string(const STRING& uri)>;


namespace xslt_detail {
class Run;
class SourceBuilder;
} // namespace xslt_detail

// A source document built in the engine's own form from the calls that would build it
// as node classes (ElementTree's document of the same calls), for a writer whose large
// document is made only to be transformed (an item export): the tree crosses without
// the nodes in between, as such a document crosses when it reads back plainly. When it
// would not (names or texts it cannot hold as our writer's text would give them),
// isBuilt answers false and the document crosses as nodes, made by the same calls again.
class SourceTree final : public ElementSink {
public:
    // The file name is the document's base URI, as a Document's name is.
    explicit SourceTree(const STRING& fileName);
    ~SourceTree() override;

    void openElement(const STRING& tag) override;
    void attribute(const char* name, const STRING& value) override;
    void characters(const STRING& text) override;
    void cdataSection(const STRING& text) override;
    void closeElement() override;

    // The root closed, the whole document held; false again once a transform took it.
    bool isBuilt() const;

private:
    friend class Transformator;
    std::unique_ptr<xslt_detail::SourceBuilder> builder;
};

class Transformator {
public:
    // Around a stylesheet root that the caller loaded and keeps, with its document,
    // for as long as the processor lives; a null root gives a processor without one.
    Transformator(Document* source, Element* stylesheetRoot, WebAccess web = {}, XsltLoader loader = {});
    // Reads the stylesheet file (OpenReadError when it cannot be opened) and keeps its
    // document. An empty path takes the source's own xml-stylesheet of type "text/xsl",
    // its href made absolute against the source's file name. The root is the top
    // "stylesheet" element in the XSLT namespace, else there is none.
    Transformator(Document* source, const STRING& stylesheetPath, WebAccess web = {}, XsltLoader loader = {});
    ~Transformator();
    Transformator(const Transformator&) = delete;
    Transformator& operator=(const Transformator&) = delete;

    // Runs the stylesheet over the source document as it stands in memory: the result,
    // kept in result, is an html::Document for the output method html, a Document for
    // xml, and null for any other method (text). Without xsl:output, XSLT's default: html
    // when the result's root is "html" without a namespace, else xml. Sets the output
    // fields from the stylesheet's xsl:output. Throws TransformError, also when there is
    // no stylesheet root. The stylesheet is compiled on the first call and kept.
    Document* transform();
    // The same over a built source tree instead of the source document; the transform
    // takes the tree (TransformError when it holds none).
    Document* transform(SourceTree& tree);

    // From the stylesheet's xsl:output once transform ran (method: the one applied).
    STRING method;
    STRING doctypePublic;
    STRING doctypeSystem;
    STRING encoding;
    STRING version;
    bool omitXmlDeclaration = false;
    // The element factory that read the last result (HTML or XML); null before.
    std::unique_ptr<Factory> outputFactory;
    Document* source;
    std::unique_ptr<Document> result;
    Element* stylesheetRoot = nullptr;
    // The compiled stylesheet; null until the first transform.
    struct Templates;
    std::unique_ptr<Templates> templates;

private:
    // Compiles the stylesheet on the first call; the run answers the engine's loads.
    void compile(xslt_detail::Run& run);
    // Runs the compiled stylesheet over the input, which it frees.
    Document* apply(_xmlDoc* input, xslt_detail::Run& run);

    // The stylesheet document read by the path constructor.
    std::unique_ptr<Document> stylesheetDocument;
    WebAccess web;
    XsltLoader loader;
};

} // namespace qor::xml
