/*
 * Puts Qt widgets behind the window interface of controls and turns their events into messages to
 * the parent. create is the common path: it joins the parent, asks makeWidget for the widget, then
 * applies position, size, font and event filter. Right presses travel from the filter to
 * controlProc, which runs the popup menu and sends WM_COMMAND. In the tree view, the widget's
 * mouse handlers drive dragPressed, dragMoved and dragReleased, which share pressed, dragged and
 * highlight; insertNode makes a node along with its item, and findNode leads from an item back to
 * its node.
 */
#include "frond/controls.h"

#include "frond/application_object.h"
#include "frond/text.h"

#include <QAction>
#include <QApplication>
#include <QCursor>
#include <QEvent>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPalette>
#include <QTreeWidget>
#include <QVariant>

namespace frond {

namespace {

// addItem writes this property and commandIdOf reads it; an action without it yields an invalid
// QVariant, whose toInt is 0.
const char* const commandIdProperty = "frondCommandId";

} // namespace

// ---- Menu ----

Menu::Menu() = default;
// Defined here because the header only declares QMenu, and unique_ptr needs the complete type to
// delete it.
Menu::~Menu() = default;

void Menu::createMenu()
{
    if (!menu)
        menu = std::make_unique<QMenu>();
}

QAction* Menu::addItem(const qor::STRING& text, int commandId)
{
    createMenu();
    QAction* action = menu->addAction(toQString(text));
    action->setProperty(commandIdProperty, commandId);
    return action;
}

int Menu::commandIdOf(const QAction* action)
{
    return action ? action->property(commandIdProperty).toInt() : 0;
}

// ---- ControlWindow ----

// Hands the control's events to controlProc before its widget sees them.
class ControlWindow::Filter : public QObject {
public:
    explicit Filter(ControlWindow& control) : control(control) {}

protected:
    // Returning true keeps the press from the widget, whatever controlProc answered; false lets
    // the widget handle the event as usual. Without a popup menu, right presses go to the widget
    // too.
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() != QEvent::MouseButtonPress || !control.popupMenu)
            return false;
        const auto* press = static_cast<QMouseEvent*>(event);
        if (press->button() != Qt::RightButton)
            return false;
        const QPoint at = press->position().toPoint();
        control.controlProc(WM_RBUTTONDOWN, MK_RBUTTON, pointToLParam(at));
        return true;
    }

private:
    ControlWindow& control;
};

ControlWindow::ControlWindow(BasicWindow* owner)
{
    kind = windowKindControl;
    adoptOwner(owner);
    setStyle(WS_CHILD | WS_VISIBLE | WS_TABSTOP);
}

ControlWindow::~ControlWindow()
{
    // The filter refers to this control, so it goes first: events sent while the widget is torn
    // down no longer reach controlProc.
    filter.reset();
    delete handle();
}

ProcessStatus ControlWindow::close()
{
    // BasicWindow::close may destroy the widget, and the QPointer then turns null, which the test
    // after it relies on.
    QPointer<QWidget> widget = handle();
    if (!widget)
        return psPROCESSED;
    BasicWindow* parentWindow = parent();
    const ProcessStatus status = BasicWindow::close();
    // A child widget's close only hides it: the window goes as a control's does.
    if (widget) {
        widget->hide();
        // Deferred, because close may be running inside one of the widget's own event handlers.
        widget->deleteLater();
        markHandleDestroyed();
    }
    if (parentWindow)
        parentWindow->removeChild(this, false); // may delete this object
    return status;
}

ProcessStatus ControlWindow::create(BasicWindow* parentWindow)
{
    setStyle(style() | WS_CHILD);
    const std::uint32_t styles = style();
    if (hasWindow() || !parentWindow || !parentWindow->hasWindow())
        return psDO_DEFAULT;
    // The parent is joined before the widget is made, so a class without a widget is still among
    // the parent's children when psDO_DEFAULT is returned.
    adoptParent(parentWindow, true);
    QWidget* made = makeWidget(parentWindow->handle());
    if (!made)
        return psDO_DEFAULT;
    setHandle(made);
    // Both coordinates must be given; if either is CW_USEDEFAULT, the widget stays where Qt puts
    // it.
    if (x() != CW_USEDEFAULT && y() != CW_USEDEFAULT)
        made->move(x(), y());
    if (width() != CW_USEDEFAULT && height() != CW_USEDEFAULT)
        made->resize(std::max(width(), 0), std::max(height(), 0));
    made->setEnabled(!(styles & WS_DISABLED));
    if (id >= 0 && tipText.isEmpty())
        if (Application* application = registeredApplication())
            tipText = application->getString(id);
    // The font first, so that a measured side fits the text in the font it shows.
    if (font.hasHandle())
        setFontMessage(font.handle(), true);
    else
        font.useParentFont();
    if (width() == 0 || height() == 0) {
        autoSize(width(), height());
        made->resize(std::max(width(), 0), std::max(height(), 0));
    }
    if (subclassRequests > 0 && !filter) {
        // subclass() counts itself again, so the number of requests is unchanged: two early
        // requests go from 2 to 1 and back to 2, with one filter installed.
        --subclassRequests;
        subclass();
    }
    if (styles & WS_VISIBLE)
        made->show();
    return psPROCESSED;
}

