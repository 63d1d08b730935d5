#pragma once
// ACTION_PROJECT_HISTORY, "Project History...": the versions of every file in a folder
// tree, one line per stored file, in the project history window (TProjectHistoryForm,
// which client_forms.h holds). Its one object registers itself.

#include "Source/Ledra/client/core/action_base.h"

class ACTION_PROJECT_HISTORY : public ACTION_BASE_VERSIONS {
public:
    // An item below which a file may be created (THE_ITEM::canCreate) that passes the
    // default test.
    bool acceptItem(THE_ITEM& item) override;
    // "Project History...".
    const char* getLabel() const override;
    // The window shown modally for the item; ActionResult::nothing.
    uint8_t perform(ItemPointer item) override;
};
