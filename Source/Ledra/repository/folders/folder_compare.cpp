// The comparison of a folder tree with its local directories. The tree is read level
// by level: the children of every folder of a level whose children are not loaded
// come in one query of the few columns a plain file's row needs, and only the folders
// to walk and files of other kinds as objects. Each directory is read once. The rows
// of a folder are found by name without regard to case through a hash; the objects of
// the plain files are loaded only for the rows that differ, and those rows take the
// folder's order of its children. Each folder's rows follow its heading in the
// caller's list, the folders below it first.

#include "Source/Ledra/repository/folders/folder_compare.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <exception>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <typeinfo>
#include <unordered_map>
#include <vector>

#include "Source/Ledra/repository/files/file_item.h"
#include "Source/Ledra/repository/folders/local_folder.h"
#include "Source/Ledra/repository/items/child_permissions.h"
#include "Source/Ledra/repository/items/item_factory.h"
#include "Source/Ledra/repository/items/item_loader.h"
#include "Source/Ledra/repository/items/status_sink.h"
#include "Source/Ledra/repository/repository_database.h"
#include "Source/Ledra/repository/storage/file_version.h"
#include "qor/array.h"
#include "qor/charset.h"
#include "qor/date_time.h"
#include "qor/detail/os.h"
#include "qor/exceptions.h"
#include "qor/file.h"
#include "qor/reads_ahead.h"
#include "qor/text_match.h"
#include "qor/vcl/forward_rows.h"

using qor::STRING;

namespace {

constexpr const char* ignoreFileName = ".gitignore";
constexpr double secondsPerDay = 86400;
// Days from 30 December 1899 to 1 January 1970.
constexpr double unixEpochDay = 25569;
// Local copies this many whole seconds apart or fewer count as unchanged.
constexpr double toleranceSeconds = 3;

bool stopRequested() { return statusSink().isStopRequested(); }

// A date-time as days since 30 December 1899 in its local time.
double localDays(int64_t utcSeconds, int32_t utcOffset)
{
    return static_cast<double>(utcSeconds + utcOffset) / secondsPerDay + unixEpochDay;
}

// The lines of the folder's ignore file; none when the name is not a regular file (a
// FIFO there would wait for a writer).
qor::ArrayOfStrings readIgnoreLines(const STRING& localPath)
{
    qor::ArrayOfStrings lines;
    const STRING path = localPath + ignoreFileName;
    struct stat info{};
    if (qor::statFile(path, &info) == 0 && S_ISREG(info.st_mode))
        lines.readFromFile(path);
    return lines;
}

// Whether a line hides the name; false as well when a stop cut the matching short.
bool isIgnored(const qor::ArrayOfStrings& lines, const STRING& name)
{
    for (uint32_t i = 0; i < lines.size() && !stopRequested(); ++i)
        if (ignoreLineMatches(lines[i], name))
            return true;
    return false;
}

void classify(FolderCompareEntry& row, const char* word, int state)
{
    row.statusCode = state;
    row.statusText = row.statusText + word;
}

bool isNewerRelease(const THE_RELEASE_FOLDER& a, const THE_RELEASE_FOLDER& b)
{
    if (a.majorRelease != b.majorRelease)
        return a.majorRelease > b.majorRelease;
    if (a.minorRelease != b.minorRelease)
        return a.minorRelease > b.minorRelease;
    return a.patchRelease > b.patchRelease;
}


// ---- Names without regard to case ----

// A hash that texts equal without regard to case share: it reads only their ASCII
// bytes, by their case-free weights, which stay the same bytes in the same order in
// either character set of a text.
std::size_t hashWithoutCase(const STRING& text)
{
    std::size_t hash = 14695981039346656037ULL;
    for (const char* at = text.getText(); *at; ++at) {
        const auto byte = static_cast<uint8_t>(*at);
        if (byte < 0x80) {
            hash ^= qor::charTables::sortOrderI[byte];
            hash *= 1099511628211ULL;
        }
    }
    return hash;
}

bool sameWithoutCase(const STRING& a, const STRING& b) { return qor::CI_STRING(a).compare(b) == 0; }

// The places of names in a list, found without regard to case: the first place whose
// name equals the one asked for, as FolderCompareList::getOrCreateElement finds it,
// without a pass over the list. One flat table probed in line, at most half full: a
// node per name, as a hash map keeps them, costs more than the rest of a row's work.
class NameIndex {
public:
    template <class NameAt>
    std::optional<uint32_t> find(const STRING& name, NameAt&& nameAt) const
    {
        std::optional<uint32_t> first;
        if (slots.empty())
            return first;
        const std::size_t hash = hashWithoutCase(name);
        for (std::size_t at = hash & mask(); slots[at].place != vacant; at = (at + 1) & mask()) {
            const Slot& slot = slots[at];
            if (slot.hash == hash && (!first || slot.place < *first) && sameWithoutCase(nameAt(slot.place), name))
                first = slot.place;
        }
        return first;
    }
    void add(const STRING& name, uint32_t place)
    {
        reserve(used + 1);
        put(hashWithoutCase(name), place);
    }
    // Room for so many names without growing on the way.
    void reserve(std::size_t names)
    {
        if (names * 2 > slots.size())
            grow(names * 2);
    }

private:
    static constexpr uint32_t vacant = std::numeric_limits<uint32_t>::max();
    struct Slot {
        std::size_t hash = 0;
        uint32_t place = vacant;
    };

