// The alias on both engines: it opens its original in the main window and draws its
// icon whatever became of the original's name, place or trash, and neither once it is
// purged; ORIGINAL_ID 0 stands for the virtual root; the parents it accepts; every save
// writing ORIGINAL_ID; a copy keeping it; and the chains that come back on themselves
// or pass an original the user may not see, which fail without recursing.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "Source/Ledra/repository/folders/alias.h"
#include "Source/Ledra/repository/items/item_canvas.h"
#include "Source/Ledra/repository/items/item_kinds.h"
#include "Source/Ledra/repository/items/item_loader.h"
#include "tests/Source/Ledra/repository/files/file_rows.h"
#include "tests/support/service_guards.h"

namespace {

using namespace qor_test;
using AliasPointer = qor::SharedObjectPointer<THE_ALIAS>;

// Sets up a folder to be the original and another to hold the aliases, both below the company
// folder, and a window that records what it is asked to show, so opening an alias can be checked
// as text.
class Aliases : public FileRows {
protected:
    void SetUp() override
    {
        FileRows::SetUp();
        // The items below need a database, so a skip by the base class has to end this function
        // too.
        if (IsSkipped())
            return;
        company = getCompanyVolume();
        shelf = store(ItemKind::folder, "Shelf", company->ID);
        original = store(ItemKind::folder, "Minutes", company->ID);
    }

    // A new alias below the shelf standing for the item of that id, stored.
    AliasPointer alias(const char* name, int32_t originalId) const
    {
        const ItemPointer item = make(ItemKind::alias, name, shelf->ID);
        AliasPointer made(dynamic_cast<THE_ALIAS*>(item.get()));
        // Does not stop the test: the ASSERT macros return without a value and so cannot be used
        // in a function that returns one.
        EXPECT_TRUE(made);
        made->ORIGINAL_ID = originalId;
        made->save();
        return made;
    }

    // The alias read again from its row, as the main window finds it after a reload.
    static AliasPointer reread(int32_t id)
    {
        // Without this the loader could hand back the object already in memory, and a change made
        // by SQL or to the original would not be seen.
        resetItemCache(nullptr);
        return AliasPointer(dynamic_cast<THE_ALIAS*>(loadItem(id).get()));
    }

    // What opening the alias did: the main window's record, or the failure.
    std::string opened(THE_ALIAS& item)
    {
        // Cleared first, so that the count below covers this one call; an alias that opened its
        // original twice would read "shown 2 times".
        window.shown.clear();
        const std::string failure = outcome([&] { item.open(); });
        if (failure != "ok")
            return failure;
        return window.shown.size() == 1 ? window.shown[0] : "shown " + std::to_string(window.shown.size()) + " times";
    }

    RecordingItemWindow window;
    ItemPointer company;
    ItemPointer shelf;
    ItemPointer original;
};

TEST_P(Aliases, TheOriginalOpensWhereverItWentUntilItIsPurged)
{
    const AliasPointer minutes = alias("Minutes Alias", original->ID);
    // The id in the expected text is the original's, not that of the alias.
    const std::string opensOriginal = std::to_string(original->ID) + " -1 history";
    EXPECT_EQ(minutes->getOverlayBitmap(), ItemIcon::alias);

    const ItemPointer archiveShelf = store(ItemKind::folder, "Old", company->ID);
    const struct {
        const char* step;
        // The steps build on each other: the folder that is moved is already renamed, and the one
        // deleted is already moved.
        std::function<void()> change;
    } steps[] = {
        {"as made", [] {}},
        {"renamed",
         [&] {
             original->setName("Minutes 2024");
             original->save();
         }},
        {"moved",
         [&] {
             original->moveTo(archiveShelf.get(), "");
             original->save();
         }},
        {"deleted into the trash", [&] { original->deleteItem(); }},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.step);
        s.change();
        const AliasPointer found = reread(minutes->ID);
        ASSERT_TRUE(found);
        EXPECT_EQ(found->getDisplayName().getText(), std::string("Minutes Alias")) << "the alias keeps its name";
        // The icon is that of the original, a folder; what marks the item as an alias is the
        // overlay checked at the start.
        EXPECT_EQ(found->getBitmap(), ItemIcon::folder);
        EXPECT_EQ(opened(*found), opensOriginal);
    }

