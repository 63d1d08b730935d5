#pragma once
// ACTION_VERSIONS, "Versions...": the versions of a file item in TVersionsForm
// (dialogs/versions_form.h). Its one object registers itself.

#include "Source/Ledra/client/core/action_base.h"

class TVersionsForm;

class ACTION_VERSIONS : public ACTION_BASE_VERSIONS {
public:
    // A local file item (THE_FILE and its kinds) or a remote file that passes the
    // default test.
    bool acceptItem(THE_ITEM& item) override;
    // "Versions...".
    const char* getLabel() const override;
    // The window, modal; ActionResult::redraw once it closed.
    uint8_t perform(ItemPointer item) override;
};
