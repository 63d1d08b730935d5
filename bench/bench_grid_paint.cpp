// Painting one screen of a folder of 10,000 children, offscreen into an image: the item
// grid (TBrowserFrame, every cell asked of the container) against a QTableView over a
// QStandardItemModel that holds the same texts, made beforehand, with the same column
// widths and row height. Prints both medians and their ratio.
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

#include "bench_children.h"
#include "bench_timing.h"

#include "Source/Ledra/client/browser_frame.h"
#include "Source/Ledra/client/draw_grid.h"
#include "Source/Ledra/client/item_icons.h"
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

    long ours = 0;
    long peer = 0;
    bench::Times times{};
    {
        TBrowserFrame frame;
        frame.resize(screenWidth, screenHeight);
        frame.showItem(loadItem(bench::parentId), -1);
        bench::expectSame(frame.container->getChildCount(), children, "children shown");

        QStandardItemModel model;
        fillModel(model, *frame.container);
        QTableView table;
        table.setModel(&model);
        table.resize(screenWidth, screenHeight);
        table.verticalHeader()->hide();
        table.verticalHeader()->setDefaultSectionSize(DrawGrid::rowHeight);
        table.setSelectionBehavior(QAbstractItemView::SelectRows);
        for (int column = 0; column < model.columnCount(); ++column)
            table.setColumnWidth(column, frame.DrawGridContent->columnWidth(column));
        table.selectRow(0);

        QImage oursImage(frame.size(), QImage::Format_ARGB32_Premultiplied);
        QImage peerImage(table.size(), QImage::Format_ARGB32_Premultiplied);
        times = bench::medians(
            [&] {
                for (int i = 0; i < paintsPerRun; ++i)
                    frame.render(&oursImage);
            },
            [&] {
                for (int i = 0; i < paintsPerRun; ++i)
                    table.render(&peerImage);
            });
        for (int row = frame.DrawGridContent->topRow(); !frame.DrawGridContent->cellRect(0, row).isEmpty(); ++row)
            ++ours;
        peer = table.rowAt(screenHeight - 1) - table.rowAt(table.horizontalHeader()->height()) + 1;
    }

    std::printf("%-52s %-52s %9s %9s %6s\n", "routine", "peer", "ours", "peer", "ratio");
    std::printf("%-52s %-52s %9s %9s %6s\n", "", "", "s", "s", "");
    std::printf("%-52s %-52s %9.4f %9.4f %6.2f\n",
                ("TBrowserFrame, one screen of " + std::to_string(children) + " children x" +
                 std::to_string(paintsPerRun)).c_str(),
                "QTableView over QStandardItemModel, same texts", times.ours, times.peer, times.ours / times.peer);
    std::printf("data rows in view: ours %ld, peer %ld\n", ours, peer);
    return 0;
}