    // The last step left the original in the trash, so it can still be loaded and is now removed
    // for good. The alias's own row stays and loads, with no icon and an error on opening.
    loadItem(original->ID)->purge();
    const AliasPointer orphan = reread(minutes->ID);
    EXPECT_EQ(orphan->getBitmap(), ItemIcon::none);
    EXPECT_EQ(opened(*orphan), "ItemError: Original could not be opened");
}

TEST_P(Aliases, OriginalIdZeroStandsForTheVirtualRoot)
{
    const AliasPointer top = reread(alias("Everything", 0)->ID);
    EXPECT_EQ(top->getBitmap(), ItemIcon::root);
    // The stored 0 is opened as item -1, the id under which the virtual root is loaded.
    EXPECT_EQ(opened(*top), "-1 -1 history");
}

TEST_P(Aliases, AnAliasLiesOnlyBelowAFolder)
{
    const FACTORY_BASE* factory = findFactory(ItemKind::alias);
    ASSERT_TRUE(factory);
    // The text is compared letter by letter, so the capital L is part of what is expected.
    EXPECT_STREQ(factory->getKindName(), "ALias");
    const FilePointer offer = newFile("Offer.doc", shelf->ID);
    const struct {
        const char* name;
        ItemPointer parent;
        const char* placed;
    } cases[] = {
        {"a folder", shelf, "ok"},
        {"the company folder", company, "ok"},
        {"a mapped source folder", mapped, "ok"},
        {"a file", loadItem(offer->ID), "ItemError: Target not acceptable"},
        {"an item that is no folder", folder("Container", company->ID), "ItemError: Target not acceptable"},
        {"the virtual root", loadItem(-1), "ItemError: Target not acceptable"},
    };
    // Add Items is not what is tested: alice has no entry on the virtual root.
    logInAsAdministrator(1);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // With every right on the parent, a refusal can only come from what the parent is.
        c.parent->permissions = ItemPermission::all;
        const ItemPointer item = make(ItemKind::alias, "Link");
        // Only the placing is tried and nothing is saved, so the cases leave no rows behind.
        EXPECT_EQ(outcome([&] { item->setParent(c.parent.get(), false); }), c.placed);
    }
}

TEST_P(Aliases, EverySaveWritesTheOriginalAndACopyKeepsIt)
{
    const AliasPointer minutes = alias("Minutes Alias", original->ID);
    EXPECT_EQ(columnOf(minutes->ID, "original_id"), std::to_string(original->ID)) << "the insert";
    EXPECT_EQ(reread(minutes->ID)->ORIGINAL_ID, original->ID) << "read back";

    const ItemPointer other = store(ItemKind::folder, "Agenda", company->ID);
    minutes->ORIGINAL_ID = other->ID;
    minutes->save();
    EXPECT_EQ(columnOf(minutes->ID, "original_id"), std::to_string(other->ID)) << "an update";
    // Changes the row behind the object, which still holds the other id. The save that follows has
    // nothing new to write, and yet 4711 must be gone afterwards.
    run("update item_tree set original_id = 4711 where id = " + std::to_string(minutes->ID));
    minutes->save();
    EXPECT_EQ(columnOf(minutes->ID, "original_id"), std::to_string(other->ID)) << "written again, changed or not";

    CopyMap copies;
    const ItemPointer copy = minutes->copyTo(copies, company.get(), false, false, "");
    ASSERT_TRUE(copy);
    EXPECT_NE(copy->ID, minutes->ID);
    EXPECT_EQ(columnOf(copy->ID, "original_id"), std::to_string(other->ID));
    // The copy has an id of its own and remembers in copyid the alias it was made from, while its
    // original is the same as that alias's.
    EXPECT_EQ(columnOf(copy->ID, "copyid"), std::to_string(minutes->ID));
    EXPECT_EQ(opened(*reread(copy->ID)), std::to_string(other->ID) + " -1 history");
}

