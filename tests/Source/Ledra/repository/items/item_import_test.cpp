// The import of dropped local files and directories: new file items and folders, new
// versions of the file items of the same names, what is left alone, the entries that
// are not entered (a link to a directory above, a FIFO), and a refused target in the
// middle of a directory.

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "Source/Ledra/repository/files/file_item.h"
#include "Source/Ledra/repository/items/item_kinds.h"
#include "Source/Ledra/repository/items/item_loader.h"
#include "tests/Source/Ledra/repository/files/file_rows.h"

namespace {

using namespace qor_test;
using qor::STRING;

// Writes files below a drop directory on disk, imports them into a stored folder and compares the
// resulting item tree, flattened to one string, with the expected one. SetUp makes the target and
// the empty drop directory; a test adds existing items, fills the drop directory with dropped, and
// calls importFile or importDirectory on an item. treeOf then reads the result back from loaded
// items, so one comparison shows missing, extra and wrongly nested items as well as version
// numbers.
class ImportTest : public FileRows {
protected:
    void SetUp() override
    {
        FileRows::SetUp();
        // A skip in the base SetUp only returns from that function, so without this check the
        // lines below would still run.
        if (IsSkipped())
            return;
        target = realFolder("Target");
        drop = work / "drop";
        std::filesystem::create_directories(drop);
    }

    // A folder of the folder kind, stored.
    static ItemPointer realFolder(const char* name, int parent = -1) { return store(ItemKind::folder, name, parent); }

    // The tree below the item as read anew: each child's name, for a file item "=" and
    // its current version number, for any other item its children in brackets, in the
    // child list's name order, separated by blanks.
    std::string treeOf(int id) const
    {
        // Repeated at each level of the recursion; item and child are held in locals, so the
        // levels above keep theirs while deeper ones load.
        releaseLoadedItems();
        const ItemPointer item = loadItem(id);
        std::string tree;
        const ItemList& children = item->loadChildren();
        for (uint32_t i = 0; i < children.size(); ++i) {
            const ItemPointer child = children[i];
            tree += (tree.empty() ? "" : " ") + bytes(child->getDisplayName());
            // The C++ class decides, not the kind code. A file 'a.txt' at version 1 beside an
            // empty folder 'docs' gives "a.txt=1 docs[]".
            if (auto* file = dynamic_cast<THE_FILE*>(child.get()))
                tree += "=" + currentOf(file->fileId);
            else
                tree += "[" + treeOf(child->ID) + "]";
        }
        return tree;
    }

    // A file below the drop folder with the content; its path.
    std::string dropped(const std::string& name, const std::string& content = "x") const
    {
        // Lets the name contain directories: "Project/docs/a.txt" first makes Project/docs.
        // Directories that already exist are no error.
        std::filesystem::create_directories(std::filesystem::path(drop + "/" + name).parent_path());
        writeBytes(drop + "/" + name, content);
        return drop + "/" + name;
    }

