// The walks over a source folder and its local directory tree: the import of what is
// missing, the tree check-in and the tree check-out.

#include "Source/Ledra/repository/folders/source_tree.h"

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <vector>

#include "Source/Ledra/repository/files/file_check_in.h"
#include "Source/Ledra/repository/files/file_item.h"
#include "Source/Ledra/repository/folders/local_folder.h"
#include "Source/Ledra/repository/items/inherited_rows.h"
#include "Source/Ledra/repository/items/item_factory.h"
#include "Source/Ledra/repository/items/item_kinds.h"
#include "Source/Ledra/repository/items/refusals.h"
#include "Source/Ledra/repository/items/status_sink.h"
#include "Source/Ledra/repository/repository_database.h"
#include "Source/Ledra/repository/session/folder_settings.h"
#include "qor/directory.h"
#include "qor/file.h"
#include "qor/number_text.h"
#include "qor/safe_save.h"
#include "qor/vcl/transaction.h"

using qor::STRING;

namespace {

constexpr const char* importingTitle = "Importing";
constexpr const char* testTitle = "Test";
constexpr const char* checkInTitle = "Check In";
constexpr const char* checkOutTitle = "Check Out";

bool stopRequested() { return statusSink().isStopRequested(); }

// The check-ins of a tree walk, written in groups: the files' bytes are copied into
// the storage folder as the walk meets them, without a flush each; once a group is
// full (or the walk ends) its check-ins are written in one transaction, each in a
// savepoint of its own, the storage folder's file system is flushed once, and only
// then the transaction commits. A check-in that fails is rolled back alone; the
// group's earlier check-ins commit and the failure ends the walk.
class CheckInGroups {
public:
    CheckInGroups(bool branching, const STRING& description) : branching(branching), description(description) {}

    // Copies the file's bytes; writes the group once it is full.
    void add(THE_FILE& file)
    {
        pending.push_back(std::make_unique<FileCheckIn>(file, branching, description, STRING(), true));
        bytes += pending.back()->bytesStored();
        if (pending.size() >= groupFiles || bytes >= groupBytes)
            write();
    }

    // Writes the check-ins not yet written.
    void write()
    {
        // Written once, whatever happens: a failed group is not tried again.
        const std::vector<std::unique_ptr<FileCheckIn>> group = std::move(pending);
        pending.clear();
        bytes = 0;
        if (group.empty())
            return;
        std::exception_ptr failure;
        bool stored = false;
        {
            qor::vcl::Transaction transaction(repositoryDatabaseName);
            for (const auto& checkIn : group) {
                try {
                    checkIn->write();
                    stored = stored || checkIn->addsVersion();
                } catch (...) {
                    failure = std::current_exception();
                    break;
                }
            }
            // No row may name a stored file that is not on disk.
            if (stored)
                qor::FlushGroup::flush(storageRoot());
            transaction.commit();
        }
        if (failure)
            std::rethrow_exception(failure);
    }

private:
    // Small enough that a group holds its row locks for well under a second.
    static constexpr std::size_t groupFiles = 256;
    static constexpr int64_t groupBytes = int64_t(64) << 20;

    bool branching;
    STRING description;
    // The copies wait for the group's flush while the walk runs.
    qor::FlushGroup deferredFlushes;
    std::vector<std::unique_ptr<FileCheckIn>> pending;
    int64_t bytes = 0;
};

STRING localPathOf(THE_SOURCE_FOLDER& folder)
{
    const STRING path = folder.getPath(nullptr);
    if (path.isEmpty())
        throw ItemError(refusalText(Refusal::noLocalPath));
    return path;
}

// A new object of the kind, of the class it must be, named and placed below the
// folder with an empty description; not saved.
template <class Kind>
qor::SharedObjectPointer<Kind> newChild(int kind, THE_SOURCE_FOLDER& folder, const STRING& name)
{
    const ItemPointer made = createItemOfType(kind, 0);
    qor::SharedObjectPointer<Kind> child(dynamic_cast<Kind*>(made.get()));
    if (!child)
        throw ItemError(STRING(refusalText(Refusal::noKind)) + qor::formatNumber(kind));
    child->setName(name);
    child->description = STRING();
    child->setParent(&folder, false);
    return child;
}

// The saves of an import, committed in groups: one transaction holds up to groupSaves
// of them, each save a savepoint of its own, so that a tree of many files costs a
// commit per group, not per item. A save that fails is rolled back alone and ends the
// walk; the group's earlier saves commit (nothing else is saved in the group after a
// failure). While a group is open its new items take what they inherit from their
// parent from one read per parent (inherited_rows.h).
class SaveGroups {
public:
    // Runs the save inside the open group (opened when none is).
    void save(THE_ITEM& item)
    {
        if (!open) {
            open.emplace(repositoryDatabaseName);
            inherited.emplace();
        }
        {
            qor::vcl::Transaction one(repositoryDatabaseName);
            item.save();
            one.commit();
        }
        if (++saves >= groupSaves)
            commit();
    }

