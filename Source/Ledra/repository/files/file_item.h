#pragma once
// The file items, the documents of the tree. THE_FILE_BASE adds to THE_ITEM the MIME
// type, the reservation and the current version's size and date, and twelve virtual
// operations that the reservation, version and local-copy code calls.
// THE_FILE is the versioned document: its ITEM_TREE row names an I_FILES record,
// shared by all links of the document, whose numbered I_FILE_VERS rows each point to
// a stored file (storage.h). THE_LANGUAGE_ITEM is a translation below a multi-language
// document (THE_LANGUAGE_DOC); THE_FILE_REF is a file found in a mirrored local
// directory and keeps no versions.
//
// The file holds: the local status texts; the classes in the order above; the helpers
// that take a file item. The code: rows, permissions, icons, info texts, the XML
// attributes, opening, the folder of the local copy and the file reference in
// file_item.cpp; local file names in file_local_path.cpp; adding and deleting versions
// and branching in file_versions.cpp (the storing protocol in version_store.h);
// writing and comparing version files in file_version_files.cpp; the local status in
// file_local_status.cpp; reserving, checking in and cancelling in
// file_reservation.cpp; links, copies, locks, the delete test and purging in
// file_links.cpp; the kinds' factories in file_kinds.h; the statements in
// file_statements.h.
//
// Every version add and delete is one transaction: the bytes are copied into the
// storage folder first, then the rows commit together or not at all, and a rollback
// removes the copy. Reservations reach the database only through save, and only over
// the reservation the item knew (reservation_row.h): of two clients reserving one
// file, one holds it. A check-in's branch, new version and ended reservation are one
// transaction; so are a link, a copy and a purge of one item, whose usage counts
// change by SQL arithmetic, so that two clients linking or purging at once count
// right.

#include <cstdint>
#include <memory>

#include "Source/Ledra/repository/files/reservation_row.h"
#include "Source/Ledra/repository/items/item.h"
#include "Source/Ledra/repository/storage/file_version.h"
#include "qor/date_time.h"
#include "qor/string.h"

namespace qor::vcl {
class Transaction;
}
class VersionStore;

// The status texts of a file's local copy (THE_FILE_BASE::getLocalStatus); empty
// before it was first worked out.
namespace LocalStatus {
constexpr const char* missing = "missing";   // no local copy
constexpr const char* newer = "newer";       // the local copy is later than the version
constexpr const char* older = "older";       // it differs and is not later
constexpr const char* reserved = "reserved"; // the same, and reserved; also after a reservation
constexpr const char* ok = "OK";             // the same; also after a check-in, a cancel or a new version
constexpr const char* noParent = "-";        // the item has no parent
} // namespace LocalStatus

class THE_FILE_BASE : public THE_ITEM {
public:
    THE_FILE_BASE(const FACTORY_BASE* factory, int32_t id, uint32_t kindFlags);
    ~THE_FILE_BASE() override;

    // ---- Fields, after THE_ITEM's ----
    qor::STRING mimeType;    // of the current version
    qor::STRING reservedOn;  // RESERVEDON: the computer of the reservation; empty when not reserved
    qor::STRING localStatus; // of the local copy (LocalStatus)
    int32_t reservedBy = 0;  // RESERVEDBY: the reserving user; 0: not reserved
    int32_t reservedFor = 0; // RESERVEDFOR: the task the reservation is for; 0: none
    qor::DateTime fileModifiedDate = dayZero(); // of the current version's file
    int64_t fileSize = 0;                       // of the current version's file
    // The reservation columns as the item last read or wrote them: what save writes
    // over.
    Reservation knownReservation;

