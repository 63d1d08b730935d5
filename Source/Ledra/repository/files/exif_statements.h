#pragma once
// The fixed statements of I_EXIF_DATA; the insert and update name the columns a record
// holds, so they are put together where the row is written (exif_data.cpp).

namespace ExifSql {

constexpr const char* countRow = "select count(*) from I_EXIF_DATA where ITEM_ID = :itemId and VERSION = :version";
// The refresh's walk in key order (qor/vcl/keyed_walk.h): the rows after the last one.
constexpr const char* rowsAfter = "select ITEM_ID, VERSION from I_EXIF_DATA where ITEM_ID > :lastItem or "
                                  "( ITEM_ID = :sameItem and VERSION > :lastVersion ) order by ITEM_ID, VERSION";

} // namespace ExifSql
