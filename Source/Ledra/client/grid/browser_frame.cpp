#include "Source/Ledra/client/grid/browser_frame.h"

#include <QApplication>
#include <QFontMetrics>
#include <QMenu>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

#include <algorithm>
#include <exception>
#include <map>

#include "Source/Ledra/client/core/action_menu.h"
#include "Source/Ledra/client/core/action_popup.h"
#include "Source/Ledra/client/core/client_services.h"
#include "Source/Ledra/client/grid/draw_grid.h"
#include "Source/Ledra/client/grid/item_icons.h"
#include "Source/Ledra/client/core/progress/status_form.h"
#include "Source/Ledra/repository/items/item_columns.h"
#include "Source/Ledra/repository/items/item_dates.h"
#include "Source/Ledra/repository/items/item_kinds.h"
#include "Source/Ledra/repository/items/item_window.h"
#include "frond/wait_cursor.h"
#include "qor/vcl/qt_text.h"
#include "qor/vcl/users.h"

namespace {

// The grid's colours: the trash and what lies in it, the archive, everything else.
const QColor trashColour(192, 192, 192); // silver
const QColor archiveColour(0, 255, 255); // aqua

constexpr int textLeft = 2; // where a cell's text starts, from the cell's left and top
constexpr int textTop = 3;

// The loaded child at index, or none.
ItemPointer loadedChild(const ItemPointer& container, int index)
{
    if (!container || index < 0 || index >= static_cast<int>(container->children.size()))
        return nullptr;
    return container->children[static_cast<uint32_t>(index)];
}

// A job under the progress window may be changing the items.
bool jobRunning()
{
    const TStatusForm* progress = services::progressWindow().get();
    return progress && progress->job();
}

} // namespace

TBrowserFrame::TBrowserFrame(QWidget* owner)
    : QWidget(owner), DrawGridContent(new DrawGrid), PopupMenuActions(new QMenu(this))
{
    actions.setGrowthStep(32);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(DrawGridContent);

    DrawGridContent->waitCursorWhilePainting = true;
    DrawGridContent->holdPicture = jobRunning;
    DrawGridContent->onDrawCell = [this](int column, int row, QPainter& canvas, const QRect& cell) {
        DrawGridContentDrawCell(column, row, canvas, cell);
    };
    DrawGridContent->onSelectCell = [this](int column, int row) { return DrawGridContentSelectCell(column, row); };
    DrawGridContent->onMouseDown = [this](Qt::MouseButton button, Qt::KeyboardModifiers, const QPoint& point) {
        DrawGridContentMouseDown(button, point);
    };
    DrawGridContent->onMouseUp = [this](Qt::MouseButton button, Qt::KeyboardModifiers modifiers, const QPoint& point) {
        DrawGridContentMouseUp(button, modifiers, point);
    };
}

TBrowserFrame::~TBrowserFrame() = default;

int TBrowserFrame::rowToChildIndex(int row) { return container ? row - container->getHeaderRowCount() : -1; }

void TBrowserFrame::showItem(const ItemPointer& shown, int32_t selectId)
{
    if (!shown)
        return;
    const frond::WaitCursor wait;
    container = ItemPointer(shown); // shown may be this->container itself
    columnCount = static_cast<unsigned>(std::max(container->getColumnCount(), 0));
    defaultWidths = container->getDefaultColumnWidths();
    container->loadChildren();
    container->sortChildren();

    if (container->isInTrash() || container->getKind() == ItemKind::personalTrash)
        DrawGridContent->setColor(trashColour);
    else if (container->isInArchive())
        DrawGridContent->setColor(archiveColour);
    else
        DrawGridContent->setColor(palette().color(QPalette::Base));

    const int headerRows = container->getHeaderRowCount();
    DrawGridContent->setColumnCount(static_cast<int>(columnCount));
    DrawGridContent->setRowCount(std::max(container->getChildCount(), 1) + headerRows);
    DrawGridContent->setFixedRowCount(headerRows);

    autoColumnCount = 0;
    fixedWidthSum = 0;
    const ItemColumn* columns = container->getColumns();
    for (unsigned i = 0; i < columnCount; ++i) {
        int width = defaultWidths[i];
        if (width != 0 && isDateColumn(columns[i].kind))
            width = std::max(width, dateColumnWidth());
        if (width != 0) {
            DrawGridContent->setColumnWidth(static_cast<int>(i), width);
            fixedWidthSum += static_cast<unsigned>(width);
        } else {
            ++autoColumnCount;
        }
    }
    FrameResize();

    DrawGridContent->selectRow(1);
    if (selectId >= 0)
        selectItemId(selectId);
    DrawGridContent->viewport()->update();
}

int TBrowserFrame::dateColumnWidth() const
{
    const QFontMetrics metrics(DrawGridContent->font());
    int widest = 0;
    for (const qor::STRING& text : widestItemDateTexts())
        widest = std::max(widest, metrics.horizontalAdvance(qor::vcl::toQString(text)));
    return textLeft + widest + textLeft;
}

void TBrowserFrame::selectItemId(int32_t id)
{
    if (!container)
        return;
    const int index = container->findChildIndex(id); // loads the children when they are not
    if (index < 0)
        return;
    // The row that shows the child, through the mapping of the frame in use.
    for (int row = container->getHeaderRowCount(); row < DrawGridContent->rowCount(); ++row) {
        if (rowToChildIndex(row) == index) {
            DrawGridContent->selectRow(row);
            return;
        }
    }
}

