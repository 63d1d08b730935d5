// THE_ITEM::save: the row, its access-control entries, the volume of the rows below
// and the attribute copy, stored together in one transaction or not at all.

#include <algorithm>
#include <exception>
#include <string>
#include <utility>
#include <vector>

#include "Source/Ledra/repository/items/attribute_copies.h"
#include "Source/Ledra/repository/items/inherited_rows.h"
#include "Source/Ledra/repository/items/item.h"
#include "Source/Ledra/repository/items/item_dates.h"
#include "Source/Ledra/repository/items/item_factory.h"
#include "Source/Ledra/repository/items/item_loader.h"
#include "Source/Ledra/repository/items/item_name.h"
#include "Source/Ledra/repository/items/item_statements.h"
#include "Source/Ledra/repository/items/refusals.h"
#include "Source/Ledra/repository/repository_database.h"
#include "frond/silent_abort.h"
#include "qor/vcl/next_key.h"
#include "qor/vcl/query.h"
#include "qor/vcl/transaction.h"
#include "qor/vcl/users.h"

using qor::STRING;
using qor::vcl::Query;

namespace {

// The steps that a failure's message names.
namespace Step {
constexpr const char* retrievingParent = "retrieving parent";
constexpr const char* creating = "creating";
constexpr const char* updating = "updating";
constexpr const char* removingAcls = "removing ACLs";
constexpr const char* insertingAcls = "inserting ACLs";
constexpr const char* loadingAcls = "loading ACLs";
constexpr const char* loadingContent = "loading content";
constexpr const char* updatingChildVolume = "updating child volume";
constexpr const char* copyAttributes = "copy attributes";
} // namespace Step

constexpr const char* itemNotFoundText = "Item not found";
// The text of a failure that brings no message of its own (spelt as users know it).
constexpr const char* unknownFailureText = "Unkown";


// An update that the database refused by the user's rights: save raises the
// refusal's text itself, not wrapped in its step.
struct RefusedUpdate {};

void bindDate(Query& statement, const char* parameter, double days)
{
    statement.setLocalDateTime(parameter, localDateTimeOfItemDate(days));
}

void updateRow(THE_ITEM& item)
{
    Query update(repositoryDatabaseName, ItemSql::updateItem);
    update.setText("name", item.NAME);
    update.setInteger("parentID", item.PARENTID);
    update.setText("oldName", item.OLD_NAME);
    update.setInteger("oldParentId", item.OLD_PARENT);
    bindDate(update, "mDate", item.modifiedDate);
    update.setLargeInteger("rDate", item.reminderDate);
    update.setMemo("description", item.description);
    update.setInteger("theOrder", item.ORDERING);
    update.setInteger("volumeID", item.VOLUME_ID);
    update.setInteger("permissionID", item.PERMISSION_ID);
    update.setInteger("assignedTo", item.ASSIGNED_TO);
    update.setInteger("theId", item.ID);
    if (update.execute() != 0)
        return;
    // No row changed: another client purged it meanwhile, or PostgreSQL's trigger
    // refused the change to a row the member still sees.
    if (storedRowExists(item.ID))
        throw RefusedUpdate();
    throw ItemError(itemNotFoundText);
}

// Inserts the row under a new key, which becomes ID.
void insertRow(THE_ITEM& item)
{
    Query insert(repositoryDatabaseName, ItemSql::insertItem);
    insert.setInteger("newParentID", item.PARENTID);
    insert.setText("newName", item.NAME);
    insert.setInteger("theType", item.getKind());
    insert.setInteger("createdBy", item.CREATEDBY);
    bindDate(insert, "createdDate", item.createdDate);
    bindDate(insert, "modifiedDate", item.modifiedDate);
    insert.setLargeInteger("reminderDate", item.reminderDate);
    insert.setMemo("description", item.description);
    insert.setInteger("copyID", item.COPYID);
    insert.setInteger("volumeID", item.VOLUME_ID);
    insert.setInteger("permissionID", item.PERMISSION_ID);
    insert.setInteger("theOrder", item.ORDERING);
    insert.setInteger("assignedTo", item.ASSIGNED_TO);
    item.ID = qor::vcl::insertWithNewKey(insert, {"theId", "ITEM_TREE", "ID"});
}

void setVolume(const char* sql, int32_t id, int32_t volume)
{
    Query update(repositoryDatabaseName, sql);
    update.setInteger("theId", id);
    update.setInteger("volumeID", volume);
    update.execute();
}

// Replaces the item's I_ACLS rows by its entries, or by the single full entry of the
// saving user when it has none.
void writeAcl(THE_ITEM& item, const char*& step)
{
    InheritedRows::forget(item.ID);
    step = Step::removingAcls;
    Query remove(repositoryDatabaseName, ItemSql::deleteAcl);
    remove.setInteger("item_id", item.ID);
    remove.execute();

    step = Step::insertingAcls;
    Query insert(repositoryDatabaseName, ItemSql::insertAcl);
    const auto insertEntry = [&](const AclEntry& entry) {
        insert.setInteger("item_id", item.ID);
        insert.setInteger("user_id", entry.userId);
        insert.setInteger("permissions", entry.permissions);
        insert.execute();
    };
    for (uint32_t i = 0; i < item.acl.size(); ++i)
        insertEntry(item.acl[i]);
    if (item.acl.size() == 0)
        insertEntry({qor::vcl::currentUser.id, ItemPermission::all});
}

// Whether the save would write entries other than the stored ones: a save rewrites
// them while aclModified stays set, mostly as they are.
bool entriesToWriteDiffer(const THE_ITEM& item)
{
    const bool givesWay = item.PERMISSION_ID != 0 && item.PERMISSION_ID != item.ID && item.acl.size() > 0;
    if (!item.aclModified && !givesWay)
        return false;
    std::vector<std::pair<int32_t, int32_t>> written;
    if (!givesWay)
        for (uint32_t i = 0; i < item.acl.size(); ++i)
            written.emplace_back(item.acl[i].userId, item.acl[i].permissions);
    if (written.empty())
        written.emplace_back(qor::vcl::currentUser.id, ItemPermission::all);
    const qor::PODarray<AclEntry> storedEntries = readAclOf(item.ID);
    std::vector<std::pair<int32_t, int32_t>> stored;
    for (uint32_t i = 0; i < storedEntries.size(); ++i)
        stored.emplace_back(storedEntries[i].userId, storedEntries[i].permissions);
    std::sort(written.begin(), written.end());
    std::sort(stored.begin(), stored.end());
    return written != stored;
}

STRING failureText(const char* step, const STRING& name, const char* message)
{
    return STRING("Error ") + step + " " + name + "\n" + (message && *message ? message : unknownFailureText);
}

// Whether the row's write failed because another item below the parent has its name;
// asked after the rollback, when the connection takes statements again.
bool nameTakenBelowParent(const THE_ITEM& item)
{
    try {
        Query taken(repositoryDatabaseName, ItemSql::countNamedSiblings);
        taken.setInteger("parentId", item.PARENTID);
        taken.setText("name", item.NAME);
        taken.setInteger("theId", item.ID);
        taken.open();
        return taken.next() && taken.getInteger("taken") > 0;
    } catch (const std::exception&) {
        return false; // the original failure is told instead
    }
}

} // namespace

