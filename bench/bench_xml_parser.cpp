// Times the XML parser (reading the file, building the tree and destroying it) on
// generated documents shaped like the real files it reads, each at a base size and ten
// times larger, and in the same run libxml2's xmllint --noout on the same file; also,
// when found at build time, libxml2 in the process (xmlReadFile and xmlFreeDoc), expat
// (the file read and parsed without a tree) and pugixml (load_file), all on the same file
// in interleaved rounds. Prints each side's median, minimum and maximum with what it does
// (xmllint, libxml2 and expat decode to UTF-8 and check strictly, pugixml parses in place
// with few checks, ours keeps the bytes in their encoding), the ratios ours / peer and
// the growth from 1x to 10x; then the writer on a document 1,000 levels deep against the
// same bytes in a flat document (deep / flat).
//
// The shapes: an item export (folders of files and task lists, ISO-8859-1, 5 MB; 50 MB
// at 10x), a wide flat file of 12,000 small elements (package metadata), a document
// 1,000 levels deep, elements with long attribute values (schemas, stylesheets) and a
// text-heavy page (XHTML).
//
// Usage: bench_xml_parser [case ...]   (the cases whose name contains one of the words)

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "bench_timing.h"
#include "item_export.h"
#include "run_program.h"
#include "qor/xml/parser.h"

#ifdef LEDRA_HAVE_LIBXML2
#include <libxml/parser.h>
#endif
#ifdef LEDRA_HAVE_EXPAT
#include <expat.h>
#endif
#ifdef LEDRA_HAVE_PUGIXML
#include <pugixml.hpp>
#endif

extern char** environ;

