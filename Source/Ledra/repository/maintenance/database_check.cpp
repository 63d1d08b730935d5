// The database check (database_check.h): the stored
// files, the file records and the items held against each other and against the files
// on disk, every fault written to the log, and the two repairs that are safe.

#include <cerrno>
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "Source/Ledra/repository/maintenance/database_check.h"

#include "Source/Ledra/repository/files/file_item.h"
#include "frond/open_file.h"
#include "Source/Ledra/repository/files/text_bytes.h"
#include "Source/Ledra/repository/items/item_kinds.h"
#include "Source/Ledra/repository/items/item_loader.h"
#include "Source/Ledra/repository/items/item_path_cache.h"
#include "Source/Ledra/repository/items/item_statements.h"
#include "Source/Ledra/repository/items/status_sink.h"
#include "Source/Ledra/repository/maintenance/database_check_statements.h"
#include "Source/Ledra/repository/repository_database.h"
#include "Source/Ledra/repository/session/folder_settings.h"
#include "Source/Ledra/repository/storage/file_checksum.h"
#include "Source/Ledra/repository/storage/storage.h"
#include "frond/dialogs.h"
#include "qor/date_time.h"
#include "qor/exceptions.h"
#include "qor/file.h"
#include "qor/thread.h"
#include "qor/vcl/errors.h"
#include "qor/vcl/keyed_walk.h"
#include "qor/vcl/query.h"
#include "qor/vcl/transaction.h"

using qor::STRING;
using qor::vcl::DatabaseError;
using qor::vcl::Query;
using qor::vcl::Transaction;

namespace {

constexpr const char* checkingTitle = "Checking";
constexpr const char* noErrorsText = "No errors";
constexpr const char* boxCaption = "Ledra";
// The log is the user's own.
constexpr mode_t logMode = 0600;

STRING number(int64_t n) { return STRING(std::to_string(n).c_str()); }

// ---- The rows of the three walks ----

struct StorageRow {
    int32_t id;
    int32_t usageCount;
    STRING filePath;
    STRING checksum;
};

struct FileRow {
    int32_t id;
    int32_t usageCount;
    int32_t version;
};

struct ItemRow {
    int32_t id;
    int32_t parentId;
    int32_t kind;
    STRING name;
    qor::vcl::LocalDateTime modified;
    int32_t fileId;
    STRING checksum;
};

std::vector<int64_t> keyOf(int32_t id) { return {id}; }

// The seconds since 1970 UTC of a local date-time, moved by the local offset of its
// date; its fraction of a second does not count.
int64_t utcSeconds(const qor::vcl::LocalDateTime& local)
{
    const qor::Date date(local.day, local.month, local.year);
    const qor::DateTime fields(date, qor::Time(local.hour, local.minute, local.second), 0);
    return fields.toSeconds() - qor::getUtcOffset(date);
}

// The first column of the query's first row for the value, whenNoRow without a row (a
// NULL reads as 0). DatabaseError when the query fails.
int64_t firstNumber(Query& query, const char* parameter, int32_t value, int64_t whenNoRow)
{
    query.setInteger(parameter, value);
    query.open();
    const int64_t result = query.next() ? query.getLargeInteger(0) : whenNoRow;
    query.close();
    return result;
}

// ---- The log ----

// checkDB.log in the user's private temporary folder, replacing the log before: one
// line per problem, each ending in a line feed unless it carries its own.
class CheckLog {
public:
    static constexpr const char* fileName = "checkDB.log";

    // The failures of getTempDirectory and qor::createReplacingFile.
    CheckLog() : path(getTempDirectory() + fileName), file(qor::createReplacingFile(path, logMode)) {}

    void write(const STRING& line, bool counted)
    {
        std::string bytes = line.utf8Bytes();
        if (bytes.empty() || bytes.back() != '\n')
            bytes += '\n';
        std::fwrite(bytes.data(), 1, bytes.size(), file.get());
        if (counted)
            ++errors;
    }

    // qor::WriteError naming the log when a line could not be written.
    void close()
    {
        const bool failed = std::ferror(file.get()) != 0;
        if (std::fclose(file.release()) != 0 || failed)
            throw qor::WriteError(path, errno);
    }

    const STRING path;
    unsigned errors = 0;

private:
    qor::FilePointer file;
};

// ---- One run ----

class DatabaseCheck {
public:
    explicit DatabaseCheck(bool waitForIdle)
        : waitForIdle(waitForIdle), root(requireRoot()), company(requireCompanyVolume())
    {
    }

