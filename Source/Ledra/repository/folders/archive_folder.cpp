/*
 * Defines the archive root's kind row, the static factory built from it, and the folder objects
 * that factory makes.
 */
#include "Source/Ledra/repository/folders/archive_folder.h"

#include "Source/Ledra/repository/items/item_canvas.h"
#include "Source/Ledra/repository/items/item_kinds.h"

namespace {

constexpr ItemKindRow archiveFolderKind = {ItemKind::archiveFolder, "Archive Folder", ItemKindFlags::container,
                                           belowNothing};

// Its constructor reads the kind row during static initialisation, which works because that row is
// constexpr.
const FACTORY_ARCHIVE_FOLDER archiveFolderFactory;

} // namespace

// Entries the caller already had in the list go too.
void THE_ARCHIVE_FOLDER::getCreatableFactories(FactoryList& list) { list.clear(); }

ItemIcon THE_ARCHIVE_FOLDER::getBitmap() { return ItemIcon::companyFolder; }

FACTORY_ARCHIVE_FOLDER::FACTORY_ARCHIVE_FOLDER() : FACTORY_ROOT_FOLDER(archiveFolderKind) {}

ItemPointer FACTORY_ARCHIVE_FOLDER::createItem(int32_t id) const
{
    return make<THE_ARCHIVE_FOLDER>(id, NewItemName::kindName);
}
