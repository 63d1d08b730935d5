// index.dat as the background program writes it: byte for byte against the format's
// table and the test writer, read back through the client's reader, the position blocks
// in pieces, and the old file kept whole when the folder cannot be written or the disk
// fills up.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <sstream>
#include <streambuf>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "Source/Ledra/repository/session/config_data_module.h"
#include "Source/Ledra/search/index_file.h"
#include "Source/Ledra/search/index_writer.h"
#include "tests/qor/support.h"
#include "tests/support/index_file_writer.h"
#include "tests/support/service_guards.h"

namespace {

using namespace qor_test;

// The words with their keys and positions, each container in its order.
LedraIndex indexOf(const std::vector<IndexedWord>& words)
{
    LedraIndex index;
    for (const IndexedWord& w : words) {
        auto& postings = index.findOrInsertWord(withBytes(w.word, 0)).value;
        for (const IndexedKey& k : w.keys) {
            qor::Positions& positions = postings.getOrCreateElement(k.key).value;
            for (const qor::Position& p : k.positions)
                positions.addElement(p);
        }
    }
    return index;
}

// "word: the seven fields [start.length/...], ...; ..." of the whole index.
std::string describe(const LedraIndex& index)
{
    std::string text;
    for (uint32_t w = 0; w < index.size(); ++w) {
        text += (w ? "; " : "") + bytes(index[w].key) + ":";
        const LedraPositionMap& keys = index[w].value;
        for (uint32_t k = 0; k < keys.size(); ++k) {
            const StorageKey& key = keys[k].key;
            text += std::string(k ? "," : "");
            for (int32_t field : {key.ITEM_ID, key.FILE_ID, key.VERSION_ID, key.STORAGE_ID, key.VOLUME_ID,
                                  key.CUR_VERSION, key.VERSION})
                text += " " + std::to_string(field);
            text += " [";
            for (uint32_t p = 0; p < keys[k].value.size(); ++p)
                text += (p ? "/" : "") + std::to_string(keys[k].value[p].start) + "." +
                        std::to_string(keys[k].value[p].length);
            text += "]";
        }
    }
    return text;
}

std::string testWriterBytes(const LedraIndex& index)
{
    std::ostringstream out;
    writeIndexFile(out, index);
    return out.str();
}

class IndexWriter : public ::testing::Test {
protected:
    std::string path() const { return storage / "index.dat"; }
    std::string written(const LedraIndex& index)
    {
        writeIndex(index);
        EXPECT_FALSE(onDisk(path() + ".new"));
        return readBytes(path());
    }

    TempFolder storage;
    const ScopedStorageRoot root{storage.root.c_str()};
};

TEST_F(IndexWriter, WritesTheFormatByteForByte)
{
    const StorageKey key{1, 2, 3, 4, 5, 6, -7};
    const std::string header("\x56\x84\x00\x00\x02\x00\x10\x00\x00\x00", 10);
    struct Case {
        const char* what;
        LedraIndex index;
        std::string bytes;
    };
    Case cases[] = {
        {"the word a once, at {0, 1}: 79 bytes", indexOf({{"a", {{key, {{0, 1}}}}}}),
         header + IndexFileBytes().count(1).word("a").count(1).key(key).count(1).position(0, 1).bytes()},
        {"an empty index: 18 bytes", LedraIndex(), header + std::string(8, '\0')},
        {"a word with an empty text: length 0", LedraIndex(),
         header + IndexFileBytes().count(1).count(0).count(1).key(key).count(1).position(7, 2).bytes()},
        {"a key without positions", indexOf({{"b", {{key, {}}}}}),
         header + IndexFileBytes().count(1).word("b").count(1).key(key).count(0).bytes()},
    };
    cases[2].index.elementAt(0).value.getOrCreateElement(key).value.addElement({7, 2});
    const std::size_t sizes[] = {79, 18, 18 + 8 + 8 + 28 + 8 + 8, 18 + 9 + 8 + 28 + 8};
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const std::string file = written(cases[i].index);
        EXPECT_EQ(file, cases[i].bytes) << cases[i].what;
        EXPECT_EQ(file.size(), sizes[i]) << cases[i].what;
        EXPECT_EQ(file, testWriterBytes(cases[i].index)) << cases[i].what;
    }
}

TEST_F(IndexWriter, WritesWhatTheReaderLoadsAndTheTestWriterWrites)
{
    // Three words in the library's order (not the bytes'), two keys each with all seven
    // fields, and 40,000 positions in one key.
    std::vector<qor::Position> many;
    for (uint32_t p = 0; p < 40000; ++p)
        many.push_back({3 * p, 1 + p % 3});
    const StorageKey first{-5, 1, 2, 30, 40, 50, 60};
    const StorageKey second{7, -1, 0, 31, 41, 51, 61};
    const LedraIndex index = indexOf({
        {"a", {{first, {{0, 1}}}, {second, many}}},
        {"\xE4", {{first, {{4, 1}, {9, 1}}}, {second, {{0, 1}}}}},
        {" b", {{first, {{2, 1}}}, {second, {{1, 2}}}}},
    });
    const std::string file = written(index);
    EXPECT_EQ(file, testWriterBytes(index));
    LedraIndex loaded;
    TConfigDataModule config;
    loadIndex(loaded, config);
    EXPECT_EQ(describe(loaded), describe(index));
    ASSERT_EQ(loaded.size(), 3u);
    EXPECT_EQ(loaded[0].value[1].value.size(), 40000u);
}

