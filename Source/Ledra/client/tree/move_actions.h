#pragma once
// The actions that put an item somewhere else in the tree (group 20), registered by
// their unit's static initialisation in this order: "Move..." re-parents an item,
// "Copy..." copies it with its subtree as the job ThreadCopying (thread_copying.h),
// "Link..." makes a second file item sharing a file's versions, "Make Alias..." an
// item that stands for another, and "Make Bookmark..." an alias in the user's
// bookmark folder.
//
// Each asks in the copy-move dialog (TCopyMoveLinkForm), prepared with the action's
// caption, the item's display name and a preset target shown by its display path:
// the item's parent (none for a top-level item), for a bookmark the user's bookmark
// folder (made when missing). Only the dialog's target counts, never a typed path.
// Cancel: ActionResult::nothing and nothing changed. OK: the work, then
// ActionResult::reload. The dialog checks nothing: the repository refuses what it
// cannot do, and its failure leaves perform with nothing stored.

#include "Source/Ledra/client/core/action_base.h"

class ACTION_MOVE : public ACTION_BASE_MOVE {
public:
    const char* getLabel() const override { return "Move..."; }
    // A movable item with the Move right, stored and not in a trash.
    bool acceptItem(THE_ITEM& item) override;
    // "Move Item": THE_ITEM::moveTo the target under the typed name (an empty one keeps
    // the name), then the item saved, in one transaction. A refused move or a save that
    // fails (a name taken there) leaves the row and the very object as they were: its
    // parent, volume, name and the target's counted children.
    uint8_t perform(ItemPointer item) override;
};

class ACTION_COPY : public ACTION_BASE_MOVE {
public:
    const char* getLabel() const override { return "Copy..."; }
    // A copyable item that is no release folder, stored and not in a trash.
    bool acceptItem(THE_ITEM& item) override;
    // "Copy Item": a ThreadCopying of the item to the target under the typed name (an
    // empty one: the source's), no description, no links, no reservations moved, run
    // under the progress window. ActionResult::reload once the window has closed, also
    // when the job failed: the window showed the failure.
    uint8_t perform(ItemPointer item) override;
};

class ACTION_LINK : public ACTION_BASE_MOVE {
public:
    const char* getLabel() const override { return "Link..."; }
    // A THE_FILE (of any file kind derived from it, not a file reference), stored and
    // not in a trash.
    bool acceptItem(THE_ITEM& item) override;
    // "Link Item": THE_FILE::createLink below the target under the typed name (an empty
    // one: the file's display name).
    uint8_t perform(ItemPointer item) override;
};

class ACTION_ALIAS : public ACTION_BASE_MOVE {
public:
    const char* getLabel() const override { return "Make Alias..."; }
    // An item that is no alias itself, stored and not in a trash.
    bool acceptItem(THE_ITEM& item) override;
    // "Make Alias": a new alias (kind 12) of the item, stored: NAME (and so the
    // extension) the typed name, the item's description, below the target (setParent,
    // no force: "Permission on target denied"; "Target not acceptable" outside
    // folders), ORIGINAL_ID the item's ID. Nothing is stored after a refusal.
    uint8_t perform(ItemPointer item) override;
};

class ACTION_BOOKMARK : public ACTION_BASE_MOVE {
public:
    const char* getLabel() const override { return "Make Bookmark..."; }
    // A container, stored and not in a trash.
    bool acceptItem(THE_ITEM& item) override;
    // "Make Bookmark": an alias made as "Make Alias..." makes it, the target preset to
    // the user's bookmark folder.
    uint8_t perform(ItemPointer item) override;
};

// The actions, registered by their unit's static initialisation.
ACTION_MOVE& moveAction();
ACTION_COPY& copyAction();
ACTION_LINK& linkAction();
ACTION_ALIAS& aliasAction();
ACTION_BOOKMARK& bookmarkAction();
