/*
 * Edits one XML or HTML document through a tree of elements, a grid of attributes and a memo of
 * text. Tree items carry plain node addresses and the map "items" leads back from node to item, so
 * removed nodes call for a rebuild of their parent's item. An edit changes the selected node and
 * then notifies the change manager; XML_TREE_VIEWER answers notifications by refreshing the tree
 * and the selection. While the counter "filling" is raised, the code itself is writing to the
 * controls and their handlers do nothing.
 */
#include "Source/Ledra/client/xmledit/tavelor_frame.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QHeaderView>
#include <QInputDialog>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QSplitter>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <sstream>
#include <utility>
#include <vector>

#include "Source/Ledra/client/xmledit/css_style_form.h"
#include "Source/Ledra/client/xmledit/xml_viewer_form.h"
#include "frond/dialogs.h"
#include "frond/text.h"
#include "qor/file.h"
#include "qor/html/document.h"
#include "qor/html/factory.h"
#include "qor/html/parser.h"
#include "qor/xml/parser.h"
#include "qor/xml/schema_document.h"
#include "qor/xml/style_sheets.h"
#include "qor/xml/xml_hooks.h"

using frond::fromQString;
using frond::toQString;
using qor::STRING;
using namespace qor::xml;

namespace {

// The slot of a tree item that holds its node's address as a number. The item does not own the
// node; once the node is deleted, the address may serve as a map key but must not be followed.
constexpr int elementRole = Qt::UserRole;

// The ending alone decides which parser and which element classes are used: "Page.HTM" is HTML,
// while "page.xhtml" is read as XML.
bool isHtmlPath(const STRING& path)
{
    const QString name = toQString(path);
    return name.endsWith(QLatin1String(".html"), Qt::CaseInsensitive) ||
           name.endsWith(QLatin1String(".htm"), Qt::CaseInsensitive);
}

// An element with a tag that may hold others: what the tree shows.
XmlContainer* elementOf(Element* node)
{
    // The cast lets a null node through as null, so callers may pass one without a test.
    auto* container = dynamic_cast<XmlContainer*>(node);
    return container && !container->getTag().isEmpty() ? container : nullptr;
}

bool isText(const Element* node) { return isNodeOf<PCData>(node) || isNodeOf<CData>(node); }

// The text the memo shows: a text node's own, an element's text children as one.
STRING textOf(const Element* node)
{
    if (!node)
        return STRING();
    if (dynamic_cast<const XmlText*>(node))
        return node->getValue(plainOutput);
    STRING text;
    // Direct children only: for <p>a<b>x</b>c</p> the memo shows "ac", and the x appears when b is
    // selected.
    for (uint32_t i = 0; i < node->getNumObjects(); ++i)
        if (isText(node->getElement(i)))
            text += node->getElement(i)->getValue(plainOutput);
    return text;
}

// The index of the element's attribute of that name, compared without case; -1 for none.
int attributeIndex(const Element* node, const STRING& name)
{
    const qor::CI_STRING wanted(name);
    for (uint32_t i = 0; i < node->getNumAttributes(); ++i)
        if (wanted == node->getAttributeNameAt(i))
            return static_cast<int>(i);
    return -1;
}

// Drops repeated names and keeps the first of each in the given order: a, b, a becomes a, b.
QStringList listOf(const qor::ArrayOfStrings& names)
{
    QStringList list;
    for (uint32_t i = 0; i < names.size(); ++i)
        if (!list.contains(toQString(names[i])))
            list << toQString(names[i]);
    return list;
}

// Accepts a null item, which is what currentItem() gives for an empty tree.
Element* elementAt(const QTreeWidgetItem* item)
{
    return item ? reinterpret_cast<Element*>(item->data(0, elementRole).value<quintptr>()) : nullptr;
}

// The grid's editors offer what completion knows: the undeclared names for a new row,
// the enumerated values of an attribute.
class ChoiceDelegate : public QStyledItemDelegate {
public:
    // A view does not own its delegate, so the frame is made the parent and deletes it.
    explicit ChoiceDelegate(TTavelorFrame& frame) : QStyledItemDelegate(&frame), frame(frame) {}

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        // The name cell of an existing attribute gets no choices and so the plain editor;
        // attributeEdited puts a changed name back. A new row's value cell gets none either, since
        // attributeValueChoices knows existing attributes only.
        const QStringList choices = index.column() == 0 ? (isNewRow(index.row()) ? frame.attributeNameChoices()
                                                                                   : QStringList())
                                                        : frame.attributeValueChoices(index.row());
        if (choices.isEmpty())
            return QStyledItemDelegate::createEditor(parent, option, index);
        auto* box = new QComboBox(parent);
        // The choices are offers, not limits: another text can be typed, and setAttribute decides
        // whether the element takes it.
        box->setEditable(true);
        box->addItems(choices);
        return box;
    }
    void setEditorData(QWidget* editor, const QModelIndex& index) const override
    {
        // An editable box also shows a text that is not in its list, so opening the editor does
        // not lose a value outside the enumeration.
        if (auto* box = qobject_cast<QComboBox*>(editor))
            box->setCurrentText(index.data().toString());
        else
            QStyledItemDelegate::setEditorData(editor, index);
    }
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override
    {
        if (auto* box = qobject_cast<QComboBox*>(editor))
            model->setData(index, box->currentText());
        else
            QStyledItemDelegate::setModelData(editor, model, index);
    }

private:
    bool isNewRow(int row) const
    {
        // Rows beyond the element's attributes come from addAttributeRow: with three attributes,
        // rows 0 to 2 are theirs and row 3 is new.
        const Element* node = frame.selectedNode();
        return node && row >= static_cast<int>(node->getNumAttributes());
    }

