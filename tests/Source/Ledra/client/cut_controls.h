#pragma once
// What is cut in a window on show, with the fonts of the run: a control outside its
// window or narrower than its text, a table's column narrower than its header or a
// cell, columns that reach beyond their table, and a column of the item grid that does
// not hold its header's or a child's text.

#include <QAbstractButton>
#include <QComboBox>
#include <QFontMetrics>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QTableView>

#include <algorithm>
#include <string>
#include <vector>

#include "Source/Ledra/client/grid/browser_frame.h"
#include "Source/Ledra/client/grid/draw_grid.h"
#include "Source/Ledra/client/grid/item_icons.h"
#include "qor/vcl/qt_text.h"

namespace cut_controls {

inline std::string nameOf(const QWidget& widget)
{
    const QString name = widget.objectName().isEmpty() ? QString::fromLatin1(widget.metaObject()->className())
                                                       : widget.objectName();
    QString text;
    if (const auto* label = qobject_cast<const QLabel*>(&widget))
        text = label->text();
    else if (const auto* button = qobject_cast<const QAbstractButton*>(&widget))
        text = button->text();
    return (text.isEmpty() ? name : name + " \"" + text + "\"").toStdString();
}

// What is cut in the grid of items: a column narrower than its header's or a cell's
// text, which the frame writes textLeft pixels into the cell.
inline void checkItemGrid(TBrowserFrame& frame, std::vector<std::string>& problems)
{
    if (!frame.container)
        return;
    constexpr int textLeft = 2;
    QImage picture(1, 1, QImage::Format_RGB32);
    QPainter painter(&picture);
    painter.setFont(frame.DrawGridContent->font());
    PainterCanvas canvas(painter);
    const QFontMetrics metrics(frame.DrawGridContent->font());
    THE_ITEM& container = *frame.container;
    for (int column = 0; column < container.getColumnCount(); ++column) {
        const int width = frame.DrawGridContent->columnWidth(column);
        const CellRect cell{0, 0, width, DrawGrid::rowHeight};
        std::vector<qor::STRING> texts{container.drawColumnHeader(column, 0, canvas, cell, frame.ImageListSort.data())};
        for (int child = 0; child < container.getChildCount(); ++child)
            texts.push_back(container.drawCell(column, child, canvas, cell));
        for (const qor::STRING& text : texts)
            if (textLeft + metrics.horizontalAdvance(qor::vcl::toQString(text)) > width)
                problems.push_back("item grid column " + std::to_string(column) + " (" + std::to_string(width) +
                                   " px) cuts \"" + text.getText() + "\"");
    }
}

// What is cut in a table: a column narrower than its header or its widest cell, and
// columns that reach beyond the table's visible part.
inline void checkTable(QTableView& table, std::vector<std::string>& problems)
{
    if (!table.model())
        return;
    QHeaderView& header = *table.horizontalHeader();
    int right = 0;
    for (int column = 0; column < table.model()->columnCount(); ++column) {
        if (table.isColumnHidden(column))
            continue;
        const std::string name = nameOf(table) + " column " +
                                 table.model()->headerData(column, Qt::Horizontal).toString().toStdString();
        const int width = table.columnWidth(column);
        if (width < header.sectionSizeHint(column))
            problems.push_back(name + " cuts its header");
        if (width < static_cast<QAbstractItemView&>(table).sizeHintForColumn(column))
            problems.push_back(name + " cuts a cell");
        right = std::max(right, header.sectionViewportPosition(column) + width);
    }
    if (right > table.viewport()->width())
        problems.push_back(nameOf(table) + ": the columns reach " + std::to_string(right) + " px in " +
                           std::to_string(table.viewport()->width()) + " px");
}

// Every control of the window on show: inside the window, not narrower than its text.
inline std::vector<std::string> cutControls(QWidget& window)
{
    std::vector<std::string> problems;
    const QRect inside = window.rect();
    for (QWidget* control : window.findChildren<QWidget*>()) {
        if (!control->isVisibleTo(&window) || control->isWindow())
            continue;
        // What scrolls inside a grid or a scroll area is shown in part by design.
        bool scrolled = false;
        for (QWidget* above = control->parentWidget(); above && above != &window; above = above->parentWidget())
            if (auto* area = qobject_cast<QAbstractScrollArea*>(above); area && control != area->viewport() &&
                                                                        area->viewport()->isAncestorOf(control))
                scrolled = true;
        if (scrolled)
            continue;
        const QRect place(control->mapTo(&window, QPoint(0, 0)), control->size());
        if (!inside.contains(place))
            problems.push_back(nameOf(*control) + " lies outside the window");
        if (qobject_cast<QLabel*>(control) || qobject_cast<QAbstractButton*>(control) ||
            qobject_cast<QComboBox*>(control)) {
            const QSize needed = control->minimumSizeHint();
            if (control->width() < needed.width() || control->height() < needed.height())
                problems.push_back(nameOf(*control) + " is cut");
        }
        if (auto* table = qobject_cast<QTableView*>(control))
            checkTable(*table, problems);
        if (auto* frame = dynamic_cast<TBrowserFrame*>(control))
            checkItemGrid(*frame, problems);
    }
    return problems;
}

} // namespace cut_controls