// The sizes of the pieces that reach the stream's buffer.
class PieceRecorder : public std::streambuf {
public:
    std::vector<std::streamsize> pieces;

protected:
    std::streamsize xsputn(const char*, std::streamsize n) override
    {
        pieces.push_back(n);
        return n;
    }
    int_type overflow(int_type c) override
    {
        pieces.push_back(1);
        return c;
    }
};

TEST(IndexWriterKeys, WritesAKeyAndItsPositionsInPiecesOfAtMost32768Bytes)
{
    LedraPositionMap keys;
    qor::Positions& positions = keys.getOrCreateElement({1, 2, 3, 4, 5, 6, 7}).value;
    for (uint32_t p = 0; p < 40000; ++p)
        positions.addElement({p, 1});
    PieceRecorder recorder;
    std::ostream stream(&recorder);
    writeIndexKeys(stream, keys);
    std::vector<std::streamsize> expected = {36};
    expected.insert(expected.end(), 9, 32768);
    expected.push_back(40000 * 8 - 9 * 32768);
    EXPECT_EQ(recorder.pieces, expected);
}

TEST_F(IndexWriter, AFailureKeepsTheOldFile)
{
    const std::string old = IndexFileBytes().header().count(0).bytes();
    LedraIndex large;
    for (int w = 0; w < 200; ++w)
        large.findOrInsertWord(qor::STRING(("word" + std::to_string(w)).c_str()))
            .value.getOrCreateElement({w, 0, 0, 0, 0, 0, 0})
            .value.addElement({0, 4});

    // The storage folder without write permission, for an ordinary user.
    const std::string folder = storage / "root";
    ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
    ASSERT_EQ(::chmod(storage.root.c_str(), 0755), 0);
    writeBytes(folder + "/index.dat", old);
    ASSERT_EQ(::chmod(folder.c_str(), 0555), 0);
    {
        const ScopedStorageRoot readOnly{(folder + "/").c_str()};
        asOrdinaryUser([&] {
            EXPECT_EQ(outcome([&] { writeIndex(large); }),
                      "OpenWriteError: File Open For Write Failed: " + folder + "/index.dat: Caused by: Permission denied");
        });
    }
    ASSERT_EQ(::chmod(folder.c_str(), 0755), 0);
    EXPECT_EQ(readBytes(folder + "/index.dat"), old);
    EXPECT_EQ(filesBelow(folder), std::vector<std::string>{"index.dat"});

    // A disk that fills up while the file is written.
    writeBytes(path(), old);
    {
        FileSizeLimit limit(1000);
        ASSERT_TRUE(limit.active);
        EXPECT_EQ(outcome([&] { writeIndex(large); }),
                  "WriteError: File Write Failed: Caused by: File too large: " + path());
    }
    EXPECT_EQ(readBytes(path()), old);
    EXPECT_FALSE(onDisk(path() + ".new"));
}

// Words of 1 to 399 keys, and one of more keys than any other word pair holds, about
// 1.3 million keys in all: enough runs of words for the threads that put them into bytes
// to go round their buffers several times.
LedraIndex largeIndex()
{
    LedraIndex index;
    for (int32_t w = 0; w < 6000; ++w) {
        char word[16];
        std::snprintf(word, sizeof word, "w%05d", w);
        LedraPositionMap& keys = index.findOrInsertWord(qor::STRING(word)).value;
        const int32_t count = w == 2500 ? 100000 : 1 + (w * 37) % 399;
        for (int32_t k = 0; k < count; ++k)
            keys.getOrCreateElement({k, w, 0, k, 1, 0, 1}).value.addElement({uint32_t(w), uint32_t(1 + k % 9)});
    }
    return index;
}

TEST_F(IndexWriter, ALargeIndexIsWrittenInItsOrderAndAFailureKeepsTheOldFile)
{
    const LedraIndex index = largeIndex();
    const std::string file = written(index);
    const std::string expected = testWriterBytes(index);
    // Where they part, not megabytes of both.
    const auto parted = std::mismatch(file.begin(), file.end(), expected.begin(), expected.end());
    EXPECT_EQ(parted.first - file.begin(), static_cast<std::ptrdiff_t>(expected.size()));
    EXPECT_EQ(file.size(), expected.size());

    const std::string old = IndexFileBytes().header().count(0).bytes();
    writeBytes(path(), old);
    {
        FileSizeLimit limit(5 * 1000 * 1000);
        ASSERT_TRUE(limit.active);
        EXPECT_EQ(outcome([&] { writeIndex(index); }),
                  "WriteError: File Write Failed: Caused by: File too large: " + path());
    }
    EXPECT_EQ(readBytes(path()), old);
    EXPECT_FALSE(onDisk(path() + ".new"));
}

} // namespace
