// The operations on what file items share: links to one document record, copies
// whose first version shares a stored file, the locks that keep versions from being
// deleted, the delete test, and purging, which gives back a document's versions and
// stored files only with its last link. Each operation on one item is one
// transaction, and every usage count changes by SQL arithmetic, so that two clients
// linking, copying or purging at once leave the counts right.

#include <vector>

#include "Source/Ledra/repository/files/file_item.h"
#include "Source/Ledra/repository/files/file_statements.h"
#include "Source/Ledra/repository/files/version_store.h"
#include "Source/Ledra/repository/items/item_factory.h"
#include "Source/Ledra/repository/items/item_loader.h"
#include "Source/Ledra/repository/items/status_sink.h"
#include "Source/Ledra/repository/repository_database.h"
#include "qor/vcl/query.h"
#include "qor/vcl/transaction.h"

using qor::STRING;
using qor::vcl::Query;
using qor::vcl::Transaction;

namespace {

namespace Status {
constexpr const char* copying = "Copying";
constexpr const char* locking = "Locking";
} // namespace Status

using FilePointer = qor::SharedObjectPointer<THE_FILE>;

// A version row of a document record, as the purges read them.
struct VersionRow {
    int32_t id;
    int32_t storageId;
    bool locked;
    int32_t version;
};

// The version rows of the record that the statement selects (the record as
// :theFile): id, stored file, lock and number.
std::vector<VersionRow> versionRows(const char* sql, int32_t fileId)
{
    Query select(repositoryDatabaseName, sql);
    select.setInteger("theFile", fileId);
    select.open();
    std::vector<VersionRow> rows;
    while (select.next())
        rows.push_back({select.getInteger("id"), select.getInteger("storage_id"), select.getInteger("locked") != 0,
                        select.getInteger("version")});
    return rows;
}

// The single integer a query on the document record answers; 0 without a row.
int32_t recordValue(const char* sql, int32_t fileId)
{
    Query select(repositoryDatabaseName, sql);
    select.setInteger("id", fileId);
    select.open();
    return select.next() ? select.getInteger(0) : 0;
}

// The user's reservation of the file on this computer goes to its copy, for no task;
// both are saved in the caller's transaction, and the file gets its reservation back in
// memory should that roll back. No local file is touched.
void handOverReservation(Transaction& transaction, THE_FILE& from, THE_FILE& to)
{
    transaction.afterRollback([self = FilePointer(&from), by = from.reservedBy, forTask = from.reservedFor,
                               on = from.reservedOn, status = from.localStatus] {
        self->reservedBy = by;
        self->reservedFor = forTask;
        self->reservedOn = on;
        self->localStatus = status;
    });
    from.THE_FILE_BASE::cancelReservation();
    from.save();
    to.THE_FILE_BASE::reserve(0);
    to.save();
}

} // namespace

FilePointer THE_FILE::createLink(THE_ITEM* target, const STRING& name)
{
    const ItemPointer made = factory->createItem(0);
    FilePointer link(dynamic_cast<THE_FILE*>(made.get()));
    if (!link)
        return nullptr;
    link->fileId = fileId;
    link->setName(!name.isEmpty() ? name : getDisplayName());
    link->description = STRING();
    link->setParent(target, false);
    if (!aclLoaded)
        loadAcl();
    link->acl = acl;
    link->aclModified = true;
    link->COPYID = ID;
    // The document's current version is the link's too.
    link->mimeType = mimeType;
    link->fileSize = fileSize;
    link->fileModifiedDate = fileModifiedDate;

    Transaction transaction(repositoryDatabaseName);
    link->save();
    Query count(repositoryDatabaseName, FileSql::addLink);
    count.setInteger("fileID", fileId);
    count.execute();
    transaction.commit();
    return link;
}

