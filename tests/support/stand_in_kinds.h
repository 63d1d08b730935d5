#pragma once
// Stand-in item kinds for the item tests, registered at run time by the tests that
// need them, never by the program: a plain container and a leaf of codes no real kind
// has. A stand-in gives way to a real kind of its code: it is registered only while
// no factory has that code.

#include <map>
#include <memory>

#include "Source/Ledra/repository/folders/folder.h"
#include "Source/Ledra/repository/items/item_canvas.h"
#include "Source/Ledra/repository/items/item_factory.h"
#include "Source/Ledra/repository/items/item_kinds.h"

namespace qor_test {

// A code that no real kind has: a plain container for the tests.
constexpr int testContainerKind = 901;

// An item of a stand-in kind: the base item with a kind icon of none.
class StandInItem : public THE_ITEM {
public:
    using THE_ITEM::THE_ITEM;
    ItemIcon getBitmap() override { return ItemIcon::none; }
};

// How a new object of a stand-in kind is named, as the volume roots' kinds name theirs.
enum class Naming {
    none,
    kindName, // the shared roots
    ofUser,   // the personal roots: the kind name, " of " and the user's name
};

// The factory of a stand-in kind; it makes objects of Item. Base FACTORY_SIMPLE_BASE
// gives the kind the shared create dialog.
template <class Item = StandInItem, class Base = FACTORY_BASE>
class StandInFactory : public Base {
public:
    StandInFactory(int code, const char* name, uint32_t flags, Naming naming)
        : code(code), name(name), flags(flags), naming(naming)
    {
    }

    int getItemType() const override { return code; }
    bool acceptsParent(const THE_ITEM*) const override { return true; }
    ItemPointer createItem(int32_t id) const override
    {
        ItemPointer item(new Item(this, id, flags));
        if (naming == Naming::kindName)
            item->setName(name);
        else if (naming == Naming::ofUser)
            item->setDefaultName();
        return item;
    }
    const char* getKindName() const override { return name; }

private:
    int code;
    const char* name;
    uint32_t flags;
    Naming naming;
};

// Registers a stand-in of the code unless a factory has it already; the factory lives
// to the end of the program, as the registry expects.
template <class Item = StandInItem, class Base = FACTORY_BASE>
void standInKind(int code, const char* name, uint32_t flags, Naming naming = Naming::none)
{
    static std::map<int, std::unique_ptr<StandInFactory<Item, Base>>> made;
    if (!findFactory(code))
        made[code] = std::make_unique<StandInFactory<Item, Base>>(code, name, flags, naming);
}

// A code that no real kind has: an item that is no container.
constexpr int testLeafKind = 903;

// The stand-ins of the item tests: the container and the leaf.
inline void registerStandInKinds()
{
    using namespace ItemKindFlags;
    standInKind(testContainerKind, "Test Container", container | target);
    standInKind(testLeafKind, "Test Leaf", movable | copyable);
}

} // namespace qor_test
