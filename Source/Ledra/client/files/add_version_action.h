#pragma once
// "Add Version...": adds a local file as the new current version of a file item,
// through the version dialog (TVersionCreateForm), which proposes the working copy in
// the file's local directory. The directory comparison window calls it too.

#include "Source/Ledra/client/core/action_base.h"

class ACTION_ADD_VERSION : public ACTION_BASE_VERSIONS {
public:
    const char* getLabel() const override { return "Add Version..."; }
    // A file item on which the user may add a version (canAddVersion), stored and not
    // in a trash.
    bool acceptItem(THE_ITEM& item) override;
    // Shows the version dialog: the chooser starts in the file's local directory
    // (getPath: the parent's directory, else the private temporary directory), and
    // the field proposes the file of the display name there when it exists, else
    // nothing; the description stays from the dialog's last use. On OK the file item
    // stores the named file with the description as its new version and is saved:
    // ActionResult::redraw. Cancel, or an item that is no file: ActionResult::nothing.
    // The failures of adding the version (a path naming nothing, no right) leave it;
    // nothing is stored or saved then.
    uint8_t perform(ItemPointer item) override;
};

// The one action, registered by its unit's static initialisation.
ACTION_ADD_VERSION& addVersionAction();

// The working copy that the version dialogs propose: the file's display name in the
// directory when a file (not a folder) is there, taken as the name stands ('*' and '?'
// are no wildcards); else empty.
qor::STRING proposedWorkingCopy(const THE_ITEM& file, const qor::STRING& directory);
