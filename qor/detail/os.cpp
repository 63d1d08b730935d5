/*
 * Puts plain functions over Linux file, folder and process calls, adding retries, checks on the
 * opened descriptor and clean-up where one call is not enough. Two conventions live side by side:
 * many functions return the call's own result with errno set, while others, such as readAll,
 * syncPath and runProgram, return the error number itself. Several clean-up paths save errno
 * first, as closing or unlinking may change it. The state shared between calls is the calls table
 * (syncPath flushes through it), the createUnnamedFile pointer, and the statics inside
 * creationMask, randomBits and openUnnamed.
 */
#include "qor/detail/os.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <dirent.h>
#include <mutex>
#include <sys/random.h>
#include <sys/sysmacros.h>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace qor::os {

bool writeAll(int fd, const char* data, std::size_t count)
{
    // A write may take fewer bytes than offered: if 4 of 10 are taken, data moves on by 4 and the
    // loop offers the other 6.
    while (count > 0) {
        ssize_t written = ::write(fd, data, count);
        if (written < 0) {
            // EINTR means that a signal came before any byte was taken, so the same bytes are
            // offered again.
            if (errno == EINTR)
                continue;
            return false;
        }
        data += written;
        count -= static_cast<std::size_t>(written);
    }
    return true;
}

void reserveSpace(int fd, uint64_t size)
{
    // fallocate refuses a length of 0, and off_t is signed: a size above INT64_MAX would turn
    // negative in the cast.
    if (size > 0 && size <= static_cast<uint64_t>(INT64_MAX))
        static_cast<void>(::fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(size)));
}

// The size must be the file's exact length: a smaller one would cut off content, a larger one
// would lengthen the file with zeros.
int releaseSpaceBeyond(int fd, uint64_t size) { return ::ftruncate(fd, static_cast<off_t>(size)); }

namespace {

int copyBytes(std::FILE* in, int out, char* block, std::size_t blockSize, bool& readFailed,
              const BlockObserver& onBlock)
{
    // Counts from 0 and serves as a file offset for sync_file_range, so out is expected to stand
    // at its start.
    off64_t written = 0;
    for (;;) {
        const std::size_t count = std::fread(block, 1, blockSize, in);
        // A short count means the end of the file or an error, and ferror tells which. With blocks
        // of 4096, a file of 10000 bytes comes as 4096, 4096 and 1808; one of 8192 ends with a
        // read of 0 bytes, which is neither written nor shown to onBlock.
        if (count < blockSize && std::ferror(in)) {
            readFailed = true;
            return errno;
        }
        if (count > 0 && !writeAll(out, block, count)) {
            readFailed = false;
            return errno;
        }
        // The disk takes a full block while the observer works on it and the next is
        // read, so that the flush at the end has little left to wait for (a file
        // system without it just waits then). The last block is left to whoever
        // flushes the file: nothing is left to overlap with it, and the copies of a
        // group flushed at once then reach the disk together, not one by one.
        if (count == blockSize)
            ::sync_file_range(out, written, static_cast<off64_t>(count), SYNC_FILE_RANGE_WRITE);
        written += static_cast<off64_t>(count);
        // The observer sees a block only once it is written whole, and must not keep the pointer:
        // the next read fills the same memory. Calling an empty std::function would throw, hence
        // the test.
        if (count > 0 && onBlock)
            onBlock(block, count);
        if (count < blockSize)
            return 0;
    }
}

// Gives a new file the owner, group and permission bits of the file it replaces.
// The owner is kept where the system lets us (root or the owner; not for an owner
// unknown here): a save never fails over it, the caller's own then stay. It goes
// first, as a change of owner clears the set-id bits.
int takeOwnerAndMode(int fd, const struct stat& like)
{
    if (::fchown(fd, like.st_uid, like.st_gid) != 0) {
        // Not ours to give: the new file stays the caller's.
    }
    // The mask keeps the permission, set-id and sticky bits and drops the file type: 0100644 gives
    // 0644. Unlike the change of owner, a failure here is reported, and createFileLike then gives
    // the file up.
    return ::fchmod(fd, like.st_mode & 07777);
}

// Closes and removes a file just made whose set-up failed; -1 with that errno.
int abandonNewFile(int fd, const std::string& path)
{
    // Must run straight after the call that failed, before anything else can change errno.
    const int error = errno;
    ::close(fd);
    ::unlink(path.c_str());
    errno = error;
    return -1;
}

int renameNoReplace(const char* from, const char* to)
{
    return ::renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE);
}

