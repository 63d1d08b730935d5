/*
 * Offers the EXIF window for files and file references, and opens it by setting item and version
 * on one shared form before ShowModal reads them.
 */
#include "Source/Ledra/client/search/exif_action.h"

#include "Source/Ledra/client/core/client_forms.h"
#include "Source/Ledra/repository/files/file_item.h"
#include "Source/Ledra/client/search/exif_form.h"

namespace {

ACTION_EXIF action;

} // namespace

bool ACTION_EXIF::acceptItem(THE_ITEM& item)
{
    return dynamic_cast<THE_FILE*>(&item) != nullptr || dynamic_cast<THE_FILE_REF*>(&item) != nullptr;
}

const char* ACTION_EXIF::getLabel() const { return "Exif..."; }

uint8_t ACTION_EXIF::perform(ItemPointer item)
{
    showExifWindow(item, 0);
    return ActionResult::nothing;
}

int showExifWindow(const ItemPointer& item, int32_t version)
{
    TExifForm& form = exifForm();
    // The form outlives each call, so both fields are set anew; otherwise the previous item's
    // would remain.
    form.item = item;
    form.version = version;
    return form.ShowModal();
}

TExifForm& exifForm()
{
    return madeOnFirstUse<TExifForm>();
}
