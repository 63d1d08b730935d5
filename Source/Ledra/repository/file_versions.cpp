// New versions of a file item, from a local file or from a stored version, the
// deletion of a version, and the branch that gives an item a document record of its
// own; each one transaction (version_store.h).

#include <exception>

#include "Source/Ledra/repository/file_item.h"
#include "Source/Ledra/repository/file_statements.h"
#include "Source/Ledra/repository/image_metadata.h"
#include "Source/Ledra/repository/ledra_data_module.h"
#include "Source/Ledra/repository/mime_types.h"
#include "Source/Ledra/repository/version_store.h"
#include "qor/directory.h"
#include "qor/vcl/next_key.h"
#include "qor/vcl/query.h"
#include "qor/vcl/transaction.h"
#include "qor/vcl/users.h"

using qor::STRING;
using qor::vcl::Query;
using qor::vcl::Transaction;

namespace {

const char* database() { return TLedraDataModule::databaseName; }

constexpr const char* noOtherLinksText = "There are no other links";

// The file name of a local path: what follows its last '/'.
STRING fileNameOf(const STRING& path)
{
    const int slash = path.searchCharBackwards('/');
    return slash < 0 ? path : path.rightString(path.getLength() - slash - 1);
}

// What a version row says of its file.
struct VersionFile {
    const STRING& mimeType;
    const STRING& fileName;
    int32_t storageId;
    const qor::DateTime& created;
    const qor::DateTime& modified;
    int64_t size;
};

// The values of a new version row: the document, the creator, the two "now" dates
// (each its own reading of the clock) and the file's.
void bindNewRow(Query& insert, int32_t fileId, const VersionFile& file)
{
    insert.setInteger("file_id", fileId);
    insert.setInteger("createdBy", qor::vcl::currentUser.id);
    insert.setDateTime("createdDate", qor::DateTime());
    insert.setDateTime("modifiedDate", qor::DateTime());
    insert.setText("mime_type", file.mimeType);
    insert.setText("filename", file.fileName);
    insert.setInteger("storage_id", file.storageId);
    insert.setDateTime("fileCreatedDate", file.created);
    insert.setDateTime("fileModifiedDate", file.modified);
    insert.setLargeInteger("filesize", file.size);
}

} // namespace

// ---- The shared steps ----

void lockFileRecord(int32_t fileId)
{
    Query lock(database(), FileSql::lockFileRecord);
    lock.setInteger("fileId", fileId);
    if (lock.execute() == 0)
        throw ItemError(VersionStore::noFileRecordText);
}

int32_t insertVersionRow(Query& insert, int32_t fileId)
{
    const std::vector<int> keys = qor::vcl::insertWithNewKeys(
        insert, {{"id", "I_FILE_VERS", "ID"}, {"version", "I_FILE_VERS", "VERSION", "FILE_ID", fileId}});
    return keys[1];
}

void setCurrentVersion(int32_t fileId, int32_t version)
{
    Query update(database(), FileSql::setCurrentVersion);
    update.setInteger("theVersion", version);
    update.setInteger("fileId", fileId);
    update.execute();
}

void storeExifOfVersion(THE_ITEM& item, int32_t version, const STRING& storedPath)
{
    qor::ExifMetaData record;
    bool found = false;
    try {
        found = readImageExifData(storedPath, record);
    } catch (const std::exception&) {
        // A block cut short: the version is kept without EXIF data.
        found = false;
    }
    if (found)
        ledraDataModule().storeExifData(item, version, record);
}

// ---- VersionStore ----

VersionStore::VersionStore(const STRING& localPath)
    : copy(localPath), fileName(fileNameOf(localPath)), mimeType(mimeTypeLookup().getMimeType(fileName))
{
    qor::DirectoryEntry info(localPath);
    info.findFile();
    fileCreatedDate = info.creationTime;
    fileModifiedDate = info.lastWriteTime;
}

int32_t VersionStore::write(THE_FILE& file, const STRING& description)
{
    lockFileRecord(file.fileId);
    const int storageId = copy.store();
    // The current version as it stands now that the document is locked.
    file.currentVersion.reset();
    file.loadCurrentVersion();
    const int32_t previous = file.currentVersion->version;

    Query insert(database(), FileSql::insertVersion);
    bindNewRow(insert, file.fileId, {mimeType, fileName, storageId, fileCreatedDate, fileModifiedDate, copy.size()});
    insert.setMemo("description", description);
    const int32_t version = insertVersionRow(insert, file.fileId);
    setCurrentVersion(file.fileId, version);
    ledraDataModule().copyAttributeValues(file.ID, previous, file.ID, version);
    storeExifOfVersion(file, version, storedFilePath(storageRelativePath(storageId)));
    return version;
}

