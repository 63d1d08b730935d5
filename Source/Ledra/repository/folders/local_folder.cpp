/*
 * Loads, saves and purges the folders tied to local directories: the item's own row and, for
 * mapped folders, a mapping row. The overrides build on one another, so a release goes through
 * THE_LOCAL_FOLDER before it handles its own numbers. An empty localPath means unmapped, and save,
 * getPath and pathFollowsName all branch on it. The checks of own columns compare the stored row
 * with the fields, so that unchanged values ask for no right.
 */
#include "Source/Ledra/repository/folders/local_folder.h"

#include "Source/Ledra/repository/folders/folder_statements.h"
#include "Source/Ledra/repository/items/item_canvas.h"
#include "Source/Ledra/repository/items/item_dates.h"
#include "Source/Ledra/repository/repository_database.h"
#include "Source/Ledra/repository/session/ledra_data_module.h"
#include "qor/vcl/next_key.h"
#include "qor/vcl/query.h"
#include "qor/vcl/transaction.h"
#include "qor/vcl/users.h"

using qor::STRING;
using qor::vcl::Query;

namespace {

// What a change of the columns that a version's dates and numbers share asks.
constexpr int32_t versionColumnRights = ItemPermission::addVersion | ItemPermission::deleteVersion | ItemPermission::modify;

// An empty path stays empty, since a lone '/' would make an unmapped folder look mapped to the
// root. "/srv/a" becomes "/srv/a/", and "/srv/a/" comes back as it is.
STRING withFinalSlash(const STRING& path) { return path.isEmpty() || path.endsWith("/") ? path : path + '/'; }

} // namespace

// ---- THE_FOLDER_REF ----

void THE_FOLDER_REF::save()
{
    // Both dates are copied first because THE_ITEM::save puts its stamp on the item; read after
    // it, the modified date would be the time of the save.
    const double created = createdDate;
    const double modified = modifiedDate;
    qor::vcl::Transaction transaction(repositoryDatabaseName);
    THE_ITEM::save();
    Query update(repositoryDatabaseName, FolderSql::updateFolderRefDates);
    update.setLocalDateTime("createdDate", localDateTimeOfItemDate(created));
    update.setLocalDateTime("modifiedDate", localDateTimeOfItemDate(modified));
    update.setInteger("Id", ID);
    updateOwnColumns(update);
    transaction.commit();
    modifiedDate = modified;
}

void THE_FOLDER_REF::checkOwnColumnsToSave()
{
    // Compared as the save writes it, so that what the trigger sees differ asks.
    requireRightIfStoredDiffers(FolderSql::selectFolderRefCreated, versionColumnRights, [this](const Query& stored) {
        // A row without a created date counts as different whatever the item holds, so filling it
        // in asks for the right too.
        return stored.isNull(0) || stored.getLocalDateTime(0) != localDateTimeOfItemDate(createdDate);
    });
}

void THE_FOLDER_REF::getCreatableFactories(FactoryList& list) { list.clear(); }

ItemIcon THE_FOLDER_REF::getOverlayBitmap() { return ItemIcon::folderReference; }

// ---- THE_LOCAL_FOLDER ----

void THE_LOCAL_FOLDER::loadFromDataSet(const Query& row)
{
    THE_ITEM::loadFromDataSet(row);
    Query select(repositoryDatabaseName, FolderSql::selectMapping);
    select.setInteger("folderId", ID);
    select.setInteger("actUser", qor::vcl::currentUser.id);
    select.setText("theMachine", getComputerName());
    select.open();
    if (select.next()) {
        localFolderId = select.getInteger(0);
        localPath = withFinalSlash(select.getText(1));
    }
}

void THE_LOCAL_FOLDER::save()
{
    // Names THE_FOLDER and not the direct base: THE_FOLDER_REF::save would write the old modified
    // date back over the stamp of this save.
    THE_FOLDER::save();
    if (localPath.isEmpty())
        return;
    // With localFolderId 7, an update that reaches a row ends the save; one that reaches none
    // falls through to the insert, which replaces the 7 with the new key.
    if (localFolderId != 0) {
        Query update(repositoryDatabaseName, FolderSql::updateMapping);
        update.setMemo("newPath", localPath);
        update.setInteger("oldId", localFolderId);
        // The row may have gone meanwhile (the local directories window deletes rows):
        // the path is then stored in a new one.
        if (update.execute() > 0)
            return;
    }
    Query insert(repositoryDatabaseName, FolderSql::insertMapping);
    insert.setInteger("folder_id", ID);
    insert.setInteger("user_id", qor::vcl::currentUser.id);
    insert.setText("machine", getComputerName());
    insert.setMemo("local_path", localPath);
    // The key is kept so that the next save of this object updates the row instead of adding a
    // second one.
    localFolderId = qor::vcl::insertWithNewKey(insert, {"id", "I_LOCAL_FOLDER", "ID"});
}

