#pragma once
// "General...": the first entry of every item's popup, the item's general properties
// window (TGeneralForm), where the user renames the item, edits its description and
// sets or clears its reminder.

#include "Source/Ledra/client/core/action_base.h"

class ACTION_GENERAL : public ACTION_BASE_PROPERTIES {
public:
    const char* getLabel() const override { return "General..."; }
    // Shows the window for the item (no parent). OK: the reminder read from its text
    // (empty: 0), then the name (its extension derived again), the description and the
    // reminder set and the item saved: ActionResult::reload. Cancel, or OK without the
    // Modify right: ActionResult::nothing, nothing changed. A reminder text that does
    // not read (DateTimeConvertError) is shown in the exception box and gives
    // ActionResult::nothing, the item neither changed nor saved; the failures of the
    // save leave it.
    uint8_t perform(ItemPointer item) override;
};

// The one action, registered by its unit's static initialisation.
ACTION_GENERAL& generalAction();
