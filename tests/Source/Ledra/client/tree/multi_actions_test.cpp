// "Actions..." on both engines, offscreen: the folders it is offered for; the window's
// buttons following the selection; Copy and Move asking for the target in the target
// browse window (Cancel there, OK without a node); Delete into the trash asking
// nothing; each selected line acting on the very child it showed; a move into the
// subtree of a moved item failing in the job after the items before it moved; items
// moved out of the trash forgetting their old place.

#include <gtest/gtest.h>

#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Source/Ledra/client/core/client_forms.h"
#include "Source/Ledra/client/core/client_services.h"
#include "Source/Ledra/client/tree/multi_action_form.h"
#include "Source/Ledra/client/tree/multi_actions.h"
#include "Source/Ledra/client/core/progress/status_form.h"
#include "Source/Ledra/client/core/status_form_sink.h"
#include "Source/Ledra/client/tree/thread_moving.h"
#include "Source/Ledra/forms/target_browse_form.h"
#include "Source/Ledra/repository/items/item_kinds.h"
#include "Source/Ledra/repository/items/item_loader.h"
#include "tests/Source/Ledra/client/failed_job_close.h"
#include "tests/Source/Ledra/client/registered_actions.h"
#include "tests/Source/Ledra/forms/browse_tree.h"
#include "tests/Source/Ledra/repository/files/file_rows.h"

namespace {

using namespace qor_test;

// Tests here drive modal windows from inside. performWith() queues the user's steps and then
// blocks in the action, while browse() nests a second window in the same way. The steps must
// therefore close every window they open, or the test does not get past that call. Results are
// mostly checked in the database rather than on the items held by the test.
class MultiActions : public FileRows {
protected:
    void SetUp() override
    {
        // A skip in the base SetUp() does not leave this function by itself, so it is checked
        // before store() touches the database.
        FileRows::SetUp();
        if (IsSkipped())
            return;
        projects = store(ItemKind::folder, "Projects");
    }
    void TearDown() override
    {
        // The form behind multiActionForm() still holds the folder it was last opened on, so the
        // forms go before the base fixture is torn down.
        releaseClientForms();
        FileRows::TearDown();
    }

    static ItemPointer trash() { return getPersonalRoot(ItemKind::personalTrash); }

    // "Actions..." on the folder read anew; once the window shows, the user does what
    // the test says, which must end it.
    static uint8_t performWith(const ItemPointer& folder, const std::function<void(TMultiActionForm&)>& user)
    {
        TMultiActionForm& form = multiActionForm();
        // This has to be queued before perform(), which returns only after the window has closed.
        // The zero timer fires once the window's event loop runs. The lambda captures by
        // reference, which works because this frame is still alive while perform() waits.
        QTimer::singleShot(0, &form, [&] { user(form); });
        return multiActionsAction().perform(reloadItem(folder->ID));
    }
    // Selects the lines showing the names, exactly.
    static void select(TMultiActionForm& form, const std::vector<std::string>& names)
    {
        // Adds to the current selection without clearing it. A name that no line shows is passed
        // over silently, and lines with equal text are all selected.
        for (int line = 0; line < form.ListBoxItems->count(); ++line)
            for (const std::string& name : names)
                if (form.ListBoxItems->item(line)->text().toStdString() == name)
                    form.ListBoxItems->item(line)->setSelected(true);
    }
    // Clicks the button; once the target browse window shows, the user does what the
    // test says there, which must end it.
    static void browse(QPushButton* button, const std::function<void(TTargetBrowseForm&)>& user)
    {
        TTargetBrowseForm& browser = targetBrowseForm();
        // Same pattern as performWith(), one level deeper: click() runs the button's handler
        // synchronously, so the steps for the browser must already be queued. Qt ignores click()
        // on a disabled button, so lines have to be selected before this is called.
        QTimer::singleShot(0, &browser, [&] { user(browser); });
        button->click();
    }
    // In the browse window: the node of the item selected, then OK.
    static void choose(TTargetBrowseForm& browser, const ItemPointer& target)
    {
        // The node must already be in the tree. For a target below a node not yet expanded, the
        // caller calls expandNode() first, as the subtree test does for "inner".
        QTreeWidgetItem* node = nodeCarrying(browser.TreeView, target->ID);
        ASSERT_TRUE(node) << "no node for " << bytes(target->NAME);
        browser.TreeView->setCurrentItem(node);
        browser.Button1->click();
    }
    // The qualification is needed: inside the class the plain name finds this one-argument member
    // and hides the helper in qor_test.
    void closeWhenLabelStartsWith(const std::string& start) { qor_test::closeWhenLabelStartsWith(progress, start); }