    std::size_t mask() const { return slots.size() - 1; }
    void put(std::size_t hash, uint32_t place)
    {
        std::size_t at = hash & mask();
        while (slots[at].place != vacant)
            at = (at + 1) & mask();
        slots[at] = {hash, place};
        ++used;
    }
    void grow(std::size_t wanted)
    {
        std::size_t size = 16;
        while (size < wanted)
            size *= 2;
        const std::vector<Slot> old = std::move(slots);
        slots.assign(size, Slot{});
        used = 0;
        for (const Slot& slot : old)
            if (slot.place != vacant)
                put(slot.hash, slot.place);
    }

    std::vector<Slot> slots; // a power of two of them
    std::size_t used = 0;
};

// ---- The folder tree, as far as the comparison reads it ----

// A file item of a folder as the comparison needs it. Plain files come from a narrow
// query; their objects are loaded only for the rows that are kept.
struct StoredFile {
    int32_t id = 0;
    STRING name; // the display name
    int64_t size = 0;
    double time = 0;
    bool reserved = false;
    ItemPointer item; // null until loaded
};

StoredFile storedFileOf(const ItemPointer& item, const THE_FILE_BASE& file)
{
    return {file.ID, file.getDisplayName(), file.fileSize,
            localDays(file.fileModifiedDate.toSeconds(), file.fileModifiedDate.utcOffset), file.reservedBy != 0, item};
}

// A folder of the walk: its files and the folders below it that are compared too.
struct FolderNode {
    ItemPointer folder;
    STRING localPath;
    // The children came from the folder's loaded list, in its order; else from the
    // database, and the rows kept are put into the folder's order afterwards.
    bool fromLoadedList = false;
    bool holdsFiles = false;
    std::vector<StoredFile> files;
    std::vector<std::size_t> subfolders; // nodes, in the folder's order
    std::optional<std::size_t> newestRelease;
};

// What the comparison does with the items of a kind, decided once per kind from an
// object of it: a file of the plain kind is read from its row alone; other files and
// the folders it walks are loaded as objects; everything else is passed over.
enum class KindUse { none, plainFile, otherFile, releaseFolder, localFolder };

class KindUses {
public:
    KindUse of(int kind)
    {
        const auto found = uses.find(kind);
        return found != uses.end() ? found->second : uses.emplace(kind, useOf(kind)).first->second;
    }

private:
    static KindUse useOf(int kind)
    {
        const ItemPointer sample = createItemOfType(kind, 0);
        if (!sample)
            return KindUse::none;
        const THE_ITEM& item = *sample;
        if (typeid(item) == typeid(THE_FILE))
            return KindUse::plainFile;
        if (dynamic_cast<const THE_FILE_BASE*>(&item))
            return KindUse::otherFile;
        if (dynamic_cast<const THE_RELEASE_FOLDER*>(&item))
            return KindUse::releaseFolder;
        if (dynamic_cast<const THE_LOCAL_FOLDER*>(&item))
            return KindUse::localFolder;
        return KindUse::none;
    }

