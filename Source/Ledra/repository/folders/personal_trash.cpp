#include "Source/Ledra/repository/folders/personal_trash.h"

#include "Source/Ledra/repository/items/item_canvas.h"
#include "Source/Ledra/repository/items/item_kinds.h"

namespace {

const FACTORY_PERSONAL_TRASH personalTrashFactory;

} // namespace

void THE_PERSONAL_TRASH::getCreatableFactories(FactoryList& list) { list.clear(); }

ItemIcon THE_PERSONAL_TRASH::getBitmap() { return ItemIcon::personalTrash; }

void THE_PERSONAL_TRASH::openChild(int) {}

void THE_PERSONAL_TRASH::purge()
{
    if (!childrenLoaded)
        loadChildren();
    // A copy: each purge may read the list again.
    const ItemList inTrash = children;
    for (uint32_t i = 0; i < inTrash.size(); ++i)
        inTrash[i]->purge();
}

int FACTORY_PERSONAL_TRASH::getItemType() const { return ItemKind::personalTrash; }

ItemPointer FACTORY_PERSONAL_TRASH::createItem(int32_t id) const
{
    ItemPointer trash(new THE_PERSONAL_TRASH(this, id, kindFlags));
    trash->setDefaultName();
    return trash;
}

const char* FACTORY_PERSONAL_TRASH::getKindName() const { return kindName; }
