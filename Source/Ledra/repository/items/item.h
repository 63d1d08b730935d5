#pragma once
// THE_ITEM: one ITEM_TREE row in memory and the base of every item kind. It carries
// the row's columns, its place in the tree, its own access-control entries and the
// logged-in user's effective permissions on it, its loaded children and the caches of
// its child count and local path. Items are counted objects: held through
// ItemPointer, each holder one use, deleted with the last one.
//
// The file holds: the kind flags, permission bits and access-control entries; the
// item class with its virtual operations; the helpers that take an
// item (its parent, volume, display path). Reading a row and the helpers are
// item.cpp, saving item_save.cpp, the children item_loader.cpp with the other
// loaders, the entries and permissions item_permissions.cpp, moving, copying,
// deleting, purging, the walks and archiving item_tree.cpp, the child list and the
// local path item_child_list.cpp (its columns item_columns.h), the XML export
// item_xml.cpp, the statements item_statements.h.
//
// Kinds of every library derive from THE_ITEM (or a subclass); a kind that stores
// more columns reads them after calling the base loadFromDataSet and writes them
// after the base save.

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "Source/Ledra/repository/items/refusals.h"
#include "qor/array.h"
#include "qor/btree.h"
#include "qor/exceptions.h"
#include "qor/shared_object.h"
#include "qor/string.h"

class FACTORY_BASE;
class FolderCompareList;
class THE_ITEM;
class ItemCanvas;
struct CellRect;
enum class ItemIcon;
enum class BrowserFrameKind;
struct ItemColumn; // an entry of the child list's column table (item_columns.h)

namespace qor::vcl {
class Query;
}
namespace qor::xml {
class Element;
class ElementSink;
}

// The bits of THE_ITEM::kindFlags; the values of each kind are its factory's.
namespace ItemKindFlags {
constexpr uint32_t container = 0x1;   // has children; the Add Items right applies
constexpr uint32_t target = 0x2;      // with container: offered as a move, copy or link target
constexpr uint32_t movable = 0x4;     // move, delete into the trash, restore, archive apply
constexpr uint32_t copyable = 0x8;    // the copy action applies
constexpr uint32_t versioned = 0x10;  // the Add Version and Delete Version rights apply
constexpr uint32_t completable = 0x20; // the Complete Task right applies
} // namespace ItemKindFlags

// The bits of I_ACLS.PERMISSIONS and of THE_ITEM::permissions.
namespace ItemPermission {
constexpr int32_t seeContents = 0x1;
constexpr int32_t modify = 0x2;
constexpr int32_t move = 0x4;
constexpr int32_t addVersion = 0x8;
constexpr int32_t addItems = 0x10;
constexpr int32_t editPermissions = 0x20;
constexpr int32_t deleteVersion = 0x40;
constexpr int32_t deleteItem = 0x80;
constexpr int32_t completeTask = 0x100;
constexpr int32_t all = -1; // a System Administrator's, and the single entry of an item without own entries
} // namespace ItemPermission

// How applyPermissionsDown treats an item's own entries.
namespace ApplyMode {
constexpr int replace = 0; // the given entries in their place
constexpr int merge = 1;   // bits or-ed into the entry of the same user or group, others added
constexpr int remove = 2;  // the entries of the given users and groups dropped
} // namespace ApplyMode

// One access-control entry: a user or group (I_ACLS.USER_ID) and its bits.
struct AclEntry {
    int32_t userId;
    int32_t permissions;
};

using ItemPointer = qor::SharedObjectPointer<THE_ITEM>;
using ItemList = qor::Array<ItemPointer>;
using FactoryList = qor::PODarray<const FACTORY_BASE*>;
// Item id to the id of its copy, kept through one copy run.
using CopyMap = qor::TreeMap<int, int>;

// A failure of the item model with a message of its own (the wrapped failure of a save,
// a refused name).
class ItemError : public qor::LibraryException {
public:
    explicit ItemError(const qor::STRING& message) : LibraryException(message.getText()) {}
};

