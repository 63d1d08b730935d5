// stop.words.txt: read line by line into its sorted list, put into order on disk only
// when it is out of order, by a new file renamed over it; a missing or unreadable file
// is an empty list, and a rewrite that fails leaves the old list whole.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "Source/Ledra/search/stop_words.h"
#include "tests/qor/support.h"

namespace {

using namespace qor_test;

std::string listed(const StopWordList& words)
{
    std::string text;
    for (uint32_t i = 0; i < words.size(); ++i)
        text += (i ? "," : "") + bytes(words[i]);
    return text;
}

// The file as it lies: its inode and its last change, to the nanosecond.
struct FileState {
    ino_t inode = 0;
    long long modified = 0;
    bool operator==(const FileState&) const = default;
};
FileState stateOf(const std::string& path)
{
    struct stat info{};
    EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
    return {info.st_ino, info.st_mtim.tv_sec * 1000000000LL + info.st_mtim.tv_nsec};
}

class StopWords : public FilesInFolder {
protected:
    std::string path() const { return folder / "stop.words.txt"; }
    qor::STRING name() const { return qor::STRING(path().c_str()); }
};

TEST_F(StopWords, ReadSortedAndRewrittenOnlyWhenOutOfOrder)
{
    struct Case {
        const char* what;
        std::string file;
        const char* words;
        std::optional<std::string> rewritten; // none: the file stays as it lies
    };
    const Case cases[] = {
        {"out of order", "b\na\n", "a,b", "a\r\nb\r\n"},
        {"a word twice", "a\na\n", "a", "a\r\n"},
        {"out of order with an empty line and a word twice", "b\na\n\na\n", "a,b", "a\r\nb\r\n"},
        {"in order with an empty line", "a\n\nb\n", "a,b", std::nullopt},
        {"in order, a word after blanks", "a\n  b\n", "a,b", std::nullopt},
        {"lines ending in CR and NUL", std::string("a\rb\0c", 5), "a,b,c", std::nullopt},
        {"case-sensitive, by the library's order", "a\nA\n", "A,a", "A\r\na\r\n"},
        {"an empty file", "", "", std::nullopt},
    };
    for (const Case& c : cases) {
        writeBytes(path(), c.file);
        const FileState before = stateOf(path());
        EXPECT_EQ(listed(loadStopWords(name())), c.words) << c.what;
        if (c.rewritten) {
            EXPECT_EQ(readBytes(path()), *c.rewritten) << c.what;
        } else {
            EXPECT_EQ(readBytes(path()), c.file) << c.what;
            EXPECT_EQ(stateOf(path()), before) << c.what;
        }
        EXPECT_EQ(filesBelow(root), std::vector<std::string>{"stop.words.txt"}) << c.what;
    }
}

TEST_F(StopWords, AMissingOrUnreadableFileIsAnEmptyList)
{
    EXPECT_EQ(listed(loadStopWords(name())), "");
    EXPECT_FALSE(onDisk(path()));

    writeBytes(path(), "b\na\n");
    ASSERT_EQ(::chmod(path().c_str(), 0), 0);
    ASSERT_EQ(::chmod(root.c_str(), 0755), 0);
    const FileState before = stateOf(path());
    asOrdinaryUser([&] { EXPECT_EQ(listed(loadStopWords(name())), ""); });
    EXPECT_EQ(stateOf(path()), before);
    ASSERT_EQ(::chmod(path().c_str(), 0644), 0);
    EXPECT_EQ(readBytes(path()), "b\na\n");
}

TEST_F(StopWords, AFailedRewriteLeavesTheOldListAndRaises)
{
    // The old list is shorter than the rewritten one: a limit between the two lets the
    // rewrite fail half-way.
    const std::string old = "b\na\n";
    writeBytes(path(), old);
    {
        FileSizeLimit limit(old.size());
        ASSERT_TRUE(limit.active);
        EXPECT_EQ(outcome([&] { loadStopWords(name()); }), "WriteError: File Write Failed: " + path());
    }
    EXPECT_EQ(readBytes(path()), old);
    EXPECT_EQ(filesBelow(root), std::vector<std::string>{"stop.words.txt"});
}

TEST(WriteStopWords, EachWordAndCRLF)
{
    StopWordList words;
    words.addElement("the");
    words.addElement("a");
    std::ostringstream out;
    writeStopWords(out, words);
    EXPECT_EQ(out.str(), "a\r\nthe\r\n");
}

} // namespace
