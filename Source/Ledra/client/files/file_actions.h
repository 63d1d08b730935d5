#pragma once
// The actions of the file items, registered by their unit's static initialisation in
// this order: "Download..." saves the current version under a name the user chooses,
// "Branch..." gives a linked file a document record of its own, and "Generate Web
// File" exports a file that lies inside a web folder into that folder's directory.

#include "Source/Ledra/client/core/action_base.h"

class ACTION_DOWNLOAD : public ACTION_BASE_PROPERTIES {
public:
    const char* getLabel() const override { return "Download..."; }
    // Every THE_FILE (translations too, file references not), also in the trash: the
    // default test is not asked.
    bool acceptItem(THE_ITEM& item) override;
    // The save-file chooser (frond::selectSaveFile) proposing the display name; on OK
    // the current version written to the chosen path (writeVersionToFile, not
    // read-only), also while the file is reserved here, except over the working copy
    // itself, which keeps its bytes. Cancel writes nothing. ActionResult::nothing
    // always; the failures of the writing ("No version available") leave it.
    uint8_t perform(ItemPointer item) override;
};

class ACTION_BRANCH_FILE : public ACTION_BASE_MOVE {
public:
    const char* getLabel() const override { return "Branch..."; }
    // A THE_FILE shared by more than one item (NUM_LINKS) on which the user has
    // Modify, stored and not in the trash.
    bool acceptItem(THE_ITEM& item) override;
    // Asks "This will disconnect the file from its links.\nThis cannot be undone.
    // Continue?" (caption "Branch", Yes and No); No: ActionResult::nothing; Yes:
    // THE_FILE::branch, ActionResult::reload.
    uint8_t perform(ItemPointer item) override;
};

class ACTION_GENERATE : public ACTION_BASE_MOVE {
public:
    const char* getLabel() const override { return "Generate Web File"; }
    // A THE_FILE with a web folder among its ancestors (at any depth), stored and not in
    // the trash.
    bool acceptItem(THE_ITEM& item) override;
    // generateWebFilePage (the item, into the web folder's own directory, an empty
    // MIME type text); the path it returns is dropped. ActionResult::nothing; the
    // failures of the export leave it.
    uint8_t perform(ItemPointer item) override;
};

// The actions, registered by their unit's static initialisation.
ACTION_DOWNLOAD& downloadAction();
ACTION_BRANCH_FILE& branchFileAction();
ACTION_GENERATE& generateAction();
