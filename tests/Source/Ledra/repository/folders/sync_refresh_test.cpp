// The background refresh of the sync folders on both engines, in Europe/Berlin: which
// folders each of its three passes takes and in which order, what the log and the
// item rows hold afterwards, the step texts and status reports, the idle waits and
// the stops, a refresh that fails, logs that cannot be written, and the folders the
// listing leaves out. Also the entries' order and the date conversions alone.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "Source/Ledra/repository/folders/local_folder.h"
#include "Source/Ledra/repository/folders/sync_refresh.h"
#include "Source/Ledra/repository/items/item_dates.h"
#include "Source/Ledra/repository/items/item_kinds.h"
#include "Source/Ledra/repository/items/item_loader.h"
#include "Source/Ledra/repository/session/ledra_data_module.h"
#include "Source/Ledra/repository/storage/storage.h"
#include "qor/exceptions.h"
#include "tests/Source/Ledra/repository/files/file_rows.h"
#include "tests/support/environment.h"
#include "tests/support/recording_sink.h"

namespace {

using namespace qor_test;
using qor::STRING;

constexpr time_t baseTime = 1719828000; // 1 July 2024, 12:00:00 in Europe/Berlin (summer)

// A moment in local time, formatted by strftime.
std::string localFormat(time_t time, const char* format)
{
    struct tm fields{};
    ::localtime_r(&time, &fields);
    char text[48];
    std::strftime(text, sizeof text, format, &fields);
    return text;
}

// As the database keeps it, "yyyy-mm-dd hh:mm:ss".
std::string localText(time_t time) { return localFormat(time, "%Y-%m-%d %H:%M:%S"); }

// A header's time as people write it: "01 Jul 2024 12:00:00 +0200".
std::string internetText(time_t time) { return localFormat(time, "%d %b %Y %H:%M:%S %z"); }

void setDirectoryTime(const std::string& path, time_t time, long nanoseconds = 0)
{
    struct timespec times[2] = {{time, nanoseconds}, {time, nanoseconds}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << path;
}

// The creation time that the system keeps of a path: its birth time where the file
// system has one, else its last write.
time_t creationTimeOf(const std::string& path)
{
    struct statx info{};
    EXPECT_EQ(::statx(AT_FDCWD, path.c_str(), AT_SYMLINK_NOFOLLOW, STATX_BTIME | STATX_MTIME, &info), 0);
    return (info.stx_mask & STATX_BTIME) ? info.stx_btime.tv_sec : info.stx_mtime.tv_sec;
}

// The job's sink that also knows which status is shown, and can ask the job to stop
// when a status of a title is pushed.
class TitledJobSink : public JobSink {
public:
    bool pushStatus(const STRING& title, const STRING& text) override
    {
        titles.push_back(bytes(title));
        return JobSink::pushStatus(title, text);
    }
    bool popStatus() override
    {
        if (!titles.empty())
            titles.pop_back();
        return JobSink::popStatus();
    }

    // The title of the status shown now, empty when none is pushed.
    std::string shownTitle() const { return titles.empty() ? std::string() : titles.back(); }

    std::vector<std::string> titles;
};

class SyncRefresh : public FileRows {
protected:
    void SetUp() override
    {
        FileRows::SetUp();
        if (IsSkipped())
            return;
        top = work / "sync";
        std::filesystem::create_directories(top);
        openFileInstalled.emplace([this](const STRING& path) { opened.push_back(bytes(path)); });
        qor::setIdleTimeFunction([] { return std::optional<uint32_t>(600000); });
        logPath = bytes(getTempDirectory()) + "refreshDB.log";
    }
    void TearDown() override
    {
        qor::setIdleTimeFunction({});
        FileRows::TearDown();
    }

    // A directory below the test's folder, made with its parents; its path.
    std::string directory(const std::string& name) const
    {
        const std::string path = top + "/" + name;
        std::filesystem::create_directories(path);
        return path;
    }
    // A sync folder at the top, mapped to the path for alice on this computer; its id.
    int syncFolder(const char* name, const std::string& path) const
    {
        const ItemPointer folder = make(ItemKind::syncFolder, name);
        dynamic_cast<THE_LOCAL_FOLDER&>(*folder).localPath = (path + "/").c_str();
        folder->save();
        return folder->ID;
    }
    // A sync folder mapped only by a row of the test's own; its id.
    int foreignSyncFolder(const char* name, int user, const std::string& machine, const std::string& path) const
    {
        const int id = store(ItemKind::syncFolder, name)->ID;
        run("insert into i_local_folder ( id, folder_id, user_id, machine, local_path ) values ( " +
            std::to_string(1000 + id) + ", " + std::to_string(id) + ", " + std::to_string(user) + ", '" + machine +
            "', '" + path + "/' )");
        return id;
    }
    int folderReference(const char* name, int parent) const { return store(ItemKind::folderReference, name, parent)->ID; }
    // The item's dates as the database keeps them, written straight into its row.
    void setItemDates(int id, const std::string& created, const std::string& modified) const
    {
        run("update item_tree set createddate = '" + created + "', modifieddate = '" + modified +
            "' where id = " + std::to_string(id));
    }
    void setModified(int id, const std::string& modified) const { setItemDates(id, modified, modified); }
    // A date column of the row, "yyyy-mm-dd hh:mm:ss".
    std::string dateColumn(int id, const char* column) const
    {
        std::string date = columnOf(id, column).substr(0, 19);
        if (date.size() > 10)
            date[10] = ' ';
        return date;
    }

    // One run with a fresh item cache; the failure or "ok".
    std::string runJob(RecordingSink& sink)
    {
        resetItemCache(nullptr);
        releaseLoadedItems();
        steps.clear();
        return outcome([&] {
            refreshSyncFolders(*module, sink, [this](const STRING& text) { steps.push_back(bytes(text)); });
        });
    }
    // The listing alone: the names of the entries in their order, or its failure (which
    // must not leave a child of asOrdinaryUser running the other tests).
    std::vector<std::string> listed()
    {
        resetItemCache(nullptr);
        releaseLoadedItems();
        RecordingSink sink;
        SyncFolderList list;
        bool complete = false;
        const std::string result = outcome([&] { complete = listSyncFolders(*module, sink, {}, list); });
        if (result != "ok")
            return {result};
        EXPECT_TRUE(complete);
        std::vector<std::string> names;
        for (uint32_t i = 0; i < list.size(); ++i)
            names.push_back(bytes(list[i].name));
        return names;
    }

    // The paths the sink saw refreshed in the pass, in order.
    static std::vector<std::string> refreshedIn(const RecordingSink& sink, int pass)
    {
        const std::string prefix = "push Refreshing#" + std::to_string(pass) + " ";
        std::vector<std::string> paths;
        for (const std::string& line : sink.seen)
            if (line.rfind(prefix, 0) == 0)
                paths.push_back(line.substr(prefix.size()));
        return paths;
    }
    static int countOf(const RecordingSink& sink, const std::string& prefix)
    {
        return static_cast<int>(std::count_if(sink.seen.begin(), sink.seen.end(),
                                              [&](const std::string& line) { return line.rfind(prefix, 0) == 0; }));
    }
    std::string childrenOf(int parent) const
    {
        return listOf("select name || ':' || item_type from item_tree where parentid = " + std::to_string(parent) +
                      " order by name");
    }
    std::string logText() const { return contentOf(logPath).value_or("(no log)"); }

    std::string top;
    std::string logPath;
    std::vector<std::string> opened;
    std::vector<std::string> steps;
};

// ---- The three passes -----------------------------------------------------------------

TEST_P(SyncRefresh, EachPassTakesItsFoldersNewestFirstAndTheLogAndRowsFollow)
{
    const std::string newer = directory("newer");
    const std::string sub = directory("newer/sub");
    const std::string equal = directory("equal");
    const std::string older = directory("older");
    const std::string bobs = directory("bobs");
    directory("bobs/below");
    const std::string elsewhere = directory("elsewhere");
    writeBytes(newer + "/new.txt", "new");

    const int newerId = syncFolder("Newer", newer);
    const int subId = folderReference("sub", newerId);
    const int equalId = syncFolder("Equal", equal);
    const int olderId = syncFolder("Older", older);
    const int bobsId = foreignSyncFolder("Bobs", 2, bytes(getComputerName()), bobs);
    folderReference("below", bobsId);
    foreignSyncFolder("Elsewhere", 1, "elsewhere", elsewhere);
    syncFolder("Gone", top + "/gone");
    std::filesystem::remove(top + "/gone"); // the save made it

    // Newer directories than their items; one equal but for milliseconds; an item newer.
    setDirectoryTime(sub, baseTime + 200);
    setDirectoryTime(newer, baseTime + 300);
    setDirectoryTime(equal, baseTime + 100, 100000000);
    setDirectoryTime(older, baseTime);
    setModified(newerId, localText(baseTime + 300 - 3600));
    setModified(subId, localText(baseTime));
    setModified(equalId, localText(baseTime + 100) + ".900");
    setModified(olderId, localText(baseTime + 3600));

    RecordingSink sink;
    const time_t started = std::time(nullptr);
    ASSERT_EQ(runJob(sink), "ok");
    const time_t ended = std::time(nullptr);

    EXPECT_EQ(refreshedIn(sink, 1), (std::vector<std::string>{newer, sub}));
    EXPECT_EQ(refreshedIn(sink, 2), (std::vector<std::string>{older}));
    EXPECT_EQ(refreshedIn(sink, 3), (std::vector<std::string>{newer, sub, equal, older}));

    // Three headers of one start time; pass 1's refresh logged its change.
    const std::regex shape("Refresh newer: (.*)\nFile Created: \\\\Newer\\\\new.txt\nRefresh changed: (.*)\n"
                           "Refresh all: (.*)\n");
    std::smatch parts;
    const std::string log = logText();
    ASSERT_TRUE(std::regex_match(log, parts, shape)) << log;
    EXPECT_TRUE(parts[1] == internetText(started) || parts[1] == internetText(ended)) << parts[1];
    EXPECT_EQ(parts[2], parts[1]);
    EXPECT_EQ(parts[3], parts[1]);
    EXPECT_EQ(opened, std::vector<std::string>{logPath});

    // The folder reference keeps its directory's times; the sync folder holds its save.
    EXPECT_EQ(dateColumn(subId, "createddate"), localText(creationTimeOf(sub)));
    EXPECT_EQ(dateColumn(subId, "modifieddate"), localText(baseTime + 200));
    const std::string saved = dateColumn(newerId, "modifieddate");
    EXPECT_GE(saved, localText(started));
    EXPECT_LE(saved, localText(ended));
    EXPECT_EQ(dateColumn(newerId, "createddate"), localText(baseTime + 300 - 3600));
}

TEST_P(SyncRefresh, EqualTimesGoByTheUpperCasedPathTheLaterFirst)
{
    // Upper-cased "AB" < "A_" < "BA"; exact bytes or lower case would order otherwise.
    for (const char* name : {"ab", "Ba", "a_"})
        setModified(syncFolder(name, directory(name)), localText(baseTime));
    setModified(syncFolder("latest", directory("latest")), localText(baseTime));
    setModified(syncFolder("earliest", directory("earliest")), localText(baseTime));
    for (const char* name : {"ab", "Ba", "a_"})
        setDirectoryTime(top + "/" + name, baseTime, 999999999);
    setDirectoryTime(top + "/latest", baseTime + 1);
    setDirectoryTime(top + "/earliest", baseTime - 1);

    RecordingSink sink;
    ASSERT_EQ(runJob(sink), "ok");
    EXPECT_EQ(refreshedIn(sink, 3), (std::vector<std::string>{top + "/latest", top + "/Ba", top + "/a_", top + "/ab",
                                                              top + "/earliest"}));
    EXPECT_EQ(refreshedIn(sink, 1), (std::vector<std::string>{top + "/latest"}));
    EXPECT_EQ(refreshedIn(sink, 2), (std::vector<std::string>{top + "/earliest"}));
}

// ---- Reports, step texts and idle waits ------------------------------------------------

TEST_P(SyncRefresh, EveryRowIsCheckedAndEveryRefreshNamedInTheStepText)
{
    const std::string mapped = directory("mapped");
    directory("mapped/child");
    const int folder = syncFolder("Mapped", mapped);
    folderReference("child", folder);
    foreignSyncFolder("Foreign", 2, bytes(getComputerName()), directory("foreign"));
    setDirectoryTime(mapped + "/child", baseTime - 10);
    setDirectoryTime(mapped, baseTime);

    RecordingSink sink;
    ASSERT_EQ(runJob(sink), "ok");
    for (const char* name : {"Mapped", "child", "Foreign"})
        EXPECT_EQ(countOf(sink, std::string("push Checking ") + name), 1) << name;
    EXPECT_EQ(countOf(sink, "push Checking "), 3);

    // Listing: "Checking " and the name, then the path (empty where none is mapped).
    // The rows come in the database's order.
    const std::vector<std::vector<std::string>> rows = {
        {"Checking Mapped", mapped + "/"}, {"Checking child", mapped + "/child/"}, {"Checking Foreign", ""}};
    ASSERT_GE(steps.size(), 6u);
    const std::vector<std::string> listing(steps.begin(), steps.begin() + 6);
    for (const auto& row : rows) {
        const auto at = std::find(listing.begin(), listing.end(), row[0]);
        ASSERT_NE(at, listing.end()) << row[0];
        ASSERT_NE(at + 1, listing.end());
        EXPECT_EQ(*(at + 1), row[1]) << row[0];
    }
    // Passes: each refreshed folder's path, pass 3 taking both again after pass 2.
    const std::vector<std::string> passes(steps.begin() + 6, steps.end());
    EXPECT_EQ(passes, (std::vector<std::string>{mapped, mapped + "/child", mapped, mapped + "/child"}));
    EXPECT_EQ(refreshedIn(sink, 2), (std::vector<std::string>{mapped, mapped + "/child"}));
}

TEST_P(SyncRefresh, AnActiveUserIsWaitedForAfterEachRowAndEachRefreshedFolder)
{
    const std::string mapped = directory("mapped");
    syncFolder("Mapped", mapped);
    setDirectoryTime(mapped, baseTime);
    // The job's first look finds the user active, the wait's own look idle.
    int looks = 0;
    qor::setIdleTimeFunction([&] { return std::optional<uint32_t>(++looks % 2 == 1 ? 59999 : 600000); });

    JobSink sink;
    ASSERT_EQ(runJob(sink), "ok");
    // Every status of the job ends with the wait's two idle lines before its pop.
    const std::vector<std::string> waitAndPop = {"idle Wait for system idle", "idle ", "pop"};
    int waits = 0;
    for (std::size_t i = 0; i < sink.seen.size(); ++i) {
        const std::string& line = sink.seen[i];
        if (line.rfind("push Checking ", 0) != 0 && line.rfind("push Refreshing#", 0) != 0)
            continue;
        // The pop of this status: the first pop at this depth.
        int depth = 0;
        std::size_t pop = i + 1;
        for (; pop < sink.seen.size(); ++pop) {
            if (sink.seen[pop].rfind("push ", 0) == 0)
                ++depth;
            else if (sink.seen[pop] == "pop" && depth-- == 0)
                break;
        }
        ASSERT_LT(pop, sink.seen.size()) << line;
        ASSERT_GE(pop, i + 3) << line;
        EXPECT_EQ(std::vector<std::string>(sink.seen.begin() + static_cast<long>(pop) - 2,
                                           sink.seen.begin() + static_cast<long>(pop) + 1),
                  waitAndPop)
            << line;
        ++waits;
    }
    // One row, and the folder refreshed in passes 2 and 3.
    EXPECT_EQ(waits, 3);
}

// ---- Stops ----------------------------------------------------------------------------

TEST_P(SyncRefresh, AStopInTheListingWritesNoHeader)
{
    syncFolder("Mapped", directory("mapped"));
    writeBytes(logPath, "an earlier run\n");
    qor::setIdleTimeFunction([] { return std::optional<uint32_t>(10); });
    JobSink sink;
    sink.stopOnWait = true;
    ASSERT_EQ(runJob(sink), "ok");
    EXPECT_EQ(logText(), "an earlier run\n");
    EXPECT_EQ(countOf(sink, "push Refreshing#"), 0);
    EXPECT_TRUE(opened.empty());
}

TEST_P(SyncRefresh, AStopInPassOneEndsTheRunWithItsLogClosedAndShownOnlyAfterAChange)
{
    struct Case {
        const char* name;
        bool newFile; // the refresh of pass 1 finds something to take in
        std::string log;
    };
    const Case cases[] = {
        {"a change", true, "File Created: \\First\\new.txt\n"},
        {"nothing changed", false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(top);
        std::filesystem::remove(logPath);
        opened.clear();
        run("delete from i_local_folder");
        run("delete from item_tree where item_type in ( 2, 10, 11 )");
        const std::string first = directory("first");
        const std::string second = directory("second");
        if (c.newFile)
            writeBytes(first + "/new.txt", "new");
        setModified(syncFolder("First", first), localText(baseTime));
        setModified(syncFolder("Second", second), localText(baseTime));
        setDirectoryTime(first, baseTime + 20);
        setDirectoryTime(second, baseTime + 10);

        // The user is active only while pass 1's status is shown: the wait after the
        // first folder's refresh, where the sink asks the job to stop.
        TitledJobSink sink;
        sink.stopOnWait = true;
        qor::setIdleTimeFunction(
            [&] { return std::optional<uint32_t>(sink.shownTitle() == "Refreshing#1" ? 10 : 600000); });
        ASSERT_EQ(runJob(sink), "ok");
        EXPECT_EQ(refreshedIn(sink, 1), std::vector<std::string>{first});
        EXPECT_EQ(countOf(sink, "push Refreshing#2"), 0);
        EXPECT_EQ(countOf(sink, "push Refreshing#3"), 0);
        const std::string log = logText();
        EXPECT_EQ(log.rfind("Refresh newer: ", 0), 0u) << log;
        EXPECT_EQ(log.substr(log.find('\n') + 1), c.log);
        EXPECT_EQ(opened.size(), c.newFile ? 1u : 0u);
        qor::setIdleTimeFunction([] { return std::optional<uint32_t>(600000); });
    }
}

TEST_P(SyncRefresh, WithoutAJobNothingWaitsOrStops)
{
    const std::string mapped = directory("mapped");
    syncFolder("Mapped", mapped);
    setDirectoryTime(mapped, baseTime);
    // The user is active and the sink answers every report with a stop, but no job
    // is attached to it.
    qor::setIdleTimeFunction([] { return std::optional<uint32_t>(10); });
    RecordingSink sink;
    sink.stopAt = 1;
    ASSERT_EQ(runJob(sink), "ok");
    EXPECT_EQ(refreshedIn(sink, 2), std::vector<std::string>{mapped});
    EXPECT_EQ(refreshedIn(sink, 3), std::vector<std::string>{mapped});
    const std::regex shape("Refresh newer: [^\n]+\nRefresh changed: [^\n]+\nRefresh all: [^\n]+\n");
    EXPECT_TRUE(std::regex_match(logText(), shape)) << logText();
}

// ---- Failures -------------------------------------------------------------------------

TEST_P(SyncRefresh, ARefreshThatFailsEndsTheRunWithTheFolderAsItsStep)
{
    const std::string first = directory("first");
    const std::string second = directory("second");
    setModified(syncFolder("First", first), localText(baseTime));
    setModified(syncFolder("Second", second), localText(baseTime));
    setDirectoryTime(first, baseTime + 20);
    setDirectoryTime(second, baseTime + 10);
    // The user the child runs as owns the directory, so that it can take its own
    // rights away once the listing has read it, and a private folder of its own.
    const struct passwd* nobody = ::getpwnam("nobody");
    ASSERT_NE(nobody, nullptr);
    const std::string runtime = work / "runtime-nobody";
    std::filesystem::create_directories(runtime);
    if (runAsRoot()) {
        ASSERT_EQ(::chown(first.c_str(), nobody->pw_uid, nobody->pw_gid), 0);
        ASSERT_EQ(::chown(runtime.c_str(), nobody->pw_uid, nobody->pw_gid), 0);
    }
    ::chmod(runtime.c_str(), 0700);
    ::chmod(work.root.c_str(), 0755);
    resetItemCache(nullptr);
    releaseLoadedItems();
    asOrdinaryUser([&] {
        const ScopedEnvironment ownRuntime("XDG_RUNTIME_DIR", runtime);
        RecordingSink sink;
        std::vector<std::string> seenSteps;
        const std::string result = outcome([&] {
            refreshSyncFolders(*module, sink, [&](const STRING& text) {
                seenSteps.push_back(bytes(text));
                if (bytes(text) == first)
                    ::chmod(first.c_str(), 0);
            });
        });
        EXPECT_EQ(result, "OpenReadError: File Open For Read Failed: " + first + "/: Caused by: Permission denied");
        ASSERT_FALSE(seenSteps.empty());
        EXPECT_EQ(seenSteps.back(), first);
        EXPECT_EQ(refreshedIn(sink, 1), std::vector<std::string>{first});
        EXPECT_TRUE(opened.empty());
    });
    ::chmod(first.c_str(), 0755);
}

TEST_P(SyncRefresh, WithoutAPrivateFolderTheRunFailsBeforeItLists)
{
    syncFolder("Mapped", directory("mapped"));
    // The runtime folder's "ledra" is a file, and no temporary folder can be made.
    const std::string runtime = work / "runtime";
    std::filesystem::create_directories(runtime);
    writeBytes(runtime + "/ledra", "a file");
    const ScopedEnvironment noRuntime("XDG_RUNTIME_DIR", runtime);
    const ScopedEnvironment noTemporary("TMPDIR", work / "missing");
    RecordingSink sink;
    const std::string result = runJob(sink);
    EXPECT_EQ(result.rfind("MakeDirectoryError: Directory Creation Failed: " + work / "missing/ledra-", 0), 0u)
        << result;
    EXPECT_TRUE(sink.seen.empty());
}

TEST_P(SyncRefresh, ALogThatCannotBeOpenedLeavesThePassesRunningAndALinkedTargetAlone)
{
    const std::string mapped = directory("mapped");
    writeBytes(mapped + "/new.txt", "new");
    const int folder = syncFolder("Mapped", mapped);
    const std::string target = work / "target.txt";
    writeBytes(target, "not the log\n");
    struct Case {
        const char* name;
        std::function<void()> plant;
    } cases[] = {
        {"a folder of that name", [&] { std::filesystem::create_directories(logPath); }},
        {"a link there", [&] { ASSERT_EQ(::symlink(target.c_str(), logPath.c_str()), 0); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(logPath);
        run("delete from item_tree where item_type = 10");
        c.plant();
        RecordingSink sink;
        ASSERT_EQ(runJob(sink), "ok");
        EXPECT_EQ(countOf(sink, "push Refreshing#3 "), 1);
        EXPECT_EQ(childrenOf(folder), "new.txt:10");
        EXPECT_EQ(readBytes(target), "not the log\n");
    }
}

TEST_P(SyncRefresh, AnExistingLogKeepsItsLinesAndAnEmptyRunStillWritesItsHeaders)
{
    writeBytes(logPath, "an earlier run\n");
    RecordingSink sink;
    ASSERT_EQ(runJob(sink), "ok");
    const std::regex shape("an earlier run\nRefresh newer: [^\n]+\nRefresh changed: [^\n]+\nRefresh all: [^\n]+\n");
    EXPECT_TRUE(std::regex_match(logText(), shape)) << logText();
    EXPECT_TRUE(opened.empty());
    struct stat info{};
    ASSERT_EQ(::stat(logPath.c_str(), &info), 0);

    // A new log is the user's alone.
    std::filesystem::remove(logPath);
    ASSERT_EQ(runJob(sink), "ok");
    ASSERT_EQ(::stat(logPath.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 077, 0u);
}

// ---- What the listing leaves out ------------------------------------------------------

TEST_P(SyncRefresh, BadInputOnTheDiskOrInTheRowLeavesOnlyThatFolderOut)
{
    const std::string kept = directory("kept");
    const std::string unreadable = directory("unreadable");
    const std::string illegal = directory("illegal");
    const std::string holder = directory("holder");
    syncFolder("Kept", kept);
    syncFolder("Unreadable", unreadable);
    const int illegalId = syncFolder("Illegal", illegal);
    const int holderId = syncFolder("Holder", holder);
    // Folder references whose names on the disk are now a pipe, a link out, a file.
    ASSERT_EQ(::mkfifo((holder + "/pipe").c_str(), 0644), 0);
    ASSERT_EQ(::symlink("/etc", (holder + "/out").c_str()), 0);
    writeBytes(holder + "/file", "a file");
    for (const char* name : {"pipe", "out", "file", "missing"})
        folderReference(name, holderId);
    // Only SQLite keeps a date that is no calendar day.
    const bool sqlite = GetParam() == Engine::sqlite;
    if (sqlite)
        setItemDates(illegalId, "2023-02-29 12:00:00", "2023-02-29 12:00:00");
    else
        std::filesystem::remove_all(illegal);
    ::chmod(unreadable.c_str(), 0);
    ::chmod(work.root.c_str(), 0755);

    // As the user sees it: the unreadable directory is left out too.
    asOrdinaryUser([&] {
        EXPECT_EQ(listed().size(), 2u);
        std::vector<std::string> names = listed();
        std::sort(names.begin(), names.end());
        EXPECT_EQ(names, (std::vector<std::string>{holder, kept}));
    });
    ::chmod(unreadable.c_str(), 0755);

    // The whole run goes on over the others.
    RecordingSink sink;
    ASSERT_EQ(runJob(sink), "ok");
    std::vector<std::string> all = refreshedIn(sink, 3);
    std::sort(all.begin(), all.end());
    EXPECT_EQ(all, (std::vector<std::string>{holder, kept, unreadable}));
    EXPECT_EQ(countOf(sink, "push Checking "), 8);
}

TEST_P(SyncRefresh, AFullDirectoryIsRefreshedAsTheFolderRefreshReadsIt)
{
    const std::string big = directory("big");
    for (int i = 0; i < 10000; ++i)
        writeBytes(big + "/f" + std::to_string(i) + ".txt", "x");
    ASSERT_EQ(::mkfifo((big + "/pipe").c_str(), 0644), 0);
    ASSERT_EQ(::symlink("/etc/passwd", (big + "/passwd").c_str()), 0);
    const int folder = syncFolder("Big", big);
    RecordingSink sink;
    ASSERT_EQ(runJob(sink), "ok");
    EXPECT_EQ(firstValue(("select count(*) from item_tree where parentid = " + std::to_string(folder)).c_str()), "10000");
    EXPECT_EQ(firstValue(("select count(*) from item_tree where parentid = " + std::to_string(folder) +
                          " and name in ( 'pipe', 'passwd' )")
                             .c_str()),
              "0");
}

INSTANTIATE_TEST_SUITE_P(Engines, SyncRefresh, ::testing::Values(Engine::sqlite, Engine::postgres), engineName);

// ---- The entries and the dates alone --------------------------------------------------

LEDRA_DIRENTRY entryAt(int day, int hour, int minute, int second, const char* name, int32_t offset = 0, int32_t id = 0)
{
    LEDRA_DIRENTRY entry;
    entry.lastWriteTime = qor::DateTime(qor::Date(day, 7, 2024), qor::Time(hour, minute, second), offset);
    entry.name = name;
    entry.itemId = id;
    return entry;
}

TEST(SyncFolderEntry, OrdersByDateThenTimeThenTheUpperCasedName)
{
    struct Case {
        LEDRA_DIRENTRY a;
        LEDRA_DIRENTRY b;
        int sign;
    } cases[] = {
        {entryAt(1, 23, 59, 59, "/b"), entryAt(2, 0, 0, 0, "/a"), -1},       // the date first
        {entryAt(2, 0, 0, 1, "/a"), entryAt(2, 0, 0, 0, "/b"), 1},           // then the time
        {entryAt(2, 1, 0, 0, "/a"), entryAt(2, 0, 59, 59, "/b"), 1},         // hours weigh more than minutes
        {entryAt(2, 0, 0, 0, "/A_"), entryAt(2, 0, 0, 0, "/ab"), 1},         // '_' after 'B'
        {entryAt(2, 0, 0, 0, "/ab"), entryAt(2, 0, 0, 0, "/Ba"), -1},        // 'A' before 'B'
        {entryAt(2, 0, 0, 0, "/Path"), entryAt(2, 0, 0, 0, "/pATH"), 0},     // case alone
        {entryAt(2, 0, 0, 0, "/a"), entryAt(2, 0, 0, 0, "/ab"), -1},         // a prefix first
        {entryAt(2, 0, 0, 0, "/a", 7200), entryAt(2, 0, 0, 0, "/a", 0), 0},  // the offset takes no part
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(bytes(c.a.name) + " against " + bytes(c.b.name));
        const int order = c.a.compare(c.b);
        EXPECT_EQ((order > 0) - (order < 0), c.sign);
        const int reverse = c.b.compare(c.a);
        EXPECT_EQ((reverse > 0) - (reverse < 0), -c.sign);
    }
}

TEST(SyncFolderEntry, TheListPutsANewEntryBehindEqualOnes)
{
    SyncFolderList list;
    list.addElement(entryAt(2, 0, 0, 0, "/same", 0, 1));
    list.addElement(entryAt(3, 0, 0, 0, "/later", 0, 2));
    list.addElement(entryAt(2, 0, 0, 0, "/SAME", 0, 3));
    list.addElement(entryAt(1, 0, 0, 0, "/earlier", 0, 4));
    list.addElement(entryAt(2, 0, 0, 0, "/same", 3600, 5));
    std::vector<int32_t> ids;
    for (uint32_t i = 0; i < list.size(); ++i)
        ids.push_back(list[i].itemId);
    EXPECT_EQ(ids, (std::vector<int32_t>{4, 1, 3, 5, 2}));
}

TEST(SyncFolderEntry, ANewEntryIsDatedNow)
{
    const time_t before = std::time(nullptr);
    const LEDRA_DIRENTRY entry;
    const time_t after = std::time(nullptr);
    EXPECT_TRUE(entry.name.isEmpty());
    for (const qor::DateTime* value :
         {&entry.creationTime, &entry.lastWriteTime, &entry.lastAccessTime, &entry.itemCreated, &entry.itemModified}) {
        EXPECT_GE(value->toSeconds(), before);
        EXPECT_LE(value->toSeconds(), after);
        EXPECT_EQ(value->utcOffset, qor::getUtcOffset(*value));
    }
}

// Europe/Berlin: +0100 in winter, +0200 in summer, the offset of the date's noon.
TEST(SyncFolderDates, ItemDatesBecomeUtcByTheirDatesOffsetToTheSecond)
{
    struct Case {
        qor::vcl::LocalDateTime local;
        std::string utc; // toText of the UTC value, then the offset
    } cases[] = {
        {{2024, 1, 15, 12, 0, 0, 0}, "15 Jan 2024 11:00:00 +3600"},
        {{2024, 7, 1, 12, 0, 0, 900}, "01 Jul 2024 10:00:00 +7200"},   // milliseconds dropped
        {{2024, 7, 1, 1, 30, 59, 0}, "30 Jun 2024 23:30:59 +7200"},    // the day before in UTC
        {{2024, 2, 29, 0, 0, 0, 0}, "28 Feb 2024 23:00:00 +3600"},     // a leap day
        {{2024, 3, 31, 1, 0, 0, 0}, "30 Mar 2024 23:00:00 +7200"},     // the date's offset, not the hour's
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.utc);
        const qor::DateTime value = utcOfLocalDateTime(c.local);
        EXPECT_EQ(bytes(value.toText()) + " +" + std::to_string(value.utcOffset), c.utc);
    }
}

TEST(SyncFolderDates, ADayThatIsNoCalendarDayIsAnIllegalDate)
{
    struct Case {
        qor::vcl::LocalDateTime local;
        std::string outcome;
    } cases[] = {
        {{2023, 2, 29, 12, 0, 0, 0}, "IllegalDate: Illegal Date: 29.2.2023"},
        {{2024, 2, 29, 12, 0, 0, 0}, "ok"},
        {{2024, 4, 31, 12, 0, 0, 0}, "IllegalDate: Illegal Date: 31.4.2024"},
        {{2024, 13, 1, 12, 0, 0, 0}, "IllegalDate: Illegal Date: 1.13.2024"},
        {{2024, 0, 1, 12, 0, 0, 0}, "IllegalDate: Illegal Date: 1.0.2024"},
        {{2024, 1, 0, 12, 0, 0, 0}, "IllegalDate: Illegal Date: 0.1.2024"},
        {{40000, 1, 1, 12, 0, 0, 0}, "IllegalDate: Illegal Date: 1.1.40000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.outcome);
        EXPECT_EQ(outcome([&] { utcOfLocalDateTime(c.local); }), c.outcome);
    }
}

TEST(SyncFolderDates, AFileTimeBecomesTheItemDateOfItsLocalTime)
{
    struct Case {
        time_t time;
        std::string local;
    } cases[] = {
        {1705316400, "2024-01-15 12:00:00"}, // winter
        {1719828000, "2024-07-01 12:00:00"}, // summer
        {1719790200, "2024-07-01 01:30:00"}, // the next day in local time
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.local);
        struct timespec file{c.time, 700000000};
        const qor::DateTime value(file);
        const qor::vcl::LocalDateTime local = localDateTimeOfItemDate(itemDateOfUtc(value));
        char text[32];
        std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", local.year, local.month, local.day, local.hour,
                      local.minute, local.second);
        EXPECT_EQ(text, c.local);
        EXPECT_EQ(local.millisecond, 0);
        // And back: the same UTC second.
        EXPECT_EQ(utcOfItemDate(itemDateOfUtc(value)).toSeconds(), value.toSeconds());
    }
}

} // namespace
