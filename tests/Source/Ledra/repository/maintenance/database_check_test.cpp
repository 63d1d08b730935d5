// The database check on both engines, in Europe/Berlin: a repository with planted
// faults gives its log line by line; the repairs; the mirrored files; paths outside
// the storage folder; the log's own name; stops and the wait for an idle user; and
// repairs that another client overtakes at the row's start.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "Source/Ledra/repository/files/file_item.h"
#include "Source/Ledra/repository/items/item_kinds.h"
#include "Source/Ledra/repository/items/item_loader.h"
#include "Source/Ledra/repository/maintenance/database_check.h"
#include "Source/Ledra/repository/session/ledra_data_module.h"
#include "Source/Ledra/repository/storage/storage.h"
#include "frond/dialogs.h"
#include "qor/exceptions.h"
#include "qor/temp_dir.h"
#include "qor/thread.h"
#include "qor/vcl/query.h"
#include "tests/Source/Ledra/repository/files/file_rows.h"
#include "tests/support/md5sum.h"
#include "tests/support/recording_sink.h"

namespace {

using namespace qor_test;
using qor::STRING;

// The recording sink with what the check asks of it besides: the idle line, the
// job it waits in (whose stop flag it answers, as the progress window does), and
// work of another client to do when a row's status comes.
class CheckSink : public RecordingSink {
public:
    bool setStatus(const STRING& title, const STRING& text) override
    {
        const bool stop = RecordingSink::setStatus(title, text);
        if (const auto found = atRow.find(seen.back()); found != atRow.end())
            found->second();
        return stop || isStopRequested();
    }
    bool setIdleText(const STRING& text) override
    {
        seen.push_back("idle " + bytes(text));
        return isStopRequested();
    }
    bool isStopRequested() override { return RecordingSink::isStopRequested() || (job && job->isStopRequested()); }
    qor::SharedObjectPointer<qor::Thread> attachedJob() override { return job; }

    std::map<std::string, std::function<void()>> atRow; // by the status line
    qor::SharedObjectPointer<qor::Thread> job;
};

// A job that is never started: the check waits in it.
class IdleJob : public qor::Thread {
public:
    IdleJob() : Thread(true) {}
    void ExecuteThread() override {}
};

class DatabaseCheck : public FileRows {
protected:
    void SetUp() override
    {
        FileRows::SetUp();
        if (IsSkipped())
            return;
        // The check is an administrator's: it reads rows that nobody's entries grant.
        logInAsAdministrator(1);
        storageRoot = root + "/";
        company = getCompanyVolume();
        opened.emplace([this](const STRING& path) { openedLogs.push_back(bytes(path)); });
        boxes.emplace([this](const frond::MessageBoxRequest& box) {
            shownBoxes.push_back(box.text.toStdString() + " | " + box.caption.toStdString() + " | " +
                                 (box.icon == frond::BoxIcon::information ? "information" : "other icon") + " | " +
                                 (box.buttons == frond::buttonOk ? "OK" : "other buttons"));
            return frond::mrOk;
        });
    }
    void TearDown() override
    {
        qor::setIdleTimeFunction({});
        boxes.reset();
        opened.reset();
        company = nullptr;
        FileRows::TearDown();
    }

    // ---- Rows written as they stand ----

    std::string storedPath(int storageId) const { return storageRoot + bytes(storageRelativePath(storageId)); }