    TTavelorFrame& frame;
};

} // namespace

// ---- XML_TREE_VIEWER ------------------------------------------------------------------------

XML_TREE_VIEWER::XML_TREE_VIEWER(qor::ChangeManager* manager, TTavelorFrame* frame)
    : qor::DocumentViewer(manager), frame(frame)
{
}

void XML_TREE_VIEWER::containerChanged(Document*, XmlContainer* container)
{
    // Rebuilding may move the current item while the handlers are muted, so the selection has to
    // be shown afterwards by an explicit call.
    frame->rebuildItem(container);
    frame->showSelection();
}

// The tree shows tags, which a change of text or attributes does not touch; refreshing the grid
// and the memo is enough.
void XML_TREE_VIEWER::dataChanged(Document*, Element*) { frame->showSelection(); }

void XML_TREE_VIEWER::elementChanged(Document*, Element* element)
{
    // The parent is rebuilt because a newly added element has no item of its own yet. An element
    // without a parent is rebuilt itself, and for null rebuildItem finds no item and does nothing.
    frame->rebuildItem(element && element->parent ? element->parent : element);
    frame->showSelection();
}

void XML_TREE_VIEWER::attributesChanged(Document*, XmlWithAttributes*) { frame->showSelection(); }

// ---- TTavelorFrame --------------------------------------------------------------------------

TTavelorFrame::TTavelorFrame(QWidget* parent)
    : QWidget(parent), treeViewer(new XML_TREE_VIEWER(&changeManager, this)), XmlTreeView(new QTreeWidget),
      AttributeGrid(new QTableWidget(0, 2)), ValueMemo(new QPlainTextEdit)
{
    XmlTreeView->setObjectName(QStringLiteral("XmlTreeView"));
    XmlTreeView->setHeaderHidden(true);
    XmlTreeView->setUniformRowHeights(true);
    XmlTreeView->setContextMenuPolicy(Qt::CustomContextMenu);
    AttributeGrid->setObjectName(QStringLiteral("AttributeGrid"));
    AttributeGrid->setHorizontalHeaderLabels({QStringLiteral("Name"), QStringLiteral("Value")});
    AttributeGrid->horizontalHeader()->setStretchLastSection(true);
    AttributeGrid->verticalHeader()->hide();
    AttributeGrid->setItemDelegate(new ChoiceDelegate(*this));
    ValueMemo->setObjectName(QStringLiteral("ValueMemo"));

    auto* right = new QSplitter(Qt::Vertical);
    right->addWidget(AttributeGrid);
    right->addWidget(ValueMemo);
    auto* split = new QSplitter(Qt::Horizontal);
    split->addWidget(XmlTreeView);
    split->addWidget(right);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(split);

    // Selections made by the code while "filling" is raised are skipped here; that code calls
    // showSelection itself once the tree is consistent.
    connect(XmlTreeView, &QTreeWidget::currentItemChanged, this, [this] {
        if (!filling)
            showSelection();
    });
    connect(XmlTreeView, &QTreeWidget::customContextMenuRequested, this, &TTavelorFrame::openTreeMenu);
    connect(AttributeGrid, &QTableWidget::cellChanged, this, &TTavelorFrame::attributeEdited);
    connect(ValueMemo, &QPlainTextEdit::textChanged, this, &TTavelorFrame::memoEdited);
}

