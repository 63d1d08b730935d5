// The personal trash on both engines: the kind made on first use, nothing created or
// opened in it, emptying it, and restoring an item from it (or from the archive),
// which changes nothing when the target or the name is refused.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Source/Ledra/repository/folders/personal_trash.h"
#include "Source/Ledra/repository/items/item_kinds.h"
#include "Source/Ledra/repository/items/item_loader.h"
#include "tests/support/item_rows.h"
#include "tests/support/recording_sink.h"
#include "tests/support/service_guards.h"
#include "tests/support/typed_create_dialog.h"

namespace {

using namespace qor_test;
using qor::STRING;

// Checks that deleting, purging and restoring keep an item's object in step with its database row,
// for the trash of the logged-in user. SetUp stores a projects folder; the tests create items
// below it, send them away with deleteItem or archive, and bring them back with restoreTo. While
// an item is away, loadOldParent finds the folder it came from. The two placeOf helpers render the
// same five values, one from the row and one from the object, so both sides can be compared as
// plain strings.
class PersonalTrash : public ItemRows {
protected:
    void SetUp() override
    {
        ItemRows::SetUp();
        // A skip raised in the base SetUp returns from that function alone, so without this check
        // the store below would still run in a skipped test.
        if (IsSkipped())
            return;
        projects = store(ItemKind::folder, "Projects");
    }

    // Asks anew at every call for the user logged in at that moment, so a call after logIn(2)
    // gives another trash.
    static ItemPointer trash() { return getPersonalRoot(ItemKind::personalTrash); }

    // The columns of the item's row that a delete and a restore change.
    std::string placeOf(int id) const
    {
        // A null old_name is read as empty text, to match an empty OLD_NAME in memory. The order
        // of the five values must stay that of the overload below, or the comparisons between row
        // and object fail.
        return columnOf(id, "name") + "|" + columnOf(id, "coalesce(old_name, '')") + "|" +
               columnOf(id, "old_parent") + "|" + columnOf(id, "parentid") + "|" + columnOf(id, "volume_id");
    }
    static std::string placeOf(const THE_ITEM& item)
    {
        return bytes(item.NAME) + "|" + bytes(item.OLD_NAME) + "|" + std::to_string(item.OLD_PARENT) + "|" +
               std::to_string(item.PARENTID) + "|" + std::to_string(item.VOLUME_ID);
    }