class THE_ITEM : public qor::SharedObject {
public:
    // The defaults of a new object: the id (0 for a new item, -1 for the virtual
    // root), the factory and the kind flags; PARENTID -1, no child count, sorted by
    // name, both dates now; everything else 0, empty or clear. Made dynamic: the last
    // counted pointer deletes it.
    THE_ITEM(const FACTORY_BASE* factory, int32_t id, uint32_t kindFlags);

    // ---- Fields, in the row's order ----
    uint32_t kindFlags;
    const FACTORY_BASE* factory; // not owned; its kind code is what ITEM_TYPE stores
    int32_t ID;
    int32_t PARENTID = -1; // -1 for a top-level item (a volume root)
    int32_t OLD_PARENT = 0; // the parent before the trash or the archive
    int32_t VOLUME_ID = 0; // a top-level item is its own volume
    int32_t loadedVolumeId = 0; // VOLUME_ID as last read or written
    int32_t PERMISSION_ID = 0; // the item whose entries apply; 0: the item's own
    int32_t COPYID = 0;
    int32_t CREATEDBY = 0;
    int32_t ORDERING = 0;
    int32_t NUM_LINKS = 0; // items sharing the item's file record
    int32_t ASSIGNED_TO = 0;
    qor::STRING NAME; // assigned through setName only
    qor::STRING OLD_NAME; // the name before the trash
    qor::STRING loadedName; // NAME as read from the row
    qor::STRING extension; // NAME from its last '.' on, or empty
    qor::STRING description;
    double createdDate; // days since 30 December 1899, local time (item_dates.h)
    double modifiedDate;
    int64_t reminderDate = 0; // seconds since 1 January 1970 UTC; 0 for none
    bool ancestorsLoaded = false;
    bool childrenLoaded = false;
    bool aclLoaded = false;
    bool aclModified = false; // the next save writes acl
    ItemList children; // loaded children the user may see, in display order
    qor::PODarray<int> ancestorIds; // top-level item first, parent last
    qor::PODarray<AclEntry> acl; // the item's own entries
    bool localPathValid = false;
    qor::STRING localPath;
    qor::STRING localPathAtLoad;
    int32_t permissions = 0; // the logged-in user's effective ItemPermission bits
    int32_t permissionsUserId = 0; // the user for whom loadPermissions computed them
    int32_t childCount = -1; // rows below as last counted; -1: not counted
    int32_t sortColumn = 3; // the column kind ordering children (3: name); negative: descending

