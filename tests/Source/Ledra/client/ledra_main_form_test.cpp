// The main window on both engines: its caption, the way up, back and forward through
// the history (also past items that were renamed or removed meanwhile), the ancestor
// combo, the Add Item combo with the create form, refreshing and reloading, the
// Functions popup, files dropped on the window, and the grid that reads no item while
// a job runs.

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QDropEvent>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QUrl>

#include <optional>
#include <string>
#include <vector>

#include "Source/Ledra/client/grid/browser_frame.h"
#include "Source/Ledra/client/core/client_services.h"
#include "Source/Ledra/client/grid/draw_grid.h"
#include "Source/Ledra/client/ledra_main_form.h"
#include "Source/Ledra/client/core/progress/status_form.h"
#include "Source/Ledra/forms/source_folder_create_form.h"
#include "Source/Ledra/forms/sync_folder_create_form.h"
#include "Source/Ledra/repository/items/item_kinds.h"
#include "Source/Ledra/repository/items/item_loader.h"
#include "tests/Source/Ledra/client/main_window_support.h"
#include "tests/Source/Ledra/client/core/progress/progress_support.h"
#include "tests/support/typed_create_dialog.h"

namespace {

using namespace main_window_test;

// Runs each test on one storage engine with a real main window whose members the tests read and
// drive directly. The helpers turn its state into short strings, so that a test can list steps and
// expected results in a table.
class MainForm : public MainWindowTest {
protected:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        // A skip in the base class's set-up only returns from that function, so it has to be asked
        // for here; otherwise the window would be shown for a test that is not going to run.
        if (IsSkipped())
            return;
        form.show();
    }

    // A selectId of -1 names no child: on a newly shown item the selection then falls on the first
    // row, if there is one, and on the item already shown it stays where it was.
    void show(const ItemPointer& item, int selectId = -1, bool history = true)
    {
        form.showItem(item.get(), selectId, history);
    }
    // Valid only after the first show: until then the form has no current frame and this would
    // dereference null.
    TBrowserFrame& frame() { return *form.currentFrame; }
    std::string caption() const { return text(form.windowTitle()); }
    std::string shownName() const { return form.currentItem ? text(form.currentItem->getDisplayName()) : "none"; }
    // A folder without children has no clicked child, which reads as "none" in the tables.
    std::string selected() { return frame().clickedChild ? text(frame().clickedChild->getDisplayName()) : "none"; }
    // Gives one word for each button, back first, with "-" for a disabled one: "back -" means that
    // there is a way back but none forward.
    std::string buttons() const
    {
        return std::string(form.SpeedButtonBack->isEnabled() ? "back" : "-") + " " +
               (form.SpeedButtonForward->isEnabled() ? "forward" : "-");
    }
    static std::vector<std::string> entriesOf(const QComboBox& combo)
    {
        std::vector<std::string> entries;
        for (int i = 0; i < combo.count(); ++i)
            entries.push_back(text(combo.itemText(i)));
        return entries;
    }
    // Row 0 is the header, so the children start at row 1. The click goes to the viewport, because
    // cellRect gives its coordinates there and the viewport is what receives a grid's mouse
    // events.
    void clickRow(int row, Qt::KeyboardModifiers modifiers = {})
    {
        DrawGrid& grid = *frame().DrawGridContent;
        QTest::mouseClick(grid.viewport(), Qt::LeftButton, modifiers, grid.cellRect(BaseColumn::name, row).center());
    }

    // Built together with the fixture, so before SetUp, and destroyed after TearDown but before
    // the members of the base class.
    TLedraMainForm form;
};

TEST_P(MainForm, TheCaptionNamesTheShownItemsPath)
{
    EXPECT_EQ(form.size(), QSize(775, 421));
    EXPECT_EQ(buttons(), "- -");
    EXPECT_EQ(form.currentFrame, nullptr);
    show(getCompanyVolume());
    EXPECT_EQ(caption(), "Ledra Manager \\Company Folder");
    EXPECT_EQ(form.currentFrame, sharedFrame());
    EXPECT_FALSE(form.ComboBoxParents->isVisible()) << "a root has no ancestors";
    EXPECT_FALSE(form.SpeedButtonUp->isVisible());
    // The item with id -1 stands above the volumes and has no path, so its name follows the
    // program's without a backslash. Showing it puts the company folder on the back stack, which
    // enables Back.
    show(loadItem(-1));
    EXPECT_EQ(caption(), "Ledra Manager <root>");
    EXPECT_EQ(buttons(), "back -");
}

