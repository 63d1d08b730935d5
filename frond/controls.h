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
