// The personal trash's actions on both engines, offscreen: which items each is offered
// for; "Delete" and "Purge" running their jobs under the progress window (a purge that
// is refused shows its text there); a deletion over a selection that stops after the
// first item; and "Restore..." through the copy-move dialog, which changes nothing when
// cancelled or refused.

#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Source/Ledra/client/core/action_popup.h"
#include "Source/Ledra/client/core/client_forms.h"
#include "Source/Ledra/client/core/client_services.h"
#include "Source/Ledra/client/core/progress/status_form.h"
#include "Source/Ledra/client/core/status_form_sink.h"
#include "Source/Ledra/client/tree/trash_actions.h"
#include "Source/Ledra/client/tree/trash_jobs.h"
#include "Source/Ledra/forms/copy_move_link_form.h"
#include "Source/Ledra/repository/items/item_kinds.h"
#include "Source/Ledra/repository/items/item_loader.h"
#include "frond/modal_dialogs.h"
#include "qor/vcl/qt_text.h"
#include "tests/Source/Ledra/client/failed_job_close.h"
#include "tests/Source/Ledra/client/core/progress/progress_support.h"
#include "tests/Source/Ledra/repository/files/file_rows.h"

namespace {

using namespace qor_test;

// A movable leaf that runs the hook, on the deleting thread, once it is in the trash.
std::function<void()> afterDeleting;
// Lets a test act in the middle of a job that works through several items: the hook fires after an
// item's own deletion is done, so what it does can only affect the items that follow.
class HookedLeaf : public StandInItem {
public:
    using StandInItem::StandInItem;
    void deleteItem() override
    {
        // The base deletion runs first so that the hook finds the item already moved. If it
        // throws, the hook is not reached.
        THE_ITEM::deleteItem();
        // Calling an empty std::function throws std::bad_function_call, and the hook is empty
        // unless a test has set it.
        if (afterDeleting)
            afterDeleting();
    }
};
constexpr int hookedKind = 960;

// Fixture that runs the real actions against a database, with a progress window and a status sink
// installed for the jobs. Tests compare the row with the object through the two placeOf overloads,
// and drive the modal restore dialog through restoreWith.
class TrashActions : public FileRows {
protected:
    void SetUp() override
    {
        FileRows::SetUp();
        // A skip in the base SetUp returns only from that function, so without this check the
        // lines below would work on a fixture that was not prepared.
        if (IsSkipped())
            return;
        standInKind<HookedLeaf>(hookedKind, "Hooked Leaf", ItemKindFlags::movable);
        afterDeleting = nullptr;
        projects = store(ItemKind::folder, "Projects");
    }
    void TearDown() override
    {
        // The hook is a namespace variable that outlives the test, while the lambda put into it
        // refers to the test's locals.
        afterDeleting = nullptr;
        // The copy-move form keeps an item in theTarget, so the forms are released before the base
        // fixture is taken down.
        releaseClientForms();
        FileRows::TearDown();
    }

    static ItemPointer trash() { return getPersonalRoot(ItemKind::personalTrash); }

    // The item deleted into the trash, read anew.
    static ItemPointer deleted(const ItemPointer& item)
    {
        item->deleteItem();
        return reloadItem(item->ID);
    }

    // Performs "Restore..." on the item; once the dialog shows, the user does what the
    // test says, which must end it.
    static uint8_t restoreWith(const ItemPointer& item, const std::function<void(TCopyMoveLinkForm&)>& user)
    {
        // Fetched before the action runs so that the timer can be tied to it. The action has to
        // show this same form, or the user's steps would go to a dialog that is not open.
        TCopyMoveLinkForm& form = copyMoveLinkForm();
        // A zero timer fires only once an event loop runs, here the dialog's own loop inside
        // perform. The lambda refers to locals of this call, so it has to run before perform
        // returns.
        QTimer::singleShot(0, &form, [&] { user(form); });
        return restoreAction().perform(item);
    }

