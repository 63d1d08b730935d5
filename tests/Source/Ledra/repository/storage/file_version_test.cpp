// Loading one version of a file item with its stored file's path and count.

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "Source/Ledra/repository/storage/file_version.h"
#include "tests/support/repository_databases.h"

namespace {

using namespace qor_test;

// The local date-time a value stands for: "dd Mon yyyy hh:mm:ss".
std::string localText(const qor::DateTime& value) { return bytes(value.toInternetText(value.utcOffset)).substr(0, 20); }

// The tests start from file 10 with two versions: record 100 is version 1 in stored file 5, record
// 101 is version 2 in stored file 6, and I_FILES names 2 as the current one.
class FileVersion : public RepositoryTest {
protected:
    void SetUp() override
    {
        RepositoryTest::SetUp();
        // A skip inside the base's SetUp ends that function alone, so without this return the
        // inserts would run with no database prepared.
        if (IsSkipped())
            return;
        // The rows differ in each column that a load could mix up: the four dates are one second
        // apart, the usage counts are 2 and 1, and 5368709120 bytes (5 GiB) does not fit in 32
        // bits.
        execute(connection(),
                {"insert into I_FILES ( id, usagecount, version ) values ( 10, 1, 2 )",
                 "insert into I_STORAGE ( id, usage_count, file_path, md5_checksum ) values ( 5, 2, '00/00/00/00000005.dat', 'c' )",
                 "insert into I_STORAGE ( id, usage_count, file_path, md5_checksum ) values ( 6, 1, '00/00/00/00000006.dat', 'd' )",
                 "insert into I_FILE_VERS ( id, file_id, version, mime_type, filename, filesize, storage_id, createdby, "
                 "createddate, modifieddate, filecreateddate, filemodifieddate, locked ) values ( 100, 10, 1, "
                 "'text/plain', 'a.txt', 12, 5, 1, '2020-03-04T05:06:07', '2020-03-04T05:06:08', '2020-03-04T05:06:09', "
                 "'2020-03-04T05:06:10', 0 )",
                 "insert into I_FILE_VERS ( id, file_id, version, mime_type, filename, filesize, storage_id, createdby, "
                 "createddate, modifieddate, filecreateddate, filemodifieddate, locked ) values ( 101, 10, 2, "
                 "'video/mp4', 'big.mp4', 5368709120, 6, 1, '2021-01-02T03:04:05', '2021-01-02T03:04:06', "
                 "'2021-01-02T03:04:07', '2021-01-02T03:04:08', 1 )"});
    }
};

// Every field of a loaded record, in the record's order.
std::string fieldsOf(const THE_FILE_VERSION& v)
{
    // One text per record lets a single comparison cover the fields and show the differing one in
    // the failure. The checksum is not part of it, so the tests that need it compare it on their
    // own.
    return std::to_string(v.id) + " v" + std::to_string(v.version) + " storage " + std::to_string(v.storageId) +
           " uses " + std::to_string(v.usageCount) + " locked " + std::to_string(v.locked) + " size " +
           std::to_string(v.fileSize) + " '" + bytes(v.mimeType) + "' '" + bytes(v.fileName) + "' '" +
           bytes(v.filePath) + "' " + localText(v.createdDate) + " | " + localText(v.modifiedDate) + " | " +
           localText(v.fileCreatedDate) + " | " + localText(v.fileModifiedDate);
}

TEST_P(FileVersion, LoadsTheVersionAskedForOrTheCurrentOneForZero)
{
    // What remains of a record for which nothing was found: zero counts, empty texts, and 30 Dec
    // 1899, which is how a cleared date-time prints.
    const std::string nothing = " uses 0 locked 0 size 0 '' '' '' 30 Dec 1899 00:00:00 | 30 Dec 1899 00:00:00 | "
                                "30 Dec 1899 00:00:00 | 30 Dec 1899 00:00:00";
    struct Case {
        int fileId;
        int version;
        std::string fields;
    };
    // Version 0 asks for the current one: for file 10 that is 2, so record 101 loads. A number
    // asked for outright is kept when nothing is found, so file 10 with version 3 gives "0 v3".
    const Case cases[] = {
        {10, 0,
         "101 v2 storage 6 uses 1 locked 1 size 5368709120 'video/mp4' 'big.mp4' '00/00/00/00000006.dat' "
         "02 Jan 2021 03:04:05 | 02 Jan 2021 03:04:06 | 02 Jan 2021 03:04:07 | 02 Jan 2021 03:04:08"},
        {10, 1,
         "100 v1 storage 5 uses 2 locked 0 size 12 'text/plain' 'a.txt' '00/00/00/00000005.dat' "
         "04 Mar 2020 05:06:07 | 04 Mar 2020 05:06:08 | 04 Mar 2020 05:06:09 | 04 Mar 2020 05:06:10"},
        // A version that does not exist: storage id 0, the number asked for kept.
        {99, 0, "0 v0 storage 0" + nothing},
        {10, 3, "0 v3 storage 0" + nothing},
        {99, 4, "0 v4 storage 0" + nothing},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.fileId) + " " + std::to_string(c.version));
        THE_FILE_VERSION v;
        v.load(10, 0); // filled first, so that clearing shows
        // The second load reuses an object that already holds record 101; any field it failed to
        // reset would show up in the text of a version that does not exist.
        v.load(c.fileId, c.version);
        EXPECT_EQ(fieldsOf(v), c.fields);
    }
}

