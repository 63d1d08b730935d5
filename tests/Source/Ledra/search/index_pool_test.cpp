// The index threads: every job of a window comes back as one result whatever the
// number of threads, ordered by storage id; a file that cannot be read gives none and
// the thread goes on; a shutdown waits for the file in hand; a stored file is read
// only below the thread's storage root, never through a link. And the memory a large
// text takes to split.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "Source/Ledra/repository/storage/storage.h"
#include "Source/Ledra/search/index_pool.h"
#include "Source/Ledra/search/index_words.h"
#include "tests/qor/support.h"

namespace {

using namespace qor_test;
using qor::STRING;

// A storage root of stored files named by their storage ids.
class StoredFiles {
public:
    // The file of the storage id with the content; its StorageInfo (item id = storage id).
    StorageInfo store(int32_t storageId, const std::string& content, const char* mimeType = "text/plain")
    {
        const std::string relative = bytes(storageRelativePath(storageId));
        // The relative path has folder levels of its own, 00/00/00/00000005.dat for id 5, so they
        // are made before the file is written; levels that exist already are left as they are.
        std::filesystem::create_directories(std::filesystem::path(rootPath() + relative).parent_path());
        writeBytes(rootPath() + relative, content);
        return info(storageId, relative.c_str(), mimeType);
    }
    // Touches no disk, so a test can describe a file that was never stored or a path that leaves
    // the root. The four ids are equal, the volume is 9 and both versions are 1.
    static StorageInfo info(int32_t storageId, const char* filePath, const char* mimeType = "text/plain")
    {
        StorageInfo item;
        item.ITEM_ID = storageId;
        item.FILE_ID = storageId;
        item.VERSION_ID = storageId;
        item.STORAGE_ID = storageId;
        item.VOLUME_ID = 9;
        item.CUR_VERSION = 1;
        item.VERSION = 1;
        item.NAME = "name";
        item.FILE_PATH = filePath;
        item.MIME_TYPE = mimeType;
        return item;
    }
    // The trailing slash is needed, as callers append relative paths directly. The root is one
    // level below the test's folder, which leaves room for files beside it that no job may reach.
    std::string rootPath() const { return folder.root + "/storage/"; }
    STRING root() const { return STRING(rootPath().c_str()); }