    std::unordered_map<int, KindUse> uses;
};

// What a plain file's load reads of its row for the comparison; of the names the
// display name alone (the old name when there is one), which spares a text per row.
constexpr const char* plainFileRows =
    "SELECT i.ID, i.PARENTID, i.ITEM_TYPE, COALESCE(NULLIF(i.OLD_NAME, ''), i.NAME), i.PERMISSION_ID, i.RESERVEDBY, "
    "v.fileSize, "
    "v.fileModifiedDate FROM ITEM_TREE i "
    "LEFT OUTER JOIN I_FILES f ON i.FILE_ID = f.ID "
    "LEFT OUTER JOIN I_FILE_VERS v ON f.ID = v.file_id and f.version = v.version ";
enum PlainFileColumn {
    idColumn,
    parentColumn,
    kindColumn,
    nameColumn,
    permissionColumn,
    reservedByColumn,
    sizeColumn,
    dateColumn
};

// Ids per statement: the numbers go into the text, not into parameters, whose count a
// database limits.
constexpr std::size_t idsPerStatement = 500;

// "where i.<column> in (...)" over the ids from first, at most idsPerStatement of them.
STRING idCondition(const char* column, const std::vector<int32_t>& ids, std::size_t first)
{
    std::string condition = std::string("where i.") + column + " in (";
    const std::size_t end = std::min(ids.size(), first + idsPerStatement);
    for (std::size_t i = first; i < end; ++i) {
        if (i > first)
            condition += ',';
        condition += std::to_string(ids[i]);
    }
    condition += ')';
    return condition.c_str();
}

// The user's permissions on the children of several folders, each folder's read in
// one query for the lifetime of the scopes (ChildPermissions).
class PermissionScopes {
public:
    explicit PermissionScopes(const std::vector<int32_t>& folderIds)
    {
        for (const int32_t id : folderIds)
            scopes.push_back(std::make_unique<ChildPermissions>(id));
    }
    ~PermissionScopes()
    {
        // Scopes end in the reverse order of their start.
        while (!scopes.empty())
            scopes.pop_back();
    }
    PermissionScopes(const PermissionScopes&) = delete;
    PermissionScopes& operator=(const PermissionScopes&) = delete;

private:
    std::vector<std::unique_ptr<ChildPermissions>> scopes;
};

// The objects of the ids, idsPerStatement to a query.
void loadObjects(const std::vector<int32_t>& ids, const std::function<void(const ItemPointer&)>& take)
{
    for (std::size_t first = 0; first < ids.size(); first += idsPerStatement) {
        const ItemList items = loadVisibleItems(idCondition("ID", ids, first));
        for (uint32_t i = 0; i < items.size(); ++i)
            take(items[i]);
    }
}

// Sorts items of the folder into the order the folder gives its children: its own
// sort, run over them in place of its child list.
void sortAsChildren(THE_ITEM& folder, ItemList& items)
{
    if (items.size() < 2)
        return;
    const ItemList own = folder.children;
    const bool ownLoaded = folder.childrenLoaded;
    const auto restore = [&] {
        folder.children = own;
        folder.childrenLoaded = ownLoaded;
    };
    folder.children = items;
    folder.childrenLoaded = true;
    try {
        folder.sortChildren();
    } catch (...) {
        restore();
        throw;
    }
    items = folder.children;
    restore();
}

struct LocalFile {
    STRING name;
    int64_t size = 0;
    double time = 0;
};

// The offsets from UTC of the days that file times fell on, each worked out once per
// comparison (the zone's rules are read twice for each).
class DayOffsets {
public:
    int32_t of(const struct timespec& time)
    {
        const int64_t day = time.tv_sec >= 0 ? time.tv_sec / 86400 : (time.tv_sec - 86399) / 86400;
        const auto found = offsets.find(day);
        return found != offsets.end() ? found->second : offsets.emplace(day, qor::DateTime(time).utcOffset).first->second;
    }

private:
    std::unordered_map<int64_t, int32_t> offsets;
};

// The regular files of the directory (links followed), read in one pass over it, each
// looked at once, in the order of their names without regard to case.
std::vector<LocalFile> readLocalFiles(const STRING& localPath, DayOffsets& offsets)
{
    std::vector<LocalFile> files;
    if (qor::exists(localPath) != qor::isFolder)
        return files;
    const STRING pattern = localPath + (localPath.endsWith("/") ? "*.*" : "/*.*");
    const int error = qor::searchDirectory(pattern, [&](const qor::FoundEntry& found) {
        struct statx info{};
        if (qor::os::statx(found.folder, found.name, &info) != 0 || !S_ISREG(info.stx_mode))
            return true;
        const struct timespec written{static_cast<time_t>(info.stx_mtime.tv_sec),
                                      static_cast<long>(info.stx_mtime.tv_nsec)};
        files.push_back({qor::nameFromSystem(found.name), static_cast<int64_t>(info.stx_size),
                         localDays(written.tv_sec, offsets.of(written))});
        return true;
    });
    if (error != 0 && error != ENOENT && error != ENOTDIR)
        throw qor::OpenReadError(pattern, error);
    std::stable_sort(files.begin(), files.end(), [](const LocalFile& a, const LocalFile& b) {
        return qor::compareSortOrderI(a.name.getText(), static_cast<uint32_t>(a.name.getLength()), b.name.getText(),
                                      static_cast<uint32_t>(b.name.getLength())) < 0;
    });
    return files;
}

// The directories of the walk, read ahead while the tree's rows are read from the
// database. Each reader keeps its own day offsets.
class DirectoryReads {
public:
    // The directory of the node, to be read.
    void ask(std::size_t node, const STRING& path)
    {
        if (byNode.size() <= node)
            byNode.resize(node + 1);
        byNode[node] = reads.ask([path](DayOffsets& offsets) { return readLocalFiles(path, offsets); });
    }