    // Reads the column from the database, because an ItemPointer taken before a job need not
    // reflect what the job changed. The ID comes back as text, hence the std::to_string() in the
    // comparisons.
    std::string parentOf(const ItemPointer& item) const { return columnOf(item->ID, "parentid"); }

    // Declared before the installer and the sink because both are given this window. Members are
    // destroyed in reverse order, so the window outlives them.
    TStatusForm progress;
    const ProgressWindowInstaller progressInstalled{&progress};
    const std::unique_ptr<StatusFormSink> sink = installStatusFormSink(progress);
    ItemPointer projects;
};

TEST_P(MultiActions, OfferedForEveryFolderKindTheTrashIncluded)
{
    // The file and the container of another kind are the negative cases; without them an action
    // offered for everything would pass.
    const ItemPointer file(newFile("a.txt", projects->ID, source("a.txt", "a")).get());
    EXPECT_TRUE(isOffered(*reloadItem(projects->ID), "Actions..."));
    EXPECT_TRUE(isOffered(*reloadItem(mapped->ID), "Actions...")) << "a source folder";
    EXPECT_TRUE(isOffered(*reloadItem(trash()->ID), "Actions..."));
    EXPECT_FALSE(isOffered(*reloadItem(file->ID), "Actions..."));
    EXPECT_FALSE(isOffered(*reloadItem(folder("Other")->ID), "Actions...")) << "a container of another kind";
    EXPECT_EQ(multiActionsAction().getGroup(), ActionGroup::move);
}

TEST_P(MultiActions, TheButtonsFollowTheSelection)
{
    store(ItemKind::folder, "one", projects->ID);
    store(ItemKind::folder, "two", projects->ID);
    TMultiActionForm& form = multiActionForm();
    // Fills the window directly, without perform(), so no event loop runs and the button states
    // can be read between steps.
    form.setItem(reloadItem(projects->ID));
    EXPECT_EQ(form.windowTitle().toStdString(), "Actions");
    ASSERT_EQ(form.ListBoxItems->count(), 2);
    const auto enabled = [&] {
        // Each bool becomes "0" or "1", in the order Copy, Move, Delete, so "111" means all three
        // are enabled.
        return std::to_string(form.ButtonCopy->isEnabled()) + std::to_string(form.ButtonMove->isEnabled()) +
               std::to_string(form.ButtonDelete->isEnabled());
    };
    EXPECT_EQ(enabled(), "000");
    select(form, {"one", "two"});
    EXPECT_EQ(enabled(), "111");
    form.ListBoxItems->clearSelection();
    EXPECT_EQ(enabled(), "000");
    // Leaves the buttons enabled on purpose, so that the "000" below can only come from setItem()
    // resetting them.
    select(form, {"two"});
    form.setItem(reloadItem(projects->ID));
    EXPECT_EQ(enabled(), "000") << "each showing starts disabled";
}

TEST_P(MultiActions, CancelAndATargetBrowseWithoutANodeDoNothing)
{
    const ItemPointer one = store(ItemKind::folder, "one", projects->ID);
    store(ItemKind::folder, "Target", projects->ID);
    const std::string before = rowCount();
    EXPECT_EQ(performWith(projects, [](TMultiActionForm& form) { form.Button2->click(); }), ActionResult::nothing);
    // Stays 0 if the browser never opens, which makes the comparison with the folder's ID fail.
    int startNode = 0;
    EXPECT_EQ(performWith(projects,
                          [&](TMultiActionForm& form) {
                              select(form, {"one"});
                              browse(form.ButtonCopy, [&](TTargetBrowseForm& browser) {
                                  startNode = TTargetBrowseForm::nodeId(browser.selectedNode());
                                  browser.Button2->click();
                              });
                          }),
              ActionResult::nothing);
    EXPECT_EQ(startNode, projects->ID) << "the browser opens at the folder";
    // Qt's own dialog codes are 0 for rejected and 1 for accepted. Here 2 is the result both for
    // Cancel in the browser and for OK without a node, while a completed copy leaves 1.
    EXPECT_EQ(multiActionForm().result(), 2) << "the browser's Cancel";
    EXPECT_EQ(performWith(projects,
                          [&](TMultiActionForm& form) {
                              select(form, {"one"});
                              browse(form.ButtonMove, [](TTargetBrowseForm& browser) {
                                  // Qt keeps the current item and the selection as separate
                                  // states, so both are cleared to leave the browser without a
                                  // node.
                                  browser.TreeView->setCurrentItem(nullptr);
                                  browser.TreeView->clearSelection();
                                  browser.accept();
                              });
                          }),
              ActionResult::nothing);
    EXPECT_EQ(multiActionForm().result(), 2);
    // The row count rules out a copy. A move would leave it unchanged, so the parent of "one" is
    // checked as well.
    EXPECT_EQ(rowCount(), before);
    EXPECT_EQ(parentOf(one), std::to_string(projects->ID));
}

TEST_P(MultiActions, CopyMoveAndDeleteActOnTheSelectedLines)
{
    const ItemPointer one = store(ItemKind::folder, "one", projects->ID);
    const ItemPointer two = store(ItemKind::folder, "two", projects->ID);
    const ItemPointer three = store(ItemKind::folder, "three", projects->ID);
    const ItemPointer target = store(ItemKind::folder, "Target", projects->ID);
    EXPECT_EQ(performWith(projects,
                          [&](TMultiActionForm& form) {
                              select(form, {"one", "three"});
                              browse(form.ButtonCopy, [&](TTargetBrowseForm& browser) { choose(browser, target); });
                          }),
              ActionResult::reload);
    EXPECT_EQ(multiActionForm().result(), 1);
    EXPECT_EQ(progress.windowTitle().toStdString(), "Copy in progress...");
    // Sorted by name because the order of the copied rows is not otherwise fixed.
    EXPECT_EQ(listOf("select name from item_tree where parentid = " + std::to_string(target->ID) + " order by name"),
              "one,three");

    EXPECT_EQ(performWith(projects,
                          [&](TMultiActionForm& form) {
                              select(form, {"two"});
                              browse(form.ButtonMove, [&](TTargetBrowseForm& browser) { choose(browser, target); });
                          }),
              ActionResult::reload);
    EXPECT_EQ(progress.windowTitle().toStdString(), "Move in progress...");
    EXPECT_EQ(parentOf(two), std::to_string(target->ID));

    EXPECT_EQ(performWith(projects,
                          [&](TMultiActionForm& form) {
                              // Target now holds copies with these same names. The checks below go
                              // by the IDs of the originals, so they show that the children of
                              // Projects were deleted and not the copies.
                              select(form, {"one", "three"});
                              form.ButtonDelete->click();
                          }),
              ActionResult::reload)
        << "no question asked";
    EXPECT_EQ(progress.windowTitle().toStdString(), "Delete in progress...");
    EXPECT_EQ(parentOf(one), std::to_string(trash()->ID));
    EXPECT_EQ(parentOf(three), std::to_string(trash()->ID));
    EXPECT_EQ(parentOf(target), std::to_string(projects->ID));
}

TEST_P(MultiActions, EachLineActsOnTheChildItShowedWhateverTheCase)
{
    // The two names differ only in case, so finding the child by a case-insensitive name would act
    // on the same one for both lines.
    const ItemPointer upper = store(ItemKind::folder, "Report", projects->ID);
    const ItemPointer lower = store(ItemKind::folder, "report", projects->ID);
    const ItemPointer target = store(ItemKind::folder, "Target", projects->ID);
    // Takes the first two of the three lines, which must be the two reports, with "Target" listed
    // after them. Which report comes first is left open, so the test reads the name from the line.
    for (int line : {0, 1}) {
        SCOPED_TRACE(line);
        std::string moved;
        performWith(projects, [&](TMultiActionForm& form) {
            ASSERT_EQ(form.ListBoxItems->count(), 3);
            moved = form.ListBoxItems->item(line)->text().toStdString();
            form.ListBoxItems->item(line)->setSelected(true);
            browse(form.ButtonMove, [&](TTargetBrowseForm& browser) { choose(browser, target); });
        });
        // Comparing the whole list with one name also proves that nothing else was moved along.
        EXPECT_EQ(listOf("select name from item_tree where parentid = " + std::to_string(target->ID)), moved);
        // Back for the next line.
        run("update item_tree set parentid = " + std::to_string(projects->ID) + " where parentid = " +
            std::to_string(target->ID));
    }
}

TEST_P(MultiActions, AMoveIntoTheSubtreeOfAMovedItemFailsInTheJobAfterTheItemsBefore)
{
    // The names are chosen so that "A first" is handled before "B second", whose move is the one
    // that fails.
    const ItemPointer first = store(ItemKind::folder, "A first", projects->ID);
    const ItemPointer second = store(ItemKind::folder, "B second", projects->ID);
    const ItemPointer inner = store(ItemKind::folder, "inner", second->ID);
    // Must be set up before the action starts, since the job fails while performWith() is still
    // blocking.
    closeWhenLabelStartsWith("New target cannot be a children of the item to move");
    EXPECT_EQ(performWith(projects,
                          [&](TMultiActionForm& form) {
                              select(form, {"A first", "B second"});
                              browse(form.ButtonMove, [&](TTargetBrowseForm& browser) {
                                  browser.expandNode(nodeCarrying(browser.TreeView, second->ID));
                                  choose(browser, inner);
                              });
                          }),
              ActionResult::reload)
        << "the job ran";
    // The failure does not undo earlier moves: "A first" is already inside "inner", while "B
    // second" keeps its parent.
    EXPECT_EQ(parentOf(first), std::to_string(inner->ID));
    EXPECT_EQ(parentOf(second), std::to_string(projects->ID));
    const ItemPointer shown = multiActionForm().folder();
    EXPECT_EQ(shown->ID, projects->ID);
}

TEST_P(MultiActions, ItemsMovedOutOfTheTrashForgetTheirOldPlace)
{
    const ItemPointer memo = store(ItemKind::folder, "Memo", projects->ID);
    const ItemPointer keep = store(ItemKind::folder, "Keep", projects->ID);
    // Deleting puts both into the trash and records their name and parent in old_name and
    // old_parent, which the checks below read.
    reloadItem(memo->ID)->deleteItem();
    reloadItem(keep->ID)->deleteItem();
    const ItemPointer bin = trash();
    const ItemPointer inTrash = store(ItemKind::folder, "Bin Folder", bin->ID);
    EXPECT_EQ(performWith(bin,
                          [&](TMultiActionForm& form) {
                              select(form, {"Memo"});
                              browse(form.ButtonMove, [&](TTargetBrowseForm& browser) { choose(browser, projects); });
                          }),
              ActionResult::reload);
    // coalesce() makes a null old_name read the same as an empty one. The expected text is the
    // name, no old name, old parent 0 and Projects as the parent.
    EXPECT_EQ(columnOf(memo->ID, "name") + "|" + columnOf(memo->ID, "coalesce(old_name, '')") + "|" +
                  columnOf(memo->ID, "old_parent") + "|" + parentOf(memo),
              "Memo||0|" + std::to_string(projects->ID));
    EXPECT_EQ(performWith(bin,
                          [&](TMultiActionForm& form) {
                              select(form, {"Keep"});
                              browse(form.ButtonMove, [&](TTargetBrowseForm& browser) { choose(browser, inTrash); });
                          }),
              ActionResult::reload);
    EXPECT_EQ(columnOf(keep->ID, "old_name") + "|" + columnOf(keep->ID, "old_parent"),
              "Keep|" + std::to_string(projects->ID))
        << "moved within the trash, it still remembers where it came from";
}

TEST_P(MultiActions, TheMoveJobWithoutASelectionMovesItsItemUnderTheNewName)
{
    const ItemPointer one = store(ItemKind::folder, "one", projects->ID);
    const ItemPointer target = store(ItemKind::folder, "Target", projects->ID);
    // Runs the job without the window: item, target and newName are set by hand and no selection
    // is given, so the single item is moved and renamed in one go, from "one" in Projects to
    // "renamed" in Target.
    auto* job = new ThreadMoving;
    job->item = reloadItem(one->ID);
    job->target = reloadItem(target->ID);
    job->newName = "renamed";
    EXPECT_STREQ(job->getTitle(), "Move");
    EXPECT_TRUE(runJob(job));
    EXPECT_EQ(parentOf(one) + "|" + columnOf(one->ID, "name"), std::to_string(target->ID) + "|renamed");
}

// Runs every test above once per engine, with engineName supplying the suffix that tells the two
// runs apart.
INSTANTIATE_TEST_SUITE_P(Engines, MultiActions, ::testing::Values(Engine::sqlite, Engine::postgres), engineName);

} // namespace
