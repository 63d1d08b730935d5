// The remote file: its record and row, its versions and reservation on the server,
// the downloads into its working copy, the diff of two versions.

#include <QDateTime>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <memory>

#include "Source/Ledra/remote/service/ledra_service.h"
#include "Source/Ledra/remote/remote_failures.h"
#include "Source/Ledra/remote/remote_items.h"
#include "Source/Ledra/remote/remote_servers.h"
#include "Source/Ledra/repository/files/local_change.h"
#include "Source/Ledra/repository/files/mime_types.h"
#include "Source/Ledra/repository/items/item_canvas.h"
#include "Source/Ledra/repository/items/item_dates.h"
#include "Source/Ledra/repository/items/refusals.h"
#include "Source/Ledra/repository/items/status_sink.h"
#include "Source/Ledra/repository/repository_database.h"
#include "Source/Ledra/repository/session/ledra_data_module.h"
#include "Source/Ledra/repository/storage/storage.h"
#include "frond/silent_abort.h"
#include "qor/base64.h"
#include "qor/detail/os.h"
#include "qor/diff_files.h"
#include "qor/file.h"
#include "qor/vcl/query.h"
#include "qor/vcl/transaction.h"

using qor::STRING;
using qor::vcl::Query;

namespace {

// Run by storeLocally after the base class has saved the row, because the update finds that row by
// its ID.
constexpr const char* storeFileColumns =
    "update item_tree set remote_id = :RemoteFolderID, modifiedDate = :mDate, createdDate = :cDate where id=:Id";
constexpr mode_t writableMode = 0644;
constexpr mode_t readOnlyMode = 0444;
// Times this close count as equal in compareWithLocalFile: a local file stamped 1000 matches a
// version stamped 1003, but not one stamped 1004.
constexpr int64_t sameTimeSeconds = 3;

// The returned pointer is borrowed from the holder, so the caller must keep the holder alive while
// it uses the folder. The result is null when the parent is missing or is not a remote folder.
THE_REMOTE_FOLDER* parentFolder(const THE_ITEM& item, ItemPointer& holder)
{
    holder = loadParent(item);
    return dynamic_cast<THE_REMOTE_FOLDER*>(holder.get());
}

qor::DateTime dateTimeOfSeconds(int64_t seconds)
{
    struct timespec time = {};
    time.tv_sec = static_cast<time_t>(seconds);
    return qor::DateTime(time);
}

// A missing file and a read-only one both return false; exists tells them apart. Only the owner's
// write bit is looked at.
bool isWritableFile(const STRING& path, bool& exists)
{
    struct stat info;
    exists = qor::statFile(path, &info) == 0;
    return exists && (info.st_mode & S_IWUSR) != 0;
}

// The newest first: the later createDate, then the higher id.
bool newerVersion(const VersionRecord_t& a, const VersionRecord_t& b)
{
    return a.createDate != b.createDate ? a.createDate > b.createDate : a.id > b.id;
}

// A new empty file of the private temporary folder, made exclusively; its path.
STRING freshTemporaryFile()
{
    std::string pattern = std::string(getTempDirectory().getText()) + "diff-XXXXXX";
    // mkstemp writes the final name over the six X characters, so the pattern has to be a
    // modifiable string. The handle is closed at once because callers work with the name alone.
    const int handle = ::mkstemp(pattern.data());
    if (handle < 0)
        throw qor::LibraryException(refusalText(Refusal::noFileLocalPath));
    qor::os::close(handle);
    return STRING(pattern.c_str());
}

[[noreturn]] void fail(const std::string& text) { throw qor::LibraryException(text.c_str()); }

// How long one download may take: a version may be large and the line slow.
constexpr int32_t downloadDeadlineMilliseconds = 60 * 60 * 1000;

// The body of a good answer goes straight to a new file beside the target as it
// arrives, which takes the target's name only once the answer proved whole.
class VersionFileSink : public qor::net::BodySink {
public:
    VersionFileSink(const STRING& path, mode_t mode) : path(path), mode(mode) {}

