#pragma once
// The process-wide services of the repository's forms, each with the installer that
// puts the previous value back when it goes: the pictures of the items' icons, which
// the client owns (Source/Ledra/client/grid/item_icons.h) and the program installs
// (Source/Ledra/client/program_services.h). Without them the forms show no icons.

#include <functional>

#include "Source/Ledra/repository/items/item_canvas.h"
#include "qor/service.h"

class QImage;

// The picture of an icon id, null for none; its owner keeps it for the program's life,
// so one picture is one object.
using ItemIconPictures = std::function<const QImage*(ItemIcon icon)>;

namespace services {
qor::Service<ItemIconPictures>& itemIconPictures();
} // namespace services

using ItemIconPicturesInstaller = qor::ServiceInstaller<ItemIconPictures, &services::itemIconPictures>;

// The installed picture of the icon; null for none and without pictures.
const QImage* itemIconPicture(ItemIcon icon);
