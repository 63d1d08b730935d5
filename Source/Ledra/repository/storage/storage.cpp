#include "Source/Ledra/repository/storage/storage.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <string>
#include <string_view>

#include "Source/Ledra/repository/repository_database.h"
#include "Source/Ledra/repository/repository_services.h"
#include "Source/Ledra/repository/session/folder_settings.h"
#include "Source/Ledra/repository/storage/file_checksum.h"
#include "Source/Ledra/repository/storage/storage_statements.h"
#include "qor/crypto/md5.h"
#include "qor/file.h"
#include "qor/safe_save.h"
#include "qor/temp_dir.h"
#include "qor/vcl/errors.h"
#include "qor/vcl/next_key.h"
#include "qor/vcl/query.h"
#include "qor/vcl/transaction.h"

using qor::STRING;
using qor::vcl::Query;
using qor::vcl::Transaction;

namespace {

// Folder levels of the layout, each named by two characters of the file name.
constexpr int folderLevels = 3;
constexpr int leastNameDigits = 8;
// Taken numbers in a row that a store skips one by one before its steps grow.
constexpr int linearSkips = 16;
constexpr const char* storedFileSuffix = ".dat";

STRING requireStorageRoot()
{
    STRING root = storageRoot();
    if (root.isEmpty())
        throw StorageNotSetError();
    return root;
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isSeparator(char c) { return c == '/' || c == '\\'; }

bool storageIdTaken(int storageId)
{
    Query query(repositoryDatabaseName, StorageSql::countStorageId);
    query.setInteger("storageId", storageId);
    query.open();
    return query.next() && query.getLargeInteger(0) > 0;
}

// Makes the missing folder levels of the storage id's file with the folders' mode.
// The deepest is tried first: it is there for all but one file in a hundred.
void makeFolderLevels(const STRING& root, int storageId, mode_t mode)
{
    const STRING name = storageFileName(storageId);
    STRING folder = root;
    for (int level = 0; level < folderLevels; ++level)
        folder += name.subString(2 * level, 2) + "/";
    const STRING deepest = folder.leftString(folder.getLength() - 1);
    try {
        qor::makeDirectoryWithMode(deepest, mode);
        return;
    } catch (const qor::MakeDirectoryError&) {
        // A level above is missing (or the folder cannot be made: said below).
    }
    folder = root;
    for (int level = 0; level < folderLevels; ++level) {
        folder += name.subString(2 * level, 2);
        qor::makeDirectoryWithMode(folder, mode);
        folder += '/';
    }
}

// Publishes the copy under the first number from candidate on that nothing has taken
// in the storage folder; returns that number. A walk's flush group makes each folder
// once (StagedCopy::publish).
int publishFrom(qor::StagedCopy& copy, const STRING& root, mode_t folderMode, int candidate)
{
    // A long run of taken numbers (the copies of groups of check-ins that a crash cut
    // off, named by no row) is crossed in growing steps, not one by one.
    const auto step = [](int skipped) {
        return skipped < linearSkips ? 1 : 1 << std::min(skipped - linearSkips + 1, 20);
    };
    for (int skipped = 0;; candidate += step(skipped), ++skipped) {
        const STRING path = root + storageRelativePath(candidate);
        if (copy.publish(path, [&] { makeFolderLevels(root, candidate, folderMode); }))
            return candidate;
        if (skipped + 1 >= storageNumbersSkipped)
            throw qor::WriteError(path, EEXIST);
    }
}

// Inserts the row of a published copy in a savepoint of its own, so that a failed
// insert leaves the caller's transaction usable. False when another client has the id.
bool insertStorageRow(int storageId, const STRING& filePath, const STRING& checksum, bool lastAttempt)
{
    Query insert(repositoryDatabaseName, StorageSql::insertStorage);
    insert.setInteger("id", storageId);
    insert.setText("destinationPath", filePath);
    insert.setText("md5base64", checksum);
    try {
        Transaction row(repositoryDatabaseName);
        insert.execute();
        row.commit();
        return true;
    } catch (const qor::vcl::DatabaseError&) {
        if (lastAttempt || !storageIdTaken(storageId))
            throw;
        return false;
    }
}

} // namespace

StoreSourceMissingError::StoreSourceMissingError(const STRING& path)
    : LibraryException((STRING("File ") + path + " does not exists").getText())
{
}

BadChecksumError::BadChecksumError(const STRING& storedPath)
    : LibraryException((STRING(fixedText) + storedPath).getText())
{
}

// ---- Layout ----

STRING storageFileName(int storageId)
{
    char name[32];
    std::snprintf(name, sizeof name, "%08d%s", storageId, storedFileSuffix);
    return STRING(name);
}

STRING storageRelativePath(int storageId)
{
    const STRING name = storageFileName(storageId);
    STRING path;
    for (int level = 0; level < folderLevels; ++level) {
        path += name.subString(2 * level, 2);
        path += '/';
    }
    path += name;
    return path;
}

bool isStoragePath(const STRING& filePath)
{
    const std::string path(filePath.getText(), static_cast<std::size_t>(filePath.getLength()));
    const std::size_t nameStart = 3 * folderLevels;
    if (path.size() < nameStart)
        return false;
    for (int level = 0; level < folderLevels; ++level) {
        const std::size_t at = 3 * static_cast<std::size_t>(level);
        if (!isDigit(path[at]) || !isDigit(path[at + 1]) || !isSeparator(path[at + 2]))
            return false;
    }
    const std::string name = path.substr(nameStart);
    const std::size_t suffix = std::string(storedFileSuffix).size();
    if (name.size() < leastNameDigits + suffix || name.compare(name.size() - suffix, suffix, storedFileSuffix) != 0)
        return false;
    const std::string digits = name.substr(0, name.size() - suffix);
    if (!std::all_of(digits.begin(), digits.end(), isDigit))
        return false;
    for (int level = 0; level < folderLevels; ++level)
        if (path.compare(3 * static_cast<std::size_t>(level), 2, digits, 2 * static_cast<std::size_t>(level), 2) != 0)
            return false;
    return true;
}

STRING storedFilePath(const STRING& filePath)
{
    const STRING root = requireStorageRoot();
    return root + storedRelativePath(filePath);
}

STRING storedRelativePath(const STRING& filePath)
{
    if (!isStoragePath(filePath))
        throw BadStoragePathError(filePath);
    STRING relative = filePath;
    relative.replaceChar('\\', '/');
    return relative;
}

// ---- Stored files ----

namespace {

// The source's absence is looked for only once something failed: a store that works
// opens its source once, for the copy.
void refuseMissingSource(const STRING& sourcePath)
{
    if (qor::exists(sourcePath) == qor::notFound)
        throw StoreSourceMissingError(sourcePath);
}

// The root of a store; without one, a missing source is said first.
STRING rootForStoring(const STRING& sourcePath)
{
    STRING root = storageRoot();
    if (root.isEmpty()) {
        refuseMissingSource(sourcePath);
        throw StorageNotSetError();
    }
    return root;
}

} // namespace

StorageCopy::StorageCopy(const STRING& sourcePath) try
    : root(rootForStoring(sourcePath)), modes(storageModes(root)),
      // The long part, before any row is written: the copy, its checksum on the way.
      copy(
          sourcePath, root, [this](const char* bytes, std::size_t count) { md5.update(bytes, count); },
          modes.storedFile),
      checksum(checksumText(md5.finish()))
{
} catch (const qor::OpenReadError&) {
    refuseMissingSource(sourcePath);
}

int StorageCopy::store()
{
    Transaction scope(repositoryDatabaseName);
    // A number given back stays the copy's until it has taken the next: a copy
    // without any name could not be published again.
    STRING givenBack;
    struct Removal {
        STRING& path;
        ~Removal()
        {
            if (!path.isEmpty())
                qor::removeFile(path);
        }
    } removal{givenBack};
    int storageId = 0;
    for (int attempt = 1;; ++attempt) {
        storageId = std::max(qor::vcl::nextKey(repositoryDatabaseName, "I_STORAGE", "ID"), storageId + 1);
        storageId = publishFrom(copy, root, modes.folder, storageId);
        if (!givenBack.isEmpty()) {
            qor::removeFile(givenBack);
            givenBack = STRING();
        }
        const STRING relative = storageRelativePath(storageId);
        const STRING published = root + relative;
        bool inserted = false;
        try {
            inserted = insertStorageRow(storageId, relative, checksum, attempt >= qor::vcl::keyDrawAttempts);
        } catch (...) {
            qor::removeFile(published);
            throw;
        }
        if (!inserted) {
            givenBack = published;
            continue;
        }
        scope.afterRollback([published] { qor::removeFile(published); });
        scope.commit();
        return storageId;
    }
}

int storeFile(const STRING& sourcePath) { return StorageCopy(sourcePath).store(); }

bool shareStoredFile(int storageId)
{
    Query raise(repositoryDatabaseName, StorageSql::raiseUsageCount);
    raise.setInteger("storageId", storageId);
    return raise.execute() > 0;
}

void releaseStoredFile(int storageId)
{
    const STRING root = requireStorageRoot();
    Transaction scope(repositoryDatabaseName);
    Query row(repositoryDatabaseName, StorageSql::selectStorage);
    row.setInteger("storageId", storageId);
    row.open();
    if (!row.next())
        return;
    // Checked before anything changes.
    const STRING path = storedFilePath(row.getText("file_path"));

    Query lower(repositoryDatabaseName, StorageSql::lowerUsageCount);
    lower.setInteger("storageId", storageId);
    lower.execute();
    Query count(repositoryDatabaseName, StorageSql::selectUsageCount);
    count.setInteger("storageId", storageId);
    count.open();
    // Another client may have deleted the row meanwhile; its file is that client's to remove.
    if (count.next() && count.getInteger(0) < 1) {
        Query remove(repositoryDatabaseName, StorageSql::deleteStorage);
        remove.setInteger("storageId", storageId);
        remove.execute();
        scope.afterCommit([path] { qor::removeFile(path); });
    }
    scope.commit();
}

// ---- Reading stored files ----

namespace {

std::string_view textOf(const STRING& text) { return {text.getText(), static_cast<std::size_t>(text.getLength())}; }

// What a stored file's bytes must be: those of its version's row.
class StoredBytes {
public:
    explicit StoredBytes(const THE_FILE_VERSION& version)
        : path(storedFilePath(version.filePath)), size(version.fileSize), checksum(version.checksum)
    {
        // Only a file holds bytes; what a link names counts as it.
        struct stat info;
        if (checked() && qor::statFile(path, &info) == 0 && !S_ISREG(info.st_mode))
            throw BadChecksumError(path);
    }