    // Only status 200 opens the new file. After any other answer the file pointer stays null,
    // which download tests before it commits.
    bool takes(const qor::net::HTTPclientResponse& header) override
    {
        if (header.status != 200)
            return false;
        std::error_code ignored;
        std::filesystem::create_directories(std::filesystem::path(path.getText()).parent_path(), ignored);
        // The process's creation mask is applied by hand: mode 0644 under a mask of 027 gives
        // 0640.
        file = std::make_unique<qor::ReplacingFile>(path, mode & ~qor::fileCreationMask());
        return true;
    }
    void write(const char* data, std::size_t length) override
    {
        file->write(data, length);
        // Counted so that download can hold the bytes that arrived against the announced content
        // length.
        written += length;
    }

    STRING path;
    mode_t mode;
    std::unique_ptr<qor::ReplacingFile> file;
    uint64_t written = 0;
};

// Sets the request's deadline for one call and puts the old one back.
class DeadlineFor {
public:
    // The old deadline is saved in the initializer list, before the body overwrites it. The
    // destructor restores it also when the request throws.
    DeadlineFor(qor::net::HTTPrequest& request, int32_t milliseconds)
        : request(request), previous(request.deadlineMilliseconds)
    {
        request.deadlineMilliseconds = milliseconds;
    }
    ~DeadlineFor() { request.deadlineMilliseconds = previous; }
    DeadlineFor(const DeadlineFor&) = delete;
    DeadlineFor& operator=(const DeadlineFor&) = delete;

private:
    qor::net::HTTPrequest& request;
    int32_t previous;
};

} // namespace

THE_REMOTE_FILE::THE_REMOTE_FILE(const FACTORY_BASE* factory, int32_t id, uint32_t kindFlags)
    : THE_FILE_BASE(factory, id, kindFlags)
{
    // Stands until setup or a record from the service supplies the real parent.
    record.parentID = -1;
    record.item_type = RemoteItemType::file;
}

// Finds the service through the parent folder, which knows the server's id. It throws rather than
// return nothing, so callers use the result without a test; the message shows id 0 when the parent
// is no remote folder.
LedraService& THE_REMOTE_FILE::service()
{
    ItemPointer holder;
    THE_REMOTE_FOLDER* folder = parentFolder(*this, holder);
    const int32_t serverId = folder ? folder->remoteServerId : 0;
    LedraService* found = folder ? folder->findService() : nullptr;
    if (!found)
        fail("Remote server not found: " + std::to_string(serverId));
    return *found;
}

// Prepares a new item before its first save. The source path is only noted here and uploaded by
// save. Under a remote folder the item takes over the folder's mode, owner group and permissions;
// under another parent those fields are left as they were.
void THE_REMOTE_FILE::setup(const STRING& name, const STRING& description, THE_ITEM* parent, const STRING& source,
                            const STRING& mime, int32_t remoteId, int64_t createTime, int64_t modifyTime)
{
    setName(name);
    this->description = description;
    setParent(parent, false);
    sourcePath = source;
    record.id = remoteId;
    createdDate = itemDateOfRemoteSeconds(createTime);
    modifiedDate = itemDateOfRemoteSeconds(modifyTime);
    mimeType = mime;
    if (auto* folder = dynamic_cast<THE_REMOTE_FOLDER*>(parent)) {
        record.parentID = folder->record.id;
        record.mode = folder->record.mode;
        record.ownerGroup = folder->record.ownerGroup;
        PERMISSION_ID = folder->PERMISSION_ID;
        permissions = folder->permissions;
    }
}

// The result tells applyRecord whether the local row must be stored again. New names, a new
// description or a reservation that ended count as a change; dates are taken over without
// counting.
bool THE_REMOTE_FILE::updateFromRecord(const ItemRecord_t& r)
{
    record = r;
    bool changed = takeRecordNames(*this, r);
    // The service says that nobody holds the file, so the local reservation ends too. The base
    // class is called by name because this class's own cancelReservation would ask the user and
    // call the service.
    if (r.reservedBy == 0 && reservedBy != 0) {
        THE_FILE_BASE::cancelReservation();
        changed = true;
    }
    takeRecordDates(*this, r);
    return changed;
}