    void run()
    {
        checkStoredFiles();
        checkFileRecords();
        checkItems();
        log.close();
        if (log.errors != 0)
            openWithDefaultApplication(log.path);
        else if (!waitForIdle && !stopped)
            frond::messageBox({QString::fromUtf8(noErrorsText), QString::fromUtf8(boxCaption), frond::buttonOk,
                               frond::BoxIcon::information});
    }

private:
    static STRING requireRoot()
    {
        STRING copy = storageRoot();
        if (copy.isEmpty())
            throw StorageNotSetError();
        return copy;
    }

    static ItemPointer requireCompanyVolume()
    {
        ItemPointer volume = getCompanyVolume();
        if (!volume)
            throw ItemError("No company volume");
        return volume;
    }

    // ---- Rows ----

    // Reports the row; with waitForIdle waits for the user to be idle. False, and the
    // phase ends, when a stop was requested.
    bool rowStart(const STRING& text)
    {
        STRING status = text;
        if (log.errors != 0)
            status += STRING(" ") + number(log.errors);
        if (sink.setStatus(checkingTitle, status) || (waitForIdle && waitForUserIdle(sink, userIdleMilliseconds)))
            stopped = true;
        return !stopped;
    }

    // A problem of the row: counted, the row flagged.
    void problem(const STRING& line)
    {
        log.write(line, true);
        rowFlagged = true;
    }

    // A line for each item the query lists for the id, uncounted; an item that cannot
    // be loaded is left out.
    void listUsers(Query& users, const char* parameter, int32_t id, const char* prefix)
    {
        users.setInteger(parameter, id);
        users.open();
        std::vector<int32_t> ids;
        while (users.next())
            ids.push_back(users.getInteger(0));
        users.close();
        for (int32_t user : ids)
            if (const ItemPointer item = loadItem(user))
                log.write(STRING(prefix) + getItemPath(*item), false);
    }

    // The number that count gives against the row's: "Bad <what> for <text><expected>
    // <stored> found <counted>", or for a failed count "Failed to determine <what> for
    // <text><expected><stored>. <message>".
    template <class Count>
    void compareCount(Count count, int32_t stored, const char* what, const STRING& text, const char* expected)
    {
        const STRING subject = STRING(what) + " for " + text + expected + number(stored);
        try {
            const int64_t counted = count();
            if (counted != stored)
                problem(STRING("Bad ") + subject + " found " + number(counted));
        } catch (const DatabaseError& e) {
            problem(STRING("Failed to determine ") + subject + ". " + e.what());
        }
    }

    // Fills an empty checksum, in a transaction of its own; another client's checksum
    // written meanwhile stays.
    void fillChecksum(const char* sql, int32_t id, const STRING& checksum) const
    {
        Transaction fill(repositoryDatabaseName);
        Query update(repositoryDatabaseName, sql);
        update.setText("checksum", checksum);
        update.setInteger("id", id);
        update.execute();
        fill.commit();
    }

    template <class Row, class Read, class Check>
    void walk(const char* sql, Read read, Check check)
    {
        qor::vcl::walkInKeyOrder<Row>(
            repositoryDatabaseName, sql, {"lastId"}, read, [](const Row& row) { return keyOf(row.id); },
            check);
    }

    // ---- Phase 1: the stored files ----

    void checkStoredFiles()
    {
        walk<StorageRow>(
            CheckSql::storageRows,
            [](const Query& row) {
                return StorageRow{row.getInteger("ID"), row.getInteger("USAGE_COUNT"), row.getText("FILE_PATH"),
                                  row.getText("MD5_CHECKSUM")};
            },
            [this](const StorageRow& row) { return checkStoredFile(row); });
    }

    bool checkStoredFile(const StorageRow& row)
    {
        // Only a path of the storage layout is read: nothing outside the folder.
        STRING path;
        STRING badPath;
        try {
            path = storedFilePath(row.filePath);
        } catch (const BadStoragePathError& e) {
            path = root + row.filePath;
            badPath = e.what();
        }
        if (!rowStart(path))
            return false;
        rowFlagged = false;
        struct stat info;
        if (!badPath.isEmpty())
            problem(STRING("Cannot read checksum ") + path + ": " + badPath);
        else if (qor::statFile(path, &info) != 0 || !S_ISREG(info.st_mode))
            problem(STRING("Missing ") + path);
        else
            checkStoredChecksum(row, path);

        if (row.usageCount == 0)
            problem(STRING("No usage for ") + path);
        compareCount([&] { return firstNumber(versionCount, "theStorage", row.id, -1); }, row.usageCount, "usage count",
                     path, ". expected ");
        if (rowFlagged)
            listUsers(storageUsers, "theStorage", row.id, "Storage used for ");
        return true;
    }

