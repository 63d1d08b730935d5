// The file items' rows, permissions, icons, info texts, XML attributes, opening, the
// folder of the local copy, and the file reference.

#include "Source/Ledra/repository/files/file_item.h"


#include <memory>

#include "Source/Ledra/repository/files/local_path_lookups.h"
#include "Source/Ledra/repository/files/file_statements.h"
#include "frond/open_file.h"
#include "Source/Ledra/repository/files/text_bytes.h"
#include "Source/Ledra/repository/files/version_store.h"
#include "Source/Ledra/repository/items/item_canvas.h"
#include "Source/Ledra/repository/items/item_dates.h"
#include "Source/Ledra/repository/items/item_loader.h"
#include "Source/Ledra/repository/items/refusals.h"
#include "Source/Ledra/repository/repository_database.h"
#include "Source/Ledra/repository/session/ledra_data_module.h"
#include "Source/Ledra/repository/storage/storage.h"
#include "qor/file.h"
#include "qor/number_text.h"
#include "qor/vcl/next_key.h"
#include "qor/vcl/query.h"
#include "qor/vcl/transaction.h"
#include "qor/vcl/users.h"
#include "qor/xml/element_sink.h"

using qor::STRING;
using qor::vcl::Query;
using qor::vcl::Transaction;

namespace {

constexpr const char* bytesText = " Bytes";


STRING sizeText(int64_t size) { return qor::formatNumber(size) + bytesText; }

// The directory of a local copy: the folder's path (the item's parent when none is
// given), else the private temporary directory.
STRING folderPathOrTemporary(const THE_ITEM& item, THE_ITEM* folder)
{
    ItemPointer loaded;
    if (!folder) {
        loaded = loadParent(item);
        folder = loaded.get();
    }
    const STRING path = folder ? folder->getPath(nullptr) : STRING();
    return path.isEmpty() ? LocalPathLookups::temporaryFolder() : path;
}

// Moves the local file to its new name unless something has that name; the path
// where the file is afterwards.
STRING followLocalFile(const STRING& from, const STRING& to)
{
    return qor::renameNoReplace(from, to) == 0 ? to : from;
}

} // namespace

// ---- THE_FILE_BASE ----

THE_FILE_BASE::THE_FILE_BASE(const FACTORY_BASE* factory, int32_t id, uint32_t kindFlags)
    : THE_ITEM(factory, id, kindFlags)
{
}

THE_FILE_BASE::~THE_FILE_BASE() = default;

void THE_FILE_BASE::reserve(int32_t taskId)
{
    reservedFor = taskId;
    reservedBy = qor::vcl::currentUser.id;
    reservedOn = getComputerName();
    localStatus = LocalStatus::reserved;
}

void THE_FILE_BASE::cancelReservation()
{
    reservedBy = 0;
    reservedFor = 0;
    reservedOn = STRING();
    localStatus = LocalStatus::ok;
}

void THE_FILE_BASE::save()
{
    const Reservation wanted{reservedBy, reservedFor, reservedOn};
    const bool changed = !(wanted == knownReservation);
    Transaction transaction(repositoryDatabaseName);
    // A stored row first, so that a save that loses the reservation changes nothing;
    // a new row has to exist first (nobody else knows it yet), and gets all three
    // columns, reserved or not.
    const bool inserting = ID == 0;
    if (changed && !inserting)
        storeReservation(transaction, wanted);
    THE_ITEM::save();
    if (inserting)
        storeReservation(transaction, wanted);
    transaction.commit();
}

void THE_FILE_BASE::storeReservation(Transaction& transaction, const Reservation& wanted)
{
    Reservation found;
    if (::writeReservation(ID, knownReservation, wanted, found)) {
        transaction.afterRollback([self = ItemPointer(this), known = knownReservation] {
            static_cast<THE_FILE_BASE&>(*self).knownReservation = known;
        });
        knownReservation = wanted;
        return;
    }
    transaction.rollback();
    // Another client got there first: the item shows what the row holds.
    knownReservation = found;
    reservedBy = found.by;
    reservedFor = found.forTask;
    reservedOn = found.on;
    localStatus = found.isReserved() ? LocalStatus::reserved : LocalStatus::ok;
    throw ItemError(wanted.isReserved() ? refusalText(Refusal::cannotReserve) : refusalText(Refusal::cannotUnreserve));
}

