// The tree operations on both engines: the refusals with their texts, deleting into
// the personal trash and what a failed delete leaves, purging with a failure in the
// middle, archiving into mirror folders, copying a subtree (also when one item's copy
// fails), the walks with their status lines and stops, the factories placing new items,
// and the lookups of a loaded child.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "Source/Ledra/repository/items/item_factory.h"
#include "Source/Ledra/repository/items/item_kinds.h"
#include "Source/Ledra/repository/items/item_loader.h"
#include "Source/Ledra/repository/items/status_sink.h"
#include "tests/support/item_rows.h"
#include "tests/support/recording_sink.h"
#include "tests/support/typed_create_dialog.h"

namespace {

using namespace qor_test;
using qor::STRING;

// The administrator's user id. SetUp adds this user, while the cases otherwise run as user 1,
// whose trash is named after alice; user 2 is bob, who has an entry of his own on one hidden
// folder.
constexpr int adminId = 3;

// A leaf that lies only below the test container.
constexpr int pickyKind = 904;
// The tests never name the factory object. They reach it by its kind number through
// createItemOfType, so the kind must stay distinct from the other test kinds.
class PickyFactory : public StandInFactory<> {
public:
    PickyFactory() : StandInFactory(pickyKind, "Picky Leaf", ItemKindFlags::movable, Naming::none) {}
    // The null test comes first because the kind is read through the pointer; a missing parent is
    // simply not acceptable. A folder is refused too, which is what the "kind refuses the target"
    // cases rely on.
    bool acceptsParent(const THE_ITEM* parent) const override { return parent && parent->getKind() == testContainerKind; }
};
const PickyFactory pickyFactory;

// A kind whose copy stores its row and then fails, as a kind that copies more rows of
// its own may.
constexpr int failingCopyKind = 905;
// Lets a copy fail at the worst moment, when the row is already written, so that a test can see
// whether the caller takes that row back.
class FailingCopyFactory : public StandInFactory<> {
public:
    FailingCopyFactory() : StandInFactory(failingCopyKind, "Failing Copy", ItemKindFlags::movable, Naming::none) {}
    ItemPointer createCopy(THE_ITEM* parent, const THE_ITEM& source, const STRING& newName) const override
    {
        // The base copy must run to its end before the throw. Throwing first would leave no row
        // behind, and the test would pass without any rollback having taken place.
        StandInFactory::createCopy(parent, source, newName);
        throw ItemError("copy refused by the test");
    }
};
const FailingCopyFactory failingCopyFactory;

// A leaf whose walks record it, as file items lock, unlock and purge their versions.
std::vector<std::string> walked;
constexpr int walkedKind = 906;
// Both overrides note the call before passing it on to THE_ITEM, so the shared list shows the
// order in which a walk reached its leaves. Purging versions is not overridden and therefore
// leaves the list empty.
class WalkedLeaf : public StandInItem {
public:
    using StandInItem::StandInItem;
    void lockVersions() override
    {
        walked.push_back("lock " + bytes(NAME));
        THE_ITEM::lockVersions();
    }
    void unlockVersions() override
    {
        walked.push_back("unlock " + bytes(NAME));
        THE_ITEM::unlockVersions();
    }
    // Answers from the item's name and the user alone and ignores the first argument: only a leaf
    // named "reserved" is held, and only by user 1.
    bool hasReservations(const STRING&, int32_t userId) override { return NAME == "reserved" && userId == 1; }
};

// The kind the tests create through the shared dialog.
constexpr int creatableKind = 907;

// The fixture runs against the engine given by GetParam. Its helpers read and write the tables
// directly, so a test can compare the stored rows with the fields of the loaded objects.
class TreeOperations : public ItemRows {
protected:
    void SetUp() override
    {
        ItemRows::SetUp();
        // A skip raised in the base SetUp only returns from that function. Without this test the
        // lines below would go on to add kinds and a user for an engine that is not there.
        if (IsSkipped())
            return;
        standInKind<WalkedLeaf>(walkedKind, "Walked Leaf", ItemKindFlags::movable);
        standInKind<StandInItem, FACTORY_SIMPLE_BASE>(creatableKind, "Creatable Folder",
                                                      ItemKindFlags::container | ItemKindFlags::target);
        // The rights cases need a user who passes where alice is denied, so this one carries the
        // administrator flag beside the permission to log in.
        addUser(adminId, "root", qor::vcl::loginEnabled | qor::vcl::systemAdministration);
        // The list outlives a single test, so entries left by the previous one have to go before a
        // walk is compared with its expected names.
        walked.clear();
    }

    // A folder (movable, copyable) below the parent.
    static ItemPointer movableFolder(const char* name, int parent = -1) { return store(ItemKind::folder, name, parent); }

