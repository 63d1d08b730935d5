// The refresh of mirrored folders on both engines, in Europe/Berlin: a sync folder
// taking in what its directory holds (created, touched, changed, deleted, new
// directories, renames in case), the same rows, log and steps whether it reads its
// children as rows or finds them loaded, over generated trees and their changes, the
// directories it refuses to read and the entries it leaves out (links out of the
// directory, pipes, sockets, refused names), the idle wait of unattended runs, and the
// source folder writing its files into its directory.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <functional>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include <QSqlQuery>
#include <QVariant>

#include "Source/Ledra/repository/files/file_item.h"
#include "Source/Ledra/repository/files/image_metadata.h"
#include "Source/Ledra/repository/folders/local_folder.h"
#include "Source/Ledra/repository/items/item_kinds.h"
#include "Source/Ledra/repository/items/item_loader.h"
#include "tests/Source/Ledra/repository/files/file_rows.h"
#include "tests/support/client_process.h"
#include "tests/support/recording_sink.h"

namespace {

using namespace qor_test;
using qor::STRING;

constexpr time_t firstTime = 1719828000;  // 1 July 2024, 12:00:00 in Europe/Berlin (summer)
constexpr time_t winterTime = 1705312800; // 15 January 2024, 11:00:00 in Europe/Berlin

// Sets access and modification time alike, with the nanoseconds at zero, so that times compare as
// whole seconds. A link is dated itself, not its target. A failing ASSERT here leaves just this
// helper: the test is marked failed but runs on.
void setTime(const std::string& path, time_t time)
{
    struct timespec times[2] = {{time, 0}, {time, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << path;
}

// The fixture keeps one sync folder over one real directory. Tests change the directory through
// mirror, call refresh with the folder's ID in sync, then look at the stored rows by SQL and at
// the lines in log. No item is kept between refreshes, so what a test sees has gone through the
// database.
class FolderRefresh : public FileRows {
protected:
    // The skip has to be asked for again here: when the base set-up skips the test, its return
    // ends the base method and not this one, and the rest needs the work directory and the
    // connection.
    void SetUp() override
    {
        FileRows::SetUp();
        if (IsSkipped())
            return;
        mirror = work / "mirror";
        std::filesystem::create_directories(mirror);
        const ItemPointer folder = make(ItemKind::syncFolder, "Mirror");
        // The path is stored with its slash at the end, and the failure messages expected below
        // repeat it that way. The path of a sub-folder, put together from its parent's, appears
        // there without one.
        dynamic_cast<THE_LOCAL_FOLDER&>(*folder).localPath = (mirror + "/").c_str();
        folder->save();
        sync = folder->ID;
        // JPEG is what starts with FF D8; its EXIF block names the lens after the file.
        installImageMetadataReaders(
            {[](const STRING& path) {
                 // The reader goes by content and not by the file's extension: rfind with position
                 // 0 is a test for the beginning. Thus photo.jpg gets an EXIF row because of its
                 // first two bytes, and notes.txt, for which 0 is returned, gets none.
                 const std::string content = readBytes(bytes(path));
                 return content.rfind("\xFF\xD8", 0) == 0 ? ImageFileType::jpeg : 0;
             },
             [](const STRING& path, qor::ExifMetaData& record) {
                 record.LensModel = STRING(std::filesystem::path(bytes(path)).filename().c_str());
                 return true;
             }});
    }

    // The folder read anew, refreshed; the log in log.
    bool refresh(int id, bool interactive = true)
    {
        resetItemCache(nullptr);
        releaseLoadedItems();
        const ItemPointer item = loadItem(id);
        std::ostringstream stream;
        // The cast to a reference throws std::bad_cast for an item that is no folder, so a wrong
        // ID ends the test instead of passing unseen.
        const bool changed = dynamic_cast<THE_FOLDER_REF&>(*item).refresh(interactive, &stream);
        log = stream.str();
        return changed;
    }
    // The outcome of a refresh ("ok" or the failure).
    std::string refreshOutcome(int id, bool interactive = true)
    {
        return outcome([&] { refresh(id, interactive); });
    }

    // The time has to be set after the content, since writing moves the modification time to now.
    // The name may lead into a sub-directory, which must exist already.
    void writeFile(const std::string& name, const std::string& content, time_t time = firstTime)
    {
        writeBytes(mirror + "/" + name, content);
        setTime(mirror + "/" + name, time);
    }

    // One "name:type" for each direct child, joined by commas; a file shows as 10 and a folder as
    // 11, as in "deeper:11,one.txt:10". A row made twice would show twice, so comparing the whole
    // text also finds duplicates.
    std::string childrenOf(int parent) const
    {
        return listOf("select name || ':' || item_type from item_tree where parentid = " + std::to_string(parent) +
                      " order by name");
    }
    // Gives 0 when the parent has no child of that name. The comparison is by the stored name,
    // which may differ in case from the name on disk.
    int idOf(int parent, const std::string& name) const
    {
        const std::string id = firstValue(("select id from item_tree where parentid = " + std::to_string(parent) +
                                           " and name = '" + name + "'")
                                              .c_str());
        return id.empty() ? 0 : std::stoi(id);
    }
    // Every row of ITEM_TREE, for the refreshes that must change nothing.
    std::string allRows() const
    {
        // The checksum needs the coalesce: in SQL, joining a null with || makes the whole text
        // null, and a row without a checksum, such as a folder's, would lose its other values too.
        return listOf("select id || ':' || parentid || ':' || name || ':' || coalesce(md5_checksum, '') || ':' || "
                      "modifieddate from item_tree order by id");
    }
    std::string exifOf(int item) const
    {
        // Empty when the item has no EXIF row, which is what the tests expect of a text file.
        return listOf("select lens from i_exif_data where item_id = " + std::to_string(item));
    }
    // The modification date of the row, "yyyy-mm-dd hh:mm:ss".
    std::string dateOf(int item) const
    {
        // Cuts off what follows the seconds and puts a blank between date and time, so that one
        // expected text serves both engines: "2024-07-01T12:01:00.000" would become "2024-07-01
        // 12:01:00". An empty date stays empty.
        std::string date = columnOf(item, "modifieddate").substr(0, 19);
        if (date.size() > 10)
            date[10] = ' ';
        return date;
    }

    std::string mirror;
    int sync = 0;
    std::string log;
};

// ---- The scenario: one directory through its changes ----------------------------------

TEST_P(FolderRefresh, MirrorsTheDirectoryStepByStep)
{
    // The ID and checksum of notes.txt are taken in the step that creates it and compared in later
    // ones, so the steps depend on their order and cannot be run singly.
    int notes = 0;
    std::string notesChecksum;
    // Looked up at each call, because the row of sub does not exist until the step that creates
    // the directory has been refreshed.
    const auto sub = [&] { return idOf(sync, "sub"); };
    // A step makes its change, refreshes once in the given mode, and compares the return value and
    // the whole log before check looks at the rows. The log is compared in full, so a line too
    // many fails as well.
    struct Step {
        const char* name;
        std::function<void()> change;
        bool interactive;
        std::string log;
        bool changed;
        std::function<void()> check;
    };
    // An empty directory is no failure in the first step, as the folder has no children yet. "some
    // notes" and "other text" both have 10 bytes, so the rewrite with the old time differs in
    // neither date nor size and is not noticed. The later change to photo.jpg carries an older
    // date than before: a date that differs counts, not just a newer one. For sub, the log names
    // the folder alone and not the files taken in below it.
    const std::vector<Step> steps = {
        {"only . and ..", [] {}, true, "", false, [&] { EXPECT_EQ(childrenOf(sync), ""); }},
        {"a new JPEG", [&] { writeFile("photo.jpg", "\xFF\xD8 picture"); }, true,
         "File Created: \\Mirror\\photo.jpg\n", true, [&] { EXPECT_EQ(exifOf(idOf(sync, "photo.jpg")), "photo.jpg"); }},
        {"a text file", [&] { writeFile("notes.txt", "some notes"); }, true, "File Created: \\Mirror\\notes.txt\n", true,
         [&] {
             // Kept for the steps that follow: the ID shows that the change in case keeps the row,
             // and the checksum that a touched file is not taken for a changed one.
             notes = idOf(sync, "notes.txt");
             notesChecksum = columnOf(notes, "md5_checksum");
             EXPECT_EQ(exifOf(notes), "");
         }},
        {"rewritten with its old time", [&] { writeFile("notes.txt", "other text"); }, true, "", false,
         [&] { EXPECT_EQ(columnOf(notes, "md5_checksum"), notesChecksum); }},
        {"touched", [&] { writeFile("notes.txt", "some notes", firstTime + 60); }, true,
         "File Updated: \\Mirror\\notes.txt\n", true,
         [&] {
             // The step before left "other text" in the file without being noticed. This one
             // writes "some notes" back 60 seconds later, so the checksum agrees with the stored
             // one and the log says updated, without an MD5 line.
             EXPECT_EQ(columnOf(notes, "md5_checksum"), notesChecksum);
             EXPECT_EQ(dateOf(notes), "2024-07-01 12:01:00");
             EXPECT_EQ(exifOf(notes), "");
         }},
        {"changed", [&] { writeFile("photo.jpg", "\xFF\xD8 another", winterTime); }, true,
         "File MD5 Changed: \\Mirror\\photo.jpg\nFile Updated: \\Mirror\\photo.jpg\n", true,
         [&] { EXPECT_EQ(dateOf(idOf(sync, "photo.jpg")), "2024-01-15 11:00:00"); }},
        {"a new directory with files",
         [&] {
             // Both levels are made before the one refresh, which has to take in the new directory
             // with everything below it.
             std::filesystem::create_directories(mirror + "/sub/deeper");
             writeFile("sub/one.txt", "one");
             writeFile("sub/deeper/two.txt", "two");
         },
         true, "Folder Created: \\Mirror\\sub\n", true,
         [&] {
             // The log has just the line for sub, so the rows are what proves that the files and
             // the deeper folder came in as well.
             EXPECT_EQ(childrenOf(sub()), "deeper:11,one.txt:10");
             EXPECT_EQ(childrenOf(idOf(sub(), "deeper")), "two.txt:10");
         }},
        {"renamed in case", [&] { std::filesystem::rename(mirror + "/notes.txt", mirror + "/NOTES.txt"); }, true, "",
         false,
         [&] {
             // The entry NOTES.txt was paired with the row notes.txt: the ID is the same, and the
             // row keeps the name it was created with.
             EXPECT_EQ(idOf(sync, "notes.txt"), notes);
             EXPECT_EQ(childrenOf(sync), "notes.txt:10,photo.jpg:10,sub:11");
         }},
        {"unattended: an existing sub-directory's new file", [&] { writeFile("sub/three.txt", "three"); }, false, "",
         false, [&] { EXPECT_EQ(childrenOf(sub()), "deeper:11,one.txt:10"); }},
        {"interactive: it comes in", [&] { setTime(mirror + "/sub", winterTime); }, true,
         "Folder Date Changed: \\Mirror\\sub\n", true,
         [&] {
             // The file three.txt had been on disk since the unattended step, which does not go
             // into sub-folders that exist already. The interactive run does and takes it in.
             EXPECT_EQ(childrenOf(sub()), "deeper:11,one.txt:10,three.txt:10");
             EXPECT_EQ(dateOf(sub()), "2024-01-15 11:00:00");
         }},
        {"deleted", [&] { std::filesystem::remove(mirror + "/photo.jpg"); }, true, "Deleted: \\Mirror\\photo.jpg\n",
         true, [&] { EXPECT_EQ(childrenOf(sync), "notes.txt:10,sub:11"); }},
        // As many entries as children, one of another name: no pairing by place.
        {"renamed", [&] { std::filesystem::rename(mirror + "/NOTES.txt", mirror + "/other.txt"); }, true,
         "File Created: \\Mirror\\other.txt\nDeleted: \\Mirror\\notes.txt\n", true,
         [&] {
             // A name that differs in more than case is a new file: the new row is created first,
             // then the old one deleted, as the order of the log lines shows, and the ID is not
             // carried over.
             EXPECT_EQ(childrenOf(sync), "other.txt:10,sub:11");
             EXPECT_NE(idOf(sync, "other.txt"), notes);
         }},
    };
    // The user is idle: the unattended step does not wait.
    qor::setIdleTimeFunction([] { return std::optional<uint32_t>(600000); });
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        step.change();
        EXPECT_EQ(refresh(sync, step.interactive), step.changed);
        EXPECT_EQ(log, step.log);
        step.check();
    }
    qor::setIdleTimeFunction({});
}

// ---- Children read as rows or found loaded ---------------------------------------------

// Two sync folders over two directories that always hold the same names, contents and
// times. One is refreshed as read anew, so that it reads its children as rows where it
// can; the other with every folder's children loaded before, as they were always read.
class TwinRefresh : public FolderRefresh {
protected:
    // The base has made the first folder; this adds the second, which differs in name, path and
    // IDs. Whatever is compared between the two must leave these out.
    void SetUp() override
    {
        FolderRefresh::SetUp();
        if (IsSkipped())
            return;
        twinDirectory = work / "twin";
        std::filesystem::create_directories(twinDirectory);
        const ItemPointer folder = make(ItemKind::syncFolder, "Twin");
        dynamic_cast<THE_LOCAL_FOLDER&>(*folder).localPath = (twinDirectory + "/").c_str();
        folder->save();
        twin = folder->ID;
    }

    // The change, made in both directories.
    void inBoth(const std::function<void(const std::string& root)>& change) const
    {
        change(mirror);
        change(twinDirectory);
    }

    // Goes down through the folders so that no level is left to be read during the refresh.
    // Children that are not folders end the recursion.
    static void loadAll(THE_ITEM& folder)
    {
        ItemList& children = folder.loadChildren();
        for (uint32_t i = 0; i < children.size(); ++i)
            if (dynamic_cast<THE_FOLDER_REF*>(children[i].get()))
                loadAll(*children[i]);
    }

    // One refresh: what it returned, its log and the steps it reported, the folder's own
    // name taken out of both.
    struct Outcome {
        bool changed = false;
        std::string log;
        std::vector<std::string> steps;
    };
    // Reads the folder anew from its row, loads the tree below it if asked to, then refreshes it
    // once. The caller passes the folder's own name, which would otherwise make the logs of the
    // two twins differ in each path.
    Outcome refreshed(int id, bool interactive, bool loadedBefore, const std::string& name)
    {
        resetItemCache(nullptr);
        releaseLoadedItems();
        const ItemPointer item = loadItem(id);
        if (loadedBefore)
            loadAll(*item);
        // Made after loadAll, so that steps are recorded for the refresh alone and not for the
        // loading that just one of the twins goes through.
        RecordingSink sink;
        std::ostringstream stream;
        Outcome outcome;
        outcome.changed = dynamic_cast<THE_FOLDER_REF&>(*item).refresh(interactive, &stream);
        const auto withoutName = [&](std::string text) {
            // Replaces the name together with both backslashes, so a file that merely contains it
            // stays as it is: "\Mirror\sub" becomes "\root\sub". Searching on from the same place
            // lets the closing backslash also open a following match.
            for (std::size_t at = text.find("\\" + name + "\\"); at != std::string::npos;
                 at = text.find("\\" + name + "\\", at))
                text.replace(at, name.size() + 2, "\\root\\");
            return text;
        };
        outcome.log = withoutName(stream.str());
        for (const std::string& step : sink.seen)
            outcome.steps.push_back(withoutName(step));
        return outcome;
    }

    // The rows below the folder, "path type checksum modified" each, sorted; the created
    // dates are the directories' own birth times and differ.
    std::vector<std::string> rowsBelow(int root) const
    {
        struct Row {
            int parent;
            std::string name;
            std::string rest;
        };
        // Keyed by ID, so that a parent is found directly while climbing, in whatever order the
        // query delivers the rows.
        std::map<int, Row> rows;
        QSqlQuery query(connection());
        EXPECT_TRUE(query.exec(QStringLiteral(
            "select id, parentid, name, item_type, coalesce(md5_checksum, ''), modifieddate from item_tree")));
        while (query.next())
            rows[query.value(0).toInt()] = {query.value(1).toInt(), query.value(2).toString().toStdString(),
                                            query.value(3).toString().toStdString() + " " +
                                                query.value(4).toString().toStdString() + " " +
                                                query.value(5).toString().toStdString()};
        std::vector<std::string> below;
        for (const auto& [id, row] : rows) {
            std::string path = row.name;
            int parent = row.parent;
            // Climbs until it meets the root or a parent without a row; in the second case the row
            // lies elsewhere and is left out. The limit of 100 ends the loop if rows ever form a
            // ring. For two.txt in deeper in sub, the path grows from "two.txt" to
            // "deeper/two.txt" to "sub/deeper/two.txt".
            for (int depth = 0; parent != root && rows.count(parent) && depth < 100; ++depth) {
                path = rows[parent].name + "/" + path;
                parent = rows[parent].parent;
            }
            if (parent == root)
                below.push_back(path + " " + row.rest);
        }
        // The map is ordered by ID, that is by creation, which may differ between the folders
        // compared; sorting by text makes the lists comparable.
        std::sort(below.begin(), below.end());
        return below;
    }

    std::string twinDirectory;
    int twin = 0;
};

// Lets both folders live through the same random changes and compares return value, log, steps and
// rows after each round. The twin with its children loaded is the measure for the one that reads
// them as rows.
TEST_P(TwinRefresh, ChildrenReadAsRowsLeaveTheRowsLogAndStepsOfLoadedChildren)
{
    // With a fixed seed the standard generator gives the same numbers in each run, so a failing
    // round can be repeated.
    std::mt19937 random(4103);
    // A number from 0 to n - 1, and 0 for n = 0 without drawing one. Callers that use it as an
    // index check for an empty list first.
    const auto below = [&](std::size_t n) { return n == 0 ? 0 : static_cast<std::size_t>(random() % n); };
    // Few names, some equal without case, so that entries meet children of every kind.
    const std::vector<std::string> fileNames = {"a.txt", "A.txt", "b.dat", "notes", "Notes", "c.md", "d", "e.txt"};
    const std::vector<std::string> folderNames = {"src", "doc", "Doc", "lib"};
    time_t clock = firstTime;
    // The files and folders of the mirror, relative paths in a fixed order.
    const auto entries = [&](bool folders) {
        std::vector<std::string> found;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(mirror))
            if (entry.is_directory() == folders)
                found.push_back(std::filesystem::relative(entry.path(), mirror).string());
        // A directory iterator promises no order. Without the sort the same random number could
        // pick another file on another run, and the seed would no longer fix the changes.
        std::sort(found.begin(), found.end());
        return found;
    };
    // The empty path stands for the mirror itself and is added last, so there is a folder to
    // choose even when no sub-directory is left.
    const auto folderToFill = [&] {
        std::vector<std::string> folders = entries(true);
        folders.push_back("");
        return folders[below(folders.size())];
    };
    const auto place = [](const std::string& folder, const std::string& name) {
        return folder.empty() ? name : folder + "/" + name;
    };
    // Content and time are worked out once by the caller and then written to both roots, the time
    // last because writing changes it.
    const auto write = [&](const std::string& path, const std::string& content, time_t time) {
        inBoth([&](const std::string& root) {
            writeBytes(root + "/" + path, content);
            setTime(root + "/" + path, time);
        });
    };
    // Does nothing when the exact name is taken. On a file system that tells case apart, a.txt and
    // A.txt may both come to exist in one folder, which is wanted here. Advancing the clock gives
    // the file a time no earlier change has used.
    const auto addFile = [&] {
        const std::string path = place(folderToFill(), fileNames[below(fileNames.size())]);
        if (!std::filesystem::exists(mirror + "/" + path))
            write(path, "content " + std::to_string(random()), ++clock);
    };
    using Change = std::function<void()>;
    // One of these is drawn at random for each change, all with the same chance. Those that need a
    // file or folder do nothing when there is none.
    const std::vector<Change> changes = {
        addFile,
        [&] { // a new folder with files
            const std::string path = place(folderToFill(), folderNames[below(folderNames.size())]);
            if (std::filesystem::exists(mirror + "/" + path))
                return;
            inBoth([&](const std::string& root) { std::filesystem::create_directories(root + "/" + path); });
            // From none to three files; a name drawn twice is written over, so there may be fewer.
            for (std::size_t n = below(4); n > 0; --n)
                write(place(path, fileNames[below(fileNames.size())]), "inner " + std::to_string(random()), ++clock);
            // Taken once for both trees and set after the files are in, since creating an entry
            // moves its directory's modification time.
            const time_t time = ++clock;
            inBoth([&](const std::string& root) { setTime(root + "/" + path, time); });
        },
        [&] { // touched
            const std::vector<std::string> files = entries(false);
            if (!files.empty()) {
                const std::string path = files[below(files.size())];
                const time_t time = ++clock;
                inBoth([&](const std::string& root) { setTime(root + "/" + path, time); });
            }
        },
        [&] { // changed, with a new time or with its old one
            const std::vector<std::string> files = entries(false);
            if (files.empty())
                return;
            const std::string path = files[below(files.size())];
            // In half of the cases the content changes under the old time. Both ways of refreshing
            // must then overlook or notice the change alike.
            const bool newTime = below(2) == 0;
            struct stat info{};
            ASSERT_EQ(::stat((mirror + "/" + path).c_str(), &info), 0);
            write(path, "changed " + std::to_string(random()), newTime ? ++clock : info.st_mtime);
        },
        [&] { // a file removed
            const std::vector<std::string> files = entries(false);
            if (!files.empty()) {
                const std::string path = files[below(files.size())];
                inBoth([&](const std::string& root) { std::filesystem::remove(root + "/" + path); });
            }
        },
        [&] { // a folder removed
            const std::vector<std::string> folders = entries(true);
            if (!folders.empty()) {
                const std::string path = folders[below(folders.size())];
                inBoth([&](const std::string& root) { std::filesystem::remove_all(root + "/" + path); });
            }
        },
        [&] { // renamed in case
            const std::vector<std::string> files = entries(false);
            if (files.empty())
                return;
            const std::filesystem::path path = files[below(files.size())];
            std::string name = path.filename().string();
            // Turns the case of the first letter, "a.txt" to "A.txt" and back, so that the entry
            // meets a row whose name is equal but for case. The cast is needed because isupper is
            // undefined for negative values.
            name[0] = static_cast<char>(std::isupper(static_cast<unsigned char>(name[0])) ? std::tolower(name[0])
                                                                                         : std::toupper(name[0]));
            const std::string target = (path.parent_path() / name).string();
            // A rename onto an existing file would replace it and so remove a file as well; such a
            // change is left undone.
            if (!std::filesystem::exists(mirror + "/" + target))
                inBoth([&](const std::string& root) {
                    std::filesystem::rename(root + "/" + path.string(), root + "/" + target);
                });
        },
        [&] { // a folder's date
            const std::vector<std::string> folders = entries(true);
            if (!folders.empty()) {
                const std::string path = folders[below(folders.size())];
                const time_t time = ++clock;
                inBoth([&](const std::string& root) { setTime(root + "/" + path, time); });
            }
        },
    };
    // At most 12 files, as names already taken are passed over. They are not refreshed here: round
    // 0 makes no changes of its own and takes them in.
    for (int i = 0; i < 12; ++i)
        addFile();
    qor::setIdleTimeFunction([] { return std::optional<uint32_t>(600000); });
    int changedRounds = 0;
    for (int round = 0; round < 30; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        if (round > 0)
            for (std::size_t n = 1 + below(4); n > 0; --n)
                changes[below(changes.size())]();
        // About three rounds in four are interactive. Unattended rounds leave changes in existing
        // sub-folders for a later round, which must then find them the same way in both trees.
        const bool interactive = below(4) != 0;
        const Outcome asRows = refreshed(sync, interactive, false, "Mirror");
        const Outcome loaded = refreshed(twin, interactive, true, "Twin");
        EXPECT_EQ(asRows.changed, loaded.changed);
        EXPECT_EQ(asRows.log, loaded.log);
        EXPECT_EQ(asRows.steps, loaded.steps);
        EXPECT_EQ(rowsBelow(sync), rowsBelow(twin));
        changedRounds += asRows.changed ? 1 : 0;
        // Stops at the first difference, because the stored rows would go on differing in the
        // rounds after it and hide where it began.
        if (::testing::Test::HasFailure())
            break;
    }
    qor::setIdleTimeFunction({});
    // The rounds took in changes and also found nothing to do.
    EXPECT_GT(changedRounds, 5);
    // Rounds without a change have to occur too: a refresh that reported a change each time would
    // otherwise satisfy the comparison with its twin.
    EXPECT_LT(changedRounds, 30);
}

// More sub-directories on each level than are listed ahead of their turn, changed deep
// down in every round: the refreshed rows are those that a new sync folder mirroring
// the directory afresh makes, and the loaded twin's log is the same.
TEST_P(TwinRefresh, ManySubDirectoriesListedAheadTakeInWhatAFreshMirrorHolds)
{
    std::mt19937 random(77);
    time_t clock = firstTime;
    // Makes 13 directories with 3 below each, 52 in all. A parent stands before its children, so
    // creating them in this order works.
    std::vector<std::string> directories;
    for (int a = 0; a < 13; ++a) {
        directories.push_back("d" + std::to_string(a));
        for (int b = 0; b < 3; ++b)
            directories.push_back("d" + std::to_string(a) + "/e" + std::to_string(b));
    }
    const auto write = [&](const std::string& path, const std::string& content) {
        const time_t time = ++clock;
        inBoth([&](const std::string& root) {
            writeBytes(root + "/" + path, content);
            setTime(root + "/" + path, time);
        });
    };
    inBoth([&](const std::string& root) {
        for (const std::string& directory : directories)
            std::filesystem::create_directories(root + "/" + directory);
    });
    // The directories' times, set alike in both trees after their files changed.
    const auto dateDirectories = [&] {
        for (const std::string& directory : directories)
            if (std::filesystem::exists(mirror + "/" + directory)) {
                const time_t time = ++clock;
                inBoth([&](const std::string& root) { setTime(root + "/" + directory, time); });
            }
    };
    for (const std::string& directory : directories)
        write(directory + "/f.txt", "first " + directory);
    dateDirectories();
    // The first refresh creates the rows that the rounds then update. Without it, the rounds would
    // test creation and not the comparison of entries with existing children.
    ASSERT_TRUE(refreshed(sync, true, false, "Mirror").changed);
    ASSERT_TRUE(refreshed(twin, true, true, "Twin").changed);
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        // Up to six changes, fewer when a directory drawn has been removed before, either itself
        // or with its parent.
        for (int n = 0; n < 6; ++n) {
            const std::string directory = directories[random() % directories.size()];
            if (!std::filesystem::exists(mirror + "/" + directory))
                continue;
            switch (random() % 4) {
            case 0:
                // Creates the file anew if an earlier draw has deleted it, so a round may contain
                // a deletion and a return under the same name.
                write(directory + "/f.txt", "changed " + std::to_string(random()));
                break;
            case 1:
                write(directory + "/g" + std::to_string(round) + ".txt", "added");
                break;
            case 2:
                // Removing a file that is gone already just returns false and throws nothing, so
                // it needs no check.
                inBoth([&](const std::string& root) { std::filesystem::remove(root + "/" + directory + "/f.txt"); });
                break;
            default:
                // Takes the directories below along; later draws of any of them are passed over by
                // the check at the top of the loop.
                inBoth([&](const std::string& root) { std::filesystem::remove_all(root + "/" + directory); });
            }
        }
        dateDirectories();
        const Outcome asRows = refreshed(sync, true, false, "Mirror");
        const Outcome loaded = refreshed(twin, true, true, "Twin");
        // Holds whatever was drawn, since dateDirectories has given the remaining directories new
        // times, and a changed folder date counts as a change.
        EXPECT_TRUE(asRows.changed);
        EXPECT_EQ(asRows.log, loaded.log);
        EXPECT_EQ(asRows.steps, loaded.steps);
        // A folder without any rows takes in the same directory. Its rows come from creation
        // alone, so they show what the many updates of the sync folder should have led to. Its log
        // is not compared, as it lists creations.
        const ItemPointer fresh = make(ItemKind::syncFolder, ("Fresh " + std::to_string(round)).c_str());
        dynamic_cast<THE_LOCAL_FOLDER&>(*fresh).localPath = (mirror + "/").c_str();
        fresh->save();
        refreshed(fresh->ID, true, false, "Fresh");
        // Compares names, types, checksums and dates over all levels: an update that missed a
        // changed file deep down would leave an old checksum or date here.
        EXPECT_EQ(rowsBelow(sync), rowsBelow(fresh->ID));
        EXPECT_EQ(rowsBelow(sync), rowsBelow(twin));
        if (::testing::Test::HasFailure())
            break;
    }
}

