// Times the XML parser (reading the file, building the tree and destroying it) on
// generated documents shaped like the real files it reads, each at a base size and ten
// times larger, and in the same run libxml2's xmllint --noout on the same file; also,
// when found at build time, libxml2 in the process (xmlReadFile and xmlFreeDoc), expat
// (the file read and parsed without a tree) and pugixml (load_file). Prints the medians,
// the ratios and the growth from 1x to 10x; then the writer on a document 1,000 levels
// deep against the same bytes in a flat document.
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

using bench::seconds;

// A pseudo-random sequence that is the same in every run.
struct Sequence {
    unsigned seed = 12345;
    unsigned operator()() { return seed = seed * 1103515245u + 12345u; }
};

// One export of a company folder: folders of 20 files and a task list each.
std::string exportDocument(std::size_t bytes)
{
    std::string out;
    out.reserve(bytes + 4096);
    out += "<?xml version=\"1.0\" encoding=\"iso-8859-1\" ?>\n"
           "<CompanyFolder ID=\"1\" name=\"Company\" created=\"03.02.2021 09:15:00\" modified=\"17.11.2023 16:42:10\" "
           "reminder=\"0\">\n<description><![CDATA[The company's shared tree]]></description>\n";
    unsigned id = 2;
    Sequence next;
    while (out.size() < bytes) {
        const unsigned folder = id++;
        out += "<Folder ID=\"" + std::to_string(folder) + "\" name=\"Projekt " + std::to_string(folder) +
               " &amp; Angebote\" created=\"04.02.2021\" modified=\"12.06.2023 08:01:55\" reminder=\"0\">\n"
               "<description><![CDATA[Offers & running projects of department " +
               std::to_string(folder % 17) + "]]></description>\n";
        for (int i = 0; i < 20; ++i) {
            const unsigned file = id++;
            out += "<File ID=\"" + std::to_string(file) + "\" name=\"Angebot M\xFCller " + std::to_string(file) +
                   ".pdf\" created=\"05.02.2021 10:00:00\" modified=\"05.02.2021 10:00:00\" reminder=\"0\" "
                   "mimeType=\"application/pdf\" fileSize=\"" +
                   std::to_string(next() % 10000000) + "\">\n<description><![CDATA[Signed offer, see \"Terms\" \xA7 " +
                   std::to_string(next() % 20) + ", checked by Stra\xDF" "er]]></description>\n</File>\n";
        }
        const unsigned list = id++;
        const unsigned task = id++;
        out += "<TaskList ID=\"" + std::to_string(list) +
               "\" name=\"Open points\" created=\"07.02.2021\" modified=\"07.02.2021\" reminder=\"0\">\n"
               "<description><![CDATA[]]></description>\n<Task ID=\"" +
               std::to_string(task) +
               "\" name=\"Check prices\" created=\"07.02.2021 09:00:00\" modified=\"08.02.2021 10:30:00\" "
               "reminder=\"0\" customerRef=\"K-77\" module=\"offer\" badFunction=\"\" release=\"2.1\" status=\"open\" "
               "type=\"task\" priority=\"2\" estEffort=\"2.00\" actEffort=\"0\" assignedTo=\"jdoe\" completed=\"0\">\n"
               "<description><![CDATA[Prices in DM, not in EUR]]></description>\n"
               "<externalRemarks>Customer asks for a &quot;fixed&quot; price &#215; 2 &lt;urgent&gt;</externalRemarks>\n"
               "<internalRemarks>Line one\nline two</internalRemarks>\n</Task>\n</TaskList>\n</Folder>\n";
    }
    out += "</CompanyFolder>\n";
    return out;
}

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

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// The wall time of a program run; negative when it cannot be started or fails.
double timeProgram(std::vector<std::string> arguments)
{
    std::vector<char*> argv;
    for (std::string& argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    pid_t child = 0;
    int status = 0;
    const double t = seconds([&] {
        if (::posix_spawnp(&child, argv[0], nullptr, nullptr, argv.data(), environ) != 0)
            child = -1;
        else
            ::waitpid(child, &status, 0);
    });
    return child > 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0 ? t : -1;
}

volatile long sink;

struct Peer {
    const char* name;
    std::function<double(const std::string& path)> time; // negative when it failed
};

std::vector<Peer> peers(bool huge)
{
    std::vector<Peer> list;
    // libxml2 refuses more than 256 levels unless told otherwise.
    list.push_back({huge ? "xmllint --noout --huge" : "xmllint --noout", [huge](const std::string& path) {
                        std::vector<std::string> command{"xmllint", "--noout"};
                        if (huge)
                            command.push_back("--huge");
                        command.push_back(path);
                        return timeProgram(command);
                    }});
#ifdef LEDRA_HAVE_LIBXML2
    list.push_back({"libxml2 xmlReadFile", [huge](const std::string& path) {
                        bool ok = false;
                        const double t = seconds([&] {
                            xmlDocPtr doc = xmlReadFile(path.c_str(), nullptr,
                                                        XML_PARSE_NONET | XML_PARSE_NOERROR | (huge ? XML_PARSE_HUGE : 0));
                            ok = doc != nullptr;
                            xmlFreeDoc(doc);
                        });
                        return ok ? t : -1;
                    }});
#endif
#ifdef LEDRA_HAVE_EXPAT
    list.push_back({"expat (no tree)", [](const std::string& path) {
                        bool ok = false;
                        const double t = seconds([&] {
                            std::ifstream in(path, std::ios::binary);
                            const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
                            XML_Parser parser = XML_ParserCreate(nullptr);
                            ok = XML_Parse(parser, bytes.data(), static_cast<int>(bytes.size()), 1) == XML_STATUS_OK;
                            XML_ParserFree(parser);
                        });
                        return ok ? t : -1;
                    }});
#endif
#ifdef LEDRA_HAVE_PUGIXML
    list.push_back({"pugixml load_file", [](const std::string& path) {
                        bool ok = false;
                        const double t = seconds([&] {
                            pugi::xml_document document;
                            ok = static_cast<bool>(document.load_file(path.c_str()));
                        });
                        return ok ? t : -1;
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

// Ours: the file read, the tree built and destroyed. Stops the program when the
// document reads with problems, so that a timing never hides a wrong reading.
double timeOurs(const std::string& path)
{
    uint32_t problems = 0;
    const double t = seconds([&] {
        qor::xml::Parser parser{qor::STRING(path.c_str())};
        std::unique_ptr<qor::xml::Document> document = parser.readFile(false);
        problems = parser.errors.size();
        sink = document->getNumObjects();
    });
    if (problems != 0) {
        std::fprintf(stderr, "%s: %u problems\n", path.c_str(), problems);
        std::exit(1);
    }
    return t;
}

struct Measured {
    double size;               // MB
    double ours;               // s
    std::vector<double> peers; // s, negative when it failed
};

Measured measure(const std::string& document, const char* name, const std::vector<Peer>& list)
{
    const std::string path = temporaryPath(name);
    std::ofstream(path, std::ios::binary) << document;
    Measured m{document.size() / 1048576.0, 0, {}};
    // A warm-up each, then the runs in turn, so that all see the same load.
    timeOurs(path);
    for (const Peer& peer : list)
        peer.time(path);
    std::vector<double> ours;
    std::vector<std::vector<double>> theirs(list.size());
    for (int run = 0; run < bench::runs; ++run) {
        ours.push_back(timeOurs(path));
        for (std::size_t i = 0; i < list.size(); ++i)
            theirs[i].push_back(list[i].time(path));
    }
    std::remove(path.c_str());
    m.ours = median(ours);
    for (const auto& times : theirs)
        m.peers.push_back(*std::min_element(times.begin(), times.end()) < 0 ? -1 : median(times));
    return m;
}

struct ParseCase {
    const char* name;
    bool huge;
    std::function<std::string(int scale)> make;
};

void printRatio(double ours, double peer)
{
    if (peer < 0)
        std::printf(" %9s %6s", "failed", "");
    else
        std::printf(" %9.4f %6.2f", peer, ours / peer);
}

void runParseCase(const ParseCase& c)
{
    const std::vector<Peer> list = peers(c.huge);
    const Measured small = measure(c.make(1), c.name, list);
    const Measured large = measure(c.make(10), c.name, list);
    std::printf("%-22s 1x %7.2f MB  ours %9.4f s", c.name, small.size, small.ours);
    for (std::size_t i = 0; i < list.size(); ++i) {
        std::printf(" | %s", list[i].name);
        printRatio(small.ours, small.peers[i]);
    }
    std::printf("\n%-22s 10x %6.2f MB  ours %9.4f s", "", large.size, large.ours);
    for (std::size_t i = 0; i < list.size(); ++i) {
        std::printf(" | %s", list[i].name);
        printRatio(large.ours, large.peers[i]);
    }
    std::printf("\n%-22s growth 1x to 10x: ours %.2f", "", large.ours / small.ours);
    for (std::size_t i = 0; i < list.size(); ++i)
        if (small.peers[i] > 0 && large.peers[i] > 0)
            std::printf(", %s %.2f", list[i].name, large.peers[i] / small.peers[i]);
    std::printf("\n");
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
        const bench::Times times = bench::medians([&] { deepLength = deep->generateDoc().getLength(); },
                                                  [&] { flatLength = flat->generateDoc().getLength(); });
        std::printf("write 1,000 levels deep %2dx, %.2f MB: %.4f s; the same side by side, %.2f MB: %.4f s; "
                    "deep / flat = %.2f\n",
                    scale, deepLength / 1048576.0, times.ours, flatLength / 1048576.0, times.peer,
                    times.ours / times.peer);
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
    std::printf("parse: the file read, the tree built and destroyed; medians of %d runs; "
                "each peer: seconds and ours / peer\n", bench::runs);
    for (const ParseCase& c : cases)
        if (wanted(c.name))
            runParseCase(c);
    if (wanted("write"))
        runDeepWrite();
    return 0;
}
