// The folder kinds in a repository on both engines: which parent each kind accepts,
// the names of the volume roots, and the kinds each folder offers to create.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Source/Ledra/repository/files/file_kinds.h"
#include "Source/Ledra/repository/folders/folder_factories.h"
#include "Source/Ledra/repository/folders/local_folder.h"
#include "Source/Ledra/repository/items/item_kinds.h"
#include "Source/Ledra/repository/items/item_loader.h"
#include "Source/Ledra/repository/repository_services.h"
#include "tests/support/item_rows.h"
#include "tests/support/typed_create_dialog.h"

namespace {

using namespace qor_test;

// No unit registers the web folder's kind: a stand-in, a THE_WEB_FOLDER below
// anything.
void standInWebFolder()
{
    using namespace ItemKindFlags;
    standInKind<THE_WEB_FOLDER>(ItemKind::webFolder, "Web Folder", container | target | movable | copyable);
}

// The new-file dialog, installed while it lives.
class FileDialog : public FileCreateDialog {
public:
    // Needed because the deleted copy constructor below is also a declared constructor, which
    // keeps the compiler from supplying a default one.
    FileDialog() = default;
    // The installer member was given the address of this very object, so a copy would not be
    // installed in its own right.
    FileDialog(const FileDialog&) = delete;
    FileDialog& operator=(const FileDialog&) = delete;

    // Fixed answers are enough, since the tests create no file through this dialog and only look
    // at which kinds are on offer.
    qor::STRING getName() const override { return "file"; }
    qor::STRING getDescription() const override { return ""; }
    qor::STRING getFilePath() const override { return ""; }
    ItemPointer getTemplate() const override { return nullptr; }
    bool getReserve() const override { return false; }

private:
    const FileCreateFormInstaller installed{this};
};

class FolderKinds : public ItemRows {
protected:
    void SetUp() override
    {
        ItemRows::SetUp();
        if (IsSkipped())
            return;
        standInWebFolder();
    }

