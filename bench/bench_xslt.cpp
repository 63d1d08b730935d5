// Times the XSLT processor on a report stylesheet over a generated item export of
// 20 MB (folders of files and task lists, as the report action exports them), from our
// document to our result document, and in the same run xsltproc on the same file
// (written out before the timing, its output to a file) and libxslt in the process on
// a document libxml2 read beforehand (the transform and the result written to text).
// Prints each side's median, minimum and maximum with the ratios, and the share of our
// time spent crossing the trees by text: our writer's text read by libxml2 on the way
// in, and libxslt's output read by our HTML parser on the way out.
//
// Usage: bench_xslt [MB]   (default 20)

#include <libxml/parser.h>
#include <libxslt/transform.h>
#include <libxslt/xslt.h>
#include <libxslt/xsltInternals.h>
#include <libxslt/xsltutils.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "bench_timing.h"
#include "item_export.h"
#include "run_program.h"
#include "qor/html/parser.h"
#include "qor/xml/parser.h"
#include "qor/xml/xslt/transformator.h"

namespace {

using bench::runProgram;

const char* const reportStylesheet = R"xsl(<?xml version="1.0" encoding="UTF-8"?>
<xsl:stylesheet version="1.0" xmlns:xsl="http://www.w3.org/1999/XSL/Transform">
  <xsl:output method="html" encoding="ISO-8859-1"/>
  <xsl:key name="byStatus" match="Task" use="@status"/>
  <xsl:variable name="total" select="sum(//File/@fileSize)"/>
  <xsl:template match="/">
    <html><head><title><xsl:value-of select="CompanyFolder/@name"/></title></head><body>
      <p>Open tasks: <xsl:value-of select="count(key('byStatus', 'open'))"/></p>
      <xsl:apply-templates select="CompanyFolder/Folder"><xsl:sort select="@name"/></xsl:apply-templates>
      <p>Total <xsl:value-of select="format-number($total div 1048576, '#,##0.0')"/> MB</p>
    </body></html>
  </xsl:template>
  <xsl:template match="Folder">
    <h2><xsl:value-of select="@name"/></h2><p><xsl:value-of select="description"/></p>
    <table>
      <xsl:for-each select="File">
        <xsl:sort select="@fileSize" data-type="number" order="descending"/>
        <tr><td><xsl:value-of select="position()"/></td>
          <td><a href="item?id={@ID}"><xsl:value-of select="@name"/></a></td>
          <td><xsl:call-template name="size"/></td></tr>
      </xsl:for-each>
    </table>
    <xsl:apply-templates select="TaskList/Task" mode="task"/>
  </xsl:template>
  <xsl:template match="Task" mode="task">
    <p class="{@status}"><xsl:value-of select="@name"/>: <xsl:value-of select="externalRemarks"/></p>
  </xsl:template>
  <xsl:template name="size"><xsl:value-of select="format-number(@fileSize div 1024, '#,##0.0')"/> KB</xsl:template>
</xsl:stylesheet>
)xsl";

void writeFile(const std::string& path, const std::string& bytes)
{
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file || std::fwrite(bytes.data(), 1, bytes.size(), file) != bytes.size() || std::fclose(file) != 0) {
        std::perror(path.c_str());
        std::exit(1);
    }
}

std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::string htmlOf(const std::string& bytes)
{
    std::istringstream in(bytes);
    qor::html::Parser parser(in, qor::STRING());
    const qor::STRING text = parser.readFile(true)->generateDoc();
    return std::string(text.getText(), static_cast<std::size_t>(text.getLength()));
}

// A new folder under /tmp, removed with its files when the run ends.
struct Folder {
    Folder()
    {
        std::string pattern = "/tmp/bench-xslt-XXXXXX";
        if (!::mkdtemp(pattern.data())) {
            std::perror("mkdtemp");
            std::exit(1);
        }
        path = pattern;
    }
    ~Folder() { std::filesystem::remove_all(path); }
    std::string operator/(const std::string& name) const { return path + "/" + name; }
    std::string path;
};

volatile long sink;

} // namespace

