#include "Source/Ledra/client/search/image_browser_action.h"

#include <memory>

#include "Source/Ledra/repository/files/file_item.h"
#include "Source/Ledra/repository/folders/folder.h"
#include "Source/Ledra/client/search/image_browser_form.h"
#include "Source/Ledra/remote/remote_items.h"
#include "Source/Ledra/repository/items/refusals.h"
#include "frond/dialogs.h"
#include "qor/vcl/qt_text.h"

namespace {

ACTION_IMAGE_BROWSER action;

} // namespace

bool ACTION_IMAGE_BROWSER::acceptItem(THE_ITEM& item)
{
    return dynamic_cast<THE_FOLDER*>(&item) != nullptr && ACTION_BASE::acceptItem(item);
}

const char* ACTION_IMAGE_BROWSER::getLabel() const { return "Image Browser"; }

uint8_t ACTION_IMAGE_BROWSER::perform(ItemPointer item)
{
    const qor::STRING localPath = item->getPath(nullptr);
    const bool localFiles = !localPath.isEmpty();
    const qor::STRING caption = localFiles ? localPath : getItemPath(*item);

    // Freed here when nothing is found or a failure leaves, else by its close.
    std::unique_ptr<TImageBrowserForm> form = imageBrowsers().make();
    if (!item->childrenLoaded)
        item->loadChildren();
    int added = 0;
    for (uint32_t i = 0; i < item->children.size(); ++i) {
        THE_ITEM& child = *item->children[i];
        bool shown = false;
        if (auto* reference = dynamic_cast<THE_FILE_REF*>(&child)) {
            if (localFiles)
                shown = form->addPicture(child.ID, reference->getPath(nullptr), nullptr);
        } else if (auto* file = dynamic_cast<THE_FILE*>(&child)) {
            shown = localFiles ? form->addPicture(child.ID, getLocalFilePath(*file, item.get()), nullptr)
                               : form->addFileVersion(*file);
        } else if (auto* remote = dynamic_cast<THE_REMOTE_FILE*>(&child)) {
            // The current version lives on the server: a picture's working copy is
            // brought up to date (read-only, as the folder's refresh leaves it) and read
            // from there; nothing else is downloaded. A server out of reach fails here
            // instead of showing nothing.
            if (isPicturePath(remote->getFileName()))
                shown = form->addPicture(child.ID, remote->writeVersionToFile(0, true, qor::STRING()), nullptr);
        }
        added += shown ? 1 : 0;
    }
    if (added == 0) {
        form.reset();
        frond::messageBox({QString::fromLatin1(refusalText(Refusal::noImages)), QStringLiteral("Image Browser"),
                           frond::buttonOk, frond::BoxIcon::error});
        return ActionResult::nothing;
    }
    form->folder = item;
    form->setWindowTitle(qor::vcl::toQString(caption));
    form->show();
    form->activateWindow();
    form->raise();
    static_cast<void>(form.release()); // its close frees it from here on
    return ActionResult::nothing;
}
