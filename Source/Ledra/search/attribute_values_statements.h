#pragma once
// The statements of the attributes window and the category apply-down jobs on
// C_ATTR_VALUES, and those that read CATEGORIES, C_ATTR_DEFS and C_ATTR_VALUES into
// categories, with the parameters they name. Values are always bound.

namespace CategorySql {

constexpr const char* findCategory =
    "select c.ID, max( d.category_version ) from categories c, c_attr_defs d where c.ID = d.category_id and "
    "c.name = :theCategory group by c.ID";
// QueryCatAttributes.
constexpr const char* definitions = "select *\n"
                                    "from C_ATTR_DEFS\n"
                                    "where CATEGORY_ID=:theCategory\n"
                                    "and CATEGORY_VERSION = :theVersion\n"
                                    "order by ORDER_NR";
// QueryAttrValues restricted to the values of one definition, and unrestricted.
constexpr const char* definitionValues = "select * from C_ATTR_VALUES\n"
                                         "where ITEM_ID = :theItem\n"
                                         "and ITEM_VERSION = :theVersion\n"
                                         "and ATTR_ID = :theDefinition";

} // namespace CategorySql

namespace AttributeValueSql {

// The categories attached to an item version, each in the version its values point to.
constexpr const char* attachedCategories =
    "select distinct c.ID, c.NAME, d.CATEGORY_VERSION\n"
    "from CATEGORIES c, C_ATTR_DEFS d, C_ATTR_VALUES v\n"
    "where c.ID = d.CATEGORY_ID and d.ID = v.ATTR_ID\n"
    "and v.ITEM_ID = :theId and v.ITEM_VERSION = :theVersion\n"
    "order by c.NAME";
constexpr const char* categoryNames = "select NAME from CATEGORIES order by NAME";
constexpr const char* newestVersion = "select max( CATEGORY_VERSION ) from C_ATTR_DEFS where CATEGORY_ID = :theCategory";

// Takes the item's row before its values are rewritten, so that a second rewrite of
// the same item waits until the first has committed instead of interleaving with it.
constexpr const char* takeItem = "update ITEM_TREE set ID = ID where ID = :theID";
constexpr const char* deleteItemValues = "delete from C_ATTR_VALUES where ITEM_ID = :theID and ITEM_VERSION = :theVersion";
constexpr const char* insertValue =
    "insert into C_ATTR_VALUES ( ID, ITEM_ID, ITEM_VERSION, ATTR_ID, ORDER_NR, DATE_VALUE, INTEGER_VALUE, "
    "FLOAT_VALUE, STRING_VALUE )\n"
    "values ( :ID, :ITEM_ID, :ITEM_VERSION, :ATTR_ID, :ORDER_NR, :DATE_VALUE, :INTEGER_VALUE, :FLOAT_VALUE, "
    ":STRING_VALUE )";

// ---- The apply-down jobs ----
constexpr const char* countCategoryValues =
    "select count(*) from c_attr_values v, c_attr_defs d where v.item_id = :theID and v.item_version = :theVersion "
    "and v.attr_id = d.ID and d.category_id = :theCategory ";
constexpr const char* countValuesToRemove =
    "select count(*) from c_attr_values where item_id = :theID and item_version = :theVersion and attr_id in ( "
    "select ID from c_attr_defs where category_id = :theCategory )";
constexpr const char* deleteCategoryValues =
    "delete from c_attr_values where item_id = :theID and item_version = :theVersion and attr_id in ( select ID "
    "from c_attr_defs where category_id = :theCategory )";

} // namespace AttributeValueSql
