#include "Source/Ledra/repository/items/item_loader.h"

#include <mutex>

#include "Source/Ledra/repository/items/item_factory.h"
#include "Source/Ledra/repository/items/item_kinds.h"
#include "Source/Ledra/repository/items/item_statements.h"
#include "Source/Ledra/repository/session/ledra_data_module.h"
#include "qor/tokenizer.h"
#include "qor/vcl/query.h"
#include "qor/vcl/transaction.h"
#include "qor/vcl/users.h"

using qor::STRING;

namespace {

// The item cache and the two volumes, released at program end.
struct LoadedItems {
    std::mutex lock;
    ItemList cache;
    ItemPointer companyVolume;
    ItemPointer archiveVolume;

    LoadedItems() { cache.setGrowthStep(32); }
    ~LoadedItems() { release(); }

    void release()
    {
        // The items go after the lock is left: an item's last release runs its
        // destructor.
        ItemList items;
        ItemPointer company;
        ItemPointer archive;
        const std::lock_guard<std::mutex> guard(lock);
        items = cache;
        cache.clear();
        company = std::move(companyVolume);
        archive = std::move(archiveVolume);
    }
};

LoadedItems& loaded()
{
    static LoadedItems items;
    return items;
}

// Under the lock.
int indexOf(const ItemList& cache, int32_t id)
{
    for (uint32_t i = 0; i < cache.size(); ++i)
        if (cache[i]->ID == id)
            return static_cast<int>(i);
    return -1;
}

// Puts the item into the cache, in place of the entry of its id when there is one.
void cacheItem(const ItemPointer& item)
{
    LoadedItems& items = loaded();
    const std::lock_guard<std::mutex> guard(items.lock);
    const int index = indexOf(items.cache, item->ID);
    items.cache.elementAt(index < 0 ? items.cache.size() : static_cast<uint32_t>(index)) = item;
}

// Drops the cached object of the id, if any; it goes after the lock is left.
void uncacheItem(int32_t id)
{
    ItemPointer dropped;
    LoadedItems& items = loaded();
    const std::lock_guard<std::mutex> guard(items.lock);
    const int index = indexOf(items.cache, id);
    if (index < 0)
        return;
    dropped = items.cache[static_cast<uint32_t>(index)];
    items.cache.removeElementAt(static_cast<uint32_t>(index));
}

STRING loadingQuery(const char* condition) { return STRING(ItemSql::loadItems) + condition; }

// The object of the row at which the query stands, filled from it; null when no
// factory has the row's kind.
ItemPointer itemOfRow(const qor::vcl::Query& row)
{
    ItemPointer item = createItemOfType(row.getInteger("ITEM_TYPE"), row.getInteger("ID"));
    if (item)
        item->loadFromDataSet(row);
    return item;
}

// The first row of a root lookup, or null.
ItemPointer lookUpRoot(int kind, const char* sql, bool byUser)
{
    qor::vcl::Query select(TLedraDataModule::databaseName, sql);
    select.setInteger("theType", kind);
    if (byUser)
        select.setInteger("theUser", qor::vcl::currentUser.id);
    select.open();
    if (!select.next())
        return nullptr;
    ItemPointer root = createItemOfType(kind, select.getInteger("ID"));
    if (root)
        root->loadFromDataSet(select);
    return root;
}

// The root of the kind, made and stored when missing; a root that another client
// stored first is taken.
ItemPointer findOrMakeRoot(int kind, const char* sql, bool byUser)
{
    if (ItemPointer root = lookUpRoot(kind, sql, byUser))
        return root;
    ItemPointer root = createItemOfType(kind, 0);
    if (!root)
        return nullptr;
    try {
        // Looked up once more and stored in one write of its own, which runs again when
        // the database is busy (on SQLite no other client stores a root in between).
        qor::vcl::runWriteTransaction(TLedraDataModule::databaseName, [&] {
            if (ItemPointer stored = lookUpRoot(kind, sql, byUser))
                root = stored;
            else
                root->save();
        });
    } catch (const ItemError&) {
        if (ItemPointer stored = lookUpRoot(kind, sql, byUser))
            return stored;
        throw;
    }
    return root;
}

// The volume of the kind in the pointer, looked up on first use.
ItemPointer storedVolume(ItemPointer LoadedItems::*volume, int kind)
{
    LoadedItems& items = loaded();
    {
        const std::lock_guard<std::mutex> guard(items.lock);
        if (items.*volume)
            return items.*volume;
    }
    ItemPointer root = getVolumeRoot(kind);
    const std::lock_guard<std::mutex> guard(items.lock);
    if (!(items.*volume))
        items.*volume = root;
    return items.*volume;
}

} // namespace

