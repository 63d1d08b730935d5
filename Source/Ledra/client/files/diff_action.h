#pragma once
// ACTION_DIFF, "Show Diff...": the differences of a file's current version and its
// local working copy in the diff window (TDiffForm, which client_forms.h holds). Its
// one object registers itself.

#include "Source/Ledra/client/core/action_base.h"

class ACTION_DIFF : public ACTION_BASE_PROPERTIES {
public:
    // A file item (THE_FILE_BASE) that passes the default test.
    bool acceptItem(THE_ITEM& item) override;
    // "Show Diff...".
    const char* getLabel() const override;
    // TDiffForm::showDiff (file, 0, -1); ActionResult::nothing. Its failures (ItemError
    // "No local Path" where the file has no working copy) leave it.
    uint8_t perform(ItemPointer item) override;
};

// The one action, registered by its unit's static initialisation.
ACTION_DIFF& diffAction();