    // ---- Virtual operations ----
    // Drops children and ancestor ids.
    virtual ~THE_ITEM();
    // The child count and " Items" for a container, else empty.
    virtual qor::STRING getInfoText();
    // Reads the visible children of a container into children.
    virtual ItemList& loadChildren();
    // The logged-in user's effective permissions, stored in permissions: -1 for a
    // System Administrator; else the bits that the entries of the item named by
    // PERMISSION_ID (the item's own when 0) grant the user and the groups of his
    // group list, 0 for an item not stored. Clears aclLoaded.
    // qor::BadNumericFormatError, and no query, when the group list is not a
    // comma-separated list of integers.
    virtual int32_t loadPermissions();
    // Inserts (ID 0) or updates the row with its entries, in one transaction (a
    // savepoint inside the caller's). Before any statement, checkNameToStore and
    // checkRightsToSave. An update that changes no row of a row still read (PostgreSQL's
    // trigger refused it by the member's rights) raises ItemError "Permission denied";
    // any other failure is raised as ItemError "Error ", the step, a blank, NAME, a line feed and
    // the failure's message ("Unkown" when it has none); when the row was refused
    // because another item below the parent has the name, the message is "The folder
    // already holds an item named " and NAME. frond::SilentAbort passes unchanged. After
    // a failure nothing of the save is stored, and what the save changed of the item
    // (ID, VOLUME_ID, loadedVolumeId, the creator, the modification date, the entries
    // and the permissions) is as before.
    virtual void save();
    // Reads the row at which the query stands; then the permissions, the local
    // path at load and loadedName.
    virtual void loadFromDataSet(const qor::vcl::Query& row);
    // The list emptied, then, in registry order, the factories that accept the item
    // as parent and have a create form.
    virtual void getCreatableFactories(FactoryList& list);
    // Whether files may be dropped on the item: a registered factory of the file kind
    // accepts it as parent (item_import.cpp).
    virtual bool acceptsDroppedFiles();
    // The local file by the name after its last '/' (nothing for a path without one):
    // to a loaded child of exactly that display name that is a THE_FILE, a version with
    // an empty description, saved; a child of another kind is left alone; without such
    // a child, a new file item of that name whose first version it is. ItemError
    // "Permission on target denied" without Add Items, "Target not acceptable" where
    // the file kind may not lie, the failures of addVersion and save.
    virtual void importFile(const qor::STRING& localPath);
    // The local directory by the name after its last '/' (nothing without one): the
    // loaded child of exactly that display name, or a new folder of that name, saved,
    // takes every entry of the directory in name order, hidden ones too, through its
    // own import slots: a regular file to importFile, a directory to importDirectory.
    // A symbolic link to a directory is not entered (one to a directory above would
    // never end) and anything else (a FIFO, a socket, a device) is skipped (reading a
    // FIFO waits for a writer). The failures of the listing, of the item's creation and
    // of the children's imports; what was imported before stays.
    virtual void importDirectory(const qor::STRING& localPath);
    // The child list's column table (getColumnCount entries), frame, column
    // count (7), widths (one per column; 0: the frame gives it what remains) and header
    // rows (1).
    virtual const ItemColumn* getColumns();
    virtual BrowserFrameKind getBrowserFrame();
    virtual int getColumnCount();
    virtual const int* getDefaultColumnWidths();
    virtual int getHeaderRowCount();
    // The number of loaded children.
    virtual int getChildCount();
    // Sorts the loaded children by sortColumn with compareChildren; not stable.
    virtual void sortChildren();
    // The title of the column at index. When the list is sorted by that column,
    // draws the sort mark, sortMarks[0] ascending or sortMarks[1] descending (none
    // when null), at the cell's left plus the title's width in the canvas's font plus
    // 4, and its top plus 5; the frame draws the text.
    virtual qor::STRING drawColumnHeader(int index, int row, ItemCanvas& canvas, const CellRect& cell,
                                         const ItemIcon* sortMarks);
    // The text of the loaded child's cell in that column of the base table; empty
    // for a child index past the loaded children. The icon column draws the child's
    // status icon at the cell's (left, top + 2) and its kind icon 16 pixels further
    // right, and has no text.
    virtual qor::STRING drawCell(int column, int child, ItemCanvas& canvas, const CellRect& cell);
    // The status icon, or ItemIcon::none.
    virtual ItemIcon getOverlayBitmap();
    // The kind's icon; every kind supplies its own.
    virtual ItemIcon getBitmap() = 0;
    // Shows the item in the main window (item_window.h), recording the item shown
    // before in the Back history; nothing without a main window.
    virtual void open();
    // Opens the loaded child at index; nothing for an index outside them.
    virtual void openChild(int index);
    // The item's path in the local file system, cached: the parent's (the loaded
    // parent when none is given), NAME and, for a container, a '/'. Empty outside
    // folders mapped to a local directory, below them for a NAME that cannot be one
    // path step (empty, ".", "..", holding '/'), and in a parent cycle. Mapped folders
    // override it.
    virtual qor::STRING getPath(THE_ITEM* parent);
    // Copies the item below the target (the factory's createCopy, one transaction)
    // and then its children, read again, below the copy, each reported as "Copying"
    // with its display name; the copy, or null when a stop was requested or the factory
    // made none. ItemError "Target not acceptable", before anything is copied, for a
    // target that is the item or lies below it; the failures of createCopy end the walk
    // and what was copied before stays.
    virtual ItemPointer copyTo(CopyMap& copyMap, THE_ITEM* target, bool link, bool moveReservation,
                               const qor::STRING& newName);
    // Whether a file below is reserved (on that computer unless empty, by that user
    // unless 0).
    virtual bool hasReservations(const qor::STRING& computerName, int32_t userId);
    // Pushes "Locking" with the display name, locks the versions below (children
    // read again), pops. unlockVersions: the same as "Unlocking", set rather than pushed.
    virtual void lockVersions();
    virtual void unlockVersions();
    // Writes ID, name (the display name), created, modified and reminder as attributes
    // of the open element, in that order, and the "description" element holding one
    // CDATA section with the description.
    virtual void getXmlAttributes(qor::xml::ElementSink& element);
    // Reports "Checking" with the display path; false when a stop is requested, when
    // the item lies in the trash and allowTrashed is false, without the Delete right,
    // when rows below are hidden from the user, or (recursive) when a child says no.
    virtual bool canDelete(bool allowTrashed, bool recursive);
    // Moves the item into the user's personal trash: OLD_PARENT (unless set) and
    // OLD_NAME keep where it was, NAME becomes its id digits, and the row with every
    // row below goes to the trash volume, in one transaction. An item that is not
    // movable is purged instead. ItemError "Cannot delete item", a line feed and the
    // display path when canDelete (false, true) says no.
    virtual void deleteItem();
    // Removes the rows of the item and of the children the user sees, each item's
    // rows in one transaction (deleteRows), children first; reported as "Purging" with
    // the display path. ItemError "Cannot purge items not deleted" for a movable item
    // outside the trash and "Cannot purge item" when canDelete (true, false) says no,
    // each with a line feed and the path; a row that another client purged meanwhile
    // ends it quietly. A stop or a failure keeps what was purged.
    virtual void purge();
    // Reported as "Purging Versions" with the display path, then the children's.
    virtual void purgeVersions(int versionsToKeep);
    // The item's mirror folder in the archive (a folder there whose PERMISSION_ID is
    // the item's ID). Without one: with create, a new one below the parent's mirror
    // (made the same way) or below the archive volume for a top-level item, named by the
    // display name, with the item's permissions in memory; without create, the nearest
    // mirror above or the archive volume.
    virtual ItemPointer getArchiveFolder(bool create);
    // Moves the item below its parent's mirror folder in the archive (made when
    // missing), OLD_PARENT the parent, in one transaction; a top-level item stays.
    virtual void archive();

