// The remote folder: its record and row, the sync of its children with the service,
// its save, purge, import and refresh, its child list.

#include <QDateTime>
#include <QDir>
#include <QFileInfo>

#include <cstdlib>
#include <unordered_map>
#include <utility>

#include "Source/Ledra/remote/service/ledra_service.h"
#include "Source/Ledra/remote/remote_failures.h"
#include "Source/Ledra/remote/remote_items.h"
#include "Source/Ledra/remote/remote_servers.h"
#include "Source/Ledra/remote/remote_services.h"
#include "Source/Ledra/remote/remote_time.h"
#include "Source/Ledra/repository/files/file_item.h"
#include "Source/Ledra/repository/items/item_canvas.h"
#include "Source/Ledra/repository/items/item_columns.h"
#include "Source/Ledra/repository/items/item_dates.h"
#include "Source/Ledra/repository/items/item_kinds.h"
#include "Source/Ledra/repository/items/item_loader.h"
#include "Source/Ledra/repository/items/item_name.h"
#include "Source/Ledra/repository/items/status_sink.h"
#include "Source/Ledra/repository/repository_database.h"
#include "qor/detail/os.h"
#include "qor/vcl/qt_text.h"
#include "qor/vcl/query.h"
#include "qor/vcl/transaction.h"

using qor::STRING;
using qor::vcl::Query;

namespace {

// The position of the Status entry in remoteColumns, which drawCell compares with; it has to move
// along when columns are inserted before it.
constexpr int statusColumn = 6;
constexpr int remoteColumnCount = 7;
constexpr ItemColumn remoteColumns[remoteColumnCount] = {
    {"Order", ColumnKind::order},   {"Type", ColumnKind::type},         {"Name", ColumnKind::name},
    {"Ext", ColumnKind::extension}, {"Modified", ColumnKind::modified}, {"Size", ColumnKind::size},
    {"Status", ColumnKind::status},
};
// Matched to remoteColumns by position, so both tables must be changed together.
constexpr int remoteColumnWidths[remoteColumnCount] = {50, 50, 0, 80, 120, 80, 80};

constexpr const char* storeFolderColumns =
    "update item_tree set remote_server_id = :RemoteServerID, remote_id = :RemoteFolderID, modifiedDate = :mDate, "
    "createdDate = :cDate, permission_id = :permissionID where id=:Id";

// The text after the last '/', or nothing when the path holds none.
bool lastStep(const STRING& path, STRING& name)
{
    const std::string text = path.getText();
    const std::size_t slash = text.rfind('/');
    if (slash == std::string::npos)
        return false;
    // The path "/a/b" gives "b". A path that ends in a slash gives an empty name and still returns
    // true.
    name = STRING(text.substr(slash + 1).c_str());
    return true;
}

THE_REMOTE_FOLDER* asRemoteFolder(THE_ITEM* item) { return dynamic_cast<THE_REMOTE_FOLDER*>(item); }

// The sort passes pointers to the array's slots, hence the double dereference; the column travels
// in the extra argument.
int compareSlots(const ItemPointer* a, const ItemPointer* b, std::intptr_t column)
{
    return THE_SOURCE_FOLDER::compareChildren(**a, **b, static_cast<int>(column));
}

// Whether the record's type is the one a child of this class mirrors.
bool matches(THE_ITEM& child, const ItemRecord_t& r)
{
    if (asRemoteFolder(&child))
        return r.item_type == RemoteItemType::folder;
    // Both file types match either file class here, so the purge pass keeps the child; applyRecord
    // then deals with a plain child under an encrypted record.
    if (dynamic_cast<THE_REMOTE_FILE*>(&child))
        return r.item_type == RemoteItemType::file || r.item_type == RemoteItemType::encryptedFile;
    return false;
}

int32_t remoteIdOf(THE_ITEM& child)
{
    if (auto* folder = asRemoteFolder(&child))
        return folder->record.id;
    if (auto* file = dynamic_cast<THE_REMOTE_FILE*>(&child))
        return file->record.id;
    // Children of other kinds have no remote id. Callers filter them out first, so this 0 does not
    // stand for a record.
    return 0;
}

// The purges of this thread that must leave the service alone (a sync's, a top-level
// folder's), counted while they run.
thread_local int localOnlyPurges = 0;

// Scopes nest, for instance when a sync purges a folder that opens a scope of its own. With a
// counter the inner end leaves the outer scope in force.
struct LocalOnlyPurge {
    LocalOnlyPurge() { ++localOnlyPurges; }
    ~LocalOnlyPurge() { --localOnlyPurges; }
    LocalOnlyPurge(const LocalOnlyPurge&) = delete;
    LocalOnlyPurge& operator=(const LocalOnlyPurge&) = delete;
};

} // namespace

