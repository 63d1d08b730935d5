#pragma once
// The statements of the keyword search window besides the search and the Exif page's
// lists (keyword_search.h): the categories of the category pages.

namespace SearchFormSql {

// ---- The category pages, one per category in name order ----
constexpr const char* categoriesByName = "select ID, NAME, MAX_ATTR_ID from CATEGORIES order by NAME";

} // namespace SearchFormSql