    // ---- Helpers ----
    // The rule for every assignment of NAME: the text, the extension from it, and the
    // local path to be worked out again.
    void setName(const qor::STRING& name);
    // The name a save would store, judged before anything is written (on insert, and
    // when NAME differs from loadedName): ItemError "Item name too long: at most 255
    // characters and 255 bytes in UTF-8" for a name beyond longestItemName bytes, else
    // "Illegal item name: " and NAME for one isLegalItemName refuses (item_name.h).
    void checkNameToStore() const;
    // The rights a save asks of the logged-in user, judged before anything is written
    // (rightsNow) against the stored row, column by column as PostgreSQL's update
    // trigger judges a member's: a new item below a parent Add Items on it ("Permission
    // on target denied"; a parent he may not see is missing, which the save reports);
    // a new parent Move or Delete on the item ("Permission on source denied") and Add
    // Items on the parent ("Permission on target denied"); another permission item
    // Edit Permissions; another order Modify on the item or its stored parent; the
    // name, old name or old parent changed in place, the reminder, the description or
    // the assignee Modify; entries other than the stored ones Edit Permissions (these
    // "Permission denied"). VOLUME_ID and the modification date follow other changes
    // and ask nothing. A System Administrator keeps every right.
    void checkRightsToSave();
    // The rights the kind's own stored columns ask of an update, against the stored
    // row as checkRightsToSave judges the item's (called by it for a stored item of a
    // user without System Administration); ItemError with the refusal. None here.
    virtual void checkOwnColumnsToSave() {}
    // NAME = the kind name, " of " and the logged-in user's name.
    void setDefaultName();
    // OLD_NAME when not empty, else NAME: what lists, paths and the export show.
    const qor::STRING& getDisplayName() const { return OLD_NAME.isEmpty() ? NAME : OLD_NAME; }
    // The item's kind code (its factory's).
    int getKind() const;

    // Counts the rows below the item, visible or not, into childCount.
    int countChildren();
    // The ids from the top-level item down to the parent, loaded anew.
    const qor::PODarray<int>& loadAncestorIds();
    void clearAncestorIds();
    void clearChildren();