RemoteServerList* remoteServers()
{
    // Null when no source is set or the source has no list; findService passes that on as a null
    // service.
    const RemoteServerSource source = services::remoteServerSource().get();
    return source ? source() : nullptr;
}

double itemDateOfRemoteSeconds(int64_t seconds)
{
    return itemDateOf(localTimeOfRemoteSeconds(seconds));
}

double remoteNow() { return itemDateOfRemoteSeconds(QDateTime::currentSecsSinceEpoch()); }

// Accepts only a name that forms a single path step, so that joining it to a directory stays
// inside that directory. "a.txt" passes, while "..", "a/b" and "c:x" do not.
bool isPlainRemoteName(const STRING& name)
{
    const std::string text = name.getText();
    return !text.empty() && text != "." && text != ".." && text.find_first_of("/\\:") == std::string::npos &&
           text.size() == std::strlen(name.getText());
}

// ---- THE_REMOTE_FOLDER ----

THE_REMOTE_FOLDER::THE_REMOTE_FOLDER(const FACTORY_BASE* factory, int32_t id, uint32_t kindFlags)
    : THE_LOCAL_FOLDER(factory, id, kindFlags)
{
    record.parentID = -1;
}

// A null result means that there is no server list or no service for this id. Callers then go on
// with the local mirror alone.
LedraService* THE_REMOTE_FOLDER::findService() const
{
    RemoteServerList* servers = remoteServers();
    return servers ? guardedRemoteCall([&] { return servers->getService(remoteServerId); }) : nullptr;
}

bool purgingLocallyOnly() { return localOnlyPurges > 0; }

// Climbs through the remote parents until one of them is marked. A true answer found that way is
// kept in the member; a false one is not final, and the next call climbs again. A running
// local-only scope answers true without marking the folder.
bool THE_REMOTE_FOLDER::isLocalPurgeOnly()
{
    if (localPurgeOnly || purgingLocallyOnly())
        return true;
    const ItemPointer parent = loadParent(*this);
    if (auto* folder = asRemoteFolder(parent.get()))
        localPurgeOnly = folder->isLocalPurgeOnly();
    return localPurgeOnly;
}

void THE_REMOTE_FOLDER::setup(const STRING& name, const STRING& description, THE_ITEM* parent, const STRING& path,
                              int32_t remoteId, int32_t serverId)
{
    setName(name);
    this->description = description;
    setParent(parent, false);
    localPath = path;
    // The local path is kept with a closing slash: "/home/x" becomes "/home/x/". An empty path
    // stays empty and does not turn into the root.
    if (!localPath.isEmpty() && !std::string(localPath.getText()).ends_with('/'))
        localPath = STRING((std::string(localPath.getText()) + "/").c_str());
    record.id = remoteId;
    if (auto* folder = asRemoteFolder(parent)) {
        remoteServerId = folder->remoteServerId;
        record.parentID = folder->record.id;
        record.mode = folder->record.mode;
        record.ownerGroup = folder->record.ownerGroup;
        // A parent whose permission id is 0 stands for itself, so its own ID is used, the same
        // rule that storeLocally applies to a folder.
        PERMISSION_ID = folder->PERMISSION_ID != 0 ? folder->PERMISSION_ID : folder->ID;
        permissions = folder->permissions;
    } else {
        // Only a folder without a remote parent uses the serverId argument. Below it the id is
        // inherited, which is why importDirectory can pass 0.
        remoteServerId = serverId;
    }
}

// Writes only what differs and reports it, so that a sync of unchanged items causes no database
// writes.
bool takeRecordNames(THE_ITEM& item, const ItemRecord_t& r)
{
    bool changed = false;
    if (!(r.name == item.getDisplayName())) {
        item.setName(r.name);
        changed = true;
    }
    if (!(r.description == item.description)) {
        item.description = r.description;
        changed = true;
    }
    return changed;
}