    // ---- Virtual operations after THE_ITEM's ----
    // The name of the local file the current version was added from.
    virtual qor::STRING getFileName() = 0;
    // Writes a stored version (0: the current one) to a local file (empty: the
    // item's local file name) and returns the path.
    virtual qor::STRING writeVersionToFile(int32_t version, bool readOnly, const qor::STRING& target) = 0;
    // The local file name of the item in the directory: the directory, the display
    // name, and an extension fitted to the MIME type; "*" and "?" of the display name
    // replaced by "_" (a directory may hold them). Empty for an empty directory and for
    // a display name that cannot be one path step (empty, ".", "..", holding '/').
    virtual qor::STRING makeLocalPath(const qor::STRING& directory);
    // Whether the user may add a version.
    virtual bool canAddVersion() = 0;
    // Stores the local file as the new current version.
    virtual void addVersion(const qor::STRING& localPath, const qor::STRING& description) = 0;
    // Whether the local file differs from the current version; the local file's date
    // and the version's into the out-values given (either may be null).
    virtual bool compareWithLocalFile(const qor::STRING& localPath, qor::DateTime* localDate,
                                      qor::DateTime* repositoryDate) = 0;
    // The line differences of a version and another version (below 1: the
    // reservation's local copy); empty when their contents are equal.
    virtual qor::STRING diffVersions(int32_t version, int32_t otherVersion) = 0;
    // Whether the user may reserve the file; whether it is reserved by him.
    virtual bool canReserve() = 0;
    virtual bool isReservedByMe(bool strict) = 0;
    // Reserves the file for the task (0: none): here only the fields, by the
    // logged-in user on this computer, local status "reserved".
    virtual void reserve(int32_t taskId);
    // Ends the reservation; with addVersion it stores the local copy first, without
    // it nothing is stored or branched.
    virtual void checkIn(bool branch, const qor::STRING& description, const qor::STRING& localPath,
                         bool addVersion) = 0;
    // Ends the reservation: here only the fields, local status "OK".
    virtual void cancelReservation();

    // The status of the local copy, cached (localStatus): unless refresh, a text worked
    // out before is returned as it is. Otherwise "-" without a parent; the text stays
    // as it was when the parent has no local path; else, for the local copy (the
    // parent's path and the display name): "missing" when nothing can be reached there;
    // when compareWithLocalFile finds it different, "newer" when its date is later than
    // the version's (by date, then by time of day), else "older"; when it is the same,
    // "reserved" while reserved, else "OK". The failures of compareWithLocalFile.
    const qor::STRING& getLocalStatus(bool refresh);

    // ---- Overrides of THE_ITEM ----
    // THE_ITEM's save and the reservation columns (reservation_row.h), in one
    // transaction: for a stored item, before its row and only when they differ from
    // knownReservation; for a new one always, after the insert. When another client
    // changed the columns meanwhile, nothing of the save is stored, the item takes the
    // row's reservation (local status "reserved" or "OK") and the save fails with
    // ItemError "Item cannot be reserved" (a reservation was set or changed) or "Item
    // cannot be unreserved" (it was cleared).
    void save() override;
    // The reservation (also as knownReservation) and MIME type, then THE_ITEM's load
    // (whose permissions then see the reservation).
    void loadFromDataSet(const qor::vcl::Query& row) override;
    // "RESERVED_BITMAP" while reserved, else none.
    ItemIcon getOverlayBitmap() override;
    // "FILE_BITMAP".
    ItemIcon getBitmap() override;
    // Writes the current version to the local file (a copy reserved on this computer
    // stays) and opens it with the default application (open_file.h).
    void open() override;
    // The directory of the item's local copy: the path of the folder given (the parent
    // when none), or the private temporary directory when there is no folder or its
    // path is empty. The item's name is not part of it.
    qor::STRING getPath(THE_ITEM* folder) override;

private:
    // Writes the wanted reservation over knownReservation in the transaction; when
    // another client changed the row, rolls the transaction back, takes the row's and
    // fails.
    void storeReservation(qor::vcl::Transaction& transaction, const Reservation& wanted);
};

class THE_FILE : public THE_FILE_BASE {
public:
    THE_FILE(const FACTORY_BASE* factory, int32_t id, uint32_t kindFlags);
    ~THE_FILE() override;

    // ---- Fields, after THE_FILE_BASE's ----
    int32_t fileId = 0; // FILE_ID: the I_FILES record; 0 until the first save
    // A local file stored as the first version at the next save; cleared by a save
    // that succeeds.
    qor::STRING sourcePath;
    // Where the item's local copy is: worked out at load, followed by save. (It hides
    // THE_ITEM::localPath, the path cache that file items do not use.)
    qor::STRING localPath;
    // The current version, loaded on first use; dropped when a version is added or
    // deleted.
    std::unique_ptr<THE_FILE_VERSION> currentVersion;