// The current version comes from one read of the record and its version: a number
// without its version, or a version without its stored file, reads as no version with
// the number kept; a record whose number is 0 reads its version 0 as asked.
TEST_P(FileVersion, TheCurrentVersionOfARecordWhoseVersionOrStoredFileIsMissing)
{
    // File 11 names version 7, which has no row; file 12 has its version 1, but that points to
    // stored file 77, which has no row; file 13 names version 0 and does have a row with that
    // number.
    execute(connection(),
            {"insert into I_FILES ( id, usagecount, version ) values ( 11, 1, 7 )",
             "insert into I_FILES ( id, usagecount, version ) values ( 12, 1, 1 )",
             "insert into I_FILES ( id, usagecount, version ) values ( 13, 1, 0 )",
             "insert into I_FILE_VERS ( id, file_id, version, mime_type, filename, filesize, storage_id, createdby, "
             "createddate, modifieddate, filecreateddate, filemodifieddate, locked ) values ( 102, 12, 1, "
             "'text/plain', 'b.txt', 3, 77, 1, '2020-03-04T05:06:07', '2020-03-04T05:06:08', '2020-03-04T05:06:09', "
             "'2020-03-04T05:06:10', 0 )",
             "insert into I_FILE_VERS ( id, file_id, version, mime_type, filename, filesize, storage_id, createdby, "
             "createddate, modifieddate, filecreateddate, filemodifieddate, locked ) values ( 103, 13, 0, "
             "'text/plain', 'zero.txt', 4, 5, 1, '2022-03-04T05:06:07', '2022-03-04T05:06:08', '2022-03-04T05:06:09', "
             "'2022-03-04T05:06:10', 0 )"});
    const std::string nothing = " uses 0 locked 0 size 0 '' '' '' 30 Dec 1899 00:00:00 | 30 Dec 1899 00:00:00 | "
                                "30 Dec 1899 00:00:00 | 30 Dec 1899 00:00:00";
    struct Case {
        int fileId;
        std::string fields;
        std::string checksum;
    };
    // For file 11 the 7 from I_FILES survives although the rest is cleared. File 12 gives the same
    // picture with 1, since a version without its stored file counts as absent. File 13 loads in
    // full, with path, count and checksum from stored file 5.
    const Case cases[] = {
        {10,
         "101 v2 storage 6 uses 1 locked 1 size 5368709120 'video/mp4' 'big.mp4' '00/00/00/00000006.dat' "
         "02 Jan 2021 03:04:05 | 02 Jan 2021 03:04:06 | 02 Jan 2021 03:04:07 | 02 Jan 2021 03:04:08",
         "d"},
        {11, "0 v7 storage 0" + nothing, ""},
        {12, "0 v1 storage 0" + nothing, ""},
        {13,
         "103 v0 storage 5 uses 2 locked 0 size 4 'text/plain' 'zero.txt' '00/00/00/00000005.dat' "
         "04 Mar 2022 05:06:07 | 04 Mar 2022 05:06:08 | 04 Mar 2022 05:06:09 | 04 Mar 2022 05:06:10",
         "c"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fileId);
        THE_FILE_VERSION v;
        v.load(10, 0); // filled first, so that clearing shows
        v.load(c.fileId, 0);
        EXPECT_EQ(fieldsOf(v), c.fields);
        // The checksum comes from the I_STORAGE row, so it must be empty whenever that row was not
        // reached, even though 'd' was there from the first load.
        EXPECT_EQ(bytes(v.checksum), c.checksum);
    }
}