namespace {

using bench::exportDocument;
using bench::runProgram;
using bench::Sequence;

// Package metadata: many small elements side by side, a few short attributes each.
std::string wideDocument(int elements)
{
    std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<packages xmlns=\"http://example.org/pkg\">\n";
    Sequence next;
    for (int i = 0; i < elements; ++i) {
        switch (i % 4) {
        case 0:
            out += "<package name=\"lib" + std::to_string(next() % 5000) + "\" arch=\"amd64\">\n";
            break;
        case 1:
            out += "  <version epoch=\"0\" ver=\"2." + std::to_string(next() % 40) + "\" rel=\"1\"/>\n";
            break;
        case 2:
            out += "  <file type=\"dir\">/usr/share/doc/p" + std::to_string(i) + "</file>\n";
            break;
        default:
            out += "  <depends on=\"libc6\" op=\"ge\"/>\n</package>\n";
        }
    }
    if (elements % 4 != 0)
        out += "</package>\n";
    return out + "</packages>\n";
}

// A line of words of about the size.
std::string words(std::size_t size)
{
    std::string text;
    Sequence next;
    while (text.size() < size)
        text += "word" + std::to_string(next() % 1000) + ' ';
    return text;
}

// Nested levels, each with a line of text, its attributes and a small sibling.
std::string deepDocument(int levels, std::size_t textPerLevel)
{
    const std::string text = words(textPerLevel);
    std::string out = "<?xml version=\"1.0\"?>\n";
    for (int i = 0; i < levels; ++i)
        out += "<level n=\"" + std::to_string(i) + "\">" + text + "<note kind=\"x\"/>";
    for (int i = 0; i < levels; ++i)
        out += "</level>";
    return out + "\n";
}

// The same elements, text and attributes as deepDocument, side by side.
std::string flatDocument(int levels, std::size_t textPerLevel)
{
    const std::string text = words(textPerLevel);
    std::string out = "<?xml version=\"1.0\"?>\n<levels>";
    for (int i = 0; i < levels; ++i)
        out += "<level n=\"" + std::to_string(i) + "\">" + text + "<note kind=\"x\"/></level>";
    return out + "</levels>\n";
}

// Templates and schema facets: long values with references in them.
std::string longAttributeDocument(int elements)
{
    std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<xsl:stylesheet version=\"1.0\" "
                      "xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\">\n";
    Sequence next;
    for (int i = 0; i < elements; ++i) {
        std::string value;
        while (value.size() < 2000)
            value += "concat(@name" + std::to_string(next() % 100) + ", ' &amp; ', substring-before(text(), '&#x2F;'), "
                     "$p &lt; 4) | ";
        out += "<xsl:value-of select=\"" + value + "\" disable-output-escaping=\"no\"/>\n";
    }
    return out + "</xsl:stylesheet>\n";
}

// An XHTML page of paragraphs: mostly text, some inline markup and entities.
std::string textDocument(int paragraphs)
{
    static const char* const words[] = {"the", "reader", "takes", "markup", "text", "and", "builds", "a", "tree",
                                        "of", "nodes", "for", "every", "document", "caf\xC3\xA9", "na\xC3\xAFve"};
    std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<html xmlns=\"http://www.w3.org/1999/xhtml\">"
                      "<head><title>Page</title></head>\n<body>\n";
    Sequence next;
    for (int p = 0; p < paragraphs; ++p) {
        out += "<p class=\"body\">";
        for (int w = 0; w < 150; ++w) {
            out += words[next() % std::size(words)];
            out += w % 40 == 39 ? "\n" : " ";
            if (w == 60)
                out += "<em>emphasis</em> &amp; <a href=\"#s" + std::to_string(p) + "\">link</a> ";
        }
        out += "&#8212; end.</p>\n";
    }
    return out + "</body>\n</html>\n";
}

volatile long sink;

// A side of the parse comparison: what it does with the file, and whether it accepted it.
struct Parser {
    std::string name;
    std::string does;
    std::function<bool(const std::string& path)> parse;
};

// Ours: the file read, the tree built and destroyed. Stops the program when the
// document reads with problems, so that a timing never hides a wrong reading.
bool parseOurs(const std::string& path)
{
    qor::xml::Parser parser{qor::STRING(path.c_str())};
    std::unique_ptr<qor::xml::Document> document = parser.readFile(false);
    if (parser.errors.size() != 0) {
        std::fprintf(stderr, "%s: %u problems\n", path.c_str(), static_cast<unsigned>(parser.errors.size()));
        std::exit(1);
    }
    sink = document->getNumObjects();
    return true;
}

std::vector<Parser> parsers(bool huge)
{
    std::vector<Parser> list;
    list.push_back({"ours", "reads the file, builds the tree (texts kept in their encoding, line ends and "
                            "attribute blanks normalised, problems listed), destroys it",
                    parseOurs});
    // libxml2 refuses more than 256 levels unless told otherwise.
    list.push_back({huge ? "xmllint --noout --huge" : "xmllint --noout",
                    "a process: start-up, the tree decoded to UTF-8 and checked strictly, nothing written",
                    [huge](const std::string& path) {
                        std::vector<std::string> command{"xmllint", "--noout"};
                        if (huge)
                            command.push_back("--huge");
                        command.push_back(path);
                        return runProgram(command);
                    }});
#ifdef LEDRA_HAVE_LIBXML2
    list.push_back({"libxml2 xmlReadFile", "in the process: the tree decoded to UTF-8 and checked strictly, freed",
                    [huge](const std::string& path) {
                        xmlDocPtr doc = xmlReadFile(path.c_str(), nullptr,
                                                    XML_PARSE_NONET | XML_PARSE_NOERROR | (huge ? XML_PARSE_HUGE : 0));
                        const bool ok = doc != nullptr;
                        xmlFreeDoc(doc);
                        return ok;
                    }});
#endif
#ifdef LEDRA_HAVE_EXPAT
    list.push_back({"expat (no tree)", "the file read whole, decoded to UTF-8 and checked strictly; no tree",
                    [](const std::string& path) {
                        std::ifstream in(path, std::ios::binary);
                        const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
                        XML_Parser parser = XML_ParserCreate(nullptr);
                        const bool ok =
                            XML_Parse(parser, bytes.data(), static_cast<int>(bytes.size()), 1) == XML_STATUS_OK;
                        XML_ParserFree(parser);
                        return ok;
                    }});
#endif
#ifdef LEDRA_HAVE_PUGIXML
    list.push_back({"pugixml load_file", "a tree parsed in place (decoded to UTF-8, line ends and attribute "
                                         "blanks normalised, few checks), freed",
                    [](const std::string& path) {
                        pugi::xml_document document;
                        return static_cast<bool>(document.load_file(path.c_str()));
                    }});
#endif
    return list;
}

std::string temporaryPath(const char* name)
{
    const char* folder = std::getenv("TMPDIR");
    return std::string(folder && *folder ? folder : "/tmp") + "/ledra-bench-" + name + "-" + std::to_string(::getpid()) +
           ".xml";
}

struct ParseCase {
    const char* name;
    bool huge;
    std::function<std::string(int scale)> make;
};

// Every parser on the document, interleaved; the spreads, the ratios and which failed.
std::vector<bench::Stats> measure(const ParseCase& c, int scale, const std::vector<Parser>& list)
{
    const std::string document = c.make(scale);
    const std::string path = temporaryPath(c.name);
    std::ofstream(path, std::ios::binary) << document;
    std::vector<bench::Side> sides;
    std::vector<char> failed(list.size(), 0);
    for (std::size_t i = 0; i < list.size(); ++i)
        sides.push_back({list[i].name, "", [&, i] { failed[i] |= !list[i].parse(path); }});
    const std::vector<bench::Stats> stats = bench::compare(sides);
    std::remove(path.c_str());
    char title[128];
    std::snprintf(title, sizeof title, "%s %dx, %.2f MB", c.name, scale, document.size() / 1048576.0);
    bench::printComparison(title, sides, stats);
    for (std::size_t i = 0; i < list.size(); ++i)
        if (failed[i])
            std::printf("  %s refused the file: its figures are of a failed run\n", list[i].name.c_str());
    return stats;
}

void runParseCase(const ParseCase& c)
{
    const std::vector<Parser> list = parsers(c.huge);
    const std::vector<bench::Stats> small = measure(c, 1, list);
    const std::vector<bench::Stats> large = measure(c, 10, list);
    std::printf("%s growth 1x to 10x:", c.name);
    for (std::size_t i = 0; i < list.size(); ++i)
        std::printf("%s %s %.2f", i > 0 ? "," : "", list[i].name.c_str(), large[i].median / small[i].median);
    std::printf("\n\n");
    std::fflush(stdout);
}

// generateDoc of the document 1,000 levels deep against the same bytes side by side.
void runDeepWrite()
{
    auto read = [](const std::string& text) {
        const std::string path = temporaryPath("write");
        std::ofstream(path, std::ios::binary) << text;
        qor::xml::Parser parser{qor::STRING(path.c_str())};
        std::unique_ptr<qor::xml::Document> document = parser.readFile(false);
        std::remove(path.c_str());
        return document;
    };
    for (int scale : {1, 10}) {
        const std::unique_ptr<qor::xml::Document> deep = read(deepDocument(1000, 600 * scale));
        const std::unique_ptr<qor::xml::Document> flat = read(flatDocument(1000, 600 * scale));
        long deepLength = 0;
        long flatLength = 0;
        const std::vector<bench::Side> sides = {
            {"deep", "generateDoc of 1,000 nested levels", [&] { deepLength = deep->generateDoc().getLength(); }},
            {"flat", "generateDoc of the same elements side by side",
             [&] { flatLength = flat->generateDoc().getLength(); }},
        };
        const std::vector<bench::Stats> stats = bench::compare(sides);
        char title[128];
        std::snprintf(title, sizeof title, "write %dx: deep %.2f MB, flat %.2f MB", scale, deepLength / 1048576.0,
                      flatLength / 1048576.0);
        bench::printComparison(title, sides, stats);
    }
}

} // namespace

