// The index search's rows over index.dat files made by the test writer: the relevance
// as the share of all hits and the order by hit count; at most the asked number of
// rows, the later hits' items left unread; no row for a hit without a listable file;
// each filter (volume then and now, current version then and now, no right) with the
// texts of a row (the trashed file's old name, the parent's path); the parent of a
// listed file; and a database failure passed on.

#include <gtest/gtest.h>

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "Source/Ledra/repository/items/item_loader.h"
#include "Source/Ledra/search/index_file.h"
#include "Source/Ledra/search/index_search.h"
#include "qor/vcl/errors.h"
#include "tests/Source/Ledra/search/index_hits_support.h"

namespace {

using namespace qor_test;

// Fixture that turns a query into rows in two steps: the index search gives the hits, then
// listIndexHits() filters them and reads their items from the database.
class IndexSearchRows : public IndexHits {
protected:
    // The rows of the words in index.dat (searched as typed) that pass the filter.
    std::vector<IndexSearchRow> listed(const char* query, const IndexHitFilter& filter = {})
    {
        // index.dat is read anew on each call, so a test has to call place() before it asks for
        // rows.
        loadIndex(index, config);
        std::vector<IndexSearchRow> rows;
        listIndexHits(index.search(query, false, false, false), filter, rows);
        return rows;
    }
    // Each row as "name|path|max version|version|hit count|relevance in percent".
    std::vector<std::string> texts(const char* query, const IndexHitFilter& filter = {})
    {
        std::vector<std::string> lines;
        for (const IndexSearchRow& row : listed(query, filter)) {
            // %g rounds to six significant digits and drops trailing zeros, so a share of 3/5
            // compares as "60" whatever the last bits of the product are.
            char percent[32];
            std::snprintf(percent, sizeof percent, "%g", row.relevance * 100);
            lines.push_back(bytes(row.name) + "|" + bytes(row.path) + "|" + std::to_string(row.maxVersion) + "|" +
                            std::to_string(row.version) + "|" + std::to_string(row.hitCount) + "|" + percent);
        }
        return lines;
    }

