#pragma once
// Stand-in item kinds for the item tests, registered at run time by the tests that
// need them, never by the program: a plain container of a code no real kind has, and
// the kinds whose codes the item model tests (the personal trash, the archive and the
// other volume roots) until their real kinds exist. A stand-in gives way to a real
// kind of its code: it is registered only while no factory has that code.

#include <map>
#include <memory>

#include "Source/Ledra/repository/item_factory.h"
#include "Source/Ledra/repository/item_kinds.h"

namespace qor_test {

// A code that no real kind has: a plain container for the tests.
constexpr int testContainerKind = 901;

// An item of a stand-in kind: the base item with a kind icon of none.
class StandInItem : public THE_ITEM {
public:
    using THE_ITEM::THE_ITEM;
    const QImage* getBitmap() override { return nullptr; }
};

// The factory of a stand-in kind; it makes objects of Item.
template <class Item = StandInItem>
class StandInFactory : public FACTORY_BASE {
public:
    StandInFactory(int code, const char* name, uint32_t flags) : code(code), name(name), flags(flags) {}

    int getItemType() const override { return code; }
    bool acceptsParent(const THE_ITEM*) const override { return true; }
    ItemPointer createItem(int32_t id) const override { return ItemPointer(new Item(this, id, flags)); }
    const char* getKindName() const override { return name; }

private:
    int code;
    const char* name;
    uint32_t flags;
};

// Registers a stand-in of the code unless a factory has it already; the factory lives
// to the end of the program, as the registry expects.
template <class Item = StandInItem>
void standInKind(int code, const char* name, uint32_t flags)
{
    static std::map<int, std::unique_ptr<StandInFactory<Item>>> made;
    if (!findFactory(code))
        made[code] = std::make_unique<StandInFactory<Item>>(code, name, flags);
}

// The stand-ins of the item tests: the container, and the volume roots whose codes the
// item model tests.
inline void registerStandInKinds()
{
    standInKind(testContainerKind, "Test Container", ItemKindFlags::container | ItemKindFlags::target);
    standInKind(ItemKind::personalTrash, "Personal Trash", ItemKindFlags::container);
    standInKind(ItemKind::archiveFolder, "Archive Folder", ItemKindFlags::container);
}

} // namespace qor_test