TTavelorFrame::~TTavelorFrame()
{
    releaseDocument();
    // Raised and not lowered again: the signals sent while the controls go must not reach handlers
    // that would follow node addresses.
    ++filling;
    XmlTreeView->clear();
    items.clear();
    // The views go with the change manager; the frame's own refers to the frame.
    delete treeViewer;
    treeViewer = nullptr;
    // The nodes go before the validators they point into, the same order as in setDocument.
    document.reset();
    schemaManager.clear();
}

// Makes the viewer form let go of the document, which itself stays alive. It must run before the
// document is replaced or destroyed.
void TTavelorFrame::releaseDocument()
{
    if (viewerForm && document)
        viewerForm->documentGoing(document.get());
}

void TTavelorFrame::loadDocument(std::istream& input, const STRING& path)
{
    const bool html = isHtmlPath(path);
    std::unique_ptr<Document> read;
    qor::Array<STRING> problems;
    if (html) {
        qor::html::Parser parser(input, path);
        read = parser.readFile(true);
        // Copied out, because the parser and its list end with this block while the message is
        // composed after it.
        problems = parser.errors;
    } else {
        Parser parser(input, path);
        read = parser.readFile(true);
        problems = parser.errors;
    }
    // The document is put on screen before the warning, whose text refers to what is shown.
    setDocument(std::move(read), html);
    if (problems.size() == 0)
        return;
    // The parser repaired what it could not read; the user must know before saving.
    QString text = toQString(path) + QStringLiteral(" was not read as written; saving writes what is shown:");
    // At most listedProblems messages are written out; the dots below stand for the rest.
    for (uint32_t i = 0; i < problems.size() && i < static_cast<uint32_t>(listedProblems); ++i)
        text += QLatin1Char('\n') + toQString(problems[i]);
    if (problems.size() > static_cast<uint32_t>(listedProblems))
        text += QStringLiteral("\n...");
    frond::messageBox({text, QStringLiteral("Warning"), frond::buttonOk, frond::BoxIcon::warning});
}

void TTavelorFrame::setDocument(std::unique_ptr<Document> newDocument, bool html)
{
    schemaPath = STRING();
    changeManager.setModified(false);
    // The viewer form and the tree both hold addresses of the old nodes, so they let go before the
    // assignment below destroys the old document.
    releaseDocument();
    clearControls();
    document = std::move(newDocument); // the previous one goes here
    changeManager.setDocument(document.get());
    // Only now: the nodes of the old document pointed into the validators.
    schemaManager.clear();
    isHtml = html;
    filePath = document ? document->fileName : STRING();
    stylesheetHref = STRING();
    stylesheetType = STRING();
    if (document) {
        showTree(filePath);
        const STRING href = document->getStyleSheet(stylesheetType);
        // A web address, an absolute path, or a reference in a document without a path stays as
        // written; others are resolved against the document. In /docs/a.xml, "/css/s.css" is kept,
        // while "s.css" goes through makeFullPath.
        if (!href.isEmpty())
            stylesheetHref = isWebLocation(href) || href.beginsWith("/") || filePath.isEmpty()
                                 ? href
                                 : STRING(qor::makeFullPath(filePath, href));
        schemaPath = schemaManager.loadSchemas(document.get(), filePath);
    }
    // The stylesheet and schema callbacks run without a document too, then with empty texts, so
    // that their listeners can drop the former document's paths.
    if (stylesheetCallback)
        stylesheetCallback(stylesheetHref, stylesheetType);
    if (document)
        applyEditorStyleSheets(*document, defaultCssRules ? *defaultCssRules : qor::css::Rules(),
                               styleSheetPathHook().get());
    if (schemaCallback)
        schemaCallback(schemaPath);
}

void TTavelorFrame::clearControls()
{
    // Counted rather than switched on and off, so that a section within another one cannot unmute
    // the handlers too early.
    ++filling;
    XmlTreeView->clear();
    items.clear();
    AttributeGrid->setRowCount(0);
    ValueMemo->clear();
    --filling;
    // The refusal message went with the memo's text, so typing may reach the element again.
    memoRefusal = false;
}