    TempFolder folder;
};

// Every result the queue holds, in the order it gives them.
std::vector<IndexResultPointer> drain(IndexResultQueue& results)
{
    std::vector<IndexResultPointer> all;
    // The size is asked before each pop, so an empty queue is never popped. The tests call this
    // after the pool's shutdown, when no thread adds results between the two calls.
    while (results.size() != 0)
        all.push_back(results.pop());
    return all;
}

// The key texts of a result, in order, joined by '|'.
std::string keysOf(const IndexResult& result)
{
    std::string keys;
    for (uint32_t i = 0; i < result.keys.size(); ++i)
        keys += (i ? "|" : "") + bytes(result.keys[i].key);
    return keys;
}

// The same form for an index built directly, so that a pool's result and the splitter's own can be
// compared as strings.
std::string keysOf(const qor::StringIndex& index)
{
    std::string keys;
    for (uint32_t i = 0; i < index.size(); ++i)
        keys += (i ? "|" : "") + bytes(index[i].key);
    return keys;
}

// What the splitter makes of the text.
std::string expectedKeys(const std::string& text)
{
    // The text ends at its first NUL here and no stop words apply, so this is for plain texts in
    // tests whose stop word list is empty.
    return keysOf(buildStringIndex(STRING(text.c_str()), StopWordList()));
}

// The pools are locals of the test bodies and so are gone before the queue and the stop words they
// were given.
class IndexPoolTest : public ::testing::Test {
protected:
    StoredFiles files;
    StopWordList stopWords;
    IndexResultQueue results;
};

TEST_F(IndexPoolTest, EveryJobOfManyTinyFilesGivesOneResultWithAnyNumberOfThreads)
{
    constexpr int32_t count = 20000;
    std::vector<StorageInfo> items;
    for (int32_t id = 1; id <= count; ++id)
        items.push_back(files.store(id, "w" + std::to_string(id)));
    for (const int threads : {1, 2, 8}) {
        IndexPool pool(threads);
        // Set before the start, so that no thread meets a job without the queue, the stop words
        // and the root.
        IndexProcessor::setParameters(pool, results, stopWords, files.root());
        pool.start();
        for (const StorageInfo& item : items)
            pool.push(IndexProcessor::Job(item));
        // Waiting first keeps the count from resting on what a shutdown does with jobs not yet
        // taken.
        pool.waitIdle();
        pool.shutdown();
        // Emptying the queue matters for the next round too: results left over would be counted
        // with those of the next number of threads.
        const std::vector<IndexResultPointer> all = drain(results);
        ASSERT_EQ(all.size(), size_t(count)) << threads << " threads";
        // Several threads may finish in any order, so finding id i + 1 at place i shows that the
        // queue does the ordering.
        for (int32_t i = 0; i < count; ++i) {
            // Ascending storage ids, each file's own word.
            ASSERT_EQ(all[size_t(i)]->info.STORAGE_ID, i + 1) << threads << " threads";
            ASSERT_EQ(keysOf(*all[size_t(i)]), expectedKeys("w" + std::to_string(i + 1))) << threads << " threads";
        }
    }
}

TEST_F(IndexPoolTest, AFileThatCannotBeReadGivesNoResultAndTheThreadGoesOn)
{
    IndexPool pool(1);
    IndexProcessor::setParameters(pool, results, stopWords, files.root());
    pool.start();
    // With a single thread, each readable file is pushed behind an unreadable one, so both results
    // come only if the thread outlives each failure. Storage id 2 is pushed before 1, yet 1 must
    // come out first.
    pool.push(IndexProcessor::Job(StoredFiles::info(3, "00/00/00/00000003.dat"))); // never stored
    pool.push(IndexProcessor::Job(files.store(2, "second")));
    pool.push(IndexProcessor::Job(StoredFiles::info(4, "not/a/storage/path.dat")));
    pool.push(IndexProcessor::Job(files.store(1, "first")));
    pool.waitIdle();
    EXPECT_FALSE(pool.worker(0).isBusy());
    pool.shutdown();
    const std::vector<IndexResultPointer> all = drain(results);
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(keysOf(*all[0]), expectedKeys("first"));
    EXPECT_EQ(all[0]->info.STORAGE_ID, 1);
    EXPECT_EQ(keysOf(*all[1]), expectedKeys("second"));
}

TEST_F(IndexPoolTest, TheResultKeepsTheJobsStorageInfoAndEqualIdsComeInTheirOrder)
{
    StorageInfo file = files.store(5, "same");
    file.NAME = "File";
    StorageInfo link = file;
    // Same file and storage id 5, but another item: the tie in the queue's order is left to the
    // order of the pushes.
    link.ITEM_ID = 77;
    link.NAME = "Link";
    IndexPool pool(1); // one thread: the jobs are worked in their order
    IndexProcessor::setParameters(pool, results, stopWords, files.root());
    pool.start();
    pool.push(IndexProcessor::Job(file));
    pool.push(IndexProcessor::Job(link));
    pool.waitIdle();
    pool.shutdown();
    const std::vector<IndexResultPointer> all = drain(results);
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(bytes(all[0]->info.NAME), "File");
    EXPECT_EQ(all[1]->info.ITEM_ID, 77);
    const StorageKey key = storageKeyOf(all[1]->info);
    EXPECT_EQ(std::vector<int32_t>({key.ITEM_ID, key.FILE_ID, key.VERSION_ID, key.STORAGE_ID, key.VOLUME_ID,
                                    key.CUR_VERSION, key.VERSION}),
              std::vector<int32_t>({77, 5, 5, 5, 9, 1, 1}));
    EXPECT_EQ(bytes(all[1]->info.FILE_PATH), "00/00/00/00000005.dat");
    EXPECT_EQ(bytes(all[1]->info.MIME_TYPE), "text/plain");
}

TEST_F(IndexPoolTest, AShutdownWhileAFileIsSplitWaitsForIt)
{
    // Three million words of about 7.9 bytes, some 23.7 million bytes, keep the thread at work
    // long enough to be seen busy. Only 1000 words differ, so the keys to compare stay few.
    std::string large;
    for (int i = 0; i < 3000000; ++i)
        large += "word" + std::to_string(i % 1000) + " ";
    IndexPool pool(1);
    IndexProcessor::setParameters(pool, results, stopWords, files.root());
    pool.start();
    pool.push(IndexProcessor::Job(files.store(1, large)));
    // Without this wait the shutdown could come before the thread has taken the job, and the test
    // would not show what it is for.
    ASSERT_TRUE(eventually([&] { return pool.worker(0).isBusy(); }));
    pool.shutdown();
    EXPECT_FALSE(pool.worker(0).isBusy());
    // No waitIdle was called, so the result can only be here because the shutdown waited for the
    // split to end.
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(keysOf(*results.pop()), keysOf(buildStringIndex(STRING(large.c_str()), stopWords)));
}

TEST_F(IndexPoolTest, StoredFilesAreReadOnlyBelowTheRootWithoutLinks)
{
    writeBytes(files.folder.root + "/outside.txt", "outsider secretword");
    const StorageInfo sound = files.store(1, "sound");
    const StorageInfo linked = files.store(2, "replaced");
    const std::string linkedPath = files.rootPath() + bytes(linked.FILE_PATH);
    // The name must be free first, as create_symlink fails on a path that exists.
    std::filesystem::remove(linkedPath);
    std::filesystem::create_symlink(files.folder.root + "/outside.txt", linkedPath);
    // A folder level replaced by a link to a folder that holds a file of that name.
    const StorageInfo viaFolder = files.store(10000, "replaced too"); // a level of its own
    const std::filesystem::path level = std::filesystem::path(files.rootPath() + bytes(viaFolder.FILE_PATH)).parent_path();
    std::filesystem::create_directories(files.folder.root + "/elsewhere");
    writeBytes(files.folder.root + "/elsewhere/00010000.dat", "secretword");
    // The job's path still ends in 00010000.dat, and behind the link that is an ordinary file.
    // Looking at the last part of the path alone would not notice the link.
    std::filesystem::remove_all(level);
    std::filesystem::create_symlink(files.folder.root + "/elsewhere", level);
    const std::string absolute = files.folder.root + "/outside.txt";
    const StorageInfo jobs[] = {
        sound,
        linked,
        viaFolder,
        StoredFiles::info(4, "../../etc/passwd"),
        StoredFiles::info(5, "../outside.txt"),
        StoredFiles::info(6, absolute.c_str()),
    };
    IndexPool pool(2);
    IndexProcessor::setParameters(pool, results, stopWords, files.root());
    pool.start();
    for (const StorageInfo& job : jobs)
        pool.push(IndexProcessor::Job(job));
    pool.waitIdle();
    pool.shutdown();
    const std::vector<IndexResultPointer> all = drain(results);
    // One of six jobs gives a result. The target of ../outside.txt exists, as does that of the
    // absolute path, so their missing results do not come from missing files.
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(keysOf(*all[0]), expectedKeys("sound"));
}

TEST_F(IndexPoolTest, BinaryBytesTypedAsTextGiveTheKeysTheSplitterFindsInThem)
{
    // A fixed seed gives the same bytes in every run.
    std::mt19937 random(7);
    struct Case {
        const char* name;
        std::string bytes;
    };
    // At 65536 bytes each value is expected about 256 times, NUL among them.
    std::string noise(65536, '\0');
    for (char& c : noise)
        c = static_cast<char>(random() & 0xFF);
    std::string noNul = noise;
    for (char& c : noNul)
        if (c == 0)
            c = 'x';
    const Case cases[] = {
        {"random bytes", noise},
        {"random bytes without NUL", noNul},
        {"a UTF-16 mark before random bytes", "\xFF\xFE" + noNul},
        {"NUL first", std::string(1, '\0') + "after"},
    };
    IndexPool pool(1);
    IndexProcessor::setParameters(pool, results, stopWords, files.root());
    pool.start();
    int32_t id = 0;
    for (const Case& c : cases) {
        pool.push(IndexProcessor::Job(files.store(++id, c.bytes)));
        // Waiting within the loop leaves exactly one result per case, so each can be matched to
        // its case by name.
        pool.waitIdle();
        ASSERT_EQ(results.size(), 1u) << c.name;
        STRING text;
        // Read back from the file and not made from the case's bytes by c_str(), which would end
        // at the first NUL and leave nothing of the last case.
        text.readFromFile((files.rootPath() + bytes(storageRelativePath(id))).c_str());
        EXPECT_EQ(keysOf(*results.pop()), keysOf(buildStringIndex(text, stopWords))) << c.name;
    }
    pool.shutdown();
}

TEST_F(IndexPoolTest, TheStopWordsAndTheRootComeFromTheParameters)
{
    stopWords.addElement(STRING("the"));
    IndexPool pool(3);
    IndexProcessor::setParameters(pool, results, stopWords, files.root());
    pool.start();
    pool.push(IndexProcessor::Job(files.store(1, "the cat")));
    // It must give no result and not stop the pool: the size checked below counts the cat's text
    // alone.
    pool.push(IndexProcessor::Job(IndexProcessor::Job())); // an empty job
    pool.waitIdle();
    pool.shutdown();
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(keysOf(*results.pop()), keysOf(buildStringIndex(STRING("the cat"), stopWords)));

    // A pool without parameters reads nothing.
    IndexPool bare(1);
    bare.start();
    bare.push(IndexProcessor::Job(files.store(2, "two")));
    bare.waitIdle();
    bare.shutdown();
    EXPECT_EQ(results.size(), 0u);
}

// The resident memory's peak since the last reset (/proc/self/clear_refs), in bytes.
uint64_t peakResident()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0)
            return std::stoull(line.substr(6)) * 1024;
    return 0;
}
// The memory resident now, not its peak, read in the same way.
uint64_t resident()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0)
            return std::stoull(line.substr(6)) * 1024;
    return 0;
}