void THE_FILE_BASE::loadFromDataSet(const Query& row)
{
    // Before THE_ITEM's load, which works out the permissions: they depend on the
    // reservation.
    reservedOn = row.getText("RESERVEDON");
    reservedBy = row.getInteger("RESERVEDBY");
    reservedFor = row.getInteger("RESERVEDFOR");
    knownReservation = {reservedBy, reservedFor, reservedOn};
    mimeType = row.getText("mime_type");
    THE_ITEM::loadFromDataSet(row);
}

ItemIcon THE_FILE_BASE::getOverlayBitmap() { return reservedBy != 0 ? ItemIcon::reserved : ItemIcon::none; }

ItemIcon THE_FILE_BASE::getBitmap() { return ItemIcon::file; }

void THE_FILE_BASE::open() { openWithDefaultApplication(writeVersionToFile(0, false, STRING())); }

STRING THE_FILE_BASE::getPath(THE_ITEM* folder) { return folderPathOrTemporary(*this, folder); }

// ---- THE_FILE ----

THE_FILE::THE_FILE(const FACTORY_BASE* factory, int32_t id, uint32_t kindFlags) : THE_FILE_BASE(factory, id, kindFlags) {}

THE_FILE::~THE_FILE() = default;

void THE_FILE::loadCurrentVersion()
{
    if (currentVersion)
        return;
    THE_FILE_VERSION loaded;
    loaded.load(fileId, 0);
    takeCurrentVersion(loaded);
}

void THE_FILE::takeCurrentVersion(const THE_FILE_VERSION& version)
{
    currentVersion = std::make_unique<THE_FILE_VERSION>(version);
    fileSize = currentVersion->fileSize;
    fileModifiedDate = currentVersion->fileModifiedDate;
    mimeType = currentVersion->mimeType;
}

STRING THE_FILE::getInfoText() { return sizeText(fileSize); }

STRING reservedByText(const THE_FILE_BASE& file)
{
    // The save of a reservation is the row's last change: its date is the reservation's.
    return STRING("Reserved by ") + getUserName(file.reservedBy) + " since " + itemDateText(file.modifiedDate);
}

int32_t THE_FILE::permissionsWhenReservedBy(int32_t granted, int32_t reservedBy)
{
    const qor::vcl::UserOrGroup& user = qor::vcl::currentUser;
    if ((user.permissions & qor::vcl::systemAdministration) == 0 && reservedBy != 0 && reservedBy != user.id)
        return granted & ItemPermission::seeContents;
    return granted;
}

int32_t THE_FILE::loadPermissions()
{
    permissions = permissionsWhenReservedBy(THE_ITEM::loadPermissions(), reservedBy);
    return permissions;
}

void THE_FILE::save()
{
    // A name that cannot be stored, or a save the rights deny, stops it before the
    // bytes are copied.
    checkNameToStore();
    checkRightsToSave();
    // The first version's bytes are copied before anything is locked.
    std::shared_ptr<VersionStore> firstVersion;
    if (!sourcePath.isEmpty() && qor::exists(sourcePath) != qor::notFound)
        firstVersion = takeVersionFile(sourcePath);

    Transaction transaction(repositoryDatabaseName);
    THE_FILE_BASE::save();
    if (fileId == 0) {
        Query insert(repositoryDatabaseName, FileSql::insertFileRecord);
        fileId = qor::vcl::insertWithNewKey(insert, {"id", "I_FILES", "ID"});
        transaction.afterRollback([self = qor::SharedObjectPointer<THE_FILE>(this)] { self->fileId = 0; });
    }
    Query update(repositoryDatabaseName, FileSql::updateFileId);
    update.setInteger("theFileId", fileId);
    update.setInteger("theId", ID);
    update.execute();
    if (firstVersion) {
        if (!canAddVersion())
            throw ItemError(refusalText(Refusal::permissionDenied));
        firstVersion->write(*this, STRING());
    }
    transaction.commit();

    if (firstVersion) {
        firstVersion->apply(*this);
    } else if (!localPath.isEmpty()) {
        // A name or folder that changed takes the local copy along.
        STRING current = localPath;
        if (qor::getRealFileName(current) == qor::isFile) {
            localPath = current;
            const ItemPointer parent = loadParent(*this);
            const STRING directory = parent ? parent->getPath(nullptr) : STRING();
            const STRING target = directory.isEmpty() ? STRING() : makeLocalPath(directory);
            if (!target.isEmpty() && !sameBytes(target, localPath))
                localPath = followLocalFile(localPath, target);
        }
    }
    sourcePath = STRING();
}