// An item below a folder mapped to a local directory shows its place on the disk: the mapped
// directory, then the names down to the item, ending in a slash. The company folder lies outside
// the mapping and leaves the text empty.
TEST_P(MainForm, TheStatusBarShowsTheLocalPath)
{
    const QTemporaryDir local;
    // Answers the create dialog while it lives, so the local path has to be filled in before
    // createWithDialog asks for it.
    qor_test::TypedCreateDialog typed("Mapped");
    typed.localPath = qor::vcl::fromQString(local.path());
    const ItemPointer company = getCompanyVolume();
    const ItemPointer mapped = findFactory(ItemKind::syncFolder)->createWithDialog(company.get());
    ASSERT_TRUE(mapped);
    const ItemPointer inside = realFolder("Inside", mapped->ID);
    show(company);
    EXPECT_EQ(text(form.StatusText->text()), "");
    show(mapped);
    EXPECT_EQ(text(form.StatusText->text()), local.path().toStdString() + "/");
    show(inside);
    EXPECT_EQ(text(form.StatusText->text()), local.path().toStdString() + "/Inside/");
}

// The steps build on each other and cannot be reordered. Up counts as a new visit: after the click
// and Up the back stack holds Company Folder and Projects. Two steps back move both visits to the
// forward side, and two steps forward bring them back.
TEST_P(MainForm, UpBackAndForward)
{
    const ItemPointer company = getCompanyVolume();
    const ItemPointer projects = realFolder("Projects", company->ID);
    // Created second but listed first, since the grid sorts by name: Archive is row 1 and Projects
    // row 2, the rows that the steps click.
    realFolder("Archive", company->ID);
    show(company);
    const struct {
        const char* step;
        std::function<void()> act;
        const char* shown;
        const char* selected;
        const char* buttons;
    } steps[] = {
        {"a click opens a child", [&] { clickRow(2); }, "Projects", "none", "back -"},
        {"up: the child selected", [&] { form.SpeedButtonUp->click(); }, "Company Folder", "Projects", "back -"},
        {"back to the child", [&] { form.SpeedButtonBack->click(); }, "Projects", "none", "back forward"},
        {"back to the company folder", [&] { form.SpeedButtonBack->click(); }, "Company Folder", "Projects", "- forward"},
        {"forward", [&] { form.SpeedButtonForward->click(); }, "Projects", "none", "back forward"},
        {"forward again", [&] { form.SpeedButtonForward->click(); }, "Company Folder", "Projects", "back -"},
        {"ctrl+click only selects", [&] { clickRow(1, Qt::ControlModifier); }, "Company Folder", "Archive", "back -"},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.step);
        s.act();
        EXPECT_EQ(shownName(), s.shown);
        EXPECT_EQ(selected(), s.selected);
        EXPECT_EQ(buttons(), s.buttons);
    }
    // Company Folder and Projects, as after the second step; the ctrl+click at the end added
    // nothing.
    EXPECT_EQ(form.backStack.size(), 2u);
}

// The form recognises the shown item by its id, not by its object: another object with the same id
// moves the selection, while the current item, the listed container and the history stay as they
// are.
TEST_P(MainForm, TheShownItemShownAgainOnlyChangesTheSelection)
{
    const ItemPointer company = getCompanyVolume();
    const ItemPointer b = realFolder("b", company->ID);
    realFolder("a", company->ID);
    show(company);
    const ItemPointer listed = frame().container;
    // No id was given, so the first row by name is selected, although b was created before a.
    ASSERT_EQ(selected(), "a");
    const ItemPointer sameId = reloadItem(company->ID);
    // If the reload returned the same object, the checks below would pass even for a comparison by
    // pointer.
    ASSERT_NE(sameId.get(), company.get());
    show(sameId, b->ID);
    EXPECT_EQ(selected(), "b");
    EXPECT_EQ(frame().container.get(), listed.get()) << "not shown again";
    EXPECT_EQ(form.currentItem.get(), company.get());
    EXPECT_EQ(form.backStack.size(), 0u);
    show(company, -1);
    EXPECT_EQ(selected(), "b") << "no id to select";
}

