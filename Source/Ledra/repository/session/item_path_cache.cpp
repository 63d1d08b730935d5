// The main data module's item-path cache: the display paths of items by id, with the
// ids of items that do not exist.

#include <mutex>

#include "Source/Ledra/repository/items/item_loader.h"
#include "Source/Ledra/repository/session/ledra_data_module.h"

using qor::STRING;

STRING TLedraDataModule::getItemPath(int id)
{
    {
        const std::lock_guard<std::mutex> guard(pathCacheLock);
        const STRING& cached = pathCache.getOrCreateElement(id).value;
        if (!cached.isEmpty())
            return STRING(cached.getText()); // a buffer of the caller's own
    }
    const ItemPointer item = loadItem(id);
    if (item)
        return ::getItemPath(*item);
    const std::lock_guard<std::mutex> guard(pathCacheLock);
    pathCache.getOrCreateElement(id).value = missingItemPath;
    return missingItemPath;
}

void TLedraDataModule::clearPathCache()
{
    const std::lock_guard<std::mutex> guard(pathCacheLock);
    pathCache.clear();
}