// Dates are set without being reported as a change, so on their own they do not make applyRecord
// store the row.
void takeRecordDates(THE_ITEM& item, const ItemRecord_t& r)
{
    item.createdDate = itemDateOfRemoteSeconds(r.createDate);
    item.modifiedDate = itemDateOfRemoteSeconds(r.modifiedDate);
}

bool THE_REMOTE_FOLDER::updateFromRecord(const ItemRecord_t& r)
{
    record = r;
    const bool changed = takeRecordNames(*this, r);
    takeRecordDates(*this, r);
    return changed;
}

void THE_REMOTE_FOLDER::storeLocally()
{
    // As with files, the dates are held over the base save and restored after the commit, so that
    // the values from the service survive in the row and in the object.
    const double created = createdDate;
    const double modified = modifiedDate;
    qor::vcl::Transaction transaction(repositoryDatabaseName);
    THE_LOCAL_FOLDER::save();
    // Must follow the base save, because a new folder has no ID of its own before its row exists.
    if (PERMISSION_ID == 0)
        PERMISSION_ID = ID;
    Query update(repositoryDatabaseName, storeFolderColumns);
    update.setInteger("RemoteServerID", remoteServerId);
    update.setInteger("RemoteFolderID", record.id);
    update.setLocalDateTime("mDate", localDateTimeOfItemDate(modified));
    update.setLocalDateTime("cDate", localDateTimeOfItemDate(created));
    update.setInteger("permissionID", PERMISSION_ID);
    update.setInteger("Id", ID);
    update.execute();
    transaction.commit();
    createdDate = created;
    modifiedDate = modified;
}

void THE_REMOTE_FOLDER::loadFromDataSet(const Query& row)
{
    THE_LOCAL_FOLDER::loadFromDataSet(row);
    remoteServerId = row.getInteger("remote_server_id");
    record.id = row.getInteger("remote_id");
}

// Searches the children one by one and gives a position, or -1. storeNewChild uses it right after
// reading the children again, when the caller's index no longer fits.
int THE_REMOTE_FOLDER::findChildByRemoteId(int32_t id)
{
    for (uint32_t i = 0; i < children.size(); ++i) {
        THE_ITEM& child = *children[i];
        if (auto* folder = asRemoteFolder(&child); folder && folder->record.id == id)
            return static_cast<int>(i);
        if (auto* file = dynamic_cast<THE_REMOTE_FILE*>(&child); file && file->record.id == id)
            return static_cast<int>(i);
    }
    return -1;
}

// Reads the stored children first and then matches them with the service's list. Without a service
// the stored children are returned as they are, so the folder can still be shown.
ItemList& THE_REMOTE_FOLDER::loadChildren()
{
    THE_ITEM::loadChildren();
    // A local-only purge takes the stored children alone: asking the service for the
    // content would only make rows to purge.
    if (localPurgeOnly || purgingLocallyOnly())
        return children;
    LedraService* service = findService();
    if (!service)
        return children;
    qor::Array<ItemRecord_t> records;
    const bool listed = guardedRemoteCall([&] {
        const qor::xml::Element* list = service->sGetItemContent(record.id);
        LedraService::readItemRecords(records, list);
        return list != nullptr;
    });
    // A missing list must not reach the sync: the empty records would look like an empty folder
    // and purge every mirrored child. A list that is present but empty does exactly that.
    if (listed)
        syncChildren(records);
    return children;
}

