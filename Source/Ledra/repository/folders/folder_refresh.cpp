// The refreshes of mirrored folders: a sync folder or folder reference takes in what
// its local directory holds (mirrored_directory.h reads it), a source folder writes
// its files' current versions into its directory.

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <exception>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "Source/Ledra/repository/files/file_item.h"
#include "Source/Ledra/repository/files/version_store.h"
#include "Source/Ledra/repository/folders/local_folder.h"
#include "Source/Ledra/repository/folders/local_path.h"
#include "Source/Ledra/repository/folders/mirrored_directory.h"
#include "Source/Ledra/repository/items/child_permissions.h"
#include "Source/Ledra/repository/items/item_columns.h"
#include "Source/Ledra/repository/items/item_dates.h"
#include "Source/Ledra/repository/items/item_factory.h"
#include "Source/Ledra/repository/items/item_kinds.h"
#include "Source/Ledra/repository/items/item_loader.h"
#include "Source/Ledra/repository/items/item_name.h"
#include "Source/Ledra/repository/items/refusals.h"
#include "Source/Ledra/repository/items/status_sink.h"
#include "Source/Ledra/repository/repository_database.h"
#include "qor/date_time.h"
#include "qor/file.h"
#include "qor/reads_ahead.h"
#include "qor/vcl/forward_rows.h"
#include "qor/vcl/query.h"

using qor::STRING;

namespace {

constexpr const char* refreshingTitle = "Refreshing";
constexpr const char* emptyDirectoryText = "Local directory is empty: ";

std::string bytesOf(const STRING& text) { return qor::systemName(text); }

unsigned char folded(unsigned char c) { return c >= 'A' && c <= 'Z' ? static_cast<unsigned char>(c + 32) : c; }

// A file time as a repository date: its UTC time moved by the local offset of its
// date, to the second.
double itemDateOfFileTime(const struct timespec& time)
{
    const qor::DateTime utc(time);
    const time_t local = static_cast<time_t>(utc.toSeconds() + utc.utcOffset);
    struct tm fields{};
    ::gmtime_r(&local, &fields);
    qor::vcl::LocalDateTime value;
    value.year = fields.tm_year + 1900;
    value.month = fields.tm_mon + 1;
    value.day = fields.tm_mday;
    value.hour = fields.tm_hour;
    value.minute = fields.tm_min;
    value.second = fields.tm_sec;
    return itemDateOf(value);
}

// The repository dates of the file times that one refresh met, each second worked out
// once: the zone's rules are read for each, and the files of a tree mostly share few
// seconds.
class FileDates {
public:
    double of(const struct timespec& time)
    {
        const auto found = dates.find(time.tv_sec);
        return found != dates.end() ? found->second : dates.emplace(time.tv_sec, itemDateOfFileTime(time)).first->second;
    }

    // Whether the repository date shows the file time, to the second.
    bool sameSecond(const struct timespec& time, double date)
    {
        qor::vcl::LocalDateTime stored = localDateTimeOfItemDate(date);
        qor::vcl::LocalDateTime file = localDateTimeOfItemDate(of(time));
        stored.millisecond = file.millisecond = 0;
        return stored == file;
    }