constexpr char descriptorFolder[] = "/proc/self/fd/";

// The entries under /proc/self/fd are links themselves, so without AT_SYMLINK_FOLLOW linkat would
// try to link the entry, not the open file. The comparison leaves out the constant's closing null,
// so any name that begins with the folder matches.
int linkName(const char* existing, const char* newName)
{
    // Only a descriptor's name is followed: to the open file it stands for.
    const bool descriptor = std::strncmp(existing, descriptorFolder, sizeof descriptorFolder - 1) == 0;
    return ::linkat(AT_FDCWD, existing, AT_FDCWD, newName, descriptor ? AT_SYMLINK_FOLLOW : 0);
}

int openUnnamed(const std::string& folder, std::optional<mode_t> mode)
{
    // Without /proc such a file could never be given its name.
    static const bool descriptorsLinkable = ::access(descriptorFolder, F_OK) == 0;
    // The answer is found once, at the first call, and kept for the life of the process.
    if (!descriptorsLinkable) {
        errno = ENOENT;
        return -1;
    }
    // The umask narrows the mode given to open, so a requested mode is set again by fchmod: 0666
    // under a umask of 022 starts as 0644 and ends as 0666. Without a requested mode, 0644 stays.
    const int fd = ::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, mode.value_or(0666));
    if (fd < 0 || !mode || ::fchmod(fd, *mode) == 0)
        return fd;
    // Nothing needs unlinking here: a file without a name goes away with its last descriptor.
    const int error = errno;
    ::close(fd);
    errno = error;
    return -1;
}

} // namespace

// The entries are matched to the fields of Calls by position. The two renames have the same type,
// so swapping them would still compile.
const Calls systemCalls = {&::rename, &::fsync, &linkName, &copyBytes, &renameNoReplace};
// A copy, so a replaced entry can be put back from systemCalls.
Calls calls = systemCalls;

int (*const systemCreateUnnamedFile)(const std::string& folder, std::optional<mode_t> mode) = &openUnnamed;
int (*createUnnamedFile)(const std::string& folder, std::optional<mode_t> mode) = &openUnnamed;

// Descriptor 7 gives /proc/self/fd/7. linkName recognises the name by the same constant; it holds
// only in this process and while the descriptor is open.
std::string descriptorName(int fd) { return descriptorFolder + std::to_string(fd); }

int stat(const std::string& path, struct stat* info) { return ::stat(path.c_str(), info); }
int lstat(const std::string& path, struct stat* info) { return ::lstat(path.c_str(), info); }
int fstat(int fd, struct stat* info) { return ::fstat(fd, info); }

int statOrLstat(const std::string& path, struct stat* info)
{
    if (::stat(path.c_str(), info) == 0)
        return 0;
    // When both calls fail, the caller gets the reason of the first, the one that followed the
    // link.
    int error = errno;
    if (::lstat(path.c_str(), info) == 0)
        return 0;
    errno = error;
    return -1;
}

bool exists(const std::string& path)
{
    struct stat info;
    return ::lstat(path.c_str(), &info) == 0;
}

bool isFolder(const std::string& path)
{
    struct stat info;
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

std::optional<struct stat> regularFile(const std::string& path)
{
    struct stat info;
    if (::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode))
        return info;
    return std::nullopt;
}

// Three arguments choose the overload for a name in a folder, AT_FDCWD standing for the current
// one; the fallback for dangling links comes with it.
int statx(const std::string& path, struct statx* info) { return statx(AT_FDCWD, path, info); }

int statx(int fd, struct statx* info)
{
    return ::statx(fd, "", AT_EMPTY_PATH | AT_STATX_SYNC_AS_STAT, statxMask, info);
}

