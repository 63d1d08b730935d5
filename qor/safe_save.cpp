#include "qor/safe_save.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <unordered_set>

#include "qor/detail/os.h"
#include "qor/detail/safe_save_session.h"
#include "qor/directory.h"
#include "qor/exceptions.h"
#include "qor/file.h"

namespace qor {

namespace {

// Whether the thread's staged copies wait for their group's flush (FlushGroup).
thread_local bool flushesDeferred = false;
// The folders that the thread's copies were published in while the group is open.
thread_local std::unordered_set<std::string> groupFolders;

// One block per copy, so that copies on several threads never share it; for a small
// file one just above its size, as a block of the full size costs a mapping of its own
// to make and unmap per copy.
constexpr std::size_t copyBlockSize = 4 * 1024 * 1024;
constexpr std::size_t smallestCopyBlock = 64 * 1024;

const char* const newSuffix = ".new";
const char* const backupSuffix = ".backup";

// Modes 1 and 3 write the new content beside the file, under name.new.
bool writesBeside(SafeSaveMode mode) { return mode == safeSaveNewFile || mode == safeSaveNewFileKeepBackup; }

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
            os::close(fd);
        if (!keep && !path.empty())
            os::unlink(path);
    }

    // Closes the descriptor; 0 or the errno.
    int close()
    {
        int result = os::close(fd) == 0 ? 0 : errno;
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
        if (os::lstat(path, &info) != 0 || !S_ISLNK(info.st_mode))
            return path;
        std::string target;
        if (!os::readLink(path, static_cast<std::size_t>(info.st_size > 0 ? info.st_size : 4096), target))
            return path;
        path = target.front() == '/' ? target : folderOf(path) + "/" + target;
    }
    return path;
}

} // namespace

