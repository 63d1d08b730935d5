/*
 * Holds the icon picture service in a function static, made on first use, and looks pictures up
 * through it.
 */
#include "Source/Ledra/forms/dialog_services.h"

namespace services {

qor::Service<ItemIconPictures>& itemIconPictures()
{
    static qor::Service<ItemIconPictures> service;
    return service;
}

} // namespace services

const QImage* itemIconPicture(ItemIcon icon)
{
    const ItemIconPictures pictures = services::itemIconPictures().get();
    return icon == ItemIcon::none || !pictures ? nullptr : pictures(icon);
}
