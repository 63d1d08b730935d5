#pragma once
// The statements of the windows that list an item's aliases and a file's links on
// ITEM_TREE, with the parameters they name. Values are always bound.

namespace ItemPathListSql {

// The aliases of the item :theID.
constexpr const char* referencesSql = "select it.ID\n"
                                      "from item_tree it\n"
                                      "where it.original_id = :theID";
// The items sharing the file record :theFileId.
constexpr const char* linksSql = "select it.ID\n"
                                 "from item_tree it\n"
                                 "where it.file_id = :theFileId";

} // namespace ItemPathListSql
