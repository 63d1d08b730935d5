#pragma once
// The check-in of a file item (THE_FILE::checkIn, file_item.h) in its two steps, so
// that a walk can check many files in under one transaction:
//   1. the constructor refuses a file the user does not hold, tests the local copy
//      and, when it changed, copies its bytes into the storage folder (VersionStore,
//      version_store.h), before anything is locked;
//   2. write, in a transaction scope of its own (a savepoint when the caller has one
//      open), branches, stores the version and ends the reservation. What follows the
//      commit (the item's new values, the own copy's times and read-only flag) waits
//      for the outermost commit. A failure rolls back this scope alone: the file's
//      rows, its stored copy and the item's reservation fields are as they were.

#include <cstdint>
#include <memory>

#include "Source/Ledra/repository/files/file_item.h"
#include "qor/string.h"

class VersionStore;

class FileCheckIn {
public:
    // The arguments of THE_FILE::checkIn; its failures before anything is stored.
    FileCheckIn(THE_FILE& file, bool branching, const qor::STRING& description, const qor::STRING& givenPath,
                bool addingVersion);
    ~FileCheckIn();
    FileCheckIn(const FileCheckIn&) = delete;
    FileCheckIn& operator=(const FileCheckIn&) = delete;

    // The failures of THE_FILE::checkIn after the copy.
    void write();

    // Whether a version is added; the bytes copied into the storage folder for it.
    bool addsVersion() const { return newVersion != nullptr; }
    int64_t bytesStored() const;

private:
    qor::SharedObjectPointer<THE_FILE> file;
    bool branching;
    qor::STRING description;
    qor::STRING path;
    bool ownCopy = false;
    std::shared_ptr<VersionStore> newVersion;
    qor::STRING storedCopy;
    bool onlyDateChanged = false;
};