    // The codes of the kinds the item offers to create, in registry order.
    static std::vector<int> creatable(THE_ITEM& item)
    {
        // The list is filled by the item itself, so the result reflects the rules of its own class
        // as well as those of the kinds.
        FactoryList list;
        item.getCreatableFactories(list);
        std::vector<int> kinds;
        for (uint32_t i = 0; i < list.size(); ++i)
            kinds.push_back(list[i]->getItemType());
        return kinds;
    }
};

TEST_P(FolderKinds, EachKindAcceptsTheParentsOfTheKindTable)
{
    // These items are made first because they serve both as parents under test and as the places
    // where other parents are stored: the release needs the source folder, and the folder
    // reference the sync folder.
    const ItemPointer company = getCompanyVolume();
    const ItemPointer xsltRoot = getVolumeRoot(ItemKind::xsltFolder);
    const ItemPointer sync = store(ItemKind::syncFolder, "Sync", company->ID);
    const ItemPointer source = store(ItemKind::sourceFolder, "Source", company->ID);
    const ItemPointer release = store(ItemKind::release, "1.0.0", source->ID);
    const ItemPointer web = store(ItemKind::webFolder, "Web", company->ID);
    const ItemPointer belowWeb = store(ItemKind::folder, "Pages", web->ID);

    struct Parent {
        const char* name;
        ItemPointer item;
        // Whether the folder, sync folder, source folder, release, folder reference
        // and XSLT folder kinds accept it, in that order.
        const char* accepted;
    };
    // Each letter answers for one kind. For the sync folder, "yyynyn" means that it takes folders,
    // sync folders, source folders and folder references, but no releases and no XSLT folders. A
    // folder below a web folder takes only plain folders, unlike one at the top, and this still
    // holds two levels down.
    const Parent parents[] = {
        {"the virtual root", loadItem(-1), "ynnnnn"},
        {"a folder at the top", store(ItemKind::folder, "Top"), "yyynnn"},
        {"the company folder", company, "yyynnn"},
        {"a personal folder", getPersonalRoot(ItemKind::personalFolder), "yyynnn"},
        {"the bookmark folder", getPersonalRoot(ItemKind::bookmarkFolder), "yyynnn"},
        {"the XSLT volume root", xsltRoot, "yyynny"},
        {"an XSLT sub-folder", store(ItemKind::xsltFolder, "Reports", xsltRoot->ID), "yyynny"},
        {"the personal trash", getPersonalRoot(ItemKind::personalTrash), "nnnnnn"},
        {"the personal template folder", getPersonalRoot(ItemKind::personalTemplateFolder), "nnnnnn"},
        {"the public template folder", getVolumeRoot(ItemKind::publicTemplateFolder), "nnnnnn"},
        {"the archive root", getArchiveVolume(), "yyynnn"},
        {"a sync folder", sync, "yyynyn"},
        {"a folder reference", store(ItemKind::folderReference, "Ref", sync->ID), "yyynyn"},
        {"a source folder", source, "yyyynn"},
        {"a release", release, "yyyynn"},
        {"a web folder", web, "ynnnnn"},
        {"a folder below a web folder", belowWeb, "ynnnnn"},
        {"a folder two levels below a web folder", store(ItemKind::folder, "Deeper", belowWeb->ID), "ynnnnn"},
        {"an item that is no folder", folder("Container"), "nnnnnn"},
        {"no parent", nullptr, "nnnnnn"},
    };
    // The order must be that of the letters in the table, as the answers are joined into a string
    // and compared as a whole.
    const int kinds[] = {ItemKind::folder,  ItemKind::syncFolder,      ItemKind::sourceFolder,
                         ItemKind::release, ItemKind::folderReference, ItemKind::xsltFolder};
    // These kinds must be refused by every parent in the table, including the virtual root and no
    // parent at all.
    const int roots[] = {ItemKind::personalFolder, ItemKind::companyFolder, ItemKind::bookmarkFolder,
                         ItemKind::personalTemplateFolder, ItemKind::publicTemplateFolder};
    for (const Parent& parent : parents) {
        SCOPED_TRACE(parent.name);
        std::string accepted;
        // For the last entry the pointer passed is null, which every kind has to answer with no
        // instead of failing.
        for (const int kind : kinds)
            accepted += findFactory(kind)->acceptsParent(parent.item.get()) ? 'y' : 'n';
        EXPECT_EQ(accepted, parent.accepted);
        for (const int kind : roots)
            EXPECT_FALSE(findFactory(kind)->acceptsParent(parent.item.get())) << kind;
    }
}

TEST_P(FolderKinds, TheVolumeRootsAreNamedForTheirKindAndUser)
{
    // The user must exist and be logged in before the roots are fetched, because the names of the
    // personal ones contain the name of the current user.
    addUser(7, "user7");
    logIn(7);
    struct Root {
        int kind;
        bool personal;
        const char* name;
    };
    const Root roots[] = {
        {ItemKind::personalFolder, true, "Personal Folder of user7"},
        {ItemKind::bookmarkFolder, true, "Bookmark Folder of user7"},
        {ItemKind::personalTemplateFolder, true, "Personal Template Folder of user7"},
        {ItemKind::publicTemplateFolder, false, "Public Template Folder"},
        {ItemKind::xsltFolder, false, "XSLT Folder"},
        {ItemKind::archiveFolder, false, "Archive Folder"},
    };
    for (const Root& root : roots) {
        SCOPED_TRACE(root.name);
        // Personal roots belong to a user and volume roots to the whole repository, so they are
        // fetched by different functions; only the names of the former end in a user.
        const ItemPointer item = root.personal ? getPersonalRoot(root.kind) : getVolumeRoot(root.kind);
        // Ends the test if there is no root, since the next line reads its id.
        ASSERT_TRUE(item);
        EXPECT_EQ(columnOf(item->ID, "name"), root.name);
    }

    // The company folder is left out of the table above because its creation is checked too: no
    // row of its type exists until getCompanyVolume is called, and exactly one afterwards, below
    // the virtual root -1.
    ASSERT_EQ(firstValue("select count(*) from item_tree where item_type = 9"), "0");
    const ItemPointer company = getCompanyVolume();
    ASSERT_TRUE(company);
    EXPECT_EQ(firstValue("select count(*) from item_tree where item_type = 9"), "1");
    EXPECT_EQ(columnOf(company->ID, "name"), "Company Folder");
    EXPECT_EQ(columnOf(company->ID, "parentId"), "-1");
}

TEST_P(FolderKinds, FoldersOfferTheKindsOfTheirOwnRules)
{
    // Both dialogs have to live to the end of the test, so that a kind missing from an offer is
    // missing because of the folder's rules and not for want of a dialog.
    const TypedCreateDialog dialogs; // every kind with a dialog has one
    const FileDialog fileDialog;
    const ItemPointer xsltRoot = getVolumeRoot(ItemKind::xsltFolder);
    const ItemPointer reports = store(ItemKind::xsltFolder, "Reports", xsltRoot->ID);
    // The volume root and its sub-folder are of the same kind, yet offer different things, so the
    // offer depends on the place of the folder too.
    EXPECT_EQ(creatable(*xsltRoot), std::vector<int>{}) << "the XSLT volume root offers nothing";
    EXPECT_EQ(creatable(*reports), std::vector<int>{ItemKind::file}) << "its sub-folders offer files only";

    const ItemPointer company = getCompanyVolume();
    const ItemPointer sync = store(ItemKind::syncFolder, "Sync", company->ID);
    const ItemPointer source = store(ItemKind::sourceFolder, "Source", company->ID);
    const ItemPointer release = store(ItemKind::release, "1.0.0", source->ID);
    // These folders offer nothing although the kinds' parent rules would let them hold plain
    // folders, for instance. What a folder offers can thus be narrower than what it may contain.
    for (const ItemPointer& empty : {getPersonalRoot(ItemKind::bookmarkFolder), getArchiveVolume(), sync,
                                     store(ItemKind::folderReference, "Ref", sync->ID)}) {
        SCOPED_TRACE(empty->NAME.getText());
        EXPECT_EQ(creatable(*empty), std::vector<int>{});
    }

    // Source folders and releases, and plain folders, go by the kinds' parent rules.
    for (const ItemPointer& item : {source, release, store(ItemKind::folder, "Plain", company->ID)}) {
        SCOPED_TRACE(item->NAME.getText());
        // These kinds accept all three items as parents. Of those refused below, a folder
        // reference needs a sync folder or another reference above it, an XSLT folder needs an
        // XSLT folder, and a personal folder accepts no parent.
        for (const int kind : {ItemKind::folder, ItemKind::syncFolder, ItemKind::sourceFolder, ItemKind::file})
            EXPECT_TRUE(item->canCreate(kind)) << kind;
        for (const int kind : {ItemKind::folderReference, ItemKind::xsltFolder, ItemKind::personalFolder})
            EXPECT_FALSE(item->canCreate(kind)) << kind;
    }
}

// Each test runs once on each engine, so the expected names, counts and rules must hold on both.
INSTANTIATE_TEST_SUITE_P(Engines, FolderKinds, ::testing::Values(Engine::sqlite, Engine::postgres), engineName);

} // namespace
