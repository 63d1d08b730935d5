#pragma once
// The statements of the file items on ITEM_TREE, I_FILES, I_FILE_VERS and the rows of a
// version, with the parameters they name. Values are always bound.

namespace FileSql {

// ---- ITEM_TREE ----
constexpr const char* updateFileId = "update item_tree set file_id = :theFileId where id=:theId";
// A file reference keeps the dates of its local file.
constexpr const char* updateFileReference =
    "update item_tree set md5_checksum = :md5CheckSum, createdDate = :createdDate, modifiedDate = :modifiedDate "
    "where id=:Id";

// ---- I_FILES ----
constexpr const char* insertFileRecord = "insert into I_FILES ( id, usagecount, version ) values( :id, 1, 0 )";
// Taken first in every transaction that adds a version: PostgreSQL then holds the
// row's lock, SQLite its write lock, until the commit, so the number drawn after it
// stays the highest.
constexpr const char* lockFileRecord = "update i_files set version = version where id = :fileId";
constexpr const char* setCurrentVersion = "update i_files set version = :theVersion where id = :fileId";
// The highest number left, 0 when no version is left (the column takes no NULL).
constexpr const char* resetCurrentVersion =
    "update i_files set version = coalesce((select max(version) from i_file_vers where file_id = :fileId1), 0) "
    "where id = :fileId2";
// A branch: the item's own record, whose version 1 shares the current version's
// stored file; the record it leaves has one user less.
constexpr const char* insertBranchRecord = "insert into I_FILES ( id, usagecount, version ) values( :id, 1, :version )";
constexpr const char* leaveFileRecord = "update i_files set usagecount = usagecount-1 where id = :oldFileId";
// One more link shares the record.
constexpr const char* addLink = "update i_files set usageCount = usageCount+1 where id = :fileID";
constexpr const char* selectUsageCount = "select usageCount from i_files where id = :id";
constexpr const char* selectCurrentNumber = "select version from i_files where id = :id";
constexpr const char* deleteFileRecord = "delete from i_files where id = :id";

// ---- I_FILE_VERS ----
constexpr const char* insertVersion =
    "insert into I_FILE_VERS ( id, file_id, version, mime_type, filename, storage_id, createdBy, createdDate, "
    "modifiedDate, fileCreatedDate, fileModifiedDate, filesize, description ) values( :id, :file_id, :version, "
    ":mime_type, :filename, :storage_id, :createdBy, :createdDate, :modifiedDate, :fileCreatedDate, "
    ":fileModifiedDate, :filesize, :description )";
constexpr const char* insertVersionFromStorage =
    "insert into I_FILE_VERS ( id, file_id, version, mime_type, filename, storage_id, createdBy, createdDate, "
    "modifiedDate, fileCreatedDate, fileModifiedDate, filesize ) values( :id, :file_id, :version, :mime_type, "
    ":filename, :storage_id, :createdBy, :createdDate, :modifiedDate, :fileCreatedDate, :fileModifiedDate, "
    ":filesize )";
constexpr const char* selectVersionNumber = "select version from i_file_vers where id = :versionId";
constexpr const char* selectVersionsOfRecord =
    "select id, storage_id, locked, version from i_file_vers where file_id = :theFile";
// Newest first, for the purge of old versions.
constexpr const char* selectVersionsNewestFirst =
    "select id, storage_id, locked, version from i_file_vers where file_id = :theFile order by version desc";
constexpr const char* countLockedVersions = "select count(*) from i_file_vers where file_id = :id and locked=1";
constexpr const char* lockVersion = "update i_file_vers set locked = 1 where id = :versionID";
constexpr const char* unlockVersions = "update i_file_vers set locked = 0 where file_id = :fileID";
constexpr const char* deleteVersion = "delete from i_file_vers where id = :versionId";
// The MIME type refresh's walk and its change.
constexpr const char* versionNamesAfter =
    "select ID, FILENAME, MIME_TYPE from I_FILE_VERS where ID > :lastId order by ID";
constexpr const char* setMimeType = "update I_FILE_VERS set MIME_TYPE = :mimeType where ID = :id";

// ---- The rows of one version of an item ----
constexpr const char* deleteExifData = "delete from i_exif_data where item_id = :itemId and version=:theVersion";
constexpr const char* deleteAttributeValues =
    "delete from c_attr_values where item_id = :itemId and item_version=:theVersion";

} // namespace FileSql