void TTavelorFrame::showTree(const STRING& firstText)
{
    ++filling;
    auto* first = new QTreeWidgetItem(XmlTreeView, {toQString(firstText)});
    // The first item stands for the document itself and is labelled with its path. Editing methods
    // compare the selected node with the document to keep this item from being treated as an
    // ordinary element.
    first->setData(0, elementRole, QVariant::fromValue(reinterpret_cast<quintptr>(document.get())));
    items.insert(document.get(), first);
    addTreeNodes(first, document.get());
    first->setExpanded(true);
    // Selected while muted, so that the grid and memo are filled once, by the call at the end.
    XmlTreeView->setCurrentItem(first);
    --filling;
    showSelection();
}

void TTavelorFrame::addTreeNodes(QTreeWidgetItem* item, Element* element)
{
    // Its own stack: a document may nest deeper than the call stack goes.
    std::vector<std::pair<QTreeWidgetItem*, Element*>> pending{{item, element}};
    while (!pending.empty()) {
        auto [parentItem, parent] = pending.back();
        pending.pop_back();
        // All children of one parent get their items before a deeper level is taken up, so
        // siblings keep document order although the stack works from its end. For a(b(c), d) the
        // items are made in the order b, d, c.
        for (uint32_t i = 0; i < parent->getNumObjects(); ++i) {
            XmlContainer* child = elementOf(parent->getElement(i));
            // Text and nodes without a tag have no item, and nothing below them is visited.
            if (!child)
                continue;
            auto* childItem = new QTreeWidgetItem(parentItem, {toQString(child->getTag())});
            childItem->setData(0, elementRole, QVariant::fromValue(reinterpret_cast<quintptr>(child)));
            items.insert(child, childItem);
            if (child->getNumObjects() > 0)
                pending.emplace_back(childItem, child);
        }
    }
}

// Null for a node the tree does not show, such as a text node.
QTreeWidgetItem* TTavelorFrame::itemOf(const Element* node) const { return items.value(node, nullptr); }

// Removes the map entries below the item but keeps the item's own. The stored addresses are used
// as keys and not followed, because deleteSelectedNode has already deleted a node when this runs.
void TTavelorFrame::forgetItems(QTreeWidgetItem* item)
{
    std::vector<QTreeWidgetItem*> pending{item};
    while (!pending.empty()) {
        QTreeWidgetItem* current = pending.back();
        pending.pop_back();
        for (int i = 0; i < current->childCount(); ++i) {
            items.remove(elementAt(current->child(i)));
            pending.push_back(current->child(i));
        }
    }
}

QTreeWidgetItem* TTavelorFrame::rebuildItem(Element* element)
{
    QTreeWidgetItem* item = itemOf(element);
    // A node without an item has nothing to rebuild; this also covers null.
    if (!item)
        return nullptr;
    // The selection may stand below: keep it where its node still is, else here.
    QTreeWidgetItem* current = XmlTreeView->currentItem();
    const bool below = current && current != item && [&] {
        for (QTreeWidgetItem* up = current->parent(); up; up = up->parent())
            if (up == item)
                return true;
        return false;
    }();
    ++filling;
    if (below)
        XmlTreeView->setCurrentItem(item);
    // Must come before takeChildren, since it finds the entries to remove by walking the child
    // items.
    forgetItems(item);
    const QList<QTreeWidgetItem*> old = item->takeChildren();
    qDeleteAll(old);
    addTreeNodes(item, element);
    // The item itself is the same object as before, so the map entry and pointers to it stay good;
    // only its children are new.
    item->setExpanded(true);
    --filling;
    return item;
}

Element* TTavelorFrame::selectedNode() const { return elementAt(XmlTreeView->currentItem()); }

void TTavelorFrame::selectNode(Element* node)
{
    if (QTreeWidgetItem* item = itemOf(node)) {
        // Not muted: a change of the current item runs showSelection through the signal. The node
        // must already have its item, so callers rebuild the parent first.
        XmlTreeView->setCurrentItem(item);
        XmlTreeView->scrollToItem(item);
    }
}

