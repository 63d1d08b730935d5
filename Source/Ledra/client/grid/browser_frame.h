#pragma once
// TBrowserFrame: the grid of a container item's children inside the main window. It
// knows no item kinds: the container supplies the columns, their default widths, the
// header rows, the children in their order and every cell's drawing; the frame adds
// the width of the automatic columns, sorting by a click on a header, the selection,
// opening a child by a click, and the popup of a child's actions with the reaction to
// their results.
//
// Grid rows count the header rows first; rowToChildIndex maps a row to a child index
// (negative for a header row), and a derived frame (the task list's) maps rows its
// own way and shows an item its own way by overriding the two virtual operations.
//
// While a job runs under the progress window (the installed progress window holds one), the grid reads
// no item, whose objects the job's thread may be changing: it shows what it painted
// last until the starter reloads.
//
// One frame serves every item kind that has no frame of its own: the shared frame,
// which the main window takes for the kind THE_ITEM::getBrowserFrame answers, made on
// first use and destroyed with the application object.

#include <QWidget>

#include <array>
#include <cstdint>

#include "Source/Ledra/client/core/action_base.h"
#include "Source/Ledra/repository/items/item.h"
#include "Source/Ledra/repository/items/item_canvas.h"

class DrawGrid;
class QMenu;
class QPainter;
class QRect;
class QResizeEvent;

class TBrowserFrame : public QWidget {
public:
    static constexpr int minimumAutoWidth = 50;
    // What FrameResize leaves beside the columns (the vertical scroll bar).
    static constexpr int scrollBarAllowance = 25;

    // No container, no clicked child, no actions.
    explicit TBrowserFrame(QWidget* owner = nullptr);
    ~TBrowserFrame() override;

    // ---- Controls ----
    DrawGrid* DrawGridContent;
    // Rebuilt for every right click.
    QMenu* PopupMenuActions;
    // The sort marks the container draws in the header: ascending, descending; 9 x 9
    // (item_icons.h).
    std::array<ItemIcon, 2> ImageListSort{ItemIcon::sortAscending, ItemIcon::sortDescending};

    // ---- Fields ----
    unsigned columnCount = 0;
    unsigned autoColumnCount = 0; // columns whose default width is 0
    unsigned fixedWidthSum = 0;   // the sum of the other default widths
    const int* defaultWidths = nullptr; // the container's, one per column
    ItemPointer container;
    // The child of the selected or right-clicked row; none when that row holds none.
    ItemPointer clickedChild;
    // The collected actions of clickedChild's popup (growth step 32).
    ActionList actions;

    // ---- Virtual operations ----
    // The child index shown in the grid row; negative for a header row. Default: the
    // row less the container's header rows.
    virtual int rowToChildIndex(int row);
    // Shows the container's children, read again from the database and sorted, and
    // selects the first data row, then the child of selectId when it is not negative
    // and among them. A column of dates is at least dateColumnWidth wide.
    virtual void showItem(const ItemPointer& shown, int32_t selectId);

    // Selects the row that shows the loaded child of that id, as rowToChildIndex maps
    // rows (the children loaded when they are not); the selection stays when no child
    // has the id or no row shows it.
    void selectItemId(int32_t id);
    // What holds the widest date text in the grid's font, with the cell's margins.
    int dateColumnWidth() const;
    // Shares the frame's width, less the fixed widths, one pixel per column and
    // scrollBarAllowance, among the automatic columns: at least minimumAutoWidth each.
    void FrameResize();

    // ---- Handlers of the grid and the popup ----
    // Lets the container draw the cell (a header's or a child's) on the painter
    // (item_icons.h) and writes the text it returns at (left + 2, top + 3).
    void DrawGridContentDrawCell(int column, int row, QPainter& canvas, const QRect& cell);
    // Header rows cannot be selected; a data row makes its child the clicked one.
    bool DrawGridContentSelectCell(int column, int row);
    // The right button on a data row: selects it and pops up the child's actions at the
    // mouse; no popup on a row without a child.
    void DrawGridContentMouseDown(Qt::MouseButton button, const QPoint& point);
    // The left button: on a header cell sorts by its column (the same column again
    // reverses the order), the selected child staying selected; on a data row selects
    // it and, without Ctrl, opens the child (openChildAndFollow); the release of a
    // double click's second press only selects.
    void DrawGridContentMouseUp(Qt::MouseButton button, Qt::KeyboardModifiers modifiers, const QPoint& point);
    // Opens the loaded child at index of the shown container (nothing for an index
    // past them) and reloads as an action's reload does, also when the open fails
    // (and the failure is raised again): the container shown again, the child
    // selected. Opening a child either shows another item, after which the main
    // window shows that one and nothing is reloaded here, or works on what this grid
    // shows: the task editor, a test step's editor and a test run store rows, and a
    // failed test step adds a task to a task list, whose type and state names, rows
    // and counts the grid must show.
    void openChildAndFollow(const ItemPointer& shown, int index);
    // The popup entry of the tag was chosen: the dispatch (action_popup.h) on the
    // clicked child; a redraw repaints the grid, a reload (also after a failure) shows
    // the container again with the clicked child selected.
    void ActionClick(int tag);

protected:
    void resizeEvent(QResizeEvent* event) override;
};

// The shared frame, made on first use while an application object exists (null
// before); it is destroyed as the application object goes.
TBrowserFrame* sharedFrame();

// What makes (or answers) the frame of a kind; null while no application object exists.
using BrowserFrameProvider = TBrowserFrame* (*)();

// Registers the provider of the kind's frame, from the static initialisation of the
// unit that defines the frame (the task lists' frame registers itself), so that this
// base names no frame derived from it. A later registration of the kind replaces the
// earlier one. Returns true, for the initialiser to keep.
bool registerBrowserFrame(BrowserFrameKind kind, BrowserFrameProvider provider);

// The frame of the kind THE_ITEM::getBrowserFrame answers: its registered provider's,
// else the shared frame.
TBrowserFrame* browserFrameFor(BrowserFrameKind kind);
