// What a stylesheet may reach: web locations only of allowed hosts and only through the
// fetch function (counted in the log of a Python HTTP server on loopback), no files
// written, no entity substituted, no DTD loaded, and the program's loader asked for
// everything a stylesheet names.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "qor/net/http_request.h"
#include "qor/xml/xslt/transformator.h"
#include "tests/qor/net/net_test_support.h"
#include "tests/qor/support.h"
#include "tests/qor/xml/xslt/xslt_test_support.h"

namespace {

using qor::STRING;
using qor::xml::WebAccess;
using qor_test::bytes;
using namespace xslt_test;

// A Python HTTP server over a folder of its own, and how often it was asked for a path.
class WebServer {
public:
    WebServer()
    {
        // The www folder must exist before the server starts in it. The log lies beside it and not
        // inside, so it is not among the files served.
        std::filesystem::create_directories(folder / "www");
        // A port found free can be taken by another process before the server binds it, so up to
        // five ports are tried. If none works, server stays null and the test has to check for
        // that.
        for (int attempt = 0; attempt < 5 && !server; ++attempt) {
            port = net_test::freePort();
            // With -u Python does not buffer its output, so a request can be read in the log as
            // soon as the server has written it.
            server = std::make_unique<net_test::ChildProcess>(
                std::vector<std::string>{"python3", "-u", "-m", "http.server", "--bind", "127.0.0.1",
                                         std::to_string(port)},
                folder / "www", folder / "server.log");
            if (!server->listensOn(port))
                server.reset();
        }
    }
    std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port) + "/" + path; }
    // The server reads a file when it is asked for it, so files can be added while it runs.
    void serve(const std::string& path, const std::string& content) const { qor_test::writeBytes(folder / ("www/" + path), content); }
    int requests(const std::string& path) const
    {
        // The log is read from its start on each call, so the count covers the server's whole
        // life. A caller who wants the requests of one step takes the difference of two counts.
        std::ifstream log(folder / "server.log");
        int count = 0;
        for (std::string line; std::getline(log, line);)
            count += line.find("\"GET /" + path + " ") != std::string::npos;
        return count;
    }

    // Members are destroyed in reverse order, so the server process goes before the folder it
    // works in. Moving this member below server would turn that round.
    qor_test::TempFolder folder;
    int port = 0;
    std::unique_ptr<net_test::ChildProcess> server;
};

// The program's fetch: our HTTP client, a failure for anything but 200.
std::string fetch(const STRING& url)
{
    qor::net::HTTPrequest request;
    request.sendRequest("GET", url.getText(), 10240, nullptr, nullptr, 0);
    // The answer is looked up in the request's cache under the URL, in the case-insensitive string
    // type that is its key.
    const auto& answer = request.responseCache[qor::CI_STRING(url)];
    if (answer.status != 200)
        throw qor::LibraryException("Fetch Failed", url);
    return bytes(answer.body);
}

