// The repository refuses what the user's rights deny, on both engines, whatever the
// objects in memory say: every case is run by bob on objects read afresh, once with
// every right on the item but the one it needs (refused with its text, not a row and
// not a stored file changed) and once with that one right alone (done). Then the items
// he may not see, which load as missing ones; the folder that lists none of the items
// that grant the user nothing; the reserved file that another user only sees; every
// column of a save against the right PostgreSQL's trigger asks for it; and the System
// Administrator who needs no entry.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "Source/Ledra/repository/items/child_permissions.h"
#include "Source/Ledra/repository/items/item_kinds.h"
#include "Source/Ledra/repository/items/item_loader.h"
#include "Source/Ledra/repository/items/refusals.h"
#include "tests/Source/Ledra/repository/files/file_rows.h"

namespace {

using namespace qor_test;
using qor::STRING;

constexpr int bobId = 2;
constexpr int adminId = 3;

// What one case works on, made by alice below the mapped folder: a folder with a
// subfolder and a file of two versions, a file that lay there and lies in bob's trash
// now, and a folder "Open" in which bob may do everything, holding a folder of his.
struct Tree {
    int locked = 0;
    int sub = 0;
    int file = 0;
    int trashed = 0;
    int open = 0;
    int mine = 0;
};

struct Case {
    const char* name;
    std::function<int(const Tree&)> granted;  // the item on which bob gets the right
    int right;
    std::function<void(const Tree&)> act;     // run as bob
    const char* refusal;                      // the text, or its start before a line break
    std::function<std::string(const Tree&)> effect; // what the done case shows
    std::string done;
    std::function<void(const Tree&)> prepare = {}; // as alice, before the rows are read
};

class ItemRights : public FileRows {
protected:
    void SetUp() override
    {
        FileRows::SetUp();
        if (IsSkipped())
            return;
        addUser(adminId, "root", qor::vcl::loginEnabled | qor::vcl::systemAdministration);
    }

    Tree makeTree(int n)
    {
        logIn(1);
        Tree tree;
        const std::string suffix = " " + std::to_string(n);
        tree.locked = store(ItemKind::folder, ("Locked" + suffix).c_str(), mapped->ID)->ID;
        tree.sub = store(ItemKind::folder, "Sub", tree.locked)->ID;
        const FilePointer plan = newFile("plan.txt", tree.locked, source("plan" + suffix + ".txt", "first"));
        plan->addVersion(source("plan2" + suffix + ".txt", "second").c_str(), "");
        tree.file = plan->ID;
        const FilePointer old = newFile("old.txt", tree.locked, source("old" + suffix + ".txt", "old"));
        tree.trashed = old->ID;
        tree.open = store(ItemKind::folder, ("Open" + suffix).c_str(), mapped->ID)->ID;
        addAcl(tree.open, bobId, ItemPermission::all);
        logIn(bobId);
        asAdministrator([&] { old->deleteItem(); });
        tree.mine = store(ItemKind::folder, "Mine", tree.open)->ID;
        logIn(1);
        releaseLoadedItems();
        return tree;
    }

    // bob, with nothing of alice's objects left in the cache.
    static void asBob()
    {
        releaseLoadedItems();
        logIn(bobId);
    }

    static FilePointer fileOf(int id) { return FilePointer(dynamic_cast<THE_FILE*>(loadItem(id).get())); }

    // Every row the cases may touch, and the stored files.
    std::string snapshot() const
    {
        std::string all =
            listOf("select id || ':' || parentid || ':' || name || ':' || coalesce(old_name, '') || ':' || volume_id || "
                   "':' || coalesce(reservedby, 0) from item_tree order by id") +
            "|" + listOf("select item_id || ':' || user_id || ':' || permissions from i_acls order by item_id, user_id") +
            "|" + listOf("select id || ':' || file_id || ':' || version from i_file_vers order by id") + "|" +
            listOf("select id || ':' || usage_count from i_storage order by id") + "|" +
            listOf("select id || ':' || version from i_files order by id") + "|";
        for (const std::string& file : filesInStorage())
            all += file + ",";
        return all;
    }