TEST_P(MainForm, TheAncestorComboLeadsUpTheTree)
{
    const ItemPointer company = getCompanyVolume();
    const ItemPointer a = realFolder("A", company->ID);
    const ItemPointer b = realFolder("B", a->ID);
    const ItemPointer c = realFolder("C", b->ID);
    // The display name follows old_name once it is set, so B appears as "Old B" in the combo, the
    // caption and the selection.
    run("update item_tree set old_name = 'Old B' where id = " + std::to_string(b->ID));
    // Choosing an ancestor shows it and selects its child on the way down to C: entry 1 of Company
    // Folder, A, Old B, C shows A with Old B selected. The last entry is the shown item itself and
    // -1 is no entry; both change nothing.
    const struct {
        const char* name;
        int chosen;
        const char* shown;
        const char* selected;
    } cases[] = {
        {"the top", 0, "Company Folder", "A"},
        {"the parent's parent", 1, "A", "Old B"},
        {"the parent", 2, "Old B", "C"},
        {"the shown item itself", 3, "C", "none"},
        {"no entry", -1, "C", "none"},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        show(reloadItem(c->ID));
        EXPECT_EQ(entriesOf(*form.ComboBoxParents), (std::vector<std::string>{"Company Folder", "A", "Old B", "C"}));
        EXPECT_EQ(form.ComboBoxParents->currentIndex(), 3);
        EXPECT_TRUE(form.ComboBoxParents->isVisible());
        EXPECT_TRUE(form.SpeedButtonUp->isVisible());
        EXPECT_EQ(caption(), "Ledra Manager \\Company Folder\\A\\Old B\\C");
        // Taken after C is shown, because showing C can itself add an entry to the history.
        const std::size_t history = form.backStack.size();
        // The signal is emitted by hand, since Qt sends it only for a choice made by the user;
        // this also lets the test pass -1.
        form.ComboBoxParents->activated(k.chosen);
        EXPECT_EQ(shownName(), k.shown);
        EXPECT_EQ(selected(), k.selected);
        // Entries 0 to 2 are real ancestors and add one step to the history; 3 and -1 add none.
        EXPECT_EQ(form.backStack.size(), history + (k.chosen >= 0 && k.chosen < 3 ? 1 : 0));
    }
}

