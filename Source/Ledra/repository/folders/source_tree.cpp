// The walks over a source folder and its local directory tree: the import of what is
// missing, the tree check-in and the tree check-out.

#include "Source/Ledra/repository/folders/source_tree.h"

#include <functional>

#include "Source/Ledra/repository/files/file_item.h"
#include "Source/Ledra/repository/folders/local_folder.h"
#include "Source/Ledra/repository/items/item_factory.h"
#include "Source/Ledra/repository/items/item_kinds.h"
#include "Source/Ledra/repository/items/status_sink.h"
#include "qor/directory.h"
#include "qor/file.h"
#include "qor/number_text.h"

using qor::STRING;

namespace {

constexpr const char* noLocalPathText = "Don't know local path";
// A kind whose factory is missing, or makes objects of another class.
constexpr const char* noKindText = "No item kind ";
constexpr const char* importingTitle = "Importing";
constexpr const char* testTitle = "Test";
constexpr const char* checkInTitle = "Check In";
constexpr const char* checkOutTitle = "Check Out";

bool stopRequested() { return statusSink().isStopRequested(); }

STRING localPathOf(THE_SOURCE_FOLDER& folder)
{
    const STRING path = folder.getPath(nullptr);
    if (path.isEmpty())
        throw ItemError(noLocalPathText);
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
        throw ItemError(STRING(noKindText) + qor::formatNumber(kind));
    child->setName(name);
    child->description = STRING();
    child->setParent(&folder, false);
    return child;
}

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

} // namespace

void importTree(THE_SOURCE_FOLDER& folder)
{
    const STRING path = localPathOf(folder);
    qor::DirectoryList entries;
    entries.findFiles(path, STRING());
    if (!folder.childrenLoaded)
        folder.loadChildren();
    for (auto* node = entries.getFirst(); node; node = qor::DirectoryList::getNext(node)) {
        const qor::DirectoryEntry& entry = node->value;
        if (stopRequested())
            break;
        const STRING entryPath = path + entry.name;
        statusSink().pushStatus(importingTitle, entryPath);
        const ItemPointer existing = folder.findChild(entry.name, true);
        // A stop during the search leaves the entry alone.
        const bool stopped = !existing && stopRequested();
        if (!existing && !stopped) {
            if (!entry.isFolder) {
                const auto file = newChild<THE_FILE>(ItemKind::file, folder, entry.name);
                // No first version: the file is reserved and waits for its check-in.
                file->sourcePath = STRING();
                file->reserve(0);
                file->save();
            } else if (entry.name != "." && entry.name != ".." && !qor::isSymbolicLink(entryPath)) {
                // A link to a directory is left out: one to a folder above would
                // import without end.
                const auto below = newChild<THE_SOURCE_FOLDER>(ItemKind::sourceFolder, folder, entry.name);
                below->localPath = STRING();
                below->save();
                importTree(*below);
            }
        }
        statusSink().popStatus();
        if (stopped)
            break;
    }
}

void checkInTree(THE_SOURCE_FOLDER& folder, bool branching, const STRING& description)
{
    walkFiles(
        folder, checkInTitle, [](THE_FILE& file) { return file.isReservedByMe(true); },
        // The check-in saves the file, in the transaction that stores its version.
        [&](THE_FILE& file) { file.checkIn(branching, description, STRING(), true); });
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
