#pragma once
// The personal trash: one volume root of kind 6 per user, into which THE_ITEM::deleteItem
// moves what the user deletes (found, and made on first use, by getPersonalRoot). The
// items there keep their rows until they are purged; nothing is created in the trash,
// and nothing opens there. Its factory is registered by this unit's static
// initialisation.

#include "Source/Ledra/repository/folders/folder.h"
#include "Source/Ledra/repository/items/item_factory.h"

class THE_PERSONAL_TRASH : public THE_PERSONAL_FOLDER {
public:
    using THE_PERSONAL_FOLDER::THE_PERSONAL_FOLDER;

    // Empty: no kind is created in the trash.
    void getCreatableFactories(FactoryList& list) override;
    // "PERSONAL_TRASH_BITMAP".
    ItemIcon getBitmap() override;
    // Nothing: an item in the trash does not open.
    void openChild(int index) override;
    // Empties the trash: the children (loaded when they are not) are purged in list
    // order, each refusing what may not be purged; the trash itself stays, its loaded
    // list as it was. The first failure ends it.
    void purge() override;
};

// Kind 6 "Personal Trash": a volume root, below nothing, not created by the user.
class FACTORY_PERSONAL_TRASH : public FACTORY_ROOT_FOLDER {
public:
    FACTORY_PERSONAL_TRASH();
    // A THE_PERSONAL_TRASH named the kind name, " of " and the logged-in user's name.
    ItemPointer createItem(int32_t id) const override;
};
