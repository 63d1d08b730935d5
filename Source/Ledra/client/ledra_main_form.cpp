/*
 * Shows one item at a time in a window and moves between items by toolbar, history, ancestor combo
 * and dropped files. Navigation ends in showItem, which records the history, puts the item's frame
 * in place and calls reloadView to fill the combos, the caption and the list of children. The
 * history is two stacks that trade entries through goThroughHistory. The combo handlers index the
 * same lists the combos were filled from, so fill order and list order must stay equal. Slots run
 * inside frond::runGuarded, and the frames are only borrowed from the item kinds.
 */
#include "Source/Ledra/client/ledra_main_form.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QDialog>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QList>
#include <QMenu>
#include <QMimeData>
#include <QScreen>
#include <QStatusBar>
#include <QStyle>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

#include <functional>

#include "Source/Ledra/client/core/action_menu.h"
#include "Source/Ledra/client/core/action_popup.h"
#include "Source/Ledra/client/grid/browser_frame.h"
#include "Source/Ledra/client/core/byte_order.h"
#include "Source/Ledra/client/grid/draw_grid.h"
#include "Source/Ledra/client/main_window_place.h"
#include "Source/Ledra/forms/item_create_form.h"
#include "Source/Ledra/repository/items/item_factory.h"
#include "Source/Ledra/repository/items/item_loader.h"
#include "frond/exception_box.h"
#include "frond/modal_dialogs.h"
#include "frond/wait_cursor.h"
#include "qor/file.h"
#include "qor/vcl/qt_text.h"
#include "qor/vcl/users.h"

using qor::STRING;
using qor::vcl::toQString;

namespace {

constexpr int panelHeight = 41;
constexpr int parentsComboWidth = 185;
constexpr int addItemTypesVisible = 16; // entries of the dropped-down combo

QToolButton* speedButton(QStyle::StandardPixmap icon, const char* hint)
{
    auto* button = new QToolButton;
    button->setIcon(QApplication::style()->standardIcon(icon));
    button->setText(QString::fromLatin1(hint));
    button->setToolTip(QString::fromLatin1(hint));
    button->setAutoRaise(true);
    return button;
}

} // namespace

// The list holds pointers and the sort passes the addresses of its elements, hence the double
// dereference. The third argument is not used.
int compareFactoriesByName(const FACTORY_BASE* const* a, const FACTORY_BASE* const* b, std::intptr_t)
{
    return compareBytes((*a)->getKindName(), (*b)->getKindName());
}

