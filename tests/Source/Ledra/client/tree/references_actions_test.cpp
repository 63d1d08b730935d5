// "Show References..." and "Show Links..." on both engines, offscreen: which items each
// is offered for, the paths the two windows list (as sets: the rows come in database
// order), an empty list, and "???" for a row whose item does not load.

#include <gtest/gtest.h>

#include <QStandardItemModel>
#include <QTableView>
#include <QTimer>

#include <set>
#include <string>

#include "Source/Ledra/client/core/client_forms.h"
#include "Source/Ledra/client/tree/item_path_list_form.h"
#include "Source/Ledra/repository/items/item_kinds.h"
#include "Source/Ledra/repository/items/item_loader.h"
#include "tests/Source/Ledra/client/registered_actions.h"
#include "tests/Source/Ledra/repository/files/file_rows.h"

namespace {

using namespace qor_test;

// Performs the two list actions on stored items and compares what their windows show with paths
// worked out from the items themselves. A test stores rows, turns some of them into links or
// aliases with direct SQL, and hands an item to listed(), which reads the window from inside its
// modal loop and then closes it. Expected paths come from pathOf(). Where rows were changed behind
// the item cache, the cache is reset before the item is read again, or the old object would be
// used.
class ReferencesActions : public FileRows {
protected:
    // The forms are released while what the base fixture set up still stands, so the order of the
    // two calls matters.
    void TearDown() override
    {
        releaseClientForms();
        FileRows::TearDown();
    }

    // Performs the action on the item and returns the paths its window listed, read
    // while it shows; the window is closed then.
    static std::multiset<std::string> listed(const char* label, TItemPathListForm& form, const ItemPointer& item)
    {
        std::multiset<std::string> paths;
        bool shown = false;
        // Queued before perform(), because perform() blocks in the window's modal loop and the
        // timer fires inside it. The locals captured by reference are still alive then. If no
        // window opens, shown stays false and the check after perform() fails.
        QTimer::singleShot(0, &form, [&] {
            shown = form.isVisible();
            EXPECT_TRUE(form.DBGridLinks->isColumnHidden(TItemPathListForm::ID));
            EXPECT_EQ(form.QueryLinks->headerData(TItemPathListForm::PATH, Qt::Horizontal).toString().toStdString(),
                      "Name");
            // A multiset ignores the order but keeps duplicates, so a path listed twice does not
            // pass for one.
            for (int row = 0; row < form.QueryLinks->rowCount(); ++row)
                paths.insert(form.QueryLinks->index(row, TItemPathListForm::PATH).data().toString().toStdString());
            // Ends the modal loop; without it perform() would not return. The rows must be copied
            // before this, since the model is empty once the window has closed.
            form.close();
        });
        EXPECT_EQ(registeredAction(label).perform(item), ActionResult::nothing);
        EXPECT_TRUE(shown);
        EXPECT_EQ(form.QueryLinks->rowCount(), 0) << "emptied when it closed";
        return paths;
    }
    static std::string pathOf(int id) { return bytes(getItemPath(*loadItem(id))); }
};

TEST_P(ReferencesActions, ShowLinksIsOfferedOnlyAboveOneLinkShowReferencesForEveryItem)
{
    const FilePointer single = newFile("single.txt", mapped->ID, source("single.txt", "a"));
    const FilePointer shared = newFile("shared.txt", mapped->ID, source("shared.txt", "b"));
    shareRecord(shared, "second.txt");
    resetItemCache(nullptr);
    const ItemPointer sharedRead = reloadItem(shared->ID);
    // One file record with two tree rows counts as two links, which is the smallest number that
    // "Show Links..." accepts.
    ASSERT_EQ(sharedRead->NUM_LINKS, 2);
    EXPECT_FALSE(isOffered(*reloadItem(single->ID), "Show Links..."));
    EXPECT_TRUE(isOffered(*sharedRead, "Show Links..."));
    EXPECT_FALSE(isOffered(*mapped, "Show Links..."));
    for (const ItemPointer& item : {reloadItem(single->ID), sharedRead, mapped})
        EXPECT_TRUE(isOffered(*item, "Show References..."));
    EXPECT_EQ(registeredAction("Show Links...").getGroup(), ActionGroup::move);
    EXPECT_EQ(registeredAction("Show References...").getGroup(), ActionGroup::move);
}

TEST_P(ReferencesActions, TheLinksWindowListsEveryLinkTheFileAmongThemAndMarksARowThatDoesNotLoad)
{
    const FilePointer file = newFile("plan.txt", mapped->ID, source("plan.txt", "v1"));
    const int second = shareRecord(file, "plan-2.txt");
    const ItemPointer other = store(ItemKind::folder, "Other");
    const int third = shareRecord(file, "plan-3.txt");
    // Moves the third link to another folder, so the list is shown to reach beyond the file's own
    // parent. The usage count is then set to 3 to match the three rows.
    run("update item_tree set parentid = " + std::to_string(other->ID) + " where id = " + std::to_string(third));
    run("update i_files set usagecount = 3 where id = " + std::to_string(file->fileId));
    resetItemCache(nullptr);
    const ItemPointer read = reloadItem(file->ID);
    const std::multiset<std::string> three{pathOf(file->ID), pathOf(second), pathOf(third)};
    // Makes sure the file's own path is in the expected set exactly once, so the comparison below
    // also proves that the window lists the file it was opened for.
    EXPECT_EQ(three.count(bytes(getItemPath(*read))), 1u);
    EXPECT_EQ(listed("Show Links...", fileLinksForm(), read), three);
    EXPECT_EQ(fileLinksForm().windowTitle().toStdString(), "File Links");

    run("update item_tree set item_type = 999 where id = " + std::to_string(third));
    resetItemCache(nullptr);
    EXPECT_EQ(listed("Show Links...", fileLinksForm(), reloadItem(file->ID)),
              (std::multiset<std::string>{pathOf(file->ID), pathOf(second), "???"}));
}

TEST_P(ReferencesActions, TheReferencesWindowListsTheAliasesOfTheItemOrNothing)
{
    const ItemPointer target = store(ItemKind::folder, "Target");
    const ItemPointer lonely = store(ItemKind::folder, "Lonely");
    const ItemPointer first = store(ItemKind::folder, "First alias");
    const ItemPointer second = store(ItemKind::folder, "Second alias", mapped->ID);
    // An alias is a row whose original_id names the target. The two lie below different parents,
    // so the list cannot rest on where they are.
    for (const ItemPointer& alias : {first, second})
        run("update item_tree set original_id = " + std::to_string(target->ID) + " where id = " +
            std::to_string(alias->ID));
    EXPECT_EQ(listed("Show References...", referencesForm(), target),
              (std::multiset<std::string>{pathOf(first->ID), pathOf(second->ID)}));
    EXPECT_EQ(referencesForm().windowTitle().toStdString(), "References");
    // The window still opens for an item without aliases: listed() fails if it was not visible.
    EXPECT_TRUE(listed("Show References...", referencesForm(), lonely).empty());
}

INSTANTIATE_TEST_SUITE_P(Engines, ReferencesActions, ::testing::Values(Engine::sqlite, Engine::postgres), engineName);

} // namespace