// Makes the mirror match the list in two passes. With children 5, 7 and 9 and records 7, 9 and 12,
// the first pass purges 5, and the second updates 7 and 9 and creates 12.
void THE_REMOTE_FOLDER::syncChildren(const qor::Array<ItemRecord_t>& records)
{
    // The purge pass, from the last child: what the service no longer lists (or lists
    // as another type) leaves the local mirror only. The service is not told: a sync
    // must never delete what it did not find. Records and children are matched through
    // maps by id, so that a folder of many thousand items costs no quadratic search.
    std::unordered_map<int32_t, const ItemRecord_t*> firstRecord;
    for (uint32_t r = 0; r < records.size(); ++r)
        firstRecord.emplace(records[r].id, &records[r]);
    for (int i = static_cast<int>(children.size()) - 1; i >= 0; --i) {
        THE_ITEM& child = *children[static_cast<uint32_t>(i)];
        if (!asRemoteFolder(&child) && !dynamic_cast<THE_REMOTE_FILE*>(&child))
            continue; // a child of another kind (moved in) stays
        const auto first = firstRecord.find(remoteIdOf(child));
        if (first != firstRecord.end() && matches(child, *first->second))
            continue;
        // This reference keeps the child alive until its slot has been removed.
        const ItemPointer keep = children[static_cast<uint32_t>(i)];
        {
            // While the scope lives, the purge of the child and of anything below it sees
            // purgingLocallyOnly and leaves the service alone.
            LocalOnlyPurge scope;
            keep->purge();
        }
        children.removeElementAt(static_cast<uint32_t>(i));
    }
    // Built only after the purge pass, since removals shift the positions that the index holds.
    ChildIndex index = indexChildren();
    // applyRecord returns true only when it has read the children again, and then the positions in
    // the index are stale and must be rebuilt.
    for (uint32_t r = 0; r < records.size(); ++r)
        if (applyRecord(records[r], index))
            index = indexChildren();
}

THE_REMOTE_FOLDER::ChildIndex THE_REMOTE_FOLDER::indexChildren()
{
    ChildIndex index;
    for (uint32_t i = 0; i < children.size(); ++i)
        if (asRemoteFolder(children[i].get()) || dynamic_cast<THE_REMOTE_FILE*>(children[i].get()))
            index.emplace(remoteIdOf(*children[i]), i);
    return index;
}

// Updates the child that carries the record's id, or creates one. The result says whether the
// caller must rebuild its index, not whether something changed: false also covers records that are
// passed over.
bool THE_REMOTE_FOLDER::applyRecord(const ItemRecord_t& r, ChildIndex& index)
{
    int kind = 0;
    switch (r.item_type) {
    case RemoteItemType::folder:
        kind = ItemKind::remoteFolder;
        break;
    case RemoteItemType::file:
        kind = ItemKind::remoteFile;
        break;
    case RemoteItemType::encryptedFile:
        kind = ItemKind::remoteEncryptedFile;
        break;
    default:
        return false;
    }
    if (!isLegalItemName(r.name.getText()))
        return false; // a name no item may carry is passed over
    const auto found = index.find(r.id);
    // A known child is stored only when its names changed or it has no row yet, which an ID of 0
    // shows.
    if (found != index.end()) {
        THE_ITEM& child = *children[found->second];
        if (kind == ItemKind::remoteFolder) {
            if (auto* folder = asRemoteFolder(&child))
                if (folder->updateFromRecord(r) || folder->ID == 0)
                    folder->storeLocally();
        } else if (auto* file = dynamic_cast<THE_REMOTE_FILE*>(&child)) {
            // An encrypted record wants an encrypted child; a plain file stays as it is.
            if (kind == ItemKind::remoteEncryptedFile && child.getKind() != ItemKind::remoteEncryptedFile)
                return false;
            if (file->updateFromRecord(r) || file->ID == 0)
                file->storeLocally();
        }
        return false;
    }
    const ItemPointer child = createItemOfType(kind, 0);
    if (!child)
        return false; // the kind is not in this program
    if (auto* folder = asRemoteFolder(child.get())) {
        folder->setup(r.name, r.description, this, STRING(), r.id, remoteServerId);
        // Runs after setup, so that the record's own values replace those inherited from the
        // parent.
        folder->updateFromRecord(r);
    } else if (auto* file = dynamic_cast<THE_REMOTE_FILE*>(child.get())) {
        file->setup(r.name, r.description, this, STRING(), STRING(), r.id, r.createDate, r.modifiedDate);
        file->updateFromRecord(r);
    } else {
        return false;
    }
    if (storeNewChild(child, r))
        return true;
    // The new child was appended, so its position is the last one. Entering it at once lets a
    // later record with the same id find it instead of creating a second child.
    index.emplace(r.id, children.size() - 1);
    return false;
}

