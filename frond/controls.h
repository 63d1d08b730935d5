#pragma once
// Controls: windows whose widget is one of Qt's own (a label, a tree), not a callback
// window's host. Their notifications reach the parent as WM_COMMAND and WM_NOTIFY; a
// subclassed control opens its popup menu on a right button press. And the menu
// object, a QMenu whose actions carry command ids.

#include "frond/window.h"

#include <QPointer>

#include <memory>

class QAction;
class QMenu;

namespace frond {

// A menu whose entries carry command ids.
class Menu {
public:
    Menu() = default;
    virtual ~Menu();
    Menu(const Menu&) = delete;
    Menu& operator=(const Menu&) = delete;

    // Makes the (empty) menu; nothing when it exists.
    virtual void createMenu();
    QMenu* handle() const { return menu.get(); }
    // An entry with the text that stands for the command id; the menu is made first
    // when needed.
    QAction* addItem(const qor::STRING& text, int commandId);
    // The command id of an entry; 0 for none or one without.
    static int commandIdOf(const QAction* action);

private:
    std::unique_ptr<QMenu> menu;
};

class ControlWindow : public BasicWindow {
public:
    // A child, visible, reached by tab; joins the owner's owned windows.
    explicit ControlWindow(BasicWindow* owner = nullptr);
    ~ControlWindow() override;

    // With a window: closed, then the parent's removeChild, which deletes the object
    // when the parent owns it.
    ProcessStatus close() override;
    qor::STRING getWindowClassName() override = 0;

    // Makes the widget in the parent's (joining its children once). With an id of 0
    // or more, an empty tip text becomes the application's string of that id; a side
    // of 0 is measured (autoSize); the control takes its own font, else its
    // parent's; a subclass request made before is carried out. psDO_DEFAULT, making
    // nothing, without a parent window or when the control has one already.
    virtual ProcessStatus create(BasicWindow* parent);

    // The control's events pass controlProc first (an event filter on its widget).
    // Counted: before the window exists the request waits for create.
    void subclass();
    bool subclassed() const { return filter != nullptr; }
    // A right button press with a popup menu shows it at the cursor and sends the
    // parent WM_COMMAND with the chosen command id (0 for none); its answer is
    // returned. Anything else: -1, the widget handles it.
    virtual LRESULT controlProc(UINT message, WPARAM wParam, LPARAM lParam);

    std::unique_ptr<Menu> popupMenu;

protected:
    // The control's widget, a child of the parent's widget.
    virtual QWidget* makeWidget(QWidget* parentWidget) = 0;

private:
    class Filter;
    std::unique_ptr<Filter> filter;
    int subclassRequests = 0;
};

// A static text (a QLabel). A background brush fills the label's widget.
class Label : public ControlWindow {
public:
    static constexpr std::uint32_t SS_SIMPLE = 0x0B;
    explicit Label(BasicWindow* owner = nullptr);
    qor::STRING getWindowClassName() override { return "STATIC"; }

protected:
    QWidget* makeWidget(QWidget* parentWidget) override;
};

} // namespace frond
