// The file items' actions on both engines, offscreen: "Download..." through a scripted
// save-file chooser (reserved here or not, over the working copy, without a version),
// "Branch..." with its question, and "Generate Web File" handing the file to a web
// folder that records its export; and for which items each is offered.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "Source/Ledra/client/files/file_actions.h"
#include "Source/Ledra/repository/files/web_file_page.h"
#include "Source/Ledra/repository/items/item_kinds.h"
#include "Source/Ledra/repository/items/item_loader.h"
#include "tests/Source/Ledra/repository/files/file_rows.h"
#include "tests/support/scripted_chooser.h"
#include "tests/support/scripted_user.h"

namespace {

using namespace qor_test;
using qor::STRING;

// A web folder whose export records what it is handed: "<item id> <flag> <MIME type>".
class RecordingWebFolder : public THE_WEB_FOLDER {
public:
    using THE_WEB_FOLDER::THE_WEB_FOLDER;
    // Static, because the folders are created by the item factory and the tests hold no typed
    // pointer to one. It therefore outlives each test, and SetUp has to empty it.
    static inline std::vector<std::string> exports;
    // The MIME type is recorded as it arrives and left unchanged. The fixed return value
    // "page.html" lets a test tell an answer that came through this export from the empty string
    // given when no export ran.
    STRING exportItem(THE_ITEM& item, bool toTemporary, STRING& mimeType) override
    {
        // Item 12 handed over with toTemporary false and no MIME type yields "12 own " with the
        // trailing blank, so expectations have to include that blank.
        exports.push_back(std::to_string(item.ID) + (toTemporary ? " temporary " : " own ") + bytes(mimeType));
        return "page.html";
    }
};

class FileActions : public FileRows {
protected:
    void SetUp() override
    {
        FileRows::SetUp();
        // A skip in the base SetUp returns only from that function, so this one has to stop by
        // itself before it touches the database.
        if (IsSkipped())
            return;
        // Has to run before a test stores a web folder, since from here on items of that kind are
        // created as RecordingWebFolder.
        standInKind<RecordingWebFolder>(ItemKind::webFolder, "Web Folder",
                                        ItemKindFlags::container | ItemKindFlags::target | ItemKindFlags::movable);
        // Exports recorded by an earlier test in the same process would otherwise be counted here.
        RecordingWebFolder::exports.clear();
        offer = newFile("Offer.doc", mapped->ID, source("offer.doc", "v1"));
        downloads = work / "downloads";
        std::filesystem::create_directories(downloads);
    }

    // Loads the item again, so a test sees what was saved and not what its older object still
    // holds. The result is null when the id does not name a file.
    static FilePointer reread(int id)
    {
        const ItemPointer item = reloadItem(id);
        return FilePointer(dynamic_cast<THE_FILE*>(item.get()));
    }

