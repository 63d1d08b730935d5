/*
 * Lays out, scrolls, paints and selects in a grid whose cell contents the owner draws through
 * callbacks. A change of a count goes through laidOut, which settles the selected row and the top
 * row before the scroll bars are set and a repaint is asked for. Painting, cellRect and
 * mouseToCell share one arithmetic of rows and widths, so that a point finds the cell drawn there.
 * A paint is built off screen and kept, for the times when the owner asks to hold the picture.
 * Left presses and the navigation keys lead to selectRow, which asks the owner before the
 * selection moves.
 */
#include "Source/Ledra/client/grid/draw_grid.h"

#include <QKeyEvent>
#include <QMetaObject>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPalette>
#include <QScrollBar>

#include <algorithm>
#include <optional>

#include "frond/exception_box.h"
#include "frond/wait_cursor.h"

namespace {

constexpr int horizontalStep = 16; // pixels per click of the horizontal scroll bar

} // namespace

DrawGrid::DrawGrid(QWidget* parent) : QAbstractScrollArea(parent), background(palette().color(QPalette::Base))
{
    setFocusPolicy(Qt::StrongFocus);
    // Qt does not erase the viewport before a paint, so paintEvent must cover all of it; both of
    // its branches fill the background first.
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    horizontalScrollBar()->setSingleStep(horizontalStep);
    // The vertical bar counts data rows, not pixels, so one click moves the view by one row.
    verticalScrollBar()->setSingleStep(1);
}

void DrawGrid::setColumnCount(int count)
{
    // Columns that remain keep their widths; a negative count is taken as 0.
    widths.resize(static_cast<std::size_t>(std::max(count, 0)), defaultColumnWidth);
    laidOut();
}

void DrawGrid::setRowCount(int count)
{
    rows = std::max(count, 0);
    laidOut();
}

// Counts may be set one after another, each call settling the view anew: in a new grid, 6 rows put
// current and top at 0, and 1 fixed row then moves both to 1.
void DrawGrid::setFixedRowCount(int count)
{
    fixedRows = std::max(count, 0);
    laidOut();
}

int DrawGrid::columnWidth(int column) const
{
    return column >= 0 && column < columnCount() ? widths[static_cast<std::size_t>(column)] : 0;
}

void DrawGrid::setColumnWidth(int column, int width)
{
    if (column < 0 || column >= columnCount())
        return;
    widths[static_cast<std::size_t>(column)] = std::max(width, 0);
    updateScrollBars();
    viewport()->update();
}

void DrawGrid::setColor(const QColor& colour)
{
    background = colour;
    viewport()->update();
}

// After a change of the counts: the selection and the top row stay on data rows, and a
// paint failure may be shown again.
void DrawGrid::laidOut()
{
    const bool hasDataRows = rows > fixedRows;
    if (current < fixedRows || current >= rows)
        current = hasDataRows ? fixedRows : -1;
    // The inner max keeps the upper bound from falling below the lower, which std::clamp requires:
    // with 1 fixed row and 0 rows in all, top becomes 1.
    top = std::clamp(top, fixedRows, std::max(fixedRows, rows - 1));
    paintFailureShown = false;
    updateScrollBars();
    viewport()->update();
}

bool DrawGrid::selectRow(int row)
{
    if (row < fixedRows || row >= rows)
        return false;
    // The owner is asked while current still holds the old row, so a refusal needs no undoing.
    // Selection goes by whole rows, hence column 0.
    if (onSelectCell && !onSelectCell(0, row))
        return false;
    current = row;
    scrollToRow(row);
    viewport()->update();
    return true;
}

int DrawGrid::dataRowsInView() const
{
    const int height = viewport()->height() - fixedRows * (rowHeight + lineWidth);
    // With a viewport 200 high and 1 fixed row, (200 - 21) / 21 gives 8 rows. The minimum of 1
    // keeps paging and scrolling moving in a viewport too low for a row.
    return std::max(height / (rowHeight + lineWidth), 1);
}

void DrawGrid::scrollToRow(int row)
{
    // Scrolls no further than needed: with top 1 and 8 rows in view, row 10 makes top 3, so rows 3
    // to 10 show.
    if (row < top)
        top = row;
    else if (row >= top + dataRowsInView())
        top = row - dataRowsInView() + 1;
    updateScrollBars();
}