    void checkStoredChecksum(const StorageRow& row, const STRING& path)
    {
        STRING checksum;
        try {
            checksum = computeFileMd5(path);
        } catch (const qor::LibraryException& e) {
            problem(STRING("Cannot read checksum ") + path + ": " + e.what());
            return;
        }
        if (row.checksum.isEmpty())
            fillChecksum(CheckSql::fillStorageChecksum, row.id, checksum);
        else if (!sameBytes(row.checksum, checksum))
            problem(STRING("Bad checksum ") + path);
    }

    // ---- Phase 2: the file records ----

    void checkFileRecords()
    {
        qor::vcl::walkBatchesInKeyOrder<FileRow>(
            repositoryDatabaseName, CheckSql::fileRows, {"lastId"},
            [](const Query& row) {
                return FileRow{row.getInteger("ID"), row.getInteger("USAGECOUNT"), row.getInteger("VERSION")};
            },
            [](const FileRow& row) { return keyOf(row.id); },
            [this](const std::vector<FileRow>& batch) {
                countItems(batch.front().id, batch.back().id);
                for (const FileRow& row : batch)
                    if (!checkFileRecord(row))
                        return false;
                return true;
            });
    }

    // The items that point to each file record of the batch, in one statement as the
    // batch is read: ITEM_TREE has no index on FILE_ID, and a count per record would
    // read the whole table once for each.
    void countItems(int32_t first, int32_t last)
    {
        itemsOfRecord.clear();
        itemCountFailure.reset();
        try {
            itemCounts.setInteger("firstFile", first);
            itemCounts.setInteger("lastFile", last);
            itemCounts.open();
            while (itemCounts.next())
                itemsOfRecord[itemCounts.getInteger(0)] = itemCounts.getLargeInteger(1);
            itemCounts.close();
        } catch (const DatabaseError& e) {
            itemCountFailure = e;
        }
    }

    bool checkFileRecord(const FileRow& row)
    {
        const STRING text = STRING("File ID ") + number(row.id);
        if (!rowStart(text))
            return false;
        rowFlagged = false;
        if (row.usageCount == 0)
            problem(STRING("No usage for ") + text);
        compareCount(
            [&] {
                if (itemCountFailure)
                    throw *itemCountFailure;
                const auto found = itemsOfRecord.find(row.id);
                return found == itemsOfRecord.end() ? int64_t{0} : found->second;
            },
            row.usageCount, "usage count", text, ". Expected ");
        // max() of no rows is NULL: a record without versions has 0.
        compareCount([&] { return firstNumber(highestVersion, "theFileId", row.id, -1); }, row.version, "version", text,
                     ". Expected ");
        if (rowFlagged)
            listUsers(fileUsers, "theFileID", row.id, "File ID used for ");
        return true;
    }

    // ---- Phase 3: the items ----

    void checkItems()
    {
        walk<ItemRow>(
            CheckSql::itemRows,
            [](const Query& row) {
                return ItemRow{row.getInteger("ID"),           row.getInteger("PARENTID"),
                               row.getInteger("ITEM_TYPE"),    row.getText("NAME"),
                               row.getLocalDateTime("MODIFIEDDATE"), row.getInteger("FILE_ID"),
                               row.getText("MD5_CHECKSUM")};
            },
            [this](const ItemRow& row) { return checkItem(row); });
    }

    bool checkItem(const ItemRow& row)
    {
        STRING text = STRING("Item ") + row.name + "(" + number(row.id) + ")";
        if (!rowStart(text))
            return false;
        if (row.parentId != -1)
            text = checkParent(row, text);
        if (row.fileId != 0) {
            try {
                if (firstNumber(fileRecordCount, "theFileId", row.fileId, 0) != 1)
                    log.write(STRING("Bad fileid for ") + text, true);
            } catch (const DatabaseError& e) {
                log.write(STRING("Failed to determine fileid for ") + text + ". " + e.what(), true);
            }
        }
        if (row.kind == ItemKind::fileReference)
            checkLocalFile(row, text);
        return true;
    }

