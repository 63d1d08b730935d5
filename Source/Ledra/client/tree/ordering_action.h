#pragma once
// "Change Order..." (group 0): the manual order of a container's children, set by
// dragging their names in the window "Change Order" (TChangeOrderForm) and kept in
// each child's ORDERING.

#include "Source/Ledra/client/core/action_base.h"

class ACTION_ORDERING : public ACTION_BASE_PROPERTIES {
public:
    const char* getLabel() const override { return "Change Order..."; }
    // A THE_FOLDER, a THE_LANGUAGE_DOC or a THE_TEST_FOLDER (or a kind derived from one)
    // on which the user has Modify, stored and not in a trash.
    bool acceptItem(THE_ITEM& item) override;
    // ItemError "Permission denied" without Modify. The container sorted by the Order
    // column (ascending) when it is not, so the window starts in the order set; one line
    // per loaded child. OK: each child the number of its own line (1 for the first) and
    // saved; Clear: every child 0 and saved; after both the loaded children sorted
    // again, ActionResult::redraw;
    // Cancel or the close box: nothing changed, ActionResult::nothing. The sort stays
    // by Order in every case. Each child is saved on its own; a failed save ends the
    // numbering and the children saved before keep theirs.
    uint8_t perform(ItemPointer item) override;
};

// The action, registered by its unit's static initialisation.
ACTION_ORDERING& orderingAction();
