// The web folder's export against xsltproc and cp: a web folder on a SQLite repository
// holding 1,000 XML pages that name one stylesheet and 1,000 binary files of 16 KiB.
// Ours: Refresh of the web folder (every page read from the storage, transformed and
// written as HTML, every binary file copied from the storage with its checksum, the
// folder's index page and the menu), into a removed site folder. Peer: one xsltproc
// run over the same pages as local files (a driver stylesheet importing the same
// stylesheet reads each page with document() and writes its result with
// exsl:document, since this xsltproc writes no folder of outputs itself) into a
// removed folder, then cp of the same binary files. Interleaved rounds after a warm-up; prints each side's
// median, minimum and maximum, what it does, and the ratio.
//
// Usage: bench_web_export [pages]   (1000)

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench_web_repository.h"
#include "bench_timing.h"

#include "Source/Ledra/repository/files/file_item.h"
#include "Source/Ledra/repository/files/mime_types.h"
#include "Source/Ledra/repository/items/item_factory.h"
#include "Source/Ledra/repository/items/item_kinds.h"
#include "Source/Ledra/repository/items/item_loader.h"
#include "Source/Ledra/repository/session/ledra_data_module.h"
#include "Source/Ledra/web/web_site_folder.h"
#include "qor/vcl/query.h"
#include "qor/vcl/users.h"
#include "tests/support/service_guards.h"

namespace {

namespace fs = std::filesystem;
using bench::inQuotes;
using bench::writeFile;

[[noreturn]] void fail(const std::string& what)
{
    std::fprintf(stderr, "bench_web_export: %s\n", what.c_str());
    std::exit(1);
}

void shell(const std::string& command)
{
    if (std::system(command.c_str()) != 0)
        fail("failed: " + command);
}

const char* const stylesheet =
    "<xsl:stylesheet version='1.0' xmlns:xsl='http://www.w3.org/1999/XSL/Transform'><xsl:output method='html'/>"
    "<xsl:template match='/page'><html><head><title><xsl:value-of select='title'/></title></head><body>"
    "<h1><xsl:value-of select='title'/></h1><xsl:for-each select='p'><p><xsl:value-of select='.'/></p>"
    "</xsl:for-each></body></html></xsl:template></xsl:stylesheet>";

// A page of about 4 KiB: a title and twenty paragraphs.
std::string page(int n, const std::string& stylesheetPath)
{
    std::string text = "<?xml-stylesheet type=\"text/xsl\" href=\"" + stylesheetPath + "\"?><page><title>Page " +
                       std::to_string(n) + "</title>";
    for (int p = 0; p < 20; ++p)
        text += "<p>Paragraph " + std::to_string(p) + " of page " + std::to_string(n) +
                ": the quick brown fox jumps over the lazy dog, again and again and again.</p>";
    return text + "</page>";
}


} // namespace

