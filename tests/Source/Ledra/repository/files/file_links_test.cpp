// What file items share, on both engines: links to one document record, version locks
// (counted by a trigger), the XML attributes, copies sharing stored files with the
// copy map and the hand-over of a reservation, the delete test, purging one link or the
// last, purging old versions, and two clients linking, copying and purging at once.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>
#include <thread>
#include <vector>

#include "Source/Ledra/repository/files/file_item.h"
#include "Source/Ledra/repository/files/file_kinds.h"
#include "Source/Ledra/repository/items/item_kinds.h"
#include "Source/Ledra/repository/items/item_loader.h"
#include "Source/Ledra/repository/session/ledra_data_module.h"
#include "qor/xml/node.h"
#include "tests/Source/Ledra/repository/files/file_rows.h"
#include "tests/support/recording_sink.h"

namespace {

using namespace qor_test;
using qor::STRING;

// Base for the tests of links, locks, copies and purging. Its helpers read and change the rows
// directly with SQL, so that the results are checked against the database and not against the
// objects under test.
class FileLinks : public FileRows {
protected:
    void SetUp() override
    {
        FileRows::SetUp();
        if (IsSkipped())
            return;
        other = store(ItemKind::folder, "Other");
    }

    // A file below the mapped folder with versions of these contents, added in turn.
    FilePointer fileWithVersions(const char* name, const std::vector<std::string>& contents)
    {
        const FilePointer file = newFile(name, mapped->ID);
        // Version numbers follow the position in the list: contents {"v1", "v2"} become versions 1
        // and 2, and the last one is the current version. The number in front of the source's
        // name, as in 1-Offer.doc and 2-Offer.doc, keeps the source files apart.
        for (std::size_t i = 0; i < contents.size(); ++i)
            file->addVersion(source(std::to_string(i + 1) + "-" + name, contents[i]).c_str(), "");
        return file;
    }

    // The document record's usage count, "" when the record is gone.
    std::string linksOf(int fileId) const
    {
        return firstValue(("select usagecount from i_files where id = " + std::to_string(fileId)).c_str());
    }
    std::string lockedOf(int fileId) const
    {
        // Gives one entry per version, such as "1:0,2:0,3:1" when version 3 alone is locked.
        // coalesce makes a version whose flag was never set read as 0, and the ordering keeps the
        // text comparable.
        return listOf("select version || ':' || coalesce(locked, 0) from i_file_vers where file_id = " +
                      std::to_string(fileId) + " order by version");
    }
    void lockVersion(int fileId, int version) const
    {
        // Writes the flag past the file objects. This can lock an older version, which
        // lockVersions does not do because it takes the current one. Objects already loaded do not
        // learn of it.
        run("update i_file_vers set locked = 1 where file_id = " + std::to_string(fileId) +
            " and version = " + std::to_string(version));
    }
    // The item read anew from its row, as another client or a new view sees it.
    static FilePointer reread(int id)
    {
        const ItemPointer item = reloadItem(id);
        // The cast gives null for an item that is no file. The returned pointer is made while item
        // still holds the object.
        return FilePointer(dynamic_cast<THE_FILE*>(item.get()));
    }
    // Moves the file into the trash, as "Delete" does.
    static FilePointer trashed(const FilePointer& file)
    {
        file->deleteItem();
        // The caller's object was loaded before the move, so the file is read again. Purging a
        // file requires that it lies in the trash, and the new object knows that from its row.
        return reread(file->ID);
    }

