// index.dat read into the full-text index, with files made by the test writer from the
// format's table: sound files load whole; a damaged one (wrong header, cut short, a count
// it cannot hold, entries out of order) is removed and indexStart set to 0; a file that
// cannot be opened, memory exhausted while reading, and a newer file put in place while
// reading keep the file and indexStart. The reset, on both engines.

#include <gtest/gtest.h>

#include <QSqlQuery>
#include <QVariant>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "Source/Ledra/repository/session/config_data_module.h"
#include "Source/Ledra/search/index_file.h"
#include "tests/qor/support.h"
#include "tests/support/index_file_field_reader.h"
#include "tests/support/index_file_writer.h"
#include "tests/support/repository_databases.h"
#include "tests/support/service_guards.h"

namespace {

using namespace qor_test;

// The example of the format: the word "a" once, at {0, 1}, in one file; 79 bytes.
const std::string example =
    IndexFileBytes().header().count(1).word("a").count(1).key({1, 2, 3, 4, 5, 6, 7}).count(1).position(0, 1).bytes();

// "word: the seven key fields [positions], ...; ..." of the whole index.
std::string describe(const LedraIndex& index)
{
    std::string text;
    for (uint32_t w = 0; w < index.size(); ++w) {
        text += (w ? "; " : "") + bytes(index[w].key) + ":";
        const LedraPositionMap& keys = index[w].value;
        for (uint32_t k = 0; k < keys.size(); ++k) {
            const StorageKey& key = keys[k].key;
            text += std::string(k ? "," : "") + " " + std::to_string(key.ITEM_ID) + " " + std::to_string(key.FILE_ID) +
                    " " + std::to_string(key.VERSION_ID) + " " + std::to_string(key.STORAGE_ID) + " " +
                    std::to_string(key.VOLUME_ID) + " " + std::to_string(key.CUR_VERSION) + " " +
                    std::to_string(key.VERSION) + " [";
            for (uint32_t p = 0; p < keys[k].value.size(); ++p)
                text += (p ? "/" : "") + std::to_string(keys[k].value[p].start) + "." +
                        std::to_string(keys[k].value[p].length);
            text += "]";
        }
    }
    return text;
}

class IndexFile : public RepositoryTest {
protected:
    static constexpr int earlierStart = 42;

    void SetUp() override
    {
        RepositoryTest::SetUp();
        if (IsSkipped())
            return; // no PostgreSQL cluster in this run
        config.setDatabase(database);
        config.setInteger("indexStart", earlierStart);
    }

    std::string path() const { return storage / "index.dat"; }
    void place(const std::string& content) { writeBytes(path(), content); }
    // The outcome of loading, the file's path written "<file>".
    std::string load()
    {
        std::string result = outcome([&] { loadIndex(index, config); });
        if (const std::size_t at = result.find(path()); at != std::string::npos)
            result.replace(at, path().size(), "<file>");
        return result;
    }
    int indexStart() { return config.getInteger("indexStart", -1); }
    // Outcome, index, whether the file stays and indexStart after one load of file by
    // loader.
    std::string loadedWith(void (*loader)(LedraIndex&, TConfigDataModule&), const std::string& file)
    {
        config.setInteger("indexStart", earlierStart);
        index.clear();
        index.getOrCreateElement("left over");
        place(file);
        std::string result = outcome([&] { loader(index, config); });
        if (const std::size_t at = result.find(path()); at != std::string::npos)
            result.replace(at, path().size(), "<file>");
        return result + " | " + describe(index) + " | " + (onDisk(path()) ? "stays" : "removed") + " | " +
               std::to_string(indexStart());
    }

    // Every row of the table config.
    std::string configRows() const
    {
        QSqlQuery query(connection());
        EXPECT_TRUE(query.exec(QString::fromUtf8("select entry_name, string_value, int_value from config order by entry_name")));
        std::string rows;
        while (query.next())
            rows += query.value(0).toString().toStdString() + "=" + query.value(1).toString().toStdString() + "/" +
                    query.value(2).toString().toStdString() + " ";
        return rows;
    }