// Fetches the current version once and keeps it. An id of 0 means that nothing is cached, and
// addVersion and deleteVersion set it to 0 to force a new question to the service.
const VersionRecord_t& THE_REMOTE_FILE::getVersions()
{
    if (currentVersion.id != 0)
        return currentVersion;
    LedraService& server = service();
    qor::Array<VersionRecord_t> records;
    guardedRemoteCall([&] {
        const qor::xml::Element* list = server.sGetVersions(record.id, 0);
        if (!list)
            throw qor::LibraryException(refusalText(Refusal::illegalResult));
        LedraService::readVersionRecords(records, list);
        return 0;
    });
    // Exactly one record is expected. With none or several the id stays 0, which callers read as
    // no current version, and the next call asks again.
    if (records.size() == 1) {
        currentVersion = records[0];
        fileModifiedDate = dateTimeOfSeconds(currentVersion.modifiedDate);
    } else {
        currentVersion.id = 0;
    }
    mimeType = currentVersion.mimeType;
    return currentVersion;
}

void THE_REMOTE_FILE::deleteVersion(int32_t versionId)
{
    LedraService& server = service();
    guardedRemoteCall([&] { return server.sDeleteVersion(record.id, versionId); });
    // The cache is dropped whichever version was deleted, since the current version may have been
    // the one.
    currentVersion.id = 0;
}

void THE_REMOTE_FILE::storeLocally()
{
    // The dates are set aside before the base save and put back after the commit, so that the row
    // and the object both end with these values whatever the save does to the members.
    const double created = createdDate;
    const double modified = modifiedDate;
    // One transaction spans the base save and the update, so a row without its remote id is not
    // committed when the update fails.
    qor::vcl::Transaction transaction(repositoryDatabaseName);
    THE_FILE_BASE::save();
    Query update(repositoryDatabaseName, storeFileColumns);
    update.setInteger("RemoteFolderID", record.id);
    update.setLocalDateTime("mDate", localDateTimeOfItemDate(modified));
    update.setLocalDateTime("cDate", localDateTimeOfItemDate(created));
    update.setInteger("Id", ID);
    update.execute();
    transaction.commit();
    createdDate = created;
    modifiedDate = modified;
}

// Gives an empty text when the parent is no remote folder, the name cannot serve as a single path
// step, or the folder has no local path. Callers take the empty text to mean that there is no
// local file to handle.
STRING THE_REMOTE_FILE::workingCopy()
{
    ItemPointer holder;
    THE_REMOTE_FOLDER* folder = parentFolder(*this, holder);
    if (!folder || !isPlainRemoteName(getDisplayName()))
        return STRING();
    const STRING directory = folder->getPath(nullptr);
    return directory.isEmpty() ? STRING() : pathInDirectory(directory, getDisplayName());
}

// The service comes first because its answer supplies the id that addVersion sends and
// storeLocally writes to the row. An exception from the service or the upload therefore leaves the
// local row unsaved.
void THE_REMOTE_FILE::save()
{
    LedraService& server = service();
    record.name = getDisplayName();
    record.description = description;
    const int32_t id = guardedRemoteCall([&] { return server.sUpdateItem(record); });
    // An answer of 0 keeps the id already held.
    if (id != 0)
        record.id = id;
    if (!sourcePath.isEmpty()) {
        addVersion(sourcePath, description);
        // Cleared only after the upload succeeded: a failed upload can be tried again by another
        // save, and a later save does not upload the same source twice.
        sourcePath = STRING();
    }
    storeLocally();
}

void THE_REMOTE_FILE::loadFromDataSet(const Query& row)
{
    THE_FILE_BASE::loadFromDataSet(row);
    record.id = row.getInteger("remote_id");
}

ItemIcon THE_REMOTE_FILE::getOverlayBitmap() { return record.reservedBy != 0 ? ItemIcon::reserved : ItemIcon::none; }

void THE_REMOTE_FILE::purge()
{
    ItemPointer holder;
    THE_REMOTE_FOLDER* folder = parentFolder(*this, holder);
    // Worked out before the local purge, since the answer depends on the item's parent. A purge
    // started by a sync or under a top-level folder must not delete the item on the service.
    const bool localOnly = purgingLocallyOnly() || (folder && folder->isLocalPurgeOnly());
    THE_ITEM::purge();
    if (localOnly)
        return;
    LedraService& server = service();
    guardedRemoteCall([&] { return server.sDeleteItem(record.id); });
}

