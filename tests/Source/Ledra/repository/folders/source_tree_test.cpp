// The walks over a source folder on both engines: the import of a local directory tree
// (what it creates, what it leaves alone, a link to a directory above, a stop during
// the search for a same-named child, a name the item rows refuse, what each item takes
// from its parent across groups), the tree check-in and check-out with their status
// lines, a check-in that fails inside a group, kills at random moments of a tree
// check-in, and a question the check-out asks from a worker thread, answered on the
// GUI thread.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QMetaObject>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <ctime>
#include <random>
#include <sys/wait.h>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "Source/Ledra/repository/files/file_item.h"
#include "Source/Ledra/repository/folders/local_folder.h"
#include "Source/Ledra/repository/folders/source_tree.h"
#include "Source/Ledra/repository/items/item_loader.h"
#include "Source/Ledra/repository/session/ledra_data_module.h"
#include "Source/Ledra/repository/storage/file_checksum.h"
#include "Source/Ledra/repository/storage/storage.h"
#include "frond/dialogs.h"
#include "qor/vcl/query.h"
#include "qor/vcl/users.h"
#include "tests/Source/Ledra/repository/files/file_rows.h"
#include "tests/support/recording_sink.h"

namespace {

using namespace qor_test;
using qor::STRING;

constexpr time_t versionTime = 1719828000; // 1 July 2024, 12:00:00 in Europe/Berlin
constexpr int bobId = 2;

class SourceTree : public FileRows {
protected:
    // The mapped source folder read anew, with a cache of its own, as a job finds it.
    qor::SharedObjectPointer<THE_SOURCE_FOLDER> freshFolder(int id) const
    {
        resetItemCache(nullptr);
        releaseLoadedItems();
        const ItemPointer item = loadItem(id);
        return qor::SharedObjectPointer<THE_SOURCE_FOLDER>(dynamic_cast<THE_SOURCE_FOLDER*>(item.get()));
    }