// ---- Directories that are not read ----------------------------------------------------

TEST_P(FolderRefresh, ADirectoryThatCannotBeReadChangesNothing)
{
    // One row must exist before the directory goes away; otherwise there would be nothing that a
    // wrong purge could delete.
    writeFile("kept.txt", "kept");
    ASSERT_TRUE(refresh(sync));
    const std::string before = allRows();

    // Missing.
    std::filesystem::rename(mirror, mirror + ".away");
    EXPECT_EQ(refreshOutcome(sync),
              "OpenReadError: File Open For Read Failed: " + mirror + "/: Caused by: No such file or directory");
    EXPECT_EQ(allRows(), before);

    // Empty, as an unmounted share leaves its mount point.
    std::filesystem::create_directories(mirror);
    // An empty directory is refused when the folder has children. Read as it stands, it would have
    // each of them deleted, although perhaps just the share is missing. A folder without children
    // accepts it, as the first step of the scenario shows.
    EXPECT_EQ(refreshOutcome(sync), "ItemError: Local directory is empty: " + mirror + "/");
    EXPECT_EQ(allRows(), before);
    std::filesystem::remove(mirror);
    std::filesystem::rename(mirror + ".away", mirror);
}

// The mode of the mirror is taken away after a first refresh has stored a row, and given back
// before the rows are compared.
TEST_P(FolderRefresh, ADirectoryUnreadableToTheUserChangesNothing)
{
    writeFile("kept.txt", "kept");
    ASSERT_TRUE(refresh(sync));
    const std::string before = allRows();
    ::chmod(work.root.c_str(), 0755);
    ::chmod(mirror.c_str(), 0);
    // Root may read a directory whatever its mode, so the refusal can be seen only as another
    // user. The work directory was opened to others above, so that the refresh fails at the mirror
    // and not on the way to it.
    asOrdinaryUser([&] {
        const std::string result = refreshOutcome(sync);
        EXPECT_EQ(result, "OpenReadError: File Open For Read Failed: " + mirror + "/: Caused by: Permission denied");
    });
    ::chmod(mirror.c_str(), 0755);
    EXPECT_EQ(allRows(), before);
}

