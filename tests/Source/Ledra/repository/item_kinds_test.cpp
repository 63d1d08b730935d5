// The kinds registered in a program that links the repository and registers nothing
// of its own, held against the kind table: every registered kind has its row with
// its name, flags, create form and parent test; every row is registered; codes are
// unique. The kinds of later parts add their rows here as they come.

#include <gtest/gtest.h>

#include <QImage>

#include <cstdint>
#include <set>

#include "Source/Ledra/repository/item_factory.h"
#include "Source/Ledra/repository/item_kinds.h"
#include "Source/Ledra/repository/virtual_root.h"

namespace {

struct KindRow {
    int code;
    const char* name;
    uint32_t flags;
    bool hasCreateForm;
    bool acceptsTheVirtualRoot; // as parent
};

constexpr KindRow kindTable[] = {
    {ItemKind::virtualRoot, "Virtual Root", 0x1, false, false},
    // The documents; the file's, the document's and the translation's dialogs are the
    // program's, not installed here.
    {ItemKind::file, "File", 0x1E, false, false},
    {ItemKind::fileReference, "File Reference", 0x02, true, false},
    {ItemKind::multiLanguageDoc, "Multi Language Doc", 0x0F, false, false},
    {ItemKind::translation, "Translation", 0x02, false, false},
};

// A create dialog installed, so that the kinds the user creates answer with it.
class SomeDialog : public ItemCreateDialog {
public:
    qor::STRING getName() const override { return "name"; }
    qor::STRING getDescription() const override { return "description"; }
};

TEST(ItemKinds, TheRegistryHoldsTheKindTable)
{
    SomeDialog dialog;
    ItemCreateDialog* previous = setItemCreateForm(&dialog);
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
    setItemCreateForm(previous);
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

TEST(ItemKinds, VirtualRootsShareOneBitmap)
{
    const ItemPointer a = createItemOfType(ItemKind::virtualRoot, 0);
    const ItemPointer b = createItemOfType(ItemKind::virtualRoot, 0);
    const QImage* bitmap = a->getBitmap();
    ASSERT_NE(bitmap, nullptr);
    EXPECT_FALSE(bitmap->isNull()) << "the resource ROOT_BITMAP is linked in";
    EXPECT_EQ(bitmap->size(), QSize(16, 16));
    EXPECT_EQ(b->getBitmap(), bitmap);
}

} // namespace