STRING THE_LOCAL_FOLDER::getPath(THE_ITEM* parent) { return localPath.isEmpty() ? THE_ITEM::getPath(parent) : localPath; }

void THE_LOCAL_FOLDER::purge()
{
    // Checked before the delete: otherwise a refused or stopped purge would already have removed
    // the mappings of every user.
    if (!mayBePurged())
        return;
    Query remove(repositoryDatabaseName, FolderSql::deleteMappings);
    remove.setInteger("id", ID);
    remove.execute();
    THE_ITEM::purge();
}

ItemIcon THE_LOCAL_FOLDER::getOverlayBitmap() { return ItemIcon::none; }

// A mapped folder keeps its directory whatever it is called; an unmapped one takes its path from
// the parent and NAME, so a new name means a new path.
bool THE_LOCAL_FOLDER::pathFollowsName() { return localPath.isEmpty(); }

// ---- THE_SYNC_FOLDER ----

void THE_SYNC_FOLDER::getCreatableFactories(FactoryList& list) { list.clear(); }

ItemIcon THE_SYNC_FOLDER::getBitmap() { return ItemIcon::syncFolder; }

// ---- THE_SOURCE_FOLDER (its list is source_folder_list.cpp) ----

void THE_SOURCE_FOLDER::getCreatableFactories(FactoryList& list) { THE_ITEM::getCreatableFactories(list); }

ItemIcon THE_SOURCE_FOLDER::getBitmap() { return ItemIcon::sourceFolder; }

// ---- THE_RELEASE_FOLDER ----

void THE_RELEASE_FOLDER::loadFromDataSet(const Query& row)
{
    // The row passed in must carry the three release columns besides those the base load reads.
    THE_LOCAL_FOLDER::loadFromDataSet(row);
    majorRelease = row.getInteger("major_release");
    minorRelease = row.getInteger("minor_release");
    patchRelease = row.getInteger("patch_release");
}

void THE_RELEASE_FOLDER::save()
{
    // Opened before the base save, so that the item, its mapping and the numbers are committed
    // together.
    qor::vcl::Transaction transaction(repositoryDatabaseName);
    THE_LOCAL_FOLDER::save();
    Query update(repositoryDatabaseName, FolderSql::updateReleaseNumbers);
    update.setInteger("major", majorRelease);
    update.setInteger("minor", minorRelease);
    update.setInteger("patch", patchRelease);
    update.setInteger("Id", ID);
    updateOwnColumns(update);
    transaction.commit();
}

void THE_RELEASE_FOLDER::checkOwnColumnsToSave()
{
    requireRightIfStoredDiffers(FolderSql::selectReleaseNumbers, versionColumnRights, [this](const Query& stored) {
        return stored.getInteger(0) != majorRelease || stored.getInteger(1) != minorRelease ||
               stored.getInteger(2) != patchRelease;
    });
}

STRING THE_RELEASE_FOLDER::getPath(THE_ITEM* parent)
{
    if (!localPath.isEmpty())
        return localPath;
    // With the parent at "/srv/lib/", an unmapped release gives "/srv/lib/" too, where
    // THE_LOCAL_FOLDER::getPath would add the release's name.
    return parentLocalPath(*this, parent);
}

ItemIcon THE_RELEASE_FOLDER::getBitmap() { return ItemIcon::releaseFolder; }

// False even when unmapped, unlike the base: getPath never uses the release's name, so renaming a
// release leaves its directory alone.
bool THE_RELEASE_FOLDER::pathFollowsName() { return false; }

// ---- THE_WEB_FOLDER ----

STRING THE_WEB_FOLDER::exportItem(THE_ITEM&, bool, STRING&) { notBuilt("exportItem"); }

STRING THE_WEB_FOLDER::exportFolderIndex(THE_ITEM&, bool, STRING&) { notBuilt("exportFolderIndex"); }
