#pragma once
// StorageKey: one indexed file version as seen through one item, the key of the
// full-text index's posting lists. The background program fills its fields from the
// columns of the same names of its storage query; the index file holds it as these 28
// bytes, seven signed 32-bit numbers, little-endian, without padding.

#include <bit>
#include <cstdint>
#include <type_traits>

struct StorageKey {
    int32_t ITEM_ID = 0;     // the item (ITEM_TREE row) that shows the file
    int32_t FILE_ID = 0;     // the file record (I_FILES)
    int32_t VERSION_ID = 0;  // the version row (I_FILE_VERS)
    int32_t STORAGE_ID = 0;  // the stored file (I_STORAGE)
    int32_t VOLUME_ID = 0;   // the item's volume root at indexing time
    int32_t CUR_VERSION = 0; // the file's current version number at indexing time
    int32_t VERSION = 0;     // the number of the indexed version

    // Identity and order: ITEM_ID, then FILE_ID, then VERSION_ID, each as a signed
    // number. The other four fields travel with the key and never compare.
    int compare(const StorageKey& other) const
    {
        if (ITEM_ID != other.ITEM_ID)
            return ITEM_ID < other.ITEM_ID ? -1 : 1;
        if (FILE_ID != other.FILE_ID)
            return FILE_ID < other.FILE_ID ? -1 : 1;
        if (VERSION_ID != other.VERSION_ID)
            return VERSION_ID < other.VERSION_ID ? -1 : 1;
        return 0;
    }
};

// The record is the file's bytes as they stand.
static_assert(sizeof(StorageKey) == 28 && std::is_trivially_copyable_v<StorageKey>, "a key is 28 plain bytes");
static_assert(std::endian::native == std::endian::little, "the index file is little-endian");
