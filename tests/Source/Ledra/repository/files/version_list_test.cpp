// The repository's versions of a local file as the versions window lists them, on both
// engines and without widgets: the rows newest first with every column, what the
// user's rights offer, which versions a delete leaves alone, a purge that keeps the
// newest count and every locked version, and making an older version current.

#include <gtest/gtest.h>

#include <string>

#include "Source/Ledra/repository/files/version_list.h"
#include "Source/Ledra/repository/items/item_loader.h"
#include "tests/Source/Ledra/repository/files/file_rows.h"

namespace {

using namespace qor_test;

// Builds files with a known number of versions and reads them in two ways, as the list shows them
// and as i_file_vers holds them, because the two may differ until the list is loaded again.
class LocalVersionList : public FileRows {
protected:
    // A file below the mapped folder whose versions hold "v1", "v2", ... up to count.
    FilePointer fileWithVersions(const char* name, int count)
    {
        // The file is made without content here, so the first addVersion gives version 1 and the
        // numbers match the texts "v1", "v2" and so on.
        const FilePointer file = newFile(name, mapped->ID);
        for (int i = 1; i <= count; ++i)
            file->addVersion(source(name, "v" + std::to_string(i) + "\n").c_str(), ("about " + std::to_string(i)).c_str());
        return file;
    }
    // Sets the flag in the row itself, past the list, so lock a version before calling load on the
    // list that should show it.
    void lock(const FilePointer& file, int version) const
    {
        run("update i_file_vers set locked = 1 where file_id = " + std::to_string(file->fileId) +
            " and version = " + std::to_string(version));
    }
    // The list's versions top down, "3,2,1".
    static std::string shown(const VersionList& list)
    {
        std::string text;
        for (int row = 0; row < list.model().rowCount(); ++row)
            text += (text.empty() ? "" : ",") + std::to_string(list.version(row));
        return text;
    }
    // In rising order, the reverse of what shown gives.
    std::string storedVersions(const FilePointer& file) const
    {
        return listOf("select version from i_file_vers where file_id = " + std::to_string(file->fileId) +
                      " order by version");
    }
};

TEST_P(LocalVersionList, ListsTheFilesRowsNewestFirstWithTheirKeysAndDescriptions)
{
    const FilePointer file = fileWithVersions("a.txt", 3);
    // A second file with versions of its own; its rows would turn up in the list if it were not
    // limited to one file.
    fileWithVersions("other.txt", 2);
    lock(file, 2);
    FileVersionList list(*file);
    EXPECT_EQ(list.model().rowCount(), 0) << "not read yet";
    list.load();
    EXPECT_EQ(shown(list), "3,2,1");
    EXPECT_TRUE(list.table()) << "edited through the window's data set";
    for (int row = 0; row < 3; ++row) {
        // Row 0 is version 3 and row 2 is version 1.
        const int version = 3 - row;
        EXPECT_EQ(std::to_string(list.key(row)), versionColumn(file->fileId, version, "id"));
        EXPECT_EQ(list.description(row).toStdString(), "about " + std::to_string(version));
        EXPECT_EQ(list.locked(row), version == 2);
    }
    // The rows run from 0 to 2. A row outside them gives 0 or false instead of an error, at either
    // end.
    EXPECT_EQ(list.version(3), 0) << "outside the rows";
    EXPECT_FALSE(list.locked(-1));
}

TEST_P(LocalVersionList, TheRightsReadWhenTheListIsMadeDecideWhatItOffers)
{
    const FilePointer made = fileWithVersions("a.txt", 1);
    const struct {
        const char* name;
        int rights;
        bool inserts, deletes, edits;
    } cases[] = {
        {"all", ItemPermission::all, true, true, true},
        {"without Delete Version", ItemPermission::all & ~ItemPermission::deleteVersion, true, false, true},
        {"without Modify", ItemPermission::all & ~ItemPermission::modify, true, true, false},
        {"only See Contents", ItemPermission::seeContents, false, false, false},
    };
    for (const auto& c : cases) {
        // The old entries go first, or the full rights of an earlier case would still count. The
        // cache is then cleared, so that the item is read again with the new rights.
        dropAcl(made->ID);
        addAcl(made->ID, 1, c.rights);
        resetItemCache(nullptr);
        const FilePointer file(dynamic_cast<THE_FILE*>(reloadItem(made->ID).get()));
        ASSERT_TRUE(file) << c.name;
        // load is not called: what the list offers depends on the rights alone and is known before
        // there are rows.
        const FileVersionList list(*file);
        const VersionList::Offers offers = list.offers();
        EXPECT_EQ(offers.inserts, c.inserts) << c.name;
        EXPECT_EQ(offers.deletes, c.deletes) << c.name;
        // Purging has no right of its own and goes with Delete Version, as locking below goes with
        // Modify. Making current, details and refreshing are offered in every case, even with See
        // Contents only.
        EXPECT_EQ(list.purges(), c.deletes) << c.name;
        EXPECT_EQ(offers.edits, c.edits) << c.name;
        EXPECT_EQ(offers.locks, c.edits) << c.name;
        EXPECT_TRUE(offers.makesCurrent && offers.details && offers.refreshes) << c.name;
    }
}

TEST_P(LocalVersionList, DeletesLeaveTheLastAndLockedVersionsAndPurgesKeepTheNewestAndLockedOnes)
{
    const FilePointer single = fileWithVersions("single.txt", 1);
    FileVersionList one(*single);
    one.load();
    EXPECT_FALSE(one.deletable(0)) << "the last version";

    const FilePointer file = fileWithVersions("a.txt", 5);
    lock(file, 2);
    FileVersionList list(*file);
    list.load();
    // With five versions newest first, row 3 is version 2 and row 4 is version 1.
    EXPECT_FALSE(list.deletable(3)) << "version 2 is locked";
    ASSERT_TRUE(list.deletable(4));
    list.remove(4);
    EXPECT_EQ(storedVersions(file), "2,3,4,5");
    // Removing changes the table but not the rows shown, so row numbers keep their meaning until
    // the next load.
    EXPECT_EQ(shown(list), "5,4,3,2,1") << "the rows are not read again";
    list.load();
    EXPECT_EQ(shown(list), "5,4,3,2");

    // Of the versions 2, 3, 4 and 5 the newest one, 5, stays by count and 2 stays by its lock, so
    // 3 and 4 go.
    list.purge(1);
    EXPECT_EQ(storedVersions(file), "2,5");
}

TEST_P(LocalVersionList, MakingCurrentDoesNothingForTheCurrentVersionAndAddsAnOlderOneAnew)
{
    const FilePointer file = fileWithVersions("a.txt", 2);
    FileVersionList list(*file);
    list.load();
    // Row 0 is the current version; false says that nothing was added.
    EXPECT_FALSE(list.makeCurrent(0));
    EXPECT_EQ(storedVersions(file), "1,2");
    EXPECT_TRUE(list.makeCurrent(1));
    EXPECT_EQ(storedVersions(file), "1,2,3");
    // Version 1 comes back as version 3, and both rows name the same storage id, so the content is
    // not stored twice.
    EXPECT_EQ(storageOf(file->fileId, 3), storageOf(file->fileId, 1)) << "the stored file shared";
}

INSTANTIATE_TEST_SUITE_P(Engines, LocalVersionList, ::testing::Values(Engine::sqlite, Engine::postgres), engineName);

} // namespace
