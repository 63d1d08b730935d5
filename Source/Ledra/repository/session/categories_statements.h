#pragma once
// The statements of CATEGORIES, C_ATTR_DEFS and C_ATTR_VALUES, with the parameters they
// name. Values are always bound.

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
constexpr const char* itemValueIds = "select ID from C_ATTR_VALUES\n"
                                     "where ITEM_ID = :theItem\n"
                                     "and ITEM_VERSION = :theVersion";
// One value copied to another item version as it is stored, under a new ID.
constexpr const char* copyValue =
    "insert into C_ATTR_VALUES ( ID, ITEM_ID, ITEM_VERSION, ATTR_ID, ORDER_NR, DATE_VALUE, INTEGER_VALUE, "
    "FLOAT_VALUE, STRING_VALUE )\n"
    "select cast( :id as integer ), cast( :newItem as integer ), cast( :newVersion as integer ), ATTR_ID, ORDER_NR, "
    "DATE_VALUE, INTEGER_VALUE, FLOAT_VALUE, STRING_VALUE\n"
    "from C_ATTR_VALUES where ID = :valueId";

} // namespace CategorySql