    // Counts the rows of I_FILE_VERS that any statement updates, in lock_writes.
    void countVersionWrites() const
    {
        // Tests call this after adding their versions, so that the count starts at zero for the
        // step they look at.
        run("create table lock_writes ( n integer )");
        if (GetParam() == Engine::sqlite) {
            // A SQLite trigger runs once per changed row and carries its statements in its own
            // body, so no function is needed here.
            run("create trigger count_writes after update on I_FILE_VERS begin insert into lock_writes values ( 1 ); "
                "end");
        } else {
            run("create function count_writes() returns trigger as $$ begin insert into lock_writes values ( 1 ); "
                "return new; end $$ language plpgsql");
            // PostgreSQL needs a trigger function, and it fires once per statement unless told
            // otherwise. Per statement, an update that matches no row would be counted too, and
            // the two engines would give different numbers.
            run("create trigger count_writes after update on I_FILE_VERS for each row execute function count_writes()");
        }
    }
    std::string versionWrites() const { return rowCount("lock_writes"); }

    ItemPointer other; // a folder outside the mapped one
};

// ---- Links ------------------------------------------------------------------------------

TEST_P(FileLinks, ALinkSharesTheRecordTheEntriesAndTakesTheGivenOrTheSourcesName)
{
    const FilePointer offer = fileWithVersions("Offer.doc", {"v1"});
    offer->description = "the offer";
    offer->save();
    addAcl(offer->ID, 2, ItemPermission::seeContents);
    // The entry was added by the item's ID, past the object. Clearing the flag makes the object
    // load its entries again, so that the link receives the new one as well.
    offer->aclLoaded = false;

    const struct {
        const char* name;
        const char* oldName; // of the source
        const char* given;
        const char* linkName;
    } cases[] = {
        {"the given name", "", "Copy of Offer.doc", "Copy of Offer.doc"},
        {"no name: the source's name", "", "", "Offer.doc"},
        {"no name: the source's old name", "Former.doc", "", "Former.doc"},
    };
    // The file itself counts as the first link, so the three cases expect usage counts of 2, 3 and
    // 4.
    int links = 1;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The old name is set on the object only. The cases show the order of choice: the given
        // name, then the source's old name if there is one, then its present name.
        offer->OLD_NAME = c.oldName;
        const FilePointer link = offer->createLink(other.get(), c.given);
        ASSERT_TRUE(link);
        ++links;
        EXPECT_EQ(bytes(link->NAME), c.linkName);
        EXPECT_EQ(columnOf(link->ID, "name"), c.linkName);
        EXPECT_EQ(columnOf(link->ID, "description"), "");
        EXPECT_EQ(columnOf(link->ID, "copyid"), std::to_string(offer->ID));
        EXPECT_EQ(columnOf(link->ID, "file_id"), std::to_string(offer->fileId));
        EXPECT_EQ(columnOf(link->ID, "parentid"), std::to_string(other->ID));
        EXPECT_EQ(aclOf(link->ID), aclOf(offer->ID)) << "the source's entries, not the target's";
        EXPECT_EQ(linksOf(offer->fileId), std::to_string(links));
        EXPECT_EQ(reread(link->ID)->NUM_LINKS, links);
    }
    EXPECT_EQ(aclOf(offer->ID), "1:-1,2:1");
    // Four items now exist, the source and three links, and they still share a single document
    // record with a single version.
    EXPECT_EQ(rowCount("i_files"), "1");
    EXPECT_EQ(rowCount("i_file_vers"), "1") << "links share the versions";
}

TEST_P(FileLinks, ALinkBelowAFileIsRefusedAndStoresNothing)
{
    const FilePointer offer = fileWithVersions("Offer.doc", {"v1"});
    const FilePointer memo = fileWithVersions("Memo.doc", {"m1"});
    const std::string rows = rowCount();

    EXPECT_EQ(outcome([&] { offer->createLink(memo.get(), "Link"); }), "ItemError: Target not acceptable");
    EXPECT_EQ(rowCount(), rows);
    // Creating a link raises the usage count. After a refusal it must still be 1, because a count
    // too high would keep the document alive after its last link is purged.
    EXPECT_EQ(linksOf(offer->fileId), "1");
}

// ---- Locks ------------------------------------------------------------------------------

