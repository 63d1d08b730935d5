#pragma once
// ACTION_DIR_DIFF, "Show Diff...": the differences between a mirrored folder and its
// local directory in the directory comparison window (TDirectoryDiffForm), where the
// user settles them one by one. Its one object registers itself.

#include "Source/Ledra/client/core/action_base.h"

class ACTION_DIR_DIFF : public ACTION_BASE_PROPERTIES {
public:
    // A local folder in which files (kind 1) or remote files (kind 27) can be created,
    // that passes the default test.
    bool acceptItem(THE_ITEM& item) override;
    // "Show Diff...".
    const char* getLabel() const override;
    // The window, modal, when the comparison finds differences; else the box "There are
    // no changes or nothing to compare." (caption "Ledra", error icon). For a local
    // folder ActionResult::reload either way, for anything else ActionResult::nothing.
    uint8_t perform(ItemPointer item) override;
};

// The one action, registered by its unit's static initialisation.
ACTION_DIR_DIFF& dirDiffAction();
