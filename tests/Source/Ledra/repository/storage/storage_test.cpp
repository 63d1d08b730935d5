// The storage folder: the layout of stored files, storing with its checksum and its
// rules for numbers that another client took, releasing by the usage count, and the
// checks of paths read from the database, on both engines.

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <latch>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "Source/Ledra/repository/session/folder_settings.h"
#include "Source/Ledra/repository/storage/storage.h"
#include "qor/detail/os.h"
#include "qor/temp_dir.h"
#include "qor/vcl/transaction.h"
#include "tests/qor/support.h"
#include "tests/support/md5sum.h"
#include "tests/support/repository_databases.h"
#include "tests/support/service_guards.h"

namespace {

using namespace qor_test;

// Another client acting while a store runs, through the file layer's replaceable
// calls: it takes the numbers being published by inserting their rows first (on the
// storing thread's connection, inside the store's transaction, as a commit just before
// the insert would look), or rewrites the source once its bytes are copied.
class AnotherClient {
public:
    // The replaceable calls are plain functions that cannot carry an object, so what the
    // constructor is given goes into static members. Therefore no two of these objects may be
    // alive at once.
    AnotherClient(int numbersToTake, std::string sourceToRewrite)
    {
        toTake = numbersToTake;
        rewritten = std::move(sourceToRewrite);
        qor::os::calls.link = &takeNumberThenLink;
        qor::os::calls.copyBytes = &copyThenRewriteSource;
    }
    // Puts the whole table of calls back, also when a failed assertion leaves the test early;
    // otherwise later tests would go on losing numbers.
    ~AnotherClient() { qor::os::calls = qor::os::systemCalls; }
    AnotherClient(const AnotherClient&) = delete;
    AnotherClient& operator=(const AnotherClient&) = delete;

    // Far more than the few tries a store makes, so that the store gives up before the supply of
    // taken numbers runs out.
    static constexpr int everyNumber = 1000;

private:
    // Learns the number from the name being published: for ".../00000002.dat" the stem is
    // 00000002, which the database reads as id 2. The row goes in before the link, so the store's
    // own insert of that id is bound to collide.
    static int takeNumberThenLink(const char* existing, const char* newName)
    {
        if (toTake > 0) {
            --toTake;
            const std::string id = std::filesystem::path(newName).stem().string();
            execute(qor::vcl::threadConnection(RepositoryTest::databaseName),
                    {("insert into I_STORAGE ( id, usage_count, file_path ) values ( " + id + ", 1, 'theirs' )").c_str()});
        }
        // The real link still happens, so the copy already lies under the number when the insert
        // is refused, and the store has to take it away again.
        return qor::os::systemCalls.link(existing, newName);
    }
    // Copies with the real call first and changes the source afterwards. The result and readFailed
    // reach the store unchanged, so to the store it is an ordinary copy.
    static int copyThenRewriteSource(std::FILE* in, int out, char* block, std::size_t size, bool& readFailed,
                                     const qor::os::BlockObserver& onBlock)
    {
        const int result = qor::os::systemCalls.copyBytes(in, out, block, size, readFailed, onBlock);
        // Tests that only take numbers pass an empty path, which leaves their source alone.
        if (!rewritten.empty())
            writeBytes(rewritten, "rewritten after the copy");
        return result;
    }

