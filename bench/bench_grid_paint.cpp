// Painting one screen of a folder of 10,000 children, offscreen into an image: the item
// grid (TBrowserFrame, every cell asked of the container) against a QTableView over a
// QStandardItemModel that holds the same texts, made beforehand, with the same column
// widths, row pitch and header height, its height set so that it shows as many data rows
// as the grid. The two in interleaved rounds; prints the median, minimum and maximum of
// each, the ratio, the rows each showed and the time per painted row.
//
// Usage: bench_grid_paint [children]

#include <QApplication>
#include <QHeaderView>
#include <QImage>
#include <QPainter>
#include <QStandardItemModel>
#include <QTableView>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench_children.h"
#include "bench_timing.h"

#include "Source/Ledra/client/grid/browser_frame.h"
#include "Source/Ledra/client/grid/draw_grid.h"
#include "Source/Ledra/client/grid/item_icons.h"
#include "Source/Ledra/repository/items/item_columns.h"
#include "Source/Ledra/repository/items/item_loader.h"
#include "qor/vcl/qt_text.h"
#include "qor/vcl/users.h"

namespace {

constexpr const char* program = "bench_grid_paint";
constexpr int screenWidth = 775; // the main window's client area below its toolbar
constexpr int screenHeight = 380;
constexpr int paintsPerRun = 50;

// The same texts as the container draws them, in a model of its own.
void fillModel(QStandardItemModel& model, THE_ITEM& container)
{
    QImage scratch(1, 1, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&scratch);
    PainterCanvas canvas(painter);
    const CellRect cell{0, 0, 1, 1};
    const int columns = container.getColumnCount();
    model.setColumnCount(columns);
    model.setRowCount(container.getChildCount());
    for (int column = 0; column < columns; ++column)
        model.setHeaderData(column, Qt::Horizontal, QString::fromUtf8(container.getColumns()[column].title));
    for (int child = 0; child < container.getChildCount(); ++child)
        for (int column = 0; column < columns; ++column)
            model.setItem(child, column,
                          new QStandardItem(qor::vcl::toQString(container.drawCell(column, child, canvas, cell))));
}

} // namespace

int main(int argc, char** argv)
{
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    const int children = argc > 1 ? std::atoi(argv[1]) : 10000;
    QApplication application(argc, argv);
    const bench::ItemRepository repository("bench-grid-paint");
    bench::fillChildren(
        program, children, [](int id) { return QStringLiteral("item %1.txt").arg((id * 7) % 100003); },
        [](int) { return 0; });
    qor::vcl::currentUser.id = 1; // the children's full entries are this user's

    bench::printLoadAverage();
    {
        TBrowserFrame frame;
        frame.resize(screenWidth, screenHeight);
        frame.showItem(loadItem(bench::parentId), -1);
        bench::expectSame(frame.container->getChildCount(), children, "children shown");

        // The table drawn as the grid is: rows and header of the grid's pitch (a row and
        // its line), the same column widths, the first row selected.
        constexpr int pitch = DrawGrid::rowHeight + DrawGrid::lineWidth;
        QStandardItemModel model;
        fillModel(model, *frame.container);
        QTableView table;
        table.setModel(&model);
        table.resize(screenWidth, screenHeight);
        table.verticalHeader()->hide();
        table.verticalHeader()->setMinimumSectionSize(1);
        table.verticalHeader()->setDefaultSectionSize(pitch);
        table.horizontalHeader()->setFixedHeight(frame.DrawGridContent->fixedRowCount() * pitch);
        table.setSelectionBehavior(QAbstractItemView::SelectRows);
        for (int column = 0; column < model.columnCount(); ++column)
            table.setColumnWidth(column, frame.DrawGridContent->columnWidth(column));
        table.selectRow(0);

        // A render lays each widget out (neither is shown) before its rows are counted.
        QImage oursImage(frame.size(), QImage::Format_ARGB32_Premultiplied);
        frame.render(&oursImage);
        int oursRows = 0;
        for (int row = frame.DrawGridContent->topRow(); !frame.DrawGridContent->cellRect(0, row).isEmpty(); ++row)
            ++oursRows;
        // Data rows in the table's view, a partly shown last one included.
        const auto peerRows = [&] {
            QImage settle(table.size(), QImage::Format_ARGB32_Premultiplied);
            table.render(&settle);
            const int last = table.rowAt(table.viewport()->height() - 1);
            return (last < 0 ? model.rowCount() - 1 : last) - table.rowAt(0) + 1;
        };
        // The table's height set so that it shows as many data rows as the grid.
        for (int step = 0; step < 4 * pitch && peerRows() != oursRows; ++step)
            table.resize(screenWidth, table.height() + (peerRows() < oursRows ? 1 : -1));
        const int tableRows = peerRows();
        QImage peerImage(table.size(), QImage::Format_ARGB32_Premultiplied);

        const std::vector<bench::Side> sides = {
            {"TBrowserFrame", "the item grid, every cell asked of the container",
             [&] {
                 for (int i = 0; i < paintsPerRun; ++i)
                     frame.render(&oursImage);
             }},
            {"QTableView", "over a QStandardItemModel holding the same texts, made beforehand",
             [&] {
                 for (int i = 0; i < paintsPerRun; ++i)
                     table.render(&peerImage);
             }},
        };
        const std::vector<bench::Stats> stats = bench::compare(sides);
        bench::printComparison(("one screen of a folder of " + std::to_string(children) + " children, painted " +
                                std::to_string(paintsPerRun) + " times")
                                   .c_str(),
                               sides, stats);
        std::printf("  data rows in view: ours %d (%dx%d px), peer %d (%dx%d px)\n", oursRows, frame.width(),
                    frame.height(), tableRows, table.width(), table.height());
        const double oursPerRow = stats[0].median / (paintsPerRun * oursRows);
        const double peerPerRow = stats[1].median / (paintsPerRun * tableRows);
        std::printf("  per painted row: ours %.2f us, peer %.2f us, ratio %.2f\n", oursPerRow * 1e6, peerPerRow * 1e6,
                    oursPerRow / peerPerRow);
    }
    return 0;
}
