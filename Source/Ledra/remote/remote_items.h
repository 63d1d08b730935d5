#pragma once
// The remote items: a remote folder (kind 26) mirrors one folder of a remote
// repository server, a remote file (kind 27) one file of it; an encrypted remote file
// (kind 29) derives from the remote file in the encryption module. Each has an
// ITEM_TREE row of its own, which binds it to its item on the service (REMOTE_ID) and,
// for a folder, to its server (REMOTE_SERVER_ID); a file uses its parent folder's
// server. Versions and reservations live on the server; a file keeps a working copy
// in its folder's local directory.
//
// Every load of a remote folder's children asks the service for the folder's content
// and brings the stored children in line with it. What the service no longer lists
// is purged only in the local mirror: nothing a sync does deletes on the server. A
// purge the user asks for deletes on the server, except inside the purge of a
// top-level remote folder (whose mirror alone goes).
//
// Failures of the service reach the caller as rethrowRemoteFailure raises them.

#include <cstdint>
#include <unordered_map>

#include "Source/Ledra/remote/service/remote_records.h"
#include "Source/Ledra/repository/files/file_kinds.h"
#include "Source/Ledra/repository/folders/folder_factories.h"
#include "Source/Ledra/repository/folders/local_folder.h"
#include "qor/array.h"

class LedraService;
class RemoteServerList;

// The server list of the installed source (remote_services.h); null when none is
// installed.
RemoteServerList* remoteServers();

// The local item date (item_dates.h) of the service's seconds since 1970 UTC.
double itemDateOfRemoteSeconds(int64_t seconds);
// The current time so converted.
double remoteNow();

// Whether a name from the service can be one local file name: not empty, not "." or
// "..", without "/", "\", ":" or NUL.
bool isPlainRemoteName(const qor::STRING& name);

// A record's name and description into a remote item (the name compared with the
// display name, exactly); true when either changed. Its dates, which count as no
// change.
bool takeRecordNames(THE_ITEM& item, const ItemRecord_t& r);
void takeRecordDates(THE_ITEM& item, const ItemRecord_t& r);

// Whether this thread runs a purge that must not reach the service.
bool purgingLocallyOnly();

class THE_REMOTE_FOLDER : public THE_LOCAL_FOLDER {
public:
    THE_REMOTE_FOLDER(const FACTORY_BASE* factory, int32_t id, uint32_t kindFlags);

    // Set while the folder is purged as part of a purge that must not reach the
    // service; never stored.
    bool localPurgeOnly = false;
    int32_t remoteServerId = 0; // REMOTE_SERVER_ID
    // The folder's record on the service; record.id is REMOTE_ID: above 0 the server
    // folder, 0 below a remote folder while not yet on the service, and in a top-level
    // folder the id typed at its creation (-1 for none).
    ItemRecord_t record;

    // localPurgeOnly, or, when it is false and the parent is a remote folder, the
    // parent's answer (which it then keeps).
    bool isLocalPurgeOnly();
    // Fills a new folder: name, description, parent (setParent without force), local
    // path (a final '/' added), remote id; below a remote folder the server, parent id,
    // mode, group, permission item (the parent's ID when it has none) and the
    // effective permissions come from the parent, else the server id given.
    void setup(const qor::STRING& name, const qor::STRING& description, THE_ITEM* parent, const qor::STRING& localPath,
               int32_t remoteId, int32_t serverId);
    // Takes the record; true when the name or description changed. The dates follow
    // the record and do not count as a change.
    bool updateFromRecord(const ItemRecord_t& r);
    // The row (THE_LOCAL_FOLDER's save) keeping the item's dates, with the remote
    // columns; PERMISSION_ID becomes ID when it was 0.
    void storeLocally();
    // The index of the first loaded child that is a remote folder, else a remote file,
    // of that remote id; -1 for none.
    int findChildByRemoteId(int32_t id);

