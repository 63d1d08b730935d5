// The index job over a fixture of stored versions on both engines: which versions of a
// window reach index.dat under which keys, where indexStart goes (windows, an empty
// database, a window without text, a gap of purged numbers), a pass after another hand
// changed index.dat or reset the index, the status lines, stops
// during queueing and merging, the idle wait, and what fails: an unwritable storage
// folder, hostile FILE_PATHs, an empty storage root, a file gone before it is read, a
// database error in the query.

#include <gtest/gtest.h>

#include <QSqlError>
#include <QSqlQuery>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "Source/Ledra/repository/session/config_data_module.h"
#include "Source/Ledra/repository/session/ledra_data_module.h"
#include "Source/Ledra/repository/storage/storage.h"
#include "Source/Ledra/search/index_file.h"
#include "Source/Ledra/search/index_update.h"
#include "Source/Ledra/search/index_words.h"
#include "Source/Ledra/search/index_writer.h"
#include "frond/open_file.h"
#include "qor/thread.h"
#include "tests/qor/support.h"
#include "tests/support/recording_sink.h"
#include "tests/support/repository_databases.h"
#include "tests/support/service_guards.h"

namespace {

using namespace qor_test;
using qor::STRING;

// One stored version: its storage id (also its file's and its version's id), its
// MIME type, its bytes and the items that show it (the first the file item, the
// others its links).
struct Version {
    int32_t storage;
    // Used by add() for the row, but not by expected(), so a version that is only compared may
    // leave it empty.
    const char* mimeType;
    std::string content;
    std::vector<int32_t> items;
    bool stored = true; // false: the row without its file
};

// Word -> "item/file/version/storage/volume/current/number" of each key.
using IndexText = std::map<std::string, std::set<std::string>>;

// Item 205 showing storage 5 becomes "205/5/5/5/9/1/1" with the volume and version numbers the
// fixture writes.
std::string keyText(const StorageKey& key)
{
    return std::to_string(key.ITEM_ID) + "/" + std::to_string(key.FILE_ID) + "/" + std::to_string(key.VERSION_ID) +
           "/" + std::to_string(key.STORAGE_ID) + "/" + std::to_string(key.VOLUME_ID) + "/" +
           std::to_string(key.CUR_VERSION) + "/" + std::to_string(key.VERSION);
}

// Map and set make the comparison independent of the order of words and keys in the index. Hit
// counts are not part of the text.
IndexText textOf(const LedraIndex& index)
{
    IndexText text;
    for (uint32_t w = 0; w < index.size(); ++w)
        for (uint32_t k = 0; k < index[w].value.size(); ++k)
            text[bytes(index[w].key)].insert(keyText(index[w].value[k].key));
    return text;
}

// The job's sink (recording_sink.h) with work to do when a status line is shown (by
// its number among the lines with that title).
class TitleJobSink : public JobSink {
public:
    bool setStatus(const STRING& title, const STRING& text) override
    {
        // Recorded before the action runs, so an action can read the line that triggered it from
        // seen.back().
        RecordingSink::setStatus(title, text);
        // Counted before the lookup, so the first line with a title has number 1.
        const int n = ++titles[bytes(title)];
        if (const auto found = atTitle.find({bytes(title), n}); found != atTitle.end())
            found->second();
        // Read after the action, so a stop requested by it is already reported for the same status
        // line.
        return job->isStopRequested();
    }

    // Requests the stop from within the n-th line with this title. A second call with the same
    // title and number replaces the first.
    void stopAt(const std::string& title, int n)
    {
        atTitle[{title, n}] = [this] { job->stopThread(); };
    }