    bool checked() const { return !checksum.isEmpty(); }

    // BadChecksumError unless the bytes read, count of them with that checksum text,
    // are the version's.
    void require(const STRING& found, int64_t count) const
    {
        if (count != size || textOf(found) != textOf(checksum))
            throw BadChecksumError(path);
    }

    const STRING path;
    const int64_t size;

private:
    const STRING checksum;
};

} // namespace

namespace {

// From this size on the digest is taken on a thread of its own, so that the copy does
// not wait for it block by block; below it starting a thread and handing it the bytes
// cost more than digesting them in the copying thread.
constexpr int64_t threadedDigestSize = 1024 * 1024;

template <class Digest>
void copyChecked(const StoredBytes& stored, const STRING& target, bool flushing)
{
    Digest md5;
    int64_t copied = 0;
    const auto see = [&](const char* bytes, std::size_t count) {
        md5.update(bytes, count);
        copied += static_cast<int64_t>(count);
    };
    const qor::CopyCheck check{see, [&] { stored.require(checksumText(md5.finish()), copied); }};
    if (flushing)
        qor::copyFile(stored.path, target, check);
    else
        qor::copyFileUnflushed(stored.path, target, check);
}

void copyStored(const THE_FILE_VERSION& version, const STRING& target, bool flushing)
{
    const StoredBytes stored(version);
    if (!stored.checked()) {
        if (flushing)
            qor::copyFile(stored.path, target);
        else
            qor::copyFileUnflushed(stored.path, target);
        return;
    }
    if (stored.size < threadedDigestSize)
        copyChecked<qor::Md5>(stored, target, flushing);
    else
        copyChecked<qor::ThreadedMd5>(stored, target, flushing);
}

} // namespace

void copyStoredFile(const THE_FILE_VERSION& version, const STRING& target) { copyStored(version, target, true); }

void copyStoredFileUnflushed(const THE_FILE_VERSION& version, const STRING& target)
{
    copyStored(version, target, false);
}

STRING checkedStoredChecksum(const THE_FILE_VERSION& version)
{
    const StoredBytes stored(version);
    int64_t count = 0;
    const STRING found = computeFileMd5(stored.path, count);
    if (stored.checked())
        stored.require(found, count);
    return found;
}

// ---- Temporary files ----

STRING getTempDirectory()
{
    const UnsharedText installed = services::tempDirectory().get();
    if (!installed.text().isEmpty())
        return installed.text();
    return withTrailingSlash(qor::getPrivateTempFolder());
}
