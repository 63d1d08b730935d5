#pragma once
// The storage folder: every version's bytes as one file below the storage root, named
// by its storage id, with an I_STORAGE row that names the file, carries the checksum
// of its bytes and counts the versions that share it.
//
// Layout: the file of storage id n is "%08d.dat" of n (more digits from 100000000 on),
// three folder levels below the root, named by the first three pairs of characters of
// the file name; FILE_PATH is that path relative to the root, written with '/':
//     1234 -> 00/00/12/00001234.dat      123456789 -> 12/34/56/123456789.dat
//
// The folders and files made below the root take their modes from it
// (storage_modes.h), whatever the user's umask.
//
// Many clients store and release at once: a stored file is never overwritten (the
// copy takes its number without replacing anything, a number taken is skipped), its
// row is written in the caller's transaction and a rollback removes the copy again,
// usage counts change by SQL arithmetic, and the file of a deleted row goes only once
// the deletion has committed. Statements run on the calling thread's connection to
// the repository database (Source/Ledra/repository/repository_database.h).

#include <cstdint>

#include "Source/Ledra/repository/storage/file_version.h"
#include "Source/Ledra/repository/storage/storage_modes.h"
#include "qor/crypto/md5.h"
#include "qor/exceptions.h"
#include "qor/safe_save.h"
#include "qor/string.h"

// ---- Failures ----

// Storing, reading or releasing while no storage root is set.
class StorageNotSetError : public qor::LibraryException {
public:
    static constexpr const char* fixedText = "Storage folder not set";
    StorageNotSetError() : LibraryException(fixedText) {}
};

// A FILE_PATH read from the database that does not have the layout: "Bad storage
// path: " and the text.
class BadStoragePathError : public qor::LibraryException {
public:
    static constexpr const char* fixedText = "Bad storage path";
    explicit BadStoragePathError(const qor::STRING& filePath) : LibraryException(fixedText, filePath) {}
};

// A source to store that does not exist: "File " path " does not exists".
class StoreSourceMissingError : public qor::LibraryException {
public:
    explicit StoreSourceMissingError(const qor::STRING& path);
};

// A stored file whose bytes are not those its row vouches for: "Bad checksum " and the
// stored file's path.
class BadChecksumError : public qor::LibraryException {
public:
    static constexpr const char* fixedText = "Bad checksum ";
    explicit BadChecksumError(const qor::STRING& storedPath);
};

// ---- Layout ----

// "%08d.dat" of the storage id.
qor::STRING storageFileName(int storageId);
// The FILE_PATH of the storage id.
qor::STRING storageRelativePath(int storageId);
// Whether a FILE_PATH has the layout: three two-digit folders equal to the first six
// digits of a name of eight or more digits and ".dat"; '\' may stand for '/'.
bool isStoragePath(const qor::STRING& filePath);
// The absolute path of the stored file a FILE_PATH names: the storage root followed
// by it, '\' turned into '/'. StorageNotSetError; BadStoragePathError when it does not
// have the layout.
qor::STRING storedFilePath(const qor::STRING& filePath);
// The part of storedFilePath below the storage root: the FILE_PATH with '\' turned into
// '/'. BadStoragePathError when it does not have the layout.
qor::STRING storedRelativePath(const qor::STRING& filePath);

// ---- Stored files ----

// How many numbers in a row storeFile skips because something has their name already,
// before it gives up. After the first 16 the steps double (2, 4, 8, ... at most 2^20),
// so that the copies a crash left named by no row never block the numbers after them.
constexpr int storageNumbersSkipped = 1000;

// Copies the file into the storage folder and writes its I_STORAGE row (usage count 1,
// FILE_PATH, the checksum of the bytes as they were copied); returns the storage id.
// The copy and the folder levels it needs get the modes of storage_modes.h.
// The copy (with the source's times, flushed to disk) is made before any row is
// written; it then takes the number that nextKey draws, or the next free one, without
// replacing anything there. The row joins the caller's transaction (one of its own
// when none is open); when the insert fails because another client has the id, the
// copy leaves that number and a new one is drawn (qor::vcl::keyDrawAttempts times at
// most). A rollback of the row removes the copy. The same content stored twice gives
// two ids.
// StoreSourceMissingError when nothing has the source's name; StorageNotSetError; the
// file layer's errors of the copy (qor::OpenReadError for a folder, and for a root
// that cannot be looked at); qor::MakeDirectoryError for a folder level that cannot be
// made; qor::WriteError when storageNumbersSkipped numbers in a row are taken;
// DatabaseError. No row and no copy stay after a failure.
int storeFile(const qor::STRING& sourcePath);

// storeFile in its two steps, for callers that copy before they open the transaction
// that takes the row: the constructor makes the copy in the storage folder under a
// temporary name, with its checksum (the failures of storeFile's copy); store gives it
// its number and row as storeFile does (its database failures). The temporary name
// goes with the object; a stored copy stays.
class StorageCopy {
public:
    explicit StorageCopy(const qor::STRING& sourcePath);
    StorageCopy(const StorageCopy&) = delete;
    StorageCopy& operator=(const StorageCopy&) = delete;

    int store();
    // The bytes copied.
    int64_t size() const { return copy.size(); }
    // The source as the copy found it when it opened it: its dates.
    const qor::DirectoryEntry& source() const { return copy.source(); }

private:
    qor::STRING root;
    StorageModes modes; // of the copy and the folders it is published in
    qor::Md5 md5;       // fed while the bytes are copied
    qor::StagedCopy copy;
    qor::STRING checksum;
};

// One more version shares the stored file: its usage count rises by 1. False when no
// row has the id.
bool shareStoredFile(int storageId);

// One version less shares the stored file: its usage count falls by 1 and, when it
// falls below 1, the row is deleted in the same transaction (the caller's, else one of
// its own) and the file once that transaction has committed (a failure to delete it
// is ignored). An id without a row changes nothing. StorageNotSetError;
// BadStoragePathError (nothing changed) when the row's FILE_PATH does not have the
// layout; DatabaseError.
void releaseStoredFile(int storageId);

// ---- Reading stored files ----

// What a stored file is read by: the version's FILE_PATH, the checksum of its row and
// its size. The bytes count only when they have that checksum and size, taken from the
// bytes as they pass; a file cut short, emptied or changed, a folder or a link to other
// bytes in its place is a BadChecksumError naming the stored file. A row without a
// checksum (older data) is read unchecked. Both also StorageNotSetError and
// BadStoragePathError (nothing read), and the file layer's errors.

// Copies the version's stored file to target as qor::copyFile does (the copy takes the
// target's name only when complete, with the stored file's times), checked on the way:
// bytes that fail the check leave the target as it was and no copy behind.
void copyStoredFile(const THE_FILE_VERSION& version, const qor::STRING& target);
// The same without flushing the copy before it takes the target's name, for many
// copies that need not survive a crash one by one (an exported site, written anew).
void copyStoredFileUnflushed(const THE_FILE_VERSION& version, const qor::STRING& target);

// The checksum text of the version's stored file, read once and checked.
qor::STRING checkedStoredChecksum(const THE_FILE_VERSION& version);

// ---- Temporary files ----

// The process's temporary folder with a trailing '/': the one installed
// (services::tempDirectory, the background program's own), else the user's private
// temporary folder (qor/temp_dir.h). qor::MakeDirectoryError when there is none.
qor::STRING getTempDirectory();