    // The content "stored" at the path, modified at versionTime.
    static void writeStored(const std::string& path)
    {
        writeBytes(path, "stored");
        struct timespec times[2] = {{versionTime, 0}, {versionTime, 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0) << path;
    }
    // A file below the parent whose version 1 holds "stored", modified at versionTime.
    FilePointer versioned(const std::string& name, int parent)
    {
        writeStored(work / ("sources/" + name));
        return newFile(name.c_str(), parent, work / ("sources/" + name));
    }
    // The row reserved by the user on the computer, as another client would.
    void holdBy(int id, int user, const std::string& computer) const
    {
        run("update item_tree set reservedBy = " + std::to_string(user) + ", reservedOn = '" + computer +
            "' where id = " + std::to_string(id));
    }
    // The children's names and kinds below the parent, "name:kind" in name order.
    std::string childrenOf(int parent) const
    {
        return listOf("select name || ':' || item_type from item_tree where parentid = " + std::to_string(parent) +
                      " order by name");
    }
    int idOf(int parent, const std::string& name) const
    {
        return std::stoi(firstValue(("select id from item_tree where parentid = " + std::to_string(parent) +
                                     " and name = '" + name + "'")
                                        .c_str()));
    }
    static std::string here() { return bytes(getComputerName()); }
    // Whether the owner may write the file (root may write any: the mode tells).
    static bool ownerWritable(const std::string& path)
    {
        struct stat info;
        return ::stat(path.c_str(), &info) == 0 && (info.st_mode & S_IWUSR) != 0;
    }
};

// ---- Import ---------------------------------------------------------------------------

TEST_P(SourceTree, ImportBringsInWhatIsMissingAndEntersNothingThatExists)
{
    const std::string dir = local + "/";
    newFile("b.txt", mapped->ID);                               // beside B.TXT
    newFile("doc", mapped->ID);                                 // beside the directory doc
    store(ItemKind::sourceFolder, "existing", mapped->ID);      // makes its directory
    store(ItemKind::folder, "notes", mapped->ID);
    std::filesystem::remove(dir + "notes");                     // the folder item's directory,
    writeBytes(dir + "notes", "a file beside the folder item"); // a file in its place
    writeBytes(dir + "a.txt", "new");
    writeBytes(dir + "B.TXT", "same name in another case");
    std::filesystem::create_directories(dir + "doc");
    writeBytes(dir + "existing/d.txt", "inside an existing folder");
    std::filesystem::create_directories(dir + "sub/deeper");
    writeBytes(dir + "sub/c.txt", "below");
    writeBytes(dir + "sub/deeper/e.txt", "further below");
    ASSERT_EQ(::symlink(local.c_str(), (dir + "loop").c_str()), 0); // a link to the folder itself

    RecordingSink sink;
    const auto folder = freshFolder(mapped->ID);
    importTree(*folder);

    // The listing's name order ("." and ".." after the names).
    const auto importing = [&](const std::string& path) { return "push Importing " + dir + path; };
    const std::vector<std::string> expected = {
        importing("a.txt"), "pop", importing("B.TXT"), "pop", importing("doc"), "pop", importing("existing"), "pop",
        importing("loop"), "pop", importing("notes"), "pop",
        importing("sub"),
        importing("sub/c.txt"), "pop",
        importing("sub/deeper"),
        importing("sub/deeper/e.txt"), "pop", importing("sub/deeper/."), "pop", importing("sub/deeper/.."), "pop",
        "pop", // deeper
        importing("sub/."), "pop", importing("sub/.."), "pop",
        "pop", // sub
        importing("."), "pop", importing(".."), "pop",
    };
    EXPECT_EQ(sink.seen, expected);

    EXPECT_EQ(childrenOf(mapped->ID), "a.txt:1,b.txt:1,doc:1,existing:3,notes:0,sub:3");
    const int sub = idOf(mapped->ID, "sub");
    EXPECT_EQ(childrenOf(sub), "c.txt:1,deeper:3");
    EXPECT_EQ(childrenOf(idOf(sub, "deeper")), "e.txt:1");
    EXPECT_EQ(childrenOf(idOf(mapped->ID, "existing")), "");

    // A new file: reserved by the importing user here, without a version; a new folder
    // maps to the directory of its name below its parent's.
    for (const int id : {idOf(mapped->ID, "a.txt"), idOf(sub, "c.txt")}) {
        EXPECT_EQ(reservationOf(id), "1/0/" + here());
        const std::string record = columnOf(id, "file_id");
        EXPECT_EQ(firstValue(("select version from i_files where id = " + record).c_str()), "0");
        EXPECT_EQ(listOf("select id from i_file_vers where file_id = " + record), "");
    }
    resetItemCache(nullptr);
    EXPECT_EQ(bytes(loadItem(sub)->getPath(nullptr)), dir + "sub/");
    EXPECT_EQ(listOf("select count(*) from i_local_folder where folder_id = " + std::to_string(sub)), "0");
}

// Only the children the folder had when its import began are names an entry meets:
// two new entries whose names differ only in case both come in, beside an existing
// child found in any case among many.
TEST_P(SourceTree, ImportComparesEntriesWithTheChildrenItFoundWithoutCase)
{
    for (int i = 0; i < 40; ++i)
        newFile(("old" + std::to_string(i) + ".txt").c_str(), mapped->ID);
    for (const char* name : {"OLD7.TXT", "new.txt", "NEW.TXT", "old39.txt"})
        writeBytes(local + "/" + name, name);
    importTree(*freshFolder(mapped->ID));
    const std::string below = "select count(*) from item_tree where parentid = " + std::to_string(mapped->ID);
    EXPECT_EQ(listOf(below + " and name in ('new.txt', 'NEW.TXT')"), "2");
    EXPECT_EQ(listOf(below), "42") << "nothing else came in";
}

// The imported files, checked in as a tree, take their local files as version 1.
TEST_P(SourceTree, ATreeCheckInStoresTheImportedFilesAsTheirFirstVersions)
{
    writeBytes(local + "/one.txt", "first bytes");
    std::filesystem::create_directories(local + "/sub");
    writeBytes(local + "/sub/two.txt", "second bytes");
    importTree(*freshFolder(mapped->ID));
    checkInTree(*freshFolder(mapped->ID), false, "imported");
    const int one = idOf(mapped->ID, "one.txt");
    const int two = idOf(idOf(mapped->ID, "sub"), "two.txt");
    for (const int id : {one, two}) {
        EXPECT_EQ(reservationOf(id), "0/0/");
        const std::string record = columnOf(id, "file_id");
        EXPECT_EQ(listOf("select version || ':' || description from i_file_vers where file_id = " + record),
                  "1:imported");
    }
    EXPECT_EQ(storedBytes(storageOf(std::stoi(columnOf(two, "file_id")), 1)), "second bytes");
}

TEST_P(SourceTree, AStopWhileTheSameNameIsSoughtCreatesNothingForTheEntry)
{
    newFile("existing.txt", mapped->ID); // something to search through
    writeBytes(local + "/a.txt", "first");
    writeBytes(local + "/b.txt", "second");
    const std::string before = childrenOf(mapped->ID);
    RecordingSink sink;
    sink.stopAt = 1; // the report of a.txt
    importTree(*freshFolder(mapped->ID));
    EXPECT_EQ(childrenOf(mapped->ID), before);
    EXPECT_EQ(sink.seen, (std::vector<std::string>{"push Importing " + local + "/a.txt", "pop"}));

    // A stop at a later entry keeps what came before.
    RecordingSink later;
    later.stopAt = 2; // the report of b.txt
    importTree(*freshFolder(mapped->ID));
    EXPECT_EQ(childrenOf(mapped->ID), "a.txt:1,existing.txt:1");
}

TEST_P(SourceTree, ANameTheRowsRefuseEndsTheImportAndKeepsWhatCameBefore)
{
    const char* refused[] = {"back\\slash.txt", "line\nfeed.txt"};
    int n = 0;
    for (const char* name : refused) {
        SCOPED_TRACE(name);
        const std::string folderName = "case" + std::to_string(++n);
        const ItemPointer folder = store(ItemKind::sourceFolder, folderName.c_str(), mapped->ID);
        const std::string dir = local + "/" + folderName + "/";
        writeBytes(dir + "a.txt", "before");
        writeBytes(dir + name, "refused");
        writeBytes(dir + "z.txt", "after");
        EXPECT_EQ(outcome([&] { importTree(*freshFolder(folder->ID)); }),
                  std::string("ItemError: Illegal item name: ") + name);
        EXPECT_EQ(childrenOf(folder->ID), "a.txt:1");
    }
}

// The import commits 256 saves at a time and reads each parent's entries and values
// once per group: every item takes its own parent's, and a change that another client
// makes between two groups reaches the items of the later group. Here the new folder
// "a" and its first 255 files fill the first group; before the 256th file another
// client gives the mapped folder an entry and a value of its own.
TEST_P(SourceTree, ImportedItemsTakeTheirOwnParentsEntriesAndValuesAsTheyStandInTheirGroup)
{
    const std::string dir = local + "/";
    std::filesystem::create_directories(dir + "a");
    for (int i = 0; i < 300; ++i)
        writeBytes(dir + "a/f" + std::to_string(1000 + i).substr(1), "x");
    writeBytes(dir + "z1.txt", "x");
    writeBytes(dir + "z2.txt", "x");
    const auto valueOf = [&](int item) {
        return firstValue(("select STRING_VALUE from C_ATTR_VALUES where ITEM_VERSION = 0 and ITEM_ID = " +
                           std::to_string(item))
                              .c_str());
    };
    const auto setValue = [](int item, int id, const char* value) {
        qor::vcl::Query remove(repositoryDatabaseName, "delete from C_ATTR_VALUES where ITEM_ID = :item");
        remove.setInteger("item", item);
        remove.execute();
        qor::vcl::Query insert(repositoryDatabaseName,
                               "insert into C_ATTR_VALUES ( ID, ITEM_ID, ITEM_VERSION, ATTR_ID, ORDER_NR, "
                               "STRING_VALUE ) values ( :id, :item, 0, 21, 1, :value )");
        insert.setInteger("id", id);
        insert.setInteger("item", item);
        insert.setText("value", value);
        insert.execute();
    };
    setValue(mapped->ID, 1, "before");
    ASSERT_EQ(aclOf(mapped->ID), "1:-1");

    struct BetweenGroups : RecordingSink {
        std::function<void()> action;
        std::string before; // the entry before whose save the action runs
        bool pushStatus(const STRING& title, const STRING& text) override
        {
            if (bytes(text) == before)
                action();
            return RecordingSink::pushStatus(title, text);
        }
    } sink;
    sink.before = dir + "a/f255";
    const int mappedId = mapped->ID;
    sink.action = [&] {
        std::string failure;
        std::thread otherClient([&] {
            try {
                qor::vcl::Query entry(repositoryDatabaseName,
                                      "insert into i_acls ( item_id, user_id, permissions ) values ( :item, 2, 3 )");
                entry.setInteger("item", mappedId);
                entry.execute();
                setValue(mappedId, 100000, "after"); // above the ids of the copies
            } catch (const std::exception& e) {
                failure = e.what();
            }
        });
        otherClient.join();
        EXPECT_EQ(failure, "");
    };
    importTree(*freshFolder(mapped->ID));

    const int a = idOf(mapped->ID, "a");
    EXPECT_EQ(aclOf(a) + " " + valueOf(a), "1:-1 before");
    std::map<std::string, int> files; // what the files of a took: how many took it
    std::istringstream ids(listOf("select id from item_tree where parentid = " + std::to_string(a)));
    for (std::string id; std::getline(ids, id, ',');)
        ++files[aclOf(std::stoi(id)) + " " + valueOf(std::stoi(id))];
    EXPECT_EQ(files, (std::map<std::string, int>{{"1:-1 before", 300}}));
    for (const char* name : {"z1.txt", "z2.txt"}) {
        const int file = idOf(mapped->ID, name);
        EXPECT_EQ(aclOf(file) + " " + valueOf(file), "1:-1,2:3 after") << name;
    }
}

TEST_P(SourceTree, AFolderWithoutLocalPathIsRefused)
{
    const ItemPointer unmapped = store(ItemKind::sourceFolder, "Unmapped");
    RecordingSink sink;
    EXPECT_EQ(outcome([&] { importTree(*freshFolder(unmapped->ID)); }), "ItemError: Don't know local path");
    EXPECT_EQ(outcome([&] { checkInTree(*freshFolder(unmapped->ID), false, ""); }),
              "ItemError: Don't know local path");
    EXPECT_EQ(outcome([&] { checkOutTree(*freshFolder(unmapped->ID), 0); }), "ItemError: Don't know local path");
    // The tree walks report the folder before they look for its path.
    EXPECT_EQ(sink.seen, (std::vector<std::string>{"push Test Unmapped", "push Test Unmapped"}));
}

// ---- Tree check-in and check-out ------------------------------------------------------

// The check-ins of a walk are written as one group: one whose save finds the row
// reserved by another client meanwhile is rolled back alone (no row, no stored copy)
// and ends the walk; the check-in before it commits, the file after it stays reserved
// with its working copy as it was.
TEST_P(SourceTree, ACheckInThatFailsInItsGroupIsRolledBackAloneAndEndsTheWalk)
{
    for (const char* name : {"a.txt", "b.txt", "c.txt"})
        writeBytes(local + "/" + name, std::string("bytes of ") + name);
    importTree(*freshFolder(mapped->ID));
    const auto folder = freshFolder(mapped->ID);
    folder->loadChildren();
    const int a = idOf(mapped->ID, "a.txt");
    const int b = idOf(mapped->ID, "b.txt");
    const int c = idOf(mapped->ID, "c.txt");
    holdBy(b, bobId, here()); // after the walk read the rows

    EXPECT_THROW(checkInTree(*folder, false, "group"), ItemError);

    EXPECT_EQ(reservationOf(a), "0/0/");
    const std::string aRecord = columnOf(a, "file_id");
    EXPECT_EQ(listOf("select version from i_file_vers where file_id = " + aRecord), "1");
    EXPECT_EQ(reservationOf(b), "2/0/" + here());
    EXPECT_EQ(reservationOf(c), "1/0/" + here());
    for (const int id : {b, c})
        EXPECT_EQ(listOf("select id from i_file_vers where file_id = " + columnOf(id, "file_id")), "") << id;
    // Only the committed version's file is left in the storage folder.
    EXPECT_EQ(filesInStorage(), std::vector<std::string>{bytes(storageRelativePath(std::stoi(storageOf(
                                    std::stoi(aRecord), 1))))});
    EXPECT_EQ(contentOf(local + "/c.txt"), "bytes of c.txt");
    EXPECT_TRUE(ownerWritable(local + "/c.txt")) << "the working copy is still writable";
    EXPECT_FALSE(ownerWritable(local + "/a.txt")) << "the checked-in copy is read-only";
}

TEST_P(SourceTree, TheTreeCheckInTakesOnlyStrictReservations)
{
    const int top = mapped->ID;
    const ItemPointer sub = store(ItemKind::sourceFolder, "sub", top);
    const ItemPointer plain = store(ItemKind::folder, "plain", top);
    store(testLeafKind, "alias", top);
    const int mine = versioned("mine.txt", top)->ID;
    const int noComputer = versioned("norecord.txt", top)->ID;
    const int elsewhere = versioned("elsewhere.txt", top)->ID;
    const int bobs = versioned("bobs.txt", top)->ID;
    const int inner = versioned("inner.txt", plain->ID)->ID;
    const int deep = versioned("deep.txt", sub->ID)->ID;
    holdBy(mine, 1, here());
    holdBy(noComputer, 1, "");
    holdBy(elsewhere, 1, "Beta");
    holdBy(bobs, bobId, here());
    holdBy(inner, 1, here());
    holdBy(deep, 1, here());
    writeBytes(local + "/mine.txt", "changed here");
    writeStored(local + "/norecord.txt");
    writeStored(local + "/sub/deep.txt");

    // As a system administrator, who holds every reservation in the loose sense: the
    // walk asks for the strict one.
    qor::vcl::currentUser.permissions |= qor::vcl::systemAdministration;
    RecordingSink sink;
    checkInTree(*freshFolder(top), false, "tree");
    const std::vector<std::string> expected = {
        "push Test Work", "push Check In mine.txt", "pop", "push Check In norecord.txt", "pop",
        "push Test sub",  "push Check In deep.txt", "pop", "pop",                       "pop",
    };
    EXPECT_EQ(sink.seen, expected);
    for (const int id : {mine, noComputer, deep})
        EXPECT_EQ(reservationOf(id), "0/0/") << id;
    EXPECT_EQ(reservationOf(elsewhere), "1/0/Beta");
    EXPECT_EQ(reservationOf(bobs), "2/0/" + here());
    EXPECT_EQ(reservationOf(inner), "1/0/" + here()) << "a plain folder is not walked";
    EXPECT_EQ(listOf("select version from i_file_vers where file_id = " + columnOf(mine, "file_id") +
                     " order by version"),
              "1,2");
}

TEST_P(SourceTree, TheTreeCheckOutSkipsReservedFiles)
{
    const int top = mapped->ID;
    const ItemPointer sub = store(ItemKind::sourceFolder, "sub", top);
    const ItemPointer plain = store(ItemKind::folder, "plain", top);
    const int free = versioned("free.txt", top)->ID;
    const int held = versioned("held.txt", top)->ID;
    const int inner = versioned("inner.txt", plain->ID)->ID;
    const int deep = versioned("deep.txt", sub->ID)->ID;
    holdBy(held, bobId, "Beta");

    RecordingSink sink;
    checkOutTree(*freshFolder(top), 9);
    const std::vector<std::string> expected = {
        "push Test Work", "push Check Out free.txt", "pop", "push Test sub", "push Check Out deep.txt", "pop",
        "pop",            "pop",
    };
    EXPECT_EQ(sink.seen, expected);
    EXPECT_EQ(reservationOf(free), "1/9/" + here());
    EXPECT_EQ(reservationOf(deep), "1/9/" + here());
    EXPECT_EQ(reservationOf(held), "2/0/Beta");
    EXPECT_EQ(reservationOf(inner), "0/0/");
    EXPECT_EQ(contentOf(local + "/free.txt"), "stored");
    EXPECT_EQ(contentOf(local + "/sub/deep.txt"), "stored");
}

TEST_P(SourceTree, AStopEndsTheTreeWalksBeforeTheNextChild)
{
    const int top = mapped->ID;
    const int first = versioned("a.txt", top)->ID;
    const int second = versioned("b.txt", top)->ID;
    RecordingSink sink;
    sink.stopAt = 2; // the report of a.txt
    checkOutTree(*freshFolder(top), 0);
    EXPECT_EQ(reservationOf(first), "1/0/" + here()) << "what was begun is done";
    EXPECT_EQ(reservationOf(second), "0/0/");
    RecordingSink atOnce;
    atOnce.stopAt = 1; // the report of the folder
    checkOutTree(*freshFolder(top), 0);
    EXPECT_EQ(reservationOf(second), "0/0/");
    EXPECT_EQ(atOnce.seen, std::vector<std::string>{"push Test Work"});
}

// The check-out runs on a job's worker thread; the question about a changed working
// copy is answered on the GUI thread while the worker waits.
TEST_P(SourceTree, AWorkersQuestionIsAnsweredOnTheGuiThread)
{
    int argc = 1;
    char name[] = "source_tree_test";
    char* argv[] = {name, nullptr};
    QCoreApplication application(argc, argv);

    versioned("asked.txt", mapped->ID);
    writeBytes(local + "/asked.txt", "edited, writable");
    std::vector<std::string> asked;
    std::atomic<bool> onGuiThread{false};
    const frond::MessageBoxHandlerInstaller answers([&](const frond::MessageBoxRequest& request) {
        onGuiThread = QThread::currentThread() == application.thread();
        asked.push_back(request.text.left(30).toStdString() + " [" + request.caption.toStdString() + "]");
        return frond::mrYes;
    });
    const auto folder = freshFolder(mapped->ID);
    std::string failure = "ok";
    QEventLoop loop;
    std::thread worker([&] {
        failure = outcome([&] { checkOutTree(*folder, 0); });
        QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
    });
    QTimer::singleShot(60000, &loop, &QEventLoop::quit); // a hang fails below, not forever
    loop.exec();
    worker.join();

    EXPECT_EQ(failure, "ok");
    EXPECT_EQ(asked, std::vector<std::string>{"File is writable and changed.\n [Ledra]"});
    EXPECT_TRUE(onGuiThread);
    EXPECT_EQ(contentOf(local + "/asked.txt"), "stored");
    EXPECT_EQ(reservationOf(idOf(mapped->ID, "asked.txt")), "1/0/" + here());
}

INSTANTIATE_TEST_SUITE_P(Engines, SourceTree, ::testing::Values(Engine::sqlite, Engine::postgres), engineName);

// A tree check-in killed at random moments: whatever moment the kill meets, every
// version row names a stored file with its size and checksum, every file without a new
// version is still reserved with its working copy byte for byte, and no file has more
// than one new version. A process of its own walks each tree (SQLite: the killed
// writer's journal is rolled back by the next reader).
class SourceTreeKills : public SourceTree {
protected:
    static constexpr int files = 500;
    static constexpr int kills = 100;

