/*
 * Keeps a tree of window objects over Qt widgets and turns window messages into handler calls. A
 * message enters a callback window through deliver, which holds a Nesting guard while
 * dispatchMessage picks the handler; the returned status then decides between the stored result,
 * the default handling and passing the message to the parent. Parents list their children for
 * layout, lookup and closing, while owners delete what they own, and one window may be in both
 * lists. Closing only marks the object: it is deleted when the outermost guard ends with the close
 * accepted and the widget destroyed.
 */
#include "frond/window.h"

#include "frond/application_object.h"
#include "frond/text.h"
#include "frond/tool_tip.h"
#include "frond/virtual_keys.h"
#include "frond/window_device.h"
#include "frond/window_host.h"

#include <QCursor>
#include <QEventLoop>
#include <QVariant>
#include <QWidget>

#include <algorithm>

namespace frond {

QSize LayoutManager::sizeFor(BasicWindow*, QSize size) { return size; }

// ---- ForeignWindow ----

ProcessStatus ForeignWindow::close()
{
    // psPROCESSED means closed and psDO_DEFAULT means refused; the close of a parent or an owner
    // stops at the first refusal.
    QWidget* widget = handle();
    // A window that is not there is closed: an owned window never created must not
    // hold up its owner's close.
    if (!widget)
        return psPROCESSED;
    if (auto* host = dynamic_cast<WindowHost*>(widget)) {
        host->destroyWindow();
        return psPROCESSED;
    }
    // A plain Qt widget can refuse its close event, and then the handle stays in use. After an
    // accepted close no WM_DESTROY comes through this class for it, so the handle is marked here.
    if (!widget->close())
        return psDO_DEFAULT;
    markHandleDestroyed();
    return psPROCESSED;
}

qor::STRING ForeignWindow::getWindowClassName()
{
    const QWidget* widget = handle();
    return widget ? qor::STRING(widget->metaObject()->className()) : qor::STRING();
}

// Visibility and enabling are read from the live widget, because Qt can change them without
// setStyle. A stored WS_VISIBLE is therefore dropped while the widget is hidden; the other bits
// come back as they were stored.
std::uint32_t ForeignWindow::style() const
{
    const QWidget* widget = handle();
    if (!widget)
        return styleBits;
    std::uint32_t bits = styleBits & ~(WS_VISIBLE | WS_DISABLED);
    if (widget->isVisible())
        bits |= WS_VISIBLE;
    if (!widget->isEnabled())
        bits |= WS_DISABLED;
    return bits;
}

// Only the visible and disabled bits act on an existing widget. The rest are just stored, and
// without a widget so are these two.
void ForeignWindow::setStyle(std::uint32_t newStyle)
{
    styleBits = newStyle;
    if (QWidget* widget = handle()) {
        widget->setEnabled(!(newStyle & WS_DISABLED));
        widget->setVisible(newStyle & WS_VISIBLE);
    }
}

void ForeignWindow::setExStyle(std::uint32_t newStyle)
{
    exStyleBits = newStyle;
    if (QWidget* widget = handle())
        widget->setAcceptDrops(newStyle & WS_EX_ACCEPTFILES);
}

// Clearing the destroyed mark lets an object whose earlier widget has gone take a new one.
void ForeignWindow::setHandle(QWidget* widget)
{
    window = widget;
    destroyedHandle = false;
}

// ---- BasicWindow ----

BasicWindow::BasicWindow() { font.ownerWindow = this; }

// Owned windows are deleted, newest first, while children that are not owned survive with their
// parent pointer cleared.
BasicWindow::~BasicWindow()
{
    // The window leaves the list and loses its owner pointer before the delete, so its destructor
    // does not call back into this list. If it is a child as well, its destructor takes it out of
    // children through the parent pointer, and the loop below meets no deleted object.
    while (!owned.empty()) {
        BasicWindow* window = owned.back();
        owned.pop_back();
        window->ownerWindow = nullptr;
        delete window;
    }
    for (BasicWindow* child : children)
        if (child->parentWindow == this)
            child->parentWindow = nullptr;
    if (parentWindow)
        parentWindow->forget(this);
    if (ownerWindow)
        ownerWindow->forget(this);
}

bool BasicWindow::contains(const std::vector<BasicWindow*>& list, const BasicWindow* window)
{
    return std::find(list.begin(), list.end(), window) != list.end();
}

// Owned windows that are not children go first, then the children, newest first in both cases, and
// this window last. A refusal ends the close at once, but windows closed up to then stay closed.
ProcessStatus BasicWindow::close()
{
    // A close may take windows out of the lists (and delete them): each is closed
    // only while it is still there.
    const std::vector<BasicWindow*> ownedNow = owned;
    for (auto window = ownedNow.rbegin(); window != ownedNow.rend(); ++window)
        if (contains(owned, *window) && !contains(children, *window) && (*window)->close() == psDO_DEFAULT)
            return psDO_DEFAULT;
    const std::vector<BasicWindow*> childrenNow = children;
    for (auto child = childrenNow.rbegin(); child != childrenNow.rend(); ++child)
        if (contains(children, *child) && (*child)->close() == psDO_DEFAULT)
            return psDO_DEFAULT;
    return ForeignWindow::close();
}

qor::STRING BasicWindow::getWindowClassName() { return ForeignWindow::getWindowClassName(); }

// Asks the children and, through them, their own children; owned windows that are not children are
// not asked. A window without children answers true.
bool BasicWindow::canClose()
{
    return std::all_of(children.begin(), children.end(), [](BasicWindow* child) { return child->canClose(); });
}

// The result says whether the object is settled, so that a second call on another list does not
// delete it again. It is true if this window owned the child, and otherwise keepObject comes back
// unchanged.
bool BasicWindow::removeChild(BasicWindow* child, bool keepObject)
{
    children.erase(std::remove(children.begin(), children.end(), child), children.end());
    const auto found = std::find(owned.begin(), owned.end(), child);
    if (found == owned.end())
        return keepObject;
    owned.erase(found);
    if (!keepObject) {
        // The pointers back to this window are cleared first, so that the child's destructor does
        // not call forget on it. A different parent keeps its pointer and is told by that
        // destructor.
        child->ownerWindow = nullptr;
        if (child->parentWindow == this)
            child->parentWindow = nullptr;
        delete child;
    }
    return true;
}

// Drops the window from both lists without deleting it. Destructors call this on a window half
// taken down, so it may touch nothing of it but the two pointers, and those only where they lead
// here.
void BasicWindow::forget(BasicWindow* window)
{
    children.erase(std::remove(children.begin(), children.end(), window), children.end());
    owned.erase(std::remove(owned.begin(), owned.end(), window), owned.end());
    if (window->ownerWindow == this)
        window->ownerWindow = nullptr;
    if (window->parentWindow == this)
        window->parentWindow = nullptr;
}

// The owner deletes this object later. There is no check for duplicates or for an earlier owner,
// so an object that is already owned has to be let go with forget first.
void BasicWindow::adoptOwner(BasicWindow* windowOwner)
{
    ownerWindow = windowOwner;
    if (windowOwner)
        windowOwner->owned.push_back(this);
}

// With asChild false the parent is only remembered: messages can go up to it, but it does not
// close, search or lay out this window. A different earlier parent loses the child, so that no
// window is listed under two parents.
void BasicWindow::adoptParent(BasicWindow* windowParent, bool asChild)
{
    if (parentWindow && parentWindow != windowParent)
        parentWindow->children.erase(std::remove(parentWindow->children.begin(), parentWindow->children.end(), this),
                                     parentWindow->children.end());
    parentWindow = windowParent;
    if (windowParent && asChild && !contains(windowParent->children, this))
        windowParent->children.push_back(this);
}

void BasicWindow::attach(QWidget* widget)
{
    setHandle(widget);
    // A Qt widget carries no control id: the object's stays.
    if (captionText.isEmpty())
        captionText = getText(false);
}

// A size of 0 means measuring the caption: autoSize(120, 0) sets the width to 120 and the height
// to the text height plus marginY. Without a window or a caption nothing can be measured, and the
// side given as 0 keeps its value.
void BasicWindow::autoSize(int newWidth, int newHeight)
{
    if (newWidth != 0)
        widthValue = newWidth;
    if (newHeight != 0)
        heightValue = newHeight;
    if ((newWidth != 0 && newHeight != 0) || !hasWindow() || captionText.isEmpty())
        return;
    DrawDevice device(*this);
    // Measured with a copy that belongs to no window, so that making its handle does
    // not apply it (and size the window) again.
    Font measuring = font;
    measuring.ownerWindow = nullptr;
    device.setFont(measuring);
    const QSize text = device.getTextExtent(captionText, captionText.getLength());
    if (newWidth == 0) {
        widthValue = text.width() + marginX;
        autoWidth = true;
    }
    if (newHeight == 0) {
        heightValue = text.height() + marginY;
        autoHeight = true;
    }
}

// Controls with a "text" property answer with it, and other widgets with their window title. An
// invalid QVariant is what tells that the property does not exist, since an existing one may hold
// an empty text.
qor::STRING BasicWindow::getText(bool)
{
    const QWidget* widget = handle();
    if (!widget)
        return {};
    const QVariant text = widget->property("text");
    return fromQString(text.isValid() ? text.toString() : widget->windowTitle());
}

// A null area means the whole widget. The mark also goes to the ancestors, up to the first one
// without a widget, since their surfaces may show through this one.
void BasicWindow::invalidate(const QRect& area, bool erase)
{
    QWidget* widget = handle();
    if (!widget)
        return;
    QRect marked = area.isNull() ? widget->rect() : area;
    auto mark = [erase](QWidget* target, const QRect& part) {
        if (auto* host = dynamic_cast<WindowHost*>(target))
            host->invalidate(part, erase);
        else
            target->update(part);
    };
    mark(widget, marked);
    const BasicWindow* from = this;
    while (const BasicWindow* above = from->parentWindow) {
        QWidget* aboveWidget = above->handle();
        if (!aboveWidget)
            break;
        // Moves the rectangle into the coordinates of the window above: for a child at (10, 20) in
        // its parent, an area starting at (0, 0) starts at (10, 20) there.
        marked.translate(from->handle()->mapToGlobal(QPoint(0, 0)) - aboveWidget->mapToGlobal(QPoint(0, 0)));
        mark(aboveWidget, marked);
        from = above;
    }
}

// Among overlapping children the one with the smallest area wins, so that a control inside a group
// frame is found rather than the frame; on equal areas the earlier one stays. The search then goes
// on inside the winner.
BasicWindow* BasicWindow::findChildAt(QPoint point)
{
    const QWidget* widget = handle();
    if (!widget)
        return nullptr;
    BasicWindow* best = nullptr;
    QRect bestRect;
    long long bestArea = 0;
    for (BasicWindow* child : children) {
        const QWidget* childWidget = child->handle();
        if (!childWidget)
            continue;
        // Going through global coordinates gives the right offset even if the child's widget is
        // not a direct Qt child of this one.
        const QRect place(childWidget->mapToGlobal(QPoint(0, 0)) - widget->mapToGlobal(QPoint(0, 0)),
                          childWidget->size());
        // Borders included: the right and bottom edge too.
        if (point.x() < place.left() || point.x() > place.left() + place.width() || point.y() < place.top() ||
            point.y() > place.top() + place.height())
            continue;
        // Widened before multiplying, so that two large sides cannot overflow an int.
        const long long area = static_cast<long long>(place.width()) * place.height();
        if (!best || area < bestArea) {
            best = child;
            bestRect = place;
            bestArea = area;
        }
    }
    if (!best)
        return nullptr;
    // The point is made relative to the child found. A null answer means that nothing deeper lies
    // under it, and the child itself is the result.
    BasicWindow* deeper = best->findChildAt(point - bestRect.topLeft());
    return deeper ? deeper : best;
}

// Searches depth first, beginning with this window. The null test comes first because a window
// without a widget would otherwise match a null handle.
BasicWindow* BasicWindow::findChildByHandle(const QWidget* widget)
{
    if (!widget)
        return nullptr;
    if (handle() == widget)
        return this;
    for (BasicWindow* child : children)
        if (BasicWindow* found = child->findChildByHandle(widget))
            return found;
    return nullptr;
}

void BasicWindow::setFontMessage(const QFont& newFont, bool)
{
    if (QWidget* widget = handle())
        widget->setFont(newFont);
}

std::optional<QFont> BasicWindow::getFontMessage()
{
    if (const QWidget* widget = handle())
        return widget->font();
    return std::nullopt;
}

// The caption is stored even without a widget, and create of a callback window puts it on the new
// one.
void BasicWindow::setCaption(const qor::STRING& text)
{
    captionText = text;
    QWidget* widget = handle();
    if (!widget)
        return;
    // A control shows its caption as its text; getText reads it back from there.
    if (widget->property("text").isValid())
        widget->setProperty("text", toQString(text));
    else
        widget->setWindowTitle(toQString(text));
}

// Position and size are applied as pairs: one CW_USEDEFAULT coordinate leaves the widget where it
// is, and the same holds for the size. The fields keep the values as given, while the widget gets
// negative sizes as 0.
void BasicWindow::setBounds(int newX, int newY, int newWidth, int newHeight)
{
    left = newX;
    top = newY;
    widthValue = newWidth;
    heightValue = newHeight;
    QWidget* widget = handle();
    if (!widget)
        return;
    if (newX != CW_USEDEFAULT && newY != CW_USEDEFAULT)
        widget->move(newX, newY);
    if (newWidth != CW_USEDEFAULT && newHeight != CW_USEDEFAULT)
        widget->resize(std::max(newWidth, 0), std::max(newHeight, 0));
}

// ---- CallbackWindow ----

// One dispatch or close of the window under way. When the last one ends with the
// close accepted and the window destroyed, the parent and the owner let go of the
// object, and whichever owns it deletes it: nothing may touch the object after this
// guard has gone.
class CallbackWindow::Nesting {
public:
    explicit Nesting(CallbackWindow& window) : window(window) { ++window.depth; }
    ~Nesting()
    {
        // Only the outermost guard goes on. A handler further up the stack may still be using the
        // object.
        if (--window.depth > 0)
            return;
        if (window.destroyedFlag)
            window.markHandleDestroyed();
        // Both flags are needed: an accepted close may not have destroyed the widget yet, and a
        // widget destroyed without an accepted close leaves the object to its owner.
        if (!window.closeAcceptedFlag || !window.destroyedFlag)
            return;
        // Read into locals because the first removeChild may already delete the window, after
        // which its members are gone.
        BasicWindow* parent = window.parent();
        BasicWindow* owner = window.owner();
        CallbackWindow* self = &window;
        bool kept = false;
        // A parent that is also the owner deletes the object here. A parent that is not answers
        // false, and the owner's call below then does it.
        if (parent)
            kept = parent->removeChild(self, false);
        if (owner && owner != parent)
            owner->removeChild(self, kept);
    }
    Nesting(const Nesting&) = delete;
    Nesting& operator=(const Nesting&) = delete;

private:
    CallbackWindow& window;
};

// The kind is what allows a BasicWindow pointer to be cast to CallbackWindow, as the tree drag
// handlers do with their parent.
CallbackWindow::CallbackWindow(BasicWindow* owner)
{
    kind = windowKindCallback;
    adoptOwner(owner);
}

CallbackWindow::~CallbackWindow()
{
    killTimer(1);
    timer1 = false;
    hideToolTip();
    tip.reset();
    if (statusBarWindow) {
        statusBarWindow->close();
        statusBarWindow.reset();
    }
    if (WindowHost* widget = host.data()) {
        widget->detach();
        // This destructor can run at the end of a message that the widget itself is delivering, so
        // the widget is hidden now and deleted from the event loop. One that is already being
        // destroyed is left to finish.
        if (!widget->destroying) {
            widget->hide();
            widget->deleteLater();
        }
    }
    layout.reset();
}

// The guard keeps the object alive until the base close has returned; when it ends, this object
// may be deleted, so a caller without a guard of its own must not touch the window afterwards.
ProcessStatus CallbackWindow::close()
{
    Nesting nesting(*this);
    killTimer(1);
    timer1 = false;
    hideToolTip();
    if (statusBarWindow) {
        statusBarWindow->close();
        statusBarWindow.reset();
    }
    // Set before the base close runs, because the outermost guard reads it together with
    // destroyedFlag, which WM_DESTROY sets on the way.
    closeAcceptedFlag = true;
    return BasicWindow::close();
}

// The window's own widget is not touched: the font goes to the children that have none of their
// own, and a callback child hands it on in the same way.
void CallbackWindow::setFontMessage(const QFont& newFont, bool redraw)
{
    const std::vector<BasicWindow*> childrenNow = childWindows();
    for (BasicWindow* child : childrenNow)
        if (!child->font.hasHandle())
            child->setFontMessage(newFont, redraw);
}

// Climbs the parents until one has a font. A top window without one gives no value.
std::optional<QFont> CallbackWindow::getFontMessage()
{
    if (font.hasHandle())
        return font.handle();
    return parent() ? parent()->getFontMessage() : std::nullopt;
}

ProcessStatus CallbackWindow::handleCreate() { return psPROCESSED; }
void CallbackWindow::emptyHook() {}
// Children are asked before anything is closed, so a refusal at this point leaves the whole window
// as it was.
ProcessStatus CallbackWindow::handleClose() { return canClose() ? close() : psDO_DEFAULT; }
ProcessStatus CallbackWindow::handleDestroy() { return psPROCESSED; }
ProcessStatus CallbackWindow::handleShow() { return psDO_DEFAULT; }
ProcessStatus CallbackWindow::handleHide() { return psDO_DEFAULT; }
void CallbackWindow::handleMdiActivate(bool) {}

// Without a background brush the erase is left to the default handling.
ProcessStatus CallbackWindow::handleEraseBackground(BackgroundDevice& device)
{
    if (!background.hasHandle())
        return psDO_DEFAULT;
    device.fillRect(QRect(QPoint(0, 0), clientSize), background);
    return psPROCESSED;
}

ProcessStatus CallbackWindow::handleRepaint(RepaintDevice&) { return psDO_DEFAULT; }
// The default statuses differ in timing: a change in an edit or a selection is sent, so the parent
// has handled it before this call goes on, while a command is posted and handled later.
ProcessStatus CallbackWindow::handleEditChange(int) { return psSEND_TO_PARENT; }
// Buttons and scroll bars end in handleCommand by default, so one override of it sees them along
// with the menu commands.
ProcessStatus CallbackWindow::handleButtonClick(int id) { return handleCommand(id); }
ProcessStatus CallbackWindow::handleSelectionChange(int) { return psSEND_TO_PARENT; }
ProcessStatus CallbackWindow::handleNotification(int, int) { return psSEND_TO_PARENT; }
ProcessStatus CallbackWindow::handleCommand(int) { return psPOST_TO_PARENT; }
ProcessStatus CallbackWindow::handleControlScroll(int id) { return handleCommand(id); }

// A scroll without a known control, such as one with a null scroll bar, gives the id -1 and goes
// to the default handling.
ProcessStatus CallbackWindow::handleVertScroll(int, int, QWidget* scrollBar)
{
    const int scrollId = controlIdOf(scrollBar);
    return scrollId < 0 ? psDO_DEFAULT : handleControlScroll(scrollId);
}

ProcessStatus CallbackWindow::handleHorizScroll(int, int, QWidget* scrollBar)
{
    const int scrollId = controlIdOf(scrollBar);
    return scrollId < 0 ? psDO_DEFAULT : handleControlScroll(scrollId);
}

ProcessStatus CallbackWindow::handleCaptureChanged() { return psDO_DEFAULT; }
ProcessStatus CallbackWindow::handleMouseMove(WPARAM, QPoint) { return psDO_DEFAULT; }
ProcessStatus CallbackWindow::handleLeftButton(UINT, WPARAM, QPoint) { return psDO_DEFAULT; }
ProcessStatus CallbackWindow::handleRightButton(UINT, WPARAM, QPoint) { return psDO_DEFAULT; }

// The layout gets the full client size, and everything is then repainted because the children may
// have moved.
ProcessStatus CallbackWindow::handleResize(QSize newSize)
{
    if (layout) {
        layout->arrange(childWindows(), newSize);
        invalidate(QRect(), true);
    }
    return psDO_DEFAULT;
}

void CallbackWindow::handleDropFile(const qor::STRING&, int, int) {}
void CallbackWindow::handleFind(const qor::STRING&, bool, bool, bool) {}
void CallbackWindow::handleReplace(const qor::STRING&, const qor::STRING&, bool, bool, bool) {}
ProcessStatus CallbackWindow::handleDdeInitiate(const qor::STRING&, const qor::STRING&) { return psDO_DEFAULT; }
ProcessStatus CallbackWindow::handleDdeExecute(const qor::STRING&) { return psDO_DEFAULT; }
void CallbackWindow::handleHelp(int, int controlId)
{
    tip = std::make_unique<ToolTipWindow>();
    // A control that yields no tip leaves none behind. Otherwise timer 2 is started, since its
    // tick is what takes the tip away again.
    if (tip->createForControl(this, controlId) == psDO_DEFAULT) {
        tip.reset();
        return;
    }
    setTimer(2, toolTipCheckMilliseconds);
    tipTimer = true;
}
void CallbackWindow::handleTimer() {}
void CallbackWindow::handleSetFocus() {}
ProcessStatus CallbackWindow::handleKeyDown(int) { return psDO_DEFAULT; }
ProcessStatus CallbackWindow::handleKeyUp(int) { return psDO_DEFAULT; }
ProcessStatus CallbackWindow::handleCharacter(int) { return psDO_DEFAULT; }
void CallbackWindow::handleKillFocus() {}
ProcessStatus CallbackWindow::handleMessage(UINT, WPARAM, LPARAM) { return psDO_DEFAULT; }

LRESULT CallbackWindow::defaultProc(UINT message, WPARAM, LPARAM)
{
    WindowHost* widget = host.data();
    return widget ? widget->defaultHandling(message) : 0;
}

// Passed up while the parent is a callback window; a parent of another kind, or none, ends the way
// without effect.
void CallbackWindow::handleTreeDragOver(TreeView* treeView, TreeNode* dragged, TreeNode* under)
{
    if (parent() && parent()->windowKind() & windowKindCallback)
        static_cast<CallbackWindow*>(parent())->handleTreeDragOver(treeView, dragged, under);
}

void CallbackWindow::handleTreeDrop(TreeView* treeView, TreeNode* dragged, TreeNode* target)
{
    if (parent() && parent()->windowKind() & windowKindCallback)
        static_cast<CallbackWindow*>(parent())->handleTreeDrop(treeView, dragged, target);
}

bool CallbackWindow::translateAccelerator(const Message&) { return false; }

// -1 means that no window of this tree has the widget. The widget of this window itself gives its
// own id.
int CallbackWindow::controlIdOf(const QWidget* control)
{
    const BasicWindow* found = findChildByHandle(control);
    return found ? found->id : -1;
}

void CallbackWindow::setModifiers(bool altKey, bool shiftKey, bool controlKey)
{
    alt = altKey;
    shift = shiftKey;
    control = controlKey;
}

// Returns psDO_DEFAULT if the window exists already or a child has no parent with a window. The
// host and the handle are set before WM_CREATE, so that handleCreate can already make children in
// the widget.
ProcessStatus CallbackWindow::create(BasicWindow* parentWindow)
{
    // Read before there is a widget to read them from.
    const std::uint32_t styles = style();
    // Once the handle is set, style() would report the widget's state, still hidden, and the
    // request for WS_VISIBLE would be lost.
    const bool asChild = styles & WS_CHILD;
    // A second window would leave the first one dispatching to the same object.
    if (hasWindow() || (asChild && (!parentWindow || !parentWindow->hasWindow())))
        return psDO_DEFAULT;
    adoptParent(parentWindow, asChild);
    // Without WS_CHILD the widget gets no Qt parent and is a window of its own, even if a parent
    // window was given.
    auto* made = new WindowHost(*this, asChild ? parentWindow->handle() : nullptr);
    host = made;
    setHandle(made);
    if (!caption().isEmpty())
        made->setWindowTitle(toQString(caption()));
    if (x() != CW_USEDEFAULT && y() != CW_USEDEFAULT)
        made->move(x(), y());
    if (width() != CW_USEDEFAULT && height() != CW_USEDEFAULT)
        made->resize(std::max(width(), 0), std::max(height(), 0));
    made->setAcceptDrops(exStyle() & WS_EX_ACCEPTFILES);
    made->setEnabled(!(styles & WS_DISABLED));
    made->deliver(WM_CREATE, 0, 0);
    if (!host)
        return psDO_DEFAULT;
    made->resizeSurface();
    // Measured after WM_CREATE, so that a caption set by handleCreate counts. If only one side is
    // 0, the other is kept.
    if (width() == 0 || height() == 0) {
        autoSize(width(), height());
        made->resize(std::max(width(), 0), std::max(height(), 0));
    }
    font.selectStockFont(ANSI_VAR_FONT);
    // Shown last, so that the window first appears with its final size.
    if (styles & WS_VISIBLE)
        made->show();
    return psPROCESSED;
}

QWidget* CallbackWindow::widget() const { return hasWindow() ? host.data() : nullptr; }

// The answer is worked out before the guard ends, because the end of the guard may delete this
// object.
LRESULT CallbackWindow::deliver(UINT message, WPARAM wParam, LPARAM lParam)
{
    Nesting nesting(*this);
    return dispatchMessage(message, wParam, lParam);
}

// A handler's psPROCESSED answers with messageResult, and psDO_DEFAULT asks the widget's default
// handling. Cases that set no status count as processed.
LRESULT CallbackWindow::dispatchMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    messageResult = 0;
    ProcessStatus status = psPROCESSED;
    switch (message) {
    case WM_INITDIALOG:
    case WM_CREATE:
        if (message == WM_INITDIALOG)
            messageResult = 1;
        // Cleared so that an object whose window was destroyed can be created again without being
        // taken for a closed one.
        closeAcceptedFlag = false;
        destroyedFlag = false;
        status = handleCreate();
        break;
    case WM_DESTROY:
        // The application's main window ends the loop with the application object.
        status = handleDestroy();
        // Set only after handleDestroy, so that the handler still runs as for a living window.
        destroyedFlag = true;
        if (Application* application = registeredApplication(); application && application->mainWindow() == this)
            setStopFlag(true);
        break;
    case WM_ENDSESSION:
        // With wParam 0 the session goes on after all, so this is an ordinary message. Otherwise
        // it is treated like WM_CLOSE.
        if (wParam == 0) {
            status = handleMessage(message, wParam, lParam);
            break;
        }
        [[fallthrough]];
    case WM_CLOSE:
        // The status stays psPROCESSED even on a refusal, so no default handling closes the window
        // behind the handler's back.
        closeAcceptedFlag = handleClose() == psPROCESSED;
        break;
    case WM_SHOWWINDOW:
        status = wParam ? handleShow() : handleHide();
        break;
    case WM_SETFOCUS:
        status = psDO_DEFAULT;
        handleSetFocus();
        break;
    case WM_KILLFOCUS:
        status = psDO_DEFAULT;
        caret = false; // the caret goes with the focus
        handleKillFocus();
        break;
    case WM_PAINT: {
        RepaintDevice device(*this);
        status = handleRepaint(device);
        break;
    }
    case WM_ERASEBKGND: {
        // 1 tells the sender that the background is erased. It counts only if the handler
        // processed the message; otherwise the default handling gives the answer.
        messageResult = 1;
        BackgroundDevice device(*this);
        status = handleEraseBackground(device);
        break;
    }
    case WM_SIZE:
        // The size is packed into lParam, width low and height high: 0x00C80140 is 320 by 200.
        clientSize = QSize(lowWord(static_cast<WPARAM>(lParam)), highWord(static_cast<WPARAM>(lParam)));
        if (statusBarWindow) {
            statusBarWindow->autoSize(clientSize.width(), statusBarHeight);
            // The bar is placed along the bottom edge before handleResize runs. clientSize still
            // includes its height, so a handler that wants the free area has to subtract it.
            statusBarWindow->setBounds(0, clientSize.height() - statusBarHeight, statusBarWindow->width(),
                                       statusBarWindow->height());
        }
        status = handleResize(clientSize);
        break;
    case WM_GETDLGCODE:
        messageResult = DLGC_WANTARROWS | DLGC_WANTTAB | DLGC_WANTALLKEYS | DLGC_WANTCHARS;
        break;
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
    case WM_KEYUP:
    case WM_SYSKEYUP: {
        const bool down = message == WM_KEYDOWN || message == WM_SYSKEYDOWN;
        // The flags change before the handler is called, so handleKeyDown already sees Shift as
        // held when Shift itself goes down.
        if (wParam == VK_MENU)
            alt = down;
        else if (wParam == VK_SHIFT)
            shift = down;
        else if (wParam == VK_CONTROL)
            control = down;
        status = down ? handleKeyDown(static_cast<int>(wParam)) : handleKeyUp(static_cast<int>(wParam));
        break;
    }
    case WM_CHAR:
        alt = lParam & KF_ALTDOWN_BIT;
        status = handleCharacter(static_cast<int>(wParam));
        break;
    case WM_MOUSEMOVE:
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
    case WM_LBUTTONDBLCLK:
    case WM_RBUTTONDOWN:
    case WM_RBUTTONUP:
    case WM_RBUTTONDBLCLK: {
        // Mouse messages carry Control and Shift but not Alt, so alt keeps what the last key
        // message or setModifiers said.
        control = wParam & MK_CONTROL;
        shift = wParam & MK_SHIFT;
        // A button pressed or released while a tip shows only takes the tip away.
        if (message != WM_MOUSEMOVE && tip) {
            hideToolTip();
            break;
        }
        const QPoint point = pointFromLParam(lParam);
        // The comparison relies on the order of the message numbers: the three left-button
        // messages come before the right-button ones. The move has the lowest number and is taken
        // out first.
        if (message == WM_MOUSEMOVE)
            status = handleMouseMove(wParam, point);
        else if (message <= WM_LBUTTONDBLCLK)
            status = handleLeftButton(message, wParam, point);
        else
            status = handleRightButton(message, wParam, point);
        break;
    }
    case WM_COMMAND:
        hideToolTip();
        if (!commands) {
            status = psDO_DEFAULT;
        } else if (lParam == 0) {
            // An lParam of 0 marks a command that comes from no control, such as a menu item.
            status = handleCommand(lowWord(wParam));
        } else {
            const int commandId = lowWord(wParam);
            // A control packs its code above its id: 0x00010065 is code 1, a list selection
            // change, from control 101.
            switch (const int code = highWord(wParam)) {
            case EN_CHANGE:
            case EN_CHANGE_RICH:
                status = handleEditChange(commandId);
                break;
            case BN_CLICKED:
                status = handleButtonClick(commandId);
                break;
            case LBN_SELCHANGE:
                status = handleSelectionChange(commandId);
                break;
            default:
                status = handleNotification(code, commandId);
            }
        }
        break;
    case WM_NOTIFY:
        hideToolTip();
        if (!commands) {
            // A selection change with action 0 is passed over. The notification names a widget,
            // which controlIdOf turns into the id the handler expects.
            status = psDO_DEFAULT;
        } else if (const auto* notification = reinterpret_cast<const Notification*>(lParam);
                   notification && notification->code == TVN_SELCHANGED && notification->action != 0) {
            status = handleSelectionChange(controlIdOf(notification->control));
        }
        // Every other code, the tree view's begin-drag too (it comes with the controls),
        // reaches no handler.
        break;
    case WM_VSCROLL:
    case WM_HSCROLL: {
        hideToolTip();
        const int code = lowWord(wParam);
        const int position = highWord(wParam);
        auto* scrollBar = reinterpret_cast<QWidget*>(lParam);
        status = message == WM_VSCROLL ? handleVertScroll(code, position, scrollBar)
                                       : handleHorizScroll(code, position, scrollBar);
        break;
    }
    case WM_CAPTURECHANGED:
        status = handleCaptureChanged();
        break;
    case WM_TIMER:
        // Timer 1 belongs to the window's own handler and timer 2 to the tool tips; other ids are
        // dropped.
        if (wParam == 1)
            handleTimer();
        else if (wParam == 2)
            checkToolTip();
        break;
    case WM_DROPFILES:
        if (const auto* files = reinterpret_cast<const DroppedFiles*>(wParam)) {
            const int count = static_cast<int>(files->names.size());
            for (int index = 0; index < count; ++index)
                if (!files->names[index].isEmpty())
                    handleDropFile(fromQString(files->names[index]), index + 1, count);
        }
        break;
    case WM_HELP:
        hideToolTip();
        if (const auto* info = reinterpret_cast<const HelpInfo*>(lParam))
            handleHelp(info->contextType, info->controlId);
        break;
    default:
        status = handleMessage(message, wParam, lParam);
    }