void THE_FILE::loadFromDataSet(const Query& row)
{
    THE_FILE_BASE::loadFromDataSet(row);
    fileId = row.getInteger("FILE_ID");
    fileModifiedDate = row.isNull("fileModifiedDate") ? dayZero() : row.getDateTime("fileModifiedDate");
    fileSize = row.getLargeInteger("fileSize");
    // A record without its current version (a new file, reserved and waiting for its
    // first check-in) is known to have none: the local path asks for its file name,
    // which would otherwise cost a read per file of a listing.
    if (!row.isNull("current_version") && row.isNull("current_storage_id")) {
        auto none = std::make_unique<THE_FILE_VERSION>();
        none->version = row.getInteger("current_version");
        currentVersion = std::move(none);
    }
    localPath = getLocalFilePath(*this, nullptr);
}

void THE_FILE::getXmlAttributes(qor::xml::ElementSink& element)
{
    THE_ITEM::getXmlAttributes(element);
    element.attribute("mimeType", mimeType);
    element.attribute("fileSize", qor::formatNumber(fileSize));
}

STRING THE_FILE::getFileName()
{
    loadCurrentVersion();
    return currentVersion->fileName;
}

bool THE_FILE::canAddVersion()
{
    if (reservedBy != 0)
        return isReservedByMe(false);
    return (permissions & ItemPermission::addVersion) != 0;
}

bool THE_FILE::isReservedByMe(bool strict)
{
    const qor::vcl::UserOrGroup& user = qor::vcl::currentUser;
    if (reservedBy == 0)
        return false;
    if (!strict && (user.permissions & qor::vcl::systemAdministration))
        return true;
    if (reservedBy != user.id)
        return false;
    if (!reservedOn.isEmpty() && !sameBytes(reservedOn, getComputerName()))
        return false;
    return (permissions & ItemPermission::addVersion) != 0;
}


// ---- THE_LANGUAGE_ITEM, THE_LANGUAGE_DOC ----

THE_LANGUAGE_ITEM::~THE_LANGUAGE_ITEM() = default;

THE_LANGUAGE_DOC::~THE_LANGUAGE_DOC() = default;

ItemIcon THE_LANGUAGE_DOC::getBitmap() { return ItemIcon::languageDocument; }

STRING THE_LANGUAGE_DOC::getPath(THE_ITEM* folder) { return folderPathOrTemporary(*this, folder); }

// ---- THE_FILE_REF ----

THE_FILE_REF::THE_FILE_REF(const FACTORY_BASE* factory, int32_t id, uint32_t kindFlags)
    : THE_ITEM(factory, id, kindFlags)
{
}

THE_FILE_REF::~THE_FILE_REF() = default;

STRING THE_FILE_REF::getInfoText() { return sizeText(fileSize); }

void THE_FILE_REF::save()
{
    const double created = createdDate;
    const double modified = modifiedDate;
    {
        Transaction transaction(repositoryDatabaseName);
        THE_ITEM::save();
        Query update(repositoryDatabaseName, FileSql::updateFileReference);
        update.setText("md5CheckSum", md5Checksum);
        update.setLocalDateTime("createdDate", localDateTimeOfItemDate(created));
        update.setLocalDateTime("modifiedDate", localDateTimeOfItemDate(modified));
        update.setInteger("Id", ID);
        update.execute();
        transaction.commit();
    }
    modifiedDate = modified;
    if (!localPath.isEmpty()) {
        const STRING path = getPath(nullptr);
        if (!path.isEmpty() && !sameBytes(path, localPath))
            localPath = followLocalFile(localPath, path);
    }
}

void THE_FILE_REF::loadFromDataSet(const Query& row)
{
    THE_ITEM::loadFromDataSet(row);
    md5Checksum = row.getText("md5_checksum");
    const STRING path = getPath(nullptr);
    fileSize = 0;
    if (!path.isEmpty()) {
        struct stat info;
        if (qor::statFile(path, &info) == 0)
            fileSize = info.st_size;
        localPath = path;
    }
}

ItemIcon THE_FILE_REF::getOverlayBitmap() { return ItemIcon::folderReference; }

ItemIcon THE_FILE_REF::getBitmap() { return ItemIcon::file; }

void THE_FILE_REF::open()
{
    const STRING path = getPath(nullptr);
    if (!path.isEmpty())
        openWithDefaultApplication(path);
}
