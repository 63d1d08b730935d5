// The reservation of file items: reserving a file with the refresh of its working
// copy, checking the copy in as a new version, cancelling with the restore of the
// copy. The working copy is the reservation's local copy (the parent's path and the
// display name); the local change test is local_change.h.

#include <QString>

#include <optional>
#include <sys/stat.h>

#include "Source/Ledra/repository/files/file_item.h"
#include "Source/Ledra/repository/files/local_change.h"
#include "Source/Ledra/repository/files/text_bytes.h"
#include "Source/Ledra/repository/files/version_store.h"
#include "Source/Ledra/repository/items/item_loader.h"
#include "Source/Ledra/repository/repository_database.h"
#include "Source/Ledra/repository/session/ledra_data_module.h"
#include "Source/Ledra/repository/storage/storage.h"
#include "frond/dialogs.h"
#include "frond/silent_abort.h"
#include "qor/file.h"
#include "qor/safe_save.h"
#include "qor/vcl/qt_text.h"
#include "qor/vcl/transaction.h"

using qor::STRING;
using qor::vcl::Transaction;

namespace {

constexpr const char* abortText = "Abort";

// Gives the file the modification time (and access time) of the stored file; a file
// that cannot be reached keeps its own.
void takeTimesOf(const STRING& stored, const STRING& path)
{
    struct stat info;
    if (qor::statFile(stored, &info) != 0)
        return;
    const int64_t times[2] = {info.st_atim.tv_sec, info.st_mtim.tv_sec};
    qor::setFileTimes(path, times);
}

// Copies the version's stored file over the working copy, checked on the way
// (storage.h); a read-only copy is made writable for it, and read-only again when the
// copy fails.
void refreshWorkingCopy(const THE_FILE_VERSION& version, const STRING& copy, const LocalChange& local)
{
    if (local.found)
        qor::setReadOnly(copy, false);
    try {
        copyStoredFile(version, copy);
    } catch (...) {
        if (local.found && !local.writable)
            qor::setReadOnly(copy, true);
        throw;
    }
}

} // namespace

STRING reservationLocalCopy(const THE_FILE_BASE& file)
{
    const ItemPointer parent = loadParent(file);
    return pathInDirectory(parent ? parent->getPath(nullptr) : STRING(), file.getDisplayName());
}

bool THE_FILE::canReserve() { return reservedBy == 0 && (permissions & ItemPermission::addVersion) != 0; }

bool THE_FILE::hasReservations(const STRING& computerName, int32_t userId)
{
    return reservedBy != 0 && (computerName.isEmpty() || sameBytes(computerName, reservedOn)) &&
           (userId == 0 || userId == reservedBy);
}

void THE_FILE::reserve(int32_t taskId)
{
    if (ID != 0 && !canReserve())
        throw ItemError(ReservationRefusal::reserve);
    const Reservation before{reservedBy, reservedFor, reservedOn};
    const STRING statusBefore = localStatus;
    THE_FILE_BASE::reserve(taskId);
    if (ID == 0)
        return;
    const STRING copy = reservationLocalCopy(*this);
    if (copy.isEmpty())
        return;
    loadCurrentVersion();
    if (currentVersion->storageId == 0)
        return;
    const LocalChange local = testLocalChange(copy, currentVersion->fileSize, currentVersion->fileModifiedDate);
    if (local.found)
        qor::setReadOnly(copy, false);
    if (!local.changed)
        return;
    // A copy the user could not write holds nothing of his; a writable one may.
    if (local.found && local.writable &&
        !askToOverwrite(writableAndChangedQuestion, currentVersion->fileModifiedDate, local.modified))
        return;
    try {
        refreshWorkingCopy(*currentVersion, copy, local);
    } catch (...) {
        // Not reserved: the item stays as it was.
        reservedBy = before.by;
        reservedFor = before.forTask;
        reservedOn = before.on;
        localStatus = statusBefore;
        throw;
    }
}

void THE_FILE::checkIn(bool branching, const STRING& description, const STRING& givenPath, bool addingVersion)
{
    if (!isReservedByMe(false))
        throw ItemError(ReservationRefusal::unreserve);
    if (NUM_LINKS <= 1 || !addingVersion)
        branching = false;
    const STRING copy = reservationLocalCopy(*this);
    const STRING path = !addingVersion ? copy : givenPath.isEmpty() ? copy : givenPath;
    // Names are compared byte for byte: two names that differ in case are two files.
    const bool ownCopy = !path.isEmpty() && sameBytes(path, copy) && (addingVersion || qor::exists(copy) == 1);

    std::optional<VersionStore> newVersion;
    STRING storedCopy;
    bool onlyDateChanged = false;
    if (addingVersion && !path.isEmpty()) {
        loadCurrentVersion();
        const LocalChange local = testLocalChange(path, currentVersion->fileSize, currentVersion->fileModifiedDate);
        // A file without a version takes whatever is there as its first.
        bool changed = !local.found || currentVersion->storageId == 0 || local.size != currentVersion->fileSize;
        if (!changed) {
            storedCopy = storedFilePath(currentVersion->filePath);
            changed = !sameContent(storedCopy, path);
            onlyDateChanged = !changed && local.changed;
        }
        // The bytes are copied before anything is locked; a path naming nothing fails
        // here, with nothing changed.
        if (changed)
            newVersion.emplace(path);
    }

    {
        Transaction transaction(repositoryDatabaseName);
        transaction.afterRollback([self = qor::SharedObjectPointer<THE_FILE>(this), fileId = fileId] {
            // Still reserved: by this user, or by whoever the row names now.
            const Reservation& known = self->knownReservation;
            self->reservedBy = known.by;
            self->reservedFor = known.forTask;
            self->reservedOn = known.on;
            self->localStatus = known.isReserved() ? LocalStatus::reserved : LocalStatus::ok;
            self->fileId = fileId;
            self->currentVersion.reset();
        });
        if (newVersion) {
            if (branching)
                branch();
            newVersion->write(*this, description);
        }
        THE_FILE_BASE::cancelReservation();
        save();
        transaction.commit();
    }
    if (newVersion)
        newVersion->apply(*this);
    if (ownCopy) {
        if (onlyDateChanged)
            takeTimesOf(storedCopy, path);
        qor::setReadOnly(path, true);
    }
}

void THE_FILE::cancelReservation()
{
    if (!isReservedByMe(false))
        throw ItemError(ReservationRefusal::cancel);
    const STRING copy = reservationLocalCopy(*this);
    if (!copy.isEmpty()) {
        loadCurrentVersion();
        // Without a version there is nothing to restore: the copy is all there is.
        if (currentVersion->storageId != 0) {
            const LocalChange local = testLocalChange(copy, currentVersion->fileSize, currentVersion->fileModifiedDate);
            if (local.found && local.changed &&
                !askToOverwrite(changesLostQuestion, currentVersion->fileModifiedDate, local.modified))
                throw frond::SilentAbort(abortText);
            if (local.changed)
                refreshWorkingCopy(*currentVersion, copy, local);
            qor::setReadOnly(copy, true);
        }
    }
    THE_FILE_BASE::cancelReservation();
}