    // Has to be filled before update() runs, as the actions are looked up while the pass shows its
    // lines.
    std::map<std::pair<std::string, int>, std::function<void()>> atTitle;
    std::map<std::string, int> titles;
};

// Gives each test an engine's database, a storage folder of its own and a module to run passes
// with. Tests store versions with add(), run update(), then compare index.dat, indexStart, the
// opened files and the status lines.
class IndexUpdate : public RepositoryTest {
protected:
    void SetUp() override
    {
        RepositoryTest::SetUp();
        // TearDown() still runs after a skip; it then finds module and rootSet empty and resets
        // them without effect.
        if (IsSkipped())
            return; // no PostgreSQL cluster in this run
        // The folder has to exist before a pass: with a root that is not there, updateIndex()
        // returns without doing anything.
        std::filesystem::create_directories(rootPath());
        rootSet.emplace(rootPath().c_str());
        config.setDatabase(database);
        module = std::make_unique<TLedraDataModule>();
        // The user away, unless a test says otherwise.
        qor::setIdleTimeFunction([] { return std::optional<uint32_t>(600000); });
        // The content is copied at the moment of opening because each pass writes its log under
        // the same name, and a later one would replace it.
        previousHook = installOpenFileHook([this](const STRING& path) {
            opened.push_back(bytes(path));
            openedContent.push_back(readBytes(bytes(path)));
        });
    }
    void TearDown() override
    {
        // Hook and idle function are global and the hook captures this fixture, so both must be
        // put back before it is destroyed. The module goes before the base class takes down the
        // database it works on.
        installOpenFileHook(previousHook);
        module.reset();
        rootSet.reset();
        qor::setIdleTimeFunction({});
        RepositoryTest::TearDown();
    }

    // Ends with a slash, which storedPath() and indexPath() rely on when they append a name.
    std::string rootPath() const { return work / "storage/"; }
    std::string storedPath(int32_t storage) const { return rootPath() + bytes(storageRelativePath(storage)); }
    std::string indexPath() const { return rootPath() + "index.dat"; }

    // The assertion leaves only this function: after a failed statement the test is marked as
    // failed but its next lines still run.
    void run(const std::string& sql) const
    {
        QSqlQuery query(connection());
        ASSERT_TRUE(query.exec(QString::fromStdString(sql))) << sql << ": " << query.lastError().text().toStdString();
    }

    // Stores the file where its I_STORAGE row says it is; storageRelativePath() gives
    // "00/00/00/00000005.dat" for id 5 and "00/00/99/00009999.dat" for 9999.
    void add(const Version& v) const
    {
        run("insert into I_STORAGE ( ID, USAGE_COUNT, FILE_PATH ) values ( " + std::to_string(v.storage) + ", 1, '" +
            bytes(storageRelativePath(v.storage)) + "' )");
        addVersionRows(v);
        if (v.stored) {
            std::filesystem::create_directories(std::filesystem::path(storedPath(v.storage)).parent_path());
            writeBytes(storedPath(v.storage), v.content);
        }
    }
    // A version whose I_STORAGE row names the FILE_PATH given, and no stored file.
    void addWithPath(const Version& v, const std::string& filePath) const
    {
        // The path goes into the statement as it stands, so it must not contain a single quote.
        run("insert into I_STORAGE ( ID, USAGE_COUNT, FILE_PATH ) values ( " + std::to_string(v.storage) + ", 1, '" +
            filePath + "' )");
        addVersionRows(v);
    }
    // The file, its single version and the storage share one id. Volume 9 and version 1 are
    // written here and repeated in the keys of expected(), so the two have to be changed together.
    void addVersionRows(const Version& v) const
    {
        const std::string id = std::to_string(v.storage);
        const std::string date = "'2024-05-01T08:00:00.000'";
        run("insert into I_FILES ( ID, USAGECOUNT, VERSION ) values ( " + id + ", " + std::to_string(v.items.size()) +
            ", 1 )");
        run("insert into I_FILE_VERS ( ID, FILE_ID, VERSION, MIME_TYPE, FILESIZE, CREATEDBY, CREATEDDATE, "
            "MODIFIEDDATE, FILECREATEDDATE, FILEMODIFIEDDATE, STORAGE_ID, FILENAME ) values ( " +
            id + ", " + id + ", 1, '" + v.mimeType + "', " + std::to_string(v.content.size()) + ", 1, " + date + ", " +
            date + ", " + date + ", " + date + ", " + id + ", 'f" + id + ".txt' )");
        // All items point to the same FILE_ID, which is what makes the later ones links and gives
        // one key per item in the index.
        for (const int32_t item : v.items)
            run("insert into ITEM_TREE ( ID, PARENTID, COPYID, VOLUME_ID, ITEM_TYPE, NAME, CREATEDBY, CREATEDDATE, "
                "MODIFIEDDATE, FILE_ID ) values ( " +
                std::to_string(item) + ", 0, 0, 9, 1, 'n" + std::to_string(item) + "', 1, " + date + ", " + date +
                ", " + id + " )");
    }