// QMainWindow is the first base, so it is complete when LedraMainFormCommands sets the menu bar on
// it. installedAsItemWindow is the last member: it is made after the controls and goes before the
// other members do.
TLedraMainForm::TLedraMainForm(QWidget* parent)
    : QMainWindow(parent), LedraMainFormCommands(static_cast<QMainWindow&>(*this)), Panel1(new QWidget), SpeedButtonPopup(speedButton(QStyle::SP_FileDialogDetailedView, "Functions")),
      ComboBoxParents(new QComboBox), SpeedButtonUp(speedButton(QStyle::SP_ArrowUp, "Up")),
      SpeedButtonBack(speedButton(QStyle::SP_ArrowBack, "Back")),
      SpeedButtonForward(speedButton(QStyle::SP_ArrowForward, "Forward")),
      SpeedButtonRefresh(speedButton(QStyle::SP_BrowserReload, "Refresh")),
      LabelAddItem(new QLabel(QStringLiteral("AddI tem:"))), ComboBoxAddItemTypes(new QComboBox), StatusBar(statusBar()),
      StatusText(new QLabel),
      PopupMenuActions(new QMenu(this)), clientArea(new QWidget), installedAsItemWindow(this)
{
    setObjectName(QStringLiteral("LedraMainForm"));
    creatableFactories.setGrowthStep(32);
    actions.setGrowthStep(32);
    backStack.setGrowthStep(32);
    forwardStack.setGrowthStep(32);

    // A stored place wins. Otherwise the default size is set before the move, because centring
    // uses rect(), which must already have that size.
    if (!restoreMainWindowPlace(*this)) {
        resize(formWidth, formHeight);
        if (const QScreen* screen = QGuiApplication::primaryScreen())
            move(screen->availableGeometry().center() - rect().center());
    }

    ComboBoxParents->setFixedWidth(parentsComboWidth);
    ComboBoxAddItemTypes->setMaxVisibleItems(addItemTypesVisible);
    SpeedButtonBack->setEnabled(false);
    SpeedButtonForward->setEnabled(false);
    StatusText->setTextFormat(Qt::PlainText);
    StatusBar->addWidget(StatusText, 1);

    Panel1->setFixedHeight(panelHeight);
    auto* toolbar = new QHBoxLayout(Panel1);
    for (QWidget* control : std::initializer_list<QWidget*>{SpeedButtonPopup, ComboBoxParents, SpeedButtonUp,
                                                           SpeedButtonBack, SpeedButtonForward, SpeedButtonRefresh})
        toolbar->addWidget(control);
    toolbar->addStretch(1);
    toolbar->addWidget(LabelAddItem);
    toolbar->addWidget(ComboBoxAddItemTypes);

    // The frames move in and out below the panel: the central widget itself stays, as
    // replacing it would destroy the frame it holds.
    auto* client = new QVBoxLayout(clientArea);
    client->setContentsMargins(0, 0, 0, 0);
    client->setSpacing(0);
    // The panel goes in first; placeFrame appends the frame after it, which puts the frame below.
    client->addWidget(Panel1);
    setCentralWidget(clientArea);

    const auto guarded = [this](void (TLedraMainForm::*handler)()) {
        // Captures this and the handler by value, because the connection outlives the
        // constructor's locals.
        return [this, handler] { frond::runGuarded([&] { (this->*handler)(); }); };
    };
    connect(SpeedButtonPopup, &QToolButton::clicked, this, guarded(&TLedraMainForm::SpeedButtonPopupClick));
    connect(SpeedButtonUp, &QToolButton::clicked, this, guarded(&TLedraMainForm::SpeedButtonUpClick));
    connect(SpeedButtonBack, &QToolButton::clicked, this, guarded(&TLedraMainForm::SpeedButtonBackClick));
    connect(SpeedButtonForward, &QToolButton::clicked, this, guarded(&TLedraMainForm::SpeedButtonForwardClick));
    connect(SpeedButtonRefresh, &QToolButton::clicked, this, guarded(&TLedraMainForm::SpeedButtonRefreshClick));
    // activated comes only from a choice by the user. The setCurrentIndex calls that fill and
    // reset the combos do not send it, so filling them starts no navigation.
    connect(ComboBoxParents, &QComboBox::activated, this,
            [this](int index) { frond::runGuarded([&] { ComboBoxParentsChange(index); }); });
    connect(ComboBoxAddItemTypes, &QComboBox::activated, this,
            [this](int index) { frond::runGuarded([&] { ComboBoxAddItemTypesChange(index); }); });
}

TLedraMainForm::~TLedraMainForm()
{
    // Takes the frame off first: a QWidget deletes its children with itself, and the frame belongs
    // to its kind.
    placeFrame(nullptr);
}

// ---- Showing ----