    // Loads currentVersion when it is absent and copies its size, date and MIME type
    // into the item; nothing when it is there. DatabaseError.
    void loadCurrentVersion();
    // Takes the current version read elsewhere (several files' at once) as
    // loadCurrentVersion would have loaded it.
    void takeCurrentVersion(const THE_FILE_VERSION& version);

    // Makes an existing version current again: a new version row sharing its stored
    // file (whose usage count rises by 1), with its MIME type, file name, dates and
    // size, attribute values and EXIF data, in one transaction. ItemError "Permission
    // denied" unless canAddVersion; "No version available" for a version that does not
    // exist; DatabaseError. Nothing stays after a failure.
    void addVersionFromStorage(int32_t version);

    // Deletes the version row of that I_FILE_VERS id with its EXIF and attribute rows
    // and releases its stored file (storage.h); with updateCurrent the document's
    // current number becomes its highest one left (0 when none is left) and
    // currentVersion is loaded anew. One transaction. A row that is gone already
    // (another client deleted it) releases nothing. ItemError "Permission denied",
    // with nothing changed, without Delete Version (rightsNow); the failures of
    // releaseStoredFile; DatabaseError.
    void deleteVersion(int32_t versionId, int32_t storageId, bool updateCurrent);

    // A new item of the file's kind below the target sharing its document record: the
    // name given, else the file's OLD_NAME, else its NAME; no description; the file's
    // own access-control entries (read when they are not); COPYID the file's ID; the
    // record's usage count 1 higher. Row, entries and count in one transaction, the
    // count by SQL arithmetic. The failures of setParent (no force: "Target not
    // acceptable" below a target the kind does not take), before anything is stored,
    // and of save; nothing stays after one.
    qor::SharedObjectPointer<THE_FILE> createLink(THE_ITEM* target, const qor::STRING& name);

    // Gives the item a document record of its own, apart from its links: a new
    // I_FILES row (usage count 1) whose version 1 shares the stored file of the
    // current version (its usage count 1 higher; a document without a version gets
    // no version row and current number 0), the old record's usage count 1 lower, the
    // new FILE_ID saved; one transaction, counts changed by SQL arithmetic. The older
    // versions and their rows stay with the old record. NUM_LINKS becomes 1. ItemError
    // "There are no other links" when NUM_LINKS is 1 or less; the failures of the
    // statements and of save, after which the item is as before.
    void branch();

