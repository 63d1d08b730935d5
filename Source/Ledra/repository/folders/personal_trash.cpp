/*
 * Defines the personal trash, a container whose purge empties it by purging its children while the
 * trash itself stays, and the factory that makes it.
 */
#include "Source/Ledra/repository/folders/personal_trash.h"

#include "Source/Ledra/repository/items/item_canvas.h"
#include "Source/Ledra/repository/items/item_kinds.h"

namespace {

constexpr ItemKindRow personalTrashKind = {ItemKind::personalTrash, "Personal Trash", ItemKindFlags::container,
                                           belowNothing};

const FACTORY_PERSONAL_TRASH personalTrashFactory;

} // namespace

void THE_PERSONAL_TRASH::getCreatableFactories(FactoryList& list) { list.clear(); }

ItemIcon THE_PERSONAL_TRASH::getBitmap() { return ItemIcon::personalTrash; }

void THE_PERSONAL_TRASH::openChild(int) {}

void THE_PERSONAL_TRASH::purge()
{
    // Without this, a trash not yet opened would have no children in the list and nothing would be
    // purged.
    if (!childrenLoaded)
        loadChildren();
    // A copy: each purge may read the list again.
    const ItemList inTrash = children;
    // A child whose purge throws ends the loop, and the children after it stay.
    for (uint32_t i = 0; i < inTrash.size(); ++i)
        inTrash[i]->purge();
}

FACTORY_PERSONAL_TRASH::FACTORY_PERSONAL_TRASH() : FACTORY_ROOT_FOLDER(personalTrashKind) {}

ItemPointer FACTORY_PERSONAL_TRASH::createItem(int32_t id) const
{
    return make<THE_PERSONAL_TRASH>(id, NewItemName::ofUser);
}