int main(int argc, char** argv)
{
    const int pages = argc > 1 ? std::atoi(argv[1]) : 1000;
    bench::fixHeapPolicy();
    const bench::WebRepository repository("bench-web-export",
                                          {"'xml', 'text/xml'", "'xsl', 'text/xsl'", "'bin', 'application/octet-stream'"});
    const fs::path folder = repository.folder;

    // The sources: the pages and binary files as local files, which the peer reads.
    const fs::path sources = folder / "sources";
    fs::create_directories(sources / "pages");
    fs::create_directories(sources / "binaries");
    writeFile(sources / "page.xsl", stylesheet);
    std::string list = "<files>";
    for (int n = 0; n < pages; ++n)
        list += "<f>p" + std::to_string(n) + "</f>";
    writeFile(sources / "pages.xml", list + "</files>");
    writeFile(sources / "driver.xsl",
          "<xsl:stylesheet version='1.0' xmlns:xsl='http://www.w3.org/1999/XSL/Transform' "
          "xmlns:exsl='http://exslt.org/common' extension-element-prefixes='exsl'>"
          "<xsl:import href='page.xsl'/><xsl:param name='out'/><xsl:template match='/files'>"
          "<xsl:for-each select='f'><exsl:document href='{$out}/{.}.html' method='html'>"
          "<xsl:apply-templates select=\"document(concat('pages/', ., '.xml'))/page\"/></exsl:document>"
          "</xsl:for-each></xsl:template></xsl:stylesheet>");
    const ItemPointer top = bench::stored(ItemKind::folder, "Public", -1);
    const ItemPointer made = createItemOfType(ItemKind::webFolder, 0);
    made->setName("Site");
    made->PARENTID = top->ID;
    auto& web = dynamic_cast<THE_WEB_SITE_FOLDER&>(*made);
    web.localPath = ((folder / "site").string() + "/").c_str();
    web.save();
    bench::stored(ItemKind::file, "page.xsl", web.ID, (sources / "page.xsl").string());
    const std::string stylesheetPath = std::string(getItemPath(web).getText()) + "\\page.xsl";
    std::string binary(16 * 1024, '\0');
    for (std::size_t i = 0; i < binary.size(); ++i)
        binary[i] = static_cast<char>((i * 7919) >> 3);
    for (int n = 0; n < pages; ++n) {
        const std::string name = "p" + std::to_string(n);
        writeFile(sources / "pages" / (name + ".xml"), page(n, stylesheetPath));
        binary[0] = static_cast<char>(n);
        binary[1] = static_cast<char>(n >> 8);
        writeFile(sources / "binaries" / (name + ".bin"), binary);
        bench::stored(ItemKind::file, name + ".xml", web.ID, (sources / "pages" / (name + ".xml")).string());
        bench::stored(ItemKind::file, name + ".bin", web.ID, (sources / "binaries" / (name + ".bin")).string());
    }
    std::printf("site: %d XML pages of about 4 KiB with one stylesheet, %d binary files of 16 KiB\n", pages, pages);

    const fs::path site = folder / "site";
    const fs::path peerOut = folder / "peer";
    const std::vector<bench::Side> sides = {
        {"web export", "Refresh of the web folder: pages transformed from the storage, binaries copied and checked",
         [&] {
             releaseLoadedItems();
             const ItemPointer read = loadItem(web.ID);
             dynamic_cast<THE_WEB_SITE_FOLDER&>(*read).refresh(false, nullptr);
         },
         [&] {
             fs::remove_all(site);
             fs::remove(fs::path(web.logPath().getText()));
         }},
        {"xsltproc + cp", "one xsltproc run transforming and writing every page file, then cp of the binary files",
         [&] {
             shell("xsltproc --stringparam out " + inQuotes(peerOut / "pages") + " " +
                   inQuotes(sources / "driver.xsl") + " " + inQuotes(sources / "pages.xml") + " && cp " +
                   inQuotes(sources / "binaries") + "/* " + inQuotes(peerOut / "binaries"));
         },
         [&] {
             fs::remove_all(peerOut);
             fs::create_directories(peerOut / "pages");
             fs::create_directories(peerOut / "binaries");
         }},
    };
    bench::printLoadAverage();
    const std::vector<bench::Stats> stats = bench::compare(sides);
    bench::printComparison("web export", sides, stats);
    int written = 0;
    for (const auto& entry : fs::directory_iterator(site))
        written += entry.is_regular_file() ? 1 : 0;
    // The pages, the binaries, the stylesheet, the index page and the menu.
    if (written != 2 * pages + 3)
        fail("the site holds " + std::to_string(written) + " files");
    int peerPages = 0;
    for (const auto& entry : fs::directory_iterator(peerOut / "pages"))
        peerPages += entry.is_regular_file() ? 1 : 0;
    if (peerPages != pages)
        fail("xsltproc wrote " + std::to_string(peerPages) + " pages");
    std::printf("web export against xsltproc + cp: ratio %.3g\n", stats[0].median / stats[1].median);
    return 0;
}
