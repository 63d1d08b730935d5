#pragma once
// For the library's own use: the line matcher behind diffFiles (qor/diff_files.h).

#include "qor/string.h"

namespace qor::detail {

// Pairs the lines of the two files (first the equal lines at both ends, then the lines
// of the first file by rarity) and writes the difference text that diffFiles returns.
// OpenReadError or ReadError; std::bad_alloc from the standard containers.
STRING matchLines(const STRING& file1, const STRING& file2);

} // namespace qor::detail
