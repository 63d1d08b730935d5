/*
 * Finds the nearest web folder above an item by walking up its parents and lets that folder export
 * the item's page or a folder's index. Without one the result is empty and mimeType stays as the
 * caller passed it.
 */
#include "Source/Ledra/repository/files/web_file_page.h"

#include <algorithm>
#include <vector>


using qor::STRING;

qor::SharedObjectPointer<THE_WEB_FOLDER> findWebFolderAbove(const THE_ITEM& item)
{
    // Starts with the item's own ID, so a cycle back to it ends too: for 5 under 8 under 5, the
    // second step meets 5 again and stops.
    std::vector<int32_t> seen{item.ID};
    for (ItemPointer ancestor = loadParent(item); ancestor; ancestor = loadParent(*ancestor)) {
        if (auto* web = dynamic_cast<THE_WEB_FOLDER*>(ancestor.get()))
            return qor::SharedObjectPointer<THE_WEB_FOLDER>(web);
        if (std::find(seen.begin(), seen.end(), ancestor->ID) != seen.end())
            break;
        seen.push_back(ancestor->ID);
    }
    return nullptr;
}

STRING generateWebFilePage(THE_ITEM& item, bool toTemporary, STRING& mimeType)
{
    const qor::SharedObjectPointer<THE_WEB_FOLDER> web = findWebFolderAbove(item);
    return web ? web->exportItem(item, toTemporary, mimeType) : STRING();
}

STRING generateWebFolderPage(THE_ITEM& item, bool toTemporary, STRING& mimeType)
{
    qor::SharedObjectPointer<THE_WEB_FOLDER> web(dynamic_cast<THE_WEB_FOLDER*>(&item));
    if (!web)
        web = findWebFolderAbove(item);
    return web ? web->exportFolderIndex(item, toTemporary, mimeType) : STRING();
}
