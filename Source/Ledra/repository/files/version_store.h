#pragma once
// The storing of one new version of a file item from a local file, as one protocol:
//   1. the constructor copies the file's bytes into the storage folder (not yet
//      numbered) and reads its name, MIME type, size and dates, before anything is
//      locked;
//   2. write, in the caller's open transaction, locks the document's I_FILES row,
//      numbers the copy and writes its I_STORAGE row, the version row (its number the
//      highest plus one, drawn while the lock is held and drawn again should the
//      insert still meet another client's), the document's current number, the copy
//      of the previous version's attribute values and the EXIF row of an image;
//   3. after the commit, apply gives the item in memory the new version's values.
// A rollback of the transaction undoes every row and removes the copy; the object's
// destructor removes a copy that was never numbered.
//
// For the library's file items (file_item.h) only.

#include <cstdint>

#include "Source/Ledra/repository/files/file_item.h"
#include "Source/Ledra/repository/storage/storage.h"
#include "qor/date_time.h"
#include "qor/string.h"

class VersionStore {
public:
    // StoreSourceMissingError when nothing has the path's name; StorageNotSetError; the
    // failures of the copy; qor::OpenReadError when the file's information cannot be
    // read; DatabaseError from the MIME lookup.
    explicit VersionStore(const qor::STRING& localPath);

    // Writes the rows and returns the new version's number. ItemError "File record
    // not found" when the document has no I_FILES row; DatabaseError; the failures of
    // storing the copy's row and of the attribute copy.
    int32_t write(THE_FILE& file, const qor::STRING& description);

    // The item's size, date, MIME type and local status "OK"; currentVersion dropped.
    void apply(THE_FILE& file) const;

    // The bytes copied.
    int64_t size() const { return copy.size(); }

private:
    StorageCopy copy;
    qor::STRING fileName; // the local path after its last '/'
    qor::STRING mimeType;
    qor::DateTime fileCreatedDate;
    qor::DateTime fileModifiedDate;
};

// ---- The steps that every version add shares ----

// What a version row says of its file.
struct VersionFile {
    const qor::STRING& mimeType;
    const qor::STRING& fileName;
    int32_t storageId;
    const qor::DateTime& created;
    const qor::DateTime& modified;
    int64_t size;
};

// The values of a new version row: the document, the creator, the two "now" dates
// (each its own reading of the clock) and the file's.
void bindNewRow(qor::vcl::Query& insert, int32_t fileId, const VersionFile& file);

// Locks the document's I_FILES row for the caller's transaction. ItemError "File
// record not found" when there is none.
void lockFileRecord(int32_t fileId);
// Runs the version row's insert (its other parameters set) with a new ID and the next
// version number of the document; returns the number.
int32_t insertVersionRow(qor::vcl::Query& insert, int32_t fileId);
// The document's current version number.
void setCurrentVersion(int32_t fileId, int32_t version);
// Version 1 of a new document record, sharing the stored file of a version of
// another record (its MIME type, file name, dates and size; created now by the
// logged-in user): the row under a new ID, and the stored file's usage count 1 higher.
// ItemError "No version available" when the stored file's row is gone; DatabaseError.
void shareAsFirstVersion(int32_t fileId, const THE_FILE_VERSION& shared);
// The EXIF row of the version of an image stored at the path: none when the file is
// no JPEG or TIFF image, and none when its EXIF block cannot be read (the version
// stays without). DatabaseError when the row cannot be written.
void storeExifOfVersion(THE_ITEM& item, int32_t version, const qor::STRING& storedPath);
