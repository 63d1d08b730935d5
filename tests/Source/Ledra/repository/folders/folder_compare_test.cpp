// The comparison of folder trees with their local directories: the rows, states and
// status texts, the 3-second tolerance, reserved files, the ignore file, the order of
// folders and rows, releases, missing directories, sizes past 4 GiB and a stop.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <vector>
#include <string>

#include "Source/Ledra/repository/files/file_item.h"
#include "Source/Ledra/repository/folders/folder_compare.h"
#include "Source/Ledra/repository/folders/local_folder.h"
#include "Source/Ledra/repository/items/item_kinds.h"
#include "Source/Ledra/repository/items/item_loader.h"
#include "Source/Ledra/repository/items/status_sink.h"
#include "tests/Source/Ledra/repository/files/file_rows.h"

namespace {

using namespace qor_test;
using qor::STRING;

// Access and modification time both get whole seconds, so an offset between two files is exact. A
// failing ASSERT leaves only this helper: the calling test is marked failed but runs on.
void setModified(const std::string& path, int64_t seconds)
{
    const struct timespec times[2] = {{seconds, 0}, {seconds, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0) << path;
}

// Asks to stop from the n-th question on.
class StopAfter : public StatusSink {
public:
    explicit StopAfter(int n) : n(n) {}
    bool setStatus(const STRING&, const STRING&) override { return isStopRequested(); }
    bool pushStatus(const STRING&, const STRING&) override { return isStopRequested(); }
    bool popStatus() override { return isStopRequested(); }
    // It counts before it compares: with n = 3 the first two calls answer false, the third and
    // later ones true. The three status methods end here too, so a status change uses up a
    // question as well.
    bool isStopRequested() override { return ++asked >= n; }

private:
    int n;
    int asked = 0;
    // Declared last, so that n and asked are set before the installer gets the pointer, and the
    // installer is destroyed before they are.
    const StatusSinkInstaller installed{this};
};

// The base fixture's mapped folder shows in the rows as \Work and is compared with the directory
// local. Tests add file items to the one and files to the other, then check the rows as text.
class CompareTest : public FileRows {
protected:
    // A file item below the folder whose version was written at versionTime; when
    // secondsApart is given, its local copy in the directory, modified so much later.
    FilePointer fileWithCopy(const char* name, const ItemPointer& parent, const std::string& directory,
                             std::optional<int64_t> secondsApart)
    {
        const std::string from = source(name, "content");
        // The time is set before newFile takes the file in, because the version's time comes from
        // its source file.
        setModified(from, versionTime);
        const FilePointer file = newFile(name, parent->ID, from);
        // An absent value and 0 differ: without a value there is no local copy at all, with 0
        // there is one of exactly the version's time.
        if (secondsApart) {
            // The copy differs from the version in both bytes and length, yet a copy 0 seconds
            // apart is expected to give no row: the time decides, not the content. The time is set
            // after the writing, which would otherwise replace it with the current one.
            writeBytes(directory + "/" + name, "other content");
            setModified(directory + "/" + name, versionTime + *secondsApart);
        }
        return file;
    }
    // A source folder mapped to its own directory (made), below the parent when one is
    // given.
    ItemPointer mappedAt(const char* name, const std::string& directory, int parent = -1)
    {
        std::filesystem::create_directories(directory);
        const ItemPointer folder = make(ItemKind::sourceFolder, name, parent);
        // The cast to a reference throws std::bad_cast if the kind registered for source folders
        // makes another type. The path is stored with its closing slash, and must be saved because
        // the tests drop loaded items and read the folder again.
        dynamic_cast<THE_LOCAL_FOLDER&>(*folder).localPath = (directory + "/").c_str();
        folder->save();
        return folder;
    }
    // The three numbers are set apart from the name, and the choice of the newest release goes by
    // them. A name such as "1.10.0 again" can therefore stand for the same release number as
    // "1.10.0".
    ItemPointer release(const char* name, const ItemPointer& parent, int major, int minor, int patch)
    {
        const ItemPointer item = make(ItemKind::release, name, parent->ID);
        auto& folder = dynamic_cast<THE_RELEASE_FOLDER&>(*item);
        folder.majorRelease = major;
        folder.minorRelease = minor;
        folder.patchRelease = patch;
        item->save();
        return item;
    }

    // The rows of the folder's comparison, read anew, as "name:state:status text",
    // separated by " | ".
    static std::string rowsOf(const ItemPointer& folder)
    {
        // Dropping the loaded items makes loadItem read the stored state, so changes made by
        // direct SQL are seen too.
        releaseLoadedItems();
        FolderCompareList rows;
        THE_ITEM::compareWithLocalDirectory(*loadItem(folder->ID), rows);
        std::string text;
        // The states in the expected texts are 1 for a folder heading, 2 for an item without a
        // local file, 3 for a local file without an item, 4 for a newer and 5 for an older local
        // file.
        for (uint32_t i = 0; i < rows.size(); ++i)
            text += (i ? " | " : "") + bytes(rows[i].name) + ":" + std::to_string(rows[i].statusCode) + ":" +
                    bytes(rows[i].statusText);
        return text;
    }

    // A fixed time instead of the current one, so that the offsets of the copies mean the same in
    // each run.
    const int64_t versionTime = 1700000000;
};

TEST_P(CompareTest, EachDifferenceIsARowOfItsState)
{
    // The copies at 3 seconds either way lie inside the tolerance and give no row, just like the
    // one at 0; those at 4 seconds either way are the first to count as newer or older.
    fileWithCopy("equal.txt", mapped, local, 0);
    fileWithCopy("newer.txt", mapped, local, 4);
    fileWithCopy("older.txt", mapped, local, -4);
    fileWithCopy("close.txt", mapped, local, 3);
    fileWithCopy("close-before.txt", mapped, local, -3);
    fileWithCopy("missing.txt", mapped, local, std::nullopt);
    // Case.txt gets no copy under its own spelling. The file case.TXT, 10 seconds later, has to be
    // matched with it regardless of case and shown under the item's name as newer. A match by
    // exact name would give two rows instead, one of state 2 and one of state 3.
    fileWithCopy("Case.txt", mapped, local, std::nullopt);
    writeBytes(local + "/case.TXT", "x");
    setModified(local + "/case.TXT", versionTime + 10);
    writeBytes(local + "/extra.txt", "x");
    std::filesystem::create_directories(local + "/not-a-folder-item");
    EXPECT_EQ(rowsOf(mapped), "\\Work:1:Folder | Case.txt:4:Newer | missing.txt:2:Not in local file system | "
                              "newer.txt:4:Newer | older.txt:5:Older | extra.txt:3:Not in repository")
        << "one row for names differing in case; no row for a directory without a folder item";
}

TEST_P(CompareTest, TimesApartLessThanFourWholeSecondsAreEqual)
{
    // Times are counted in days here, so one second is 1/86400. Near 45000 a double has steps of
    // about 7e-12 day, less than a microsecond, so the sum for 4 seconds may not be exact. It must
    // still count as 4, while 3.9 must not be rounded up to it.
    const double second = 1.0 / 86400;
    const struct {
        // The sign is that of the first time against the second: 1 when the first is later, -1
        // when it is earlier, 0 within the tolerance.
        double apart;
        int sign;
    } cases[] = {{0, 0}, {3.9, 0}, {-3.9, 0}, {4, 1}, {-4, -1}, {100000, 1}};
    for (const auto& c : cases)
        EXPECT_EQ(compareLocalTime(45000 + c.apart * second, 45000), c.sign) << c.apart << " seconds";
}

TEST_P(CompareTest, AReservedFileShowsItAndDisappearsWhenEqual)
{
    const FilePointer changed = fileWithCopy("changed.txt", mapped, local, 60);
    const FilePointer same = fileWithCopy("same.txt", mapped, local, 0);
    // The statement changes the rows behind any loaded items; rowsOf drops those first, so the
    // reservation is seen.
    run("update item_tree set reservedby = 2 where id in ( " + std::to_string(changed->ID) + ", " +
        std::to_string(same->ID) + " )");
    // The reservation only adds a prefix to the status text and leaves the state at 4. It is no
    // difference in itself, so same.txt gets no row.
    EXPECT_EQ(rowsOf(mapped), "\\Work:1:Folder | changed.txt:4:Reserved - Newer");
}

TEST_P(CompareTest, TheIgnoreFileHidesLocalOnlyFilesByWildcard)
{
    // The patterns respect case, unlike the matching of items with local files: "*.o" hides x.o
    // but leaves z.O. In the case of empty lines nothing matches, which shows that an empty
    // pattern does not hide everything. Its last line has no line end and is still a valid
    // pattern.
    const struct {
        const char* name;
        std::string ignoreFile;
        std::string rows;
    } cases[] = {
        {"a pattern", "*.o\n", "z.O:3:Not in repository"},
        {"a pattern of the other case", "*.O\n", "x.o:3:Not in repository"},
        {"empty lines", "\n\nq?.txt", "x.o:3:Not in repository | z.O:3:Not in repository"},
        {"CR LF line ends", "*.txt\r\n*.O\r\n", "x.o:3:Not in repository"},
        {"CR line ends", "*.txt\r?.o\r", "z.O:3:Not in repository"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string directory = work / c.name;
        // Each case has its own folder and directory at the top level, so files of one case cannot
        // show up in the next, and the heading is the case's name.
        const ItemPointer folder = mappedAt(c.name, directory);
        // This copy is 30 seconds later than its version, so y.o has a row of its own to show that
        // even "*.o" does not hide a file item.
        fileWithCopy("y.o", folder, directory, 30);
        writeBytes(directory + "/x.o", "x");
        writeBytes(directory + "/z.O", "x");
        writeBytes(directory + "/.gitignore", c.ignoreFile);
        // The file item y.o is listed whatever the lines say; the ignore file is a local
        // file like any other.
        EXPECT_EQ(rowsOf(folder), "\\" + std::string(c.name) + ":1:Folder | y.o:4:Newer | " + c.rows +
                                      " | .gitignore:3:Not in repository");
    }
}

TEST_P(CompareTest, AFifoNamedLikeTheIgnoreFileIsNotRead)
{
    // Opening a FIFO for reading normally waits until something opens it for writing. Nothing does
    // so here, so a comparison that tried to read it would hang instead of failing.
    ASSERT_EQ(::mkfifo((local + "/.gitignore").c_str(), 0600), 0);
    writeBytes(local + "/x.o", "x");
    EXPECT_EQ(rowsOf(mapped), "\\Work:1:Folder | x.o:3:Not in repository") << "and the FIFO is no row either";
}

TEST_P(CompareTest, SubFoldersComeFirstDepthFirstThenTheFolderItsFilesThenLocalOnlyFiles)
{
    // Sub and Deep get no local path of their own. Their directories follow from the path of the
    // mapped folder and their names, so s.txt is looked for in Sub below local.
    const ItemPointer sub = make(ItemKind::sourceFolder, "Sub", mapped->ID);
    sub->save();
    // This makes Sub as well as Deep, which has to happen before the copy of s.txt is written
    // there.
    std::filesystem::create_directories(local + "/Sub/Deep");
    const ItemPointer deep = make(ItemKind::sourceFolder, "Deep", sub->ID);
    deep->save();
    const ItemPointer plain = store(ItemKind::folder, "Plain", mapped->ID);
    // p.txt has no local copy, so a comparison of the plain folder would show it as a row of state
    // 2. Its absence from the expected rows proves that the folder was left out.
    fileWithCopy("p.txt", plain, local + "/Plain", std::nullopt);
    fileWithCopy("d.txt", deep, local + "/Sub/Deep", std::nullopt);
    fileWithCopy("s.txt", sub, local + "/Sub", 9);
    // b.txt is stored before a.txt but expected after it, so the rows follow the names and not the
    // order of creation.
    fileWithCopy("b.txt", mapped, local, std::nullopt);
    fileWithCopy("a.txt", mapped, local, -9);
    // Local-only files are sorted regardless of case: c.txt comes before Z.txt, where byte order
    // would put the capital first.
    writeBytes(local + "/Z.txt", "x");
    writeBytes(local + "/c.txt", "x");
    EXPECT_EQ(rowsOf(mapped), "\\Work\\Sub\\Deep:1:Folder | d.txt:2:Not in local file system | "
                              "\\Work\\Sub:1:Folder | s.txt:4:Newer | "
                              "\\Work:1:Folder | a.txt:5:Older | b.txt:2:Not in local file system | "
                              "c.txt:3:Not in repository | Z.txt:3:Not in repository")
        << "a plain folder is not compared";
}

TEST_P(CompareTest, TheNewestReleaseIsComparedAndTheFolderOnlyWhenItHoldsFiles)
{
    // This folder holds releases and no files of its own. The releases have no path either and are
    // compared with the directory of their source folder, which is why local.txt is listed under
    // the release's heading.
    const ItemPointer onlyReleases = mappedAt("Releases", work / "releases");
    // As text "1.9.9" would sort after "1.10.0"; compared number by number, 10 is greater than 9
    // and 1.10.0 wins.
    fileWithCopy("old.txt", release("1.9.9", onlyReleases, 1, 9, 9), work / "releases", std::nullopt);
    fileWithCopy("new.txt", release("1.10.0", onlyReleases, 1, 10, 0), work / "releases", std::nullopt);
    fileWithCopy("tie.txt", release("1.10.0 again", onlyReleases, 1, 10, 0), work / "releases", std::nullopt);
    writeBytes(work / "releases/local.txt", "x");
    EXPECT_EQ(rowsOf(onlyReleases), "\\Releases\\1.10.0:1:Folder | new.txt:2:Not in local file system | "
                                    "local.txt:3:Not in repository")
        << "the first of equal numbers; the folder's own directory not again";

    // With a file of its own next to the release, the folder is compared as well, under a second
    // heading that follows the release's.
    const ItemPointer mixed = mappedAt("Mixed", work / "mixed");
    fileWithCopy("own.txt", mixed, work / "mixed", std::nullopt);
    fileWithCopy("r.txt", release("2.0.0", mixed, 2, 0, 0), work / "mixed", std::nullopt);
    EXPECT_EQ(rowsOf(mixed), "\\Mixed\\2.0.0:1:Folder | r.txt:2:Not in local file system | "
                             "\\Mixed:1:Folder | own.txt:2:Not in local file system");
}

TEST_P(CompareTest, NoDifferenceNoHeadingAndAMissingDirectoryListsNothing)
{
    // One second apart is within the tolerance. The heading depends on there being something below
    // it, so the result is wholly empty.
    fileWithCopy("equal.txt", mapped, local, 1);
    EXPECT_EQ(rowsOf(mapped), "");
    const ItemPointer gone = mappedAt("Gone", work / "gone");
    // mappedAt has just made this directory, and it is still empty, so a plain remove is enough.
    // The folder item keeps its path to the directory that is gone.
    std::filesystem::remove(work / "gone");
    EXPECT_EQ(rowsOf(gone), "");
    // No copy may be asked for here, since there is no directory to write it to. The item alone is
    // enough to bring back the heading, with a row of state 2.
    fileWithCopy("kept.txt", gone, work / "gone", std::nullopt);
    EXPECT_EQ(rowsOf(gone), "\\Gone:1:Folder | kept.txt:2:Not in local file system");
}

TEST_P(CompareTest, ALocalFileBeyondFourGibibytesShowsItsSize)
{
    // The suffix LL keeps the product out of int, which it would overflow. The size is 5368709120;
    // cut to 32 bits it would be 1073741824, so a narrowing anywhere on the way shows up.
    constexpr int64_t size = 5LL * 1024 * 1024 * 1024;
    writeBytes(local + "/big.iso", "");
    // Growing the file this way writes no data, so on file systems with sparse files the 5 GiB
    // take up next to no space.
    std::filesystem::resize_file(local + "/big.iso", size);
    FolderCompareList rows;
    THE_ITEM::compareWithLocalDirectory(*mapped, rows);
    // An assertion that ends the test, because the next lines read the second row; the first is
    // the heading.
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[1].localSize, size);
    EXPECT_TRUE(rows[1].inLocalFileSystem);
}

TEST_P(CompareTest, AStopEndsTheWalkAndACutShortMatchCountsAsNotInRepository)
{
    writeBytes(local + "/.gitignore", "*.o\n");
    writeBytes(local + "/a.o", "x");
    writeBytes(local + "/b.o", "x");
    writeBytes(local + "/c.o", "x");
    releaseLoadedItems();
    // The folder is loaded before a sink is installed, so loading it uses up none of the counted
    // questions.
    const ItemPointer folder = loadItem(mapped->ID);
    // A stop at each question in turn: one of them ends the walk after a.o, whose
    // matching it then cuts short; without a stop the ignore file alone is listed.
    std::vector<std::string> outcomes;
    // Which question falls into the matching of a.o is not fixed here, so all are tried. The last
    // round must run through without a stop, which holds only while a comparison asks fewer than
    // 30 questions; if it comes to ask more, the bound has to grow.
    for (int question = 1; question <= 30; ++question) {
        const StopAfter stop(question);
        FolderCompareList rows;
        THE_ITEM::compareWithLocalDirectory(*folder, rows);
        std::string names;
        for (uint32_t i = 0; i < rows.size(); ++i)
            names += bytes(rows[i].name) + ":" + std::to_string(rows[i].statusCode) + " ";
        outcomes.push_back(names);
    }
    // Here a.o is listed as not in the repository although "*.o" covers it, since a match that was
    // cut short does not count as one. The files b.o and c.o are missing because the walk ended.
    EXPECT_NE(std::find(outcomes.begin(), outcomes.end(), "\\Work:1 a.o:3 "), outcomes.end());
    EXPECT_EQ(outcomes.back(), "\\Work:1 .gitignore:3 ");
}

// The rows as "name:state:status text:item id" for the folder as it stands.
std::string rowsWithItems(THE_ITEM& folder)
{
    // Unlike rowsOf, this leaves the loaded items alone, so the caller decides whether the
    // children are in memory. An id of 0 stands for a row without an item, as headings and
    // local-only files are.
    FolderCompareList rows;
    THE_ITEM::compareWithLocalDirectory(folder, rows);
    std::string text;
    for (uint32_t i = 0; i < rows.size(); ++i)
        text += (i ? " | " : "") + bytes(rows[i].name) + ":" + std::to_string(rows[i].statusCode) + ":" +
                bytes(rows[i].statusText) + ":" + std::to_string(rows[i].item ? rows[i].item->ID : 0);
    return text;
}

TEST_P(CompareTest, RowsAreTheSameWhetherTheChildrenWereLoadedOrAreReadFromTheDatabase)
{
    const ItemPointer sub = mappedAt("Sub", local + "/Sub", mapped->ID);
    std::vector<FilePointer> files;
    // The expected rows refer to these files by position: 0 is b.txt, 1 C.txt, 2 a.txt, 3 d.txt,
    // followed by gone.txt at 4 and s.txt at 5.
    for (const char* name : {"b.txt", "C.txt", "a.txt", "d.txt"})
        files.push_back(fileWithCopy(name, mapped, local, 30));
    files.push_back(fileWithCopy("gone.txt", mapped, local, std::nullopt));
    files.push_back(fileWithCopy("s.txt", sub, local + "/Sub", -30));
    // Reserved by another user: alice sees it, with See Contents only. Without any
    // entry of hers the item is not there for her, and its copy is only local.
    run("update item_tree set reservedby = 2 where id = " + std::to_string(files[1]->ID));
    dropAcl(files[3]->ID);
    struct Case {
        const char* what;
        // Column 3 is the name, and a negative number reverses the order.
        int sortColumn;
        bool loaded;
    } cases[] = {
        {"by name, read from the database", 3, false},
        {"by name, loaded", 3, true},
        {"by name descending, read from the database", -3, false},
        {"by name descending, loaded", -3, true},
    };
    std::string seen[2];
    for (const Case& c : cases) {
        // Children loaded in the round before would make a case that is to read from the database
        // run on memory instead.
        releaseLoadedItems();
        const ItemPointer folder = loadItem(mapped->ID);
        folder->sortColumn = c.sortColumn;
        if (c.loaded)
            folder->loadChildren();
        const std::string rows = rowsWithItems(*folder);
        // There is one slot for each direction: the first case of a direction fills it and the
        // second has to give the same text.
        std::string& first = seen[c.sortColumn < 0];
        if (first.empty())
            first = rows;
        EXPECT_EQ(rows, first) << c.what;
        // The comparison must not load the children as a side effect: a folder that came without
        // them still lacks them afterwards.
        EXPECT_EQ(folder->childrenLoaded, c.loaded) << c.what;
    }
    const auto id = [&](std::size_t i) { return std::to_string(files[i]->ID); };
    const std::string sorted[] = {"a.txt:4:Newer:" + id(2), "b.txt:4:Newer:" + id(0),
                                  "C.txt:4:Reserved - Newer:" + id(1), "gone.txt:2:Not in local file system:" + id(4)};
    const std::string heads = "\\Work\\Sub:1:Folder:0 | s.txt:5:Older:" + id(5) + " | \\Work:1:Folder:0 | ";
    const std::string localOnly = " | d.txt:3:Not in repository:0";
    EXPECT_EQ(seen[0], heads + sorted[0] + " | " + sorted[1] + " | " + sorted[2] + " | " + sorted[3] + localOnly);
    // Descending order turns round only the rows of file items. The sub-folder still comes first,
    // and the local-only d.txt stays last.
    EXPECT_EQ(seen[1], heads + sorted[3] + " | " + sorted[2] + " | " + sorted[1] + " | " + sorted[0] + localOnly);
}

TEST_P(CompareTest, AFileIsComparedUnderItsOldNameWhenItHasOneAlsoWhenReadFromTheDatabase)
{
    const FilePointer renamed = fileWithCopy("shown.txt", mapped, local, 30);
    const FilePointer plain = fileWithCopy("plain.txt", mapped, local, 30);
    // As the trash leaves a name: the old one kept, the stored one other.
    run("update item_tree set name = '" + std::to_string(renamed->ID) + "', old_name = 'shown.txt' where id = " +
        std::to_string(renamed->ID));
    // An empty old name counts as none, so plain.txt keeps being compared under its stored name.
    run("update item_tree set old_name = '' where id = " + std::to_string(plain->ID));
    // The order goes by the name in use as well: sorted by its stored name, which is now a number,
    // the renamed file would come before plain.txt.
    const std::string expected = "\\Work:1:Folder:0 | plain.txt:4:Newer:" + std::to_string(plain->ID) +
                                 " | shown.txt:4:Newer:" + std::to_string(renamed->ID);
    for (const bool loaded : {false, true}) {
        releaseLoadedItems();
        const ItemPointer folder = loadItem(mapped->ID);
        if (loaded)
            folder->loadChildren();
        EXPECT_EQ(rowsWithItems(*folder), expected) << (loaded ? "loaded" : "read from the database");
    }
}

TEST_P(CompareTest, EveryRowOfAFolderOfManyDifferencesHasItsItem)
{
    // More rows than one statement of ids takes.
    constexpr int count = 1100;
    // None of these files has a local copy, so each gives a row of state 2: 1100 rows and the
    // heading make 1101.
    for (int i = 0; i < count; ++i)
        newFile(("f" + std::to_string(i) + ".txt").c_str(), mapped->ID);
    releaseLoadedItems();
    FolderCompareList rows;
    THE_ITEM::compareWithLocalDirectory(*loadItem(mapped->ID), rows);
    ASSERT_EQ(rows.size(), static_cast<uint32_t>(count + 1));
    int withItem = 0;
    // The heading at 0 has no item and is skipped. Comparing the names also catches items that
    // were attached to the wrong rows, which a mere test for presence would miss.
    for (uint32_t i = 1; i < rows.size(); ++i)
        if (rows[i].item && bytes(rows[i].item->getDisplayName()) == bytes(rows[i].name))
            ++withItem;
    EXPECT_EQ(withItem, count);
}

TEST_P(CompareTest, ADirectoryThatCannotBeReadFailsTheComparisonNamingIt)
{
    const ItemPointer sub = mappedAt("Sub", local + "/Sub", mapped->ID);
    fileWithCopy("s.txt", sub, local + "/Sub", 9);
    fileWithCopy("a.txt", mapped, local, 9);
    releaseLoadedItems();
    // The folder is loaded before the change of user. The directory at the root of the work area
    // is then opened to others, so that Sub is the only one that refuses.
    const ItemPointer folder = loadItem(mapped->ID);
    ::chmod(work.root.c_str(), 0755);
    ::chmod((local + "/Sub").c_str(), 0);
    // Permission bits do not hold back a privileged user, so the comparison has to run as an
    // ordinary one to fail at all.
    asOrdinaryUser([&] {
        FolderCompareList rows;
        // The error ends the whole comparison. Treating the directory as empty would instead
        // report s.txt as missing although its copy is there.
        EXPECT_EQ(outcome([&] { THE_ITEM::compareWithLocalDirectory(*folder, rows); }),
                  "OpenReadError: File Open For Read Failed: " + local + "/Sub/*.*: Caused by: Permission denied");
    });
    ::chmod((local + "/Sub").c_str(), 0755);
    // With the permissions restored the same folder gives its full rows, so the failed attempt has
    // left nothing behind that spoils a later one.
    EXPECT_EQ(rowsOf(mapped), "\\Work\\Sub:1:Folder | s.txt:4:Newer | \\Work:1:Folder | a.txt:4:Newer");
}

INSTANTIATE_TEST_SUITE_P(Engines, CompareTest, ::testing::Values(Engine::sqlite), engineName);

} // namespace