    LedraIndex index;
};

TEST_P(IndexSearchRows, RelevanceIsTheHitsShareOfAllHitsAndRowsStandByCount)
{
    const FilePointer a = file("a", docs->ID, 1);
    const FilePointer b = file("b", docs->ID, 1);
    const FilePointer c = file("c", docs->ID, 1);
    const FilePointer gone = file("gone", docs->ID, 1);
    place({
        {"one", {hits(current(a), 1)}},
        {"three", {hits(current(c), 1), hits(current(b), 3), hits(current(a), 1)}},
        {"passed", {hits(current(a), 1), hits(key(*gone, gone->VOLUME_ID, 1, 1), 3)}},
    });
    // The row goes straight from the table while index.dat keeps its hits. The loaded items are
    // released because the cache could still supply the deleted file.
    run("delete from item_tree where id = " + std::to_string(gone->ID));
    releaseLoadedItems();
    const std::string inDocs = "|\\Company Folder\\docs|1|1|";
    // In "three" the hits add up to 1 + 3 + 1 = 5, so b has 3/5 = 60 percent and a and c 20 each;
    // a stands before c although c's key was placed first. In "passed" a has 1 of 1 + 3 = 4 hits,
    // 25 percent.
    const struct {
        const char* query;
        std::vector<std::string> rows;
    } cases[] = {
        {"one", {"a" + inDocs + "1|100"}},
        {"three", {"b" + inDocs + "3|60", "a" + inDocs + "1|20", "c" + inDocs + "1|20"}},
        {"passed", {"a" + inDocs + "1|25"}}, // the gone file's hits still count
        {"nothing", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.query);
        EXPECT_EQ(texts(c.query), c.rows);
    }
}

TEST_P(IndexSearchRows, AtMostTheMaximumOfRowsAndTheLaterHitsAreNotRead)
{
    std::vector<IndexedKey> keys;
    std::vector<int> ids;
    // The counts fall from 40 for f0 to 11 for f29 without a tie, so the expected row order is the
    // order of creation and rows[i] belongs to ids[i].
    for (int i = 0; i < 30; ++i) {
        const FilePointer f = file(("f" + std::to_string(i)).c_str(), docs->ID, 1);
        ids.push_back(f->ID);
        keys.push_back(hits(current(f), 40 - i)); // f0 the most hits
    }
    place({{"word", keys}});
    for (const std::size_t maxRows : {std::size_t{25}, std::size_t{1}, std::size_t{30}}) {
        SCOPED_TRACE(maxRows);
        // Items loaded by the round before would still be cached: after the round of 25, the round
        // of 1 would find 25 items instead of one.
        releaseLoadedItems();
        IndexHitFilter filter;
        filter.maxRows = maxRows;
        const std::vector<IndexSearchRow> rows = listed("word", filter);
        // An assertion, since the loop below indexes rows up to maxRows.
        ASSERT_EQ(rows.size(), maxRows);
        for (std::size_t i = 0; i < 30; ++i) {
            SCOPED_TRACE(i);
            if (i < maxRows) {
                EXPECT_EQ(rows[i].itemId, ids[i]);
            }
            // The item cache shows which hits were read: an item past the last row must not have
            // been loaded at all, not merely left out of the rows.
            EXPECT_EQ(findCachedItem(ids[i]) >= 0, i < maxRows);
        }
    }
}

TEST_P(IndexSearchRows, AHitWithoutAListableFileGivesNoRow)
{
    // Three ways to have no file: an item that exists but is a folder, an item id with no row in
    // the database, and a key of zeros.
    const ItemPointer folder = store(ItemKind::folder, "folder", docs->ID);
    place({{"folder", {hits(key(*folder, company->ID, 1, 1), 2)}},
           {"gone", {hits(StorageKey{4711, 1, 1, 1, company->ID, 1, 1}, 1)}},
           {"root", {hits(StorageKey{0, 0, 0, 0, 0, 0, 0}, 1)}}});
    for (const char* query : {"folder", "gone", "root", "folder gone root"}) {
        SCOPED_TRACE(query);
        IndexHitFilter everything;
        // With the version filter off and no volume set, a missing row can only come from the item
        // itself.
        everything.currentVersion = false;
        EXPECT_TRUE(listed(query, everything).empty());
    }
}

TEST_P(IndexSearchRows, EachFilterPassesOverItsHits)
{
    // getPersonalRoot() answers for the user logged in, so bob's folder is fetched as user 2
    // before the test goes on as user 1, who needs administrator rights to put a file there.
    logIn(2);
    const ItemPointer bobsFolder = getPersonalRoot(ItemKind::personalFolder);
    logIn(1);
    FilePointer bobs;
    asAdministrator([&] { bobs = file("bobs", bobsFolder->ID, 1); });
    const FilePointer v3 = file("v3", docs->ID, 3);
    const FilePointer moved = file("moved", docs->ID, 1);
    const FilePointer trashed = file("trashed", docs->ID, 1);
    const FilePointer archived = file("archived", getArchiveVolume()->ID, 1);
    // A trashed file carries its id as name and its former name in old_name; its row has to show
    // "before", not the number.
    run("update item_tree set old_name = 'before', name = '" + std::to_string(trashed->ID) + "' where id = " +
        std::to_string(trashed->ID));
    // The counts 9 down to 4 fix the row order. Both v3 keys are for version 2: in the first it
    // was the current version when indexed, in the second version 3 already was. Now 3 is current,
    // so both are stale.
    place({{"word",
            {hits(key(*v3, company->ID, 2, 2), 9), hits(key(*v3, company->ID, 3, 2), 8),
             hits(key(*moved, company->ID, 1, 1), 7), hits(current(trashed), 6), hits(current(archived), 5),
             hits(current(bobs), 4)}}});
    // Since indexed: moved into alice's personal folder.
    const ItemPointer alices = getPersonalRoot(ItemKind::personalFolder);
    // The key of the moved file still names the company's volume while the item now lies in
    // alice's, so the two volumes a filter compares differ.
    moved->setParent(alices.get(), false);
    moved->save();
    releaseLoadedItems();
    // Checks the premise of the steps below; the items are released again so that this attempt
    // leaves nothing in the cache for the search.
    ASSERT_FALSE(loadItem(bobs->ID)) << "alice has no right in bob's folder: she does not see the file";
    releaseLoadedItems();

    const std::string inDocs = "|\\Company Folder\\docs|";
    const std::string inPersonal = "|\\" + bytes(alices->getDisplayName()) + "|";
    // Volume 0 means no volume filter. Otherwise the volume in the key and the item's present one
    // must both match, which is why the moved file appears under neither the company's volume nor
    // alice's.
    const struct {
        const char* step;
        int32_t volume;
        bool currentVersion;
        std::vector<std::string> rows; // name, path, Max Version and Version
    } steps[] = {
        {"every volume, current versions: v3's hits of version 2 are stale, bob's file is not his",
         0,
         true,
         {"moved" + inPersonal + "1|1", "before" + inDocs + "1|1", "archived|\\Archive Folder|1|1"}},
        {"every volume, every version",
         0,
         false,
         {"v3" + inDocs + "3|2", "v3" + inDocs + "3|2", "moved" + inPersonal + "1|1", "before" + inDocs + "1|1",
          "archived|\\Archive Folder|1|1"}},
        {"the company's: the moved file lies elsewhere now", company->ID, true, {"before" + inDocs + "1|1"}},
        {"the archive", getArchiveVolume()->ID, true, {"archived|\\Archive Folder|1|1"}},
        {"alice's: indexed elsewhere", alices->ID, true, {}},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.step);
        IndexHitFilter filter;
        filter.volumeRootId = step.volume;
        filter.currentVersion = step.currentVersion;
        std::vector<std::string> shown;
        for (const std::string& line : texts("word", filter)) {
            // After four rounds cut stands just past the fourth bar, so cut - 1 drops that bar
            // with the hit count and relevance: "archived|\\Archive Folder|1|1|5|..." becomes
            // "archived|\\Archive Folder|1|1".
            std::size_t cut = 0;
            for (int column = 0; column < 4; ++column)
                cut = line.find('|', cut) + 1;
            shown.push_back(line.substr(0, cut - 1));
        }
        EXPECT_EQ(shown, step.rows);
    }
}

