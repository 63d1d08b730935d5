/*
 * Gives a CallbackWindow its Qt widget: Qt events come in at event(), are turned into window
 * messages and travel through carry() and deliver() to the object. When the object leaves a
 * message to default handling, defaultHandling() passes the event being carried back to QWidget.
 * Painting goes to an off-screen image: invalidate() collects a region, paint() has it erased and
 * repainted through messages, then copies the image to the screen. A handler may close or delete
 * the window while it runs, so code that touches the host after a dispatch first tests a QPointer
 * to it, and often alive() as well.
 */
#include "frond/window_host.h"

#include "frond/dialogs.h"
#include "frond/silent_abort.h"
#include "frond/virtual_keys.h"
#include "frond/window.h"

#include <QApplication>
#include <QDropEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QSessionManager>
#include <QTimerEvent>
#include <QUrl>

#include <algorithm>
#include <exception>
#include <vector>

namespace frond {

namespace {

// Qt images hold their resolution in dots per metre, while the widget reports dots per inch.
constexpr double metresPerInch = 0.0254;

// The desktop's commit request reaches the frond windows once per application.
void connectEndSession()
{
    // A QPointer reads null once the application object is gone, so a later application gets a
    // connection of its own even if it lands at the same address.
    static QPointer<QCoreApplication> connected;
    auto* application = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    if (!application || connected == application)
        return;
    connected = application;
    QObject::connect(application, &QGuiApplication::commitDataRequest, application,
                     [](QSessionManager&) { endSession(); });
}

WPARAM mouseKeys(Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers)
{
    WPARAM keys = 0;
    if (buttons & Qt::LeftButton)
        keys |= MK_LBUTTON;
    if (buttons & Qt::RightButton)
        keys |= MK_RBUTTON;
    if (buttons & Qt::MiddleButton)
        keys |= MK_MBUTTON;
    if (modifiers & Qt::ShiftModifier)
        keys |= MK_SHIFT;
    if (modifiers & Qt::ControlModifier)
        keys |= MK_CONTROL;
    return keys;
}

// The button message of a mouse event; 0 for a button without one.
UINT buttonMessage(QEvent::Type type, Qt::MouseButton button)
{
    // Added to the button's down message, so the down, up and double-click messages of a button
    // must have consecutive numbers: a release of the right button gives WM_RBUTTONDOWN + 1.
    int offset = 0; // down, up, double click
    if (type == QEvent::MouseButtonRelease)
        offset = 1;
    else if (type == QEvent::MouseButtonDblClick)
        offset = 2;
    switch (button) {
    case Qt::LeftButton:
        return WM_LBUTTONDOWN + offset;
    case Qt::RightButton:
        return WM_RBUTTONDOWN + offset;
    case Qt::MiddleButton:
        return WM_MBUTTONDOWN + offset;
    default:
        return 0;
    }
}

constexpr char32_t deleteCharacter = 0x7F; // Qt's text of the Delete key

// The box of a handler's failure.
constexpr const char* failureCaption = "Error";
constexpr const char* unknownFailureText = "Unknown error"; // what is no std::exception

} // namespace

// Mouse tracking is needed because Qt otherwise reports moves only while a button is held, and
// strong focus lets both a click and the Tab key bring the keyboard here.
WindowHost::WindowHost(CallbackWindow& object, QWidget* parentWidget) : QWidget(parentWidget), window(&object)
{
    connectEndSession();
    // Not marked opaque: Qt then paints a frond parent under its child, so that the
    // parent's area invalidated there gets its WM_PAINT.
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
}

WindowHost::~WindowHost()
{
    // The object can outlive its widget. Its QPointer would clear itself only after this body,
    // when the base destructor runs.
    if (window)
        window->host = nullptr;
}

bool WindowHost::alive() const { return window && !window->destroyed() && !window->isDestroyed(); }

// Dispatches one message and keeps exceptions from escaping into Qt's event loop, which does not
// support them. A message that finds no live target answers 1, and a handler that threw answers 0.
// WM_CREATE passes even when the destroyed flag is set, so that flag alone does not keep an object
// from hearing of a new window.
LRESULT WindowHost::deliver(UINT message, WPARAM wParam, LPARAM lParam)
{
    CallbackWindow* target = window;
    if (!target || target->isDestroyed() || (target->destroyed() && message != WM_CREATE))
        return 1;
    // Taken before the dispatch, because the handler may delete this host and then throw; the
    // failure is still reported afterwards.
    QPointer<WindowHost> self(this);
    QString failure;
    try {
        return target->deliver(message, wParam, lParam);
    } catch (const SilentAbort&) {
        // A silent abort ends the handler without a message box.
        return 0;
    } catch (const std::exception& e) {
        failure = QString::fromUtf8(e.what());
    } catch (...) {
        failure = QString::fromLatin1(unknownFailureText);
    }
    showFailureLater(self, failure);
    return 0;
}

// Queues the box so that it opens from the event loop, after the failed dispatch has unwound.
// Until it is closed the failing flag holds back paint messages and timer ticks, and further
// failures of the same host are dropped. Otherwise a repaint handler that fails each time could
// pile up boxes as they cover and uncover the window.
void WindowHost::showFailureLater(QPointer<WindowHost> host, const QString& text)
{
    // A window gone with its failure still shows it, just without the window's flag.
    if (host) {
        if (host->failing)
            return;
        host->failing = true;
    }
    // The application is the context object, not the host, so the call still runs when the host
    // has been deleted meanwhile.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [host, text] {
            messageBox({text, QString::fromLatin1(failureCaption), buttonOk, BoxIcon::error});
            if (host) {
                host->failing = false;
                // Areas invalidated while the flag was set are still in the invalid region, and
                // this paint handles them.
                host->update();
            }
        },
        Qt::QueuedConnection);
}