    // The files of the node's directory, once read.
    std::vector<LocalFile> take(std::size_t node) { return reads.take(*byNode.at(node)); }

private:
    qor::ReadsAhead<std::vector<LocalFile>, DayOffsets> reads{4};
    std::vector<std::shared_ptr<qor::ReadsAhead<std::vector<LocalFile>, DayOffsets>::Read>> byNode;
};

class TreeReader {
public:
    TreeReader(THE_ITEM& top, DirectoryReads& directories) : directories(directories)
    {
        addNode(ItemPointer(&top));
    }

    // The folders level by level: of the folders of a level whose children are not
    // loaded, the plain files' rows in one query and the objects of the rest in one more.
    std::vector<FolderNode> read()
    {
        std::vector<std::size_t> level = {0};
        while (!level.empty()) {
            std::vector<std::size_t> next;
            std::vector<int32_t> folderIds;
            std::unordered_map<int32_t, std::size_t> nodeOfFolder;
            for (const std::size_t node : level) {
                if (nodes[node].fromLoadedList) {
                    const ItemList children = nodes[node].folder->children;
                    addChildren(node, children, next);
                } else {
                    folderIds.push_back(nodes[node].folder->ID);
                    nodeOfFolder.emplace(nodes[node].folder->ID, node);
                }
            }
            if (!folderIds.empty()) {
                const PermissionScopes permissions(folderIds);
                std::vector<int32_t> objectIds;
                for (std::size_t first = 0; first < folderIds.size(); first += idsPerStatement)
                    readRows(idCondition("PARENTID", folderIds, first), nodeOfFolder, objectIds);
                std::unordered_map<std::size_t, ItemList> loaded;
                loadObjects(objectIds, [&](const ItemPointer& item) {
                    const auto node = nodeOfFolder.find(item->PARENTID);
                    if (node == nodeOfFolder.end())
                        return;
                    ItemList& list = loaded[node->second];
                    list.elementAt(list.size()) = item;
                });
                for (const std::size_t node : level) {
                    const auto found = loaded.find(node);
                    if (found == loaded.end())
                        continue;
                    sortAsChildren(*nodes[node].folder, found->second);
                    addChildren(node, found->second, next);
                }
            }
            level = std::move(next);
        }
        return std::move(nodes);
    }

private:
    std::size_t addNode(const ItemPointer& folder)
    {
        FolderNode node;
        node.folder = folder;
        node.fromLoadedList = folder->childrenLoaded;
        node.localPath = folder->getPath(nullptr);
        nodes.push_back(std::move(node));
        // Read while the database is: whether the folder's own rows are compared is
        // known only once its children are.
        if (!nodes.back().localPath.isEmpty())
            directories.ask(nodes.size() - 1, nodes.back().localPath);
        return nodes.size() - 1;
    }

