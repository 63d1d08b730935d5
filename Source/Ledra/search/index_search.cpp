#include "Source/Ledra/search/index_search.h"

#include "Source/Ledra/repository/files/file_item.h"
#include "Source/Ledra/repository/items/item_loader.h"

void listIndexHits(const LedraSearchResult& hits, const IndexHitFilter& filter, std::vector<IndexSearchRow>& rows)
{
    // The cheap tests on the hit's own fields come before the item is read, so that a
    // hit they pass over costs no database read.
    for (uint32_t i = 0; i < hits.size() && rows.size() < filter.maxRows; ++i) {
        const StorageKey& key = hits[i].key;
        if (filter.volumeRootId != 0 && key.VOLUME_ID != filter.volumeRootId)
            continue;
        if (filter.currentVersion && key.CUR_VERSION != key.VERSION)
            continue;
        const ItemPointer item = loadItem(key.ITEM_ID);
        auto* file = dynamic_cast<THE_FILE*>(item.get());
        // What grants the user no right at all is listed nowhere, as in the grid.
        if (!file || file->permissions == 0)
            continue;
        // Read anew: a cached file may hold the version it had when it was cached.
        file->currentVersion.reset();
        file->loadCurrentVersion();
        const int32_t maxVersion = file->currentVersion->version;
        if (filter.currentVersion && maxVersion != key.CUR_VERSION)
            continue;
        if (filter.volumeRootId != 0 && file->VOLUME_ID != filter.volumeRootId)
            continue;

        const ItemPointer parent = loadParent(*file);
        rows.push_back({key.ITEM_ID, file->getDisplayName(), parent ? getItemPath(*parent) : qor::STRING(), maxVersion,
                        key.VERSION, hits[i].hitCount(), hits[i].relevance});
    }
}

std::optional<ItemPointer> parentOfListedItem(int32_t itemId)
{
    const ItemPointer item = loadItem(itemId);
    if (!item)
        return std::nullopt;
    return loadParent(*item);
}