// ---- Entries left out -----------------------------------------------------------------

TEST_P(FolderRefresh, LinksPipesSocketsAndRefusedNamesLeadNowhere)
{
    writeFile("inside.txt", "inside");
    ASSERT_EQ(::symlink("/etc/passwd", (mirror + "/passwd").c_str()), 0);
    // The target lies inside the mirror, so this link is taken in as a file of its own, with the
    // target's content and checksum, unlike the links that lead out.
    ASSERT_EQ(::symlink((mirror + "/inside.txt").c_str(), (mirror + "/alias.txt").c_str()), 0);
    // Followed, this link would lead back to the mirror and from there down again without end.
    ASSERT_EQ(::symlink(work.root.c_str(), (mirror + "/up").c_str()), 0); // an ancestor
    ASSERT_EQ(::symlink("/etc", (mirror + "/etc").c_str()), 0);
    // Opening a pipe for reading waits until someone opens it for writing, and nobody does here: a
    // refresh that tried to read it would hang the test.
    ASSERT_EQ(::mkfifo((mirror + "/pipe").c_str(), 0644), 0);
    const int listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string socketPath = mirror + "/socket";
    // The field for the path is small, and the path must leave room for the closing zero that the
    // cleared address provides. A work directory with a longer name stops the test here.
    ASSERT_LT(socketPath.size(), sizeof address.sun_path);
    std::copy(socketPath.begin(), socketPath.end(), address.sun_path);
    // Binding is what creates the socket's entry in the directory; the listener is closed after
    // the refresh.
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    // The log separates names by backslashes, so "a\b" as one name would read like b in a folder
    // a. It is refused, as is the name with a line feed.
    writeFile("a\\b", "backslash");
    writeFile("line\nfeed", "line feed");
    // Two names equal but for case stand side by side. Pairing without regard to case must still
    // give each its own row, which the different checksums show at the end.
    writeFile("A.txt", "upper");
    writeFile("a.txt", "lower");

    EXPECT_TRUE(refresh(sync));
    ::close(listener);
    // Four of the entries are left. The whole list is compared, so anything taken in beyond them
    // would be seen.
    EXPECT_EQ(childrenOf(sync), "A.txt:10,a.txt:10,alias.txt:10,inside.txt:10");
    EXPECT_EQ(columnOf(idOf(sync, "alias.txt"), "md5_checksum"), columnOf(idOf(sync, "inside.txt"), "md5_checksum"));
    EXPECT_NE(columnOf(idOf(sync, "A.txt"), "md5_checksum"), columnOf(idOf(sync, "a.txt"), "md5_checksum"));
}