int statx(int folder, const std::string& name, struct statx* info)
{
    if (::statx(folder, name.c_str(), AT_STATX_SYNC_AS_STAT, statxMask, info) == 0)
        return 0;
    int error = errno;
    if (::statx(folder, name.c_str(), AT_STATX_SYNC_AS_STAT | AT_SYMLINK_NOFOLLOW, statxMask, info) == 0)
        return 0;
    errno = error;
    return -1;
}

// Major 8 and minor 1 give 0x801. The cast loses nothing while the major is below 4096 and the
// minor below 2^20.
uint32_t deviceNumber(uint32_t major, uint32_t minor) { return static_cast<uint32_t>(makedev(major, minor)); }

bool readLink(const std::string& path, std::size_t size, std::string& target)
{
    // readlink cuts a long target without a word and adds no closing null, so one spare byte shows
    // the cut: with size 5 the buffer holds 6, a length of 5 is whole, and 6 means that the target
    // may be longer.
    target.assign(size + 1, '\0');
    const ssize_t length = ::readlink(path.c_str(), target.data(), target.size());
    if (length < 0 || static_cast<std::size_t>(length) >= target.size())
        return false;
    target.resize(static_cast<std::size_t>(length));
    return true;
}

int open(const std::string& path, int flags, mode_t mode) { return ::open(path.c_str(), flags | O_CLOEXEC, mode); }

int openFolder(const std::string& path) { return ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); }