int main(int argc, char** argv)
{
    const std::size_t megabytes = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 20;
    bench::fixHeapPolicy();
    bench::printLoadAverage();
    const Folder folder;
    const std::string sourcePath = folder / "export.xml";
    const std::string stylePath = folder / "report.xsl";
    const std::string outputPath = folder / "report.html";
    writeFile(sourcePath, bench::exportDocument(megabytes << 20));
    writeFile(stylePath, reportStylesheet);

    // Ours starts from documents in memory, as the report action has them.
    qor::xml::Parser sourceParser{qor::STRING(sourcePath.c_str())};
    const std::unique_ptr<qor::xml::Document> source = sourceParser.readFile(false);
    qor::xml::Parser styleParser{qor::STRING(stylePath.c_str())};
    const std::unique_ptr<qor::xml::Document> style = styleParser.readFile(false);
    qor::xml::Element* root = style->getRoot();

    // libxslt's side starts from its own parsed document and compiled stylesheet.
    xmlDocPtr engineSource = xmlReadFile(sourcePath.c_str(), nullptr, XSLT_PARSE_OPTIONS);
    // Read here: the XSLT layer's loader, installed for the process, loads only for its own runs.
    xsltStylesheetPtr engineStyle = xsltParseStylesheetDoc(xmlReadFile(stylePath.c_str(), nullptr, XSLT_PARSE_OPTIONS));
    if (!engineSource || !engineStyle) {
        std::fprintf(stderr, "libxslt could not read the files\n");
        return 1;
    }
    auto engineOutput = [&] {
        xmlDocPtr result = xsltApplyStylesheet(engineStyle, engineSource, nullptr);
        xmlChar* text = nullptr;
        int size = 0;
        xsltSaveResultToString(&text, &size, result, engineStyle);
        std::string bytes(reinterpret_cast<const char*>(text), static_cast<std::size_t>(size));
        xmlFree(text);
        xmlFreeDoc(result);
        return bytes;
    };
    const std::string engineText = engineOutput();

    // The same report on every side, before anything is timed.
    {
        qor::xml::Transformator processor(source.get(), root);
        const qor::STRING ours = processor.transform()->generateDoc();
        if (!runProgram({"xsltproc", "--nonet", "-o", outputPath, stylePath, sourcePath})) {
            std::fprintf(stderr, "xsltproc failed\n");
            return 1;
        }
        const std::string peer = htmlOf(readFile(outputPath));
        if (std::string(ours.getText(), static_cast<std::size_t>(ours.getLength())) != peer || htmlOf(engineText) != peer) {
            std::fprintf(stderr, "the reports differ\n");
            return 1;
        }
        std::printf("report of %zu MB: %zu bytes of HTML\n", megabytes, peer.size());
    }

    const std::vector<bench::Side> sides = {
        {"ours", "our document -> writer -> libxml2 -> libxslt -> text -> our HTML parser -> our document",
         [&] {
             qor::xml::Transformator processor(source.get(), root);
             sink = processor.transform()->getNumObjects();
         }},
        {"xsltproc", "a process: reads the file, compiles, transforms, writes the HTML file",
         [&] { sink = runProgram({"xsltproc", "--nonet", "-o", outputPath, stylePath, sourcePath}); }},
        {"libxslt in the process", "transforms the parsed document and writes the result to text",
         [&] { sink = static_cast<long>(engineOutput().size()); }},
        {"crossing in", "our writer's text of the source read by libxml2",
         [&] {
             const qor::STRING text = source->generateDoc();
             xmlDocPtr read = xmlReadMemory(text.getText(), text.getLength(), sourcePath.c_str(), nullptr,
                                            XML_PARSE_NONET | XML_PARSE_HUGE | XML_PARSE_NOBLANKS | XML_PARSE_NOCDATA |
                                                XML_PARSE_COMPACT);
             sink = read != nullptr;
             xmlFreeDoc(read);
         }},
        {"crossing out", "libxslt's HTML read by our HTML parser", [&] {
             std::istringstream in(engineText);
             qor::html::Parser parser(in, qor::STRING());
             sink = parser.readFile(true)->getNumObjects();
         }},
    };
    const std::vector<bench::Stats> stats = bench::compare(sides);
    bench::printComparison("report stylesheet over an item export", sides, stats);
    const double crossing = stats[3].median + stats[4].median;
    std::printf("ours / xsltproc %.3g, ours / libxslt in the process %.3g; crossing the trees %.3g s, %.0f%% of ours\n",
                stats[0].median / stats[1].median, stats[0].median / stats[2].median, crossing,
                100 * crossing / stats[0].median);
    xsltFreeStylesheet(engineStyle);
    xmlFreeDoc(engineSource);
    return 0;
}
