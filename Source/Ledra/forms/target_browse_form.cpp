/*
 * Runs a tree dialog in which one item is picked. setStartItem fills the top node and opens the
 * path to the start item; later nodes are filled by expandNode when the itemExpanded signal
 * reaches TreeViewExpanding. A node carries just an item id, so filling, checking and returning a
 * choice load the item by that id, and a failed load gives null. Icons sit in one list shared by
 * all instances of the dialog.
 */
#include "Source/Ledra/forms/target_browse_form.h"

#include <QApplication>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QImage>
#include <QPixmap>
#include <QPushButton>
#include <QScrollBar>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <vector>

#include "Source/Ledra/forms/dialog_services.h"
#include "Source/Ledra/forms/form_layout.h"
#include "Source/Ledra/forms/record_navigator.h"
#include "Source/Ledra/repository/items/item_kinds.h"
#include "Source/Ledra/repository/items/item_loader.h"
#include "frond/screen_fit.h"
#include "qor/vcl/qt_text.h"

namespace {

constexpr int treeIndent = 19;
constexpr int panelHeight = 41;
constexpr int idRole = Qt::UserRole;

// One icon per kind picture, at the index its node images name.
struct THE_ITEM_IMAGE {
    // The key is the picture's address, not its pixels: equal pictures at two addresses get two
    // icons.
    const QImage* bitmap;
    QIcon icon;
};

// The icons made so far; emptied when the application goes, since icons hold pixmaps.
std::vector<THE_ITEM_IMAGE>& imageCache()
{
    // The lambda runs on the first call only, so the clean-up is registered once; the vector it
    // returns is static too, which keeps the pointer valid.
    static std::vector<THE_ITEM_IMAGE>* cache = [] {
        static std::vector<THE_ITEM_IMAGE> made;
        qAddPostRoutine([] { made.clear(); });
        return &made;
    }();
    return *cache;
}

// A node for the item below parent: its display name ("<root>" when empty), its kind's
// icon and its id; with the expand mark when marked.
QTreeWidgetItem* addNode(QTreeWidgetItem* parent, THE_ITEM& item, bool marked)
{
    auto* node = new QTreeWidgetItem(parent);
    const qor::STRING& name = item.getDisplayName();
    node->setText(0, name.isEmpty() ? QString::fromLatin1(TTargetBrowseForm::rootCaption) : qor::vcl::toQString(name));
    node->setIcon(0, TTargetBrowseForm::imageAt(TTargetBrowseForm::getImageIndex(item)));
    node->setData(0, idRole, item.ID);
    // By default Qt marks only nodes that have child nodes. The forced mark lets the user open a
    // node whose children have not been read yet.
    if (marked)
        node->setChildIndicatorPolicy(QTreeWidgetItem::ShowIndicator);
    return node;
}

} // namespace

TTargetBrowseForm::TTargetBrowseForm(QWidget* parent)
    : QDialog(parent), TreeView(new QTreeWidget), Panel1(new QWidget), Button1(new QPushButton(QStringLiteral("OK"))),
      Button2(new QPushButton(QStringLiteral("Cancel")))
{
    setWindowTitle(QStringLiteral("Select Target"));
    TreeView->setHeaderHidden(true);
    TreeView->setColumnCount(1);
    TreeView->setIndentation(treeIndent);
    TreeView->setSelectionMode(QAbstractItemView::SingleSelection);
    // The selection stays visible while the tree has no focus.
    QPalette palette = TreeView->palette();
    for (const QPalette::ColorRole role : {QPalette::Highlight, QPalette::HighlightedText})
        palette.setColor(QPalette::Inactive, role, palette.color(QPalette::Active, role));
    TreeView->setPalette(palette);

    Panel1->setFixedHeight(panelHeight);
    auto* buttons = new QHBoxLayout(Panel1);
    buttons->addStretch();
    buttons->addWidget(Button1);
    buttons->addWidget(Button2);
    Button1->setDefault(true);
    auto* whole = new QVBoxLayout(this);
    whole->setContentsMargins(0, 0, 0, 0);
    whole->setSpacing(0);
    whole->addWidget(TreeView);
    whole->addWidget(Panel1);

    // itemExpanded comes after the node has opened, and also for setExpanded in setStartItem;
    // there the path nodes already have children, so TreeViewExpanding returns at once.
    connect(TreeView, &QTreeWidget::itemExpanded, this, [this](QTreeWidgetItem* node) {
        showingFailure([&] { TreeViewExpanding(node); });
        // The names opened may be wider than the dialog.
        if (isVisible())
            frond::fitOnScreen(*this);
    });
    connect(Button1, &QPushButton::clicked, this, [this] { showingFailure([this] { Button1Click(); }); });
    connect(Button2, &QPushButton::clicked, this, &QDialog::reject);
}