    // The parent gets the message unchanged and its answer is not used. A posted message is
    // handled after this dispatch, so a handler must not return psPOST_TO_PARENT if lParam points
    // to something that lives only during the call. Without a parent the answer is messageResult.
    if (parent() && (status == psSEND_TO_PARENT || status == psPOST_TO_PARENT)) {
        if (status == psSEND_TO_PARENT)
            frond::sendMessage(parent()->handle(), message, wParam, lParam);
        else
            frond::postMessage(parent()->handle(), message, wParam, lParam);
        status = psPROCESSED;
    }
    const LRESULT answer = status == psDO_DEFAULT ? defaultProc(message, wParam, lParam) : messageResult;
    // The deliver guard counts as one, so this holds only in the outermost dispatch; a nested one
    // leaves the handle to the callers still running.
    if (destroyedFlag && depth < 2)
        markHandleDestroyed();
    return answer;
}

// The raised depth stops a guard that ends inside the loop from deleting the object while this
// function still needs it. If the stop flag is already set no loop starts, and the flag is not
// cleared here.
void CallbackWindow::messageLoop()
{
    ++depth;
    if (!stopping) {
        QEventLoop loop;
        runningLoops.push_back(&loop);
        loop.exec();
        runningLoops.pop_back();
    }
    --depth;
}

