#include "qor/safe_save.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <optional>
#include <string>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include "qor/directory.h"
#include "qor/exceptions.h"
#include "qor/file.h"

namespace qor {

namespace {

// One block per copy, so that copies on several threads never share it.
constexpr std::size_t copyBlockSize = 4 * 1024 * 1024;

const char* const newSuffix = ".new";
const char* const backupSuffix = ".backup";

// Modes 1 and 3 write the new content beside the file, under name.new.
bool writesBeside(SafeSaveMode mode)
{
    return mode == 1 || mode == 3;
}

bool isThere(const std::string& path)
{
    struct stat info;
    return ::lstat(path.c_str(), &info) == 0;
}

// Flushes a file or a folder to disk; 0 or the errno. Some file systems cannot
// flush a folder (EINVAL): their renames are as durable as they get.
int syncPath(const std::string& path, bool folder)
{
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | (folder ? O_DIRECTORY : O_NOFOLLOW));
    if (fd < 0)
        return errno;
    int result = ::fsync(fd) == 0 ? 0 : errno;
    ::close(fd);
    return folder && result == EINVAL ? 0 : result;
}

// Removes a file that may be missing; 0 or the errno.
int removeIfThere(const std::string& path)
{
    return ::unlink(path.c_str()) == 0 || errno == ENOENT ? 0 : errno;
}

bool writeAll(int fd, const char* data, std::size_t count)
{
    while (count > 0) {
        ssize_t written = ::write(fd, data, count);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += written;
        count -= static_cast<std::size_t>(written);
    }
    return true;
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
    return ::fchmod(fd, like.st_mode & 07777);
}

// Creates a file exclusively, never through a link at its name. With like (the file
// it will replace) it takes like's owner and mode, and is created 0600 until then so
// that it is never more open than that file. The descriptor, or -1 with errno.
int createFileLike(const std::string& path, const struct stat* like)
{
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, like ? 0600 : 0666);
    if (fd < 0 || !like || takeOwnerAndMode(fd, *like) == 0)
        return fd;
    const int error = errno;
    ::close(fd);
    ::unlink(path.c_str());
    errno = error;
    return -1;
}

// A regular file's information, or nothing.
std::optional<struct stat> regularFile(const std::string& path)
{
    struct stat info;
    if (::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode))
        return info;
    return std::nullopt;
}

// A file under a unique name beside its final one; removed unless kept.
struct TempFile {
    std::string path;
    int fd = -1;
    bool keep = false;

    TempFile() = default;
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;
    ~TempFile()
    {
        if (fd >= 0)
            ::close(fd);
        if (!keep && !path.empty())
            ::unlink(path.c_str());
    }

    // Closes the descriptor; 0 or the errno.
    int close()
    {
        int result = ::close(fd) == 0 ? 0 : errno;
        fd = -1;
        return result;
    }
};

// The file that writing the path would reach: links at its last component are
// followed (also a link to a file not there yet), as opening it for writing would.
// A loop of links is left to fail where the file is opened.
std::string followLinks(std::string path)
{
    for (int step = 0; step < 40; ++step) {
        struct stat info;
        if (::lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode))
            return path;
        std::string target(static_cast<std::size_t>(info.st_size > 0 ? info.st_size : 4096) + 1, '\0');
        const ssize_t length = ::readlink(path.c_str(), target.data(), target.size());
        if (length < 0 || static_cast<std::size_t>(length) >= target.size())
            return path;
        target.resize(static_cast<std::size_t>(length));
        path = target.front() == '/' ? target : folderOf(path) + "/" + target;
    }
    return path;
}

} // namespace

STRING savedFileName(const STRING& name)
{
    const std::string path = systemName(name);
    const std::string target = followLinks(path);
    return target == path ? name : nameFromSystem(target);
}

