#pragma once
// The statements of the versions window's lookups: the creators' names on USER_TAB
// and the known MIME types.

namespace VersionsSql {

constexpr const char* userSQL = "select id, username from user_tab";
constexpr const char* mimeTypesSQL = "select distinct MIMETYPE\nfrom I_MIME_TYPES\norder by MIMETYPE";

} // namespace VersionsSql
