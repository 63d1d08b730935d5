#pragma once
// The window classes: plain C++ objects whose window, once created, is a Qt widget.
//
//   ForeignWindow   a window that may have been made elsewhere (a Qt form, attached)
//   BasicWindow     parent, owner, owned and child windows, font, caption, geometry
//   CallbackWindow  a window of its own (a WindowHost) whose events arrive as messages
//                   at dispatchMessage and from there at 39 virtual handlers
//   ChildWindow     the base of the windows a program defines itself
//
// The objects keep their attributes before the window exists and mirror every change
// into it afterwards. A window's handle is its widget: null before creation; after
// its destruction the handle reads null too and isDestroyed() is true. There is no
// window list, class registry, queue or window procedure here: the host calls the
// object, Qt's event loop is the queue, a posted message a posted Qt event.
//
// Each handler answers a ProcessStatus: psDO_DEFAULT leaves the message to Qt's own
// handling of the event that carried it (defaultProc), psSEND_TO_PARENT and
// psPOST_TO_PARENT forward it to the parent's widget.
//
// Left out, since nothing here has them (Qt does tab order, shortcuts and icons):
// DDE conversations, the find/replace dialog's messages, the dialog flag with
// IsDialogMessage, accelerator tables, MDI activation, the controls' colour messages
// (a control's brush colours its widget, with the controls) and the icon steps of
// WM_CREATE. Their handlers keep their defaults and are never called. The tool tip,
// the menu and the tree-view drag come with the controls.

#include "frond/gdi.h"
#include "frond/messages.h"

#include "qor/string.h"

#include <QFont>
#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QSize>
#include <QWidget>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

class QEventLoop;

namespace frond {

class BackgroundDevice;
class RepaintDevice;
class WindowHost;
class TreeView; // the controls' tree view and its nodes
class TreeNode;
class ToolTipWindow;

enum ProcessStatus {
    psPROCESSED = 0,      // the message result is the answer
    psDO_DEFAULT = 1,     // defaultProc answers
    psSEND_TO_PARENT = 2, // sent on to the parent, its answer dropped
    psPOST_TO_PARENT = 3, // posted on to the parent
};

// Styles.
constexpr std::uint32_t WS_POPUP = 0x80000000;
constexpr std::uint32_t WS_CHILD = 0x40000000;
constexpr std::uint32_t WS_VISIBLE = 0x10000000;
constexpr std::uint32_t WS_DISABLED = 0x08000000;
constexpr std::uint32_t WS_TABSTOP = 0x00010000;
constexpr std::uint32_t WS_BORDER = 0x00800000;
constexpr std::uint32_t WS_OVERLAPPEDWINDOW = 0x00CF0000;
constexpr std::uint32_t WS_EX_ACCEPTFILES = 0x00000010;

// A position or size not given.
constexpr int CW_USEDEFAULT = static_cast<int>(0x80000000);

// Window kinds.
constexpr int windowKindPlain = 0;
constexpr int windowKindCallback = 2;
constexpr int windowKindControl = 4;

// What a layout manager keeps for one window; owned by the window.
struct LayoutData {
    virtual ~LayoutData() = default;
};

// Arranges a window's children at each WM_SIZE. The library has none of its own.
class LayoutManager {
public:
    // Answers the size unchanged; the library never calls it.
    virtual QSize sizeFor(BasicWindow* window, QSize size);
    virtual void arrange(const std::vector<BasicWindow*>& children, QSize clientSize) = 0;
    virtual ~LayoutManager() = default;
};

class ForeignWindow {
public:
    ForeignWindow() = default;
    virtual ~ForeignWindow() = default;
    ForeignWindow(const ForeignWindow&) = delete;
    ForeignWindow& operator=(const ForeignWindow&) = delete;

    // Destroys the window: psPROCESSED once it is gone (also when there was none),
    // psDO_DEFAULT when a Qt form refused to close.
    virtual ProcessStatus close();
    // The class of the window's widget; empty without a window.
    virtual qor::STRING getWindowClassName();

    QWidget* handle() const { return destroyedHandle ? nullptr : window.data(); }
    bool isDestroyed() const { return destroyedHandle; }
    bool hasWindow() const { return handle() != nullptr; }

