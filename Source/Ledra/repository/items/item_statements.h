#pragma once
// The statements of ITEM_TREE, I_ACLS and the item's other rows that the item model runs, with the
// parameters they name. Values are always bound.

namespace ItemSql {

// The loading query: the row with the current version of its file record (its number,
// and its storage row's id: NULL when there is no such version); one of the conditions
// below follows it.
constexpr const char* loadItems =
    "SELECT i.*, v.fileSize, v.fileModifiedDate, v.mime_type, f.usageCount as num_links, "
    "f.version as current_version, s.ID as current_storage_id FROM ITEM_TREE i "
    "LEFT OUTER JOIN I_FILES f ON i.FILE_ID = f.ID "
    "LEFT OUTER JOIN I_FILE_VERS v ON f.ID = v.file_id and f.version = v.version "
    "LEFT OUTER JOIN I_STORAGE s ON s.ID = v.storage_id ";
constexpr const char* byId = "where i.id = :theID";
constexpr const char* byParent = "where i.parentId = :theParent";
constexpr const char* byName = "where i.parentId = :theID and i.name=:theName";

// The roots of a kind; the lowest ID first, so that every client takes the same one.
constexpr const char* selectPersonalRoot =
    "select ITEM_TREE.*, 1 as num_links from ITEM_TREE where item_type = :theType and createdBy = :theUser order by id";
constexpr const char* selectVolumeRoot =
    "select ITEM_TREE.*, 1 as num_links from ITEM_TREE where item_type = :theType and parentID = -1 order by id";

// Whether another row below the parent has the name (the unique index over PARENTID
// and NAME refused the row).
constexpr const char* countNamedSiblings =
    "select count(*) as taken from ITEM_TREE where parentId = :parentId and name = :name and id <> :theId";

// A NULL that reads as the value written stays NULL: the save asks no right for it, so
// PostgreSQL's trigger must see no change there either.
constexpr const char* updateItem =
    "update ITEM_TREE set name = :name, parentId = :parentID, "
    "old_name = case when coalesce(old_name, '') = :oldName then old_name else :oldName end, "
    "old_parent = case when coalesce(old_parent, 0) = :oldParentId then old_parent else :oldParentId end, "
    "modifiedDate = :mDate, "
    "reminderDate = case when coalesce(reminderDate, 0) = :rDate then reminderDate else :rDate end, "
    "description = case when coalesce(description, '') = :description then description else :description end, "
    "ordering = case when coalesce(ordering, 0) = :theOrder then ordering else :theOrder end, volume_id = :volumeID, "
    "permission_id = case when coalesce(permission_id, 0) = :permissionID then permission_id else :permissionID end, "
    "assigned_to = case when coalesce(assigned_to, 0) = :assignedTo then assigned_to else :assignedTo end "
    "where id=:theId";
constexpr const char* insertItem =
    "insert into ITEM_TREE ( parentId, name, item_type, createdBy, id, createdDate, modifiedDate, reminderDate, "
    "description, copyID, volume_id, permission_id, ordering, assigned_to ) values( :newParentID, :newName, "
    ":theType, :createdBy, :theId, :createdDate, :modifiedDate, :reminderDate, :description, :copyID, :volumeID, "
    ":permissionID, :theOrder, :assignedTo )";
// A new top-level item is its own volume: its id is known once the insert drew it.
constexpr const char* setOwnVolume = "update ITEM_TREE set volume_id = :volumeID where id = :theId";
// Every row below the item, reached once each, also through a parent cycle.
constexpr const char* setVolumeBelow =
    "with recursive below ( id ) as ( select id from ITEM_TREE where parentId = :theId union "
    "select t.id from ITEM_TREE t, below b where t.parentId = b.id ) "
    "update ITEM_TREE set volume_id = :volumeID where id in ( select id from below )";
constexpr const char* countChildren = "select count(*) from ITEM_TREE where parentId = :theParent";

// The user's effective permissions: the first line, then, when the user belongs to
// groups, the group lines with one parameter per group (":g0, :g1, ..."), then the
// closing line.
constexpr const char* permissionsOfUser =
    "select permissions from i_acls where item_id = :theItem and (user_id = :theUser1 ";
constexpr const char* permissionsOfGroups = "or user_id in (";
constexpr const char* permissionsOfGroupsEnd = ")";
constexpr const char* permissionsEnd = ")";
// The same entries for every child of a parent at once: per child row its permission
// item (PERMISSION_ID, its own id when 0) and the bits of each entry found, 0 without.
constexpr const char* childPermissionsOfUser =
    "select case when t.permission_id <> 0 then t.permission_id else t.id end, coalesce(a.permissions, 0) "
    "from item_tree t left join i_acls a on a.item_id = case when t.permission_id <> 0 then t.permission_id "
    "else t.id end and (a.user_id = :theUser1 ";
constexpr const char* childPermissionsEnd = ") where t.parentid = :theParent";

// An item's own rows, removed by purge in this order.
constexpr const char* purgeAcl = "delete from I_ACLS where item_id = :theID";
constexpr const char* purgeExifData = "delete from I_EXIF_DATA where item_id = :theID";
constexpr const char* purgeAttributeValues = "delete from C_ATTR_VALUES where item_id = :theID";
constexpr const char* purgeItem = "delete from ITEM_TREE where id = :theID";

// An item's mirror folder in the archive: the folder there that takes its permissions.
constexpr const char* selectArchiveMirror =
    "select ID from ITEM_TREE where VOLUME_ID=:theArchive and PERMISSION_ID=:mySelf";

constexpr const char* selectAcl = "select * from I_ACLS where item_id = :theId";
// The stored columns of a row that an update writes and is judged against (the
// modification date aside).
constexpr const char* selectStoredRow =
    "select parentId, permission_id, name, old_name, old_parent, reminderDate, description, ordering, assigned_to "
    "from ITEM_TREE where id = :theId";
// The permission item of a row.
constexpr const char* selectRightsRow = "select PERMISSION_ID, RESERVEDBY from ITEM_TREE where ID = :theId";
constexpr const char* deleteAcl = "delete from i_acls where item_id = :item_id";
constexpr const char* insertAcl =
    "insert into i_acls ( item_id, user_id, permissions )values( :item_id, :user_id, :permissions )";

} // namespace ItemSql