// The event whose messages are being dispatched, for defaultProc: every message
// of one event shares it, so that Qt handles the event once at most.
class WindowHost::Carrying {
public:
    // Saves the outer event and its done flag, since a handler may cause another event before it
    // returns, for instance by running a nested event loop.
    Carrying(WindowHost& host, QEvent* event)
        : host(&host), outerEvent(host.carrying), outerDone(host.carriedDefaultDone)
    {
        host.carrying = event;
        host.carriedDefaultDone = false;
    }
    ~Carrying()
    {
        // The dispatch may have deleted the host, and then there is nothing to restore.
        if (host) {
            host->carrying = outerEvent;
            host->carriedDefaultDone = outerDone;
        }
    }
    Carrying(const Carrying&) = delete;
    Carrying& operator=(const Carrying&) = delete;

private:
    QPointer<WindowHost> host;
    QEvent* outerEvent;
    bool outerDone;
};

LRESULT WindowHost::carry(QEvent* event, UINT message, WPARAM wParam, LPARAM lParam)
{
    // An event already being carried keeps its done flag. With a key press, if WM_KEYDOWN has
    // handed the event to Qt, a later WM_CHAR of the same press finds the flag set and its default
    // does nothing.
    if (carrying == event)
        return deliver(message, wParam, lParam);
    Carrying scope(*this, event);
    return deliver(message, wParam, lParam);
}

LRESULT WindowHost::defaultHandling(UINT message)
{
    if (message == WM_ERASEBKGND) {
        QPainter painter(&image);
        // The region is empty outside paint(), and the whole image is then filled.
        if (!painting.isEmpty())
            painter.setClipRegion(painting);
        painter.fillRect(image.rect(), palette().color(QPalette::Base));
        return 1;
    }
    // A Message event means nothing to QWidget, and without a carried event there is nothing to
    // pass on.
    if (!carrying || carrying->type() == Message::eventType() || carriedDefaultDone)
        return 0;
    // Set before the call, so that a default reached again during Qt's handling does not pass the
    // event on a second time.
    carriedDefaultDone = true;
    if (tabWanted) {
        // A Tab the window takes as a key never reaches Qt's focus chain.
        QWidget::keyPressEvent(static_cast<QKeyEvent*>(carrying));
        // QWidget::keyPressEvent ignores a key it has no use for, and Qt would then offer the Tab
        // to the parent widget.
        carrying->accept();
        return 0;
    }
    // Names the base class on purpose: a virtual call would land in WindowHost::event and dispatch
    // the same message again.
    QWidget::event(carrying);
    return 0;
}

// Only records and schedules; the messages come with the next paint. The area is cut to the client
// area: in a client of 200 by 100, a 100 by 100 area at (150, 50) marks 50 by 50 pixels.
void WindowHost::invalidate(const QRect& area, bool erase)
{
    const QRect client(QPoint(0, 0), clientArea());
    const QRect marked = area.isNull() ? client : area & client;
    if (marked.isEmpty())
        return;
    invalid += marked;
    // One request to erase holds for the whole collected region until the next paint, even if
    // later calls pass false.
    eraseNeeded = eraseNeeded || erase;
    update(marked);
}

