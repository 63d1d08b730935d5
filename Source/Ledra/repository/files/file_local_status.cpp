// The status of a file item's local copy, as the source folders' lists show it: the
// comparison of the local file's date with the current version's, and the text made
// of it.

#include "Source/Ledra/repository/files/file_item.h"
#include "Source/Ledra/repository/files/local_change.h"
#include "qor/file.h"

using qor::STRING;

namespace {

// Whether a date-time lies after another, by date and then by time of day, both as
// universal times in whole seconds.
bool isLater(const qor::DateTime& a, const qor::DateTime& b) { return a.toSeconds() > b.toSeconds(); }

} // namespace

bool THE_FILE::compareWithLocalFile(const STRING& path, qor::DateTime* localDate, qor::DateTime* repositoryDate)
{
    struct stat info{};
    if (qor::statFile(path, &info) != 0)
        return true;
    const qor::DateTime local(info.st_mtim);
    if (localDate)
        *localDate = local;
    if (repositoryDate)
        *repositoryDate = fileModifiedDate;
    // Whole seconds truncated toward zero, as the working copy's test counts them.
    int64_t apart = local.toSeconds() - fileModifiedDate.toSeconds();
    if (apart < 0 && info.st_mtim.tv_nsec > 0)
        ++apart;
    return apart > reservationToleranceSeconds || apart < -reservationToleranceSeconds;
}

const STRING& THE_FILE_BASE::getLocalStatus(bool refresh)
{
    if (!refresh && !localStatus.isEmpty())
        return localStatus;
    const ItemPointer parent = loadParent(*this);
    if (!parent) {
        localStatus = LocalStatus::noParent;
        return localStatus;
    }
    const STRING directory = parent->getPath(nullptr);
    if (directory.isEmpty())
        return localStatus;

    // The name taken literally: a name may hold '*' or '?'.
    const STRING path = pathInDirectory(directory, getDisplayName());
    struct stat info{};
    qor::DateTime local;
    qor::DateTime repository;
    if (path.isEmpty() || qor::statFile(path, &info) != 0)
        localStatus = LocalStatus::missing;
    else if (compareWithLocalFile(path, &local, &repository))
        localStatus = isLater(local, repository) ? LocalStatus::newer : LocalStatus::older;
    else
        localStatus = reservedBy != 0 ? LocalStatus::reserved : LocalStatus::ok;
    return localStatus;
}
