#pragma once
// ACTION_SYNCED_LOCAL_PATH, "Local Path...": where a folder mapped to a local directory
// lies on this computer for the logged-in user, shown and changed in the dialog
// TSyncLocalForm (dialogs/sync_local_form.h). Its one object registers itself.

#include "Source/Ledra/client/core/action_base.h"

class ACTION_SYNCED_LOCAL_PATH : public ACTION_BASE_PROPERTIES {
public:
    // A local folder (THE_LOCAL_FOLDER and its kinds) on which the user's effective
    // permissions hold Modify, and the default test.
    bool acceptItem(THE_ITEM& item) override;
    // "Local Path...".
    const char* getLabel() const override;
    // Shows the computer's name and the folder's local path in the dialog. OK with a
    // text that differs from the path (exactly, case counts) makes the text the path,
    // a '/' appended when it is not empty and lacks one, saves the folder and gives
    // ActionResult::reload; anything else gives ActionResult::nothing. The save of an
    // empty path writes no mapping (THE_LOCAL_FOLDER::save): the row keeps its path.
    uint8_t perform(ItemPointer item) override;
};