TEST(XsltPolicy, WebLocationsOnlyOfAllowedHosts)
{
    WebServer web;
    ASSERT_TRUE(web.server) << "python3 -m http.server did not start";
    web.serve("x.xml", "<remote>remote text</remote>");
    web.serve("imported.xsl", stylesheet("<xsl:template match='/'><out>imported</out></xsl:template>"));
    // The document names a DTD on the same allowed host. Loading that DTD would add the default
    // attribute kind to the remote element, which makes a forbidden load visible in the result and
    // in the log.
    web.serve("typed.xml", "<!DOCTYPE remote SYSTEM \"" + web.url("remote.dtd") + "\"><remote>typed</remote>");
    web.serve("remote.dtd", "<!ATTLIST remote kind CDATA 'from the DTD'>");

    const std::string readsDocument =
        stylesheet("<xsl:template match='/'><out><xsl:value-of select=\"document('" + web.url("x.xml") +
                   "')\"/></out></xsl:template>");
    const std::string imports = stylesheet("<xsl:import href='" + web.url("imported.xsl") + "'/>");
    // The attribute kind of the result copies the one the DTD would supply. Without the DTD it is
    // empty, while the text of the document still arrives.
    const std::string readsTyped =
        stylesheet("<xsl:template match='/'><out kind=\"{document('" + web.url("typed.xml") +
                   "')/remote/@kind}\"><xsl:value-of select=\"document('" + web.url("typed.xml") +
                   "')\"/></out></xsl:template>");
    const std::string refused = "TransformError: XSLT Failed: Web Location Not Allowed: ";
    struct Case {
        const char* name;
        std::string stylesheet;
        std::vector<STRING> allowed;
        bool withFetch;
        std::string outcome; // the result's root, or the start of the failure
        const char* path;    // the path the server is asked for
        int requests;
    };
    const Case cases[] = {
        {"document() of a host not allowed", readsDocument, {}, true, refused + web.url("x.xml"), "x.xml", 0},
        {"xsl:import of a host not allowed", imports, {}, true, refused + web.url("imported.xsl"), "imported.xsl", 0},
        {"another host allowed", readsDocument, {"localhost", "127.0.0.2"}, true, refused + web.url("x.xml"), "x.xml", 0},
        {"an allowed host without a fetch function", readsDocument, {"127.0.0.1"}, false, refused + web.url("x.xml"),
         "x.xml", 0},
        {"document() of an allowed host", readsDocument, {"127.0.0.1"}, true, "<out>remote text</out>", "x.xml", 1},
        {"xsl:import of an allowed host", imports, {"127.0.0.1"}, true, "<out>imported</out>", "imported.xsl", 1},
        {"a DTD at an allowed host is not loaded", readsTyped, {"127.0.0.1"}, true, "<out kind=\"\">typed</out>",
         "remote.dtd", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Several cases ask for the same path and share one log, so only the growth during this
        // case is compared.
        const int before = web.requests(c.path);
        WebAccess access{c.allowed, c.withFetch ? qor::xml::WebFetch(fetch) : qor::xml::WebFetch()};
        InMemory run(c.stylesheet, "<a/>", access);
        std::string outcome = transformed(run.processor);
        // A successful outcome is replaced by the root element alone, so the expected texts need
        // no XML declaration. A failure keeps its message.
        if (outcome.rfind("TransformError", 0) != 0)
            outcome = bytes(run.processor.result->getRoot()->generate(qor::xml::xmlOutput));
        // Only as many characters as expected are compared, because the engine may add more after
        // the location in a failure message.
        EXPECT_EQ(outcome.substr(0, c.outcome.size()), c.outcome) << outcome;
        // The server logs a request once it has answered it.
        EXPECT_EQ(web.requests(c.path) - before, c.requests);
    }

    // The stylesheet of the path constructor follows the same rule.
    const auto source = documentOf("<?xml-stylesheet type=\"text/xsl\" href=\"" + web.url("imported.xsl") + "\"?><a/>");
    // Without WebAccess no host is allowed. The constructor opens the stylesheet itself, so the
    // failure is an OpenReadError at once and not a TransformError later.
    EXPECT_EQ(qor_test::outcome([&] { qor::xml::Transformator processor(source.get(), STRING()); }),
              "OpenReadError: File Open For Read Failed: " + web.url("imported.xsl"));
    // The one request is that of the allowed xsl:import case above; the refused constructor has
    // added none.
    EXPECT_EQ(web.requests("imported.xsl"), 1);
    qor::xml::Transformator allowed(source.get(), STRING(), WebAccess{{"127.0.0.1"}, fetch});
    // The count rises before any transform, which shows that the constructor does the fetching.
    EXPECT_EQ(web.requests("imported.xsl"), 2);
    EXPECT_NE(transformed(allowed).find("<out>imported</out>"), std::string::npos);
}

TEST(XsltPolicy, WritesNoFiles)
{
    qor_test::TempFolder folder;
    // The folder "written" does not exist, so even an attempt that only created the folder would
    // be noticed.
    const std::string target = folder / "written/out.xml";
    const std::string documentElement = "<xsl:template match='/'><xsl:document href='" + target +
                                        "'><secret/></xsl:document><done/></xsl:template>";
    // Two ways to write a file are tried: xsl:document in a stylesheet of version 1.1, and the
    // EXSLT element exsl:document, which needs its prefix declared as an extension.
    const std::string cases[] = {
        "<xsl:stylesheet version='1.1' xmlns:xsl='http://www.w3.org/1999/XSL/Transform'>" + documentElement +
            "</xsl:stylesheet>",
        "<xsl:stylesheet version='1.0' xmlns:xsl='http://www.w3.org/1999/XSL/Transform' "
        "xmlns:exsl='http://exslt.org/common' extension-element-prefixes='exsl'><xsl:template match='/'>"
        "<exsl:document href='" + target + "'><secret/></exsl:document><done/></xsl:template></xsl:stylesheet>",
    };
    for (const std::string& text : cases) {
        SCOPED_TRACE(text);
        InMemory run(text, "<a/>");
        const std::string outcome = transformed(run.processor);
        // The whole transform has to fail. A result with only the done element would mean that the
        // writing was skipped in silence.
        EXPECT_EQ(outcome.rfind("TransformError: XSLT Failed: ", 0), 0u) << outcome;
        EXPECT_EQ(qor_test::filesBelow(folder.root), std::vector<std::string>{});
        EXPECT_FALSE(std::filesystem::exists(folder / "written"));
    }
}

TEST(XsltPolicy, SubstitutesNoEntities)
{
    qor_test::TempFolder folder;
    qor_test::writeBytes(folder / "secret.txt", "SECRET-MARKER");
    // The entity points to a real file with a marker in it, so a substitution anywhere would carry
    // the marker into the result.
    const std::string entity = "<!DOCTYPE a [<!ENTITY secret SYSTEM \"file://" + (folder / "secret.txt") + "\">]>";
    qor_test::writeBytes(folder / "named.xml", entity + "<a>named &secret; end</a>");
    struct Case {
        const char* name;
        std::string stylesheet;
        std::string source;
    };
    // The source is used in two ways: copy-of copies the nodes, an entity reference among them,
    // and value-of takes the text. Either could bring in the file's content.
    const std::string copy = "<xsl:template match='/'><out><xsl:copy-of select='/'/><xsl:value-of select='/'/>"
                             "</out></xsl:template>";
    std::string styleWithEntity = stylesheet("<xsl:template match='/'><out>style &secret; end</out></xsl:template>");
    // A document type must come before the root element, so it goes right in front of it. It names
    // "a" and not the stylesheet's root, which matters only to a validating parser.
    styleWithEntity.insert(styleWithEntity.find("<xsl:stylesheet"), entity);
    const Case cases[] = {
        {"in the source", stylesheet(copy), entity + "<a>source &secret; end</a>"},
        {"in a document() file",
         stylesheet("<xsl:template match='/'><out><xsl:copy-of select=\"document('" + (folder / "named.xml") +
                    "')\"/><xsl:value-of select=\"document('" + (folder / "named.xml") + "')\"/></out></xsl:template>"),
         "<a/>"},
        {"in the stylesheet", styleWithEntity, "<a/>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        InMemory run(c.stylesheet, c.source);
        const std::string text = transformed(run.processor);
        EXPECT_EQ(text.find("SECRET-MARKER"), std::string::npos) << text;
        // The word stands after the reference, so finding it shows that the text goes on behind
        // the entity that was left out.
        EXPECT_NE(text.find("end"), std::string::npos) << text;
    }
}

TEST(XsltPolicy, TheProgramsLoaderIsAskedForEverything)
{
    // These locations are only names: the loader answers from the list below, not from a disk.
    const std::string base = "/repository/reports/";
    const std::vector<std::pair<std::string, std::string>> items = {
        {base + "lib/a.xsl", stylesheet("<xsl:include href='b.xsl'/><xsl:template match='/'><out><xsl:call-template "
                                        "name='b'/><xsl:value-of select=\"document('../data.xml')\"/></out>"
                                        "</xsl:template>")},
        {base + "lib/b.xsl", stylesheet("<xsl:template name='b'>from b, </xsl:template>")},
        {base + "data.xml", "<data>from data</data>"},
    };
    std::vector<std::string> asked;
    // The lambda refers to asked and items, so both must outlive the processors that use it. It
    // notes each URI before looking it up, so failed requests are listed too.
    auto loader = [&](const STRING& uri) {
        asked.push_back(uri.getText());
        for (const auto& [name, content] : items)
            if (name == uri.getText())
                return content;
        throw qor::LibraryException("Item Not Found", uri);
    };
    InMemory run(stylesheet("<xsl:import href='lib/a.xsl'/>"), "<a/>", {}, loader, base + "main.xsl");
    EXPECT_NE(transformed(run.processor).find("<out>from b, from data</out>"), std::string::npos);
    // The list fixes the order and that each location is asked for once. main.xsl is not in it,
    // because it is handed over as a document.
    EXPECT_EQ(asked, (std::vector<std::string>{base + "lib/a.xsl", base + "lib/b.xsl", base + "data.xml"}));

    // The loader's own exception must reach the user inside the transform's message. This run adds
    // to asked as well, so it comes after the comparison.
    InMemory missing(stylesheet("<xsl:import href='lib/none.xsl'/>"), "<a/>", {}, loader, base + "main.xsl");
    EXPECT_EQ(transformed(missing.processor), "TransformError: XSLT Failed: Item Not Found: " + base + "lib/none.xsl");
}

// Without a loader of the program's: local regular files only, named by path or file URI.
TEST(XsltPolicy, LocalDocumentsAreRegularFiles)
{
    qor_test::TempFolder folder;
    std::filesystem::create_directories(folder / "my folder");
    qor_test::writeBytes(folder / "my folder/data.xml", "<data>local data</data>");
    struct Case {
        const char* name;
        std::string href;
        std::string outcome;
    };
    // The device exists and can be opened, but reading it would never end, so only a check for a
    // regular file stops it. The folder's message shows the blank, as %20 is decoded before the
    // path is used.
    const Case cases[] = {
        {"a relative path with a blank", "my%20folder/data.xml", "<out>local data</out>"},
        {"a file URI", "file://" + (folder / "my%20folder/data.xml"), "<out>local data</out>"},
        {"a device", "/dev/zero", "TransformError: XSLT Failed: File Open For Read Failed: /dev/zero"},
        {"a folder", folder / "my%20folder", "TransformError: XSLT Failed: File Open For Read Failed: " + (folder / "my folder")},
        {"a missing file", "none.xml", "TransformError: XSLT Failed: File Open For Read Failed: " + (folder / "none.xml")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The empty web access and the empty loader leave the built-in reading of files in charge.
        // The stylesheet is named main.xsl in the folder, so relative paths start there.
        InMemory run(stylesheet("<xsl:template match='/'><out><xsl:value-of select=\"document('" + c.href +
                                "')\"/></out></xsl:template>"),
                     "<a/>", {}, {}, folder / "main.xsl");
        std::string outcome = transformed(run.processor);
        if (outcome.rfind("TransformError", 0) != 0)
            outcome = bytes(run.processor.result->getRoot()->generate(qor::xml::xmlOutput));
        EXPECT_EQ(outcome.substr(0, c.outcome.size()), c.outcome) << outcome;
    }
}

} // namespace