void DrawGrid::updateScrollBars()
{
    const int dataRows = std::max(rows - fixedRows, 0);
    QScrollBar* vertical = verticalScrollBar();
    const QSignalBlocker quiet(vertical); // the value set here is already top
    vertical->setRange(0, std::max(dataRows - dataRowsInView(), 0));
    vertical->setPageStep(dataRowsInView());
    // Stops the view where the last data row is at the bottom: 21 rows, 1 of them fixed, with 8 in
    // view give a maximum of 12, so top is at most 13.
    top = std::clamp(top, fixedRows, fixedRows + vertical->maximum());
    vertical->setValue(top - fixedRows);
    QScrollBar* horizontal = horizontalScrollBar();
    // This bar's signals are not blocked, and a shrinking range can change its value and so call
    // scrollContentsBy, which reads top back from the vertical bar. That bar must therefore be set
    // first.
    horizontal->setRange(0, std::max(totalWidth() - viewport()->width(), 0));
    horizontal->setPageStep(viewport()->width());
}

void DrawGrid::scrollContentsBy(int, int)
{
    // The deltas are not needed: top comes from the bar, and the horizontal offset is read from
    // its bar at each paint.
    top = fixedRows + verticalScrollBar()->value();
    viewport()->update();
}

int DrawGrid::columnLeft(int column) const
{
    int left = -horizontalScrollBar()->value();
    for (int i = 0; i < column; ++i)
        left += widths[static_cast<std::size_t>(i)] + lineWidth;
    return left;
}

int DrawGrid::totalWidth() const
{
    int width = 0;
    for (int w : widths)
        width += w + lineWidth;
    return width;
}

QRect DrawGrid::cellRect(int column, int row) const
{
    if (column < 0 || column >= columnCount() || row < 0 || row >= rows)
        return {};
    int y = 0;
    if (row < fixedRows) {
        y = row * (rowHeight + lineWidth);
    } else {
        if (row < top || row >= top + dataRowsInView() + 1) // the last one may show in part
            return {};
        y = (fixedRows + row - top) * (rowHeight + lineWidth);
    }
    const QRect cell(columnLeft(column), y, columnWidth(column), rowHeight);
    return cell.intersects(viewport()->rect()) ? cell : QRect();
}

bool DrawGrid::mouseToCell(const QPoint& point, int& column, int& row) const
{
    if (point.y() < 0 || point.x() < 0)
        return false;
    const int line = point.y() / (rowHeight + lineWidth);
    row = line < fixedRows ? line : top + line - fixedRows;
    if (row >= rows)
        return false;
    for (column = 0; column < columnCount(); ++column) {
        const int left = columnLeft(column);
        if (point.x() >= left && point.x() < left + columnWidth(column) + lineWidth)
            return true;
    }
    return false;
}

void DrawGrid::paintEvent(QPaintEvent*)
{
    QPainter screen(viewport());
    // Without an earlier picture there is nothing to hold, so the first paint asks the owner for
    // cells even then.
    if (holdPicture && holdPicture() && !lastPicture.isNull()) {
        // The viewport may have grown since the picture was made; the fill covers what the picture
        // does not reach.
        screen.fillRect(viewport()->rect(), background);
        screen.drawPixmap(0, 0, lastPicture);
        return;
    }
    // The picture is sized in device pixels, 800 x 400 for a 400 x 200 viewport at ratio 2, while
    // the cells are still drawn in the viewport's own coordinates.
    QPixmap picture(viewport()->size() * viewport()->devicePixelRatio());
    picture.setDevicePixelRatio(viewport()->devicePixelRatio());
    try {
        // The painter lives only inside the try block, so it has ended before the picture is drawn
        // and stored, also after a failure, when the cells finished so far still show.
        QPainter canvas(&picture);
        canvas.setFont(font());
        std::optional<frond::WaitCursor> wait;
        if (waitCursorWhilePainting)
            wait.emplace();
        paintCells(canvas);
    } catch (...) {
        showPaintFailure(std::current_exception());
    }
    screen.drawPixmap(0, 0, picture);
    lastPicture = picture;
}

