// The reservation of file items: reserving a file with the refresh of its working
// copy, checking the copy in as a new version, cancelling with the restore of the
// copy. The working copy is the reservation's local copy (the parent's path and the
// display name); the local change test is local_change.h.

#include "Source/Ledra/repository/files/file_check_in.h"
#include "Source/Ledra/repository/files/file_item.h"
#include "Source/Ledra/repository/files/local_change.h"
#include "Source/Ledra/repository/files/text_bytes.h"
#include "Source/Ledra/repository/files/version_store.h"
#include "Source/Ledra/repository/items/item_loader.h"
#include "Source/Ledra/repository/items/refusals.h"
#include "Source/Ledra/repository/repository_database.h"
#include "Source/Ledra/repository/session/ledra_data_module.h"
#include "Source/Ledra/repository/storage/storage.h"
#include "frond/silent_abort.h"
#include "qor/file.h"
#include "qor/safe_save.h"
#include "qor/vcl/transaction.h"

using qor::STRING;
using qor::vcl::Transaction;

namespace {

constexpr const char* abortText = "Abort";

// Copies the version's stored file over the working copy, checked on the way
// (storage.h); a read-only copy is made writable for it, and read-only again when the
// copy fails.
void refreshWorkingCopy(THE_FILE& file, const THE_FILE_VERSION& version, const STRING& copy, const LocalChange& local)
{
    if (local.found)
        qor::setReadOnly(copy, false);
    try {
        file.writeLocalCopy(version, copy);
    } catch (...) {
        if (local.found && !local.writable)
            qor::setReadOnly(copy, true);
        throw;
    }
}

} // namespace

int64_t THE_FILE::localCopySize(const THE_FILE_VERSION& version) { return version.fileSize; }

bool THE_FILE::localCopyHoldsVersion(const THE_FILE_VERSION& version, const STRING& path)
{
    return sameContent(storedFilePath(version.filePath), path);
}

void THE_FILE::writeLocalCopy(const THE_FILE_VERSION& version, const STRING& path) { copyStoredFile(version, path); }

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
    if (ID != 0) {
        rightsNow(); // canReserve decides by the rights as they stand
        if (!canReserve())
            throw ItemError(refusalText(Refusal::cannotReserve));
    }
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
    const LocalChange local = testLocalChange(copy, localCopySize(*currentVersion), currentVersion->fileModifiedDate);
    if (local.found)
        qor::setReadOnly(copy, false);
    if (!local.changed)
        return;
    // A copy the user could not write holds nothing of his; a writable one may.
    if (local.found && local.writable &&
        !askToOverwrite(writableAndChangedQuestion, currentVersion->fileModifiedDate, local.modified))
        return;
    try {
        refreshWorkingCopy(*this, *currentVersion, copy, local);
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
    FileCheckIn(*this, branching, description, givenPath, addingVersion).write();
}

FileCheckIn::FileCheckIn(THE_FILE& item, bool branchingAsked, const STRING& description, const STRING& givenPath,
                         bool addingVersion)
    : file(&item), branching(branchingAsked), description(description)
{
    item.rightsNow(); // isReservedByMe decides by the rights as they stand
    if (!item.isReservedByMe(false))
        throw ItemError(refusalText(Refusal::cannotUnreserve));
    if (item.NUM_LINKS <= 1 || !addingVersion)
        branching = false;
    const STRING copy = reservationLocalCopy(item);
    path = !addingVersion ? copy : givenPath.isEmpty() ? copy : givenPath;
    // Names are compared byte for byte: two names that differ in case are two files.
    ownCopy = !path.isEmpty() && sameBytes(path, copy) && (addingVersion || qor::exists(copy) == 1);

    if (addingVersion && !path.isEmpty()) {
        item.loadCurrentVersion();
        const THE_FILE_VERSION& current = *item.currentVersion;
        // A file without a version takes whatever is there as its first: only the copy
        // looks at it then.
        bool changed = current.storageId == 0;
        LocalChange local;
        if (!changed) {
            const int64_t copySize = item.localCopySize(current);
            local = testLocalChange(path, copySize, current.fileModifiedDate);
            changed = !local.found || local.size != copySize;
        }
        if (!changed) {
            storedCopy = storedFilePath(current.filePath);
            changed = !item.localCopyHoldsVersion(current, path);
            onlyDateChanged = !changed && local.changed;
        }
        // The bytes are copied before anything is locked; a path naming nothing fails
        // here, with nothing changed.
        if (changed)
            newVersion = item.takeVersionFile(path);
    }
}

FileCheckIn::~FileCheckIn() = default;

int64_t FileCheckIn::bytesStored() const { return newVersion ? newVersion->size() : 0; }

void FileCheckIn::write()
{
    THE_FILE& item = *file;
    Transaction transaction(repositoryDatabaseName);
    transaction.afterRollback([self = file, fileId = item.fileId] {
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
            item.branch();
        newVersion->write(item, description);
    }
    item.THE_FILE_BASE::cancelReservation();
    item.save();
    transaction.afterCommit([self = file, stored = newVersion, ownCopy = ownCopy, onlyDateChanged = onlyDateChanged,
                             storedCopy = storedCopy, path = path] {
        if (stored)
            stored->apply(*self);
        if (ownCopy) {
            if (onlyDateChanged)
                takeTimesOf(storedCopy, path);
            qor::setReadOnly(path, true);
        }
    });
    transaction.commit();
}

void THE_FILE::cancelReservation()
{
    rightsNow();
    if (!isReservedByMe(false))
        throw ItemError(refusalText(Refusal::cannotCancel));
    const STRING copy = reservationLocalCopy(*this);
    if (!copy.isEmpty()) {
        loadCurrentVersion();
        // Without a version there is nothing to restore: the copy is all there is.
        if (currentVersion->storageId != 0) {
            const LocalChange local = testLocalChange(copy, localCopySize(*currentVersion), currentVersion->fileModifiedDate);
            if (local.found && local.changed &&
                !askToOverwrite(changesLostQuestion, currentVersion->fileModifiedDate, local.modified))
                throw frond::SilentAbort(abortText);
            if (local.changed)
                refreshWorkingCopy(*this, *currentVersion, copy, local);
            qor::setReadOnly(copy, true);
        }
    }
    THE_FILE_BASE::cancelReservation();
}
