#pragma once
// The comparison of a folder tree with the local directories that mirror it: one
// FolderCompareEntry per file that exists on one side only, whose local copy is newer
// or older than its current version, grouped by folder, each group headed by a row
// of its folder. Files equal on both sides do not appear. The directory-diff window
// shows the rows.

#include <cstdint>

#include "Source/Ledra/repository/items/item.h"
#include "qor/sorted_array.h"
#include "qor/string.h"

// The states of a row (FolderCompareEntry::statusCode).
namespace FolderCompareState {
constexpr int none = 0;
constexpr int folder = 1;          // a folder's heading row
constexpr int notLocal = 2;        // the file item has no local file
constexpr int notInRepository = 3; // the local file has no file item and is not ignored
constexpr int newer = 4;           // the local file is newer than the current version
constexpr int older = 5;           // the local file is older than the current version
} // namespace FolderCompareState

struct FolderCompareEntry {
    using KeyType = qor::CI_STRING;

    // The file's name; for a heading row the folder's display path (getItemPath).
    qor::STRING name;
    // The local file's path: the folder's local path and the name.
    qor::STRING path;
    // Days since 30 December 1899, local time: the current version's file date, the
    // local file's last write in whole seconds.
    double repositoryTime = 0;
    double localTime = 0;
    // Byte counts; 64 bits, so that files beyond 4 GiB show their sizes.
    int64_t repositorySize = 0;
    int64_t localSize = 0;
    ItemPointer folder; // the folder whose directory the row belongs to
    ItemPointer item;   // the file item; null for a file that exists only locally
    bool inLocalFileSystem = false;
    bool reserved = false; // by anybody
    bool isFolder = false; // a heading row
    qor::STRING statusText;
    int statusCode = FolderCompareState::none;

    // Rows are found by their names without regard to case.
    KeyType getKey() const { return KeyType(name); }
    void setKey(const KeyType& key) { name = key; }
};

// Rows in the order they were added; a name looked up (getOrCreateElement) finds the
// row whose name equals it without regard to case, or appends one.
class FolderCompareList : public qor::UnorderedMap<FolderCompareEntry> {};

namespace FolderCompareText {
constexpr const char* reserved = "Reserved - ";
constexpr const char* folder = "Folder";
constexpr const char* notLocal = "Not in local file system";
constexpr const char* notInRepository = "Not in repository";
constexpr const char* newer = "Newer";
constexpr const char* older = "Older";
} // namespace FolderCompareText

// The sign of local time minus repository time (both days as above), where a
// difference whose whole seconds (to the millisecond, then truncated toward zero) lie
// between -3 and 3 counts as none: -1, 0 or 1.
int compareLocalTime(double localTime, double repositoryTime);

// Whether a line of an ignore file hides a local file of that name: a wildcard pattern
// ('*' any run of characters, '?' any one), matched case-sensitively against the whole
// name; an empty line hides nothing.
bool ignoreLineMatches(const qor::STRING& line, const qor::STRING& fileName);