    // An I_STORAGE row of the layout; its file with the content (none when null).
    void addStorage(int id, int usageCount, const std::string& checksum, const char* content) const
    {
        run("insert into I_STORAGE ( ID, USAGE_COUNT, FILE_PATH, MD5_CHECKSUM ) values ( " + std::to_string(id) + ", " +
            std::to_string(usageCount) + ", '" + bytes(storageRelativePath(id)) + "', '" + checksum + "' )");
        if (content) {
            std::filesystem::create_directories(std::filesystem::path(storedPath(id)).parent_path());
            writeBytes(storedPath(id), content);
        }
    }
    // The checksum text of a stored file, as md5sum computes it.
    std::string md5Of(int storageId) const { return md5sumBase64(storedPath(storageId)); }
    void addFileRecord(int id, int usageCount, int version) const
    {
        run("insert into I_FILES ( ID, USAGECOUNT, VERSION ) values ( " + std::to_string(id) + ", " +
            std::to_string(usageCount) + ", " + std::to_string(version) + " )");
    }
    void addVersion(int id, int fileId, int version, int storageId) const
    {
        run("insert into I_FILE_VERS ( ID, FILE_ID, VERSION, MIME_TYPE, FILESIZE, CREATEDBY, CREATEDDATE, "
            "MODIFIEDDATE, FILECREATEDDATE, FILEMODIFIEDDATE, STORAGE_ID, FILENAME ) values ( " +
            std::to_string(id) + ", " + std::to_string(fileId) + ", " + std::to_string(version) +
            ", 'text/plain', 3, 1, '2024-05-01T08:00:00.000', '2024-05-01T08:00:00.000', '2024-05-01T08:00:00.000', "
            "'2024-05-01T08:00:00.000', " +
            std::to_string(storageId) + ", 'v.txt' )");
    }
    void addItem(int id, int parent, int volume, int kind, const std::string& name, int fileId = 0) const
    {
        run("insert into ITEM_TREE ( ID, PARENTID, COPYID, VOLUME_ID, ITEM_TYPE, NAME, CREATEDBY, CREATEDDATE, "
            "MODIFIEDDATE, FILE_ID ) values ( " +
            std::to_string(id) + ", " + std::to_string(parent) + ", 0, " + std::to_string(volume) + ", " +
            std::to_string(kind) + ", '" + name + "', 1, '2024-05-01T08:00:00.000', '2024-05-01T08:00:00.000', " +
            std::to_string(fileId) + " )");
    }
    // A file item below the mapped folder.
    void addFile(int id, const std::string& name, int fileId) const
    {
        addItem(id, mapped->ID, mapped->VOLUME_ID, ItemKind::file, name, fileId);
    }

    // Runs the statement on a connection of another client.
    void asAnotherClient(const std::string& sql) const
    {
        std::thread other([&] {
            qor::vcl::Query statement(databaseName, sql.c_str());
            statement.execute();
        });
        other.join();
    }

    // ---- The run ----

    std::string logPath() const { return bytes(qor::getPrivateTempFolder()) + "/checkDB.log"; }
    std::string logText() const { return contentOf(logPath()).value_or("(no log)"); }

    // The check's outcome ("ok" or its failure), its log afterwards in logText().
    std::string check(bool waitForIdle = false) { return outcome([&] { checkDatabase(waitForIdle); }); }

    std::string storageRoot; // with its '/'
    ItemPointer company;
    std::vector<std::string> openedLogs;
    std::vector<std::string> shownBoxes;

private:
    std::optional<OpenFileInstaller> opened;
    std::optional<frond::MessageBoxHandlerInstaller> boxes;
};

// ---- The faults and their lines ----------------------------------------------------

// Stored files 1 to 7, file records 1 to 7, the files A to G2 below the mapped folder
// "Work"; each fault planted once, everything else whole.
class PlantedFaults : public DatabaseCheck {
protected:
    void SetUp() override
    {
        DatabaseCheck::SetUp();
        if (IsSkipped())
            return;
        addStorage(1, 1, "", nullptr); // a folder where the file should be
        std::filesystem::create_directories(storedPath(1));
        addStorage(2, 1, "", "two");
        setChecksum(2, swapCase(md5Of(2)));
        addStorage(3, 0, "", "three"); // used by no version
        setChecksum(3, md5Of(3));
        addStorage(4, 2, "", "four"); // used by three
        setChecksum(4, md5Of(4));
        addStorage(5, 1, "", "five"); // its checksum still to be filled in
        addStorage(6, 0, "", nullptr); // a pipe where the file should be, used by nobody
        std::filesystem::create_directories(std::filesystem::path(storedPath(6)).parent_path());
        EXPECT_EQ(::mkfifo(storedPath(6).c_str(), 0644), 0);
        addStorage(7, 1, "", "seven");
        setChecksum(7, md5Of(7));

        addFileRecord(1, 1, 2);
        addFile(20, "A", 1);
        addVersion(1, 1, 1, 1);
        addVersion(2, 1, 2, 2);
        addFileRecord(2, 1, 2);
        addFile(21, "B", 2);
        addVersion(3, 2, 1, 4);
        addVersion(4, 2, 2, 4);
        addFileRecord(3, 1, 2);
        addFile(22, "C", 3);
        addVersion(5, 3, 1, 4);
        addVersion(6, 3, 2, 5);
        addFileRecord(4, 1, 1);
        addFile(23, "D", 4);
        addVersion(7, 4, 1, 7);
        addFileRecord(5, 1, 0); // no versions and version 0: whole
        addFile(24, "E", 5);
        addFileRecord(6, 1, 1); // no versions but version 1
        addFile(25, "F", 6);
        addFileRecord(7, 3, 0); // three users counted, two there
        addFile(26, "G1", 7);
        addFile(27, "G2", 7);

        // The orphan X from the trash, with its subtree.
        trash = getPersonalRoot(ItemKind::personalTrash);
        addItem(12, 999, trash->ID, testContainerKind, "X");
        addItem(13, 12, trash->ID, testContainerKind, "X1");
        addItem(14, 13, trash->ID, testContainerKind, "X2");
        addItem(15, mapped->ID, mapped->VOLUME_ID, testContainerKind, "Y", 777); // no such file record
        addItem(16, mapped->ID, mapped->VOLUME_ID, testContainerKind, "Z");
        // The cache still holds Z as the folder it was when another client makes its
        // row a file reference's.
        ASSERT_TRUE(loadItem(16));
        run("update ITEM_TREE set ITEM_TYPE = " + std::to_string(ItemKind::fileReference) + " where ID = 16");
    }