    // The rows of the plain files into their folders' nodes; the ids of the other
    // children that the walk needs as objects.
    void readRows(const STRING& condition, const std::unordered_map<int32_t, std::size_t>& nodeOfFolder,
                  std::vector<int32_t>& objectIds)
    {
        // Stepped as the rows come: only reads (the permissions') run beside it.
        qor::vcl::ForwardRows select(repositoryDatabaseName, (STRING(plainFileRows) + condition).getText());
        select.open();
        while (select.next()) {
            const int32_t id = select.getInteger(idColumn);
            const KindUse use = kinds.of(select.getInteger(kindColumn));
            if (use == KindUse::none)
                continue;
            if (use != KindUse::plainFile) {
                objectIds.push_back(id);
                continue;
            }
            const int32_t reservedBy = select.getInteger(reservedByColumn);
            // As the file's load works them out; a file the user has no right on is
            // not there for him.
            if (THE_FILE::permissionsWhenReservedBy(userPermissionsOn(id, select.getInteger(permissionColumn)),
                                                    reservedBy) == 0)
                continue;
            const auto node = nodeOfFolder.find(select.getInteger(parentColumn));
            if (node == nodeOfFolder.end())
                continue;
            FolderNode& folder = nodes[node->second];
            if (folder.localPath.isEmpty())
                continue;
            folder.holdsFiles = true;
            const qor::DateTime date = select.isNull(dateColumn) ? dayZero() : select.getDateTime(dateColumn);
            folder.files.push_back({id, select.getText(nameColumn), select.getLargeInteger(sizeColumn),
                                    localDays(date.toSeconds(), date.utcOffset),
                                    reservedBy != 0, nullptr});
        }
    }

    // The children as objects, in the folder's order: files, the folders to walk next.
    void addChildren(std::size_t node, const ItemList& children, std::vector<std::size_t>& next)
    {
        std::vector<std::size_t> subfolders;
        ItemPointer newestRelease;
        for (uint32_t i = 0; i < children.size(); ++i) {
            THE_ITEM& child = *children[i];
            if (auto* file = dynamic_cast<THE_FILE_BASE*>(&child)) {
                if (nodes[node].localPath.isEmpty())
                    continue;
                nodes[node].holdsFiles = true;
                nodes[node].files.push_back(storedFileOf(children[i], *file));
            } else if (auto* release = dynamic_cast<THE_RELEASE_FOLDER*>(&child)) {
                if (!newestRelease || isNewerRelease(*release, dynamic_cast<THE_RELEASE_FOLDER&>(*newestRelease)))
                    newestRelease = children[i];
            } else if (dynamic_cast<THE_LOCAL_FOLDER*>(&child)) {
                subfolders.push_back(addNode(children[i]));
                next.push_back(subfolders.back());
            }
        }
        nodes[node].subfolders = std::move(subfolders);
        if (newestRelease) {
            nodes[node].newestRelease = addNode(newestRelease);
            next.push_back(*nodes[node].newestRelease);
        }
    }

