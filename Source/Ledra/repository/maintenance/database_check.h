#pragma once
// The database check: the repository's bookkeeping held against itself and against
// the files on disk, above the items, files and storage it reads. Statements run on
// the calling thread's connection to the repository database.

// Checks the repository's bookkeeping against itself and against the files on
// disk, writing each problem as a line of checkDB.log in the user's private
// temporary folder (made anew, mode 0600, never written through a link). Three
// walks in ID order, each row reported as "Checking" and its text (with " " and
// the problems so far once there are some) to the status sink, which can stop them:
// the stored files of I_STORAGE (the file, its checksum, its usage count), the
// file records of I_FILES (usage count, current version), and the items of
// ITEM_TREE (parent, file record, a mirrored file's checksum). Two repairs, each
// one conditional statement of its own: an empty checksum is filled while still
// empty, an item whose parent is missing goes with its subtree into the company
// volume as "name(id)" while the parent is still missing. With waitForIdle (the
// unattended check) each row waits, in the sink's job, until the user has been
// idle for a minute. At the end the log is opened when it has lines; otherwise a
// complete check that is not unattended says "No errors" in a box.
// StorageNotSetError, and nothing done, without a storage root; the failures of
// making the log before anything is checked; DatabaseError of the walks and of a
// repair's statements, qor::WriteError for a log that cannot be written: the lines
// so far stay, nothing is shown.
void checkDatabase(bool waitForIdle);
