// Arbitrary bytes as a stylesheet over a fixed document, and as a document under a
// fixed stylesheet. A stylesheet may ask for work without end within the template
// depth limit (a template calling itself twice a thousand levels down), which a user
// stops; here the engine's debugger hook counts the instructions of each transform
// and stops the engine after a budget, as xsl:message terminate does, so that only our faults show as hangs.

#include <libxml/xpath.h>
#include <libxslt/transform.h>
#include <libxslt/xsltInternals.h>
#include <libxslt/xsltutils.h>

#include <memory>
#include <sstream>
#include <string>

#include "fuzz_entry.h"
#include "qor/exceptions.h"
#include "qor/html/document.h"
#include "qor/xml/parser.h"
#include "qor/xml/xslt/transformator.h"

namespace qor_fuzz {

namespace {

constexpr long instructionBudget = 20000;
constexpr unsigned long xpathBudget = 2000000;

thread_local long instructions = 0;

void countInstruction(xmlNodePtr, xmlNodePtr, xsltTemplatePtr, xsltTransformContextPtr context)
{
    if (!context)
        return;
    if (context->xpathCtxt && context->xpathCtxt->opLimit == 0)
        context->xpathCtxt->opLimit = xpathBudget;
    if (++instructions > instructionBudget)
        context->state = XSLT_STATE_STOPPED;
}
int addCall(xsltTemplatePtr, xmlNodePtr) { return 1; }
void dropCall() {}

struct Budget {
    Budget()
    {
        static void* callbacks[] = {reinterpret_cast<void*>(countInstruction), reinterpret_cast<void*>(addCall),
                                    reinterpret_cast<void*>(dropCall)};
        xsltSetDebuggerCallbacks(3, callbacks);
        xsltSetDebuggerStatus(XSLT_DEBUG_RUN);
    }
};

const char* const fixedDocument =
    "<?xml version=\"1.0\" encoding=\"iso-8859-1\" ?>\n"
    "<CompanyFolder ID=\"1\" name=\"Company\"><description><![CDATA[shared & tree]]></description>"
    "<Folder ID=\"2\" name=\"Offers\" owner=\"u1\"><File ID=\"3\" name=\"Angebot M\xFCller.pdf\" fileSize=\"125000\"/>"
    "<File ID=\"4\" name=\"b.dwg\" fileSize=\"4096\" owner=\"u2\"/><!-- a note --><?pi data?></Folder>"
    "<TaskList ID=\"8\" name=\"Open\"><Task ID=\"9\" name=\"Check\" status=\"open\">text <b>bold</b> tail</Task>"
    "</TaskList></CompanyFolder>\n";

const char* const fixedStylesheet =
    "<xsl:stylesheet version=\"1.0\" xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\">"
    "<xsl:strip-space elements=\"*\"/><xsl:key name=\"byName\" match=\"*\" use=\"name()\"/>"
    "<xsl:template match=\"/\"><report><count><xsl:value-of select=\"count(//node())\"/></count>"
    "<xsl:for-each select=\"//*[@*]\"><xsl:sort select=\"@*[1]\"/><xsl:sort select=\"name()\" order=\"descending\"/>"
    "<e n=\"{name()}\" k=\"{count(key('byName', name()))}\"><xsl:value-of select=\"format-number(string-length(.), "
    "'#,##0.0')\"/></e></xsl:for-each><xsl:apply-templates/></report></xsl:template>"
    "<xsl:template match=\"@*|node()\"><xsl:copy><xsl:apply-templates select=\"@*|node()\"/></xsl:copy>"
    "</xsl:template></xsl:stylesheet>";

std::unique_ptr<qor::xml::Document> read(const std::string& text, const char* name)
{
    std::istringstream in(text);
    qor::xml::Parser parser(in, qor::STRING(name));
    return parser.readFile(false);
}

// "html", "xml", "none" or "failed".
std::string run(const std::string& stylesheetText, const std::string& documentText)
{
    static const Budget budget;
    instructions = 0;
    const auto style = read(stylesheetText, "/nonexistent/fuzz.xsl");
    const auto source = read(documentText, "/nonexistent/fuzz.xml");
    qor::xml::Element* root = style->XmlContainer::findElement("stylesheet", qor::xml::xsltNamespace);
    if (!root)
        root = style->getRoot(); // a root of another name fails, as a user's would
    qor::xml::Transformator processor(source.get(), root);
    try {
        const qor::xml::Document* result = processor.transform();
        if (!result)
            return "none";
        result->generateDoc();
        return dynamic_cast<const qor::html::Document*>(result) ? "html" : "xml";
    } catch (const qor::xml::TransformError&) {
        check(!processor.result, "a failed transform left a result");
        return "failed";
    }
}

} // namespace

std::string transformXsltInput(const uint8_t* data, std::size_t size)
{
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    return run(bytes, fixedDocument) + "-" + run(fixedStylesheet, bytes);
}

} // namespace qor_fuzz

#ifdef LEDRA_FUZZ_TARGET
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    qor_fuzz::transformXsltInput(data, size);
    return 0;
}
#endif
