#pragma once
// The widget of a callback window: it knows its object and turns Qt's events into the
// object's messages (resize WM_SIZE, mouse and keys, focus, show and hide, Qt's close
// WM_CLOSE, timers WM_TIMER, dropped local files WM_DROPFILES, F1 WM_HELP, losing the
// mouse grab WM_CAPTURECHANGED, a Message event its own message).
//
// Qt paints a widget only in its paint event and raster operations work only on
// images, so each window has a surface: an image of its client size at the widget's
// logical dpi, into which every device of the window paints, and which the paint
// event copies to the screen. The host keeps the invalid region (all of it after
// creation and after each resize; invalidate adds to it); a paint event dispatches
// WM_ERASEBKGND and WM_PAINT, clipped to that region, only while it is not empty, and
// then copies. A DrawDevice paints at once and asks only for the copy.
//
// An exception out of a handler ends here, before the application's guard: a
// std::exception shows its text, anything else "Unknown error", captioned "Error"
// with the error icon, through the message hook (the silent abort shows nothing).
// The box opens after the event that raised it has returned, never inside a paint,
// and a window has at most one open; meanwhile its timers reach no handler and its
// paints only copy the surface, so that a handler failing at every tick of a timer
// cannot stack boxes. The program goes on.

#include "frond/messages.h"

#include <QImage>
#include <QPointer>
#include <QRegion>
#include <QWidget>

#include <map>

class QKeyEvent;
class QMouseEvent;
class QDropEvent;

namespace frond {

class CallbackWindow;

class WindowHost : public QWidget {
public:
    // A top-level widget without parentWidget.
    WindowHost(CallbackWindow& window, QWidget* parentWidget);
    ~WindowHost() override;

    // Null once the object is gone.
    CallbackWindow* object() const { return window; }

    QImage& surface() { return image; }
    // What the paint under way repaints (empty outside WM_ERASEBKGND and WM_PAINT).
    const QRegion& paintRegion() const { return painting; }
    const QRegion& invalidRegion() const { return invalid; }
    // Adds the area (client coordinates, clipped to the client) to the invalid region.
    void invalidate(const QRect& area, bool erase);
    // Room kept along the right and bottom edges (a window's own scroll bars): the
    // client area and the surface are the widget less it. A change resizes the surface
    // and sends WM_SIZE at once, before it returns.
    void setClientMargins(int right, int bottom);
    QSize clientArea() const;
    // Whether a failure's box is waiting or open.
    bool showingFailure() const { return failing; }

    // The message goes to the object as one dispatch; what the handler throws ends
    // here. 1 when the object is gone or its window destroyed.
    LRESULT deliver(UINT message, WPARAM wParam, LPARAM lParam);
    // Qt's own handling of the event that carries the message (at most once per
    // event); WM_ERASEBKGND fills the region to paint with the palette's base colour.
    LRESULT defaultHandling(UINT message);

    bool startFrondTimer(int timerId, int milliseconds);
    bool stopFrondTimer(int timerId);

    // WM_DESTROY to the object, then to the child windows' hosts; the widget hides and
    // goes once control is back in the event loop.
    void destroyWindow();

protected:
    bool event(QEvent* event) override;

private:
    friend class CallbackWindow;
    void detach() { window = nullptr; }

    class Carrying;
    LRESULT carry(QEvent* event, UINT message, WPARAM wParam, LPARAM lParam);
    bool alive() const;
    static void showFailureLater(QPointer<WindowHost> host, const QString& text);
    void resizeSurface();
    void paint(QEvent* event);
    void keyPress(QKeyEvent* event);
    void keyMessages(QKeyEvent* event, bool alt);
    void keyRelease(QKeyEvent* event);
    void mouse(QMouseEvent* event);
    bool acceptsDrops() const;
    void drop(QDropEvent* event);
    void timerTick(int qtTimerId);

    CallbackWindow* window;
    QImage image;
    QSize surfaceClient; // the client size the surface was made for
    int marginRight = 0;
    int marginBottom = 0;
    QRegion invalid;
    bool eraseNeeded = false;
    QRegion painting;
    QEvent* carrying = nullptr; // the event whose messages are being dispatched
    bool carriedDefaultDone = false;
    bool tabWanted = false;     // a Tab the window takes as a key
    std::map<int, int> timers;  // Qt's timer id -> the window's
    bool failing = false;
    bool destroying = false;
};

// WM_ENDSESSION (1) to every top-level frond window: the desktop's commit request at
// log-out calls it.
void endSession();

} // namespace frond
