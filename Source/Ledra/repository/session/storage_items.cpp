// The main data module's storage query: the stored versions of one window of storage
// ids, read for the background program's index job.

#include "Source/Ledra/repository/session/ledra_data_module.h"
#include "qor/vcl/query.h"

void TLedraDataModule::loadStorageItems(int32_t firstId, std::vector<StorageInfo>& items)
{
    qor::vcl::Query query(databaseName, QueryAllStorageItems);
    query.setInteger("storageID", firstId);
    // The upper bound is exclusive: firstId 0 reads the ids 1 to 9999, so the next window starts
    // from 9999, as 10000 would skip id 10000. firstId must not exceed 2147473647, or the sum
    // leaves the int32_t range.
    query.setInteger("maxStorageID", firstId + storageWindow);
    query.open();
    while (query.next()) {
        // Rows are added behind what items already holds, and those read before a failure stay in
        // it.
        StorageInfo& item = items.emplace_back();
        item.ITEM_ID = query.getInteger("ITEM_ID");
        item.FILE_ID = query.getInteger("FILE_ID");
        item.VERSION_ID = query.getInteger("VERSION_ID");
        item.STORAGE_ID = query.getInteger("STORAGE_ID");
        item.VOLUME_ID = query.getInteger("VOLUME_ID");
        item.CUR_VERSION = query.getInteger("CUR_VERSION");
        item.VERSION = query.getInteger("VERSION");
        item.NAME = query.getText("NAME");
        item.FILE_PATH = query.getText("FILE_PATH");
        item.MIME_TYPE = query.getText("MIME_TYPE");
    }
    query.close();
}

std::optional<int32_t> TLedraDataModule::firstStorageIdAbove(int32_t id)
{
    qor::vcl::Query query(databaseName, QueryFirstStorageIdAbove);
    query.setInteger("storageID", id);
    query.open();
    // min() over no rows still yields one row, holding NULL, so next() alone would not show that
    // no id is left.
    if (!query.next() || query.isNull(0))
        return std::nullopt;
    return query.getInteger(0);
}
