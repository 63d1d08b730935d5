// The operations that change an item's place in the tree or remove it: attaching it
// to a new parent, moving, copying a subtree, deleting into the personal trash,
// purging, archiving into mirror folders, and the walks that lock and unlock versions,
// purge old versions and look for reservations; with the lookups of a loaded child.
//
// Walks report each item to the status sink before they handle it and look at its
// stop flag before each child. Each item's own work is one transaction, so a stop or
// a failure keeps what was done for the items before it and never leaves an item
// half done; a move undone by a rollback also puts the item's place back in memory.

#include "Source/Ledra/repository/items/inherited_rows.h"
#include "Source/Ledra/repository/items/item.h"
#include "Source/Ledra/repository/items/item_factory.h"
#include "Source/Ledra/repository/items/item_kinds.h"
#include "Source/Ledra/repository/items/item_loader.h"
#include "Source/Ledra/repository/items/item_path_cache.h"
#include "Source/Ledra/repository/items/item_place.h"
#include "Source/Ledra/repository/items/item_statements.h"
#include "Source/Ledra/repository/items/refusals.h"
#include "Source/Ledra/repository/items/status_sink.h"
#include "Source/Ledra/repository/repository_database.h"
#include "qor/number_text.h"
#include "qor/vcl/query.h"
#include "qor/vcl/transaction.h"

using qor::STRING;
using qor::vcl::Transaction;

namespace {

// The status titles of the walks.
namespace Status {
constexpr const char* copying = "Copying";
constexpr const char* locking = "Locking";
constexpr const char* unlocking = "Unlocking";
constexpr const char* checking = "Checking";
constexpr const char* deleting = "Deleting";
constexpr const char* purging = "Purging";
constexpr const char* purgingVersions = "Purging Versions";
} // namespace Status


bool stopRequested() { return statusSink().isStopRequested(); }

// A refusal naming the item: the text, a line feed and the display path.
ItemError refusal(const char* text, const STRING& path) { return ItemError(STRING(text) + "\n" + path); }

// Whether the target is the item of that id or lies below it, by the target's
// ancestor ids (loaded when they are not).
bool isAtOrBelow(THE_ITEM& target, int32_t id)
{
    if (target.ID == id)
        return true;
    if (!target.ancestorsLoaded)
        target.loadAncestorIds();
    return target.ancestorIds.findElement(id) >= 0;
}

// The children as they stand: the work on one child may load them anew.
ItemList loadedChildren(THE_ITEM& item, bool readAgain)
{
    if (readAgain || !item.childrenLoaded)
        item.loadChildren();
    return item.children;
}

} // namespace

void restorePlaceOnRollback(Transaction& transaction, THE_ITEM& item, const ItemPointer& target)
{
    transaction.afterRollback([self = ItemPointer(&item), target, parent = item.PARENTID, volume = item.VOLUME_ID,
                               oldParent = item.OLD_PARENT, name = item.NAME, oldName = item.OLD_NAME,
                               count = target ? target->childCount : -1] {
        self->PARENTID = parent;
        self->VOLUME_ID = volume;
        self->OLD_PARENT = oldParent;
        self->OLD_NAME = oldName;
        if (self->NAME != name)
            self->setName(name);
        self->clearAncestorIds();
        self->localPathValid = false;
        if (target)
            target->childCount = count;
    });
}

void THE_ITEM::checkTarget(THE_ITEM* target, bool force)
{
    if (!target || (target->rightsNow() & ItemPermission::addItems) == 0)
        throw ItemError(refusalText(Refusal::permissionOnTarget));
    if (!force && !factory->acceptsParent(target))
        throw ItemError(refusalText(Refusal::targetNotAcceptable));
}

void THE_ITEM::checkParent(THE_ITEM* target, bool force)
{
    checkTarget(target, force);
    if (target == this || (ID != 0 && isAtOrBelow(*target, ID)))
        throw ItemError(refusalText(Refusal::targetBelowItem));
}

void THE_ITEM::setParent(THE_ITEM* target, bool force)
{
    checkParent(target, force);
    if (ID != 0)
        clearPathCache(); // the display paths below the item change
    clearAncestorIds();
    localPathValid = false; // the local path follows the new parent
    PARENTID = target->ID;
    VOLUME_ID = target->VOLUME_ID;
    if (target->childCount >= 0)
        ++target->childCount;
}