// Deletes all but the newest versionsToKeep versions, and spares the current version even if it is
// older. With versions 1 to 5 created in that order, 2 to keep and version 2 current, the sorted
// list is 5, 4, 3, 2, 1 and versions 3 and 1 are deleted.
void THE_REMOTE_FILE::purgeVersions(int versionsToKeep)
{
    if (statusSink().setStatus("Purging Versions", getDisplayName()))
        return;
    LedraService& server = service();
    qor::Array<VersionRecord_t> records;
    const bool listed = guardedRemoteCall([&] {
        const qor::xml::Element* list = server.sGetVersions(record.id, -1);
        LedraService::readVersionRecords(records, list);
        return list != nullptr;
    });
    if (!listed)
        return;
    // The id is copied before the loop below, because each deleteVersion clears the cached
    // version.
    const int32_t current = getVersions().id;
    std::vector<VersionRecord_t> newestFirst;
    for (uint32_t i = 0; i < records.size(); ++i)
        newestFirst.push_back(records[i]);
    std::stable_sort(newestFirst.begin(), newestFirst.end(), newerVersion);
    // The clamp must precede the cast: -1 turned into an unsigned number would be huge, and no
    // version would be deleted. A negative count acts as 0.
    const std::size_t keep = static_cast<std::size_t>(std::max(versionsToKeep, 0));
    std::vector<int32_t> doomed;
    for (std::size_t i = keep; i < newestFirst.size(); ++i)
        if (newestFirst[i].id != current)
            doomed.push_back(newestFirst[i].id);
    // In the order of the server's list.
    for (uint32_t i = 0; i < records.size(); ++i)
        if (std::find(doomed.begin(), doomed.end(), records[i].id) != doomed.end())
            deleteVersion(records[i].id);
}

STRING THE_REMOTE_FILE::getFileName() { return getDisplayName(); }

// Streams one version into a file that replaces the target only at the commit. Version 0 stands
// for the current version and leaves versionID out of the address.
void THE_REMOTE_FILE::download(int32_t version, bool readOnly, const STRING& path)
{
    LedraService& server = service();
    ItemPointer holder;
    THE_REMOTE_FOLDER* folder = parentFolder(*this, holder);
    // service() above throws when the parent is no remote folder, so this use of the folder relies
    // on that call coming first.
    std::string url = std::string(remoteServers()->getServerUrl(folder->remoteServerId).getText()) +
                      "viewDoc.php?ID=" + std::to_string(record.id);
    if (version != 0)
        url += "&versionID=" + std::to_string(version);
    bool exists = false;
    // A target that exists without write permission stays read-only whatever the caller asked for.
    // This is why reserve lifts the read-only flag before it fetches the file.
    if (!isWritableFile(path, exists) && exists)
        readOnly = true;
    VersionFileSink sink(path, readOnly ? readOnlyMode : writableMode);
    int32_t received = 0;
    try {
        const DeadlineFor deadline(server, downloadDeadlineMilliseconds);
        received = server.sendRequest("GET", url.c_str(), 10240, nullptr, nullptr, 0, &sink);
    } catch (const std::exception& failure) {
        fail(std::string("Download failed: ") + failure.what());
    }
    // The body went to the sink, while the status, the length and the completeness of the answer
    // are read from the cache entry under the same URL.
    const qor::net::HTTPclientResponse& answer = server.responseCache[qor::CI_STRING(url.c_str())];
    // An answer the client did not take (a socket failure, a body cut short, one too
    // large or too slow) has no status and says why in its status text; the new file
    // beside the target goes with the sink.
    if (received == 0 || answer.status == 0)
        fail(std::string("Download failed: ") + answer.statusText.getText());
    // Each condition must hold before the commit: a good status, a whole answer, an opened file
    // and as many bytes as announced. Otherwise the exception leaves the target with its old
    // content.
    if (answer.status != 200 || !answer.whole || !sink.file || sink.written != answer.contentLength)
        fail("Download failed: " + std::to_string(answer.status) + " " + answer.statusText.getText());
    sink.file->commit();
    // The current version gets the service's modification time, so that compareWithLocalFile
    // afterwards finds the file unchanged. A numbered version keeps the time at which it was
    // written.
    if (version == 0) {
        const int64_t when = getVersions().modifiedDate;
        const int64_t times[2] = {when, when};
        qor::setFileTimes(path, times);
    }
}