    std::string versionIdOf(int item, int version) const
    {
        return firstValue(("select v.id from i_file_vers v join item_tree i on i.file_id = v.file_id where i.id = " +
                           std::to_string(item) + " and v.version = " + std::to_string(version))
                              .c_str());
    }
};

TEST_P(ItemRights, EachOperationIsRefusedWithoutItsRightAndDoneWithIt)
{
    const auto at = [](int Tree::*item) { return [item](const Tree& tree) { return tree.*item; }; };
    const std::vector<Case> cases = {
        {"rename", at(&Tree::sub), ItemPermission::modify,
         [](const Tree& t) {
             const ItemPointer sub = loadItem(t.sub);
             sub->setName("Renamed");
             sub->save();
         },
         "Permission denied", [this](const Tree& t) { return columnOf(t.sub, "name"); }, "Renamed"},
        {"move", at(&Tree::sub), ItemPermission::move,
         [](const Tree& t) {
             const ItemPointer sub = loadItem(t.sub);
             sub->moveTo(loadItem(t.open).get(), STRING());
             sub->save();
         },
         "Permission on source denied",
         [this](const Tree& t) { return columnOf(t.sub, "parentid") == std::to_string(t.open) ? "moved" : "stayed"; },
         "moved"},
        {"move into", at(&Tree::locked), ItemPermission::addItems,
         [](const Tree& t) {
             const ItemPointer mine = loadItem(t.mine);
             mine->moveTo(loadItem(t.locked).get(), STRING());
             mine->save();
         },
         "Permission on target denied",
         [this](const Tree& t) { return columnOf(t.mine, "parentid") == std::to_string(t.locked) ? "moved" : "stayed"; },
         "moved"},
        {"delete", at(&Tree::sub), ItemPermission::deleteItem, [](const Tree& t) { loadItem(t.sub)->deleteItem(); },
         "Cannot delete item", [this](const Tree& t) { return columnOf(t.sub, "old_name"); }, "Sub"},
        {"purge", at(&Tree::trashed), ItemPermission::deleteItem, [](const Tree& t) { loadItem(t.trashed)->purge(); },
         "Cannot purge item",
         [this](const Tree& t) {
             return firstValue(("select count(*) from item_tree where id = " + std::to_string(t.trashed)).c_str());
         },
         "0"},
        {"permissions", at(&Tree::sub), ItemPermission::editPermissions,
         [](const Tree& t) {
             const ItemPointer sub = loadItem(t.sub);
             sub->acl.clear();
             sub->acl.elementAt(0) = AclEntry{bobId, ItemPermission::all};
             sub->aclModified = true;
             sub->save();
         },
         "Permission denied", [this](const Tree& t) { return aclOf(t.sub); }, "2:-1"},
        {"add version", at(&Tree::file), ItemPermission::addVersion,
         [this](const Tree& t) { fileOf(t.file)->addVersion(source("third.txt", "third").c_str(), ""); },
         "Permission denied", [this](const Tree& t) { return currentOf(fileOf(t.file)->fileId); }, "3"},
        {"delete version", at(&Tree::file), ItemPermission::deleteVersion,
         [this](const Tree& t) {
             const FilePointer file = fileOf(t.file);
             file->deleteVersion(std::stoi(versionIdOf(t.file, 1)), std::stoi(storageOf(file->fileId, 1)), true);
         },
         "Permission denied", [this](const Tree& t) { return versionsOf(fileOf(t.file)->fileId).substr(0, 2); }, "2:"},
        {"reserve", at(&Tree::file), ItemPermission::addVersion,
         [](const Tree& t) {
             const FilePointer file = fileOf(t.file);
             file->reserve(0);
             file->save();
         },
         "Item cannot be reserved", [this](const Tree& t) { return columnOf(t.file, "reservedby"); }, "2"},
        {"check in", at(&Tree::file), ItemPermission::addVersion,
         [](const Tree& t) { fileOf(t.file)->checkIn(false, STRING(), STRING(), false); }, "Item cannot be unreserved",
         [this](const Tree& t) { return columnOf(t.file, "coalesce(reservedby, 0)"); }, "0",
         // Reserved by bob, as another session of his left it.
         [this](const Tree& t) {
             run("update item_tree set reservedBy = 2, reservedOn = '' where id = " + std::to_string(t.file));
         }},
        {"create child", at(&Tree::locked), ItemPermission::addItems,
         [](const Tree& t) { store(ItemKind::folder, "New", t.locked); },
         "Permission on target denied",
         [this](const Tree& t) {
             return firstValue(("select name from item_tree where name = 'New' and parentid = " +
                                std::to_string(t.locked))
                                   .c_str());
         },
         "New"},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Refused: bob has every right on the item but that one.
        const Tree refused = makeTree(++n);
        if (c.prepare)
            c.prepare(refused);
        addAcl(c.granted(refused), bobId, ItemPermission::all & ~c.right);
        const std::string before = snapshot();
        asBob();
        try {
            c.act(refused);
            ADD_FAILURE() << "not refused";
        } catch (const ItemError& e) {
            const std::string text = e.what();
            EXPECT_EQ(text.substr(0, text.find('\n')), c.refusal);
        }
        logIn(1);
        EXPECT_EQ(snapshot(), before);

        // Done: bob has that one right on the item.
        const Tree granted = makeTree(++n);
        if (c.prepare)
            c.prepare(granted);
        addAcl(c.granted(granted), bobId, c.right);
        asBob();
        EXPECT_NO_THROW(c.act(granted));
        logIn(1);
        EXPECT_EQ(c.effect(granted), c.done);
    }
}

TEST_P(ItemRights, AnItemHeMayNotSeeLoadsAsAMissingOne)
{
    const Tree tree = makeTree(1);
    // alice's personal folder; an item taking its entries from Open, and one taking
    // them from Locked whatever its own entry for bob says; the file reserved by alice
    // while bob may only modify it.
    const int personal = getPersonalRoot(ItemKind::personalFolder)->ID;
    const ItemPointer fromOpen = make(ItemKind::folder, "From open", tree.locked);
    fromOpen->PERMISSION_ID = tree.open;
    fromOpen->save();
    const ItemPointer fromLocked = make(ItemKind::folder, "From locked", tree.open);
    fromLocked->PERMISSION_ID = tree.locked;
    fromLocked->save();
    addAcl(fromLocked->ID, bobId, ItemPermission::all);
    addAcl(tree.file, bobId, ItemPermission::modify);
    run("update item_tree set reservedBy = 1, reservedOn = '' where id = " + std::to_string(tree.file));

    struct Sight {
        const char* name;
        int item;
        int user;
        std::string loaded; // "missing", or the rights the object holds
    };
    const std::vector<Sight> sights = {
        {"no entry", tree.sub, bobId, "missing"},
        {"entries of the permission item", fromOpen->ID, bobId, "-1"},
        {"an own entry, the permission item's none", fromLocked->ID, bobId, "missing"},
        {"reserved by another, Modify alone", tree.file, bobId, "missing"},
        {"a shared volume root", mapped->ID, bobId, "0"},
        {"another's personal folder", personal, bobId, "missing"},
        {"the entries' holder", tree.sub, 1, "-1"},
        {"a System Administrator", tree.sub, adminId, "-1"},
        {"a System Administrator, another's personal folder", personal, adminId, "-1"},
    };
    const auto loaded = [](const ItemPointer& item) {
        return item ? std::to_string(item->permissions) : std::string("missing");
    };
    for (const Sight& c : sights) {
        SCOPED_TRACE(c.name);
        const int parent = std::stoi(columnOf(c.item, "parentid"));
        const STRING name = columnOf(c.item, "name").c_str();
        releaseLoadedItems();
        logIn(c.user);
        EXPECT_EQ(loaded(loadItem(c.item)), c.loaded) << "by id";
        if (c.loaded == "missing") {
            EXPECT_EQ(findCachedItem(c.item), -1) << "nothing cached";
        }
        EXPECT_EQ(loaded(reloadItem(c.item)), c.loaded) << "read again";
        EXPECT_EQ(loaded(loadChildByName(parent, name)), c.loaded) << "by name";
    }
}

TEST_P(ItemRights, EachColumnOfASaveAsksTheRightThatPostgresqlsTriggerAsks)
{
    using Grant = std::pair<int Tree::*, int>; // bob's only entry on that item
    struct Column {
        const char* name;
        std::function<void(THE_ITEM&, const Tree&)> change; // to the subfolder
        std::vector<Grant> refused;                          // nullptr refusal: never refused
        const char* refusal;
        std::vector<Grant> done;
        const char* column;                                  // what the done save stored
        std::function<std::string(const Tree&)> stored;
    };
    const auto text = [](const char* value) { return [value](const Tree&) { return std::string(value); }; };
    const auto idOf = [](int Tree::*item) { return [item](const Tree& t) { return std::to_string(t.*item); }; };
    const int allBut = ItemPermission::all;
    const int moveOrDelete = ItemPermission::move | ItemPermission::deleteItem;
    const std::vector<Column> columns = {
        {"description", [](THE_ITEM& item, const Tree&) { item.description = "Notes"; },
         {{&Tree::sub, allBut & ~ItemPermission::modify}}, "Permission denied", {{&Tree::sub, ItemPermission::modify}},
         "description", text("Notes")},
        {"reminder", [](THE_ITEM& item, const Tree&) { item.reminderDate = 86400; },
         {{&Tree::sub, allBut & ~ItemPermission::modify}}, "Permission denied", {{&Tree::sub, ItemPermission::modify}},
         "reminderdate", text("86400")},
        {"assignee", [](THE_ITEM& item, const Tree&) { item.ASSIGNED_TO = bobId; },
         {{&Tree::sub, allBut & ~ItemPermission::modify}}, "Permission denied", {{&Tree::sub, ItemPermission::modify}},
         "assigned_to", text("2")},
        {"old name where it lies", [](THE_ITEM& item, const Tree&) { item.OLD_NAME = "Before"; },
         {{&Tree::sub, allBut & ~ItemPermission::modify}}, "Permission denied", {{&Tree::sub, ItemPermission::modify}},
         "old_name", text("Before")},
        {"order, Modify on the parent", [](THE_ITEM& item, const Tree&) { item.ORDERING = 5; },
         {{&Tree::sub, allBut & ~ItemPermission::modify}, {&Tree::locked, allBut & ~ItemPermission::modify}},
         "Permission denied", {{&Tree::sub, ItemPermission::seeContents}, {&Tree::locked, ItemPermission::modify}},
         "ordering", text("5")},
        {"order, Modify on the item", [](THE_ITEM& item, const Tree&) { item.ORDERING = 5; }, {}, nullptr,
         {{&Tree::sub, ItemPermission::modify}}, "ordering", text("5")},
        {"parent set without a move, Delete on the item",
         [](THE_ITEM& item, const Tree& t) { item.PARENTID = t.open; },
         {{&Tree::sub, allBut & ~moveOrDelete}}, "Permission on source denied",
         {{&Tree::sub, ItemPermission::deleteItem}}, "parentid", idOf(&Tree::open)},
        {"parent set without a move, Add Items on the parent",
         [](THE_ITEM& item, const Tree& t) { item.PARENTID = t.open; },
         {{&Tree::sub, ItemPermission::move}, {&Tree::open, allBut & ~ItemPermission::addItems}},
         "Permission on target denied", {{&Tree::sub, ItemPermission::move}, {&Tree::open, ItemPermission::addItems}},
         "parentid", idOf(&Tree::open)},
        {"permission item", [](THE_ITEM& item, const Tree& t) { item.PERMISSION_ID = t.open; },
         {{&Tree::sub, allBut & ~ItemPermission::editPermissions}}, "Permission denied",
         {{&Tree::sub, ItemPermission::editPermissions}}, "permission_id", idOf(&Tree::open)},
        {"volume alone", [](THE_ITEM& item, const Tree& t) { item.VOLUME_ID = t.open; }, {}, nullptr,
         {{&Tree::sub, ItemPermission::seeContents}}, "volume_id", idOf(&Tree::open)},
    };
    const auto grant = [this](const Tree& t, const std::vector<Grant>& grants) {
        for (const auto& [item, bits] : grants) {
            run("delete from i_acls where user_id = 2 and item_id = " + std::to_string(t.*item));
            addAcl(t.*item, bobId, bits);
        }
    };
    const auto saveAsBob = [](const Column& c, const Tree& t) {
        asBob();
        const ItemPointer sub = loadItem(t.sub);
        if (!sub)
            throw ItemError("not seen");
        c.change(*sub, t);
        sub->save();
    };
    int n = 0;
    for (const Column& c : columns) {
        SCOPED_TRACE(c.name);
        if (c.refusal) {
            const Tree refused = makeTree(++n);
            grant(refused, c.refused);
            const std::string before = snapshot() + columnOf(refused.sub, c.column);
            try {
                saveAsBob(c, refused);
                ADD_FAILURE() << "not refused";
            } catch (const ItemError& e) {
                EXPECT_STREQ(e.what(), c.refusal);
            }
            logIn(1);
            EXPECT_EQ(snapshot() + columnOf(refused.sub, c.column), before);
        }
        const Tree granted = makeTree(++n);
        grant(granted, c.done);
        EXPECT_NO_THROW(saveAsBob(c, granted));
        logIn(1);
        EXPECT_EQ(columnOf(granted.sub, c.column), c.stored(granted));
    }
}

TEST_P(ItemRights, AFolderWithoutRightsListsNoneOfItsItems)
{
    const Tree tree = makeTree(1);
    asBob();
    EXPECT_FALSE(loadItem(tree.locked)) << "he may not see the folder itself";
    // Nor does the object alice loaded, handed to bob, list its items.
    logIn(1);
    releaseLoadedItems();
    const ItemPointer alices = loadItem(tree.locked);
    ASSERT_EQ(alices->loadChildren().size(), 2u);
    logIn(bobId);
    EXPECT_EQ(alices->loadChildren().size(), 0u);

    // Seeing the folder shows none of them; each child is listed by its own entries.
    addAcl(tree.locked, bobId, ItemPermission::seeContents);
    asBob();
    EXPECT_EQ(loadItem(tree.locked)->loadChildren().size(), 0u);
    addAcl(tree.file, bobId, ItemPermission::seeContents);
    asBob();
    const ItemPointer locked = loadItem(tree.locked);
    ASSERT_EQ(locked->loadChildren().size(), 1u);
    EXPECT_EQ(locked->children[0]->ID, tree.file);
}

TEST_P(ItemRights, AReservedFileIsOnlySeenByAnotherUser)
{
    const Tree tree = makeTree(1);
    addAcl(tree.locked, bobId, ItemPermission::all);
    addAcl(tree.file, bobId, ItemPermission::all);
    run("update item_tree set reservedBy = 1, reservedOn = '' where id = " + std::to_string(tree.file));
    const std::string before = snapshot();
    asBob();
    const ItemPointer locked = loadItem(tree.locked);
    ASSERT_GE(locked->findChildIndex(tree.file), 0) << "listed";
    const FilePointer file = fileOf(tree.file);
    EXPECT_EQ(file->permissions, ItemPermission::seeContents);
    EXPECT_THROW(file->addVersion(source("bobs.txt", "bob's").c_str(), ""), ItemError);
    file->setName("bobs.txt");
    try {
        file->save();
        ADD_FAILURE() << "renamed";
    } catch (const ItemError& e) {
        EXPECT_STREQ(e.what(), refusalText(Refusal::permissionDenied));
    }
    EXPECT_FALSE(fileOf(tree.file)->canDelete(true, false));
    logIn(1);
    EXPECT_EQ(snapshot(), before);

    // Without See Contents it is not listed at all; its holder keeps every right.
    run("update i_acls set permissions = 2 where user_id = 2 and item_id = " + std::to_string(tree.file));
    asBob();
    EXPECT_EQ(loadItem(tree.locked)->findChildIndex(tree.file), -1);
    releaseLoadedItems();
    logIn(1);
    EXPECT_EQ(fileOf(tree.file)->permissions, ItemPermission::all);
}

TEST_P(ItemRights, ASystemAdministratorNeedsNoEntry)
{
    const Tree tree = makeTree(1);
    releaseLoadedItems();
    logIn(adminId);
    const ItemPointer locked = loadItem(tree.locked);
    EXPECT_EQ(locked->loadChildren().size(), 2u);
    const ItemPointer sub = loadItem(tree.sub);
    sub->setName("By root");
    EXPECT_NO_THROW(sub->save());
    EXPECT_NO_THROW(store(ItemKind::folder, "Roots", tree.locked));
    const FilePointer file = fileOf(tree.file);
    EXPECT_NO_THROW(file->reserve(0));
    EXPECT_NO_THROW(file->save());
    logIn(1);
    EXPECT_EQ(columnOf(tree.sub, "name"), "By root");
    EXPECT_EQ(columnOf(tree.file, "reservedby"), "3");
}

// The bits on a stored item read by its id are those its loaded object works out: the
// entries of the item it takes its rights from, a file another user reserved showing
// See Contents at most; none for an id without a row, every bit for a System
// Administrator.
TEST_P(ItemRights, TheBitsOnAStoredItemAreThoseItsLoadedObjectWorksOut)
{
    using namespace ItemPermission;
    const struct {
        const char* what;
        int user;
        int folderBits; // bob's entry on the folder that Sub takes its rights from
        int fileBits;   // bob's entry on the file, which has its own entries
        int reservedBy;
        int sub;
        int file;
    } cases[] = {
        {"his entries", bobId, seeContents | modify, seeContents | addVersion, 0, seeContents | modify,
         seeContents | addVersion},
        {"reserved by another user", bobId, modify, seeContents | modify | addVersion, 1, modify, seeContents},
        {"reserved by another user, without See Contents", bobId, 0, modify | addVersion, 1, 0, 0},
        {"reserved by himself", bobId, 0, modify | addVersion, bobId, 0, modify | addVersion},
        {"System Administration", adminId, 0, 0, 1, all, all},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Tree tree = makeTree(++n);
        run("update item_tree set permission_id = " + std::to_string(tree.locked) + " where id = " +
            std::to_string(tree.sub));
        run("update item_tree set permission_id = 0, reservedby = " + std::to_string(c.reservedBy) +
            ", reservedon = '' where id = " + std::to_string(tree.file));
        if (c.folderBits != 0)
            addAcl(tree.locked, bobId, c.folderBits);
        if (c.fileBits != 0)
            addAcl(tree.file, bobId, c.fileBits);
        releaseLoadedItems();
        logIn(c.user);
        EXPECT_EQ(storedItemPermissions(tree.sub), c.sub);
        EXPECT_EQ(storedItemPermissions(tree.file), c.file);
        for (const int id : {tree.sub, tree.file}) {
            const ItemPointer item = loadItem(id);
            EXPECT_EQ(item ? item->permissions : 0, storedItemPermissions(id)) << "item " << id << " as loaded";
        }
        EXPECT_EQ(storedItemPermissions(999999), c.user == adminId ? all : 0) << "an id without a row";
        logIn(1);
    }
}

INSTANTIATE_TEST_SUITE_P(Engines, ItemRights, ::testing::Values(Engine::sqlite, Engine::postgres), engineName);

} // namespace
