#pragma once
// StorageInfo: one stored version as the background program's index job reads it, one
// row of the main data module's storage query (TLedraDataModule::loadStorageItems):
// the seven numbers that identify the indexed version as seen through one item, and
// the item's name, the stored file's FILE_PATH and the version's MIME type.

#include <cstdint>

#include "qor/string.h"

struct StorageInfo {
    int32_t ITEM_ID = 0;     // the item (ITEM_TREE row) that shows the file
    int32_t FILE_ID = 0;     // the file record (I_FILES)
    int32_t VERSION_ID = 0;  // the version row (I_FILE_VERS)
    int32_t STORAGE_ID = 0;  // the stored file (I_STORAGE)
    int32_t VOLUME_ID = 0;   // the item's volume
    int32_t CUR_VERSION = 0; // the file's current version number
    int32_t VERSION = 0;     // this version's number
    qor::STRING NAME;        // the item's name
    qor::STRING FILE_PATH;   // the stored file, relative to the storage root
    qor::STRING MIME_TYPE;   // the version's MIME type
};