TTargetBrowseForm::~TTargetBrowseForm() = default;

bool TTargetBrowseForm::isListed(THE_ITEM& child) const
{
    // Both bits are required. With kind 5 wanted, a child of kind 7 with the container bit alone
    // is left out, while one with container and target is listed so that the user can look inside.
    constexpr uint32_t openContainer = ItemKindFlags::container | ItemKindFlags::target;
    return showAll || child.getKind() == wantedKind || (child.kindFlags & openContainer) == openContainer;
}

void TTargetBrowseForm::setStartItem(const ItemPointer& start, bool all, int8_t kind)
{
    showAll = all;
    wantedKind = kind;
    const ItemPointer item = start ? start : getPersonalRoot(ItemKind::personalFolder);

    TreeView->clear();
    auto* top = new QTreeWidgetItem(TreeView);
    top->setText(0, QString::fromLatin1(rootCaption));
    top->setData(0, idRole, ItemKind::virtualRoot);
    top->setChildIndicatorPolicy(QTreeWidgetItem::ShowIndicator);
    expandNode(top);
    QTreeWidgetItem* current = top;
    // A start item without a positive id, such as the virtual root, has no path to open; the top
    // node is then selected.
    if (item && item->ID > 0) {
        qor::PODarray<int> path = item->loadAncestorIds();
        // The start's own id goes behind its ancestors: ancestors 3 and 8 with start 12 give the
        // steps 3, 8, 12.
        path.elementAt(path.size()) = item->ID;
        for (uint32_t i = 0; i < path.size(); ++i) {
            QTreeWidgetItem* node = findChildNode(current, path[i]);
            // isListed may have left a step of the path out, so a missing one is added here. If an
            // ancestor cannot be loaded, the path ends and the last node reached is selected.
            if (!node) {
                const ItemPointer step = path[i] == item->ID ? item : loadItem(path[i]);
                if (!step)
                    break;
                node = addNode(current, *step, false);
            }
            expandNode(node);
            // This opens the parent, not the node just filled, so the start's own node is filled
            // but not opened here.
            current->setExpanded(true);
            current = node;
        }
    }
    top->setExpanded(true);
    TreeView->setCurrentItem(current);
    TreeView->scrollToItem(current);
}

void TTargetBrowseForm::expandNode(QTreeWidgetItem* node)
{
    const ItemPointer item = loadItem(nodeId(node));
    if (!item)
        return;
    if (!item->childrenLoaded)
        item->loadChildren();
    // A copy of the list: loading below may read the item's children again.
    const ItemList children = item->children;
    for (uint32_t i = 0; i < children.size(); ++i) {
        THE_ITEM& child = *children[i];
        // The id check keeps a repeated call from listing a child twice.
        if (isListed(child) && !findChildNode(node, child.ID))
            addNode(node, child, true);
    }
}

