/*
 * Turns a source into a result document by running libxslt between our own trees. A constructor
 * settles the stylesheet's root, reading it from a file or the web if need be; the first transform
 * compiles it into Templates, which later transforms of the same object use again. Each transform
 * makes a Run that collects messages and failures, compiles, gets a libxml2 tree of the source and
 * hands it to apply. There the engine runs, the output settings are read off the stylesheet, and
 * the output is written to bytes and parsed back. The document returned stays owned by the object.
 */
#include "qor/xml/xslt/transformator.h"

#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xpath.h>
#include <libxslt/imports.h>
#include <libxslt/security.h>
#include <libxslt/transform.h>
#include <libxslt/xsltInternals.h>
#include <libxslt/xsltutils.h>

#include <algorithm>
#include <cstdlib>
#include <sstream>
#include <string_view>
#include <utility>
#include <vector>

#include "qor/file.h"
#include "qor/html/document.h"
#include "qor/html/factory.h"
#include "qor/html/parser.h"
#include "qor/xml/schema_document.h"
#include "qor/xml/xslt/detail/engine.h"
#include "qor/xml/xslt/detail/source_tree.h"

namespace qor::xml {

using xslt_detail::crossingOptions;
using xslt_detail::Run;
using xslt_detail::sourceOptions;

// The security preferences lie beside the stylesheet because a transform context only borrows
// them; both must outlive each context that apply makes.
struct Transformator::Templates {
    xsltStylesheetPtr style = nullptr;
    xsltSecurityPrefsPtr security = nullptr;
    Templates() = default;
    Templates(const Templates&) = delete;
    Templates& operator=(const Templates&) = delete;
    ~Templates()
    {
        if (style)
            xsltFreeStylesheet(style); // with its document
        if (security)
            xsltFreeSecurityPrefs(security);
    }
};

namespace {

struct FreeDocument {
    void operator()(xmlDocPtr document) const { xmlFreeDoc(document); }
};
using DocumentPointer = std::unique_ptr<xmlDoc, FreeDocument>;

struct FreeContext {
    void operator()(xsltTransformContextPtr context) const { xsltFreeTransformContext(context); }
};

STRING textOf(const xmlChar* value) { return value ? STRING(reinterpret_cast<const char*>(value)) : STRING(); }

const Document* documentOf(const Element* node)
{
    while (node && !dynamic_cast<const Document*>(node))
        node = node->parent;
    return static_cast<const Document*>(node);
}

// The document in the XML output mode, also an HTML document.
std::string xmlText(const Document& document)
{
    // The qualified name switches virtual dispatch off, so a derived document is written by the
    // base class as well.
    const STRING text = document.Document::generateDoc();
    return std::string(text.getText(), static_cast<std::size_t>(text.getLength()));
}

// The stylesheet's document as text: the whole document when the root is its root,
// else the root alone in a document of the same name.
std::string stylesheetText(const Element& root, STRING& fileName)
{
    const Document* owner = documentOf(&root);
    // Becomes the base of the tree read from the text, against which relative imports and includes
    // are resolved.
    fileName = owner ? owner->fileName : STRING();
    if (owner && owner->getRoot() == &root)
        return xmlText(*owner);
    Document alone(fileName);
    alone.addObject(root.clone(), true);
    return xmlText(alone);
}

// Output encodings whose bytes the XML and HTML parsers read as they are; the result
// of any other crosses as UTF-8.
bool readsAsWritten(const STRING& encoding)
{
    static const char* const names[] = {"utf-8", "utf8", "iso-8859-1", "iso_8859-1", "latin1", "l1",
                                        "windows-1252", "cp1252"};
    if (encoding.isEmpty())
        return true;
    const CI_STRING name(encoding);
    for (const char* known : names)
        if (name == known)
            return true;
    return false;
}

// What libxslt writes of the result, in an encoding our parsers read.
std::string resultText(xmlDocPtr result, xsltStylesheetPtr style, const STRING& encoding)
{
    xmlChar* replaced = nullptr;
    // libxslt takes the output encoding from the stylesheet, the main one before its imports, so a
    // value set here wins for this one call: a result meant for UTF-16 is written as UTF-8. The
    // old pointer, null when only an import names an encoding, is put back because the compiled
    // stylesheet is used again.
    xmlChar* kept = style->encoding;
    if (!readsAsWritten(encoding)) {
        replaced = xmlStrdup(reinterpret_cast<const xmlChar*>("UTF-8"));
        style->encoding = replaced;
    }
    xmlChar* text = nullptr;
    int size = 0;
    const int failed = xsltSaveResultToString(&text, &size, result, style);
    if (replaced) {
        style->encoding = kept;
        xmlFree(replaced);
    }
    std::string bytes = text && size > 0 ? std::string(reinterpret_cast<const char*>(text), static_cast<std::size_t>(size))
                                         : std::string();
    xmlFree(text);
    if (failed != 0)
        throw TransformError("the result could not be written");
    return bytes;
}

// The element of the stylesheet on the line, with the name, or null.
xmlNodePtr elementAt(xmlDocPtr stylesheet, long line, const std::string& name)
{
    // The stack holds the first node of each sibling chain still to be walked, so the search does
    // not recurse. It does not follow document order: of two elements with one name on one line,
    // whichever is met first is returned.
    std::vector<xmlNodePtr> open = {xmlDocGetRootElement(stylesheet)};
    while (!open.empty()) {
        xmlNodePtr node = open.back();
        open.pop_back();
        for (; node; node = node->next) {
            if (node->type != XML_ELEMENT_NODE)
                continue;
            if (xmlGetLineNo(node) == line && name == reinterpret_cast<const char*>(node->name))
                return node;
            if (node->children)
                open.push_back(node->children);
        }
    }
    return nullptr;
}

// The engine's message, with the path of the stylesheet element that it names by a
// line: the line is one of the text handed to the engine, not of the user's file.
STRING withElementPath(const STRING& message, xmlDocPtr stylesheet)
{
    if (!stylesheet || !stylesheet->URL)
        return message;
    std::string text = message.getText();
    const std::string naming = std::string("file ") + reinterpret_cast<const char*>(stylesheet->URL) + " line ";
    const std::size_t at = text.find(naming);
    if (at == std::string::npos)
        return message;
    char* after = nullptr;
    const long line = std::strtol(text.c_str() + at + naming.size(), &after, 10);
    const std::string element = " element ";
    if (std::string_view(after).substr(0, element.size()) != element)
        return message;
    const std::size_t nameStart = static_cast<std::size_t>(after - text.c_str()) + element.size();
    // A name that ends the message gives npos, which min turns into the text's length.
    const std::size_t nameEnd = std::min(text.find_first_of(" \n", nameStart), text.size());
    xmlNodePtr node = elementAt(stylesheet, line, text.substr(nameStart, nameEnd - nameStart));
    xmlChar* path = node ? xmlGetNodePath(node) : nullptr;
    if (!path)
        return message;
    text.insert(nameEnd, std::string(" (") + reinterpret_cast<const char*>(path) + ")");
    xmlFree(path);
    return STRING(text.c_str());
}

// Follows XSLT's default for the output method: an html root in any letter case counts, but one in
// a namespace, as in XHTML, does not.
bool hasHtmlRoot(xmlDocPtr result)
{
    const xmlNode* root = xmlDocGetRootElement(result);
    return root && !root->ns && xmlStrcasecmp(root->name, reinterpret_cast<const xmlChar*>("html")) == 0;
}

} // namespace

// Both pointers are borrowed. The source is read anew at each transform of it, while the
// stylesheet is read only until it has compiled once, so later changes to it have no effect.
Transformator::Transformator(Document* source, Element* stylesheetRoot, WebAccess web, XsltLoader loader)
    : source(source), stylesheetRoot(stylesheetRoot), web(std::move(web)), loader(std::move(loader))
{
}

Transformator::Transformator(Document* source, const STRING& stylesheetPath, WebAccess web, XsltLoader loader)
    : source(source), web(std::move(web)), loader(std::move(loader))
{
    STRING path = stylesheetPath;
    // With no path given, the source names its stylesheet itself. If it names none, stylesheetRoot
    // stays null and the constructor returns without complaint; compile then throws.
    if (path.isEmpty()) {
        if (!source)
            return;
        STRING type;
        const STRING href = source->getStyleSheet(type);
        if (type != "text/xsl" || href.isEmpty())
            return;
        path = isWebLocation(href) ? href : STRING(makeFullPath(source->fileName, href));
    }
    std::unique_ptr<Parser> parser;
    std::istringstream fetched;
    if (isWebLocation(path)) {
        // The member is used because the parameter web was moved from in the initialisers.
        if (!this->web.allows(path))
            throw OpenReadError(path, 0);
        fetched.str(this->web.fetch(path));
        parser = std::make_unique<Parser>(fetched, path);
    } else {
        parser = std::make_unique<Parser>(path);
    }
    stylesheetDocument = parser->readFile(false);
    stylesheetRoot = stylesheetDocument->XmlContainer::findElement("stylesheet", xsltNamespace);
}

Transformator::~Transformator() = default;

// templates is set last, so a compile that throws leaves it null and the next transform tries
// again.
void Transformator::compile(Run& run)
{
    if (!stylesheetRoot)
        throw TransformError("no stylesheet");
    if (templates)
        return;
    auto compiled = std::make_unique<Templates>();
    STRING fileName;
    const std::string text = stylesheetText(*stylesheetRoot, fileName);
    DocumentPointer document(xslt_detail::readDocument(text, fileName, crossingOptions, nullptr, run));
    if (!document)
        throw TransformError(run.message());
    compiled->style = xsltParseStylesheetDoc(document.get());
    if (!compiled->style || compiled->style->errors > 0 || run.failed())
        throw TransformError(withElementPath(run.message(), document.get())); // the document is still ours
    document.release();
    compiled->security = xsltNewSecurityPrefs();
    if (!compiled->security)
        throw AllocError();
    // Only writing is forbidden here; what may be read is decided by the Run's rules instead.
    for (const xsltSecurityOption option : {XSLT_SECPREF_WRITE_FILE, XSLT_SECPREF_CREATE_DIRECTORY,
                                            XSLT_SECPREF_WRITE_NETWORK})
        xsltSetSecurityPrefs(compiled->security, option, xsltSecurityForbid);
    templates = std::move(compiled);
}

Document* Transformator::transform()
{
    Run run(web, loader);
    compile(run);
    // After compile, so a stylesheet that fails to compile leaves the former result in place; a
    // failure further down leaves none.
    result.reset();
    outputFactory.reset();
    // Null here means that the document must cross by text. Without a source that text is empty,
    // which is not well-formed, so the transform throws.
    DocumentPointer input(source ? xslt_detail::buildSourceTree(*source) : nullptr);
    if (!input) {
        const std::string sourceText = source ? xmlText(*source) : std::string();
        input.reset(
            xslt_detail::readDocument(sourceText, source ? source->fileName : STRING(), sourceOptions, nullptr, run));
    }
    if (!input)
        throw TransformError(run.message());
    return apply(input.release(), run);
}

Document* Transformator::transform(SourceTree& tree)
{
    Run run(web, loader);
    compile(run);
    result.reset();
    outputFactory.reset();
    // release empties the tree, so it serves one transform only; coming after compile, it leaves
    // the tree whole when the stylesheet fails. There is no document to write as text instead, so
    // a tree given up ends in the error.
    xmlDocPtr input = tree.builder ? tree.builder->release() : nullptr;
    if (!input)
        throw TransformError("no source tree");
    return apply(input, run);
}

Document* Transformator::apply(xmlDocPtr source, Run& run)
{
    // Takes ownership first, so that the tree is freed on each way out.
    DocumentPointer input(source);
    // Each element numbered in document order, as xsltproc numbers them: XPath then
    // orders its node sets by the numbers instead of walking the tree for each pair.
    xmlXPathOrderDocElems(input.get());
    xsltStylesheetPtr style = templates->style;
    std::unique_ptr<xsltTransformContext, FreeContext> context(xsltNewTransformContext(style, input.get()));
    if (!context)
        throw AllocError();
    xsltSetCtxtSecurityPrefs(templates->security, context.get());
    xsltSetTransformErrorFunc(context.get(), &run, xslt_detail::sayToRun);
    DocumentPointer output(xsltApplyStylesheetUser(style, input.get(), nullptr, nullptr, nullptr, context.get()));
    // An output alone does not prove success: a terminating xsl:message leaves one with another
    // state, and a refused document() may only warn, which the run has noted.
    if (!output || context->state != XSLT_STATE_OK || run.failed())
        throw TransformError(withElementPath(run.message(), style->doc));

    const xmlChar* value = nullptr;
    // The macro sets its target to null and then takes the first value found, the main stylesheet
    // before its imports, so value can be used again for each setting.
    XSLT_GET_IMPORT_PTR(value, style, method)
    const xmlChar* methodUri = nullptr;
    XSLT_GET_IMPORT_PTR(methodUri, style, methodURI)
    method = methodUri ? STRING() : textOf(value);
    XSLT_GET_IMPORT_PTR(value, style, doctypePublic)
    doctypePublic = textOf(value);
    XSLT_GET_IMPORT_PTR(value, style, doctypeSystem)
    doctypeSystem = textOf(value);
    XSLT_GET_IMPORT_PTR(value, style, encoding)
    encoding = textOf(value);
    XSLT_GET_IMPORT_PTR(value, style, version)
    version = textOf(value);
    // The macro gives -1 when no stylesheet sets this, hence the comparison with 1.
    int omit = 0;
    XSLT_GET_IMPORT_INT(omit, style, omitXmlDeclaration)
    omitXmlDeclaration = omit == 1;
    // With no method named, the result decides. A method in a namespace leaves method empty
    // instead and ends in the null below.
    if (method.isEmpty() && !methodUri)
        method = output->type == XML_HTML_DOCUMENT_NODE || hasHtmlRoot(output.get()) ? "html" : "xml";

    const bool html = method == "html";
    // For the text method, say, no document is read back and null is returned, with the settings
    // above already stored.
    if (!html && method != "xml")
        return nullptr;
    std::string text = resultText(output.get(), style, encoding);
    // Both trees go before parsing, so they take no memory alongside the new document; the bytes
    // no longer depend on them.
    output.reset();
    input.reset();
    // The engine's own output read back: what the parser would list of it (the blanks
    // between a table's rows, say) is no one's concern.
    if (html) {
        html::Parser parser(std::move(text), STRING());
        parser.listsProblems = false;
        result = parser.readFile(true);
        outputFactory = std::make_unique<html::Factory>();
    } else {
        Parser parser(std::move(text), STRING());
        parser.listsProblems = false;
        result = parser.readFile(true);
        outputFactory = std::make_unique<Factory>();
    }
    return result.get();
}

} // namespace qor::xml
