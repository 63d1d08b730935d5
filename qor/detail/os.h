#pragma once
// For the library's own use: the file layer's one door to the operating system. Every
// POSIX call of the file functions is made behind these declarations, on system names
// (the bytes that systemName gives, qor/file.h): the public functions convert a STRING
// name once and pass the bytes on.
//
// Unless a function says otherwise it returns what its call returns, with errno set on
// failure. Descriptors are opened close-on-exec.
//
// rename, fsync, link, the rename that never replaces and the copy of a file's bytes go
// through a table of function pointers, so that tests can make them fail where the
// file system would not.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <fcntl.h>
#include <functional>
#include <optional>
#include <string>
#include <vector>
#include <sys/stat.h>
#include <sys/types.h>

namespace qor::os {

// ---- The replaceable calls ----

// Sees each block of a copy as it is read (a digest taken on the way); may be empty.
using BlockObserver = std::function<void(const char* bytes, std::size_t count)>;

struct Calls {
    int (*rename)(const char* from, const char* to);
    int (*fsync)(int fd);
    // A link at existing is not followed, except a descriptor's name (descriptorName):
    // that gives the open file itself one more name.
    int (*link)(const char* existing, const char* newName);
    // Copies what is left of in to out through block, showing each block read to
    // onBlock: 0, or the errno of the side that failed, readFailed telling which.
    int (*copyBytes)(std::FILE* in, int out, char* block, std::size_t blockSize, bool& readFailed,
                     const BlockObserver& onBlock);
    // Renames only while nothing has the new name (EEXIST otherwise), in one step:
    // unlike rename, never over an empty folder or a file.
    int (*renameNoReplace)(const char* from, const char* to);
};
// What the file layer calls; the system's own calls unless a test replaced them.
extern Calls calls;
extern const Calls systemCalls;

// Creates a file without a name in the folder, open for writing, which linking its
// descriptorName names later: with exactly the permission bits mode (the umask does
// not narrow them), or 0666 less the umask without one. The descriptor, or -1 with
// errno: EOPNOTSUPP (the file system), EISDIR or EINVAL (the kernel) when such a file
// cannot be made there, ENOENT when the descriptors' names cannot be linked (no
// /proc), or the open's failure. A test puts one here that refuses, as a file system
// without them would.
extern int (*createUnnamedFile)(const std::string& folder, std::optional<mode_t> mode);
extern int (*const systemCreateUnnamedFile)(const std::string& folder, std::optional<mode_t> mode);
// The name under /proc through which an open descriptor's file can be linked.
std::string descriptorName(int fd);

// ---- Information ----

int stat(const std::string& path, struct stat* info);
int lstat(const std::string& path, struct stat* info);
int fstat(int fd, struct stat* info);
// Follows links; a dangling link is still something under the name, described as itself.
int statOrLstat(const std::string& path, struct stat* info);
// Whether anything is under the name, a dangling link included.
bool exists(const std::string& path);
bool isFolder(const std::string& path);
// A regular file's information (links followed), or nothing.
std::optional<struct stat> regularFile(const std::string& path);

// The fields that the listings read; links are followed, a dangling link is
// described as itself.
constexpr unsigned statxMask = STATX_BASIC_STATS | STATX_BTIME;
int statx(const std::string& path, struct statx* info);
int statx(int fd, struct statx* info);
// The same for a name in a folder opened for reading (FolderListing::descriptor), which
// spares the system the walk along the folder's path.
int statx(int folder, const std::string& name, struct statx* info);
uint32_t deviceNumber(uint32_t major, uint32_t minor);

// The target that the link at path names, read with room for size bytes (the link's
// st_size); false when it cannot be read whole.
bool readLink(const std::string& path, std::size_t size, std::string& target);

// ---- Descriptors ----

int open(const std::string& path, int flags, mode_t mode = 0666);
// A folder opened for reading, for calls relative to it; links at the path are followed.
int openFolder(const std::string& path);
// The same for a name in an open folder, never through a link at the name.
int openFolderAt(int folder, const std::string& name);
// A name in an open folder opened for reading without waiting (as openRegularFile);
// a link at the name is followed only when followLink says so.
int openForReadingAt(int folder, const std::string& name, bool followLink);
// A name in an open folder described as itself, a link not followed.
int lstatAt(int folder, const std::string& name, struct stat* info);
int lstatx(int folder, const std::string& name, struct statx* info);
int mkdirAt(int folder, const std::string& name);
int unlinkAt(int folder, const std::string& name);
// A pipe whose two ends do not block (ends[0] reads, ends[1] writes).
int makePipe(int ends[2]);
// One write of at most count bytes, as the system's call makes it (safe in a signal
// handler); the bytes written, or -1 with errno.
ssize_t write(int fd, const char* bytes, std::size_t count);
// Opens a regular file for reading without waiting (a pipe without a writer cannot
// hold the reader up) and describes it in info: the descriptor, or -1 with errno set,
// EISDIR for a folder and ENOTSUP for anything else that is not a regular file.
int openRegularFile(const std::string& path, struct stat* info);
// Opens the regular file at the path for appending, made with mode (less the umask)
// when missing, never through a link at the path and without waiting for a pipe:
// the descriptor, or -1 with errno set, ELOOP for a link, EISDIR for a folder and
// ENOTSUP for anything else that is not a regular file.
int openForAppending(const std::string& path, mode_t mode);
// The C runtime's fopen; 'e' (close-on-exec) is added to the mode.
std::FILE* openFile(const std::string& path, const char* mode);
// The C runtime's fdopen: a stream over the open descriptor, which it then owns.
std::FILE* openDescriptor(int fd, const char* mode);
int close(int fd);
ssize_t read(int fd, char* buffer, std::size_t count);
// pread: count bytes from offset on, the descriptor's own position left as it is.
ssize_t readAt(int fd, char* buffer, std::size_t count, off_t offset);
off_t seek(int fd, off_t offset);
int fileDescriptor(std::FILE* file);
// The size of an open C file, leaving it at its start; -1 when it cannot tell.
off_t sizeOf(std::FILE* file);
// Whether the file can be opened to read it, or to write it in append mode (without
// changing it); 0, or -1 with errno set.
int tryOpen(const std::string& path, bool forWriting);
// Whether the caller may write the file, as opening it for writing would judge.
int accessForWriting(const std::string& path);

// ---- Changes ----

int unlink(const std::string& path);
// Sets or clears the owner's write permission of what path names (a link is
// followed); the other permission bits stay.
int setOwnerWritable(const std::string& path, bool writable);
// Removes a file that may be missing; 0 or the errno.
int removeIfThere(const std::string& path);
int mkdir(const std::string& path);
// Removes an empty folder.
int rmdir(const std::string& path);
// Creates a folder with exactly the permission bits given (set-group-id and sticky
// included; the umask does not narrow them). It is made private and then given the
// mode through a descriptor of what has the name, refused (EPERM) unless that is a
// folder of the caller's, so that nothing put in its place meanwhile is changed. A
// folder whose mode cannot be set is removed again.
int mkdirWithMode(const std::string& path, mode_t mode);
// Sets the permission bits; links are followed.
int chmod(const std::string& path, mode_t mode);
// Sets owner and group ((uid_t)-1 or (gid_t)-1 keep one); links are followed.
int chown(const std::string& path, uid_t owner, gid_t group);
// The process's file-creation mask, read without changing it.
mode_t creationMask();
// Seconds since 1970-01-01 UTC.
int setTimes(const std::string& path, int64_t access, int64_t modification);
// Flushes a file or a folder to disk; 0 or the errno. Some file systems cannot flush a
// folder (EINVAL): their renames are as durable as they get.
int syncPath(const std::string& path, bool folder);
// Flushes the whole file system that holds the folder (syncfs); 0 or the errno.
int syncFileSystem(const std::string& folder);
// Creates a file exclusively, never through a link at its name. With like (the file it
// will replace) it takes like's owner (where the system lets us: a save never fails
// over it) and permission bits, and is created 0600 until then so that it is never
// more open than that file. The descriptor, or -1 with errno.
int createFileLike(const std::string& path, const struct stat* like);
// Creates a file exclusively, never through a link at its name, with exactly the
// permission bits given (the umask does not narrow them). The descriptor, or -1 with
// errno.
int createFileWithMode(const std::string& path, mode_t mode);
// Sets the times of an open file (seconds since 1970-01-01 UTC).
int setTimes(int fd, int64_t access, int64_t modification);
// Reads what is left of a file, sizeHint bytes expected; 0 or the errno.
int readAll(int fd, std::size_t sizeHint, std::string& content);
// Writes every byte; false with errno set when a write fails.
bool writeAll(int fd, const char* data, std::size_t count);
// Takes the blocks for the first size bytes of a file about to be written, at once,
// its length left as it is: the writes then spare the file system taking them one by
// one. Only a help: where the file system cannot, the writes take them as before.
void reserveSpace(int fd, uint64_t size);
// Gives back the blocks reserved beyond the file's length, which is size: they would
// stay taken with the file otherwise. 0, or -1 with errno.
int releaseSpaceBeyond(int fd, uint64_t size);

// ---- Folders ----

// The names in a folder, in the system's order, "." and ".." included.
class FolderListing {
public:
    explicit FolderListing(const std::string& path);
    // The folder open at the descriptor, read through a descriptor of its own: the
    // given one stays open.
    explicit FolderListing(int openFolder);
    FolderListing(const FolderListing&) = delete;
    FolderListing& operator=(const FolderListing&) = delete;
    ~FolderListing();

