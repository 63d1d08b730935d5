#pragma once
// Access to the file system by name. Every name is a STRING with a character-set tag;
// on disk names are UTF-8 bytes: a name tagged UTF-8 goes out as it stands, any other
// name with 8-bit bytes is read as Windows-1252 (OEM when so tagged) and converted to
// UTF-8 first. Names read back from a folder are tagged Windows-1252 when every
// character has a Windows-1252 form, else UTF-8. Paths use '/'.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <iosfwd>
#include <memory>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <sys/types.h>

#include "qor/string.h"
#include "qor/wide_string.h"

namespace qor {

class DirectoryEntry;

// Kinds of what a name denotes, as exists() reports them.
enum FileKind : int { notFound = 0, isFile = 1, isFolder = 2 };

// The bytes handed to the system for a name: its UTF-8 bytes (STRING::utf8Bytes).
std::string systemName(const STRING& name);
// A name read from the system: ASCII as it stands, Windows-1252 when every character
// fits, else UTF-8 (also when the bytes are not valid UTF-8, so that the name still
// reaches the same file when it is handed back).
STRING nameFromSystem(const char* bytes, std::size_t length);
inline STRING nameFromSystem(const std::string& bytes) { return nameFromSystem(bytes.data(), bytes.size()); }

// Whether a file name matches a search pattern: "*.*" matches every name, otherwise
// '*' and '?' as wildcards, case-sensitive. Both are texts as nameFromSystem gives them.
bool matchFilePattern(const STRING& fileName, const STRING& pattern);

// One entry that a directory search found: its bare name (system bytes) and its path.
struct FoundEntry {
    std::string name;
    std::string path;
    // The descriptor of the folder that was read, valid during the call, for system
    // calls relative to it; -1 for a thing found by its name alone.
    int folder = -1;
    // For a thing found by its name alone: its type bits (S_IFMT) as the search saw
    // them, so that nobody needs to look at it again; 0 when unknown.
    mode_t type = 0;
};

// Directory search: the pattern is a folder path, '/', and a last component that may
// hold wildcards (see matchFilePattern); a pattern without wildcards finds the one
// thing it names. onEntry is called for every match in the system's order, "." and
// ".." included, until it returns false. Returns 0, or the errno of a failed search
// (ENOENT when nothing matches).
int searchDirectory(const STRING& pattern, const std::function<bool(const FoundEntry&)>& onEntry);

// 0 not found, 1 file, 2 folder; with wildcards the first match decides.
int exists(const STRING& name);
int exists(const uSTRING& name);

// 0 when the name can be used in the mode, else -1 with errno set. A folder answers 0
// in every mode; a file is opened to test it (read and write in append mode when
// mode has the write bit 2, else read only).
int accessFile(const STRING& name, int mode);
int accessFile(const uSTRING& name, int mode);
// Whether the process's effective user may write what the name denotes, a folder
// included (for a folder: make and remove names in it).
bool mayWrite(const STRING& name);

// The kind; when something is found the last component of path becomes the name as
// the folder stores it.
int getRealFileName(STRING& path);

// The absolute form of relative, read against the folder of base (a file path, or a
// folder path with a final '/'). Only leading "../" steps are resolved: each takes
// one folder off base's, stops at the root of an absolute base and stays as ".." where
// a relative base has no folder left (or its last one is "..").
CI_STRING makeFullPath(const STRING& base, const STRING& relative);
// path written relative to the folder of base, for links between exported files.
CI_STRING makeRelativePath(const STRING& base, const STRING& path);

// The folder of a path in the system's bytes: "." when it has no '/', "/" for a
// name in the root.
std::string folderOf(const std::string& path);

// Creates every missing folder before the last '/'; failures are ignored.
void makePath(const STRING& path);
// Creates one folder; MakeDirectoryError when it cannot.
void makeDirectory(const STRING& path);
// Creates one folder with exactly the permission bits mode (set-group-id and sticky
// included), whatever the umask, never changing anything put at the name meanwhile
// (qor/detail/os.h). True when it was made; false when something has the name
// already, which stays as it is; MakeDirectoryError for any other failure.
bool makeDirectoryWithMode(const STRING& path, mode_t mode);

// The system calls by name; each returns what the call returns, errno set on failure.
// Descriptors are opened close-on-exec.
int openFileHandle(const STRING& name, int flags, mode_t mode = 0666);
int statFile(const STRING& name, struct stat* info);
FILE* openFile(const STRING& name, const STRING& mode);
// Closes a C file when it goes out of scope.
struct FileCloser {
    void operator()(FILE* file) const { std::fclose(file); }
};
using FilePointer = std::unique_ptr<FILE, FileCloser>;
int removeFile(const STRING& name);
// Removes an empty folder (never a file): 0, or -1 with errno set.
int removeFolder(const STRING& name);
// Read-only, as working copies know it: the owner has no write permission. Clears the
// owner's write bit (readOnly) or sets it on what the name denotes (a link is
// followed); the other bits stay. 0, or -1 with errno set.
int setReadOnly(const STRING& name, bool readOnly);
// Whether the name itself is a symbolic link (a dangling one too).
bool isSymbolicLink(const STRING& name);
int renameFile(const STRING& oldName, const STRING& newName);
// Gives the file at existing (a link there not followed) newName as one more name;
// fails (EEXIST) when something has newName. 0, or -1 with errno set.
int linkFile(const STRING& existing, const STRING& newName);
// Renames only while nothing has the new name: -1 with errno EEXIST when something
// has, also when it appeared just before, and then nothing changes (renameFile
// replaces a file or an empty folder of the new name).
int renameNoReplace(const STRING& oldName, const STRING& newName);
// Sets the permission bits of what the name denotes (links followed). 0, or -1 with
// errno set.
int setFileMode(const STRING& name, mode_t mode);
// The process's file-creation mask (umask), read without changing it.
mode_t fileCreationMask();

// Opens a file for binary reading, as every reader of a whole file does: OpenReadError
// naming it (with the cause) when it cannot be opened, and also for a folder, which
// opens for reading on Linux (EISDIR as the cause). With described, the file is
// described from the open descriptor (its folder test too), so that a caller needing
// its dates looks at it once.
std::ifstream openStreamForReading(const STRING& name);
FilePointer openFileForReading(const STRING& name, DirectoryEntry* described = nullptr);
// The whole content of a regular file, for readers of documents that other documents
// name: OpenReadError for a folder (EISDIR) and for anything else that is not a
// regular file (a pipe or a device: ENOTSUP), which is refused without waiting for a
// writer; ReadError when a read fails.
std::string readRegularFile(const STRING& name);
// A regular file opened for binary reading, refused as readRegularFile refuses what
// is not one (without waiting for a pipe's writer).
FilePointer openRegularFileForReading(const STRING& name);

// ---- Files in folders that other users write (the published keys) ----

// What a name itself holds: a link there is never followed, nor a pipe waited on.
struct FileAtName {
    enum Kind { missing, regularFile, other };
    Kind kind = missing;          // other: a link, a folder, a pipe, a device
    int64_t size = 0;             // of a regular file
    int64_t modificationTime = 0; // of a regular file, seconds since 1970-01-01 UTC
    std::string content;          // of a regular file of at most maxBytes, else empty
};
// Looks at the name without following a link or opening anything but a regular
// file. OpenReadError naming it when it cannot be looked at or opened; ReadError when
// a read fails.
FileAtName readFileAtName(const STRING& name, std::size_t maxBytes);

// Puts the bytes under the name: they go to a new file beside it (created
// exclusively, never through a link, with exactly the permission bits given), which
// takes modificationTime as its access and modification time when it is not 0 and
// is then renamed over the name. Whatever had the name, a link included, is replaced,
// never written through; a failure leaves the name as it was and no new file behind.
// OpenWriteError (the new file cannot be made or renamed), WriteError, DateError,
// each naming the name.
void replaceFile(const STRING& name, std::string_view bytes, mode_t mode, int64_t modificationTime);
// replaceFile, except that nothing that has the name, a link included, is replaced:
// false then (another writer was first), and no new file is left behind.
bool placeNewFile(const STRING& name, std::string_view bytes, mode_t mode, int64_t modificationTime);
// A new, empty file under the name, open for writing: made beside it with exactly
// the permission bits given and renamed over the name, so that whatever had the name,
// a link included, is replaced, never written through. OpenWriteError naming it when
// the file cannot be made or renamed (a folder has the name); nothing is left behind.
FilePointer createReplacingFile(const STRING& name, mode_t mode);

// replaceFile for bytes that arrive in pieces: they go to a new file beside the name,
// which commit renames over it once it is whole. Gone without commit (a write failed,
// a download was cut), it removes the new file and leaves the name as it was.
// OpenWriteError, WriteError, each naming the name.
class ReplacingFile {
public:
    ReplacingFile(const STRING& name, mode_t mode);
    ~ReplacingFile();
    ReplacingFile(const ReplacingFile&) = delete;
    ReplacingFile& operator=(const ReplacingFile&) = delete;

    // The file will take size bytes (os::reserveSpace): said before the writes. What
    // the writes leave of it is given back at commit.
    void reserve(uint64_t size);
    void write(const char* data, std::size_t length);
    void commit();

private:
    void abandon();

    STRING name;
    std::string path;
    std::string temporary;
    int fd = -1;
    uint64_t reserved = 0;
    uint64_t written = 0;
};

// times: seconds since 1970-01-01 UTC, access time first, then modification time.
// 0, or -1 with errno set.
int setFileTimes(const STRING& name, const int32_t times[2]);
int setFileTimes(const uSTRING& name, const int32_t times[2]);
// The same for times beyond the 32-bit range (before 1901, after 2038).
int setFileTimes(const STRING& name, const int64_t times[2]);

// A folder of the current user: "AppData" is $XDG_DATA_HOME, else ~/.local/share;
// empty for any other name or when none is known. Never ends with '/'.
STRING getShellFolder(const char* valueName);
STRING getAppDataFolder();
// The user's configuration folder: XDG_CONFIG_HOME when absolute, else ~/.config;
// empty without HOME.
STRING getConfigFolder();

} // namespace qor