    FilePointer offer;
    std::string downloads;
    ScriptedSaveFileChooser chooser;
    ScriptedUser user;
};

// ---- Download ---------------------------------------------------------------------------

TEST_P(FileActions, DownloadIsOfferedForEveryVersionedFileAlsoInTheTrash)
{
    const ItemPointer manual = store(ItemKind::multiLanguageDoc, "Manual", mapped->ID);
    const FilePointer gone = newFile("Gone.doc", mapped->ID, source("gone.doc", "g"));
    // The object in hand was loaded before the deletion, so the trash case below loads the item
    // again by its id.
    gone->deleteItem();
    const struct {
        const char* name;
        ItemPointer item;
        bool offered;
    } cases[] = {
        {"a file", ItemPointer(offer.get()), true},
        {"a translation", store(ItemKind::translation, "_de", manual->ID), true},
        {"a file in the trash", reloadItem(gone->ID), true},
        {"a file reference", make(ItemKind::fileReference, "ref.txt"), false},
        {"a folder", mapped, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The loop covers both directions: the three items that hold versions are accepted, while
        // the file reference and the folder are refused.
        EXPECT_EQ(downloadAction().acceptItem(*c.item), c.offered);
    }
    EXPECT_EQ(downloadAction().getGroup(), ActionGroup::properties);
    EXPECT_STREQ(downloadAction().getLabel(), "Download...");
}

TEST_P(FileActions, DownloadWritesTheCurrentVersionWhereTheUserSaysEvenWhileReservedHere)
{
    // SetUp stored "v1", so this second version becomes the current one. Finding "v2, current" in
    // the target shows that the download did not take the first version.
    offer->addVersion(source("offer-2.doc", "v2, current").c_str(), "");
    const std::string target = downloads + "/saved.doc";
    const struct {
        const char* name;
        bool reserved;
    } cases[] = {
        {"not reserved", false},
        {"reserved here", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The previous case left its download here, which would make the check that Cancel writes
        // nothing fail in the second case.
        std::filesystem::remove(target);
        // The reservation is made on the same object and saved, so the second case repeats the
        // whole sequence, Cancel included, with the file reserved.
        if (c.reserved) {
            offer->reserve(0);
            offer->save();
        }
        // An empty answer from the chooser stands for Cancel. The recorded lists are emptied as
        // well, because the checks below expect exactly one entry from this single call.
        chooser.answer = "";
        chooser.proposals.clear();
        chooser.starts.clear();
        EXPECT_EQ(downloadAction().perform(ItemPointer(offer.get())), ActionResult::nothing);
        // One entry means that the chooser was opened once, with the item's name as the proposed
        // file name. The start directory recorded next to it is empty.
        EXPECT_EQ(chooser.proposals, std::vector<std::string>{"Offer.doc"});
        EXPECT_EQ(chooser.starts, std::vector<std::string>{""});
        EXPECT_FALSE(onDisk(target)) << "Cancel writes nothing";

        // The second run differs from the first only in the chooser's answer, so the file that now
        // appears comes from accepting the dialog.
        chooser.answer = target;
        EXPECT_EQ(downloadAction().perform(ItemPointer(offer.get())), ActionResult::nothing);
        EXPECT_EQ(contentOf(target), "v2, current");
    }
}

TEST_P(FileActions, DownloadOverTheWorkingCopyKeepsItsBytes)
{
    // Reserving puts the file under the local directory, and that working copy is then overwritten
    // with bytes that no stored version has.
    offer->reserve(0);
    offer->save();
    const std::string workingCopy = local + "/Offer.doc";
    writeBytes(workingCopy, "the user's edits");
    chooser.answer = workingCopy;
    EXPECT_EQ(downloadAction().perform(ItemPointer(offer.get())), ActionResult::nothing);
    // The stored version is "v1". Had the download been written over the chosen path, that text
    // would stand here and the user's edits would be lost.
    EXPECT_EQ(contentOf(workingCopy), "the user's edits");
}

TEST_P(FileActions, DownloadWithoutAVersionWritesNothing)
{
    // Created without a source path, so the item exists but has no version to write.
    const FilePointer empty = newFile("Empty.doc", mapped->ID);
    chooser.answer = downloads + "/empty.doc";
    // The chooser is given a valid target, so the missing version alone ends the action. The error
    // reaches the caller, and no empty file is left at the target.
    EXPECT_EQ(outcome([&] { downloadAction().perform(ItemPointer(empty.get())); }), "ItemError: No version available");
    EXPECT_FALSE(onDisk(downloads + "/empty.doc"));
}

// ---- Branch -----------------------------------------------------------------------------

TEST_P(FileActions, BranchIsOfferedForALinkedFileWithModifyOnly)
{
    const ItemPointer other = store(ItemKind::folder, "Other");
    const FilePointer single = newFile("Single.doc", mapped->ID, source("single.doc", "s"));
    // The file already lies in the mapped folder, so this link gives it a second place. Single.doc
    // keeps its one place as the counterexample.
    offer->createLink(other.get(), "");
    const FilePointer linked = reread(offer->ID);
    // A second object for the same row, so that taking Modify away below does not also change the
    // one used in the case that expects the offer.
    const FilePointer withoutModify = reread(offer->ID);
    // Changed on the object only and not saved. Every other permission stays set, so the refusal
    // can come only from the missing Modify.
    withoutModify->permissions = ItemPermission::all & ~ItemPermission::modify;
    const struct {
        const char* name;
        FilePointer item;
        bool offered;
    } cases[] = {
        {"one link", reread(single->ID), false},
        {"two links", linked, true},
        {"two links, without Modify", withoutModify, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(branchFileAction().acceptItem(*c.item), c.offered);
    }
    EXPECT_EQ(branchFileAction().getGroup(), ActionGroup::move);
    EXPECT_STREQ(branchFileAction().getLabel(), "Branch...");
}

TEST_P(FileActions, BranchAsksFirstAndOnYesGivesTheFileARecordOfItsOwn)
{
    const ItemPointer other = store(ItemKind::folder, "Other");
    offer->createLink(other.get(), "");
    const FilePointer linked = reread(offer->ID);
    // The record id is noted before any action runs, because the comparison at the end of each
    // case needs the value shared by both links.
    const int record = linked->fileId;
    // "No" has to come first: both cases use the same linked file, and after "Yes" its record
    // differs from the noted one for good.
    const struct {
        const char* name;
        bool yes;
        uint8_t result;
        bool branched;
    } cases[] = {
        {"No", false, ActionResult::nothing, false},
        {"Yes", true, ActionResult::reload, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        user.seen.clear();
        user.forms.clear();
        user.answerYes = c.yes;
        // Only "Yes" answers with reload, since the item shown has then changed. "No" leaves
        // everything as it was and asks for nothing.
        EXPECT_EQ(branchFileAction().perform(ItemPointer(linked.get())), c.result);
        EXPECT_EQ(user.seen, std::vector<std::string>{"question: This will disconnect the file from its links.\n"
                                                      "This cannot be undone. Continue? [Branch]"});
        ASSERT_EQ(user.forms.size(), 1u);
        EXPECT_EQ(user.forms[0].second, frond::BoxIcon::question);
        // Reads the column from the database and not from the object. With "No" it still equals
        // the noted record, with "Yes" it names another one.
        EXPECT_EQ(columnOf(offer->ID, "file_id") != std::to_string(record), c.branched);
    }
}

// ---- Generate ---------------------------------------------------------------------------

TEST_P(FileActions, GenerateHandsAFileBelowAWebFolderToItsExport)
{
    const ItemPointer web = store(ItemKind::webFolder, "Site");
    // A plain folder between the web folder and the file, so the action has to look further up
    // than the direct parent.
    const ItemPointer pages = store(ItemKind::folder, "pages", web->ID);
    const FilePointer index = newFile("index.html", web->ID);
    const FilePointer deeper = newFile("deeper.html", pages->ID);
    const struct {
        const char* name;
        ItemPointer item;
        bool offered;
    } cases[] = {
        {"in the web folder", ItemPointer(index.get()), true},
        {"deeper below it", ItemPointer(deeper.get()), true},
        {"in no web folder", ItemPointer(offer.get()), false},
        {"the web folder itself", web, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(generateAction().acceptItem(*c.item), c.offered);
    }
    EXPECT_EQ(generateAction().getGroup(), ActionGroup::move);
    EXPECT_STREQ(generateAction().getLabel(), "Generate Web File");

    // The file two levels down is the one performed on, which shows that the export is reached
    // through the intermediate folder too.
    EXPECT_EQ(generateAction().perform(ItemPointer(deeper.get())), ActionResult::nothing);
    // The action exports to the folder's own place, not a temporary one, and hands over an empty
    // MIME type, hence the blank at the end.
    EXPECT_EQ(RecordingWebFolder::exports, std::vector<std::string>{std::to_string(deeper->ID) + " own "});

    // The page of the web folder itself is not its own to make.
    STRING mimeType = "text/html";
    EXPECT_EQ(bytes(generateWebFilePage(*web, true, mimeType)), "");
    // A file outside any web folder gets the same empty answer as the web folder itself, and the
    // count that follows proves that neither call reached an export.
    EXPECT_EQ(bytes(generateWebFilePage(*offer, true, mimeType)), "");
    EXPECT_EQ(RecordingWebFolder::exports.size(), 1u);
    EXPECT_EQ(bytes(generateWebFilePage(*index, true, mimeType)), "page.html");
    // Called directly, the function passes both its flag and the caller's MIME type on to the
    // export unchanged.
    EXPECT_EQ(RecordingWebFolder::exports.back(), std::to_string(index->ID) + " temporary text/html");

    // Until web publishing exports, a web folder says so.
    const ItemPointer plainWeb(new THE_WEB_FOLDER(findFactory(ItemKind::folder), 0, ItemKindFlags::container));
    // Built by hand as the plain class, because the factory would deliver the recording one. Its
    // exportItem throws, and outcome turns the exception into the text compared here.
    EXPECT_EQ(outcome([&] { dynamic_cast<THE_WEB_FOLDER&>(*plainWeb).exportItem(*index, false, mimeType); }),
              "ItemError: Not available yet: exportItem");
}

// Each test runs once per engine, with the engine's name as part of the test name.
INSTANTIATE_TEST_SUITE_P(Engines, FileActions, ::testing::Values(Engine::sqlite, Engine::postgres), engineName);

} // namespace