// The current versions of the files directly below a folder in one read are what one
// load of each gives; files of other folders and items without a file are not read.
TEST_P(FileVersion, TheCurrentVersionsBelowAFolderAreThoseLoadedOneByOne)
{
    execute(connection(),
            {"insert into I_FILES ( id, usagecount, version ) values ( 11, 1, 7 )",
             "insert into I_FILES ( id, usagecount, version ) values ( 12, 1, 1 )",
             "insert into I_FILE_VERS ( id, file_id, version, mime_type, filename, filesize, storage_id, createdby, "
             "createddate, modifieddate, filecreateddate, filemodifieddate, locked ) values ( 102, 12, 1, "
             "'text/plain', 'b.txt', 3, 5, 1, '2020-03-04T05:06:07', '2020-03-04T05:06:08', '2020-03-04T05:06:09', "
             "'2020-03-04T05:06:10', 0 )"});
    // Builds the insert of one tree item named after its id. Parent -1 puts the item at the top,
    // and file id 0 marks an item that has no file.
    const auto item = [](int id, int parent, int fileId) {
        return "insert into ITEM_TREE ( ID, PARENTID, COPYID, VOLUME_ID, ITEM_TYPE, NAME, CREATEDBY, CREATEDDATE, "
               "MODIFIEDDATE, FILE_ID ) values ( " +
               std::to_string(id) + ", " + std::to_string(parent) + ", 0, 1, 1, 'i" + std::to_string(id) +
               "', 1, '2024-05-01T08:00:00.000', '2024-05-01T08:00:00.000', " + std::to_string(fileId) + " )";
    };
    // Below 1: the files 10 (current version 2), 11 (its version missing) and 12, and a
    // folder; 12 also below 2 as a link.
    for (const std::string& row : {item(1, -1, 0), item(2, -1, 0), item(3, 1, 10), item(4, 1, 11), item(5, 1, 12),
                                   item(6, 1, 0), item(7, 2, 12)})
        execute(connection(), {row.c_str()});
    // The map is keyed by file id, not by item id, and iterates in ascending order, so the ids
    // gathered below can be compared without sorting.
    const std::map<int32_t, THE_FILE_VERSION> below = THE_FILE_VERSION::loadCurrentBelow(1);
    std::vector<int32_t> read;
    for (const auto& [fileId, version] : below) {
        SCOPED_TRACE(fileId);
        read.push_back(fileId);
        THE_FILE_VERSION one;
        // The single load is the yardstick: the folder read must agree with it for the incomplete
        // file 11 as well as for the whole ones.
        one.load(fileId, 0);
        EXPECT_EQ(fieldsOf(version), fieldsOf(one));
        EXPECT_EQ(bytes(version.checksum), bytes(one.checksum));
    }
    // The loop would pass on an empty map, so the keys are checked as well. File 11 is among them
    // although its version is missing, while item 6, with file id 0, adds no entry.
    EXPECT_EQ(read, (std::vector<int32_t>{10, 11, 12}));
    // Comparing two loads would not notice both being empty; this start of the text pins file 10
    // to record 101 and stored file 6.
    EXPECT_EQ(fieldsOf(below.at(10)).substr(0, 18), "101 v2 storage 6 u");
    // Folder 2 holds nothing but the link to file 12, which has an entry here as it has below
    // folder 1. Item 6 has no children, so its map is empty.
    EXPECT_EQ(THE_FILE_VERSION::loadCurrentBelow(2).size(), 1u);
    EXPECT_TRUE(THE_FILE_VERSION::loadCurrentBelow(6).empty());
}

// The tests of the fixture run once per engine, each run named by engineName.
INSTANTIATE_TEST_SUITE_P(Engines, FileVersion, ::testing::Values(Engine::sqlite, Engine::postgres), engineName);

} // namespace
