#pragma once
// Folder listings sorted by one of six orders, and the same record for one file.

#include <cstdint>

#include "qor/btree.h"
#include "qor/date_time.h"
#include "qor/sorted_array.h"
#include "qor/string.h"

namespace qor {

class DirectoryEntry {
public:
    enum SortType : int {
        byName = 0,
        bySize = 1,          // smaller first
        byCreationTime = 2,  // earlier first
        byLastWriteTime = 3,
        byLastAccessTime = 4,
        foldersFirst = 5,
    };

    // In a listing, the bare name as the folder stores it; for an entry made for one
    // file, the path the caller gave.
    STRING name;
    uint64_t size = 0;
    // UTC date and time with the local offset of that date; the current time until filled.
    // Creation time is the birth time where the file system keeps one, else the last write.
    DateTime creationTime;
    DateTime lastWriteTime;
    DateTime lastAccessTime;
    uint8_t isFolder = 0;
    uint8_t isHidden = 0;   // the name starts with '.'
    uint8_t isReadOnly = 0; // the owner has no write permission
    // Filled by findFile only; a listing leaves them 0.
    uint32_t volumeSerialNumber = 0; // st_dev
    uint64_t fileIndex = 0;          // st_ino
    uint32_t numberOfLinks = 0;      // st_nlink

    explicit DirectoryEntry(const STRING& name = STRING()) : name(name) {}

    // Negative, 0 or positive as this entry comes before, with or after other; entries
    // equal under the type are ordered by name without regard to case. Any other type
    // value orders by name.
    int compare(const DirectoryEntry& other, SortType type) const;

    // Fills everything but the name for the file that the name denotes. A folder, or a
    // file that cannot be opened for reading, is taken from a listing with the name as
    // its pattern: the entry then becomes that listed entry, bare name included.
    // OpenReadError when neither works, StatReadError when the information of the
    // opened file cannot be read, IllegalDate for a time whose year cannot be held.
    void findFile();
    // Fills everything but the name from the file open on the descriptor, as findFile
    // does for a file, without opening it again. StatReadError naming the entry when
    // its information cannot be read, IllegalDate as findFile.
    void describeOpenFile(int fd);
};

class DirectoryList
    : public Btree<DirectoryEntry, DynamicComparator<DirectoryEntry, DirectoryEntry::SortType>, 10, 5> {
public:
    explicit DirectoryList(DirectoryEntry::SortType type = DirectoryEntry::byName)
        : Btree(DynamicComparator<DirectoryEntry, DirectoryEntry::SortType>(type))
    {
    }

    // Fills the listing with the entries matching the pattern: a folder path, '/', and
    // "*.*" (everything, "." and ".." included) or a pattern of '*' and '?' matched
    // case-sensitively. A missing folder, or nothing matching, leaves the listing as it
    // is; any other failure of the search throws OpenReadError, keeping what was read.
    // Times whose year a date cannot hold are shown as the nearest time it can. An
    // entry whose information cannot be read (a folder that may be read but not
    // searched) is still listed: its name, size 0, every time at 0 (1970-01-01 00:00
    // UTC), no flags.
    void readDirectory(const STRING& pattern);

    // Reads the whole folder, then keeps every folder and the files whose names match
    // pattern by the library's wildcard match (case-sensitive); an empty pattern keeps
    // everything.
    void findFiles(const STRING& folder, const STRING& pattern);

    // Removes every entry.
    void clear();
};

} // namespace qor