namespace {

// Six characters for a temporary name, different in every call and every process.
std::string randomChars()
{
    static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    uint64_t bits = os::randomBits();
    std::string chars(6, ' ');
    for (char& c : chars) {
        c = alphabet[bits % (sizeof alphabet - 1)];
        bits /= sizeof alphabet - 1;
    }
    return chars;
}

// A short name of its own in the folder, whatever the final file's name's length:
// ".XXXXXX.tmp", made by create (a descriptor, or -1 with errno). OpenWriteError names
// destination.
void createInFolder(TempFile& temp, const STRING& destination, const std::string& folder,
                    const std::function<int(const std::string&)>& create)
{
    const std::string prefix = folder + "/.";
    for (int attempt = 0; attempt < 100; ++attempt) {
        temp.path = prefix + randomChars() + ".tmp";
        temp.fd = create(temp.path);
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

// Copies what is left of in (the source's bytes) to out, handing each block read to
// onBlock.
void copyInto(const STRING& source, std::FILE* in, TempFile& out, const STRING& destination,
              const os::BlockObserver& onBlock)
{
    std::size_t blockSize = copyBlockSize;
    struct stat info;
    if (os::fstat(os::fileDescriptor(in), &info) == 0 && S_ISREG(info.st_mode) && info.st_size >= 0 &&
        static_cast<uint64_t>(info.st_size) < copyBlockSize)
        blockSize = std::max(smallestCopyBlock, static_cast<std::size_t>(info.st_size) + 1);
    std::unique_ptr<char[]> block(new (std::nothrow) char[blockSize]);
    if (!block)
        throw AllocError();
    bool readFailed = false;
    if (int error = os::calls.copyBytes(in, out.fd, block.get(), blockSize, readFailed, onBlock)) {
        if (readFailed)
            throw ReadError(source, error);
        throw WriteError(destination, error);
    }
}

void flushAndClose(TempFile& out, const STRING& destination, bool flushing = true)
{
    if (flushing && os::calls.fsync(out.fd) != 0)
        throw WriteError(destination, errno);
    if (int error = out.close())
        throw WriteError(destination, error);
}

// The times a copy takes from its source: the last-write time, and as access time the
// later of the last-access and last-write times.
struct CopyTimes {
    int64_t access;
    int64_t modification;
};
CopyTimes copyTimesOf(const DirectoryEntry& source)
{
    const int64_t modification = source.lastWriteTime.toSeconds();
    return {std::max(source.lastAccessTime.toSeconds(), modification), modification};
}

// Copies source to destination, both given with their system names, under the check
// when there is one.
void copyBytes(const STRING& source, const std::string& sourcePath, const STRING& destination,
               const std::string& destinationPath, CopyKind kind, const CopyCheck* check = nullptr,
               bool flushing = true)
{
    FilePointer in(os::openFile(sourcePath, "rb"));
    if (!in)
        throw OpenReadError(source, errno);

    std::string target;
    std::optional<struct stat> like;
    if (kind == CopyKind::backup) {
        target = destinationPath;
        if (int error = os::removeIfThere(target))
            throw WriteError(destination, error);
        struct stat info;
        if (os::fstat(os::fileDescriptor(in.get()), &info) == 0)
            like = info;
    } else {
        target = followLinks(destinationPath);
        like = os::regularFile(target);
        // Refused as opening it for writing would be.
        if (like && os::accessForWriting(target) != 0)
            throw OpenWriteError(destination, errno);
    }
    TempFile out;
    createInFolder(out, destination, folderOf(target),
                   [&like](const std::string& path) { return os::createFileLike(path, like ? &*like : nullptr); });
    copyInto(source, in.get(), out, destination, check ? check->onBlock : os::BlockObserver());
    // Before the flush: copied bytes that fail the check cost no wait for the disk.
    if (check && check->verify)
        check->verify();
    // The source's times as they stand once it has been read, from the descriptor
    // that read it.
    struct stat read;
    if (os::fstat(os::fileDescriptor(in.get()), &read) != 0)
        throw StatReadError(source, errno);
    const int64_t modification = read.st_mtim.tv_sec;
    if (os::setTimes(out.fd, std::max<int64_t>(read.st_atim.tv_sec, modification), modification) != 0)
        throw DateError(destination, errno);
    flushAndClose(out, destination, flushing);
    in.reset();
    if (os::calls.rename(out.path.c_str(), target.c_str()) != 0)
        throw WriteError(destination, errno);
    out.keep = true;
}

// Opens the name to write at path: in modes 1 and 3 (beside) a file created afresh
// that takes the permissions of the file it will replace, else the file in place.
int openPathToWrite(const STRING& name, const std::string& path, bool beside,
                    const std::optional<struct stat>& replaced)
{
    int fd;
    if (beside) {
        os::unlink(path);
        fd = os::createFileLike(path, replaced ? &*replaced : nullptr);
    } else {
        fd = os::open(path, O_WRONLY | O_CREAT | O_TRUNC);
    }
    if (fd < 0)
        throw OpenWriteError(name, errno);
    return fd;
}

} // namespace

STRING savedFileName(const STRING& name) { return detail::SafeSaveSession(name, safeSaveInPlace).fileName(); }

void copyFile(const STRING& source, const STRING& destination)
{
    copyBytes(source, systemName(source), destination, systemName(destination), CopyKind::replace);
}

void copyFileUnflushed(const STRING& source, const STRING& destination)
{
    copyBytes(source, systemName(source), destination, systemName(destination), CopyKind::replace, nullptr, false);
}

void copyFile(const STRING& source, const STRING& destination, const CopyCheck& check)
{
    copyBytes(source, systemName(source), destination, systemName(destination), CopyKind::replace, &check);
}

void copyFileUnflushed(const STRING& source, const STRING& destination, const CopyCheck& check)
{
    copyBytes(source, systemName(source), destination, systemName(destination), CopyKind::replace, &check, false);
}

// ---- StagedCopy ----

StagedCopy::StagedCopy(const STRING& source, const STRING& folder, const BlockObserver& onBlock,
                       std::optional<mode_t> mode)
    : sourceEntry(source)
{
    // The source is opened once: the folder test, its times and dates and its bytes
    // all come from this descriptor.
    FilePointer in = openFileForReading(source, &sourceEntry);
    // Read straight into the copy's block: the stream needs no buffer of its own (nor
    // a look at the file to size one).
    std::setvbuf(in.get(), nullptr, _IONBF, 0);
    TempFile out;
    const std::string folderPath = systemName(folder);
    // Without a name there is none to make now and to remove later, and a crash
    // leaves nothing behind; where the file system cannot, a temporary name.
    out.fd = os::createUnnamedFile(folderPath, mode);
    if (out.fd < 0)
        createInFolder(out, folder, folderPath, [mode](const std::string& path) {
            return mode ? os::createFileWithMode(path, *mode) : os::createFileLike(path, nullptr);
        });
    copyInto(source, in.get(), out, folder, [this, &onBlock](const char* bytes, std::size_t count) {
        copied += static_cast<int64_t>(count);
        if (onBlock)
            onBlock(bytes, count);
    });
    const CopyTimes times = copyTimesOf(sourceEntry);
    if (os::setTimes(out.fd, times.access, times.modification) != 0)
        throw DateError(folder, errno);
    if (out.path.empty()) {
        // The descriptor is the only way to the copy until it is published.
        if (!flushesDeferred && os::calls.fsync(out.fd) != 0)
            throw WriteError(folder, errno);
        unnamed = out.fd;
        out.fd = -1;
        return;
    }
    flushAndClose(out, folder, !flushesDeferred);
    out.keep = true;
    temporary = out.path;
}

StagedCopy::~StagedCopy()
{
    if (unnamed >= 0)
        os::close(unnamed);
    else
        os::unlink(temporary);
}

bool StagedCopy::publish(const STRING& name, const std::function<void()>& makeFolder)
{
    const std::string path = systemName(name);
    const std::string folder = folderOf(path);
    const std::string from = unnamed >= 0 ? os::descriptorName(unnamed) : temporary;
    // In a group a folder that took a copy is not made again for the next. Should the
    // link fail there (the folder gone meanwhile, or something in its way), it goes as
    // without the group: the folder made, the link tried again.
    const bool folderKnown = flushesDeferred && groupFolders.count(folder) > 0;
    if (makeFolder && !folderKnown)
        makeFolder();
    // link() puts a second name on the copy and fails when the name is taken, even by
    // a dangling link: nothing is ever replaced.
    int linked = os::calls.link(from.c_str(), path.c_str());
    if (linked != 0 && errno != EEXIST && makeFolder && folderKnown) {
        groupFolders.erase(folder);
        makeFolder();
        linked = os::calls.link(from.c_str(), path.c_str());
    }
    if (linked != 0) {
        if (errno == EEXIST)
            return false;
        throw WriteError(name, errno);
    }
    if (flushesDeferred) {
        groupFolders.insert(folder);
        return true;
    }
    if (int error = os::syncPath(folder, true)) {
        os::unlink(path);
        throw WriteError(name, error);
    }
    return true;
}

// ---- FlushGroup ----

FlushGroup::FlushGroup()
{
    flushesDeferred = true;
    groupFolders.clear();
}

FlushGroup::~FlushGroup()
{
    flushesDeferred = false;
    groupFolders.clear();
}

void FlushGroup::flush(const STRING& folder)
{
    if (int error = os::syncFileSystem(systemName(folder)))
        throw WriteError(folder, error);
}

bool FlushGroup::isOpen() { return flushesDeferred; }

namespace detail {

SafeSaveSession::SafeSaveSession(const STRING& givenName, SafeSaveMode mode) : mode(mode)
{
    const std::string given = systemName(givenName);
    file = followLinks(given);
    name = file == given ? givenName : nameFromSystem(file);
}

STRING SafeSaveSession::nameToWrite() const { return writesBeside(mode) ? name + newSuffix : name; }

void SafeSaveSession::begin()
{
    fileWasThere = os::exists(file);
    if (mode != safeSaveBackupFirst)
        return;
    const STRING backup = name + backupSuffix;
    if (fileWasThere) {
        copyBytes(name, file, backup, file + backupSuffix, CopyKind::backup);
    } else if (int error = os::removeIfThere(file + backupSuffix)) {
        // A stale backup would be "restored" over a file that never existed.
        throw WriteError(backup, error);
    }
}

int SafeSaveSession::open()
{
    const int fd = writesBeside(mode) ? openPathToWrite(nameToWrite(), file + newSuffix, true, os::regularFile(file))
                                      : openPathToWrite(name, file, false, std::nullopt);
    struct stat info;
    // Mode 2 writes in place: only the writer knows whether the file is its own.
    if (mode == safeSaveBackupFirst && !fileWasThere && os::fstat(fd, &info) == 0)
        createdFile = FileId{info.st_dev, info.st_ino};
    return fd;
}

int SafeSaveSession::openToWrite(const STRING& nameToWrite, SafeSaveMode mode)
{
    const std::string path = systemName(nameToWrite);
    const bool beside = writesBeside(mode);
    // The new file will replace the one under the name without ".new".
    const std::size_t suffix = std::strlen(newSuffix);
    std::optional<struct stat> replaced;
    if (beside && path.size() > suffix && path.compare(path.size() - suffix, suffix, newSuffix) == 0)
        replaced = os::regularFile(path.substr(0, path.size() - suffix));
    return openPathToWrite(nameToWrite, path, beside, replaced);
}

void SafeSaveSession::commit()
{
    if (!writesBeside(mode))
        return;
    const STRING newName = name + newSuffix;
    const std::string newPath = file + newSuffix;
    if (mode == safeSaveNewFileKeepBackup) {
        if (!os::exists(newPath))
            throw WriteError(newName, ENOENT);
        // Keeps the file under the name as name.backup, which it replaces: a second
        // link to it where the file system allows, else a copy.
        const STRING backup = name + backupSuffix;
        const std::string backupPath = file + backupSuffix;
        if (int error = os::removeIfThere(backupPath))
            throw WriteError(backup, error);
        // link() never follows a link that appeared at the new name: it fails instead.
        if (os::exists(file) && os::calls.link(file.c_str(), backupPath.c_str()) != 0)
            copyBytes(name, file, backup, backupPath, CopyKind::backup);
    }
    if (int error = os::syncPath(newPath, false))
        throw WriteError(newName, error);
    if (os::calls.rename(newPath.c_str(), file.c_str()) != 0)
        throw WriteError(name, errno);
    if (int error = os::syncPath(folderOf(file), true))
        throw WriteError(name, error);
}

void SafeSaveSession::restore()
{
    if (mode == safeSaveBackupFirst) {
        const STRING backup = name + backupSuffix;
        const std::string backupPath = file + backupSuffix;
        if (os::exists(backupPath)) {
            copyBytes(backup, backupPath, name, file, CopyKind::replace);
            if (int error = os::removeIfThere(backupPath))
                throw WriteError(backup, error);
        }
        // Without a backup the file stays: that there was none at begin cannot be
        // told from a backup that went missing.
    } else if (!writesBeside(mode)) {
        return;
    }
    if (int error = os::removeIfThere(file + newSuffix))
        throw WriteError(name + newSuffix, error);
}

void SafeSaveSession::removeCreatedFile() noexcept
{
    if (!createdFile)
        return;
    // The partial file the writer made itself, unless another file has taken the name since.
    struct stat info;
    if (os::lstat(file, &info) == 0 && info.st_dev == createdFile->device && info.st_ino == createdFile->inode)
        os::unlink(file);
}

void SafeSaveSession::rollback()
{
    restore();
    removeCreatedFile();
}

bool SafeSaveSession::rollback(const std::nothrow_t&) noexcept
{
    bool done = true;
    try {
        restore();
    } catch (...) {
        done = false;
    }
    removeCreatedFile();
    return done;
}

} // namespace detail

STRING beginSafeSave(const STRING& name, SafeSaveMode mode)
{
    detail::SafeSaveSession session(name, mode);
    session.begin();
    return session.nameToWrite();
}

int openNewFileForWrite(const STRING& nameToWrite, SafeSaveMode mode)
{
    return detail::SafeSaveSession::openToWrite(nameToWrite, mode);
}

void commitSafeSave(const STRING& name, SafeSaveMode mode) { detail::SafeSaveSession(name, mode).commit(); }

void rollbackSafeSave(const STRING& name, SafeSaveMode mode) { detail::SafeSaveSession(name, mode).rollback(); }

bool rollbackSafeSave(const STRING& name, SafeSaveMode mode, const std::nothrow_t&) noexcept
{
    try {
        return detail::SafeSaveSession(name, mode).rollback(std::nothrow);
    } catch (...) {
        return false; // the name could not even be resolved
    }
}

} // namespace qor
