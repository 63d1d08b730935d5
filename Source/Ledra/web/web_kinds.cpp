// The factories of the web folder and the menu folder, one static object each,
// registered by this unit's static initialisation (the web folder's first).

#include "Source/Ledra/repository/items/item_kinds.h"
#include "Source/Ledra/web/web_site_folder.h"

namespace {

using namespace ItemKindFlags;

bool belowWebOrMenuFolder(const THE_ITEM* parent)
{
    return belowClass<THE_WEB_FOLDER>(parent) || belowClass<THE_MENU_FOLDER>(parent);
}

// The kind table of web publishing: code, kind name, kind flags, parent rule.
constexpr ItemKindRow webKinds[] = {
    {ItemKind::webFolder, "Web Folder", container | target | movable | copyable, belowFolderOutsideWebFolders},
    {ItemKind::menuFolder, "Menu Folder", container | target | movable | copyable, belowWebOrMenuFolder},
};

const FACTORY_WEB_FOLDER webFolderFactory;
const FACTORY_MENU_FOLDER menuFolderFactory;

} // namespace

FACTORY_WEB_FOLDER::FACTORY_WEB_FOLDER() : FACTORY_SYNC_FOLDER(kindRow(webKinds, ItemKind::webFolder)) {}

ItemPointer FACTORY_WEB_FOLDER::createItem(int32_t id) const { return make<THE_WEB_SITE_FOLDER>(id); }

FACTORY_MENU_FOLDER::FACTORY_MENU_FOLDER() : FACTORY_KIND(kindRow(webKinds, ItemKind::menuFolder)) {}

ItemPointer FACTORY_MENU_FOLDER::createItem(int32_t id) const { return make<THE_MENU_FOLDER>(id); }
