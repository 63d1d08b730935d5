/*
 * Fills an item from its row, keeps the fields derived from its name in step, and finds its
 * relatives in the tree. Loading copies the columns first and then works out permissions and local
 * path, which depend on them. Parent, volume and old parent are loaded by id on each call and not
 * kept in the item, so walking up the tree costs a load per level.
 */
#include "Source/Ledra/repository/items/item.h"

#include "Source/Ledra/repository/items/item_canvas.h"
#include "Source/Ledra/repository/items/item_dates.h"
#include "Source/Ledra/repository/items/item_factory.h"
#include "Source/Ledra/repository/items/item_kinds.h"
#include "Source/Ledra/repository/items/item_loader.h"
#include "Source/Ledra/repository/items/item_path_cache.h"
#include "Source/Ledra/repository/items/item_statements.h"
#include "Source/Ledra/repository/items/item_window.h"
#include "Source/Ledra/repository/repository_database.h"
#include "qor/vcl/query.h"
#include "qor/vcl/users.h"

using qor::STRING;

namespace {

// The extension of a name: from its last '.' on, or empty.
STRING extensionOf(const STRING& name)
{
    // For "a.tar.gz" this gives ".gz", for ".gitignore" the whole name, for "notes." just the dot.
    const int dot = name.searchCharBackwards('.');
    return dot < 0 ? STRING() : name.rightString(name.getLength() - dot);
}

} // namespace

// The clock is read once: modifiedDate copies createdDate, which works because createdDate is
// declared before it.
THE_ITEM::THE_ITEM(const FACTORY_BASE* factory, int32_t id, uint32_t kindFlags)
    : qor::SharedObject(true), kindFlags(kindFlags), factory(factory), ID(id), createdDate(currentItemDate()),
      modifiedDate(createdDate)
{
    children.setGrowthStep(32);
    ancestorIds.setGrowthStep(32);
    acl.setGrowthStep(32);
}

THE_ITEM::~THE_ITEM()
{
    clearChildren();
    clearAncestorIds();
}

void THE_ITEM::notBuilt(const char* operation)
{
    throw ItemError(STRING("Not available yet: ") + operation);
}

// ---- Virtual operations ----

void THE_ITEM::loadFromDataSet(const qor::vcl::Query& row)
{
    VOLUME_ID = row.getInteger("VOLUME_ID");
    loadedVolumeId = VOLUME_ID;
    PERMISSION_ID = row.getInteger("PERMISSION_ID");
    PARENTID = row.getInteger("PARENTID");
    ORDERING = row.getInteger("ORDERING");
    NUM_LINKS = row.getInteger("NUM_LINKS");
    OLD_PARENT = row.getInteger("OLD_PARENT");
    COPYID = row.getInteger("COPYID");
    // Goes through setName so that the extension follows and a cached local path is dropped before
    // getPath runs below.
    setName(row.getText("NAME"));
    OLD_NAME = row.getText("OLD_NAME");
    CREATEDBY = row.getInteger("CREATEDBY");
    // A null date becomes 0 instead of keeping the construction time set by the constructor.
    createdDate = row.isNull("createdDate") ? 0 : itemDateOf(row.getLocalDateTime("createdDate"));
    modifiedDate = row.isNull("modifiedDate") ? 0 : itemDateOf(row.getLocalDateTime("modifiedDate"));
    reminderDate = row.getLargeInteger("reminderDate");
    description = row.getText("description");
    ASSIGNED_TO = row.getInteger("assigned_to");

    // Must follow the columns: the permissions depend on PERMISSION_ID, the path on PARENTID and
    // NAME.
    loadPermissions();
    localPathAtLoad = getPath(nullptr);
    loadedName = NAME;
}

// The client's shared frame (item_window.h); none in a program without the client.
BrowserFrameKind THE_ITEM::getBrowserFrame() { return BrowserFrameKind::items; }

// ---- Helpers ----

void THE_ITEM::setName(const STRING& name)
{
    NAME = name;
    localPathValid = false;
    extension = extensionOf(name);
}

void THE_ITEM::setDefaultName()
{
    setName(STRING(factory->getKindName()) + " of " + qor::vcl::currentUser.userName);
}

int THE_ITEM::getKind() const { return factory->getItemType(); }

int THE_ITEM::countChildren()
{
    qor::vcl::Query count(repositoryDatabaseName, ItemSql::countChildren);
    count.setInteger("theParent", ID);
    count.open();
    childCount = count.next() ? static_cast<int32_t>(count.getLargeInteger(0)) : 0;
    return childCount;
}

const qor::PODarray<int>& THE_ITEM::loadAncestorIds()
{
    // Walks upwards and inserts each id at the front: for an item in C, below B, below A, the list
    // grows from C to B, C to A, B, C.
    clearAncestorIds();
    // A parent cycle (corrupt rows) ends where an id comes round again.
    for (ItemPointer ancestor = loadParent(*this); ancestor && ancestor->ID != ID && ancestorIds.findElement(ancestor->ID) < 0;
         ancestor = loadParent(*ancestor))
        ancestorIds.insertElementAt(ancestor->ID, 0);
    // Set only after the whole walk, so a load that throws leaves the partial list marked as not
    // loaded.
    ancestorsLoaded = true;
    return ancestorIds;
}

void THE_ITEM::clearAncestorIds()
{
    ancestorIds.clear();
    ancestorsLoaded = false;
}

void THE_ITEM::clearChildren()
{
    // Gives up the list's uses only; a child that another pointer holds lives on.
    children.clear();
    childrenLoaded = false;
}

bool THE_ITEM::isInTrash()
{
    // A volume root is its own volume, so without this test the trash folder would count as lying
    // in itself. A new item with both ids 0 ends here too.
    if (ID == VOLUME_ID)
        return false;
    const ItemPointer volume = loadVolume(*this);
    return volume && volume->getKind() == ItemKind::personalTrash;
}

bool THE_ITEM::isInArchive()
{
    // No test for the root here, unlike isInTrash: the archive folder counts as archived.
    const ItemPointer volume = loadVolume(*this);
    return volume && volume->getKind() == ItemKind::archiveFolder;
}

ItemPointer loadParent(const THE_ITEM& item) { return item.PARENTID < 1 ? nullptr : loadItem(item.PARENTID); }

ItemPointer loadVolume(const THE_ITEM& item) { return item.VOLUME_ID < 1 ? nullptr : loadItem(item.VOLUME_ID); }

ItemPointer loadOldParent(const THE_ITEM& item)
{
    return item.ID <= 0 || item.OLD_PARENT <= 0 ? nullptr : loadItem(item.OLD_PARENT);
}

STRING getItemPath(const THE_ITEM& item)
{
    // The parent's part comes from the overload that takes an id. A top-level "Projects" gives
    // "\Projects", its child "Plan" gives "\Projects\Plan".
    STRING path = item.PARENTID > 0 ? getItemPath(item.PARENTID) : STRING();
    path += '\\';
    path += item.getDisplayName();
    return path;
}

STRING getAssignedUserName(const THE_ITEM& item) { return getUserName(item.ASSIGNED_TO); }

STRING getUserName(int32_t userId)
{
    qor::vcl::UserOrGroup user;
    qor::vcl::loadUserById(repositoryDatabaseName, userId, user);
    // An id of 0 in the record means that no user was found.
    return user.id == 0 ? STRING() : user.userName;
}
