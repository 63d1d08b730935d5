#pragma once
// The statements of the categories window on CATEGORIES and C_ATTR_DEFS (with the
// values of C_ATTR_VALUES that point to definitions), with the parameters they name.
// Values are always bound.

namespace CategoryEditSql {

// ---- Showing a category ----
constexpr const char* maxAttrId = "select MAX_ATTR_ID from CATEGORIES where ID = :theCategory";
constexpr const char* versions = "select distinct CATEGORY_VERSION from C_ATTR_DEFS\n"
                                 "where CATEGORY_ID = :theCategory\n"
                                 "order by CATEGORY_VERSION desc";

// ---- Saving a version ----
// Takes the category's row before anything is read: a second save of the category
// waits here until the first has ended. No row: the category is gone.
constexpr const char* takeCategory = "update CATEGORIES set MAX_ATTR_ID = MAX_ATTR_ID where ID = :theCategory";
constexpr const char* highestVersion = "select max( CATEGORY_VERSION ) from C_ATTR_DEFS where CATEGORY_ID = :theCategory";
constexpr const char* insertDefinition =
    "insert into C_ATTR_DEFS ( ID, CATEGORY_ID, CATEGORY_VERSION, ATTR_ID, NAME, TYPE, ORDER_NR, REQUIRED, "
    "MIN_COUNT, MAX_COUNT )\n"
    "values ( :id, :theCategory, :theVersion, :attrId, :name, :type, :orderNr, :required, :minCount, :maxCount )";
constexpr const char* setMaxAttrId = "update CATEGORIES set MAX_ATTR_ID = :maxAttrId where ID = :theCategory";

// ---- Purge Versions ----
constexpr const char* purgeVersions =
    "delete from C_ATTR_DEFS\n"
    "where CATEGORY_ID = :theCategory and CATEGORY_VERSION <> :theVersion\n"
    "and not exists ( select 1 from C_ATTR_VALUES v where v.ATTR_ID = C_ATTR_DEFS.ID )";

// ---- Deleting a category: the row first, so that a save of it running meanwhile has
// ended (its rows are then deleted too) or waits and finds the row gone ----
// Asked first: the items holding a value of the category, and on PostgreSQL whether a
// value lies where the user may not see it.
constexpr const char* itemsWithValues =
    "select distinct ITEM_ID from C_ATTR_VALUES\n"
    "where ATTR_ID in ( select ID from C_ATTR_DEFS where CATEGORY_ID = :theCategory )";
constexpr const char* hiddenValues = "select case when ledra_category_values_hidden( :theCategory ) then 1 else 0 end";
constexpr const char* deleteCategory = "delete from CATEGORIES where ID = :theCategory";
constexpr const char* deleteValues =
    "delete from C_ATTR_VALUES\n"
    "where ATTR_ID in ( select ID from C_ATTR_DEFS where CATEGORY_ID = :theCategory )";
constexpr const char* deleteDefinitions = "delete from C_ATTR_DEFS where CATEGORY_ID = :theCategory";

} // namespace CategoryEditSql