    // The stored children, then the service's content matched against them (see
    // above); the stored children alone without a server, without a list in the
    // answer, and during a local-only purge.
    // THE_LOCAL_FOLDER's load, then REMOTE_SERVER_ID and REMOTE_ID.
    void loadFromDataSet(const qor::vcl::Query& row) override;
    ItemList& loadChildren() override;
    // Below a remote folder the record goes to the service first (sUpdateItem; a new
    // id is taken); then storeLocally. A failure of the service stores nothing.
    void save() override;
    // Kinds 26, 27 and 29 as registered.
    void getCreatableFactories(FactoryList& list) override;
    bool acceptsDroppedFiles() override;
    // A local file: to the remote file of that display name (without regard to case)
    // a version; without one, a new remote file whose first version it is.
    void importFile(const qor::STRING& localPath) override;
    // A local directory: the child of that name (a new remote folder when none) takes
    // its entries; a symbolic link to a directory is not entered.
    void importDirectory(const qor::STRING& localPath) override;
    const ItemColumn* getColumns() override;
    int getColumnCount() override;
    const int* getDefaultColumnWidths() override;
    // By the folder's sort column; Status puts files not "OK" first.
    void sortChildren() override;
    // Column 6 the local status of a file child, empty for others.
    qor::STRING drawCell(int column, int child, ItemCanvas& canvas, const CellRect& cell) override;
    ItemIcon getBitmap() override;
    // The local mirror, then (unless local-only) sDeleteItem on the service.
    void purge() override;
    // Writes each remote file that is not "OK" and not reserved by the user, read-only,
    // into the folder's directory (none without one); with recursive the remote
    // sub-folders too. Exception "Not connected!" before anything is loaded when the
    // server has not answered yet. A stop ends it between two files.
    bool refresh(bool interactive, std::ostream* log) override;
    void refreshFiles(bool recursive);

    // The service of the folder's server; null when the list has no such server.
    LedraService* findService() const;

private:
    // Remote id to the index of the first loaded remote child of that id.
    using ChildIndex = std::unordered_map<int32_t, uint32_t>;
    ChildIndex indexChildren();
    // Matches the loaded children against the service's records.
    void syncChildren(const qor::Array<ItemRecord_t>& records);
    // Stores a child made for a record; when another client stored it first, the
    // children are loaded again and the record matched with the stored one (true:
    // the children were loaded again).
    bool storeNewChild(const ItemPointer& child, const ItemRecord_t& r);
    // One record taken; true when the children were loaded again.
    bool applyRecord(const ItemRecord_t& r, ChildIndex& index);
};

class THE_REMOTE_FILE : public THE_FILE_BASE {
public:
    THE_REMOTE_FILE(const FACTORY_BASE* factory, int32_t id, uint32_t kindFlags);

    ItemRecord_t record;          // the file's record on the service; record.id is REMOTE_ID
    VersionRecord_t currentVersion; // id 0: not loaded, or no single current version
    qor::STRING sourcePath;       // uploaded as a new version by the next save

    // Fills a new file (the dates are the service's seconds).
    void setup(const qor::STRING& name, const qor::STRING& description, THE_ITEM* parent, const qor::STRING& sourcePath,
               const qor::STRING& mimeType, int32_t remoteId, int64_t createTime, int64_t modifyTime);
    // Takes the record; true when the name or description changed, or when the
    // service reports no reservation for a file reserved here (the local fields are
    // then cleared). A reservation the service reports is not copied.
    bool updateFromRecord(const ItemRecord_t& r);
    // The current version, asked of the service when it is not loaded. Exception
    // "Illegal result" for an answer without list.
    const VersionRecord_t& getVersions();
    // sDeleteVersion; the current version is asked again at its next use.
    void deleteVersion(int32_t versionId);
    // The row (THE_FILE_BASE's save) keeping the item's dates, with REMOTE_ID.
    void storeLocally();
    // The working copy: the parent folder's path and the display name; empty without a
    // path or for a name that is no plain file name.
    qor::STRING workingCopy();

    // The service of the parent folder's server; Exception "Remote server not found: "
    // and the server id when there is none.
    LedraService& service();

