// The kinds registered in a program that links the repository and registers nothing
// of its own, held against the kind table: every registered kind has its row with
// its name, flags, create form and parent test; every row is registered; codes and
// kind names are unique; the folder kinds register in their unit's order and show
// their own icons. Every kind registered gets its row here.

#include <gtest/gtest.h>

#include <QImage>

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "Source/Ledra/repository/item_factory.h"
#include "Source/Ledra/repository/item_kinds.h"
#include "Source/Ledra/repository/virtual_root.h"
#include "tests/support/typed_create_dialog.h"

namespace {

namespace flag = ItemKindFlags;

// What one registered kind must answer. Rows are found by code, so their order in the table
// carries no meaning; the order of registration has a test of its own below.
struct KindRow {
    int code;
    const char* name;
    // Compared for equality with the item's kindFlags, so a surplus bit fails just as a missing
    // one does.
    uint32_t flags;
    // Holds only while the create dialogs are installed, as the table test does before it asks for
    // the forms.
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
    // The documents; the file's, the document's and the translation's dialogs are the
    // program's, not installed here.
    {ItemKind::file, "File", flag::target | flag::movable | flag::copyable | flag::versioned, false, false},
    {ItemKind::fileReference, "File Reference", flag::target, true, false},
    {ItemKind::multiLanguageDoc, "Multi Language Doc", flag::container | flag::target | flag::movable | flag::copyable, false, false},
    {ItemKind::translation, "Translation", flag::target, false, false},
};

// Checks both directions: the first loop looks up a row for each factory, the second looks for a
// registration for each row. Adding a kind without a row, or a row without a kind, fails here.
TEST(ItemKinds, TheRegistryHoldsTheKindTable)
{
    // The create dialogs installed, so that the kinds the user creates answer with them.
    const qor_test::TypedCreateDialog dialogs;
    // The parent offered to each factory's acceptsParent below. It is asserted because the loop
    // passes on root.get().
    const ItemPointer root = createItemOfType(ItemKind::virtualRoot, 0);
    ASSERT_TRUE(root);

    std::set<int> registered;
    const FactoryList& factories = factoryRegistry();
    for (uint32_t i = 0; i < factories.size(); ++i) {
        const FACTORY_BASE* factory = factories[i];
        const int code = factory->getItemType();
        SCOPED_TRACE(code);
        // The insert reports false for a code already in the set, which catches a second factory
        // that a lookup by code alone would hide.
        EXPECT_TRUE(registered.insert(code).second) << "a second factory of the code";
        const KindRow* row = nullptr;
        for (const KindRow& candidate : kindTable)
            if (candidate.code == code)
                row = &candidate;
        // An assertion, since the row is dereferenced from here on. A kind without a row therefore
        // ends the test, and neither the remaining factories nor the reverse check below are
        // reached.
        ASSERT_NE(row, nullptr) << "a kind without a row";
        EXPECT_STREQ(factory->getKindName(), row->name);
        // Compares addresses: the lookup by code must lead to this very factory, not merely to one
        // with the same code.
        EXPECT_EQ(findFactory(code), factory);
        const ItemPointer item = factory->createItem(0);
        ASSERT_TRUE(item);
        EXPECT_EQ(item->kindFlags, row->flags);
        EXPECT_EQ(item->getKind(), code);
        EXPECT_EQ(factory->getCreateForm() != nullptr, row->hasCreateForm);
        EXPECT_EQ(factory->acceptsParent(root.get()), row->acceptsTheVirtualRoot);
    }
    // The set holds a code at most once, so the count is 0 or 1 here; duplicates were already
    // reported by the insert above.
    for (const KindRow& row : kindTable)
        EXPECT_EQ(registered.count(row.code), 1u) << "not registered: " << row.code;
}

TEST(ItemKinds, TheFolderKindsRegisterInTheirUnitsOrder)
{
    using namespace ItemKind;
    // Serves as a filter only. The set sorts its codes, so the order written here has no effect on
    // the expected order below.
    const std::set<int> folderKinds = {folder,         syncFolder,      sourceFolder,           release,
                                       personalFolder, companyFolder,   folderReference,        bookmarkFolder,
                                       xsltFolder,     personalTemplateFolder, publicTemplateFolder};
    // Collects the folder kinds by their place in the registry. Other kinds are skipped, so a
    // document kind registered in between does not disturb the result.
    std::vector<int> order;
    const FactoryList& factories = factoryRegistry();
    for (uint32_t i = 0; i < factories.size(); ++i)
        if (folderKinds.count(factories[i]->getItemType()))
            order.push_back(factories[i]->getItemType());
    // The whole vectors are compared, so a folder kind that is missing or registered twice fails
    // as well as one out of place.
    EXPECT_EQ(order, (std::vector<int>{publicTemplateFolder, personalTemplateFolder, folder, personalFolder,
                                       companyFolder, xsltFolder, bookmarkFolder, syncFolder, folderReference,
                                       sourceFolder, release}));
}

TEST(ItemKinds, KindNamesAreUnique)
{
    // Holds strings rather than the returned pointers, so two equal names at different addresses
    // still collide.
    std::set<std::string> names;
    const FactoryList& factories = factoryRegistry();
    for (uint32_t i = 0; i < factories.size(); ++i)
        EXPECT_TRUE(names.insert(factories[i]->getKindName()).second) << factories[i]->getKindName();
}

TEST(ItemKinds, EachFolderKindShowsItsOwnIcon)
{
    struct Icon {
        int kind;
        // Whether the picture equals the folder's pixel for pixel; equal size alone does not
        // count.
        bool sameAsFolder;
    };
    // The templates share one picture; folder references keep the folder's and add
    // an overlay.
    const Icon icons[] = {{ItemKind::personalFolder, false}, {ItemKind::companyFolder, false},
                          {ItemKind::bookmarkFolder, false}, {ItemKind::xsltFolder, false},
                          {ItemKind::syncFolder, false},     {ItemKind::sourceFolder, false},
                          {ItemKind::release, false},        {ItemKind::personalTemplateFolder, false},
                          {ItemKind::folderReference, true}};
    // Copied by value, because the item that hands out the image is a temporary that is released
    // at the end of this statement.
    const QImage folder = *createItemOfType(ItemKind::folder, 0)->getBitmap();
    ASSERT_EQ(folder.size(), QSize(16, 16));
    for (const Icon& icon : icons) {
        SCOPED_TRACE(icon.kind);
        const ItemPointer item = createItemOfType(icon.kind, 0);
        const QImage* bitmap = item->getBitmap();
        ASSERT_NE(bitmap, nullptr);
        EXPECT_EQ(bitmap->size(), QSize(16, 16)) << "the resource is linked in";
        EXPECT_EQ(*bitmap == folder, icon.sameAsFolder);
        // Compares addresses, not pixels: a second item of the kind must hand out the very same
        // image object.
        EXPECT_EQ(createItemOfType(icon.kind, 0)->getBitmap(), bitmap) << "one image per kind";
    }
    // The public template folder is absent from the table above. Being equal to the personal one,
    // which was shown to differ from the folder, it differs from the folder too.
    EXPECT_EQ(*createItemOfType(ItemKind::publicTemplateFolder, 0)->getBitmap(),
              *createItemOfType(ItemKind::personalTemplateFolder, 0)->getBitmap());

    // The overlay is read after the temporary item pointer is gone, so the image must not depend
    // on that item staying alive.
    const QImage* overlay = createItemOfType(ItemKind::folderReference, 0)->getOverlayBitmap();
    ASSERT_NE(overlay, nullptr);
    EXPECT_EQ(overlay->size(), QSize(16, 16));
    for (int kind : {ItemKind::folder, ItemKind::syncFolder, ItemKind::sourceFolder, ItemKind::release})
        EXPECT_EQ(createItemOfType(kind, 0)->getOverlayBitmap(), nullptr) << kind;
}

TEST(ItemKinds, UnknownCodesGiveNothingAndTheVirtualRootIsAlwaysMinusOne)
{
    EXPECT_EQ(getKindName(30), nullptr);
    // An unregistered code yields an empty pointer whatever id is passed, here 5.
    EXPECT_FALSE(createItemOfType(30, 5));
    EXPECT_EQ(findFactory(30), nullptr);
    ASSERT_NE(findFactory(ItemKind::virtualRoot), nullptr);
    // The id 42 is ignored: the root keeps ID and PARENTID at -1. The check with 7 below shows the
    // same for creation by code.
    const ItemPointer root = findFactory(ItemKind::virtualRoot)->createItem(42);
    EXPECT_EQ(root->ID, -1);
    EXPECT_EQ(root->PARENTID, -1);
    EXPECT_EQ(root->childCount, -1);
    EXPECT_EQ(root->sortColumn, 3);
    EXPECT_EQ(createItemOfType(ItemKind::virtualRoot, 7)->ID, -1);
    EXPECT_FALSE(findFactory(ItemKind::virtualRoot)->createWithDialog(root.get()));
}

TEST(ItemKinds, VirtualRootsShareOneBitmap)
{
    const ItemPointer a = createItemOfType(ItemKind::virtualRoot, 0);
    const ItemPointer b = createItemOfType(ItemKind::virtualRoot, 0);
    // Only the address from the first root is kept, so the last line proves sharing between two
    // live items and not just equal pictures.
    const QImage* bitmap = a->getBitmap();
    ASSERT_NE(bitmap, nullptr);
    EXPECT_FALSE(bitmap->isNull()) << "the resource ROOT_BITMAP is linked in";
    EXPECT_EQ(bitmap->size(), QSize(16, 16));
    EXPECT_EQ(b->getBitmap(), bitmap);
}

} // namespace
