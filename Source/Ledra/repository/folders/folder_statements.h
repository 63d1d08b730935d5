#pragma once
// The statements of the folder kinds: the mappings of local folders in I_LOCAL_FOLDER,
// the dates a folder reference keeps, a release's numbers. Values are always bound.

namespace FolderSql {

// The mapping of one user and computer; the lowest ID first, so that every load of
// several rows for them takes the same one, and the save updates that one.
constexpr const char* selectMapping =
    "select id, local_path from i_local_folder where folder_id = :folderId and user_id = :actUser and "
    "lower( machine ) = lower( :theMachine ) order by id";
constexpr const char* insertMapping =
    "insert into i_local_folder ( id, folder_id, user_id, machine, local_path ) values( :id, :folder_id, :user_id, "
    ":machine, :local_path )";
constexpr const char* updateMapping = "update i_local_folder set local_path = :newPath where id=:oldId";
// The mappings of every user and computer, when the folder is purged.
constexpr const char* deleteMappings = "delete from i_local_folder where folder_id = :id";

constexpr const char* updateFolderRefDates =
    "update item_tree set createdDate = :createdDate, modifiedDate = :modifiedDate where id=:Id";

// The stored values of the reference's created date and of a release's numbers.
constexpr const char* selectFolderRefCreated = "select createdDate from item_tree where id = :theId";
constexpr const char* selectReleaseNumbers =
    "select major_release, minor_release, patch_release from item_tree where id = :theId";

constexpr const char* updateReleaseNumbers =
    "update item_tree set major_release = :major, minor_release = :minor, patch_release = :patch where id=:Id";

} // namespace FolderSql