TEST(IndexProcessorMemory, ATextOf200MBSplitsWithinTwiceItsSize)
{
    StoredFiles files;
    constexpr size_t size = 200u << 20;
    {
        // Long words: the keys take little beside the text, so what counts is that the
        // text is held once.
        ASSERT_TRUE(std::filesystem::create_directories(files.rootPath() + "00/00/00"));
        std::string word(99, 'a');
        word += ' ';
        // Written word by word, as store() would need the whole content in memory. At 100 bytes a
        // word, 2097152 writes give exactly the 209715200 bytes of size. The block closes the file
        // before the thread reads it.
        std::ofstream file(files.rootPath() + "00/00/00/00000001.dat", std::ios::binary);
        for (size_t written = 0; written < size; written += word.size())
            file << word;
    }
    StopWordList stopWords;
    IndexResultQueue results;
    IndexPool pool(1);
    IndexProcessor::setParameters(pool, results, stopWords, files.root());
    {
        // Writing 5 sets the peak back to the present resident size, so that earlier tests do not
        // count. The block's end flushes the stream before the measuring starts.
        std::ofstream reset("/proc/self/clear_refs");
        reset << "5";
    }
    const uint64_t before = resident();
    pool.start();
    pool.push(IndexProcessor::Job(StoredFiles::info(1, "00/00/00/00000001.dat")));
    pool.waitIdle();
    pool.shutdown();
    const uint64_t peak = peakResident();
    ASSERT_EQ(results.size(), 1u);
    // Guards the limit below, which a text that was never loaded would meet easily: the peak must
    // rise by more than 100 MiB.
    EXPECT_GT(peak, before + size / 2) << "the text was not read";
    // The limit is 400 MiB above the start. The values are unsigned, so a peak below the start
    // would wrap to a huge number and fail here too.
    EXPECT_LT(peak - before, 2 * size) << "peak " << peak << " from " << before;
}

} // namespace
