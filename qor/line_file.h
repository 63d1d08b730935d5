#pragma once
// Text files read and written as lines: the settings files, the desktop's entries.

#include <string>
#include <vector>

#include "qor/string.h"

namespace qor {

// The text split into its lines, without their line ends ("\n" or "\r\n").
std::vector<std::string> splitLines(const std::string& text);

// The lines written to the file, each ended by "\n", through the safe save (its folder
// made first); OpenWriteError when it cannot be opened.
void writeLines(const STRING& path, const std::vector<std::string>& lines);

} // namespace qor
