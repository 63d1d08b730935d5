/*
 * Keeps a box tree, its scroll position and one caret in step with the window's size, its bars and
 * the user's keys and clicks. setDocument and refresh build a tree and hand it to handleResize,
 * which lays it out, finds the caret's text again and sets the bars; an edit that needs a new
 * layout goes the same way. The scroll members lead and the bars follow them, while a user's
 * action on a bar comes back as a message that ends in scroll. The caret is drawn by inverting
 * pixels, so it has to be erased at its old place before the cursor or the lines under it change.
 */
#include "frond/viewer/tavelor_child.h"

#include "frond/viewer/style_units.h"
#include "frond/viewer/text_runs.h"
#include "frond/virtual_keys.h"
#include "frond/window_device.h"
#include "frond/window_host.h"
#include "qor/exceptions.h"
#include "qor/xml/node.h"

#include <QEvent>
#include <QObject>
#include <QPointer>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QWheelEvent>

#include <algorithm>
#include <utility>

namespace frond {

namespace {

constexpr int SB_LINEUP = 0;
constexpr int SB_LINEDOWN = 1;
constexpr int SB_PAGEUP = 2;
constexpr int SB_PAGEDOWN = 3;
constexpr int SB_THUMBPOSITION = 4;
constexpr int SB_THUMBTRACK = 5;
constexpr int SB_TOP = 6;
constexpr int SB_BOTTOM = 7;

constexpr int VK_END = 0x23;
constexpr int VK_HOME = 0x24;

// The scroll code of a user's action on a bar; -1 for none.
int scrollCode(int action)
{
    // Dragging the thumb gives SB_THUMBTRACK; no action gives SB_THUMBPOSITION, which scroll
    // treats alike. The -1 keeps the connected lambda from sending a message.
    switch (action) {
    case QAbstractSlider::SliderSingleStepSub:
        return SB_LINEUP;
    case QAbstractSlider::SliderSingleStepAdd:
        return SB_LINEDOWN;
    case QAbstractSlider::SliderPageStepSub:
        return SB_PAGEUP;
    case QAbstractSlider::SliderPageStepAdd:
        return SB_PAGEDOWN;
    case QAbstractSlider::SliderMove:
        return SB_THUMBTRACK;
    case QAbstractSlider::SliderToMinimum:
        return SB_TOP;
    case QAbstractSlider::SliderToMaximum:
        return SB_BOTTOM;
    default:
        return -1;
    }
}

} // namespace

// The two bars on the window's widget, their actions and the wheel.
class TavelorChild::Bars : public QObject {
public:
    explicit Bars(WindowHost& host) : widget(&host)
    {
        vertical = new QScrollBar(Qt::Vertical, &host);
        horizontal = new QScrollBar(Qt::Horizontal, &host);
        for (QScrollBar* bar : {vertical.data(), horizontal.data()}) {
            bar->hide();
            // A bar that took the focus would take it from the window, and losing the focus stops
            // the caret.
            bar->setFocusPolicy(Qt::NoFocus);
            // The same step that scroll takes for a line, so the bar's own move and the scroll
            // member agree.
            bar->setSingleStep(lineStep);
            const UINT message = bar == vertical ? WM_VSCROLL : WM_HSCROLL;
            // The position half of the message stays 0: scroll asks the bar for its
            // sliderPosition, which Qt has already moved when it emits this signal.
            QObject::connect(bar, &QAbstractSlider::actionTriggered, this, [this, bar, message](int action) {
                const int code = scrollCode(action);
                if (code >= 0 && widget)
                    widget->deliver(message, makeWParam(code, 0), reinterpret_cast<LPARAM>(bar));
            });
        }
        host.installEventFilter(this);
    }
    ~Bars() override
    {
        // The host is the bars' parent and may have deleted them already; the pointers are null
        // then, and deleting null does nothing.
        delete vertical.data();
        delete horizontal.data();
    }

    QScrollBar* bar(bool isVertical) const { return isVertical ? vertical.data() : horizontal.data(); }