// Returns false when the child was stored and appended, true when the children were read again and
// the item found there was updated. The reload calls THE_ITEM's method by name, because this
// class's own would start another sync.
bool THE_REMOTE_FOLDER::storeNewChild(const ItemPointer& child, const ItemRecord_t& r)
{
    try {
        if (auto* folder = asRemoteFolder(child.get()))
            folder->storeLocally();
        else
            static_cast<THE_REMOTE_FILE&>(*child).storeLocally();
    } catch (const ItemError&) {
        // Another client opening the folder at the same time may have stored the item
        // first (the name is taken): read the children again and match the record.
        THE_ITEM::loadChildren();
        const int index = findChildByRemoteId(r.id);
        // The reload did not explain the error, so the original one goes on to the caller.
        if (index < 0 || !matches(*children[static_cast<uint32_t>(index)], r))
            throw;
        THE_ITEM& stored = *children[static_cast<uint32_t>(index)];
        if (auto* folder = asRemoteFolder(&stored))
            folder->updateFromRecord(r);
        else
            static_cast<THE_REMOTE_FILE&>(stored).updateFromRecord(r);
        return true;
    }
    // Appended only after the row was stored, so a failed store leaves no unsaved child in the
    // list.
    children.elementAt(children.size()) = child;
    return false;
}

// Only a folder below another remote folder is sent to the service; a top-level one has just its
// local row. The service goes first, so that an id it assigns reaches the row.
void THE_REMOTE_FOLDER::save()
{
    const ItemPointer parent = loadParent(*this);
    if (record.id >= 0 && asRemoteFolder(parent.get())) {
        if (LedraService* service = findService()) {
            record.name = getDisplayName();
            record.description = description;
            const int32_t id = guardedRemoteCall([&] { return service->sUpdateItem(record); });
            if (id != 0)
                record.id = id;
        }
    }
    storeLocally();
}

void THE_REMOTE_FOLDER::getCreatableFactories(FactoryList& list)
{
    list.clear();
    // Kinds without a factory in this program are left out of the list.
    for (int kind : {ItemKind::remoteFolder, ItemKind::remoteFile, ItemKind::remoteEncryptedFile})
        if (const FACTORY_BASE* factory = findFactory(kind))
            list.elementAt(list.size()) = factory;
}

bool THE_REMOTE_FOLDER::acceptsDroppedFiles()
{
    const FACTORY_BASE* factory = findFactory(ItemKind::remoteFile);
    return factory && factory->acceptsParent(this);
}

// A remote file of the same name gets a new version instead of a second item. A child of another
// kind with that name ends the import with nothing changed.
void THE_REMOTE_FOLDER::importFile(const STRING& path)
{
    STRING name;
    if (!lastStep(path, name))
        return;
    if (const ItemPointer child = findChild(name, true)) {
        if (auto* file = dynamic_cast<THE_REMOTE_FILE*>(child.get())) {
            file->addVersion(path, STRING());
            file->save();
        }
        return;
    }
    const ItemPointer item = createItemOfType(ItemKind::remoteFile, 0);
    auto& file = dynamic_cast<THE_REMOTE_FILE&>(*item);
    const int64_t now = QDateTime::currentSecsSinceEpoch();
    // The path is handed over as the source, so that save first obtains an id from the service in
    // place of this 0 and then uploads the content.
    file.setup(name, STRING(), this, path, STRING(), 0, now, now);
    file.save();
    children.elementAt(children.size()) = item;
}

void THE_REMOTE_FOLDER::importDirectory(const STRING& path)
{
    STRING name;
    if (!lastStep(path, name))
        return;
    ItemPointer target = findChild(name, true);
    if (!target) {
        target = createItemOfType(ItemKind::remoteFolder, 0);
        auto& folder = dynamic_cast<THE_REMOTE_FOLDER&>(*target);
        folder.setup(name, STRING(), this, STRING(), 0, 0);
        // Saved before its entries are imported, because they take this folder's remote id as
        // their parent id.
        folder.save();
        children.elementAt(children.size()) = target;
    }
    const QDir directory(qor::vcl::toQString(path));
    const QFileInfoList entries =
        directory.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    for (const QFileInfo& entry : entries) {
        const STRING full = qor::vcl::fromQString(entry.absoluteFilePath());
        struct stat info;
        // Never through a symbolic link: a link to a directory above would recurse
        // without end. Pipes, sockets and devices are skipped.
        if (qor::os::lstat(full.getText(), &info) != 0)
            continue;
        if (S_ISDIR(info.st_mode))
            target->importDirectory(full);
        else if (S_ISREG(info.st_mode))
            target->importFile(full);
    }
}

