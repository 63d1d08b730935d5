// "Archive" and "Show Archive" on both engines: the items they are offered for, by
// kind, rights, trash and archive, for a user with entries and for a System
// Administrator; archiving two items of one folder into one mirror folder; and which
// folder "Show Archive" opens before and after anything was archived. Also the
// archive's volume root as its kind makes it.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Source/Ledra/client/tree/archive_actions.h"
#include "Source/Ledra/repository/folders/archive_folder.h"
#include "Source/Ledra/repository/items/item_canvas.h"
#include "Source/Ledra/repository/items/item_kinds.h"
#include "Source/Ledra/repository/items/item_loader.h"
#include "tests/support/item_rows.h"
#include "tests/support/service_guards.h"

namespace {

using namespace qor_test;

// Checks which items the two actions accept and what performing them does to the stored rows, with
// each test run on SQLite and on PostgreSQL. The base fixture prepares the rows and the user;
// SetUp then fetches the two volume roots that the tests build below and compare with. Tests store
// folders, call acceptItem or perform on items loaded by id, and read the outcome from the table
// or from a window that records what was opened. Items are loaded again after an action, because
// it changes parent and volume.
class ArchiveActions : public ItemRows {
protected:
    void SetUp() override
    {
        ItemRows::SetUp();
        // A skip in the base SetUp returns only from that function, so without this check the
        // volumes would be fetched in a test already given up.
        if (IsSkipped())
            return;
        company = getCompanyVolume();
        archiveRoot = getArchiveVolume();
    }

    // The labels of the two actions that take the item: "AS" both, "--" neither.
    static std::string offered(THE_ITEM& item)
    {
        // The first operand is made a std::string because two character pointers cannot be added.
        // An item only "Archive" takes would give "A-".
        return std::string(archiveAction().acceptItem(item) ? "A" : "-") + (showArchiveAction().acceptItem(item) ? "S" : "-");
    }

    // The item's row as "parent/volume".
    std::string placeOf(int32_t id) const { return columnOf(id, "parentId") + "/" + columnOf(id, "volume_id"); }

    ItemPointer company;
    ItemPointer archiveRoot;
};

TEST_P(ArchiveActions, TheArchiveRootIsTheOnlyItemOfItsKind)
{
    ASSERT_TRUE(archiveRoot);
    // The row's number alone would not show that the loader built the right class for it.
    EXPECT_TRUE(dynamic_cast<THE_ARCHIVE_FOLDER*>(archiveRoot.get()));
    EXPECT_EQ(columnOf(archiveRoot->ID, "item_type"), "21");
    EXPECT_EQ(columnOf(archiveRoot->ID, "name"), "Archive Folder");
    EXPECT_EQ(columnOf(archiveRoot->ID, "parentId"), "-1");
    // Compared whole, not by one bit, so a further flag beside container fails too.
    EXPECT_EQ(archiveRoot->kindFlags, ItemKindFlags::container);
    EXPECT_EQ(archiveRoot->getBitmap(), ItemIcon::companyFolder);
    EXPECT_FALSE(archiveRoot->canCreate(ItemKind::folder)) << "nothing is created in it by hand";
    EXPECT_EQ(getVolumeRoot(ItemKind::archiveFolder)->ID, archiveRoot->ID);
    // Both ways of asking for the root, by volume and by kind, have run by now, and neither may
    // have added a second row.
    EXPECT_EQ(firstValue("select count(*) from item_tree where item_type = 21"), "1");
}

// Asks the same ten items as Alice and as the administrator. Administration replaces missing
// rights, but not the conditions of kind, trash and archive, so only the two rows lacking a right
// differ.
TEST_P(ArchiveActions, OfferedForMovableItemsWithMoveAndDeleteOutsideTrashAndArchive)
{
    constexpr int adminId = 3;
    addUser(adminId, "root", qor::vcl::loginEnabled | qor::vcl::systemAdministration);
    const ItemPointer trash = getPersonalRoot(ItemKind::personalTrash);
    const ItemPointer project = store(ItemKind::folder, "Project", company->ID);
    const ItemPointer gone = store(ItemKind::folder, "Gone", project->ID);
    // The row has to survive this: the loop below loads it by id and asserts that it is there.
    gone->deleteItem();
    const ItemPointer kept = store(ItemKind::folder, "Kept", project->ID);
    // Archived through the item itself, so this case does not depend on the action being tested.
    kept->archive();
    // Alice's own entry on each item: exactly these bits.
    const auto withRights = [&](const char* name, int bits) {
        const ItemPointer item = store(ItemKind::folder, name, project->ID);
        dropAcl(item->ID);
        addAcl(item->ID, 1, bits);
        return item->ID;
    };
    using namespace ItemPermission;
    // "Both" has neither seeContents nor modify, which shows that the actions need only the two
    // rights. The next two rows each lack one of them.
    const struct {
        const char* name;
        int32_t id;
        const char* alice;
        const char* admin;
    } cases[] = {
        {"a folder with every right", project->ID, "AS", "AS"},
        {"Move and Delete alone", withRights("Both", move | deleteItem), "AS", "AS"},
        {"without Delete", withRights("No Delete", seeContents | modify | move), "--", "AS"},
        {"without Move", withRights("No Move", seeContents | modify | deleteItem), "--", "AS"},
        {"no movable kind: the company folder", company->ID, "--", "--"},
        {"the archive root", archiveRoot->ID, "--", "--"},
        {"the trash", trash->ID, "--", "--"},
        {"an item in the trash", gone->ID, "--", "--"},
        {"an item in the archive", kept->ID, "--", "--"},
        {"a mirror folder in the archive", loadItem(kept->ID)->PARENTID, "--", "--"},
    };
    for (const int user : {1, adminId}) {
        logIn(user);
        resetItemCache(nullptr); // the rights are the user's, read with the row
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (user == 1 ? " for alice" : " for the administrator"));
            const ItemPointer item = loadItem(c.id);
            ASSERT_TRUE(item);
            EXPECT_EQ(offered(*item), user == 1 ? c.alice : c.admin);
        }
    }
    // The label is a character pointer: STREQ compares the text, where EXPECT_EQ would compare
    // addresses.
    EXPECT_STREQ(archiveAction().getLabel(), "Archive");
    EXPECT_EQ(archiveAction().getGroup(), ActionGroup::move);
    EXPECT_STREQ(showArchiveAction().getLabel(), "Show Archive");
    EXPECT_EQ(showArchiveAction().getGroup(), ActionGroup::properties);
}

