#pragma once
// The fixed statement of I_EXIF_DATA; the insert and update name the columns a record
// holds, so they are put together where the row is written (exif_data.cpp).

namespace ExifSql {

constexpr const char* countRow = "select count(*) from I_EXIF_DATA where ITEM_ID = :itemId and VERSION = :version";

} // namespace ExifSql
