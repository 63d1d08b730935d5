#include "Source/Ledra/repository/folders/archive_folder.h"

#include "Source/Ledra/repository/items/item_canvas.h"
#include "Source/Ledra/repository/items/item_kinds.h"

namespace {

const FACTORY_ARCHIVE_FOLDER archiveFolderFactory;

} // namespace

void THE_ARCHIVE_FOLDER::getCreatableFactories(FactoryList& list) { list.clear(); }

ItemIcon THE_ARCHIVE_FOLDER::getBitmap() { return ItemIcon::companyFolder; }

int FACTORY_ARCHIVE_FOLDER::getItemType() const { return ItemKind::archiveFolder; }

ItemPointer FACTORY_ARCHIVE_FOLDER::createItem(int32_t id) const
{
    ItemPointer item(new THE_ARCHIVE_FOLDER(this, id, ItemKindFlags::container));
    item->setName(kindName);
    return item;
}

const char* FACTORY_ARCHIVE_FOLDER::getKindName() const { return kindName; }
