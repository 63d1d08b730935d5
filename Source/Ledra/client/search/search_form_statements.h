#pragma once
// The statements of the keyword search window besides the search itself
// (keyword_search.h): the camera lists of the Exif page from I_EXIF_DATA and the
// categories of the category pages.

namespace SearchFormSql {

// ---- The Exif page's lists, each in order ----
constexpr const char* distinctManufacturers =
    "select distinct manufacturer from i_exif_data where manufacturer is not null order by 1";
constexpr const char* distinctCameras = "select distinct camera from i_exif_data where camera is not null order by 1";
constexpr const char* distinctLenses = "select distinct lens from i_exif_data where lens is not null order by 1";

// ---- The category pages, one per category in name order ----
constexpr const char* categoriesByName = "select ID, NAME, MAX_ATTR_ID from CATEGORIES order by NAME";

} // namespace SearchFormSql