    void commit()
    {
        saves = 0;
        if (!open)
            return;
        // Ended either way: a group whose commit failed is rolled back.
        struct Ending {
            std::optional<InheritedRows>& inherited;
            std::optional<qor::vcl::Transaction>& group;
            ~Ending()
            {
                inherited.reset();
                group.reset();
            }
        } ending{inherited, open};
        open->commit();
    }

private:
    static constexpr int groupSaves = 256;
    std::optional<qor::vcl::Transaction> open;
    // Lives only while the group's transaction is open.
    std::optional<InheritedRows> inherited;
    int saves = 0;
};

// The tree check-in and check-out: "Test" with the folder's name; then each child in
// list order until a stop: the files that take, reported under the title while the
// work (which saves them) runs; the source folders walked in turn; anything else left
// alone.
void walkFiles(THE_SOURCE_FOLDER& folder, const char* title, const std::function<bool(THE_FILE&)>& takes,
               const std::function<void(THE_FILE&)>& work)
{
    if (statusSink().pushStatus(testTitle, folder.getDisplayName()))
        return;
    localPathOf(folder);
    if (!folder.childrenLoaded)
        folder.loadChildren();
    // The list may be loaded anew below (a save of a child does not), so each child is
    // held while it is worked on.
    for (uint32_t i = 0; i < folder.children.size() && !stopRequested(); ++i) {
        const ItemPointer child = folder.children[i];
        if (auto* file = dynamic_cast<THE_FILE*>(child.get())) {
            if (!takes(*file))
                continue;
            statusSink().pushStatus(title, file->getDisplayName());
            work(*file);
            statusSink().popStatus();
        } else if (auto* below = dynamic_cast<THE_SOURCE_FOLDER*>(child.get())) {
            walkFiles(*below, title, takes, work);
        }
    }
    statusSink().popStatus();
}

// The display names of a folder's listed children, compared without case as findChild
// compares them, so that a folder of many entries is not searched through once per
// entry. New children do not join the list as they are saved, so they are not names
// here either; a list loaded anew, or grown, is read again.
class ChildNames {
public:
    explicit ChildNames(THE_ITEM& folder) : folder(folder) {}

    bool has(const STRING& name)
    {
        if (!folder.childrenLoaded) {
            folder.loadChildren();
            readCount.reset();
        }
        if (readCount != folder.children.size()) {
            names.clear();
            for (uint32_t i = 0; i < folder.children.size(); ++i)
                names.insert(qor::CI_STRING(folder.children[i]->getDisplayName()));
            readCount = folder.children.size();
        }
        return names.count(qor::CI_STRING(name)) != 0;
    }

private:
    THE_ITEM& folder;
    std::set<qor::CI_STRING> names;
    std::optional<uint32_t> readCount; // the list's size when names were read; none: not read
};

void importInto(THE_SOURCE_FOLDER& folder, SaveGroups& groups)
{
    const STRING path = localPathOf(folder);
    qor::DirectoryList entries;
    entries.findFiles(path, STRING());
    ChildNames children(folder);
    for (auto* node = entries.getFirst(); node; node = qor::DirectoryList::getNext(node)) {
        const qor::DirectoryEntry& entry = node->value;
        if (stopRequested())
            break;
        const STRING entryPath = path + entry.name;
        statusSink().pushStatus(importingTitle, entryPath);
        const bool existing = children.has(entry.name);
        // A stop during the search leaves the entry alone.
        const bool stopped = !existing && stopRequested();
        if (!existing && !stopped) {
            if (!entry.isFolder) {
                const auto file = newChild<THE_FILE>(ItemKind::file, folder, entry.name);
                // No first version: the file is reserved and waits for its check-in.
                file->sourcePath = STRING();
                file->reserve(0);
                groups.save(*file);
            } else if (entry.name != "." && entry.name != ".." && !qor::isSymbolicLink(entryPath)) {
                // A link to a directory is left out: one to a folder above would
                // import without end.
                const auto below = newChild<THE_SOURCE_FOLDER>(ItemKind::sourceFolder, folder, entry.name);
                below->localPath = STRING();
                groups.save(*below);
                importInto(*below, groups);
            }
        }
        statusSink().popStatus();
        if (stopped)
            break;
    }
}

// Runs the walk, then writes what its groups still hold; after a failure of the walk
// too, so that what was done before it stays, and the walk's failure is the one raised.
void walkThenFinish(const std::function<void()>& walk, const std::function<void()>& finish)
{
    try {
        walk();
    } catch (...) {
        try {
            finish();
        } catch (...) {
        }
        throw;
    }
    finish();
}

} // namespace

void importTree(THE_SOURCE_FOLDER& folder)
{
    SaveGroups groups;
    walkThenFinish([&] { importInto(folder, groups); }, [&] { groups.commit(); });
}

void checkInTree(THE_SOURCE_FOLDER& folder, bool branching, const STRING& description)
{
    CheckInGroups groups(branching, description);
    walkThenFinish(
        [&] {
            walkFiles(
                folder, checkInTitle, [](THE_FILE& file) { return file.isReservedByMe(true); },
                // The check-in saves the file, in the transaction that stores its version.
                [&](THE_FILE& file) { groups.add(file); });
        },
        [&] { groups.write(); });
}

void checkOutTree(THE_SOURCE_FOLDER& folder, int32_t taskId)
{
    walkFiles(
        folder, checkOutTitle, [](THE_FILE& file) { return file.canReserve(); },
        [&](THE_FILE& file) {
            file.reserve(taskId);
            file.save();
        });
}
