// The XML editor frame opening a large document against a plain Qt tree of it: a
// generated, well-formed 10 MB XML file of about 200,000 elements (2,000 sections of 100
// items, each with two attributes and a text), opened offscreen.
// - Ours: TTavelorFrame::loadDocument from the bytes (parse, tree, the grid and memo of
//   the first node, style sheets), then the frame shown and painted once.
// - Peer: QXmlStreamReader reading the same bytes into a QTreeWidget of one item per
//   element, its first item expanded, shown and painted once.
// Each side's window is deleted untimed before its next run.

#include "bench/bench_timing.h"

#include "Source/Ledra/client/xmledit/tavelor_frame.h"

#include <QApplication>
#include <QTreeWidget>
#include <QTreeWidgetItem>
#include <QXmlStreamReader>

#include <cstdio>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

std::string generatedDocument(std::size_t bytes)
{
    std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<catalog>\n";
    int item = 0;
    for (int section = 0; text.size() < bytes; ++section) {
        text += "<section id=\"s" + std::to_string(section) + "\">\n";
        for (int i = 0; i < 100; ++i, ++item)
            text += "<item id=\"i" + std::to_string(item) + "\" kind=\"" + (item % 3 ? "plain" : "bold") +
                    "\">Entry " + std::to_string(item) + "</item>\n";
        text += "</section>\n";
    }
    return text + "</catalog>\n";
}

int elementsOf(const std::string& text)
{
    int count = 0;
    for (std::size_t at = text.find('<'); at != std::string::npos; at = text.find('<', at + 1))
        if (at + 1 < text.size() && text[at + 1] != '/' && text[at + 1] != '?')
            ++count;
    return count;
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    bench::fixHeapPolicy();
    const std::string text = generatedDocument(10 * 1000 * 1000);
    const QByteArray bytes = QByteArray::fromStdString(text);
    std::printf("document: %zu bytes, %d elements\n", text.size(), elementsOf(text));
    bench::printLoadAverage();

    std::unique_ptr<TTavelorFrame> frame;
    std::unique_ptr<QTreeWidget> tree;
    const std::vector<bench::Side> sides = {
        {"TTavelorFrame", "loadDocument (parse, tree, grid, style sheets), shown and painted",
         [&] {
             frame = std::make_unique<TTavelorFrame>();
             frame->resize(800, 600);
             std::istringstream input(text);
             frame->loadDocument(input, qor::STRING("/tmp/h44-bench/catalog.xml"));
             frame->show();
             frame->repaint();
             QApplication::processEvents();
         },
         [&] { frame.reset(); }},
        {"QXmlStreamReader+QTreeWidget", "one item per element, first expanded, shown and painted",
         [&] {
             tree = std::make_unique<QTreeWidget>();
             tree->resize(800, 600);
             tree->setHeaderHidden(true);
             tree->setUniformRowHeights(true);
             QXmlStreamReader reader(bytes);
             std::vector<QTreeWidgetItem*> open;
             auto* first = new QTreeWidgetItem(tree.get(), {QStringLiteral("catalog.xml")});
             open.push_back(first);
             while (!reader.atEnd()) {
                 const QXmlStreamReader::TokenType token = reader.readNext();
                 if (token == QXmlStreamReader::StartElement)
                     open.push_back(new QTreeWidgetItem(open.back(), {reader.name().toString()}));
                 else if (token == QXmlStreamReader::EndElement)
                     open.pop_back();
             }
             first->setExpanded(true);
             tree->setCurrentItem(first);
             tree->show();
             tree->repaint();
             QApplication::processEvents();
         },
         [&] { tree.reset(); }},
    };
    const std::vector<bench::Stats> stats = bench::compare(sides);
    bench::printComparison("opening a 10 MB XML file offscreen", sides, stats);
    return 0;
}
