#include "qor/directory.h"

#include <cerrno>
#include <limits>

#include "qor/detail/os.h"
#include "qor/exceptions.h"
#include "qor/file.h"

namespace qor {

namespace {

// The seconds a date can show: years -32768 to 32767.
int64_t earliestShownTime() { return GregorianTrait::toDays(1, 1, std::numeric_limits<int16_t>::min()) * 86400; }
int64_t latestShownTime()
{
    return GregorianTrait::toDays(31, 12, std::numeric_limits<int16_t>::max()) * 86400 + 86399;
}

DateTime toDateTime(const struct statx_timestamp& t, bool clamp)
{
    struct timespec value{};
    value.tv_sec = static_cast<time_t>(t.tv_sec);
    if (clamp) {
        if (t.tv_sec < earliestShownTime())
            value.tv_sec = static_cast<time_t>(earliestShownTime());
        else if (t.tv_sec > latestShownTime())
            value.tv_sec = static_cast<time_t>(latestShownTime());
    }
    return DateTime(value);
}

bool isHiddenName(const std::string& path)
{
    std::size_t end = path.size();
    while (end > 1 && path[end - 1] == '/')
        --end;
    std::size_t start = path.rfind('/', end - 1);
    start = start == std::string::npos ? 0 : start + 1;
    return start < end && path[start] == '.';
}

// Everything but the name, and the ids only when asked for. A listing clamps the
// times into the range a date can show, so that one odd file never stops it.
void fillEntry(DirectoryEntry& entry, const struct statx& info, const std::string& path, bool withIds)
{
    const bool clamp = !withIds;
    entry.size = info.stx_size;
    entry.lastWriteTime = toDateTime(info.stx_mtime, clamp);
    entry.lastAccessTime = toDateTime(info.stx_atime, clamp);
    entry.creationTime = (info.stx_mask & STATX_BTIME) ? toDateTime(info.stx_btime, clamp) : entry.lastWriteTime;
    entry.isFolder = S_ISDIR(info.stx_mode) ? 1 : 0;
    entry.isHidden = isHiddenName(path) ? 1 : 0;
    entry.isReadOnly = (info.stx_mode & S_IWUSR) ? 0 : 1;
    if (withIds) {
        entry.volumeSerialNumber = os::deviceNumber(info.stx_dev_major, info.stx_dev_minor);
        entry.fileIndex = info.stx_ino;
        entry.numberOfLinks = info.stx_nlink;
    } else {
        entry.volumeSerialNumber = 0;
        entry.fileIndex = 0;
        entry.numberOfLinks = 0;
    }
}

// An entry whose information cannot be read: size 0, every time at 0 (1970-01-01
// 00:00 UTC), no flags, no ids.
void blankEntry(DirectoryEntry& entry)
{
    entry.size = 0;
    entry.lastWriteTime = entry.lastAccessTime = entry.creationTime = DateTime(timespec{});
    entry.isFolder = entry.isHidden = entry.isReadOnly = 0;
    entry.volumeSerialNumber = 0;
    entry.fileIndex = 0;
    entry.numberOfLinks = 0;
}

int compareTimes(const DateTime& a, const DateTime& b)
{
    const int fieldsA[] = {a.year, a.month, a.day, a.hour, a.minute, a.second};
    const int fieldsB[] = {b.year, b.month, b.day, b.hour, b.minute, b.second};
    for (int i = 0; i < 6; ++i)
        if (fieldsA[i] != fieldsB[i])
            return fieldsA[i] < fieldsB[i] ? -1 : 1;
    return 0;
}

// Fills the listing; returns the errno of a search that failed for another reason
// than a missing folder or no match, else 0.
int fillListing(DirectoryList& listing, const STRING& pattern)
{
    bool first = true;
    int error = searchDirectory(pattern, [&](const FoundEntry& found) {
        struct statx info;
        const bool stated = os::statx(found.path, &info) == 0;
        // Gone since the folder was read.
        if (!stated && errno == ENOENT)
            return true;
        if (first) {
            listing.clear();
            first = false;
        }
        DirectoryEntry entry(nameFromSystem(found.name));
        if (stated)
            fillEntry(entry, info, found.name, false);
        else
            blankEntry(entry); // its name is all that is known
        listing.addElement(entry);
        return true;
    });
    return error == ENOENT || error == ENOTDIR ? 0 : error;
}

} // namespace

int DirectoryEntry::compare(const DirectoryEntry& other, SortType type) const
{
    int result = 0;
    switch (type) {
    case bySize:
        result = size < other.size ? -1 : size > other.size ? 1 : 0;
        break;
    case byCreationTime:
        result = compareTimes(creationTime, other.creationTime);
        break;
    case byLastWriteTime:
        result = compareTimes(lastWriteTime, other.lastWriteTime);
        break;
    case byLastAccessTime:
        result = compareTimes(lastAccessTime, other.lastAccessTime);
        break;
    case foldersFirst:
        result = other.isFolder - isFolder;
        break;
    default:
        break;
    }
    if (result != 0)
        return result;
    return CI_STRING(name).compare(other.name);
}

void DirectoryEntry::findFile()
{
    const std::string path = systemName(name);
    int fd = os::open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY);
    int openError = errno;
    if (fd >= 0) {
        struct statx info;
        int failed = os::statx(fd, &info);
        int statError = errno;
        os::close(fd);
        if (failed != 0)
            throw StatReadError(name, statError);
        if (!S_ISDIR(info.stx_mode)) {
            fillEntry(*this, info, path, true);
            return;
        }
        openError = 0;
    }

    // A folder, or a file that cannot be opened: describe it from a listing.
    DirectoryList listing;
    int searchError = fillListing(listing, name);
    if (listing.size() != 1)
        throw OpenReadError(name, searchError ? searchError : openError ? openError : ENOENT);
    *this = listing.getFirst()->value;
}

void DirectoryList::clear()
{
    for (Node* node = getFirst(); node;)
        node = removeElement(node);
}

void DirectoryList::readDirectory(const STRING& pattern)
{
    int error = fillListing(*this, pattern);
    if (error != 0)
        throw OpenReadError(pattern, error);
}

void DirectoryList::findFiles(const STRING& folder, const STRING& pattern)
{
    readDirectory(folder + (folder.endsWith("/") ? "*.*" : "/*.*"));
    if (pattern.isEmpty())
        return;
    const STRING wanted = nameFromSystem(systemName(pattern));
    for (Node* node = getFirst(); node;) {
        if (node->value.isFolder || matchWildcard(node->value.name.getText(), wanted.getText()))
            node = getNext(node);
        else
            node = removeElement(node);
    }
}

} // namespace qor