QWidget* ControlWindow::makeWidget(QWidget*) { return nullptr; }

void ControlWindow::subclass()
{
    // Counted before the checks, so a request without a widget is remembered for create; further
    // requests with a filter in place only raise the count.
    ++subclassRequests;
    QWidget* widget = handle();
    if (!widget || filter)
        return;
    filter = std::make_unique<Filter>(*this);
    widget->installEventFilter(filter.get());
}

LRESULT ControlWindow::controlProc(UINT message, WPARAM, LPARAM)
{
    if (message != WM_RBUTTONDOWN || !popupMenu || !popupMenu->handle())
        return 0;
    // exec runs its own event loop until the menu closes, so the parent is asked for only
    // afterwards. A dismissed menu gives null, and the parent still gets WM_COMMAND, with id 0.
    const QAction* chosen = popupMenu->handle()->exec(QCursor::pos());
    BasicWindow* parentWindow = parent();
    if (!parentWindow)
        return 0;
    return sendMessage(parentWindow->handle(), WM_COMMAND, makeWParam(Menu::commandIdOf(chosen), 0), 0);
}

// ---- Label ----

Label::Label(BasicWindow* owner) : ControlWindow(owner) { setStyle(style() | SS_SIMPLE); }

QWidget* Label::makeWidget(QWidget* parentWidget)
{
    auto* label = new QLabel(toQString(caption()), parentWidget);
    // The brush stands in for the colour the parent would answer for a static text.
    if (background.hasHandle()) {
        QPalette palette = label->palette();
        palette.setBrush(QPalette::Window, background.handle());
        label->setPalette(palette);
        // A QLabel leaves its background unpainted by default, so the brush in the palette shows
        // only with this set.
        label->setAutoFillBackground(true);
    }
    return label;
}

// ---- Button ----

Button::~Button() { bitmap.release(); }

// ---- TreeNode ----

TreeNode* TreeNode::findNode(const QTreeWidgetItem* wanted)
{
    // The root node's item is null, so a null argument would match the root; dragPressed and
    // dragMoved test for null before they call this.
    if (item == wanted)
        return this;
    for (const std::unique_ptr<TreeNode>& child : children)
        if (TreeNode* found = child->findNode(wanted))
            return found;
    return nullptr;
}

// ---- TreeView ----

// The tree's widget: the drag by the left button, kept by the tree view itself, since
// the widget holds the mouse while the button is down.
class TreeView::Widget : public QTreeWidget {
public:
    Widget(TreeView& view, QWidget* parentWidget) : QTreeWidget(parentWidget), view(view)
    {
        setHeaderHidden(true);
        setColumnCount(1);
    }

protected:
    void mousePressEvent(QMouseEvent* event) override
    {
        // The base handler goes first, so a press that changes the current item sends
        // TVN_SELCHANGED before any drag can begin.
        QTreeWidget::mousePressEvent(event);
        if (event->button() == Qt::LeftButton) {
            pressPoint = event->position().toPoint();
            view.dragPressed(itemAt(pressPoint));
        }
    }
    void mouseMoveEvent(QMouseEvent* event) override
    {
        const QPoint at = event->position().toPoint();
        // Once a node is pressed, moves bypass QTreeWidget, so its own selecting by dragging does
        // not interfere.
        if (!(event->buttons() & Qt::LeftButton) || !view.pressed) {
            QTreeWidget::mouseMoveEvent(event);
            return;
        }
        // The distance is the sum of both offsets: with a drag distance of 10, a move by (6, 4)
        // starts the drag and one by (5, 4) does not. Once begun, the drag goes on even when the
        // cursor returns to the press point.
        if (view.dragged || (at - pressPoint).manhattanLength() >= QApplication::startDragDistance())
            view.dragMoved(itemAt(at));
    }
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        if (event->button() == Qt::LeftButton && view.dragged)
            view.dragReleased();
        else
            QTreeWidget::mouseReleaseEvent(event);
        view.pressed = nullptr;
    }

