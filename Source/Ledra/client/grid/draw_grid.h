#pragma once
// DrawGrid: the owner-drawn grid under the item list. Rows and columns count from 0,
// the fixed (header) rows first; the fixed rows stay at the top while the others
// scroll. The grid fills each cell with the background of its row (the header colour,
// the highlight for the selected row, else the grid's colour), sets the pen to the
// row's text colour and clips to the cell, then hands the cell to the owner, who draws
// its content; the lines between the cells come last. Every row is rowHeight high;
// the selection is one whole data row, which the owner may refuse.
//
// No exception leaves an event handler of the grid: a failure in a mouse or key
// handler is shown in the application's exception box (frond/exception_box.h); a
// failure while painting ends the paint and is shown once, after the paint, until the
// owner lays the grid out again (a count is set).

#include <QAbstractScrollArea>
#include <QColor>
#include <QPixmap>

#include <exception>
#include <functional>
#include <vector>

class QPainter;

class DrawGrid : public QAbstractScrollArea {
public:
    static constexpr int rowHeight = 20;
    static constexpr int defaultColumnWidth = 64;
    static constexpr int lineWidth = 1; // the line after each cell, right and below

    explicit DrawGrid(QWidget* parent = nullptr);

    // ---- Layout ----
    int columnCount() const { return static_cast<int>(widths.size()); }
    // New columns are defaultColumnWidth wide.
    void setColumnCount(int count);
    int rowCount() const { return rows; }
    void setRowCount(int count);
    int fixedRowCount() const { return fixedRows; }
    void setFixedRowCount(int count);
    int columnWidth(int column) const;
    void setColumnWidth(int column, int width);
    // The background of the data rows.
    QColor color() const { return background; }
    void setColor(const QColor& colour);

    // ---- Selection and view ----
    // The selected row: a data row, or -1 in a grid without one.
    int row() const { return current; }
    // Selects a data row when the owner allows it (onSelectCell) and scrolls it into
    // view; false, and the selection as it was, for a header row, a row outside the
    // grid, or a refusal.
    bool selectRow(int row);
    // The first data row in view.
    int topRow() const { return top; }

    // The rectangle of the cell in the viewport, without its lines; empty for a cell
    // outside the grid or scrolled out of view.
    QRect cellRect(int column, int row) const;
    // The cell under a point of the viewport (a line belongs to the cell before it);
    // false outside every cell.
    bool mouseToCell(const QPoint& point, int& column, int& row) const;

    // ---- The owner's handlers ----
    // Draws the content of a cell in its rectangle.
    std::function<void(int column, int row, QPainter& canvas, const QRect& cell)> onDrawCell;
    // Whether the data row may become the selected one; without a handler it may.
    std::function<bool(int column, int row)> onSelectCell;
    // A button pressed or released at a point of the viewport. Before onMouseDown of
    // the left button on a data row, the grid selects that row.
    std::function<void(Qt::MouseButton button, Qt::KeyboardModifiers modifiers, const QPoint& point)> onMouseDown;
    std::function<void(Qt::MouseButton button, Qt::KeyboardModifiers modifiers, const QPoint& point)> onMouseUp;
    // Whether the press being handled, or the release after it, is the second press of
    // a double click (which reaches onMouseDown as a press like the first).
    bool isSecondPressOfDoubleClick() const { return secondPress; }
    // Asked before every paint: true keeps the picture of the last paint and asks the
    // owner for no cell.
    std::function<bool()> holdPicture;
    // Shows the wait cursor while the cells are painted.
    bool waitCursorWhilePainting = false;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    // A press, the first or the second of a double click: selects, then onMouseDown.
    void press(QMouseEvent* event);
    // Paints every cell in view and the lines.
    void paintCells(QPainter& canvas);
    // The left edge of the column in the viewport.
    int columnLeft(int column) const;
    int totalWidth() const;
    // The data rows that fit wholly below the fixed rows (at least 1).
    int dataRowsInView() const;
    void updateScrollBars();
    // Scrolls so that the data row is in view.
    void scrollToRow(int row);
    void laidOut();
    void showPaintFailure(const std::exception_ptr& failure);

    std::vector<int> widths;
    int rows = 0;
    int fixedRows = 0;
    int current = -1;
    int top = 0;
    QColor background;
    QPixmap lastPicture;
    bool paintFailureShown = false;
    bool secondPress = false;
};