void TBrowserFrame::FrameResize()
{
    if (autoColumnCount == 0)
        return;
    const int free = width() - static_cast<int>(fixedWidthSum) - static_cast<int>(columnCount) - scrollBarAllowance;
    const int share = std::max(free / static_cast<int>(autoColumnCount), minimumAutoWidth);
    for (unsigned i = 0; i < columnCount; ++i)
        if (defaultWidths[i] == 0)
            DrawGridContent->setColumnWidth(static_cast<int>(i), share);
}

void TBrowserFrame::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    FrameResize();
}

void TBrowserFrame::DrawGridContentDrawCell(int column, int row, QPainter& canvas, const QRect& cell)
{
    if (!container)
        return;
    const int index = rowToChildIndex(row);
    PainterCanvas items(canvas);
    const CellRect itemCell{cell.left(), cell.top(), cell.width(), cell.height()};
    const qor::STRING text = index < 0
                                 ? container->drawColumnHeader(column, row, items, itemCell, ImageListSort.data())
                                 : container->drawCell(column, index, items, itemCell);
    if (!text.isEmpty())
        canvas.drawText(cell.left() + textLeft, cell.top() + textTop + canvas.fontMetrics().ascent(),
                        qor::vcl::toQString(text));
}

bool TBrowserFrame::DrawGridContentSelectCell(int, int row)
{
    const int index = rowToChildIndex(row);
    if (index < 0)
        return false;
    clickedChild = loadedChild(container, index);
    return true;
}

void TBrowserFrame::DrawGridContentMouseDown(Qt::MouseButton button, const QPoint& point)
{
    int column = 0;
    int row = 0;
    if (button != Qt::RightButton || !container || !DrawGridContent->mouseToCell(point, column, row))
        return;
    const int index = rowToChildIndex(row);
    if (index < 0)
        return;
    DrawGridContent->selectRow(row);
    clickedChild = loadedChild(container, index);
    if (!clickedChild)
        return;
    collectActions(qor::vcl::currentUser, *clickedChild, actions);
    fillActionMenu(*PopupMenuActions, popupNote(*clickedChild), actions, [this](int tag) { ActionClick(tag); });
    PopupMenuActions->popup(DrawGridContent->viewport()->mapToGlobal(point));
}

void TBrowserFrame::DrawGridContentMouseUp(Qt::MouseButton button, Qt::KeyboardModifiers modifiers, const QPoint& point)
{
    int column = 0;
    int row = 0;
    if (button != Qt::LeftButton || !container || !DrawGridContent->mouseToCell(point, column, row))
        return;
    const ItemPointer shown = container; // opening a child replaces the container
    const int index = rowToChildIndex(row);
    if (index < 0) {
        const int32_t selectedId = clickedChild ? clickedChild->ID : 0;
        const int kind = shown->getColumns()[column].kind;
        shown->sortColumn = shown->sortColumn == kind ? -kind : kind;
        shown->sortChildren();
        if (selectedId != 0)
            selectItemId(selectedId);
        DrawGridContent->viewport()->update();
        return;
    }
    DrawGridContent->selectRow(row);
    // A click opens the child once: the second press of a double click opens nothing
    // (the first one opened it, and the row under the pointer may be another's now).
    if (!(modifiers & Qt::ControlModifier) && !DrawGridContent->isSecondPressOfDoubleClick())
        openChildAndFollow(shown, index);
}

void TBrowserFrame::openChildAndFollow(const ItemPointer& shown, int index)
{
    const ItemPointer child = loadedChild(shown, index);
    if (!child)
        return;
    // Nothing to follow once the main window shows another item, in this frame or in
    // another one (this one is then hidden).
    const auto reloadWhileShown = [this, &shown, id = child->ID] {
        if (container.get() == shown.get() && isVisible())
            showItem(shown, id); // virtual: a derived frame reloads its own way
    };
    try {
        shown->openChild(index);
    } catch (const std::exception&) {
        reloadWhileShown(); // what was stored before the failure shows
        throw;
    }
    reloadWhileShown();
}

void TBrowserFrame::ActionClick(int tag)
{
    const ItemPointer target = clickedChild;
    const int32_t targetId = target ? target->ID : -1;
    dispatchAction(actions, tag, target,
                   {[this] { DrawGridContent->viewport()->update(); },
                    [this, targetId] {
                        const ItemPointer shown = container;
                        if (shown)
                            showItem(shown, targetId); // virtual: a derived frame reloads its own way
                    }});
}

// ---- The shared frame ----

namespace {

// Null again should a window destroy the frame with itself.
QPointer<TBrowserFrame> shared;

void destroySharedFrame() { delete shared.data(); }

TBrowserFrame* provideFrame()
{
    if (!shared && QApplication::instance()) {
        shared = new TBrowserFrame;
        // Run as the application object goes, while widgets may still be destroyed.
        qAddPostRoutine(destroySharedFrame);
    }
    return shared.data();
}

} // namespace

TBrowserFrame* sharedFrame() { return provideFrame(); }

namespace {

// The registered providers by kind, made on first use so that a unit's static
// initialisation may register whichever library starts first.
std::map<BrowserFrameKind, BrowserFrameProvider>& frameProviders()
{
    static std::map<BrowserFrameKind, BrowserFrameProvider> providers;
    return providers;
}

} // namespace

bool registerBrowserFrame(BrowserFrameKind kind, BrowserFrameProvider provider)
{
    frameProviders()[kind] = provider;
    return true;
}

TBrowserFrame* browserFrameFor(BrowserFrameKind kind)
{
    const auto found = frameProviders().find(kind);
    return found != frameProviders().end() ? found->second() : sharedFrame();
}
