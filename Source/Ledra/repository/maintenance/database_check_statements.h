#pragma once
// The statements of the database check (database_check.h), with the
// parameters they name. Values are always bound. The walks read their tables in key
// order a batch at a time (qor/vcl/keyed_walk.h); each repair is one conditional
// statement, so that what another client wrote meanwhile stands.

namespace CheckSql {

// ---- The walks ----
constexpr const char* storageRows =
    "select ID, USAGE_COUNT, FILE_PATH, MD5_CHECKSUM from I_STORAGE where ID > :lastId order by ID";
constexpr const char* fileRows = "select ID, USAGECOUNT, VERSION from I_FILES where ID > :lastId order by ID";
constexpr const char* itemRows = "select ID, PARENTID, ITEM_TYPE, NAME, MODIFIEDDATE, FILE_ID, MD5_CHECKSUM from "
                                 "ITEM_TREE where ID > :lastId order by ID";

// ---- Stored files ----
constexpr const char* versionCount = "select count(*) from i_file_vers where storage_id=:theStorage";
// One row per item and version pair.
constexpr const char* storageUsers = "select it.ID from item_tree it, i_file_vers fv where it.file_id = fv.file_id "
                                     "and fv.storage_id=:theStorage order by it.ID, fv.ID";
constexpr const char* fillStorageChecksum = "update I_STORAGE set MD5_CHECKSUM = :checksum where ID = :id and "
                                            "( MD5_CHECKSUM is null or MD5_CHECKSUM = '' )";

// ---- File records ----
// The items of the file records of a batch, read in one scan of ITEM_TREE.
constexpr const char* itemCounts = "select FILE_ID, count(*) from ITEM_TREE where FILE_ID >= :firstFile and "
                                   "FILE_ID <= :lastFile group by FILE_ID";
constexpr const char* highestVersion = "select max( version ) from i_file_vers where file_id = :theFileId";
constexpr const char* fileUsers = "select it.ID from item_tree it where it.file_id =  :theFileID order by it.ID";

// ---- Items ----
constexpr const char* parentCount = "select count(*) from item_tree where id = :theParent";
constexpr const char* fileRecordCount = "select count(*) from i_files where id = :theFileId";
// An orphan goes below the company volume only while its parent is still missing.
constexpr const char* moveOrphan =
    "update ITEM_TREE set PARENTID = :company, NAME = :newName, VOLUME_ID = :companyVolume where ID = :id and "
    "PARENTID = :oldParent and not exists ( select ID from ITEM_TREE where ID = :missingParent )";
constexpr const char* fillItemChecksum = "update ITEM_TREE set MD5_CHECKSUM = :checksum where ID = :id and "
                                         "( MD5_CHECKSUM is null or MD5_CHECKSUM = '' )";

} // namespace CheckSql