int openFolderAt(int folder, const std::string& name)
{
    return ::openat(folder, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

int openForReadingAt(int folder, const std::string& name, bool followLink)
{
    // O_NONBLOCK keeps the open of a pipe without a writer from waiting, and O_NOCTTY keeps a
    // terminal from becoming the process's controlling one.
    const int flags = O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | (followLink ? 0 : O_NOFOLLOW);
    return ::openat(folder, name.c_str(), flags);
}

int lstatAt(int folder, const std::string& name, struct stat* info)
{
    return ::fstatat(folder, name.c_str(), info, AT_SYMLINK_NOFOLLOW);
}

int lstatx(int folder, const std::string& name, struct statx* info)
{
    return ::statx(folder, name.c_str(), AT_SYMLINK_NOFOLLOW | AT_STATX_SYNC_AS_STAT, statxMask, info);
}

int mkdirAt(int folder, const std::string& name) { return ::mkdirat(folder, name.c_str(), 0777); }
int unlinkAt(int folder, const std::string& name) { return ::unlinkat(folder, name.c_str(), 0); }
int makePipe(int ends[2]) { return ::pipe2(ends, O_CLOEXEC | O_NONBLOCK); }
ssize_t write(int fd, const char* bytes, std::size_t count) { return ::write(fd, bytes, count); }

namespace {
// The descriptor when it is open on a regular file (described in info); else it is
// closed and -1 comes back with errno set, EISDIR for a folder and ENOTSUP for
// anything else.
int regularOrClosed(int fd, struct stat* info)
{
    if (fd < 0)
        return -1;
    int error = 0;
    // The check is made on the open descriptor, not on the path beforehand, so what is checked is
    // what the caller will read or write, even if the name changes hands meanwhile.
    if (::fstat(fd, info) != 0)
        error = errno;
    else if (S_ISDIR(info->st_mode))
        error = EISDIR;
    else if (!S_ISREG(info->st_mode))
        error = ENOTSUP;
    if (error == 0)
        return fd;
    ::close(fd);
    errno = error;
    return -1;
}
} // namespace

int openRegularFile(const std::string& path, struct stat* info)
{
    return regularOrClosed(open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY), info);
}
int openForAppending(const std::string& path, mode_t mode)
{
    struct stat info{};
    return regularOrClosed(open(path, O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY, mode), &info);
}

std::FILE* openFile(const std::string& path, const char* mode)
{
    std::string how = mode;
    // "rb" becomes "rbe"; a mode that has the 'e' already stays as it is.
    if (how.find('e') == std::string::npos)
        how += 'e';
    return std::fopen(path.c_str(), how.c_str());
}

std::FILE* openDescriptor(int fd, const char* mode) { return ::fdopen(fd, mode); }

int close(int fd) { return ::close(fd); }
ssize_t read(int fd, char* buffer, std::size_t count) { return ::read(fd, buffer, count); }
ssize_t readAt(int fd, char* buffer, std::size_t count, off_t offset) { return ::pread(fd, buffer, count, offset); }
off_t seek(int fd, off_t offset) { return ::lseek(fd, offset, SEEK_SET); }
int fileDescriptor(std::FILE* file) { return ::fileno(file); }

off_t sizeOf(std::FILE* file)
{
    if (::fseeko(file, 0, SEEK_END) != 0)
        return -1;
    const off_t size = ::ftello(file);
    // The size is given only once the stream is back at its start, as the caller reads from there;
    // a stream that cannot seek, such as a pipe, gives -1.
    if (size < 0 || ::fseeko(file, 0, SEEK_SET) != 0)
        return -1;
    return size;
}

int tryOpen(const std::string& path, bool forWriting)
{
    // Neither O_CREAT nor O_TRUNC is given, so a trial open makes no file and empties none.
    int fd = ::open(path.c_str(), (forWriting ? O_RDWR | O_APPEND : O_RDONLY) | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return -1;
    ::close(fd);
    return 0;
}

// AT_EACCESS judges by the effective user and group, as open does; plain access would take the
// real ones.
int accessForWriting(const std::string& path) { return ::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS); }

int unlink(const std::string& path) { return ::unlink(path.c_str()); }

int setOwnerWritable(const std::string& path, bool writable)
{
    struct stat info;
    if (::stat(path.c_str(), &info) != 0)
        return -1;
    const mode_t mode = info.st_mode & 07777;
    // Only the owner's write bit moves: 0644 becomes 0444 when cleared, and 0444 becomes 0644 when
    // set.
    return ::chmod(path.c_str(), writable ? mode | S_IWUSR : mode & ~mode_t{S_IWUSR});
}

// Reads as (removed or ENOENT) ? 0 : errno, so a file that was already missing counts as success.
int removeIfThere(const std::string& path) { return ::unlink(path.c_str()) == 0 || errno == ENOENT ? 0 : errno; }

int mkdir(const std::string& path) { return ::mkdir(path.c_str(), 0777); }
int rmdir(const std::string& path) { return ::rmdir(path.c_str()); }

int mkdirWithMode(const std::string& path, mode_t mode)
{
    if (::mkdir(path.c_str(), 0700) != 0)
        return -1;
    const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return -1;
    struct stat info;
    int result = ::fstat(fd, &info);
    if (result == 0 && info.st_uid != ::geteuid()) {
        errno = EPERM;
        result = -1;
    }
    // The folder is removed only when fchmod fails. After a failed fstat or owner check the name
    // may belong to something else, which is left alone.
    if (result == 0 && (result = ::fchmod(fd, mode)) != 0)
        ::rmdir(path.c_str()); // an empty private folder would shut the others out
    const int error = errno;
    ::close(fd);
    errno = error;
    return result;
}

int chmod(const std::string& path, mode_t mode) { return ::chmod(path.c_str(), mode); }

int chown(const std::string& path, uid_t owner, gid_t group) { return ::chown(path.c_str(), owner, group); }

mode_t creationMask()
{
    // The kernel reports it (Linux 4.7 on); umask() itself can only be read by
    // setting it, which other threads creating files at that moment would see.
    if (std::FILE* status = std::fopen("/proc/self/status", "re")) {
        char line[256];
        unsigned mask = 0;
        bool found = false;
        // The space in the format also matches the tab after the colon, and %o reads the digits as
        // octal: 0022 gives 18.
        while (!found && std::fgets(line, sizeof line, status))
            found = std::sscanf(line, "Umask: %o", &mask) == 1;
        std::fclose(status);
        if (found)
            return static_cast<mode_t>(mask & 0777);
    }
    // Without the lock, a second caller could read the 022 set for a moment by the first, and put
    // that back as the process's mask for good.
    static std::mutex maskLock;
    const std::lock_guard<std::mutex> guard(maskLock);
    const mode_t mask = ::umask(022);
    ::umask(mask);
    return mask;
}

int mkdirPrivate(const std::string& path) { return ::mkdir(path.c_str(), 0700); }

bool isPrivateFolder(const std::string& path)
{
    struct stat info;
    // lstat describes a link as a link, so one that leads to a private folder fails S_ISDIR. The
    // mode must match in full: 02700, with its set-group-id bit, is refused.
    return ::lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == ::geteuid() &&
           (info.st_mode & 07777) == 0700;
}

bool makeTemporaryFolder(std::string& pattern) { return ::mkdtemp(pattern.data()) != nullptr; }

int setTimes(const std::string& path, int64_t access, int64_t modification)
{
    // The system takes the access time first and the modification time second.
    struct timespec values[2] = {{static_cast<time_t>(access), 0}, {static_cast<time_t>(modification), 0}};
    return ::utimensat(AT_FDCWD, path.c_str(), values, 0);
}

int setTimes(int fd, int64_t access, int64_t modification)
{
    struct timespec values[2] = {{static_cast<time_t>(access), 0}, {static_cast<time_t>(modification), 0}};
    return ::futimens(fd, values);
}

int readAll(int fd, std::size_t sizeHint, std::string& content)
{
    constexpr std::size_t growth = 1 << 16; // for a file that grows while it is read
    // The extra byte lets an exact hint end without growing: for 5 bytes the buffer holds 6, the
    // first read brings 5, and the next finds room, returns 0 and ends the loop.
    content.assign(sizeHint + 1, '\0');
    std::size_t size = 0;
    for (;;) {
        // The buffer must never be full at the read: asking for 0 bytes returns 0, which would
        // pass for the end of the file.
        if (size == content.size())
            content.resize(size + growth);
        const ssize_t n = ::read(fd, content.data() + size, content.size() - size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return errno;
        if (n == 0)
            break;
        size += static_cast<std::size_t>(n);
    }
    content.resize(size);
    return 0;
}

int syncPath(const std::string& path, bool folder)
{
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | (folder ? O_DIRECTORY : O_NOFOLLOW));
    if (fd < 0)
        return errno;
    // The errno is taken before close can change it.
    int result = calls.fsync(fd) == 0 ? 0 : errno;
    ::close(fd);
    return folder && result == EINVAL ? 0 : result;
}

int syncFileSystem(const std::string& folder)
{
    const int fd = ::open(folder.c_str(), O_RDONLY | O_CLOEXEC | O_DIRECTORY);
    if (fd < 0)
        return errno;
    const int result = ::syncfs(fd) == 0 ? 0 : errno;
    ::close(fd);
    return result;
}

int createFileLike(const std::string& path, const struct stat* like)
{
    // O_EXCL fails with EEXIST when anything has the name, a link included, so abandonNewFile
    // unlinks only a file made here.
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, like ? 0600 : 0666);
    if (fd < 0 || !like || takeOwnerAndMode(fd, *like) == 0)
        return fd;
    return abandonNewFile(fd, path);
}

