// Reserving, checking in and cancelling a file item on both engines, in Europe/Berlin:
// what each does to the working copy in the mapped folder's directory, the questions
// with their texts, the versions a check-in adds (and the branch it makes), who holds
// a file when two clients reserve it at once, and a check-in that finds its
// reservation gone.

#include <gtest/gtest.h>

#include <QLocale>

#include <algorithm>
#include <atomic>
#include <ctime>
#include <fcntl.h>
#include <functional>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <vector>

#include "Source/Ledra/repository/files/file_item.h"
#include "Source/Ledra/repository/items/item_loader.h"
#include "Source/Ledra/repository/session/ledra_data_module.h"
#include "frond/silent_abort.h"
#include "qor/file.h"
#include "qor/vcl/transaction.h"
#include "qor/vcl/users.h"
#include "tests/Source/Ledra/repository/files/file_rows.h"
#include "tests/support/scripted_user.h"

namespace {

using namespace qor_test;
using qor::STRING;

// 1 July 2024, 12:00:00 in Europe/Berlin: the time of every stored version here.
constexpr time_t versionTime = 1719828000;
constexpr int aliceId = 1;
constexpr int bobId = 2;

// outcome(), with the silent abort as "SilentAbort: " and its text.
std::string result(const std::function<void()>& work)
{
    try {
        return outcome(work);
    } catch (const frond::SilentAbort& abort) {
        return std::string("SilentAbort: ") + abort.what();
    }
}

class Reservations : public FileRows {
protected:
    void SetUp() override
    {
        FileRows::SetUp();
        if (IsSkipped())
            return;
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    }
    void TearDown() override
    {
        QLocale::setDefault(systemLocale);
        FileRows::TearDown();
    }

    // A file below the mapped folder whose version 1 holds the content, modified at
    // versionTime; no working copy yet.
    FilePointer versioned(const std::string& name, const std::string& content = "stored")
    {
        const std::string from = source(name, content);
        setModified(from, versionTime);
        return newFile(name.c_str(), mapped->ID, from);
    }
    // The same file reserved by alice and saved: its working copy written.
    FilePointer reserved(const std::string& name)
    {
        const FilePointer file = versioned(name);
        file->reserve(0);
        file->save();
        return file;
    }
    std::string copyOf(const std::string& name) const { return local + "/" + name; }