    // False when the folder cannot be read, with errno set.
    bool isOpen() const { return folder != nullptr; }
    // The next name; nullptr at the end (errno 0) or on a failure (errno set).
    const char* next();
    // The open folder's descriptor, for calls relative to it; valid while the listing is.
    int descriptor() const;

private:
    void* folder;
};

// ---- Private folders ----

// Creates a folder that only its owner may enter (mode 0700).
int mkdirPrivate(const std::string& path);
// Whether the path is a real folder (not a link) of the effective user with mode 0700.
bool isPrivateFolder(const std::string& path);
// mkdtemp: a new private folder, the pattern's last six X replaced; false with errno.
bool makeTemporaryFolder(std::string& pattern);

// ---- The process ----

pid_t processId();
uid_t effectiveUser();
// Makes the folder the process's current folder (chdir).
int changeFolder(const std::string& path);
// Starts the program with the arguments (argv[0] included) in the process's
// environment and current folder, without a shell: through PATH when searchPath.
// output: its standard output is read whole into it, and the call waits. wait: the
// call waits for its end (its status in exitStatus, as waitpid gives it). Otherwise
// the program runs on, reaped by the system. 0, or the errno of the start.
int runProgram(const std::string& program, const std::vector<std::string>& argv, bool searchPath, bool wait,
               int& exitStatus, std::string* output, const std::string& workingFolder = std::string());
// The machine's host name; empty when the system cannot tell.
std::string hostName();

// ---- Others ----

// 64 bits for a temporary name, different in every call and every process.
uint64_t randomBits();

} // namespace qor::os