    // ---- Overrides of THE_ITEM ----
    // The size of the current version's file and " Bytes": "5368709120 Bytes".
    qor::STRING getInfoText() override;
    // THE_ITEM's; then, unless the user is a System Administrator, a file reserved by
    // another user shows him only See Contents.
    int32_t loadPermissions() override;
    // What loadPermissions leaves of the granted bits for a file reserved by that user.
    static int32_t permissionsWhenReservedBy(int32_t granted, int32_t reservedBy);
    // In one transaction: THE_FILE_BASE's save, the I_FILES record of a new document
    // (usage count 1, version 0), FILE_ID, and, when sourcePath names something, that
    // file as the first version (its bytes copied before the transaction). Otherwise a
    // local copy of the item whose name or folder changed is renamed to its new local
    // name, never over an existing file; when that fails, localPath keeps the old path.
    // sourcePath is cleared. The failures of the steps; nothing stays after one.
    void save() override;
    // THE_FILE_BASE's load, the file id, the current version's date and size, and
    // localPath: makeLocalPath of the parent's directory (getPath).
    void loadFromDataSet(const qor::vcl::Query& row) override;
    // Reported as "Copying" with the display name; null when a stop is requested.
    // With link, a link to the file below the target (createLink with the new name).
    // When the copy map holds the file's document, a link to the item made for it, named
    // as this item's copy would be: a document met twice in one copy stays one
    // document. Otherwise, in one transaction: the factory's copy (its own record, usage
    // count 1), a version 1 sharing the stored file of the current version (whose usage
    // count rises by 1; none for a file without a version), the record's current
    // number 1, and, with moveReservation and a reservation of the user on this
    // computer (isReservedByMe (true)), the reservation handed to the copy (for no
    // task) and both saved; no local file is touched. Then the copy map takes the
    // document with the copy's ID. The copy, or null when the factory made none. The
    // failures of createCopy, createLink and the statements; nothing of this item's
    // copy stays after one, the items copied before do.
    ItemPointer copyTo(CopyMap& copyMap, THE_ITEM* target, bool link, bool moveReservation,
                       const qor::STRING& newName) override;
    // Whether the file is reserved, on that computer (exact comparison) unless it is
    // empty, by that user unless 0.
    bool hasReservations(const qor::STRING& computerName, int32_t userId) override;
    // Without Modify nothing. Locks the current version (read when it is not) unless it
    // is locked already: "Locking" with the display name pushed, the row updated, the
    // status popped; nothing after a stop. The cached version keeps its flag.
    void lockVersions() override;
    // Without Modify nothing. THE_ITEM's ("Unlocking"), then every version of the
    // document record unlocked, for all its links, also after a stop.
    void unlockVersions() override;
    // THE_ITEM's attributes, then "mimeType" and "fileSize" in plain decimal digits.
    void getXmlAttributes(qor::xml::ElementSink& element) override;
    // False while reserved unless isReservedByMe (false), and while any version of the
    // document is locked; otherwise THE_ITEM's test.
    bool canDelete(bool allowTrashed, bool recursive) override;
    // ItemError "Cannot purge items not deleted" for a movable file outside the trash
    // (a translation is purged where it is) and "Cannot purge item" when canDelete
    // (true, false) says no, both without line break or path; a stop requested during
    // the check ends it quietly. Then THE_ITEM's purge, in whose transaction the record
    // loses one user and, when that was its last (the count read in the same
    // transaction below 1), every version goes (deleteVersion, releasing the stored
    // files no other version uses once the transaction has committed) with the record.
    void purge() override;
    // THE_ITEM's report ("Purging Versions"); with Delete Version and no stop, in one
    // transaction, the versions from the newest down: the first versionsToKeep (at
    // least 1) stay, of the others every unlocked one is deleted (deleteVersion) but the
    // document's current one. The current number stays.
    void purgeVersions(int versionsToKeep) override;
    // ---- Overrides of THE_FILE_BASE ----
    // currentVersion's fileName.
    qor::STRING getFileName() override;
    // Writes the version's stored file to the target: for version 0 the directory of
    // an empty target is getPath, else the private temporary directory, and the
    // target is makeLocalPath there (ItemError "Illegal item name: " and the display
    // name when there is none). The current version of a file reserved on this
    // computer is never written over the user's working copy: an empty target, or one
    // naming the reservation's local copy or the item's local file, stays as it is;
    // another target is written. Otherwise a target that
    // differs from the version (a missing one, another size, modification times more
    // than 2 seconds apart) is made writable, its folders made, and the stored file
    // copied over it with its times; a written target gets mode 0644 less the umask.
    // With readOnly the target gets mode 0444 less the umask, written or not. Versions
    // never carry exec bits. ItemError "No version available" for a version that does
    // not exist; the file layer's errors of the copy.
    qor::STRING writeVersionToFile(int32_t version, bool readOnly, const qor::STRING& target) override;
    // When reserved, isReservedByMe (false); else Add Version in the permissions.
    bool canAddVersion() override;
    // Stores the local file as the new current version: its bytes copied into the
    // storage folder first, then in one transaction the document's I_FILES row locked
    // (so that two clients adding at once get two numbers), the stored file's row, the
    // version row (the highest number plus one, drawn again should another client have
    // taken it), the document's current number, the previous version's attribute
    // values and, for JPEG and TIFF images, the EXIF row (an image whose EXIF block
    // cannot be read is stored without one). Then the item's size, date, MIME type and
    // local status "OK". ItemError "Permission denied" unless canAddVersion; the
    // failures of storing and of the statements. Nothing stays after a failure.
    void addVersion(const qor::STRING& localPath, const qor::STRING& description) override;
    // True, the out-values untouched, when nothing is at the path. Otherwise the local
    // file's modification time and the item's fileModifiedDate go into the out-values
    // given; true when they lie more than 3 seconds apart (as universal times). Sizes
    // are not compared.
    bool compareWithLocalFile(const qor::STRING& localPath, qor::DateTime* localDate,
                              qor::DateTime* repositoryDate) override;
    // Empty when both files have the same content, else qor::diffFiles of them. The
    // other version below 1 is the reservation's local copy (the parent's path and the
    // display name): ItemError "No local Path" when the parent has no path. A file
    // that cannot be read raises its read error (qor::OpenReadError, qor::ReadError).
    qor::STRING diffVersions(int32_t version, int32_t otherVersion) override;
    // Not reserved, and the user has Add Version.
    bool canReserve() override;
    // False when not reserved; true for a System Administrator unless strict; false
    // when reserved by another user or on another computer; else whether the user has
    // Add Version.
    bool isReservedByMe(bool strict) override;
    // The reservation (THE_FILE_BASE's fields) and the working copy refreshed. ItemError
    // "Item cannot be reserved" unless the item is new (ID 0) or canReserve. A new item
    // gets the fields alone. Otherwise, when the reservation's local copy is known and
    // the current version exists, the copy is made writable and, when the local change
    // test finds it changed, the stored file is copied over it with its times: without
    // a question when it was missing or read-only, else after the question "File is
    // writable and changed." with both dates and "Overwirte?" (Yes and No, caption
    // "Ledra", through frond/dialogs.h); No keeps it and the file is reserved all the
    // same. The failures of the copy, after the fields are set.
    void reserve(int32_t taskId) override;
    // Stores the local file as a new version when it changed and ends the reservation,
    // saving the item. The path is the reservation's local copy when empty ("the own
    // copy", also when equal to it byte for byte). ItemError "Item cannot be
    // unreserved" unless isReservedByMe (false). The branch flag counts only with more
    // than one link. A version is added (on a new branch when asked) when the file has
    // no version yet, when the path names nothing (StoreSourceMissingError), when its
    // size differs from the current version's, or when its MD5 digest differs from the
    // stored file's; equal digests more than 3 s apart mean only the date changed.
    // The bytes are copied into the storage folder first; branch, version and ended
    // reservation commit in one transaction. After the commit the own copy gets the
    // stored file's times when only its date changed, and becomes read-only. A failure
    // stores nothing, leaves the local file as it was and the item reserved (or, when
    // another client changed the reservation, holding the row's; "Item cannot be
    // unreserved"). Without addVersion the path and the branch flag do not count:
    // nothing is stored, the reservation ends and the own copy, when there is one,
    // keeps its bytes and becomes read-only.
    void checkIn(bool branch, const qor::STRING& description, const qor::STRING& localPath,
                 bool addVersion) override;
    // Ends the reservation (THE_FILE_BASE's fields) and restores the working copy.
    // ItemError "Item cannot be canceled" unless isReservedByMe (false). When the
    // reservation's local copy is known and the current version exists: a missing copy
    // is written from the stored file; a changed one only after the question "You have
    // made changes. They will be lost." with both dates and "Overwirte?", any answer
    // but Yes raising frond::SilentAbort ("Abort") with nothing changed; then the copy
    // is read-only. A file without a version leaves its copy as it is.
    void cancelReservation() override;

