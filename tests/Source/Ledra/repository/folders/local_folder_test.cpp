// Folders mapped to local directories, on both engines: sync and source folders made
// through their dialogs (the mapping row, the directory, the first release), the
// mapping read per user and computer, the paths of items and releases below mapped
// folders, the directories that saving folders creates and renames (never over
// something else, never outside the mapped directory), the dates of folder
// references, and purging a local folder with its mappings.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "Source/Ledra/repository/folders/folder_factories.h"
#include "Source/Ledra/repository/folders/local_folder.h"
#include "Source/Ledra/repository/items/item_dates.h"
#include "Source/Ledra/repository/items/item_kinds.h"
#include "Source/Ledra/repository/items/item_loader.h"
#include "Source/Ledra/repository/session/ledra_data_module.h"
#include "qor/detail/os.h"
#include "qor/exceptions.h"
#include "qor/vcl/qt_text.h"
#include "qor/vcl/transaction.h"
#include "tests/qor/support.h"
#include "tests/support/local_folder_rows.h"
#include "tests/support/typed_create_dialog.h"

namespace {

using namespace qor_test;
using qor::STRING;

std::string computerName() { return bytes(getComputerName()); }

// lstat does not follow a symbolic link, so a link to a directory counts as no folder here. A path
// that does not exist gives false too, which means a failed expectation does not tell a missing
// entry from one of another type.
bool isFolder(const std::string& path)
{
    struct stat info;
    return ::lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// The fixture for every test below. It gives a test a temporary directory to map folders to and
// the company volume as default parent. Files and directories are checked on disk and rows through
// SQL, so a test sees both halves of what a save did.
class LocalFolders : public LocalFolderRows {
protected:
    // A skip in the base SetUp returns from that function alone, so IsSkipped has to be asked here
    // before the volume is loaded; otherwise the load would run in a test that has been given up.
    void SetUp() override
    {
        ItemRows::SetUp();
        if (IsSkipped())
            return;
        company = getCompanyVolume();
    }

    // A sync or source folder made as the user makes it, below the company folder
    // unless a parent is given.
    ItemPointer create(int kind, const char* name, const std::string& path, ReleaseNumbers release = {},
                       THE_ITEM* parent = nullptr)
    {
        // The dialog holds the answers and has to be filled before createWithDialog runs. The
        // second argument is the description, which the first test reads back as "typed". With the
        // default release of 0.0.0 a source folder gets no release below it.
        TypedCreateDialog dialog(name, "typed");
        dialog.localPath = path.c_str();
        dialog.release = release;
        return findFactory(kind)->createWithDialog(parent ? parent : company.get());
    }

    // The item read again from its row.
    static ItemPointer reload(int id)
    {
        // The cache is emptied first so that loadItem builds a new object from the row. Otherwise
        // a test could be handed the object it has just changed, and would then check memory
        // instead of what was stored.
        resetItemCache(nullptr);
        return loadItem(id);
    }

    // A row of kind folder put into the database directly, visible to alice.
    void addFolderRow(int id, int parent, const std::string& name) const
    {
        // Going around save means that no directory is made and the name is not checked, which is
        // how names such as ".." get into the table. The name is put into the statement as it is,
        // so it must not contain a single quote.
        run("insert into item_tree ( id, parentid, copyid, volume_id, item_type, name, createdby, createddate, "
            "modifieddate ) values ( " + std::to_string(id) + ", " + std::to_string(parent) + ", 0, " +
            std::to_string(company->ID) + ", 0, '" + name + "', 1, '2024-01-01', '2024-01-01' )");
        // The entry is for user 1, and -1 sets every permission bit.
        addAcl(id, 1, -1);
    }

    TempFolder local;
    ItemPointer company;
};

// The cast to a reference throws std::bad_cast if the item is not a local folder, so a wrong kind
// fails the test at once. The reference is valid while the item lives; in
// mapped(reload(id)).localPath the temporary pointer lasts to the end of the whole expression.
THE_LOCAL_FOLDER& mapped(const ItemPointer& item) { return dynamic_cast<THE_LOCAL_FOLDER&>(*item); }

TEST_P(LocalFolders, ASyncFolderIsMappedToItsTypedDirectoryWithAFinalSlash)
{
    const ItemPointer sync = create(ItemKind::syncFolder, "Work", local / "work");
    ASSERT_TRUE(sync);
    EXPECT_EQ(sync->getKind(), ItemKind::syncFolder);
    EXPECT_EQ(bytes(sync->NAME), "Work");
    EXPECT_EQ(bytes(sync->description), "typed");
    EXPECT_EQ(sync->PARENTID, company->ID);
    EXPECT_EQ(bytes(mapped(sync).localPath), local / "work/");
    // mappingsOf writes a row as user@computer:path followed by a semicolon. The operator / binds
    // before +, so local / "work/;" is built first and the semicolon at its end closes the row; it
    // is not part of the directory. Comparing the whole text also proves that there is no second
    // row.
    EXPECT_EQ(mappingsOf(sync->ID), "1@" + computerName() + ":" + local / "work/;");
    // The save has to put the id of the new mapping row into the object, as later saves of the
    // same object find their row by it.
    EXPECT_EQ(std::to_string(mapped(sync).localFolderId),
              firstValue(("select id from i_local_folder where folder_id = " + std::to_string(sync->ID)).c_str()));
    EXPECT_TRUE(isFolder(local / "work")) << "the directory is made";
    EXPECT_EQ(bytes(sync->getPath(nullptr)), local / "work/");

    // A path typed with its slash is stored unchanged: the slash is added where it is missing, not
    // doubled to "other//".
    const ItemPointer typedWithSlash = create(ItemKind::syncFolder, "Other", local / "other/");
    EXPECT_EQ(mappingsOf(typedWithSlash->ID), "1@" + computerName() + ":" + local / "other/;");
}

TEST_P(LocalFolders, AnEmptyPathWritesNoRowAndKeepsTheOneWrittenBefore)
{
    const ItemPointer unmapped = create(ItemKind::syncFolder, "Nowhere", "");
    ASSERT_TRUE(unmapped);
    EXPECT_EQ(mappingsOf(unmapped->ID), "");
    EXPECT_EQ(bytes(unmapped->getPath(nullptr)), "");

    // The row is written after the folder was created without a path, so the folder has to be
    // loaded again before the object knows of it.
    addMapping(50, unmapped->ID, 1, computerName(), "/kept/");
    const ItemPointer loaded = reload(unmapped->ID);
    ASSERT_EQ(bytes(mapped(loaded).localPath), "/kept/");
    // Clearing the path in memory and saving is not a way to remove a mapping: the row keeps
    // "/kept/", and the next load brings that path back.
    mapped(loaded).localPath = "";
    loaded->save();
    EXPECT_EQ(mappingsOf(unmapped->ID), "1@" + computerName() + ":/kept/;");
    EXPECT_EQ(bytes(mapped(reload(unmapped->ID)).localPath), "/kept/");
}

TEST_P(LocalFolders, EachComputerAndUserLoadsItsOwnRow)
{
    const ItemPointer sync = create(ItemKind::syncFolder, "Shared", "");
    const int id = sync->ID;
    // Three rows for one folder, and just one fits both the user and the computer. Row 61 has the
    // right user on another computer, row 62 the right computer for another user. Row 63 fits
    // although its computer name is stored in the other case, and its path gets the final slash
    // when it is loaded.
    addMapping(61, id, 1, "another-computer", "/elsewhere/");
    addMapping(62, id, 2, computerName(), "/bobs/");
    addMapping(63, id, 1, otherCase(computerName()), "/mine"); // stored without the final '/'
    const ItemPointer loaded = reload(id);
    EXPECT_EQ(bytes(mapped(loaded).localPath), "/mine/");
    EXPECT_EQ(mapped(loaded).localFolderId, 63);

    // The same user on the other computer: its own row, whatever the case stored.
    run("update i_local_folder set machine = '" + otherCase(computerName()) + "' where id = 61");
    // The two updates exchange the computers of rows 61 and 63. Row 61 now carries this computer's
    // name in the other case, so the same user gets "/elsewhere/" where "/mine/" was loaded
    // before.
    run("update i_local_folder set machine = 'another-computer' where id = 63");
    EXPECT_EQ(bytes(mapped(reload(id)).localPath), "/elsewhere/");

    addAcl(id, 2, ItemPermission::seeContents); // bob sees the folder
    // The mapping follows whoever is logged in at the time of the load. Row 62, passed over until
    // now, is the one that fits user 2 on this computer.
    logIn(2);
    EXPECT_EQ(bytes(mapped(reload(id)).localPath), "/bobs/");
}

TEST_P(LocalFolders, OfSeveralRowsTheLowestIdIsLoadedAndSaved)
{
    const ItemPointer sync = create(ItemKind::syncFolder, "Twice", "");
    // The higher id is inserted first, so a query without an order, which may return rows as they
    // were inserted, would be likely to pick 72 and fail here.
    addMapping(72, sync->ID, 1, computerName(), "/second/");
    addMapping(71, sync->ID, 1, computerName(), "/first/");
    const ItemPointer loaded = reload(sync->ID);
    EXPECT_EQ(mapped(loaded).localFolderId, 71);
    EXPECT_EQ(bytes(mapped(loaded).localPath), "/first/");
    // The save has to go to the row that was loaded. An update by folder, user and computer would
    // change row 72 as well, which the last expectation rules out.
    mapped(loaded).localPath = STRING(local.root.c_str()) + "/changed/";
    loaded->save();
    EXPECT_EQ(firstValue("select local_path from i_local_folder where id = 71"), local / "changed/");
    EXPECT_EQ(firstValue("select local_path from i_local_folder where id = 72"), "/second/");
}

TEST_P(LocalFolders, APathSavedAfterItsRowWasDeletedGetsANewRow)
{
    const ItemPointer sync = create(ItemKind::syncFolder, "Gone", local / "gone");
    // The loaded object remembers the id of its mapping row. Once that row is deleted the id
    // points to nothing, and an update by it would change no row and lose the path without an
    // error.
    const ItemPointer loaded = reload(sync->ID);
    run("delete from i_local_folder");
    mapped(loaded).localPath = STRING(local.root.c_str()) + "/again/";
    loaded->save();
    EXPECT_EQ(mappingsOf(sync->ID), "1@" + computerName() + ":" + local / "again/;");
    // The object has taken over the id of the row that replaced the deleted one, so another save
    // of it would find its row again.
    EXPECT_EQ(mapped(reload(sync->ID)).localFolderId, mapped(loaded).localFolderId);
}

TEST_P(LocalFolders, ASourceFolderGetsItsFirstReleaseOnlyForANumberAboveZero)
{
    // All three numbers are zero, so the folder is made without a child. Below, a patch number of
    // 1 alone is enough for a release: one number above zero decides, not the major one.
    const ItemPointer none = create(ItemKind::sourceFolder, "Plain", local / "plain", {0, 0, 0});
    ASSERT_TRUE(none);
    EXPECT_EQ(none->getKind(), ItemKind::sourceFolder);
    EXPECT_EQ(firstValue(("select count(*) from item_tree where parentid = " + std::to_string(none->ID)).c_str()), "0");

    const ItemPointer source = create(ItemKind::sourceFolder, "Product", local / "product", {0, 0, 1});
    ASSERT_TRUE(source);
    // The tail shared by the queries that follow. They read the one child of the folder without
    // knowing its id, which holds because the count was asserted to be 1 before.
    const std::string below = "from item_tree where parentid = " + std::to_string(source->ID);
    ASSERT_EQ(firstValue(("select count(*) " + below).c_str()), "1");
    EXPECT_EQ(firstValue(("select name " + below).c_str()), "0.0.1");
    EXPECT_EQ(firstValue(("select item_type " + below).c_str()), std::to_string(ItemKind::release));
    EXPECT_EQ(firstValue(("select major_release || '.' || minor_release || '.' || patch_release " + below).c_str()),
              "0.0.1");
    EXPECT_EQ(firstValue(("select coalesce(description, '') " + below).c_str()), "");
    EXPECT_EQ(mappingsOf(source->ID), "1@" + computerName() + ":" + local / "product/;");

    // A release read back keeps its numbers, and shares its folder's directory.
    const ItemPointer release = reload(std::stoi(firstValue(("select id " + below).c_str())));
    const auto& numbers = dynamic_cast<THE_RELEASE_FOLDER&>(*release);
    EXPECT_EQ(numbers.majorRelease, 0);
    EXPECT_EQ(numbers.minorRelease, 0);
    EXPECT_EQ(numbers.patchRelease, 1);
    EXPECT_EQ(bytes(release->getPath(nullptr)), local / "product/");
    EXPECT_FALSE(onDisk(local / "product/0.0.1")) << "no directory of the release's own";
}

TEST_P(LocalFolders, ACopiedReleaseTakesItsNumbersFromTheNewName)
{
    const ItemPointer source = create(ItemKind::sourceFolder, "Copied", local / "copied");
    // make gives an item that is not stored yet, unlike store. The numbers and the description can
    // therefore be set before the first save. The minor number is left alone and is expected as 0
    // in the row.
    const ItemPointer original = make(ItemKind::release, "1.0.150", source->ID);
    auto& numbers = dynamic_cast<THE_RELEASE_FOLDER&>(*original);
    numbers.majorRelease = 1;
    numbers.patchRelease = 150;
    original->description = "the first";
    original->save();
    const FACTORY_BASE* factory = findFactory(ItemKind::release);
    const ItemPointer target = create(ItemKind::sourceFolder, "Target", local / "target");
    const std::string numbersOf = "major_release || '.' || minor_release || '.' || patch_release || ':' || "
                                  "coalesce(description, '') || ':' || copyid";
    struct Case {
        const char* newName;
        std::string result;
        std::string row; // name:numbers:description:copyid
    };
    const std::string from = std::to_string(original->ID);
    const std::vector<Case> cases = {
        {"", "ok", "1.0.150:1.0.150:the first:" + from},
        {"3.1", "ok", "3.1:3.1.0::" + from},
        {"4.2.7.9", "ok", "4.2.7.9:4.2.7::" + from},
        {"3.x", "BadNumericFormatError: Bad Numeric Format: x", ""},
        {"2147483648.0.0", "IntegerOverflowError: Integer Overflow: 2147483648", ""},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.newName);
        // The target collects the copies of the earlier cases, so a refused copy is checked
        // against the count just before it and not against zero.
        const std::string before = firstValue(("select count(*) from item_tree where parentid = " +
                                               std::to_string(target->ID)).c_str());
        ItemPointer copy;
        EXPECT_EQ(outcome([&] { copy = factory->createCopy(target.get(), *original, test.newName); }), test.result);
        if (test.row.empty()) {
            EXPECT_EQ(firstValue(("select count(*) from item_tree where parentid = " + std::to_string(target->ID))
                                     .c_str()),
                      before);
            continue;
        }
        ASSERT_TRUE(copy);
        EXPECT_EQ(columnOf(copy->ID, "name") + ":" + columnOf(copy->ID, numbersOf.c_str()), test.row);
    }
    // An item of another kind is answered with a null pointer and not with an exception, so a
    // caller has to test the result before using it.
    const ItemPointer plain = store(ItemKind::folder, "plain", source->ID);
    EXPECT_FALSE(factory->createCopy(target.get(), *plain, "5.0.0")) << "only a release is copied as one";
}

TEST_P(LocalFolders, PathsFollowTheMappedFolders)
{
    const ItemPointer source = create(ItemKind::sourceFolder, "Source", local / "src");
    const ItemPointer release = store(ItemKind::release, "1.0.0", source->ID);
    const ItemPointer patch = store(ItemKind::release, "1.0.1", release->ID);
    const ItemPointer inRelease = store(ItemKind::folder, "docs", patch->ID);
    const ItemPointer unmappedSync = create(ItemKind::syncFolder, "inner", "", {}, source.get());
    const ItemPointer outside = create(ItemKind::syncFolder, "outside", "");
    const ItemPointer mappedRelease = store(ItemKind::release, "2.0.0", source->ID);
    // Stored without the final slash, to show that a release's own mapping is completed on loading
    // like that of a sync folder.
    addMapping(80, mappedRelease->ID, 1, computerName(), "/releases/two");

    struct Case {
        const char* what;
        int id;
        std::string path;
    };
    // A release without a mapping adds nothing to the path, however deep releases are nested:
    // "docs" in 1.0.1 in 1.0.0 lies at src/docs/. A local folder without a mapping adds its name
    // like a plain folder if something above it is mapped, as in src/inner/. With nothing mapped
    // above, the path is empty. A mapping of the item's own comes before anything above it.
    const Case cases[] = {
        {"a release without a mapping of its own", release->ID, local / "src/"},
        {"a release below a release", patch->ID, local / "src/"},
        {"a folder in a release", inRelease->ID, local / "src/docs/"},
        {"a local folder without mapping inside a mapped one", unmappedSync->ID, local / "src/inner/"},
        {"a local folder without mapping outside", outside->ID, ""},
        {"a release mapped on its own", mappedRelease->ID, "/releases/two/"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(bytes(reload(c.id)->getPath(nullptr)), c.path) << c.what;
}

TEST_P(LocalFolders, AFolderBelowAMappedFolderMakesItsDirectoryOnce)
{
    const ItemPointer source = create(ItemKind::sourceFolder, "Source", local / "src");
    const ItemPointer made = store(ItemKind::folder, "A", source->ID);
    ASSERT_TRUE(isFolder(local / "src/A"));
    writeBytes(local / "src/A/inside", "kept");
    // The inode number is kept to compare later: a directory removed and made again would likely
    // get another one, and would have lost the file inside.
    struct stat before {};
    ASSERT_EQ(::stat((local / "src/A").c_str(), &before), 0);

    // Both kinds of save are tried, one of the object that made the directory and one of an object
    // read from the row. Neither may fail because the directory exists already.
    made->save();
    reload(made->ID)->save();
    struct stat after {};
    ASSERT_EQ(::stat((local / "src/A").c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino) << "the same directory";
    EXPECT_EQ(readBytes(local / "src/A/inside"), "kept");
}

TEST_P(LocalFolders, RenamingAFolderRenamesItsDirectoryButNeverOverAnother)
{
    // The empty directory is a case of its own because POSIX rename replaces an empty target
    // directory without an error. A plain rename would pass the case with a file in B and still
    // destroy this one.
    enum class Target { none, file, folder, emptyFolder };
    const struct {
        const char* what;
        Target target;
    } cases[] = {
        {"B is free", Target::none},
        {"B is a file", Target::file},
        {"B is a directory", Target::folder},
        {"B is an empty directory", Target::emptyFolder},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Every case gets its own directory, so that the A and B left by one do not decide the
        // next. The folder's name is taken from the case for the same reason, as all of them share
        // one parent.
        TempFolder dir;
        const ItemPointer source = create(ItemKind::sourceFolder, c.what, dir / "src");
        const int id = store(ItemKind::folder, "A", source->ID)->ID;
        writeBytes(dir / "src/A/inside", "a");
        if (c.target == Target::file)
            writeBytes(dir / "src/B", "b");
        if (c.target == Target::folder || c.target == Target::emptyFolder)
            ::mkdir((dir / "src/B").c_str(), 0700);
        if (c.target == Target::folder)
            writeBytes(dir / "src/B/own", "b");

        const ItemPointer loaded = reload(id);
        loaded->setName("B");
        // A taken name on disk does not fail the save. The row is called B and the directory stays
        // A, so from here on the two names differ.
        EXPECT_EQ(outcome([&] { loaded->save(); }), "ok");
        EXPECT_EQ(columnOf(id, "name"), "B");
        if (c.target == Target::none) {
            EXPECT_FALSE(onDisk(dir / "src/A"));
            EXPECT_EQ(readBytes(dir / "src/B/inside"), "a");
            continue;
        }
        EXPECT_EQ(readBytes(dir / "src/A/inside"), "a");
        EXPECT_EQ(contentOf(dir / "src/B/inside"), std::nullopt);
        if (c.target == Target::file) {
            EXPECT_EQ(readBytes(dir / "src/B"), "b");
        } else if (c.target == Target::folder) {
            EXPECT_EQ(readBytes(dir / "src/B/own"), "b");
        }
    }
}

// The directory of the new name appears between the save's look and its rename.
int makeTargetThenRename(const char* from, const char* to)
{
    ::mkdir(to, 0700);
    // This has to go through systemCalls, the table that stays unchanged. Through calls it would
    // reach itself, as that entry points to this function during the test.
    return qor::os::systemCalls.renameNoReplace(from, to);
}

TEST_P(LocalFolders, ADirectoryThatAppearsJustBeforeTheRenameIsLeftAlone)
{
    const ItemPointer source = create(ItemKind::sourceFolder, "Source", local / "src");
    const int id = store(ItemKind::folder, "A", source->ID)->ID;
    writeBytes(local / "src/A/inside", "a");
    const ItemPointer loaded = reload(id);
    loaded->setName("B");
    // Put in place after the folder was stored and loaded, so that the save under test is what
    // meets it. The outcome is kept in a string and the real calls are restored before the first
    // expectation, which keeps the replacement out of later tests.
    qor::os::calls.renameNoReplace = &makeTargetThenRename;
    const std::string result = outcome([&] { loaded->save(); });
    qor::os::calls = qor::os::systemCalls;
    EXPECT_EQ(result, "ok");
    EXPECT_EQ(columnOf(id, "name"), "B");
    EXPECT_EQ(readBytes(local / "src/A/inside"), "a");
    EXPECT_TRUE(isFolder(local / "src/B"));
    EXPECT_FALSE(onDisk(local / "src/B/inside"));
}

TEST_P(LocalFolders, OnlyAFolderReadFromItsRowRenamesItsDirectory)
{
    const ItemPointer source = create(ItemKind::sourceFolder, "Source", local / "src");
    const ItemPointer made = store(ItemKind::folder, "A", source->ID);
    // The rename on disk goes from the name as loaded to the new one. This object was stored but
    // not read from its row, so it has no loaded name and the save leaves the directory A where it
    // is, although the row says B.
    made->setName("B");
    made->save();
    EXPECT_TRUE(isFolder(local / "src/A")) << "stored, but not read since: no name as loaded";
    EXPECT_FALSE(onDisk(local / "src/B"));

    // Moved to another parent: no directory made, none moved; also when renamed at
    // once to take the name of another item's directory there.
    const ItemPointer other = store(ItemKind::folder, "Other", source->ID);
    store(ItemKind::folder, "B", other->ID); // the name the moved folder was read with
    writeBytes(local / "src/Other/B/own", "namesake's");
    const ItemPointer moved = reload(made->ID);
    // The item was read as B and is now C below Other. Joining the old name to the new parent
    // would give Other/B, which belongs to another item; a rename from there to Other/C would
    // carry off the namesake's file.
    moved->moveTo(other.get(), "C");
    moved->save();
    EXPECT_TRUE(isFolder(local / "src/A"));
    EXPECT_EQ(readBytes(local / "src/Other/B/own"), "namesake's");
    EXPECT_FALSE(onDisk(local / "src/Other/C"));
    EXPECT_EQ(columnOf(made->ID, "parentId"), std::to_string(other->ID));
}

TEST_P(LocalFolders, NamesThatLeaveTheMappedDirectoryMoveNothing)
{
    // Beside the mapped directory: what "x/../../y" and ".." would reach.
    ::mkdir((local / "y").c_str(), 0700);
    writeBytes(local / "y/inside", "y");
    const ItemPointer source = create(ItemKind::sourceFolder, "Source", local / "src");
    int id = 100;
    for (const char* name : {"..", "x/../../y", "../y"}) {
        SCOPED_TRACE(name);
        // The ids run from 101 to 103, and the new name is built from them: z101 for "..". From
        // local/src the name "x/../../y" would lead to local/y, and ".." to local itself.
        addFolderRow(++id, source->ID, name);
        const ItemPointer loaded = reload(id);
        ASSERT_TRUE(loaded);
        EXPECT_EQ(bytes(loaded->getPath(nullptr)), "") << "no path for such a name";
        loaded->save();
        const std::string newName = "z" + std::to_string(id);
        // The new name is harmless, but the old one still leads outside. The save stores the row
        // and does nothing on disk: it neither moves what the old name reaches nor makes a
        // directory for the new name.
        loaded->setName(newName.c_str());
        EXPECT_EQ(outcome([&] { loaded->save(); }), "ok");
        EXPECT_EQ(readBytes(local / "y/inside"), "y");
        EXPECT_TRUE(isFolder(local / "src"));
        EXPECT_FALSE(onDisk(local / ("src/" + newName)));
        EXPECT_FALSE(onDisk(local / newName));
    }
}

TEST_P(LocalFolders, AMappedFolderRenamedMovesNoDirectoryOfItsName)
{
    // The mapped directory is missing on this computer; a directory beside it has the
    // folder's old name.
    const ItemPointer sync = create(ItemKind::syncFolder, "Docs", "");
    // The mapping row is written directly, so local/work is not made. A mapped folder gets its
    // directory from the mapping and not from its name, so renaming it from Docs to Stuff has
    // nothing to rename, and saving it does not make the missing directory either.
    addMapping(90, sync->ID, 1, computerName(), local / "work/");
    ::mkdir((local / "Docs").c_str(), 0700);
    const ItemPointer loaded = reload(sync->ID);
    loaded->setName("Stuff");
    loaded->save();
    EXPECT_TRUE(isFolder(local / "Docs"));
    EXPECT_FALSE(onDisk(local / "work"));
}

TEST_P(LocalFolders, ADirectoryThatCannotBeMadeUndoesTheRow)
{
    // Two levels are missing, and a save makes the last one alone, so the system answers ENOENT.
    // The directory is made within the save's transaction, so its failure takes the item row and
    // the mapping row back.
    const std::string path = local / "missing/deeper";
    const std::string rowsBefore = rowCount();
    const std::string result = outcome([&] { create(ItemKind::syncFolder, "Deep", path); });
    EXPECT_EQ(result, "MakeDirectoryError: Directory Creation Failed: " + path + ": Caused by: " + std::strerror(ENOENT));
    EXPECT_EQ(rowCount(), rowsBefore) << "no item row";
    EXPECT_EQ(rowCount("i_local_folder"), "0") << "no mapping";

    // Below a mapped folder likewise.
    const ItemPointer source = create(ItemKind::sourceFolder, "Source", local / "src");
    ::rmdir((local / "src").c_str());
    const std::string below = outcome([&] { store(ItemKind::folder, "Lost", source->ID); });
    // rfind with position 0 is a test for the beginning of the text; the path and the cause after
    // it are left open.
    EXPECT_EQ(below.rfind("MakeDirectoryError: Directory Creation Failed", 0), 0u) << below;
    EXPECT_EQ(firstValue("select count(*) from item_tree where name = 'Lost'"), "0");
}

TEST_P(LocalFolders, ARowUndoneByTheCallerTakesItsDirectoryWorkBack)
{
    const ItemPointer source = create(ItemKind::sourceFolder, "Source", local / "src");
    const int id = store(ItemKind::folder, "A", source->ID)->ID;
    {
        // Nothing commits this transaction, so its destructor rolls it back at the end of the
        // block. The saves inside succeed and their directories are there until then, which shows
        // that the work on disk is undone with the outermost transaction and not settled when a
        // single save ends.
        qor::vcl::Transaction undone(TLedraDataModule::databaseName);
        store(ItemKind::folder, "New", source->ID);
        EXPECT_TRUE(isFolder(local / "src/New"));
        const ItemPointer renamed = reload(id);
        renamed->setName("B");
        renamed->save();
        EXPECT_TRUE(isFolder(local / "src/B"));
    }
    // Both kinds of work are reversed: the new directory is removed, and the renamed one goes from
    // B back to A to match the row.
    EXPECT_FALSE(onDisk(local / "src/New"));
    EXPECT_TRUE(isFolder(local / "src/A"));
    EXPECT_FALSE(onDisk(local / "src/B"));
    EXPECT_EQ(columnOf(id, "name"), "A");
}

// What a save may change of an item in memory, as one text.
std::string memoryOf(const THE_ITEM& item)
{
    // The loaded name and volume are included because a later save compares against them. If a
    // failed save had already moved them on, the next attempt would see no rename to do.
    return std::to_string(item.ID) + " " + bytes(item.NAME) + " " + bytes(item.loadedName) + " " +
           std::to_string(item.VOLUME_ID) + " " + std::to_string(item.loadedVolumeId) + " " +
           std::to_string(item.CREATEDBY) + " " + std::to_string(item.modifiedDate) + " " +
           std::to_string(item.permissions) + " " + std::to_string(item.acl.size());
}

// n times the character, whose UTF-8 form is given, as a name typed in a window: in
// Windows-1252 where each character has a form there, else in UTF-8.
STRING repeated(int n, const std::string& character)
{
    std::string text;
    for (int i = 0; i < n; ++i)
        text += character;
    return qor::vcl::fromQString(QString::fromStdString(text));
}

TEST_P(LocalFolders, NamesAreBoundedBeforeAnythingIsWritten)
{
    const std::string tooLong = "ItemError: Item name too long: at most 255 characters and 255 bytes in UTF-8";
    // A directory so deep that a name of 255 bytes below it makes a path beyond what
    // the system takes (PATH_MAX), though the name itself would fit.
    std::string deep = local / "deep";
    // Each step adds 201 bytes and the loop ends at 3900 or more. With a slash and a name of 255
    // bytes the path has at least 4156 bytes, above the 4096 of Linux, while each part stays
    // within the 255 bytes a name may have.
    while (deep.size() < 3900)
        deep += "/" + std::string(200, 'd');
    // The levels are made here because a save would make just the last one. The source folder
    // mapped to this path afterwards finds its directory present and accepts it.
    std::filesystem::create_directories(deep);
    const ItemPointer shallowFolder = create(ItemKind::sourceFolder, "Shallow", local / "shallow");
    const ItemPointer deepFolder = create(ItemKind::sourceFolder, "Deep", deep);
    const std::string pathTooLong = std::string(": Caused by: ") + std::strerror(ENAMETOOLONG);

    enum class Answer { stored, tooLong, directoryRefused };
    // Folder and file have separate answers because a file has no directory of its own: in the
    // deep parent the folder is refused by the system while the file is stored. The two-byte rows
    // show the limit in bytes: 127 characters make 254 bytes and fit, 128 make 256 and do not,
    // though both are far below 255 characters.
    const struct {
        const char* label;
        int length;
        bool twoBytes; // each character two bytes in UTF-8, else ASCII
        bool deep;
        Answer folder;
        Answer file;
    } names[] = {
        {"255 ASCII characters", 255, false, false, Answer::stored, Answer::stored},
        {"256 ASCII characters", 256, false, false, Answer::tooLong, Answer::tooLong},
        {"127 two-byte characters, 254 bytes", 127, true, false, Answer::stored, Answer::stored},
        {"128 two-byte characters, 256 bytes", 128, true, false, Answer::tooLong, Answer::tooLong},
        {"255 characters whose directory the system refuses", 255, false, true, Answer::directoryRefused,
         Answer::stored},
    };
    // The names below one parent differ by their character: one for each kind and way;
    // of the two-byte ones, the Latin letters are held in Windows-1252, the Greek ones
    // in UTF-8.
    const struct {
        const char* label;
        int kind;
        bool rename;
        const char* ascii;
        const char* twoBytes;
    } ways[] = {
        {"a folder created", ItemKind::folder, false, "a", "\xc3\xa0"},  // à
        {"a folder renamed", ItemKind::folder, true, "b", "\xce\xb1"},   // α
        {"a file created", ItemKind::file, false, "c", "\xc3\xa9"},      // é
        {"a file renamed", ItemKind::file, true, "d", "\xce\xb2"},       // β
    };
    int n = 0;
    for (const auto& c : names) {
        for (const auto& way : ways) {
            SCOPED_TRACE(std::string(way.label) + ": " + c.label);
            const ItemPointer& parent = c.deep ? deepFolder : shallowFolder;
            const std::string directory = c.deep ? deep : local / "shallow";
            const STRING name = repeated(c.length, c.twoBytes ? way.twoBytes : way.ascii);
            const std::string path = directory + "/" + name.utf8Bytes();
            const std::string oldName = "Old " + std::to_string(++n);
            // Counted before the item exists. A renamed item is stored after this line, so the
            // number is compared for created items alone.
            const std::string rows = rowCount();

            ItemPointer item;
            if (way.rename) {
                // Stored under a short name and read again, since a rename on disk needs the name
                // as loaded. The long name then meets the check in the save, not in setName.
                item = reload(store(way.kind, oldName.c_str(), parent->ID)->ID);
                item->setName(name);
            } else {
                item = make(way.kind, "", parent->ID);
                item->setName(name);
            }
            // Taken after setName and before the save, so it holds the long name. A refused save
            // has to leave the object exactly so, without an id, a date or a loaded name it did
            // not have.
            const std::string inMemory = memoryOf(*item);
            const Answer answer = way.kind == ItemKind::folder ? c.folder : c.file;
            // The two ways fail in different calls: a new folder when its directory is made, a
            // renamed one when its directory is renamed, with WriteError. Both end with the same
            // cause from the system.
            const std::string refusedByTheSystem =
                (way.rename ? "WriteError: File Write Failed: " : "MakeDirectoryError: Directory Creation Failed: ") +
                path + pathTooLong;

            const std::string result = outcome([&] { item->save(); });
            const bool isFolderKind = way.kind == ItemKind::folder;
            if (answer == Answer::stored) {
                EXPECT_EQ(result, "ok");
                EXPECT_EQ(columnOf(item->ID, "name"), name.utf8Bytes());
                if (isFolderKind) {
                    EXPECT_TRUE(isFolder(path));
                }
                if (isFolderKind && way.rename) {
                    EXPECT_FALSE(onDisk(directory + "/" + oldName));
                }
                continue;
            }
            EXPECT_EQ(result, answer == Answer::tooLong ? tooLong : refusedByTheSystem);
            EXPECT_EQ(memoryOf(*item), inMemory);
            EXPECT_FALSE(onDisk(path));
            if (way.rename) {
                EXPECT_EQ(columnOf(item->ID, "name"), oldName);
                if (isFolderKind) {
                    EXPECT_TRUE(isFolder(directory + "/" + oldName));
                }
            } else {
                EXPECT_EQ(rowCount(), rows);
            }
        }
    }
}

TEST_P(LocalFolders, AFolderReferenceKeepsTheDatesItWasGiven)
{
    const ItemPointer sync = create(ItemKind::syncFolder, "Sync", local / "sync");
    const ItemPointer reference = make(ItemKind::folderReference, "Ref", sync->ID);
    // Every field has a value of its own, apart from the milliseconds, so exchanged fields or
    // exchanged dates would show in the comparison.
    const qor::vcl::LocalDateTime created{2001, 2, 3, 4, 5, 6, 0};
    const qor::vcl::LocalDateTime modified{2002, 3, 4, 5, 6, 7, 0};
    reference->createdDate = itemDateOf(created);
    reference->modifiedDate = itemDateOf(modified);
    reference->save();
    EXPECT_FALSE(onDisk(local / "sync/Ref")) << "a reference makes no directory";

    const qor::vcl::LocalDateTime later{2003, 4, 5, 6, 7, 8, 0};
    const ItemPointer loaded = reload(reference->ID);
    EXPECT_EQ(localDateTimeOfItemDate(loaded->createdDate), created);
    EXPECT_EQ(localDateTimeOfItemDate(loaded->modifiedDate), modified);
    // The second save is the one that could put in the current time, as the item now comes from a
    // row. The given date has to survive in the object and in the row, and the created date must
    // stay as it was.
    loaded->modifiedDate = itemDateOf(later);
    loaded->save();
    EXPECT_EQ(localDateTimeOfItemDate(loaded->modifiedDate), later) << "not the time of the save";
    const ItemPointer again = reload(reference->ID);
    EXPECT_EQ(localDateTimeOfItemDate(again->createdDate), created);
    EXPECT_EQ(localDateTimeOfItemDate(again->modifiedDate), later);
}

// A reference's created date and a release's numbers ask of a save what PostgreSQL's
// trigger asks of them, as a version's dates and numbers: Add Version, Delete Version
// or Modify; the modified date nothing, nor a local folder's created date, which its
// save does not write. Refused, the save changes nothing of the row.
TEST_P(LocalFolders, AReferencesCreatedDateAndAReleasesNumbersAskWhatTheTriggerAsks)
{
    const ItemPointer sync = create(ItemKind::syncFolder, "Sync", local / "sync");
    const ItemPointer reference = make(ItemKind::folderReference, "Ref", sync->ID);
    reference->save();
    const ItemPointer source = create(ItemKind::sourceFolder, "Source", local / "src");
    const ItemPointer release = store(ItemKind::release, "1.0.0", source->ID);
    constexpr int bobId = 2;
    using Change = void (*)(THE_ITEM&);
    const Change created = [](THE_ITEM& i) { i.createdDate = itemDateOf({2010, 1, 2, 3, 4, 5, 0}); };
    const Change modified = [](THE_ITEM& i) { i.modifiedDate = itemDateOf({2010, 1, 2, 3, 4, 5, 0}); };
    const Change major = [](THE_ITEM& i) { dynamic_cast<THE_RELEASE_FOLDER&>(i).majorRelease = 7; };
    const Change patch = [](THE_ITEM& i) { dynamic_cast<THE_RELEASE_FOLDER&>(i).patchRelease = 3; };
    const int versionRights = ItemPermission::addVersion | ItemPermission::deleteVersion | ItemPermission::modify;
    // Every right except the three that would do. A refusal then comes from the lack of those
    // three and not from some other right that happened to be missing.
    const int allBut = ItemPermission::all & ~versionRights;
    const std::string refused = "ItemError: Permission denied";
    const struct {
        const char* name;
        int id;
        Change change;
        const char* column;
        int bits; // bob's only entry on the item
        std::string outcome;
    } cases[] = {
        {"reference's created date, Add Version", reference->ID, created, "createddate", ItemPermission::addVersion, "ok"},
        {"reference's created date, Delete Version", reference->ID, created, "createddate",
         ItemPermission::deleteVersion, "ok"},
        {"reference's created date, Modify", reference->ID, created, "createddate", ItemPermission::modify, "ok"},
        {"reference's created date, all but those", reference->ID, created, "createddate", allBut, refused},
        {"reference's modified date, See Contents", reference->ID, modified, "modifieddate",
         ItemPermission::seeContents, "ok"},
        {"release's major number, Add Version", release->ID, major, "major_release", ItemPermission::addVersion, "ok"},
        {"release's patch number, Modify", release->ID, patch, "patch_release", ItemPermission::modify, "ok"},
        {"release's major number, all but those", release->ID, major, "major_release", allBut, refused},
        {"release's patch number, all but those", release->ID, patch, "patch_release", allBut, refused},
        {"sync folder's created date, See Contents", sync->ID, created, "createddate", ItemPermission::seeContents,
         "unwritten"},
    };
    const std::string row = "createddate || ':' || modifieddate || ':' || coalesce(major_release, 0) || ':' || "
                            "coalesce(minor_release, 0) || ':' || coalesce(patch_release, 0)";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        logIn(1);
        // There is no condition, so all items get the same dates, and each case starts from one
        // known state whatever the case before it wrote. The changes set 2010, major 7 or patch 3,
        // which differ from the values put here, so a written column shows.
        run("update item_tree set createddate = '2001-02-03T04:05:06.000', modifieddate = '2001-02-03T04:05:06.000'");
        run("update item_tree set major_release = 1, minor_release = 0, patch_release = 0 where id = " +
            std::to_string(release->ID));
        // The existing entries go first. What bob may do then rests on the single entry added
        // next, with exactly the bits of the case.
        dropAcl(c.id);
        addAcl(c.id, bobId, c.bits);
        const std::string before = columnOf(c.id, row.c_str());
        const std::string column = columnOf(c.id, c.column);
        releaseLoadedItems();
        logIn(bobId);
        const ItemPointer his = reload(c.id);
        ASSERT_TRUE(his);
        c.change(*his);
        // The outcome "unwritten" is a successful save too, so the result tells it from "ok" no
        // better than a glance at the exception would. The column makes the difference: it has to
        // change for "ok" and stay for "unwritten". For a refusal the whole row is compared.
        EXPECT_EQ(outcome([&] { his->save(); }), c.outcome == refused ? refused : "ok");
        if (c.outcome == refused)
            EXPECT_EQ(columnOf(c.id, row.c_str()), before) << "nothing changed";
        else
            EXPECT_EQ(columnOf(c.id, c.column) != column, c.outcome == "ok") << "the column changed";
    }
}

TEST_P(LocalFolders, PurgingALocalFolderTakesEveryMappingFromTheTrashOnly)
{
    const ItemPointer sync = create(ItemKind::syncFolder, "Old", local / "old");
    const ItemPointer kept = create(ItemKind::syncFolder, "Kept", local / "kept");
    // With the two rows made by the dialogs there are four mappings: three of the folder to be
    // purged, for two users and two computers, and one of a folder that stays.
    addMapping(91, sync->ID, 2, computerName(), "/bobs/");
    addMapping(92, sync->ID, 1, "another-computer", "/elsewhere/");

    try {
        // Outside the trash the purge has to throw before it deletes anything, mappings included,
        // which the count of 4 confirms. The catch is written out to compare the message as well
        // as the type.
        sync->purge();
        ADD_FAILURE() << "purged outside the trash";
    } catch (const ItemError& e) {
        EXPECT_STREQ(e.what(), "Cannot purge items not deleted");
    }
    EXPECT_EQ(rowCount("i_local_folder"), "4");

    sync->deleteItem();
    ASSERT_TRUE(sync->isInTrash());
    // The purge removes the mappings of other users and computers along with the caller's own,
    // since the folder they point to is gone for everyone. The row of the other folder shows that
    // the delete is limited to this one.
    sync->purge();
    EXPECT_EQ(columnOf(sync->ID, "id"), "");
    EXPECT_EQ(mappingsOf(sync->ID), "");
    EXPECT_EQ(mappingsOf(kept->ID), "1@" + computerName() + ":" + local / "kept/;");
    EXPECT_TRUE(isFolder(local / "old")) << "the directory stays";
}

// Each test above runs once on SQLite and once on PostgreSQL, so the SQL written in a test has to
// be valid on both.
INSTANTIATE_TEST_SUITE_P(Engines, LocalFolders, ::testing::Values(Engine::sqlite, Engine::postgres), engineName);

} // namespace