    // What index.dat holds now.
    IndexText indexFile()
    {
        // Read from disk into an index of its own, so it shows what a pass saved, not what is held
        // in memory.
        LedraIndex index;
        loadIndex(index, config);
        return textOf(index);
    }
    // The index of the texts, each under its version's keys (one per item).
    static IndexText expected(const std::vector<Version>& versions, const StopWordList& stopWords = StopWordList())
    {
        // The words come from buildStringIndex(), so the tests check which versions get in under
        // which keys, not how text is split. "golf hotel" with items 105 and 205 gives each of the
        // two words two keys.
        IndexText text;
        for (const Version& v : versions) {
            const qor::StringIndex keys = buildStringIndex(STRING(v.content.c_str()), stopWords);
            for (const int32_t item : v.items)
                for (uint32_t k = 0; k < keys.size(); ++k)
                    text[bytes(keys[k].key)].insert(keyText({item, v.storage, v.storage, v.storage, 9, 1, 1}));
        }
        return text;
    }
    // -1 stands for a value never written, which tells an untouched setting from a stored 0.
    int indexStart() { return config.getInteger("indexStart", -1); }
    bool indexFileThere() const { return std::filesystem::exists(indexPath()); }
    // Gives "ok", or the error's type and text, as in "DatabaseError: ...", so a failing pass can
    // be compared like any other result.
    std::string update() { return outcome([&] { updateIndex(config, *module); }); }

    TempFolder work;
    std::optional<ScopedStorageRoot> rootSet;
    TConfigDataModule config;
    std::unique_ptr<TLedraDataModule> module;
    OpenFileHook previousHook;
    // Files seen by the open hook, in order. A completed pass with text adds one entry, its log;
    // stopped and empty passes add none.
    std::vector<std::string> opened;
    // Runs parallel to opened: entry i is the content of opened[i].
    std::vector<std::string> openedContent;
};

std::string utf16(const std::string& ascii)
{
    // Starts with the little-endian byte order mark; each character then gets a zero high byte, so
    // "a" becomes 61 00. This holds for ASCII input only.
    std::string out = "\xFF\xFE";
    for (const char c : ascii) {
        out += c;
        out += '\0';
    }
    return out;
}

TEST_P(IndexUpdate, TheFirstPassIndexesEveryTextVersionOfTheWindowUnderEachOfItsItems)
{
    // The upper-case type of version 1 checks that MIME types are matched without regard to case.
    const std::vector<Version> texts = {
        {1, "TEXT/PLAIN", "alpha bravo", {101}},
        {2, "text/xml", "<charlie>delta</charlie>", {102}},
        {5, "text/plain", "golf hotel", {105, 205}}, // a file item and its link
    };
    for (const Version& v : texts)
        add(v);
    // Neither application/xml nor an empty type counts as text, so the words echo and foxtrot must
    // stay out of the index.
    add({3, "application/xml", "<echo/>", {103}});
    add({4, "", "foxtrot", {104}});
    add({6, "text/plain", utf16("india juliet"), {106}});
    add({7, "text/plain", "kilo", {107}, false}); // its stored file is missing
    // The pass reads its stop words from the storage root, so bravo has to be missing although
    // version 1 contains it.
    writeBytes(rootPath() + "stop.words.txt", "bravo\n");
    StopWordList stopWords;
    stopWords.addElement(STRING("bravo"));

    EXPECT_EQ(update(), "ok");
    std::vector<Version> indexed = texts;
    // Expected under its plain text: the UTF-16 bytes must have been decoded before the words were
    // taken.
    indexed.push_back({6, "text/plain", "india juliet", {106}});
    EXPECT_EQ(indexFile(), expected(indexed, stopWords));
    // 6 and not 7: version 7 gave no result, and indexStart follows the last result merged.
    EXPECT_EQ(indexStart(), 6);
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0], bytes(getTempDirectory()) + "index.log");
    EXPECT_EQ(openedContent[0].substr(0, 7), "Index:\n");
    // The word occurs once in version 5 but is indexed for the file item and its link, hence 2.
    EXPECT_NE(openedContent[0].find("golf\t2\n"), std::string::npos) << openedContent[0];
    // The statistics are those of the index as written, every word of it.
    LedraIndex written;
    loadIndex(written, config);
    std::ostringstream statistics;
    qor::writeIndexStatistics(statistics, qor::createIndexStatistics(written));
    EXPECT_EQ(openedContent[0], "Index:\n" + statistics.str());
}