// The step through which working copies are written: writeVersionToFile, reserve and
// cancelReservation come through here, while diffVersions calls download directly.
void THE_REMOTE_FILE::writeReadableVersion(int32_t version, bool readOnly, const STRING& path)
{
    download(version, readOnly, path);
}

// Without a target, the current version goes to the item's own path and a numbered one to the
// temporary folder. The result is the path of the file, or empty when no path can be formed.
STRING THE_REMOTE_FILE::writeVersionToFile(int32_t version, bool readOnly, const STRING& target)
{
    STRING path = target;
    if (path.isEmpty()) {
        if (!isPlainRemoteName(getDisplayName()))
            return STRING();
        const STRING directory = version != 0 ? getTempDirectory() : getPath(nullptr);
        path = pathInDirectory(directory, getDisplayName());
        if (path.isEmpty())
            return path;
        // The working copy of a file reserved here is the user's work.
        if (version == 0 && reservedOn == getComputerName())
            return path;
    }
    // A local file whose time matches is not fetched again; only its read-only flag is set if
    // wanted. A missing file compares as different and so is downloaded.
    if (version == 0 && !compareWithLocalFile(path, nullptr, nullptr)) {
        if (readOnly)
            qor::setReadOnly(path, true);
        return path;
    }
    writeReadableVersion(version, readOnly, path);
    return path;
}

// The second question is put only when the service refuses the first, as it may when this user
// already holds the reservation.
bool THE_REMOTE_FILE::canAddVersion() { return canReserve() || isReservedByMe(false); }

void THE_REMOTE_FILE::addVersion(const STRING& localPath, const STRING& description)
{
    struct stat info;
    // The file's modification time is sent along with its content, so that the stored version and
    // the local file can later be compared by time.
    if (qor::statFile(localPath, &info) != 0)
        throw qor::LibraryException(refusalText(Refusal::fileNotFound));
    qor::ArrayOfData bytes;
    bytes.readFromFile(localPath);
    const STRING mime = mimeTypeLookup().getMimeType(localPath);
    LedraService& server = service();
    guardedRemoteCall([&] {
        return server.sAddVersion(record.id, mime, description, bytes, static_cast<int32_t>(info.st_mtim.tv_sec));
    });
    // The cached version is out of date once another was added. It is dropped before the status is
    // refreshed, so that no status is derived from the old record.
    currentVersion.id = 0;
    getLocalStatus(true);
}

// True means that the file differs or cannot be compared, because it is missing or there is no
// current version; in the latter cases the two dates are not set. Only modification times are
// compared, never content.
bool THE_REMOTE_FILE::compareWithLocalFile(const STRING& localPath, qor::DateTime* localDate,
                                           qor::DateTime* repositoryDate)
{
    const VersionRecord_t& current = getVersions();
    struct stat info;
    if (qor::statFile(localPath, &info) != 0 || current.id == 0)
        return true;
    if (repositoryDate)
        *repositoryDate = dateTimeOfSeconds(current.modifiedDate);
    if (localDate)
        *localDate = dateTimeOfSeconds(info.st_mtim.tv_sec);
    // The absolute difference is taken, so a local file older than the version counts as changed
    // just like a newer one.
    return std::llabs(static_cast<long long>(info.st_mtim.tv_sec) - current.modifiedDate) > sameTimeSeconds;
}

// A negative number stands for the working copy; any other is downloaded to a temporary file of
// its own. An empty path on either side is refused before the comparison.
STRING THE_REMOTE_FILE::diffVersions(int32_t version, int32_t otherVersion)
{
    if (PARENTID < 1)
        throw qor::LibraryException(refusalText(Refusal::noFileLocalPath));
    std::vector<STRING> fresh;
    // Removes the downloaded files on every way out, exceptions included. The working copy is not
    // entered in the list, so it is left in place.
    struct Cleanup {
        std::vector<STRING>& files;
        ~Cleanup()
        {
            for (const STRING& file : files)
                qor::removeFile(file);
        }
    } cleanup{fresh};
    const auto fileOf = [&](int32_t which) {
        if (which < 0)
            return workingCopy();
        // The name is listed before the download starts, so that a failed download also has its
        // file removed.
        fresh.push_back(freshTemporaryFile());
        download(which, false, fresh.back());
        return fresh.back();
    };
    const STRING first = fileOf(version);
    const STRING second = fileOf(otherVersion);
    if (first.isEmpty() || second.isEmpty())
        throw qor::LibraryException(refusalText(Refusal::noFileLocalPath));
    return qor::diffFiles(first, second);
}