    TempFolder storage;
    const ScopedStorageRoot root{storage.root.c_str()};
    TConfigDataModule config;
    LedraIndex index;
};

TEST_P(IndexFile, LoadsASoundFileWholeAndDropsADamagedOne)
{
    ASSERT_EQ(example.size(), 79u);
    auto file = [] { return IndexFileBytes().header(); };
    const StorageKey one{1, 0, 0, 11, 12, 13, 14};
    const StorageKey minusOne{-1, 0, 0, 0, 0, 0, 0};
    const StorageKey oneAgain{1, 0, 0, 21, 22, 23, 24};
    auto oneKey = [](const StorageKey& k) { return std::vector<IndexedKey>{{k, {{0, 1}}}}; };
    struct Case {
        const char* file;
        std::string bytes;
        const char* outcome; // "ok", or the failure of a damaged file
        const char* index;
    };
    const Case cases[] = {
        {"no words (18 bytes)", file().count(0).bytes(), "ok", ""},
        {"the 79-byte example", example, "ok", "a: 1 2 3 4 5 6 7 [0.1]"},
        {"words in the library's order, which is not the bytes' order",
         indexFileBytes({{"a", oneKey(one)}, {"\xE4", oneKey(one)}, {"b", oneKey(one)}, {" b", oneKey(one)}}), "ok",
         "a: 1 0 0 11 12 13 14 [0.1]; \xE4: 1 0 0 11 12 13 14 [0.1]; b: 1 0 0 11 12 13 14 [0.1]; "
         " b: 1 0 0 11 12 13 14 [0.1]"},
        {"keys by signed ids, positions by start, then length",
         indexFileBytes({{"a", {{minusOne, {{0, 2}, {1, 1}, {1, 2}}}, {one, {}}}}}), "ok",
         "a: -1 0 0 0 0 0 0 [0.2/1.1/1.2], 1 0 0 11 12 13 14 []"},
        {"magic 0x8457", IndexFileBytes().header(0x8457).count(0).bytes(), "BadHeaderError: Bad Header: <file>", ""},
        {"version 1", IndexFileBytes().header(0x8456, 1).count(0).bytes(), "BadHeaderError: Bad Header: <file>", ""},
        {"size 15", IndexFileBytes().header(0x8456, 2, 15).count(0).bytes(), "BadHeaderError: Bad Header: <file>", ""},
        // Counts over 32 bits.
        {"N = 2^32", file().count(uint64_t{1} << 32).bytes(), "AllocError: Memory Allocation Failed: <file>", ""},
        {"a word 2^32 long", file().count(1).count(uint64_t{1} << 32).bytes(),
         "AllocError: Memory Allocation Failed: <file>", ""},
        {"K = 2^32", file().count(1).word("a").count(uint64_t{1} << 32).bytes(),
         "AllocError: Memory Allocation Failed: <file>", ""},
        {"P = 2^32", file().count(1).word("a").count(1).key(one).count(uint64_t{1} << 32).bytes(),
         "AllocError: Memory Allocation Failed: <file>", ""},
        // Counts the rest of the file cannot hold (N = 10^9 in a file of 40 bytes).
        {"N = 10^9", file().count(1000000000).text(std::string(22, 'x')).bytes(), "ReadError: File Read Failed: <file>",
         ""},
        {"a word 10^9 long", file().count(1).count(1000000000).text(std::string(14, 'x')).bytes(),
         "ReadError: File Read Failed: <file>", ""},
        {"K = 10^9", file().count(1).word("a").count(1000000000).text(std::string(5, 'x')).bytes(),
         "ReadError: File Read Failed: <file>", ""},
        {"P = 10^9", file().count(1).word("a").count(1).key(one).count(1000000000).text(std::string(9, 'x')).bytes(),
         "ReadError: File Read Failed: <file>", ""},
        // Out of order or twice.
        {"words out of order", indexFileBytes({{"b", oneKey(one)}, {"a", oneKey(one)}}),
         "BadHeaderError: Bad Header: <file>", ""},
        {"words in the bytes' order", indexFileBytes({{" b", oneKey(one)}, {"a", oneKey(one)}}),
         "BadHeaderError: Bad Header: <file>", ""},
        {"a word twice", indexFileBytes({{"a", oneKey(one)}, {"a", oneKey(one)}}), "BadHeaderError: Bad Header: <file>",
         ""},
        {"keys out of order", indexFileBytes({{"a", {{one, {{0, 1}}}, {minusOne, {{0, 1}}}}}}),
         "BadHeaderError: Bad Header: <file>", ""},
        {"a key's identity twice", indexFileBytes({{"a", {{one, {{0, 1}}}, {oneAgain, {{0, 1}}}}}}),
         "BadHeaderError: Bad Header: <file>", ""},
        {"positions out of order", indexFileBytes({{"a", {{one, {{1, 1}, {0, 1}}}}}}),
         "BadHeaderError: Bad Header: <file>", ""},
        {"lengths out of order", indexFileBytes({{"a", {{one, {{0, 2}, {0, 1}}}}}}),
         "BadHeaderError: Bad Header: <file>", ""},
        {"a position twice", indexFileBytes({{"a", {{one, {{0, 1}, {0, 1}}}}}}), "BadHeaderError: Bad Header: <file>",
         ""},
        // Bytes behind the last word.
        {"one byte behind an empty index", file().count(0).text(std::string(1, '\0')).bytes(), "BadHeaderError: Bad Header: <file>", ""},
        {"a word behind the last one", example + std::string(example.substr(18)),
         "BadHeaderError: Bad Header: <file>", ""},
    };
    AllocationCountdown countdown;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        config.setInteger("indexStart", earlierStart);
        index.getOrCreateElement("left over");
        place(c.bytes);
        countdown.resetLargest();
        EXPECT_EQ(load(), c.outcome);
        EXPECT_EQ(describe(index), c.index);
        // No count makes the reader ask for memory beyond what the file can fill.
        EXPECT_LE(countdown.largestArrayBlock(), std::size_t{1} << 20);
        EXPECT_LE(countdown.largestTextBlock(), std::size_t{1} << 20);
        const bool sound = std::string(c.outcome) == "ok";
        EXPECT_EQ(onDisk(path()), sound);
        EXPECT_EQ(indexStart(), sound ? earlierStart : 0);
    }
}

