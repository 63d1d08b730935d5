#pragma once
// "Browser...": the item in the user's own browser, through the embedded web server.

#include "Source/Ledra/client/core/action_base.h"

class ACTION_BROWSER : public ACTION_BASE_PROPERTIES {
public:
    const char* getLabel() const override { return "Browser..."; }
    // Starts the server when it is stopped, showing its window (nothing more when the
    // start fails: the window said why), then hands the item's address with the token
    // to the default application (open_file.h). ActionResult::nothing.
    uint8_t perform(ItemPointer item) override;
};

ACTION_BROWSER& browserAction();