bool storedRowExists(int32_t itemId)
{
    Query stored(repositoryDatabaseName, ItemSql::selectStoredRow);
    stored.setInteger("theId", itemId);
    stored.open();
    return stored.next();
}

void THE_ITEM::checkNameToStore() const
{
    if (ID != 0 && NAME == loadedName)
        return;
    const std::string name = NAME.utf8Bytes();
    if (!fitsItemNameLength(name)) {
        const std::string limit = std::to_string(longestItemName);
        throw ItemError(("Item name too long: at most " + limit + " characters and " + limit + " bytes in UTF-8").c_str());
    }
    if (!isLegalItemName(name))
        throw ItemError(refusalText(Refusal::illegalName) + NAME);
}

void THE_ITEM::checkRightsToSave()
{
    if (qor::vcl::currentUser.permissions & qor::vcl::systemAdministration)
        return;
    if (ID == 0) {
        if (PARENTID < 1)
            return;
        // A parent the user may not see is missing to him: the save says so.
        const ItemPointer parent = loadParent(*this);
        if (parent && (parent->rightsNow() & ItemPermission::addItems) == 0)
            throw ItemError(refusalText(Refusal::permissionOnTarget));
        return;
    }
    Query stored(repositoryDatabaseName, ItemSql::selectStoredRow);
    stored.setInteger("theId", ID);
    stored.open();
    if (!stored.next())
        return; // purged meanwhile: the update says so
    // The columns as PostgreSQL's update trigger on ITEM_TREE judges them for a member,
    // so that both engines refuse the same saves; a NULL reads as 0 or as empty.
    const int32_t storedParent = stored.getInteger(0);
    const bool moved = storedParent != PARENTID;
    const bool renamedInPlace =
        !moved && (NAME != stored.getText(2) || OLD_NAME != stored.getText(3) || OLD_PARENT != stored.getInteger(4));
    const bool otherwiseModified = reminderDate != stored.getLargeInteger(5) || description != stored.getText(6) ||
                                   ASSIGNED_TO != stored.getInteger(8);
    if (moved) {
        if ((rightsNow() & (ItemPermission::move | ItemPermission::deleteItem)) == 0)
            throw ItemError(refusalText(Refusal::permissionOnSource));
        const ItemPointer target = loadItem(PARENTID);
        if (!target || (target->rightsNow() & ItemPermission::addItems) == 0)
            throw ItemError(refusalText(Refusal::permissionOnTarget));
    }
    if (stored.getInteger(1) != PERMISSION_ID)
        requireRight(ItemPermission::editPermissions, Refusal::permissionDenied);
    if (ORDERING != stored.getInteger(7) && (rightsNow() & ItemPermission::modify) == 0) {
        // The order among siblings is the parent's too (Modify on either).
        const ItemPointer parent = loadItem(storedParent);
        if (!parent || (parent->rightsNow() & ItemPermission::modify) == 0)
            throw ItemError(refusalText(Refusal::permissionDenied));
    }
    if (renamedInPlace || otherwiseModified)
        requireRight(ItemPermission::modify, Refusal::permissionDenied);
    if (entriesToWriteDiffer(*this))
        requireRight(ItemPermission::editPermissions, Refusal::permissionDenied);
    checkOwnColumnsToSave();
}