    // A new source folder mapped to a directory of its own with the files, imported:
    // every file reserved, without a version.
    int importedTree(int run)
    {
        const std::string directory = work / ("tree" + std::to_string(run));
        for (int d = 0; d < 5; ++d)
            std::filesystem::create_directories(directory + "/d" + std::to_string(d));
        for (int i = 0; i < files; ++i)
            writeBytes(pathOf(directory, i), textOf(run, i));
        const ItemPointer folder = make(ItemKind::sourceFolder, ("tree" + std::to_string(run)).c_str());
        dynamic_cast<THE_LOCAL_FOLDER&>(*folder).localPath = (directory + "/").c_str();
        folder->save();
        importTree(*freshFolder(folder->ID));
        return folder->ID;
    }
    static std::string pathOf(const std::string& directory, int i)
    {
        return directory + "/d" + std::to_string(i % 5) + "/f" + std::to_string(i) + ".txt";
    }
    static std::string textOf(int run, int i)
    {
        return "run " + std::to_string(run) + " file " + std::to_string(i) + std::string(100 + i % 300, 'x');
    }

    // Runs the check-in of the folder in a child process, killed after the delay (none:
    // left to finish); whether it finished.
    bool checkInKilledAfter(int folderId, std::optional<std::chrono::microseconds> delay)
    {
        const pid_t child = ::fork();
        if (child == 0) {
            try {
                checkInTree(*freshFolder(folderId), false, "killed");
            } catch (const std::exception& failure) {
                std::fprintf(stderr, "the check-in failed: %s\n", failure.what());
                ::_exit(2);
            } catch (...) {
                ::_exit(2);
            }
            ::_exit(0);
        }
        EXPECT_GT(child, 0);
        if (delay) {
            std::this_thread::sleep_for(*delay);
            ::kill(child, SIGKILL);
        }
        int status = 0;
        ::waitpid(child, &status, 0);
        EXPECT_FALSE(WIFEXITED(status) && WEXITSTATUS(status) != 0) << "the check-in failed";
        return WIFEXITED(status);
    }