// The order matters: "Show Archive" is tried while no mirror exists, then two siblings are
// archived, then it is tried again from folders that stayed behind.
TEST_P(ArchiveActions, ItemsOfOneFolderShareItsMirrorAndShowArchiveOpensTheNearest)
{
    RecordingItemWindow window;
    const ItemPointer project = store(ItemKind::folder, "Project", company->ID);
    const ItemPointer plans = store(ItemKind::folder, "Plans", project->ID);
    const ItemPointer minutes = store(ItemKind::folder, "Minutes", project->ID);
    const ItemPointer drafts = store(ItemKind::folder, "Drafts", plans->ID);
    const std::string opensRoot = std::to_string(archiveRoot->ID) + " -1 history";

    // Nothing archived yet: the archive's root.
    const std::string rows = rowCount();
    // Neither Drafts nor a folder above it has a mirror, so the search ends at the archive's root.
    EXPECT_EQ(showArchiveAction().perform(loadItem(drafts->ID)), ActionResult::nothing);
    EXPECT_EQ(window.shown, std::vector<std::string>{opensRoot});
    EXPECT_EQ(rowCount(), rows) << "no mirror was made";

    EXPECT_EQ(archiveAction().perform(loadItem(plans->ID)), ActionResult::reload);
    EXPECT_EQ(archiveAction().perform(loadItem(minutes->ID)), ActionResult::reload);
    // The inner load finds the new parent of Plans, the outer one loads that folder.
    const ItemPointer mirror = loadItem(loadItem(plans->ID)->PARENTID);
    ASSERT_TRUE(mirror);
    // A mirror names the folder it stands for in PERMISSION_ID.
    EXPECT_EQ(mirror->PERMISSION_ID, project->ID) << "the project's mirror";
    EXPECT_EQ(mirror->VOLUME_ID, archiveRoot->ID);
    // With mirror 20 in volume 5, both texts would be "20/5"; a second mirror would change the
    // first number.
    EXPECT_EQ(placeOf(minutes->ID), placeOf(plans->ID)) << "one mirror for both";
    EXPECT_EQ(columnOf(minutes->ID, "old_parent"), std::to_string(project->ID));
    EXPECT_EQ(columnOf(drafts->ID, "volume_id"), std::to_string(archiveRoot->ID)) << "the subtree went along";

    // Stored after the archiving, so these two stay in the company's tree and have no mirror of
    // their own.
    const ItemPointer other = store(ItemKind::folder, "Other", project->ID);
    const ItemPointer below = store(ItemKind::folder, "Below", other->ID);
    const std::string opensMirror = std::to_string(mirror->ID) + " -1 history";
    const struct {
        const char* name;
        int32_t id;
        std::string opens;
    } cases[] = {
        {"the folder archived from: its own mirror", project->ID, opensMirror},
        {"a folder without a mirror: the one above", other->ID, opensMirror},
        {"two levels down", below->ID, opensMirror},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The whole list is compared, so an entry left from the previous case would fail this one.
        window.shown.clear();
        EXPECT_EQ(showArchiveAction().perform(loadItem(c.id)), ActionResult::nothing);
        EXPECT_EQ(window.shown, std::vector<std::string>{c.opens});
    }
}

INSTANTIATE_TEST_SUITE_P(Engines, ArchiveActions, ::testing::Values(Engine::sqlite, Engine::postgres), engineName);

} // namespace