void THE_ITEM::moveTo(THE_ITEM* target, const STRING& newName)
{
    requireRight(ItemPermission::move, Refusal::permissionOnSource);
    setParent(target, false);
    if (!newName.isEmpty())
        setName(newName);
}

void THE_ITEM::restoreTo(THE_ITEM* target, const STRING& newName)
{
    // A refused target leaves the item untouched: nothing is changed before the checks.
    checkParent(target, false);
    Transaction transaction(repositoryDatabaseName);
    restorePlaceOnRollback(transaction, *this, ItemPointer(target));
    OLD_PARENT = 0;
    OLD_NAME = STRING();
    setName(newName);
    setParent(target, false);
    save();
    transaction.commit();
}

ItemPointer THE_ITEM::copyTo(CopyMap& copyMap, THE_ITEM* target, bool link, bool moveReservation, const STRING& newName)
{
    // Below itself the walk would meet its own copies again and again.
    if (target && (target == this || (ID != 0 && isAtOrBelow(*target, ID))))
        throw ItemError(refusalText(Refusal::targetNotAcceptable));
    if (statusSink().setStatus(Status::copying, getDisplayName()))
        return nullptr;
    ItemPointer copy;
    {
        Transaction transaction(repositoryDatabaseName);
        copy = factory->createCopy(target, *this, newName);
        transaction.commit();
    }
    if (!copy)
        return nullptr;
    // Read after the copy exists; the children keep their names.
    const ItemList below = loadedChildren(*this, true);
    for (uint32_t i = 0; i < below.size() && !stopRequested(); ++i)
        below[i]->copyTo(copyMap, copy.get(), link, moveReservation, STRING());
    return copy;
}

bool THE_ITEM::hasReservations(const STRING& computerName, int32_t userId)
{
    const ItemList below = loadedChildren(*this, false);
    for (uint32_t i = 0; i < below.size(); ++i)
        if (below[i]->hasReservations(computerName, userId))
            return true;
    return false;
}

void THE_ITEM::lockVersions()
{
    if (statusSink().pushStatus(Status::locking, getDisplayName()))
        return;
    const ItemList below = loadedChildren(*this, true);
    for (uint32_t i = 0; i < below.size() && !stopRequested(); ++i)
        below[i]->lockVersions();
    statusSink().popStatus();
}

void THE_ITEM::unlockVersions()
{
    if (statusSink().setStatus(Status::unlocking, getDisplayName()))
        return;
    const ItemList below = loadedChildren(*this, true);
    for (uint32_t i = 0; i < below.size() && !stopRequested(); ++i)
        below[i]->unlockVersions();
}

bool THE_ITEM::canDelete(bool allowTrashed, bool recursive)
{
    if (statusSink().setStatus(Status::checking, getItemPath(*this)))
        return false;
    if ((!allowTrashed && isInTrash()) || (rightsNow() & ItemPermission::deleteItem) == 0)
        return false;
    const ItemList below = loadedChildren(*this, false);
    if (childCount < 0)
        countChildren();
    // Rows the user cannot see would be left without their parent.
    if (childCount > static_cast<int32_t>(below.size()))
        return false;
    if (recursive)
        for (uint32_t i = 0; i < below.size() && !stopRequested(); ++i)
            if (!below[i]->canDelete(allowTrashed, recursive))
                return false;
    return !stopRequested();
}

void THE_ITEM::deleteItem()
{
    if ((kindFlags & ItemKindFlags::movable) == 0) {
        purge();
        return;
    }
    const STRING path = getItemPath(*this);
    if (!canDelete(false, true) && !stopRequested())
        throw refusal(refusalText(Refusal::cannotDelete), path);
    if (statusSink().setStatus(Status::deleting, path))
        return;
    const ItemPointer trash = getPersonalRoot(ItemKind::personalTrash);

    Transaction transaction(repositoryDatabaseName);
    restorePlaceOnRollback(transaction, *this, trash);
    if (OLD_PARENT == 0)
        OLD_PARENT = PARENTID;
    OLD_NAME = NAME;
    // The trash accepts no kind; its owner holds every right there.
    setParent(trash.get(), true);
    setName(qor::formatNumber(ID)); // unique in the trash
    save(); // the rows below follow into the trash volume
    transaction.commit();
}

