#pragma once
// TTargetBrowseForm: the dialog in which the user picks an item of the tree as the
// target of a command ("Select Target"). The tree is filled lazily, one level each
// time a node is first expanded, and opens at a start item with the path from the top
// down to it expanded. It lists every child (showAll) or only the children of the
// wanted kind and the containers that are offered as targets, and OK takes only a node
// of the wanted kind. A caller sets it up with setStartItem, shows it modally and,
// after OK, takes selectedItem().
//
// Nodes show the tree as it was when they were filled: a filled node is not read
// again until setStartItem builds the tree anew.

#include <QDialog>
#include <QIcon>

#include <cstdint>

#include "Source/Ledra/repository/items/item.h"

class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

class TTargetBrowseForm : public QDialog {
public:
    explicit TTargetBrowseForm(QWidget* parent = nullptr);
    ~TTargetBrowseForm() override;

    QTreeWidget* TreeView;
    QWidget* Panel1;      // the bottom panel, 41 pixels high
    QPushButton* Button1; // "OK", the default button
    QPushButton* Button2; // "Cancel"

    // Every child listed, not only those of the wanted kind and the open containers.
    bool showAll = false;
    // The kind code (ITEM_TYPE) that OK takes; negative: any node, the top one included.
    int8_t wantedKind = -1;

    // The caption of the top node and of an item without a display name.
    static constexpr const char* rootCaption = "<root>";

    // Builds the tree anew for a start item (null: the user's personal folder, made when
    // missing): the top node "<root>" (id -1) filled, then the path from the start's
    // volume root down to the start, each node found among the listed ones or added
    // without the expand mark, filled, and expanded; the start's node selected.
    void setStartItem(const ItemPointer& start, bool all, int8_t kind);
    // Fills the node with the listed children of its item (loaded when they are not),
    // in the order of the item's child list, each not there yet added with the expand
    // mark. Nothing when the node's item cannot be loaded.
    void expandNode(QTreeWidgetItem* node);
    // The first child node that carries the id; null when none.
    static QTreeWidgetItem* findChildNode(const QTreeWidgetItem* node, int32_t id);
    // A node about to open: a node without child nodes is filled first; one that stays
    // empty loses its expand mark and does not open.
    void TreeViewExpanding(QTreeWidgetItem* node);
    // The index of the icon of the item's kind picture (one icon per picture, made on
    // first use and kept for the program's life); -1 for none.
    static int getImageIndex(THE_ITEM& item);
    // The icon at an index getImageIndex gave; the null icon for -1.
    static QIcon imageAt(int index);
    // OK: without a selected node, or on a node whose item is missing or, with a wanted
    // kind, of another kind, a beep and the dialog stays; otherwise it ends with OK.
    void Button1Click();
    // Brings the dialog to the front.
    void FormShow();

    // Wide enough for the names of the nodes in the tree, each at its indentation.
    QSize sizeHint() const override;

    // The id a node carries: the item's ID, -1 for the top node.
    static int32_t nodeId(const QTreeWidgetItem* node);
    // The selected node, or null.
    QTreeWidgetItem* selectedNode() const;
    // The item of the selected node (the virtual root for the top node); null without a
    // selection or when its row is gone. After OK: the target chosen.
    ItemPointer selectedItem() const;

protected:
    // Centred on the main window, then FormShow.
    void showEvent(QShowEvent* event) override;

private:
    // Whether a child is listed below its parent's node.
    bool isListed(THE_ITEM& child) const;
};