    // ---- How the local file and a stored version correspond ----
    // Every road that stores a version (addVersion, save's first version, check-in)
    // and every road that refreshes a working copy (reserve, cancel) goes through
    // these, so that a kind storing its versions in another form than the local file
    // changes them here alone.
    // The store of the local file's bytes as the next version (shared: a tree walk keeps
    // it until its group commits): here the file itself.
    virtual std::shared_ptr<VersionStore> takeVersionFile(const qor::STRING& localPath);
    // The size a local copy of the version has: here the stored file's.
    virtual int64_t localCopySize(const THE_FILE_VERSION& version);
    // Whether the local file holds the version's document: here by the MD5 digests.
    virtual bool localCopyHoldsVersion(const THE_FILE_VERSION& version, const qor::STRING& path);
    // Writes the version as a local copy with the stored file's times (copyStoredFile).
    virtual void writeLocalCopy(const THE_FILE_VERSION& version, const qor::STRING& path);

protected:
    // deleteVersion without the right's test, for the purges, which test their own.
    void removeVersion(int32_t versionId, int32_t storageId, bool updateCurrent);
    // Writes the version's rows in one transaction and applies them after the commit.
    void addStoredVersion(VersionStore& store, const qor::STRING& description);

    // Inside purge's transaction: the document record loses this item as a user (its
    // versions and the record go with the last one), then THE_ITEM's rows.
    void deleteRows() override;
};

