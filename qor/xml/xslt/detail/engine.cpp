/*
 * Connects libxml2 and libxslt, whose callbacks are plain C functions, to the Run that is current
 * on the calling thread. Constructing a Run makes it current and destroying it brings back the
 * outer one. In between, the loaders fetch bytes through Run::read and parse stylesheet documents
 * with readDocument, while the error callbacks append the engine's words to the run. Exceptions of
 * the library stop at the loaders and are kept through Run::fail, and Run::message later turns the
 * kept failure or the collected text into the reason shown.
 */
#include "qor/xml/xslt/detail/engine.h"

#include <libxml/parser.h>
#include <libxml/parserInternals.h>
#include <libxml/uri.h>
#include <libxml/xmlerror.h>
#include <libxml/xmlIO.h>
#include <libxslt/documents.h>
#include <libxslt/xsltutils.h>

#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "qor/exceptions.h"
#include "qor/file.h"
#include "qor/xml/schema_document.h"

namespace qor::xml::xslt_detail {

namespace {

// The innermost living Run of this thread, null outside one; callbacks that are handed no Run find
// it here.
thread_local Run* runOfThisThread = nullptr;

// How much of what the engine said a failure shows: enough for the XPath error, the
// pointer to it and the line of the stylesheet that holds it.
constexpr int shownLines = 8;
constexpr std::size_t shownBytes = 2000;

void appendFormatted(Run* run, const char* format, va_list arguments)
{
    if (!run)
        return;
    // A longer message is cut to 1023 bytes and its terminating null.
    char text[1024];
    std::vsnprintf(text, sizeof text, format, arguments);
    run->append(text);
}

void engineMessage(void*, const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    appendFormatted(runOfThisThread, format, arguments);
    va_end(arguments);
}

// The problems of the documents read here: "file line n: message".
void parseProblem(void* userData, xmlErrorPtr error)
{
    auto* parser = static_cast<xmlParserCtxtPtr>(userData);
    auto* run = parser ? static_cast<Run*>(parser->_private) : nullptr;
    // Warnings rank below XML_ERR_ERROR and are dropped; the run was put into _private by
    // readDocument.
    if (!run || !error || error->level < XML_ERR_ERROR)
        return;
    std::string text = error->file ? error->file : "(memory)";
    text += " line " + std::to_string(error->line) + ": " + (error->message ? error->message : "parse error");
    // Run::message splits the collected text at line feeds, so each problem must end with one.
    if (!text.ends_with('\n'))
        text += '\n';
    run->append(text.c_str());
}

// The local path of a file URI or a plain path, with escapes undone when the name as
// written does not exist (libxml2 escapes blanks when it resolves a relative URI).
STRING localPath(const STRING& uri)
{
    std::string path = uri.getText();
    if (path.rfind("file://", 0) == 0)
        path.erase(0, 7);
    else if (path.rfind("file:", 0) == 0)
        path.erase(0, 5);
    STRING asWritten(path.c_str());
    // The name as written goes first, so a file really called "a%20b.xsl" is found before "a
    // b.xsl" is tried.
    if (path.find('%') == std::string::npos || exists(asWritten))
        return asWritten;
    char* unescaped = xmlURIUnescapeString(path.c_str(), 0, nullptr);
    STRING result(unescaped ? unescaped : path.c_str());
    std::free(unescaped);
    return result;
}

// libxslt's loader for xsl:import, xsl:include and document().
xmlDocPtr loadForStylesheet(const xmlChar* uri, xmlDictPtr dict, int options, void* context, xsltLoadType type)
{
    Run* run = runOfThisThread;
    if (!run || !uri)
        return nullptr;
    const STRING name(reinterpret_cast<const char*>(uri));
    std::string bytes;
    // A LibraryException must not unwind through the C frames of libxslt: it is kept in the run,
    // and null tells the engine that loading failed.
    try {
        bytes = run->read(name);
    } catch (const LibraryException& e) {
        run->fail(e.what());
        // Only for document() is the context a transform context; for xsl:import and xsl:include
        // it is a stylesheet, and this cast would be wrong.
        if (type == XSLT_LOAD_DOCUMENT && context)
            xsltTransformError(static_cast<xsltTransformContextPtr>(context), nullptr, nullptr, "%s\n", e.what());
        return nullptr;
    }
    xmlDocPtr document = readDocument(bytes, name, safeOptions(options), dict, *run);
    if (!document)
        run->fail("Cannot read " + std::string(name.getText()));
    return document;
}

// libxml2's loader of external entities and DTDs, which our options never ask for: the
// same rules as for the stylesheet's documents. Outside a run (libxml2 reading a file
// by name for someone else) local files only.
xmlParserInputPtr loadEntity(const char* url, const char* id, xmlParserCtxtPtr parser)
{
    Run* run = runOfThisThread;
    if (!url)
        return nullptr;
    const STRING name(url);
    // With a loader set, local names go through Run::read too; without one they are left to
    // libxml2's own loader, which refuses the network.
    if (!run || (!isWebLocation(name) && !run->loader))
        return xmlNoNetExternalEntityLoader(url, id, parser);
    try {
        const std::string bytes = run->read(name);
        // The buffer copies the bytes, so they may go out of scope when this function returns.
        xmlParserInputBufferPtr buffer =
            xmlParserInputBufferCreateMem(bytes.data(), static_cast<int>(bytes.size()), XML_CHAR_ENCODING_NONE);
        if (!buffer)
            return nullptr;
        xmlParserInputPtr input = xmlNewIOInputStream(parser, buffer, XML_CHAR_ENCODING_NONE);
        // Once created, the stream owns the buffer; only a failed creation leaves it to be
        // released here.
        if (!input)
            xmlFreeParserInputBuffer(buffer);
        return input;
    } catch (const LibraryException& e) {
        run->fail(e.what());
        return nullptr;
    }
}

// Before main, so on the main thread before any worker transforms.
struct EngineSetup {
    EngineSetup()
    {
        xmlInitParser();
        // The xmlThrDef call sets the handler that threads started later begin with; the next one
        // sets it for the current thread.
        xmlThrDefSetGenericErrorFunc(nullptr, engineMessage);
        xmlSetGenericErrorFunc(nullptr, engineMessage);
        xsltSetGenericErrorFunc(nullptr, engineMessage);
        xsltSetLoaderFunc(loadForStylesheet);
        xmlSetExternalEntityLoader(loadEntity);
    }
} engineSetup;

} // namespace

// Runs nest like a stack: they must end on the thread that made them, in reverse order, or the
// pointer to the current run would be left wrong.
Run::Run(const WebAccess& web, const XsltLoader& loader) : web(web), loader(loader), outer(runOfThisThread)
{
    runOfThisThread = this;
}

Run::~Run() { runOfThisThread = outer; }

Run* currentRun() { return runOfThisThread; }

void sayToRun(void* run, const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    appendFormatted(static_cast<Run*>(run), format, arguments);
    va_end(arguments);
}

// A loader, when set, answers for web and local names alike, and the web rules are then not
// consulted here.
std::string Run::read(const STRING& uri) const
{
    if (loader)
        return loader(uri);
    if (isWebLocation(uri)) {
        if (!web.allows(uri))
            throw LibraryException("Web Location Not Allowed", uri);
        return web.fetch(uri);
    }
    return readRegularFile(localPath(uri));
}

// The first failure wins, since later ones are often its consequences: after a failed read, the
// engine may go on to report the missing document.
void Run::fail(const std::string& message)
{
    if (failure.empty())
        failure = message;
}

STRING Run::message() const
{
    if (!failure.empty())
        return STRING(failure.c_str());
    std::string_view rest(said);
    std::string shown;
    // Blank lines are left out but still count towards the limit: "a\n\nb\n" uses three of the
    // eight lines and shows "a\nb".
    for (int line = 0; line < shownLines && !rest.empty(); ++line) {
        const std::size_t end = rest.find('\n');
        std::string_view text = rest.substr(0, end);
        // Without the test for npos, end + 1 would wrap to 0 and the last line would be taken
        // again.
        rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end + 1);
        if (text.find_first_not_of(" \t") == std::string_view::npos)
            continue;
        if (!shown.empty())
            shown += '\n';
        shown += text;
    }
    if (shown.size() > shownBytes)
        shown.resize(shownBytes);
    return STRING(shown.empty() ? "the engine gave no reason" : shown.c_str());
}

