/*
 * Turns item ids into display paths, taking the lock once to look and once to store, with the
 * item's load between the two.
 */
#include "Source/Ledra/repository/items/item_path_cache.h"

#include <mutex>

#include "Source/Ledra/repository/items/item.h"
#include "Source/Ledra/repository/items/item_loader.h"
#include "qor/sorted_array.h"

using qor::STRING;

namespace {

// Item id to display path, with its lock.
struct PathCache {
    qor::PairMap<int, STRING> paths;
    std::mutex lock;
};

PathCache& pathCache()
{
    static PathCache cache;
    return cache;
}

} // namespace

STRING getItemPath(int id)
{
    PathCache& cache = pathCache();
    {
        const std::lock_guard<std::mutex> guard(cache.lock);
        // A first lookup leaves an empty entry, which counts as unknown.
        const STRING& cached = cache.paths.getOrCreateElement(id).value;
        if (!cached.isEmpty())
            return STRING(cached.getText()); // a buffer of the caller's own
    }
    // Loaded without the lock, as this may query the database. The entry is looked up again below
    // because clearPathCache may have run meanwhile.
    const ItemPointer item = loadItem(id);
    if (item)
        return getItemPath(*item);
    const std::lock_guard<std::mutex> guard(cache.lock);
    cache.paths.getOrCreateElement(id).value = missingItemPath;
    return missingItemPath;
}

void clearPathCache()
{
    PathCache& cache = pathCache();
    const std::lock_guard<std::mutex> guard(cache.lock);
    cache.paths.clear();
}