TEST_P(FolderRefresh, ASubDirectoryTurnedIntoALinkIsPurgedAndItsOwnRefreshReadsNothing)
{
    std::filesystem::create_directories(mirror + "/sub");
    writeFile("sub/one.txt", "one");
    writeFile("kept.txt", "kept");
    ASSERT_TRUE(refresh(sync));
    // Taken while sub is still a directory, since its row is to be refreshed by itself after the
    // directory has become a link.
    const int sub = idOf(sync, "sub");
    ASSERT_NE(sub, 0);

    std::filesystem::remove_all(mirror + "/sub");
    // The link has the name of the former directory, so a lookup by name alone would find
    // something there and go on into /etc.
    ASSERT_EQ(::symlink("/etc", (mirror + "/sub").c_str()), 0);
    // Its own refresh does not go through the link.
    EXPECT_EQ(refreshOutcome(sub), "OpenReadError: File Open For Read Failed: " + mirror + "/sub: Caused by: Not a directory");
    // The refused refresh has left the children in place; deleting them is left to the parent's
    // refresh below.
    EXPECT_EQ(childrenOf(sub), "one.txt:10");
    // The parent's refresh takes the link for a directory that is gone.
    EXPECT_TRUE(refresh(sync));
    EXPECT_EQ(log, "Deleted: \\Mirror\\sub\n");
    EXPECT_EQ(childrenOf(sync), "kept.txt:10");
}

