// The kinds registered in a program that links the repository and web publishing and
// registers nothing of its own, held against the kind table: every registered kind has its row with
// its name, flags, create form and parent test; every row is registered; codes and
// kind names are unique; the folder kinds register in their unit's order and show
// their own icons. Every kind registered gets its row here.

#include <gtest/gtest.h>


#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "Source/Ledra/repository/items/item_canvas.h"
#include "Source/Ledra/repository/items/item_factory.h"
#include "Source/Ledra/repository/items/item_kinds.h"
#include "Source/Ledra/repository/items/virtual_root.h"
#include "tests/support/typed_create_dialog.h"

namespace {

namespace flag = ItemKindFlags;

struct KindRow {
    int code;
    const char* name;
    uint32_t flags;
    bool hasCreateForm;
    bool acceptsTheVirtualRoot; // as parent
};

constexpr KindRow kindTable[] = {
    {ItemKind::virtualRoot, "Virtual Root", flag::container, false, false},
    {ItemKind::folder, "Folder", flag::container | flag::target | flag::movable | flag::copyable, true, true},
    {ItemKind::syncFolder, "Sync Folder", flag::container | flag::movable | flag::copyable, true, false},
    {ItemKind::sourceFolder, "Source Folder", flag::container | flag::target | flag::movable | flag::copyable, true, false},
    // No create form: a release is not made from the Add Item list.
    {ItemKind::release, "Release", flag::container | flag::target | flag::movable | flag::copyable, false, false},
    {ItemKind::personalFolder, "Personal Folder", flag::container | flag::target, false, false},
    {ItemKind::companyFolder, "Company Folder", flag::container | flag::target, false, false},
    {ItemKind::folderReference, "Folder Reference", flag::container, false, false},
    {ItemKind::bookmarkFolder, "Bookmark Folder", flag::container, false, false},
    {ItemKind::xsltFolder, "XSLT Folder", flag::container | flag::target, false, false},
    {ItemKind::personalTemplateFolder, "Personal Template Folder", flag::container | flag::target, false, false},
    {ItemKind::publicTemplateFolder, "Public Template Folder", flag::container | flag::target, false, false},
    // Made by their commands, never from the Add Item list: the archive's root at
    // start-up, an alias by "Make Alias...", only below a folder.
    {ItemKind::archiveFolder, "Archive Folder", flag::container, false, false},
    {ItemKind::alias, "ALias", flag::movable | flag::copyable, false, false},
    // Made by getPersonalRoot alone: no create form, below nothing, and not even a target.
    {ItemKind::personalTrash, "Personal Trash", flag::container, false, false},
    // The documents; the file's, the document's and the translation's dialogs are the
    // program's, not installed here.
    {ItemKind::file, "File", flag::target | flag::movable | flag::copyable | flag::versioned, false, false},
    {ItemKind::fileReference, "File Reference", flag::target, true, false},
    {ItemKind::multiLanguageDoc, "Multi Language Doc", flag::container | flag::target | flag::movable | flag::copyable, false, false},
    {ItemKind::translation, "Translation", flag::target, false, false},
    // Created with the file's dialog, which is the program's.
    {ItemKind::encryptedFile, "Encrypted File", flag::target | flag::movable | flag::copyable | flag::versioned, false,
     false},
    // Web publishing: the web folder made with the sync folder's dialog, the menu
    // folder with the shared one.
    {ItemKind::webFolder, "Web Folder", flag::container | flag::target | flag::movable | flag::copyable, true, false},
    {ItemKind::menuFolder, "Menu Folder", flag::container | flag::target | flag::movable | flag::copyable, true, false},
    // The task kinds; the task editor is the program's, not installed here.
    {ItemKind::taskList, "Task List", flag::container | flag::target | flag::movable | flag::copyable, true, false},
    {ItemKind::task, "Task", flag::target | flag::movable | flag::copyable | flag::completable, false, false},
    // The test kinds; the test step editor is the program's, not installed here, and
    // protocols and their steps are made by a test's preparation alone.
    {ItemKind::testFolder, "Test Folder", flag::container | flag::target | flag::movable | flag::copyable, true, false},
    {ItemKind::testStep, "Test Step", flag::movable | flag::copyable, false, false},
    {ItemKind::testProtocol, "Test Protocol", flag::container | flag::target | flag::movable | flag::copyable, false,
     false},
    {ItemKind::testProtocolStep, "Test Protocol Step", flag::movable | flag::copyable, false, false},
};

TEST(ItemKinds, TheRegistryHoldsTheKindTable)
{
    // The create dialogs installed, so that the kinds the user creates answer with them.
    const qor_test::TypedCreateDialog dialogs;
    const ItemPointer root = createItemOfType(ItemKind::virtualRoot, 0);
    ASSERT_TRUE(root);

    std::set<int> registered;
    const FactoryList& factories = factoryRegistry();
    for (uint32_t i = 0; i < factories.size(); ++i) {
        const FACTORY_BASE* factory = factories[i];
        const int code = factory->getItemType();
        SCOPED_TRACE(code);
        EXPECT_TRUE(registered.insert(code).second) << "a second factory of the code";
        const KindRow* row = nullptr;
        for (const KindRow& candidate : kindTable)
            if (candidate.code == code)
                row = &candidate;
        ASSERT_NE(row, nullptr) << "a kind without a row";
        EXPECT_STREQ(factory->getKindName(), row->name);
        EXPECT_EQ(findFactory(code), factory);
        const ItemPointer item = factory->createItem(0);
        ASSERT_TRUE(item);
        EXPECT_EQ(item->kindFlags, row->flags);
        EXPECT_EQ(item->getKind(), code);
        EXPECT_EQ(factory->getCreateForm() != nullptr, row->hasCreateForm);
        EXPECT_EQ(factory->acceptsParent(root.get()), row->acceptsTheVirtualRoot);
    }
    for (const KindRow& row : kindTable)
        EXPECT_EQ(registered.count(row.code), 1u) << "not registered: " << row.code;
}

TEST(ItemKinds, TheFolderKindsRegisterInTheirUnitsOrder)
{
    using namespace ItemKind;
    const std::set<int> folderKinds = {folder,         syncFolder,      sourceFolder,           release,
                                       personalFolder, companyFolder,   folderReference,        bookmarkFolder,
                                       xsltFolder,     personalTemplateFolder, publicTemplateFolder};
    std::vector<int> order;
    const FactoryList& factories = factoryRegistry();
    for (uint32_t i = 0; i < factories.size(); ++i)
        if (folderKinds.count(factories[i]->getItemType()))
            order.push_back(factories[i]->getItemType());
    EXPECT_EQ(order, (std::vector<int>{publicTemplateFolder, personalTemplateFolder, folder, personalFolder,
                                       companyFolder, xsltFolder, bookmarkFolder, syncFolder, folderReference,
                                       sourceFolder, release}));
}

TEST(ItemKinds, KindNamesAreUnique)
{
    std::set<std::string> names;
    const FactoryList& factories = factoryRegistry();
    for (uint32_t i = 0; i < factories.size(); ++i)
        EXPECT_TRUE(names.insert(factories[i]->getKindName()).second) << factories[i]->getKindName();
}

// The icons by id; the client holds the pictures. The templates share one picture;
// folder references keep the folder's and add an overlay.
TEST(ItemKinds, EachFolderKindShowsItsOwnIcon)
{
    const struct {
        int kind;
        ItemIcon icon;
        ItemIcon overlay;
    } icons[] = {
        {ItemKind::virtualRoot, ItemIcon::root, ItemIcon::none},
        {ItemKind::folder, ItemIcon::folder, ItemIcon::none},
        {ItemKind::personalFolder, ItemIcon::personalFolder, ItemIcon::none},
        {ItemKind::companyFolder, ItemIcon::companyFolder, ItemIcon::none},
        {ItemKind::bookmarkFolder, ItemIcon::bookmarkFolder, ItemIcon::none},
        {ItemKind::xsltFolder, ItemIcon::xsltFolder, ItemIcon::none},
        {ItemKind::syncFolder, ItemIcon::syncFolder, ItemIcon::none},
        {ItemKind::sourceFolder, ItemIcon::sourceFolder, ItemIcon::none},
        {ItemKind::release, ItemIcon::releaseFolder, ItemIcon::none},
        {ItemKind::personalTemplateFolder, ItemIcon::templateFolder, ItemIcon::none},
        {ItemKind::publicTemplateFolder, ItemIcon::templateFolder, ItemIcon::none},
        {ItemKind::folderReference, ItemIcon::folder, ItemIcon::folderReference},
        {ItemKind::archiveFolder, ItemIcon::companyFolder, ItemIcon::none},
        {ItemKind::personalTrash, ItemIcon::personalTrash, ItemIcon::none},
    };
    for (const auto& i : icons) {
        SCOPED_TRACE(i.kind);
        const ItemPointer item = createItemOfType(i.kind, 0);
        ASSERT_TRUE(item);
        EXPECT_EQ(item->getBitmap(), i.icon);
        EXPECT_EQ(item->getOverlayBitmap(), i.overlay);
    }
}

TEST(ItemKinds, UnknownCodesGiveNothingAndTheVirtualRootIsAlwaysMinusOne)
{
    EXPECT_EQ(getKindName(30), nullptr);
    EXPECT_FALSE(createItemOfType(30, 5));
    EXPECT_EQ(findFactory(30), nullptr);
    ASSERT_NE(findFactory(ItemKind::virtualRoot), nullptr);
    const ItemPointer root = findFactory(ItemKind::virtualRoot)->createItem(42);
    EXPECT_EQ(root->ID, -1);
    EXPECT_EQ(root->PARENTID, -1);
    EXPECT_EQ(root->childCount, -1);
    EXPECT_EQ(root->sortColumn, 3);
    EXPECT_EQ(createItemOfType(ItemKind::virtualRoot, 7)->ID, -1);
    EXPECT_FALSE(findFactory(ItemKind::virtualRoot)->createWithDialog(root.get()));
}

} // namespace