    ItemPointer target;
    std::string drop;
};

TEST_P(ImportTest, AFileBecomesAFileItemOrAVersionOfTheOneOfItsName)
{
    newFile("report.txt", target->ID, source("first.txt", "one"));
    // A folder holding the name of a dropped file: the expected tree has "notes.txt[]" and no
    // "notes.txt=1", so that drop adds nothing.
    realFolder("notes.txt", target->ID);
    target->importFile(dropped("report.txt", "two").c_str());
    target->importFile(dropped("notes.txt").c_str());
    target->importFile(dropped("new.txt").c_str());
    target->importFile(dropped("Report.txt").c_str());
    EXPECT_EQ(treeOf(target->ID), "new.txt=1 notes.txt[] Report.txt=1 report.txt=2")
        << "a second version, no second item; a folder of the name left alone; names match exactly";
    const ItemPointer report = loadItem(target->ID)->findChild("report.txt");
    ASSERT_TRUE(report);
    // The cast to a reference throws if the item is no THE_FILE, so the test fails here instead of
    // reading through a null pointer.
    const int fileId = dynamic_cast<THE_FILE&>(*report).fileId;
    EXPECT_EQ(versionColumn(fileId, 2, "description"), "");
    EXPECT_EQ(storedBytes(storageOf(fileId, 2)), "two");
}

TEST_P(ImportTest, ADirectoryBecomesAFolderOrFillsTheOneOfItsName)
{
    const ItemPointer existing = realFolder("Project", target->ID);
    newFile("plan.txt", existing->ID, source("plan.txt", "old"));
    dropped("Project/plan.txt", "new");
    dropped("Project/.hidden");
    dropped("Project/docs/a.txt");
    // Made directly, because dropped always writes a file; it must still arrive as "empty[]".
    std::filesystem::create_directories(drop + "/Project/empty");
    dropped("Fresh/b.txt");
    target->importDirectory((drop + "/Project").c_str());
    target->importDirectory((drop + "/Fresh").c_str());
    EXPECT_EQ(treeOf(target->ID), "Fresh[b.txt=1] Project[.hidden=1 docs[a.txt=1] empty[] plan.txt=2]");
}

TEST_P(ImportTest, APathWithoutASlashDoesNothing)
{
    dropped("report");
    // Counted after the setup, so only rows added by the two imports could change it.
    const std::string before = rowCount();
    target->importFile("report");
    target->importDirectory("report");
    EXPECT_EQ(rowCount(), before);
}

TEST_P(ImportTest, ALinkToADirectoryAboveIsNotEnteredAndAFifoIsSkipped)
{
    dropped("Loop/a.txt");
    // Following this link would lead back into Loop without end.
    std::filesystem::create_directory_symlink(drop + "/Loop", drop + "/Loop/back");
    dropped("Loop/sub/b.txt");
    // This one points to a sibling, not upwards; entering it would list b.txt a second time.
    std::filesystem::create_directory_symlink(drop + "/Loop/sub", drop + "/Loop/sideways");
    // Opening a FIFO for reading normally blocks until a writer comes, so an import that tried
    // would hang the test.
    ASSERT_EQ(::mkfifo((drop + "/Loop/pipe").c_str(), 0600), 0);
    writeBytes(work / "outside.txt", "linked");
    std::filesystem::create_symlink(work / "outside.txt", drop + "/Loop/file-link.txt");
    target->importDirectory((drop + "/Loop").c_str());
    EXPECT_EQ(treeOf(target->ID), "Loop[a.txt=1 file-link.txt=1 sub[b.txt=1]]")
        << "no link to a directory entered, the FIFO skipped, a link to a file taken";
}

TEST_P(ImportTest, WithoutAddItemsTheImportEndsAndWhatCameBeforeStays)
{
    const ItemPointer shared = realFolder("Shared", target->ID);
    realFolder("A-open", shared->ID);
    const ItemPointer closed = realFolder("B-closed", shared->ID);
    dropAcl(closed->ID);
    // Grants seeing and modifying but not adding, so the file z.txt cannot be created below
    // B-closed.
    addAcl(closed->ID, 1, ItemPermission::seeContents | ItemPermission::modify);
    dropped("Shared/A-open/y.txt");
    dropped("Shared/B-closed/z.txt");
    dropped("Shared/C-later/w.txt");
    // The folders were loaded before their ACL changed, so the import starts from items read
    // afresh.
    releaseLoadedItems();
    const ItemPointer reloaded = loadItem(target->ID);
    EXPECT_EQ(outcome([&] { reloaded->importDirectory((drop + "/Shared").c_str()); }),
              "ItemError: Permission on target denied");
    // The prefixes A, B and C fix the expected order: y.txt is in before the refusal and is not
    // rolled back, and C-later is never created.
    EXPECT_EQ(treeOf(target->ID), "Shared[A-open[y.txt=1] B-closed[]]");
}

TEST_P(ImportTest, DroppedFilesAreTakenWhereTheFileKindLies)
{
    const ItemPointer file(newFile("a.txt", target->ID, source("a.txt", "a")).get());
    // The last case shows that being a container is not enough.
    const struct {
        const char* name;
        ItemPointer item;
        bool accepts;
    } cases[] = {
        {"a folder", target, true},
        {"a source folder", mapped, true},
        {"a file", file, false},
        {"a container of another kind", folder("Other"), false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.item->acceptsDroppedFiles(), c.accepts) << c.name;
}

// With one engine listed, each test above runs once, on SQLite.
INSTANTIATE_TEST_SUITE_P(Engines, ImportTest, ::testing::Values(Engine::sqlite), engineName);

} // namespace