// ---- Unattended runs ------------------------------------------------------------------

TEST_P(FolderRefresh, AnUnattendedRunWaitsForTheIdleUserAndAStopEndsIt)
{
    writeFile("one.txt", "one");
    // Active for the first two looks, then idle.
    int asked = 0;
    // The first call gives 10, which counts as active, and later ones 600000, which counts as
    // idle. So the run waits once and then goes on.
    qor::setIdleTimeFunction([&] { return std::optional<uint32_t>(++asked <= 1 ? 10 : 600000); });
    {
        // The sink lives for this block, so the next run starts with an empty record.
        JobSink sink;
        EXPECT_TRUE(refresh(sync, false));
        // The wait falls inside the step for the file: its text is shown, then cleared by the
        // empty one, and the step is closed after that.
        const std::vector<std::string> expected = {"push Refreshing one.txt", "idle Wait for system idle", "idle ",
                                                   "pop"};
        EXPECT_EQ(sink.seen, expected);
    }
    // Always active: Stop during the wait ends the refresh at once.
    writeFile("two.txt", "two");
    qor::setIdleTimeFunction([] { return std::optional<uint32_t>(10); });
    {
        JobSink sink;
        // Answers the wait with a stop. With a user who is never idle, nothing else in this run
        // would end it.
        sink.stopOnWait = true;
        const time_t started = std::time(nullptr);
        EXPECT_FALSE(refresh(sync, false));
        // The bound is generous, because the clock counts whole seconds; it tells a prompt end
        // from a wait that goes on.
        EXPECT_LT(std::time(nullptr) - started, 5);
        EXPECT_EQ(childrenOf(sync), "one.txt:10");
        // The run stopped at the first entry: two.txt has no step and no row. The wait text is
        // cleared and the step closed even so, and the sink is left as after a normal run.
        const std::vector<std::string> expected = {"push Refreshing one.txt", "idle Wait for system idle", "idle ",
                                                   "pop"};
        EXPECT_EQ(sink.seen, expected);
    }
    // Interactive runs never wait.
    {
        JobSink sink;
        EXPECT_TRUE(refresh(sync, true));
        // The user still counts as active here, so a wait would have to show as a line beginning
        // with "idle". That two.txt now comes in is seen from the return value.
        for (const std::string& line : sink.seen)
            EXPECT_EQ(line.rfind("idle", 0), std::string::npos) << line;
    }
    qor::setIdleTimeFunction({});
}