    // The columns of the row that a delete and a restore change, and the same fields of
    // the object.
    std::string placeOf(int id) const
    {
        // coalesce makes a NULL old_name read as an empty string, so the result can be compared
        // with the object's string. The fields are name, old name, old parent and parent.
        return columnOf(id, "name") + "|" + columnOf(id, "coalesce(old_name, '')") + "|" +
               columnOf(id, "old_parent") + "|" + columnOf(id, "parentid");
    }
    static std::string placeOf(const THE_ITEM& item)
    {
        // The order and the separators must match the overload for the row, since tests compare
        // both with the same expected string.
        return bytes(item.NAME) + "|" + bytes(item.OLD_NAME) + "|" + std::to_string(item.OLD_PARENT) + "|" +
               std::to_string(item.PARENTID);
    }

    // Declared before the installer and the sink, which both refer to it: members are destroyed in
    // reverse order, so the window outlives them.
    TStatusForm progress;
    const ProgressWindowInstaller progressInstalled{&progress};
    const std::unique_ptr<StatusFormSink> sink = installStatusFormSink(progress);
    ItemPointer projects;
};

// Asks acceptItem only and performs no restore or purge. Each item differs from a plain one in its
// place or in one right, so that a wrong answer points to the condition that failed.
TEST_P(TrashActions, EachActionIsOfferedForTheItemsItTakes)
{
    const ItemPointer plain = store(ItemKind::folder, "Folder", projects->ID);
    const ItemPointer noDelete = store(ItemKind::folder, "No Delete", projects->ID);
    // The existing entries go first, so that the entry added next is the only one and no other can
    // grant the missing right.
    dropAcl(noDelete->ID);
    addAcl(noDelete->ID, 1, ItemPermission::all & ~ItemPermission::deleteItem);
    const ItemPointer fixedBox = folder("Box", projects->ID); // a test container: it cannot move
    const ItemPointer inTrash = deleted(store(ItemKind::folder, "Gone", projects->ID));
    const ItemPointer noDeleteInTrash = deleted(store(ItemKind::folder, "Gone, kept", projects->ID));
    dropAcl(noDeleteInTrash->ID);
    // Move without Delete is enough for "Restore..." but not for "Purge", as the table below
    // expects for this item.
    addAcl(noDeleteInTrash->ID, 1, ItemPermission::seeContents | ItemPermission::move);
    const ItemPointer archived = store(ItemKind::folder, "Archived", projects->ID);
    archived->archive();
    const ItemPointer archivedNoMove = store(ItemKind::folder, "Archived, fixed", projects->ID);
    archivedNoMove->archive();
    dropAcl(archivedNoMove->ID);
    // Only Move is missing, which sets this item apart from the other archived one: "Restore..."
    // is refused while "Delete" is still offered.
    addAcl(archivedNoMove->ID, 1, ItemPermission::all & ~ItemPermission::move);
    // Empties the cache after the access lists were changed, so that the items loaded below are
    // judged by the new rights.
    resetItemCache(nullptr);

    // The three flags are the expected answers of restore, delete and purge, in that order. An
    // item in the trash has true, false, true: it can be restored or purged, but not deleted a
    // second time.
    const struct {
        const char* name;
        ItemPointer item;
        bool restore;
        bool remove;
        bool purge;
    } cases[] = {
        {"a folder", reloadItem(plain->ID), false, true, false},
        {"without Delete", reloadItem(noDelete->ID), false, false, false},
        {"an item that cannot move", reloadItem(fixedBox->ID), false, false, true},
        {"a volume root", getCompanyVolume(), false, false, false},
        {"the virtual root", loadItem(-1), false, false, false},
        {"an item in the trash", reloadItem(inTrash->ID), true, false, true},
        {"in the trash without Delete", reloadItem(noDeleteInTrash->ID), true, false, false},
        {"the trash itself", trash(), false, false, true},
        {"in the archive, with Move", reloadItem(archived->ID), true, true, false},
        {"in the archive without Move", reloadItem(archivedNoMove->ID), false, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // An ASSERT, because the checks below dereference the pointer.
        ASSERT_TRUE(c.item);
        EXPECT_EQ(restoreAction().acceptItem(*c.item), c.restore);
        EXPECT_EQ(deleteAction().acceptItem(*c.item), c.remove);
        EXPECT_EQ(purgeAction().acceptItem(*c.item), c.purge);
    }
    for (const ACTION_BASE* action : std::initializer_list<const ACTION_BASE*>{&restoreAction(), &deleteAction(), &purgeAction()})
        EXPECT_EQ(action->getGroup(), ActionGroup::move) << action->getLabel();
    EXPECT_STREQ(restoreAction().getLabel(), "Restore...");
    EXPECT_STREQ(deleteAction().getLabel(), "Delete");
    EXPECT_STREQ(purgeAction().getLabel(), "Purge");
}

TEST_P(TrashActions, DeleteAndPurgeRunTheirJobsUnderTheProgressWindow)
{
    const ItemPointer offer = store(ItemKind::folder, "Offer", projects->ID);
    store(ItemKind::folder, "inside", offer->ID);
    EXPECT_EQ(deleteAction().perform(reloadItem(offer->ID)), ActionResult::reload);
    // Deleting is a move: the row stays and only gets the trash as its parent.
    EXPECT_EQ(columnOf(offer->ID, "parentid"), std::to_string(trash()->ID));
    EXPECT_EQ(progress.windowTitle().toStdString(), "Delete in progress...");
    EXPECT_FALSE(progress.job()) << "the job let go once it ended";

    const ItemPointer memo = deleted(store(ItemKind::folder, "Memo", projects->ID));
    EXPECT_EQ(purgeAction().perform(reloadItem(memo->ID)), ActionResult::reload);
    // An empty answer for the id means that the row itself is gone, unlike after a delete.
    EXPECT_EQ(columnOf(memo->ID, "id"), "");
    EXPECT_EQ(progress.windowTitle().toStdString(), "Purge in progress...");

    // Kept in a variable because childrenLoaded is checked on this very object after the purge.
    // The trash still holds "Offer" and its child from the first step.
    const ItemPointer bin = reloadItem(trash()->ID);
    EXPECT_EQ(purgeAction().perform(bin), ActionResult::reload);
    EXPECT_TRUE(bin->childrenLoaded) << "read before the job";
    // Counting by volume_id rather than by parentid also catches deeper rows, such as the folder
    // inside "Offer". The 1 is the trash's own row.
    EXPECT_EQ(firstValue(("select count(*) from item_tree where volume_id = " + std::to_string(bin->ID)).c_str()), "1")
        << "only the trash is left";
    EXPECT_EQ(purgeAction().perform(reloadItem(bin->ID)), ActionResult::reload) << "an empty trash ends at once";
    EXPECT_EQ(columnOf(bin->ID, "id"), std::to_string(bin->ID)) << "the trash stays";
}

TEST_P(TrashActions, APurgeThatIsRefusedShowsItsTextAndKeepsTheItem)
{
    const FilePointer offer = newFile("Offer.doc", mapped->ID, source("offer.doc", "v1"));
    offer->deleteItem();
    // Without a where clause this locks every stored version, which is what makes the purge below
    // fail.
    run("update i_file_vers set locked = 1");
    // The window stays over the failure until the user closes it.
    closeWhenLabelStartsWith(progress, "Cannot purge item");
    // The result is the same as for a purge that worked, so the failure can be seen only in the
    // window's label and in the row that remains.
    EXPECT_EQ(purgeAction().perform(reloadItem(offer->ID)), ActionResult::reload);
    EXPECT_EQ(progress.StatusLabel->text().toStdString(), "Cannot purge item ");
    EXPECT_NE(columnOf(offer->ID, "id"), "");
}

TEST_P(TrashActions, ADeletionStoppedAfterTheFirstItemLeavesTheOthersInPlace)
{
    // The shared pointer keeps the job alive after its thread has ended, so that its last item and
    // title can still be read.
    const qor::SharedObjectPointer<ThreadDeletion> job(new ThreadDeletion);
    std::vector<ItemPointer> items;
    for (const char* name : {"one", "two", "three"}) {
        items.push_back(store(hookedKind, name, projects->ID));
        // Assigning one past the last index is how the selection grows: for "two", size() is 1 and
        // the item lands at index 1.
        job->selection.elementAt(job->selection.size()) = items.back();
    }
    // Set before startThread, so that the thread cannot finish the first item without it. The stop
    // request comes from the deleting thread itself, between "one" and "two", which makes the
    // outcome independent of timing.
    afterDeleting = [&] { job->stopThread(); };
    job->startThread();
    // The rows and job->item are read only after the thread has ended. If the wait fails, the test
    // stops here instead of reading them while the job may still run.
    ASSERT_TRUE(progress_test::waitForEnd(*job));
    EXPECT_EQ(columnOf(items[0]->ID, "parentid"), std::to_string(trash()->ID));
    EXPECT_EQ(columnOf(items[1]->ID, "parentid"), std::to_string(projects->ID));
    EXPECT_EQ(columnOf(items[2]->ID, "parentid"), std::to_string(projects->ID));
    // Compares addresses, so the job has to work on the objects placed in the selection and not on
    // copies loaded anew.
    EXPECT_EQ(job->item.get(), items[0].get()) << "the item worked on last";
    EXPECT_STREQ(job->getTitle(), "Delete");
    // This job is never started; only its title is read.
    const qor::SharedObjectPointer<ThreadPurging> purging(new ThreadPurging);
    EXPECT_STREQ(purging->getTitle(), "Purge");
}

// Runs the dialog twice on the same item object, first with Cancel and then with OK, so that
// anything left over from the first run would show in the second.
TEST_P(TrashActions, RestoreOffersTheNameAndTheOldParentAndCancelChangesNothing)
{
    const ItemPointer item = deleted(store(ItemKind::folder, "Offer", projects->ID));
    const std::string before = placeOf(item->ID);
    const uint8_t cancelled = restoreWith(item, [&](TCopyMoveLinkForm& form) {
        EXPECT_EQ(form.windowTitle().toStdString(), "Restore");
        EXPECT_EQ(form.EditName->text().toStdString(), "Offer");
        EXPECT_EQ(form.EditTarget->text().toStdString(), "\\Projects");
        EXPECT_EQ(form.theTarget->ID, projects->ID);
        // Typed before Cancel on purpose: a dialog that passed its fields on regardless would
        // change the name and fail the comparison below.
        form.EditName->setText(QStringLiteral("Typed"));
        form.ButtonCancel->click();
    });
    EXPECT_EQ(cancelled, ActionResult::nothing);
    EXPECT_EQ(placeOf(item->ID), before);
    // The object is compared as well as the row, since a change made only in memory would leave
    // the row correct.
    EXPECT_EQ(placeOf(*item), before);

    const uint8_t restored = restoreWith(item, [&](TCopyMoveLinkForm& form) {
        EXPECT_EQ(form.EditName->text().toStdString(), "Offer") << "prepared anew";
        form.EditName->setText(QStringLiteral("Offer, restored"));
        form.ButtonOK->click();
    });
    EXPECT_EQ(restored, ActionResult::reload);
    // A restored item has an empty old name and an old parent of 0. If Projects had the ID 12, the
    // string would be "Offer, restored||0|12".
    const std::string after = "Offer, restored||0|" + std::to_string(projects->ID);
    EXPECT_EQ(placeOf(item->ID), after);
    EXPECT_EQ(placeOf(*item), after);
}

// All the cases use one item object and one "before" string, so a refusal that changed anything
// would also upset the cases after it.
TEST_P(TrashActions, ARestoreThatIsRefusedLeavesTheItemAsItWas)
{
    const FilePointer memo = newFile("Memo.doc", mapped->ID);
    const ItemPointer gone = store(ItemKind::folder, "Gone", projects->ID);
    // The old parent is "Gone" and not Projects, so that it can be removed for the last case while
    // Projects stays usable as a target.
    const ItemPointer item = deleted(store(ItemKind::folder, "Offer", gone->ID));
    store(ItemKind::folder, "Taken", projects->ID);
    const std::string before = placeOf(item->ID);
    const struct {
        const char* name;
        std::function<void(TCopyMoveLinkForm&)> user;
        const char* failure;
    } cases[] = {
        {"a target that takes no folder",
         [&](TCopyMoveLinkForm& form) {
             // Sets the target directly in the form. A file cannot hold the folder being restored,
             // so OK has to refuse it.
             form.theTarget = ItemPointer(memo.get());
             form.ButtonOK->click();
         },
         "ItemError: Target not acceptable"},
        {"a name taken there",
         [&](TCopyMoveLinkForm& form) {
             form.theTarget = projects;
             // Projects already holds a folder "Taken", so the target is acceptable and the
             // refusal comes from the name.
             form.EditName->setText(QStringLiteral("Taken"));
             form.ButtonOK->click();
         },
         "ItemError: Error updating Taken"},
        {"the old parent gone: no target",
         [&](TCopyMoveLinkForm& form) {
             EXPECT_EQ(form.EditTarget->text().toStdString(), "");
             EXPECT_FALSE(form.theTarget);
             form.ButtonOK->click();
         },
         "ItemError: Permission on target denied"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Only the last case has "gone" in its name. It has to stay last, because the old parent's
        // row is not put back and the other cases start with that parent in place.
        if (std::string(c.name).find("gone") != std::string::npos) {
            run("delete from item_tree where id = " + std::to_string(gone->ID));
            // The row was deleted behind the cache's back; without this the removed folder could
            // still be found as a target.
            resetItemCache(nullptr);
        }
        // The refusal leaves perform as an exception, which outcome turns into a string of type
        // and text.
        const std::string failure = outcome([&] { restoreWith(item, c.user); });
        // rfind with position 0 matches only at the start, so whatever follows the expected prefix
        // may differ between the engines.
        EXPECT_EQ(failure.rfind(c.failure, 0), 0u) << failure;
        EXPECT_EQ(placeOf(item->ID), before) << "in the row";
        EXPECT_EQ(placeOf(*item), before) << "in memory";
    }
}

// Archived items go through the same dialog as items in the trash, with the former parent offered
// as the target.
TEST_P(TrashActions, AnArchivedItemIsOfferedItsNameAndFormerParent)
{
    const ItemPointer item = store(ItemKind::folder, "Offer", projects->ID);
    item->archive();
    const uint8_t restored = restoreWith(reloadItem(item->ID), [&](TCopyMoveLinkForm& form) {
        EXPECT_EQ(form.EditName->text().toStdString(), "Offer");
        EXPECT_EQ(form.EditTarget->text().toStdString(), "\\Projects");
        form.ButtonOK->click();
    });
    EXPECT_EQ(restored, ActionResult::reload);
    // The old name and old parent are cleared just as after a restore from the trash.
    EXPECT_EQ(placeOf(item->ID), "Offer||0|" + std::to_string(projects->ID));
}

// Runs each test above once on SQLite and once on PostgreSQL.
INSTANTIATE_TEST_SUITE_P(Engines, TrashActions, ::testing::Values(Engine::sqlite, Engine::postgres), engineName);

} // namespace
