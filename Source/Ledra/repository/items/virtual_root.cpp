/*
 * Describes the virtual root's kind in one constant row and builds a static factory from it, which
 * passes itself to each root it creates.
 */
#include "Source/Ledra/repository/items/virtual_root.h"

#include "Source/Ledra/repository/items/item_canvas.h"
#include "Source/Ledra/repository/items/item_kinds.h"

namespace {

// A compile-time constant, so it is ready when the static factory's constructor reads it.
constexpr ItemKindRow virtualRootKind = {ItemKind::virtualRoot, "Virtual Root", ItemKindFlags::container, belowNothing};

// The one object of the kind, made by this unit's static initialisation.
const FACTORY_VIRTUAL_ROOT virtualRootFactory;

} // namespace

THE_ROOT::THE_ROOT(const FACTORY_BASE* factory) : THE_ITEM(factory, -1, ItemKindFlags::container) {}

THE_ROOT::~THE_ROOT() = default;

ItemIcon THE_ROOT::getBitmap() { return ItemIcon::root; }

FACTORY_VIRTUAL_ROOT::FACTORY_VIRTUAL_ROOT() : FACTORY_KIND(virtualRootKind) {}

ItemPointer FACTORY_VIRTUAL_ROOT::createItem(int32_t) const { return ItemPointer(new THE_ROOT(this)); }
