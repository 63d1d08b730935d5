// The refreshes of mirrored folders: a sync folder or folder reference takes in what
// its local directory holds (mirrored_directory.h reads it), a source folder writes
// its files' current versions into its directory.

#include <ctime>
#include <map>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "Source/Ledra/repository/files/file_item.h"
#include "Source/Ledra/repository/files/version_store.h"
#include "Source/Ledra/repository/folders/local_folder.h"
#include "Source/Ledra/repository/folders/local_path.h"
#include "Source/Ledra/repository/folders/mirrored_directory.h"
#include "Source/Ledra/repository/items/item_dates.h"
#include "Source/Ledra/repository/items/item_factory.h"
#include "Source/Ledra/repository/items/item_kinds.h"
#include "Source/Ledra/repository/items/item_name.h"
#include "Source/Ledra/repository/items/refusals.h"
#include "Source/Ledra/repository/items/status_sink.h"
#include "Source/Ledra/repository/repository_database.h"
#include "qor/date_time.h"
#include "qor/file.h"
#include "qor/vcl/query.h"

using qor::STRING;

namespace {

constexpr const char* refreshingTitle = "Refreshing";
constexpr const char* emptyDirectoryText = "Local directory is empty: ";
constexpr const char* waitText = "Wait for system idle";
// How long the user must have left the machine alone before an unattended step.
constexpr uint32_t idleMilliseconds = 60000;

std::string bytesOf(const STRING& text) { return qor::systemName(text); }

unsigned char folded(unsigned char c) { return c >= 'A' && c <= 'Z' ? static_cast<unsigned char>(c + 32) : c; }

bool equalWithoutCase(const std::string& a, const std::string& b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (folded(static_cast<unsigned char>(a[i])) != folded(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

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

// Whether the repository date shows the file time, to the second.
bool sameSecond(const struct timespec& time, double date)
{
    qor::vcl::LocalDateTime stored = localDateTimeOfItemDate(date);
    qor::vcl::LocalDateTime file = localDateTimeOfItemDate(itemDateOfFileTime(time));
    stored.millisecond = file.millisecond = 0;
    return stored == file;
}

void takeDates(THE_ITEM& item, const MirroredEntry& entry)
{
    item.createdDate = itemDateOfFileTime(entry.created);
    item.modifiedDate = itemDateOfFileTime(entry.modified);
}

void writeLog(std::ostream* log, const char* prefix, const THE_ITEM& item)
{
    if (log)
        *log << prefix << getItemPath(item).getText() << '\n';
}

// An unattended step waits until the user has left the machine alone; true when a stop
// ended the wait.
bool waitForIdle()
{
    StatusSink& sink = statusSink();
    qor::SharedObjectPointer<qor::Thread> job = sink.attachedJob();
    if (!job)
        return false;
    const std::optional<uint32_t> idle = qor::getUserIdleTime();
    if (idle && *idle >= idleMilliseconds)
        return false;
    sink.setIdleText(waitText);
    const bool stopped = job->waitForUserIdle(idleMilliseconds);
    sink.setIdleText(STRING());
    return stopped;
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

// Which loaded child each entry stands for: the child of exactly its name, else one
// equal without case that no entry names exactly (a rename in case keeps its item,
// while "A.txt" beside "a.txt" is a file of its own).
std::vector<ItemPointer> matchEntries(const std::vector<MirroredEntry>& entries, const std::vector<ItemPointer>& children)
{
    std::vector<ItemPointer> match(entries.size());
    std::set<std::string> entryNames;
    for (const MirroredEntry& entry : entries)
        entryNames.insert(bytesOf(entry.name));
    std::set<const THE_ITEM*> taken;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const std::string name = bytesOf(entries[i].name);
        for (const ItemPointer& child : children)
            if (!taken.count(child.get()) && bytesOf(child->getDisplayName()) == name) {
                match[i] = child;
                taken.insert(child.get());
                break;
            }
    }
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (match[i])
            continue;
        const std::string name = bytesOf(entries[i].name);
        for (const ItemPointer& child : children) {
            const std::string childName = bytesOf(child->getDisplayName());
            if (!taken.count(child.get()) && !entryNames.count(childName) && equalWithoutCase(childName, name)) {
                match[i] = child;
                taken.insert(child.get());
                break;
            }
        }
    }
    return match;
}

class FolderRefresh {
public:
    FolderRefresh(THE_FOLDER_REF& folder, const MirroredDirectory& directory, bool interactive, std::ostream* log)
        : folder(folder), directory(directory), interactive(interactive), log(log)
    {
    }

    bool run()
    {
        if (!folder.childrenLoaded)
            folder.loadChildren();
        std::vector<ItemPointer> before;
        for (uint32_t i = 0; i < folder.children.size(); ++i)
            before.push_back(folder.children[i]);
        const std::vector<MirroredEntry> entries = directory.list();
        // An unmounted share leaves its empty mount point: never read as every file gone.
        if (entries.empty() && !before.empty() && dynamic_cast<THE_SYNC_FOLDER*>(&folder))
            throw ItemError(STRING(emptyDirectoryText) + directory.path());
        const std::vector<ItemPointer> match = matchEntries(entries, before);

        bool stopped = false;
        for (std::size_t i = 0; i < entries.size() && !stopped; ++i)
            stopped = takeEntry(entries[i], match[i]);

        std::map<const THE_ITEM*, const MirroredEntry*> entryOf;
        for (std::size_t i = 0; i < entries.size(); ++i)
            if (match[i])
                entryOf[match[i].get()] = &entries[i];
        for (std::size_t i = 0; i < before.size() && !stopped; ++i) {
            const auto found = entryOf.find(before[i].get());
            stopped = checkChild(*before[i], found == entryOf.end() ? nullptr : found->second);
        }
        if (changed)
            folder.clearChildren();
        return changed;
    }

private:
    THE_FOLDER_REF& folder;
    const MirroredDirectory& directory;
    const bool interactive;
    std::ostream* const log;
    bool changed = false;

    // Reports the step and, unattended, waits for the user to be idle; true when a stop
    // ends the refresh.
    bool beginStep(const STRING& name)
    {
        if (statusSink().isStopRequested())
            return true;
        statusSink().pushStatus(refreshingTitle, name);
        if (!interactive && waitForIdle()) {
            statusSink().popStatus();
            return true;
        }
        return false;
    }

    // First pass: one entry of the directory. True when a stop ends the refresh.
    bool takeEntry(const MirroredEntry& entry, ItemPointer child)
    {
        if (beginStep(entry.name))
            return true;
        // A name that no item may carry (a backslash, a control character) stays out.
        if (isLegalItemName(bytesOf(entry.name))) {
            if (!child && !entry.isFolder)
                createFileReference(entry);
            else if (!child)
                createFolderReference(entry);
            else if (!entry.isFolder)
                if (auto* reference = dynamic_cast<THE_FILE_REF*>(child.get()))
                    updateFileReference(*reference, entry);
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
        takeDates(reference, entry);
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
        takeDates(reference, entry);
        ItemPointer stored;
        if (!storeNew(reference, entry, stored))
            return; // the other client mirrors it
        const MirroredDirectory below(directory, entry.name);
        FolderRefresh(reference, below, true, nullptr).run();
        writeLog(log, "Folder Created: ", reference);
        changed = true;
    }

    void updateFileReference(THE_FILE_REF& reference, const MirroredEntry& entry)
    {
        if (sameSecond(entry.modified, reference.modifiedDate))
            return;
        const STRING checksum = directory.checksumOf(entry);
        if (!(checksum == reference.md5Checksum)) {
            const STRING path = reference.getPath(nullptr);
            if (!path.isEmpty())
                storeExifOfVersion(reference, 0, path);
            reference.md5Checksum = checksum;
            writeLog(log, "File MD5 Changed: ", reference);
        }
        takeDates(reference, entry);
        reference.save();
        writeLog(log, "File Updated: ", reference);
        changed = true;
    }

    // Second pass: one child loaded before the first. True when a stop ends the
    // refresh.
    bool checkChild(THE_ITEM& child, const MirroredEntry* entry)
    {
        if (beginStep(child.getDisplayName()))
            return true;
        if (!entry) {
            // Another client may have purged it already: then nothing is left to do.
            if (rowExists(child.ID)) {
                const STRING path = getItemPath(child);
                child.purge();
                if (log)
                    *log << "Deleted: " << path.getText() << '\n';
                changed = true;
            }
        } else if (interactive && entry->isFolder) {
            if (auto* reference = dynamic_cast<THE_FOLDER_REF*>(&child)) {
                const MirroredDirectory below(directory, entry->name);
                if (FolderRefresh(*reference, below, true, nullptr).run())
                    changed = true;
                if (!sameSecond(entry->modified, reference->modifiedDate)) {
                    takeDates(*reference, *entry);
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
    return FolderRefresh(*this, directory, interactive, log).run();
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
