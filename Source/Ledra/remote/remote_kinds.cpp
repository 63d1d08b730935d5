// The factories of the remote folder and the remote file, one static object each,
// registered by this unit's static initialisation (the folder's first).

#include <QDateTime>

#include <cstdlib>

#include "Source/Ledra/remote/remote_items.h"
#include "Source/Ledra/remote/remote_services.h"
#include "Source/Ledra/repository/items/item_kinds.h"
#include "Source/Ledra/repository/repository_services.h"

using qor::STRING;

namespace {

using namespace ItemKindFlags;

// The kind table of the remote kinds: code, kind name, kind flags, parent rule.
constexpr ItemKindRow remoteKinds[] = {
    {ItemKind::remoteFolder, "Remote Folder", container | target, belowFolderOutsideWebFolders},
    {ItemKind::remoteFile, "Remote File", target | versioned, belowClass<THE_REMOTE_FOLDER>},
};

// Both constructors read remoteKinds during static initialisation; the table is constexpr, so it
// is filled before either of them runs.
const FACTORY_REMOTE_FOLDER remoteFolderFactory;
const FACTORY_REMOTE_FILE remoteFileFactory;

} // namespace

// ---- FACTORY_REMOTE_FOLDER ----

FACTORY_REMOTE_FOLDER::FACTORY_REMOTE_FOLDER() : FACTORY_LOCAL_FOLDER(kindRow(remoteKinds, ItemKind::remoteFolder)) {}

ItemPointer FACTORY_REMOTE_FOLDER::createItem(int32_t id) const { return make<THE_REMOTE_FOLDER>(id); }

ItemCreateDialog* FACTORY_REMOTE_FOLDER::getCreateForm() const { return services::remoteFolderCreateForm().get(); }

// Returns null when no create form is installed. Otherwise the new item starts with the local id
// 0, is filled from the dialog and saved before it is handed back, so an exception on the way
// leaves the caller without an item.
ItemPointer FACTORY_REMOTE_FOLDER::createWithDialog(THE_ITEM* parent) const
{
    RemoteFolderCreateDialog* dialog = services::remoteFolderCreateForm().get();
    if (!dialog)
        return nullptr;
    const ItemPointer item = createItem(0);
    auto& folder = static_cast<THE_REMOTE_FOLDER&>(*item);
    int32_t remoteId = 0;
    // Below a remote folder the typed id is not read: remoteId stays 0, which marks the folder as
    // not yet on the service, and save() then creates it there and takes the new id. Elsewhere an
    // empty field gives -1, "42abc" gives 42 and "abc" gives 0.
    if (!dynamic_cast<THE_REMOTE_FOLDER*>(parent)) {
        const STRING typed = dialog->getRemoteFolderId();
        // As the C library reads a number: its leading digits, 0 without any.
        remoteId = typed.isEmpty() ? -1 : static_cast<int32_t>(std::atol(typed.getText()));
    }
    // Raises the range error when no server is chosen; as this comes before setup and save,
    // nothing has been stored by then.
    const int32_t serverId = dialog->getRemoteServerId();
    folder.setup(dialog->getName(), dialog->getDescription(), parent, dialog->getLocalPath(), remoteId, serverId);
    folder.save();
    return item;
}

// ---- FACTORY_REMOTE_FILE ----

FACTORY_REMOTE_FILE::FACTORY_REMOTE_FILE() : FACTORY_REMOTE_FILE(kindRow(remoteKinds, ItemKind::remoteFile)) {}

FACTORY_REMOTE_FILE::FACTORY_REMOTE_FILE(const ItemKindRow& row) : FACTORY_FILE(row) {}

ItemPointer FACTORY_REMOTE_FILE::createItem(int32_t id) const { return make<THE_REMOTE_FILE>(id); }

ItemPointer FACTORY_REMOTE_FILE::createWithDialog(THE_ITEM* parent) const
{
    FileCreateDialog* dialog = services::fileCreateForm().get();
    if (!dialog)
        return nullptr;
    const ItemPointer item = createItem(0);
    auto& file = static_cast<THE_REMOTE_FILE&>(*item);
    STRING source = dialog->getFilePath();
    STRING mimeType;
    // A chosen THE_FILE replaces the typed path with its own stored file and passes on its MIME
    // type. With no template, or an item of another class, the typed path stays and the MIME type
    // is left empty.
    if (const ItemPointer chosen = dialog->getTemplate()) {
        if (auto* stored = dynamic_cast<THE_FILE*>(chosen.get())) {
            source = getStoragePath(*stored, 0);
            mimeType = stored->mimeType;
        }
    }
    // Read once, so that the creation and modification times of the new file are equal.
    const int64_t now = QDateTime::currentSecsSinceEpoch();
    file.setup(dialog->getName(), dialog->getDescription(), parent, source, mimeType, 0, now, now);
    // This save must come before reserve: it sends the record with remote id 0, takes the id the
    // service assigns and uploads the source, and the reservation is made on the service for that
    // file.
    file.save();
    if (dialog->getReserve()) {
        file.reserve(0);
        file.save();
    }
    return item;
}
