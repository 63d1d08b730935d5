#pragma once
// ACTION_EXIF, "Exif...": the EXIF window (exif_form.h) for a file item's current
// version or a file reference's local file. Its one object registers itself.
// showExifWindow is what the versions window reaches through the client's EXIF hook
// (client_services.h), which the program installs.

#include <cstdint>

#include "Source/Ledra/client/core/action_base.h"

class TExifForm;

class ACTION_EXIF : public ACTION_BASE_PROPERTIES {
public:
    // A file item or a file reference (or a kind derived from them); nothing else is
    // asked, so a file in the trash is offered it too.
    bool acceptItem(THE_ITEM& item) override;
    // "Exif...".
    const char* getLabel() const override;
    // The window for the item's current version, modal; nothing to redraw.
    uint8_t perform(ItemPointer item) override;
};

// The client's one EXIF window, made on first use (client_forms.h releases it).
TExifForm& exifForm();

// The window for that version of the file (0: the current one), modal; its modal
// result, mrCancel when it could not be filled (the exception box said why).
int showExifWindow(const ItemPointer& item, int32_t version);
