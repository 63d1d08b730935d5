#pragma once
// The statements that copy an item version's C_ATTR_VALUES rows, with the parameters
// they name. Values are always bound.

namespace AttributeCopySql {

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

} // namespace AttributeCopySql