    // Only these rights on the item for alice, its object told so.
    void grant(const ItemPointer& item, int bits) const
    {
        // The old entry has to go first, or its bits could still count beside the new ones. The
        // reload at the end is needed because the object keeps its rights in memory: after
        // grant(parent, seeContents) the next create is refused at once.
        dropAcl(item->ID);
        addAcl(item->ID, 1, bits);
        item->loadPermissions();
    }

    // Joins four counts in a fixed order: tree row, access entries, EXIF rows, attribute values. A
    // plain stored item gives "1,1,0,0", one with side rows "1,1,1,1", and a fully purged one
    // "0,0,0,0".
    std::string rowsOf(int item) const
    {
        const std::string id = std::to_string(item);
        return firstValue(("select count(*) from item_tree where id = " + id).c_str()) + "," +
               firstValue(("select count(*) from i_acls where item_id = " + id).c_str()) + "," +
               firstValue(("select count(*) from i_exif_data where item_id = " + id).c_str()) + "," +
               firstValue(("select count(*) from c_attr_values where item_id = " + id).c_str());
    }
    // An EXIF row and an attribute value for the item, beside its tree row and entry.
    void addSideRows(int item) const
    {
        // The item id doubles as the id of the attribute value, which keeps the values of several
        // items apart without a counter. Call this once per item.
        const std::string id = std::to_string(item);
        run("insert into i_exif_data ( item_id, version ) values ( " + id + ", 1 )");
        run("insert into c_attr_values ( id, item_id, item_version, attr_id, order_nr ) values ( " + id + ", " + id +
            ", 0, 1, 0 )");
    }

    // The database refuses the statement ("delete" or "update") on the item's tree row
    // with the message "refused by the test".
    void refuse(const char* statement, int item) const
    {
        // The trigger is named after the statement alone, so a test can refuse one delete and one
        // update, but not two deletes in the same database.
        const std::string id = std::to_string(item);
        const std::string name = std::string("refuse_") + statement;
        // SQLite takes the condition and the error in the trigger itself. Its WHEN clause limits
        // the refusal to the one row, so moving or purging other items goes through.
        if (GetParam() == Engine::sqlite) {
            run("create trigger " + name + " before " + statement + " on item_tree when old.id = " + id +
                " begin select raise(abort, 'refused by the test'); end");
            return;
        }
        // PostgreSQL needs a function for the trigger to call. For rows that are let through it
        // must return old on a delete, since new is null there and a null result from a before
        // trigger would silently skip the row.
        run("create function " + name + "() returns trigger language plpgsql as $$ begin if old.id = " + id +
            " then raise exception 'refused by the test'; end if; return case when tg_op = 'DELETE' then old else new "
            "end; end $$");
        run("create trigger " + name + " before " + statement + " on item_tree for each row execute function " + name +
            "()");
    }