// A translation below a multi-language document.
class THE_LANGUAGE_ITEM : public THE_FILE {
public:
    using THE_FILE::THE_FILE;
    ~THE_LANGUAGE_ITEM() override;

    // The directory and the document's display name with the translation's display
    // name put before its last "." (or appended): manual.html and _de give
    // manual_de.html; the registered extension of the MIME type appended when the
    // name's type is another. No "*" or "?" is replaced. Empty for an empty directory
    // and when the result cannot be one path step.
    qor::STRING makeLocalPath(const qor::STRING& directory) override;
};

// A file found in a mirrored local directory; it keeps no versions.
class THE_FILE_REF : public THE_ITEM {
public:
    THE_FILE_REF(const FACTORY_BASE* factory, int32_t id, uint32_t kindFlags);
    ~THE_FILE_REF() override;

    // ---- Fields, after THE_ITEM's ----
    // The referenced local file. (It hides THE_ITEM::localPath, getPath's cache.)
    qor::STRING localPath;
    qor::STRING md5Checksum; // MD5_CHECKSUM: the checksum text the folder refresh recorded
    int64_t fileSize = 0;    // of the local file, read when the item is loaded

    // ---- Overrides of THE_ITEM ----
    // The size and " Bytes".
    qor::STRING getInfoText() override;
    // THE_ITEM's save keeping the item's dates (those of its local file), with the
    // checksum, in one transaction; then the local file follows a new name or folder,
    // never over an existing file (when that fails, localPath keeps the old path).
    void save() override;
    // THE_ITEM's load, the checksum, and the local path (getPath) with the size of the
    // file there (0 when it is missing).
    void loadFromDataSet(const qor::vcl::Query& row) override;
    // "FOLDER_REF_BITMAP".
    ItemIcon getOverlayBitmap() override;
    // "FILE_BITMAP".
    ItemIcon getBitmap() override;
    // Opens the item's path with the default application (open_file.h).
    void open() override;
};

// A multi-language document: its translations are its children.
class THE_LANGUAGE_DOC : public THE_ITEM {
public:
    using THE_ITEM::THE_ITEM;
    ~THE_LANGUAGE_DOC() override;

    // "LANGUAGE_DOC_BITMAP".
    ItemIcon getBitmap() override;
    // The path of the folder given (the parent when none), or the private temporary
    // directory: the translations lie directly in their document's folder.
    qor::STRING getPath(THE_ITEM* folder) override;
};

// ---- Helpers ----

// The FILE_PATH of the stored file of a version of the item's document (0: the
// current one, loaded into currentVersion on first use); empty when the version does
// not exist. DatabaseError.
qor::STRING getStorageRelativePath(THE_FILE& file, int32_t version);
// The absolute path of that stored file (storedFilePath of storage.h); empty when the
// version does not exist. StorageNotSetError; BadStoragePathError.
qor::STRING getStoragePath(THE_FILE& file, int32_t version);

// The path of the name in the directory, or empty when the directory is empty or the
// name cannot be one path step (empty, ".", "..", holding '/').
qor::STRING pathInDirectory(const qor::STRING& directory, const qor::STRING& name);

// The path of the file's local copy: makeLocalPath of the directory that getPath gives
// for the folder (the file's parent when null).
qor::STRING getLocalFilePath(THE_FILE_BASE& file, THE_ITEM* folder);

// The version's record, which must exist: the current one for 0. ItemError "No
// version available" otherwise; DatabaseError.
THE_FILE_VERSION existingVersion(THE_FILE& file, int32_t version);

// Whether the path is the user's working copy of the file: the reservation's local
// copy or the item's local file (the same name, or the same file of one file system).
bool isWorkingCopy(THE_FILE& file, const qor::STRING& path);

// The reservation's local copy: the parent's path and the display name (not
// makeLocalPath); empty when the parent has no path.
qor::STRING reservationLocalCopy(const THE_FILE_BASE& file);

// Who holds the file and since when: "Reserved by <user> since <date>", the date the
// item's modified date (the save of its reservation).
qor::STRING reservedByText(const THE_FILE_BASE& file);