void WindowHost::setClientMargins(int right, int bottom)
{
    if (right == marginRight && bottom == marginBottom)
        return;
    // Both margins are stored before the surface is resized, so a change of both sends a single
    // WM_SIZE.
    marginRight = right;
    marginBottom = bottom;
    resizeSurface();
}

QSize WindowHost::clientArea() const
{
    // A widget of 300 by 200 with margins 16 and 0 has a client area of 284 by 200. Margins larger
    // than the widget give 0, not a negative size.
    return QSize(std::max(width() - marginRight, 0), std::max(height() - marginBottom, 0));
}

void WindowHost::resizeSurface()
{
    const QSize client = clientArea();
    if (client == surfaceClient)
        return;
    // Stored before WM_SIZE goes out, so a handler that gets here again with an unchanged size
    // returns above instead of recursing.
    surfaceClient = client;
    // At least one pixel, so that a device always has something to paint on.
    image = QImage(client.expandedTo(QSize(1, 1)), QImage::Format_RGB32);
    // At 96 dots per inch this gives 96 / 0.0254, rounded to 3780.
    image.setDotsPerMeterX(qRound(logicalDpiX() / metresPerInch));
    image.setDotsPerMeterY(qRound(logicalDpiY() / metresPerInch));
    image.fill(palette().color(QPalette::Base));
    // The new image has lost what was drawn, so the whole client area replaces any region
    // collected before.
    invalid = QRegion(QRect(QPoint(0, 0), client));
    eraseNeeded = true;
    update();
    // Comes last because the handler may delete the host. It is delivered without an event of its
    // own, since a change of margins leads here too.
    deliver(WM_SIZE, 0, pointToLParam(client.width(), client.height()));
}

void WindowHost::paint(QEvent* event)
{
    // With nothing invalid, as after a bare update(), no message is sent and the finished image is
    // merely copied to the screen.
    if (!invalid.isEmpty() && !failing && alive()) {
        QPointer<WindowHost> self(this);
        painting = invalid;
        const bool erase = eraseNeeded;
        // Emptied before the handlers run, so that an area they invalidate is kept for the next
        // paint instead of being lost.
        invalid = QRegion();
        eraseNeeded = false;
        if (erase)
            carry(event, WM_ERASEBKGND, 0, 0);
        if (self && alive())
            carry(event, WM_PAINT, 0, 0);
        if (!self)
            return;
        // Cleared so that an erase outside a repaint is not clipped to an old region.
        painting = QRegion();
    }
    QPainter painter(this);
    painter.drawImage(QPoint(0, 0), image);
    // The corner between two scroll bars.
    if (marginRight > 0 && marginBottom > 0)
        painter.fillRect(QRect(QPoint(width() - marginRight, height() - marginBottom), QSize(marginRight, marginBottom)),
                         palette().color(QPalette::Window));
}

void WindowHost::keyPress(QKeyEvent* event)
{
    QPointer<WindowHost> self(this);
    const Qt::KeyboardModifiers modifiers = event->modifiers();
    const bool alt = modifiers & Qt::AltModifier;
    // Set before the first message, so that handlers can read altDown() and its siblings.
    window->setModifiers(alt, modifiers & Qt::ShiftModifier, modifiers & Qt::ControlModifier);
    const int key = event->key();
    // Qt reports Shift+Tab as Key_Backtab. With Ctrl or Alt held the key counts as an ordinary one
    // and skips the question below, which is delivered without carrying the event so that a
    // default answer does not already hand the Tab to Qt.
    const bool tab =
        (key == Qt::Key_Tab || key == Qt::Key_Backtab) && !(modifiers & (Qt::ControlModifier | Qt::AltModifier));
    // As a dialog would, the window is asked whether it takes the Tab as a key.
    const bool wanted = tab && (deliver(WM_GETDLGCODE, 0, 0) & DLGC_WANTTAB);
    if (!self || !alive())
        return;
    // An unwanted Tab goes to Qt's focus chain and produces no key or character message.
    if (tab && !wanted) {
        QWidget::event(event);
        return;
    }
    const bool outerTabWanted = tabWanted;
    // Read by defaultHandling(). The outer value is put back afterwards because a handler may let
    // another key press in before it returns.
    tabWanted = wanted;
    {
        // Opened around all the messages of the press, so that they share one done flag.
        Carrying scope(*this, event);
        keyMessages(event, alt);
    }
    if (self)
        tabWanted = outerTabWanted;
}

