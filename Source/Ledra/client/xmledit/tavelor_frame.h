#pragma once
// TTavelorFrame: where users edit XML, in the client and in the stand-alone editor: the
// document's tree, the selected element's attributes and its text. Every edit goes
// through the frame's change manager, which sets the modified flag and tells the other
// views of the document; the frame brings its own controls up to date itself.
//
// What the schema allows is offered and checked: the names and values of attributes,
// the children of an element. The frame owns its document and tells the viewer form
// showing it before it deletes or replaces it, so that no window paints a document
// that is gone.

#include <QHash>
#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <istream>
#include <memory>

#include "qor/change_manager.h"
#include "qor/string.h"
#include "qor/xml/css_rules.h"
#include "qor/xml/my_schema_manager.h"
#include "qor/xml/node.h"

class QPlainTextEdit;
class QTableWidget;
class QTreeWidget;
class QTreeWidgetItem;
class TTavelorFrame;
class TXmlViewerForm;
class TcssStyleForm;

// The frame's own view of the document: changes made elsewhere refresh its tree,
// attribute grid and memo.
class XML_TREE_VIEWER : public qor::DocumentViewer {
public:
    XML_TREE_VIEWER(qor::ChangeManager* manager, TTavelorFrame* frame);

    void containerChanged(qor::xml::Document* document, qor::xml::XmlContainer* container) override;
    void dataChanged(qor::xml::Document* document, qor::xml::Element* node) override;
    void elementChanged(qor::xml::Document* document, qor::xml::Element* element) override;
    void attributesChanged(qor::xml::Document* document, qor::xml::XmlWithAttributes* node) override;

private:
    TTavelorFrame* frame;
};

class TTavelorFrame : public QWidget {
public:
    // Problems listed in the box of a document that was not read as written.
    static constexpr int listedProblems = 10;

    explicit TTavelorFrame(QWidget* parent = nullptr);
    ~TTavelorFrame() override;

    // Parses the stream (HTML for a path ending ".html" or ".htm" in any case, else XML)
    // and shows it. Problems of the reading are shown in one "Warning" box: saving
    // writes what the parser repaired.
    void loadDocument(std::istream& input, const qor::STRING& path);
    // Shows the document, which the frame then owns (null: none), in this order: schema
    // path and modified flag cleared, the viewer form told, the previous document and
    // tree deleted, the schema manager cleared, the tree built, the style sheet and
    // schemas found, the stylesheet callback, the style sheets applied, the schema
    // callback.
    void setDocument(std::unique_ptr<qor::xml::Document> newDocument, bool html);
    // The first problem of the document's check, its element selected; empty when it is
    // valid or there is none.
    qor::STRING checkDocument();

    // Adds the tree items of the element's children below the item, the whole subtree.
    void addTreeNodes(QTreeWidgetItem* item, qor::xml::Element* element);

    // On the memo or the grid's editor when one of them is the active control, else on
    // the selected node (as XML text).
    void cutToClipboard(QWidget* activeControl);
    void copyToClipboard(QWidget* activeControl);
    void pasteFromClipboard(QWidget* activeControl);

    // ---- The stand-alone editor's file commands (tavelor_frame_file.cpp) ----------------

    // Writes the document in the XML output mode, whatever its kind, through the safe
    // save and makes path the frame's file path and the first item's text. True once the
    // file is in place; the modified flag is cleared only then. A failure shows the
    // library's text in an "Error" box and leaves the file as it was and the document
    // modified.
    bool saveDocument(const qor::STRING& path);
    // Drops the document and its tree; clears the modified flag also without one.
    void clearDocument();
    // Replaces the document by a new one: the declaration, `root SYSTEM "root.dtd"` and an
    // empty root, under the first item "untitled", with the default style rules. Paths
    // and callbacks stay as they are.
    void newDocument();

    // ---- Editing the selected element ---------------------------------------------------

    // The node the tree selects (the document for the first item), null when none.
    qor::xml::Element* selectedNode() const;
    void selectNode(qor::xml::Element* node);
    // Sets the attribute through the change manager; false, the attribute as it was and
    // the refusal in the memo, when the element refuses the value.
    bool setAttribute(const qor::STRING& name, const qor::STRING& value);
    void deleteAttribute(const qor::STRING& name);
    // An empty row at the grid's end for a new attribute.
    void addAttributeRow();
    // The element's text (its text children as one).
    void setElementText(const qor::STRING& text);
    // A new last child of the selected element; null when the element refuses it.
    qor::xml::Element* addChild(const qor::STRING& tag);
    // Deletes the selected node (not the document) and selects its parent.
    void deleteSelectedNode();

    // What completion offers: the declared attributes not yet set; the values of the
    // attribute in the grid's row; the children the selected element allows (empty: any
    // name may be given).
    QStringList attributeNameChoices() const;
    QStringList attributeValueChoices(int row) const;
    QStringList childChoices() const;

    // Opens the "CSS Styles" window, which then follows the selection.
    void showStyles();

    // ---- The fields the hosting windows use ---------------------------------------------

    std::unique_ptr<qor::xml::Document> document;
    qor::STRING filePath;
    qor::STRING schemaPath;
    qor::STRING stylesheetHref; // absolute
    qor::STRING stylesheetType;
    bool isHtml = false;
    qor::ChangeManager changeManager;
    XML_MY_SCHEMA_MANAGER schemaManager;
    XML_TREE_VIEWER* treeViewer; // owned by the change manager
    const qor::css::Rules* defaultCssRules = nullptr; // the host's; none when null
    std::function<void(const qor::STRING& href, const qor::STRING& type)> stylesheetCallback;
    std::function<void(const qor::STRING& schemaPath)> schemaCallback;
    // The window that renders documents for the host and the "CSS Styles" window: the
    // frame tells the first before its document goes and shows it the element selected.
    // Either may go first: the frame forgets a window that is gone.
    QPointer<TXmlViewerForm> viewerForm;
    QPointer<TcssStyleForm> styleForm;

    QTreeWidget* XmlTreeView;
    QTableWidget* AttributeGrid;
    QPlainTextEdit* ValueMemo;

private:
    friend class XML_TREE_VIEWER;

    // The tree of the document under a first item of that text, the item selected.
    void showTree(const qor::STRING& firstText);
    // Empties the tree, the grid and the memo.
    void clearControls();
    void fillAttributes();
    void fillMemo();
    void showSelection();
    // Builds the subtree of the element's item again; the item of the element, or null.
    QTreeWidgetItem* rebuildItem(qor::xml::Element* element);
    QTreeWidgetItem* itemOf(const qor::xml::Element* node) const;
    void forgetItems(QTreeWidgetItem* item);
    void attributeEdited(int row, int column);
    void memoEdited();
    void openTreeMenu(const QPoint& position);
    bool isActive(QWidget* activeControl, QWidget* control) const;
    QWidget* gridEditor(QWidget* activeControl) const;
    std::unique_ptr<qor::xml::Element> parseFragment(const qor::STRING& text) const;
    // The document is about to go: the viewer form showing it lets go of it.
    void releaseDocument();

    QHash<const qor::xml::Element*, QTreeWidgetItem*> items;
    int filling = 0;           // the controls are being filled: their signals are no edits
    bool memoRefusal = false;  // the memo shows a refusal, not the element's text
};
