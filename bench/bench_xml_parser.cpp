// Times the XML parser and writer on a generated document of about 50 MB shaped like an
// item export (folders of files and task lists, each item with its attributes and a
// CDATA description, ISO-8859-1 as the export writes it), and in the same run libxml2's
// xmllint --noout (and pugixml when it was found at build time) on the same file. Prints
// the median of several runs and the ratios.
//
// Usage: bench_xml_parser [runs] [megabytes]   (default 5 runs, 50 MB)

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "bench_timing.h"
#include "qor/xml/parser.h"

#ifdef LEDRA_HAVE_PUGIXML
#include <pugixml.hpp>
#endif

extern char** environ;

namespace {

using bench::seconds;

// One export of a company folder: folders of 20 files and a task list each.
std::string exportDocument(std::size_t bytes)
{
    std::string out;
    out.reserve(bytes + 4096);
    out += "<?xml version=\"1.0\" encoding=\"iso-8859-1\" ?>\n"
           "<CompanyFolder ID=\"1\" name=\"Company\" created=\"03.02.2021 09:15:00\" modified=\"17.11.2023 16:42:10\" "
           "reminder=\"0\">\n<description><![CDATA[The company's shared tree]]></description>\n";
    unsigned id = 2;
    unsigned seed = 12345;
    auto next = [&seed] { return seed = seed * 1103515245u + 12345u; };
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
    double t = seconds([&] {
        if (::posix_spawnp(&child, argv[0], nullptr, nullptr, argv.data(), environ) != 0)
            child = -1;
        else
            ::waitpid(child, &status, 0);
    });
    return child > 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0 ? t : -1;
}

volatile long sink;

} // namespace

int main(int argc, char** argv)
{
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    const std::size_t megabytes = argc > 2 ? static_cast<std::size_t>(std::max(1, std::atoi(argv[2]))) : 50;

    const char* folder = std::getenv("TMPDIR");
    const std::string path = std::string(folder && *folder ? folder : "/tmp") + "/ledra-bench-export-" +
                             std::to_string(::getpid()) + ".xml";
    {
        const std::string document = exportDocument(megabytes << 20);
        std::ofstream(path, std::ios::binary) << document;
        std::printf("document: %s, %.1f MB\n", path.c_str(), document.size() / 1048576.0);
    }

    std::vector<double> parse, write, destroy, xmllint, pugi;
    uint32_t problems = 0;
    uint32_t children = 0;
    for (int run = 0; run < runs; ++run) {
        std::unique_ptr<qor::xml::Document> document;
        parse.push_back(seconds([&] {
            qor::xml::Parser parser{qor::STRING(path.c_str())};
            document = parser.readFile(false);
            problems = parser.errors.size();
        }));
        children = document->getRoot() ? document->getRoot()->getNumObjects() : 0;
        write.push_back(seconds([&] { sink = document->generateDoc().getLength(); }));
        destroy.push_back(seconds([&] { document.reset(); }));
        xmllint.push_back(timeProgram({"xmllint", "--noout", path}));
#ifdef LEDRA_HAVE_PUGIXML
        pugi.push_back(seconds([&] {
            pugi::xml_document other;
            sink = other.load_file(path.c_str()) ? 1 : 0;
        }));
#endif
    }
    std::remove(path.c_str());

    const double ours = median(parse) + median(destroy);
    std::printf("runs: %d (medians), root children: %u, problems: %u\n", runs, children, problems);
    std::printf("parse (file read and tree built)  %8.3f s\n", median(parse));
    std::printf("destroy                           %8.3f s\n", median(destroy));
    std::printf("write (generateDoc)               %8.3f s\n", median(write));
    const double lint = median(xmllint);
    if (lint > 0)
        std::printf("xmllint --noout                   %8.3f s   parse+destroy / xmllint = %.2f\n", lint, ours / lint);
    else
        std::printf("xmllint --noout                   not available\n");
    if (!pugi.empty())
        std::printf("pugixml load_file                 %8.3f s   parse+destroy / pugixml = %.2f\n", median(pugi),
                    ours / median(pugi));
    else
        std::printf("pugixml                           not installed\n");
    return 0;
}