// Sends the key message, then the characters, then help for F1, and stops as soon as a handler has
// ended the window. Pressing A without Shift gives WM_KEYDOWN with its virtual key, then WM_CHAR
// with 97.
void WindowHost::keyMessages(QKeyEvent* event, bool alt)
{
    QPointer<WindowHost> self(this);
    const Qt::KeyboardModifiers modifiers = event->modifiers();
    const int key = event->key();
    // A key the window handles stays accepted. If the default passes it to QWidget and that
    // ignores it, Qt offers it to the parent widget.
    event->accept();
    const LPARAM keyData = 1 | (alt ? KF_ALTDOWN_BIT : 0) | (event->isAutoRepeat() ? KF_REPEAT_BIT : 0);
    const int vk = virtualKey(key, modifiers);
    // A key without a virtual key can still carry text, so only the key message is left out.
    if (vk != 0) {
        carry(event, alt ? WM_SYSKEYDOWN : WM_KEYDOWN, static_cast<WPARAM>(vk), keyData);
        if (!self || !alive())
            return;
    }
    // One character message per code point of the text; the Delete key's text is no
    // character.
    for (const char32_t code : event->text().toUcs4()) {
        if (code == deleteCharacter)
            continue;
        carry(event, WM_CHAR, code, keyData);
        if (!self || !alive())
            return;
    }
    if (vk == VK_F1) {
        // Lives on the stack, so the pointer in the message is valid only during this dispatch.
        HelpInfo help{HELPINFO_WINDOW, window->id};
        carry(event, WM_HELP, 0, reinterpret_cast<LPARAM>(&help));
    }
}

void WindowHost::keyRelease(QKeyEvent* event)
{
    const Qt::KeyboardModifiers modifiers = event->modifiers();
    const bool alt = modifiers & Qt::AltModifier;
    window->setModifiers(alt, modifiers & Qt::ShiftModifier, modifiers & Qt::ControlModifier);
    event->accept();
    const int vk = virtualKey(event->key(), modifiers);
    // The repeat bit is set on any release, since it tells that the key was down before.
    if (vk != 0)
        carry(event, alt ? WM_SYSKEYUP : WM_KEYUP, static_cast<WPARAM>(vk),
              1 | (alt ? KF_ALTDOWN_BIT : 0) | KF_REPEAT_BIT | KF_UP_BIT);
}

void WindowHost::mouse(QMouseEvent* event)
{
    const Qt::KeyboardModifiers modifiers = event->modifiers();
    window->setModifiers(modifiers & Qt::AltModifier, modifiers & Qt::ShiftModifier, modifiers & Qt::ControlModifier);
    // Qt's buttons of a release leave the released button out already.
    const WPARAM keys = mouseKeys(event->buttons(), modifiers);
    const LPARAM point = pointToLParam(event->position().toPoint());
    UINT message = WM_MOUSEMOVE;
    if (event->type() != QEvent::MouseMove)
        message = buttonMessage(event->type(), event->button());
    QPointer<WindowHost> self(this);
    // A button without a message, such as a back button, sends nothing, yet its event is accepted
    // below.
    if (message != 0)
        carry(event, message, keys, point);
    // A mouse message ends in the window it hit, as on the desktop it came from:
    // never at a parent's widget.
    if (self)
        event->accept();
}

bool WindowHost::acceptsDrops() const { return window && (window->exStyle() & WS_EX_ACCEPTFILES); }

void WindowHost::drop(QDropEvent* event)
{
    // The message carries a pointer to this local, so a handler must copy the names it wants to
    // keep.
    DroppedFiles files;
    // A URL that is no local file adds an empty name, so the count still matches what was dropped.
    for (const QUrl& url : event->mimeData()->urls())
        files.names.append(url.isLocalFile() ? url.toLocalFile() : QString());
    event->acceptProposedAction();
    carry(event, WM_DROPFILES, reinterpret_cast<WPARAM>(&files), 0);
}

bool WindowHost::startFrondTimer(int timerId, int milliseconds)
{
    // A running timer with this id is stopped first, so it is gone even if the new one fails to
    // start. An interval of 0 ticks whenever the event loop is idle.
    stopFrondTimer(timerId);
    const int qtId = startTimer(std::max(milliseconds, 0));
    if (qtId == 0)
        return false;
    // Keyed by Qt's id, which is what a timer event brings. If timer 2 runs under Qt id 5, the
    // tick for 5 becomes WM_TIMER with 2.
    timers[qtId] = timerId;
    return true;
}

bool WindowHost::stopFrondTimer(int timerId)
{
    for (auto running = timers.begin(); running != timers.end(); ++running)
        if (running->second == timerId) {
            QObject::killTimer(running->first);
            // Erasing invalidates the iterator, so the loop must be left at once.
            timers.erase(running);
            return true;
        }
    return false;
}

