// The loaders on both engines: by id with the item cache, the children a user may
// see, by name and by display path, the volume roots made on first need (also by two
// clients at once), the effective permissions and the application of entries to a
// subtree, reported to a scripted status sink.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "Source/Ledra/repository/items/item_loader.h"
#include "qor/vcl/transaction.h"
#include "tests/support/item_rows.h"
#include "tests/support/recording_sink.h"

namespace {

using namespace qor_test;
using qor::STRING;

// Each test puts rows in place through the fixture, often changes them by plain SQL behind the
// loaders' back, and then checks what the loaders return, what the item cache holds and what the
// tables contain. Whether an answer came from the cache or from the database is told by comparing
// object addresses. The cache, the volume roots and the current user are shared by all calls, so a
// test empties the cache with resetItemCache before a load that must read the rows, and sets the
// user before the permissions are worked out.
class Loading : public ItemRows {
protected:
    // A set makes the comparison independent of the order in which children are listed. It also
    // merges equal names, so a child listed twice would not show here.
    static std::set<std::string> namesOf(const ItemList& items)
    {
        std::set<std::string> names;
        for (uint32_t i = 0; i < items.size(); ++i)
            names.insert(bytes(items[i]->NAME));
        return names;
    }
};

TEST_P(Loading, ByIdThroughTheCache)
{
    // Both 0 and a negative id stand for the virtual root, whose ID is -1. It is not cached: the
    // -1 that findCachedItem returns below means "not found" and is not the root's id.
    const ItemPointer a = loadItem(0);
    const ItemPointer b = loadItem(-5);
    ASSERT_TRUE(a && b);
    EXPECT_NE(a.get(), b.get()) << "a new virtual root each time";
    EXPECT_EQ(a->ID, -1);
    EXPECT_EQ(b->ID, -1);
    EXPECT_EQ(findCachedItem(-1), -1);

    EXPECT_FALSE(loadItem(99));
    EXPECT_EQ(findCachedItem(99), -1);
    // The row exists, but no class is registered for item type 999. The load must end as for a
    // missing row and leave nothing in the cache.
    run("insert into item_tree ( id, parentid, copyid, volume_id, item_type, name, createdby, createddate, "
        "modifieddate ) values ( 98, -1, 0, 98, 999, 'No factory', 1, '2024-01-01', '2024-01-01' )");
    EXPECT_FALSE(loadItem(98));
    EXPECT_EQ(findCachedItem(98), -1);

    // Only the ids are kept and the cache is then emptied, so the next load of either folder has
    // to read its row.
    const int kept = folder("Kept")->ID;
    const int renamed = folder("Before")->ID;
    resetItemCache(nullptr);
    const ItemPointer first = loadItem(kept);
    ASSERT_TRUE(first);
    EXPECT_GE(findCachedItem(kept), 0);
    // With the row gone, a second load can return the object only if it never asks the database.
    run("delete from item_tree where id = " + std::to_string(kept));
    EXPECT_EQ(loadItem(kept).get(), first.get()) << "read from the cache, not the database";

    // Holding this pointer keeps the old object alive. Its address can't be reused, which makes
    // the later comparison with the new object meaningful.
    const ItemPointer before = loadItem(renamed);
    run("update item_tree set name = 'After' where id = " + std::to_string(renamed));
    // The object passed in is the one that stays; the rest of the cache goes. Kept, whose row is
    // already deleted, can therefore still be loaded, while the renamed folder is read again.
    resetItemCache(first.get());
    EXPECT_EQ(loadItem(kept).get(), first.get());
    const ItemPointer after = loadItem(renamed);
    ASSERT_TRUE(after);
    EXPECT_NE(after.get(), before.get());
    EXPECT_EQ(bytes(after->NAME), "After");
}

TEST_P(Loading, AReloadReadsTheRowAgainInPlaceOfTheCachedObject)
{
    const int id = folder("Before")->ID;
    resetItemCache(nullptr);
    const ItemPointer cached = loadItem(id);
    ASSERT_TRUE(cached);
    // The cached object still says "Before" from here on. A plain loadItem would return that, so
    // the new name can only come from reading the row.
    run("update item_tree set name = 'After' where id = " + std::to_string(id));

    const ItemPointer again = reloadItem(id);
    ASSERT_TRUE(again);
    EXPECT_NE(again.get(), cached.get());
    EXPECT_EQ(bytes(again->NAME), "After");
    EXPECT_EQ(loadItem(id).get(), again.get()) << "the cache holds the object read again";

    run("delete from item_tree where id = " + std::to_string(id));
    EXPECT_FALSE(reloadItem(id));
    EXPECT_EQ(findCachedItem(id), -1) << "the object of a row that is gone leaves the cache";
    EXPECT_FALSE(loadItem(id));

    // The virtual root has no row to read again, yet a reload of it must succeed and not be taken
    // for a deleted item.
    const ItemPointer root = reloadItem(-1);
    ASSERT_TRUE(root);
    EXPECT_EQ(root->ID, -1);
}

TEST_P(Loading, ChildrenAreThoseTheUserMaySee)
{
    const ItemPointer parent = folder("Parent");
    const ItemPointer full = folder("full", parent->ID);
    const ItemPointer seeOnly = folder("see only", parent->ID);
    const ItemPointer hidden = folder("hidden", parent->ID);
    // A new folder comes with a full entry for its maker, user 1. It has to go first, or the entry
    // added next would not be the only one that counts.
    dropAcl(seeOnly->ID);
    addAcl(seeOnly->ID, 1, 0x1);
    dropAcl(hidden->ID);
    addAcl(hidden->ID, 2, -1); // somebody else's

    resetItemCache(nullptr);
    // This puts an object for "full" into the cache before its parent reads the children, so that
    // the replacement of that entry can be observed.
    const ItemPointer earlier = loadItem(full->ID);
    const ItemPointer reader = loadItem(parent->ID);
    ItemList& children = reader->loadChildren();
    EXPECT_TRUE(reader->childrenLoaded);
    EXPECT_EQ(namesOf(children), (std::set<std::string>{"full", "see only"}));
    EXPECT_GE(findCachedItem(seeOnly->ID), 0);
    EXPECT_EQ(findCachedItem(hidden->ID), -1);
    EXPECT_NE(findCachedObject(full->ID).get(), earlier.get()) << "the entry of the id is replaced";
    // The count includes the hidden child: full, see only and hidden make 3, although only two
    // were listed.
    EXPECT_EQ(reader->countChildren(), 3);

    // A second load reads the database again.
    run("delete from item_tree where id = " + std::to_string(seeOnly->ID));
    EXPECT_EQ(namesOf(reader->loadChildren()), (std::set<std::string>{"full"}));

    const ItemPointer leaf = store(testLeafKind, "leaf", parent->ID);
    run("insert into item_tree ( id, parentid, copyid, volume_id, item_type, name, createdby, createddate, "
        "modifieddate ) values ( 97, " +
        std::to_string(leaf->ID) + ", 0, 0, " + std::to_string(testContainerKind) +
        ", 'below a leaf', 1, '2024-01-01', '2024-01-01' )");
    // User 1 gets every right on the row below the leaf. The empty list that follows is then due
    // to the leaf's kind and not to missing permissions.
    addAcl(97, 1, -1);
    EXPECT_EQ(leaf->loadChildren().size(), 0u);
    EXPECT_FALSE(leaf->childrenLoaded) << "nothing read for a non-container";
}

TEST_P(Loading, ByDisplayPath)
{
    const ItemPointer root = folder("Root");
    const ItemPointer middle = folder("Folder", root->ID);
    const ItemPointer file = store(testLeafKind, "file.txt", middle->ID);
    const ItemPointer trash = store(ItemKind::personalTrash, "Trash");
    // The trashed item is named 4711 and keeps its former name in OLD_NAME. The lookup and the
    // displayed path treat these two differently, as the cases below show.
    ItemPointer trashed = make(testLeafKind, "", trash->ID);
    trashed->OLD_NAME = "Offer.doc";
    trashed->setName("4711");
    trashed->save();
    trashed->save(); // an insert writes no OLD_NAME (a delete is an update)

    const struct {
        const char* path;
        int expected; // 0: none
    } cases[] = {
        {"\\Root\\Folder\\file.txt", file->ID},
        {"\\Root", root->ID},
        {"/Root\\Folder", middle->ID},       // the first character goes whatever it is
        {"\\ Root \\Folder \\ file.txt", file->ID}, // elements are trimmed
        {"\\Root\\Missing\\file.txt", 0},
        {"\\root\\Folder", 0},               // names compare exactly
        {"\\Trash\\4711", trashed->ID},
        {"\\Trash\\Offer.doc", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        const ItemPointer found = loadItemByPath(c.path);
        // A path that leads nowhere gives a null pointer, which is turned into 0 here to match the
        // table.
        EXPECT_EQ(found ? found->ID : 0, c.expected);
    }
    // The lookup goes by NAME, while the displayed path of a trashed item shows OLD_NAME. So
    // \Trash\4711 is found and displayed as \Trash\Offer.doc, a path that finds nothing when
    // looked up in turn.
    EXPECT_EQ(bytes(getItemPath(*loadItemByPath("\\Trash\\4711"))), "\\Trash\\Offer.doc");
    const ItemPointer byName = loadChildByName(root->ID, "Folder");
    ASSERT_TRUE(byName);
    EXPECT_EQ(findCachedObject(middle->ID).get(), byName.get()) << "cached";
}

TEST_P(Loading, VolumeRootsAreMadeOnFirstNeedAndKeptOutOfTheCache)
{
    const ItemPointer company = getCompanyVolume();
    ASSERT_TRUE(company);
    EXPECT_EQ(bytes(company->NAME), "Company Folder");
    EXPECT_EQ(company->PARENTID, -1);
    EXPECT_EQ(company->VOLUME_ID, company->ID);
    EXPECT_EQ(aclOf(company->ID), "1:-1");
    EXPECT_EQ(findCachedItem(company->ID), -1);
    // Deleting every row shows that the second call doesn't query. It also clears the table for
    // the row count further down.
    run("delete from item_tree");
    EXPECT_EQ(getCompanyVolume().get(), company.get()) << "looked up once per run";

    const ItemPointer alices = getPersonalRoot(ItemKind::personalFolder);
    logIn(2);
    const ItemPointer bobs = getPersonalRoot(ItemKind::personalFolder);
    EXPECT_EQ(bytes(alices->NAME), "Personal Folder of alice");
    EXPECT_EQ(bytes(bobs->NAME), "Personal Folder of bob");
    EXPECT_NE(alices->ID, bobs->ID);
    EXPECT_EQ(aclOf(bobs->ID), "2:-1");
    // The cache is emptied to show that bob's root is found again without it, under the same id,
    // and not made a second time.
    resetItemCache(nullptr);
    const ItemPointer again = getPersonalRoot(ItemKind::personalFolder);
    EXPECT_EQ(again->ID, bobs->ID);
    EXPECT_EQ(again->NUM_LINKS, 1);
    EXPECT_EQ(findCachedItem(bobs->ID), -1);
    // The two rows are alice's and bob's roots; the company row was deleted above. A third would
    // mean that a repeated call had stored another root.
    EXPECT_EQ(rowCount(), "2");

    // Several rows of one shared root: every client takes the lowest id.
    run("insert into item_tree ( id, parentid, copyid, volume_id, item_type, name, createdby, createddate, "
        "modifieddate ) values ( 40, -1, 0, 40, 21, 'Archive B', 1, '2024-01-01', '2024-01-01' )");
    run("insert into item_tree ( id, parentid, copyid, volume_id, item_type, name, createdby, createddate, "
        "modifieddate ) values ( 30, -1, 0, 30, 21, 'Archive A', 1, '2024-01-01', '2024-01-01' )");
    // The row with id 40 was inserted first, so taking the first one stored would give 40 and not
    // 30.
    EXPECT_EQ(getVolumeRoot(ItemKind::archiveFolder)->ID, 30);
}

TEST_P(Loading, TwoClientsAskingForTheMissingRootAtOnceLeaveOneRow)
{
    // This client holds the write lock (SQLite) or a lock on the table that lets
    // readers in (PostgreSQL), so that both others look the root up, find none and
    // wait to store theirs.
    qor::vcl::Transaction holding(databaseName);
    if (GetParam() == Engine::postgres)
        run("lock table item_tree in exclusive mode");
    // Each thread writes only its own element, and the elements are read after the join, so the
    // vectors need no lock.
    std::vector<int> ids(2);
    std::vector<std::string> failures(2);
    std::vector<std::thread> clients;
    for (int client = 0; client < 2; ++client)
        clients.emplace_back([client, &ids, &failures] {
            // An exception that leaves a thread's function ends the whole program. Its text is
            // stored instead and checked after the join.
            try {
                ids[client] = getVolumeRoot(ItemKind::companyFolder)->ID;
            } catch (const std::exception& e) {
                failures[client] = e.what();
            }
        });
    if (GetParam() == Engine::postgres) {
        // Only ungranted locks in the current database are counted, so work in other databases of
        // the same server doesn't disturb the count.
        const char* waiting = "select count(*) from pg_locks where not granted and database = "
                              "(select oid from pg_database where datname = current_database())";
        // The loop polls for at most 1000 times 10 ms, about ten seconds, and ends as soon as both
        // clients are waiting.
        for (int i = 0; i < 1000 && firstValue(waiting) != "2"; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        EXPECT_EQ(firstValue(waiting), "2") << "both clients wait to store their root";
    } else {
        // SQLite offers no view of waiting locks to poll, so both clients simply get 300 ms to
        // reach the point where they wait.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
    }
    // The lock must go before the joins: the clients wait for it, and this thread would otherwise
    // wait for them forever.
    holding.rollback();
    for (std::thread& client : clients)
        client.join();
    EXPECT_EQ(failures, std::vector<std::string>(2));
    EXPECT_EQ(firstValue("select count(*) from item_tree where item_type = 9"), "1");
    EXPECT_EQ(ids[0], ids[1]);
    // The subquery returns the single row left, so both clients hold the id that is really stored
    // and not one of a root that was given up.
    EXPECT_EQ(std::to_string(ids[0]), firstValue("select id from item_tree"));
}

TEST_P(Loading, EffectivePermissions)
{
    const ItemPointer plain = folder("plain");
    const ItemPointer grouped = folder("grouped");
    const ItemPointer source = folder("source");
    const ItemPointer mirror = folder("mirror");
    for (int id : {plain->ID, grouped->ID, source->ID, mirror->ID})
        dropAcl(id);
    // The user's own entry and those of his groups are combined by or: 0x1 | 0x2 | 0x80 gives
    // 0x83. Group 22 would add 0x4, but the user isn't in it. Without groups, 0x1 alone remains.
    addAcl(grouped->ID, 1, 0x1);
    addAcl(grouped->ID, 20, 0x2);
    addAcl(grouped->ID, 21, 0x80);
    addAcl(grouped->ID, 22, 0x4); // a group the user is not in
    addAcl(source->ID, 1, 0x4);
    // The mirror's own 0x10 must not count. Once PERMISSION_ID names the source, the result is the
    // source's 0x4 and not 0x14.
    addAcl(mirror->ID, 1, 0x10);
    run("update item_tree set permission_id = " + std::to_string(source->ID) + " where id = " +
        std::to_string(mirror->ID));

    const struct {
        const char* groups;
        int32_t userBits;
        int item;
        int32_t expected;
    } cases[] = {
        {"", 0, plain->ID, 0},
        {"", qor::vcl::systemAdministration, plain->ID, -1},
        {"", qor::vcl::systemAdministration, 0, -1}, // the virtual root
        {"20,21", 0, grouped->ID, 0x83},
        {"", 0, grouped->ID, 0x1}, // after a login through the dialog: no groups
        {"", 0, mirror->ID, 0x4},  // the rows of the item named by PERMISSION_ID
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.item) + " " + c.groups);
        qor::vcl::currentUser.groups = c.groups;
        qor::vcl::currentUser.permissions = qor::vcl::loginEnabled | c.userBits;
        // Permissions are worked out when an item is loaded. An object cached in an earlier case
        // would still carry the rights of that case's user bits and groups.
        resetItemCache(nullptr);
        const ItemPointer item = loadItem(c.item);
        ASSERT_TRUE(item);
        EXPECT_EQ(item->permissions, c.expected);
        // The entries are loaded first so that the last check of the case shows loadPermissions
        // marking them as not loaded.
        item->loadAcl();
        EXPECT_EQ(item->loadPermissions(), c.expected);
        EXPECT_FALSE(item->aclLoaded);
    }
    qor::vcl::currentUser.permissions = qor::vcl::loginEnabled;
    qor::vcl::currentUser.groups = "";
    EXPECT_EQ(make(testContainerKind, "unsaved")->loadPermissions(), 0);
}

// The children's permissions read for all of them at once are those each child's own
// query finds (kept here as the reference): over generated folders with entries of the
// user, of his groups and of others, children whose PERMISSION_ID names a sibling, an
// item elsewhere or a missing one, and children without entries, which are not listed.
TEST_P(Loading, ChildrenTakeThePermissionsTheirOwnQueriesFind)
{
    // A fixed seed gives the same folders in every run, so a failure can be repeated. The
    // remainder in below yields 0 to n - 1.
    std::mt19937 random(80);
    const auto below = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
    const ItemPointer elsewhere = folder("elsewhere");
    dropAcl(elsewhere->ID);
    addAcl(elsewhere->ID, 20, 0x40);
    const int users[] = {1, 2, 20, 21, 22}; // the user, another, his groups, another group
    const char* const groupLists[] = {"", "20", "20,21"};
    for (int round = 0; round < 8; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        const ItemPointer parent = folder(("parent " + std::to_string(round)).c_str());
        std::vector<int> ids;
        for (int i = 0; i < 30; ++i) {
            const int id = folder(("child " + std::to_string(i)).c_str(), parent->ID)->ID;
            dropAcl(id);
            // Up to three entries, each of another user or group.
            for (int n = below(4), first = below(5); n > 0; --n)
                addAcl(id, users[(first + n) % 5], 1 << below(8));
            ids.push_back(id);
        }
        // This needs a loop of its own, because a child may name any sibling and all thirty ids
        // must exist first. About one child in four is changed, and it may happen to name itself.
        for (const int id : ids)
            if (below(4) == 0) {
                const int named[] = {ids[static_cast<std::size_t>(below(30))], elsewhere->ID, 999999};
                run("update item_tree set permission_id = " + std::to_string(named[below(3)]) +
                    " where id = " + std::to_string(id));
            }
        qor::vcl::currentUser.groups = groupLists[round % 3];
        resetItemCache(nullptr);
        const ItemPointer reader = loadItem(parent->ID);
        ItemList& children = reader->loadChildren();
        std::set<int> listed;
        for (uint32_t i = 0; i < children.size(); ++i) {
            THE_ITEM& child = *children[i];
            listed.insert(child.ID);
            // The value from the common query is copied first, because loadPermissions stores its
            // own result in the same field.
            const int32_t found = child.permissions;
            EXPECT_EQ(found, child.loadPermissions()) << child.ID;
            EXPECT_EQ(findCachedObject(child.ID).get(), &child);
        }
        for (const int id : ids) {
            // Alone, a child that grants nothing loads as a missing one.
            const ItemPointer alone = reloadItem(id);
            // The check works both ways: a listed child must load alone, and one left out must
            // not. It comes after the loop over the list because each reload replaces the cache
            // entry compared there.
            EXPECT_EQ(listed.count(id) == 1, alone != nullptr) << id;
            if (alone) {
                EXPECT_NE(alone->permissions, 0) << id;
            }
        }
    }
    qor::vcl::currentUser.groups = "";
}

TEST_P(Loading, AGroupListThatIsNoListOfNumbersIsRefusedBeforeAnyQuery)
{
    const ItemPointer item = folder("item");
    // A single bad element spoils the whole list: a letter, an empty element, a space after the
    // comma, or a number too large for 32 bits.
    for (const char* groups : {"20,x", "20,,21", ",", "1) or (1=1", "20, 21", "99999999999"}) {
        SCOPED_TRACE(groups);
        qor::vcl::currentUser.groups = groups;
        // The user's own entry on this folder would give -1, so an unchanged 0x7 shows that
        // nothing was stored before the exception.
        item->permissions = 0x7;
        EXPECT_THROW(item->loadPermissions(), qor::BadNumericFormatError);
        EXPECT_EQ(item->permissions, 0x7) << "nothing computed";
    }
}

// The progress window of the tests: it records every report and asks to stop from the
// stopAt-th report on (0: never).

qor::PODarray<AclEntry> entries(std::initializer_list<AclEntry> list)
{
    qor::PODarray<AclEntry> array;
    // Writing to the element at size() makes the array one longer, so this appends.
    for (const AclEntry& entry : list)
        array.elementAt(array.size()) = entry;
    return array;
}

TEST_P(Loading, ApplyingEntriesToOneItem)
{
    // Merge combines the bits of an existing entry, 0x1 | 0x2 giving 3, and appends an entry for a
    // new user. Remove goes by user alone: 0x40 takes away the entry holding 0x1, and user 8, who
    // has none, changes nothing. Replacing by an empty list still leaves 1:-1.
    const struct {
        const char* name;
        std::vector<AclEntry> own;
        int mode;
        std::vector<AclEntry> given;
        const char* expected;
    } cases[] = {
        {"merge into", {{1, -1}, {5, 0x1}}, ApplyMode::merge, {{5, 0x2}}, "1:-1,5:3"},
        {"merge appends", {{1, -1}}, ApplyMode::merge, {{9, 0x1}}, "1:-1,9:1"},
        {"remove", {{1, -1}, {5, 0x1}, {7, 0x2}}, ApplyMode::remove, {{5, 0x40}, {8, 0x1}}, "1:-1,7:2"},
        {"replace", {{1, -1}, {5, 0x1}}, ApplyMode::replace, {{3, 0x1}, {1, -1}}, "1:-1,3:1"},
        {"replace by none", {{1, -1}, {5, 0x1}}, ApplyMode::replace, {}, "1:-1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const ItemPointer made = folder(c.name);
        dropAcl(made->ID);
        for (const AclEntry& entry : c.own)
            addAcl(made->ID, entry.userId, entry.permissions);
        resetItemCache(nullptr);
        const ItemPointer item = loadItem(made->ID);
        // The sink is not passed to the call below; it receives the reports merely by existing, so
        // it has to be made before the entries are applied.
        RecordingSink sink;
        qor::PODarray<AclEntry> given;
        for (const AclEntry& entry : c.given)
            given.elementAt(given.size()) = entry;
        item->applyPermissionsDown(given, c.mode);
        EXPECT_EQ(aclOf(made->ID), c.expected);
        EXPECT_EQ(sink.seen, std::vector<std::string>{"Perm Apply Down \\" + std::string(c.name)});
    }
}

TEST_P(Loading, ApplyingEntriesDownATree)
{
    // Top: its own entries; Own: PERMISSION_ID its own id, with a child; Locked: the
    // user may see it but not edit its entries, with a child.
    const ItemPointer top = folder("Top");
    const ItemPointer own = folder("Own", top->ID);
    const ItemPointer belowOwn = folder("below own", own->ID);
    const ItemPointer locked = folder("Locked", top->ID);
    const ItemPointer belowLocked = folder("below locked", locked->ID);
    // An item whose PERMISSION_ID is its own id still gets the entries itself, but the walk ends
    // there. Its child is neither changed nor reported.
    run("update item_tree set permission_id = id where id = " + std::to_string(own->ID));
    dropAcl(locked->ID);
    addAcl(locked->ID, 1, 0x1);

    RecordingSink sink;
    resetItemCache(nullptr);
    loadItem(top->ID)->applyPermissionsDown(entries({{9, 0x1}}), ApplyMode::merge);
    EXPECT_EQ(aclOf(top->ID), "1:-1,9:1");
    EXPECT_EQ(aclOf(own->ID), "1:-1,9:1");
    EXPECT_EQ(aclOf(belowOwn->ID), "1:-1") << "not below an item that names itself";
    EXPECT_EQ(aclOf(locked->ID), "1:1") << "no Edit Permissions";
    EXPECT_EQ(aclOf(belowLocked->ID), "1:-1,9:1") << "reached through it";
    const std::set<std::string> reported(sink.seen.begin(), sink.seen.end());
    EXPECT_EQ(reported, (std::set<std::string>{"Perm Apply Down \\Top", "Perm Apply Down \\Top\\Own",
                                               "Perm Apply Down \\Top\\Locked",
                                               "Perm Apply Down \\Top\\Locked\\below locked"}));
    // The set above hides repeats. The count of four shows that no item was reported twice.
    ASSERT_EQ(sink.seen.size(), 4u);
    EXPECT_EQ(sink.seen.front(), "Perm Apply Down \\Top");
    // A path that was not reported gives the number of reports, here 4, which can't pass for a
    // real position.
    const auto at = [&](const std::string& path) {
        return std::find(sink.seen.begin(), sink.seen.end(), "Perm Apply Down " + path) - sink.seen.begin();
    };
    EXPECT_EQ(at("\\Top\\Locked\\below locked"), at("\\Top\\Locked") + 1) << "depth first";
}

TEST_P(Loading, AStopLeavesEveryLaterItemAsItWas)
{
    const ItemPointer top = folder("Top");
    const ItemPointer middle = folder("Middle", top->ID);
    const ItemPointer bottom = folder("Bottom", middle->ID);
    const ItemPointer sibling = folder("Sibling", top->ID);
    RecordingSink sink;
    // The report for Top is answered with go on and the second one with stop. The second item is
    // reported before it is written, so it too must stay unchanged.
    sink.stopAt = 2;
    resetItemCache(nullptr);
    loadItem(top->ID)->applyPermissionsDown(entries({{9, 0x1}}), ApplyMode::replace);
    // Replacing also removes the user's own full entry, leaving 9:1 alone, and the walk still goes
    // on to a second report.
    EXPECT_EQ(aclOf(top->ID), "9:1");
    ASSERT_EQ(sink.seen.size(), 2u);
    // The order of siblings is not assumed, so the second report may be for Middle or Sibling. All
    // three remaining items are checked.
    for (const ItemPointer& later : {middle, bottom, sibling})
        EXPECT_EQ(aclOf(later->ID), "1:-1") << bytes(later->NAME);
}

TEST_P(Loading, TheEndOfTheProgramReleasesTheCacheAndTheVolumes)
{
    const ItemPointer item = loadItem(folder("Held")->ID);
    const ItemPointer company = getCompanyVolume();
    // One reference is the cache's and the other is the local pointer's. The company root counts
    // two in the same way, with the volumes holding the second.
    EXPECT_EQ(item->getUsageCount(), 2);
    EXPECT_EQ(company->getUsageCount(), 2);
    releaseLoadedItems();
    // The local pointers now hold the last references, so both objects can still be read after the
    // release.
    EXPECT_EQ(item->getUsageCount(), 1);
    EXPECT_EQ(company->getUsageCount(), 1);
    EXPECT_EQ(findCachedItem(item->ID), -1);
}

INSTANTIATE_TEST_SUITE_P(Engines, Loading, ::testing::Values(Engine::sqlite, Engine::postgres), engineName);

} // namespace