    // With a window, WS_VISIBLE and WS_DISABLED are read from it and written to it,
    // WS_EX_ACCEPTFILES decides whether it takes drops.
    std::uint32_t style() const;
    void setStyle(std::uint32_t style);
    std::uint32_t exStyle() const { return exStyleBits; }
    void setExStyle(std::uint32_t exStyle);

    int windowKind() const { return kind; }
    bool caret = false; // set while the window shows the caret

protected:
    void setHandle(QWidget* widget);
    void markHandleDestroyed() { destroyedHandle = true; }
    int kind = windowKindPlain;

private:
    QPointer<QWidget> window;
    bool destroyedHandle = false;
    std::uint32_t styleBits = 0;
    std::uint32_t exStyleBits = 0;
};

class BasicWindow : public ForeignWindow {
public:
    BasicWindow();
    // Deletes the layout data and every owned window.
    ~BasicWindow() override;

    // Closes the owned windows that are no children, then the children, each from the
    // last to the first, then the own window; the first that refuses (psDO_DEFAULT)
    // stops the whole close with psDO_DEFAULT.
    ProcessStatus close() override;
    qor::STRING getWindowClassName() override;
    // True when every child's canClose is.
    virtual bool canClose();
    // Takes the child out of the owned windows (deleting it unless keepObject) and out
    // of the child windows. True when it was an owned window, else keepObject.
    virtual bool removeChild(BasicWindow* child, bool keepObject);

    // Wraps a widget made elsewhere (a Qt form as a parent): the handle and an empty
    // caption from its text (a Qt widget carries no control id).
    void attach(QWidget* widget);

    // A side given as 0 is measured from the caption with the window's font, plus
    // the margin, and marked automatic; nothing is measured without a window or
    // caption. The results become width and height.
    void autoSize(int width, int height);
    // The window's text: its title, or a control's text. toOem is not used: the
    // texts here are UTF-8.
    qor::STRING getText(bool toOem);
    // Marks the area (null: all) for repainting, also in every ancestor over the
    // area this window covers.
    void invalidate(const QRect& area = QRect(), bool erase = true);
    // The smallest child window whose rectangle holds the client point (borders
    // included, the earlier on a tie), or a deeper one inside it; null when none.
    BasicWindow* findChildAt(QPoint point);
    // This window or the first child, depth first, whose handle is the widget.
    BasicWindow* findChildByHandle(const QWidget* widget);

    // WM_SETFONT and WM_GETFONT as direct calls, since a font is no handle here.
    // A plain window sets and answers its widget's font.
    virtual void setFontMessage(const QFont& font, bool redraw);
    virtual std::optional<QFont> getFontMessage();

    void setCaption(const qor::STRING& text);
    const qor::STRING& caption() const { return captionText; }
    // Mirrored into the window; CW_USEDEFAULT leaves a side as the window has it.
    void setBounds(int x, int y, int width, int height);
    int x() const { return left; }
    int y() const { return top; }
    int width() const { return widthValue; }
    int height() const { return heightValue; }

    BasicWindow* parent() const { return parentWindow; }
    BasicWindow* owner() const { return ownerWindow; }
    const std::vector<BasicWindow*>& ownedWindows() const { return owned; }
    const std::vector<BasicWindow*>& childWindows() const { return children; }

    Brush background;         // no handle: no background of its own
    Font font;                // its owner window is this window
    int id = -1;              // control id; -1 none
    qor::STRING tipText;      // the tool tip and help text
    std::unique_ptr<LayoutData> layoutData;
    bool autoWidth = false;   // set by autoSize when it measured the side
    bool autoHeight = false;
    int marginX = 0;
    int marginY = 0;

    // Lets go of the window without deleting it: out of both lists, and this window
    // is no longer its owner or parent.
    void forget(BasicWindow* window);

protected:
    void adoptOwner(BasicWindow* windowOwner);
    void adoptParent(BasicWindow* windowParent, bool asChild);

private:
    static bool contains(const std::vector<BasicWindow*>& list, const BasicWindow* window);