void WindowHost::timerTick(int qtTimerId)
{
    const auto running = timers.find(qtTimerId);
    // A window whose failure's box is waiting or open takes no tick.
    if (running == timers.end() || failing)
        return;
    deliver(WM_TIMER, static_cast<WPARAM>(running->second), 0);
}

// Tells the object first, then takes down the child hosts, the timers and the widget itself.
void WindowHost::destroyWindow()
{
    if (destroying)
        return;
    // A WM_DESTROY handler may lead back here, and the flag makes that second call return at once.
    destroying = true;
    QPointer<WindowHost> self(this);
    deliver(WM_DESTROY, 0, 0);
    if (!self)
        return;
    // The children's windows go with their parent's, after it. Only hosts: a control's
    // widget (a Qt class) goes with the parent widget. (WindowHost has no meta-object of
    // its own, so findChildren<WindowHost*> would answer every child widget.)
    std::vector<QPointer<WindowHost>> hosts;
    // Copied into guarded pointers, because a child's handler may delete its siblings and change
    // the list of children.
    for (QObject* child : children())
        if (auto* host = dynamic_cast<WindowHost*>(child))
            hosts.emplace_back(host);
    for (const QPointer<WindowHost>& child : hosts) {
        if (child)
            child->destroyWindow();
        if (!self)
            return;
    }
    for (const auto& running : timers)
        QObject::killTimer(running.first);
    timers.clear();
    hide();
    // Deferred because this may run inside an event of this very widget, which Qt still uses after
    // the handler returns.
    deleteLater();
}

bool WindowHost::event(QEvent* event)
{
    // Handled before the test for a live window, leaving it to deliver() to refuse, since that
    // lets WM_CREATE through. The answer is stored in the event, where the sender can read it.
    if (event->type() == Message::eventType()) {
        auto* carried = static_cast<Message*>(event);
        carried->result = carry(event, carried->message, carried->wParam, carried->lParam);
        return true;
    }
    // A window already destroyed but not yet deleted still gets events, and those go to Qt alone.
    if (!alive())
        return QWidget::event(event);
    switch (event->type()) {
    case QEvent::Paint:
        paint(event);
        return true;
    case QEvent::Resize:
        resizeSurface();
        return true;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
        mouse(static_cast<QMouseEvent*>(event));
        return true;
    case QEvent::KeyPress:
        keyPress(static_cast<QKeyEvent*>(event));
        return true;
    case QEvent::KeyRelease:
        keyRelease(static_cast<QKeyEvent*>(event));
        return true;
    case QEvent::FocusIn:
        carry(event, WM_SETFOCUS, 0, 0);
        return true;
    case QEvent::FocusOut:
        carry(event, WM_KILLFOCUS, 0, 0);
        return true;
    case QEvent::Show:
        carry(event, WM_SHOWWINDOW, 1, 0);
        return true;
    case QEvent::Hide:
        carry(event, WM_SHOWWINDOW, 0, 0);
        return true;
    case QEvent::Close:
        // A window closes only through its object's close.
        event->ignore();
        carry(event, WM_CLOSE, 0, 0);
        return true;
    case QEvent::UngrabMouse:
        carry(event, WM_CAPTURECHANGED, 0, 0);
        return true;
    case QEvent::Timer:
        timerTick(static_cast<QTimerEvent*>(event)->timerId());
        return true;
    // Qt delivers a drop only where the drag was accepted, so the enter and move events have to
    // answer for it.
    case QEvent::DragEnter:
    case QEvent::DragMove: {
        auto* drag = static_cast<QDropEvent*>(event);
        if (acceptsDrops() && drag->mimeData()->hasUrls())
            drag->acceptProposedAction();
        else
            drag->ignore();
        return true;
    }
    case QEvent::Drop:
        if (!acceptsDrops() || !static_cast<QDropEvent*>(event)->mimeData()->hasUrls())
            return QWidget::event(event);
        drop(static_cast<QDropEvent*>(event));
        return true;
    default:
        return QWidget::event(event);
    }
}

// Asks the top-level hosts only. As deliver() catches what a handler throws, one that fails does
// not keep the rest from being told.
void endSession()
{
    // A window's handler may close others: each is asked while it is still there.
    QList<QPointer<WindowHost>> hosts;
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* host = dynamic_cast<WindowHost*>(widget))
            hosts.append(host);
    for (const QPointer<WindowHost>& host : hosts)
        if (host)
            host->deliver(WM_ENDSESSION, 1, 0);
}

} // namespace frond
