/*
 * Exercises directory listing, entry comparison and the description of single files against real
 * files in temporary folders. Tests build a folder with known names, sizes, modes and times, fill
 * a DirectoryList from it by readDirectory or findFiles, then walk the nodes and compare them with
 * literal tables or with what the system reports. DirectoryEntry is also tested alone, through
 * compare, findFile and describeOpenFile. Setup order matters throughout: times are set after the
 * contents are written, and permissions are taken away after the files are in place. Tests that
 * depend on a refused permission run their body through asOrdinaryUser.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "qor/directory.h"
#include "qor/exceptions.h"
#include "qor/file.h"
#include "tests/qor/support.h"

namespace {

using qor_test::outcome;
using qor_test::bytes;
using qor::DirectoryEntry;
using qor::DirectoryList;
using qor_test::TempFolder;
using qor_test::writeBytes;

// Sets both times in whole seconds. The ASSERT needs a function returning void and on failure
// leaves only this helper; the calling test records the failure and carries on.
void setTimes(const std::string& path, time_t access, time_t write)
{
    struct timespec t[2] = {{access, 0}, {write, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), t, 0), 0) << path;
}

// The names of a listing in walk order; "." and ".." left out unless asked for.
std::vector<std::string> namesOf(const DirectoryList& list, bool withDots = false)
{
    std::vector<std::string> names;
    for (auto* node = list.getFirst(); node; node = DirectoryList::getNext(node)) {
        std::string name = bytes(node->value.name);
        if (withDots || (name != "." && name != ".."))
            names.push_back(name);
    }
    return names;
}

// The first entry whose name has exactly these bytes, or null when there is none. The pointer
// leads into a node of the list, so it is good only while the list lives and keeps that node.
const DirectoryEntry* entryNamed(const DirectoryList& list, const std::string& name)
{
    for (auto* node = list.getFirst(); node; node = DirectoryList::getNext(node))
        if (bytes(node->value.name) == name)
            return &node->value;
    return nullptr;
}

// The birth time where the file system keeps one, else the last-write time.
int64_t creationSecond(const std::string& path)
{
    struct statx info{};
    EXPECT_EQ(::statx(AT_FDCWD, path.c_str(), 0, STATX_BASIC_STATS | STATX_BTIME, &info), 0) << path;
    // The kernel sets a bit in stx_mask for what it really delivered, so asking for STATX_BTIME is
    // not enough; the bit must be tested before the birth time is used.
    return (info.stx_mask & STATX_BTIME) ? info.stx_btime.tv_sec : info.stx_mtime.tv_sec;
}

// Files and folders with sizes and times chosen so that every order differs.
class ListingFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A.txt and c.txt share the size 10 and the two folders share both times, so ties occur
        // and the name has to settle them.
        writeBytes(dir / "b.txt", std::string(30, 'b'));
        writeBytes(dir / "A.txt", std::string(10, 'a'));
        writeBytes(dir / "c.txt", std::string(10, 'c'));
        ::mkdir((dir / "Zdir").c_str(), 0777);
        ::mkdir((dir / "adir").c_str(), 0777);
        // access, write
        setTimes(dir / "A.txt", 5000, 3000);
        // Times come after the writes, since writing a file moves its last-write time to now.
        setTimes(dir / "b.txt", 1000, 1000);
        setTimes(dir / "c.txt", 2000, 2000);
        setTimes(dir / "Zdir", 4000, 500);
        setTimes(dir / "adir", 4000, 500);
    }

    // googletest makes a new fixture object for each test, so each test starts with its own folder
    // and may add files to it freely.
    TempFolder dir;
};

TEST_F(ListingFixture, EachSortOrderWithTheNameTieBreak)
{
    struct Case {
        // A plain int, so that the table can also hold 99 and -1, values for which name order is
        // expected.
        int type;
        std::vector<std::string> order;
    };
    // Name order ignores letter case, and a dot ranks after the letters: adir precedes A.txt
    // although '.' is 0x2E and 'd' is 0x64. Ties in the time orders fall back to it, as with adir
    // and Zdir, both written at 500.
    const Case cases[] = {
        {DirectoryEntry::byName, {"adir", "A.txt", "b.txt", "c.txt", "Zdir"}},
        // Folders' sizes come from the file system; only the files' relative order is fixed.
        {DirectoryEntry::byLastWriteTime, {"adir", "Zdir", "b.txt", "c.txt", "A.txt"}},
        {DirectoryEntry::byLastAccessTime, {"b.txt", "c.txt", "adir", "Zdir", "A.txt"}},
        {DirectoryEntry::foldersFirst, {"adir", "Zdir", "A.txt", "b.txt", "c.txt"}},
        {99, {"adir", "A.txt", "b.txt", "c.txt", "Zdir"}},
        {-1, {"adir", "A.txt", "b.txt", "c.txt", "Zdir"}},
    };
    for (const Case& c : cases) {
        DirectoryList list(static_cast<DirectoryEntry::SortType>(c.type));
        // Given to readDirectory, "*.*" also takes names without a dot, such as adir.
        list.readDirectory((dir.root + "/*.*").c_str());
        EXPECT_EQ(namesOf(list), c.order) << "sort type " << c.type;
        // Five created entries plus "." and "..", which namesOf leaves out but size() counts.
        EXPECT_EQ(list.size(), 7u);
    }

    // Birth times cannot be set: the expected order is the name order, stably sorted
    // by the birth second that the system reports.
    std::vector<std::string> byBirth = cases[0].order;
    // The sort must be stable: entries made within the same second compare equal here and have to
    // stay in name order, which is the tie-break expected of the list.
    std::stable_sort(byBirth.begin(), byBirth.end(), [&](const std::string& a, const std::string& b) {
        return creationSecond(dir / a) < creationSecond(dir / b);
    });
    DirectoryList byCreation(DirectoryEntry::byCreationTime);
    byCreation.readDirectory((dir.root + "/*.*").c_str());
    EXPECT_EQ(namesOf(byCreation), byBirth);

    DirectoryList bySize(DirectoryEntry::bySize);
    bySize.findFiles(dir.root.c_str(), "*.txt");
    std::vector<std::string> files;
    // findFiles keeps folders whatever the pattern, so they are dropped here before comparing.
    // What remains is A.txt and c.txt with 10 bytes each, in name order, then b.txt with 30.
    for (const std::string& name : namesOf(bySize))
        if (name.find(".txt") != std::string::npos)
            files.push_back(name);
    EXPECT_EQ(files, (std::vector<std::string>{"A.txt", "c.txt", "b.txt"}));
}

TEST(DirectoryEntryCompare, TimesCompareFieldByFieldWithoutOffset)
{
    auto at = [](int day, int month, int year, int h, int m, int s, int32_t offset) {
        return qor::DateTime(qor::Date(day, month, year), qor::Time(h, m, s), offset);
    };
    struct Case {
        qor::DateTime a, b;
        int sign;
    };
    // In the first six rows one field decides while a lower one often points the other way: 1
    // January 2020 beats 31 December 2019 though its month, day and clock fields are smaller. The
    // years 1960 and 2100 lie about 4.4 billion seconds apart, more than a 32-bit difference can
    // hold. In the last row letter case must not count, since by bytes 'B' (0x42) would come
    // before 'a' (0x61).
    const Case cases[] = {
        {at(1, 1, 2020, 0, 0, 0, 0), at(31, 12, 2019, 23, 59, 59, 0), 1},
        {at(1, 2, 2020, 0, 0, 0, 0), at(2, 1, 2020, 0, 0, 0, 0), 1},
        {at(2, 1, 2020, 0, 0, 0, 0), at(1, 1, 2020, 23, 0, 0, 0), 1},
        {at(1, 1, 2020, 10, 0, 0, 0), at(1, 1, 2020, 9, 59, 59, 0), 1},
        {at(1, 1, 2020, 10, 1, 0, 0), at(1, 1, 2020, 10, 0, 59, 0), 1},
        {at(1, 1, 2020, 10, 0, 1, 0), at(1, 1, 2020, 10, 0, 0, 0), 1},
        {at(1, 1, 1960, 0, 0, 0, 0), at(1, 1, 2100, 0, 0, 0, 0), -1},
        // Equal times fall back to the names (a before B); offsets take no part.
        {at(1, 1, 2020, 10, 0, 0, 3600), at(1, 1, 2020, 10, 0, 0, -7200), -1},
    };
    const DirectoryEntry::SortType types[] = {DirectoryEntry::byCreationTime, DirectoryEntry::byLastWriteTime,
                                              DirectoryEntry::byLastAccessTime};
    for (auto type : types) {
        for (const Case& c : cases) {
            DirectoryEntry a(qor::STRING("a")), b(qor::STRING("B"));
            // All three times get the same value, so one table serves each of the three time
            // orders.
            a.creationTime = a.lastWriteTime = a.lastAccessTime = c.a;
            b.creationTime = b.lastWriteTime = b.lastAccessTime = c.b;
            int forward = a.compare(b, type);
            int backward = b.compare(a, type);
            // Only the sign of compare matters, so (x > 0) - (x < 0) reduces it to -1, 0 or 1.
            // Swapping the operands must flip the sign, or sorting by compare would have no
            // consistent order.
            EXPECT_EQ((forward > 0) - (forward < 0), c.sign) << "type " << type << " " << c.a.toText().getText();
            EXPECT_EQ((backward > 0) - (backward < 0), -c.sign) << "type " << type;
        }
    }

    DirectoryEntry big(qor::STRING("a")), small(qor::STRING("b"));
    // The low 32 bits of 2^40 are all zero, so a comparison that cut sizes to 32 bits would put
    // this entry below the one of 5 bytes.
    big.size = uint64_t{1} << 40;
    small.size = 5;
    EXPECT_GT(big.compare(small, DirectoryEntry::bySize), 0);
    EXPECT_LT(big.compare(small, DirectoryEntry::byName), 0);
}

TEST_F(ListingFixture, EntriesCarryFlagsSizesAndTimes)
{
    writeBytes(dir / ".hidden", "");
    writeBytes(dir / "locked", "12345");
    ::chmod((dir / "locked").c_str(), 0444);
    DirectoryList list;
    list.readDirectory((dir.root + "/*.*").c_str());
    // The fixture's five entries, the two files added here, and the two dot entries make nine.
    EXPECT_EQ(namesOf(list, true).size(), 9u);

    const DirectoryEntry* dot = entryNamed(list, ".");
    const DirectoryEntry* dotdot = entryNamed(list, "..");
    ASSERT_TRUE(dot && dotdot);
    EXPECT_EQ(dot->isFolder, 1);
    EXPECT_EQ(dotdot->isFolder, 1);

    const DirectoryEntry* a = entryNamed(list, "A.txt");
    ASSERT_TRUE(a);
    EXPECT_EQ(a->size, 10u);
    EXPECT_EQ(a->lastWriteTime.toSeconds(), 3000);
    EXPECT_EQ(a->lastAccessTime.toSeconds(), 5000);
    // Birth times cannot be chosen, so the expected value is asked from the system, with the same
    // fallback to the last-write time.
    EXPECT_EQ(a->creationTime.toSeconds(), creationSecond(dir / "A.txt"));
    EXPECT_EQ(a->isFolder, 0);
    EXPECT_EQ(a->isHidden, 0);
    EXPECT_EQ(a->isReadOnly, 0);
    // A listing leaves the ids 0.
    EXPECT_EQ(a->fileIndex, 0u);
    EXPECT_EQ(a->numberOfLinks, 0u);
    EXPECT_EQ(entryNamed(list, ".hidden")->isHidden, 1);
    EXPECT_EQ(entryNamed(list, "locked")->isReadOnly, 1);
    EXPECT_EQ(entryNamed(list, "locked")->size, 5u);
    EXPECT_EQ(entryNamed(list, "adir")->isFolder, 1);
}

TEST_F(ListingFixture, PatternsMatchWithCase)
{
    writeBytes(dir / "UPPER.TXT", "");
    struct Case {
        const char* pattern;
        std::vector<std::string> names;
    };
    const Case cases[] = {
        {"/*.txt", {"A.txt", "b.txt", "c.txt"}},
        {"/*.TXT", {"UPPER.TXT"}},
        {"/?.txt", {"A.txt", "b.txt", "c.txt"}},
        {"/*dir", {"adir", "Zdir"}},
        {"/b.txt", {"b.txt"}},
        {"/*", {"adir", "A.txt", "b.txt", "c.txt", "UPPER.TXT", "Zdir"}},
    };
    for (const Case& c : cases) {
        DirectoryList list;
        list.readDirectory((dir.root + c.pattern).c_str());
        EXPECT_EQ(namesOf(list), c.names) << c.pattern;
    }
}

TEST(DirectoryList, MissingFolderOrNoMatchLeavesTheListing)
{
    TempFolder dir;
    writeBytes(dir / "f.txt", "x");
    DirectoryList list;
    // A folder that does not exist counts as having nothing to list, not as an error; a folder
    // that exists but refuses to be read throws OpenReadError, as UnreadableFolderThrows expects.
    EXPECT_NO_THROW(list.readDirectory((dir / "missing/*.*").c_str()));
    EXPECT_EQ(list.size(), 0u);
    EXPECT_NO_THROW(list.findFiles((dir / "missing").c_str(), "*.xml"));
    EXPECT_EQ(list.size(), 0u);
    // A path through a file is no folder either.
    EXPECT_NO_THROW(list.readDirectory((dir / "f.txt/*.*").c_str()));

    list.readDirectory((dir / "*.txt").c_str());
    ASSERT_EQ(list.size(), 1u);
    // Nothing matches, and the entry from the reading before must survive. Callers cannot take an
    // unchanged list as proof that the new pattern matched.
    list.readDirectory((dir / "*.none").c_str());
    EXPECT_EQ(namesOf(list), std::vector<std::string>{"f.txt"});
    // A new reading replaces the old entries.
    list.readDirectory((dir.root + "/*.*").c_str());
    // f.txt, "." and ".."; had the new entries been added to the old one, f.txt would appear twice
    // and the count would be 4.
    EXPECT_EQ(namesOf(list, true).size(), 3u);
}

TEST(DirectoryList, UnreadableFolderThrows)
{
    // Permission bits do not hold back root, so with root's rights the folder of mode 0 would open
    // and nothing would be thrown.
    qor_test::asOrdinaryUser([] {
        TempFolder dir;
        ::mkdir((dir / "closed").c_str(), 0);
        DirectoryList list;
        EXPECT_EQ(outcome([&] { list.readDirectory((dir / "closed/*.*").c_str()); }),
                  "OpenReadError: File Open For Read Failed: " + (dir / "closed/*.*") + ": Caused by: " +
                      std::strerror(EACCES));
    });
}

// A folder that can be read but not searched: its names are known, nothing else.
TEST(DirectoryList, EntriesThatCannotBeStatedAreListedByName)
{
    qor_test::asOrdinaryUser([] {
        TempFolder dir;
        ::mkdir((dir / "names").c_str(), 0777);
        writeBytes(dir / "names/.hidden", "abc");
        writeBytes(dir / "names/file", "12345");
        ::mkdir((dir / "names/sub").c_str(), 0777);
        // Mode 0400 grants reading the names but not the search permission that stat needs on each
        // path below. It has to come last, because creating the files needs write and search
        // permission.
        ASSERT_EQ(::chmod((dir / "names").c_str(), 0400), 0);

        DirectoryList list(DirectoryEntry::byLastWriteTime);
        ASSERT_NO_THROW(list.readDirectory((dir / "names/*.*").c_str()));
        std::vector<std::string> listed = namesOf(list, true);
        // Sorted by bytes here, so that the check covers which names are present and not the order
        // of the list.
        std::sort(listed.begin(), listed.end());
        EXPECT_EQ(listed, (std::vector<std::string>{".", "..", ".hidden", "file", "sub"}));
        for (auto* node = list.getFirst(); node; node = DirectoryList::getNext(node)) {
            const DirectoryEntry& e = node->value;
            const std::string name = bytes(e.name);
            EXPECT_EQ(e.size, 0u) << name;
            for (const qor::DateTime* t : {&e.creationTime, &e.lastWriteTime, &e.lastAccessTime})
                EXPECT_EQ(t->toSeconds(), 0) << name;
            // All flags stay 0, even for ".hidden", whose name alone would suggest isHidden, and
            // for "sub" and ".", which are folders.
            EXPECT_EQ(e.isFolder + e.isHidden + e.isReadOnly, 0) << name;
        }
        // Entries that can be stated beside them keep their fields.
        DirectoryList outer;
        // Stating "names" itself needs search permission only on its parent, so its closed mode
        // does not matter here.
        outer.readDirectory((dir.root + "/*.*").c_str());
        const DirectoryEntry* names = entryNamed(outer, "names");
        ASSERT_TRUE(names);
        EXPECT_EQ(names->isFolder, 1);
    });
}

TEST(DirectoryList, FindFilesKeepsFoldersAndMatchingFiles)
{
    TempFolder dir;
    writeBytes(dir / "a.xml", "");
    writeBytes(dir / "B.XML", "");
    writeBytes(dir / "x.txt", "");
    writeBytes(dir / "noext", "");
    ::mkdir((dir / "sub").c_str(), 0777);
    ::mkdir((dir / "sub.d").c_str(), 0777);
    struct Case {
        std::string folder;
        const char* pattern;
        std::vector<std::string> names;
    };
    // Folders, the dot entries included, pass whatever the pattern says; only files are filtered.
    // So "*.xml" keeps sub but drops B.XML for its case, and "*.*" drops only noext. The dot
    // entries come last because a dot ranks after letters.
    const Case cases[] = {
        {dir.root, "*.xml", {"a.xml", "sub", "sub.d", ".", ".."}},
        {dir.root + "/", "*.xml", {"a.xml", "sub", "sub.d", ".", ".."}},
        {dir.root, "", {"a.xml", "B.XML", "noext", "sub", "sub.d", "x.txt", ".", ".."}},
        // The filter is the library's plain wildcard match: "*.*" wants a dot.
        {dir.root, "*.*", {"a.xml", "B.XML", "sub", "sub.d", "x.txt", ".", ".."}},
    };
    for (const Case& c : cases) {
        DirectoryList list;
        list.findFiles(c.folder.c_str(), c.pattern);
        EXPECT_EQ(namesOf(list, true), c.names) << c.folder << " " << c.pattern;
        EXPECT_EQ(list.size(), c.names.size());
    }
}

TEST(DirectoryList, FilteringAManyEntryListingKeepsItSorted)
{
    TempFolder dir;
    for (int i = 0; i < 300; ++i) {
        char name[32];
        // 7919 shares no factor with 300, so the products modulo 300 hit each number from 0 to 299
        // once: i = 1 gives f119.txt, i = 2 f238.txt, i = 3 f057.xml. Names are thus unique but
        // created out of order.
        std::snprintf(name, sizeof name, "f%03d.%s", (i * 7919) % 300, i % 3 == 0 ? "xml" : "txt");
        writeBytes(dir / name, std::string(static_cast<size_t>(i % 17), 'x'));
    }
    for (auto type : {DirectoryEntry::byName, DirectoryEntry::bySize}) {
        DirectoryList list(type);
        list.findFiles(dir.root.c_str(), "*.xml");
        // 100 values of i below 300 are divisible by 3, giving 100 xml files; the two dot entries
        // make 102. Sizes run only from 0 to 16, so sorting by size has many ties.
        ASSERT_EQ(list.size(), 102u);
        uint32_t walked = 0;
        const DirectoryEntry* previous = nullptr;
        for (auto* node = list.getFirst(); node; node = DirectoryList::getNext(node), ++walked) {
            if (previous) {
                // Checking neighbours is enough for the whole order. Filtering must leave the
                // remaining nodes linked in sorted order under the list's own sort type.
                EXPECT_LE(previous->compare(node->value, type), 0) << bytes(node->value.name);
            }
            previous = &node->value;
        }
        // The walk must meet as many nodes as size() reports, so a removal that spoiled either the
        // links or the count would show.
        EXPECT_EQ(walked, 102u);
    }
}

TEST(DirectoryList, EightBitNamesRoundTrip)
{
    TempFolder dir;
    // A lone 0xE9 followed by a dot is not valid UTF-8, and the string is tagged ANSI. The dot
    // also ends the hex escape, which would otherwise swallow further hex digits.
    qor::STRING ansi("caf\xE9.txt");
    ASSERT_EQ(ansi.getCharSet(), qor::STRING::ansiCharSet);
    FILE* f = qor::openFile(qor::STRING(dir.root.c_str()) + "/" + ansi, "wb");
    ASSERT_NE(f, nullptr);
    std::fclose(f);
    writeBytes(dir / "\xCE\xA9.txt", "");

    DirectoryList list;
    list.readDirectory((dir / "*.txt").c_str());
    const DirectoryEntry* cafe = entryNamed(list, "caf\xE9.txt");
    ASSERT_TRUE(cafe) << "stored as UTF-8, read back as Windows-1252";
    EXPECT_EQ(cafe->name.getCharSet(), qor::STRING::ansiCharSet);
    // CE A9 is the Greek capital omega in UTF-8. Windows-1252 has no such letter, so this name
    // must keep its UTF-8 tag while the other is converted.
    const DirectoryEntry* omega = entryNamed(list, "\xCE\xA9.txt");
    ASSERT_TRUE(omega);
    EXPECT_EQ(omega->name.getCharSet(), qor::STRING::utf8CharSet);

    // Patterns of either tag match the names.
    qor::STRING pattern("caf\xE9*");
    DirectoryList matched;
    matched.readDirectory(qor::STRING(dir.root.c_str()) + "/" + pattern);
    EXPECT_EQ(namesOf(matched), std::vector<std::string>{"caf\xE9.txt"});
}

TEST(FindFile, FileFolderAndMissing)
{
    TempFolder dir;
    writeBytes(dir / "f.bin", std::string(1234, 'x'));
    // A second hard link to the same file, which is why numberOfLinks is expected to be 2 below.
    ASSERT_EQ(::link((dir / "f.bin").c_str(), (dir / "twin").c_str()), 0);
    setTimes(dir / "f.bin", 1500000000, 1400000000);
    ::mkdir((dir / "folder").c_str(), 0777);

    DirectoryEntry file((dir / "f.bin").c_str());
    file.findFile();
    struct stat info;
    ASSERT_EQ(::stat((dir / "f.bin").c_str(), &info), 0);
    // A file that can be opened keeps the path it was given as its name, and gets its index,
    // volume and link count.
    EXPECT_EQ(bytes(file.name), dir / "f.bin");
    EXPECT_EQ(file.size, 1234u);
    EXPECT_EQ(file.lastWriteTime.toSeconds(), 1400000000);
    EXPECT_EQ(file.lastAccessTime.toSeconds(), 1500000000);
    EXPECT_EQ(file.fileIndex, info.st_ino);
    EXPECT_EQ(file.volumeSerialNumber, static_cast<uint32_t>(info.st_dev));
    EXPECT_EQ(file.numberOfLinks, 2u);
    EXPECT_EQ(file.isFolder, 0);

    for (const std::string& path : {dir / "folder", dir / "folder/"}) {
        DirectoryEntry folder(path.c_str());
        folder.findFile();
        // A folder ends up with its bare name and ids of 0, the same marks a listing entry bears.
        // A trailing slash makes no difference.
        EXPECT_EQ(bytes(folder.name), "folder") << path;
        EXPECT_EQ(folder.isFolder, 1);
        EXPECT_EQ(folder.fileIndex, 0u);
        EXPECT_EQ(folder.numberOfLinks, 0u);
    }

    DirectoryEntry missing((dir / "missing").c_str());
    EXPECT_EQ(outcome([&] { missing.findFile(); }),
              "OpenReadError: File Open For Read Failed: " + (dir / "missing") + ": Caused by: " + std::strerror(ENOENT));
    // A pattern that matches more than one entry describes nothing.
    DirectoryEntry many((dir / "*").c_str());
    EXPECT_THROW(many.findFile(), qor::OpenReadError);
}

TEST(FindFile, AnOpenFileIsDescribedFromItsDescriptorAsFindFileDescribesIt)
{
    TempFolder dir;
    writeBytes(dir / "f.bin", std::string(4321, 'x'));
    setTimes(dir / "f.bin", 1500000000, 1400000000);
    ::chmod((dir / "f.bin").c_str(), 0444);
    // Opened before the rename: the descriptor stays with the file itself, whatever its name
    // becomes. The 12-byte file written afterwards under the old name must not show up in the size
    // of 4321.
    const int fd = ::open((dir / "f.bin").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    // What the descriptor holds counts, not what the name names now.
    ASSERT_EQ(::rename((dir / "f.bin").c_str(), (dir / "moved").c_str()), 0);
    writeBytes(dir / "f.bin", "another file");

    DirectoryEntry open((dir / "f.bin").c_str());
    // The descriptor stays the caller's to close. The entry keeps the name it was built with,
    // though that name now belongs to another file.
    open.describeOpenFile(fd);
    ::close(fd);
    DirectoryEntry named((dir / "moved").c_str());
    named.findFile();
    EXPECT_EQ(bytes(open.name), dir / "f.bin");
    EXPECT_EQ(open.size, 4321u);
    EXPECT_EQ(open.lastWriteTime.toSeconds(), 1400000000);
    EXPECT_EQ(open.lastAccessTime.toSeconds(), 1500000000);
    EXPECT_EQ(open.creationTime.toSeconds(), named.creationTime.toSeconds());
    EXPECT_EQ(open.isReadOnly, 1);
    EXPECT_EQ(open.isFolder, 0);
    EXPECT_EQ(open.fileIndex, named.fileIndex);
    EXPECT_EQ(open.volumeSerialNumber, named.volumeSerialNumber);
    EXPECT_EQ(open.numberOfLinks, 1u);

    DirectoryEntry closed((dir / "f.bin").c_str());
    // -1 is never a valid descriptor. Only the 13 letters of the exception's name are compared,
    // leaving the rest of the message open.
    EXPECT_EQ(outcome([&] { closed.describeOpenFile(-1); }).substr(0, 13), "StatReadError");
}

TEST(FindFile, UnopenableFileIsDescribedThroughTheListing)
{
    qor_test::asOrdinaryUser([] {
        TempFolder dir;
        writeBytes(dir / "secret", "abcdef");
        ::chmod((dir / "secret").c_str(), 0);
        DirectoryEntry entry((dir / "secret").c_str());
        entry.findFile();
        // The bare name, not the full path, tells that the details came from the listing: stat
        // needs no permission on the file itself, only search permission on its folder.
        EXPECT_EQ(bytes(entry.name), "secret");
        EXPECT_EQ(entry.size, 6u);
        EXPECT_EQ(entry.isReadOnly, 1);
    });
}

TEST(FindFile, DatesFarFromNow)
{
    // Year 40000 needs 64-bit times on disk: tmpfs has them where ext4 has not.
    TempFolder dir(::access("/dev/shm", W_OK) == 0 ? "/dev/shm" : nullptr);
    writeBytes(dir / "old", "");
    writeBytes(dir / "far", "");
    // 3653 days before 1970, ten years with three leap days, times 86400 seconds. Negative times
    // must work as well as positive ones.
    const time_t year1960 = -315619200; // 1960-01-01
    setTimes(dir / "old", year1960, year1960);
    DirectoryEntry old((dir / "old").c_str());
    old.findFile();
    EXPECT_EQ(old.lastWriteTime.year, 1960);

    // When the file system can keep it.
    const time_t farAway = static_cast<time_t>(1200000000000LL);
    struct timespec t[2] = {{farAway, 0}, {farAway, 0}};
    struct stat info;
    // A file system may accept the call yet store a clamped time, so the value is read back. The
    // order of the conditions matters: info is looked at only once stat has filled it.
    if (::utimensat(AT_FDCWD, (dir / "far").c_str(), t, 0) != 0 || ::stat((dir / "far").c_str(), &info) != 0 ||
        info.st_mtim.tv_sec != farAway)
        GTEST_SKIP() << "the file system cannot hold year 40000";
    DirectoryEntry far((dir / "far").c_str());
    // findFile refuses a date it cannot represent, while a listing clamps it, so that one odd file
    // does not hide the others.
    EXPECT_THROW(far.findFile(), qor::IllegalDate);
    // A listing shows the nearest time a date can hold and goes on.
    DirectoryList list;
    ASSERT_NO_THROW(list.readDirectory((dir.root + "/*.*").c_str()));
    const DirectoryEntry* listed = entryNamed(list, "far");
    ASSERT_TRUE(listed);
    EXPECT_EQ(listed->lastWriteTime.year, 32767);
    EXPECT_EQ(entryNamed(list, "old")->lastWriteTime.year, 1960);
}

} // namespace