// Brings the grid, the memo and the two companion windows into line with the selected node. Code
// that moves the selection while the handlers are muted must call it afterwards.
void TTavelorFrame::showSelection()
{
    fillAttributes();
    fillMemo();
    Element* node = selectedNode();
    // The viewer form may be showing another document, in which this node does not exist; it
    // follows only when both show the same one.
    if (viewerForm && node && node != document.get() && viewerForm->document == document.get())
        viewerForm->showElement(node);
    // A hidden style window is left stale, because showStyles fills it when it is opened.
    if (styleForm && styleForm->isVisible())
        styleForm->showStyles(document.get(), node);
}

void TTavelorFrame::fillAttributes()
{
    ++filling;
    const Element* node = selectedNode();
    const int count = node ? static_cast<int>(node->getNumAttributes()) : 0;
    // Row n is attribute n, which attributeEdited and attributeValueChoices rely on. Setting the
    // count also drops a new row that has not become an attribute yet.
    AttributeGrid->setRowCount(count);
    for (int row = 0; row < count; ++row) {
        AttributeGrid->setItem(row, 0, new QTableWidgetItem(toQString(node->getAttributeNameAt(row))));
        AttributeGrid->setItem(row, 1, new QTableWidgetItem(toQString(node->getAttributeValueAt(row))));
    }
    --filling;
}

void TTavelorFrame::fillMemo()
{
    ++filling;
    // From here on the memo holds the node's own text again, so a former refusal no longer blocks
    // typing.
    memoRefusal = false;
    ValueMemo->setPlainText(toQString(textOf(selectedNode())));
    --filling;
}

void TTavelorFrame::addAttributeRow()
{
    if (!dynamic_cast<XmlWithAttributes*>(selectedNode()) || selectedNode() == document.get())
        return;
    // Muted, because making the empty cells would otherwise count as edits. The row exists in the
    // grid only, until attributeEdited turns it into an attribute.
    ++filling;
    const int row = AttributeGrid->rowCount();
    AttributeGrid->setRowCount(row + 1);
    AttributeGrid->setItem(row, 0, new QTableWidgetItem);
    AttributeGrid->setItem(row, 1, new QTableWidgetItem);
    AttributeGrid->setCurrentCell(row, 0);
    --filling;
}

bool TTavelorFrame::setAttribute(const STRING& name, const STRING& value)
{
    Element* node = selectedNode();
    auto* element = dynamic_cast<XmlWithAttributes*>(node);
    if (!element || node == document.get() || name.isEmpty())
        return false;
    // What the parser read was stored without asking: the frame asks for every edit.
    if (element->isValidAttribute(name, value))
        element->setStringAttribute(name, value);
    // Success is judged by reading the attribute back: a value that was not stored as given counts
    // as refused. A refused value equal to the one already there still passes, since nothing
    // differs.
    const int index = attributeIndex(element, name);
    if (index < 0 || !(element->getAttributeValueAt(static_cast<uint32_t>(index)) == value)) {
        // The grid returns to the stored values before the memo explains the refusal.
        fillAttributes();
        ++filling;
        // The memo now holds a message and not the element's text. With this flag set, memoEdited
        // ignores typing until fillMemo shows real text again, so the message cannot end up in the
        // document.
        memoRefusal = true;
        ValueMemo->setPlainText(toQString("Invalid attribute: " + name + "=\"" + value + "\""));
        --filling;
        return false;
    }
    fillAttributes();
    changeManager.notifyAttributesChanged(treeViewer, element);
    return true;
}

void TTavelorFrame::deleteAttribute(const STRING& name)
{
    Element* node = selectedNode();
    auto* element = dynamic_cast<XmlWithAttributes*>(node);
    // For an attribute that is not there, the method ends without notifying a change.
    if (!element || node == document.get() || attributeIndex(element, name) < 0)
        return;
    element->deleteAttribute(name);
    fillAttributes();
    changeManager.notifyAttributesChanged(treeViewer, element);
}