TEST_P(IndexFile, PositionsSpanningSeveralPiecesLoadWhole)
{
    // 4096 positions fill one piece of 32768 bytes; these take three, the last one short.
    constexpr uint32_t count = 2 * 4096 + 5;
    std::vector<qor::Position> positions;
    for (uint32_t i = 0; i < count; ++i)
        positions.push_back({i * 3, i % 7 + 1});
    place(indexFileBytes({{"a", {{{1, 0, 0, 0, 0, 0, 0}, positions}}}}));
    ASSERT_EQ(load(), "ok");
    ASSERT_EQ(index.size(), 1u);
    ASSERT_EQ(index[0].value.size(), 1u);
    const qor::Positions& loaded = index[0].value[0].value;
    ASSERT_EQ(loaded.size(), count);
    for (uint32_t i = 0; i < count; ++i)
        ASSERT_EQ(loaded[i], positions[i]) << "position " << i;

    // Cut inside the last piece: the file ends early.
    place(indexFileBytes({{"a", {{{1, 0, 0, 0, 0, 0, 0}, positions}}}}).substr(0, 10 + 8 + 9 + 8 + 28 + 8 + 8 * 8194));
    EXPECT_EQ(load(), "ReadError: File Read Failed: <file>");
    EXPECT_FALSE(onDisk(path()));
}

TEST_P(IndexFile, AFileCutAnywhereIsDamaged)
{
    const std::string whole = indexFileBytes({{"a", {{{1, 0, 0, 0, 0, 0, 0}, {{0, 1}, {4, 1}}}}},
                                              {"b", {{{1, 0, 0, 0, 0, 0, 0}, {{2, 1}}}, {{2, 0, 0, 0, 0, 0, 0}, {{0, 1}}}}}});
    for (std::size_t length = 0; length < whole.size(); ++length) {
        SCOPED_TRACE("cut to " + std::to_string(length) + " bytes");
        config.setInteger("indexStart", earlierStart);
        place(whole.substr(0, length));
        // Inside the header without the path, from the word count on with it.
        EXPECT_EQ(load(), length < 10 ? "ReadError: File Read Failed" : "ReadError: File Read Failed: <file>");
        EXPECT_EQ(describe(index), "");
        EXPECT_FALSE(onDisk(path()));
        EXPECT_EQ(indexStart(), 0);
    }
}

TEST_P(IndexFile, AFileThatCannotBeOpenedStays)
{
    place(example);
    ASSERT_EQ(::chmod(storage.root.c_str(), 0755), 0);
    ASSERT_EQ(::chmod(path().c_str(), 0), 0);
    asOrdinaryUser([&] {
        index.getOrCreateElement("left over");
        EXPECT_EQ(load(), "OpenReadError: File Open For Read Failed: <file>: Caused by: Permission denied");
        EXPECT_EQ(describe(index), "");
    });
    EXPECT_TRUE(onDisk(path()));
    EXPECT_EQ(indexStart(), earlierStart);

    ASSERT_EQ(::remove(path().c_str()), 0);
    ASSERT_EQ(::mkdir(path().c_str(), 0755), 0);
    EXPECT_EQ(load(), "OpenReadError: File Open For Read Failed: <file>: Caused by: Is a directory");
    EXPECT_TRUE(onDisk(path()));
    EXPECT_EQ(indexStart(), earlierStart);
}

