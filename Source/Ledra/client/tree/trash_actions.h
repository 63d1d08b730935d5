#pragma once
// The actions of the personal trash (group 20), registered by their unit's static
// initialisation in this order: "Restore..." brings an item back from the trash or
// out of the archive, "Delete" moves an item into the trash, "Purge" removes what lies
// in the trash (or the trash's whole content) for good. Deleting and purging run as
// jobs under the progress window (trash_jobs.h); a failure there ends the job and the
// window shows its text.

#include "Source/Ledra/client/core/action_base.h"

class ACTION_RESTORE : public ACTION_BASE_MOVE {
public:
    const char* getLabel() const override { return "Restore..."; }
    // An item in the trash; or one in the archive that is movable and that the user
    // may move. The default test is not asked.
    bool acceptItem(THE_ITEM& item) override;
    // The copy-move dialog captioned "Restore", with the display name and the old
    // parent (OLD_PARENT) as target, its display path shown (empty when it is gone).
    // Cancel: ActionResult::nothing, nothing changed. OK: the item restored below the
    // dialog's target under the typed name (THE_ITEM::restoreTo: OLD_PARENT 0, OLD_NAME
    // empty), ActionResult::reload. A refused target or name leaves the item as it was
    // and the failure leaves perform.
    uint8_t perform(ItemPointer item) override;
};

class ACTION_DELETE : public ACTION_BASE_MOVE {
public:
    const char* getLabel() const override { return "Delete"; }
    // A movable item with the Delete right, stored and not in the trash.
    bool acceptItem(THE_ITEM& item) override;
    // A ThreadDeletion of the item, without asking; ActionResult::reload.
    uint8_t perform(ItemPointer item) override;
};

class ACTION_PURGE : public ACTION_BASE_MOVE {
public:
    const char* getLabel() const override { return "Purge"; }
    // With the Delete right: an item in the trash, the trash itself, or a stored item
    // that is no volume root and not movable (it is purged where it lies).
    bool acceptItem(THE_ITEM& item) override;
    // The item's children read when they are not, then a ThreadPurging of the item;
    // ActionResult::reload.
    uint8_t perform(ItemPointer item) override;
};

// The actions, registered by their unit's static initialisation.
ACTION_RESTORE& restoreAction();
ACTION_DELETE& deleteAction();
ACTION_PURGE& purgeAction();