    void takeDates(THE_ITEM& item, const MirroredEntry& entry)
    {
        item.createdDate = of(entry.created);
        item.modifiedDate = of(entry.modified);
    }

private:
    std::unordered_map<int64_t, double> dates;
};

void writeLog(std::ostream* log, const char* prefix, const THE_ITEM& item)
{
    if (log)
        *log << prefix << getItemPath(item).getText() << '\n';
}

bool rowExists(int32_t id)
{
    qor::vcl::Query query(repositoryDatabaseName, "select count(*) from item_tree where id = :id");
    query.setInteger("id", id);
    query.open();
    return query.next() && query.getInteger(0) > 0;
}

// Whether the save was refused because another item below the parent has the name (the
// save's own text after the line of its step).
bool isNameTaken(const std::exception& error, const STRING& name)
{
    const std::string message = error.what();
    const std::string refusal = std::string("\n") + refusalText(Refusal::nameTaken) + bytesOf(name);
    return message.size() >= refusal.size() && message.compare(message.size() - refusal.size(), refusal.size(), refusal) == 0;
}

// The stored child of that exact name, read again: another client stored it meanwhile.
ItemPointer storedMeanwhile(THE_ITEM& folder, const STRING& name)
{
    folder.clearChildren();
    folder.loadChildren();
    return folder.findChild(name, false);
}

// A child of the folder as the refresh compares it with the directory: read as a row
// of its own, or taken from the loaded children, with its object loaded only where
// the refresh does something with it.
struct RefreshChild {
    int32_t id = 0;
    STRING displayName;
    std::string nameBytes; // the display name as the system names it
    double modifiedDate = 0;
    bool fileReference = false;   // a THE_FILE_REF
    bool folderReference = false; // a THE_FOLDER_REF
    ItemPointer item;             // null until needed for a child read as a row
};

RefreshChild childOfObject(const ItemPointer& item)
{
    RefreshChild child;
    child.id = item->ID;
    child.displayName = item->getDisplayName();
    child.nameBytes = bytesOf(child.displayName);
    child.modifiedDate = item->modifiedDate;
    child.fileReference = dynamic_cast<THE_FILE_REF*>(item.get()) != nullptr;
    child.folderReference = dynamic_cast<THE_FOLDER_REF*>(item.get()) != nullptr;
    child.item = item;
    return child;
}

// The columns that decide what the refresh does with a child.
constexpr const char* childRowsSql =
    "select id, item_type, name, old_name, permission_id, modifieddate from item_tree where parentid = :theParent";

std::string foldedBytes(const char* text)
{
    std::string result(text);
    for (char& c : result)
        c = static_cast<char>(folded(static_cast<unsigned char>(c)));
    return result;
}

// The children the folder would load, read as rows in the order of its loaded list,
// without an object each: when the folder sorts its children by name as every folder
// reference does, and every row is a file or folder reference the user may see. Null
// where the rows cannot say as much (another kind, a row the user may not see, two
// names equal without case, another order): the children are then loaded.
std::optional<std::vector<RefreshChild>> readChildRows(THE_FOLDER_REF& folder)
{
    const int kind = folder.getKind();
    if ((kind != ItemKind::syncFolder && kind != ItemKind::folderReference) ||
        std::abs(folder.sortColumn) != ColumnKind::name || (folder.kindFlags & ItemKindFlags::container) == 0 ||
        !findFactory(ItemKind::fileReference) || !findFactory(ItemKind::folderReference))
        return std::nullopt;
    // The user's permissions on all the rows at once, as the load of the children reads them.
    const ChildPermissions known(folder.ID);
    qor::vcl::ForwardRows rows(repositoryDatabaseName, childRowsSql);
    rows.setInteger("theParent", folder.ID);
    rows.open();
    std::vector<RefreshChild> children;
    std::vector<std::string> sortNames;
    while (rows.next()) {
        const int type = rows.getInteger(1);
        if (type != ItemKind::fileReference && type != ItemKind::folderReference)
            return std::nullopt;
        RefreshChild child;
        child.id = rows.getInteger(0);
        if (userPermissionsOn(child.id, rows.getInteger(4)) == 0)
            return std::nullopt;
        const STRING oldName = rows.getText(3);
        child.displayName = oldName.isEmpty() ? rows.getText(2) : oldName;
        child.nameBytes = bytesOf(child.displayName);
        child.modifiedDate = rows.isNull(5) ? 0 : itemDateOf(rows.getLocalDateTime(5));
        child.fileReference = type == ItemKind::fileReference;
        child.folderReference = type == ItemKind::folderReference;
        sortNames.push_back(foldedBytes(child.displayName.getText()));
        children.push_back(std::move(child));
    }
    // By the display name with ASCII letters folded, as the loaded list is sorted; equal
    // names are left to that sort's own course.
    std::vector<std::size_t> order(children.size());
    for (std::size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        return std::strcmp(sortNames[a].c_str(), sortNames[b].c_str()) < 0;
    });
    for (std::size_t i = 1; i < order.size(); ++i)
        if (std::strcmp(sortNames[order[i - 1]].c_str(), sortNames[order[i]].c_str()) == 0)
            return std::nullopt;
    if (folder.sortColumn < 0)
        std::reverse(order.begin(), order.end());
    std::vector<RefreshChild> sorted;
    sorted.reserve(children.size());
    for (const std::size_t i : order)
        sorted.push_back(std::move(children[i]));
    return sorted;
}

