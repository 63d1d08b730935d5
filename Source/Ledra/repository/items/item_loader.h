#pragma once
// The loaders: every item object comes from a row of ITEM_TREE through the factory of
// the row's kind (createItemOfType) and the kind's loadFromDataSet. They return null
// for a missing row, for a kind without a factory and for a row the logged-in user
// may not see, and raise database failures. A row is seen, as PostgreSQL's policy
// lets a member's own connection read it, with System Administration, as a shared
// volume root (top level, neither a personal folder nor a trash) or with any right
// left on it after the reservation rule (loadPermissions); any other row looks like a
// missing one.
//
// Items loaded by id, visible children and children found by name are kept in the
// item cache, one entry per id, until the main window empties it when it reloads its
// view; a cached item is returned without a database read and without a permission
// test. Volume roots are found by kind, made when missing, and never cached; the
// company and archive volumes are looked up once per run. The cache and the two
// volumes are guarded by one lock; the items themselves are not. A thread that must
// share no item object with the others (the web server's) selects a cache and volumes
// of its own (ThreadItemCache), new or kept from one selection to the next. Every query runs on the calling thread's connection.
// The shared cache and volumes are released at program end.

#include <memory>

#include "Source/Ledra/repository/items/item.h"

struct LoadedItems;

// A cache and volumes that one thread selects again and again (ThreadItemCache), its
// items kept in between; empty at first. Used by one thread at a time.
class KeptItemCache {
public:
    KeptItemCache();
    ~KeptItemCache();
    KeptItemCache(const KeptItemCache&) = delete;
    KeptItemCache& operator=(const KeptItemCache&) = delete;

    // Drops its items and volumes.
    void clear();
    // How many items it holds.
    uint32_t size();

private:
    friend class ThreadItemCache;
    std::unique_ptr<LoadedItems> items;
};

// While it lives, the loaders of the thread that made it use a cache and volumes of
// their own in place of those the thread used before; every other thread keeps its
// own choice. Those are new and empty, and go with it; or a kept cache's, which stay.
// Made and destroyed on one thread, in nested order.
class ThreadItemCache {
public:
    ThreadItemCache();
    explicit ThreadItemCache(KeptItemCache& kept);
    ~ThreadItemCache();
    ThreadItemCache(const ThreadItemCache&) = delete;
    ThreadItemCache& operator=(const ThreadItemCache&) = delete;

private:
    std::unique_ptr<LoadedItems> items; // none: the kept cache's
    LoadedItems* previous;
};

// The item of that id, or null. An id below 1 gives a new virtual root (ID -1) with
// its permissions computed, a new object on every call, not cached.
ItemPointer loadItem(int32_t id);

// The item of that id read again from its row, never from the cache, in place of a
// cached object of that id; null, and no cached object of that id left, when the row
// is gone. An id below 1 gives a new virtual root, as loadItem does.
ItemPointer reloadItem(int32_t id);

// The items of the rows that the condition (a WHERE clause over ITEM_TREE as i, with no
// parameters) selects, in the rows' order, each cached; as with the visible children,
// rows that grant the user no right at all are left out.
ItemList loadVisibleItems(const qor::STRING& condition);

// The child of that name below the parent, or null (also one the user may not see);
// cached. Names compare as the database compares them (exactly).
ItemPointer loadChildByName(int32_t parentId, const qor::STRING& name);

// The item at a display path ("\" and the names from the volume root down, as
// getItemPath writes them), or null when an element is missing. The first character
// is dropped whatever it is; the elements are trimmed and looked up by NAME, so a
// trashed item is found by its id digits.
ItemPointer loadItemByPath(const qor::STRING& path);

// The logged-in user's root of the kind (a personal folder, trash, bookmarks or
// templates); the shared root of the kind. Made and stored when missing (a row he may
// not see is missing to him); when several rows exist, the one with the lowest ID
// that he sees. When another client stored the missing root
// at the same moment, the save here fails and the lookup runs once more; the save's
// failure is raised when that finds nothing either.
ItemPointer getPersonalRoot(int kind);
ItemPointer getVolumeRoot(int kind);
// getVolumeRoot of the company folder and of the archive, looked up once per run.
ItemPointer getCompanyVolume();
ItemPointer getArchiveVolume();

// The index of the cached item of that id, -1 when none.
int findCachedItem(int32_t id);
// The cached item of that id, or null.
ItemPointer findCachedObject(int32_t id);
// Empties the cache, then keeps the item (when not null) as its only entry.
void resetItemCache(THE_ITEM* item);
// Releases the cache and the two volumes, as the end of the program does.
void releaseLoadedItems();