TEST_P(Aliases, AnotherOriginalAsksModify)
{
    const AliasPointer minutes = alias("Minutes Alias", original->ID);
    const ItemPointer other = store(ItemKind::folder, "Agenda", company->ID);
    constexpr int bobId = 2;
    // First every right but Modify, then Modify alone, which shows that this right is needed and
    // that it is enough. The refused round comes first, while the row still names the first
    // original.
    for (const int bits : {ItemPermission::all & ~ItemPermission::modify, ItemPermission::modify}) {
        SCOPED_TRACE(bits);
        dropAcl(minutes->ID);
        addAcl(minutes->ID, bobId, bits);
        logIn(bobId);
        // Read again after the login, so that the rights in the object are bob's and not those of
        // the user before.
        const AliasPointer his = reread(minutes->ID);
        ASSERT_TRUE(his);
        his->ORIGINAL_ID = other->ID;
        EXPECT_EQ(outcome([&] { his->save(); }), bits == ItemPermission::modify ? "ok" : "ItemError: Permission denied");
        logIn(1);
        EXPECT_EQ(columnOf(minutes->ID, "original_id"),
                  std::to_string(bits == ItemPermission::modify ? other->ID : original->ID));
    }
}

TEST_P(Aliases, ChainsAreFollowedAndLoopsOrHiddenOriginalsFailWithoutRecursing)
{
    const AliasPointer direct = alias("Direct", original->ID);
    const AliasPointer second = alias("Second", direct->ID);
    const AliasPointer self = alias("Self", 0);
    // An alias has an id only once it is stored, so it is made with 0 and then pointed at itself.
    self->ORIGINAL_ID = self->ID;
    self->save();
    const AliasPointer ping = alias("Ping", 0);
    const AliasPointer pong = alias("Pong", ping->ID);
    // The second half of the loop is written by SQL, so the ping object in memory does not know of
    // it; the loop over the cases reads each alias again.
    run("update item_tree set original_id = " + std::to_string(pong->ID) + " where id = " + std::to_string(ping->ID));
    // This one is not part of the loop: the way goes to Ping, Pong and Ping again and never
    // returns to the start. A check that only looks for the first alias would not end here.
    const AliasPointer intoLoop = alias("Into the loop", ping->ID);
    const ItemPointer secret = store(ItemKind::folder, "Secret", company->ID);
    dropAcl(secret->ID);
    addAcl(secret->ID, 2, ItemPermission::all); // bob's alone
    const AliasPointer hidden = alias("Hidden", secret->ID);
    // Two steps from the secret folder, so the missing rights show only when the chain is followed
    // to its end.
    const AliasPointer throughHidden = alias("Through hidden", hidden->ID);
    const ItemPointer mine = store(ItemKind::folder, "Mine", company->ID);
    const AliasPointer shown = alias("Shown", mine->ID);
    dropAcl(shown->ID);
    // See Contents is all the user has on the alias in the middle, and that is enough to follow
    // the chain through it.
    addAcl(shown->ID, 1, ItemPermission::seeContents); // the chain's next alias, seen
    const AliasPointer overShown = alias("Over shown", shown->ID);

    const std::string cannotOpen = "ItemError: Original could not be opened";
    const struct {
        const char* name;
        int32_t id;
        ItemIcon icon;
        std::string opens;
    } cases[] = {
        {"an alias of an alias", second->ID, ItemIcon::folder, std::to_string(original->ID) + " -1 history"},
        {"an alias naming itself", self->ID, ItemIcon::none, cannotOpen},
        {"two aliases naming each other", ping->ID, ItemIcon::none, cannotOpen},
        {"an alias leading into a loop", intoLoop->ID, ItemIcon::none, cannotOpen},
        {"an original without rights", hidden->ID, ItemIcon::none, cannotOpen},
        {"a chain through an original without rights", throughHidden->ID, ItemIcon::none, cannotOpen},
        {"a chain through an alias the user sees", overShown->ID, ItemIcon::folder,
         std::to_string(mine->ID) + " -1 history"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const AliasPointer item = reread(c.id);
        ASSERT_TRUE(item);
        // Drawing must not fail: where opening gives an error, the icon is just none, and both
        // follow the chain to the same result.
        EXPECT_EQ(item->getBitmap(), c.icon);
        EXPECT_EQ(opened(*item), c.opens);
    }
}

// engineName turns the engine into the last part of the test's name, so a failure tells which
// database it happened on.
INSTANTIATE_TEST_SUITE_P(Engines, Aliases, ::testing::Values(Engine::sqlite, Engine::postgres), engineName);

} // namespace