// Children by a key, each key's children in their order, without a list per key: the
// keys are views of texts that outlive the object.
class ChildrenByKey {
public:
    explicit ChildrenByKey(std::size_t children) : next(children, -1) { ends.reserve(children); }

    void add(std::string_view key, int child)
    {
        const auto [found, added] = ends.try_emplace(key, child, child);
        if (!added) {
            next[static_cast<std::size_t>(found->second.second)] = child;
            found->second.second = child;
        }
    }

    // The first child of the key not taken yet, now taken; -1 for none.
    int firstFree(std::string_view key, std::vector<bool>& taken) const
    {
        const auto found = ends.find(key);
        if (found == ends.end())
            return -1;
        for (int child = found->second.first; child >= 0; child = next[static_cast<std::size_t>(child)])
            if (!taken[static_cast<std::size_t>(child)]) {
                taken[static_cast<std::size_t>(child)] = true;
                return child;
            }
        return -1;
    }

private:
    std::unordered_map<std::string_view, std::pair<int, int>> ends; // first and last child
    std::vector<int> next;                                           // the next child of the same key
};

// Which child each entry stands for (an index into children, -1 for none): the child
// of exactly its name, else one equal without case that no entry names exactly (a
// rename in case keeps its item, while "A.txt" beside "a.txt" is a file of its own);
// of several, the first in the children's order.
std::vector<int> matchEntries(const std::vector<MirroredEntry>& entries, const std::vector<RefreshChild>& children)
{
    std::vector<std::string> entryNames;
    entryNames.reserve(entries.size());
    for (const MirroredEntry& entry : entries)
        entryNames.push_back(bytesOf(entry.name));
    std::vector<int> match(entries.size(), -1);
    // A directory that names its children one for one in their order, as an unchanged
    // one does: the matching below would pair each entry with the child in its place.
    if (entries.size() == children.size() &&
        std::equal(entryNames.begin(), entryNames.end(), children.begin(),
                   [](const std::string& name, const RefreshChild& child) { return name == child.nameBytes; })) {
        for (std::size_t i = 0; i < match.size(); ++i)
            match[i] = static_cast<int>(i);
        return match;
    }
    const std::unordered_set<std::string_view> named(entryNames.begin(), entryNames.end());
    ChildrenByKey exactly(children.size());
    ChildrenByKey withoutCase(children.size()); // children no entry names exactly
    std::vector<std::string> folded;
    folded.reserve(children.size()); // never grown: the keys are views of these
    for (std::size_t i = 0; i < children.size(); ++i) {
        exactly.add(children[i].nameBytes, static_cast<int>(i));
        if (!named.count(children[i].nameBytes)) {
            folded.push_back(foldedBytes(children[i].nameBytes.c_str()));
            withoutCase.add(folded.back(), static_cast<int>(i));
        }
    }
    std::vector<bool> taken(children.size());
    for (std::size_t i = 0; i < entries.size(); ++i)
        match[i] = exactly.firstFree(entryNames[i], taken);
    for (std::size_t i = 0; i < entries.size(); ++i)
        if (match[i] < 0)
            match[i] = withoutCase.firstFree(foldedBytes(entryNames[i].c_str()), taken);
    return match;
}