int createFileWithMode(const std::string& path, mode_t mode)
{
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    if (fd < 0)
        return -1;
    if (::fchmod(fd, mode) != 0)
        return abandonNewFile(fd, path);
    return fd;
}

FolderListing::FolderListing(const std::string& path) : folder(::opendir(path.c_str())) {}

FolderListing::FolderListing(int openFolder) : folder(nullptr)
{
    // Opening "." anew gives the listing a read position of its own; a duplicate would share the
    // position of the given descriptor.
    const int own = ::openat(openFolder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (own < 0)
        return;
    // On success the stream owns the new descriptor and closedir closes it; on failure it is still
    // ours to close.
    folder = ::fdopendir(own);
    if (!folder) {
        const int error = errno;
        ::close(own);
        errno = error;
    }
}

FolderListing::~FolderListing()
{
    if (folder)
        ::closedir(static_cast<DIR*>(folder));
}

int FolderListing::descriptor() const { return ::dirfd(static_cast<DIR*>(folder)); }

const char* FolderListing::next()
{
    // readdir returns null both at the end and on a failure, and leaves errno alone at the end, so
    // clearing it first is what lets the caller tell the two apart. The listing must be open, and
    // the name may be overwritten by the next call.
    errno = 0;
    const struct dirent* entry = ::readdir(static_cast<DIR*>(folder));
    return entry ? entry->d_name : nullptr;
}

pid_t processId() { return ::getpid(); }
uid_t effectiveUser() { return ::geteuid(); }

int changeFolder(const std::string& path) { return ::chdir(path.c_str()); }

int runProgram(const std::string& program, const std::vector<std::string>& argv, bool searchPath, bool wait,
               int& exitStatus, std::string* output, const std::string& workingFolder)
{
    std::vector<char*> arguments;
    // The array only points into argv's strings, which must stay unchanged until the program is
    // started.
    for (const std::string& argument : argv)
        arguments.push_back(const_cast<char*>(argument.c_str()));
    arguments.push_back(nullptr);
    int pipeEnds[2] = {-1, -1};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (output) {
        if (::pipe2(pipeEnds, O_CLOEXEC) != 0) {
            const int error = errno;
            posix_spawn_file_actions_destroy(&actions);
            return error;
        }
        // Both pipe ends are close-on-exec, but the copy made as descriptor 1 is not, so the
        // program keeps just its standard output.
        posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], 1);
    }
    // The child alone starts in the folder: this process's current folder stays.
    if (!workingFolder.empty())
        posix_spawn_file_actions_addchdir_np(&actions, workingFolder.c_str());
    pid_t child = 0;
    const int started = searchPath
                            ? ::posix_spawnp(&child, program.c_str(), &actions, nullptr, arguments.data(), environ)
                            : ::posix_spawn(&child, program.c_str(), &actions, nullptr, arguments.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent's write end must be closed before reading: while it is open, the read would never
    // report the end. The end comes when the last holder closes its copy, which may be a process
    // that the program itself started.
    if (output) {
        ::close(pipeEnds[1]);
        if (started == 0) {
            char block[4096];
            for (ssize_t count; (count = ::read(pipeEnds[0], block, sizeof block)) != 0;) {
                if (count < 0 && errno == EINTR)
                    continue;
                if (count < 0)
                    break;
                output->append(block, static_cast<std::size_t>(count));
            }
        }
        ::close(pipeEnds[0]);
    }
    // posix_spawn returns the error number and does not report through errno, so it is passed on
    // as it is.
    if (started != 0)
        return started;
    // An ended child stays a zombie until someone waits for it, so a detached thread does. It
    // takes child by value, as it may outlive this call; exitStatus is not set on this path.
    if (!wait && !output) {
        std::thread([child] {
            int status = 0;
            while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
            }
        }).detach();
        return 0;
    }
    // The status is stored raw: an exit code of 3 arrives as 0x300, to be read with WIFEXITED and
    // WEXITSTATUS.
    while (::waitpid(child, &exitStatus, 0) < 0) {
        if (errno != EINTR)
            return errno;
    }
    return 0;
}

std::string hostName()
{
    char buffer[HOST_NAME_MAX + 1] = {};
    // The last byte is kept from gethostname and stays zero, so the text is closed even if the
    // name was cut.
    return ::gethostname(buffer, sizeof buffer - 1) == 0 ? std::string(buffer) : std::string();
}

uint64_t randomBits()
{
    static std::atomic<uint64_t> counter{0};
    uint64_t bits;
    // GRND_NONBLOCK makes the call fail, not wait, while the system's random pool is not ready.
    // The process id in the upper half is then combined with a counter whose step is odd, so
    // within one process its values repeat only after 2^64 such calls.
    if (::getrandom(&bits, sizeof bits, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof bits))
        bits = (static_cast<uint64_t>(::getpid()) << 32) ^ counter.fetch_add(0x9E3779B97F4A7C15u);
    return bits;
}

} // namespace qor::os
