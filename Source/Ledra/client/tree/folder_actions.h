#pragma once
// The folder actions, registered by their unit's static initialisation in this order:
// "Refresh" (group 20) brings a mirrored folder in line with its local directory,
// "Import" (20) takes in what a source folder's directory holds beyond the folder,
// "Explorer" (0) opens the folder's local directory with the desktop's file browser,
// "Lock Versions..." and "Unlock Versions..." (40) lock or unlock the versions of
// every file below, after a question. All but Explorer run a job under the progress
// window (folder_jobs.h).

#include "Source/Ledra/client/core/action_base.h"

class ACTION_REFRESH : public ACTION_BASE_MOVE {
public:
    const char* getLabel() const override { return "Refresh"; }
    // A folder that mirrors a local directory (THE_FOLDER_REF and every kind derived
    // from it), stored and not in the trash.
    bool acceptItem(THE_ITEM& item) override;
    // Its children read when they are not, then a THREAD_REFRESHING of it;
    // ActionResult::reload. Any other item: ActionResult::nothing.
    uint8_t perform(ItemPointer item) override;
};

class ACTION_IMPORT : public ACTION_BASE_MOVE {
public:
    const char* getLabel() const override { return "Import"; }
    // A source folder (a release too) with the Add Items right, stored and not in the
    // trash.
    bool acceptItem(THE_ITEM& item) override;
    // A THREAD_IMPORTING of it; ActionResult::reload. Any other item:
    // ActionResult::nothing.
    uint8_t perform(ItemPointer item) override;
};

class ACTION_EXPLORER : public ACTION_BASE_PROPERTIES {
public:
    const char* getLabel() const override { return "Explorer"; }
    // As "Refresh".
    bool acceptItem(THE_ITEM& item) override;
    // The item's local path handed, as one argument, to the default application
    // (open_file.h); ItemError "Don't know local path" when it has none.
    // ActionResult::nothing.
    uint8_t perform(ItemPointer item) override;
};

class ACTION_LOCK_TREE : public ACTION_BASE_VERSIONS {
public:
    const char* getLabel() const override { return "Lock Versions..."; }
    // An item in which a file may be created, with the Modify right, stored and not in
    // the trash.
    bool acceptItem(THE_ITEM& item) override;
    // Asks "Lock"; on Yes a THREAD_LOCK_TREE of it. ActionResult::nothing either way.
    uint8_t perform(ItemPointer item) override;
};

class ACTION_UNLOCK_TREE : public ACTION_BASE_VERSIONS {
public:
    const char* getLabel() const override { return "Unlock Versions..."; }
    // As "Lock Versions...".
    bool acceptItem(THE_ITEM& item) override;
    // Asks "Unlock"; on Yes a THREAD_UNLOCK_TREE of it. ActionResult::nothing either way.
    uint8_t perform(ItemPointer item) override;
};

// The questions the two actions ask, with a question icon, Yes and No.
namespace FolderActionText {
constexpr const char* lockCaption = "Lock";
constexpr const char* lockQuestion = "This will lock the latest version of all files.\nThis cannot be undone. Continue?";
constexpr const char* unlockCaption = "Unlock";
constexpr const char* unlockQuestion = "This will unlock all versions of all files.\nThis cannot be undone. Continue?";
} // namespace FolderActionText

// The actions, registered by their unit's static initialisation.
ACTION_REFRESH& refreshAction();
ACTION_IMPORT& importAction();
ACTION_EXPLORER& explorerAction();
ACTION_LOCK_TREE& lockTreeAction();
ACTION_UNLOCK_TREE& unlockTreeAction();