namespace {

// Process-wide, as the cursor is: the control under it at the last tick of timer 2,
// and the control whose tip was shown last. Only compared, never followed.
const BasicWindow* controlAtLastTick = nullptr;
const BasicWindow* lastTipShown = nullptr;

} // namespace

void CallbackWindow::showToolTip(const qor::STRING& text)
{
    // A tip already on screen only changes its text, so the window below is neither raised nor
    // given the focus again.
    if (tip && tip->hasWindow()) {
        tip->setText(text);
        return;
    }
    tip = std::make_unique<ToolTipWindow>();
    tip->create(this, text);
    if (!tipTimer) {
        setTimer(2, toolTipCheckMilliseconds);
        tipTimer = true;
    }
    if (QWidget* shown = tip->widget())
        shown->raise();
    // The tip must not keep the focus, so it goes to this window, which is first restored if it
    // was minimized.
    if (QWidget* own = widget()) {
        if (own->isMinimized()) {
            setStyle(style() | WS_VISIBLE);
            own->showNormal();
        }
        own->setFocus();
    }
}

void CallbackWindow::hideToolTip()
{
    // A tip that is handling one of its own messages goes at a later hide.
    if (!tip || tip->nestingDepth() > 0)
        return;
    // Closed before the pointer lets go of it, so that its widget goes in the ordinary way.
    tip->close();
    tip.reset();
}