TEST_P(IndexUpdate, AStoredFileOfTwoItemsGivesOneRowPerItemWithItsColumnsAsStored)
{
    // Calls the query on its own, without a pass. From 0 the window covers 1 to 9999, so 9999 is
    // the last id in it and 10000 must not appear.
    add({5, "text/plain", "golf", {105, 205}});
    add({8, "text/plain", "mike", {108}});
    add({9999, "text/plain", "last", {109}});
    add({10000, "text/plain", "beyond", {110}});
    run("update ITEM_TREE set NAME = 'File' where ID = 105");
    run("update I_FILE_VERS set MIME_TYPE = '' where ID = 8");
    std::vector<StorageInfo> items;
    module->loadStorageItems(0, items);
    // A multiset ignores the database's row order but still notices a row that comes twice.
    std::multiset<std::string> rows;
    for (const StorageInfo& item : items)
        rows.insert(std::to_string(item.ITEM_ID) + " " + std::to_string(item.FILE_ID) + " " +
                    std::to_string(item.VERSION_ID) + " " + std::to_string(item.STORAGE_ID) + " " +
                    std::to_string(item.VOLUME_ID) + " " + std::to_string(item.CUR_VERSION) + " " +
                    std::to_string(item.VERSION) + " " + bytes(item.NAME) + " " + bytes(item.FILE_PATH) + " [" +
                    bytes(item.MIME_TYPE) + "]");
    const std::multiset<std::string> expectedRows = {
        "105 5 5 5 9 1 1 File 00/00/00/00000005.dat [text/plain]",
        "205 5 5 5 9 1 1 n205 00/00/00/00000005.dat [text/plain]",
        "108 8 8 8 9 1 1 n108 00/00/00/00000008.dat []",
        "109 9999 9999 9999 9 1 1 n109 00/00/99/00009999.dat [text/plain]",
    };
    EXPECT_EQ(rows, expectedRows);
}

TEST_P(IndexUpdate, TheStatusLinesOfAPassNameEachVersionQueuedAndEachMerged)
{
    std::vector<std::string> queued;
    for (int32_t id = 1; id <= 5; ++id) {
        add({id, "text/plain", "word" + std::string(1, char('a' + id)), {100 + id}});
        queued.push_back("Indexing#1 " + bytes(storageRelativePath(id)));
    }
    // Receives the status lines from its construction on, without being passed to update(), so it
    // must exist before the pass starts.
    RecordingSink sink;
    EXPECT_EQ(update(), "ok");
    std::vector<std::string> expectedLines = {"push Update Index Update Index"};
    // The rows come in the order the database gives them.
    std::vector<std::string> shownQueued(sink.seen.begin() + 1, sink.seen.begin() + 6);
    std::sort(shownQueued.begin(), shownQueued.end());
    EXPECT_EQ(shownQueued, queued);
    // Once the sorted lines have proved to be the right five, they are taken over in the order
    // seen, so that the final comparison can cover the whole sequence.
    expectedLines.insert(expectedLines.end(), sink.seen.begin() + 1, sink.seen.begin() + 6);
    expectedLines.push_back("Update Index Stoping Pool");
    expectedLines.push_back("pop");
    // The number in brackets counts down what is left: id 1 shows (5/5), id 5 shows (1/5). Merging
    // thus goes by rising id, whatever order the rows were queued in.
    for (int32_t id = 1; id <= 5; ++id)
        expectedLines.push_back("Indexing#2 (" + std::to_string(6 - id) + "/5) " + bytes(storageRelativePath(id)));
    expectedLines.push_back("Update Index Saving Index");
    expectedLines.push_back("Update Index Creating Stat");
    expectedLines.push_back("Update Index Saving Stat");
    expectedLines.push_back("pop");
    EXPECT_EQ(sink.seen, expectedLines);
}

TEST_P(IndexUpdate, AWindowReadsTheNext9999IdsAboveIndexStart)
{
    // The ids lie on both sides of each border: from 10000 the window is 10001 to 19999, so the
    // first id has been done already and the last must wait for the next pass.
    for (const int32_t id : {10000, 10001, 19999, 20000})
        add({id, "text/plain", "w" + std::to_string(id), {id}});
    config.setInteger("indexStart", 10000);
    EXPECT_EQ(update(), "ok");
    EXPECT_EQ(indexFile(), expected({{10001, "", "w10001", {10001}}, {19999, "", "w19999", {19999}}}));
    EXPECT_EQ(indexStart(), 19999);
    // The next pass takes 20000.
    EXPECT_EQ(update(), "ok");
    EXPECT_EQ(indexFile(), expected({{10001, "", "w10001", {10001}},
                                     {19999, "", "w19999", {19999}},
                                     {20000, "", "w20000", {20000}}}));
    EXPECT_EQ(indexStart(), 20000);
    // One log for each of the two passes.
    EXPECT_EQ(opened.size(), 2u);
}