void VersionStore::apply(THE_FILE& file) const
{
    file.fileSize = copy.size();
    file.fileModifiedDate = fileModifiedDate;
    file.localStatus = LocalStatus::ok;
    file.mimeType = mimeType;
    file.currentVersion.reset();
}

// ---- THE_FILE's versions ----

void THE_FILE::addVersion(const STRING& localPath, const STRING& description)
{
    if (!canAddVersion())
        throw ItemError(VersionStore::permissionDeniedText);
    VersionStore store(localPath);
    Transaction transaction(database());
    store.write(*this, description);
    transaction.commit();
    store.apply(*this);
}

void THE_FILE::addVersionFromStorage(int32_t version)
{
    if (!canAddVersion())
        throw ItemError(VersionStore::permissionDeniedText);
    Transaction transaction(database());
    lockFileRecord(fileId);
    THE_FILE_VERSION old;
    old.load(fileId, version);
    if (old.storageId == 0)
        throw ItemError(VersionStore::noVersionText);

    Query insert(database(), FileSql::insertVersionFromStorage);
    bindNewRow(insert, fileId,
               {old.mimeType, old.fileName, old.storageId, old.fileCreatedDate, old.fileModifiedDate, old.fileSize});
    const int32_t number = insertVersionRow(insert, fileId);
    setCurrentVersion(fileId, number);
    // One more version shares the stored file; a row another client deleted meanwhile
    // cannot be shared.
    if (!shareStoredFile(old.storageId))
        throw ItemError(VersionStore::noVersionText);
    ledraDataModule().copyAttributeValues(ID, old.version, ID, number);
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
    Transaction transaction(database());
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

    Query record(database(), FileSql::insertBranchRecord);
    record.setInteger("version", versioned ? 1 : 0);
    const int32_t newFileId = qor::vcl::insertWithNewKey(record, {"id", "I_FILES", "ID"});
    Query leave(database(), FileSql::leaveFileRecord);
    leave.setInteger("oldFileId", fileId);
    leave.execute();
    if (versioned) {
        Query insert(database(), FileSql::insertVersionFromStorage);
        bindNewRow(insert, newFileId,
                   {current.mimeType, current.fileName, current.storageId, current.fileCreatedDate,
                    current.fileModifiedDate, current.fileSize});
        insert.setInteger("version", 1);
        qor::vcl::insertWithNewKey(insert, {"id", "I_FILE_VERS", "ID"});
        if (!shareStoredFile(current.storageId))
            throw ItemError(VersionStore::noVersionText);
    }
    fileId = newFileId;
    // The record is the item's alone now; a second branch would leave it empty.
    NUM_LINKS = 1;
    currentVersion.reset();
    save();
    transaction.commit();
}

void THE_FILE::deleteVersion(int32_t versionId, int32_t storageId, bool updateCurrent)
{
    Transaction transaction(database());
    Query select(database(), FileSql::selectVersionNumber);
    select.setInteger("versionId", versionId);
    select.open();
    const int32_t number = select.next() ? select.getInteger(0) : 0;

    Query remove(database(), FileSql::deleteVersion);
    remove.setInteger("versionId", versionId);
    // Only a row deleted here gives its stored file back: two clients deleting one
    // version must not lower its usage count twice.
    const bool deleted = remove.execute() > 0;
    if (number != 0) {
        for (const char* sql : {FileSql::deleteExifData, FileSql::deleteAttributeValues}) {
            Query rows(database(), sql);
            rows.setInteger("itemId", ID);
            rows.setInteger("theVersion", number);
            rows.execute();
        }
    }
    if (deleted)
        releaseStoredFile(storageId);
    if (updateCurrent) {
        Query reset(database(), FileSql::resetCurrentVersion);
        reset.setInteger("fileId1", fileId);
        reset.setInteger("fileId2", fileId);
        reset.execute();
    }
    transaction.commit();

    currentVersion.reset();
    if (updateCurrent)
        loadCurrentVersion();
}