    // The record to the service (a new id taken), a pending upload, then storeLocally.
    void save() override;
    // THE_FILE_BASE's load and REMOTE_ID. The current version is asked at first use.
    void loadFromDataSet(const qor::vcl::Query& row) override;
    // "RESERVED_BITMAP" while the service reports a reservation.
    ItemIcon getOverlayBitmap() override;
    // The local rows, then sDeleteItem unless the parent purges locally only.
    void purge() override;
    // Keeps the newest versions (the latest createDate, then the higher id) and the
    // current one.
    void purgeVersions(int versionsToKeep) override;
    qor::STRING getFileName() override;
    // Downloads a version (0: the current one) whole: into a new file beside the
    // target, renamed over it only after a 200 answer with all its body; else
    // Exception "Download failed: " and the status and its text (or the socket's
    // text), the old file untouched. Mode 0644, 0444 read-only, less the umask;
    // version 0 takes the version's times. No target: the working copy (version 0,
    // not downloaded when it is reserved here or unchanged) or the temporary folder.
    qor::STRING writeVersionToFile(int32_t version, bool readOnly, const qor::STRING& target) override;
    bool canAddVersion() override;
    // Uploads the file (Base64, its modification time). Exception "File not found".
    void addVersion(const qor::STRING& localPath, const qor::STRING& description) override;
    // True when nothing is at the path or there is no current version; else whether
    // the times lie more than 3 seconds apart.
    bool compareWithLocalFile(const qor::STRING& localPath, qor::DateTime* localDate,
                              qor::DateTime* repositoryDate) override;
    // Both versions downloaded into fresh files of the private temporary folder,
    // removed afterwards; a negative version is the working copy. Exception "No local
    // Path".
    qor::STRING diffVersions(int32_t version, int32_t otherVersion) override;
    bool canReserve() override;
    // Reserved on this computer and the service says the user holds it.
    bool isReservedByMe(bool strict) override;
    // sReserve first, then the local fields and the working copy.
    void reserve(int32_t taskId) override;
    void checkIn(bool branch, const qor::STRING& description, const qor::STRING& localPath, bool addVersion) override;
    // sUnreserve before the local fields are cleared.
    void cancelReservation() override;

protected:
    // The version (0: the current one) fetched whole into the path, which another
    // file replaces only once it holds the whole body.
    void download(int32_t version, bool readOnly, const qor::STRING& path);
    // The version as the user reads it over the path: here the download itself; the
    // encrypted kind decrypts it. Serves writeVersionToFile, the reservation's working
    // copy and its restore on cancel (a diff compares the stored bytes).
    virtual void writeReadableVersion(int32_t version, bool readOnly, const qor::STRING& path);
};

// Kind 26: below any stored folder outside web folders.
class FACTORY_REMOTE_FOLDER : public FACTORY_LOCAL_FOLDER {
public:
    FACTORY_REMOTE_FOLDER();
    ItemPointer createItem(int32_t id) const override;
    ItemCreateDialog* getCreateForm() const override;
    ItemPointer createWithDialog(THE_ITEM* parent) const override;
};

// Kind 27: below a remote folder, with the file's dialog.
class FACTORY_REMOTE_FILE : public FACTORY_FILE {
public:
    FACTORY_REMOTE_FILE();
    ItemPointer createItem(int32_t id) const override;
    ItemPointer createWithDialog(THE_ITEM* parent) const override;

protected:
    // For the kinds made as remote files, each with its own row.
    explicit FACTORY_REMOTE_FILE(const ItemKindRow& row);
};

// What the remote folder's create dialog hands its factory.
class RemoteFolderCreateDialog : public virtual SyncFolderCreateDialog {
public:
    // The id as typed.
    virtual qor::STRING getRemoteFolderId() const = 0;
    // The id of the server chosen; Array Index Range Error when none is.
    virtual int32_t getRemoteServerId() const = 0;

protected:
    ~RemoteFolderCreateDialog() = default;
};