void DrawGrid::paintCells(QPainter& canvas)
{
    const QPalette& colours = palette();
    canvas.fillRect(QRect(QPoint(0, 0), viewport()->size()), background);
    // One row more than fits wholly, for the row cut off at the bottom edge.
    const int shownRows = fixedRows + dataRowsInView() + 1;
    for (int line = 0; line < shownRows; ++line) {
        const int row = line < fixedRows ? line : top + line - fixedRows;
        if (row >= rows)
            break;
        const bool fixed = row < fixedRows;
        const bool selected = row == current;
        const QColor fill = fixed ? colours.color(QPalette::Button)
                                  : (selected ? colours.color(QPalette::Highlight) : background);
        const QColor text = fixed ? colours.color(QPalette::ButtonText)
                                  : (selected ? colours.color(QPalette::HighlightedText) : colours.color(QPalette::Text));
        const int y = line * (rowHeight + lineWidth);
        int left = -horizontalScrollBar()->value();
        for (int column = 0; column < columnCount() && left < viewport()->width(); ++column) {
            const int width = columnWidth(column);
            const QRect cell(left, y, width, rowHeight);
            left += width + lineWidth;
            if (cell.right() < 0)
                continue;
            canvas.fillRect(cell, fill);
            if (onDrawCell) {
                // What the owner sets on the canvas stays in the cell, also when it fails.
                const struct Saved {
                    QPainter& canvas;
                    explicit Saved(QPainter& canvas) : canvas(canvas) { canvas.save(); }
                    ~Saved() { canvas.restore(); }
                } saved(canvas);
                canvas.setClipRect(cell);
                canvas.setPen(text);
                onDrawCell(column, row, canvas, cell);
            }
            // The lines after the cell: darker around the header cells.
            canvas.fillRect(QRect(cell.right() + 1, y, lineWidth, rowHeight + lineWidth),
                            colours.color(fixed ? QPalette::Dark : QPalette::Midlight));
            canvas.fillRect(QRect(cell.left(), cell.bottom() + 1, width, lineWidth),
                            colours.color(fixed ? QPalette::Dark : QPalette::Midlight));
        }
    }
}

void DrawGrid::showPaintFailure(const std::exception_ptr& failure)
{
    QString text;
    if (paintFailureShown || !frond::exceptionBoxText(failure, text))
        return;
    // Set before the box is queued, since closing the box can cause another paint that fails the
    // same way; laidOut clears it.
    paintFailureShown = true;
    // Not inside the paint: the box's own loop would paint the grid again.
    QMetaObject::invokeMethod(this, [text] { frond::showExceptionBox(text); }, Qt::QueuedConnection);
}

void DrawGrid::mousePressEvent(QMouseEvent* event)
{
    // Set before the handlers run and left until the next press, so that the release can still ask
    // for it.
    secondPress = false;
    press(event);
}

void DrawGrid::mouseDoubleClickEvent(QMouseEvent* event)
{
    secondPress = true;
    press(event);
}

void DrawGrid::press(QMouseEvent* event)
{
    const QPoint point = event->position().toPoint();
    const Qt::MouseButton button = event->button();
    const Qt::KeyboardModifiers modifiers = event->modifiers();
    frond::runGuarded([&] {
        int column = 0;
        int row = 0;
        if (button == Qt::LeftButton && mouseToCell(point, column, row))
            selectRow(row);
        if (onMouseDown)
            onMouseDown(button, modifiers, point);
    });
}

void DrawGrid::mouseReleaseEvent(QMouseEvent* event)
{
    const QPoint point = event->position().toPoint();
    const Qt::MouseButton button = event->button();
    const Qt::KeyboardModifiers modifiers = event->modifiers();
    frond::runGuarded([&] {
        if (onMouseUp)
            onMouseUp(button, modifiers, point);
    });
}

void DrawGrid::keyPressEvent(QKeyEvent* event)
{
    const int page = dataRowsInView();
    // The target may lie outside the data rows, as with Up on the first one; selectRow refuses it
    // and the selection stays.
    int target = current;
    switch (event->key()) {
    case Qt::Key_Up:
        target = current - 1;
        break;
    case Qt::Key_Down:
        target = current + 1;
        break;
    case Qt::Key_PageUp:
        target = std::max(current - page, fixedRows);
        break;
    case Qt::Key_PageDown:
        // Paging stops at the last row instead of being refused: from row 18 of 21 rows, a page of
        // 8 goes to row 20.
        target = std::min(current + page, rows - 1);
        break;
    case Qt::Key_Home:
        target = fixedRows;
        break;
    case Qt::Key_End:
        target = rows - 1;
        break;
    default:
        QAbstractScrollArea::keyPressEvent(event);
        return;
    }
    frond::runGuarded([&] { selectRow(target); });
}

void DrawGrid::resizeEvent(QResizeEvent* event)
{
    QAbstractScrollArea::resizeEvent(event);
    // The height decides how many rows fit: when 8 rows in view become 12, a top of 13 in a grid
    // of 21 rows with 1 fixed falls back to 9.
    updateScrollBars();
}
