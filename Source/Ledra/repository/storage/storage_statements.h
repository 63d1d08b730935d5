/*
 * SQL text for inserting, reading, counting, updating and deleting the rows of one storage table.
 */
#pragma once
// The statements of I_STORAGE, with the parameters they name. Values are always bound.

namespace StorageSql {

constexpr const char* insertStorage =
    "insert into I_STORAGE ( id, usage_count, file_path, md5_checksum ) values( :id, 1, :destinationPath, :md5base64 )";
constexpr const char* countStorageId = "select count(*) from I_STORAGE where id = :storageId";
constexpr const char* selectStorage = "select file_path, usage_count from i_storage where id = :storageId";
constexpr const char* selectUsageCount = "select usage_count from i_storage where id = :storageId";
// Computed from the row's present value, so two clients lowering a count of 3 leave 1, where
// writing back a number read earlier could leave 2.
constexpr const char* lowerUsageCount = "update i_storage set usage_count = usage_count - 1 where id = :storageId";
constexpr const char* raiseUsageCount = "update i_storage set usage_count = usage_count + 1 where id = :storageId";
constexpr const char* deleteStorage = "delete from i_storage where id = :storageId";

} // namespace StorageSql