// The sub-directories that a refresh enters, each opened where the refresh meets it
// in its listing and listed ahead of its turn by the readers. A listing owns its
// directory, so that it never outlives what it reads. A failure is raised where the
// refresh would have met it.
struct DirectoryListing {
    std::shared_ptr<const MirroredDirectory> directory; // null when it could not be opened
    std::exception_ptr openFailure;
    std::shared_ptr<qor::ReadsAhead<std::vector<MirroredEntry>>::Read> entries;
};

class DirectoryReaders {
public:
    // The sub-directory of that name, opened now and listed by a reader.
    std::shared_ptr<DirectoryListing> ask(const MirroredDirectory& parent, const STRING& name)
    {
        auto listing = std::make_shared<DirectoryListing>();
        try {
            listing->directory = std::make_shared<const MirroredDirectory>(parent, name);
        } catch (...) {
            listing->openFailure = std::current_exception();
            return listing;
        }
        listing->entries = reads.ask([directory = listing->directory](std::monostate&) { return directory->list(); });
        return listing;
    }

    // The listing's entries, once read.
    std::vector<MirroredEntry> take(DirectoryListing& listing) { return reads.take(*listing.entries); }

private:
    qor::ReadsAhead<std::vector<MirroredEntry>> reads{4};
};

// What one refresh shares down its folders.
struct RefreshShared {
    FileDates dates;
    DirectoryReaders readers;
};

// The sub-directories of one folder's refresh that its second pass enters, asked of
// the readers in that order, a few ahead of the one taken, so that a folder of many
// sub-directories does not hold a descriptor for each.
class ListingsAhead {
public:
    ListingsAhead(DirectoryReaders& readers, const MirroredDirectory& parent) : readers(readers), parent(parent) {}

    void add(std::size_t child, const STRING& name)
    {
        wanted.push_back({child, name});
        askAhead();
    }

    // The listing of the child's directory; null when it was not asked for.
    std::shared_ptr<DirectoryListing> take(std::size_t child)
    {
        while (taken < asked.size() && asked[taken].first < child)
            ++taken;
        if (taken >= asked.size() || asked[taken].first != child)
            return nullptr;
        std::shared_ptr<DirectoryListing> listing = std::move(asked[taken].second);
        ++taken;
        askAhead();
        return listing;
    }

private:
    static constexpr std::size_t ahead = 8;

    void askAhead()
    {
        while (asked.size() < wanted.size() && asked.size() < taken + ahead) {
            const auto& [child, name] = wanted[asked.size()];
            asked.emplace_back(child, readers.ask(parent, name));
        }
    }

    DirectoryReaders& readers;
    const MirroredDirectory& parent;
    std::vector<std::pair<std::size_t, STRING>> wanted;
    std::vector<std::pair<std::size_t, std::shared_ptr<DirectoryListing>>> asked;
    std::size_t taken = 0;
};

class FolderRefresh {
public:
    // With listed, the directory's entries as a reader listed them (or its failure).
    FolderRefresh(THE_FOLDER_REF& folder, const MirroredDirectory& directory, bool interactive, std::ostream* log,
                  RefreshShared& shared, DirectoryListing* listed = nullptr)
        : folder(folder), directory(directory), interactive(interactive), log(log), shared(shared),
          dates(shared.dates), listed(listed)
    {
    }

