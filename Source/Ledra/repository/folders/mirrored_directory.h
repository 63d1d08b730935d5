#pragma once
// A local directory as the refresh of sync folders reads it. The refresh often runs
// unattended over directories other programs and users write, so nothing found there
// may lead it elsewhere or hold it up: every directory below the mapped one is opened
// from its parent and never through a link, entries are classed without following
// links, and a file is opened without waiting and read only while it is a regular
// file. A link to a regular file inside the mapped directory stands for that file;
// every other link, pipe, socket and device is left out as if it were not there.

#include <ctime>
#include <string>
#include <vector>

#include "qor/string.h"

struct MirroredEntry {
    qor::STRING name;
    bool isFolder = false;
    struct timespec created{};  // the birth time where the file system keeps one, else the last write
    struct timespec modified{};
    bool throughLink = false;   // a link to a file inside the mapped directory
};

class MirroredDirectory {
public:
    // The mapped directory itself, at the path the user gave (a link there is his
    // choice and is followed). OpenReadError naming the path, with the system's
    // reason, when it is no directory that can be listed (missing included).
    explicit MirroredDirectory(const qor::STRING& path);
    // The sub-directory of that name, opened from this one and never through a link:
    // OpenReadError naming its path when it is missing, a link or no directory. With
    // create a missing one is made first (where the source folders write their
    // files): MakeDirectoryError naming the path when that fails.
    MirroredDirectory(const MirroredDirectory& parent, const qor::STRING& name, bool create = false);
    MirroredDirectory(MirroredDirectory&& other) noexcept;
    MirroredDirectory(const MirroredDirectory&) = delete;
    MirroredDirectory& operator=(const MirroredDirectory&) = delete;
    MirroredDirectory& operator=(MirroredDirectory&& other) noexcept;
    ~MirroredDirectory();

    // The path the directory was reached by, ending with '/'.
    const qor::STRING& path() const { return directoryPath; }

    // The files and directories in it, "." and ".." left out, sorted by name with
    // ASCII letters folded (exact bytes breaking ties). ReadError naming the path when
    // the listing fails part way.
    std::vector<MirroredEntry> list() const;

    // The checksum text (file_checksum.h) of the entry's content, read through a
    // descriptor opened without waiting and only while it is a regular file (inside the
    // mapped directory for an entry through a link). OpenReadError or ReadError naming
    // the file.
    qor::STRING checksumOf(const MirroredEntry& entry) const;

    // Removes a symbolic link at the name, so that a file written there goes into this
    // directory and not where the link points; anything else stays. WriteError naming
    // the path when the link cannot be removed.
    void removeLinkAt(const qor::STRING& name) const;

private:
    int descriptor = -1;
    qor::STRING directoryPath;
    std::string mappedRoot; // the real path of the mapped directory, without a final '/'

    bool isInsideMapped(const std::string& realPath) const;
};

// The sub-directory path of a folder item below the mapped folder, opened step by step
// from the mapped directory: the display names from the mapped folder down, the
// mapped folder's own directory first. Used by a refresh that starts below the
// mapped folder.
// With create, missing steps are made (the source folders' writes).
MirroredDirectory openMirroredPath(const qor::STRING& mappedPath, const std::vector<qor::STRING>& names,
                                   bool create = false);