    // Places the visible bars along the edges and keeps the client area clear of them;
    // a change of the client area sends WM_SIZE before this returns.
    void arrange()
    {
        if (!widget || !vertical || !horizontal)
            return;
        // isVisibleTo asks whether the bar would show if the host did, so the sum is also right
        // while the host is hidden. In a widget of 200 by 100 with both bars 15 thick, the
        // vertical one gets x 185 and height 85, the horizontal one y 85 and width 185, and the
        // corner stays free.
        const int right = vertical->isVisibleTo(widget) ? vertical->sizeHint().width() : 0;
        const int bottom = horizontal->isVisibleTo(widget) ? horizontal->sizeHint().height() : 0;
        const QSize size = widget->size();
        vertical->setGeometry(size.width() - right, 0, right, std::max(size.height() - bottom, 0));
        horizontal->setGeometry(0, size.height() - bottom, std::max(size.width() - right, 0), bottom);
        // Last, because the nested handleResize it can cause arranges the bars again; older
        // geometry set after that would overwrite the newer.
        widget->setClientMargins(right, bottom);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // Without a visible vertical bar the event goes on to the widget untouched.
        if (watched == widget && event->type() == QEvent::Wheel && vertical && vertical->isVisibleTo(widget)) {
            // Single steps, as the bar's arrows give them: one per notch, at least one.
            const int delta = static_cast<QWheelEvent*>(event)->angleDelta().y();
            if (delta != 0) {
                // A notch is 120 units: a delta of 240 gives two steps, and 40 from a fine
                // touchpad still gives one. A purely sideways turn has a delta of 0 and is
                // consumed without a step.
                const int steps = std::max(std::abs(delta) / 120, 1);
                // A step sends a message, and its handling may destroy the bar; the guarded
                // pointer then ends the loop.
                QPointer<QScrollBar> bar = vertical;
                for (int i = 0; i < steps && bar; ++i)
                    bar->triggerAction(delta > 0 ? QAbstractSlider::SliderSingleStepSub
                                                 : QAbstractSlider::SliderSingleStepAdd);
            }
            event->accept();
            return true;
        }
        return false;
    }

private:
    // Qt clears these pointers when their object dies, so it does not matter whether the widget or
    // Bars goes first.
    QPointer<WindowHost> widget;
    QPointer<QScrollBar> vertical;
    QPointer<QScrollBar> horizontal;
};

TavelorChild::TavelorChild()
{
    setStyle(WS_CHILD | WS_VISIBLE);
    // The view reads scroll position and client size through this pointer at the time of the call,
    // so it needs no update when they change.
    view.window = this;
}

TavelorChild::~TavelorChild()
{
    // The cursor holds a reference to a box of the tree and lets go of it before the root does.
    cursor = emptyCursor();
    rootBox = XML_VIEWER_BOX_PTR();
    bars.reset();
}

qor::STRING TavelorChild::getWindowClassName() { return "TavelorChild"; }

// Null until a handleResize has found a WindowHost to put the bars on.
QScrollBar* TavelorChild::verticalBar() const { return bars ? bars->bar(true) : nullptr; }
QScrollBar* TavelorChild::horizontalBar() const { return bars ? bars->bar(false) : nullptr; }

std::unique_ptr<Device> TavelorChild::openDevice()
{
    auto device = std::make_unique<DrawDevice>(*this);
    if (font.hasHandle())
        device->setFont(font);
    return device;
}

void TavelorChild::keepMeasures(Device& device)
{
    const QFont font = device.font().hasHandle() ? device.font().handle() : QFont();
    // typeid gives the device's dynamic type, so a derived device does not take over measures made
    // by another kind. The type addresses are compared, where a miss only costs the reuse.
    if (kept.store && kept.kind == &typeid(device) && kept.surface == &device.surface() &&
        kept.dpi == device.dpi() && kept.font == font) {
        device.useMeasures(kept.store);
        return;
    }
    // A device that measures differently starts afresh: its own store replaces the kept one and
    // serves the layouts that follow.
    kept = {device.measureStore(), &typeid(device), &device.surface(), device.dpi(), font};
}

void TavelorChild::eraseCaret(Device& device)
{
    // drawCaret toggles, so it may be called for erasing only while the caret shows.
    if (caretVisible)
        drawCaret(device);
}

void TavelorChild::resetCursor()
{
    // stopCaret erases the caret, empties the cursor and stops the timer, but does nothing without
    // a running timer; the state is then cleared below. Callers run this before they replace the
    // tree, while the caret's line can still be read.
    if (timer1Running()) {
        stopCaret();
        return;
    }
    caretVisible = false;
    cursor = emptyCursor();
}

void TavelorChild::replaceTree(Device& device, qor::xml::Element* element)
{
    XML_VIEWER_BOX_PTR root(new XML_VIEWER_BOX());
    rootBox = root;
    // A document without a root element shows an empty box.
    if (element)
        root->buildBoxes(device, element, nullptr);
}

void TavelorChild::setDocument(qor::xml::Document* document)
{
    std::unique_ptr<Device> device = openDevice();
    resetCursor();
    rootBox = XML_VIEWER_BOX_PTR();
    documentRect = RectBorder();
    if (!document)
        return;
    replaceTree(*device, document->getRoot());
    scrollX = 0;
    scrollY = 0;
    // Closed here because handleResize opens a device of its own.
    device.reset();
    // Without a size there is no width to lay out to; the first handleResize with one does the
    // layout then.
    if (shownWidth != 0 && shownHeight != 0)
        handleResize(QSize(shownWidth, shownHeight));
}

void TavelorChild::refresh()
{
    if (!rootBox || !rootBox->element)
        return;
    std::unique_ptr<Device> device = openDevice();
    resetCursor();
    // Read out of the old root before replaceTree lets that root go. The scroll position is left
    // alone, and setBar brings it into the new range.
    qor::xml::Element* element = rootBox->element;
    replaceTree(*device, element);
    device.reset();
    handleResize(QSize(shownWidth, shownHeight));
}

void TavelorChild::showElement(qor::xml::Element* node)
{
    if (!rootBox)
        return;
    std::unique_ptr<Device> device = openDevice();
    // Must come before findElementPosition is given the cursor, since erasing needs the place
    // where the caret was drawn.
    eraseCaret(*device);
    int32_t x = 0;
    int32_t y = 0;
    if (!rootBox->findElementPosition(node, x, y, cursor))
        return;
    // With scrollX 100 and a width of 300, an x from 100 to 400 stays where it is, and 401 becomes
    // the new scrollX. The sum is taken in 64 bits because it could pass the int32_t range.
    if (x < scrollX || int64_t{x} > int64_t{scrollX} + shownWidth) {
        scrollX = x;
        if (QScrollBar* bar = horizontalBar()) {
            const QSignalBlocker quiet(bar);
            bar->setValue(x);
        }
        invalidate();
    }
    if (y < scrollY || int64_t{y} > int64_t{scrollY} + shownHeight) {
        scrollY = y;
        if (QScrollBar* bar = verticalBar()) {
            const QSignalBlocker quiet(bar);
            bar->setValue(y);
        }
        invalidate();
    }
}

// Fits one bar and its scroll member to an extent. An extent of 500 in a client of 300 gives a
// range of 200, so a position of 250 becomes 200; an extent of 300 needs no bar and sets the
// position to 0.
bool TavelorChild::setBar(bool vertical, int32_t extent, int32_t clientExtent, int32_t& position, bool mayToggle)
{
    QScrollBar* bar = vertical ? verticalBar() : horizontalBar();
    const bool needed = clientExtent < extent;
    const int32_t range = std::max(extent - clientExtent, 0);
    // Without bars only the position is bounded. Nothing was resized, so the caller goes on.
    if (!bar) {
        position = needed ? std::clamp(position, 0, range) : 0;
        return true;
    }
    const bool shown = bar->isVisibleTo(bar->parentWidget());
    // When toggling is barred, a hidden bar stays hidden even if it is needed, and its position is
    // held at 0.
    const bool show = mayToggle ? needed : shown;
    {
        const QSignalBlocker quiet(bar);
        bar->setRange(0, show ? range : 0);
        bar->setPageStep(std::max(clientExtent, 1));
    }
    if (show)
        position = std::clamp(position, 0, range);
    else
        position = 0;
    {
        // The value follows the range, because QScrollBar cuts a value to the range it has at that
        // moment.
        const QSignalBlocker quiet(bar);
        bar->setValue(position);
    }
    if (show == shown)
        return true;
    // arrange can run a nested handleResize, which stores a new size in these members. Showing a
    // bar 15 wide in a client of 300 leaves 285, and the difference tells the caller that its own
    // layout is out of date.
    const QSize before(shownWidth, shownHeight);
    bar->setVisible(show);
    bars->arrange();
    return QSize(shownWidth, shownHeight) == before;
}

namespace {

// A layout or a painting changes the font at every styled word, and each font made or
// shared with an owner window is given to the window (its widget and the bars take it).
// In between nothing reads the window's font: the window gets the last one once, as it
// would have had it at the end.
class FontToOwnerAtEnd {
public:
    // Takes the owner out of the font, so that font changes during the guard's life do not reach
    // the window. The font must outlive the guard.
    explicit FontToOwnerAtEnd(Font& font) : font(font), owner(std::exchange(font.ownerWindow, nullptr)) {}
    ~FontToOwnerAtEnd()
    {
        // Runs on an exception as well, so a failed layout still gives the font its owner back.
        font.ownerWindow = owner;
        if (!owner || !font.hasHandle())
            return;
        const Font& shown = owner->font;
        // Skips the hand over when the window already has a copy of this font with the same state
        // and size. When both are one object the comparison would hold by itself and prove
        // nothing, so the font is handed over.
        if (&shown != &font && shown.hasHandle() && shown.handle().isCopyOf(font.handle()) &&
            shown.state() == font.state() && shown.pointSize == font.pointSize)
            return;
        // Sharing itself changes nothing but gives the font to its owner.
        font.shareAsCreated(font);
    }
    FontToOwnerAtEnd(const FontToOwnerAtEnd&) = delete;
    FontToOwnerAtEnd& operator=(const FontToOwnerAtEnd&) = delete;

private:
    Font& font;
    BasicWindow* owner;
};

} // namespace

// Can run inside itself: showing or hiding a bar changes the client size, and the nested pass does
// the layout for the new size. An outer pass that learns of this from setBar returns at once.
ProcessStatus TavelorChild::handleResize(QSize clientSize)
{
    // From here on the members are read, not clientSize, because arrange below may run a nested
    // pass that replaces them.
    shownWidth = clientSize.width();
    shownHeight = clientSize.height();
    // Made on the first resize that finds a WindowHost. With another kind of widget, or none,
    // there are no bars and setBar only bounds the positions.
    if (!bars && handle())
        if (auto* host = dynamic_cast<WindowHost*>(handle()))
            bars = std::make_unique<Bars>(*host);
    // The bars follow the widget's edges.
    if (bars)
        bars->arrange();
    if (!rootBox)
        return psDO_DEFAULT;
    // Counts the passes now active; the destructor takes the count back on early returns and
    // exceptions too.
    struct Depth {
        int& depth;
        explicit Depth(int& d) : depth(d) { ++depth; }
        ~Depth() { --depth; }
    } nested(resizeDepth);
    std::unique_ptr<Device> device = openDevice();
    keepMeasures(*device);
    eraseCaret(*device);
    // The caret is placed again by its text: the layout replaces the lines and chunks
    // its indexes name.
    qor::xml::XmlText* caretNode = nullptr;
    int32_t caretPos = cursor.charPos;
    // A cursor whose indexes lie outside its box leaves caretNode null, and placeCursorAgain then
    // empties it.
    if (cursor.box && cursor.lineIndex >= 0 && cursor.chunkIndex >= 0 &&
        static_cast<uint32_t>(cursor.lineIndex) < cursor.box->lines.size() &&
        static_cast<uint32_t>(cursor.chunkIndex) < cursor.box->lines[cursor.lineIndex].chunks.size())
        caretNode = cursor.box->lines[cursor.lineIndex].chunks[cursor.chunkIndex].textNode;
    try {
        // Limited to the try block, so the window has its font before the caret is placed and the
        // bars are set. The layout fills documentRect, whose right and bottom are the extents the
        // bars are fitted to.
        const FontToOwnerAtEnd quiet(device->font());
        layoutToFit(*device, *rootBox, std::max(shownWidth, 0), std::max(shownWidth, 0), shownHeight, maxWidenings,
                    &documentRect, maxLayoutWidth);
    } catch (const ResizeException&) {
        // A layout broken off may have replaced some of the lines, so the cursor's indexes can no
        // longer be relied on.
        cursor = emptyCursor();
        caretVisible = false;
        throw qor::LibraryException("Document too wide");
    }
    placeCursorAgain(*device, caretNode, caretPos);
    device.reset();
    // A pass nested two deep keeps the bars as they are, so that bars which make each
    // other necessary settle.
    const bool mayToggle = resizeDepth <= 2;
    // The vertical bar comes first because it changes the width. On false the nested pass has
    // already laid out, set both bars and invalidated, so nothing is left to do here.
    if (!setBar(true, documentRect.bottom, shownHeight, scrollY, mayToggle))
        return psDO_DEFAULT;
    if (!setBar(false, documentRect.right, shownWidth, scrollX, mayToggle))
        return psDO_DEFAULT;
    invalidate();
    return psDO_DEFAULT;
}

// Looks only in the box the cursor already names and empties the cursor if the node has no fitting
// run there. A running timer may go on, as drawCaret does nothing for an empty cursor.
void TavelorChild::placeCursorAgain(Device& device, qor::xml::XmlText* node, int32_t charPos)
{
    if (!cursor.box)
        return;
    if (!node || !findTextPosition(device, *cursor.box, node, charPos, cursor)) {
        cursor = emptyCursor();
        caretVisible = false;
    }
}

// Goes through the lines to the end, because a run that contains charPos beats one that merely
// ends there. With one run over 0 to 5 and the next from 5 to 9, position 5 first matches the end
// of the first run and then moves to the start of the second.
bool findTextPosition(Device& device, XML_VIEWER_BOX& box, qor::xml::XmlText* textNode, int32_t charPos,
                      XML_CURSOR_POS& cursor)
{
    int32_t foundLine = -1;
    int32_t foundChunk = -1;
    bool atEnd = false; // the match is the end of a run, not inside one
    for (uint32_t l = 0; l < box.lines.size(); ++l) {
        const XML_LINE& line = box.lines[l];
        for (uint32_t c = 0; c < line.chunks.size(); ++c) {
            const XML_LINE_CHUNK& chunk = line.chunks[c];
            // Chunks that hold a nested box, another node's text or no text cannot hold the caret
            // of this node.
            if (chunk.box || chunk.textNode != textNode || !chunk.text)
                continue;
            const int64_t end = int64_t{chunk.start} + chunk.length;
            if (chunk.start <= charPos && charPos < end) {
                foundLine = static_cast<int32_t>(l);
                foundChunk = static_cast<int32_t>(c);
                atEnd = false;
            } else if (charPos == end && (foundLine < 0 || atEnd)) {
                // An end match is taken only while nothing was found inside a run; among end
                // matches the later one wins.
                foundLine = static_cast<int32_t>(l);
                foundChunk = static_cast<int32_t>(c);
                atEnd = true;
            }
        }
    }
    if (foundLine < 0)
        return false;
    const XML_LINE_CHUNK& chunk = box.lines[foundLine].chunks[foundChunk];
    // Selected before measuring, so that the offset comes out in the font the run is drawn with.
    selectFont(device, chunk.textNode, false);
    cursor.box = XML_VIEWER_BOX_PTR(&box);
    cursor.lineIndex = foundLine;
    cursor.chunkIndex = foundChunk;
    cursor.charPos = charPos;
    cursor.xOffset = charPos > chunk.start ? device.measureRange(*chunk.text, chunk.start, charPos) : 0;
    return true;
}

ProcessStatus TavelorChild::handleRepaint(RepaintDevice& device)
{
    if (rootBox) {
        // Painting the tree covers the inverted caret, so it counts as gone; the drawCaret below
        // then shows it again.
        caretVisible = false;
        {
            const FontToOwnerAtEnd quiet(device.font());
            rootBox->drawBox(device, view);
        }
        drawCaret(device);
    }
    return psPROCESSED;
}

void TavelorChild::drawCaret(Device& device)
{
    if (!cursor.box || cursor.lineIndex == -1 || cursor.chunkIndex == -1)
        return;
    // The flag follows the pixels: it flips with the inversion below and stays as it is when there
    // is no caret to draw.
    caretVisible = !caretVisible;
    const XML_LINE& line = cursor.box->lines[cursor.lineIndex];
    const XML_LINE_CHUNK& chunk = line.chunks[cursor.chunkIndex];
    device.selectStockPen(BLACK_PEN);
    const int previous = device.getROP2();
    // R2_NOT inverts what is on the surface, so a second line at the same place restores it. That
    // holds only if cursor and scroll position have not changed in between.
    device.setROP2(R2_NOT);
    const int64_t x = int64_t{chunk.x} + cursor.xOffset - scrollX;
    const int64_t top = int64_t{chunk.y} - scrollY;
    // Keeps the 64 bit results inside the range of int before they are narrowed for the device.
    const auto clampInt = [](int64_t v) { return static_cast<int>(std::clamp<int64_t>(v, -(1 << 30), 1 << 30)); };
    device.moveTo(clampInt(x), clampInt(top));
    device.lineTo(clampInt(x), clampInt(top + line.height));
    device.setROP2(previous);
}

void TavelorChild::handleTimer()
{
    std::unique_ptr<Device> device = openDevice();
    drawCaret(*device);
}

void TavelorChild::startCaret()
{
    // A running timer is left alone, so calling this again does not disturb the blinking. Nothing
    // is drawn here; the caret appears with the next tick or repaint.
    if (timer1Running())
        return;
    caretVisible = false;
    setTimer(1, 500);
}

void TavelorChild::stopCaret()
{
    if (!timer1Running())
        return;
    {
        // Erasing reads the cursor, so it comes before the cursor is emptied. The block closes the
        // device again before the state changes.
        std::unique_ptr<Device> device = openDevice();
        eraseCaret(*device);
    }
    cursor = emptyCursor();
    caretVisible = false;
    killTimer(1);
}

ProcessStatus TavelorChild::handleVertScroll(int code, int position, QWidget* scrollBar)
{
    return scroll(true, code, position, scrollBar);
}

ProcessStatus TavelorChild::handleHorizScroll(int code, int position, QWidget* scrollBar)
{
    return scroll(false, code, position, scrollBar);
}

ProcessStatus TavelorChild::scroll(bool vertical, int code, int position, QWidget* scrollBar)
{
    if (code < SB_LINEUP || code > SB_BOTTOM)
        return psDO_DEFAULT;
    QScrollBar* bar = vertical ? verticalBar() : horizontalBar();
    // The message's position has 16 bits; the own bar's thumb has all of them.
    if (bar && scrollBar == bar && (code == SB_THUMBPOSITION || code == SB_THUMBTRACK))
        position = bar->sliderPosition();
    // A reference to the member, so that one body serves both directions.
    int32_t& current = vertical ? scrollY : scrollX;
    const int64_t page = vertical ? shownHeight : shownWidth;
    // Negative when the document is smaller than the client. With a bottom of 500 and a height of
    // 300 it is 200, and a page down from 50 stops there instead of at 350; with a bottom of 250
    // it is -50, and the position ends at 0.
    const int64_t last = int64_t{vertical ? documentRect.bottom : documentRect.right} - page;
    int64_t p = current;
    switch (code) {
    case SB_LINEUP:
        p = int64_t{current} - lineStep;
        break;
    case SB_LINEDOWN:
        p = int64_t{current} + lineStep;
        break;
    case SB_PAGEUP:
        p = current - page;
        break;
    case SB_PAGEDOWN:
        p = current + page;
        break;
    case SB_THUMBPOSITION:
    case SB_THUMBTRACK:
        // scrollCaretIntoView also comes this way, with a full int position and a null bar.
        p = position;
        break;
    case SB_TOP:
        p = 0;
        break;
    case SB_BOTTOM:
        p = last;
        break;
    }
    if (p < 0)
        p = 0;
    else if (p > last)
        p = std::max<int64_t>(last, 0);
    current = static_cast<int32_t>(p);
    if (bar) {
        const QSignalBlocker quiet(bar);
        bar->setValue(current);
    }
    invalidate();
    return psPROCESSED;
}

qor::xml::XmlText* TavelorChild::caretNode() const
{
    // Needs a cursor with a box. The cast turns an index of -1 into a huge one, which the range
    // check then refuses.
    const XML_LINE& line = std::as_const(cursor.box->lines)[static_cast<uint32_t>(cursor.lineIndex)];
    return std::as_const(line.chunks)[static_cast<uint32_t>(cursor.chunkIndex)].textNode;
}

void TavelorChild::postToParent(UINT message, qor::xml::XmlText* node)
{
    // A window without a parent tells nobody. The message carries the bare node pointer, which
    // does not keep the node alive.
    if (BasicWindow* owner = parent())
        frond::postMessage(owner->handle(), message, 0, reinterpret_cast<LPARAM>(node));
}

void TavelorChild::restoreAndFocus()
{
    QWidget* own = handle();
    if (!own)
        return;
    if (own->isMinimized()) {
        setStyle(style() | WS_VISIBLE);
        own->showNormal();
    }
    // Qt's setFocus sends no new focus event when the widget already has the focus, so the call
    // from handleSetFocus does not go round in circles.
    own->setFocus();
}

void TavelorChild::handleSetFocus()
{
    // A click sets the cursor before it asks for the focus, so the clicked place is kept here.
    if (!cursor.box && rootBox)
        rootBox->firstPosition(cursor);
    startCaret();
    restoreAndFocus();
}

void TavelorChild::handleKillFocus() { stopCaret(); }

ProcessStatus TavelorChild::handleLeftButton(UINT message, WPARAM keys, QPoint point)
{
    if (message != WM_LBUTTONUP || keys != 0 || !rootBox)
        return psPROCESSED;
    std::unique_ptr<Device> device = openDevice();
    eraseCaret(*device);
    // Holds the tree for the length of the search, whatever happens to rootBox.
    XML_VIEWER_BOX_PTR root = rootBox;
    if (qor::xml::XmlText* node = root->findPositionAt(*device, point.x(), point.y(), scrollX, scrollY, cursor)) {
        device.reset();
        postToParent(WM_USER, node);
        startCaret();
        restoreAndFocus();
    } else {
        device.reset();
        stopCaret();
    }
    return psPROCESSED;
}

void TavelorChild::relayoutAfterEdit(qor::xml::XmlText* node)
{
    // Saved because handleResize may empty or move the cursor. It places the caret by the node its
    // chunk names; the search below then uses the edited node. If the cursor came back empty it
    // stays so.
    const int32_t charPos = cursor.charPos;
    handleResize(QSize(shownWidth, shownHeight));
    if (cursor.box) {
        std::unique_ptr<Device> device = openDevice();
        findTextPosition(*device, *cursor.box, node, charPos, cursor);
    }
}

void TavelorChild::deleteAtCaret(Device& device)
{
    // Keeps the box alive while the edit changes the cursor. A null node means nothing was
    // deleted, and the parent hears nothing.
    XML_VIEWER_BOX_PTR box = cursor.box;
    bool relayout = false;
    qor::xml::XmlText* node = box->deleteCharacter(device, view, cursor, relayout);
    if (!node)
        return;
    if (relayout)
        relayoutAfterEdit(node);
    postToParent(WM_USER + 1, node);
}

ProcessStatus TavelorChild::handleKeyDown(int virtualKey)
{
    if (!cursor.box)
        return psDO_DEFAULT;
    std::unique_ptr<Device> device = openDevice();
    // Only compared with the node after the key, to tell whether the caret entered another one.
    qor::xml::XmlText* before = caretNode();
    // The box stays alive through a move that leaves it.
    XML_VIEWER_BOX_PTR box = cursor.box;
    const bool ctrl = controlDown();
    bool handled = true;
    switch (virtualKey) {
    case VK_BACK:
        eraseCaret(*device);
        // Backspace is a step back followed by Delete; where no step back is possible, nothing is
        // deleted.
        if (box->previousPosition(*device, cursor))
            deleteAtCaret(*device);
        break;
    case VK_END:
        eraseCaret(*device);
        // With Ctrl the root box answers for the whole document, otherwise the caret's box for its
        // line.
        if (ctrl && rootBox)
            rootBox->lastPosition(cursor);
        else
            box->lineEndPosition(cursor);
        break;
    case VK_HOME:
        eraseCaret(*device);
        if (ctrl && rootBox)
            rootBox->firstPosition(cursor);
        else
            box->lineStartPosition(cursor);
        break;
    case VK_LEFT:
        eraseCaret(*device);
        if (ctrl)
            box->previousWordPosition(*device, cursor);
        else
            box->previousPosition(*device, cursor);
        break;
    case VK_UP:
        eraseCaret(*device);
        box->lineUp(*device, cursor);
        break;
    case VK_RIGHT:
        eraseCaret(*device);
        if (ctrl)
            box->nextWordPosition(*device, cursor);
        else
            box->nextPosition(*device, cursor);
        break;
    case VK_DOWN:
        eraseCaret(*device);
        box->lineDown(*device, cursor);
        break;
    case VK_DELETE:
        eraseCaret(*device);
        deleteAtCaret(*device);
        break;
    default:
        // The caret was not erased for such a key, and the result lets default handling go on.
        handled = false;
        break;
    }
    device.reset();
    if (cursor.box) {
        scrollCaretIntoView();
        if (qor::xml::XmlText* now = caretNode(); now != before)
            postToParent(WM_USER, now);
    }
    return handled ? psPROCESSED : psDO_DEFAULT;
}

void TavelorChild::scrollCaretIntoView()
{
    const XML_LINE& line = std::as_const(cursor.box->lines)[static_cast<uint32_t>(cursor.lineIndex)];
    const XML_LINE_CHUNK& chunk = std::as_const(line.chunks)[static_cast<uint32_t>(cursor.chunkIndex)];
    const auto clampInt = [](int64_t v) { return static_cast<int>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); };
    const int64_t cx = int64_t{chunk.x} + cursor.xOffset - scrollX;
    const int64_t top = int64_t{chunk.y} - scrollY;
    const int64_t bottom = top + line.height;
    if (top < 0)
        handleVertScroll(SB_THUMBPOSITION, clampInt(scrollY + top), nullptr);
    else if (bottom > shownHeight)
        handleVertScroll(SB_THUMBPOSITION, clampInt(scrollY + bottom - shownHeight), nullptr);
    if (cx < 0)
        handleHorizScroll(SB_THUMBPOSITION, clampInt(scrollX + cx), nullptr);
    else if (cx > shownWidth)
        handleHorizScroll(SB_THUMBPOSITION, clampInt(scrollX + cx - shownWidth), nullptr);
}

ProcessStatus TavelorChild::handleCharacter(int code)
{
    // Control characters type nothing, and neither does what is no character.
    if (!cursor.box || code <= 31 || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
        return psPROCESSED;
    std::unique_ptr<Device> device = openDevice();
    eraseCaret(*device);
    XML_VIEWER_BOX_PTR box = cursor.box;
    bool relayout = false;
    qor::xml::XmlText* node = box->insertCharacter(*device, view, cursor, static_cast<uint32_t>(code), relayout);
    device.reset();
    // Null means the box did not take the character: no layout and no message.
    if (!node)
        return psPROCESSED;
    if (relayout)
        relayoutAfterEdit(node);
    postToParent(WM_USER + 1, node);
    return psPROCESSED;
}

} // namespace frond