    // The row's text from here on: its new name once it was moved.
    STRING checkParent(const ItemRow& row, const STRING& text)
    {
        try {
            if (firstNumber(parentCount, "theParent", row.parentId, 0) == 1)
                return text;
            const STRING newName = row.name + "(" + number(row.id) + ")";
            if (!moveToCompany(row, newName))
                return text; // another client gave it a parent meanwhile
            log.write(STRING("Bad parent for ") + text + " - moved to company folder\n", true);
            return newName;
        } catch (const DatabaseError& e) {
            log.write(STRING("Failed to determine parent for ") + text + ". " + e.what(), true);
            return text;
        }
    }

    // The orphan and every row below it into the company volume, in one transaction,
    // while its parent is still missing; false when it was not.
    bool moveToCompany(const ItemRow& row, const STRING& newName)
    {
        Transaction move(repositoryDatabaseName);
        Query update(repositoryDatabaseName, CheckSql::moveOrphan);
        update.setInteger("company", company->ID);
        update.setText("newName", newName);
        update.setInteger("companyVolume", company->VOLUME_ID);
        update.setInteger("id", row.id);
        update.setInteger("oldParent", row.parentId);
        update.setInteger("missingParent", row.parentId);
        if (update.execute() == 0)
            return false;
        // From the trash it would count as trashed below the company folder.
        Query below(repositoryDatabaseName, ItemSql::setVolumeBelow);
        below.setInteger("theId", row.id);
        below.setInteger("volumeID", company->VOLUME_ID);
        below.execute();
        move.commit();
        clearPathCache();
        return true;
    }

    void checkLocalFile(const ItemRow& row, const STRING& text)
    {
        const ItemPointer item = loadItem(row.id);
        THE_FILE_REF* reference = dynamic_cast<THE_FILE_REF*>(item.get());
        if (!reference) {
            log.write(STRING("Failed to load data for ") + text + ".\n", true);
            return;
        }
        // Empty unless below a folder mapped to a local directory here.
        const STRING path = reference->getPath(nullptr);
        if (path.isEmpty())
            return;
        const STRING cannotRead = STRING("Cannot read checksum ") + path + ": ";
        // Only a regular file is read: a pipe there would hold the check up.
        struct stat info;
        if (qor::statFile(path, &info) != 0) {
            log.write(cannotRead + qor::OpenReadError(path, errno).what(), true);
            return;
        }
        if (!S_ISREG(info.st_mode)) {
            log.write(cannotRead + qor::OpenReadError(path, S_ISDIR(info.st_mode) ? EISDIR : ENOTSUP).what(), true);
            return;
        }
        if (utcSeconds(row.modified) != static_cast<int64_t>(info.st_mtim.tv_sec))
            return;
        STRING checksum;
        try {
            checksum = computeFileMd5(path);
        } catch (const qor::LibraryException& e) {
            log.write(cannotRead + e.what(), true);
            return;
        }
        if (row.checksum.isEmpty())
            fillChecksum(CheckSql::fillItemChecksum, row.id, checksum);
        else if (!sameBytes(row.checksum, checksum))
            log.write(STRING("Bad checksum ") + path, true);
    }

    const bool waitForIdle;
    StatusSink& sink = statusSink();
    const STRING root;          // the storage root, with its '/'
    const ItemPointer company;  // where orphans go
    CheckLog log;               // made before the first row: without it nothing is checked
    bool rowFlagged = false;    // the row of phase 1 or 2 had a problem
    bool stopped = false;
    // The items of each file record of the batch, or why they could not be counted.
    std::unordered_map<int32_t, int64_t> itemsOfRecord;
    std::optional<DatabaseError> itemCountFailure;

    // The per-row queries, made once for the run.
    Query versionCount{repositoryDatabaseName, CheckSql::versionCount};
    Query storageUsers{repositoryDatabaseName, CheckSql::storageUsers};
    Query itemCounts{repositoryDatabaseName, CheckSql::itemCounts};
    Query highestVersion{repositoryDatabaseName, CheckSql::highestVersion};
    Query fileUsers{repositoryDatabaseName, CheckSql::fileUsers};
    Query parentCount{repositoryDatabaseName, CheckSql::parentCount};
    Query fileRecordCount{repositoryDatabaseName, CheckSql::fileRecordCount};
};

} // namespace

void checkDatabase(bool waitForIdle) { DatabaseCheck(waitForIdle).run(); }
