#pragma once
// The settings files (the alias file, the registry's file) read and written as lines.

#include <string>
#include <vector>

#include "qor/string.h"

namespace qor::vcl::detail {

// The text split into its lines, without their line ends ("\n" or "\r\n").
std::vector<std::string> splitLines(const std::string& text);

// The lines written to the file, each ended by "\n", through the safe save (its folder
// made first); OpenWriteError when it cannot be opened.
void writeLines(const STRING& path, const std::vector<std::string>& lines);

} // namespace qor::vcl::detail
