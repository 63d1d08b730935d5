#include "Source/Ledra/repository/items/item_loader.h"

#include <mutex>
#include <unordered_map>

#include "Source/Ledra/repository/files/local_path_lookups.h"
#include "Source/Ledra/repository/items/child_permissions.h"
#include "Source/Ledra/repository/items/item_factory.h"
#include "Source/Ledra/repository/items/item_kinds.h"
#include "Source/Ledra/repository/items/item_statements.h"
#include "Source/Ledra/repository/repository_database.h"
#include "qor/tokenizer.h"
#include "qor/vcl/query.h"
#include "qor/vcl/transaction.h"
#include "qor/vcl/users.h"

using qor::STRING;

// The item cache and the two volumes: the shared pair, released at program end, or
// a thread's own (ThreadItemCache). The cache holds its items in a list and finds them
// by id through a hash map of their places in it, so that a folder of many children is
// cached in linear time.
struct LoadedItems {
    std::mutex lock;
    ItemList cache;
    std::unordered_map<int32_t, uint32_t> places; // id -> index in cache
    ItemPointer companyVolume;
    ItemPointer archiveVolume;

    LoadedItems() { cache.setGrowthStep(32); }
    ~LoadedItems() { release(); }

    // Under the lock.
    int indexOf(int32_t id) const
    {
        const auto found = places.find(id);
        return found == places.end() ? -1 : static_cast<int>(found->second);
    }

    // Under the lock: the entry of the item's id replaced, or the item added.
    void put(const ItemPointer& item)
    {
        const auto place = places.try_emplace(item->ID, cache.size()).first;
        cache.elementAt(place->second) = item;
    }

    // Under the lock: the entry of the id taken out and returned (null when none); the
    // last entry takes its place.
    ItemPointer take(int32_t id)
    {
        const auto found = places.find(id);
        if (found == places.end())
            return nullptr;
        const uint32_t index = found->second;
        places.erase(found);
        ItemPointer taken = cache[index];
        const uint32_t last = cache.size() - 1;
        if (index != last) {
            cache.elementAt(index) = cache[last];
            places[cache[index]->ID] = index;
        }
        cache.removeElementAt(last);
        return taken;
    }

    // Under the lock: the cache emptied into the list returned.
    ItemList takeAll()
    {
        ItemList all = cache;
        cache.clear();
        places.clear();
        return all;
    }

    void release()
    {
        // The items go after the lock is left: an item's last release runs its
        // destructor.
        ItemList items;
        ItemPointer company;
        ItemPointer archive;
        const std::lock_guard<std::mutex> guard(lock);
        items = takeAll();
        company = std::move(companyVolume);
        archive = std::move(archiveVolume);
    }
};