QTreeWidgetItem* TTargetBrowseForm::findChildNode(const QTreeWidgetItem* node, int32_t id)
{
    for (int i = 0; i < node->childCount(); ++i)
        if (nodeId(node->child(i)) == id)
            return node->child(i);
    return nullptr;
}

void TTargetBrowseForm::TreeViewExpanding(QTreeWidgetItem* node)
{
    // Having child nodes is the sign that a node was filled, so closing and reopening it reads
    // nothing.
    if (node->childCount() > 0)
        return;
    expandNode(node);
    if (node->childCount() > 0)
        return;
    // Without children the mark would promise content that is not there; the node has already
    // opened, so it is closed again.
    node->setChildIndicatorPolicy(QTreeWidgetItem::DontShowIndicator);
    node->setExpanded(false);
}

int TTargetBrowseForm::getImageIndex(THE_ITEM& item)
{
    const QImage* bitmap = itemIconPicture(item.getBitmap());
    if (!bitmap || bitmap->isNull())
        return -1;
    // Entries are only appended until the application ends, so an index handed out earlier keeps
    // naming the same icon.
    std::vector<THE_ITEM_IMAGE>& cache = imageCache();
    for (std::size_t i = 0; i < cache.size(); ++i)
        if (cache[i].bitmap == bitmap)
            return static_cast<int>(i);
    // The pictures carry their transparency in their alpha channel.
    cache.push_back({bitmap, QIcon(QPixmap::fromImage(*bitmap))});
    return static_cast<int>(cache.size() - 1);
}

QIcon TTargetBrowseForm::imageAt(int index)
{
    const std::vector<THE_ITEM_IMAGE>& cache = imageCache();
    return index >= 0 && static_cast<std::size_t>(index) < cache.size() ? cache[static_cast<std::size_t>(index)].icon
                                                                         : QIcon();
}

void TTargetBrowseForm::Button1Click()
{
    const QTreeWidgetItem* node = selectedNode();
    if (!node) {
        QApplication::beep();
        return;
    }
    // Loaded at the click, so an item that vanished after the tree was filled is refused. With
    // kind 5 wanted, a container of kind 7 listed only for browsing gets the beep too.
    const ItemPointer item = loadItem(nodeId(node));
    if (!item || (wantedKind >= 0 && item->getKind() != wantedKind)) {
        QApplication::beep();
        return;
    }
    accept();
}

QSize TTargetBrowseForm::sizeHint() const
{
    QSize hint = QDialog::sizeHint();
    // QTreeView makes sizeHintForColumn protected; it is public in QAbstractItemView, hence the
    // cast.
    const int names = static_cast<const QAbstractItemView*>(TreeView)->sizeHintForColumn(0);
    const QMargins margins = layout()->contentsMargins();
    // Room for the scroll bar is counted even while it is hidden: names 200, frame 1 and bar 16
    // give 200 + 2 + 16 = 218. The result can widen the dialog's own hint but not narrow it.
    const int tree = names + 2 * TreeView->frameWidth() + TreeView->verticalScrollBar()->sizeHint().width();
    hint.setWidth(std::max(hint.width(), tree + margins.left() + margins.right()));
    return hint;
}

void TTargetBrowseForm::FormShow()
{
    raise();
    activateWindow();
}

int32_t TTargetBrowseForm::nodeId(const QTreeWidgetItem* node) { return node->data(0, idRole).toInt(); }

QTreeWidgetItem* TTargetBrowseForm::selectedNode() const
{
    const QList<QTreeWidgetItem*> selected = TreeView->selectedItems();
    return selected.isEmpty() ? nullptr : selected.constFirst();
}

ItemPointer TTargetBrowseForm::selectedItem() const
{
    const QTreeWidgetItem* node = selectedNode();
    return node ? loadItem(nodeId(node)) : nullptr;
}

void TTargetBrowseForm::showEvent(QShowEvent* event)
{
    centreOnMainWindow(*this);
    QDialog::showEvent(event);
    FormShow();
}