void TLedraMainForm::showItem(THE_ITEM* shown, int32_t selectId, bool recordHistory)
{
    if (!shown)
        return;
    const ItemPointer item(shown);
    // Returns before the history and the lists are touched. With item 7 shown, a call for 7 with
    // selectId 12 only selects 12, and one with -1 does nothing.
    if (currentItem && (currentItem == item || currentItem->ID == item->ID)) {
        if (selectId > 0 && currentFrame)
            currentFrame->selectItemId(selectId);
        return;
    }
    if (currentItem) {
        // Only a negative id is replaced; 0 goes on as it is. Going Up from item 30 to item 12
        // with -1 gives 30, so the list of 12 opens with 30 selected.
        if (selectId < 0)
            selectId = currentItem->ID;
        item->sortColumn = currentItem->sortColumn;
        if (recordHistory) {
            // Pushed before currentItem is overwritten below. A new step makes the entries ahead
            // pointless, so Forward is emptied; Back and Forward pass recordHistory as false
            // because they move the entries themselves.
            backStack.push(currentItem);
            forwardStack.clear();
            updateHistoryButtons();
        }
    }
    currentItem = item;
    TBrowserFrame* frame = browserFrameFor(item->getBrowserFrame());
    // Items can share a frame; then it stays where it is and only its contents change.
    if (frame != currentFrame)
        placeFrame(frame);
    // Comes after placeFrame, because the children are shown in currentFrame.
    reloadView(selectId);
    // Both drag handlers test this flag, so it has to follow the shown item.
    setAcceptDrops(item->acceptsDroppedFiles());
    StatusText->setText(toQString(item->getPath(nullptr)));
}

void TLedraMainForm::placeFrame(TBrowserFrame* frame)
{
    if (currentFrame) {
        currentFrame->hide();
        // Losing its parent also takes the frame out of the layout, which so holds the panel and
        // at most one frame.
        currentFrame->setParent(nullptr); // the frame is its kind's, not the window's
    }
    currentFrame = frame;
    if (frame) {
        clientArea->layout()->addWidget(frame);
        // A widget is hidden when its parent changes, so a frame put back has to be shown again.
        frame->show();
    }
}

void TLedraMainForm::reloadView(int32_t selectId)
{
    if (!currentItem)
        return;
    const frond::WaitCursor wait;
    // Done before the combos are filled, so that fillParents does not get its ancestors from
    // entries cached earlier.
    resetItemCache(currentItem.get());
    fillAddItemTypes();
    fillParents();
    if (currentFrame)
        currentFrame->showItem(currentItem, selectId); // virtual: a derived frame shows its own way
}

void TLedraMainForm::fillAddItemTypes()
{
    creatableFactories.clear();
    ComboBoxAddItemTypes->clear();
    if (currentItem->loadPermissions() & ItemPermission::addItems) {
        currentItem->getCreatableFactories(creatableFactories);
        // The range includes its last index, and size() - 1 would wrap round for an empty list.
        if (creatableFactories.size() > 1)
            creatableFactories.sortRange(0, creatableFactories.size() - 1, compareFactoriesByName);
        // Row i of the combo stands for creatableFactories[i]; ComboBoxAddItemTypesChange relies
        // on it, so the list must not be reordered after this loop.
        for (uint32_t i = 0; i < creatableFactories.size(); ++i)
            ComboBoxAddItemTypes->addItem(QString::fromUtf8(creatableFactories[i]->getKindName()));
        // Qt selects the first entry as it is added; -1 leaves the combo blank until the user
        // chooses.
        ComboBoxAddItemTypes->setCurrentIndex(-1);
    }
    const bool offered = creatableFactories.size() > 0;
    LabelAddItem->setVisible(offered);
    ComboBoxAddItemTypes->setVisible(offered);
}

void TLedraMainForm::fillParents()
{
    const qor::PODarray<int>& ancestors = currentItem->loadAncestorIds();
    const bool hasAncestors = ancestors.size() > 0;
    if (hasAncestors) {
        ComboBoxParents->clear();
        for (uint32_t i = 0; i < ancestors.size(); ++i) {
            const ItemPointer ancestor = loadItem(ancestors[i]);
            // An ancestor that cannot be loaded still gets a blank entry, so that entry i stays
            // ancestors[i]. With ancestors 1, 5 and 9, entries 0 to 2 are these and entry 3 is the
            // shown item.
            ComboBoxParents->addItem(ancestor ? toQString(ancestor->getDisplayName()) : QString());
        }
        ComboBoxParents->addItem(toQString(currentItem->getDisplayName()));
        ComboBoxParents->setCurrentIndex(ComboBoxParents->count() - 1);
    }
    ComboBoxParents->setVisible(hasAncestors);
    SpeedButtonUp->setVisible(hasAncestors);

    const STRING path = getItemPath(*currentItem);
    const bool noPath = path.isEmpty() || path == "\\";
    setWindowTitle(QString::fromLatin1(captionPrefix) + (noPath ? QString::fromLatin1(rootCaption) : toQString(path)));
}

