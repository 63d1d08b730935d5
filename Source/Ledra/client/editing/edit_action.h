#pragma once
// "Edit...": a text or XML file of the repository in the client's editor windows.

#include "Source/Ledra/client/core/action_base.h"

class TFileEditForm;
class THE_FILE;

class ACTION_EDIT : public ACTION_BASE_VERSIONS {
public:
    const char* getLabel() const override { return "Edit..."; }
    // A THE_FILE (or derived) that passes the default test, of a MIME type beginning
    // with "text/" or "application/xml".
    bool acceptItem(THE_ITEM& item) override;
    // Opens the window (editFile). ActionResult::nothing.
    uint8_t perform(ItemPointer item) override;
};

ACTION_EDIT& editAction();

// Whether the MIME type opens the XML editor rather than the plain-text one.
bool editsAsXml(const qor::STRING& mimeType);

// The window on the file, shown: the working copy when the user holds the reservation
// on this computer (written from the current version when missing), else the current
// version written read-only into the private temporary folder, Save disabled.
TFileEditForm* editFile(THE_FILE& file);