    // Not synchronised: the store under test has to run on the thread that made the object.
    static inline int toTake = 0;
    static inline std::string rewritten;
};

// ---- Layout -------------------------------------------------------------------------

TEST(StorageLayout, TheFileOfAnIdLiesThreeFoldersDownNamedByItsFirstSixCharacters)
{
    struct Case {
        int id;
        const char* path;
    };
    // The id is padded to eight digits and its first six characters name the folders: 1234 becomes
    // 00001234 and so 00/00/12. From 100000000 on there are nine digits and no padding, and the
    // folders still come from the first six. The last case is the largest 32-bit id.
    const Case cases[] = {
        {1, "00/00/00/00000001.dat"},
        {1234, "00/00/12/00001234.dat"},
        {99999999, "99/99/99/99999999.dat"},
        {100000000, "10/00/00/100000000.dat"},
        {123456789, "12/34/56/123456789.dat"},
        {2147483647, "21/47/48/2147483647.dat"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        EXPECT_EQ(bytes(storageRelativePath(c.id)), c.path);
        // What the layout function builds must pass the check for paths read back, or stored files
        // could not be reached again.
        EXPECT_TRUE(isStoragePath(c.path));
    }
}

TEST(StorageLayout, PathsFromTheDatabaseMustHaveTheLayout)
{
    struct Case {
        const char* path;
        bool good;
    };
    // Backslashes count as separators, also mixed with slashes. The refused paths mostly break one
    // rule each: in 00/00/1a/001a0000.dat the folders do match the name, but a letter stands among
    // the digits.
    const Case cases[] = {
        {"00/00/12/00001234.dat", true},
        {"00\\00\\12\\00001234.dat", true},
        {"12\\34/56\\123456789.dat", true},
        {"../../x", false},
        {"00/00/12/99999999.dat", false}, // the folders are not the name's
        {"00/00/12/0001234.dat", false},  // seven digits
        {"00/00/12/00001234.DAT", false},
        {"00/00/12/00001234.dat/", false},
        {"/00/00/12/00001234.dat", false},
        {"00/00/12/../12/00001234.dat", false},
        {"00/00/12/0000123x.dat", false},
        {"00/00/1a/001a0000.dat", false},
        {"00/00/00001234.dat", false},
        {"", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(isStoragePath(c.path), c.good);
    }
}

TEST(StorageFolder, WithoutARootNothingIsStoredReadOrReleased)
{
    const ScopedStorageRoot noRoot("");
    TempFolder folder;
    writeBytes(folder / "source", "x");
    const std::string notSet = "StorageNotSetError: Storage folder not set";
    EXPECT_EQ(outcome([&] { storeFile((folder / "source").c_str()); }), notSet);
    // A source that is not there is said first.
    EXPECT_EQ(outcome([&] { storeFile((folder / "missing").c_str()); }),
              "StoreSourceMissingError: File " + (folder / "missing") + " does not exists");
    EXPECT_EQ(outcome([&] { releaseStoredFile(1); }), notSet);
    // The path is well formed, so the missing root is the reason for the refusal.
    EXPECT_EQ(outcome([&] { storedFilePath("00/00/00/00000001.dat"); }), notSet);
}

TEST(StorageFolder, TheTemporaryDirectoryIsTheUsersPrivateFolderWithASlash)
{
    TempFolder folder;
    // Points the runtime directory at a folder of the test, so that the outcome does not hang on
    // the session the tests run in.
    ScopedEnvironment runtime("XDG_RUNTIME_DIR", folder.root);
    for (const bool withTemp : {true, false}) {
        SCOPED_TRACE(withTemp ? "TEMP set" : "TEMP unset");
        // TEMP names a different place or nothing at all; the result must be the same in both
        // rounds.
        ScopedEnvironment temp = withTemp ? ScopedEnvironment("TEMP", "/somewhere") : ScopedEnvironment("TEMP", ScopedEnvironment::Unset{});
        const std::string directory = bytes(getTempDirectory());
        EXPECT_EQ(directory, bytes(qor::getPrivateTempFolder()) + "/");
        struct stat info;
        ASSERT_EQ(::lstat(directory.c_str(), &info), 0);
        EXPECT_TRUE(S_ISDIR(info.st_mode));
        EXPECT_EQ(info.st_uid, ::geteuid());
        // The mask 07777 keeps the set-id and sticky bits in the comparison, so a mode with one of
        // them added would fail too.
        EXPECT_EQ(info.st_mode & 07777, 0700u);
    }
}

// ---- Storing and releasing ----------------------------------------------------------

class Storage : public RepositoryTest {
protected:
    void SetUp() override
    {
        RepositoryTest::SetUp();
        if (IsSkipped())
            return;
        // The root lies deep enough for "../../x" to end at a/x, still inside the test's folder,
        // where the test of bad paths puts a file.
        root = work / "a/b/storage";
        std::filesystem::create_directories(root);
        // The root is known only once its folder is made, hence the optional that is filled here.
        storageRootSet.emplace(root.c_str());
    }
    // Resets the setting while the folder still exists. Left to the destructor, it would come
    // after the removal of work, because members are destroyed in reverse order of declaration.
    void TearDown() override { storageRootSet.reset(); }

    std::optional<ScopedStorageRoot> storageRootSet;

    // A source file of the test with the content.
    std::string source(const std::string& name, const std::string& content) const
    {
        writeBytes(work / name, content);
        return work / name;
    }

    // Joins the columns into one text. In SQL a null makes the whole joined text null, so this
    // suits rows the store wrote and not the 'taken' rows, which are inserted without a checksum.
    std::string row(int id) const
    {
        return firstValue(("select " + std::string("id || ',' || usage_count || ',' || file_path || ',' || md5_checksum") +
                           " from I_STORAGE where id = " + std::to_string(id))
                              .c_str());
    }
    std::string rows() const { return firstValue("select count(*) from I_STORAGE"); }
    // Where the file of an id has to lie, worked out from the id and not read from its row.
    std::string stored(int id) const { return root + "/" + bytes(storageRelativePath(id)); }

    // Every file below the storage root (temporary copies included), relative to it.
    std::vector<std::string> filesInStorage() const { return filesBelow(root); }

    TempFolder work;
    std::string root;
};

TEST_P(Storage, StoringCopiesTheFileWithItsTimesAndWritesItsRow)
{
    // A store takes the number after the highest one, so a row with 1233 makes the next id 1234.
    // The second id covers a name of nine digits.
    for (const int id : {1234, 123456789}) {
        SCOPED_TRACE(id);
        execute(connection(), {("insert into I_STORAGE ( id, usage_count, file_path ) values ( " + std::to_string(id - 1) +
                                ", 1, 'taken' )")
                                   .c_str()});
        const std::string path = source("report.pdf", "the content of " + std::to_string(id));
        // The first entry is the access time, the second the modification time. Both lie far in
        // the past, so a copy that got the current time would stand out.
        struct timespec times[2] = {{1000000000, 0}, {1200000000, 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);

        EXPECT_EQ(storeFile(path.c_str()), id);
        EXPECT_EQ(row(id), std::to_string(id) + ",1," + bytes(storageRelativePath(id)) + "," + md5sumBase64(path));
        EXPECT_EQ(contentOf(stored(id)), readBytes(path));
        struct stat info;
        ASSERT_EQ(::stat(stored(id).c_str(), &info), 0);
        EXPECT_EQ(info.st_mtime, 1200000000);
        execute(connection(), {"delete from I_STORAGE"});
    }
}

TEST_P(Storage, TheSameContentTwiceGivesTwoIdsAndAnEmptyFileItsChecksum)
{
    const std::string path = source("empty", "");
    const int first = storeFile(path.c_str());
    // Equal content is not shared between stores: the second gets its own row and its own copy.
    const int second = storeFile(path.c_str());
    EXPECT_EQ(first, 1);
    EXPECT_EQ(second, 2);
    EXPECT_EQ(row(2), "2,1,00/00/00/00000002.dat,1B2M2Y8AsgTpgAmY7PhCfg==");
    EXPECT_EQ(filesInStorage(), (std::vector<std::string>{"00/00/00/00000001.dat", "00/00/00/00000002.dat"}));
}

TEST_P(Storage, AMissingSourceOrAFolderLeavesNoRowAndNoFile)
{
    const std::string missing = work / "missing.txt";
    EXPECT_EQ(outcome([&] { storeFile(missing.c_str()); }),
              "StoreSourceMissingError: File " + missing + " does not exists");
    // A folder exists, so it passes the check for a missing source and fails on opening. The first
    // 40 characters are the message up to "Failed"; the path and cause after them are not
    // compared.
    EXPECT_EQ(outcome([&] { storeFile(work.root.c_str()); }).substr(0, 40), "OpenReadError: File Open For Read Failed");
    // A dangling link has the name: the copy that cannot open it says so.
    ASSERT_EQ(::symlink((work / "nowhere").c_str(), (work / "dangling").c_str()), 0);
    EXPECT_EQ(outcome([&] { storeFile((work / "dangling").c_str()); }),
              "OpenReadError: File Open For Read Failed: " + (work / "dangling") + ": Caused by: " + std::strerror(ENOENT));
    // One check after the three failures: none of them may leave a row or a temporary copy behind.
    EXPECT_EQ(rows(), "0");
    EXPECT_TRUE(filesInStorage().empty());
}

TEST_P(Storage, FoldersAndStoredFilesFollowTheRootWhateverTheUmask)
{
    // As root the root's group is one the process is not in, so that only the
    // set-group-id bit can hand it down.
    if (runAsRoot()) {
        ASSERT_EQ(::chown(root.c_str(), 0, 65534), 0);
    }
    struct Case {
        mode_t root;
        mode_t folder;
        mode_t file;
    };
    // A new folder takes the root's whole mode, the set-group-id bit included. A stored file gets
    // the root's read bits alone: 02775 gives 0444 and 0750 gives 0440.
    const Case cases[] = {
        {0700, 0700, 0400},   // the embedded default: private to its owner
        {02770, 02770, 0440}, // a team's: the group reads and writes, a stored file is read-only
        {02775, 02775, 0444},
        {0750, 0750, 0440},
    };
    // The mask belongs to the whole process, so the old one is kept here and put back after the
    // loop.
    const mode_t saved = ::umask(0);
    for (const Case& c : cases) {
        // Under 077 a plain mkdir or open would lose the bits for group and others, so the modes
        // expected below cannot come from the creating call alone.
        for (const mode_t mask : {mode_t{0}, mode_t{022}, mode_t{077}}) {
            SCOPED_TRACE(std::to_string(c.root) + " under " + std::to_string(mask));
            // Levels that are there keep their mode, so they are removed to be made anew under the
            // root's next mode. The rows stay, so the ids go on climbing and remain in 00/00/00.
            std::filesystem::remove_all(root + "/00");
            ASSERT_EQ(::chmod(root.c_str(), c.root), 0);
            struct stat rootInfo;
            ASSERT_EQ(::stat(root.c_str(), &rootInfo), 0);
            ::umask(mask);
            const std::string path = source("f", "bytes");
            const int id = storeFile(path.c_str());
            ::umask(0);
            for (const char* level : {"/00", "/00/00", "/00/00/00"}) {
                struct stat info;
                ASSERT_EQ(::stat((root + level).c_str(), &info), 0);
                EXPECT_EQ(info.st_mode & 07777, c.folder) << level;
                // With the set-group-id bit on the root each level takes over the root's group;
                // without it the level belongs to the group of the process.
                EXPECT_EQ(info.st_gid, (c.root & S_ISGID) ? rootInfo.st_gid : ::getegid()) << level;
            }
            struct stat file;
            ASSERT_EQ(::stat(stored(id).c_str(), &file), 0);
            EXPECT_EQ(file.st_mode & 07777, c.file);
            EXPECT_EQ(contentOf(stored(id)), "bytes");
        }
    }
    ::umask(saved);

    // A level that is there keeps its mode.
    ASSERT_EQ(::chmod((root + "/00/00/00").c_str(), 0755), 0);
    // The root still has 0750 from the last case, so a level brought into line with it would no
    // longer show 0755.
    const int id = storeFile(source("g", "more").c_str());
    struct stat info;
    ASSERT_EQ(::stat((root + "/00/00/00").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0755u);
    EXPECT_EQ(contentOf(stored(id)), "more");
}

TEST_P(Storage, TheMissingLevelsOfAFileAreMadeBelowTheOnesThatAreThere)
{
    ASSERT_EQ(::chmod(root.c_str(), 0750), 0);
    // Lists the folders below the root relative to it and sorted, since the directory walk gives
    // them in no fixed order.
    const auto folders = [&] {
        std::vector<std::string> found;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(root))
            if (entry.is_directory())
                found.push_back(std::filesystem::relative(entry.path(), root).string());
        std::sort(found.begin(), found.end());
        return found;
    };
    struct Case {
        int id;
        std::vector<std::string> made;
    };
    // In this order each store finds the levels that the ones before it made.
    const Case cases[] = {
        {1, {"00", "00/00", "00/00/00"}},
        {2, {}},
        {100, {"00/00/01"}},
        {10000, {"00/01", "00/01/00"}},
        {1000000, {"01", "01/00", "01/00/00"}},
    };
    // Id 100 is 00000100 and lacks only the third level, 00/00/01. Id 10000 is 00010000 and lacks
    // two, and 1000000 is 01000000 and needs a branch of its own from the first level down.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        // Only the rows go; the folders of earlier rounds stay, and the inserted row with the
        // number before steers the store to the wanted id.
        execute(connection(), {"delete from I_STORAGE"});
        if (c.id > 1)
            execute(connection(), {("insert into I_STORAGE ( id, usage_count, file_path ) values ( " +
                                    std::to_string(c.id - 1) + ", 1, 'taken' )")
                                       .c_str()});
        const std::vector<std::string> before = folders();
        const int id = storeFile(source("f", std::to_string(c.id)).c_str());
        // With another id the file would lie in other folders and the comparisons below would say
        // nothing, so the test stops here.
        ASSERT_EQ(id, c.id);
        EXPECT_EQ(contentOf(stored(id)), std::to_string(c.id));
        // What is there now but was not before the store is what the store made; folders() is
        // sorted, so the result has the order of the expected lists.
        std::vector<std::string> made;
        for (const std::string& folder : folders())
            if (std::find(before.begin(), before.end(), folder) == before.end())
                made.push_back(folder);
        EXPECT_EQ(made, c.made);
        for (const std::string& folder : made) {
            struct stat info;
            ASSERT_EQ(::stat((root + "/" + folder).c_str(), &info), 0);
            EXPECT_EQ(info.st_mode & 07777, 0750u) << folder;
        }
    }
}

TEST_P(Storage, AFilePlantedAtTheNextNumberStaysAndTheStoreTakesTheNumberAfter)
{
    std::filesystem::create_directories(root + "/00/00/00");
    writeBytes(stored(1), "planted");
    // A dangling link is something under the name too.
    ASSERT_EQ(::symlink((work / "nowhere").c_str(), stored(2).c_str()), 0);
    const std::string path = source("mine", "mine");
    // The table is empty, so the numbers start at 1. A link is refused wherever the name exists, a
    // dangling link included, so 1 and 2 are passed over and 3 is free.
    EXPECT_EQ(storeFile(path.c_str()), 3);
    EXPECT_EQ(contentOf(stored(1)), "planted");
    // Writing through the dangling link would have created its target.
    EXPECT_FALSE(onDisk(work / "nowhere"));
    EXPECT_EQ(contentOf(stored(3)), "mine");
    // The numbers passed over leave no rows of their own; the single row belongs to 3.
    EXPECT_EQ(rows(), "1");
}

TEST_P(Storage, ARefusedInsertOrARollbackLeavesNeitherRowNorCopy)
{
    const std::string path = source("doc", "content");
    {
        // The store takes part in the caller's open transaction: its copy is in place at once, but
        // row and copy last only if the caller commits.
        qor::vcl::Transaction callers(databaseName);
        EXPECT_EQ(storeFile(path.c_str()), 1);
        EXPECT_TRUE(onDisk(stored(1)));
        callers.rollback();
    }
    EXPECT_EQ(rows(), "0");
    EXPECT_TRUE(filesInStorage().empty());

    // Makes the database refuse any insert into I_STORAGE. SQLite can raise the error in the
    // trigger itself, while PostgreSQL needs a function for the trigger to call.
    if (GetParam() == Engine::sqlite) {
        execute(connection(), {"create trigger refuse before insert on I_STORAGE begin select raise(abort, 'refused'); end"});
    } else {
        execute(connection(), {"create function refuse() returns trigger as $$ begin raise exception 'refused'; end $$ "
                               "language plpgsql",
                               "create trigger refuse before insert on I_STORAGE for each row execute function refuse()"});
    }
    {
        // The caller's transaction stays usable after the refusal.
        qor::vcl::Transaction callers(databaseName);
        EXPECT_NE(outcome([&] { storeFile(path.c_str()); }).find("refused"), std::string::npos);
        // PostgreSQL refuses further statements in a transaction after an error until it is rolled
        // back, at least to a savepoint. This query works only if the store undid its own part and
        // no more.
        EXPECT_EQ(firstValue("select count(*) from config where entry_name = 'dbVersion'"), "1");
        callers.commit();
    }
    EXPECT_EQ(rows(), "0");
    EXPECT_TRUE(filesInStorage().empty());
}

TEST_P(Storage, ANumberAnotherClientTookInTheDatabaseIsLeftAndANewOneDrawnAFewTimes)
{
    struct Case {
        const char* what;
        int numbersTaken;
        const char* outcome; // its start
        std::vector<std::string> files;
        const char* rows;
    };
    // With one number taken the insert of 1 collides, the copy there is removed and 2 is drawn, so
    // the table holds two rows. With each number taken the store gives up; the other client's rows
    // were inserted within its transaction and vanish with it, hence 0.
    const Case cases[] = {
        {"one number taken", 1, "ok", {"00/00/00/00000002.dat"}, "2"},
        {"every number taken", AnotherClient::everyNumber, "DatabaseError: ", {}, "0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        execute(connection(), {"delete from I_STORAGE"});
        std::filesystem::remove_all(root);
        std::filesystem::create_directories(root);
        const std::string path = source("doc", "content");
        std::string result;
        int id = 0;
        {
            // The block ends the other client's part before the checks, so that they run with the
            // system's own calls.
            AnotherClient other(c.numbersTaken, "");
            result = outcome([&] { id = storeFile(path.c_str()); });
        }
        // Only the start is compared, since the rest of a database error depends on the engine.
        EXPECT_EQ(result.substr(0, std::string(c.outcome).size()), c.outcome);
        EXPECT_EQ(filesInStorage(), c.files) << "no copy stays under a number it did not get";
        EXPECT_EQ(rows(), c.rows);
        // A store that threw never assigned id, so it is still 0 and there is no row to look at.
        if (id != 0) {
            EXPECT_EQ(id, 2);
            EXPECT_EQ(row(id), "2,1,00/00/00/00000002.dat," + md5sumBase64(path));
            EXPECT_EQ(firstValue("select file_path from I_STORAGE where id = 1"), "theirs");
        }
    }
}

// The stores of a walk's flush group: folder levels removed meanwhile are made again
// with their mode, a number another client took is left for the next, and a rollback
// leaves neither row nor copy, as outside a group.
TEST_P(Storage, InAFlushGroupGoneLevelsAreMadeAgainTakenNumbersLeftAndRollbacksLeaveNothing)
{
    ASSERT_EQ(::chmod(root.c_str(), 0750), 0);
    // Stays open for the rest of the test, so the stores below all run inside the group.
    qor::FlushGroup group;
    EXPECT_EQ(storeFile(source("one", "first").c_str()), 1);
    // The first store made these levels, so the next one must not trust that they are still there.
    // Row 1 remains, which is why the next id is 2 although no file is left.
    std::filesystem::remove_all(root + "/00");
    EXPECT_EQ(storeFile(source("two", "second").c_str()), 2);
    EXPECT_EQ(contentOf(stored(2)), "second");
    for (const char* level : {"/00", "/00/00", "/00/00/00"}) {
        struct stat info;
        ASSERT_EQ(::stat((root + level).c_str(), &info), 0) << level;
        EXPECT_EQ(info.st_mode & 07777, 0750u) << level;
    }
    {
        // Takes number 3, so the store ends at 4 and row 3 belongs to the other client.
        AnotherClient other(1, "");
        EXPECT_EQ(storeFile(source("three", "third").c_str()), 4);
    }
    EXPECT_EQ(contentOf(stored(4)), "third");
    {
        qor::vcl::Transaction callers(databaseName);
        EXPECT_EQ(storeFile(source("four", "rolled back").c_str()), 5);
        callers.rollback();
    }
    // The copies of 1 and 5 are gone by now, the first with its folders and the last through the
    // rollback, so the flush meets a folder that no longer holds all that was stored in the group.
    qor::FlushGroup::flush(root.c_str());
    EXPECT_EQ(filesInStorage(), (std::vector<std::string>{"00/00/00/00000002.dat", "00/00/00/00000004.dat"}));
    EXPECT_EQ(firstValue("select file_path from I_STORAGE where id = 3"), "theirs");
    // Rows 1 to 4 remain: 1 has lost its file, 3 never kept one, and 5 was rolled back. That
    // leaves the two files 2 and 4.
    EXPECT_EQ(rows(), "4");
}

TEST_P(Storage, TheChecksumDescribesTheBytesCopiedEvenWhenTheSourceChangesRightAfter)
{
    const std::string path = source("doc", "the content as copied");
    // Taken before the store, because afterwards the source holds other bytes.
    const std::string asCopied = md5sumBase64(path);
    int id = 0;
    {
        // Takes no number and only rewrites the source. A checksum made by reading the source a
        // second time would describe the new text and fail the comparison with the row.
        AnotherClient other(0, path);
        id = storeFile(path.c_str());
    }
    EXPECT_EQ(readBytes(path), "rewritten after the copy");
    EXPECT_EQ(contentOf(stored(id)), "the content as copied");
    EXPECT_EQ(row(id), "1,1,00/00/00/00000001.dat," + asCopied);
}

TEST_P(Storage, TwoClientsStoringAtOnceGetDistinctIdsForTheirOwnFiles)
{
    constexpr int threads = 2;
    constexpr int filesEach = 50;
    std::vector<std::string> paths;
    // The files are written before the threads start and lie in one list: file f of thread t is at
    // t * filesEach + f, so file 3 of thread 1 is at 53.
    for (int t = 0; t < threads; ++t)
        for (int f = 0; f < filesEach; ++f)
            paths.push_back(source("s" + std::to_string(t) + "-" + std::to_string(f),
                                   "thread " + std::to_string(t) + " file " + std::to_string(f)));
    // Each thread writes to its own entry of ids and failures, which exist before it starts, so no
    // lock is needed.
    std::vector<std::vector<int>> ids(threads);
    std::vector<std::string> failures(threads, "ok");
    std::latch start(threads);
    std::vector<std::thread> running;
    for (int t = 0; t < threads; ++t)
        running.emplace_back([&, t] {
            // Holds the threads until both have arrived, so that their stores overlap.
            start.arrive_and_wait();
            // An exception leaving a thread's function would end the whole program; outcome turns
            // it into a text that is compared after the join.
            failures[t] = outcome([&] {
                for (int f = 0; f < filesEach; ++f)
                    ids[t].push_back(storeFile(paths[t * filesEach + f].c_str()));
            });
        });
    for (std::thread& thread : running)
        thread.join();
    EXPECT_EQ(failures, std::vector<std::string>(threads, "ok"));
    std::vector<int> all;
    // Runs over the ids actually returned, so a thread that failed halfway does not lead to
    // reading past the end of its list.
    for (int t = 0; t < threads; ++t)
        for (int f = 0; f < static_cast<int>(ids[t].size()); ++f) {
            const int id = ids[t][f];
            all.push_back(id);
            const std::string& path = paths[t * filesEach + f];
            EXPECT_EQ(contentOf(stored(id)), readBytes(path)) << id;
            EXPECT_EQ(row(id), std::to_string(id) + ",1," + bytes(storageRelativePath(id)) + "," + md5sumBase64(path));
        }
    std::sort(all.begin(), all.end());
    // std::unique drops only neighbouring duplicates, hence the sort before it; it returns the end
    // when no id occurs twice.
    EXPECT_EQ(std::unique(all.begin(), all.end()), all.end());
    EXPECT_EQ(all.size(), std::size_t{threads * filesEach});
    EXPECT_EQ(filesInStorage().size(), std::size_t{threads * filesEach}) << "no temporary copy stays";
}

TEST_P(Storage, ReleasingLowersTheCountAndTheLastUseRemovesRowAndFileAfterTheCommit)
{
    const int id = storeFile(source("doc", "content").c_str());
    // Sharing raises the count to 2, so the first release below brings it back to 1 and keeps row
    // and file. An id without a row gives false.
    EXPECT_TRUE(shareStoredFile(id));
    EXPECT_FALSE(shareStoredFile(id + 1));
    releaseStoredFile(id);
    EXPECT_EQ(row(id), "1,1,00/00/00/00000001.dat," + md5sumBase64(work / "doc"));
    EXPECT_TRUE(onDisk(stored(id)));
    {
        qor::vcl::Transaction callers(databaseName);
        // This release takes the last use, but a deleted file could not come back with a rollback.
        // The deletion therefore waits for the commit, and the rollback restores the count of 1.
        releaseStoredFile(id);
        EXPECT_TRUE(onDisk(stored(id))) << "the file waits for the commit";
        callers.rollback();
    }
    EXPECT_EQ(firstValue("select usage_count from I_STORAGE"), "1");
    EXPECT_TRUE(onDisk(stored(id)));
    {
        qor::vcl::Transaction callers(databaseName);
        releaseStoredFile(id);
        callers.commit();
    }
    EXPECT_EQ(rows(), "0");
    EXPECT_FALSE(onDisk(stored(id)));
    releaseStoredFile(id); // no row: nothing to do
}

TEST_P(Storage, TwoClientsReleasingTheTwoUsesAtOnceLeaveNothing)
{
    const int id = storeFile(source("doc", "content").c_str());
    // The second use brings the count to 2, one for each thread to release.
    shareStoredFile(id);
    std::latch start(2);
    std::vector<std::string> failures(2);
    std::vector<std::thread> running;
    for (int t = 0; t < 2; ++t)
        running.emplace_back([&, t] {
            start.arrive_and_wait();
            // If both threads read 2 and each wrote 1, a row and a file would stay; the empty
            // table and folder below show that the two releases took effect one after the other.
            failures[t] = outcome([&] { releaseStoredFile(id); });
        });
    for (std::thread& thread : running)
        thread.join();
    EXPECT_EQ(failures, (std::vector<std::string>{"ok", "ok"}));
    EXPECT_EQ(rows(), "0");
    EXPECT_TRUE(filesInStorage().empty());
}

TEST_P(Storage, APathThatBreaksTheLayoutIsNeitherOpenedNorDeleted)
{
    // What the paths would reach, were they followed.
    writeBytes(work / "a/x", "outside");
    std::filesystem::create_directories(root + "/00/00/12");
    // The file really exists, so the refusal below comes from the folders not matching its name
    // and not from a missing file.
    writeBytes(root + "/00/00/12/99999999.dat", "inside");
    for (const std::string& path : {std::string("../../x"), std::string("00/00/12/99999999.dat")}) {
        SCOPED_TRACE(path);
        // The bad path stands in the row itself, as releasing reads it from there. The row is
        // deleted at the end of the round so that 7 is free for the second path.
        execute(connection(), {("insert into I_STORAGE ( id, usage_count, file_path ) values ( 7, 1, '" + path + "' )").c_str()});
        EXPECT_EQ(outcome([&] { releaseStoredFile(7); }), "BadStoragePathError: Bad storage path: " + path);
        EXPECT_EQ(outcome([&] { storedFilePath(path.c_str()); }), "BadStoragePathError: Bad storage path: " + path);
        // The refused release must leave the count as it was, although this was the last use.
        EXPECT_EQ(firstValue("select usage_count from I_STORAGE where id = 7"), "1");
        execute(connection(), {"delete from I_STORAGE"});
    }
    EXPECT_EQ(contentOf(work / "a/x"), "outside");
    EXPECT_EQ(contentOf(root + "/00/00/12/99999999.dat"), "inside");
    // A good path comes back below the root with slashes for its backslashes. No such file was
    // made here, so the path is worked out without needing one.
    EXPECT_EQ(bytes(storedFilePath("00\\00\\12\\00001234.dat")), root + "/00/00/12/00001234.dat");
}

// Runs the tests of the Storage fixture on both engines; the layout and folder tests above use no
// database and run once.
INSTANTIATE_TEST_SUITE_P(Engines, Storage, ::testing::Values(Engine::sqlite, Engine::postgres), engineName);

} // namespace
