#pragma once
// The two popup entries that reach the archive: "Archive" moves an item into the
// archive's mirror of its folder, "Show Archive" opens that mirror. Both are offered
// only for a movable item outside the trash and the archive on which the user has
// both Move and Delete; a System Administrator has them on every such item.

#include "Source/Ledra/client/core/action_base.h"

// Whether the archive's actions apply to the item, tested in this order: the movable
// kind flag, Move and Delete in the user's effective permissions, the base acceptance
// (stored, not in a trash), not in a trash, not in the archive.
bool acceptsArchiving(THE_ITEM& item);

class ACTION_ARCHIVE : public ACTION_BASE_MOVE {
public:
    const char* getLabel() const override { return "Archive"; }
    bool acceptItem(THE_ITEM& item) override { return acceptsArchiving(item); }
    // THE_ITEM::archive: the item moves into its parent's mirror folder (made when
    // missing). ActionResult::reload, so that the view shows the item gone. The
    // failures of the move leave it.
    uint8_t perform(ItemPointer item) override;
};

class ACTION_SHOW_ARCHIVE : public ACTION_BASE_PROPERTIES {
public:
    const char* getLabel() const override { return "Show Archive"; }
    bool acceptItem(THE_ITEM& item) override { return acceptsArchiving(item); }
    // Opens the item's own mirror folder, else the nearest one above it, else the
    // archive's root (getArchiveFolder without creating); nothing when there is none.
    // ActionResult::nothing.
    uint8_t perform(ItemPointer item) override;
};

// The actions, registered by their unit's static initialisation in this order.
ACTION_ARCHIVE& archiveAction();
ACTION_SHOW_ARCHIVE& showArchiveAction();