TEST_P(IndexUpdate, AnEmptyDatabaseChangesNothing)
{
    RecordingSink sink;
    EXPECT_EQ(update(), "ok");
    EXPECT_EQ(indexStart(), -1) << "indexStart was written";
    EXPECT_FALSE(indexFileThere());
    EXPECT_TRUE(opened.empty());
    // No merging, saving or statistics lines: a pass without rows ends once its pool has stopped.
    EXPECT_EQ(sink.seen, (std::vector<std::string>{"push Update Index Update Index", "Update Index Stoping Pool", "pop",
                                                   "pop"}));
}

TEST_P(IndexUpdate, AWindowWithoutTextMovesIndexStartToItsHighestId)
{
    // Neither image is queued, yet indexStart has to pass them. If it stayed, every pass would
    // look at 1 to 9999 again and never reach 10005; from 8 the next window runs to 10007.
    add({3, "image/jpeg", "not text", {103}});
    add({8, "image/png", "not text", {108}});
    add({10005, "text/plain", "later", {110}});
    EXPECT_EQ(update(), "ok");
    EXPECT_EQ(indexStart(), 8);
    EXPECT_FALSE(indexFileThere());
    EXPECT_TRUE(opened.empty());
    EXPECT_EQ(update(), "ok");
    EXPECT_EQ(indexFile(), expected({{10005, "", "later", {110}}}));
    EXPECT_EQ(indexStart(), 10005);
}

TEST_P(IndexUpdate, AGapOfPurgedNumbersIsCrossedByTheNextPass)
{
    add({2, "text/plain", "before", {102}});
    add({30005, "text/plain", "beyond", {130}});
    EXPECT_EQ(update(), "ok");
    EXPECT_EQ(indexStart(), 2);
    // The window above 2 is empty: indexStart moves to just below the next stored id.
    const std::string before = readBytes(indexPath());
    EXPECT_EQ(update(), "ok");
    EXPECT_EQ(indexStart(), 30004);
    EXPECT_EQ(readBytes(indexPath()), before);
    // Crossing the gap changes the setting only: index.dat keeps its bytes and no further log is
    // opened.
    EXPECT_EQ(opened.size(), 1u);
    EXPECT_EQ(update(), "ok");
    EXPECT_EQ(indexFile(), expected({{2, "", "before", {102}}, {30005, "", "beyond", {130}}}));
    EXPECT_EQ(indexStart(), 30005);
    // Nothing beyond: indexStart stays.
    EXPECT_EQ(update(), "ok");
    EXPECT_EQ(indexStart(), 30005);
    // An I_STORAGE row without a version inside the empty window is no place to stop at.
    run("insert into I_STORAGE ( ID, USAGE_COUNT, FILE_PATH ) values ( 30100, 1, '00/00/30/00030100.dat' )");
    add({50000, "text/plain", "far", {150}});
    EXPECT_EQ(update(), "ok");
    EXPECT_EQ(indexStart(), 49999);
}

TEST_P(IndexUpdate, AStopWhileQueueingRewritesTheLoadedIndexAndKeepsIndexStart)
{
    add({1, "text/plain", "one", {101}});
    EXPECT_EQ(update(), "ok");
    // Kept to compare byte by byte: a pass stopped before merging has to write exactly the index
    // it loaded.
    const std::string loaded = readBytes(indexPath());
    for (int32_t id = 2; id <= 6; ++id)
        add({id, "text/plain", "w" + std::to_string(id), {100 + id}});
    TitleJobSink sink;
    // The stop comes at the second of five queued versions, before a result has been merged, so
    // indexStart must stay at 1 and all five are left for a later pass.
    sink.stopAt("Indexing#1", 2);
    std::filesystem::remove(indexPath());
    writeBytes(indexPath(), loaded);
    // Dated an hour back: a rewrite within the file system's clock tick would keep the date.
    const auto writtenBefore = std::filesystem::last_write_time(indexPath()) - std::chrono::hours(1);
    std::filesystem::last_write_time(indexPath(), writtenBefore);
    EXPECT_EQ(update(), "ok");
    EXPECT_EQ(indexStart(), 1);
    EXPECT_EQ(readBytes(indexPath()), loaded);
    // The bytes are the same either way, so the changed date is the only sign that the file was
    // written.
    EXPECT_NE(std::filesystem::last_write_time(indexPath()), writtenBefore) << "index.dat was not written again";
    EXPECT_EQ(opened.size(), 1u) << "a stopped pass wrote a log";
    EXPECT_EQ(sink.titles["Indexing#1"], 2);
    EXPECT_EQ(sink.titles.count("Indexing#2 (2/2)"), 0u);
}