TEST_P(IndexFile, WithoutAFileTheIndexStaysAsItWas)
{
    place(example);
    ASSERT_EQ(load(), "ok");
    ASSERT_EQ(::remove(path().c_str()), 0);
    EXPECT_EQ(load(), "ok");
    EXPECT_EQ(describe(index), "a: 1 2 3 4 5 6 7 [0.1]");
    EXPECT_EQ(indexStart(), earlierStart);
}

// Renames a newer file over index.dat at the reader's first array allocation: after the
// damaged file was opened, before anything is removed.
class NewerFileWhileReading {
public:
    NewerFileWhileReading(const std::string& newer, const std::string& target)
    {
        from = newer;
        to = target;
        renamed = false;
        qor::callocBlock = &renameFirst;
    }
    ~NewerFileWhileReading() { qor::callocBlock = saved; }
    NewerFileWhileReading(const NewerFileWhileReading&) = delete;
    NewerFileWhileReading& operator=(const NewerFileWhileReading&) = delete;

    static inline bool renamed = false;

private:
    static void* renameFirst(std::size_t n, std::size_t size)
    {
        if (!renamed)
            renamed = ::rename(from.c_str(), to.c_str()) == 0;
        return std::calloc(n, size);
    }
    static inline std::string from, to;
    const qor::CallocFunction saved = qor::callocBlock;
};

TEST_P(IndexFile, ANewerFilePutInPlaceWhileReadingStays)
{
    const StorageKey one{1, 0, 0, 0, 0, 0, 0};
    place(indexFileBytes({{"b", {{one, {{0, 1}}}}}, {"a", {{one, {{0, 1}}}}}}));
    writeBytes(storage / "index.dat.new", example);
    {
        const NewerFileWhileReading newer(storage / "index.dat.new", path());
        EXPECT_EQ(load(), "BadHeaderError: Bad Header: <file>");
        EXPECT_TRUE(NewerFileWhileReading::renamed);
    }
    EXPECT_EQ(contentOf(path()), example);
    EXPECT_EQ(indexStart(), earlierStart);
    EXPECT_EQ(load(), "ok");
    EXPECT_EQ(describe(index), "a: 1 2 3 4 5 6 7 [0.1]");
}

TEST_P(IndexFile, MemoryExhaustedWhileReadingASoundFileKeepsIt)
{
    const std::string sound = indexFileBytes({{"a", {{{1, 0, 0, 0, 0, 0, 0}, {{0, 1}, {4, 1}}}}},
                                              {"b", {{{1, 0, 0, 0, 0, 0, 0}, {{2, 1}}}, {{2, 0, 0, 0, 0, 0, 0}, {}}}}});
    place(sound);
    AllocationCountdown countdown;
    int failures = 0;
    for (;; ++failures) {
        ASSERT_LT(failures, 1000);
        countdown.failAt(failures);
        const std::string result = load();
        const bool failed = countdown.failed();
        countdown.failAt(-1);
        if (!failed) {
            EXPECT_EQ(result, "ok");
            break;
        }
        SCOPED_TRACE("allocation " + std::to_string(failures) + " failing");
        EXPECT_EQ(result.substr(0, 36), "AllocError: Memory Allocation Failed");
        EXPECT_EQ(describe(index), "");
        EXPECT_EQ(contentOf(path()), sound);
        expectNoLeaks("loading");
    }
    EXPECT_GT(failures, 3);
    EXPECT_EQ(describe(index), "a: 1 0 0 0 0 0 0 [0.1/4.1]; b: 1 0 0 0 0 0 0 [2.1], 2 0 0 0 0 0 0 []");
    EXPECT_EQ(indexStart(), earlierStart);
}

TEST_P(IndexFile, ADamagedFileStaysWhenIndexStartCannotBeWritten)
{
    place(IndexFileBytes().header(0x8457).count(0).bytes());
    execute(connection(), {"drop table config"});
    EXPECT_EQ(load().substr(0, 15), "DatabaseError: ");
    EXPECT_TRUE(onDisk(path()));
}

