#pragma once
// Starting other programs: by their path (or through PATH), with their arguments as
// they are, never through a shell, in this process's environment and current folder.

#include <optional>
#include <string>
#include <vector>

#include "qor/string.h"

namespace qor {

// Starts the program with argv [program, arguments...] and waits for its end. Its exit
// status (128 + the signal for one that a signal ended), or nothing when it could not
// be started.
std::optional<int> runProgramAndWait(const STRING& program, const std::vector<STRING>& arguments);

// Starts the program and leaves it running; false when it could not be started.
bool startProgram(const STRING& program, const std::vector<STRING>& arguments);

// Runs a command found through PATH, reading its standard output whole: its exit
// status, or nothing when it could not be started.
std::optional<int> runCommandForOutput(const STRING& command, const std::vector<STRING>& arguments,
                                       std::string& output);
// The same, the command started in the given folder (this process's stays as it is).
std::optional<int> runCommandForOutputIn(const STRING& folder, const STRING& command,
                                         const std::vector<STRING>& arguments, std::string& output);

// Makes the folder the current folder: 0, or -1 with errno set.
int setCurrentDirectory(const STRING& path);

} // namespace qor
