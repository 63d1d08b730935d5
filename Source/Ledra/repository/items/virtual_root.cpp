#include "Source/Ledra/repository/items/virtual_root.h"

#include "Source/Ledra/repository/items/item_canvas.h"
#include "Source/Ledra/repository/items/item_kinds.h"

namespace {

// The one object of the kind, made by this unit's static initialisation.
const FACTORY_VIRTUAL_ROOT virtualRootFactory;

} // namespace

THE_ROOT::THE_ROOT(const FACTORY_BASE* factory) : THE_ITEM(factory, -1, ItemKindFlags::container) {}

THE_ROOT::~THE_ROOT() = default;

ItemIcon THE_ROOT::getBitmap() { return ItemIcon::root; }

int FACTORY_VIRTUAL_ROOT::getItemType() const { return ItemKind::virtualRoot; }

bool FACTORY_VIRTUAL_ROOT::acceptsParent(const THE_ITEM*) const { return false; }

ItemPointer FACTORY_VIRTUAL_ROOT::createItem(int32_t) const { return ItemPointer(new THE_ROOT(this)); }

const char* FACTORY_VIRTUAL_ROOT::getKindName() const { return kindName; }