// A tip needs two ticks over the same control. The first tick over a control only remembers it,
// the second shows its tip, and the third takes the tip away; it does not come back until another
// control's tip has been shown.
void CallbackWindow::checkToolTip()
{
    hideToolTip();
    const QWidget* own = widget();
    BasicWindow* under = own ? findChildAt(own->mapFromGlobal(QCursor::pos())) : nullptr;
    if (under && under == controlAtLastTick) {
        // The control's own text comes first, then the application's string with the control's id.
        // Ids of 0 and below have no string to look up.
        qor::STRING text = under->tipText;
        if (text.isEmpty() && under->id > 0)
            if (Application* application = registeredApplication())
                text = application->getString(under->id);
        if (!text.isEmpty() && under != lastTipShown) {
            showToolTip(text);
            lastTipShown = under;
        }
    }
    controlAtLastTick = under;
}

void CallbackWindow::setStopFlag(bool stop)
{
    stopping = stop;
    // Every loop of the window ends, the nested ones too.
    if (stop)
        for (QEventLoop* loop : runningLoops)
            loop->quit();
}

// Needs a created window: without a widget nothing is started and the answer is false. timer1
// follows timer 1 only.
bool CallbackWindow::setTimer(int timerId, int milliseconds)
{
    WindowHost* widget = host.data();
    if (!widget || !widget->startFrondTimer(timerId, milliseconds))
        return false;
    if (timerId == 1)
        timer1 = true;
    return true;
}

