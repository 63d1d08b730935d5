#pragma once
// The archive's volume root (kind 21, the only item of its kind): the root below which
// the archive mirrors the company tree, one ordinary folder per archived-from folder
// (THE_ITEM::getArchiveFolder and THE_ITEM::archive). Nothing is created in it by
// hand, and it is neither moved, deleted nor archived itself: it lacks the movable
// flag.

#include "Source/Ledra/repository/folders/folder.h"
#include "Source/Ledra/repository/items/item_factory.h"

class THE_ARCHIVE_FOLDER : public THE_FOLDER {
public:
    using THE_FOLDER::THE_FOLDER;

    // Always empty: the mirror folders are made by archiving.
    void getCreatableFactories(FactoryList& list) override;
    // "COMPANY_FOLDER_BITMAP", the company folder's picture.
    ItemIcon getBitmap() override;
};

class FACTORY_ARCHIVE_FOLDER : public FACTORY_ROOT_FOLDER {
public:
    FACTORY_ARCHIVE_FOLDER();
    // A new THE_ARCHIVE_FOLDER, a container only, named by the kind name.
    ItemPointer createItem(int32_t id) const override;
};