    bool run()
    {
        std::vector<RefreshChild> before = childrenBefore();
        const std::vector<MirroredEntry> entries = listing();
        // An unmounted share leaves its empty mount point: never read as every file gone.
        if (entries.empty() && !before.empty() && dynamic_cast<THE_SYNC_FOLDER*>(&folder))
            throw ItemError(STRING(emptyDirectoryText) + directory.path());
        const std::vector<int> match = matchEntries(entries, before);
        std::vector<const MirroredEntry*> entryOf(before.size());
        for (std::size_t i = 0; i < entries.size(); ++i)
            if (match[i] >= 0)
                entryOf[static_cast<std::size_t>(match[i])] = &entries[i];
        // The directories the second pass enters are listed meanwhile.
        ListingsAhead ahead(shared.readers, directory);
        if (interactive)
            for (std::size_t i = 0; i < before.size(); ++i)
                if (entryOf[i] && entryOf[i]->isFolder && before[i].folderReference)
                    ahead.add(i, entryOf[i]->name);

        bool stopped = false;
        for (std::size_t i = 0; i < entries.size() && !stopped; ++i)
            stopped = takeEntry(entries[i], match[i] < 0 ? nullptr : &before[static_cast<std::size_t>(match[i])]);
        for (std::size_t i = 0; i < before.size() && !stopped; ++i)
            stopped = checkChild(before[i], entryOf[i], ahead.take(i).get());
        if (changed)
            folder.clearChildren();
        return changed;
    }

private:
    THE_FOLDER_REF& folder;
    const MirroredDirectory& directory;
    const bool interactive;
    std::ostream* const log;
    RefreshShared& shared;
    FileDates& dates;
    DirectoryListing* const listed;
    bool changed = false;

    std::vector<MirroredEntry> listing()
    {
        if (!listed)
            return directory.list();
        return shared.readers.take(*listed);
    }

    // The children the second pass goes over: the loaded ones when they are loaded,
    // else read as rows where the rows say all that the loaded list would, else loaded.
    std::vector<RefreshChild> childrenBefore()
    {
        if (!folder.childrenLoaded) {
            if (std::optional<std::vector<RefreshChild>> rows = readChildRows(folder))
                return std::move(*rows);
            folder.loadChildren();
        }
        std::vector<RefreshChild> before;
        before.reserve(folder.children.size());
        for (uint32_t i = 0; i < folder.children.size(); ++i)
            before.push_back(childOfObject(folder.children[i]));
        return before;
    }

    // The child's object, read from its row on first need; null when another client
    // purged it meanwhile.
    static THE_ITEM* objectOf(RefreshChild& child)
    {
        if (!child.item)
            child.item = reloadItem(child.id);
        return child.item.get();
    }

    // Reports the step and, unattended, waits for the user to be idle; true when a stop
    // ends the refresh.
    bool beginStep(const STRING& name)
    {
        if (statusSink().isStopRequested())
            return true;
        statusSink().pushStatus(refreshingTitle, name);
        if (!interactive && waitForUserIdle(statusSink(), userIdleMilliseconds)) {
            statusSink().popStatus();
            return true;
        }
        return false;
    }

    // First pass: one entry of the directory. True when a stop ends the refresh.
    bool takeEntry(const MirroredEntry& entry, RefreshChild* child)
    {
        if (beginStep(entry.name))
            return true;
        // A name that no item may carry (a backslash, a control character) stays out.
        if (isLegalItemName(bytesOf(entry.name))) {
            if (!child && !entry.isFolder)
                createFileReference(entry);
            else if (!child)
                createFolderReference(entry);
            else if (!entry.isFolder && child->fileReference)
                updateFileReference(*child, entry);
        }
        statusSink().popStatus();
        return false;
    }

    // Stores the new reference; false when another client stored one of that name
    // meanwhile, which is then taken instead (into stored).
    bool storeNew(THE_ITEM& item, const MirroredEntry& entry, ItemPointer& stored)
    {
        try {
            item.save();
            return true;
        } catch (const ItemError& error) {
            if (!isNameTaken(error, item.NAME))
                throw;
        }
        stored = storedMeanwhile(folder, entry.name);
        if (!stored)
            throw ItemError(STRING(refusalText(Refusal::nameTaken)) + entry.name);
        return false;
    }

    void createFileReference(const MirroredEntry& entry)
    {
        ItemPointer item = createItemOfType(ItemKind::fileReference, 0);
        auto& reference = dynamic_cast<THE_FILE_REF&>(*item);
        dates.takeDates(reference, entry);
        reference.md5Checksum = directory.checksumOf(entry);
        reference.setName(entry.name);
        reference.description = STRING();
        reference.setParent(&folder, false);
        ItemPointer stored;
        if (!storeNew(reference, entry, stored)) {
            if (auto* other = dynamic_cast<THE_FILE_REF*>(stored.get()))
                updateFileReference(*other, entry);
            return;
        }
        const STRING path = reference.getPath(nullptr);
        if (!path.isEmpty())
            storeExifOfVersion(reference, 0, path);
        writeLog(log, "File Created: ", reference);
        changed = true;
    }