    // Reads the names from the table and not from a loaded parent, so it sees what was really
    // stored. Sorting by name makes the result independent of the order of insertion.
    std::vector<std::string> childNames(int parent) const
    {
        QSqlQuery query(connection());
        EXPECT_TRUE(query.exec(QStringLiteral("select name from item_tree where parentid = %1 order by name").arg(parent)));
        std::vector<std::string> names;
        while (query.next())
            names.push_back(query.value(0).toString().toStdString());
        return names;
    }
};

// One tree serves the whole table of cases. Each case is either refused or changes objects in
// memory only, so the number of rows taken before the loop must still hold after it.
TEST_P(TreeOperations, RefusalsCarryTheirTexts)
{
    const ItemPointer top = movableFolder("Top");
    const ItemPointer child = movableFolder("Child", top->ID);
    const ItemPointer grand = movableFolder("Grand", child->ID);
    const ItemPointer closed = movableFolder("Closed");
    const ItemPointer fixed = movableFolder("Fixed", top->ID);
    const ItemPointer holder = movableFolder("Holder", top->ID);
    const ItemPointer hidden = movableFolder("hidden", holder->ID);
    // Alice's entry is replaced by one for bob, so Holder has a child she cannot see, and deleting
    // Holder must fail although Holder itself is hers.
    dropAcl(hidden->ID);
    addAcl(hidden->ID, 2, -1); // bob's alone
    const ItemPointer trash = getPersonalRoot(ItemKind::personalTrash);
    const ItemPointer stuck = movableFolder("Stuck", trash->ID);
    const ItemPointer stuckHidden = movableFolder("inside", stuck->ID);
    // Here the entry is dropped without a replacement, which hides the child from alice inside her
    // own trash. Stuck thus passes the "not deleted" test and fails on the child instead.
    dropAcl(stuckHidden->ID);
    const std::string rows = rowCount();

    // Makes a new unsaved leaf at each call, so a case that succeeds in attaching its leaf leaves
    // nothing behind for the next one.
    const auto leaf = [] { return make(testLeafKind, "new leaf"); };
    // The work is stored as a function because it must run after the login and the grants of its
    // own case. The expected text is the exception type with its message, or "ok" when nothing was
    // thrown.
    const struct {
        const char* name;
        bool admin;
        std::function<void()> work;
        const char* expected;
    } cases[] = {
        {"no Add Items", false, [&] { leaf()->setParent(closed.get(), false); }, "ItemError: Permission on target denied"},
        {"no Add Items, forced", false, [&] { leaf()->setParent(closed.get(), true); },
         "ItemError: Permission on target denied"},
        {"no Add Items, administrator", true, [&] { leaf()->setParent(closed.get(), false); }, "ok"},
        {"no Add Items, forced, administrator", true, [&] { leaf()->setParent(closed.get(), true); }, "ok"},
        {"no target", true, [&] { leaf()->setParent(nullptr, true); }, "ItemError: Permission on target denied"},
        {"kind refuses the target", false, [&] { createItemOfType(pickyKind, 0)->setParent(top.get(), false); },
         "ItemError: Target not acceptable"},
        {"kind refuses the target, forced", false, [&] { createItemOfType(pickyKind, 0)->setParent(top.get(), true); },
         "ok"},
        {"into its grandchild", false, [&] { top->setParent(grand.get(), false); },
         "ItemError: New target cannot be a children of the item to move"},
        {"into itself", false, [&] { top->setParent(top.get(), false); },
         "ItemError: New target cannot be a children of the item to move"},
        {"into itself, administrator forcing", true, [&] { child->setParent(child.get(), true); },
         "ItemError: New target cannot be a children of the item to move"},
        {"moved without Move", false, [&] { fixed->moveTo(child.get(), "renamed"); },
         "ItemError: Permission on source denied"},
        {"subtree with an invisible child", false, [&] { holder->deleteItem(); }, "ItemError: Cannot delete item\n\\Top\\Holder"},
        {"purge outside the trash", false, [&] { child->purge(); },
         "ItemError: Cannot purge items not deleted\n\\Top\\Child"},
        {"purge in the trash with an invisible child", false, [&] { stuck->purge(); },
         "ItemError: Cannot purge item\n\\Personal Trash of alice\\Stuck"},
        {"copy into its own subtree", false, [&] {
             CopyMap copies;
             top->copyTo(copies, grand.get(), false, false, STRING());
         },
         "ItemError: Target not acceptable"},
        {"copy into itself", false, [&] {
             CopyMap copies;
             child->copyTo(copies, child.get(), false, false, STRING());
         },
         "ItemError: Target not acceptable"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The order matters: first the user, then the reload, then the grants. The objects hold
        // the rights of whoever was logged in when they were last loaded, so a change of user
        // alone would leave them stale.
        logIn(c.admin ? adminId : 1);
        for (const ItemPointer& item : {top, child, grand, closed, holder, stuck})
            item->loadPermissions();
        // Closed keeps two rights and so lacks Add Items, while Fixed gets each bit except Move.
        // Granting after the reload makes these the rights in force when the case runs.
        grant(closed, ItemPermission::seeContents | ItemPermission::move);
        grant(fixed, -1 & ~ItemPermission::move);
        EXPECT_EQ(outcome(c.work), c.expected);
    }
    EXPECT_EQ(rowCount(), rows) << "nothing stored, nothing copied";
    // The cases that move Top below itself must fail before the parent field is touched.
    EXPECT_EQ(top->PARENTID, -1);
    EXPECT_EQ(childNames(grand->ID), std::vector<std::string>{});
}

TEST_P(TreeOperations, AnUnsavedItemIsAttachedWithoutTheAncestorTest)
{
    const ItemPointer top = movableFolder("Top");
    const ItemPointer target = movableFolder("Target", top->ID);
    // Counting first sets childCount to 0, so that attaching one item must show as 1. An uncounted
    // parent keeps -1, as the second half of the test shows.
    target->countChildren();

    ItemPointer fresh = make(ItemKind::folder, "fresh");
    fresh->setParent(target.get(), false);
    // The flag is the witness: it would be true had setParent loaded the target's ancestors to
    // look for a cycle. The stored item further down does need that test and sets it.
    EXPECT_FALSE(target->ancestorsLoaded) << "an unsaved item has nothing below it";
    EXPECT_EQ(fresh->PARENTID, target->ID);
    // Top lies directly at the root and is its own volume, so an item two levels below it takes
    // Top's id as its volume.
    EXPECT_EQ(fresh->VOLUME_ID, top->ID);
    EXPECT_EQ(target->childCount, 1);

    const ItemPointer stored = movableFolder("stored", top->ID);
    const ItemPointer uncounted = movableFolder("Uncounted", top->ID);
    stored->setParent(uncounted.get(), false);
    EXPECT_TRUE(uncounted->ancestorsLoaded);
    EXPECT_EQ(uncounted->childCount, -1) << "raised only when counted";
    EXPECT_EQ(columnOf(stored->ID, "parentid"), std::to_string(top->ID)) << "memory only";
}

TEST_P(TreeOperations, DeletingPutsTheItemIntoTheUsersTrashUnderItsIdDigits)
{
    const ItemPointer top = movableFolder("Top");
    const ItemPointer offer = movableFolder("Offer.doc", top->ID);
    const ItemPointer below = movableFolder("below", offer->ID);
    const ItemPointer deeper = store(testLeafKind, "deeper.txt", below->ID);
    // Without the reset the load could hand back the objects made by store. The delete is meant to
    // work on items read from their rows.
    resetItemCache(nullptr);
    const ItemPointer item = loadItem(offer->ID);
    // Two levels are loaded on purpose: the delete must carry the new volume to the children
    // already in memory as well as to their rows, and both are compared below.
    item->loadChildren();
    item->children[0]->loadChildren();

    RecordingSink sink;
    item->deleteItem();
    const ItemPointer trash = getPersonalRoot(ItemKind::personalTrash);
    const std::string id = std::to_string(offer->ID);
    EXPECT_EQ(columnOf(offer->ID, "name"), id);
    EXPECT_EQ(columnOf(offer->ID, "old_name"), "Offer.doc");
    EXPECT_EQ(columnOf(offer->ID, "old_parent"), std::to_string(top->ID));
    EXPECT_EQ(columnOf(offer->ID, "parentid"), std::to_string(trash->ID));
    EXPECT_EQ(bytes(item->extension), "");
    for (const ItemPointer& row : {offer, below, deeper})
        EXPECT_EQ(columnOf(row->ID, "volume_id"), std::to_string(trash->ID)) << bytes(row->NAME);
    EXPECT_EQ(item->children[0]->VOLUME_ID, trash->ID);
    EXPECT_EQ(item->children[0]->children[0]->VOLUME_ID, trash->ID);
    // The whole subtree is checked before the one "Deleting" line appears, so a refusal anywhere
    // below comes before the first change.
    EXPECT_EQ(sink.seen, (std::vector<std::string>{"Checking \\Top\\Offer.doc", "Checking \\Top\\Offer.doc\\below",
                                                   "Checking \\Top\\Offer.doc\\below\\deeper.txt",
                                                   "Deleting \\Top\\Offer.doc"}));

    // The message shows the old name although the row is now named by its digits. The refused
    // second delete must not overwrite old_parent with the trash, or the way back to Top would be
    // lost.
    EXPECT_EQ(outcome([&] { item->deleteItem(); }), "ItemError: Cannot delete item\n\\Personal Trash of alice\\Offer.doc");
    EXPECT_EQ(columnOf(offer->ID, "old_parent"), std::to_string(top->ID));
}

TEST_P(TreeOperations, DeletingKeepsAnOldParentAndPurgesWhatCannotMove)
{
    const ItemPointer top = movableFolder("Top");
    ItemPointer kept = movableFolder("Kept", top->ID);
    // Any value other than 0 counts as an old parent already set. The delete would otherwise write
    // Top's id here, as it does for Offer.doc in the test before.
    kept->OLD_PARENT = 4711;
    kept->save();
    kept->deleteItem();
    EXPECT_EQ(columnOf(kept->ID, "old_parent"), "4711");

    const ItemPointer fixedBox = folder("Box", top->ID); // a container that cannot move
    // The side rows give the purge something to remove in each of the four tables; without them
    // the last two counts would be 0 from the start.
    addSideRows(fixedBox->ID);
    fixedBox->deleteItem();
    EXPECT_EQ(rowsOf(fixedBox->ID), "0,0,0,0") << "purged where it lay";
}

TEST_P(TreeOperations, AFailedDeleteLeavesTheRowAndTheObjectAsTheyWere)
{
    const ItemPointer top = movableFolder("Top");
    const ItemPointer offer = movableFolder("Offer.doc", top->ID);
    const ItemPointer trash = getPersonalRoot(ItemKind::personalTrash);
    // The trash holds a row under the name the item would take.
    const ItemPointer blocker = movableFolder(std::to_string(offer->ID).c_str(), trash->ID);

    const std::string failure = outcome([&] { offer->deleteItem(); });
    // Searching backwards from position 0 matches only at the very start, so this compares the
    // prefix. What follows the line break is not compared, as each engine words its errors
    // differently.
    EXPECT_EQ(failure.rfind("ItemError: Error updating " + std::to_string(offer->ID) + "\n", 0), 0u) << failure;
    EXPECT_EQ(columnOf(offer->ID, "name"), "Offer.doc");
    EXPECT_EQ(columnOf(offer->ID, "parentid"), std::to_string(top->ID));
    // The object must be put back together with the row. If NAME still held the digits, a retry
    // would save them as the old name and the real one would be lost.
    EXPECT_EQ(bytes(offer->NAME), "Offer.doc");
    EXPECT_EQ(bytes(offer->extension), ".doc");
    EXPECT_EQ(bytes(offer->OLD_NAME), "");
    EXPECT_EQ(offer->OLD_PARENT, 0);
    EXPECT_EQ(offer->PARENTID, top->ID);
    EXPECT_EQ(offer->VOLUME_ID, top->ID);

    // Removes the blocker behind the objects' back, so that the retry meets a free name while
    // offer is still the same object that failed.
    run("delete from item_tree where id = " + std::to_string(blocker->ID));
    offer->deleteItem(); // a retry keeps the name the item had
    EXPECT_EQ(columnOf(offer->ID, "old_name"), "Offer.doc");
}

TEST_P(TreeOperations, PurgeRemovesEveryRowChildrenFirstAndAFailureKeepsWhatWasPurged)
{
    const ItemPointer top = movableFolder("Top");
    const ItemPointer doomed = movableFolder("Doomed", top->ID);
    std::vector<ItemPointer> items{doomed};
    for (const char* name : {"a", "b", "c"})
        items.push_back(store(testLeafKind, name, doomed->ID));
    for (const ItemPointer& item : items)
        addSideRows(item->ID);
    // Doomed is movable, and a movable item may be purged only from the trash, so it has to be
    // deleted first.
    doomed->deleteItem();
    resetItemCache(nullptr);
    loadItem(doomed->ID)->purge();
    for (const ItemPointer& item : items)
        EXPECT_EQ(rowsOf(item->ID), "0,0,0,0") << bytes(item->NAME);

    // Below a fixed container, a movable child outside the trash stops the walk.
    const ItemPointer box = folder("Box");
    // Box itself may be purged where it lies, but its child is movable and not in the trash. The
    // child is purged first and refuses, so Box keeps its row and its entry.
    const ItemPointer loose = store(testLeafKind, "loose", box->ID);
    EXPECT_EQ(outcome([&] { box->purge(); }), "ItemError: Cannot purge items not deleted\n\\Box\\loose");
    EXPECT_EQ(rowsOf(box->ID), "1,1,0,0");

    // The database refuses to remove b's tree row.
    const ItemPointer second = movableFolder("Second", top->ID);
    std::vector<ItemPointer> kids;
    for (const char* name : {"a", "b", "c"}) {
        kids.push_back(store(testLeafKind, name, second->ID));
        addSideRows(kids.back()->ID);
    }
    // The trigger can be set before deleteItem, because going to the trash updates rows and
    // removes none. It fires only when the purge reaches b.
    refuse("delete", kids[1]->ID);
    second->deleteItem();
    resetItemCache(nullptr);
    const std::string failure = outcome([&] { loadItem(second->ID)->purge(); });
    EXPECT_NE(failure.find("refused by the test"), std::string::npos) << failure;
    EXPECT_EQ(rowsOf(kids[0]->ID), "0,0,0,0") << "purged before the failure";
    // The side rows of b are still there although only its tree row was refused, so the deletes
    // for one item stand or fall together. Those for a were already final, which is why a stays
    // gone.
    EXPECT_EQ(rowsOf(kids[1]->ID), "1,1,1,1") << "its own deletes went back together";
    EXPECT_EQ(rowsOf(kids[2]->ID), "1,1,1,1");
    EXPECT_EQ(rowsOf(second->ID), "1,1,0,0") << "the parent waits for its children";
}

TEST_P(TreeOperations, AStopDuringAPurgeKeepsTheParent)
{
    const ItemPointer doomed = movableFolder("Doomed");
    const ItemPointer a = store(testLeafKind, "a", doomed->ID);
    const ItemPointer b = store(testLeafKind, "b", doomed->ID);
    doomed->deleteItem();
    resetItemCache(nullptr);
    const ItemPointer item = loadItem(doomed->ID);
    RecordingSink sink;
    // Purging Doomed, Checking Doomed, Purging a, Checking a: then a stop.
    sink.stopAt = 4;
    item->purge();
    EXPECT_EQ(rowsOf(a->ID), "1,1,0,0") << "the stop came while a was being checked";
    EXPECT_EQ(rowsOf(b->ID), "1,1,0,0");
    EXPECT_EQ(rowsOf(doomed->ID), "1,1,0,0");
    // The count starts afresh, and the same first four reports come again, now without a stop, so
    // a is purged. The fifth and sixth belong to b, and the stop at 6 leaves b and its parent in
    // place.
    sink.stopAt = 6;
    sink.reports = 0;
    item->purge();
    EXPECT_EQ(rowsOf(a->ID), "0,0,0,0");
    EXPECT_EQ(rowsOf(b->ID), "1,1,0,0");
    EXPECT_EQ(rowsOf(doomed->ID), "1,1,0,0");
}

TEST_P(TreeOperations, ArchivingMirrorsThePathOnceAndReusesIt)
{
    const ItemPointer company = getCompanyVolume();
    const ItemPointer projects = movableFolder("Projects", company->ID);
    const ItemPointer plan = store(testLeafKind, "plan.txt", projects->ID);
    const ItemPointer notes = store(testLeafKind, "notes.txt", projects->ID);
    const ItemPointer other = store(testLeafKind, "other.txt", company->ID);
    const ItemPointer archiveVolume = getArchiveVolume();
    // With false the call only looks for a folder and creates none, so it falls back to the
    // archive volume itself.
    EXPECT_EQ(other->getArchiveFolder(false)->ID, archiveVolume->ID) << "no mirror yet";

    plan->archive();
    // A mirror folder points to its original through permission_id, which is how it is found here.
    // Plan.txt from Company Folder\Projects ends up below Projects in Company Folder in the
    // archive volume.
    const std::string companyMirror =
        firstValue(("select id from item_tree where permission_id = " + std::to_string(company->ID)).c_str());
    const std::string projectsMirror =
        firstValue(("select id from item_tree where permission_id = " + std::to_string(projects->ID)).c_str());
    ASSERT_NE(companyMirror, "");
    ASSERT_NE(projectsMirror, "");
    EXPECT_EQ(columnOf(std::stoi(companyMirror), "name"), "Company Folder");
    EXPECT_EQ(columnOf(std::stoi(companyMirror), "parentid"), std::to_string(archiveVolume->ID));
    EXPECT_EQ(columnOf(std::stoi(projectsMirror), "name"), "Projects");
    EXPECT_EQ(columnOf(std::stoi(projectsMirror), "parentid"), companyMirror);
    EXPECT_EQ(columnOf(std::stoi(projectsMirror), "volume_id"), std::to_string(archiveVolume->ID));
    EXPECT_EQ(columnOf(plan->ID, "parentid"), projectsMirror);
    EXPECT_EQ(columnOf(plan->ID, "old_parent"), std::to_string(projects->ID));
    EXPECT_EQ(columnOf(plan->ID, "volume_id"), std::to_string(archiveVolume->ID));
    EXPECT_TRUE(plan->isInArchive());

    const std::string rows = rowCount();
    // Notes.txt shares its path with plan.txt, so this archive only moves a row. A rise in the
    // count would mean a second set of mirrors.
    notes->archive();
    EXPECT_EQ(rowCount(), rows) << "the mirrors are reused";
    EXPECT_EQ(columnOf(notes->ID, "parentid"), projectsMirror);
    // Other.txt lies directly in the company volume, so its nearest mirror is the one for that
    // volume, not the deeper one for Projects.
    EXPECT_EQ(other->getArchiveFolder(false)->ID, std::stoi(companyMirror)) << "the nearest mirror above";

    company->archive(); // a top-level item stays
    EXPECT_EQ(columnOf(company->ID, "parentid"), "-1");
}

TEST_P(TreeOperations, AFailedArchiveLeavesNoMirrorAndTheItemWhereItWas)
{
    const ItemPointer company = getCompanyVolume();
    const ItemPointer projects = movableFolder("Projects", company->ID);
    const ItemPointer plan = store(testLeafKind, "plan.txt", projects->ID);
    // Only the update of plan's own row is refused. The mirror folders are new rows and pass the
    // trigger, so the failure comes when they have already been inserted and must be undone.
    refuse("update", plan->ID);

    const std::string failure = outcome([&] { plan->archive(); });
    EXPECT_NE(failure.find("refused by the test"), std::string::npos) << failure;
    EXPECT_EQ(columnOf(plan->ID, "parentid"), std::to_string(projects->ID));
    EXPECT_EQ(plan->PARENTID, projects->ID);
    EXPECT_EQ(plan->OLD_PARENT, 0);
    EXPECT_EQ(plan->VOLUME_ID, company->ID);
    // One count covers both originals, so "0" means that neither the mirror of the company volume
    // nor that of Projects was kept.
    EXPECT_EQ(firstValue(("select count(*) from item_tree where permission_id in ( " + std::to_string(company->ID) +
                          ", " + std::to_string(projects->ID) + " )")
                             .c_str()),
              "0")
        << "the new mirror folders went back with the move";
}

TEST_P(TreeOperations, CopyingASubtreeReadsTheChildrenAfterTheCopyExists)
{
    const ItemPointer source = movableFolder("Source");
    const ItemPointer x = store(testLeafKind, "x.txt", source->ID);
    const ItemPointer sub = movableFolder("sub", source->ID);
    const ItemPointer y = store(testLeafKind, "y.txt", sub->ID);
    const ItemPointer target = movableFolder("Target");

    RecordingSink sink;
    CopyMap copies;
    const ItemPointer copy = source->copyTo(copies, target.get(), false, false, "Copy of Source");
    ASSERT_TRUE(copy);
    EXPECT_EQ(childNames(target->ID), std::vector<std::string>{"Copy of Source"});
    EXPECT_EQ(childNames(copy->ID), (std::vector<std::string>{"sub", "x.txt"}));
    EXPECT_EQ(columnOf(copy->ID, "copyid"), std::to_string(source->ID));
    const std::string subCopy = firstValue(
        ("select id from item_tree where name = 'sub' and parentid = " + std::to_string(copy->ID)).c_str());
    EXPECT_EQ(columnOf(std::stoi(subCopy), "copyid"), std::to_string(sub->ID));
    EXPECT_EQ(childNames(std::stoi(subCopy)), std::vector<std::string>{"y.txt"});
    // The walk goes depth first: y.txt inside sub is copied before x.txt, the next child of
    // Source.
    EXPECT_EQ(sink.seen, (std::vector<std::string>{"Copying Source", "Copying sub", "Copying y.txt", "Copying x.txt"}));

    // A stop keeps what was copied before it.
    const ItemPointer second = movableFolder("Second");
    sink.seen.clear();
    sink.reports = 0;
    // The third report is "Copying y.txt", so the stop falls after Source and sub have been
    // copied. X.txt would come later and is missing from the partial copy, which is returned all
    // the same.
    sink.stopAt = 3;
    const ItemPointer partial = source->copyTo(copies, second.get(), false, false, STRING());
    ASSERT_TRUE(partial);
    EXPECT_EQ(childNames(partial->ID), std::vector<std::string>{"sub"});
}

TEST_P(TreeOperations, AKindsFailedCopyLeavesNoRowAndKeepsTheCopiesBefore)
{
    const ItemPointer source = movableFolder("Source");
    store(testLeafKind, "a", source->ID);
    // The failing kind sits between two plain leaves, so the result tells three things apart: a
    // was kept, the row of b was taken back, and c was never reached.
    store(failingCopyKind, "b", source->ID);
    store(testLeafKind, "c", source->ID);
    const ItemPointer target = movableFolder("Target");
    CopyMap copies;
    EXPECT_EQ(outcome([&] { source->copyTo(copies, target.get(), false, false, STRING()); }),
              "ItemError: copy refused by the test");
    // The copy of Source is found through the target because the exception leaves no returned
    // pointer. That its row exists shows that the failure did not undo the parent's copy.
    const std::string copy = firstValue(("select id from item_tree where parentid = " + std::to_string(target->ID)).c_str());
    ASSERT_NE(copy, "");
    EXPECT_EQ(childNames(std::stoi(copy)), std::vector<std::string>{"a"});
}

TEST_P(TreeOperations, TheWalksReportEachItemAndStopHalfWay)
{
    const ItemPointer top = movableFolder("Top");
    for (const char* name : {"a", "b", "c"})
        store(walkedKind, name, top->ID);

    // Each case compares two lists: what the sink was told and which leaves were really handled. A
    // stopAt of 0 never stops the walk.
    const struct {
        const char* name;
        std::function<void()> walk;
        int stopAt;
        std::vector<std::string> seen;
        std::vector<std::string> handled;
    } cases[] = {
        {"lock", [&] { top->lockVersions(); }, 0,
         {"push Locking Top", "push Locking a", "pop", "push Locking b", "pop", "push Locking c", "pop", "pop"},
         {"lock a", "lock b", "lock c"}},
        {"lock stopped at b", [&] { top->lockVersions(); }, 3,
         {"push Locking Top", "push Locking a", "pop", "push Locking b", "pop"},
         {"lock a", "lock b"}},
        {"unlock", [&] { top->unlockVersions(); }, 0,
         {"Unlocking Top", "Unlocking a", "Unlocking b", "Unlocking c"},
         {"unlock a", "unlock b", "unlock c"}},
        {"unlock stopped at b", [&] { top->unlockVersions(); }, 3, {"Unlocking Top", "Unlocking a", "Unlocking b"},
         {"unlock a", "unlock b"}},
        {"purge versions", [&] { top->purgeVersions(2); }, 0,
         {"Purging Versions \\Top", "Purging Versions \\Top\\a", "Purging Versions \\Top\\b", "Purging Versions \\Top\\c"},
         {}},
        {"purge versions stopped at the top", [&] { top->purgeVersions(2); }, 1, {"Purging Versions \\Top"}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        walked.clear();
        // A new sink for each case starts its count at zero, so a stop in one case cannot carry
        // over into the next.
        RecordingSink sink;
        sink.stopAt = c.stopAt;
        c.walk();
        EXPECT_EQ(sink.seen, c.seen);
        EXPECT_EQ(walked, c.handled);
    }
}

TEST_P(TreeOperations, ReservationsAreLookedForBelow)
{
    const ItemPointer top = movableFolder("Top");
    const ItemPointer middle = movableFolder("Middle", top->ID);
    store(walkedKind, "free", middle->ID);
    EXPECT_FALSE(top->hasReservations("", 1));
    store(walkedKind, "reserved", middle->ID);
    // The first search has already gone through Top and Middle. Only freshly loaded objects are
    // sure to find the leaf stored since then.
    resetItemCache(nullptr);
    EXPECT_TRUE(loadItem(top->ID)->hasReservations("", 1));
    // The same leaf is reserved by user 1 alone, so the user id must be passed down through both
    // folders unchanged.
    EXPECT_FALSE(loadItem(top->ID)->hasReservations("", 2));
}

TEST_P(TreeOperations, FactoriesPlaceTheirNewItemsBelowTheChosenParent)
{
    const ItemPointer parent = movableFolder("Parent");
    {
        // The dialog object supplies the name and description that a user would type, so it must
        // live until createWithDialog has returned; the block sees to that.
        TypedCreateDialog dialog("Minutes", "of the meeting");
        const ItemPointer made = findFactory(creatableKind)->createWithDialog(parent.get());
        ASSERT_TRUE(made);
        EXPECT_EQ(columnOf(made->ID, "parentid"), std::to_string(parent->ID));
        EXPECT_EQ(columnOf(made->ID, "name"), "Minutes");
        EXPECT_EQ(columnOf(made->ID, "description"), "of the meeting");
        EXPECT_EQ(columnOf(made->ID, "volume_id"), std::to_string(parent->ID));
    }
    {
        TypedCreateDialog dialog("Refused", "");
        // Leaves alice without Add Items, so the factory must refuse although the dialog was
        // filled in. The unchanged row count shows that nothing was stored first.
        grant(parent, ItemPermission::seeContents);
        const std::string rows = rowCount();
        EXPECT_EQ(outcome([&] { findFactory(creatableKind)->createWithDialog(parent.get()); }),
                  "ItemError: Permission on target denied");
        EXPECT_EQ(rowCount(), rows);
        // The copies made below go under the same parent and would be refused without these
        // rights.
        grant(parent, -1);
    }

    ItemPointer source = store(testLeafKind, "Offer.doc", parent->ID);
    source->description = "the offer";
    source->save();
    const ItemPointer copy = source->factory->createCopy(parent.get(), *source, "Offer 2.doc");
    EXPECT_EQ(columnOf(copy->ID, "copyid"), std::to_string(source->ID));
    EXPECT_EQ(columnOf(copy->ID, "description"), "the offer");
    EXPECT_EQ(columnOf(copy->ID, "parentid"), std::to_string(parent->ID));

    // From here on the source's NAME holds its id digits, so a copy made without a name of its own
    // has to fall back to the old name.
    source->deleteItem();
    const ItemPointer fromTrash = source->factory->createCopy(parent.get(), *source, STRING());
    EXPECT_EQ(columnOf(fromTrash->ID, "name"), "Offer.doc") << "the trashed source's old name";
    EXPECT_EQ(columnOf(fromTrash->ID, "copyid"), std::to_string(source->ID));
}

TEST_P(TreeOperations, AChildIsFoundByItsDisplayNameExactlyOrWithoutCase)
{
    const ItemPointer top = movableFolder("Top");
    const ItemPointer report = store(testLeafKind, "Report", top->ID);
    // Imitates an item in the trash: digits as the name and the real name in OLD_NAME. The lookup
    // goes by the displayed name, so "Old" finds it and "4711" does not.
    ItemPointer trashedLike = make(testLeafKind, "4711", top->ID);
    trashedLike->OLD_NAME = "Old";
    trashedLike->save();
    trashedLike->save(); // an insert writes no OLD_NAME
    resetItemCache(nullptr);
    const ItemPointer item = loadItem(top->ID);

    const struct {
        const char* name;
        bool ignoreCase;
        int expected; // 0: none
    } cases[] = {
        {"Report", false, report->ID}, {"report", false, 0},        {"report", true, report->ID},
        {"REPORT", true, report->ID},  {"Old", false, trashedLike->ID}, {"4711", false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A missing child comes back as a null pointer, which is turned into 0 to fit the table.
        const ItemPointer found = item->findChild(c.name, c.ignoreCase);
        EXPECT_EQ(found ? found->ID : 0, c.expected);
    }
    // The order in which children are loaded is not assumed; the expected index follows from
    // whichever of the two came first.
    EXPECT_EQ(item->findChildIndex(report->ID), item->children[0]->ID == report->ID ? 0 : 1);
    EXPECT_EQ(item->findChildIndex(99999), -1);

    RecordingSink sink;
    sink.stopAt = 1;
    // With one report already counted, the stop is in force before the search begins. Report does
    // exist, so an empty result can only come from the stop.
    sink.reports = 1;
    EXPECT_FALSE(item->findChild("Report")) << "a stop ends the search";
}

// Runs each test once per engine. The value chosen here is what GetParam returns in refuse, and
// engineName makes the suffix that tells the two runs apart.
INSTANTIATE_TEST_SUITE_P(Engines, TreeOperations, ::testing::Values(Engine::sqlite, Engine::postgres), engineName);

} // namespace