ItemPointer loadItem(int32_t id)
{
    if (id >= 1)
        if (ItemPointer cached = findCachedObject(id))
            return cached;
    return reloadItem(id);
}

ItemPointer reloadItem(int32_t id)
{
    if (id < 1) {
        ItemPointer root = createItemOfType(ItemKind::virtualRoot, id);
        if (root)
            root->loadPermissions();
        return root;
    }
    qor::vcl::Query select(TLedraDataModule::databaseName, loadingQuery(ItemSql::byId).getText());
    select.setInteger("theID", id);
    select.open();
    ItemPointer item = select.next() ? itemOfRow(select) : nullptr;
    if (item)
        cacheItem(item);
    else
        uncacheItem(id);
    return item;
}

ItemList& THE_ITEM::loadChildren()
{
    if ((kindFlags & ItemKindFlags::container) == 0)
        return children;
    clearChildren();
    qor::vcl::Query select(TLedraDataModule::databaseName, loadingQuery(ItemSql::byParent).getText());
    select.setInteger("theParent", ID);
    select.open();
    while (select.next()) {
        const ItemPointer child = itemOfRow(select);
        // Rows that grant the user no right at all are neither listed nor cached.
        if (!child || child->permissions == 0)
            continue;
        children.elementAt(children.size()) = child;
        cacheItem(child);
    }
    childrenLoaded = true;
    sortChildren();
    return children;
}

ItemPointer loadChildByName(int32_t parentId, const STRING& name)
{
    qor::vcl::Query select(TLedraDataModule::databaseName, loadingQuery(ItemSql::byName).getText());
    select.setInteger("theID", parentId);
    select.setText("theName", name);
    select.open();
    if (!select.next())
        return nullptr;
    ItemPointer child = itemOfRow(select);
    if (child)
        cacheItem(child);
    return child;
}

ItemPointer loadItemByPath(const STRING& path)
{
    qor::T_STRING rest(path);
    rest.cutLeft(1);
    ItemPointer item;
    int32_t parentId = -1;
    for (qor::T_STRING name = rest.getFirstToken("\\"); name.getBuffer(); name = rest.getNextToken()) {
        item = loadChildByName(parentId, name);
        if (!item)
            return nullptr;
        parentId = item->ID;
    }
    return item;
}

ItemPointer getPersonalRoot(int kind) { return findOrMakeRoot(kind, ItemSql::selectPersonalRoot, true); }

ItemPointer getVolumeRoot(int kind) { return findOrMakeRoot(kind, ItemSql::selectVolumeRoot, false); }

ItemPointer getCompanyVolume() { return storedVolume(&LoadedItems::companyVolume, ItemKind::companyFolder); }

ItemPointer getArchiveVolume() { return storedVolume(&LoadedItems::archiveVolume, ItemKind::archiveFolder); }

int findCachedItem(int32_t id)
{
    LoadedItems& items = loaded();
    const std::lock_guard<std::mutex> guard(items.lock);
    return indexOf(items.cache, id);
}

ItemPointer findCachedObject(int32_t id)
{
    LoadedItems& items = loaded();
    const std::lock_guard<std::mutex> guard(items.lock);
    const int index = indexOf(items.cache, id);
    return index < 0 ? nullptr : items.cache[static_cast<uint32_t>(index)];
}

void resetItemCache(THE_ITEM* item)
{
    // The items go after the lock is left: an item's last release runs its destructor.
    ItemList released;
    LoadedItems& items = loaded();
    {
        const std::lock_guard<std::mutex> guard(items.lock);
        const ItemPointer kept(item); // item may live only in the cache
        released = items.cache;
        items.cache.clear();
        if (kept)
            items.cache.elementAt(0) = kept;
    }
}

void releaseLoadedItems() { loaded().release(); }
