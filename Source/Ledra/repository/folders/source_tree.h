#pragma once
// The three walks that keep a source folder and the local directory tree it mirrors
// in step: importTree brings in what exists locally and is missing in the folder,
// checkInTree checks in every file the user holds, checkOutTree reserves every file he
// may. They run on a job's worker thread and report each step to the status sink
// (status_sink.h), whose stop flag ends them before the next entry; what was done
// before a stop or a failure stays done.
//
// The import and the tree check-in commit in groups, so that a tree of many files does
// not cost a commit and its flushes per file. The import commits up to 256 saves in one
// transaction. The check-in copies the bytes of up to 256 files (or 64 MiB) into the
// storage folder without flushing each, then writes their check-ins in one transaction,
// each a savepoint of its own, flushes the storage folder's file system once and only
// then commits. A check-in that fails is rolled back alone (its rows and stored copy
// gone, the file still reserved with its working copy as it was) and ends the walk; the
// group's earlier check-ins commit. A single check-in outside the walk stays one
// transaction of its own, durable at its commit.
//
// What a crash may cost: a kill or power loss before a group's commit leaves every file
// of that group reserved, with its working copy unchanged and no new version row; the
// copies already stored for it are named by no row (as for a single check-in killed
// before its commit). Nothing committed is lost, and no version row ever names a stored
// file that is not on disk.

#include <cstdint>

#include "qor/string.h"

class THE_SOURCE_FOLDER;

// Every local entry of the folder's directory without a child of the same display name
// (compared without case) becomes a new item: a file a reserved THE_FILE without a
// version, a directory a new source folder, imported in turn. Existing children, of
// any kind, are not entered; a symbolic link to a directory is left out (a link to a
// folder above would never end). Reports "Importing" with the local path of each entry.
// ItemError "Don't know local path" when the folder has none; the listing's, the
// item creation's and the saves' errors end the walk.
void importTree(THE_SOURCE_FOLDER& folder);

// Checks in every file below the folder that the user holds in the strict sense
// (reserved by him, on this computer or none recorded, with Add Version), on a new
// branch when branching, each with the description; walks source folders below.
// Reports "Test" with each folder's name and "Check In" with each file's.
// ItemError "Don't know local path" when the folder has none.
void checkInTree(THE_SOURCE_FOLDER& folder, bool branching, const qor::STRING& description);

// Reserves for the task (0 for none) every file below the folder that the user may
// reserve; walks source folders below. Reports "Test" and "Check Out".
// ItemError "Don't know local path" when the folder has none.
void checkOutTree(THE_SOURCE_FOLDER& folder, int32_t taskId);