    // What the kill left of the run's tree, checked; the number of files checked in.
    int checkedTree(int run, int folderId)
    {
        const std::string directory = work / ("tree" + std::to_string(run));
        QSqlQuery rows(connection());
        EXPECT_TRUE(rows.exec(QString::fromStdString(
            "select t.name, t.reservedby, coalesce(t.reservedon, ''), (select count(*) from i_file_vers v where "
            "v.file_id = t.file_id), (select max(v.version) from i_file_vers v where v.file_id = t.file_id) from "
            "item_tree t where t.parentid in (select id from item_tree where parentid = " +
            std::to_string(folderId) + ")")));
        int seen = 0;
        int checkedIn = 0;
        while (rows.next()) {
            ++seen;
            const std::string name = rows.value(0).toString().toStdString();
            const int i = std::stoi(name.substr(1));
            const std::string path = pathOf(directory, i);
            EXPECT_EQ(contentOf(path), textOf(run, i)) << path;
            const int versions = rows.value(3).toInt();
            EXPECT_LE(versions, 1) << path;
            if (versions == 0) {
                EXPECT_EQ(rows.value(1).toInt(), 1) << path << " is still reserved";
                EXPECT_EQ(rows.value(2).toString().toStdString(), here()) << path;
                EXPECT_TRUE(ownerWritable(path)) << path;
            } else {
                EXPECT_EQ(rows.value(4).toInt(), 1) << path;
                ++checkedIn;
            }
        }
        EXPECT_EQ(seen, files);
        return checkedIn;
    }

