#pragma once
// The modes of the safe-save protocol (qor/safe_save.h). A mode is a plain int; any
// value other than these four writes in place, as safeSaveInPlace does.

namespace qor {

using SafeSaveMode = int;

// Writes the name in place; commit and roll back do nothing.
constexpr SafeSaveMode safeSaveInPlace = 0;
// Writes name.new, which commit renames over the name.
constexpr SafeSaveMode safeSaveNewFile = 1;
// Copies the file to name.backup first, then writes the name in place.
constexpr SafeSaveMode safeSaveBackupFirst = 2;
// Writes name.new; commit keeps the old file as name.backup and renames name.new over the name.
constexpr SafeSaveMode safeSaveNewFileKeepBackup = 3;

} // namespace qor