    void setChecksum(int storageId, const std::string& checksum) const
    {
        run("update I_STORAGE set MD5_CHECKSUM = '" + checksum + "' where ID = " + std::to_string(storageId));
    }
    static std::string swapCase(std::string text)
    {
        for (char& c : text)
            c = std::isupper(static_cast<unsigned char>(c)) ? static_cast<char>(std::tolower(c))
                                                            : static_cast<char>(std::toupper(c));
        return text;
    }

    std::string expectedLog() const
    {
        return "Missing " + storedPath(1) + "\n" +
               "Storage used for \\Work\\A\n"
               "Bad checksum " +
               storedPath(2) + "\n" +
               "Storage used for \\Work\\A\n"
               "No usage for " +
               storedPath(3) + "\n" + "Bad usage count for " + storedPath(4) + ". expected 2 found 3\n" +
               "Storage used for \\Work\\B\n"
               "Storage used for \\Work\\B\n"
               "Storage used for \\Work\\C\n"
               "Missing " +
               storedPath(6) + "\n" + "No usage for " + storedPath(6) + "\n" +
               "Bad version for File ID 6. Expected 1 found 0\n"
               "File ID used for \\Work\\F\n"
               "Bad usage count for File ID 7. Expected 3 found 2\n"
               "File ID used for \\Work\\G1\n"
               "File ID used for \\Work\\G2\n"
               "Bad parent for Item X(12) - moved to company folder\n"
               "Bad fileid for Item Y(15)\n"
               "Failed to load data for Item Z(16).\n";
    }

