/*
 * Opens a mapped directory and the directories below it, lists their entries and computes file
 * checksums. The root is opened by path and its real path kept as mappedRoot; each sub-directory
 * is opened from its parent's descriptor and inherits that root. list() marks the entries reached
 * through a link, and checksumOf uses the mark when it opens them; both hold link targets against
 * mappedRoot. An object owns its descriptor and passes it on when moved, which is how
 * openMirroredPath walks down.
 */
#include "Source/Ledra/repository/folders/mirrored_directory.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <memory>

#include "Source/Ledra/repository/storage/file_checksum.h"
#include "qor/crypto/md5.h"
#include "qor/detail/os.h"
#include "qor/exceptions.h"
#include "qor/file.h"

using qor::STRING;

namespace {

constexpr std::size_t readBlockSize = 256 * 1024;

// The real path of what the descriptor stands for; empty when the system cannot tell.
std::string realPathOf(int fd)
{
    std::string path;
    // An empty result, as root or as target, makes isInsideMapped answer false, so a link whose
    // place cannot be told is left out.
    if (!qor::os::readLink(qor::os::descriptorName(fd), PATH_MAX, path))
        return std::string();
    return path;
}

struct timespec birthOrWrite(const struct statx& info)
{
    // The system sets STATX_BTIME in the mask only when it filled in the birth time, so the bit is
    // tested before the value is used.
    const struct statx_timestamp& stamp = (info.stx_mask & STATX_BTIME) ? info.stx_btime : info.stx_mtime;
    struct timespec time{};
    time.tv_sec = stamp.tv_sec;
    time.tv_nsec = stamp.tv_nsec;
    return time;
}

struct timespec writeTime(const struct statx& info)
{
    struct timespec time{};
    time.tv_sec = info.stx_mtime.tv_sec;
    time.tv_nsec = info.stx_mtime.tv_nsec;
    return time;
}

// Moves only the ASCII capitals, 'A' (65) to 'a' (97). The bytes of other characters pass
// unchanged, so the order does not depend on the locale.
unsigned char folded(unsigned char c) { return c >= 'A' && c <= 'Z' ? static_cast<unsigned char>(c + 32) : c; }

// "Read" comes before "README": the four common bytes are equal when folded, so the shorter name
// wins. "README" and "readme" tie on length as well, and the raw bytes put the capitals first.
// Different names therefore never compare as equal, and the sorted order is fixed.
bool beforeWithoutCase(const std::string& a, const std::string& b)
{
    const std::size_t common = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < common; ++i) {
        const unsigned char x = folded(static_cast<unsigned char>(a[i]));
        const unsigned char y = folded(static_cast<unsigned char>(b[i]));
        if (x != y)
            return x < y;
    }
    if (a.size() != b.size())
        return a.size() < b.size();
    return a < b;
}

// Names are appended straight to directoryPath, so the slash has to be there.
STRING withSlash(const STRING& path)
{
    const std::string bytes = qor::systemName(path);
    return !bytes.empty() && bytes.back() == '/' ? path : path + "/";
}

} // namespace

MirroredDirectory::MirroredDirectory(const STRING& path) : directoryPath(withSlash(path))
{
    descriptor = qor::os::openFolder(qor::systemName(path));
    if (descriptor < 0)
        throw qor::OpenReadError(path, errno);
    // Asked of the open descriptor and not of the path, so it names the directory really opened,
    // with any links in the given path resolved.
    mappedRoot = realPathOf(descriptor);
}

MirroredDirectory::MirroredDirectory(const MirroredDirectory& parent, const STRING& name, bool create)
    : directoryPath(parent.directoryPath + name + "/"), mappedRoot(parent.mappedRoot)
{
    const std::string step = qor::systemName(name);
    descriptor = qor::os::openFolderAt(parent.descriptor, step);
    // Only a missing step is made; any other reason for the failed open goes on to the throw
    // below.
    if (descriptor < 0 && errno == ENOENT && create) {
        // EEXIST is no failure: another program may have made the step since the first open. The
        // second open then decides whether it is a usable directory.
        if (qor::os::mkdirAt(parent.descriptor, step) != 0 && errno != EEXIST)
            throw qor::MakeDirectoryError(parent.directoryPath + name, errno);
        descriptor = qor::os::openFolderAt(parent.descriptor, step);
    }
    if (descriptor < 0)
        throw qor::OpenReadError(parent.directoryPath + name, errno);
}

void MirroredDirectory::removeLinkAt(const STRING& name) const
{
    const std::string step = qor::systemName(name);
    struct stat info{};
    // When lstat fails, as for a name that does not exist, there is nothing to remove and the call
    // ends quietly.
    if (qor::os::lstatAt(descriptor, step, &info) == 0 && S_ISLNK(info.st_mode) &&
        qor::os::unlinkAt(descriptor, step) != 0)
        throw qor::WriteError(directoryPath + name, errno);
}

MirroredDirectory::MirroredDirectory(MirroredDirectory&& other) noexcept
    : descriptor(other.descriptor), directoryPath(other.directoryPath), mappedRoot(std::move(other.mappedRoot))
{
    // -1 tells the destructor of the emptied object to close nothing; otherwise the descriptor
    // would be closed under its new owner.
    other.descriptor = -1;
}

