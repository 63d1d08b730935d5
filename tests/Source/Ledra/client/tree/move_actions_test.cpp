// The actions that put an item elsewhere, on both engines, offscreen: the items each is
// offered for; the copy-move dialog each prepares, with Browse and a typed destination,
// and Cancel changing nothing; moving with its refusals and a failed save that leaves
// the very object as it was; copying a subtree as a job under the progress window
// (documents that shared a record share one new record, a refused target, a stop, a
// selection); linking; aliases and bookmarks. Any warning of Qt fails a test: the
// copy job's statements must run on the worker's own connection.

#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "Source/Ledra/client/core/client_forms.h"
#include "Source/Ledra/client/core/client_services.h"
#include "Source/Ledra/client/tree/move_actions.h"
#include "Source/Ledra/client/core/progress/status_form.h"
#include "Source/Ledra/client/core/status_form_sink.h"
#include "Source/Ledra/client/tree/thread_copying.h"
#include "Source/Ledra/forms/copy_move_link_form.h"
#include "Source/Ledra/forms/target_browse_form.h"
#include "Source/Ledra/repository/folders/alias.h"
#include "Source/Ledra/repository/items/item_kinds.h"
#include "Source/Ledra/repository/items/item_loader.h"
#include "qor/vcl/users.h"
#include "tests/Source/Ledra/client/failed_job_close.h"
#include "tests/Source/Ledra/client/registered_actions.h"
#include "tests/Source/Ledra/forms/browse_tree.h"
#include "tests/Source/Ledra/repository/files/file_rows.h"
#include "tests/support/qt_warnings.h"
#include "tests/support/scripted_user.h"

namespace {

using namespace qor_test;

// A folder whose saves first run the hook, on the thread that saves, with the item.
std::function<void(THE_ITEM&)> beforeHookedSave;
class HookedFolder : public StandInItem {
public:
    using StandInItem::StandInItem;
    // The hook runs before the row is written, so a hook that blocks holds the save back. It is
    // global because the copy job makes its objects itself and the test has no way to hand them a
    // function.
    void save() override
    {
        if (beforeHookedSave)
            beforeHookedSave(*this);
        THE_ITEM::save();
    }
};
// The number under which SetUp registers the class; store(hookedKind, ...) then makes rows of it.
constexpr int hookedKind = 970;

// What the repository tells the progress window, noted on the way ("title text"), from
// any thread.
class TellingSink : public StatusSink {
public:
    // The window is held by reference and must outlive this sink; the test that uses it declares
    // it as a local, while the window's sink belongs to the fixture.
    explicit TellingSink(StatusSink& window) : window(window) {}
    bool setStatus(const qor::STRING& title, const qor::STRING& text) override
    {
        // Noted before it is passed on, and note gives its lock back first, so the mutex is not
        // held while the window's sink handles the call. The sink's answer is returned unchanged,
        // so the caller sees what it would without this one in between.
        note(bytes(title) + " " + bytes(text));
        return window.setStatus(title, text);
    }
    bool pushStatus(const qor::STRING& title, const qor::STRING& text) override
    {
        // The prefix tells a pushed status from one that was set, so a comparison of the whole
        // list would show the difference.
        note("push " + bytes(title) + " " + bytes(text));
        return window.pushStatus(title, text);
    }
    bool popStatus() override { return window.popStatus(); }
    bool setIdleText(const qor::STRING& text) override { return window.setIdleText(text); }
    bool isStopRequested() override { return window.isStopRequested(); }
    qor::SharedObjectPointer<qor::Thread> attachedJob() override { return window.attachedJob(); }

    // Returns a copy made under the lock, since a job's thread may still be adding lines to the
    // list.
    std::vector<std::string> told() const
    {
        const std::lock_guard<std::mutex> lock(mutex);
        return seen;
    }

private:
    void note(const std::string& line)
    {
        const std::lock_guard<std::mutex> lock(mutex);
        seen.push_back(line);
    }
    StatusSink& window;
    mutable std::mutex mutex;
    std::vector<std::string> seen;
    // Declared last on purpose: the sink is installed once the mutex and the list exist, and
    // withdrawn before they are destroyed.
    const StatusSinkInstaller installed{this};
};

std::string text(const QLineEdit* edit) { return edit->text().toStdString(); }

// The fixture for moving, copying, linking and aliasing. Its helpers drive the dialogs from inside
// their modal loops, and its snapshots compare the rows and the objects before and after an
// action.
class MoveActions : public FileRows {
protected:
    void SetUp() override
    {
        FileRows::SetUp();
        if (IsSkipped())
            return;
        standInKind<HookedFolder>(hookedKind, "Hooked Folder",
                                  ItemKindFlags::container | ItemKindFlags::target | ItemKindFlags::movable |
                                      ItemKindFlags::copyable);
        // The hook is global, so both SetUp and TearDown clear it: one left behind would refer to
        // locals of a test that has ended.
        beforeHookedSave = nullptr;
        company = getCompanyVolume();
        projects = store(ItemKind::folder, "Projects", company->ID);
    }
    void TearDown() override
    {
        beforeHookedSave = nullptr;
        releaseClientForms();
        FileRows::TearDown();
        // Asked last, so that warnings raised while the forms and the rows are cleared away count
        // as well.
        EXPECT_EQ(faultsHeard(), std::vector<std::string>());
    }