namespace {

// Six characters for a temporary name, different in every call and every process.
std::string randomChars()
{
    static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    static std::atomic<uint64_t> counter{0};
    uint64_t bits;
    if (::getrandom(&bits, sizeof bits, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof bits))
        bits = (static_cast<uint64_t>(::getpid()) << 32) ^ counter.fetch_add(0x9E3779B97F4A7C15u);
    std::string chars(6, ' ');
    for (char& c : chars) {
        c = alphabet[bits % (sizeof alphabet - 1)];
        bits /= sizeof alphabet - 1;
    }
    return chars;
}

// A short name of its own in the final file's folder, whatever that file's name's
// length: ".XXXXXX.tmp".
void createBeside(TempFile& temp, const STRING& destination, const std::string& final, const struct stat* like)
{
    const std::string folder = folderOf(final) + "/.";
    for (int attempt = 0; attempt < 100; ++attempt) {
        temp.path = folder + randomChars() + ".tmp";
        temp.fd = createFileLike(temp.path, like);
        if (temp.fd >= 0)
            return;
        if (errno != EEXIST)
            break;
    }
    const int error = errno;
    temp.path.clear();
    throw OpenWriteError(destination, error);
}

enum class CopyKind {
    // Written where writing the destination would go (through a link there), into an
    // existing file only when the caller may write it, keeping its owner and mode.
    replace,
    // A fresh file of its own under the destination's name with the source's owner
    // and mode: a stale file or a link there is replaced, never followed.
    backup,
};

void copyBytes(const STRING& source, const STRING& destination, CopyKind kind);

// Keeps the file under the name as name.backup, which it replaces: a second link
// to it where the file system allows, else a copy.
void keepAsBackup(const STRING& name, const std::string& file, const STRING& backup)
{
    const std::string backupPath = systemName(backup);
    if (int error = removeIfThere(backupPath))
        throw WriteError(backup, error);
    // link() never follows a link that appeared at the new name: it fails instead.
    if (::link(file.c_str(), backupPath.c_str()) != 0)
        copyBytes(name, backup, CopyKind::backup);
}

void replaceByNew(const STRING& name, const std::string& file, const STRING& newName)
{
    const std::string newPath = systemName(newName);
    if (int error = syncPath(newPath, false))
        throw WriteError(newName, error);
    if (::rename(newPath.c_str(), file.c_str()) != 0)
        throw WriteError(name, errno);
    if (int error = syncPath(folderOf(file), true))
        throw WriteError(name, error);
}

void copyBytes(const STRING& source, const STRING& destination, CopyKind kind)
{
    std::unique_ptr<char[]> block(new (std::nothrow) char[copyBlockSize]);
    if (!block)
        throw AllocError();

    DirectoryEntry before(source);
    before.findFile();

    FilePointer in(openFile(source, "rb"));
    if (!in)
        throw OpenReadError(source, errno);

    std::string target;
    std::optional<struct stat> like;
    if (kind == CopyKind::backup) {
        target = systemName(destination);
        if (int error = removeIfThere(target))
            throw WriteError(destination, error);
        struct stat info;
        if (::fstat(::fileno(in.get()), &info) == 0)
            like = info;
    } else {
        target = followLinks(systemName(destination));
        like = regularFile(target);
        // Refused as opening it for writing would be.
        if (like && ::faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0)
            throw OpenWriteError(destination, errno);
    }
    TempFile out;
    createBeside(out, destination, target, like ? &*like : nullptr);

    for (;;) {
        const std::size_t count = std::fread(block.get(), 1, copyBlockSize, in.get());
        if (count < copyBlockSize && std::ferror(in.get()))
            throw ReadError(source, errno);
        if (count > 0 && !writeAll(out.fd, block.get(), count))
            throw WriteError(destination, errno);
        if (count < copyBlockSize)
            break;
    }
    if (::fsync(out.fd) != 0)
        throw WriteError(destination, errno);
    if (int error = out.close())
        throw WriteError(destination, error);
    in.reset();
    if (::rename(out.path.c_str(), target.c_str()) != 0)
        throw WriteError(destination, errno);
    out.keep = true;

    DirectoryEntry after(source);
    after.findFile();
    const int64_t modification = after.lastWriteTime.toSeconds();
    const int64_t times[2] = {std::max(after.lastAccessTime.toSeconds(), modification), modification};
    if (setFileTimes(destination, times) != 0)
        throw DateError(destination, errno);
}

} // namespace

void copyFile(const STRING& source, const STRING& destination)
{
    copyBytes(source, destination, CopyKind::replace);
}

STRING beginSafeSave(const STRING& givenName, SafeSaveMode mode)
{
    const STRING name = savedFileName(givenName);
    if (writesBeside(mode))
        return name + newSuffix;
    if (mode == 2) {
        const STRING backup = name + backupSuffix;
        if (isThere(systemName(name))) {
            copyBytes(name, backup, CopyKind::backup);
        } else if (int error = removeIfThere(systemName(backup))) {
            // A stale backup would be "restored" over a file that never existed.
            throw WriteError(backup, error);
        }
    }
    return name;
}

int openNewFileForWrite(const STRING& name, SafeSaveMode mode)
{
    const std::string path = systemName(name);
    int fd;
    if (writesBeside(mode)) {
        // The new file will replace the one under the name without ".new".
        const std::size_t suffix = std::strlen(newSuffix);
        std::optional<struct stat> like;
        if (path.size() > suffix && path.compare(path.size() - suffix, suffix, newSuffix) == 0)
            like = regularFile(path.substr(0, path.size() - suffix));
        ::unlink(path.c_str());
        fd = createFileLike(path, like ? &*like : nullptr);
    } else {
        fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    }
    if (fd < 0)
        throw OpenWriteError(name, errno);
    return fd;
}

void commitSafeSave(const STRING& givenName, SafeSaveMode mode)
{
    if (!writesBeside(mode))
        return;
    const STRING name = savedFileName(givenName);
    const std::string file = systemName(name);
    const STRING newName = name + newSuffix;
    if (mode == 3) {
        if (!isThere(systemName(newName)))
            throw WriteError(newName, ENOENT);
        if (isThere(file)) {
            keepAsBackup(name, file, name + backupSuffix);
        } else if (int error = removeIfThere(systemName(name + backupSuffix))) {
            throw WriteError(name + backupSuffix, error);
        }
    }
    replaceByNew(name, file, newName);
}

void rollbackSafeSave(const STRING& givenName, SafeSaveMode mode)
{
    if (mode < 1 || mode > 3)
        return;
    const STRING name = savedFileName(givenName);
    if (mode == 2) {
        const STRING backup = name + backupSuffix;
        if (isThere(systemName(backup))) {
            copyFile(backup, name);
            if (int error = removeIfThere(systemName(backup)))
                throw WriteError(backup, error);
        }
        // Without a backup the file stays: that there was none at begin cannot be
        // told from a backup that went missing.
    }
    const STRING newName = name + newSuffix;
    if (int error = removeIfThere(systemName(newName)))
        throw WriteError(newName, error);
}

bool rollbackSafeSave(const STRING& name, SafeSaveMode mode, const std::nothrow_t&) noexcept
{
    try {
        rollbackSafeSave(name, mode);
        return true;
    } catch (...) {
        return false;
    }
}

} // namespace qor