// ---- Toolbar handlers ----

void TLedraMainForm::SpeedButtonPopupClick()
{
    if (!currentItem)
        return;
    // Kept apart from currentItem: popup returns at once, and another item may be shown before an
    // action is chosen. The actions are a member for the same reason.
    actionItem = currentItem;
    collectActions(qor::vcl::currentUser, *actionItem, actions);
    fillActionMenu(*PopupMenuActions, popupNote(*actionItem), actions, [this](int tag) { ActionClick(tag); });
    PopupMenuActions->popup(SpeedButtonPopup->mapToGlobal(QPoint(0, 0)));
}

void TLedraMainForm::ActionClick(int tag)
{
    const ItemPointer target = actionItem;
    // The first callback only repaints the rows; the second fills the whole view again. The second
    // holds its own copy of the target, so a later popup cannot change it.
    dispatchAction(actions, tag, target,
                   {[this] {
                        if (currentFrame)
                            currentFrame->DrawGridContent->viewport()->update();
                    },
                    [this, target] { reloadView(target ? target->ID : -1); }});
}

void TLedraMainForm::SpeedButtonUpClick()
{
    if (!currentItem)
        return;
    // Without a parent nothing happens. The -1 becomes the id of the item left, which is then
    // selected in its parent's list.
    if (const ItemPointer parent = loadParent(*currentItem))
        showItem(parent.get(), -1, true);
}

void TLedraMainForm::SpeedButtonBackClick() { goThroughHistory(backStack, forwardStack); }

void TLedraMainForm::SpeedButtonForwardClick() { goThroughHistory(forwardStack, backStack); }

void TLedraMainForm::goThroughHistory(qor::Stack<ItemPointer>& from, qor::Stack<ItemPointer>& to)
{
    // With 3, 5 and 8 on from (8 on top) and 9 shown: if 8 is gone it is dropped, 5 is read, 9
    // goes onto to, 5 is shown, and from keeps 3.
    while (from.size() > 0) {
        const ItemPointer remembered = from.pop();
        // Read again: another user may have renamed it meanwhile, or removed it.
        const ItemPointer again = reloadItem(remembered->ID);
        if (!again)
            continue;
        if (currentItem)
            to.push(currentItem);
        updateHistoryButtons();
        // false keeps showItem from pushing the item left onto Back a second time and from
        // emptying Forward.
        showItem(again.get(), -1, false);
        break;
    }
    // Also reached when no entry could be read, so the button of a stack that ran empty is
    // disabled.
    updateHistoryButtons();
}

void TLedraMainForm::updateHistoryButtons()
{
    SpeedButtonBack->setEnabled(backStack.size() > 0);
    SpeedButtonForward->setEnabled(forwardStack.size() > 0);
}

// Only the frame lists the children again; the combos, the caption and the item cache stay as they
// are.
void TLedraMainForm::SpeedButtonRefreshClick()
{
    if (currentItem && currentFrame)
        currentFrame->showItem(currentItem, -1);
}

void TLedraMainForm::ComboBoxParentsChange(int index)
{
    if (!currentItem)
        return;
    const qor::PODarray<int>& ancestors = currentItem->ancestorIds;
    const int count = static_cast<int>(ancestors.size());
    if (index < 0 || index >= count)
        return; // the last entry is the shown item itself
    const ItemPointer target = loadItem(ancestors[static_cast<uint32_t>(index)]);
    // The next ancestor down the path is the child to select. With ancestors 1, 5 and 9, index 1
    // shows 5 with 9 selected; index 2 gives -1, which showItem turns into the id of the item
    // left.
    const int32_t selectId = index + 1 < count ? ancestors[static_cast<uint32_t>(index) + 1] : -1;
    if (target)
        showItem(target.get(), selectId, true);
}