    BasicWindow* parentWindow = nullptr;
    BasicWindow* ownerWindow = nullptr;
    std::vector<BasicWindow*> owned;    // deleted with this window
    std::vector<BasicWindow*> children; // not owned
    qor::STRING captionText;
    int left = CW_USEDEFAULT;
    int top = CW_USEDEFAULT;
    int widthValue = CW_USEDEFAULT;
    int heightValue = CW_USEDEFAULT;
};

class CallbackWindow : public BasicWindow {
public:
    // Joins the owner's owned windows.
    explicit CallbackWindow(BasicWindow* owner = nullptr);
    ~CallbackWindow() override;

    // Stops timer 1, closes and deletes the status bar, accepts the close, then
    // closes as a BasicWindow. A window closed by its own handler is deleted (by its
    // parent or owner) only after that handler returned.
    ProcessStatus close() override;

    // WM_SETFONT goes on to every child window without a font of its own; WM_GETFONT
    // answers the own font, without one the parent's answer.
    void setFontMessage(const QFont& font, bool redraw) override;
    std::optional<QFont> getFontMessage() override;

    // ---- The handlers, with their defaults ----
    virtual ProcessStatus handleCreate();
    virtual void emptyHook();
    // close when canClose, else psDO_DEFAULT.
    virtual ProcessStatus handleClose();
    virtual ProcessStatus handleDestroy();
    virtual ProcessStatus handleShow();
    virtual ProcessStatus handleHide();
    virtual void handleMdiActivate(bool activated);
    // With a background brush: fills the client area, psPROCESSED; else psDO_DEFAULT.
    virtual ProcessStatus handleEraseBackground(BackgroundDevice& device);
    virtual ProcessStatus handleRepaint(RepaintDevice& device);
    virtual ProcessStatus handleEditChange(int id);
    // handleCommand's answer.
    virtual ProcessStatus handleButtonClick(int id);
    virtual ProcessStatus handleSelectionChange(int id);
    virtual ProcessStatus handleNotification(int code, int id);
    virtual ProcessStatus handleCommand(int id);
    // handleCommand's answer.
    virtual ProcessStatus handleControlScroll(int id);
    // psDO_DEFAULT for a scroll bar without id, else handleControlScroll's answer.
    virtual ProcessStatus handleVertScroll(int code, int position, QWidget* scrollBar);
    virtual ProcessStatus handleHorizScroll(int code, int position, QWidget* scrollBar);
    virtual ProcessStatus handleCaptureChanged();
    virtual ProcessStatus handleMouseMove(WPARAM keys, QPoint point);
    virtual ProcessStatus handleLeftButton(UINT message, WPARAM keys, QPoint point);
    virtual ProcessStatus handleRightButton(UINT message, WPARAM keys, QPoint point);
    // With a layout manager: arranges the children and repaints the window.
    virtual ProcessStatus handleResize(QSize clientSize);
    virtual void handleDropFile(const qor::STRING& name, int index, int count);
    virtual void handleFind(const qor::STRING& text, bool wholeWord, bool matchCase, bool down);
    virtual void handleReplace(const qor::STRING& text, const qor::STRING& replacement, bool all, bool wholeWord,
                               bool matchCase);
    virtual ProcessStatus handleDdeInitiate(const qor::STRING& application, const qor::STRING& topic);
    virtual ProcessStatus handleDdeExecute(const qor::STRING& command);
    // The control's tip comes with the tool tips; until then nothing.
    virtual void handleHelp(int contextType, int controlId);
    virtual void handleTimer();
    virtual void handleSetFocus();
    virtual ProcessStatus handleKeyDown(int virtualKey);
    virtual ProcessStatus handleKeyUp(int virtualKey);
    virtual ProcessStatus handleCharacter(int code);
    virtual void handleKillFocus();
    virtual ProcessStatus handleMessage(UINT message, WPARAM wParam, LPARAM lParam);
    // Qt's own handling of the event that carries the message; for WM_ERASEBKGND the
    // palette's base colour over the area to paint; 0 for a message that came as a
    // Message event.
    virtual LRESULT defaultProc(UINT message, WPARAM wParam, LPARAM lParam);
    // The parent's, when the parent is a callback window.
    virtual void handleTreeDragOver(TreeView* treeView, TreeNode* dragged, TreeNode* under);
    virtual void handleTreeDrop(TreeView* treeView, TreeNode* dragged, TreeNode* target);
    // There are no accelerator tables here: false.
    virtual bool translateAccelerator(const Message& message);

    // ---- The tool tip ----

