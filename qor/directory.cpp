#include "qor/directory.h"

#include <cerrno>
#include <limits>
#include <unordered_map>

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

// The local offsets of the days met in one listing: the time-zone database is asked
// once for each day instead of for every time of every file.
class LocalOffsets {
public:
    int32_t of(int64_t day, const Date& date)
    {
        if (day == lastDay)
            return lastOffset;
        auto [at, added] = offsets.try_emplace(day, 0);
        if (added)
            at->second = getUtcOffset(date);
        lastDay = day;
        lastOffset = at->second;
        return lastOffset;
    }

private:
    std::unordered_map<int64_t, int32_t> offsets;
    int64_t lastDay = std::numeric_limits<int64_t>::min();
    int32_t lastOffset = 0;
};

DateTime toDateTime(const struct statx_timestamp& t, bool clamp, LocalOffsets* offsets = nullptr)
{
    struct timespec value{};
    value.tv_sec = static_cast<time_t>(t.tv_sec);
    if (clamp) {
        if (t.tv_sec < earliestShownTime())
            value.tv_sec = static_cast<time_t>(earliestShownTime());
        else if (t.tv_sec > latestShownTime())
            value.tv_sec = static_cast<time_t>(latestShownTime());
    }
    if (!offsets)
        return DateTime(value);
    // The same fields as DateTime(value) gives, the offset from the listing's days.
    const int64_t seconds = value.tv_sec;
    const int64_t day = seconds >= 0 ? seconds / 86400 : -((-seconds + 86399) / 86400);
    const int64_t secondOfDay = seconds - day * 86400;
    int d = 0;
    int m = 0;
    int64_t y = 0;
    GregorianTrait::fromDays(day, d, m, y);
    const Date date(d, m, static_cast<int>(y));
    const Time time(static_cast<int>(secondOfDay / 3600), static_cast<int>(secondOfDay / 60 % 60),
                    static_cast<int>(secondOfDay % 60));
    return DateTime(date, time, offsets->of(day, date));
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
void fillEntry(DirectoryEntry& entry, const struct statx& info, const std::string& path, bool withIds,
               LocalOffsets* offsets = nullptr)
{
    const bool clamp = !withIds;
    entry.size = info.stx_size;
    entry.lastWriteTime = toDateTime(info.stx_mtime, clamp, offsets);
    entry.lastAccessTime = toDateTime(info.stx_atime, clamp, offsets);
    entry.creationTime =
        (info.stx_mask & STATX_BTIME) ? toDateTime(info.stx_btime, clamp, offsets) : entry.lastWriteTime;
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
    LocalOffsets offsets;
    // Every time of an entry is filled below; the current time that a new entry starts
    // with is taken once for the whole listing.
    const DirectoryEntry blank;
    int error = searchDirectory(pattern, [&](const FoundEntry& found) {
        struct statx info;
        const bool stated =
            (found.folder >= 0 ? os::statx(found.folder, found.name, &info) : os::statx(found.path, &info)) == 0;
        // Gone since the folder was read.
        if (!stated && errno == ENOENT)
            return true;
        if (first) {
            listing.clear();
            first = false;
        }
        DirectoryEntry entry(blank);
        entry.name = nameFromSystem(found.name);
        if (stated)
            fillEntry(entry, info, found.name, false, &offsets);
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

void DirectoryEntry::describeOpenFile(int fd)
{
    struct statx info;
    if (os::statx(fd, &info) != 0)
        throw StatReadError(name, errno);
    fillEntry(*this, info, systemName(name), true);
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
