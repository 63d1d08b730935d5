#pragma once
// The virtual root above all volume roots: an item with ID -1 and no row, whose
// children are the rows with PARENTID -1, and its factory (kind -1, "Virtual Root"),
// one static object of this unit.

#include "Source/Ledra/repository/items/item_factory.h"

class THE_ROOT : public THE_ITEM {
public:
    explicit THE_ROOT(const FACTORY_BASE* factory);
    ~THE_ROOT() override;

    // The bitmap "ROOT_BITMAP" of the program's resources, loaded on the first call
    // into one image that all virtual roots share until the program ends.
    ItemIcon getBitmap() override;
};

// Never below anything.
class FACTORY_VIRTUAL_ROOT : public FACTORY_KIND<> {
public:
    FACTORY_VIRTUAL_ROOT();
    // A new THE_ROOT: ID -1 whatever id is asked for, PARENTID -1, a container.
    ItemPointer createItem(int32_t id) const override;
};