TEST_P(IndexFile, ALoadedIndexAnswersQueriesInItsOwnBytes)
{
    const StorageKey one{1, 0, 0, 0, 0, 0, 0};
    const StorageKey two{2, 0, 0, 0, 0, 0, 0};
    place(indexFileBytes({{"a", {{one, {{0, 1}}}}}, {"b\xC3\xA4r", {{two, {{2, 4}}}}}}));
    ASSERT_EQ(load(), "ok");
    const LedraSearchResult hits = index.search(withBytes("a b\xC3\xA4r", 0), false, true, false);
    ASSERT_EQ(hits.size(), 2u);
    EXPECT_EQ(hits[0].key.ITEM_ID, 1);
    EXPECT_EQ(hits[1].key.ITEM_ID, 2);
    EXPECT_EQ(hits[1].positions[0].start, 2u);
}

TEST_P(IndexFile, ResetRemovesTheFileAndSetsIndexStartToZero)
{
    place(example);
    writeBytes(storage / "stop.words.txt", "the\n");
    resetIndex(config);
    EXPECT_FALSE(onDisk(path()));
    EXPECT_EQ(indexStart(), 0);
    const std::string rows = configRows();
    // Once more without a file: nothing else changes.
    EXPECT_EQ(outcome([&] { resetIndex(config); }), "ok");
    EXPECT_EQ(configRows(), rows);
    EXPECT_EQ(filesBelow(storage.root), std::vector<std::string>{"stop.words.txt"});
}

// A sound file of random words (NUL, blanks, capitals and 8-bit bytes among their
// letters), keys and positions, in the orders the writer keeps; with large, one key
// whose positions run over several of the reader's pieces of the file.
std::string randomIndexFile(std::mt19937& random, bool large)
{
    const std::string letters = std::string("abAB \xE4\xC3\x01", 8) + std::string(1, '\0');
    auto draw = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(random); };
    LedraIndex index;
    const int words = draw(0, 30);
    for (int w = 0; w < words; ++w) {
        std::string word;
        for (int n = draw(1, 6); n > 0; --n)
            word += letters[static_cast<std::size_t>(draw(0, static_cast<int>(letters.size()) - 1))];
        LedraPositionMap& keys = index.getOrCreateElement(withBytes(word, 0)).value;
        for (int k = draw(0, 5); k > 0; --k) {
            const StorageKey key{draw(-2, 3), draw(-1, 1), draw(0, 2), draw(0, 9), draw(0, 9), draw(0, 9), draw(0, 9)};
            qor::Positions& positions = keys.getOrCreateElement(key).value;
            for (int p = draw(0, 4); p > 0; --p)
                positions.addElement({static_cast<uint32_t>(draw(0, 50)), static_cast<uint32_t>(draw(0, 3))});
        }
    }
    if (large) {
        qor::Positions& positions = index.getOrCreateElement(withBytes("zz", 0)).value.getOrCreateElement({7, 7, 7}).value;
        const int count = draw(40000, 90000);
        for (int p = 0; p < count; ++p)
            positions.elementAt(positions.size()) = {static_cast<uint32_t>(3 * p), static_cast<uint32_t>(p % 5)};
    }
    std::ostringstream out;
    writeIndexFile(out, index);
    return out.str();
}

// The file damaged in one of several ways, or left as it is.
std::string damaged(std::string file, std::mt19937& random)
{
    auto draw = [&](std::size_t lo, std::size_t hi) { return std::uniform_int_distribution<std::size_t>(lo, hi)(random); };
    const std::size_t size = file.size();
    switch (draw(0, 5)) {
    case 0:
        return file;
    case 1: // cut short
        return file.substr(0, draw(0, size - 1));
    case 2: // one byte changed
        file[draw(0, size - 1)] ^= static_cast<char>(draw(1, 255));
        return file;
    case 3: { // a count or length overwritten by a large one
        const uint64_t counts[] = {uint64_t{1} << 32, 1000000000, 70000, 2, 0};
        const uint64_t n = counts[draw(0, 4)];
        const std::size_t at = draw(0, size > 8 ? size - 8 : 0);
        for (std::size_t i = 0; i < 8 && at + i < size; ++i)
            file[at + i] = static_cast<char>(n >> (8 * i));
        return file;
    }
    case 4: // bytes behind the end
        return file + std::string(draw(1, 40), static_cast<char>(draw(0, 255)));
    default: { // a stretch given twice
        const std::size_t from = draw(0, size - 1);
        return file.insert(from, file.substr(from, draw(1, 60)));
    }
    }
}

