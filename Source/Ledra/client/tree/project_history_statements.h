#pragma once
// The statement of a folder tree's history on I_FILE_VERS and ITEM_TREE. Values are
// always bound.

namespace ProjectHistorySql {

// The version query of one folder (:theFolderID): every version of every item directly
// in the folder that refers to a file record. The creator is joined outer, so that a
// version whose user was deleted is listed, with an empty name.
constexpr const char* projectVersionsSql =
    "select it.ID, it.NAME, fv.VERSION, fv.MIME_TYPE, fv.FILENAME, fv.FILESIZE, fv.FILEMODIFIEDDATE, "
    "fv.CREATEDDATE, fv.LOCKED, fv.DESCRIPTION, fv.STORAGE_ID, u.USERNAME\n"
    "from i_file_vers fv join item_tree it on fv.file_id = it.file_id\n"
    "left outer join user_tab u on fv.createdBy = u.ID\n"
    "where it.parentid = :theFolderID\n"
    "order by fv.FILEMODIFIEDDATE DESC";

} // namespace ProjectHistorySql