    // What Qt warned of, but for the offscreen platform saying that it cannot bring a
    // window to the front, which the dialogs ask when they show, and, in a test that
    // makes a statement fail, PostgreSQL's driver saying that it cannot free the failed
    // statement in the transaction the failure aborted (the database layer's affair).
    std::vector<std::string> faultsHeard() const
    {
        std::vector<std::string> faults;
        for (const std::string& heard : warnings.all())
            if (heard != "This plugin does not support raise()" &&
                !(statementFails && heard.rfind("Unable to free statement: ", 0) == 0))
                faults.push_back(heard);
        return faults;
    }
    // To be set by a test that provokes a failing statement; unset, the driver's message about it
    // fails the test in TearDown.
    bool statementFails = false;

    // Performs the action on the item; once the copy-move dialog shows, the user does
    // what the test says, which must end it.
    static uint8_t performWith(ACTION_BASE& action, const ItemPointer& item,
                               const std::function<void(TCopyMoveLinkForm&)>& user)
    {
        TCopyMoveLinkForm& form = copyMoveLinkForm();
        // Queued before perform, which blocks in the dialog's modal loop; the timer fires inside
        // that loop. If the user function leaves the dialog open, perform does not return.
        QTimer::singleShot(0, &form, [&] { user(form); });
        return action.perform(item);
    }
    // The same, the user typing the name (unless null) and choosing OK.
    static uint8_t performOk(ACTION_BASE& action, const ItemPointer& item, const char* name = nullptr)
    {
        return performWith(action, item, [&](TCopyMoveLinkForm& form) {
            // Null leaves the name the dialog was prepared with. That differs from an emptied box,
            // for which the tests use performWith and clear().
            if (name)
                form.EditName->setText(QString::fromUtf8(name));
            form.ButtonOK->click();
        });
    }
    // Clicks Browse in the dialog; once the target browse dialog shows, the user does
    // what the test says there, which must end it.
    static void browse(TCopyMoveLinkForm& form, const std::function<void(TTargetBrowseForm&)>& user)
    {
        TTargetBrowseForm& browser = targetBrowseForm();
        // The same trick one level deeper: the click runs the browse dialog's own loop inside the
        // one of the copy-move dialog and returns when the browse dialog has closed, so
        // form.theTarget can be checked right after this call.
        QTimer::singleShot(0, &browser, [&] { user(browser); });
        form.ButtonBrowse->click();
    }

    // Every row of the item tree as it stands.
    std::string tree() const
    {
        // In SQL, joining a null gives null for the whole line, hence the coalesce on the
        // description. The order by id makes two snapshots comparable as strings.
        return listOf("select id || ':' || parentid || ':' || volume_id || ':' || name || ':' || "
                      "coalesce(description, '') from item_tree order by id");
    }
    // Where the row and the object say the item is: parent, volume and name.
    std::string placeOf(int id) const
    {
        // Both overloads give the same form, for example "12|3|Offer" for parent 12 and volume 3,
        // so a row and an object can be held against the same expected text.
        return columnOf(id, "parentid") + "|" + columnOf(id, "volume_id") + "|" + columnOf(id, "name");
    }
    static std::string placeOf(const THE_ITEM& item)
    {
        return std::to_string(item.PARENTID) + "|" + std::to_string(item.VOLUME_ID) + "|" + bytes(item.NAME);
    }
    // The child of that name below the parent, read anew.
    static ItemPointer childNamed(const ItemPointer& parent, const char* name)
    {
        // Without this the lookup could return an object from the cache, and the test would see
        // what is in memory instead of what was stored. Objects the test still points to live on.
        resetItemCache(nullptr);
        return loadChildByName(parent->ID, name);
    }
    // Null if the item is null or no file, so callers assert the result before they use it.
    static FilePointer fileOf(const ItemPointer& item) { return FilePointer(dynamic_cast<THE_FILE*>(item.get())); }

    // The member has the same name as the helper and hides it, so the call has to be qualified. It
    // adds the fixture's progress window.
    void closeWhenLabelStartsWith(const std::string& start) { qor_test::closeWhenLabelStartsWith(progress, start); }
    // Runs what on the GUI thread once the label shows the text; should it not within
    // 20 seconds, the test fails and the job is stopped.
    void whenLabelShows(const std::string& shown, std::function<void()> what)
    {
        // A child of the progress window, so an unfinished poll goes with it. The timer fires in
        // the GUI thread whenever an event loop runs, including the one that waits for the job.
        auto* poll = new QTimer(&progress);
        const auto started = Clock::now();
        QObject::connect(poll, &QTimer::timeout, [this, poll, shown, what, started] {
            const bool there = progress.StatusLabel->text().toStdString() == shown;
            // Returning keeps the timer going; the next look comes a millisecond later.
            if (!there && msSince(started) < 20000)
                return;
            // Stopped before the action runs, because that action may run an event loop of its
            // own, as the question after Stop does, and would otherwise be started again.
            // deleteLater is needed since the timer can't be deleted inside its own signal.
            poll->stop();
            poll->deleteLater();
            if (there)
                return what();
            ADD_FAILURE() << "the label never showed " << shown;
            // A job still running would keep the test in its modal loop, so it is stopped after
            // the failure is noted. The pointer is null if no job is attached.
            if (const qor::SharedObjectPointer<StatusThread> job = progress.job())
                job->stopThread();
        });
        poll->start(1);
    }