// ---- Two clients ----------------------------------------------------------------------

TEST_P(FolderRefresh, TwoClientsRefreshingOneFolderAtOnceMakeOneReferencePerFile)
{
    constexpr int files = 30;
    constexpr int rounds = 5;
    for (int round = 1; round <= rounds; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        // New files to take in, and (after the first round) the last round's to purge.
        for (const auto& entry : std::filesystem::directory_iterator(mirror))
            std::filesystem::remove_all(entry.path());
        std::string expected;
        for (int i = 0; i < files; ++i) {
            // The round in the name keeps the files of one round from matching rows of the last.
            // The leading zero makes the order by name that of the numbers, "r1-09" before
            // "r1-10", so expected can be built in the loop.
            const std::string name = "r" + std::to_string(round) + "-" + std::string(i < 10 ? "0" : "") + std::to_string(i);
            writeFile(name + ".txt", name);
            expected += (expected.empty() ? "" : ",") + name + ".txt:10";
        }
        std::filesystem::create_directories(mirror + "/dir" + std::to_string(round));
        writeFile("dir" + std::to_string(round) + "/inner.txt", "inner");
        // Put in front because "dir" sorts before "r", as childrenOf orders by name.
        expected = "dir" + std::to_string(round) + ":11," + expected;

        std::vector<Client> started;
        for (int i = 0; i < 2; ++i)
            started.push_back(startClient({LEDRA_REFRESH_CLIENT, "1", std::to_string(sync)}));
        // Both must report that they are ready before either is told to go. Otherwise the first
        // might finish before the second has started, and nothing would run at once.
        for (const Client& client : started)
            EXPECT_EQ(readLine(client.output), "ready\n");
        for (const Client& client : started)
            EXPECT_EQ(::write(client.input, "go\n", 3), 3);
        for (std::size_t i = 0; i < started.size(); ++i) {
            // Reads until the client closes its output, and waits for the process after that: a
            // client blocked on a full pipe would not end.
            EXPECT_EQ(readAll(started[i].output), "refreshed\n") << "client " << i;
            int status = 0;
            ASSERT_EQ(::waitpid(started[i].pid, &status, 0), started[i].pid);
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "client " << i << " failed (see above)";
            ::close(started[i].input);
            ::close(started[i].output);
        }
        // A file that both clients had created would appear twice in the list, and a row of the
        // last round that neither deleted would appear as well.
        EXPECT_EQ(childrenOf(sync), expected);
        EXPECT_EQ(childrenOf(idOf(sync, "dir" + std::to_string(round))), "inner.txt:10");
        if (::testing::Test::HasFailure())
            break;
    }
}