    // Shows the text in the window's tip (a shown one takes the new text), over the
    // window, which is restored when minimised and takes the focus; timer 2 starts.
    void showToolTip(const qor::STRING& text);
    // Closes and deletes the tip, unless one of its own messages is being handled.
    void hideToolTip();
    // Timer 2: hides the tip; a control under the cursor at two ticks in a row shows
    // its tip text (else the application's string of its id), unless its tip was the
    // last one shown.
    void checkToolTip();
    ToolTipWindow* toolTip() const { return tip.get(); }
    static constexpr int toolTipCheckMilliseconds = 3000;
    bool toolTipTimerRunning() const { return tipTimer; }

    // ---- The window ----

    // Makes the window (a WindowHost) with the object's styles, caption, position and
    // size: a child widget of the parent's for WS_CHILD (joining its children), else
    // a top-level one. WM_CREATE and WM_SIZE arrive before it returns; then a side of
    // 0 is measured, the font set to the application's and, with WS_VISIBLE, the
    // window shown. psDO_DEFAULT, making nothing, when the window exists already or
    // the parent of a child has no window. (The control id and its tip text from the
    // resources come with the application object.)
    ProcessStatus create(BasicWindow* parent = nullptr);
    // The host, for a form's layout; null without a window.
    QWidget* widget() const;

    LRESULT dispatchMessage(UINT message, WPARAM wParam, LPARAM lParam);

    // Runs the event loop until the stop flag is set or the application quits.
    void messageLoop();
    void setStopFlag(bool stop);
    bool stopFlag() const { return stopping; }

    // Timers whose ticks arrive as WM_TIMER with the id; setting a running id again
    // restarts it. Without a window nothing runs: false.
    bool setTimer(int timerId, int milliseconds);
    bool killTimer(int timerId);
    bool timer1Running() const { return timer1; }

    // The mouse's messages go to this window wherever the mouse is, until the capture
    // is released or another window takes it; the window that loses it gets
    // WM_CAPTURECHANGED.
    void setCapture();
    void releaseCapture();

    // Posts a message to this window.
    void postMessage(UINT message, WPARAM wParam, LPARAM lParam);

    // The window takes the status bar (any other owner lets go of it) and keeps it
    // along the bottom edge, statusBarHeight high.
    static constexpr int statusBarHeight = 20;
    void setStatusBar(std::unique_ptr<BasicWindow> bar);
    BasicWindow* statusBar() const { return statusBarWindow.get(); }
    void setLayoutManager(std::unique_ptr<LayoutManager> manager);
    LayoutManager* layoutManager() const { return layout.get(); }

    bool commands = true; // false: WM_COMMAND and WM_NOTIFY reach no handler
    bool closeAccepted() const { return closeAcceptedFlag; }
    bool destroyed() const { return destroyedFlag; }
    bool altDown() const { return alt; }
    bool shiftDown() const { return shift; }
    bool controlDown() const { return control; }
    int nestingDepth() const { return depth; }
    int clientWidth() const { return clientSize.width(); }
    int clientHeight() const { return clientSize.height(); }

private:
    friend class WindowHost;

    // One dispatch from the host, counted in the nesting depth; a window whose close
    // was accepted and whose window is gone leaves its parent and owner (which
    // delete it) once the outermost dispatch ended.
    LRESULT deliver(UINT message, WPARAM wParam, LPARAM lParam);
    class Nesting;
    void setModifiers(bool altKey, bool shiftKey, bool controlKey);
    int controlIdOf(const QWidget* control);

    QPointer<WindowHost> host;
    std::unique_ptr<ToolTipWindow> tip;
    bool tipTimer = false;
    std::unique_ptr<BasicWindow> statusBarWindow;
    std::unique_ptr<LayoutManager> layout;
    std::vector<QEventLoop*> runningLoops; // innermost last
    bool timer1 = false;
    bool stopping = false;
    bool closeAcceptedFlag = false;
    bool destroyedFlag = false;
    bool alt = false;
    bool shift = false;
    bool control = false;
    int depth = 0;
    QSize clientSize;
    LRESULT messageResult = 0;
};

// The base of a program's own windows.
class ChildWindow : public CallbackWindow {
public:
    using CallbackWindow::CallbackWindow;
    qor::STRING getWindowClassName() override = 0;
};

} // namespace frond