    std::vector<FolderNode> nodes;
    KindUses kinds;
    DirectoryReads& directories;
};

// ---- The rows ----

// A row of one folder while it is classified.
struct PendingRow {
    STRING name;     // the first name that made the row
    STRING pathName; // the last: the local file's when there is one
    StoredFile* file = nullptr;
    bool reserved = false;
    bool inLocalFileSystem = false;
    int64_t localSize = 0;
    double localTime = 0;
    int state = FolderCompareState::none;
    const char* word = nullptr;
};

// A folder's rows that differ, waiting for the objects of their items.
struct PendingGroup {
    std::size_t node = 0;
    std::vector<PendingRow> rows;
};

// The folder's rows: one per name without regard to case, the stored files first, then
// the local files of new names; a file found on both sides is one row. The rows that
// differ keep their state; the rest go.
std::vector<PendingRow> classifyFolder(std::size_t at, FolderNode& node, DirectoryReads& directories)
{
    std::vector<PendingRow> rows;
    NameIndex index;
    const auto nameAt = [&rows](uint32_t place) -> const STRING& { return rows[place].name; };
    const auto rowOf = [&](const STRING& name) -> PendingRow& {
        if (const std::optional<uint32_t> place = index.find(name, nameAt))
            return rows[*place];
        index.add(name, static_cast<uint32_t>(rows.size()));
        rows.push_back({name, name});
        return rows.back();
    };
    std::vector<LocalFile> localFiles = directories.take(at);
    rows.reserve(node.files.size() + localFiles.size());
    index.reserve(node.files.size() + localFiles.size());
    for (StoredFile& file : node.files) {
        PendingRow& row = rowOf(file.name);
        row.pathName = file.name;
        row.file = &file;
        row.reserved = row.reserved || file.reserved;
    }
    for (LocalFile& file : localFiles) {
        // A stop leaves the rest of the directory out.
        if (stopRequested())
            break;
        PendingRow& row = rowOf(file.name);
        row.pathName = file.name;
        row.inLocalFileSystem = true;
        row.localSize = file.size;
        row.localTime = file.time;
    }
    const qor::ArrayOfStrings ignoreLines = readIgnoreLines(node.localPath);
    std::vector<PendingRow> kept;
    for (PendingRow& row : rows) {
        if (!row.file) {
            if (isIgnored(ignoreLines, row.name))
                continue;
            row.state = FolderCompareState::notInRepository;
            row.word = FolderCompareText::notInRepository;
        } else if (!row.inLocalFileSystem) {
            row.state = FolderCompareState::notLocal;
            row.word = FolderCompareText::notLocal;
        } else {
            const int apart = compareLocalTime(row.localTime, row.file->time);
            if (apart == 0)
                continue;
            row.state = apart < 0 ? FolderCompareState::older : FolderCompareState::newer;
            row.word = apart < 0 ? FolderCompareText::older : FolderCompareText::newer;
        }
        kept.push_back(std::move(row));
    }
    return kept;
}

// The groups of the folder and those below it, in the order the rows are shown: the
// folders below first, each in the folder's order, then the newest release, then the
// folder's own rows.
void classifyTree(std::vector<FolderNode>& nodes, std::size_t at, DirectoryReads& directories,
                  std::vector<PendingGroup>& groups)
{
    for (const std::size_t below : nodes[at].subfolders)
        classifyTree(nodes, below, directories, groups);
    if (nodes[at].newestRelease)
        classifyTree(nodes, *nodes[at].newestRelease, directories, groups);
    FolderNode& node = nodes[at];
    if (node.localPath.isEmpty() || (!node.holdsFiles && node.newestRelease))
        return;
    std::vector<PendingRow> rows = classifyFolder(at, node, directories);
    if (!rows.empty())
        groups.push_back({at, std::move(rows)});
}

// The objects of the plain files whose rows are kept, idsPerStatement to a query; a
// row whose item is gone meanwhile, or no longer open to the user, goes. The stored
// rows of a folder read from the database then take the folder's order.
void completeGroups(std::vector<FolderNode>& nodes, std::vector<PendingGroup>& groups)
{
    std::vector<int32_t> ids;
    std::vector<int32_t> folderIds;
    for (const PendingGroup& group : groups) {
        const std::size_t before = ids.size();
        for (const PendingRow& row : group.rows)
            if (row.file && !row.file->item)
                ids.push_back(row.file->id);
        if (ids.size() > before)
            folderIds.push_back(nodes[group.node].folder->ID);
    }
    std::unordered_map<int32_t, ItemPointer> loaded;
    if (!ids.empty()) {
        const PermissionScopes permissions(folderIds);
        loadObjects(ids, [&](const ItemPointer& item) { loaded.emplace(item->ID, item); });
    }
    for (PendingGroup& group : groups) {
        std::vector<PendingRow> rows;
        for (PendingRow& row : group.rows) {
            if (row.file && !row.file->item) {
                const auto found = loaded.find(row.file->id);
                if (found == loaded.end())
                    continue;
                row.file->item = found->second;
            }
            rows.push_back(std::move(row));
        }
        FolderNode& node = nodes[group.node];
        if (!node.fromLoadedList) {
            ItemList stored;
            std::unordered_map<const THE_ITEM*, std::size_t> rowOfItem;
            for (std::size_t i = 0; i < rows.size(); ++i)
                if (rows[i].file) {
                    rowOfItem.emplace(rows[i].file->item.get(), i);
                    stored.elementAt(stored.size()) = rows[i].file->item;
                }
            sortAsChildren(*node.folder, stored);
            std::vector<PendingRow> ordered;
            ordered.reserve(rows.size());
            for (uint32_t i = 0; i < stored.size(); ++i)
                ordered.push_back(std::move(rows[rowOfItem.at(stored[i].get())]));
            for (PendingRow& row : rows)
                if (!row.file)
                    ordered.push_back(std::move(row));
            rows = std::move(ordered);
        }
        group.rows = std::move(rows);
    }
}

// The groups behind their headings at the end of the list.
void appendGroups(const std::vector<FolderNode>& nodes, std::vector<PendingGroup>& groups,
                  FolderCompareList& result)
{
    NameIndex index;
    for (uint32_t i = 0; i < result.size(); ++i)
        index.add(result[i].name, i);
    const auto nameAt = [&result](uint32_t place) -> const STRING& { return result[place].name; };
    const auto append = [&](const STRING& name) -> FolderCompareEntry& {
        index.add(name, result.size());
        FolderCompareEntry& entry = result.elementAt(result.size());
        entry.name = name;
        return entry;
    };
    for (PendingGroup& group : groups) {
        if (group.rows.empty())
            continue;
        const FolderNode& node = nodes[group.node];
        const STRING path = getItemPath(*node.folder);
        const std::optional<uint32_t> existing = index.find(path, nameAt);
        FolderCompareEntry& heading = existing ? result.elementAt(*existing) : append(path);
        heading.isFolder = true;
        classify(heading, FolderCompareText::folder, FolderCompareState::folder);
        for (PendingRow& row : group.rows) {
            FolderCompareEntry& entry = append(row.name);
            entry.folder = node.folder;
            entry.path = node.localPath + row.pathName;
            entry.inLocalFileSystem = row.inLocalFileSystem;
            entry.localSize = row.localSize;
            entry.localTime = row.localTime;
            if (row.file) {
                entry.item = row.file->item;
                entry.repositorySize = row.file->size;
                entry.repositoryTime = row.file->time;
            }
            entry.reserved = row.reserved;
            if (row.reserved)
                entry.statusText = FolderCompareText::reserved;
            classify(entry, row.word, row.state);
        }
    }
}

} // namespace

int compareLocalTime(double localTime, double repositoryTime)
{
    // Rounded to the millisecond first: a difference of whole seconds between two day
    // numbers comes out a hair short of them (4 s as 3.9999994 s).
    const double apart = std::round((localTime - repositoryTime) * secondsPerDay * 1000) / 1000;
    const double whole = std::trunc(apart);
    if (whole >= -toleranceSeconds && whole <= toleranceSeconds)
        return 0;
    return apart < 0 ? -1 : 1;
}

bool ignoreLineMatches(const STRING& line, const STRING& fileName)
{
    return !line.isEmpty() && qor::matchWildcard(fileName.getText(), line.getText());
}

void THE_ITEM::compareWithLocalDirectory(THE_ITEM& folder, FolderCompareList& result)
{
    DirectoryReads directories;
    std::vector<FolderNode> nodes = TreeReader(folder, directories).read();
    std::vector<PendingGroup> groups;
    classifyTree(nodes, 0, directories, groups);
    completeGroups(nodes, groups);
    appendGroups(nodes, groups, result);
}