void THE_ITEM::checkStoredRow(const char* select, const std::function<void(const Query&)>& check)
{
    Query stored(repositoryDatabaseName, select);
    stored.setInteger("theId", ID);
    stored.open();
    if (stored.next())
        check(stored);
}

void THE_ITEM::requireRightIfStoredDiffers(const char* select, int32_t bits,
                                           const std::function<bool(const Query&)>& differs)
{
    checkStoredRow(select, [&](const Query& stored) {
        if (differs(stored))
            requireRight(bits, Refusal::permissionDenied);
    });
}

void THE_ITEM::updateOwnColumns(Query& update)
{
    if (update.execute() == 0)
        throw ItemError(refusalText(Refusal::permissionDenied));
}

void THE_ITEM::save()
{
    const bool inserting = ID == 0;
    checkNameToStore();
    checkRightsToSave();

    const char* step = Step::retrievingParent;
    try {
        qor::vcl::Transaction transaction(repositoryDatabaseName);
        // What the row's work changed in memory goes back when it is undone, also by a
        // rollback of the caller's transaction after this one was released.
        transaction.afterRollback([self = ItemPointer(this), id = ID, volume = VOLUME_ID, loaded = loadedVolumeId,
                                   creator = CREATEDBY, modified = modifiedDate, entries = acl,
                                   entriesModified = aclModified, granted = permissions] {
            self->ID = id;
            self->VOLUME_ID = volume;
            self->loadedVolumeId = loaded;
            self->CREATEDBY = creator;
            self->modifiedDate = modified;
            self->acl = entries;
            self->aclModified = entriesModified;
            self->permissions = granted;
        });

        if (!inserting) {
            modifiedDate = currentItemDate();
            step = Step::updating;
            updateRow(*this);
        } else {
            const ItemPointer parent = loadParent(*this);
            if (PARENTID > 0 && !parent)
                throw ItemError(itemNotFoundText);
            step = Step::creating;
            CREATEDBY = qor::vcl::currentUser.id;
            // A top-level item is its own volume; its id is drawn by the insert.
            VOLUME_ID = loadedVolumeId = parent ? parent->VOLUME_ID : 0;
            if (!aclModified && PERMISSION_ID == 0) {
                // The parent is the cached object, which another client thread
                // may be reading: its entries are read here, not loaded into it.
                if (parent)
                    acl = parent->aclLoaded ? parent->acl : InheritedRows::aclOf(parent->ID);
                aclModified = true;
            }
            insertRow(*this);
            if (!parent) {
                VOLUME_ID = loadedVolumeId = ID;
                setVolume(ItemSql::setOwnVolume, ID, VOLUME_ID);
            }
        }

        // Entries of an item that takes its permissions from another give way to the
        // single full entry.
        if (PERMISSION_ID != 0 && PERMISSION_ID != ID && acl.size() > 0) {
            acl.clear();
            aclModified = true;
        }
        if (aclModified) {
            writeAcl(*this, step);
            step = Step::loadingAcls;
            loadPermissions();
        }

        if (!inserting && VOLUME_ID != loadedVolumeId) {
            step = Step::loadingContent;
            if (!childrenLoaded)
                loadChildren();
            step = Step::updatingChildVolume;
            // Every row below, those the user cannot see included.
            setVolume(ItemSql::setVolumeBelow, ID, VOLUME_ID);
            for (uint32_t i = 0; i < children.size(); ++i) {
                THE_ITEM& child = *children[i];
                if (child.VOLUME_ID != VOLUME_ID) {
                    child.VOLUME_ID = VOLUME_ID;
                    child.save();
                }
            }
            loadedVolumeId = VOLUME_ID;
        }

        if (inserting) {
            step = Step::copyAttributes;
            InheritedRows::forget(ID);
            copyAttributeValues(InheritedRows::valueIdsOf(PARENTID), ID, 0);
        }
        transaction.commit();
    } catch (const frond::SilentAbort&) {
        throw;
    } catch (const RefusedUpdate&) {
        throw ItemError(refusalText(Refusal::permissionDenied));
    } catch (const std::exception& e) {
        const bool rowWritten = step == Step::creating || step == Step::updating;
        if (rowWritten && nameTakenBelowParent(*this))
            throw ItemError(failureText(step, NAME, (refusalText(Refusal::nameTaken) + NAME).getText()));
        throw ItemError(failureText(step, NAME, e.what()));
    } catch (...) {
        throw ItemError(failureText(step, NAME, nullptr));
    }
}