void TTavelorFrame::attributeEdited(int row, int)
{
    // Cells written by the code itself arrive here too and must not be stored back.
    if (filling)
        return;
    Element* node = selectedNode();
    if (!node || node == document.get())
        return;
    const auto cell = [&](int column) {
        const QTableWidgetItem* item = AttributeGrid->item(row, column);
        // A cell may have no item yet; it then counts as empty.
        return item ? fromQString(item->text()) : STRING();
    };
    const STRING name = cell(0);
    const STRING value = cell(1);
    if (row < static_cast<int>(node->getNumAttributes())) {
        const STRING written = node->getAttributeNameAt(static_cast<uint32_t>(row));
        // Compared without case, and the written spelling is the one passed on: typing "ID" over
        // "id" leaves the name as "id".
        if (!(qor::CI_STRING(written) == name)) {
            fillAttributes(); // a name is not renamed here: the row shows it again
            return;
        }
        setAttribute(written, value);
        return;
    }
    // A new row becomes an attribute once it has a name the element takes with its value.
    if (name.isEmpty())
        return;
    // A name the element already has, or a value that is not empty, is tried at once, and a
    // refusal is reported in the memo.
    if (attributeIndex(node, name) >= 0 || !value.isEmpty()) {
        setAttribute(name, value);
        return;
    }
    auto* element = dynamic_cast<XmlWithAttributes*>(node);
    // With a name alone, the empty value is tested quietly first. If the element does not take it,
    // the row simply waits for its value and no message appears.
    if (element && element->isValidAttribute(name, value)) {
        setAttribute(name, value);
    }
}

// Writes the text to the selected text node or, for an element, to its text children. A single
// text child is changed in place; otherwise one new node replaces them all.
void TTavelorFrame::setElementText(const STRING& text)
{
    Element* node = selectedNode();
    if (!node || node == document.get())
        return;
    if (dynamic_cast<XmlText*>(node)) {
        node->setValue(text);
        changeManager.notifyDataChanged(treeViewer, node);
        return;
    }
    auto* container = dynamic_cast<XmlContainer*>(node);
    if (!container)
        return;
    std::vector<Element*> texts;
    for (uint32_t i = 0; i < container->getNumObjects(); ++i)
        if (isText(container->getElement(i)))
            texts.push_back(container->getElement(i));
    // An empty text does not take this path: the child is removed below, so that no empty text
    // node remains.
    if (texts.size() == 1 && !text.isEmpty()) {
        texts.front()->setValue(text);
        changeManager.notifyDataChanged(treeViewer, texts.front());
        return;
    }
    auto added = std::make_unique<PCData>(text);
    // Asked before the old texts are removed, so that a refusal leaves the element as it was.
    if (!text.isEmpty() && !container->isValidChild(added.get())) {
        ++filling;
        memoRefusal = true;
        ValueMemo->setPlainText(toQString("Invalid text within " + container->getTag()));
        --filling;
        return;
    }
    // With texts a and c around an element b, typing "xy" removes both a and c and adds one node
    // "xy"; b stays. For an empty text nothing is added.
    for (Element* old : texts)
        delete container->removeObject(old);
    if (!text.isEmpty())
        container->addObject(added.release(), false);
    changeManager.notifyElementChanged(treeViewer, container);
}

void TTavelorFrame::memoEdited()
{
    // Runs at every change of the memo, so the document follows the typing. Text filled in by the
    // code and refusal messages are kept out here.
    if (filling || memoRefusal)
        return;
    setElementText(fromQString(ValueMemo->toPlainText()));
}

Element* TTavelorFrame::addChild(const STRING& tag)
{
    auto* parent = dynamic_cast<XmlContainer*>(selectedNode());
    if (!parent || tag.isEmpty())
        return nullptr;
    STRING qualified = tag;
    // A bare tag takes the parent's prefix: "if" below an element with prefix xsl becomes
    // "xsl:if", whereas "html:p" is kept as typed.
    if (tag.searchText(":") < 0 && !parent->getPrefix().isEmpty())
        qualified = parent->getPrefix() + ":" + tag;
    // HTML documents need the class that belongs to the tag; in XML every new element is an Any.
    // The pointer frees the child again if the parent refuses it.
    std::unique_ptr<Element> child(isHtml ? qor::html::Factory().createObject(qualified) : new Any(qualified));
    if (!parent->isValidChild(child.get())) {
        ++filling;
        memoRefusal = true;
        ValueMemo->setPlainText(toQString("Illegal child " + qualified));
        --filling;
        return nullptr;
    }
    Element* added = parent->addObject(child.release(), false);
    // The new element gets its item here; selectNode would find nothing before that.
    rebuildItem(parent);
    selectNode(added);
    changeManager.notifyElementChanged(treeViewer, added);
    return added;
}