int safeOptions(int requested)
{
    // Takes out entity substitution, DTD loading and XInclude whatever was asked, and keeps other
    // flags such as XML_PARSE_NOCDATA. Applying it twice changes nothing, so callers may pass
    // options already filtered.
    return (requested & ~(XML_PARSE_NOENT | XML_PARSE_DTDLOAD | XML_PARSE_DTDATTR | XML_PARSE_DTDVALID |
                          XML_PARSE_XINCLUDE)) |
           XML_PARSE_NONET | XML_PARSE_NOXINCNODE;
}

xmlDocPtr readDocument(const std::string& bytes, const STRING& url, int options, xmlDictPtr dict, Run& run)
{
    // The parser takes the length as an int, so a larger size would not survive the cast below.
    if (bytes.size() > static_cast<std::size_t>(INT_MAX))
        throw LibraryException("Document Too Large", url);
    xmlParserCtxtPtr parser = xmlNewParserCtxt();
    if (!parser)
        throw AllocError();
    // Sharing the caller's dictionary lets libxslt compare names by pointer. The context gives up
    // its own and takes a counted reference, because freeing the context releases one.
    if (dict) {
        xmlDictFree(parser->dict);
        parser->dict = dict;
        xmlDictReference(dict);
    }
    parser->_private = &run;
    parser->sax->serror = parseProblem;
    // The URL is the base for relative references and the name in error messages; with none,
    // problems are reported as "(memory)".
    xmlDocPtr document = xmlCtxtReadMemory(parser, bytes.data(), static_cast<int>(bytes.size()),
                                           url.isEmpty() ? nullptr : url.getText(), nullptr, safeOptions(options));
    // The document outlives its parser and belongs to the caller; it is null when parsing failed.
    xmlFreeParserCtxt(parser);
    return document;
}

} // namespace qor::xml::xslt_detail