    ItemPointer projects;
};

TEST_P(PersonalTrash, TheUsersTrashIsMadeOnFirstUseAndNothingIsCreatedOrOpenedThere)
{
    const ItemPointer made = trash();
    ASSERT_TRUE(dynamic_cast<THE_PERSONAL_TRASH*>(made.get()));
    EXPECT_EQ(bytes(made->NAME), "Personal Trash of alice");
    // The trash is the root of its own volume, which lets the purge test count what is left by
    // volume_id.
    EXPECT_EQ(made->VOLUME_ID, made->ID);
    EXPECT_EQ(trash()->ID, made->ID) << "found again, not made twice";
    logIn(2);
    EXPECT_NE(trash()->ID, made->ID) << "each user has his own";
    // Back to the first user, so that the delete below goes to the trash held in made.
    logIn(1);

    const TypedCreateDialog dialogs; // the kinds with the shared dialog could be offered
    FactoryList creatable;
    // Filled with one factory beforehand, so a size of 0 proves that the call empties the list and
    // does not merely add nothing.
    creatable.elementAt(0) = findFactory(ItemKind::folder);
    made->getCreatableFactories(creatable);
    EXPECT_EQ(creatable.size(), 0u);

    store(ItemKind::folder, "Old", projects->ID)->deleteItem();
    const ItemPointer shown = reloadItem(made->ID);
    shown->loadChildren();
    ASSERT_EQ(shown->getChildCount(), 1);
    RecordingItemWindow window;
    shown->openChild(0);
    EXPECT_EQ(window.shown, std::vector<std::string>{}) << "nothing opens in the trash";
    // The counterpart: the same window does record a child opened from an ordinary folder. Old has
    // left projects by now, so Shown is its child 0.
    const ItemPointer elsewhere = store(ItemKind::folder, "Shown", projects->ID);
    projects->loadChildren();
    projects->openChild(0);
    EXPECT_EQ(window.shown, std::vector<std::string>{std::to_string(elsewhere->ID) + " -1 history"})
        << "a folder's child opens";
}

TEST_P(PersonalTrash, PurgingTheTrashEmptiesItAndKeepsTheTrash)
{
    {
        RecordingSink sink;
        trash()->purge();
        EXPECT_EQ(sink.seen, std::vector<std::string>{}) << "an empty trash ends at once";
    }
    const ItemPointer a = store(ItemKind::folder, "a", projects->ID);
    const ItemPointer b = store(ItemKind::folder, "b", projects->ID);
    // A row below a deleted item, so the purge has to remove more than the direct children of the
    // trash.
    store(ItemKind::folder, "inside", b->ID);
    a->deleteItem();
    b->deleteItem();
    const ItemPointer bin = reloadItem(trash()->ID);
    // The purge must work without a caller having read the children first.
    ASSERT_FALSE(bin->childrenLoaded);

    bin->purge();
    EXPECT_EQ(firstValue(("select count(*) from item_tree where volume_id = " + std::to_string(bin->ID)).c_str()), "1")
        << "the trash alone";
    EXPECT_EQ(columnOf(bin->ID, "name"), "Personal Trash of alice");
    // These are a and b; the third item hangs below b. The object still lists both although their
    // rows are gone, so current children need a reload.
    EXPECT_EQ(bin->getChildCount(), 2) << "its list is not trimmed";
    EXPECT_EQ(rowCount(), "2"); // the projects folder and the trash
}

TEST_P(PersonalTrash, RestoringPutsTheItemBackUnderTheTypedName)
{
    const ItemPointer offer = store(ItemKind::folder, "Offer", projects->ID);
    store(ItemKind::folder, "inside", offer->ID);
    offer->deleteItem();
    ASSERT_EQ(offer->PARENTID, trash()->ID);

    offer->restoreTo(loadOldParent(*offer).get(), "Offer 2");
    // In the order of placeOf: if projects had id 5, this would be "Offer 2||0|5|5". The restore
    // clears the old name and old parent, and the volume changes from the trash to projects.
    const std::string restored = "Offer 2||0|" + std::to_string(projects->ID) + "|" + std::to_string(projects->ID);
    EXPECT_EQ(placeOf(*offer), restored);
    EXPECT_EQ(placeOf(offer->ID), restored);
    EXPECT_EQ(firstValue(("select volume_id from item_tree where parentid = " + std::to_string(offer->ID)).c_str()),
              std::to_string(projects->ID))
        << "the rows below come along";
    EXPECT_FALSE(offer->isInTrash());
}

TEST_P(PersonalTrash, ARefusedRestoreLeavesTheItemAsItWas)
{
    const ItemPointer offer = store(ItemKind::folder, "Offer", projects->ID);
    const ItemPointer inside = store(ItemKind::folder, "inside", offer->ID);
    const ItemPointer box = folder("Box", projects->ID); // takes no folder
    offer->deleteItem();
    store(ItemKind::folder, "Offer", projects->ID); // the old name is taken meanwhile
    const std::string before = placeOf(*offer);
    // Row and object must agree before the refusals, since both are compared with this one string
    // afterwards.
    ASSERT_EQ(placeOf(offer->ID), before);

    const struct {
        const char* name;
        ItemPointer target;
        const char* newName;
        const char* failure; // its start
    } cases[] = {
        {"no target", nullptr, "Offer 2", "ItemError: Permission on target denied"},
        {"a target that takes no folder", box, "Offer 2", "ItemError: Target not acceptable"},
        {"below itself", inside, "Offer 2", "ItemError: New target cannot be a children of the item to move"},
        {"a name taken there", projects, "Offer", "ItemError: Error updating Offer\n"},
        {"a name refused", projects, "a/b", "ItemError: Illegal item name: a/b"},
    };
    // The cases share one object, so a change left behind by a refused restore would also show in
    // the cases after it.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const int count = c.target ? c.target->childCount : -1;
        const std::string failure = outcome([&] { offer->restoreTo(c.target.get(), c.newName); });
        // rfind with position 0 matches at the start alone, so text after the listed beginning,
        // such as what follows the line break in the taken-name case, is not compared.
        EXPECT_EQ(failure.rfind(c.failure, 0), 0u) << failure;
        EXPECT_EQ(placeOf(*offer), before) << "in memory";
        EXPECT_EQ(placeOf(offer->ID), before) << "in the row";
        EXPECT_EQ(bytes(offer->extension), "");
        if (c.target) {
            // A refused target must not have counted the item as a new child.
            EXPECT_EQ(c.target->childCount, count);
        }
    }
    // And then the user types a free name.
    offer->restoreTo(projects.get(), "Offer (restored)");
    // Five refusals have not spoiled the object: it can still be restored.
    EXPECT_EQ(columnOf(offer->ID, "name"), "Offer (restored)");
}

TEST_P(PersonalTrash, AnArchivedItemIsRestoredToItsFormerParentUnderItsOwnName)
{
    const ItemPointer offer = store(ItemKind::folder, "Offer", projects->ID);
    offer->archive();
    ASSERT_TRUE(offer->isInArchive());
    EXPECT_EQ(bytes(offer->getDisplayName()), "Offer");
    // The old parent is recorded for an archived item as for a deleted one, so the same lookup
    // serves both.
    const ItemPointer former = loadOldParent(*offer);
    ASSERT_TRUE(former);
    EXPECT_EQ(former->ID, projects->ID);

    offer->restoreTo(former.get(), offer->getDisplayName());
    EXPECT_EQ(placeOf(offer->ID), "Offer||0|" + std::to_string(projects->ID) + "|" + std::to_string(projects->ID));
}

INSTANTIATE_TEST_SUITE_P(Engines, PersonalTrash, ::testing::Values(Engine::sqlite, Engine::postgres), engineName);

} // namespace