namespace {

// The pair that the calling thread selected; null: the shared one.
thread_local LoadedItems* threadItems = nullptr;

LoadedItems& loaded()
{
    if (threadItems)
        return *threadItems;
    static LoadedItems items;
    return items;
}

// Puts the item into the cache, in place of the entry of its id when there is one.
void cacheItem(const ItemPointer& item)
{
    LoadedItems& items = loaded();
    const std::lock_guard<std::mutex> guard(items.lock);
    items.put(item);
}

// Drops the cached object of the id, if any; it goes after the lock is left.
void uncacheItem(int32_t id)
{
    ItemPointer dropped;
    LoadedItems& items = loaded();
    const std::lock_guard<std::mutex> guard(items.lock);
    dropped = items.take(id);
}

STRING loadingQuery(const char* condition) { return STRING(ItemSql::loadItems) + condition; }

// Whether the logged-in user may see the loaded row of that kind, by the rule that
// PostgreSQL's select policy on ITEM_TREE holds a member's own connection to: with
// System Administration; a shared volume root (top level, neither a personal folder
// nor a trash), which every client finds by its kind; else any right left on it after
// the reservation rule. The keyword search asks the same of its rows in SQL.
bool visibleToUser(const THE_ITEM& item, int kind)
{
    if (qor::vcl::currentUser.permissions & qor::vcl::systemAdministration)
        return true;
    if (item.PARENTID < 0 && kind != ItemKind::personalFolder && kind != ItemKind::personalTrash)
        return true;
    return item.permissions != 0;
}

// The object of the row at which the query stands, filled from it; null when no
// factory has the row's kind, and when the user may not see it, as if there were no
// row.
ItemPointer itemOfRow(const qor::vcl::Query& row)
{
    const int kind = row.getInteger("ITEM_TYPE");
    ItemPointer item = createItemOfType(kind, row.getInteger("ID"));
    if (item)
        item->loadFromDataSet(row);
    if (item && !visibleToUser(*item, kind))
        return nullptr;
    return item;
}

// The items of the query's rows into the list, each cached; rows that grant the user
// no right at all are neither listed nor cached. A folder may hold thousands of rows:
// they come straight from the engine.
void addVisibleItems(qor::vcl::Query& select, ItemList& items)
{
    select.openForward();
    const LocalPathLookups lookups; // the same for every row
    while (select.next()) {
        const ItemPointer item = itemOfRow(select);
        if (!item || item->permissions == 0)
            continue;
        items.elementAt(items.size()) = item;
        cacheItem(item);
    }
}

// The first row of a root lookup that the user may see, or null.
ItemPointer lookUpRoot(int kind, const char* sql, bool byUser)
{
    qor::vcl::Query select(repositoryDatabaseName, sql);
    select.setInteger("theType", kind);
    if (byUser)
        select.setInteger("theUser", qor::vcl::currentUser.id);
    select.open();
    while (select.next())
        if (ItemPointer root = itemOfRow(select))
            return root;
    return nullptr;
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
        qor::vcl::runWriteTransaction(repositoryDatabaseName, [&] {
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
    qor::vcl::Query select(repositoryDatabaseName, loadingQuery(ItemSql::byId).getText());
    select.setInteger("theID", id);
    select.openForward();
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
    // The user's permissions on all the children in one query, read before the rows.
    const ChildPermissions known(ID);
    qor::vcl::Query select(repositoryDatabaseName, loadingQuery(ItemSql::byParent).getText());
    select.setInteger("theParent", ID);
    addVisibleItems(select, children);
    childrenLoaded = true;
    sortChildren();
    return children;
}

ItemList loadVisibleItems(const STRING& condition)
{
    ItemList items;
    qor::vcl::Query select(repositoryDatabaseName, loadingQuery(condition.getText()).getText());
    addVisibleItems(select, items);
    return items;
}

ItemPointer loadChildByName(int32_t parentId, const STRING& name)
{
    qor::vcl::Query select(repositoryDatabaseName, loadingQuery(ItemSql::byName).getText());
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
    return items.indexOf(id);
}

ItemPointer findCachedObject(int32_t id)
{
    LoadedItems& items = loaded();
    const std::lock_guard<std::mutex> guard(items.lock);
    const int index = items.indexOf(id);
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
        released = items.takeAll();
        if (kept)
            items.put(kept);
    }
}

void releaseLoadedItems() { loaded().release(); }

KeptItemCache::KeptItemCache() : items(std::make_unique<LoadedItems>()) {}

KeptItemCache::~KeptItemCache() = default;

void KeptItemCache::clear() { items->release(); }

uint32_t KeptItemCache::size()
{
    const std::lock_guard<std::mutex> guard(items->lock);
    return items->cache.size();
}

ThreadItemCache::ThreadItemCache() : items(std::make_unique<LoadedItems>()), previous(threadItems)
{
    threadItems = items.get();
}

ThreadItemCache::ThreadItemCache(KeptItemCache& kept) : previous(threadItems) { threadItems = kept.items.get(); }

ThreadItemCache::~ThreadItemCache()
{
    // Its own items are released while they are still this thread's.
    if (items)
        items->release();
    threadItems = previous;
}