const ItemColumn* THE_REMOTE_FOLDER::getColumns() { return remoteColumns; }

int THE_REMOTE_FOLDER::getColumnCount() { return remoteColumnCount; }

const int* THE_REMOTE_FOLDER::getDefaultColumnWidths() { return remoteColumnWidths; }

void THE_REMOTE_FOLDER::sortChildren()
{
    if (!childrenLoaded)
        loadChildren();
    if (children.size() > 1)
        children.sortRange(0, children.size() - 1, compareSlots, sortColumn);
}

STRING THE_REMOTE_FOLDER::drawCell(int column, int child, ItemCanvas& canvas, const CellRect& cell)
{
    if (column != statusColumn)
        return THE_ITEM::drawCell(column, child, canvas, cell);
    // The list may be shorter than the row asked for, so the position is checked first. Children
    // that are not files show an empty status.
    if (child < 0 || child >= getChildCount())
        return STRING();
    auto* file = dynamic_cast<THE_FILE_BASE*>(children[static_cast<uint32_t>(child)].get());
    return file ? file->getLocalStatus(false) : STRING();
}

ItemIcon THE_REMOTE_FOLDER::getBitmap() { return ItemIcon::remoteFolder; }

void THE_REMOTE_FOLDER::purge()
{
    // Decided anew from the parent at each purge. A folder without a remote parent is the top of
    // the mirror: removing it takes away the local rows and leaves the content on the service.
    const ItemPointer parent = loadParent(*this);
    if (auto* folder = asRemoteFolder(parent.get()))
        localPurgeOnly = folder->isLocalPurgeOnly();
    else
        localPurgeOnly = true;
    if (localPurgeOnly || purgingLocallyOnly()) {
        // Covers the children as well, since their purges consult the same counter.
        LocalOnlyPurge scope;
        THE_LOCAL_FOLDER::purge();
        return;
    }
    THE_LOCAL_FOLDER::purge();
    // The service is asked once, after the local purge, to delete the folder by its id.
    if (LedraService* service = findService())
        guardedRemoteCall([&] { return service->sDeleteItem(record.id); });
}

bool THE_REMOTE_FOLDER::refresh(bool, std::ostream*)
{
    refreshFiles(true);
    return false;
}

// Brings outdated working copies up to date, going down into subfolders when recursive. A true
// answer from the status sink ends the run at this level.
void THE_REMOTE_FOLDER::refreshFiles(bool recursive)
{
    if (statusSink().pushStatus("Refreshing", getDisplayName()))
        return;
    RemoteServerList* servers = remoteServers();
    if (!servers || !servers->isConnected(remoteServerId))
        throw qor::LibraryException("Not connected!");
    // With no local path the files are skipped, but the subfolders are still visited.
    const STRING dir = getPath(nullptr);
    if (!childrenLoaded)
        loadChildren();
    for (uint32_t i = 0; i < children.size(); ++i) {
        const ItemPointer child = children[i];
        if (auto* file = dynamic_cast<THE_REMOTE_FILE*>(child.get())) {
            // A file reserved by this user holds work in progress and must not be overwritten; one
            // whose status is already ok needs no download.
            if (dir.isEmpty() || file->isReservedByMe(false) || file->getLocalStatus(false) == LocalStatus::ok)
                continue;
            if (statusSink().pushStatus("Refreshing", getItemPath(*file)))
                return;
            const STRING target = file->workingCopy();
            // Asks for the current version read-only; writeVersionToFile downloads it only when
            // the times differ.
            if (!target.isEmpty())
                file->writeVersionToFile(0, true, target);
            if (statusSink().popStatus())
                return;
        } else if (auto* folder = asRemoteFolder(child.get()); folder && recursive) {
            folder->refreshFiles(true);
        }
    }
    statusSink().popStatus();
}
