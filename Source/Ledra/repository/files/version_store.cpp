// The storing of a new version from a local file and the steps that every version add
// shares (version_store.h).

#include "Source/Ledra/repository/files/version_store.h"

#include <exception>

#include "Source/Ledra/repository/files/exif_data.h"
#include "Source/Ledra/repository/files/file_statements.h"
#include "Source/Ledra/repository/files/image_metadata.h"
#include "Source/Ledra/repository/files/mime_types.h"
#include "Source/Ledra/repository/items/attribute_copies.h"
#include "Source/Ledra/repository/items/refusals.h"
#include "Source/Ledra/repository/repository_database.h"
#include "Source/Ledra/repository/session/ledra_data_module.h"
#include "qor/directory.h"
#include "qor/vcl/next_key.h"
#include "qor/vcl/query.h"
#include "qor/vcl/users.h"

using qor::STRING;
using qor::vcl::Query;

namespace {

// The file name of a local path: what follows its last '/'.
STRING fileNameOf(const STRING& path)
{
    const int slash = path.searchCharBackwards('/');
    return slash < 0 ? path : path.rightString(path.getLength() - slash - 1);
}

} // namespace

// ---- The shared steps ----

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


void lockFileRecord(int32_t fileId)
{
    Query lock(repositoryDatabaseName, FileSql::lockFileRecord);
    lock.setInteger("fileId", fileId);
    if (lock.execute() == 0)
        throw ItemError(refusalText(Refusal::noFileRecord));
}

int32_t insertVersionRow(Query& insert, int32_t fileId)
{
    const std::vector<int> keys = qor::vcl::insertWithNewKeys(
        insert, {{"id", "I_FILE_VERS", "ID"}, {"version", "I_FILE_VERS", "VERSION", "FILE_ID", fileId}});
    return keys[1];
}

void setCurrentVersion(int32_t fileId, int32_t version)
{
    Query update(repositoryDatabaseName, FileSql::setCurrentVersion);
    update.setInteger("theVersion", version);
    update.setInteger("fileId", fileId);
    update.execute();
}

void shareAsFirstVersion(int32_t fileId, const THE_FILE_VERSION& shared)
{
    Query insert(repositoryDatabaseName, FileSql::insertVersionFromStorage);
    bindNewRow(insert, fileId,
               {shared.mimeType, shared.fileName, shared.storageId, shared.fileCreatedDate, shared.fileModifiedDate,
                shared.fileSize});
    insert.setInteger("version", 1);
    qor::vcl::insertWithNewKey(insert, {"id", "I_FILE_VERS", "ID"});
    if (!shareStoredFile(shared.storageId))
        throw ItemError(refusalText(Refusal::noVersion));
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
        storeExifData(item, version, record);
}

// ---- VersionStore ----

VersionStore::VersionStore(const STRING& localPath)
    : copy(localPath), fileName(fileNameOf(localPath)), mimeType(mimeTypeLookup().getMimeType(fileName))
{
    // The dates of the file as the copy found it, from its one opening.
    fileCreatedDate = copy.source().creationTime;
    fileModifiedDate = copy.source().lastWriteTime;
}

int32_t VersionStore::write(THE_FILE& file, const STRING& description)
{
    lockFileRecord(file.fileId);
    const int storageId = copy.store();
    // The current version as it stands now that the document is locked, read again:
    // another client may have added one since the walk read it, and the new number
    // follows that one and takes its attribute values.
    file.currentVersion.reset();
    file.loadCurrentVersion();
    const int32_t previous = file.currentVersion->version;

    Query insert(repositoryDatabaseName, FileSql::insertVersion);
    bindNewRow(insert, file.fileId, {mimeType, fileName, storageId, fileCreatedDate, fileModifiedDate, copy.size()});
    insert.setMemo("description", description);
    const int32_t version = insertVersionRow(insert, file.fileId);
    setCurrentVersion(file.fileId, version);
    copyAttributeValues(file.ID, previous, file.ID, version);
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