void TTavelorFrame::deleteSelectedNode()
{
    Element* node = selectedNode();
    // The document and a node without a parent cannot be deleted.
    if (!node || node == document.get() || !node->parent)
        return;
    XmlContainer* parent = node->parent;
    ++filling;
    // The selection moves to the parent first, because selectedNode() would otherwise return the
    // address of a deleted node.
    XmlTreeView->setCurrentItem(itemOf(parent));
    --filling;
    // removeObject only detaches the node; deleting it, with what lies below it, is done here.
    delete parent->removeObject(node);
    rebuildItem(parent);
    // Needed because the move to the parent was muted, so the grid and memo still show the deleted
    // node.
    showSelection();
    changeManager.notifyElementChanged(treeViewer, parent);
}

QStringList TTavelorFrame::attributeNameChoices() const
{
    const Element* node = selectedNode();
    if (!node)
        return {};
    qor::ArrayOfStrings names;
    node->getAvailableAttributes(names);
    QStringList choices;
    // Attributes the element already has are left out, compared without case: with "ID" present,
    // "id" is not offered.
    for (const QString& name : listOf(names))
        if (attributeIndex(node, fromQString(name)) < 0)
            choices << name;
    return choices;
}

QStringList TTavelorFrame::attributeValueChoices(int row) const
{
    const Element* node = selectedNode();
    // A new row lies beyond the attributes and gets an empty list.
    if (!node || row < 0 || row >= static_cast<int>(node->getNumAttributes()))
        return {};
    qor::ArrayOfStrings values;
    node->getAttributeValues(static_cast<uint32_t>(row), values);
    return listOf(values);
}

QStringList TTavelorFrame::childChoices() const
{
    const Element* node = selectedNode();
    if (!node)
        return {};
    qor::ArrayOfStrings names;
    node->getAvailableElements(names);
    return listOf(names);
}

void TTavelorFrame::openTreeMenu(const QPoint& position)
{
    if (!selectedNode())
        return;
    QMenu menu(this);
    const QStringList choices = childChoices();
    QMenu* add = menu.addMenu(QStringLiteral("Add"));
    // The name is captured by value, as the loop variable is gone when the entry is clicked.
    for (const QString& name : choices)
        add->addAction(name, this, [this, name] { addChild(fromQString(name)); });
    // When no child names are known, the user types one; cancelling or entering blanks adds
    // nothing.
    if (choices.isEmpty())
        add->addAction(QStringLiteral("Element..."), this, [this] {
            bool ok = false;
            const QString name = QInputDialog::getText(this, QStringLiteral("Add"), QStringLiteral("Name"),
                                                       QLineEdit::Normal, QString(), &ok);
            if (ok && !name.trimmed().isEmpty())
                addChild(fromQString(name.trimmed()));
        });
    if (selectedNode() != document.get())
        menu.addAction(QStringLiteral("Delete"), this, [this] { deleteSelectedNode(); });
    // The signal gives the position within the viewport, so the viewport has to translate it.
    menu.exec(XmlTreeView->viewport()->mapToGlobal(position));
}

void TTavelorFrame::showStyles()
{
    if (!styleForm)
        return;
    styleForm->show();
    styleForm->showStyles(document.get(), selectedNode());
}

// ---- The clipboard --------------------------------------------------------------------------

bool TTavelorFrame::isActive(QWidget* activeControl, QWidget* control) const
{
    // The focus often lies on a widget inside the control, so descendants count as well.
    return activeControl && (activeControl == control || control->isAncestorOf(activeControl));
}

QWidget* TTavelorFrame::gridEditor(QWidget* activeControl) const
{
    // With the focus on the grid itself no cell is being edited; null then sends the clipboard
    // commands on to the selected node.
    if (!activeControl || activeControl == AttributeGrid || !AttributeGrid->isAncestorOf(activeControl))
        return nullptr;
    if (auto* box = qobject_cast<QComboBox*>(activeControl))
        return box->lineEdit();
    return qobject_cast<QLineEdit*>(activeControl);
}

