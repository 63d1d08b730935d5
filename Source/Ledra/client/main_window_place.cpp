/*
 * Writes the main window's place to the registry when it is stored and applies it again on
 * restore. Position and size are measured differently: left and top are the outer frame's, as
 * QWidget::move expects, while width and height are the client area's, as resize expects. Both
 * functions must keep to that split, or the window would drift by its border and title bar at
 * every start.
 */
#include "Source/Ledra/client/main_window_place.h"

#include <QGuiApplication>
#include <QRect>
#include <QScreen>
#include <QWidget>

#include <exception>

#include "qor/vcl/registry.h"

namespace {

// One overlapping pixel is enough, and a screen's task bar area does not count.
bool onSomeScreen(const QRect& frame)
{
    for (const QScreen* screen : QGuiApplication::screens())
        if (screen->availableGeometry().intersects(frame))
            return true;
    return false;
}

} // namespace

bool restoreMainWindowPlace(QWidget& window)
{
    qor::vcl::Registry registry;
    if (!registry.openKey(mainWindowPlaceKey, false))
        return false;
    const auto left = registry.readInteger(mainWindowLeftValue);
    const auto top = registry.readInteger(mainWindowTopValue);
    const auto width = registry.readInteger(mainWindowWidthValue);
    const auto height = registry.readInteger(mainWindowHeightValue);
    // A missing value or an empty size rejects the whole record before the window is touched.
    if (!left || !top || !width || !height || *width <= 0 || *height <= 0)
        return false;
    const QRect frame(*left, *top, *width, *height);
    window.resize(frame.size());
    if (onSomeScreen(frame))
        window.move(frame.topLeft());
    else if (const QScreen* screen = QGuiApplication::primaryScreen())
        window.move(screen->availableGeometry().center() - window.rect().center());
    // Set after size and position, so that un-maximising returns to them.
    if (registry.readBool(mainWindowMaximizedValue).value_or(false))
        window.setWindowState(window.windowState() | Qt::WindowMaximized);
    return true;
}

void storeMainWindowPlace(const QWidget& window)
{
    const bool maximized = window.isMaximized();
    // The frame's place of the size the window goes back to.
    const QRect client = maximized ? window.normalGeometry() : window.geometry();
    // With the client area at (108, 130) and pos() at (100, 100), the offset is (8, 30), and (100,
    // 100) is stored.
    const QPoint frameLeftTop = client.topLeft() - (window.geometry().topLeft() - window.pos());
    try {
        qor::vcl::Registry registry;
        if (!registry.openKey(mainWindowPlaceKey, true))
            return;
        registry.writeInteger(mainWindowLeftValue, frameLeftTop.x());
        registry.writeInteger(mainWindowTopValue, frameLeftTop.y());
        registry.writeInteger(mainWindowWidthValue, client.width());
        registry.writeInteger(mainWindowHeightValue, client.height());
        registry.writeBool(mainWindowMaximizedValue, maximized);
    } catch (const std::exception&) {
        // A window's place is no reason to keep the program from ending.
    }
}