    // Every version row's stored file exists with the row's size and checksum.
    void expectEveryVersionStored() const
    {
        QSqlQuery rows(connection());
        ASSERT_TRUE(rows.exec(QStringLiteral("select s.file_path, s.md5_checksum, v.filesize from i_file_vers v "
                                             "join i_storage s on s.id = v.storage_id")));
        while (rows.next()) {
            const std::string path = root + "/" + rows.value(0).toString().toStdString();
            int64_t size = -1;
            EXPECT_EQ(bytes(computeFileMd5(path.c_str(), size)), rows.value(1).toString().toStdString()) << path;
            EXPECT_EQ(size, rows.value(2).toLongLong()) << path;
        }
    }
};

TEST_P(SourceTreeKills, AKillAtAnyMomentLeavesEveryFileCheckedInOnceOrStillReserved)
{
    // An undisturbed run sets the span in which the kills fall.
    const int first = importedTree(0);
    const auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(checkInKilledAfter(first, std::nullopt));
    const auto span = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start);
    ASSERT_EQ(checkedTree(0, first), files);

    std::mt19937 random(79);
    int partial = 0;
    for (int run = 1; run <= kills && !HasFailure(); ++run) {
        const int folder = importedTree(run);
        const auto delay = std::chrono::microseconds(random() % (span.count() + 1));
        checkInKilledAfter(folder, delay);
        const int checkedIn = checkedTree(run, folder);
        partial += checkedIn > 0 && checkedIn < files;
    }
    expectEveryVersionStored();
    RecordProperty("killed part-way", partial);
}

INSTANTIATE_TEST_SUITE_P(Engines, SourceTreeKills, ::testing::Values(Engine::sqlite), engineName);

} // namespace
