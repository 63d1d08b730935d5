/*
 * Lets a test act on and look into a running X display as an outside client. Each function takes
 * the display's name and opens a connection of its own through a small guard that closes it on
 * every return path, so no Xlib state is kept between calls. A display that cannot be opened
 * yields false or an empty result instead of an error. What Xlib allocates, an image or property
 * data, is copied into standard containers and released before the function returns.
 */
#include "tests/support/virtual_display.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <chrono>
#include <climits>
#include <thread>

namespace qor_test {

namespace {

// A connection to the display, closed when it goes.
class OpenDisplay {
public:
    explicit OpenDisplay(const QString& name) : display(XOpenDisplay(name.toLocal8Bit().constData())) {}
    ~OpenDisplay()
    {
        if (display)
            XCloseDisplay(display);
    }
    // A copy would close the same connection a second time.
    OpenDisplay(const OpenDisplay&) = delete;
    OpenDisplay& operator=(const OpenDisplay&) = delete;

    Display* display;
};

} // namespace

bool closeWindow(const QString& displayName, unsigned long window)
{
    OpenDisplay opened(displayName);
    Display* display = opened.display;
    if (!display)
        return false;
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    // Format 32 makes the receiver read the data as the longs in data.l: the protocol first, then
    // the time.
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    // With an empty event mask the server delivers the event to the client that created the
    // window. The result true therefore says that the request was sent, not that the window has
    // closed.
    XSendEvent(display, window, False, NoEventMask, &event);
    XFlush(display);
    return true;
}

std::vector<unsigned long> stackingOrder(const QString& displayName)
{
    OpenDisplay opened(displayName);
    Display* display = opened.display;
    std::vector<unsigned long> windows;
    if (!display)
        return windows;
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    const Atom stacking = XInternAtom(display, "_NET_CLIENT_LIST_STACKING", False);
    // The length counts 32-bit units, so the whole list comes in one read. Without the property
    // the call still succeeds, but with type None and no data, and the list stays empty.
    if (XGetWindowProperty(display, DefaultRootWindow(display), stacking, 0, LONG_MAX / 4, False, XA_WINDOW, &type,
                           &format, &count, &after, &data) == Success &&
        data) {
        // Xlib hands 32-bit items over as longs.
        if (type == XA_WINDOW && format == 32) {
            const auto* items = reinterpret_cast<const unsigned long*>(data);
            windows.assign(items, items + count);
        }
        XFree(data);
    }
    return windows;
}

WindowPixels windowPixels(const QString& displayName, unsigned long window)
{
    OpenDisplay opened(displayName);
    Display* display = opened.display;
    WindowPixels picture;
    if (!display)
        return picture;
    XWindowAttributes attributes{};
    // XGetImage on an unmapped window raises an X error, which Xlib's default handler answers by
    // ending the process; hence the check for a viewable window first.
    if (!XGetWindowAttributes(display, window, &attributes) || attributes.map_state != IsViewable)
        return picture;
    XImage* image = XGetImage(display, window, 0, 0, static_cast<unsigned>(attributes.width),
                              static_cast<unsigned>(attributes.height), AllPlanes, ZPixmap);
    if (!image)
        return picture;
    picture.width = attributes.width;
    picture.height = attributes.height;
    picture.pixels.reserve(static_cast<size_t>(picture.width) * static_cast<size_t>(picture.height));
    // Row by row, as WindowPixels::at computes its index: at width 100 the pixel x 3, y 2 is entry
    // 203. The mask keeps the low 24 bits, so 0xFF102030 becomes 0x102030.
    for (int y = 0; y < picture.height; ++y)
        for (int x = 0; x < picture.width; ++x)
            picture.pixels.push_back(static_cast<uint32_t>(XGetPixel(image, x, y) & 0xFFFFFF));
    XDestroyImage(image);
    return picture;
}

std::optional<std::string> clipboardText(const QString& displayName, int timeoutMs)
{
    OpenDisplay opened(displayName);
    Display* display = opened.display;
    if (!display)
        return std::nullopt;
    // The owner writes the text into a property of a window of ours.
    const Window requestor = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0);
    const Atom clipboard = XInternAtom(display, "CLIPBOARD", False);
    const Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
    const Atom property = XInternAtom(display, "LEDRA_TEST_CLIPBOARD", False);
    std::optional<std::string> text;
    // Both waits below share this one deadline: of 10000 ms, an owner that appears after 4000
    // leaves about 6000 for its answer.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    // A program that was just told to copy may take its time to own the clipboard.
    while (XGetSelectionOwner(display, clipboard) == None) {
        if (std::chrono::steady_clock::now() > deadline) {
            XDestroyWindow(display, requestor);
            return text;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    XConvertSelection(display, clipboard, utf8, property, requestor, CurrentTime);
    XFlush(display);
    XEvent event{};
    // This check does not block, so the deadline still counts when the owner never answers.
    // SelectionNotify arrives without being selected for.
    while (!XCheckTypedWindowEvent(display, requestor, SelectionNotify, &event)) {
        if (std::chrono::steady_clock::now() > deadline) {
            XDestroyWindow(display, requestor);
            return text;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // None here means that the owner refused the conversion; the text then stays unset.
    if (event.xselection.property != None) {
        Atom type = None;
        int format = 0;
        unsigned long count = 0;
        unsigned long after = 0;
        unsigned char* data = nullptr;
        // The texts of a test are small: no incremental transfer.
        if (XGetWindowProperty(display, requestor, property, 0, LONG_MAX / 4, True, AnyPropertyType, &type, &format,
                               &count, &after, &data) == Success &&
            data) {
            // Format 8 makes count a number of bytes, and passing it keeps any zero bytes within
            // the text.
            if (format == 8)
                text = std::string(reinterpret_cast<const char*>(data), count);
            XFree(data);
        }
    }
    XDestroyWindow(display, requestor);
    return text;
}

} // namespace qor_test
