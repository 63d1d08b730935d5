#include "frond/controls.h"

#include "frond/application_object.h"
#include "frond/text.h"

#include <QAction>
#include <QCursor>
#include <QEvent>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPalette>
#include <QVariant>

namespace frond {

namespace {

const char* const commandIdProperty = "frondCommandId";

} // namespace

// ---- Menu ----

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
    filter.reset();
    delete handle();
}

ProcessStatus ControlWindow::close()
{
    QPointer<QWidget> widget = handle();
    if (!widget)
        return psPROCESSED;
    BasicWindow* parentWindow = parent();
    const ProcessStatus status = BasicWindow::close();
    // A child widget's close only hides it: the window goes as a control's does.
    if (widget) {
        widget->hide();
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
    adoptParent(parentWindow, true);
    QWidget* made = makeWidget(parentWindow->handle());
    setHandle(made);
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
        --subclassRequests;
        subclass();
    }
    if (styles & WS_VISIBLE)
        made->show();
    return psPROCESSED;
}

void ControlWindow::subclass()
{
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
        label->setAutoFillBackground(true);
    }
    return label;
}

} // namespace frond
