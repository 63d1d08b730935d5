#pragma once
// The statement of a folder tree's history on I_FILE_VERS and ITEM_TREE. Values are
// always bound.

namespace ProjectHistorySql {

// The history of a whole tree in one statement, in two parts (project_history.cpp
// puts the lists of kinds and the rights tests behind each): the folders below
// :theRoot that the walk enters (never the root again, should its parents lead back
// to it), each with its path below the root ending with "\", then every version of
// every item directly in the root or in one of them, in no order of its own (the
// lines are put in order afterwards). The creator is joined outer, so that a version whose user was deleted is listed,
// with an empty name.
constexpr const char* treeVersionsBegin =
    "with recursive folders(id, root, path) as (\n"
    "select cast(:theRoot as integer), cast(:theRootAgain as integer), cast('' as varchar(4000))\n"
    "union all\n"
    "select it.id, f.root, cast(f.path || case when it.old_name is null or it.old_name = '' then it.name else it.old_name "
    "end || '\\' as varchar(4000))\n"
    "from item_tree it join folders f on it.parentid = f.id\n"
    "where it.id <> f.root and it.item_type in (";
// Then the folder kinds and the rights test of a folder (on it).
constexpr const char* treeVersionsMiddle =
    "\n)\n"
    "select f.id, f.path, it.NAME, fv.VERSION, fv.MIME_TYPE, fv.FILENAME, fv.FILESIZE, fv.FILEMODIFIEDDATE, "
    "fv.CREATEDDATE, fv.LOCKED, fv.DESCRIPTION, fv.STORAGE_ID, u.USERNAME\n"
    "from folders f join item_tree it on it.parentid = f.id\n"
    "join i_file_vers fv on fv.file_id = it.file_id\n"
    "left outer join user_tab u on fv.createdBy = u.ID\n"
    "where it.item_type in (";
// Then the kinds that load and the rights test of an item (on it).

} // namespace ProjectHistorySql