void TTavelorFrame::copyToClipboard(QWidget* activeControl)
{
    if (isActive(activeControl, ValueMemo)) {
        ValueMemo->copy();
    } else if (auto* editor = qobject_cast<QLineEdit*>(gridEditor(activeControl))) {
        editor->copy();
    } else if (const Element* node = selectedNode()) {
        // The document is copied as a whole file text, another node as its own markup, which
        // parseFragment can read back.
        const STRING text = node == document.get() ? document->generateDoc() : node->generate(xmlOutput);
        QApplication::clipboard()->setText(toQString(text));
    }
}

void TTavelorFrame::cutToClipboard(QWidget* activeControl)
{
    if (isActive(activeControl, ValueMemo)) {
        ValueMemo->cut();
    } else if (auto* editor = qobject_cast<QLineEdit*>(gridEditor(activeControl))) {
        editor->cut();
    } else if (selectedNode() && selectedNode() != document.get()) {
        // Null matches neither the memo nor a cell editor, so the node itself is copied. This must
        // happen before the deletion.
        copyToClipboard(nullptr);
        deleteSelectedNode();
    }
}

// Turns clipboard text into a detached element that the caller owns, or null when it is not
// exactly one element.
std::unique_ptr<Element> TTavelorFrame::parseFragment(const STRING& text) const
{
    const std::string bytes(text.getText(), static_cast<std::size_t>(text.getLength()));
    // Well-formed XML of one element, nothing beside it but blanks, is what copying
    // gives; anything else is no subtree.
    std::istringstream input(bytes);
    Parser parser(input, STRING());
    std::unique_ptr<Document> read = parser.readFile(true);
    if (parser.errors.size() > 0)
        return nullptr;
    const Element* root = nullptr;
    for (uint32_t i = 0; i < read->getNumObjects(); ++i) {
        const Element* node = read->getElement(i);
        // A second element, a comment or text other than blanks ends the search: "<a/><b/>" and
        // "x<a/>" are refused, while "<a/>" with line breaks around it passes.
        if (elementOf(const_cast<Element*>(node)) && !root)
            root = node;
        else if (!isText(node) || !toQString(textOf(node)).trimmed().isEmpty())
            return nullptr;
    }
    if (!root)
        return nullptr;
    if (!isHtml)
        return std::unique_ptr<Element>(root->clone());
    // An HTML document takes elements of the HTML classes: the same text read as HTML,
    // which keeps the element where it stands.
    std::istringstream again(bytes);
    qor::html::Parser htmlParser(again, STRING());
    read = htmlParser.readFile(true);
    for (uint32_t i = 0; i < read->getNumObjects(); ++i)
        if (const Element* element = elementOf(read->getElement(i)))
            return std::unique_ptr<Element>(element->clone());
    return nullptr;
}

void TTavelorFrame::pasteFromClipboard(QWidget* activeControl)
{
    if (isActive(activeControl, ValueMemo)) {
        ValueMemo->paste();
        return;
    }
    if (auto* editor = qobject_cast<QLineEdit*>(gridEditor(activeControl))) {
        editor->paste();
        return;
    }
    auto* parent = dynamic_cast<XmlContainer*>(selectedNode());
    if (!parent)
        return;
    std::unique_ptr<Element> pasted = parseFragment(fromQString(QApplication::clipboard()->text()));
    // Text that is no subtree, or that the parent does not take, is dropped without a message, and
    // the document stays unchanged.
    if (!pasted || !parent->isValidChild(pasted.get()))
        return;
    Element* added = parent->addObject(pasted.release(), false);
    rebuildItem(parent);
    selectNode(added);
    changeManager.notifyElementChanged(treeViewer, added);
}

// ---- The check ------------------------------------------------------------------------------

STRING TTavelorFrame::checkDocument()
{
    if (!document)
        return STRING();
    const STRING problem = schemaManager.validateDocument(document.get());
    if (problem.isEmpty())
        return problem;
    const QString text = toQString(problem);
    // The last word of the message is taken as the node's path: a text ending in " at /a/b" gives
    // "/a/b". Without a blank, lastIndexOf gives -1 and the whole text is compared.
    const QString path = text.mid(text.lastIndexOf(QLatin1Char(' ')) + 1);
    // The path is compared with that of each shown element until one matches. Without a match the
    // selection stays where it was, and the message is returned either way.
    for (auto entry = items.cbegin(); entry != items.cend(); ++entry)
        if (entry.key() != document.get() && toQString(entry.key()->getPath(true)) == path) {
            selectNode(const_cast<Element*>(entry.key()));
            break;
        }
    return problem;
}
