#pragma once
// Controls: windows whose widget is one of Qt's own (a label, a tree), not a callback
// window's host. Their notifications reach the parent as WM_COMMAND and WM_NOTIFY; a
// subclassed control opens its popup menu on a right button press. And the menu
// object, a QMenu whose actions carry command ids.
//
// The edit, button, list and scroll controls, the frames and the grid viewer are
// declared with what they keep and release, but have no widget of their own yet:
// creating one of the controls fails as it would for an unknown window class.

#include "frond/window.h"

#include <QPointer>

#include <cstdint>

#include <memory>

class QAction;
class QMenu;

namespace frond {

// A menu whose entries carry command ids.
class Menu {
public:
    Menu();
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

    // Makes the widget in the parent's (joining its children once). With an id of 0
    // or more, an empty tip text becomes the application's string of that id; a side
    // of 0 is measured (autoSize); the control takes its own font, else its
    // parent's; a subclass request made before is carried out. psDO_DEFAULT, making
    // nothing, without a parent window or when the control has one already;
    // psDO_DEFAULT too for a class without a widget, which stays among the parent's
    // children without a window.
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
    // The control's widget, a child of the parent's widget; null for a class that has
    // none.
    virtual QWidget* makeWidget(QWidget* parentWidget);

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

class QTreeWidgetItem;

namespace frond {

// A node of a tree view: its item, its text and its child nodes, which it owns.
class TreeNode {
public:
    TreeNode() = default;
    TreeNode(QTreeWidgetItem* item, const qor::STRING& text) : item(item), text(text) {}
    TreeNode(const TreeNode&) = delete;
    TreeNode& operator=(const TreeNode&) = delete;

    // This node when the item is its own, else the first match among the children,
    // each searched depth first; null when none.
    TreeNode* findNode(const QTreeWidgetItem* wanted);

    QTreeWidgetItem* item = nullptr; // null for the root node
    qor::STRING text;
    std::vector<std::unique_ptr<TreeNode>> children;
};

// A tree (a QTreeWidget) whose items stand for the nodes below its root node. A
// change of the current item sends the parent WM_NOTIFY TVN_SELCHANGED. Pressing the
// left button on a node and moving it farther than the drag distance starts a drag
// (WM_NOTIFY TVN_BEGINDRAG to the parent): the node under the cursor becomes the drop
// highlight and the parent's handleTreeDragOver hears of each move over a node;
// releasing over another node than the dragged one is the parent's handleTreeDrop.
class TreeView : public ControlWindow {
public:
    // What the selection notification carries as its action (Qt does not say whether
    // the mouse or the keyboard chose).
    static constexpr int selectionAction = 1;

    explicit TreeView(BasicWindow* owner = nullptr);
    // Removes every item, then deletes the nodes.
    ~TreeView() override;
    qor::STRING getWindowClassName() override { return "SysTreeView32"; }

    // A new node with the text at the end of the parent's children (null: of the
    // root); null without a window.
    TreeNode* insertNode(TreeNode* parentNode, const qor::STRING& text);
    TreeNode* rootNode() const { return root.get(); }
    // The drag under way: the dragged node and the drop highlight; null when none.
    TreeNode* draggedNode() const { return dragged; }
    TreeNode* dropHighlight() const { return highlight; }

protected:
    QWidget* makeWidget(QWidget* parentWidget) override;

private:
    class Widget;
    friend class Widget;
    void notifyParent(int code, QTreeWidgetItem* item);
    void dragPressed(QTreeWidgetItem* item);
    void dragMoved(QTreeWidgetItem* item);
    void dragReleased();

    std::unique_ptr<TreeNode> root = std::make_unique<TreeNode>();
    TreeNode* pressed = nullptr;
    TreeNode* dragged = nullptr;
    TreeNode* highlight = nullptr;
};

} // namespace frond

namespace frond {

// ---- The controls without a widget of their own ----

class EDIT : public ControlWindow {
public:
    using ControlWindow::ControlWindow;
};

class EditControl : public EDIT {
public:
    using EDIT::EDIT;
};

class MemoControl : public EDIT {
public:
    using EDIT::EDIT;
};

// A button with its picture, which goes with the button.
class Button : public ControlWindow {
public:
    using ControlWindow::ControlWindow;
    ~Button() override;

    Bitmap bitmap;
};

class PushButton : public Button {
public:
    using Button::Button;
};

class CheckBox : public Button {
public:
    using Button::Button;
};

class RadioButton : public Button {
public:
    using Button::Button;
};

class GroupBox : public Button {
public:
    using Button::Button;
};

class ComboBox : public ControlWindow {
public:
    using ControlWindow::ControlWindow;
};

class ListBox : public ControlWindow {
public:
    using ControlWindow::ControlWindow;
};

class ScrollBar : public ControlWindow {
public:
    using ControlWindow::ControlWindow;
};

class UpDownButton : public ControlWindow {
public:
    using ControlWindow::ControlWindow;
};

class TrackBar : public ControlWindow {
public:
    using ControlWindow::ControlWindow;
};

class DateTimePicker : public ControlWindow {
public:
    using ControlWindow::ControlWindow;
};

// ---- Frames and the grid viewer: windows a program defines on them ----

class FrameChild : public ChildWindow {
public:
    using ChildWindow::ChildWindow;
};

class ScrollFrame : public FrameChild {
public:
    using FrameChild::FrameChild;
    std::uint32_t value = 0; // the program's own
};

// A grid of texts with what it keeps per row and per column, all going with the grid.
class GridViewer : public ChildWindow {
public:
    struct TheCell {
        qor::STRING text;
    };
    struct RowAttribute {};
    struct ColAttribute {};

    using ChildWindow::ChildWindow;

    std::vector<std::vector<TheCell>> cells; // by row, then column
    std::vector<RowAttribute> rowAttributes;
    std::vector<ColAttribute> colAttributes;
};

} // namespace frond