TEST_P(IndexUpdate, AStopWhileMergingKeepsWhatWasMergedAndTheNextPassMergesTheRest)
{
    std::vector<Version> all;
    for (int32_t id = 1; id <= 5; ++id) {
        all.push_back({id, "text/plain", "w" + std::to_string(id), {100 + id}});
        add(all.back());
    }
    {
        TitleJobSink sink;
        // The result whose line brings the stop is still merged, so ids 1 and 2 are in the index
        // and indexStart is 2. As merging goes by rising id, everything up to indexStart is done
        // and the next pass can start above it.
        sink.stopAt("Indexing#2 (4/5)", 1); // the second result, id 2
        EXPECT_EQ(update(), "ok");
        EXPECT_EQ(indexStart(), 2);
        EXPECT_EQ(indexFile(), expected({all[0], all[1]}));
        // The sink goes out of scope here, so the second pass runs without a stop.
        EXPECT_TRUE(opened.empty());
    }
    EXPECT_EQ(update(), "ok");
    EXPECT_EQ(indexFile(), expected(all));
    EXPECT_EQ(indexStart(), 5);
    EXPECT_EQ(opened.size(), 1u);
}

TEST_P(IndexUpdate, TheIdleWaitComesBeforeAVersionAndAStopInItEndsTheQueueing)
{
    add({1, "text/plain", "one", {101}});
    add({2, "text/plain", "two", {102}});
    // Active at the first look, then idle.
    int asked = 0;
    // 10 counts as active and makes the pass wait, 600000 as idle. The second look already finds
    // the user away, so there is one wait for the two versions.
    qor::setIdleTimeFunction([&] { return std::optional<uint32_t>(++asked <= 1 ? 10 : 600000); });
    {
        TitleJobSink sink;
        EXPECT_EQ(update(), "ok");
        ASSERT_GE(sink.seen.size(), 4u);
        EXPECT_EQ(sink.seen[1], "idle Wait for system idle");
        // The empty text clears the waiting line before the first version is shown.
        EXPECT_EQ(sink.seen[2], "idle ");
        EXPECT_EQ(sink.seen[3].rfind("Indexing#1 ", 0), 0u) << sink.seen[3];
        EXPECT_EQ(std::count(sink.seen.begin(), sink.seen.end(), "idle Wait for system idle"), 1);
        EXPECT_EQ(indexStart(), 2);
    }
    // Always active: the stop during the first wait queues nothing.
    add({3, "text/plain", "three", {103}});
    qor::setIdleTimeFunction([] { return std::optional<uint32_t>(10); });
    {
        TitleJobSink sink;
        // The user never goes idle here, so the stop is what ends the wait; without it the pass
        // would not finish.
        sink.stopOnWait = true;
        EXPECT_EQ(update(), "ok");
        EXPECT_EQ(sink.titles.count("Indexing#1"), 0u);
        EXPECT_EQ(indexStart(), 2);
        EXPECT_EQ(std::count(sink.seen.begin(), sink.seen.end(), "idle "), 1);
    }
    // Without a job there is no wait and no stop.
    {
        // The idle function still reports an active user, yet the pass completes, which shows that
        // the wait depends on a job being there.
        RecordingSink sink;
        EXPECT_EQ(update(), "ok");
        EXPECT_EQ(indexStart(), 3);
    }
}

