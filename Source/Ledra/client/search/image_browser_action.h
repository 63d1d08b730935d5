#pragma once
// ACTION_IMAGE_BROWSER, "Image Browser": a new image browser window (image_browser_form.h)
// with the pictures of a folder's children: for a folder mapped to a local directory
// the local files, captioned with the directory's path; otherwise the stored current
// versions, captioned with the folder's path in the tree. A remote file named as a
// picture (".jpg", ".bmp") shows its current version, downloaded into its working
// copy, in either case. Its one object registers itself.

#include "Source/Ledra/client/core/action_base.h"

class ACTION_IMAGE_BROWSER : public ACTION_BASE_PROPERTIES {
public:
    // A folder of any kind that passes the default test (stored, not in a trash).
    bool acceptItem(THE_ITEM& item) override;
    // "Image Browser".
    const char* getLabel() const override;
    // The window, not modal, when at least one picture was found; else the box "No
    // Images found" and no window. Nothing to redraw. The failures of the remote
    // service (a server out of reach) reach the caller, and no window stays.
    uint8_t perform(ItemPointer item) override;
};
