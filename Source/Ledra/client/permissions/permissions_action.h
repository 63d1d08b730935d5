#pragma once
// ACTION_PERMISSIONS, "Permissions...": the item's access-control list in the
// permissions dialog (dialogs/permissions_form.h). Its one object registers itself.

#include "Source/Ledra/client/core/action_base.h"

class ACTION_PERMISSIONS : public ACTION_BASE_PERMISSIONS {
public:
    // "Permissions...".
    const char* getLabel() const override;
    // Shows the dialog modally for the item; ActionResult::reload whatever the user did,
    // since the rows are written as they are posted.
    uint8_t perform(ItemPointer item) override;
};