bool THE_REMOTE_FILE::canReserve()
{
    LedraService& server = service();
    return guardedRemoteCall([&] { return server.sCanReserve(record.id); }) != 0;
}

bool THE_REMOTE_FILE::isReservedByMe(bool)
{
    // The local comparison of computer names comes first and spares a call to the service for
    // files reserved elsewhere or not at all. Both tests must hold.
    if (!(reservedOn == getComputerName()))
        return false;
    LedraService& server = service();
    return guardedRemoteCall([&] { return server.sCanUnreserve(record.id); }) != 0;
}

// Reserves on the service, then locally, and then brings the working copy up to date. The early
// returns below leave the reservation in force and only skip the download.
void THE_REMOTE_FILE::reserve(int32_t taskId)
{
    if (!canReserve())
        throw qor::LibraryException(refusalText(Refusal::cannotReserve));
    LedraService& server = service();
    // The server first: a refused reservation leaves nothing set here.
    const int32_t holder = guardedRemoteCall([&] { return server.sReserve(record.id); });
    record.reservedBy = holder;
    THE_FILE_BASE::reserve(taskId);
    const STRING path = workingCopy();
    if (path.isEmpty())
        return;
    bool existed = false;
    // Noted before the flag is lifted: a copy that was already writable may hold the user's
    // changes, so it is replaced only after a question. A read-only or missing copy is replaced
    // without one.
    const bool wasWritable = isWritableFile(path, existed);
    if (existed)
        qor::setReadOnly(path, false);
    qor::DateTime local;
    qor::DateTime repository;
    if (getVersions().id == 0 || !compareWithLocalFile(path, &local, &repository))
        return;
    if (existed && wasWritable && !askToOverwrite(writableAndChangedQuestion, repository, local))
        return;
    writeReadableVersion(0, false, path);
}

void THE_REMOTE_FILE::checkIn(bool, const STRING& description, const STRING& localPath, bool addNew)
{
    if (!isReservedByMe(false))
        throw qor::LibraryException(refusalText(Refusal::cannotUnreserve));
    LedraService& server = service();
    const STRING own = workingCopy();
    const STRING path = localPath.isEmpty() ? own : localPath;
    // A given path that names the working copy is treated as the working copy, and so becomes
    // read-only after the check-in. A file from elsewhere keeps its mode.
    const bool isOwn = localPath.isEmpty() || qor::CI_STRING(localPath) == qor::CI_STRING(own);
    if (!path.isEmpty()) {
        // The upload is skipped when the times match. It runs before the release, so an exception
        // here leaves the reservation standing.
        if (addNew && compareWithLocalFile(path, nullptr, nullptr))
            addVersion(path, description);
        if (isOwn)
            qor::setReadOnly(path, true);
    }
    guardedRemoteCall([&] { return server.sUnreserve(record.id); });
    // Called on the base class because this class's override would test and release the
    // reservation on the service a second time.
    THE_FILE_BASE::cancelReservation();
    record.reservedBy = 0;
}

void THE_REMOTE_FILE::cancelReservation()
{
    if (!isReservedByMe(false))
        throw qor::LibraryException(refusalText(Refusal::cannotCancel));
    LedraService& server = service();
    const STRING path = workingCopy();
    bool restore = false;
    if (!path.isEmpty()) {
        qor::DateTime local;
        qor::DateTime repository;
        if (compareWithLocalFile(path, &local, &repository)) {
            // The question comes before anything has changed, so a refusal leaves both the
            // reservation and the file as they were.
            if (!askToOverwrite(changesLostQuestion, repository, local))
                throw frond::SilentAbort("Abort");
            restore = true;
        }
    }
    // The server first: a refused release leaves the reservation here, so that the
    // user can still end it.
    guardedRemoteCall([&] { return server.sUnreserve(record.id); });
    // The changed copy is overwritten only after the service has released the file, and comes back
    // read-only. An unchanged copy just gets the flag.
    if (restore)
        writeReadableVersion(0, true, path);
    else if (!path.isEmpty())
        qor::setReadOnly(path, true);
    THE_FILE_BASE::cancelReservation();
    record.reservedBy = 0;
}