void TLedraMainForm::ComboBoxAddItemTypesChange(int index)
{
    // The destructor runs on each return and on an exception, so the combo goes blank however the
    // create ends.
    struct Reset {
        QComboBox* combo;
        ~Reset() { combo->setCurrentIndex(-1); } // also when the create fails
    } reset{ComboBoxAddItemTypes};
    if (index < 0 || index >= static_cast<int>(creatableFactories.size()) || !currentItem)
        return;
    const FACTORY_BASE* factory = creatableFactories[static_cast<uint32_t>(index)];
    const ItemPointer parent = currentItem;
    ItemPointer created;
    // Refers to locals of this method, so it may run only until the method returns. It runs from
    // the form's OK, after another kind of dialog, or directly when the factory has no form.
    const std::function<void()> create = [&] { created = factory->createWithDialog(parent.get()); };
    if (ItemCreateDialog* form = factory->getCreateForm()) {
        if (showCreateForm(*form, *factory, parent, create) != frond::mrOk)
            return;
    } else {
        create();
    }
    // Stays null when nothing was made; the view is then left alone.
    if (created)
        reloadView(created->ID);
}

int TLedraMainForm::showCreateForm(ItemCreateDialog& dialog, const FACTORY_BASE& factory, const ItemPointer& parent,
                                   const std::function<void()>& create)
{
    if (auto* form = dynamic_cast<TItemCreateForm*>(&dialog)) {
        form->Tag = &factory;
        form->theParent = parent;
        form->theItem = nullptr;
        form->onConfirm = create; // a failed create keeps the form open over what was typed
        return frond::showModal(*form);
    }
    // Every create form of the program is a TItemCreateForm; another window is shown as
    // it is, and a dialog without one confirms what it holds; the create follows.
    auto* window = dynamic_cast<QDialog*>(&dialog);
    // Here the create runs after the window has closed, so its failure goes up to the slot's guard
    // and not back to an open form.
    const int result = window ? frond::showModal(*window) : frond::mrOk;
    if (result == frond::mrOk)
        create();
    return result;
}

// ---- Drops ----

void TLedraMainForm::importDroppedFiles(const QList<QUrl>& dropped)
{
    if (!currentItem)
        return;
    // Held for the whole import, so that the files go into one item and that item is listed
    // afterwards.
    const ItemPointer target = currentItem;
    {
        const frond::WaitCursor wait;
        for (const QUrl& url : dropped) {
            if (!url.isLocalFile())
                continue;
            const STRING path = qor::vcl::fromQString(url.toLocalFile());
            if (qor::exists(path) == qor::isFile)
                target->importFile(path);
            else
                target->importDirectory(path);
        }
    }
    if (currentFrame)
        currentFrame->showItem(target, -1);
}

void TLedraMainForm::closeEvent(QCloseEvent* event)
{
    // Stored before the base class handles the close, while the window still has its place on the
    // screen. Exit from the menu comes through here too.
    storeMainWindowPlace(*this);
    QMainWindow::closeEvent(event);
}

void TLedraMainForm::dragEnterEvent(QDragEnterEvent* event)
{
    if (acceptDrops() && event->mimeData()->hasUrls())
        event->acceptProposedAction();
}

void TLedraMainForm::dropEvent(QDropEvent* event)
{
    // Tested again, since the shown item may have changed since the drag entered.
    if (!acceptDrops() || !event->mimeData()->hasUrls())
        return;
    event->acceptProposedAction();
    const QList<QUrl> dropped = event->mimeData()->urls();
    frond::runGuarded([&] { importDroppedFiles(dropped); });
}
