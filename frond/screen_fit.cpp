#include "frond/screen_fit.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDialog>
#include <QEvent>
#include <QFont>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QScreen>
#include <QStyle>
#include <QWidget>

#include <algorithm>

namespace frond {

namespace {

// Windows that pop up for a moment at a place of their own: menus, drop-down lists,
// tool tips, the splash; and those that bypass the window manager, which another
// program places (a notification area's icon, which would not show where it was
// moved).
bool fittedKind(const QWidget& window)
{
    if (window.windowFlags() & Qt::BypassWindowManagerHint)
        return false;
    switch (window.windowType()) {
    case Qt::Popup:
    case Qt::ToolTip:
    case Qt::SplashScreen:
    case Qt::Desktop:
    case Qt::SubWindow:
        return false;
    default:
        return true;
    }
}

// The window this one belongs to, when it shows.
const QWidget* ownerOf(const QWidget& window)
{
    const QWidget* parent = window.parentWidget();
    const QWidget* owner = parent ? parent->window() : nullptr;
    return owner && owner->isVisible() ? owner : nullptr;
}

QScreen* screenOf(const QWidget& window)
{
    if (const QWidget* owner = ownerOf(window))
        if (QScreen* screen = owner->screen())
            return screen;
    if (QScreen* screen = window.screen())
        return screen;
    return QGuiApplication::primaryScreen();
}

// The frame round the window: as the window manager drew it once the window showed,
// else what a title bar and a border of the style take.
QMargins frameOf(const QWidget& window)
{
    const QRect client = window.geometry();
    const QRect frame = window.frameGeometry();
    if (frame != client)
        return {client.left() - frame.left(), client.top() - frame.top(), frame.right() - client.right(),
                frame.bottom() - client.bottom()};
    if (window.windowFlags() & Qt::FramelessWindowHint)
        return {};
    const QStyle* style = window.style();
    const int border = style->pixelMetric(QStyle::PM_MdiSubWindowFrameWidth, nullptr, &window);
    const int title = style->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, &window);
    return {border, title + border, border, border};
}

FitRequest requestFor(const QWidget& window, const QRect& available)
{
    FitRequest request;
    request.geometry = window.geometry();
    request.frame = frameOf(window);
    request.needed = window.sizeHint().expandedTo(window.minimumSize());
    request.placed = window.testAttribute(Qt::WA_Moved);
    if (const QWidget* owner = ownerOf(window))
        request.centreOn = owner->frameGeometry();
    request.available = available;
    return request;
}

} // namespace

QRect fittedGeometry(const FitRequest& request)
{
    const QMargins& frame = request.frame;
    const QSize room = request.available.size().shrunkBy(frame);
    const QSize size = request.geometry.size().expandedTo(request.needed).boundedTo(room);

    QRect outer(request.geometry.topLeft() - QPoint(frame.left(), frame.top()), size.grownBy(frame));
    if (!request.placed)
        outer.moveCenter((request.centreOn.isEmpty() ? request.available : request.centreOn).center());
    const QRect& area = request.available;
    outer.moveLeft(std::max(area.left(), std::min(outer.left(), area.left() + area.width() - outer.width())));
    outer.moveTop(std::max(area.top(), std::min(outer.top(), area.top() + area.height() - outer.height())));
    return outer.marginsRemoved(frame);
}

void fitOnScreen(QWidget& window)
{
    if (!window.isWindow() || !fittedKind(window) || window.isMaximized() || window.isFullScreen())
        return;
    const QScreen* screen = screenOf(window);
    if (!screen)
        return;
    const FitRequest request = requestFor(window, screen->availableGeometry());
    const QRect fitted = fittedGeometry(request);
    if (fitted.size() != request.geometry.size()) {
        window.setMaximumSize(window.maximumSize().expandedTo(fitted.size()));
        window.resize(fitted.size());
    }
    if (fitted.topLeft() != request.geometry.topLeft()) {
        window.move(fitted.topLeft() - QPoint(request.frame.left(), request.frame.top()));
        // A dialog without a place of its own is centred again at its next show.
        if (!request.placed && qobject_cast<QDialog*>(&window))
            window.setAttribute(Qt::WA_Moved, false);
    }
}

void keepOnScreen(QWidget& window)
{
    if (!window.isWindow() || !fittedKind(window) || window.isMaximized() || window.isFullScreen())
        return;
    const QScreen* screen = screenOf(window);
    if (!screen)
        return;
    FitRequest request = requestFor(window, screen->availableGeometry());
    request.needed = QSize();
    request.placed = true;
    const QRect fitted = fittedGeometry(request);
    if (fitted.topLeft() != request.geometry.topLeft())
        window.move(fitted.topLeft() - QPoint(request.frame.left(), request.frame.top()));
}

int captionWidth(const QWidget& window, const QString& caption)
{
    // Window managers write captions bold; their title bars hold an icon and three
    // buttons about as wide as the bar is high, and a little room between.
    constexpr int buttons = 5;
    QFont font = QApplication::font("QMdiSubWindowTitleBar");
    font.setBold(true);
    const int title = window.style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, &window);
    return QFontMetrics(font).horizontalAdvance(caption) + buttons * title;
}

ScreenFitting::ScreenFitting()
{
    if (QCoreApplication* application = QCoreApplication::instance())
        application->installEventFilter(this);
}

ScreenFitting::~ScreenFitting()
{
    if (QCoreApplication* application = QCoreApplication::instance())
        application->removeEventFilter(this);
}

bool ScreenFitting::eventFilter(QObject* watched, QEvent* event)
{
    // Before the window's own show handler, which may place it anew (keepOnScreen).
    if (event->type() == QEvent::Show && !event->spontaneous() && watched->isWidgetType())
        if (auto* window = static_cast<QWidget*>(watched); window->isWindow())
            fitOnScreen(*window);
    return false;
}

} // namespace frond
