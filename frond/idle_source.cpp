/*
 * Picks a working measure of user idle time by trying candidates in order with a real reading, and
 * hands the winner to the process as a callable. A candidate reports failure as an empty optional,
 * so the same function serves first as the probe and then as the lasting reading. A wrapper
 * replaces a later failure with the fixed time, so the installed function still yields a number.
 * The X reader keeps a connection open between calls, while the bus readers hold nothing of their
 * own.
 */
#include "frond/idle_source.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QGuiApplication>

#include "qor/thread.h"

// Xlib's macros (None, Bool, Status) come last, after every header that might use those names.
#include <X11/Xlib.h>
#include <X11/extensions/scrnsaver.h>

#include <limits>
#include <memory>
#include <mutex>

namespace frond {

namespace {

// The calls of the bus wait no longer than this for an answer.
constexpr int busTimeout = 2000;

// Limits instead of wrapping: 5,000,000,000 ms becomes 4,294,967,295, where a plain cast would
// give 705,032,704 and make a long absence look shorter.
std::optional<uint32_t> clamped(qulonglong milliseconds)
{
    return static_cast<uint32_t>(std::min<qulonglong>(milliseconds, std::numeric_limits<uint32_t>::max()));
}

// A display connection of its own: the readings come from worker threads, which may
// not use the GUI's connection.
class X11Idle {
public:
    static std::shared_ptr<X11Idle> open()
    {
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            return nullptr;
        Display* display = XOpenDisplay(nullptr);
        if (!display)
            return nullptr;
        int eventBase = 0, errorBase = 0;
        // No X11Idle owns the connection yet, so this early exit has to close it by hand.
        if (!XScreenSaverQueryExtension(display, &eventBase, &errorBase)) {
            XCloseDisplay(display);
            return nullptr;
        }
        // The constructor is private, which rules out std::make_shared.
        return std::shared_ptr<X11Idle>(new X11Idle(display));
    }
    ~X11Idle()
    {
        if (info)
            XFree(info);
        XCloseDisplay(display);
    }
    X11Idle(const X11Idle&) = delete;
    X11Idle& operator=(const X11Idle&) = delete;

    std::optional<uint32_t> read()
    {
        // The query writes into the one shared info buffer, so the lock must be held until the
        // idle field has been copied out, not just during the call.
        const std::lock_guard<std::mutex> guard(lock);
        if (!info || !XScreenSaverQueryInfo(display, DefaultRootWindow(display), info))
            return std::nullopt;
        return static_cast<uint32_t>(info->idle);
    }

private:
    explicit X11Idle(Display* display) : display(display), info(XScreenSaverAllocInfo()) {}

    std::mutex lock;
    Display* display;
    XScreenSaverInfo* info;
};

std::optional<uint32_t> callForIdle(const char* service, const char* path, const char* interface, const char* method)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return std::nullopt;
    QDBusMessage call = QDBusMessage::createMethodCall(QString::fromLatin1(service), QString::fromLatin1(path),
                                                       QString::fromLatin1(interface), QString::fromLatin1(method));
    const QDBusMessage answer = bus.call(call, QDBus::Block, busTimeout);
    // A timeout or an absent service comes back as an error message, not as a reply. The check for
    // an empty argument list must precede constFirst(), which needs at least one element.
    if (answer.type() != QDBusMessage::ReplyMessage || answer.arguments().isEmpty())
        return std::nullopt;
    bool ok = false;
    const qulonglong milliseconds = answer.arguments().constFirst().toULongLong(&ok);
    if (!ok)
        return std::nullopt;
    return clamped(milliseconds);
}

std::optional<uint32_t> mutterIdle()
{
    return callForIdle("org.gnome.Mutter.IdleMonitor", "/org/gnome/Mutter/IdleMonitor/Core",
                       "org.gnome.Mutter.IdleMonitor", "GetIdletime");
}

// Its desktops answer in milliseconds.
std::optional<uint32_t> screenSaverIdle()
{
    return callForIdle("org.freedesktop.ScreenSaver", "/org/freedesktop/ScreenSaver", "org.freedesktop.ScreenSaver",
                       "GetSessionIdleTime");
}

IdleSource keep(IdleSourceKind kind, IdleReading reading)
{
    return {kind, [reading = std::move(reading)]() -> std::optional<uint32_t> {
                return reading().value_or(fixedIdleMilliseconds);
            }};
}

} // namespace

IdleSource chooseIdleSource()
{
    // An opened connection is not enough: its info buffer may have failed to allocate, which only
    // the trial read() shows. The lambda's shared pointer then keeps the connection open until the
    // last copy of the reading is gone.
    if (QGuiApplication::instance())
        if (const std::shared_ptr<X11Idle> x11 = X11Idle::open(); x11 && x11->read())
            return keep(IdleSourceKind::x11, [x11] { return x11->read(); });
    if (mutterIdle())
        return keep(IdleSourceKind::mutter, mutterIdle);
    if (screenSaverIdle())
        return keep(IdleSourceKind::screenSaver, screenSaverIdle);
    return {IdleSourceKind::fixed, []() -> std::optional<uint32_t> { return fixedIdleMilliseconds; }};
}

const char* idleSourceName(IdleSourceKind kind)
{
    switch (kind) {
    case IdleSourceKind::x11:
        return "X11";
    case IdleSourceKind::mutter:
        return "Mutter";
    case IdleSourceKind::screenSaver:
        return "ScreenSaver";
    case IdleSourceKind::fixed:
        break;
    }
    return "fixed";
}

IdleSourceInstaller::IdleSourceInstaller()
{
    IdleSource source = chooseIdleSource();
    chosen = source.kind;
    qor::setIdleTimeFunction(std::move(source.read));
}

IdleSourceInstaller::~IdleSourceInstaller() { qor::setIdleTimeFunction({}); }

} // namespace frond
