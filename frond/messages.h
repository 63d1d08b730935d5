#pragma once
// The messages of the window library: their numbers (the Windows values, since the
// handlers' callers compare against them), the parameter types, what a message's
// lParam points to where it carries more than numbers, and their way between windows:
// a Message is a Qt event of a registered type carrying (message, wParam, lParam),
// sent (answered at once) or posted (delivered by the event loop, answer dropped) to
// a widget. A frond window's host dispatches the Message it receives; a Qt form takes
// them through a MessageReceiver.

#include <QEvent>
#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QStringList>

#include <cstdint>
#include <functional>

class QWidget;

namespace frond {

using UINT = unsigned int;
using WPARAM = std::uintptr_t;
using LPARAM = std::intptr_t;
using LRESULT = std::intptr_t;

// Messages.
constexpr UINT WM_CREATE = 0x0001;
constexpr UINT WM_DESTROY = 0x0002;
constexpr UINT WM_SIZE = 0x0005;
constexpr UINT WM_SETFOCUS = 0x0007;
constexpr UINT WM_KILLFOCUS = 0x0008;
constexpr UINT WM_PAINT = 0x000F;
constexpr UINT WM_CLOSE = 0x0010;
constexpr UINT WM_ERASEBKGND = 0x0014;
constexpr UINT WM_ENDSESSION = 0x0016;
constexpr UINT WM_SHOWWINDOW = 0x0018;
constexpr UINT WM_SETFONT = 0x0030;
constexpr UINT WM_GETFONT = 0x0031;
constexpr UINT WM_NOTIFY = 0x004E;
constexpr UINT WM_HELP = 0x0053;
constexpr UINT WM_GETDLGCODE = 0x0087;
constexpr UINT WM_KEYDOWN = 0x0100;
constexpr UINT WM_KEYUP = 0x0101;
constexpr UINT WM_CHAR = 0x0102;
constexpr UINT WM_SYSKEYDOWN = 0x0104;
constexpr UINT WM_SYSKEYUP = 0x0105;
constexpr UINT WM_INITDIALOG = 0x0110;
constexpr UINT WM_COMMAND = 0x0111;
constexpr UINT WM_TIMER = 0x0113;
constexpr UINT WM_HSCROLL = 0x0114;
constexpr UINT WM_VSCROLL = 0x0115;
constexpr UINT WM_MOUSEMOVE = 0x0200;
constexpr UINT WM_LBUTTONDOWN = 0x0201;
constexpr UINT WM_LBUTTONUP = 0x0202;
constexpr UINT WM_LBUTTONDBLCLK = 0x0203;
constexpr UINT WM_RBUTTONDOWN = 0x0204;
constexpr UINT WM_RBUTTONUP = 0x0205;
constexpr UINT WM_RBUTTONDBLCLK = 0x0206;
constexpr UINT WM_MBUTTONDOWN = 0x0207;
constexpr UINT WM_MBUTTONUP = 0x0208;
constexpr UINT WM_MBUTTONDBLCLK = 0x0209;
constexpr UINT WM_CAPTURECHANGED = 0x0215;
constexpr UINT WM_MDIACTIVATE = 0x0222;
constexpr UINT WM_DROPFILES = 0x0233;
constexpr UINT WM_USER = 0x0400;

// Keys held during a mouse message (its wParam).
constexpr WPARAM MK_LBUTTON = 0x0001;
constexpr WPARAM MK_RBUTTON = 0x0002;
constexpr WPARAM MK_SHIFT = 0x0004;
constexpr WPARAM MK_CONTROL = 0x0008;
constexpr WPARAM MK_MBUTTON = 0x0010;

// Answers to WM_GETDLGCODE.
constexpr LRESULT DLGC_WANTARROWS = 0x0001;
constexpr LRESULT DLGC_WANTTAB = 0x0002;
constexpr LRESULT DLGC_WANTALLKEYS = 0x0004;
constexpr LRESULT DLGC_WANTCHARS = 0x0080;

// Notifications of WM_COMMAND (its wParam's high word).
constexpr int BN_CLICKED = 0;
constexpr int LBN_SELCHANGE = 1;
constexpr int EN_CHANGE = 5;
constexpr int EN_CHANGE_RICH = 0x300; // an edit's text changed, as the older controls say it

// WM_NOTIFY codes with handlers.
constexpr int TVN_SELCHANGED = -402;
constexpr int TVN_BEGINDRAG = -407;

// The context of WM_HELP.
constexpr int HELPINFO_WINDOW = 1;

// Key message lParam bits.
constexpr LPARAM KF_ALTDOWN_BIT = LPARAM(1) << 29;
constexpr LPARAM KF_REPEAT_BIT = LPARAM(1) << 30;
constexpr LPARAM KF_UP_BIT = LPARAM(1) << 31;

constexpr WPARAM makeWParam(int low, int high)
{
    return static_cast<WPARAM>(static_cast<std::uint16_t>(low)) |
           static_cast<WPARAM>(static_cast<std::uint16_t>(high)) << 16;
}
constexpr int lowWord(WPARAM value) { return static_cast<int>(value & 0xFFFF); }
constexpr int highWord(WPARAM value) { return static_cast<int>(value >> 16 & 0xFFFF); }

// A point or a size in lParam: two 16-bit halves, x (or width) low. Points are read as
// signed halves: a release left of the window is a negative x, never 65535 - x.
constexpr LPARAM pointToLParam(int x, int y)
{
    return static_cast<LPARAM>(static_cast<std::uint32_t>(static_cast<std::uint16_t>(x)) |
                               static_cast<std::uint32_t>(static_cast<std::uint16_t>(y)) << 16);
}
inline LPARAM pointToLParam(QPoint point) { return pointToLParam(point.x(), point.y()); }
inline QPoint pointFromLParam(LPARAM value)
{
    return {static_cast<std::int16_t>(value & 0xFFFF), static_cast<std::int16_t>(value >> 16 & 0xFFFF)};
}

// What WM_NOTIFY's lParam points to.
struct Notification {
    int code = 0;
    QWidget* control = nullptr; // the control that sends it
    int action = 0;             // the tree view's action
    void* item = nullptr;       // the item it concerns
};

// What WM_HELP's lParam points to.
struct HelpInfo {
    int contextType = HELPINFO_WINDOW;
    int controlId = -1; // the id of the window that had the focus
};

// What WM_DROPFILES's wParam points to: the dropped entries; one that is no local
// file has no name.
struct DroppedFiles {
    QStringList names; // empty where the entry is no local file
};

// The event that carries a message.
class Message : public QEvent {
public:
    Message(UINT message, WPARAM wParam, LPARAM lParam, bool posted);

    // The registered event type, the same for every Message.
    static QEvent::Type eventType();

    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    bool posted;        // came through the queue: nobody waits for the answer
    LRESULT result = 0; // the receiver's answer
};

// Sends the message to the widget and returns its answer (0 when nobody there takes
// messages, or for a null widget).
LRESULT sendMessage(QWidget* target, UINT message, WPARAM wParam, LPARAM lParam);
// Posts the message to the widget: the event loop delivers it later, unless the
// widget is gone by then. Nothing for a null widget.
void postMessage(QWidget* target, UINT message, WPARAM wParam, LPARAM lParam);

// Lets a Qt form take the messages sent or posted to it: an event filter on the
// form that hands each one to the callback, whose answer becomes the message's.
class MessageReceiver : public QObject {
public:
    using Callback = std::function<LRESULT(UINT message, WPARAM wParam, LPARAM lParam)>;
    MessageReceiver(QWidget& form, Callback callback);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    Callback receive;
};

} // namespace frond
