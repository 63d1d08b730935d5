#pragma once
// TLedraMainForm: the client's main window. It shows one item at a time: the item's
// children in the grid frame the item chooses (TBrowserFrame), its place in the tree
// in the ancestor combo and the caption, its local path in the status bar. The toolbar
// offers the item's actions (Functions), Up, Back and Forward through the history,
// Refresh, and the Add Item combo of the kinds that may be created inside the item.
// Files and folders dropped on the window are imported into the shown item. Every
// window that lists items, and THE_ITEM::open, shows an item through showItem: the
// window installs itself as the items' main window (item_window.h) while it lives.
//
// The history keeps the items left behind; Back and Forward read such an item's row
// again, so that one renamed meanwhile shows its new name, and skip one whose row is
// gone. No exception of a handler crosses Qt's event loop: it is shown in the
// application's exception box (frond/exception_box.h).

#include <QMainWindow>

#include <cstdint>
#include <functional>

#include "Source/Ledra/client/core/action_base.h"
#include "Source/Ledra/client/main_form_commands.h"
#include "Source/Ledra/repository/items/item.h"
#include "Source/Ledra/repository/items/item_window.h"
#include "Source/Ledra/repository/repository_services.h"

class FACTORY_BASE;
class ItemCreateDialog;
class QComboBox;
class QCloseEvent;
class QDragEnterEvent;
class QDropEvent;
class QLabel;
class QMenu;
class QStatusBar;
class QToolButton;
class QUrl;
class TBrowserFrame;
template <typename T>
class QList;

// The order of the Add Item combo: the kind names byte by byte as unsigned values.
int compareFactoriesByName(const FACTORY_BASE* const* a, const FACTORY_BASE* const* b, std::intptr_t);

// The menu bar, the reminder timer and the start-up are LedraMainFormCommands'.
class TLedraMainForm : public QMainWindow, public ItemWindow, public LedraMainFormCommands {
public:
    static constexpr int formWidth = 775;
    static constexpr int formHeight = 421;
    static constexpr const char* captionPrefix = "Ledra Manager ";
    static constexpr const char* rootCaption = "<root>";

    // The window centred on the screen, nothing shown, Back and Forward disabled;
    // installed as the items' main window.
    explicit TLedraMainForm(QWidget* parent = nullptr);
    // No longer the items' main window; gives the frame up (frames are the item kinds').
    ~TLedraMainForm() override;

    // ---- Controls ----
    QWidget* Panel1; // the toolbar panel
    QToolButton* SpeedButtonPopup;
    QComboBox* ComboBoxParents;
    QToolButton* SpeedButtonUp;
    QToolButton* SpeedButtonBack;
    QToolButton* SpeedButtonForward;
    QToolButton* SpeedButtonRefresh;
    QLabel* LabelAddItem;
    QComboBox* ComboBoxAddItemTypes;
    QStatusBar* StatusBar;
    QLabel* StatusText; // the status bar's one simple panel: the item's local path
    QMenu* PopupMenuActions;

    // ---- Fields ----
    // The frame on the window, none at first; owned by the kind that supplies it.
    TBrowserFrame* currentFrame = nullptr;
    ItemPointer currentItem;
    // The item of the last Functions popup.
    ItemPointer actionItem;
    // The factories behind the Add Item combo, in its order (growth step 32).
    FactoryList creatableFactories;
    // The collected actions of the Functions popup (growth step 32).
    ActionList actions;
    qor::Stack<ItemPointer> backStack;
    qor::Stack<ItemPointer> forwardStack;

    // ---- Showing ----
    // Shows the item. The shown item again (the same object or id) only selects the
    // child of selectId when it is above 0. Otherwise, when an item was shown: a
    // negative selectId becomes its id (so the child the user came from is selected),
    // the new item takes over its sort column, and with recordHistory it goes onto
    // Back (Forward emptied). Then the item's frame on the window, reloadView, drops
    // accepted as the item says, its local path in the status bar.
    void showItem(THE_ITEM* item, int32_t selectId, bool recordHistory) override;
    // Empties the item cache but for the shown item, refills both combos and the
    // caption, and shows the item's children selecting selectId.
    void reloadView(int32_t selectId);
    // The Add Item combo: with the Add Items right on the shown item, its creatable
    // kinds in name order; the combo and its label hidden when there is none.
    void fillAddItemTypes();
    // The ancestor combo (the ancestors' display names, then the item's; hidden with
    // Up for an item without ancestors) and the caption "Ledra Manager " and the
    // item's display path ("<root>" for an empty path or "\").
    void fillParents();

    // ---- Toolbar handlers ----
    void SpeedButtonPopupClick();
    void ActionClick(int tag);
    void SpeedButtonUpClick();
    void SpeedButtonBackClick();
    void SpeedButtonForwardClick();
    void SpeedButtonRefreshClick();
    void ComboBoxParentsChange(int index);
    void ComboBoxAddItemTypesChange(int index);

    // Imports the dropped local files (importFile) and folders (importDirectory) into
    // the shown item, then shows its children again; URLs that are no local files are
    // passed over.
    void importDroppedFiles(const QList<QUrl>& dropped);

protected:
    // Keeps the window's size and place for the next start (main_window_place.h).
    void closeEvent(QCloseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    // Puts the frame on the window in place of the current one.
    void placeFrame(TBrowserFrame* frame);
    // Back and Forward: the top of from read again and shown, the shown item onto to;
    // entries whose rows are gone are dropped.
    void goThroughHistory(qor::Stack<ItemPointer>& from, qor::Stack<ItemPointer>& to);
    void updateHistoryButtons();
    // Shows the factory's create form modally in create mode below the parent, create
    // running on its OK; its modal result.
    int showCreateForm(ItemCreateDialog& form, const FACTORY_BASE& factory, const ItemPointer& parent,
                       const std::function<void()>& create);

    QWidget* clientArea; // the toolbar panel above the frame
    // The previous item window comes back when the window goes.
    const ItemWindowInstaller installedAsItemWindow;
};
