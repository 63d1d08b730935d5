/*
 * Holds the one instance of each archive action and a single test that decides for both whether
 * they are offered; perform leaves the moving or opening to the item.
 */
#include "Source/Ledra/client/tree/archive_actions.h"

namespace {

ACTION_ARCHIVE archive;
ACTION_SHOW_ARCHIVE showArchive;

constexpr int32_t moveAndDelete = ItemPermission::move | ItemPermission::deleteItem;

} // namespace

ACTION_ARCHIVE& archiveAction() { return archive; }
ACTION_SHOW_ARCHIVE& showArchiveAction() { return showArchive; }

bool acceptsArchiving(THE_ITEM& item)
{
    // Both bits must be set, so Move alone fails. The base call is qualified because the virtual
    // one would lead back here without end.
    return (item.kindFlags & ItemKindFlags::movable) != 0 && (item.permissions & moveAndDelete) == moveAndDelete &&
           archive.ACTION_BASE::acceptItem(item) && !item.isInTrash() && !item.isInArchive();
}

uint8_t ACTION_ARCHIVE::perform(ItemPointer item)
{
    item->archive();
    return ActionResult::reload;
}

uint8_t ACTION_SHOW_ARCHIVE::perform(ItemPointer item)
{
    if (const ItemPointer folder = item->getArchiveFolder(false))
        folder->open();
    return ActionResult::nothing;
}