TEST_P(IndexUpdate, HostileStoragePathsGiveNoResultAndNoWordOfTheirTargets)
{
    // Lies beside the storage folder, not in it. If one of the paths below were followed, its word
    // would turn up in the index.
    writeBytes(work / "outside.txt", "secretword");
    add({1, "text/plain", "sound", {101}});
    // One path climbs out of the root with dots, the next names an existing outside file in full,
    // and the last keeps its regular name but is a symbolic link to that file.
    addWithPath({2, "text/plain", "", {102}}, "../../etc/passwd");
    addWithPath({3, "text/plain", "", {103}}, work / "outside.txt");
    add({4, "text/plain", "replaced", {104}});
    // add() has written a regular file at this path; it has to go before the link can take its
    // place.
    std::filesystem::remove(storedPath(4));
    std::filesystem::create_symlink(work / "outside.txt", storedPath(4));
    EXPECT_EQ(update(), "ok");
    EXPECT_EQ(indexFile(), expected({{1, "", "sound", {101}}}));
    // Versions 2 to 4 gave no result, so indexStart stays at the last one that did.
    EXPECT_EQ(indexStart(), 1);
}

TEST_P(IndexUpdate, AFileGoneBeforeItIsReadIsPassedOver)
{
    add({1, "text/plain", "one", {101}});
    add({2, "text/plain", "two", {102}});
    add({3, "text/plain", "three", {103}});
    TitleJobSink sink;
    // Runs inside the status call, between the check of the row and the reading of its file. Which
    // version comes first is up to the database, so its id is found by comparing the line just
    // recorded with each path.
    sink.atTitle[{"Indexing#1", 1}] = [&] {
        // The first row the database gave: its file goes before its job is queued.
        for (int32_t id = 1; id <= 3; ++id)
            if (sink.seen.back() == "Indexing#1 " + bytes(storageRelativePath(id)))
                std::filesystem::remove(storedPath(id));
    };
    EXPECT_EQ(update(), "ok");
    const IndexText index = indexFile();
    // Any of the three may be the missing one, so the words are counted instead of named: two of
    // three must be there.
    int present = 0;
    for (const Version& v : std::vector<Version>{{1, "", "one", {101}}, {2, "", "two", {102}}, {3, "", "three", {103}}})
        if (index.count(v.content))
            ++present;
    EXPECT_EQ(present, 2);
    EXPECT_EQ(opened.size(), 1u);
}

TEST_P(IndexUpdate, ADatabaseErrorInTheQueryEndsTheJobWithTheDriversText)
{
    add({1, "text/plain", "one", {101}});
    // Written explicitly so that the check at the end compares a stored value and not the default.
    config.setInteger("indexStart", 0);
    run("drop table I_FILE_VERS");
    const std::string result = update();
    EXPECT_EQ(result.rfind("DatabaseError: ", 0), 0u) << result;
    // The engines word a missing table differently; finding their own words shows that the
    // driver's message reached the result.
    const char* driverText = GetParam() == Engine::sqlite ? "no such table" : "does not exist";
    EXPECT_NE(result.find(driverText), std::string::npos) << result;
    EXPECT_EQ(indexStart(), 0);
    EXPECT_FALSE(indexFileThere());
}

TEST_P(IndexUpdate, WithoutAStorageRootNothingIsReadOrWritten)
{
    add({1, "text/plain", "one", {101}});
    config.setInteger("indexStart", 0);
    // Replaces the fixture's root for the rest of this test with a folder that does not exist.
    const ScopedStorageRoot none{(work / "no-such-folder").c_str()};
    // With an empty root the file names alone would point into the working directory, so it must
    // hold no index.dat beforehand for the later checks to mean anything.
    ASSERT_FALSE(std::filesystem::exists("index.dat"));
    RecordingSink sink;
    EXPECT_EQ(update(), "ok");
    // Not even the opening line is shown, unlike a pass over an empty database.
    EXPECT_TRUE(sink.seen.empty());
    EXPECT_EQ(indexStart(), 0);
    EXPECT_FALSE(std::filesystem::exists("index.dat"));
    EXPECT_FALSE(std::filesystem::exists("stop.words.txt"));
    EXPECT_TRUE(opened.empty());
}

