// The stored files of a file item's versions as local files: where a version's bytes
// lie, writing a version out, and comparing two versions.

#include <optional>

#include "Source/Ledra/repository/files/file_item.h"
#include "Source/Ledra/repository/files/local_change.h"
#include "Source/Ledra/repository/files/text_bytes.h"
#include "Source/Ledra/repository/files/version_store.h"
#include "Source/Ledra/repository/items/refusals.h"
#include "Source/Ledra/repository/session/ledra_data_module.h"
#include "Source/Ledra/repository/storage/file_checksum.h"
#include "Source/Ledra/repository/storage/storage.h"
#include "qor/diff_files.h"
#include "qor/file.h"
#include "qor/safe_save.h"

using qor::STRING;

namespace {


// A target whose modification time lies within this many whole seconds of the
// version's, with the same size, holds the version already.
constexpr int64_t sameTimeSeconds = 2;

// The modes of a written version: never an exec bit; the umask narrows them.
constexpr mode_t writableMode = 0644;
constexpr mode_t readOnlyMode = 0444;

mode_t masked(mode_t mode) { return mode & ~qor::fileCreationMask(); }

// Whether the target differs from the version: missing, of another size, or modified
// more than sameTimeSeconds away from it (local times, whole seconds truncated toward
// zero; local_change.h).
bool differsFromVersion(const STRING& target, const THE_FILE_VERSION& version)
{
    return testLocalChange(target, version.fileSize, version.fileModifiedDate, sameTimeSeconds).changed;
}

// Whether the two paths name one file: the same name, or, both there, the same file
// of the same file system.
bool sameFile(const STRING& a, const STRING& b)
{
    if (a.isEmpty() || b.isEmpty())
        return false;
    if (sameBytes(a, b))
        return true;
    struct stat first;
    struct stat second;
    return qor::statFile(a, &first) == 0 && qor::statFile(b, &second) == 0 && first.st_dev == second.st_dev &&
           first.st_ino == second.st_ino;
}

} // namespace

THE_FILE_VERSION existingVersion(THE_FILE& file, int32_t version)
{
    THE_FILE_VERSION record;
    if (version == 0) {
        file.loadCurrentVersion();
        record = *file.currentVersion;
    } else {
        record.load(file.fileId, version);
    }
    if (record.filePath.isEmpty())
        throw ItemError(refusalText(Refusal::noVersion));
    return record;
}

bool isWorkingCopy(THE_FILE& file, const STRING& path)
{
    return sameFile(path, reservationLocalCopy(file)) || sameFile(path, getLocalFilePath(file, nullptr));
}

STRING getStorageRelativePath(THE_FILE& file, int32_t version)
{
    if (version == 0) {
        file.loadCurrentVersion();
        return file.currentVersion->filePath;
    }
    THE_FILE_VERSION record;
    record.load(file.fileId, version);
    return record.filePath;
}

STRING getStoragePath(THE_FILE& file, int32_t version)
{
    const STRING relative = getStorageRelativePath(file, version);
    return relative.isEmpty() ? STRING() : storedFilePath(relative);
}

STRING THE_FILE::writeVersionToFile(int32_t version, bool readOnly, const STRING& target)
{
    requireRight(ItemPermission::seeContents, Refusal::permissionDenied);
    THE_FILE_VERSION asked;
    const THE_FILE_VERSION* record = &asked;
    if (version != 0) {
        asked.load(fileId, version);
    } else {
        loadCurrentVersion();
        record = currentVersion.get();
    }
    if (record->storageId == 0)
        throw ItemError(refusalText(Refusal::noVersion));

    STRING path = target;
    if (path.isEmpty()) {
        path = makeLocalPath(version != 0 ? getTempDirectory() : getPath(nullptr));
        if (path.isEmpty())
            throw ItemError(refusalText(Refusal::illegalName) + getDisplayName());
    }
    // The working copy of a reservation on this computer is the user's; another
    // target chosen for the current version is written all the same.
    if (version == 0 && sameBytes(reservedOn, getComputerName()) &&
        (target.isEmpty() || isWorkingCopy(*this, path)))
        return path;

    if (differsFromVersion(path, *record)) {
        struct stat target;
        const bool existing = qor::statFile(path, &target) == 0 && S_ISREG(target.st_mode);
        if (existing)
            qor::setFileMode(path, masked(writableMode) | S_IWUSR);
        qor::makePath(path);
        try {
            copyStoredFile(*record, path);
        } catch (...) {
            // The target stays as it was, its mode too.
            if (existing)
                qor::setFileMode(path, target.st_mode & 07777);
            throw;
        }
        qor::setFileMode(path, masked(writableMode));
    }
    if (readOnly)
        qor::setFileMode(path, masked(readOnlyMode));
    return path;
}

STRING THE_FILE::diffVersions(int32_t version, int32_t otherVersion)
{
    requireRight(ItemPermission::seeContents, Refusal::permissionDenied);
    const THE_FILE_VERSION firstVersion = existingVersion(*this, version);
    std::optional<THE_FILE_VERSION> secondVersion;
    STRING second;
    if (otherVersion < 1) {
        second = reservationLocalCopy(*this);
    } else {
        secondVersion = existingVersion(*this, otherVersion);
        second = storedFilePath(secondVersion->filePath);
    }
    if (second.isEmpty())
        throw ItemError(refusalText(Refusal::noFileLocalPath));
    // Either file that cannot be read raises its error here, a stored one that is not
    // what its row says BadChecksumError.
    const STRING firstChecksum = checkedStoredChecksum(firstVersion);
    const STRING secondChecksum = secondVersion ? checkedStoredChecksum(*secondVersion) : computeFileMd5(second);
    if (sameBytes(firstChecksum, secondChecksum))
        return STRING();
    return qor::diffFiles(storedFilePath(firstVersion.filePath), second);
}
