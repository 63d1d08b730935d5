#pragma once
// "Actions..." (group 20): the window "Actions" (TMultiActionForm) for a folder, in
// which several of its children are copied, moved or deleted at once.

#include "Source/Ledra/client/core/action_base.h"

class ACTION_MULTIACTIONS : public ACTION_BASE_MOVE {
public:
    const char* getLabel() const override { return "Actions..."; }
    // A THE_FOLDER of any folder kind (the trash root included), stored and not in a
    // trash.
    bool acceptItem(THE_ITEM& item) override;
    // The window set to the folder and shown modally: ActionResult::reload when a job
    // ran, else ActionResult::nothing.
    uint8_t perform(ItemPointer item) override;
};

// The action, registered by its unit's static initialisation.
ACTION_MULTIACTIONS& multiActionsAction();