    void createFolderReference(const MirroredEntry& entry)
    {
        ItemPointer item = createItemOfType(ItemKind::folderReference, 0);
        auto& reference = dynamic_cast<THE_FOLDER_REF&>(*item);
        reference.setName(entry.name);
        reference.description = STRING();
        reference.setParent(&folder, false);
        dates.takeDates(reference, entry);
        ItemPointer stored;
        if (!storeNew(reference, entry, stored))
            return; // the other client mirrors it
        const MirroredDirectory below(directory, entry.name);
        FolderRefresh(reference, below, true, nullptr, shared).run();
        writeLog(log, "Folder Created: ", reference);
        changed = true;
    }

    // A file whose time shows the child's date is not looked at further.
    void updateFileReference(RefreshChild& child, const MirroredEntry& entry)
    {
        if (dates.sameSecond(entry.modified, child.item ? child.item->modifiedDate : child.modifiedDate))
            return;
        if (auto* reference = dynamic_cast<THE_FILE_REF*>(objectOf(child)))
            updateFileReference(*reference, entry);
    }

    void updateFileReference(THE_FILE_REF& reference, const MirroredEntry& entry)
    {
        if (dates.sameSecond(entry.modified, reference.modifiedDate))
            return;
        const STRING checksum = directory.checksumOf(entry);
        if (!(checksum == reference.md5Checksum)) {
            const STRING path = reference.getPath(nullptr);
            if (!path.isEmpty())
                storeExifOfVersion(reference, 0, path);
            reference.md5Checksum = checksum;
            writeLog(log, "File MD5 Changed: ", reference);
        }
        dates.takeDates(reference, entry);
        reference.save();
        writeLog(log, "File Updated: ", reference);
        changed = true;
    }

    // Second pass: one child loaded before the first. True when a stop ends the
    // refresh.
    bool checkChild(RefreshChild& child, const MirroredEntry* entry, DirectoryListing* below)
    {
        if (beginStep(child.displayName))
            return true;
        if (!entry) {
            // Another client may have purged it already: then nothing is left to do. The
            // row is looked at after the object is read, so that an object read while
            // that purge went on is not taken for one without rights.
            THE_ITEM* item = objectOf(child);
            if (item && rowExists(child.id)) {
                const STRING path = getItemPath(*item);
                item->purge();
                if (log)
                    *log << "Deleted: " << path.getText() << '\n';
                changed = true;
            }
        } else if (interactive && entry->isFolder && child.folderReference) {
            if (auto* reference = dynamic_cast<THE_FOLDER_REF*>(objectOf(child))) {
                std::optional<MirroredDirectory> opened;
                if (!below)
                    opened.emplace(directory, entry->name);
                else if (below->openFailure)
                    std::rethrow_exception(below->openFailure);
                if (FolderRefresh(*reference, below ? *below->directory : *opened, true, nullptr, shared, below).run())
                    changed = true;
                if (!dates.sameSecond(entry->modified, reference->modifiedDate)) {
                    dates.takeDates(*reference, *entry);
                    reference->save();
                    writeLog(log, "Folder Date Changed: ", *reference);
                    changed = true;
                }
            }
        }
        statusSink().popStatus();
        return false;
    }
};

// The folder's own directory, each step below the mapped folder opened from its parent.
MirroredDirectory openOwnDirectory(THE_FOLDER_REF& folder, const STRING& path)
{
    std::vector<STRING> names;
    ItemPointer item(&folder);
    for (int depth = 0; item && depth < 1000; ++depth) {
        if (auto* mapped = dynamic_cast<THE_LOCAL_FOLDER*>(item.get()); mapped && !mapped->localPath.isEmpty())
            return openMirroredPath(mapped->localPath, std::vector<STRING>(names.rbegin(), names.rend()));
        names.push_back(item->getDisplayName());
        item = loadParent(*item);
    }
    return MirroredDirectory(path);
}

} // namespace