    // The logged-in user's rights on the item as they stand now, kept in permissions:
    // the bits the object held for him, less those its stored entries no longer grant
    // (loadPermissions once more; aclLoaded stays); for an object whose bits were
    // another user's, or never computed, the stored entries alone. Every operation that
    // reads the item's contents or changes it decides by these, the offers by the bits
    // held.
    int32_t rightsNow();
    // ItemError with the refusal's text unless rightsNow holds the bit (one of them).
    void requireRight(int32_t bit, Refusal refusal);
    // For checkOwnColumnsToSave: calls check with the stored row that the select reads
    // (its :theId the item's ID); nothing for a row gone meanwhile, whose update says so.
    void checkStoredRow(const char* select, const std::function<void(const qor::vcl::Query&)>& check);
    // checkStoredRow that asks requireRight(bits, "Permission denied") when the row
    // differs from the item by the test.
    void requireRightIfStoredDiffers(const char* select, int32_t bits,
                                     const std::function<bool(const qor::vcl::Query&)>& differs);
    // Runs the update of the kind's own columns of the item's row, after THE_ITEM::save
    // in its transaction: no row changed is PostgreSQL's trigger refusing it (the save
    // just found the row), ItemError "Permission denied".
    static void updateOwnColumns(qor::vcl::Query& update);

    // Reads the item's own I_ACLS rows into acl; sets aclLoaded, clears aclModified.
    void loadAcl();
    // Applies the entries to the item and to the items below it (ApplyMode), each
    // reported as "Perm Apply Down" with its display path to the status sink; stops
    // when the sink answers that a stop is requested. An item changes when the user
    // may edit its permissions and it owns its entries (PERMISSION_ID 0 or its own
    // ID), and is then saved; the walk goes down only through items whose
    // PERMISSION_ID is 0, and only to the children the user can see. The failures of
    // save end the walk; what was saved before stays.
    void applyPermissionsDown(const qor::PODarray<AclEntry>& entries, int mode);
    // ItemError "Permission on target denied" when the target is null or the user
    // lacks Add Items on it (also with force); "Target not acceptable" when, without
    // force, the kind does not accept the target.
    void checkTarget(THE_ITEM* target, bool force);
    // setParent's checks alone, nothing changed: checkTarget, then for a stored item
    // ItemError "New target cannot be a children of the item to move" when the target
    // is the item or lies below it.
    void checkParent(THE_ITEM* target, bool force);
    // Attaches the item below the target in memory (no save): checkParent, then, for
    // a stored item, the data module's path cache emptied. PARENTID and VOLUME_ID
    // become the target's, the target's child count grows when it was counted; the old
    // parent is not touched.
    void setParent(THE_ITEM* target, bool force);
    // setParent (no force) and, when not empty, the new name, in memory. ItemError
    // "Permission on source denied" without the Move right on the item.
    void moveTo(THE_ITEM* target, const qor::STRING& newName);
    // Brings an item back from the trash or the archive below the target under the
    // name, stored: OLD_PARENT 0, OLD_NAME empty, NAME the name, setParent (no force),
    // save, in one transaction. setParent's checks run before anything changes, and
    // when the save fails (a name taken there, a name refused) the item is as it was,
    // in memory and in its row. The failures of checkParent and save.
    void restoreTo(THE_ITEM* target, const qor::STRING& newName);

    // The index of the loaded child of that id (children loaded when they are not),
    // searched from the last; -1 when none.
    int findChildIndex(int32_t id);
    // The first loaded child in display order whose display name is the name, exactly
    // or, with ignoreCase, without regard to case (children loaded when they are not);
    // null when none matches or as soon as a stop is requested.
    ItemPointer findChild(const qor::STRING& name, bool ignoreCase = false);