int main(int argc, char** argv)
{
    bench::fixHeapPolicy();
#ifdef LEDRA_HAVE_LIBXML2
    xmlInitParser();
#endif
    const std::vector<ParseCase> cases = {
        {"export", false, [](int scale) { return exportDocument(std::size_t(5 * scale) << 20); }},
        {"wide-flat", false, [](int scale) { return wideDocument(12000 * scale); }},
        {"deep", true, [](int scale) { return deepDocument(1000, std::size_t(600 * scale)); }},
        {"long-attributes", false, [](int scale) { return longAttributeDocument(500 * scale); }},
        {"text-heavy", false, [](int scale) { return textDocument(1000 * scale); }},
    };
    auto wanted = [&](const char* name) {
        bool any = argc < 2;
        for (int i = 1; i < argc; ++i)
            any = any || std::strstr(name, argv[i]) != nullptr;
        return any;
    };
    bench::printLoadAverage();
    std::printf("parse: each side on the same file in turn; ratio = our median / the peer's. The sides:\n");
    for (const Parser& parser : parsers(false))
        std::printf("  %-28s %s\n", parser.name.c_str(), parser.does.c_str());
    std::printf("  (libxml2 with its option for huge documents on the deep one, which it refuses otherwise)\n\n");
    for (const ParseCase& c : cases)
        if (wanted(c.name))
            runParseCase(c);
    if (wanted("write"))
        runDeepWrite();
    return 0;
}
