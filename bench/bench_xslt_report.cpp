// The XSLT report's job against xsltproc: a SQLite repository with a folder tree of
// 10,000 items (100 folders of 99 files each). Ours: runXsltReport over the tree's top
// without widgets (the subtree exported, transformed with a stylesheet stored in the
// repository, result.html written). Peer: xsltproc with the same stylesheet on the same
// export (toXml written out), beforehand as a local file. A third side times the export
// alone (the items loaded and written into the engine's source tree, as the report
// makes it first), for its share of ours. Interleaved rounds after a warm-up;
// prints each side's median, minimum and maximum, the ratio and the export's share.
//
// Usage: bench_xslt_report [folders] [files per folder]   (100 99)

#include <cstdio>
#include <cstdlib>
#include <climits>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "bench_web_repository.h"
#include "bench_timing.h"

#include "Source/Ledra/repository/files/file_item.h"
#include "Source/Ledra/repository/files/mime_types.h"
#include "Source/Ledra/repository/items/item_factory.h"
#include "Source/Ledra/repository/items/item_kinds.h"
#include "Source/Ledra/repository/items/item_loader.h"
#include "Source/Ledra/repository/items/status_sink.h"
#include "Source/Ledra/repository/session/ledra_data_module.h"
#include "Source/Ledra/repository/storage/storage.h"
#include "Source/Ledra/web/xslt_report.h"
#include "qor/vcl/query.h"
#include "qor/vcl/users.h"
#include "qor/xml/node.h"
#include "qor/xml/xslt/transformator.h"
#include "tests/support/service_guards.h"

namespace {

namespace fs = std::filesystem;
using bench::inQuotes;
using bench::writeFile;

[[noreturn]] void fail(const std::string& what)
{
    std::fprintf(stderr, "bench_xslt_report: %s\n", what.c_str());
    std::exit(1);
}

// A table of every item below the top: its kind, name and parent's name.
const char* const stylesheet =
    "<xsl:stylesheet version='1.0' xmlns:xsl='http://www.w3.org/1999/XSL/Transform'><xsl:output method='html'/>"
    "<xsl:template match='/'><html><body><h1><xsl:value-of select='*/@name'/></h1><table>"
    "<xsl:for-each select='//*[@name]'><tr><td><xsl:value-of select='name()'/></td><td><xsl:value-of select='@name'/>"
    "</td><td><xsl:value-of select='../@name'/></td></tr></xsl:for-each></table></body></html></xsl:template>"
    "</xsl:stylesheet>";


std::string exported(int topId)
{
    releaseLoadedItems();
    const ItemPointer top = loadItem(topId);
    qor::xml::Document document(getItemPath(*top) + "\\report.xml");
    document.addObject(top->toXml(UINT_MAX, 0).release(), true);
    const qor::STRING text = document.generateDoc();
    return std::string(text.getText(), text.getLength());
}

} // namespace

int main(int argc, char** argv)
{
    const int folders = argc > 1 ? std::atoi(argv[1]) : 100;
    const int filesPer = argc > 2 ? std::atoi(argv[2]) : 99;
    bench::fixHeapPolicy();
    const bench::WebRepository repository("bench-xslt-report", {"'xsl', 'text/xsl'"});
    const fs::path folder = repository.folder;

    const fs::path sources = folder / "sources";
    fs::create_directories(sources);
    writeFile(sources / "tree.xsl", stylesheet);
    createReportFolders();
    const ItemPointer reports = loadChildByName(getVolumeRoot(ItemKind::xsltFolder)->ID, "Folder");
    if (!reports)
        fail("no report folder for folders");
    const ItemPointer xslItem =
        bench::stored(ItemKind::file, "tree.xsl", reports->ID, (sources / "tree.xsl").string());
    const ItemPointer top = bench::stored(ItemKind::folder, "Projects", -1);
    for (int f = 0; f < folders; ++f) {
        const ItemPointer sub = bench::stored(ItemKind::folder, "Folder " + std::to_string(f), top->ID);
        for (int n = 0; n < filesPer; ++n)
            bench::stored(ItemKind::file, "file " + std::to_string(f) + "-" + std::to_string(n) + ".txt", sub->ID);
    }
    const int items = folders * (filesPer + 1);
    std::printf("tree: %d folders of %d files below one folder, %d items\n", folders, filesPer, items);

    const std::string exportText = exported(top->ID);
    writeFile(folder / "export.xml", exportText);
    const fs::path peerOut = folder / "peer.html";
    const qor::SharedObjectPointer<THE_FILE> xsl(dynamic_cast<THE_FILE*>(loadItem(xslItem->ID).get()));
    qor::STRING ourPath;
    const std::vector<bench::Side> sides = {
        {"report", "runXsltReport: the tree exported, transformed by the stored stylesheet, result.html written",
         [&] {
             releaseLoadedItems();
             const ItemPointer read = loadItem(top->ID);
             ourPath = runXsltReport(*read, *xsl, statusSink()).path;
         },
         [] {}},
        {"xsltproc", "xsltproc with the same stylesheet on the export written out beforehand",
         [&] {
             const std::string command = "xsltproc -o " + inQuotes(peerOut) + " " + inQuotes(sources / "tree.xsl") +
                                         " " + inQuotes(folder / "export.xml");
             if (std::system(command.c_str()) != 0)
                 fail("failed: " + command);
         },
         [] {}},
        {"export alone", "the tree loaded and written into the engine's source tree, as the report does first",
         [&] {
             releaseLoadedItems();
             qor::xml::SourceTree tree("report.xml");
             loadItem(top->ID)->writeXml(tree, UINT_MAX, 0);
             if (!tree.isBuilt())
                 fail("the export no longer crosses as a built tree");
         },
         [] {}},
    };
    bench::printLoadAverage();
    const std::vector<bench::Stats> stats = bench::compare(sides);
    bench::printComparison("xslt report", sides, stats);
    const auto rows = [](const std::string& text) {
        std::size_t count = 0;
        for (std::size_t at = text.find("<tr"); at != std::string::npos; at = text.find("<tr", at + 3))
            ++count;
        for (std::size_t at = text.find("<TR"); at != std::string::npos; at = text.find("<TR", at + 3))
            ++count;
        return count;
    };
    std::ifstream ours(ourPath.getText()), peer(peerOut);
    const std::string ourText((std::istreambuf_iterator<char>(ours)), {});
    const std::string peerText((std::istreambuf_iterator<char>(peer)), {});
    if (rows(ourText) != static_cast<std::size_t>(items + 1) || rows(peerText) != rows(ourText))
        fail("rows: ours " + std::to_string(rows(ourText)) + ", xsltproc " + std::to_string(rows(peerText)));
    std::printf("report against xsltproc: ratio %.3g; the export's share of the report %.0f%%\n",
                stats[0].median / stats[1].median, 100.0 * stats[2].median / stats[0].median);
    return 0;
}