    // First among these members, so that it is made before the others and destroyed after them.
    QtWarnings warnings;
    ScriptedUser user;
    TStatusForm progress;
    // The window is declared before the installer and the sink that refer to it, so they are taken
    // down first.
    const ProgressWindowInstaller progressInstalled{&progress};
    const std::unique_ptr<StatusFormSink> sink = installStatusFormSink(progress);
    ItemPointer company;
    ItemPointer projects;
};

// ---- Which items each action takes ------------------------------------------------------

TEST_P(MoveActions, EachActionIsOfferedForTheItemsItTakes)
{
    const ItemPointer folderItem = store(ItemKind::folder, "Folder", projects->ID);
    const ItemPointer noMove = store(ItemKind::folder, "No Move", projects->ID);
    dropAcl(noMove->ID);
    // Takes away the right to move and nothing else. The case below shows that Copy, Make Alias
    // and Make Bookmark don't depend on it.
    addAcl(noMove->ID, 1, ItemPermission::all & ~ItemPermission::move);
    const FilePointer file = newFile("Offer.doc", projects->ID);
    const ItemPointer release = store(ItemKind::release, "1.0.0", mapped->ID);
    const ItemPointer alias = store(ItemKind::alias, "Folder.lnk", projects->ID);
    const ItemPointer leaf = store(testLeafKind, "Leaf", projects->ID); // movable and copyable, no container
    const ItemPointer trashed = store(ItemKind::folder, "Gone", projects->ID);
    trashed->deleteItem();
    // Kinds whose rows need more than the test has: an object with an id is enough here.
    const ItemPointer reference = createItemOfType(ItemKind::fileReference, 0);
    // These two are never stored, so the table uses the objects directly; reloadItem would find no
    // row for them.
    reference->ID = 424242;
    const ItemPointer translation = createItemOfType(ItemKind::translation, 0);
    translation->ID = 424243;
    resetItemCache(nullptr);

    // In the table, Link goes with the file and the translation, and a bookmark with the kinds
    // that hold items: folders, the release and the volume root. An alias can be moved and copied
    // but gets no alias of its own, and a trashed item gets nothing at all.
    const struct {
        const char* name;
        ItemPointer item;
        bool move, copy, link, alias, bookmark;
    } cases[] = {
        {"a folder", reloadItem(folderItem->ID), true, true, false, true, true},
        {"a folder without Move", reloadItem(noMove->ID), false, true, false, true, true},
        {"a file", reloadItem(file->ID), true, true, true, true, false},
        {"a translation", translation, false, false, true, true, false},
        {"a file reference", reference, false, false, false, true, false},
        {"a release folder", reloadItem(release->ID), true, false, false, true, true},
        {"an alias", reloadItem(alias->ID), true, true, false, false, false},
        {"a leaf", reloadItem(leaf->ID), true, true, false, true, false},
        {"a volume root", getCompanyVolume(), false, false, false, true, true},
        {"an item in the trash", reloadItem(trashed->ID), false, false, false, false, false},
        {"the virtual root", loadItem(-1), false, false, false, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The checks below dereference the item, so a case that could not be loaded has to end the
        // test here.
        ASSERT_TRUE(c.item);
        EXPECT_EQ(moveAction().acceptItem(*c.item), c.move);
        EXPECT_EQ(copyAction().acceptItem(*c.item), c.copy);
        EXPECT_EQ(linkAction().acceptItem(*c.item), c.link);
        EXPECT_EQ(aliasAction().acceptItem(*c.item), c.alias);
        EXPECT_EQ(bookmarkAction().acceptItem(*c.item), c.bookmark);
    }
    // Registered in this order, all in the group of organising.
    const std::vector<const ACTION_BASE*> ours = {&moveAction(), &copyAction(), &linkAction(), &aliasAction(),
                                                  &bookmarkAction()};
    // Other actions may be registered in between, so the registry is filtered and its order kept.
    // Comparing the pointers also catches an action registered twice, which would give six
    // entries.
    std::vector<const ACTION_BASE*> registered;
    const ActionList& registry = actionRegistry();
    for (uint32_t i = 0; i < registry.size(); ++i)
        if (std::find(ours.begin(), ours.end(), registry[i]) != ours.end())
            registered.push_back(registry[i]);
    EXPECT_EQ(registered, ours);
    std::vector<std::string> labels;
    for (const ACTION_BASE* action : ours) {
        EXPECT_EQ(action->getGroup(), ActionGroup::move) << action->getLabel();
        labels.push_back(action->getLabel());
    }
    EXPECT_EQ(labels, (std::vector<std::string>{"Move...", "Copy...", "Link...", "Make Alias...", "Make Bookmark..."}));
    // The checks above call acceptItem directly; this one makes sure that the action also gets
    // from the registry to the user.
    EXPECT_TRUE(isOffered(*reloadItem(folderItem->ID), "Move...")) << "through the popup's collection";
}

// ---- The dialog ---------------------------------------------------------------------------

TEST_P(MoveActions, EachActionPreparesTheDialogAndCancelChangesNothing)
{
    const ItemPointer offer = store(ItemKind::folder, "Offer", projects->ID);
    const FilePointer memo = newFile("Memo.doc", projects->ID, source("memo.doc", "m1"));
    const ItemPointer gone = store(ItemKind::folder, "Gone", projects->ID);
    gone->deleteItem();
    const ItemPointer bookmarks = getPersonalRoot(ItemKind::bookmarkFolder); // made on first use
    const std::string trashPath = "\\" + bytes(getPersonalRoot(ItemKind::personalTrash)->NAME);
    resetItemCache(nullptr);
    // Taken after the bookmark folder and the trash have been asked for. A root made on first use
    // would add a row, and a snapshot from before that would differ although Cancel stored
    // nothing.
    const std::string before = tree();

    // The target shown is the parent's path, except for a bookmark, which starts at the user's
    // bookmark folder. A trashed item shows the trash as its parent. A volume has no parent to
    // offer, so the box is empty and theTarget is null, which the check turns into 0.
    const struct {
        const char* name;
        ACTION_BASE& action;
        ItemPointer item;
        const char* caption;
        std::string shownName;
        std::string target;
        int targetId; // 0: none
    } cases[] = {
        {"move", moveAction(), reloadItem(offer->ID), "Move Item", "Offer", "\\Company Folder\\Projects", projects->ID},
        {"copy", copyAction(), reloadItem(offer->ID), "Copy Item", "Offer", "\\Company Folder\\Projects", projects->ID},
        {"link", linkAction(), reloadItem(memo->ID), "Link Item", "Memo.doc", "\\Company Folder\\Projects", projects->ID},
        {"alias", aliasAction(), reloadItem(offer->ID), "Make Alias", "Offer", "\\Company Folder\\Projects",
         projects->ID},
        {"bookmark", bookmarkAction(), reloadItem(offer->ID), "Make Bookmark", "Offer", "\\Bookmark Folder of alice",
         bookmarks->ID},
        {"a trashed item: its old name", moveAction(), reloadItem(gone->ID), "Move Item", "Gone", trashPath,
         getPersonalRoot(ItemKind::personalTrash)->ID},
        {"a top-level item: no target", aliasAction(), getCompanyVolume(), "Make Alias", "Company Folder", "", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const uint8_t result = performWith(c.action, c.item, [&](TCopyMoveLinkForm& form) {
            EXPECT_EQ(form.windowTitle().toStdString(), c.caption);
            EXPECT_EQ(text(form.EditName), c.shownName);
            EXPECT_EQ(text(form.EditTarget), c.target);
            EXPECT_EQ(form.theTarget ? form.theTarget->ID : 0, c.targetId);
            // focusWidget tells which child was given the focus even if the window itself is not
            // active, which can't be relied on offscreen.
            EXPECT_EQ(form.focusWidget(), form.EditName);
            // Typed so that Cancel has a change to throw away.
            form.EditName->setText(QStringLiteral("Typed"));
            form.ButtonCancel->click();
        });
        EXPECT_EQ(result, ActionResult::nothing);
        EXPECT_EQ(tree(), before) << "Cancel stores nothing";
    }
}

TEST_P(MoveActions, OnlyTheBrowsedTargetCountsNeverATypedPath)
{
    const ItemPointer offer = store(ItemKind::folder, "Offer", projects->ID);
    const ItemPointer year = store(ItemKind::folder, "2026", projects->ID);
    const ItemPointer elsewhere = store(ItemKind::folder, "Elsewhere", company->ID);
    resetItemCache(nullptr);
    const ItemPointer item = loadItem(offer->ID);
    const uint8_t result = performWith(moveAction(), item, [&](TCopyMoveLinkForm& form) {
        browse(form, [&](TTargetBrowseForm& browser) {
            // The node with id -1 is the root above the volumes. It can be chosen here, since the
            // dialog merely takes over what was picked; the target is judged when the action is
            // carried out.
            browser.TreeView->setCurrentItem(nodeCarrying(browser.TreeView, -1));
            browser.Button1->click();
        });
        EXPECT_EQ(text(form.EditTarget), "<root>");
        ASSERT_TRUE(form.theTarget);
        EXPECT_EQ(form.theTarget->ID, ItemKind::virtualRoot);
        browse(form, [&](TTargetBrowseForm& browser) {
            // Expanded from the top down, so that each node is looked up below one that is already
            // open.
            browser.TreeView->expandItem(nodeCarrying(browser.TreeView, company->ID));
            browser.TreeView->expandItem(nodeCarrying(browser.TreeView, projects->ID));
            browser.TreeView->setCurrentItem(nodeCarrying(browser.TreeView, year->ID));
            browser.Button1->click();
        });
        EXPECT_EQ(text(form.EditTarget), "\\Company Folder\\Projects\\2026");
        EXPECT_EQ(form.theTarget->ID, year->ID);
        // Another node is selected before Cancel, so the target would change if the dialog took
        // over the selection regardless of the button.
        browse(form, [&](TTargetBrowseForm& browser) {
            browser.TreeView->setCurrentItem(nodeCarrying(browser.TreeView, company->ID));
            browser.Button2->click();
        });
        EXPECT_EQ(text(form.EditTarget), "\\Company Folder\\Projects\\2026") << "Cancel changes neither";
        EXPECT_EQ(form.theTarget->ID, year->ID);
        // The typed path names a folder that exists. If the text counted, the item would land in
        // "Elsewhere"; the two queries at the end check both places.
        form.EditTarget->setText(QStringLiteral("\\Company Folder\\Elsewhere"));
        form.ButtonOK->click();
    });
    EXPECT_EQ(result, ActionResult::reload);
    EXPECT_EQ(columnOf(offer->ID, "parentid"), std::to_string(year->ID));
    EXPECT_EQ(listOf("select count(*) from item_tree where parentid = " + std::to_string(elsewhere->ID)), "0");
}

// ---- Move -------------------------------------------------------------------------------

TEST_P(MoveActions, AMoveReparentsTheRowAndItsSubtreeAndKeepsTheNameWhenEmptied)
{
    const ItemPointer offer = store(ItemKind::folder, "Offer", projects->ID);
    const ItemPointer inside = store(ItemKind::folder, "inside", offer->ID);
    // The personal folder is the root of another volume, so this move has to change the volume as
    // well as the parent. For a child of a root both numbers are the same: with id 7 the place
    // reads "7|7|Offer 2026".
    const ItemPointer personal = getPersonalRoot(ItemKind::personalFolder);
    resetItemCache(nullptr);
    const ItemPointer item = loadItem(offer->ID);
    const uint8_t moved = performWith(moveAction(), item, [&](TCopyMoveLinkForm& form) {
        form.theTarget = loadItem(personal->ID); // as Browse sets it
        form.EditName->setText(QStringLiteral("Offer 2026"));
        form.ButtonOK->click();
    });
    EXPECT_EQ(moved, ActionResult::reload);
    const std::string there = std::to_string(personal->ID) + "|" + std::to_string(personal->ID) + "|Offer 2026";
    EXPECT_EQ(placeOf(offer->ID), there);
    // The object is checked besides the row, because the second move below goes on with this same
    // object.
    EXPECT_EQ(placeOf(*item), there);
    EXPECT_EQ(columnOf(inside->ID, "volume_id"), std::to_string(personal->ID)) << "the subtree follows";

    const uint8_t back = performWith(moveAction(), item, [&](TCopyMoveLinkForm& form) {
        form.theTarget = loadItem(projects->ID);
        // An emptied name keeps the current one. That is "Offer 2026" from the first move and not
        // the "Offer" the item was stored with.
        form.EditName->clear();
        form.ButtonOK->click();
    });
    EXPECT_EQ(back, ActionResult::reload);
    EXPECT_EQ(placeOf(offer->ID), std::to_string(projects->ID) + "|" + std::to_string(company->ID) + "|Offer 2026");
}

TEST_P(MoveActions, ARefusedMoveLeavesTheRowAndTheObjectAsTheyWere)
{
    const ItemPointer offer = store(ItemKind::folder, "Offer", projects->ID);
    const ItemPointer inside = store(ItemKind::folder, "inside", offer->ID);
    const ItemPointer closed = store(ItemKind::folder, "Closed", company->ID);
    dropAcl(closed->ID);
    addAcl(closed->ID, 1, ItemPermission::all & ~ItemPermission::addItems);
    const FilePointer memo = newFile("Memo.doc", projects->ID);
    const FilePointer closedMemo = newFile("Closed.doc", projects->ID);
    dropAcl(closedMemo->ID);
    // A target that fails in two ways: it is a file, and it lacks Add Items. The message tells
    // which of the two is asked first.
    addAcl(closedMemo->ID, 1, ItemPermission::all & ~ItemPermission::addItems);
    const ItemPointer fixed = store(ItemKind::folder, "Fixed", projects->ID);
    dropAcl(fixed->ID);
    addAcl(fixed->ID, 1, ItemPermission::all & ~ItemPermission::move);
    const std::string before = placeOf(offer->ID);

    // The rows also fix the order of the checks. "Fixed" into "Closed" breaks both rights and
    // reports the source; "Closed.doc" breaks the right and the kind and reports the right.
    // "inside" is a proper folder with full rights, so only its place below the moved item can
    // refuse it.
    const struct {
        const char* name;
        int item;
        int target;
        const char* failure;
    } cases[] = {
        {"without Move on the item", fixed->ID, company->ID, "ItemError: Permission on source denied"},
        {"the Move right asked first", fixed->ID, closed->ID, "ItemError: Permission on source denied"},
        {"without Add Items on the target", offer->ID, closed->ID, "ItemError: Permission on target denied"},
        {"a file as target", offer->ID, memo->ID, "ItemError: Target not acceptable"},
        {"Add Items asked before the kind", offer->ID, closedMemo->ID, "ItemError: Permission on target denied"},
        {"below itself", offer->ID, inside->ID, "ItemError: New target cannot be a children of the item to move"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from an object read from its row, so nothing an earlier refusal left in
        // memory can be taken for the starting state.
        resetItemCache(nullptr);
        const ItemPointer item = loadItem(c.item);
        const std::string row = placeOf(c.item);
        const std::string object = placeOf(*item);
        const std::string failure = outcome([&] {
            performWith(moveAction(), item, [&](TCopyMoveLinkForm& form) {
                form.theTarget = loadItem(c.target);
                // A new name is typed in every case, so a rename done ahead of the checks would
                // show in the object.
                form.EditName->setText(QStringLiteral("Renamed"));
                form.ButtonOK->click();
            });
        });
        EXPECT_EQ(failure, c.failure);
        EXPECT_EQ(placeOf(c.item), row);
        EXPECT_EQ(placeOf(*item), object);
    }
    EXPECT_EQ(placeOf(offer->ID), before);
}

TEST_P(MoveActions, AMoveWhoseSaveFailsPutsTheShownObjectBackSoThatALaterSaveWritesNoMove)
{
    const ItemPointer offer = store(ItemKind::folder, "Offer.txt", projects->ID);
    const ItemPointer personal = getPersonalRoot(ItemKind::personalFolder);
    // A folder of the same name already stands in the target. With the name box emptied below, the
    // moved item keeps "Offer.txt" and the save fails on it, after the checks of the target have
    // passed.
    const ItemPointer taken = store(ItemKind::folder, "Offer.txt", personal->ID);
    resetItemCache(nullptr);
    // Set before the failure, so that the PostgreSQL driver's message about the aborted
    // transaction is let through in TearDown.
    statementFails = true;
    // The item the main window shows: reloading the view keeps this very object.
    const ItemPointer shown = loadItem(offer->ID);
    const ItemPointer target = loadItem(personal->ID);
    // The count is read first so that there is a number to compare: a failed move must not leave
    // the target counting a child it didn't get.
    target->countChildren();
    const int32_t counted = target->childCount;
    const std::string rows = tree();
    const std::string before = placeOf(*shown);

    const std::string failure = outcome([&] {
        performWith(moveAction(), shown, [&](TCopyMoveLinkForm& form) {
            form.theTarget = target;
            form.EditName->clear();
            form.ButtonOK->click();
        });
    });
    // Only the start is compared; the rest of the message may differ between the two engines.
    EXPECT_EQ(failure.rfind("ItemError: Error updating Offer.txt", 0), 0u) << failure;
    EXPECT_EQ(tree(), rows) << "both rows as they were";
    EXPECT_EQ(placeOf(*shown), before) << "parent, volume and name of the object";
    // placeOf doesn't include the extension, so it is compared on its own.
    EXPECT_EQ(bytes(shown->extension), ".txt");
    EXPECT_EQ(target->childCount, counted);

    resetItemCache(shown.get()); // what reloading the view does
    // Confirms that the cache still hands out this object, so the save below really uses the one
    // the failed move had worked on.
    EXPECT_EQ(findCachedObject(offer->ID).get(), shown.get());
    // An ordinary change after the failure. If the object had kept the new parent or volume, this
    // save would carry them into the row.
    shown->description = "saved after the failure";
    shown->save();
    EXPECT_EQ(placeOf(offer->ID), before) << "a later save writes no move";
    EXPECT_EQ(columnOf(taken->ID, "parentid"), std::to_string(personal->ID));
}

// ---- Copy ---------------------------------------------------------------------------------

TEST_P(MoveActions, ACopyRunsUnderTheProgressWindowAndKeepsSharedDocumentsShared)
{
    const ItemPointer bundle = store(ItemKind::folder, "Bundle", projects->ID);
    const FilePointer a = newFile("a.doc", bundle->ID, source("a.doc", "v1"));
    // The link gives the source record two users, "a.doc" and "b.doc", which is the sharing the
    // copy has to reproduce.
    const FilePointer b = a->createLink(bundle.get(), "b.doc");
    const ItemPointer sub = store(ItemKind::folder, "Sub", bundle->ID);
    newFile("c.doc", sub->ID, source("c.doc", "c1"));
    const ItemPointer target = store(ItemKind::folder, "Target", company->ID);
    resetItemCache(nullptr);

    // Stands in front of the window's sink from here to the end of the test and writes down each
    // status that the job sets.
    TellingSink told(*sink);
    const uint8_t result = performWith(copyAction(), loadItem(bundle->ID), [&](TCopyMoveLinkForm& form) {
        form.theTarget = loadItem(target->ID);
        form.EditName->setText(QStringLiteral("Bundle 2026"));
        form.ButtonOK->click();
    });
    EXPECT_EQ(result, ActionResult::reload);
    EXPECT_EQ(progress.windowTitle().toStdString(), "Copy in progress...");
    EXPECT_FALSE(progress.job()) << "the job let go once it ended";
    // The walk goes depth first, a folder before what it holds. The lines carry the names of the
    // sources: the first says "Bundle" although the copy will be called "Bundle 2026".
    EXPECT_EQ(told.told(), (std::vector<std::string>{"Copying Bundle", "Copying a.doc", "Copying b.doc",
                                                      "Copying Sub", "Copying c.doc"}))
        << "the walk in order";

    const ItemPointer copy = childNamed(target, "Bundle 2026");
    ASSERT_TRUE(copy);
    const FilePointer aCopy = fileOf(childNamed(copy, "a.doc"));
    const FilePointer bCopy = fileOf(childNamed(copy, "b.doc"));
    // Checked before the record ids are read, since fileOf gives null for a missing child.
    ASSERT_TRUE(aCopy && bCopy);
    EXPECT_EQ(aCopy->fileId, bCopy->fileId) << "the copies share one record";
    EXPECT_NE(aCopy->fileId, a->fileId) << "not the source's";
    // Two rows use the new record and two the old one. Had the copies used the source's record, it
    // would count 4; had each copy got its own, the new ones would count 1.
    EXPECT_EQ(firstValue(("select usagecount from i_files where id = " + std::to_string(aCopy->fileId)).c_str()), "2");
    EXPECT_EQ(firstValue(("select usagecount from i_files where id = " + std::to_string(a->fileId)).c_str()), "2");
    const ItemPointer subCopy = childNamed(copy, "Sub");
    ASSERT_TRUE(subCopy);
    EXPECT_TRUE(childNamed(subCopy, "c.doc"));
    EXPECT_EQ(columnOf(b->ID, "parentid"), std::to_string(bundle->ID)) << "the source stays";

    // An emptied name gives the copy the source's name.
    const ItemPointer second = store(ItemKind::folder, "Second", company->ID);
    EXPECT_EQ(performWith(copyAction(), loadItem(sub->ID),
                          [&](TCopyMoveLinkForm& form) {
                              form.theTarget = loadItem(second->ID);
                              form.EditName->clear();
                              form.ButtonOK->click();
                          }),
              ActionResult::reload);
    EXPECT_TRUE(childNamed(second, "Sub"));
}

TEST_P(MoveActions, ACopyToATargetWithoutAddItemsShowsTheRefusalAndAddsNoRow)
{
    const ItemPointer offer = store(ItemKind::folder, "Offer", projects->ID);
    const ItemPointer closed = store(ItemKind::folder, "Closed", company->ID);
    dropAcl(closed->ID);
    addAcl(closed->ID, 1, ItemPermission::all & ~ItemPermission::addItems);
    resetItemCache(nullptr);
    const std::string rows = tree();
    // The window stays over the failure until the user closes it.
    closeWhenLabelStartsWith("Permission on target denied");
    const uint8_t result = performWith(copyAction(), loadItem(offer->ID), [&](TCopyMoveLinkForm& form) {
        form.theTarget = loadItem(closed->ID);
        form.ButtonOK->click();
    });
    // A failed job and a finished one give the same result, so the refusal shows in the label and
    // the missing row in the snapshot.
    EXPECT_EQ(result, ActionResult::reload) << "once the window has closed";
    // The label ends in a space; the comparison is exact and needs it.
    EXPECT_EQ(progress.StatusLabel->text().toStdString(), "Permission on target denied ");
    EXPECT_EQ(tree(), rows);
}

TEST_P(MoveActions, StopAnsweredYesDuringTheSecondChildLeavesTheLaterChildrenUncopied)
{
    const ItemPointer three = store(hookedKind, "Three", projects->ID);
    // Three children of the hooked kind, so that their copies save through the hook as well: one
    // copied before the stop, one during it and one that must not follow.
    for (const char* name : {"c1", "c2", "c3"})
        store(hookedKind, name, three->ID);
    const ItemPointer target = store(ItemKind::folder, "Target", company->ID);
    resetItemCache(nullptr);
    // The scripted user then answers Yes to the question that Stop asks; with No the job would go
    // on.
    user.answerYes = true;
    // The copy of c2 waits in its save until the user has answered Stop.
    Gate answered;
    // Set after the source rows are stored, so that it meets the copy of c2 and not the source. It
    // runs on the job's thread and blocks that thread alone; the window stays responsive.
    beforeHookedSave = [&](THE_ITEM& saved) {
        if (saved.NAME == "c2")
            answered.wait();
    };
    // While the save of c2 waits, the label keeps its text, so the poll can't miss it. The click
    // comes back once the question is answered, and only then is the gate opened; the other way
    // round, the job could reach c3 before the stop.
    whenLabelShows("Copying c2", [&] {
        progress.BitBtnStop->click();
        answered.open();
    });
    const uint8_t result = performWith(copyAction(), loadItem(three->ID), [&](TCopyMoveLinkForm& form) {
        form.theTarget = loadItem(target->ID);
        form.ButtonOK->click();
    });
    EXPECT_EQ(result, ActionResult::reload);
    EXPECT_EQ(user.seen, std::vector<std::string>{"question: Stop Copy [Stop]"});
    const ItemPointer copy = childNamed(target, "Three");
    ASSERT_TRUE(copy);
    // The stop takes effect between children: c2 was already being saved and is completed, so the
    // result is "c1,c2" and not "c1".
    EXPECT_EQ(listOf("select name from item_tree where parentid = " + std::to_string(copy->ID) + " order by name"),
              "c1,c2")
        << "c1 copied before the stop, c2 while it came, c3 never";
}

TEST_P(MoveActions, ASelectionIsCopiedUnderItsOwnNamesWithoutTheNewNameAndDescription)
{
    const ItemPointer one = store(ItemKind::folder, "one", projects->ID);
    const ItemPointer two = store(ItemKind::folder, "two", projects->ID);
    one->description = "first";
    one->save();
    const ItemPointer target = store(ItemKind::folder, "Target", company->ID);
    resetItemCache(nullptr);

    // The job is started directly, without the action and its dialog. The selection is filled and
    // item is left unset, which is what makes it copy several items.
    auto* selected = new ThreadCopying;
    selected->selection.elementAt(0) = loadItem(one->ID);
    selected->selection.elementAt(1) = loadItem(two->ID);
    selected->target = loadItem(target->ID);
    // Given although a selection has no use for them, to show that the two copies keep their own
    // names and descriptions.
    selected->newName = "X";
    selected->newDescription = "D";
    EXPECT_TRUE(runJob(selected));
    // Ordered by id, so the rows come in the order in which they were copied. Each reads
    // "name:description", and an item without a description gives "two:".
    const std::string below = "select name || ':' || coalesce(description, '') from item_tree where parentid = " +
                              std::to_string(target->ID) + " order by id";
    EXPECT_EQ(listOf(below), "one:first,two:");

    // The same name and description with item set instead of the selection: now both apply, so "D"
    // takes the place of the source's "first".
    auto* single = new ThreadCopying;
    single->item = loadItem(one->ID);
    single->target = loadItem(target->ID);
    single->newName = "X";
    single->newDescription = "D";
    EXPECT_TRUE(runJob(single));
    EXPECT_EQ(listOf(below), "one:first,two:,X:D") << "the description saved with the copy";
}

// ---- Link ---------------------------------------------------------------------------------

TEST_P(MoveActions, ALinkSharesTheDocumentAndItsEntries)
{
    const FilePointer offer = newFile("Offer.doc", projects->ID, source("offer.doc", "v1"));
    // An entry for a second user, so that comparing the two lists shows more than what a new file
    // would have anyway.
    addAcl(offer->ID, 2, ItemPermission::seeContents);
    const ItemPointer other = store(ItemKind::folder, "Other", company->ID);
    // The number of rows that use the record. It starts at 1 and goes to 2 with the first link and
    // to 3 with the second; the refused link must leave it at 3.
    const std::string usage = "select usagecount from i_files where id = " + std::to_string(offer->fileId);
    resetItemCache(nullptr);

    EXPECT_EQ(performOk(linkAction(), loadItem(offer->ID), "Offer link.doc"), ActionResult::reload);
    const FilePointer link = fileOf(childNamed(projects, "Offer link.doc"));
    ASSERT_TRUE(link);
    EXPECT_EQ(link->fileId, offer->fileId);
    EXPECT_EQ(aclOf(link->ID), aclOf(offer->ID));
    EXPECT_EQ(listOf(usage), "2");

    EXPECT_EQ(performWith(linkAction(), loadItem(offer->ID),
                          [&](TCopyMoveLinkForm& form) {
                              form.theTarget = loadItem(other->ID);
                              form.EditName->clear();
                              form.ButtonOK->click();
                          }),
              ActionResult::reload);
    EXPECT_TRUE(childNamed(other, "Offer.doc")) << "the source's display name";
    EXPECT_EQ(listOf(usage), "3");

    const FilePointer memo = newFile("Memo.doc", projects->ID);
    // Taken after the memo is stored, as its row would otherwise look like one left by the refused
    // link.
    const std::string withMemo = tree();
    EXPECT_EQ(outcome([&] {
                  performWith(linkAction(), loadItem(offer->ID), [&](TCopyMoveLinkForm& form) {
                      form.theTarget = loadItem(memo->ID);
                      form.ButtonOK->click();
                  });
              }),
              "ItemError: Target not acceptable");
    EXPECT_EQ(tree(), withMemo);
    EXPECT_EQ(listOf(usage), "3");
}

// ---- Alias and bookmark -----------------------------------------------------------------

TEST_P(MoveActions, AnAliasStandsForTheOriginalWithItsDescriptionAndItsOwnName)
{
    const ItemPointer plans = store(ItemKind::folder, "Plans", projects->ID);
    // Saved to the row, because the cache is emptied before the action and the alias copies the
    // description from the item loaded then.
    plans->description = "The plans";
    plans->save();
    resetItemCache(nullptr);

    EXPECT_EQ(performOk(aliasAction(), loadItem(plans->ID), "Plans.lnk"), ActionResult::reload);
    const ItemPointer made = childNamed(projects, "Plans.lnk");
    ASSERT_TRUE(made);
    EXPECT_EQ(made->getKind(), ItemKind::alias);
    // The alias is a row of its own that points to the original by id, so the original's row is
    // not touched.
    EXPECT_EQ(columnOf(made->ID, "original_id"), std::to_string(plans->ID));
    EXPECT_EQ(columnOf(made->ID, "description"), "The plans");
    EXPECT_EQ(bytes(made->extension), ".lnk");
    // The cast to a reference throws if the loaded object is not an alias, so a wrong class fails
    // the test instead of dereferencing null.
    EXPECT_EQ(dynamic_cast<THE_ALIAS&>(*made).resolveOriginal()->ID, plans->ID);
}

TEST_P(MoveActions, AnAliasOutsideAFolderIsRefusedAndStoresNothing)
{
    const ItemPointer plans = store(ItemKind::folder, "Plans", projects->ID);
    const ItemPointer tasks = store(ItemKind::taskList, "Tasks", projects->ID);
    // The right to administer the system is what gets user 3 past the permission check on the
    // virtual root, so that the kind of the target is reached at all.
    addUser(3, "root", qor::vcl::loginEnabled | qor::vcl::systemAdministration);
    // The right is asked before the kind, as the last two rows show: the same target gives "not
    // acceptable" to the administrator and "denied" to the other user. The task list belongs to
    // user 1, who has the right, so there the kind decides.
    const struct {
        const char* name;
        int user;
        int target;
        const char* failure;
    } cases[] = {
        {"a task list, for its creator", 1, tasks->ID, "ItemError: Target not acceptable"},
        {"the virtual root, for a System Administrator", 3, -1, "ItemError: Target not acceptable"},
        {"the virtual root, for another user", 1, -1, "ItemError: Permission on target denied"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each row logs its user in anew, since the one before may have left another. The cache is
        // emptied after it, so the items are loaded for this user.
        logIn(c.user);
        resetItemCache(nullptr);
        const std::string rows = tree();
        EXPECT_EQ(outcome([&] {
                      performWith(aliasAction(), loadItem(plans->ID), [&](TCopyMoveLinkForm& form) {
                          form.theTarget = loadItem(c.target);
                          form.ButtonOK->click();
                      });
                  }),
                  c.failure);
        EXPECT_EQ(tree(), rows);
    }
}

TEST_P(MoveActions, ABookmarkIsAnAliasInTheBookmarkFolderUnlessBrowsedElsewhere)
{
    const ItemPointer plans = store(ItemKind::folder, "Plans", projects->ID);
    resetItemCache(nullptr);
    // No name is typed, so the bookmark gets the one the dialog was prepared with, and no target
    // is browsed, so it goes to the bookmark folder.
    EXPECT_EQ(performOk(bookmarkAction(), loadItem(plans->ID)), ActionResult::reload);
    const ItemPointer bookmarks = getPersonalRoot(ItemKind::bookmarkFolder);
    const ItemPointer mark = childNamed(bookmarks, "Plans");
    ASSERT_TRUE(mark);
    EXPECT_EQ(mark->getKind(), ItemKind::alias);
    EXPECT_EQ(columnOf(mark->ID, "original_id"), std::to_string(plans->ID));

    const ItemPointer elsewhere = store(ItemKind::folder, "Elsewhere", company->ID);
    EXPECT_EQ(performWith(bookmarkAction(), loadItem(plans->ID),
                          [&](TCopyMoveLinkForm& form) {
                              // Setting the target as Browse does replaces the bookmark folder the
                              // dialog began with. A second alias of the same name is possible
                              // here because it has another parent.
                              form.theTarget = loadItem(elsewhere->ID);
                              form.ButtonOK->click();
                          }),
              ActionResult::reload);
    const ItemPointer there = childNamed(elsewhere, "Plans");
    ASSERT_TRUE(there);
    EXPECT_EQ(columnOf(there->ID, "original_id"), std::to_string(plans->ID));
}

// Runs the tests above against each engine, so the expected rows, orders and messages have to hold
// for both.
INSTANTIATE_TEST_SUITE_P(Engines, MoveActions, ::testing::Values(Engine::sqlite, Engine::postgres), engineName);

} // namespace