// ---- Source folders --------------------------------------------------------------------

class SourceRefresh : public FolderRefresh {
protected:
    // A file below the parent whose version 1 holds the content.
    FilePointer versioned(const std::string& name, int parent, const std::string& content)
    {
        return newFile(name.c_str(), parent, source(name, content));
    }
    // A release below the parent, mapped to a directory of its own when one is given.
    ItemPointer release(int parent, int major, int minor, int patch, const std::string& directory = "")
    {
        const std::string name = std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(patch);
        const ItemPointer item = make(ItemKind::release, name.c_str(), parent);
        auto& folder = dynamic_cast<THE_RELEASE_FOLDER&>(*item);
        folder.majorRelease = major;
        folder.minorRelease = minor;
        folder.patchRelease = patch;
        if (!directory.empty()) {
            std::filesystem::create_directories(directory);
            folder.localPath = (directory + "/").c_str();
        }
        folder.save();
        return item;
    }
    // Loads the folder anew, so changes made to rows by plain SQL take effect. There is no log, so
    // null is passed for the stream.
    bool refreshSource(int id)
    {
        resetItemCache(nullptr);
        releaseLoadedItems();
        const ItemPointer item = loadItem(id);
        return dynamic_cast<THE_SOURCE_FOLDER&>(*item).refresh(true, nullptr);
    }
    // Looks at the entry itself and not through a link, and keeps the permission bits without the
    // file type. If the entry is missing, the test is marked failed and 0 comes back.
    static mode_t modeOf(const std::string& path)
    {
        struct stat info{};
        EXPECT_EQ(::lstat(path.c_str(), &info), 0) << path;
        return info.st_mode & 07777;
    }
    static bool isLink(const std::string& path)
    {
        struct stat info{};
        return ::lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode);
    }
};