TEST_P(FileLinks, LockingLocksTheCurrentVersionOnlyAndWritesNothingTwice)
{
    const FilePointer offer = fileWithVersions("Offer.doc", {"v1", "v2", "v3"});
    countVersionWrites();
    {
        // The block ends this sink before the loop installs its own. The messages come as a pair,
        // push and pop, so the progress level is closed again after the work.
        RecordingSink sink;
        offer->lockVersions();
        EXPECT_EQ(sink.seen, (std::vector<std::string>{"push Locking Offer.doc", "pop"}));
    }
    EXPECT_EQ(lockedOf(offer->fileId), "1:0,2:0,3:1");
    EXPECT_EQ(versionWrites(), "1");
    // Only the row is changed. Code that needs the new flag has to read the file again, as the
    // cases below do.
    EXPECT_EQ(offer->currentVersion->locked, 0) << "the cached version keeps its flag";

    const struct {
        const char* name;
        int stopAt; // of the sink; 0: never
        bool modify;
        bool lockedBefore;
    } cases[] = {
        {"already locked", 0, true, true},
        {"a stop", 1, true, false},
        {"without Modify", 0, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        run("update i_file_vers set locked = " + std::string(c.lockedBefore ? "1" : "0") +
            " where file_id = " + std::to_string(offer->fileId) + " and version = 3");
        // The update just above fires the trigger as well, even when it sets the value already
        // there. The count is therefore taken after it, and what follows measures lockVersions
        // alone.
        const std::string before = versionWrites();
        // Without the reset, reread could be served an object from before the update and miss the
        // flag that this case has set.
        resetItemCache(nullptr);
        const FilePointer fresh = reread(offer->ID);
        if (!c.modify)
            fresh->permissions = ItemPermission::all & ~ItemPermission::modify;
        RecordingSink sink;
        sink.stopAt = c.stopAt;
        // A version already locked, a stop and a missing right all end quietly. lockVersions
        // throws nothing, and only the unchanged row shows that it did nothing.
        EXPECT_EQ(outcome([&] { fresh->lockVersions(); }), "ok");
        EXPECT_EQ(versionWrites(), before) << "nothing written";
        EXPECT_EQ(versionColumn(offer->fileId, 3, "locked"), c.lockedBefore ? "1" : "0");
    }
}

TEST_P(FileLinks, UnlockingThroughOneLinkUnlocksEveryVersionOfTheRecord)
{
    const FilePointer offer = fileWithVersions("Offer.doc", {"v1", "v2", "v3"});
    // No name is given, so the link is called Offer.doc like its source. That is the name in the
    // unlocking message further down.
    const FilePointer link = offer->createLink(other.get(), "");
    const struct {
        const char* name;
        int stopAt;
        bool modify;
        const char* after;
    } cases[] = {
        {"unlocked", 0, true, "1:0,2:0,3:0"},
        {"also after a stop", 1, true, "1:0,2:0,3:0"},
        {"without Modify nothing", 0, false, "1:1,2:0,3:1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case locks versions 1 and 3 again, because the case before may have unlocked them.
        // Version 1 is not the current one, which shows that unlocking reaches further than
        // locking does.
        lockVersion(offer->fileId, 1);
        lockVersion(offer->fileId, 3);
        // The link object is shared by the cases, so its rights are set in full each time. Taking
        // Modify away on the object is enough, nothing is saved.
        link->permissions = c.modify ? ItemPermission::all : ItemPermission::all & ~ItemPermission::modify;
        RecordingSink sink;
        sink.stopAt = c.stopAt;
        EXPECT_EQ(outcome([&] { link->unlockVersions(); }), "ok");
        EXPECT_EQ(lockedOf(offer->fileId), c.after);
        // Unlike locking, unlocking reports a plain message without push and pop, and it ignores
        // the sink's answer. Without the right it ends before the message.
        EXPECT_EQ(sink.seen, c.modify ? std::vector<std::string>{"Unlocking Offer.doc"} : std::vector<std::string>{});
    }
}

// ---- XML --------------------------------------------------------------------------------

TEST_P(FileLinks, TheExportAddsTheMimeTypeAndTheSizeInFull)
{
    const FilePointer offer = fileWithVersions("Offer.doc", {"v1"});
    // The value is 5 * 1024 * 1024 * 1024. Cut to 32 bits it would be exported as 1073741824. It
    // is set on the object only, as the stored content has just two bytes.
    offer->fileSize = 5368709120; // beyond 32 bits
    const std::unique_ptr<qor::xml::Element> element = offer->toXml(0, 0);
    EXPECT_EQ(bytes(element->getAttribute("mimeType")), "application/msword");
    EXPECT_EQ(bytes(element->getAttribute("fileSize")), "5368709120");
    EXPECT_EQ(bytes(element->getAttribute("name")), "Offer.doc") << "the item's attributes first";
}

// ---- Copies -----------------------------------------------------------------------------

TEST_P(FileLinks, AFolderHoldingTwoLinksToOneDocumentCopiesToOneNewDocument)
{
    const ItemPointer project = store(ItemKind::folder, "Project", other->ID);
    const FilePointer offer = fileWithVersions("Offer.doc", {"v1"});
    offer->createLink(project.get(), "Angebot.doc");
    offer->createLink(project.get(), "Offer.doc");
    const std::string stored = storageOf(offer->fileId, 1);

    // One map serves the whole folder copy. It remembers, by the source's record id, which
    // document was already copied, so the second link becomes a link to the new record and not
    // another copy.
    CopyMap copyMap;
    const ItemPointer copy = project->copyTo(copyMap, mapped.get(), false, false, "Project 2");
    ASSERT_TRUE(copy);
    const std::string records =
        listOf("select distinct file_id from item_tree where parentid = " + std::to_string(copy->ID));
    // This has to stop the test on a failure: stoi reads "4,5" as 4 without complaint, and the
    // checks below would then look at only one of two documents.
    ASSERT_EQ(records.find(','), std::string::npos) << "one document: " << records;
    const int document = std::stoi(records);
    EXPECT_NE(document, offer->fileId);
    EXPECT_EQ(linksOf(document), "2");
    EXPECT_EQ(listOf("select name from item_tree where parentid = " + std::to_string(copy->ID) + " order by name"),
              "Angebot.doc,Offer.doc")
        << "each link's copy keeps its name";
    EXPECT_EQ(versionsOf(document), "1:" + stored);
    // The usage of a stored file counts versions, not links: one version of the old record and one
    // of the new, although five items now lead to this content.
    EXPECT_EQ(usageOf(stored), "2");
    EXPECT_EQ(linksOf(offer->fileId), "3") << "the source's record as it was";
}

TEST_P(FileLinks, ACopyHasOneVersionSharingTheCurrentStoredFile)
{
    // Seven versions make the renumbering visible: the copy's only version is number 1, but it
    // points to the stored file of version 7.
    const FilePointer offer = fileWithVersions("Offer.doc", {"1", "2", "3", "4", "5", "6", "seven"});
    const std::string seventh = storageOf(offer->fileId, 7);
    const int storedFiles = static_cast<int>(filesInStorage().size());

    CopyMap copyMap;
    const ItemPointer made = offer->copyTo(copyMap, other.get(), false, false, "");
    const auto* copy = dynamic_cast<THE_FILE*>(made.get());
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(bytes(copy->NAME), "Offer.doc");
    EXPECT_EQ(columnOf(copy->ID, "copyid"), std::to_string(offer->ID));
    EXPECT_EQ(versionsOf(copy->fileId), "1:" + seventh);
    EXPECT_EQ(currentOf(copy->fileId), "1");
    EXPECT_EQ(linksOf(copy->fileId), "1");
    EXPECT_EQ(usageOf(seventh), "2");
    // The new version row takes over these columns from the source's current version, so version 1
    // of the copy is compared with version 7 of the source.
    for (const char* column : {"filename", "mime_type", "filesize", "filemodifieddate"})
        EXPECT_EQ(versionColumn(copy->fileId, 1, column), versionColumn(offer->fileId, 7, column)) << column;
    EXPECT_EQ(static_cast<int>(filesInStorage().size()), storedFiles) << "no bytes copied";
    const CopyMap::Node* entry = copyMap.findElement(offer->fileId);
    ASSERT_NE(entry, nullptr);
    // The map leads from the source's document record to the item made for it. Later copies using
    // the same map find the copy through this entry.
    EXPECT_EQ(entry->value.value, copy->ID);

    // A document without a version copies to one without.
    const FilePointer empty = newFile("Empty.doc", mapped->ID);
    const ItemPointer emptyCopy = empty->copyTo(copyMap, other.get(), false, false, "");
    ASSERT_TRUE(emptyCopy);
    EXPECT_EQ(versionsOf(dynamic_cast<THE_FILE&>(*emptyCopy).fileId), "");
    EXPECT_EQ(currentOf(dynamic_cast<THE_FILE&>(*emptyCopy).fileId), "0");
}

TEST_P(FileLinks, WithTheHandOverTheCopyTakesTheUsersReservationAndNoLocalFileIsTouched)
{
    const FilePointer offer = fileWithVersions("Offer.doc", {"v1"});
    offer->reserve(7);
    offer->save();
    // The local file is written after the reservation and differs from the stored "v1". Any
    // refresh from the storage during the copy would lose the edit and show up below.
    writeBytes(local + "/Offer.doc", "edited");
    const std::vector<std::string> localFiles = filesBelow(local);
    struct stat before {};
    ASSERT_EQ(::stat((local + "/Offer.doc").c_str(), &before), 0);

    const struct {
        const char* name;
        bool handOver;
        const char* sourceAfter;
        const char* copyAfter;
    } cases[] = {
        {"without the hand-over", false, "1/7/", "0/0/"},
        {"with it", true, "0/0/", "1/0/"},
    };
    // The order matters, since both cases copy the same source. The first has to leave its
    // reservation in place, otherwise the second would have nothing to hand over.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CopyMap copyMap;
        const ItemPointer copy = offer->copyTo(copyMap, other.get(), false, c.handOver, c.name);
        ASSERT_TRUE(copy);
        const std::string computer = bytes(getComputerName());
        // The table cannot know the computer's name, so it is added here for reserved rows: "1/7/"
        // gets the name at its end, while "0/0/" stays as it is. The parts are the holder, the
        // value given to reserve, and the computer. The handed-over "1/0/" shows that the 7 is not
        // passed on.
        const auto expect = [&](const char* text) {
            const std::string row = text;
            return row.back() == '/' && row[0] == '1' ? row + computer : row;
        };
        EXPECT_EQ(reservationOf(offer->ID), expect(c.sourceAfter));
        EXPECT_EQ(reservationOf(copy->ID), expect(c.copyAfter));
        EXPECT_EQ(bytes(offer->localStatus), c.handOver ? "OK" : "reserved");
        EXPECT_EQ(bytes(dynamic_cast<THE_FILE&>(*copy).localStatus), c.handOver ? "reserved" : "");
    }
    struct stat after {};
    ASSERT_EQ(::stat((local + "/Offer.doc").c_str(), &after), 0);
    EXPECT_EQ(contentOf(local + "/Offer.doc"), "edited");
    EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
    // Giving up a reservation could also change the access mode of the local file, so the mode is
    // compared besides the content and the time.
    EXPECT_EQ(after.st_mode, before.st_mode);
    EXPECT_EQ(filesBelow(local), localFiles);
}

TEST_P(FileLinks, AStopReturnsNoCopyAndKeepsWhatWasCopied)
{
    const ItemPointer project = store(ItemKind::folder, "Project", other->ID);
    const FilePointer first = newFile("a.doc", project->ID, source("a", "a"));
    newFile("b.doc", project->ID, source("b", "b"));
    CopyMap copyMap;
    {
        RecordingSink sink;
        sink.stopAt = 1;
        // The sink stops at the very first message. The copy is announced before anything is
        // written, so an empty pointer comes back and the two existing records remain the only
        // ones.
        EXPECT_FALSE(first->copyTo(copyMap, other.get(), false, false, ""));
        EXPECT_EQ(sink.seen, std::vector<std::string>{"Copying a.doc"});
        EXPECT_EQ(rowCount("i_files"), "2") << "nothing copied after the stop";
    }
    RecordingSink sink;
    sink.stopAt = 3; // the folder, a.doc, then b.doc
    // A folder stopped halfway is still returned, holding the children finished before the stop.
    // Messages 1 and 2 let the folder and a.doc through, and the third stops b.doc.
    const ItemPointer copy = project->copyTo(copyMap, mapped.get(), false, false, "");
    ASSERT_TRUE(copy);
    EXPECT_EQ(listOf("select name from item_tree where parentid = " + std::to_string(copy->ID)), "a.doc");
    // Two records plus the copy of a.doc make three. The map used in the stopped attempt is used
    // again here, and a.doc still gets a new record of its own.
    EXPECT_EQ(rowCount("i_files"), "3");
}

// ---- Delete and purge -------------------------------------------------------------------

TEST_P(FileLinks, PurgingOneOfThreeLinksKeepsEveryVersion)
{
    const FilePointer offer = fileWithVersions("Offer.doc", {"v1", "v2"});
    offer->createLink(other.get(), "Second.doc");
    const FilePointer third = offer->createLink(other.get(), "Third.doc");
    const std::string versions = versionsOf(offer->fileId);
    const std::vector<std::string> stored = filesInStorage();

    // Purging this link takes away its row and its access entries and lowers the usage count from
    // 3 to 2. The versions belong to the record, so they stay as long as a link is left.
    trashed(third)->purge();
    EXPECT_EQ(columnOf(third->ID, "id"), "");
    EXPECT_EQ(aclOf(third->ID), "");
    EXPECT_EQ(linksOf(offer->fileId), "2");
    EXPECT_EQ(versionsOf(offer->fileId), versions);
    EXPECT_EQ(filesInStorage(), stored);
}

TEST_P(FileLinks, PurgingTheLastLinkRemovesTheDocumentAndTheStoredFilesNoOtherVersionUses)
{
    const FilePointer offer = fileWithVersions("Offer.doc", {"v1", "v2"});
    const std::string first = storageOf(offer->fileId, 1);
    const std::string second = storageOf(offer->fileId, 2);
    CopyMap copyMap;
    const ItemPointer copy = offer->copyTo(copyMap, other.get(), false, false, ""); // shares v2's stored file
    // The record's id is kept before the purge, because the checks look for rows that should be
    // gone by then.
    const int record = offer->fileId;

    trashed(offer)->purge();
    EXPECT_EQ(columnOf(offer->ID, "id"), "");
    EXPECT_EQ(aclOf(offer->ID), "");
    EXPECT_EQ(linksOf(record), "");
    EXPECT_EQ(versionsOf(record), "");
    EXPECT_EQ(usageOf(first), "");
    EXPECT_EQ(storedBytes(first), std::nullopt);
    // Before the purge two versions used this stored file, the source's version 2 and the copy's
    // version 1. One use remains, so the bytes must stay, while the file of version 1 had a single
    // use and goes.
    EXPECT_EQ(usageOf(second), "1") << "the copy's version still uses it";
    EXPECT_EQ(storedBytes(second), "v2");
}

TEST_P(FileLinks, ALockedVersionOrAnotherUsersReservationBlocksDeleteAndPurge)
{
    const FilePointer offer = fileWithVersions("Offer.doc", {"v1", "v2"});
    // Version 1 is not the current one, so a lock on any version is enough to keep the whole
    // document.
    lockVersion(offer->fileId, 1);
    EXPECT_FALSE(offer->canDelete(false, true));
    EXPECT_EQ(outcome([&] { offer->deleteItem(); }), "ItemError: Cannot delete item\n\\Work\\Offer.doc");

    // Locked once it lies in the trash: purging is refused, without a path.
    run("update i_file_vers set locked = 0");
    // The locks are cleared first, since deleteItem would otherwise refuse and the file would
    // never reach the trash.
    const FilePointer inTrash = trashed(offer);
    lockVersion(offer->fileId, 2);
    EXPECT_EQ(outcome([&] { inTrash->purge(); }), "ItemError: Cannot purge item");
    EXPECT_NE(columnOf(offer->ID, "id"), "");
    EXPECT_EQ(versionsOf(offer->fileId).empty(), false);

    run("update i_file_vers set locked = 0");
    // The reservation is set on the object and not saved, and no version is locked at this point.
    // It alone decides the answer, as setting it back to 0 shows.
    inTrash->reservedBy = 2;
    EXPECT_FALSE(inTrash->canDelete(true, false)) << "reserved by bob";
    inTrash->reservedBy = 0;
    EXPECT_TRUE(inTrash->canDelete(true, false));
}

TEST_P(FileLinks, AFileIsPurgedOnlyFromTheTrashButATranslationWhereItIs)
{
    const FilePointer offer = fileWithVersions("Offer.doc", {"v1"});
    EXPECT_EQ(outcome([&] { offer->purge(); }), "ItemError: Cannot purge items not deleted");
    EXPECT_NE(columnOf(offer->ID, "id"), "");

    const ItemPointer manual = store(ItemKind::multiLanguageDoc, "Manual", mapped->ID);
    const ItemPointer made = make(ItemKind::translation, "_de", manual->ID);
    auto& german = dynamic_cast<THE_FILE&>(*made);
    // The source has to be set before save, which stores the file with the item. The translation
    // then has a record of its own that purging must remove.
    german.sourcePath = source("de.html", "Hallo").c_str();
    german.save();
    const int record = german.fileId;
    EXPECT_EQ(outcome([&] { german.purge(); }), "ok");
    EXPECT_EQ(columnOf(german.ID, "id"), "");
    EXPECT_EQ(linksOf(record), "");
}

// ---- Old versions -----------------------------------------------------------------------

TEST_P(FileLinks, PurgingOldVersionsKeepsTheNewestTheLockedAndTheCurrentOne)
{
    // Each case starts with versions 1 to 5. In the first, 4 and 5 are the newest two and 3 is
    // locked, so 1 and 2 go. In the third, 5 is the newest one and 2 is the record's current one,
    // so 1, 3 and 4 go.
    const struct {
        const char* name;
        int keep;
        int locked;     // version locked before, 0: none
        int current;    // the record's current number set before, 0: as it is (5)
        bool deleteRight;
        const char* left;
    } cases[] = {
        {"two kept, version 3 locked", 2, 3, 0, true, "3,4,5"},
        {"none kept: the current one stays", 0, 0, 0, true, "5"},
        {"one kept and the record's current one", 1, 0, 2, true, "2,5"},
        {"without Delete Version", 1, 0, 0, false, "1,2,3,4,5"},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The counter gives each case its own document, File1 to File4, since all of them lie in
        // the same folder.
        const FilePointer file = fileWithVersions(("File" + std::to_string(++n)).c_str(), {"1", "2", "3", "4", "5"});
        if (c.locked)
            lockVersion(file->fileId, c.locked);
        // The number is changed in the row after the object was loaded. Keeping version 2
        // therefore depends on purgeVersions going by the record's number and not by what the
        // object remembers.
        if (c.current)
            run("update i_files set version = " + std::to_string(c.current) + " where id = " +
                std::to_string(file->fileId));
        if (!c.deleteRight)
            file->permissions = ItemPermission::all & ~ItemPermission::deleteVersion;
        // The storage names are looked up before the purge, because the version rows that lead to
        // them may be deleted by it.
        const std::string fifth = storageOf(file->fileId, 5);
        const std::string first = storageOf(file->fileId, 1);
        file->purgeVersions(c.keep);
        EXPECT_EQ(listOf("select version from i_file_vers where file_id = " + std::to_string(file->fileId) +
                         " order by version"),
                  c.left);
        EXPECT_EQ(currentOf(file->fileId), std::to_string(c.current ? c.current : 5)) << "the number stays";
        EXPECT_EQ(storedBytes(fifth), "5");
        // Version 1 survives only where the expected list begins with it, which is the case
        // without the right. In the others its stored file must be gone together with the row.
        EXPECT_EQ(storedBytes(first).has_value(), std::string(c.left).front() == '1') << "a deleted one's file goes";
    }
}

// ---- Two clients ------------------------------------------------------------------------

// Runs the work on two threads at once, each a client with its own connection and its
// own objects; the test fails on a failure of either.
template <class Work>
void twoClients(Work work)
{
    std::string failures[2];
    std::thread clients[2];
    for (int client = 0; client < 2; ++client)
        clients[client] = std::thread([&, client] { failures[client] = outcome([&] { work(client); }); });
    // Both threads are joined before the results are read. A thread still joinable when the array
    // is destroyed would end the program.
    for (std::thread& client : clients)
        client.join();
    EXPECT_EQ(failures[0], "ok");
    EXPECT_EQ(failures[1], "ok");
}

TEST_P(FileLinks, TwoClientsPurgingTheLastTwoLinksLeaveNothingOfTheDocument)
{
    const FilePointer offer = fileWithVersions("Offer.doc", {"v1", "v2"});
    const FilePointer link = offer->createLink(other.get(), "");
    // Both links are in the trash before the threads start, and only their ids are handed over.
    // Each client then reads its own object, and the race is limited to the purge.
    const int ids[2] = {trashed(offer)->ID, trashed(link)->ID};
    const int record = offer->fileId;
    resetItemCache(nullptr);

    twoClients([&](int client) { reread(ids[client])->purge(); });
    // Both clients lower the same usage count, from 2 to 0. If each took the other's link for
    // still present, neither would remove the record, its versions and the stored files.
    EXPECT_EQ(linksOf(record), "");
    EXPECT_EQ(versionsOf(record), "");
    EXPECT_EQ(rowCount("i_storage"), "0");
    EXPECT_EQ(filesInStorage(), std::vector<std::string>{});
    EXPECT_EQ(columnOf(ids[0], "id") + columnOf(ids[1], "id"), "");
}

TEST_P(FileLinks, TwoClientsLinkingAndCopyingAtOnceCountEveryUse)
{
    const FilePointer offer = fileWithVersions("Offer.doc", {"v1"});
    const std::string stored = storageOf(offer->fileId, 1);
    resetItemCache(nullptr);

    twoClients([&](int client) {
        reread(offer->ID)->createLink(reloadItem(other->ID).get(), ("Link " + std::to_string(client)).c_str());
    });
    // The source's own link plus one from each client. A lost update, with both reading 1 and
    // writing 2, would leave the count at 2.
    EXPECT_EQ(linksOf(offer->fileId), "3");

    twoClients([&](int client) {
        // Each client has its own map, so neither finds the other's copy and both make a new
        // document. That gives three records, and three uses of the one stored file.
        CopyMap copyMap;
        reread(offer->ID)->copyTo(copyMap, reloadItem(mapped->ID).get(), false, false,
                                  ("Copy " + std::to_string(client)).c_str());
    });
    EXPECT_EQ(usageOf(stored), "3");
    EXPECT_EQ(rowCount("i_files"), "3");
}

// Each test runs once per engine. This matters most for the triggers and the two-client tests,
// where SQLite and PostgreSQL differ in how they handle rows and concurrent writers.
INSTANTIATE_TEST_SUITE_P(Engines, FileLinks, ::testing::Values(Engine::sqlite, Engine::postgres), engineName);

} // namespace
