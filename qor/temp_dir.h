#pragma once
// The user's private folder for temporary files, and writing a file into it.
//
// The folder is $XDG_RUNTIME_DIR/ledra/ (made with mode 0700 when missing) while the
// runtime folder is set to an absolute path; otherwise, or when that folder cannot be
// used, a folder that mkdtemp makes under $TMPDIR (or /tmp) once per process. A folder
// that exists already is taken only when it is a real directory (not a link) owned by
// the user with mode 0700, so that nobody else can read what is written there nor
// plant anything in it.

#include "qor/string.h"

namespace qor {

// The folder's path, without a final '/'. MakeDirectoryError when no private folder
// can be had. Safe to call from several threads.
STRING getPrivateTempFolder();

// Writes the text's bytes as the file fileName (a bare name: no '/', not "." or "..")
// in the private folder and returns its path. The bytes go to a new file that then
// takes the name in one rename, so whatever had the name before (also a symbolic
// link) is replaced, never written through. OpenWriteError for a bad name or a file
// that cannot be made; WriteError when the bytes cannot be written; MakeDirectoryError
// as getPrivateTempFolder. A failed write leaves nothing behind.
STRING writePrivateTempFile(const STRING& fileName, const STRING& text);

} // namespace qor