    // Appends to result (not cleared) the differences between the folder's tree and
    // its local directories (folders/folder_compare.h). For each folder: first its local
    // folders (sync, source, web, remote) in child order, then the newest of its
    // releases (by major, minor, patch; the first of equal numbers); then, when it has
    // a local path and holds files or compared no release, its own rows: file items by
    // display name in child order, then the regular files of its directory that no file
    // item names (without regard to case) in name order, each classified (state and
    // status text: "Reserved - " for a reserved file, then the state's word); rows of
    // local files that a line of its ignore file (the local path and ".gitignore",
    // read only when it is a regular file) hides, and rows equal on both sides, are left
    // out. Its rows, when any, follow a heading row named by its display path. A stop
    // ends the directory walk and the ignore matching: a local-only row whose matching
    // was cut short counts as not in the repository. A missing directory lists nothing;
    // the failures of a listing that cannot be read.
    static void compareWithLocalDirectory(THE_ITEM& folder, FolderCompareList& result);

    // Orders two children by a column kind (item_columns.h), negative for descending;
    // ties, and the kinds without an order of their own, by display name. Texts
    // compare byte by byte with ASCII letters folded.
    static int compareChildren(THE_ITEM& a, THE_ITEM& b, int column);
    // Whether a creatable factory (getCreatableFactories) has the kind; whether one has
    // any of the kinds, which end at the first negative code.
    bool canCreate(int kind);
    bool canCreateAny(const int* kinds);

    // The item as an element named by its kind name without blanks, with its
    // attributes and description and, while depth is below limit, its visible
    // children's elements in ORDERING order (the children's own sort order is put back
    // afterwards). The caller owns it.
    std::unique_ptr<qor::xml::Element> toXml(unsigned limit, unsigned depth);
    // The same elements written to the sink, for a reader that takes them in another
    // form than the node classes (the XSLT engine's tree).
    void writeXml(qor::xml::ElementSink& out, unsigned limit, unsigned depth);

    // Whether the item lies in a personal trash (a volume root never does), or in the
    // archive (its root included): by the kind code of its volume.
    bool isInTrash();
    bool isInArchive();

protected:
    // ItemError "Not available yet: " and the operation, for the operations the item
    // model does not have yet.
    [[noreturn]] static void notBuilt(const char* operation);
    // The refusals of a purge that kinds raise before THE_ITEM::purge, without line
    // break or path: ItemError "Cannot purge items not deleted" for a movable item
    // outside the trash, "Cannot purge item" when canDelete (true, false) says no.
    // False, with nothing raised, when a stop was requested during the check.
    bool mayBePurged();
    // The item's own rows that purge removes, run inside purge's transaction: its
    // entries, EXIF data, attribute values and its ITEM_TREE row. Kinds that keep more
    // rows remove them too and call this.
    virtual void deleteRows();

private:
    // applyPermissionsDown; true when a stop was requested.
    bool applyDown(const qor::PODarray<AclEntry>& entries, int mode);
};

// The parent, null for a top-level item (or a parent row that is gone).
ItemPointer loadParent(const THE_ITEM& item);
// The local path of the parent given, or of the loaded parent when none is; empty
// without a parent and when the item closes a parent cycle.
qor::STRING parentLocalPath(const THE_ITEM& item, THE_ITEM* parent);
// The volume root, null when VOLUME_ID is below 1.
ItemPointer loadVolume(const THE_ITEM& item);
// The parent before deletion, null when the item is not stored or has no OLD_PARENT.
ItemPointer loadOldParent(const THE_ITEM& item);
// "\" and the display names from the volume root down, the parent's path taken from
// the item-path cache (getItemPath of an id, item_path_cache.h).
qor::STRING getItemPath(const THE_ITEM& item);
// The user name of ASSIGNED_TO; empty when there is no such user.
qor::STRING getAssignedUserName(const THE_ITEM& item);
// The name of the user_tab row of the id (a creator, a reserving user); empty when
// there is none.
qor::STRING getUserName(int32_t userId);
// The ids of a user record's group list (comma-separated decimal, as updateRights
// writes it); BadNumericFormatError (or its overflow kinds) for any piece that is not
// an integer, empty pieces included.
std::vector<int32_t> groupIdsOfList(const qor::STRING& list);

// The stored ACL entries of the item, read without touching any object of it: a
// cached object may be in use on another thread.
qor::PODarray<AclEntry> readAclOf(int32_t itemId);
// Whether the connection reads the item's row: not when another client purged it, nor
// on PostgreSQL for a member who may not see it.
bool storedRowExists(int32_t itemId);