TEST_P(MainForm, AddItemOffersTheCreatableKindsAndCreatesWithTheirForm)
{
    ScriptedCreateForm createForm;
    TSyncFolderCreateForm syncForm;
    TSourceFolderCreateForm sourceForm;
    // Held in optionals so that both forms can be uninstalled halfway through the test, before the
    // list of the workshop is compared.
    std::optional<SyncFolderCreateFormInstaller> syncInstalled(std::in_place, &syncForm);
    std::optional<SourceFolderCreateFormInstaller> sourceInstalled(std::in_place, &sourceForm);
    const ItemPointer company = getCompanyVolume();
    show(company);
    EXPECT_TRUE(form.ComboBoxAddItemTypes->isVisible());
    EXPECT_EQ(text(form.LabelAddItem->text()), "AddI tem:");
    EXPECT_EQ(entriesOf(*form.ComboBoxAddItemTypes), (std::vector<std::string>{"Folder", "Source Folder", "Sync Folder",
                                                                              "Task List", "Test Folder", "Web Folder"}));
    EXPECT_EQ(form.ComboBoxAddItemTypes->currentIndex(), -1);

    const std::string below = " below " + std::to_string(company->ID) + ", ";
    // The cases share one folder and depend on their order. The proposal is the first free name:
    // New Folder, then New Folder2, then New Folder3, which stays the proposal because no later
    // case creates it. The last case needs the Plan that the third one made.
    const struct {
        const char* name;
        bool ok;
        const char* typed;
        std::vector<const char*> corrections; // typed while the form stays open
        const char* proposed;
        const char* created; // the new child, selected; or nothing created
        std::vector<std::string> stillOpen; // the name field after each failed OK
        std::vector<std::string> shown;
    } cases[] = {
        {"OK on the proposal", true, nullptr, {}, "New Folder", "New Folder", {}, {}},
        {"the proposal is free below the parent", true, nullptr, {}, "New Folder2", "New Folder2", {}, {}},
        {"a typed name", true, "Plan", {}, "New Folder3", "Plan", {}, {}},
        {"Cancel", false, "Never", {}, "New Folder3", nullptr, {}, {}},
        {"an illegal name, then Cancel", true, "a/b", {}, "New Folder3", nullptr, {"a/b"},
         {"box: Illegal item name: a/b [Error]"}},
        {"a name the folder holds, corrected", true, "Plan", {"Plan B"}, "New Folder3", "Plan B", {"Plan"},
         {"box: Error creating Plan\nThe folder already holds an item named Plan [Error]"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        createForm.answerOk = c.ok;
        createForm.typed = c.typed;
        createForm.corrections = c.corrections;
        // Both records are emptied for each case, so that the comparisons below see only what this
        // case caused.
        createForm.shown.clear();
        user.seen.clear();
        const std::string before = rowCount();
        // setCurrentIndex does not emit activated, so both calls are needed to act like a user's
        // choice. Setting the index first also gives meaning to the later check that it is back at
        // -1.
        form.ComboBoxAddItemTypes->setCurrentIndex(0);
        form.ComboBoxAddItemTypes->activated(0);
        // The form records its opening with kind, parent id and proposed name, then one line for
        // each OK that failed. For the corrected name this gives the opening with New Folder3 and
        // "still open: Plan".
        std::vector<std::string> shownForm{"Folder" + below + c.proposed};
        for (const std::string& name : c.stillOpen)
            shownForm.push_back("still open: " + name);
        EXPECT_EQ(createForm.shown, shownForm);
        EXPECT_EQ(form.ComboBoxAddItemTypes->currentIndex(), -1);
        EXPECT_EQ(user.seen, c.shown);
        if (c.created) {
            EXPECT_EQ(std::stoi(rowCount()), std::stoi(before) + 1);
            EXPECT_EQ(selected(), c.created);
            // Stops the test here rather than dereferencing a null child on the next line.
            ASSERT_TRUE(frame().clickedChild);
            EXPECT_EQ(frame().clickedChild->getKind(), ItemKind::folder);
        } else {
            // A cancelled form, even after a failed OK, must leave no row behind.
            EXPECT_EQ(rowCount(), before);
        }
    }
    syncInstalled.reset();
    sourceInstalled.reset();

    // Kinds named so that only unsigned bytes, case kept, give the order.
    const ItemPointer workshop = store(workshopKind, "Workshop", company->ID);
    show(workshop);
    EXPECT_EQ(entriesOf(*form.ComboBoxAddItemTypes), creatableNames);
    createForm.typed = "Ahead";
    // The position in the sorted list has to lead to the factory of that name; the kind of the
    // created child shows whether it did.
    form.ComboBoxAddItemTypes->activated(3);
    EXPECT_EQ(selected(), "Ahead");
    EXPECT_EQ(std::string(frame().clickedChild->factory->getKindName()), creatableNames[3]);

    dropAcl(workshop->ID);
    // Replaces the workshop's access list with one that allows seeing and modifying the contents
    // but not adding items.
    addAcl(workshop->ID, 1, ItemPermission::seeContents | ItemPermission::modify);
    // Another item has to be shown in between: the workshop shown twice in a row would count as
    // the same item, and the form would keep the object with the old rights.
    show(company);
    show(reloadItem(workshop->ID));
    EXPECT_FALSE(form.ComboBoxAddItemTypes->isVisible()) << "without Add Items";
    EXPECT_FALSE(form.LabelAddItem->isVisible());
    show(folder("Box", company->ID));
    EXPECT_FALSE(form.ComboBoxAddItemTypes->isVisible()) << "a kind that holds no creatable kind";
    EXPECT_EQ(form.ComboBoxAddItemTypes->count(), 0);
}

// The sort column chosen in B is applied to A when Back returns to it, although A was never sorted
// that way itself.
TEST_P(MainForm, AfterBackTheSortColumnOfTheItemLeftBehindCarriesOver)
{
    const ItemPointer company = getCompanyVolume();
    const ItemPointer a = realFolder("A", company->ID);
    // The names are chosen so that the two orders differ: by name B, x.b, y.a, but by extension B,
    // which has none, then y.a, then x.b.
    realFolder("x.b", a->ID);
    realFolder("y.a", a->ID);
    const ItemPointer b = realFolder("B", a->ID);
    show(a);
    show(b);
    // A click in row 0, the header, sorts by that column.
    QTest::mouseClick(frame().DrawGridContent->viewport(), Qt::LeftButton, {},
                      frame().DrawGridContent->cellRect(BaseColumn::extension, 0).center());
    EXPECT_EQ(form.currentItem->sortColumn, ColumnKind::extension);
    form.SpeedButtonBack->click();
    EXPECT_EQ(shownName(), "A");
    EXPECT_EQ(form.currentItem->sortColumn, ColumnKind::extension);
    std::vector<std::string> order;
    // Reads the order from the container's own children, so it is the list that was sorted and not
    // just its picture.
    for (uint32_t i = 0; i < frame().container->children.size(); ++i)
        order.push_back(text(frame().container->children[i]->NAME));
    EXPECT_EQ(order, (std::vector<std::string>{"B", "y.a", "x.b"}));
}

TEST_P(MainForm, RefreshReadsTheChildrenAgainAndReloadEmptiesTheCache)
{
    const ItemPointer company = getCompanyVolume();
    const ItemPointer a = realFolder("A", company->ID);
    realFolder("x", a->ID);
    const ItemPointer y = realFolder("y", a->ID);
    const ItemPointer elsewhere = realFolder("Elsewhere", company->ID);
    show(a, y->ID);
    ASSERT_EQ(selected(), "y");
    // Added without telling the window, so the grid can learn of it only by reading the children
    // again.
    realFolder("w", a->ID);
    // Makes sure that the item is in the cache, without which the two lookups below would prove
    // nothing.
    ASSERT_TRUE(loadItem(elsewhere->ID));
    form.SpeedButtonRefresh->click();
    // The header and w, x and y.
    EXPECT_EQ(frame().DrawGridContent->rowCount(), 4);
    // Refresh does not follow the item selected before: y was selected, and the selection is now
    // on the first row.
    EXPECT_EQ(selected(), "w") << "row 1";
    EXPECT_GE(findCachedItem(elsewhere->ID), 0) << "the cache untouched";

    form.reloadView(y->ID);
    EXPECT_EQ(selected(), "y");
    // The lookup returns a position in the cache, or -1 for an item that is not there. After the
    // reload only A is left, at position 0.
    EXPECT_EQ(findCachedItem(elsewhere->ID), -1);
    EXPECT_EQ(findCachedItem(a->ID), 0) << "only the shown item is kept";
}

// The history is checked against the database when it is used. Back from C finds B deleted, drops
// it and goes on to A, which it reads with its new name. B does not move to the forward side
// either, so only C waits there.
TEST_P(MainForm, BackAndForwardReadTheRememberedItemsAgain)
{
    const ItemPointer company = getCompanyVolume();
    const ItemPointer a = realFolder("A", company->ID);
    const ItemPointer b = realFolder("B", company->ID);
    const ItemPointer c = realFolder("C", company->ID);
    show(a);
    show(b);
    show(c);
    run("delete from item_tree where id = " + std::to_string(b->ID));
    run("update item_tree set name = 'A renamed' where id = " + std::to_string(a->ID));
    form.SpeedButtonBack->click();
    EXPECT_EQ(shownName(), "A renamed") << "B, whose row is gone, skipped; A read again";
    EXPECT_EQ(caption(), "Ledra Manager \\Company Folder\\A renamed");
    EXPECT_EQ(buttons(), "- forward");
    EXPECT_EQ(form.forwardStack.size(), 1u);

    run("delete from item_tree where id = " + std::to_string(c->ID));
    // C is gone by now, so the step uses up the forward stack without finding anything; A stays
    // shown and both buttons end up disabled.
    form.SpeedButtonForward->click();
    EXPECT_EQ(shownName(), "A renamed") << "nothing left to go forward to";
    EXPECT_EQ(buttons(), "- -");
}

TEST_P(MainForm, TheFunctionsPopupActsOnTheShownItem)
{
    const ItemPointer company = getCompanyVolume();
    const ItemPointer a = realFolder("A", company->ID);
    realFolder("x", a->ID);
    // The rows tell whether the children were read again: x alone after a redraw, x and new after
    // a reload. An ItemError reloads and shows its text, while an exception of another type shows
    // a general message and leaves the grid as it was.
    const struct {
        const char* name;
        std::function<uint8_t()> script;
        int rows;
        std::vector<std::string> shown;
    } cases[] = {
        {"redraw", [] { return ActionResult::redraw; }, 1, {}},
        {"reload", [] { return ActionResult::reload; }, 2, {}},
        {"a failure: reloaded and shown", []() -> uint8_t { throw ItemError("Locked"); }, 2,
         {"box: Locked [Ledra Manager]"}},
        {"anything else", []() -> uint8_t { throw 42; }, 1, {"box: Unkown Error [Ledra Manager]"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Removes the child that the previous case added, so that each case starts with x alone.
        run("delete from item_tree where parentid = " + std::to_string(a->ID) + " and name <> 'x'");
        // Leaves A first; showing it while it is still the current item would not list its
        // children again.
        show(company);
        show(reloadItem(a->ID));
        user.seen.clear();
        attributesAction.performedOn.clear();
        form.SpeedButtonPopup->click();
        ASSERT_TRUE(form.PopupMenuActions->isVisible());
        EXPECT_EQ(fakeEntries(*form.PopupMenuActions, form.actions), popupOfAnItem);
        QAction* attributes = fakeEntry(*form.PopupMenuActions, form.actions, "Attributes...");
        ASSERT_TRUE(attributes);
        form.PopupMenuActions->hide();
        // Created after A was listed and before the command runs, which is what makes a redraw and
        // a reload differ in their rows.
        realFolder("new", a->ID);
        attributesAction.script = c.script;
        attributes->trigger();
        EXPECT_EQ(attributesAction.performedOn, std::vector<int>{a->ID});
        // One row is the header.
        EXPECT_EQ(frame().DrawGridContent->rowCount() - 1, c.rows);
        EXPECT_EQ(user.seen, c.shown);
        // The form keeps the popup's actions only until one of them has been carried out.
        EXPECT_EQ(form.actions.size(), 0u);
    }
}

// Adds real files and folders on the disk and the events that a drag from outside would send to
// the window.
class Drops : public MainForm {
protected:
    // Sends a drag onto the window and then the drop; whether the drag was accepted.
    bool drop(const QList<QUrl>& urls)
    {
        // The events hold only a pointer to this data, so it has to outlive both of them.
        QMimeData data;
        data.setUrls(urls);
        QDragEnterEvent enter(QPoint(10, 60), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&form, &enter);
        // Sent even when the drag was refused, so a test can also show that a refused window
        // imports nothing.
        QDropEvent dropped(QPointF(10, 60), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&form, &dropped);
        return enter.isAccepted();
    }
    // Creates the file or folder for real and returns its local URL. The file is empty and is
    // closed again at the end of the statement.
    QUrl make(const QString& name, bool folder)
    {
        const QString path = files.filePath(name);
        if (folder)
            QDir().mkpath(path);
        else
            QFile(path).open(QIODevice::WriteOnly);
        return QUrl::fromLocalFile(path);
    }
    std::string path(const char* name) const { return files.filePath(QString::fromUtf8(name)).toStdString(); }

    QTemporaryDir files;
};

// The container's child loads are counted around the drop: three imports must cause one load, not
// three. A name with blanks and a comma stays one path, and the web address, which is no local
// file, is passed over without a message.
TEST_P(Drops, DroppedFilesAndFoldersAreImportedAndTheGridReadOnce)
{
    const ItemPointer target = store(dropTargetKind, "Inbox", getCompanyVolume()->ID);
    show(target);
    EXPECT_TRUE(form.acceptDrops());
    // Taken after the target is shown, so that the load for showing it does not count.
    const int loads = DropTargetItem::childLoads;
    const QList<QUrl> urls = {make(QStringLiteral("one.txt"), false), make(QStringLiteral("with blank, and ,comma"), true),
                              make(QStringLiteral("two.txt"), false), QUrl(QStringLiteral("https://example.org/x.txt"))};
    EXPECT_TRUE(drop(urls));
    EXPECT_EQ(DropTargetItem::imports,
              (std::vector<std::string>{"file " + path("one.txt"), "folder " + path("with blank, and ,comma"),
                                        "file " + path("two.txt")}));
    EXPECT_EQ(DropTargetItem::childLoads, loads + 1);
    EXPECT_TRUE(user.seen.empty());

    // The list is static and keeps the earlier imports until it is emptied.
    DropTargetItem::imports.clear();
    drop({make(QStringLiteral("fail.txt"), false)});
    EXPECT_TRUE(DropTargetItem::imports.empty());
    EXPECT_EQ(user.seen, std::vector<std::string>{"box: Cannot import " + path("fail.txt") + " [Ledra Manager]"});

    show(getCompanyVolume());
    EXPECT_TRUE(form.acceptDrops()) << "the company folder takes files";
    show(store(countingKind, "No Files", getCompanyVolume()->ID));
    EXPECT_FALSE(form.acceptDrops()) << "a container that the file kind does not take";
    // Refused at the drag, and the drop that follows it imports nothing.
    EXPECT_FALSE(drop({make(QStringLiteral("three.txt"), false)}));
    EXPECT_TRUE(DropTargetItem::imports.empty());
}

// While a job is attached to the progress window, the grid repeats its last picture instead of
// asking its items for their cells. The test compares pictures and counts the cells that the items
// draw.
TEST_P(MainForm, WhileAJobRunsTheGridReadsNoItem)
{
    const ItemPointer container = store(countingKind, "Counted", getCompanyVolume()->ID);
    realFolder("a", container->ID);
    realFolder("b", container->ID);
    show(container);
    TStatusForm progress;
    const ProgressWindowInstaller installed(&progress);
    QWidget& cells = *frame().DrawGridContent->viewport();
    // Grabbing paints the cells, so this picture is also the one that the grid has to repeat
    // later.
    const QImage before = cells.grab().toImage();
    EXPECT_GT(CountingItem::cellsDrawn, 0);

    // Attached but never started: the attachment alone holds the grid back, so the test needs no
    // running thread.
    progress.attachJob(new progress_test::TestJob("Copy", [](progress_test::TestJob&) {}));
    // Reset after the first painting, so that a count above zero can only come from drawing during
    // the job.
    CountingItem::cellsDrawn = 0;
    // Moving the selection would change the picture if the grid painted its rows anew.
    frame().DrawGridContent->selectRow(2);
    form.repaint();
    EXPECT_EQ(cells.grab().toImage(), before) << "what it painted last";
    EXPECT_EQ(CountingItem::cellsDrawn, 0);

    progress.FormClose(); // the job released, as the window closes
    // With the job released, the same call reaches the items again, which shows that the zero
    // above was due to the job.
    cells.grab();
    EXPECT_GT(CountingItem::cellsDrawn, 0);
}

// Runs each test of the fixture once for each engine, with the engine in the test's name.
INSTANTIATE_TEST_SUITE_P(Engines, MainForm, ::testing::Values(qor_test::Engine::sqlite, qor_test::Engine::postgres),
                         qor_test::engineName);
// A derived fixture is a suite of its own and needs its own instantiation; the tests of MainForm
// are not repeated under it.
INSTANTIATE_TEST_SUITE_P(Engines, Drops, ::testing::Values(qor_test::Engine::sqlite, qor_test::Engine::postgres),
                         qor_test::engineName);

} // namespace