bool CallbackWindow::killTimer(int timerId)
{
    if (timerId == 1)
        timer1 = false;
    WindowHost* widget = host.data();
    return widget && widget->stopFrondTimer(timerId);
}

// Taking a capture already held does nothing, so no message is sent for it.
void CallbackWindow::setCapture()
{
    WindowHost* widget = host.data();
    if (!widget || !hasWindow())
        return;
    QPointer<QWidget> previous = QWidget::mouseGrabber();
    if (previous == widget)
        return;
    // Grabbed before the loser is told, so that its handler finds the capture already moved. The
    // QPointer turns null if the former holder goes meanwhile, and a plain Qt widget gets no
    // message.
    widget->grabMouse();
    if (auto* losing = dynamic_cast<WindowHost*>(previous.data()))
        losing->deliver(WM_CAPTURECHANGED, 0, 0);
}

void CallbackWindow::releaseCapture()
{
    WindowHost* widget = host.data();
    // Only the holder may release; otherwise a late call would take the mouse from another window.
    if (!widget || QWidget::mouseGrabber() != widget)
        return;
    widget->releaseMouse();
    widget->deliver(WM_CAPTURECHANGED, 0, 0);
}

void CallbackWindow::postMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    frond::postMessage(handle(), message, wParam, lParam);
}

// A null bar just removes the present one. The new bar is placed at the next WM_SIZE, not here.
void CallbackWindow::setStatusBar(std::unique_ptr<BasicWindow> bar)
{
    if (statusBarWindow)
        statusBarWindow->close();
    // The bar now belongs to the unique_ptr, so its former owner has to forget it; otherwise that
    // owner's destructor would delete it a second time.
    if (bar && bar->owner())
        bar->owner()->forget(bar.get());
    statusBarWindow = std::move(bar);
}

// Replaces and deletes the former manager. Nothing is arranged until the next resize.
void CallbackWindow::setLayoutManager(std::unique_ptr<LayoutManager> manager) { layout = std::move(manager); }

} // namespace frond