bool THE_FOLDER_REF::refresh(bool interactive, std::ostream* log)
{
    const STRING path = getPath(nullptr);
    if (path.isEmpty())
        throw ItemError(refusalText(Refusal::noLocalPath));
    const MirroredDirectory directory = openOwnDirectory(*this, path);
    RefreshShared shared;
    return FolderRefresh(*this, directory, interactive, log, shared).run();
}

namespace {

// Whether release a carries a higher number than b.
bool isNewer(const THE_RELEASE_FOLDER& a, const THE_RELEASE_FOLDER& b)
{
    if (a.majorRelease != b.majorRelease)
        return a.majorRelease > b.majorRelease;
    if (a.minorRelease != b.minorRelease)
        return a.minorRelease > b.minorRelease;
    return a.patchRelease > b.patchRelease;
}

// The directory a source folder writes into, each step below the mapped folder opened
// from its parent (made when missing) and never through a link; an unmapped release
// shares its parent's directory.
MirroredDirectory openSourceDirectory(THE_SOURCE_FOLDER& folder, const STRING& path)
{
    std::vector<STRING> names;
    ItemPointer item(&folder);
    for (int depth = 0; item && depth < 1000; ++depth) {
        auto* local = dynamic_cast<THE_LOCAL_FOLDER*>(item.get());
        if (local && !local->localPath.isEmpty())
            return openMirroredPath(local->localPath, std::vector<STRING>(names.rbegin(), names.rend()), true);
        if (!dynamic_cast<THE_RELEASE_FOLDER*>(item.get()))
            names.push_back(item->getDisplayName());
        item = loadParent(*item);
    }
    return MirroredDirectory(path);
}

} // namespace

bool THE_SOURCE_FOLDER::refresh(bool interactive, std::ostream*)
{
    StatusSink& sink = statusSink();
    if (sink.pushStatus(refreshingTitle, getDisplayName())) {
        sink.popStatus();
        return false;
    }
    const STRING path = getPath(nullptr);
    if (!childrenLoaded)
        loadChildren();
    std::vector<ItemPointer> loaded;
    for (uint32_t i = 0; i < children.size(); ++i)
        loaded.push_back(children[i]);

    std::optional<MirroredDirectory> directory;
    ItemPointer newest;
    bool stopped = false;
    for (const ItemPointer& child : loaded) {
        if (stopped)
            break;
        if (auto* file = dynamic_cast<THE_FILE*>(child.get())) {
            const STRING& name = file->getDisplayName();
            // A name that is no single path step would be written elsewhere.
            if (path.isEmpty() || !isPathStep(bytesOf(name)))
                continue;
            if (!directory)
                directory.emplace(openSourceDirectory(*this, path));
            if (sink.pushStatus(refreshingTitle, name)) {
                sink.popStatus();
                break;
            }
            const STRING target = joinBelow(directory->path(), {name});
            if (!target.isEmpty()) {
                directory->removeLinkAt(name);
                file->writeVersionToFile(0, true, target);
            }
            stopped = sink.popStatus();
        } else if (auto* release = dynamic_cast<THE_RELEASE_FOLDER*>(child.get())) {
            if (!newest || isNewer(*release, dynamic_cast<THE_RELEASE_FOLDER&>(*newest)))
                newest = child;
        } else if (interactive) {
            if (auto* source = dynamic_cast<THE_SOURCE_FOLDER*>(child.get()))
                source->refresh(true, nullptr);
        }
    }
    if (interactive && newest)
        dynamic_cast<THE_RELEASE_FOLDER&>(*newest).refresh(true, nullptr);
    sink.popStatus();
    return false;
}