TEST_P(IndexFile, LoadsEveryFileAsTheFieldByFieldReaderDid)
{
    std::mt19937 random(2718);
    int sound = 0, refused = 0;
    for (int round = 0; round < 400; ++round) {
        const std::string file = damaged(randomIndexFile(random, round % 25 == 0), random);
        SCOPED_TRACE("round " + std::to_string(round) + ", " + std::to_string(file.size()) + " bytes");
        const std::string ours = loadedWith(&loadIndex, file);
        const std::string before = loadedWith(&loadIndexFieldByField, file);
        ASSERT_EQ(ours, before);
        (ours.starts_with("ok |") ? sound : refused) += 1;
    }
    // Both kinds came often enough to have been compared.
    EXPECT_GT(sound, 60);
    EXPECT_GT(refused, 150);
}

// Files of several MiB, which the reader decodes on several threads, each run of words
// on one: sound, and damaged where a run starts as anywhere else. Many words of a few
// keys each, or words of about 1 MiB each, every one a run of its own, so that every
// pair of neighbouring words stands on two runs.
TEST_P(IndexFile, LoadsALargeFileOnSeveralThreadsAsTheFieldByFieldReaderDid)
{
    std::mt19937 random(31415);
    auto draw = [&](uint64_t lo, uint64_t hi) { return std::uniform_int_distribution<uint64_t>(lo, hi)(random); };
    // Words "w0000000", "w0000001", ... in order, each with keys of ascending ids and
    // positions of ascending starts.
    auto makeWords = [&](uint32_t words, uint32_t keys, uint32_t positions) {
        std::vector<IndexedWord> list(words);
        for (uint32_t w = 0; w < words; ++w) {
            char text[16];
            std::snprintf(text, sizeof text, "w%07u", w);
            list[w].word = text;
            for (uint32_t k = 0; k < keys; ++k) {
                IndexedKey key{{static_cast<int32_t>(k * 3 + 1), 1, static_cast<int32_t>(w), 4, 5, 6, 7}, {}};
                const auto count = static_cast<uint32_t>(positions + draw(0, positions));
                for (uint32_t p = 0; p < count; ++p)
                    key.positions.push_back({p * 4, static_cast<uint32_t>(draw(1, 3))});
                list[w].keys.push_back(std::move(key));
            }
        }
        return list;
    };
    const std::vector<IndexedWord> shapes[] = {makeWords(8000, 10, 4), makeWords(6, 1, 140000)};
    int sound = 0, refused = 0;
    for (const std::vector<IndexedWord>& words : shapes)
        for (int round = 0; round < 9; ++round) {
            std::vector<IndexedWord> list = words;
            const std::size_t w = draw(1, list.size() - 1);
            if (round == 1)
                std::swap(list[w - 1], list[w]);
            if (round == 2)
                list[w].word = list[w - 1].word;
            if (round == 3 && list[w].keys.size() > 1)
                std::swap(list[w].keys[0], list[w].keys[1]);
            if (round == 4)
                for (IndexedKey& key : list[w].keys)
                    std::reverse(key.positions.begin(), key.positions.end());
            std::string file = indexFileBytes(list);
            // Enough for several threads.
            ASSERT_GT(file.size(), std::size_t{9} << 19);
            if (round == 5)
                file.resize(draw(10, file.size() - 1));
            if (round == 6)
                file[draw(18, file.size() - 1)] ^= static_cast<char>(draw(1, 255));
            if (round == 7)
                file += std::string(draw(1, 40), 'x');
            if (round == 8) {
                const std::size_t at = draw(18, file.size() - 8);
                for (std::size_t i = 0; i < 8; ++i)
                    file[at + i] = static_cast<char>(uint64_t{70000} >> (8 * i));
            }
            SCOPED_TRACE("shape of " + std::to_string(words.size()) + " words, round " + std::to_string(round));
            const std::string ours = loadedWith(&loadIndex, file);
            const std::string before = loadedWith(&loadIndexFieldByField, file);
            // The outcomes alone on a difference: the indexes run to many MiB.
            ASSERT_TRUE(ours == before) << ours.substr(0, 200) << "\nagainst\n" << before.substr(0, 200);
            (ours.starts_with("ok |") ? sound : refused) += 1;
        }
    EXPECT_GE(sound, 2);
    EXPECT_GE(refused, 10);
}

INSTANTIATE_TEST_SUITE_P(Engines, IndexFile, ::testing::Values(Engine::sqlite, Engine::postgres), engineName);

} // namespace