private:
    TreeView& view;
    QPoint pressPoint;
};

TreeView::TreeView(BasicWindow* owner) : ControlWindow(owner) {}

TreeView::~TreeView()
{
    // Clearing can change the current item and so call notifyParent, which needs the view intact.
    // The widget itself is deleted later, in ~ControlWindow, when this class's members are gone.
    if (auto* tree = qobject_cast<QTreeWidget*>(handle()))
        tree->clear();
    // The nodes point at items that are gone now.
    root.reset();
}

QWidget* TreeView::makeWidget(QWidget* parentWidget)
{
    auto* tree = new Widget(*this, parentWidget);
    // The lambda holds this view, and the connection lasts as long as the tree. current is null
    // when no item is current any more, and the parent then gets a null item.
    QObject::connect(tree, &QTreeWidget::currentItemChanged,
                     [this](QTreeWidgetItem* current, QTreeWidgetItem*) { notifyParent(TVN_SELCHANGED, current); });
    return tree;
}

TreeNode* TreeView::insertNode(TreeNode* parentNode, const qor::STRING& text)
{
    auto* tree = qobject_cast<QTreeWidget*>(handle());
    if (!tree)
        return nullptr;
    if (!parentNode)
        parentNode = root.get();
    // Only the root has no item, so its children become top-level items of the tree. Item and node
    // are both appended, which keeps their orders equal.
    QTreeWidgetItem* item = parentNode->item ? new QTreeWidgetItem(parentNode->item) : new QTreeWidgetItem(tree);
    item->setText(0, toQString(text));
    parentNode->children.push_back(std::make_unique<TreeNode>(item, text));
    // The children are held by unique_ptr, so this pointer stays valid when the vector grows.
    return parentNode->children.back().get();
}

void TreeView::notifyParent(int code, QTreeWidgetItem* item)
{
    BasicWindow* parentWindow = parent();
    if (!parentWindow)
        return;
    // Lives on the stack and is sent by address, so a receiver must copy what it needs before it
    // returns. A negative id is sent as 0.
    Notification notification;
    notification.code = code;
    notification.control = handle();
    notification.action = selectionAction;
    notification.item = item;
    sendMessage(parentWindow->handle(), WM_NOTIFY, static_cast<WPARAM>(std::max(id, 0)),
                reinterpret_cast<LPARAM>(&notification));
}

// A press on empty space leaves pressed null, and the moves that follow start no drag.
void TreeView::dragPressed(QTreeWidgetItem* item) { pressed = item ? root->findNode(item) : nullptr; }

void TreeView::dragMoved(QTreeWidgetItem* item)
{
    // The first move past the threshold lands here with pressed set, as mouseMoveEvent checks.
    // dragged is set before the notification, so draggedNode() already answers while the parent
    // handles TVN_BEGINDRAG.
    if (!dragged) {
        dragged = pressed;
        notifyParent(TVN_BEGINDRAG, dragged->item);
    }
    TreeNode* under = item ? root->findNode(item) : nullptr;
    // Backgrounds are touched only when the node under the cursor changes; over empty space under
    // is null and the old highlight is just removed.
    if (under != highlight) {
        // The drop highlight: the node under the cursor, apart from the selection.
        if (highlight && highlight->item)
            highlight->item->setBackground(0, QBrush());
        highlight = under;
        if (highlight && highlight->item)
            highlight->item->setBackground(0, handle()->palette().brush(QPalette::Highlight));
    }
    BasicWindow* parentWindow = parent();
    // The kind bit is what makes the cast to CallbackWindow valid. The call comes with each move
    // over a node, the dragged one included, not only when the highlight changes.
    if (under && parentWindow && parentWindow->windowKind() & windowKindCallback)
        static_cast<CallbackWindow*>(parentWindow)->handleTreeDragOver(this, dragged, under);
}

void TreeView::dragReleased()
{
    // Copied and cleared before the parent is called, so its drop handler finds no drag under way,
    // even if it changes the tree or runs a dialog. A release over empty space or over the dragged
    // node itself ends the drag without a drop.
    TreeNode* source = dragged;
    TreeNode* target = highlight;
    if (highlight && highlight->item)
        highlight->item->setBackground(0, QBrush());
    dragged = nullptr;
    highlight = nullptr;
    pressed = nullptr;
    BasicWindow* parentWindow = parent();
    if (target && target != source && parentWindow && parentWindow->windowKind() & windowKindCallback)
        static_cast<CallbackWindow*>(parentWindow)->handleTreeDrop(this, source, target);
}

} // namespace frond