TEST_P(SourceRefresh, WritesTheCurrentVersionsReadOnlyAndNeverThroughALink)
{
    versioned("plain.txt", mapped->ID, "plain version");
    const FilePointer mine = versioned("mine.txt", mapped->ID, "stored version");
    // Marks the file as reserved by user 1 on this computer, directly in the row. A reserved file
    // may hold work that is not stored yet, so the refresh must leave it alone.
    run("update item_tree set reservedBy = 1, reservedOn = '" + bytes(getComputerName()) + "' where id = " +
        std::to_string(mine->ID));
    writeBytes(local + "/mine.txt", "my working copy");
    versioned("planted.txt", mapped->ID, "planted version");
    writeBytes(work / "target.txt", "the link's target");
    // The link stands where the refresh wants to write. Opened for writing as it is, it would send
    // the version's content into target.txt.
    ASSERT_EQ(::symlink((work / "target.txt").c_str(), (local + "/planted.txt").c_str()), 0);

    // The result is false although files are written.
    EXPECT_FALSE(refreshSource(mapped->ID));
    // The mask can be read only by setting another one, so it is set to 0 for a moment and put
    // back at once.
    mode_t mask = ::umask(0);
    ::umask(mask);
    EXPECT_EQ(readBytes(local + "/plain.txt"), "plain version");
    // The mode is read-only less what the mask takes away: with a mask of 022 it stays 0444, with
    // 077 it becomes 0400.
    EXPECT_EQ(modeOf(local + "/plain.txt"), 0444 & ~mask);
    EXPECT_EQ(readBytes(local + "/mine.txt"), "my working copy");
    // The link was replaced by a file of its own, and its target kept its content.
    EXPECT_FALSE(isLink(local + "/planted.txt"));
    EXPECT_EQ(readBytes(local + "/planted.txt"), "planted version");
    EXPECT_EQ(readBytes(work / "target.txt"), "the link's target");

    // A sub-folder whose directory is a link: nothing is written through it.
    ASSERT_EQ(::symlink((work / "sources").c_str(), (local + "/linked").c_str()), 0);
    const ItemPointer linked = store(ItemKind::sourceFolder, "linked", mapped->ID);
    versioned("deep.txt", linked->ID, "deep version");
    // Gives the file behind the link a content other than the stored version. If the refresh wrote
    // through the link, "deep version" would stand here and the last check would fail.
    writeBytes(work / "sources/deep.txt", "the source as it was");
    EXPECT_EQ(outcome([&] { refreshSource(linked->ID); }),
              "OpenReadError: File Open For Read Failed: " + local + "/linked: Caused by: Not a directory");
    EXPECT_EQ(readBytes(work / "sources/deep.txt"), "the source as it was");
}

TEST_P(SourceRefresh, WithoutAPathItsOwnFilesAreSkippedButSubFoldersAndTheNewestReleaseRefreshed)
{
    const ItemPointer unmapped = store(ItemKind::sourceFolder, "Unmapped");
    versioned("own.txt", unmapped->ID, "own");
    const ItemPointer sub = make(ItemKind::sourceFolder, "Sub", unmapped->ID);
    // The sub-folder has a path of its own, though its parent has none. The test makes no
    // directory there, yet expects inner.txt in it.
    dynamic_cast<THE_LOCAL_FOLDER&>(*sub).localPath = (work / "sub/").c_str();
    sub->save();
    versioned("inner.txt", sub->ID, "inner");
    int n = 0;
    // Compared as text, 1.9.5 would come last and win; compared by numbers it is 1.10.0. That one
    // is also neither the first nor the last created, so picking by order of creation would fail
    // too.
    for (const auto& [major, minor, patch] : {std::tuple{1, 2, 0}, std::tuple{1, 10, 0}, std::tuple{1, 9, 5}}) {
        const std::string directory = work / ("release" + std::to_string(++n));
        const ItemPointer item = release(unmapped->ID, major, minor, patch, directory);
        // The content is the release's own name, so the file found shows which release was
        // written.
        versioned("release.txt", item->ID, item->NAME.getText());
    }

    EXPECT_FALSE(refreshSource(unmapped->ID));
    EXPECT_EQ(readBytes(work / "sub/inner.txt"), "inner");
    EXPECT_FALSE(std::filesystem::exists(work / "release1/release.txt"));
    EXPECT_EQ(readBytes(work / "release2/release.txt"), "1.10.0");
    EXPECT_FALSE(std::filesystem::exists(work / "release3/release.txt"));
}

// A derived fixture does not take over the tests or the instantiation of its base, so each of the
// three suites is given both engines by itself.
INSTANTIATE_TEST_SUITE_P(Engines, SourceRefresh, ::testing::Values(Engine::sqlite, Engine::postgres), engineName);

INSTANTIATE_TEST_SUITE_P(Engines, FolderRefresh, ::testing::Values(Engine::sqlite, Engine::postgres), engineName);

INSTANTIATE_TEST_SUITE_P(Engines, TwinRefresh, ::testing::Values(Engine::sqlite, Engine::postgres), engineName);

} // namespace