void THE_ITEM::purge()
{
    const STRING path = getItemPath(*this);
    if (statusSink().setStatus(Status::purging, path))
        return;
    if ((kindFlags & ItemKindFlags::movable) && !isInTrash())
        throw refusal(refusalText(Refusal::notDeleted), path);
    if (!canDelete(true, false)) {
        if (stopRequested() || !storedRowExists(ID))
            return; // a stop ends the walk quietly; nothing is left of a row another client purged
        throw refusal(refusalText(Refusal::cannotPurge), path);
    }
    const ItemList below = loadedChildren(*this, false);
    for (uint32_t i = 0; i < below.size() && !stopRequested(); ++i)
        below[i]->purge();
    if (stopRequested())
        return;
    Transaction transaction(repositoryDatabaseName);
    deleteRows();
    transaction.commit();
}

bool THE_ITEM::mayBePurged()
{
    if ((kindFlags & ItemKindFlags::movable) && !isInTrash())
        throw ItemError(refusalText(Refusal::notDeleted));
    if (canDelete(true, false))
        return true;
    if (stopRequested() || !storedRowExists(ID))
        return false;
    throw ItemError(refusalText(Refusal::cannotPurge));
}

void THE_ITEM::deleteRows()
{
    InheritedRows::forget(ID);
    for (const char* sql :
         {ItemSql::purgeAcl, ItemSql::purgeExifData, ItemSql::purgeAttributeValues, ItemSql::purgeItem}) {
        qor::vcl::Query statement(repositoryDatabaseName, sql);
        statement.setInteger("theID", ID);
        statement.execute();
    }
}

void THE_ITEM::purgeVersions(int versionsToKeep)
{
    if (statusSink().setStatus(Status::purgingVersions, getItemPath(*this)))
        return;
    const ItemList below = loadedChildren(*this, false);
    for (uint32_t i = 0; i < below.size() && !stopRequested(); ++i)
        below[i]->purgeVersions(versionsToKeep);
}

ItemPointer THE_ITEM::getArchiveFolder(bool create)
{
    const ItemPointer archiveVolume = getArchiveVolume();
    {
        qor::vcl::Query select(repositoryDatabaseName, ItemSql::selectArchiveMirror);
        select.setInteger("theArchive", archiveVolume ? archiveVolume->ID : 0);
        select.setInteger("mySelf", ID);
        select.open();
        if (select.next() && select.getInteger(0) > 0)
            return loadItem(select.getInteger(0));
    }
    const ItemPointer parent = loadParent(*this);
    const ItemPointer place = parent ? parent->getArchiveFolder(create) : archiveVolume;
    if (!create)
        return place;

    ItemPointer mirror = createItemOfType(ItemKind::folder, 0);
    if (!mirror)
        return nullptr;
    mirror->setName(getDisplayName());
    mirror->description = STRING();
    // The user needs Add Items on the place: the archive volume for a top mirror.
    mirror->setParent(place.get(), false);
    mirror->PERMISSION_ID = ID; // the mirror takes the mirrored item's permissions
    mirror->permissions = permissions;
    mirror->save();
    return mirror;
}

void THE_ITEM::archive()
{
    const ItemPointer parent = loadParent(*this);
    if (!parent)
        return; // a top-level item stays where it is
    Transaction transaction(repositoryDatabaseName);
    const ItemPointer mirror = parent->getArchiveFolder(true);
    restorePlaceOnRollback(transaction, *this, mirror);
    OLD_PARENT = PARENTID;
    setParent(mirror.get(), false);
    save();
    transaction.commit();
}

int THE_ITEM::findChildIndex(int32_t id)
{
    if (!childrenLoaded)
        loadChildren();
    for (uint32_t i = children.size(); i > 0; --i)
        if (children[i - 1]->ID == id)
            return static_cast<int>(i - 1);
    return -1;
}

ItemPointer THE_ITEM::findChild(const STRING& name, bool ignoreCase)
{
    if (!childrenLoaded)
        loadChildren();
    const qor::CI_STRING caseFree(name);
    for (uint32_t i = 0; i < children.size(); ++i) {
        if (stopRequested())
            return nullptr;
        const STRING& shown = children[i]->getDisplayName();
        if (ignoreCase ? caseFree == shown : shown == name)
            return children[i];
    }
    return nullptr;
}