ItemPointer THE_FILE::copyTo(CopyMap& copyMap, THE_ITEM* target, bool link, bool moveReservation, const STRING& newName)
{
    if (statusSink().setStatus(Status::copying, getDisplayName()))
        return nullptr;
    if (link)
        return ItemPointer(createLink(target, newName).get());
    if (CopyMap::Node* known = copyMap.findElement(fileId)) {
        const ItemPointer copied = loadItem(known->value.value);
        if (auto* document = dynamic_cast<THE_FILE*>(copied.get()))
            return ItemPointer(document->createLink(target, newName.isEmpty() ? getDisplayName() : newName).get());
    }

    ItemPointer copy;
    {
        Transaction transaction(repositoryDatabaseName);
        copy = factory->createCopy(target, *this, newName);
        if (auto* file = dynamic_cast<THE_FILE*>(copy.get())) {
            // The current version as it stands now.
            currentVersion.reset();
            loadCurrentVersion();
            if (currentVersion->storageId != 0) {
                shareAsFirstVersion(file->fileId, *currentVersion);
                setCurrentVersion(file->fileId, 1);
            }
            file->mimeType = mimeType;
            file->fileSize = fileSize;
            file->fileModifiedDate = fileModifiedDate;
            if (moveReservation && isReservedByMe(true))
                handOverReservation(transaction, *this, *file);
        }
        transaction.commit();
    }
    if (const auto* file = dynamic_cast<const THE_FILE*>(copy.get()))
        copyMap.getOrCreateElement(fileId) = file->ID;
    return copy;
}

void THE_FILE::lockVersions()
{
    if ((permissions & ItemPermission::modify) == 0)
        return;
    loadCurrentVersion();
    if (currentVersion->storageId == 0 || currentVersion->locked != 0)
        return;
    if (statusSink().pushStatus(Status::locking, getDisplayName()))
        return;
    Query lock(repositoryDatabaseName, FileSql::lockVersion);
    lock.setInteger("versionID", currentVersion->id);
    lock.execute();
    statusSink().popStatus();
}

void THE_FILE::unlockVersions()
{
    if ((permissions & ItemPermission::modify) == 0)
        return;
    THE_ITEM::unlockVersions();
    // Every version of the record, for all its links, whether a stop came or not.
    Query unlock(repositoryDatabaseName, FileSql::unlockVersions);
    unlock.setInteger("fileID", fileId);
    unlock.execute();
}

bool THE_FILE::canDelete(bool allowTrashed, bool recursive)
{
    if (reservedBy != 0 && !isReservedByMe(false))
        return false;
    Query locked(repositoryDatabaseName, FileSql::countLockedVersions);
    locked.setInteger("id", fileId);
    locked.open();
    if (locked.next() && locked.getLargeInteger(0) > 0)
        return false;
    return THE_ITEM::canDelete(allowTrashed, recursive);
}

void THE_FILE::purge()
{
    if (mayBePurged())
        THE_ITEM::purge();
}

void THE_FILE::deleteRows()
{
    if (fileId != 0) {
        Query leave(repositoryDatabaseName, FileSql::leaveFileRecord);
        leave.setInteger("oldFileId", fileId);
        leave.execute();
        // Read after the count fell, in the same transaction: of two clients purging
        // the last two links at once, the second sees what the first left.
        if (recordValue(FileSql::selectUsageCount, fileId) < 1) {
            for (const VersionRow& row : versionRows(FileSql::selectVersionsOfRecord, fileId))
                removeVersion(row.id, row.storageId, false);
            Query remove(repositoryDatabaseName, FileSql::deleteFileRecord);
            remove.setInteger("id", fileId);
            remove.execute();
        }
    }
    THE_ITEM::deleteRows();
}

void THE_FILE::purgeVersions(int versionsToKeep)
{
    THE_ITEM::purgeVersions(versionsToKeep);
    if ((rightsNow() & ItemPermission::deleteVersion) == 0 || statusSink().isStopRequested())
        return;
    // The newest always stays, and so does the one the record names as current.
    const std::size_t keep = versionsToKeep < 1 ? 1 : static_cast<std::size_t>(versionsToKeep);
    Transaction transaction(repositoryDatabaseName);
    const int32_t current = recordValue(FileSql::selectCurrentNumber, fileId);
    const std::vector<VersionRow> rows = versionRows(FileSql::selectVersionsNewestFirst, fileId);
    for (std::size_t i = keep; i < rows.size(); ++i)
        if (!rows[i].locked && rows[i].version != current)
            removeVersion(rows[i].id, rows[i].storageId, false);
    transaction.commit();
}