    ItemPointer trash;
};

TEST_P(PlantedFaults, EachFaultGivesItsLinesAndTheLogIsOpened)
{
    CheckSink sink;
    EXPECT_EQ(check(), "ok");
    EXPECT_EQ(logText(), expectedLog());
    EXPECT_EQ(openedLogs, std::vector<std::string>{logPath()});
    EXPECT_EQ(shownBoxes, std::vector<std::string>());
    struct stat info;
    ASSERT_EQ(::lstat(logPath().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0600u);

    // The repairs: the empty checksum filled, the orphan with its subtree in the
    // company volume under its new name.
    EXPECT_EQ(firstValue("select MD5_CHECKSUM from I_STORAGE where ID = 5"), md5Of(5));
    EXPECT_EQ(columnOf(12, "PARENTID"), std::to_string(company->ID));
    EXPECT_EQ(columnOf(12, "NAME"), "X(12)");
    for (int id : {12, 13, 14})
        EXPECT_EQ(columnOf(id, "VOLUME_ID"), std::to_string(company->VOLUME_ID)) << id;
    const ItemPointer below = loadItem(14);
    ASSERT_TRUE(below);
    EXPECT_EQ(bytes(getItemPath(*below)), "\\" + bytes(company->getDisplayName()) + "\\X(12)\\X1\\X2");
    EXPECT_FALSE(below->isInTrash());
    // Nothing else changed.
    EXPECT_EQ(firstValue("select MD5_CHECKSUM from I_STORAGE where ID = 2"), swapCase(md5Of(2)));
    EXPECT_EQ(firstValue("select USAGE_COUNT from I_STORAGE where ID = 4"), "2");
    EXPECT_EQ(firstValue("select USAGECOUNT || '/' || VERSION from I_FILES where ID = 7"), "3/0");
    EXPECT_EQ(columnOf(15, "FILE_ID"), "777");

    // The rows' statuses: the counted problems so far follow once there are some.
    const std::vector<std::string> expectedStart = {"Checking " + storedPath(1), "Checking " + storedPath(2) + " 1",
                                                    "Checking " + storedPath(3) + " 2"};
    ASSERT_GE(sink.seen.size(), 3u);
    EXPECT_EQ(std::vector<std::string>(sink.seen.begin(), sink.seen.begin() + 3), expectedStart);
    EXPECT_NE(std::find(sink.seen.begin(), sink.seen.end(), "Checking Item X(12) 8"), sink.seen.end());

    // The faults mended by hand: the second run finds nothing, the filled checksum and
    // the moved orphan pass, and the box says so once.
    std::filesystem::remove(storedPath(1));
    writeBytes(storedPath(1), "one");
    setChecksum(1, md5Of(1));
    setChecksum(2, md5Of(2));
    run("delete from I_STORAGE where ID in ( 3, 6 )");
    run("update I_STORAGE set USAGE_COUNT = 3 where ID = 4");
    run("update I_FILES set VERSION = 0 where ID = 6");
    run("update I_FILES set USAGECOUNT = 2 where ID = 7");
    run("update ITEM_TREE set FILE_ID = 0 where ID = 15");
    run("delete from ITEM_TREE where ID = 16");
    openedLogs.clear();
    EXPECT_EQ(check(), "ok");
    EXPECT_EQ(logText(), "");
    EXPECT_EQ(openedLogs, std::vector<std::string>());
    EXPECT_EQ(shownBoxes, std::vector<std::string>{"No errors | Ledra | information | OK"});

    // Unattended: nothing shown when nothing is found, the log opened when something is.
    shownBoxes.clear();
    EXPECT_EQ(check(true), "ok");
    EXPECT_EQ(logText(), "");
    EXPECT_EQ(shownBoxes, std::vector<std::string>());
    EXPECT_EQ(openedLogs, std::vector<std::string>());
    run("update I_FILES set USAGECOUNT = 0 where ID = 5");
    EXPECT_EQ(check(true), "ok");
    EXPECT_EQ(logText(), "No usage for File ID 5\nBad usage count for File ID 5. Expected 0 found 1\nFile ID used for "
                         "\\Work\\E\n");
    EXPECT_EQ(openedLogs, std::vector<std::string>{logPath()});
    EXPECT_EQ(shownBoxes, std::vector<std::string>());
}

TEST_P(PlantedFaults, AStopInTheStoredFilesEndsTheOtherWalksAtTheirFirstRows)
{
    CheckSink sink;
    sink.stopAt = 2;
    EXPECT_EQ(check(), "ok");
    EXPECT_EQ(sink.seen, (std::vector<std::string>{"Checking " + storedPath(1), "Checking " + storedPath(2) + " 1",
                                                   "Checking File ID 1 1", "Checking Item Work(1) 1"}));
    // The end steps ran: the log of what was found is opened, no box.
    EXPECT_EQ(logText(), "Missing " + storedPath(1) + "\nStorage used for \\Work\\A\n");
    EXPECT_EQ(openedLogs, std::vector<std::string>{logPath()});
    EXPECT_EQ(shownBoxes, std::vector<std::string>());
    EXPECT_EQ(firstValue("select MD5_CHECKSUM from I_STORAGE where ID = 5"), "") << "a row after the stop";
    EXPECT_EQ(columnOf(12, "PARENTID"), "999");
}

TEST_P(DatabaseCheck, AStoppedCheckWithoutFindingsShowsNothing)
{
    addStorage(1, 0, "", "one");
    run("update I_STORAGE set MD5_CHECKSUM = '" + md5Of(1) + "', USAGE_COUNT = 1 where ID = 1");
    addFileRecord(1, 1, 1);
    addFile(20, "A", 1);
    addVersion(1, 1, 1, 1);
    CheckSink sink;
    sink.stopAt = 1;
    EXPECT_EQ(check(), "ok");
    EXPECT_EQ(sink.seen, (std::vector<std::string>{"Checking " + storedPath(1), "Checking File ID 1",
                                                   "Checking Item Work(1)"}));
    EXPECT_EQ(logText(), "");
    EXPECT_EQ(openedLogs, std::vector<std::string>());
    EXPECT_EQ(shownBoxes, std::vector<std::string>()) << "a stopped check never says No errors";
}

TEST_P(DatabaseCheck, TheCountOfProblemsFollowsTheStatusOnceThereAreSome)
{
    for (int id = 1; id <= 3; ++id) {
        addStorage(id, 0, "", "unused");
        run("update I_STORAGE set MD5_CHECKSUM = '" + md5Of(id) + "' where ID = " + std::to_string(id));
    }
    addFileRecord(12, 1, 0);
    addFile(20, "A", 12);
    CheckSink sink;
    EXPECT_EQ(check(), "ok");
    ASSERT_GE(sink.seen.size(), 4u);
    EXPECT_EQ(std::vector<std::string>(sink.seen.begin(), sink.seen.begin() + 4),
              (std::vector<std::string>{"Checking " + storedPath(1), "Checking " + storedPath(2) + " 1",
                                        "Checking " + storedPath(3) + " 2", "Checking File ID 12 3"}));
}

// The items of the file records are counted a batch of records at a time: the
// records at both sides of a batch's end keep their own counts.
TEST_P(DatabaseCheck, UsageCountsHoldAcrossTheBatchesOfFileRecords)
{
    QSqlDatabase db = connection();
    ASSERT_TRUE(db.transaction());
    int item = 100;
    for (int record = 1; record <= 600; ++record) {
        addFileRecord(record, 1, 0);
        const int items = record == 256 ? 2 : record == 257 ? 0 : 1;
        for (int i = 0; i < items; ++i)
            addFile(++item, "f" + std::to_string(record) + "-" + std::to_string(i), record);
    }
    ASSERT_TRUE(db.commit());
    EXPECT_EQ(check(), "ok");
    EXPECT_EQ(logText(), "Bad usage count for File ID 256. Expected 1 found 2\n"
                         "File ID used for \\Work\\f256-0\n"
                         "File ID used for \\Work\\f256-1\n"
                         "Bad usage count for File ID 257. Expected 1 found 0\n");
}

TEST_P(DatabaseCheck, AnEmptyRepositoryReportsEachRootAndSaysNoErrors)
{
    CheckSink sink;
    EXPECT_EQ(check(), "ok");
    EXPECT_EQ(sink.seen, (std::vector<std::string>{
                             "Checking Item Work(" + std::to_string(mapped->ID) + ")",
                             "Checking Item " + bytes(company->NAME) + "(" + std::to_string(company->ID) + ")"}));
    EXPECT_EQ(logText(), "");
    EXPECT_EQ(shownBoxes, std::vector<std::string>{"No errors | Ledra | information | OK"});
}

// ---- Mirrored files ------------------------------------------------------------------

// Seconds since 1970 UTC of a local time, by the C library's reckoning of the zone.
time_t localTime(int year, int month, int day, int hour, int minute, int second)
{
    std::tm fields{};
    fields.tm_year = year - 1900;
    fields.tm_mon = month - 1;
    fields.tm_mday = day;
    fields.tm_hour = hour;
    fields.tm_min = minute;
    fields.tm_sec = second;
    fields.tm_isdst = -1;
    return std::mktime(&fields);
}

class MirroredFiles : public DatabaseCheck {
protected:
    // A file reference below the folder, its row's MODIFIEDDATE the local time given;
    // its local file (when content is given) written below the mapped directory with
    // the modification time fileTime plus a fraction of a second.
    int addReference(const ItemPointer& folder, const std::string& name, const char* content, const char* modified,
                     time_t fileTime, const std::string& checksum)
    {
        const ItemPointer item = make(ItemKind::fileReference, name.c_str(), folder->ID);
        dynamic_cast<THE_FILE_REF&>(*item).md5Checksum = checksum.c_str();
        item->save();
        run(std::string("update ITEM_TREE set MODIFIEDDATE = '") + modified + "' where ID = " + std::to_string(item->ID));
        if (content) {
            writeBytes(local + "/" + name, content);
            const struct timespec times[2] = {{fileTime, 250000000}, {fileTime, 250000000}};
            EXPECT_EQ(::utimensat(AT_FDCWD, (local + "/" + name).c_str(), times, 0), 0);
        }
        return item->ID;
    }
    std::string checksumOf(int id) const { return columnOf(id, "coalesce(MD5_CHECKSUM, '')"); }
};

TEST_P(MirroredFiles, ThoseWrittenAtTheirRowsTimeAreCheckedAndAVanishedOneIsCounted)
{
    const time_t summer = localTime(2024, 7, 1, 12, 0, 5); // UTC+2
    const time_t winter = localTime(2024, 1, 15, 8, 30, 0); // UTC+1
    const ItemPointer elsewhere = store(ItemKind::sourceFolder, "Elsewhere"); // mapped nowhere
    const int same = addReference(mapped, "same.txt", "same", "2024-07-01T12:00:05.000", summer, "");
    const int changed = addReference(mapped, "changed.txt", "new", "2024-01-15T08:30:00.000", winter, "wrong");
    const int later = addReference(mapped, "later.txt", "later", "2024-07-01T12:00:06.000", summer, "");
    const int gone = addReference(mapped, "gone.txt", "gone", "2024-07-01T12:00:05.000", summer, "");
    const int pipe = addReference(mapped, "pipe.txt", nullptr, "2024-07-01T12:00:05.000", summer, "");
    const int unmapped = addReference(elsewhere, "far.txt", nullptr, "2024-07-01T12:00:05.000", summer, "");
    resetItemCache(nullptr);
    std::filesystem::remove(local + "/gone.txt");
    ASSERT_EQ(::mkfifo((local + "/pipe.txt").c_str(), 0644), 0); // no writer: a read would wait for ever

    CheckSink sink;
    EXPECT_EQ(check(), "ok");
    const std::string goneFile = local + "/gone.txt";
    const std::string pipeFile = local + "/pipe.txt";
    EXPECT_EQ(logText(), "Bad checksum " + local + "/changed.txt\n" + "Cannot read checksum " + goneFile +
                             ": File Open For Read Failed: " + goneFile + ": Caused by: " + std::strerror(ENOENT) +
                             "\n" + "Cannot read checksum " + pipeFile + ": File Open For Read Failed: " + pipeFile +
                             ": Caused by: " + std::strerror(ENOTSUP) + "\n");
    EXPECT_EQ(openedLogs, std::vector<std::string>{logPath()}) << "the run completed";
    EXPECT_EQ(checksumOf(same), md5sumBase64(local + "/same.txt"));
    EXPECT_EQ(checksumOf(changed), "wrong");
    EXPECT_EQ(checksumOf(later), "") << "one second off: not read";
    EXPECT_EQ(checksumOf(gone), "");
    EXPECT_EQ(checksumOf(pipe), "");
    EXPECT_EQ(checksumOf(unmapped), "") << "no local file here";
    EXPECT_NE(std::find(sink.seen.begin(), sink.seen.end(), "Checking Item far.txt(" + std::to_string(unmapped) + ") 3"),
              sink.seen.end());
}

// ---- What is never read or written -------------------------------------------------

TEST_P(DatabaseCheck, AStoredPathOutsideTheLayoutIsCountedAndNeverOpened)
{
    // The root two folders deep, so that "../../etc/passwd" would reach a file of the
    // test's own: its empty checksum stays empty only if nothing read it.
    std::filesystem::create_directories(work / "s1/s2/etc");
    std::filesystem::create_directories(work / "etc");
    storageRootSet.emplace((work / "s1/s2").c_str());
    storageRoot = work / "s1/s2/";
    writeBytes(work / "etc/passwd", "root:x:0:0");
    writeBytes(work / "s1/s2/etc/passwd", "root:x:0:0");
    run("insert into I_STORAGE ( ID, USAGE_COUNT, FILE_PATH, MD5_CHECKSUM ) values ( 1, 0, '../../etc/passwd', '' )");
    run("insert into I_STORAGE ( ID, USAGE_COUNT, FILE_PATH, MD5_CHECKSUM ) values ( 2, 0, '/etc/passwd', '' )");
    EXPECT_EQ(check(), "ok");
    EXPECT_EQ(logText(), "Cannot read checksum " + storageRoot + "../../etc/passwd: Bad storage path: ../../etc/passwd\n" +
                             "No usage for " + storageRoot + "../../etc/passwd\n" + "Cannot read checksum " +
                             storageRoot + "/etc/passwd: Bad storage path: /etc/passwd\n" + "No usage for " +
                             storageRoot + "/etc/passwd\n");
    EXPECT_EQ(firstValue("select count(*) from I_STORAGE where MD5_CHECKSUM = ''"), "2");
}

TEST_P(DatabaseCheck, ALinkAtTheLogsNameIsReplacedAndAFolderThereEndsTheCheck)
{
    addStorage(1, 1, "", "one"); // its checksum would be filled
    addFileRecord(1, 1, 1);
    addFile(20, "A", 1);
    addVersion(1, 1, 1, 1);
    const std::string victim = work / "victim";
    writeBytes(victim, "keep me");
    ASSERT_EQ(::symlink(victim.c_str(), logPath().c_str()), 0);
    addItem(30, 999, mapped->VOLUME_ID, testContainerKind, "Lost"); // a line for the log
    EXPECT_EQ(check(), "ok");
    EXPECT_EQ(contentOf(victim), "keep me");
    EXPECT_FALSE(std::filesystem::is_symlink(logPath()));
    EXPECT_EQ(logText(), "Bad parent for Item Lost(30) - moved to company folder\n");

    run("update I_STORAGE set MD5_CHECKSUM = '' where ID = 1");
    run("update ITEM_TREE set PARENTID = 999 where ID = 30");
    std::filesystem::remove(logPath());
    std::filesystem::create_directory(logPath());
    EXPECT_EQ(check(), naming("OpenWriteError: File Open For Write Failed: <file>: Caused by: Is a directory", logPath()));
    EXPECT_EQ(firstValue("select MD5_CHECKSUM from I_STORAGE where ID = 1"), "") << "nothing repaired";
    EXPECT_EQ(columnOf(30, "PARENTID"), "999");
}

TEST_P(DatabaseCheck, WithoutAStorageRootNothingIsChecked)
{
    addStorage(1, 1, "", "one");
    storageRootSet.emplace("");
    releaseLoadedItems();
    run("delete from ITEM_TREE where ID = " + std::to_string(company->ID));
    CheckSink sink;
    EXPECT_EQ(check(), "StorageNotSetError: Storage folder not set");
    EXPECT_EQ(sink.seen, std::vector<std::string>());
    EXPECT_EQ(logText(), "(no log)");
    EXPECT_EQ(firstValue("select MD5_CHECKSUM from I_STORAGE where ID = 1"), "");
    EXPECT_EQ(firstValue(("select count(*) from ITEM_TREE where ITEM_TYPE = " + std::to_string(ItemKind::companyFolder))
                             .c_str()),
              "0")
        << "no company volume made";
}

// ---- The wait for an idle user -------------------------------------------------------

TEST_P(DatabaseCheck, AnUnattendedCheckWaitsWhileTheUserIsActive)
{
    addStorage(1, 1, "", "one");
    addStorage(2, 1, "", "two");
    for (int id : {1, 2})
        run("update I_STORAGE set MD5_CHECKSUM = 'x' where ID = " + std::to_string(id)); // two lines, no box
    const struct {
        const char* name;
        bool stopInTheWait;
        std::vector<std::string> seen;
    } cases[] = {
        {"the user goes idle", false,
         {"Checking " + storedPath(1), "idle Wait for system idle", "idle ", "Checking " + storedPath(2) + " 2"}},
        {"a stop in the wait", true,
         {"Checking " + storedPath(1), "idle Wait for system idle", "idle ", "Checking File ID 1",
          "Checking Item Work(1)"}},
    };
    // Whatever the file records and items, they come after the stored files.
    addFileRecord(1, 0, 0);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CheckSink sink;
        sink.job = qor::SharedObjectPointer<qor::Thread>(new IdleJob);
        int asked = 0;
        // Active at the row's look; then idle, or the user's Stop while the check waits.
        qor::setIdleTimeFunction([&, stop = c.stopInTheWait]() -> std::optional<uint32_t> {
            if (++asked == 1)
                return 1000;
            if (stop) {
                sink.job->stopThread();
                return 1000;
            }
            return 70000;
        });
        EXPECT_EQ(check(true), "ok");
        std::vector<std::string> seen = sink.seen;
        if (!c.stopInTheWait)
            seen.resize(std::min<std::size_t>(seen.size(), 4));
        EXPECT_EQ(seen, c.seen);
        qor::setIdleTimeFunction({});
    }
    // Without a job the check does not wait, however active the user.
    CheckSink sink;
    qor::setIdleTimeFunction([]() -> std::optional<uint32_t> { return 0; });
    EXPECT_EQ(check(true), "ok");
    EXPECT_EQ(std::count_if(sink.seen.begin(), sink.seen.end(), [](const std::string& s) { return s.rfind("idle", 0) == 0; }),
              0);
}

// ---- Another client first ------------------------------------------------------------

TEST_P(PlantedFaults, ARepairThatAnotherClientOvertookChangesNothingAndSaysNothing)
{
    CheckSink sink;
    // At the row's start, after the row was read: a checksum for the empty one, and
    // the orphan's missing parent.
    sink.atRow["Checking " + storedPath(5) + " 4"] = [&] {
        asAnotherClient("update I_STORAGE set MD5_CHECKSUM = 'other client' where ID = 5");
    };
    sink.atRow["Checking Item X(12) 8"] = [&] {
        asAnotherClient("insert into ITEM_TREE ( ID, PARENTID, COPYID, VOLUME_ID, ITEM_TYPE, NAME, CREATEDBY, "
                        "CREATEDDATE, MODIFIEDDATE ) values ( 999, -1, 0, 999, 901, 'Found', 2, "
                        "'2024-05-01T08:00:00.000', '2024-05-01T08:00:00.000' )");
    };
    EXPECT_EQ(check(), "ok");
    EXPECT_EQ(firstValue("select MD5_CHECKSUM from I_STORAGE where ID = 5"), "other client");
    EXPECT_EQ(columnOf(12, "PARENTID"), "999");
    EXPECT_EQ(columnOf(12, "NAME"), "X");
    std::string log = expectedLog();
    const std::string moved = "Bad parent for Item X(12) - moved to company folder\n";
    log.erase(log.find(moved), moved.size());
    EXPECT_EQ(logText(), log);
}

// The move fails at the orphan's subtree: it is undone whole, its line says so, and
// the check goes on (on PostgreSQL the failed statement spoiled only the move's
// transaction).
TEST_P(PlantedFaults, AFailedMoveIsUndoneAndTheCheckGoesOn)
{
    if (GetParam() == Engine::sqlite) {
        run("create trigger refuse_move before update on ITEM_TREE when NEW.ID = 13 begin select raise(abort, "
            "'refused'); end");
    } else {
        run("create function refuse_move() returns trigger as $$ begin raise exception 'refused'; end $$ language "
            "plpgsql");
        run("create trigger refuse_move before update on ITEM_TREE for each row when ( NEW.ID = 13 ) execute function "
            "refuse_move()");
    }
    CheckSink sink;
    EXPECT_EQ(check(), "ok");
    const std::string log = logText();
    const std::string failed = "Failed to determine parent for Item X(12). Database Query Failed: ledraDB: ";
    const std::size_t at = log.find(failed);
    ASSERT_NE(at, std::string::npos) << log;
    EXPECT_EQ(log.substr(0, at), expectedLog().substr(0, expectedLog().find("Bad parent")));
    EXPECT_NE(log.find("refused", at), std::string::npos);
    const std::string rest = "Bad fileid for Item Y(15)\nFailed to load data for Item Z(16).\n";
    ASSERT_GE(log.size(), rest.size());
    EXPECT_EQ(log.substr(log.size() - rest.size()), rest);
    EXPECT_EQ(log.find("Bad parent"), std::string::npos);
    EXPECT_EQ(columnOf(12, "PARENTID"), "999");
    EXPECT_EQ(columnOf(12, "NAME"), "X");
    EXPECT_EQ(columnOf(12, "VOLUME_ID"), std::to_string(trash->ID));
}

TEST_P(PlantedFaults, AnOrphanThatAnotherClientMovedMeanwhileStaysWhereItWent)
{
    CheckSink sink;
    sink.atRow["Checking Item X(12) 8"] = [&] {
        asAnotherClient("update ITEM_TREE set PARENTID = " + std::to_string(mapped->ID) + " where ID = 12");
    };
    EXPECT_EQ(check(), "ok");
    EXPECT_EQ(columnOf(12, "PARENTID"), std::to_string(mapped->ID));
    EXPECT_EQ(columnOf(12, "NAME"), "X");
    EXPECT_EQ(columnOf(13, "VOLUME_ID"), std::to_string(trash->ID));
    EXPECT_EQ(logText().find("Bad parent"), std::string::npos);
}

TEST_P(MirroredFiles, AChecksumAnotherClientFilledInMeanwhileStays)
{
    const time_t summer = localTime(2024, 7, 1, 12, 0, 5);
    const int same = addReference(mapped, "same.txt", "same", "2024-07-01T12:00:05.000", summer, "");
    CheckSink sink;
    sink.atRow["Checking Item same.txt(" + std::to_string(same) + ")"] = [&] {
        asAnotherClient("update ITEM_TREE set MD5_CHECKSUM = 'other client' where ID = " + std::to_string(same));
    };
    EXPECT_EQ(check(), "ok");
    EXPECT_EQ(checksumOf(same), "other client");
    EXPECT_EQ(logText(), "");
}

INSTANTIATE_TEST_SUITE_P(Engines, DatabaseCheck, ::testing::Values(Engine::sqlite, Engine::postgres), engineName);
INSTANTIATE_TEST_SUITE_P(Engines, PlantedFaults, ::testing::Values(Engine::sqlite, Engine::postgres), engineName);
INSTANTIATE_TEST_SUITE_P(Engines, MirroredFiles, ::testing::Values(Engine::sqlite, Engine::postgres), engineName);

} // namespace
