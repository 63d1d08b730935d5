/*
 * Converts the library's names to the bytes the system uses and back, and builds path arithmetic,
 * lookups, reading, writing and renaming on that pair. Lookups go through searchDirectory, which
 * hands entries to a callback; exists and getRealFileName stop at the first one. replaceFile,
 * placeNewFile and ReplacingFile write into a temporary file in the target's folder and rename it
 * last, so an old file keeps its name until the new one is complete; createReplacingFile renames
 * first and is written afterwards. A ReplacingFile has to be committed, or its destructor throws
 * the new bytes away. Some functions report a failure as an exception carrying errno, others hand
 * on the system call's result.
 */
#include "qor/file.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <utility>

#include "qor/array.h"
#include "qor/charset.h"
#include "qor/detail/os.h"
#include "qor/directory.h"
#include "qor/exceptions.h"

namespace qor {

namespace {

bool hasEightBitBytes(const char* bytes, std::size_t length)
{
    for (std::size_t i = 0; i < length; ++i)
        if (static_cast<uint8_t>(bytes[i]) >= 0x80)
            return true;
    return false;
}

bool hasWildcard(const std::string& text) { return text.find_first_of("*?") != std::string::npos; }

// What a search found: a folder, or a file (also a dangling link).
FileKind kindOf(const FoundEntry& entry)
{
    // A type is already there when searchDirectory looked the name up itself; zero means it is
    // unknown and the path has to be examined here.
    if (entry.type != 0)
        return S_ISDIR(entry.type) ? isFolder : isFile;
    struct stat info;
    return os::statOrLstat(entry.path, &info) == 0 && S_ISDIR(info.st_mode) ? isFolder : isFile;
}

std::string wideSystemName(const uSTRING& name)
{
    STRING utf8 = name.toUTF8();
    return std::string(utf8.getText(), static_cast<std::size_t>(utf8.getLength()));
}

// Answers in the manner of access: 0 for yes, -1 with errno for no. A folder passes with whatever
// mode, and mode 0 asks for existence alone; otherwise the file is really opened as the test, for
// writing when bit 2 is set, so mode 6 tries writing and mode 4 does not.
int accessByName(const std::string& path, int kind, int mode)
{
    if (kind == notFound) {
        errno = ENOENT;
        return -1;
    }
    if (kind == isFolder || mode == 0)
        return 0;
    return os::tryOpen(path, (mode & 2) != 0);
}

// A folder opens for reading on Linux; the readers of whole files refuse it as a file
// that cannot be opened.
void refuseFolder(const STRING& name, const std::string& path)
{
    if (os::isFolder(path))
        throw OpenReadError(name, EISDIR);
}

} // namespace

// "a/b" gives "a", "b" gives "." and "/b" gives "/", so the result can be opened as a folder in
// each case. A final slash counts as a separator: "a/b/" gives "a/b".
std::string folderOf(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string systemName(const STRING& name) { return name.utf8Bytes(); }

STRING nameFromSystem(const char* bytes, std::size_t length)
{
    STRING name;
    if (length == 0)
        return name;
    // As a C text: up to the first NUL, read in place.
    name.assignText(bytes, static_cast<int>(strnlen(bytes, length)));
    // Pure ASCII reads the same either way, so such a name returns without a char set of its own.
    if (!hasEightBitBytes(bytes, length))
        return name;
    name.setCharSet(STRING::utf8CharSet);
    // Only valid UTF-8 whose characters are detected as fitting the ANSI set is decoded. Other
    // names keep their bytes and stay marked as UTF-8, so systemName can still produce a name the
    // system knows.
    if (isValidUTF8(bytes, static_cast<uint32_t>(length)) && name.detectCharSet() == STRING::ansiCharSet)
        return name.decodeUTF8();
    return name;
}

bool matchFilePattern(const STRING& fileName, const STRING& pattern)
{
    // The pattern "*.*" stands for every name, also one without a dot such as "README", and so is
    // settled before the general matching.
    if (std::strcmp(pattern.getText(), "*.*") == 0)
        return true;
    return matchWildcard(fileName.getText(), pattern.getText());
}

int searchDirectory(const STRING& pattern, const std::function<bool(const FoundEntry&)>& onEntry)
{
    std::string full = systemName(pattern);
    const std::size_t slash = full.rfind('/');
    std::string last = slash == std::string::npos ? full : full.substr(slash + 1);
    // Without a wildcard the name is looked up directly, and no folder is listed. A name ending in
    // '/' comes here too, as its last component is empty.
    if (!hasWildcard(last)) {
        struct stat info;
        if (full.empty() || os::statOrLstat(full, &info) != 0)
            return full.empty() ? ENOENT : errno;
        // The bare name comes from the path without its final slashes: "/a/b/" gives "b". The root
        // is kept whole, since cutting "/" after its slash would leave nothing.
        std::string trimmed = full;
        while (trimmed.size() > 1 && trimmed.back() == '/')
            trimmed.pop_back();
        const std::size_t cut = trimmed.rfind('/');
        std::string bare = cut == std::string::npos || trimmed.size() == 1 ? trimmed : trimmed.substr(cut + 1);
        // The type found by the lookup goes along, which spares kindOf a second one. There is no
        // folder descriptor here, hence -1.
        onEntry(FoundEntry{bare, full, -1, static_cast<mode_t>(info.st_mode & S_IFMT)});
        return 0;
    }

    std::string folder = folderOf(full);
    // The prefix is kept apart from the folder so that found paths look like the pattern: "*.txt"
    // lists "." but yields "a.txt", not "./a.txt".
    std::string prefix = slash == std::string::npos ? std::string() : full.substr(0, slash + 1);
    os::FolderListing listing(folder);
    if (!listing.isOpen())
        return errno;
    const STRING wanted = nameFromSystem(last);
    const bool everything = std::strcmp(wanted.getText(), "*.*") == 0; // every name: no need to read it
    bool found = false;
    while (const char* name = listing.next()) {
        if (!everything && !matchFilePattern(nameFromSystem(name, std::strlen(name)), wanted))
            continue;
        found = true;
        if (!onEntry(FoundEntry{name, prefix + name, listing.descriptor()}))
            return 0;
    }
    // A null name ends the loop both at the end of the listing and on a failed read; errno tells
    // them apart. A failure is reported even if matches were already handed over.
    if (errno != 0)
        return errno;
    return found ? 0 : ENOENT;
}

// The callback stops at the first entry, so a pattern gives the kind of whichever match is listed
// first. The search's error value is dropped: a folder that cannot be read counts as notFound.
int exists(const STRING& name)
{
    FileKind kind = notFound;
    searchDirectory(name, [&kind](const FoundEntry& entry) {
        kind = kindOf(entry);
        return false;
    });
    return kind;
}

int exists(const uSTRING& name) { return exists(nameFromSystem(wideSystemName(name))); }

int accessFile(const STRING& name, int mode) { return accessByName(systemName(name), exists(name), mode); }

int accessFile(const uSTRING& name, int mode)
{
    STRING converted = nameFromSystem(wideSystemName(name));
    return accessByName(systemName(converted), exists(converted), mode);
}

int getRealFileName(STRING& path)
{
    FileKind kind = notFound;
    std::string stored;
    searchDirectory(path, [&](const FoundEntry& entry) {
        kind = kindOf(entry);
        stored = entry.name;
        return false;
    });
    // A path with a final '/' names its folder; there is no last component to replace.
    if (kind != notFound && !path.endsWith("/"))
        path = makeFullPath(path, nameFromSystem(stored));
    return kind;
}

// The base is taken as a file, so its last component goes first: "/a/b/c.txt" with "../d" starts
// from "/a/b", steps up to "/a" and gives "/a/d". An empty base or an absolute second path returns
// the second path unchanged. Only "../" at the front of it is resolved; later ones stay in the
// text.
CI_STRING makeFullPath(const STRING& base, const STRING& relative)
{
    std::string rel = systemName(relative);
    if (base.isEmpty() || (!rel.empty() && rel[0] == '/'))
        return CI_STRING(relative);
    std::string start = systemName(base);
    const bool absolute = start[0] == '/';
    std::size_t cut = start.rfind('/');
    start = cut == std::string::npos ? std::string() : start.substr(0, cut);
    // The start's last component and the cut before it (npos when it has one only).
    auto lastComponent = [&start, &cut] {
        cut = start.rfind('/');
        return cut == std::string::npos ? start : start.substr(cut + 1);
    };
    while (rel.compare(0, 3, "../") == 0) {
        rel.erase(0, 3);
        std::string last = lastComponent();
        // "." steps nowhere: it goes before the step is taken.
        while (last == ".") {
            start.erase(cut == std::string::npos ? 0 : cut);
            last = lastComponent();
        }
        if (absolute && start.empty())
            continue; // steps above the root stop there
        // A ".." cannot be cancelled by a further step up, so another is added: "../x" with "../y"
        // gives "../../y". With base "a/b" and "../../x" the first step empties "a", the second
        // puts "..", and the result is "../x".
        if (last == ".." || start.empty())
            start += start.empty() ? ".." : "/..";
        else
            start.erase(cut == std::string::npos ? 0 : cut);
    }
    // An absolute base stays absolute (its root is "/", not the empty text); a
    // relative base without folders gives a relative result. Steps up that a relative
    // base has no folders for stay in the result as "..".
    if (!rel.empty()) {
        // An empty start gets a slash only if the base was absolute; otherwise "x.txt" with "y"
        // would turn into "/y" instead of "y".
        if (start.empty() ? absolute : start.back() != '/')
            start += '/';
        start += rel;
    } else if (start.empty() && absolute) {
        start = "/";
    }
    return CI_STRING(nameFromSystem(start));
}

// The counterpart of makeFullPath, with the base again taken as a file. For "/a/b/c.txt" and
// "/a/d/e" the common "/a/" is skipped, the one slash left in "b/c.txt" becomes one "../", and the
// result is "../d/e".
CI_STRING makeRelativePath(const STRING& base, const STRING& path)
{
    std::string from = systemName(base);
    std::string to = systemName(path);
    const bool baseAbsolute = !from.empty() && from[0] == '/';
    const bool pathAbsolute = !to.empty() && to[0] == '/';
    // An absolute and a relative path have no common start to measure from, so the path is
    // returned as it is.
    if (baseAbsolute != pathAbsolute)
        return CI_STRING(path);
    std::size_t b = baseAbsolute ? 1 : 0;
    std::size_t p = b;
    for (;;) {
        std::size_t slash = from.find('/', b);
        if (slash == std::string::npos)
            break;
        // The slash is compared along with the component, so "ab/" does not match the start of
        // "abc/". Since p moves only past matched characters, it stays within the path, as compare
        // requires.
        std::size_t n = slash + 1 - b;
        if (to.compare(p, n, from, b, n) != 0)
            break;
        b += n;
        p += n;
    }
    std::string result;
    for (std::size_t i = b; i < from.size(); ++i)
        if (from[i] == '/')
            result += "../";
    result.append(to, p, std::string::npos);
    return CI_STRING(nameFromSystem(result));
}

// Creates the folder before each slash, parents first: "/a/b/c" makes "/a" and "/a/b" but not "c",
// while "/a/b/c/" makes that too. The search starts at 1 to pass over the root. Results are not
// looked at, since folders that already exist fail as well.
void makePath(const STRING& path)
{
    std::string text = systemName(path);
    for (std::size_t slash = text.find('/', 1); slash != std::string::npos; slash = text.find('/', slash + 1))
        os::mkdir(text.substr(0, slash));
}

void makeDirectory(const STRING& path)
{
    if (os::mkdir(systemName(path)) != 0)
        throw MakeDirectoryError(path, errno);
}

bool makeDirectoryWithMode(const STRING& path, mode_t mode)
{
    if (os::mkdirWithMode(systemName(path), mode) == 0)
        return true;
    // EEXIST means the name is taken, and not necessarily by a folder: a file or a link gives it
    // too.
    if (errno == EEXIST)
        return false;
    throw MakeDirectoryError(path, errno);
}

int openFileHandle(const STRING& name, int flags, mode_t mode)
{
    return os::open(systemName(name), flags, mode);
}

int statFile(const STRING& name, struct stat* info) { return os::stat(systemName(name), info); }

FILE* openFile(const STRING& name, const STRING& mode) { return os::openFile(systemName(name), mode.getText()); }

std::ifstream openStreamForReading(const STRING& name)
{
    const std::string path = systemName(name);
    // Cleared first, so that the exception cannot carry a value left by some earlier call.
    errno = 0;
    std::ifstream stream(path, std::ios::in | std::ios::binary);
    if (!stream.good())
        throw OpenReadError(name, errno);
    refuseFolder(name, path);
    return stream;
}

FilePointer openFileForReading(const STRING& name, DirectoryEntry* described)
{
    const std::string path = systemName(name);
    errno = 0;
    FilePointer file(os::openFile(path, "rb"));
    if (!file)
        throw OpenReadError(name, errno);
    if (!described) {
        refuseFolder(name, path);
        return file;
    }
    // The description is taken from the open descriptor, not from the name, and so belongs to the
    // file that was really opened even if the name has changed hands since.
    described->describeOpenFile(os::fileDescriptor(file.get()));
    if (described->isFolder)
        throw OpenReadError(name, EISDIR);
    return file;
}

namespace {

// Closes a descriptor when it goes out of scope.
struct DescriptorCloser {
    // A negative value owns nothing. Code that closes the descriptor or hands it to a stream sets
    // -1 here, or it would be closed twice.
    int fd;
    ~DescriptorCloser()
    {
        if (fd >= 0)
            os::close(fd);
    }
};

// The rest of an open file; ReadError naming it when a read fails.
std::string readOpenFile(const STRING& name, int fd, const struct stat& info)
{
    std::string content;
    // The error comes back as readAll's result, so errno is not consulted.
    if (const int error = os::readAll(fd, static_cast<std::size_t>(info.st_size), content); error != 0)
        throw ReadError(name, error);
    return content;
}

// The descriptor of a regular file opened for reading, with its information.
// Opened without waiting, so that a pipe without a writer cannot hold the reader up;
// OpenReadError for a folder (EISDIR) and anything else that is no regular file
// (ENOTSUP).
int openRegularDescriptor(const STRING& name, struct stat& info)
{
    errno = 0;
    const int fd = os::openRegularFile(systemName(name), &info);
    if (fd < 0)
        throw OpenReadError(name, errno);
    return fd;
}

} // namespace

std::string readRegularFile(const STRING& name)
{
    struct stat info;
    const DescriptorCloser file{openRegularDescriptor(name, info)};
    return readOpenFile(name, file.fd, info);
}

FilePointer openRegularFileForReading(const STRING& name)
{
    struct stat info;
    DescriptorCloser file{openRegularDescriptor(name, info)};
    FilePointer stream(os::openDescriptor(file.fd, "rb"));
    if (!stream)
        throw OpenReadError(name, errno);
    file.fd = -1; // the stream's now
    return stream;
}

// Distinguishes three outcomes: nothing has the name, something other than a regular file has it,
// or a regular file does. Changes between the first look and the opening end as "other"; remaining
// failures throw OpenReadError, or ReadError while reading.
FileAtName readFileAtName(const STRING& name, std::size_t maxBytes)
{
    const std::string path = systemName(name);
    FileAtName found;
    struct stat named;
    if (os::lstat(path, &named) != 0) {
        if (errno == ENOENT || errno == ENOTDIR)
            return found;
        throw OpenReadError(name, errno);
    }
    found.kind = FileAtName::other;
    if (!S_ISREG(named.st_mode))
        return found;
    // Only now opened, and checked to be the file just looked at: nothing swapped in
    // meanwhile is followed or waited for.
    const DescriptorCloser file{os::open(path, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY)};
    if (file.fd < 0) {
        // ELOOP means a link has taken the name since lstat, ENOENT that the file has gone.
        // Neither is an error here, and kind remains "other".
        if (errno == ELOOP || errno == ENOENT)
            return found;
        throw OpenReadError(name, errno);
    }
    struct stat info;
    if (os::fstat(file.fd, &info) != 0)
        throw OpenReadError(name, errno);
    // Inode and device together identify a file, so a different regular file put under the name in
    // between is noticed as well.
    if (!S_ISREG(info.st_mode) || info.st_ino != named.st_ino || info.st_dev != named.st_dev)
        return found;
    found.kind = FileAtName::regularFile;
    found.size = static_cast<int64_t>(info.st_size);
    found.modificationTime = static_cast<int64_t>(info.st_mtim.tv_sec);
    // A larger file still has its size and time reported, but content stays empty. With maxBytes
    // 100 and a file of 101 bytes, the caller must compare size to tell this from an empty file.
    if (static_cast<uint64_t>(info.st_size) <= maxBytes)
        found.content = readOpenFile(name, file.fd, info);
    return found;
}

namespace {

// A new name beside the path for the file that will replace it: hidden, random.
std::string temporaryBeside(const std::string& path)
{
    char suffix[24];
    std::snprintf(suffix, sizeof suffix, ".%016llx.tmp", static_cast<unsigned long long>(os::randomBits()));
    return folderOf(path) + "/." + path.substr(path.rfind('/') + 1) + suffix;
}

// replaceFile's work; with replace false, nothing that has the name is replaced: false
// then, and the new file is removed.
bool writeBesideAndRename(const STRING& name, std::string_view bytes, mode_t mode, int64_t modificationTime,
                          bool replace)
{
    const std::string path = systemName(name);
    const std::string temporary = temporaryBeside(path);

    DescriptorCloser file{os::createFileWithMode(temporary, mode)};
    if (file.fd < 0)
        throw OpenWriteError(name, errno);
    // Receives errno by value before close and unlink can change it, and returns it for the
    // exception being thrown.
    auto abandon = [&](int error) {
        os::close(std::exchange(file.fd, -1));
        os::unlink(temporary);
        return error;
    };
    if (!os::writeAll(file.fd, bytes.data(), bytes.size()))
        throw WriteError(name, abandon(errno));
    // Zero leaves the time alone. The time is set after the writing, which would otherwise move it
    // on again.
    if (modificationTime != 0 && os::setTimes(file.fd, modificationTime, modificationTime) != 0)
        throw DateError(name, abandon(errno));
    // Closing can report a write error that was held back, so it is checked before the rename. The
    // exchange sets -1 first, which keeps the destructor from closing again.
    if (os::close(std::exchange(file.fd, -1)) != 0) {
        const int error = errno;
        os::unlink(temporary);
        throw WriteError(name, error);
    }
    // rename replaces the name itself: a link there is not followed.
    const auto rename = replace ? os::calls.rename : os::calls.renameNoReplace;
    if (rename(temporary.c_str(), path.c_str()) != 0) {
        const int error = errno;
        os::unlink(temporary);
        // Only for placeNewFile is a taken name an ordinary answer; every other failure of the
        // rename throws.
        if (!replace && error == EEXIST)
            return false;
        throw OpenWriteError(name, error);
    }
    return true;
}

} // namespace

void replaceFile(const STRING& name, std::string_view bytes, mode_t mode, int64_t modificationTime)
{
    writeBesideAndRename(name, bytes, mode, modificationTime, true);
}

bool placeNewFile(const STRING& name, std::string_view bytes, mode_t mode, int64_t modificationTime)
{
    return writeBesideAndRename(name, bytes, mode, modificationTime, false);
}

// Here the rename comes before the content: on return the name already belongs to the new, empty
// file, and what the caller writes through the stream shows up under it at once. Should making the
// stream fail, the empty file remains and the previous one is gone.
FilePointer createReplacingFile(const STRING& name, mode_t mode)
{
    const std::string path = systemName(name);
    const std::string temporary = temporaryBeside(path);
    DescriptorCloser file{os::createFileWithMode(temporary, mode)};
    if (file.fd < 0)
        throw OpenWriteError(name, errno);
    // rename replaces the name itself: a link there is not followed.
    if (os::calls.rename(temporary.c_str(), path.c_str()) != 0) {
        const int error = errno;
        os::unlink(temporary);
        throw OpenWriteError(name, error);
    }
    FilePointer stream(os::openDescriptor(file.fd, "wb"));
    if (!stream)
        throw OpenWriteError(name, errno);
    file.fd = -1; // the stream's now
    return stream;
}

// The temporary name is built from the member path, so the class must declare path ahead of
// temporary: members are initialized in the order of declaration.
ReplacingFile::ReplacingFile(const STRING& name_, mode_t mode)
    : name(name_), path(systemName(name_)), temporary(temporaryBeside(path))
{
    fd = os::createFileWithMode(temporary, mode);
    if (fd < 0)
        throw OpenWriteError(name, errno);
}

ReplacingFile::~ReplacingFile()
{
    // An open descriptor here means that neither commit nor a failure has finished the file, so
    // the temporary one is removed and the target is left as it was.
    if (fd >= 0)
        abandon();
}

void ReplacingFile::abandon()
{
    // Setting fd to -1 also marks the object as finished: later writes and a commit then fail with
    // EBADF.
    os::close(std::exchange(fd, -1));
    os::unlink(temporary);
}

void ReplacingFile::reserve(uint64_t size)
{
    if (fd >= 0) {
        os::reserveSpace(fd, size);
        // The largest request is remembered, since commit must cut off whatever reserved space was
        // not filled.
        reserved = std::max(reserved, size);
    }
}

void ReplacingFile::write(const char* data, std::size_t length)
{
    if (fd < 0 || !os::writeAll(fd, data, length)) {
        // The error is saved before abandon, whose own calls may change errno. A failed write ends
        // the whole file, not just this piece.
        const int error = fd < 0 ? EBADF : errno;
        if (fd >= 0)
            abandon();
        throw WriteError(name, error);
    }
    written += length;
}

void ReplacingFile::commit()
{
    if (fd < 0)
        throw WriteError(name, EBADF);
    // With 1000 bytes reserved and 600 written, the space beyond 600 is released. This needs the
    // open descriptor, so it precedes the close.
    if (written < reserved && os::releaseSpaceBeyond(fd, written) != 0) {
        const int error = errno;
        abandon();
        throw WriteError(name, error);
    }
    if (os::close(std::exchange(fd, -1)) != 0) {
        const int error = errno;
        os::unlink(temporary);
        throw WriteError(name, error);
    }
    // rename replaces the name itself: a link there is not followed.
    if (os::calls.rename(temporary.c_str(), path.c_str()) != 0) {
        const int error = errno;
        os::unlink(temporary);
        throw OpenWriteError(name, error);
    }
}

void ArrayOfData::writeToFile(const STRING& path, unsigned mode) const
{
    // The bytes as they are: a document of some hundred MiB is not copied to be written.
    replaceFile(path, std::string_view(getStorage() ? getStorage() : "", size()),
                static_cast<mode_t>(mode) & ~os::creationMask() & 07777, 0);
}

// On Linux std::remove also removes an empty folder, and for a link it removes the link itself.
int removeFile(const STRING& name) { return std::remove(systemName(name).c_str()); }

int removeFolder(const STRING& name) { return os::rmdir(systemName(name)); }

int setReadOnly(const STRING& name, bool readOnly) { return os::setOwnerWritable(systemName(name), !readOnly); }

bool isSymbolicLink(const STRING& name)
{
    struct stat info;
    // lstat looks at the link and not its target, so a dangling link counts too. A name that
    // cannot be examined gives false.
    return os::lstat(systemName(name), &info) == 0 && S_ISLNK(info.st_mode);
}

bool mayWrite(const STRING& name) { return os::accessForWriting(systemName(name)) == 0; }

// An existing file called newName is replaced; renameNoReplace is the variant that refuses.
int renameFile(const STRING& oldName, const STRING& newName)
{
    return std::rename(systemName(oldName).c_str(), systemName(newName).c_str());
}

int linkFile(const STRING& existing, const STRING& newName)
{
    return os::calls.link(systemName(existing).c_str(), systemName(newName).c_str());
}

int renameNoReplace(const STRING& oldName, const STRING& newName)
{
    return os::calls.renameNoReplace(systemName(oldName).c_str(), systemName(newName).c_str());
}

int setFileMode(const STRING& name, mode_t mode) { return os::chmod(systemName(name), mode); }

mode_t fileCreationMask() { return os::creationMask(); }

int setFileTimes(const STRING& name, const int32_t times[2])
{
    return os::setTimes(systemName(name), times[0], times[1]);
}

int setFileTimes(const uSTRING& name, const int32_t times[2])
{
    return os::setTimes(wideSystemName(name), times[0], times[1]);
}

int setFileTimes(const STRING& name, const int64_t times[2])
{
    return os::setTimes(systemName(name), times[0], times[1]);
}

namespace {
// An XDG base folder: the variable's value when it is absolute (a relative one is
// invalid and ignored, the XDG rule), else the fallback below HOME; empty without
// either. No trailing '/'.
STRING xdgFolder(const char* variable, const char* belowHome)
{
    std::string folder;
    const char* value = std::getenv(variable);
    if (value && value[0] == '/') {
        folder = value;
    } else {
        const char* home = std::getenv("HOME");
        if (!home || home[0] == 0)
            return STRING();
        folder = home;
        // Stripping the slashes avoids a double one: a HOME of "/" becomes empty and then
        // "/.config".
        while (!folder.empty() && folder.back() == '/')
            folder.pop_back();
        folder += belowHome;
    }
    // The size check keeps a value of "/" from being stripped to nothing.
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    return nameFromSystem(folder);
}
} // namespace

STRING getShellFolder(const char* valueName)
{
    // "AppData", in exactly this spelling, is the one name known here; others and null give an
    // empty text.
    if (!valueName || std::strcmp(valueName, "AppData") != 0)
        return STRING();
    return xdgFolder("XDG_DATA_HOME", "/.local/share");
}

STRING getConfigFolder() { return xdgFolder("XDG_CONFIG_HOME", "/.config"); }

STRING getAppDataFolder() { return getShellFolder("AppData"); }

} // namespace qor