MirroredDirectory& MirroredDirectory::operator=(MirroredDirectory&& other) noexcept
{
    // Without this test a self-assignment would close the very descriptor it is to keep.
    if (this != &other) {
        if (descriptor >= 0)
            qor::os::close(descriptor);
        descriptor = other.descriptor;
        other.descriptor = -1;
        directoryPath = other.directoryPath;
        mappedRoot = std::move(other.mappedRoot);
    }
    return *this;
}

MirroredDirectory::~MirroredDirectory()
{
    if (descriptor >= 0)
        qor::os::close(descriptor);
}

bool MirroredDirectory::isInsideMapped(const std::string& realPath) const
{
    // With the root "/srv/a", "/srv/a/x" is inside. "/srv/abc" shares the prefix but has 'b' where
    // the '/' must stand, and the root itself is too short.
    return !mappedRoot.empty() && realPath.size() > mappedRoot.size() + 1 &&
           realPath.compare(0, mappedRoot.size(), mappedRoot) == 0 &&
           (mappedRoot == "/" || realPath[mappedRoot.size()] == '/');
}

std::vector<MirroredEntry> MirroredDirectory::list() const
{
    // The listing reads through a descriptor of its own; ours stays open.
    qor::os::FolderListing folder(descriptor);
    if (!folder.isOpen())
        throw qor::OpenReadError(directoryPath, errno);
    // The system's own bytes are kept beside each entry because the sort compares them, not the
    // converted name.
    std::vector<std::pair<std::string, MirroredEntry>> found;
    for (;;) {
        const char* next = folder.next();
        if (!next) {
            // A null name means either the end or a failure; errno tells them apart.
            if (errno != 0)
                throw qor::ReadError(directoryPath, errno);
            break;
        }
        const std::string name = next;
        if (name == "." || name == "..")
            continue;
        struct statx info{};
        if (qor::os::lstatx(descriptor, name, &info) != 0)
            continue; // gone meanwhile: as if it had never been there
        MirroredEntry entry;
        entry.name = qor::nameFromSystem(name.data(), name.size());
        if (S_ISDIR(info.stx_mode)) {
            entry.isFolder = true;
        } else if (S_ISLNK(info.stx_mode)) {
            // Followed for its kind only; it counts when it ends at a regular file
            // inside the mapped directory.
            struct statx target{};
            if (qor::os::statx(descriptor, name, &target) != 0 || !S_ISREG(target.stx_mode))
                continue;
            char resolved[PATH_MAX + 1];
            // realpath takes no directory descriptor, so the link is resolved by its full path
            // here; checksumOf tests the place again on the opened file.
            const std::string full = qor::systemName(directoryPath) + name;
            if (!::realpath(full.c_str(), resolved) || !isInsideMapped(resolved))
                continue;
            // From here on the dates are those of the file, not of the link.
            info = target;
            entry.throughLink = true;
        } else if (!S_ISREG(info.stx_mode)) {
            continue; // pipes, sockets, devices
        }
        entry.created = birthOrWrite(info);
        entry.modified = writeTime(info);
        found.emplace_back(name, std::move(entry));
    }
    std::sort(found.begin(), found.end(),
              [](const auto& a, const auto& b) { return beforeWithoutCase(a.first, b.first); });
    std::vector<MirroredEntry> entries;
    entries.reserve(found.size());
    for (auto& [name, entry] : found)
        entries.push_back(std::move(entry));
    return entries;
}

STRING MirroredDirectory::checksumOf(const MirroredEntry& entry) const
{
    const STRING path = directoryPath + entry.name;
    const int fd = qor::os::openForReadingAt(descriptor, qor::systemName(entry.name), entry.throughLink);
    if (fd < 0)
        throw qor::OpenReadError(path, errno);
    // Closes the descriptor on every way out, the throws below included.
    std::unique_ptr<int, void (*)(int*)> closer(new int(fd), [](int* held) {
        qor::os::close(*held);
        delete held;
    });
    // The entry may have been replaced since the listing, so the kind is asked of the opened file,
    // the one that is read.
    struct stat info{};
    if (qor::os::fstat(fd, &info) != 0)
        throw qor::OpenReadError(path, errno);
    if (!S_ISREG(info.st_mode))
        throw qor::OpenReadError(path, S_ISDIR(info.st_mode) ? EISDIR : ENOTSUP);
    if (entry.throughLink && !isInsideMapped(realPathOf(fd)))
        throw qor::OpenReadError(path, EACCES);
    std::unique_ptr<char[]> block(new char[readBlockSize]);
    qor::Md5 md5;
    for (;;) {
        // A read may bring fewer bytes than the block holds, so only count bytes are added. Zero
        // is the end of the file; an empty file gets there at once and has the checksum of no
        // bytes.
        const ssize_t count = qor::os::read(fd, block.get(), readBlockSize);
        if (count < 0) {
            if (errno == EINTR)
                continue;
            throw qor::ReadError(path, errno);
        }
        if (count == 0)
            return checksumText(md5.finish());
        md5.update(block.get(), static_cast<std::size_t>(count));
    }
}

MirroredDirectory openMirroredPath(const STRING& mappedPath, const std::vector<STRING>& names, bool create)
{
    MirroredDirectory directory(mappedPath);
    // The child is opened from the current directory before the assignment closes that one.
    // Without names the mapped directory itself is returned; create does not apply to it, so it
    // must exist.
    for (const STRING& name : names)
        directory = MirroredDirectory(directory, name, create);
    return directory;
}
