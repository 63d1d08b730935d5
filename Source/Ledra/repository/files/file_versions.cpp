// New versions of a file item, from a local file or from a stored version, the
// deletion of a version, and the branch that gives an item a document record of its
// own; each one transaction (version_store.h).

#include <exception>
#include <memory>

#include "Source/Ledra/repository/files/file_item.h"
#include "Source/Ledra/repository/files/file_statements.h"
#include "Source/Ledra/repository/files/image_metadata.h"
#include "Source/Ledra/repository/files/mime_types.h"
#include "Source/Ledra/repository/files/version_store.h"
#include "Source/Ledra/repository/items/refusals.h"
#include "Source/Ledra/repository/items/attribute_copies.h"
#include "Source/Ledra/repository/repository_database.h"
#include "Source/Ledra/repository/session/ledra_data_module.h"
#include "qor/directory.h"
#include "qor/vcl/next_key.h"
#include "qor/vcl/query.h"
#include "qor/vcl/transaction.h"
#include "qor/vcl/users.h"

using qor::STRING;
using qor::vcl::Query;
using qor::vcl::Transaction;

namespace {

constexpr const char* noOtherLinksText = "There are no other links";

} // namespace

// ---- THE_FILE's versions ----

void THE_FILE::addVersion(const STRING& localPath, const STRING& description)
{
    rightsNow(); // canAddVersion decides by the rights as they stand
    if (!canAddVersion())
        throw ItemError(refusalText(Refusal::permissionDenied));
    addStoredVersion(*takeVersionFile(localPath), description);
}

void THE_FILE::addStoredVersion(VersionStore& store, const STRING& description)
{
    Transaction transaction(repositoryDatabaseName);
    store.write(*this, description);
    transaction.commit();
    store.apply(*this);
}

std::shared_ptr<VersionStore> THE_FILE::takeVersionFile(const STRING& localPath)
{
    return std::make_shared<VersionStore>(localPath);
}

void THE_FILE::addVersionFromStorage(int32_t version)
{
    rightsNow();
    if (!canAddVersion())
        throw ItemError(refusalText(Refusal::permissionDenied));
    Transaction transaction(repositoryDatabaseName);
    lockFileRecord(fileId);
    THE_FILE_VERSION old;
    old.load(fileId, version);
    if (old.storageId == 0)
        throw ItemError(refusalText(Refusal::noVersion));

    Query insert(repositoryDatabaseName, FileSql::insertVersionFromStorage);
    bindNewRow(insert, fileId,
               {old.mimeType, old.fileName, old.storageId, old.fileCreatedDate, old.fileModifiedDate, old.fileSize});
    const int32_t number = insertVersionRow(insert, fileId);
    setCurrentVersion(fileId, number);
    // One more version shares the stored file; a row another client deleted meanwhile
    // cannot be shared.
    if (!shareStoredFile(old.storageId))
        throw ItemError(refusalText(Refusal::noVersion));
    copyAttributeValues(ID, old.version, ID, number);
    storeExifOfVersion(*this, number, storedFilePath(old.filePath));
    transaction.commit();

    fileSize = old.fileSize;
    fileModifiedDate = old.fileModifiedDate;
    mimeType = old.mimeType;
    currentVersion.reset();
}

void THE_FILE::branch()
{
    if (NUM_LINKS <= 1)
        throw ItemError(noOtherLinksText);
    Transaction transaction(repositoryDatabaseName);
    transaction.afterRollback([self = qor::SharedObjectPointer<THE_FILE>(this), oldFileId = fileId, links = NUM_LINKS] {
        self->fileId = oldFileId;
        self->NUM_LINKS = links;
        self->currentVersion.reset();
    });
    // The current version as it stands now that the document is locked.
    lockFileRecord(fileId);
    currentVersion.reset();
    loadCurrentVersion();
    const THE_FILE_VERSION current = *currentVersion;
    const bool versioned = current.storageId != 0;

    Query record(repositoryDatabaseName, FileSql::insertBranchRecord);
    record.setInteger("version", versioned ? 1 : 0);
    const int32_t newFileId = qor::vcl::insertWithNewKey(record, {"id", "I_FILES", "ID"});
    Query leave(repositoryDatabaseName, FileSql::leaveFileRecord);
    leave.setInteger("oldFileId", fileId);
    leave.execute();
    if (versioned)
        shareAsFirstVersion(newFileId, current);
    fileId = newFileId;
    // The record is the item's alone now; a second branch would leave it empty.
    NUM_LINKS = 1;
    currentVersion.reset();
    save();
    transaction.commit();
}

void THE_FILE::deleteVersion(int32_t versionId, int32_t storageId, bool updateCurrent)
{
    requireRight(ItemPermission::deleteVersion, Refusal::permissionDenied);
    removeVersion(versionId, storageId, updateCurrent);
}

void THE_FILE::removeVersion(int32_t versionId, int32_t storageId, bool updateCurrent)
{
    Transaction transaction(repositoryDatabaseName);
    Query select(repositoryDatabaseName, FileSql::selectVersionNumber);
    select.setInteger("versionId", versionId);
    select.open();
    const int32_t number = select.next() ? select.getInteger(0) : 0;

    Query remove(repositoryDatabaseName, FileSql::deleteVersion);
    remove.setInteger("versionId", versionId);
    // Only a row deleted here gives its stored file back: two clients deleting one
    // version must not lower its usage count twice.
    const bool deleted = remove.execute() > 0;
    if (number != 0) {
        for (const char* sql : {FileSql::deleteExifData, FileSql::deleteAttributeValues}) {
            Query rows(repositoryDatabaseName, sql);
            rows.setInteger("itemId", ID);
            rows.setInteger("theVersion", number);
            rows.execute();
        }
    }
    if (deleted)
        releaseStoredFile(storageId);
    if (updateCurrent) {
        Query reset(repositoryDatabaseName, FileSql::resetCurrentVersion);
        reset.setInteger("fileId1", fileId);
        reset.setInteger("fileId2", fileId);
        reset.execute();
    }
    transaction.commit();

    currentVersion.reset();
    if (updateCurrent)
        loadCurrentVersion();
}