TEST_P(IndexSearchRows, TheParentOfAListedFileIsReadAsItLiesNow)
{
    const FilePointer notes = file("notes", docs->ID, 1);
    const ItemPointer other = store(ItemKind::folder, "other", company->ID);
    notes->setParent(other.get(), false);
    notes->save();
    // Without the release the parent could come from the items in memory instead of the saved row.
    releaseLoadedItems();
    const std::optional<ItemPointer> parent = parentOfListedItem(notes->ID);
    // Two levels to check before the dereference: the optional is empty for an item that is gone,
    // and the pointer inside it may be null.
    ASSERT_TRUE(parent && *parent);
    EXPECT_EQ((*parent)->ID, other->ID);
    EXPECT_FALSE(parentOfListedItem(4711)) << "gone";
}

TEST_P(IndexSearchRows, ADatabaseFailureIsPassedOn)
{
    place({{"word", {hits(current(file("notes", docs->ID, 1)), 1)}}});
    // The hit's file must be read from the database to meet the dropped table; a cached item could
    // hide the failure.
    releaseLoadedItems();
    run("drop table i_files");
    EXPECT_THROW(listed("word"), qor::vcl::DatabaseError);
}

INSTANTIATE_TEST_SUITE_P(Engines, IndexSearchRows, ::testing::Values(Engine::sqlite, Engine::postgres), engineName);

} // namespace
