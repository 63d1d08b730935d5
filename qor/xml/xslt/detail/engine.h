#pragma once
// For the XSLT layer's own use: libxml2 and libxslt as one run of the processor sees
// them. The engines' process-wide hooks (their error output, libxslt's document loader
// and libxml2's external-entity loader) are installed once, on the main thread during
// static initialisation, and answer for the run of the calling thread: its messages, its
// web access and its loader. Outside a run libxslt loads nothing, libxml2 reads local
// files but never the network, and nothing is printed.

#include <libxml/tree.h>

#include <string>

#include "qor/string.h"
#include "qor/xml/web_access.h"
#include "qor/xml/xslt/transformator.h"

namespace qor::xml::xslt_detail {

// One compile or transform on this thread: what the engines said, and what may be read.
class Run {
public:
    Run(const WebAccess& web, const XsltLoader& loader);
    ~Run();
    Run(const Run&) = delete;
    Run& operator=(const Run&) = delete;

    // The bytes at a URI as the rules allow: the program's loader, else a local regular
    // file ("file:" URIs and plain paths) or an allowed web location; throws when refused.
    std::string read(const STRING& uri) const;
    // Notes a failure that the engine may only warn about (a refused document()).
    void fail(const std::string& message);
    // The engine's text as it writes it, in pieces.
    void append(const char* text) { said += text; }
    // Whether a failure was noted.
    bool failed() const { return !failure.empty(); }
    // The failure noted first, else the start of what the engine said.
    STRING message() const;

    const WebAccess& web;
    const XsltLoader& loader;

private:
    std::string failure;
    std::string said;
    Run* outer;
};

// The run of this thread, or null.
Run* currentRun();

// libxslt's error function of a transform context whose data is a Run.
void sayToRun(void* run, const char* format, ...);

// Options for documents that a stylesheet names: no network, no entity substituted, no
// DTD loaded or applied, no XInclude.
int safeOptions(int requested);

// A document libxml2 reads from the bytes with url as its base (none when empty), its
// problems said to the run; null when it is not well-formed. dict, when given, is shared.
xmlDocPtr readDocument(const std::string& bytes, const STRING& url, int options, xmlDictPtr dict, Run& run);

} // namespace qor::xml::xslt_detail