TEST_P(IndexUpdate, APassBuildsOnIndexDatAsItIsWhenAnotherHandChangedItSinceThePassBefore)
{
    const Version first{1, "text/plain", "alpha", {101}};
    // 10000 lies just past the first window, so the first pass ends at 1 and leaves work for the
    // second. The change is made between the two.
    const Version second{10000, "text/plain", "beta", {110}};
    add(first);
    add(second);
    // Known to the index only, never stored in the database: it can survive the second pass only
    // if that pass starts from the file it finds.
    const Version foreign{7, "text/plain", "gamma", {107}};
    // The word's bytes changed in the file, its simplified form kept.
    IndexText renamed = expected({first, second});
    renamed["omega"] = renamed["alpha"];
    renamed.erase("alpha");
    struct Case {
        const char* what;
        std::function<void()> change;
        IndexText after;
        int start;
    };
    // After the foreign file alpha is missing, because indexStart is already 1 and version 1 is
    // not read again. After the reset the second pass starts over at the first window, so beta is
    // not reached and indexStart is 1.
    const Case cases[] = {
        {"index.dat written by another program",
         [&] {
             // Holds gamma alone, under the same key that expected() builds for the foreign
             // version.
             LedraIndex other;
             qor::StringIndex keys = buildStringIndex(STRING(foreign.content.c_str()), StopWordList());
             other.mergeResult({107, 7, 7, 7, 9, 1, 1}, keys);
             writeIndex(other);
         },
         expected({foreign, second}), 10000},
        {"index.dat rewritten in place, its size kept",
         [&] {
             std::string file = readBytes(indexPath());
             const std::size_t at = file.find("alpha");
             ASSERT_NE(at, std::string::npos);
             // Both words have five letters, so the file's size cannot give the change away.
             file.replace(at, 5, "omega");
             const auto writtenAt = std::filesystem::last_write_time(indexPath());
             // Opened for reading and writing so that the file is overwritten, not truncated or
             // created anew.
             std::ofstream(indexPath(), std::ios::binary | std::ios::in | std::ios::out)
                 .write(file.data(), static_cast<std::streamsize>(file.size()));
             // Later than the pass: within the file system's clock tick the date would stay.
             std::filesystem::last_write_time(indexPath(), writtenAt + std::chrono::hours(1));
         },
         renamed, 10000},
        {"the index reset", [&] { resetIndex(config); }, expected({first}), 1},
        {"nothing", [] {}, expected({first, second}), 10000},
    };
    for (const Case& c : cases) {
        // Each case starts from an empty index, whatever the case before left in index.dat and
        // indexStart.
        resetIndex(config);
        EXPECT_EQ(update(), "ok") << c.what;
        ASSERT_EQ(indexStart(), 1) << c.what;
        c.change();
        EXPECT_EQ(update(), "ok") << c.what;
        EXPECT_EQ(indexFile(), c.after) << c.what;
        EXPECT_EQ(indexStart(), c.start) << c.what;
    }
}

INSTANTIATE_TEST_SUITE_P(Engines, IndexUpdate, ::testing::Values(Engine::sqlite, Engine::postgres), engineName);

// The storage folder read-only for an ordinary user: index.dat cannot be replaced, so
// neither it nor indexStart changes. On SQLite, whose file the child reads.
class IndexUpdateReadOnly : public IndexUpdate {};

TEST_P(IndexUpdateReadOnly, AnUnwritableStorageFolderFailsAndKeepsIndexDatAndIndexStart)
{
    // The first pass runs with full rights, so that there is an index.dat and an indexStart of 1
    // to be kept.
    add({1, "text/plain", "one", {101}});
    EXPECT_EQ(update(), "ok");
    const std::string before = readBytes(indexPath());
    add({2, "text/plain", "two", {102}});
    // The other user must be able to enter the folders and read the files, the database among
    // them. The loop also sets the storage folder to 0755, so its own mode has to be set
    // afterwards.
    ASSERT_EQ(::chmod(work.root.c_str(), 0755), 0);
    for (const auto& entry : std::filesystem::recursive_directory_iterator(work.root))
        ::chmod(entry.path().c_str(), entry.is_directory() ? 0755 : 0644);
    ASSERT_EQ(::chmod(rootPath().c_str(), 0555), 0);
    // Run as an ordinary user because the superuser could write in spite of the folder's mode.
    asOrdinaryUser([&] {
        const std::string result = update();
        EXPECT_EQ(result, "OpenWriteError: File Open For Write Failed: " + indexPath() +
                              ": Caused by: Permission denied");
    });
    // Makes the folder writable again so that its contents can be removed after the test.
    ASSERT_EQ(::chmod(rootPath().c_str(), 0755), 0);
    EXPECT_EQ(indexStart(), 1);
    EXPECT_EQ(readBytes(indexPath()), before);
}

INSTANTIATE_TEST_SUITE_P(Engines, IndexUpdateReadOnly, ::testing::Values(Engine::sqlite), engineName);

} // namespace