    static void setModified(const std::string& path, time_t at)
    {
        struct timespec times[2] = {{at, 0}, {at, 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0) << path;
    }
    static time_t modifiedOf(const std::string& path)
    {
        struct stat info{};
        EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
        return info.st_mtim.tv_sec;
    }
    static bool isWritable(const std::string& path)
    {
        struct stat info{};
        EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
        return (info.st_mode & S_IWUSR) != 0;
    }
    // A working copy with the content, modified at the time, writable or not.
    static void place(const std::string& path, const std::string& content, time_t at, bool writable)
    {
        if (qor::exists(path.c_str()) != qor::notFound)
            qor::setReadOnly(path.c_str(), false);
        writeBytes(path, content);
        setModified(path, at);
        qor::setReadOnly(path.c_str(), !writable);
    }

    // The item's reservation fields, "by/for/on" as reservationOf shows a row.
    static std::string fieldsOf(const THE_FILE& file)
    {
        return std::to_string(file.reservedBy) + "/" + std::to_string(file.reservedFor) + "/" + bytes(file.reservedOn);
    }
    static std::string here() { return bytes(getComputerName()); }
    // Whether every box the user saw was a question: Yes and No, with the question icon.
    static bool askedAsQuestions(const ScriptedUser& user)
    {
        return std::all_of(user.forms.begin(), user.forms.end(), [](const auto& form) {
            return form == std::pair(frond::buttonYes | frond::buttonNo, frond::BoxIcon::question);
        });
    }
    static std::string heldByAlice(int task = 0) { return "1/" + std::to_string(task) + "/" + here(); }

    // The item read anew from its row, through a cache of its own.
    static FilePointer reloaded(int id)
    {
        resetItemCache(nullptr);
        releaseLoadedItems();
        const ItemPointer item = loadItem(id);
        return FilePointer(dynamic_cast<THE_FILE*>(item.get()));
    }

    // A versioned file and a second item "link-" name sharing its document record
    // (usage count 2); the first read anew, so that it knows of the link.
    FilePointer linkedTwice(const std::string& name, int* secondId = nullptr)
    {
        const FilePointer first = versioned(name);
        const int second = shareRecord(first, "link-" + name);
        if (secondId)
            *secondId = second;
        const FilePointer file = reloaded(first->ID);
        EXPECT_EQ(file->NUM_LINKS, 2);
        return file;
    }
    std::string usageCountOf(int fileId) const
    {
        return firstValue(("select usagecount from i_files where id = " + std::to_string(fileId)).c_str());
    }

    QLocale systemLocale;
};

// ---- Reserving ------------------------------------------------------------------------

TEST_P(Reservations, ReservingRefreshesTheWorkingCopy)
{
    const std::string changed = "question: File is writable and changed.\nRepository: 01.07.24 12:00:00\n"
                                "Local: 01.07.24 12:05:00\nOverwirte? [Ledra]";
    const std::string resized = "question: File is writable and changed.\nRepository: 01.07.24 12:00:00\n"
                                "Local: 01.07.24 12:00:00\nOverwirte? [Ledra]";
    const struct {
        const char* name;
        const char* content; // of the working copy before; null: none
        time_t at;
        bool writable;
        bool answerYes;
        std::string asked; // the question, or empty
        const char* after; // the copy's content afterwards
        time_t afterAt;
    } cases[] = {
        {"missing", nullptr, 0, false, false, "", "stored", versionTime},
        {"unchanged, read-only", "ours!!", versionTime + 3, false, false, "", "ours!!", versionTime + 3},
        {"unchanged, writable", "ours!!", versionTime - 3, true, false, "", "ours!!", versionTime - 3},
        {"changed, read-only", "ours!!", versionTime + 300, false, false, "", "stored", versionTime},
        {"changed, writable, No", "ours!!", versionTime + 300, true, false, changed, "ours!!", versionTime + 300},
        {"changed, writable, Yes", "ours!!", versionTime + 300, true, true, changed, "stored", versionTime},
        {"4 s apart, read-only", "ours!!", versionTime - 4, false, false, "", "stored", versionTime},
        {"another size, writable, Yes", "our longer text", versionTime, true, true, resized, "stored", versionTime},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string name = "r" + std::to_string(++n) + ".txt";
        const FilePointer file = versioned(name);
        if (c.content)
            place(copyOf(name), c.content, c.at, c.writable);
        ScriptedUser user;
        user.answerYes = c.answerYes;
        file->reserve(7);
        file->save();
        EXPECT_EQ(user.seen, c.asked.empty() ? std::vector<std::string>() : std::vector<std::string>{c.asked});
        EXPECT_TRUE(askedAsQuestions(user));
        EXPECT_EQ(contentOf(copyOf(name)), c.after);
        EXPECT_EQ(modifiedOf(copyOf(name)), c.afterAt);
        EXPECT_TRUE(isWritable(copyOf(name)));
        EXPECT_EQ(fieldsOf(*file), heldByAlice(7));
        EXPECT_EQ(bytes(file->localStatus), "reserved");
        EXPECT_EQ(reservationOf(file->ID), heldByAlice(7));
    }
}

TEST_P(Reservations, ANewItemTakesTheFieldsAlone)
{
    place(copyOf("new.txt"), "somebody's bytes", versionTime + 300, true);
    const ItemPointer item = make(ItemKind::file, "new.txt", mapped->ID);
    auto& file = dynamic_cast<THE_FILE&>(*item);
    ScriptedUser user;
    file.reserve(3);
    EXPECT_EQ(fieldsOf(file), heldByAlice(3));
    EXPECT_EQ(contentOf(copyOf("new.txt")), "somebody's bytes");
    file.save();
    EXPECT_EQ(reservationOf(file.ID), heldByAlice(3));
    EXPECT_EQ(user.seen, std::vector<std::string>());
}

TEST_P(Reservations, OnlyAFreeFileWithAddVersionIsReserved)
{
    const FilePointer held = versioned("held.txt");
    run("update item_tree set reservedBy = 2, reservedOn = 'elsewhere' where id = " + std::to_string(held->ID));
    const FilePointer heldAgain = reloaded(held->ID);
    EXPECT_EQ(outcome([&] { heldAgain->reserve(0); }), "ItemError: Item cannot be reserved");

    const FilePointer closed = versioned("closed.txt");
    dropAcl(closed->ID);
    addAcl(closed->ID, aliceId, ItemPermission::seeContents | ItemPermission::modify);
    closed->loadPermissions();
    EXPECT_FALSE(closed->canReserve());
    EXPECT_EQ(outcome([&] { closed->reserve(0); }), "ItemError: Item cannot be reserved");
    EXPECT_EQ(fieldsOf(*closed), "0/0/");
    EXPECT_FALSE(contentOf(copyOf("closed.txt"))) << "nothing written for a refused reservation";
}

// ---- Checking in ----------------------------------------------------------------------

TEST_P(Reservations, CheckingInAddsAVersionOnlyForChangedContent)
{
    const struct {
        const char* name;
        const char* content; // written over the working copy; null: left as reserved
        time_t at;
        bool anotherFile;    // the content goes to another file, named in the check-in
        bool branch;
        const char* versions; // after the check-in, by number
        time_t copyAt;        // the working copy's time afterwards
        bool copyReadOnly;
    } cases[] = {
        {"unchanged", nullptr, 0, false, false, "1", versionTime, true},
        {"same bytes, 3 s newer", "stored", versionTime + 3, false, false, "1", versionTime + 3, true},
        {"same bytes, 10 s newer", "stored", versionTime + 10, false, false, "1", versionTime, true},
        {"same bytes, 10 s older", "stored", versionTime - 10, false, false, "1", versionTime, true},
        {"same size and time, other bytes", "STORED", versionTime, false, false, "1,2", versionTime, true},
        {"another size", "stored and more", versionTime + 60, false, false, "1,2", versionTime + 60, true},
        {"branch asked with one link", "stored and more", versionTime + 60, false, true, "1,2", versionTime + 60,
         true},
        {"another file named", "other bytes!", versionTime + 60, true, false, "1,2", versionTime, false},
        // Only the own copy gets the stored date back and turns read-only.
        {"another file named, same bytes, 10 s newer", "stored", versionTime + 10, true, false, "1", versionTime,
         false},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string name = "c" + std::to_string(++n) + ".txt";
        const FilePointer file = reserved(name);
        const int fileId = file->fileId;
        const std::string other = work / ("other-" + name);
        if (c.content)
            place(c.anotherFile ? other : copyOf(name), c.content, c.at, true);
        file->checkIn(c.branch, "the description", c.anotherFile ? other.c_str() : "", true);
        file->save();
        EXPECT_EQ(file->fileId, fileId);
        EXPECT_EQ(listOf("select version from i_file_vers where file_id = " + std::to_string(fileId) +
                         " order by version"),
                  c.versions);
        EXPECT_EQ(currentOf(fileId), c.versions == std::string("1") ? "1" : "2");
        if (c.versions != std::string("1")) {
            EXPECT_EQ(versionColumn(fileId, 2, "description"), "the description");
            EXPECT_EQ(storedBytes(storageOf(fileId, 2)), c.content);
        }
        EXPECT_EQ(modifiedOf(copyOf(name)), c.copyAt);
        EXPECT_EQ(isWritable(copyOf(name)), !c.copyReadOnly);
        if (c.anotherFile) {
            EXPECT_EQ(modifiedOf(other), c.at) << "the file named keeps its time";
            EXPECT_TRUE(isWritable(other));
        }
        EXPECT_EQ(fieldsOf(*file), "0/0/");
        EXPECT_EQ(bytes(file->localStatus), "OK");
        EXPECT_EQ(reservationOf(file->ID), "0/0/");
    }
}

// On Linux two names that differ in case are two files: the copy named in another case
// is another file, and the working copy is left as it is.
TEST_P(Reservations, ANameInAnotherCaseIsNotTheOwnCopy)
{
    const FilePointer file = reserved("case.txt");
    place(copyOf("CASE.txt"), "upper case bytes", versionTime + 60, true);
    file->checkIn(false, "", copyOf("CASE.txt").c_str(), true);
    EXPECT_EQ(listOf("select version from i_file_vers where file_id = " + std::to_string(file->fileId)), "1,2");
    EXPECT_EQ(storedBytes(storageOf(file->fileId, 2)), "upper case bytes");
    EXPECT_TRUE(isWritable(copyOf("case.txt")));
    EXPECT_TRUE(isWritable(copyOf("CASE.txt")));
}

// The working copy is the parent's path and the display name as it stands: a file
// named without the extension of its version's file is not given one.
TEST_P(Reservations, TheWorkingCopyIsTheParentsPathAndTheDisplayName)
{
    const std::string from = source("plain.txt", "stored");
    setModified(from, versionTime);
    const FilePointer file = newFile("plain", mapped->ID, from);
    ASSERT_EQ(bytes(file->makeLocalPath((local + "/").c_str())), copyOf("plain.txt")) << "the path for opening it";
    file->reserve(0);
    file->save();
    EXPECT_EQ(contentOf(copyOf("plain")), "stored");
    EXPECT_FALSE(contentOf(copyOf("plain.txt")));
    place(copyOf("plain"), "edited plain", versionTime + 60, true);
    file->checkIn(false, "", "", true);
    EXPECT_EQ(storedBytes(storageOf(file->fileId, 2)), "edited plain");
    EXPECT_FALSE(isWritable(copyOf("plain")));
}

TEST_P(Reservations, AFileWithoutAVersionTakesWhatIsThereAsItsFirst)
{
    const FilePointer file = newFile("empty.txt", mapped->ID);
    ScriptedUser user;
    file->reserve(0);
    file->save();
    EXPECT_FALSE(contentOf(copyOf("empty.txt"))) << "no version to write";
    place(copyOf("empty.txt"), "", versionTime, true);
    file->checkIn(false, "first", "", true);
    EXPECT_EQ(listOf("select version || ':' || filesize from i_file_vers where file_id = " +
                     std::to_string(file->fileId)),
              "1:0");
    EXPECT_EQ(currentOf(file->fileId), "1");
    EXPECT_EQ(file->fileSize, 0);
    EXPECT_FALSE(isWritable(copyOf("empty.txt")));
    EXPECT_EQ(reservationOf(file->ID), "0/0/");
    EXPECT_EQ(user.seen, std::vector<std::string>());
}

TEST_P(Reservations, APathNamingNothingStoresNothingAndKeepsTheReservation)
{
    const FilePointer file = reserved("kept.txt");
    const std::string versions = versionsOf(file->fileId);
    const std::vector<std::string> stored = filesInStorage();
    const std::string missing = local + "/nothing.txt";
    EXPECT_EQ(outcome([&] { file->checkIn(false, "", missing.c_str(), true); }),
              "StoreSourceMissingError: File " + missing + " does not exists");
    EXPECT_EQ(fieldsOf(*file), heldByAlice());
    EXPECT_EQ(reservationOf(file->ID), heldByAlice());
    EXPECT_EQ(versionsOf(file->fileId), versions);
    EXPECT_EQ(filesInStorage(), stored);
    EXPECT_TRUE(isWritable(copyOf("kept.txt")));
}

// Without a version the reservation ends and nothing else happens: no version, no
// branch, no stored file, the working copy's bytes as they were, read-only now; a copy
// that is missing stays missing.
TEST_P(Reservations, ACheckInWithoutAVersionOnlyEndsTheReservation)
{
    const struct {
        const char* name;
        const char* content; // written over the working copy; null: the copy removed
    } cases[] = {
        {"a changed copy, linked, branch asked", "changed, not stored"},
        {"a missing copy", nullptr},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string name = "n" + std::to_string(++n) + ".txt";
        int second = 0;
        const FilePointer file = linkedTwice(name, &second);
        const int record = file->fileId;
        file->reserve(0);
        file->save();
        if (c.content)
            place(copyOf(name), c.content, versionTime + 60, true);
        else
            std::filesystem::remove(copyOf(name));
        const std::vector<std::string> stored = filesInStorage();
        file->checkIn(true, "not stored", c.content ? copyOf(name).c_str() : "", false);
        file->save();
        EXPECT_EQ(file->fileId, record);
        EXPECT_EQ(columnOf(file->ID, "file_id"), std::to_string(record)) << "not branched";
        EXPECT_EQ(versionsOf(record), "1:" + storageOf(record, 1));
        EXPECT_EQ(filesInStorage(), stored);
        EXPECT_EQ(reservationOf(file->ID), "0/0/");
        EXPECT_EQ(bytes(file->localStatus), "OK");
        if (c.content) {
            EXPECT_EQ(contentOf(copyOf(name)), c.content);
            EXPECT_EQ(modifiedOf(copyOf(name)), versionTime + 60);
            EXPECT_FALSE(isWritable(copyOf(name)));
        } else {
            EXPECT_FALSE(contentOf(copyOf(name)));
        }
    }
}

TEST_P(Reservations, OnlyTheHolderChecksIn)
{
    const FilePointer file = versioned("free.txt");
    EXPECT_EQ(outcome([&] { file->checkIn(false, "", "", true); }), "ItemError: Item cannot be unreserved");
    EXPECT_EQ(outcome([&] { file->cancelReservation(); }), "ItemError: Item cannot be canceled");
}

// A file linked twice: the check-in with the branch flag gives the item a record of its
// own whose version 1 shares the old stored file, then its new version 2; the other
// link stays on the old record with one user less.
TEST_P(Reservations, BranchingGivesTheItemItsOwnRecord)
{
    int second = 0;
    const FilePointer file = linkedTwice("linked.txt", &second);
    const int oldRecord = file->fileId;
    const std::string oldStorage = storageOf(oldRecord, 1);
    file->reserve(0);
    file->save();
    place(copyOf("linked.txt"), "branched bytes", versionTime + 60, true);
    file->checkIn(true, "on its own", "", true);
    file->save();

    const int newRecord = file->fileId;
    EXPECT_NE(newRecord, oldRecord);
    EXPECT_EQ(columnOf(file->ID, "file_id"), std::to_string(newRecord));
    EXPECT_EQ(columnOf(second, "file_id"), std::to_string(oldRecord));
    EXPECT_EQ(listOf("select version from i_file_vers where file_id = " + std::to_string(newRecord) +
                     " order by version"),
              "1,2");
    EXPECT_EQ(storageOf(newRecord, 1), oldStorage);
    EXPECT_EQ(storedBytes(storageOf(newRecord, 2)), "branched bytes");
    EXPECT_EQ(usageOf(oldStorage), "2");
    EXPECT_EQ(currentOf(newRecord), "2");
    EXPECT_EQ(usageCountOf(newRecord), "1");
    EXPECT_EQ(usageCountOf(oldRecord), "1");
    EXPECT_EQ(listOf("select version from i_file_vers where file_id = " + std::to_string(oldRecord)), "1");
    EXPECT_EQ(file->NUM_LINKS, 1);
    EXPECT_EQ(outcome([&] { file->branch(); }), "ItemError: There are no other links");
}

// The usage counts move by SQL arithmetic: what another client added while the branch
// waited for it (a third link of the document, one more version sharing the stored
// file) is kept, not overwritten with what this client had read.
TEST_P(Reservations, BranchingKeepsWhatAnotherClientCountedMeanwhile)
{
    const struct {
        const char* name;
        bool onTheRecord; // counted on the document record, else on the stored file
        const char* oldRecordUsage;
        const char* storageUsage;
    } cases[] = {
        {"another link made", true, "2", "2"},
        {"the stored file shared", false, "1", "3"},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const FilePointer file = linkedTwice("counted" + std::to_string(++n) + ".txt");
        const int oldRecord = file->fileId;
        const std::string storage = storageOf(oldRecord, 1);
        ASSERT_EQ(usageOf(storage), "1");
        const std::string sql = c.onTheRecord
                                    ? "update i_files set usagecount = usagecount + 1 where id = " +
                                          std::to_string(oldRecord)
                                    : "update i_storage set usage_count = usage_count + 1 where id = " + storage;

        // This client counts and holds its transaction while the branch runs on another.
        qor::vcl::Transaction holding(databaseName);
        run(sql);
        std::string failure;
        std::thread other([&] { failure = outcome([&] { file->branch(); }); });
        waitForAnotherClientToWait();
        holding.commit();
        other.join();
        EXPECT_EQ(failure, "ok");
        EXPECT_NE(file->fileId, oldRecord);
        EXPECT_EQ(usageCountOf(oldRecord), c.oldRecordUsage);
        EXPECT_EQ(usageCountOf(file->fileId), "1");
        EXPECT_EQ(usageOf(storage), c.storageUsage);
        EXPECT_EQ(storageOf(file->fileId, 1), storage);
    }
}

TEST_P(Reservations, ADocumentWithoutAVersionBranchesWithoutOne)
{
    const FilePointer first = newFile("bare.txt", mapped->ID);
    const int oldRecord = first->fileId;
    run("update i_files set usagecount = 2 where id = " + std::to_string(oldRecord));
    const FilePointer file = reloaded(first->ID);
    file->branch();
    EXPECT_NE(file->fileId, oldRecord);
    EXPECT_EQ(currentOf(file->fileId), "0");
    EXPECT_EQ(versionsOf(file->fileId), "");
    EXPECT_EQ(firstValue(("select usagecount from i_files where id = " + std::to_string(oldRecord)).c_str()), "1");
    EXPECT_EQ(columnOf(file->ID, "file_id"), std::to_string(file->fileId));
}

// A branch that fails at its end (another client purged the item meanwhile, so its
// row cannot take the new record) leaves every row and the item as they were.
TEST_P(Reservations, ABranchThatFailsChangesNothing)
{
    const FilePointer file = linkedTwice("purged.txt");
    const int oldRecord = file->fileId;
    const std::string storage = storageOf(oldRecord, 1);
    run("delete from item_tree where id = " + std::to_string(file->ID));
    const std::string records = rowCount("i_files");
    const std::string versions = rowCount("i_file_vers");
    EXPECT_EQ(outcome([&] { file->branch(); }), "ItemError: Error updating purged.txt\nItem not found");
    EXPECT_EQ(rowCount("i_files"), records);
    EXPECT_EQ(rowCount("i_file_vers"), versions);
    EXPECT_EQ(usageCountOf(oldRecord), "2");
    EXPECT_EQ(usageOf(storage), "1");
    EXPECT_EQ(file->fileId, oldRecord);
    EXPECT_EQ(file->NUM_LINKS, 2);
}

// ---- Cancelling -----------------------------------------------------------------------

TEST_P(Reservations, CancellingRestoresTheWorkingCopy)
{
    const std::string lost = "question: You have made changes. They will be lost.\nRepository: 01.07.24 12:00:00\n"
                             "Local: 01.07.24 12:05:00\nOverwirte? [Ledra]";
    const struct {
        const char* name;
        const char* content; // written over the working copy; null: left; "": removed
        bool answerYes;
        std::string outcome;
        std::string asked;
        const char* after;
        bool readOnly;
    } cases[] = {
        {"unchanged", nullptr, false, "ok", "", "stored", true},
        {"changed, No", "edited", false, "SilentAbort: Abort", lost, "edited", false},
        {"changed, Yes", "edited", true, "ok", lost, "stored", true},
        {"missing", "", false, "ok", "", "stored", true},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string name = "x" + std::to_string(++n) + ".txt";
        const FilePointer file = reserved(name);
        if (c.content && *c.content)
            place(copyOf(name), c.content, versionTime + 300, true);
        else if (c.content)
            std::filesystem::remove(copyOf(name));
        ScriptedUser user;
        user.answerYes = c.answerYes;
        EXPECT_EQ(result([&] { file->cancelReservation(); }), c.outcome);
        file->save();
        EXPECT_EQ(user.seen, c.asked.empty() ? std::vector<std::string>() : std::vector<std::string>{c.asked});
        EXPECT_TRUE(askedAsQuestions(user));
        EXPECT_EQ(contentOf(copyOf(name)), c.after);
        EXPECT_EQ(isWritable(copyOf(name)), !c.readOnly);
        const std::string held = c.outcome == "ok" ? "0/0/" : heldByAlice();
        EXPECT_EQ(fieldsOf(*file), held);
        EXPECT_EQ(reservationOf(file->ID), held);
    }
}

TEST_P(Reservations, CancellingAFileWithoutAVersionLeavesItsCopy)
{
    const FilePointer file = newFile("draft.txt", mapped->ID);
    file->reserve(0);
    file->save();
    place(copyOf("draft.txt"), "the only bytes", versionTime, true);
    ScriptedUser user;
    file->cancelReservation();
    file->save();
    EXPECT_EQ(contentOf(copyOf("draft.txt")), "the only bytes");
    EXPECT_TRUE(isWritable(copyOf("draft.txt")));
    EXPECT_EQ(reservationOf(file->ID), "0/0/");
    EXPECT_EQ(user.seen, std::vector<std::string>());
}

// ---- Who holds a file -----------------------------------------------------------------

TEST_P(Reservations, IsReservedByMeMatrix)
{
    const FilePointer file = versioned("matrix.txt");
    const qor::vcl::UserOrGroup alice = qor::vcl::currentUser;
    ASSERT_NE(otherCase(here()), here()) << "the computer's name holds a letter";
    const struct {
        bool strict;
        bool administrator;
        int by;
        const char* on; // "here" stands for this computer, "HERE" for its name in the other case
        bool addVersion;
        bool expected;
    } cases[] = {
        // strict  admin  by       on           Add Version  result
        {false, false, 0, "", true, false},
        {true, false, 0, "", true, false},
        {false, true, 0, "", true, false},
        {false, false, aliceId, "here", true, true},
        {true, false, aliceId, "here", true, true},
        {false, false, aliceId, "", true, true},
        {true, false, aliceId, "", true, true},
        {false, false, aliceId, "elsewhere", true, false},
        {true, false, aliceId, "elsewhere", true, false},
        {false, false, aliceId, "HERE", true, false},
        {true, false, aliceId, "HERE", true, false},
        {true, true, aliceId, "HERE", true, false},
        {false, false, aliceId, "here", false, false},
        {true, false, aliceId, "here", false, false},
        {false, false, bobId, "here", true, false},
        {true, false, bobId, "here", true, false},
        {false, true, aliceId, "here", true, true},
        {true, true, aliceId, "here", true, true},
        {false, true, aliceId, "elsewhere", true, true},
        {true, true, aliceId, "elsewhere", true, false},
        {false, true, aliceId, "here", false, true},
        {true, true, aliceId, "here", false, false},
        {false, true, bobId, "here", true, true},
        {true, true, bobId, "here", true, false},
        {false, true, bobId, "elsewhere", false, true},
        {true, true, bobId, "elsewhere", false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.strict) + std::to_string(c.administrator) + std::to_string(c.by) + c.on +
                     std::to_string(c.addVersion));
        qor::vcl::currentUser.permissions =
            qor::vcl::loginEnabled | (c.administrator ? qor::vcl::systemAdministration : 0);
        file->reservedBy = c.by;
        const std::string on = c.on;
        file->reservedOn = on == "here" ? getComputerName()
                           : on == "HERE" ? STRING(otherCase(bytes(getComputerName())).c_str())
                                          : STRING(c.on);
        file->permissions = c.addVersion ? ItemPermission::all : ItemPermission::seeContents | ItemPermission::modify;
        EXPECT_EQ(file->isReservedByMe(c.strict), c.expected);
    }
    qor::vcl::currentUser = alice;
}

TEST_P(Reservations, CanReserveAndHasReservations)
{
    const FilePointer file = versioned("who.txt");
    file->permissions = ItemPermission::all;
    EXPECT_TRUE(file->canReserve());
    file->permissions = ItemPermission::seeContents | ItemPermission::modify;
    EXPECT_FALSE(file->canReserve()) << "without Add Version";
    file->permissions = ItemPermission::all;
    file->reservedBy = bobId;
    file->reservedOn = "Beta";
    EXPECT_FALSE(file->canReserve()) << "reserved";
    const struct {
        const char* computer;
        int user;
        bool expected;
    } cases[] = {
        {"", 0, true},     {"Beta", 0, true},      {"beta", 0, false}, {"Alpha", 0, false},
        {"", bobId, true}, {"", aliceId, false},   {"Beta", bobId, true}, {"Beta", aliceId, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(file->hasReservations(c.computer, c.user), c.expected) << c.computer << " " << c.user;
    file->reservedBy = 0;
    file->reservedOn = STRING();
    EXPECT_FALSE(file->hasReservations("", 0));
    // A folder answers for the files below it.
    file->reservedBy = bobId;
    file->reservedOn = "Beta";
    file->save();
    resetItemCache(nullptr);
    EXPECT_TRUE(loadItem(mapped->ID)->hasReservations("Beta", bobId));
    EXPECT_FALSE(loadItem(mapped->ID)->hasReservations("Beta", aliceId));
}

// Two clients, each with its own connection and its own object of the file, reserve it
// at the same moment (the second as another user): one holds it, the other's save
// fails and its object shows who holds it.
TEST_P(Reservations, OfTwoClientsReservingAtOnceOneHoldsTheFile)
{
    // At the top level the file has no working copy: only the rows race.
    const FilePointer top = newFile("contested.txt", -1);
    const int id = top->ID;
    for (int round = 0; round < 5; ++round) {
        SCOPED_TRACE(round);
        run("update item_tree set reservedBy = 0, reservedFor = 0, reservedOn = '' where id = " + std::to_string(id));
        const FilePointer clients[2] = {reloaded(id), reloaded(id)};
        ASSERT_NE(clients[0].get(), clients[1].get());
        std::string outcomes[2];
        std::atomic<int> ready{0};
        std::vector<std::thread> threads;
        for (int i = 0; i < 2; ++i) {
            threads.emplace_back([&, i] {
                THE_FILE& file = *clients[i];
                file.reserve(0);
                if (i == 1)
                    file.reservedBy = bobId; // the other client's user
                ++ready;
                while (ready < 2)
                    std::this_thread::yield();
                outcomes[i] = outcome([&] { file.save(); });
            });
        }
        for (std::thread& thread : threads)
            thread.join();
        const int winner = outcomes[0] == "ok" ? 0 : 1;
        EXPECT_EQ(outcomes[winner], "ok");
        EXPECT_EQ(outcomes[1 - winner], "ItemError: Item cannot be reserved");
        const std::string holder = (winner == 0 ? "1" : "2") + std::string("/0/") + here();
        EXPECT_EQ(reservationOf(id), holder);
        EXPECT_EQ(fieldsOf(*clients[1 - winner]), holder) << "the loser shows who holds it";
        EXPECT_EQ(fieldsOf(*clients[winner]), holder);
    }
}

// An administrator cleared alice's reservation and bob took the file: alice's check-in
// fails as a whole, whatever it found to do. No record, version or stored file stays,
// the branch is undone, and her working copy keeps its bytes, time and write bit.
TEST_P(Reservations, ACheckInAfterTheReservationMovedOnStoresNothing)
{
    const struct {
        const char* name;
        const char* content; // written over the working copy; null: left as reserved
        time_t at;
        bool linked; // shared with a second item, checked in on a branch
    } cases[] = {
        {"changed bytes", "alice's edits", versionTime + 60, false},
        {"changed bytes, on a branch", "alice's edits", versionTime + 60, true},
        {"only the date changed", "stored", versionTime + 60, false},
        {"unchanged", nullptr, versionTime, false},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string name = "m" + std::to_string(++n) + ".txt";
        const FilePointer file = c.linked ? linkedTwice(name) : versioned(name);
        file->reserve(0);
        file->save();
        if (c.content)
            place(copyOf(name), c.content, c.at, true);
        const std::string content = *contentOf(copyOf(name));
        run("update item_tree set reservedBy = 2, reservedFor = 0, reservedOn = 'Beta' where id = " +
            std::to_string(file->ID));
        const int fileId = file->fileId;
        const int links = file->NUM_LINKS;
        const std::string versions = versionsOf(fileId);
        const std::string records = rowCount("i_files");
        const std::string storageRows = rowCount("i_storage");
        const std::string usage = usageCountOf(fileId);
        const std::vector<std::string> stored = filesInStorage();

        EXPECT_EQ(outcome([&] { file->checkIn(c.linked, "lost?", "", true); }), "ItemError: Item cannot be unreserved");
        EXPECT_EQ(file->fileId, fileId);
        EXPECT_EQ(file->NUM_LINKS, links);
        EXPECT_EQ(columnOf(file->ID, "file_id"), std::to_string(fileId));
        EXPECT_EQ(versionsOf(fileId), versions);
        EXPECT_EQ(rowCount("i_files"), records);
        EXPECT_EQ(usageCountOf(fileId), usage);
        EXPECT_EQ(rowCount("i_storage"), storageRows);
        EXPECT_EQ(filesInStorage(), stored);
        EXPECT_EQ(contentOf(copyOf(name)), content);
        EXPECT_EQ(modifiedOf(copyOf(name)), c.at);
        EXPECT_TRUE(isWritable(copyOf(name)));
        EXPECT_EQ(fieldsOf(*file), "2/0/Beta");
        EXPECT_EQ(reservationOf(file->ID), "2/0/Beta");
    }
}

// A save that leaves the reservation as the item knew it writes no reservation: the one
// another client made meanwhile stays.
TEST_P(Reservations, ASaveWithoutAChangeLeavesAnotherClientsReservation)
{
    const FilePointer file = versioned("quiet.txt");
    run("update item_tree set reservedBy = 2, reservedOn = 'Beta' where id = " + std::to_string(file->ID));
    file->description = "renamed meanwhile";
    file->save();
    EXPECT_EQ(reservationOf(file->ID), "2/0/Beta");
    EXPECT_EQ(columnOf(file->ID, "description"), "renamed meanwhile");
    // Reserving it then fails, and the item shows bob's reservation.
    file->reserve(0);
    EXPECT_EQ(outcome([&] { file->save(); }), "ItemError: Item cannot be reserved");
    EXPECT_EQ(fieldsOf(*file), "2/0/Beta");
}

INSTANTIATE_TEST_SUITE_P(Engines, Reservations, ::testing::Values(Engine::sqlite, Engine::postgres), engineName);

} // namespace
