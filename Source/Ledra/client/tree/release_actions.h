#pragma once
// The actions of a release, registered by their unit's static initialisation in this
// order: "Branch..." (group 40) copies a release with its whole content into a new
// release with the next patch number below the same parent, "Release..." (group 0)
// edits a release's number and description. Both ask in the program's release dialog
// (TReleaseForm, installedReleaseForm); std::logic_error "No release dialog" when the
// program installed none. Without the Modify right on the release the dialog ends as
// cancelled, so neither changes anything.

#include "Source/Ledra/client/core/action_base.h"

class ACTION_BRANCH_RELEASE : public ACTION_BASE_VERSIONS {
public:
    const char* getLabel() const override { return "Branch..."; }
    // A release, stored and not in the trash.
    bool acceptItem(THE_ITEM& item) override;
    // The dialog in branch mode (the number with the patch raised by 1, the release's
    // description); Cancel: ActionResult::nothing. OK: a ThreadCopying of the release
    // below its parent under the dialog's name, with the dialog's description, linking
    // the files with "Create Links" (else copies sharing the stored files) and handing
    // the user's reservations here to the copies, under the progress window;
    // ActionResult::reload once the window has closed.
    uint8_t perform(ItemPointer item) override;
};

class ACTION_RELEASE : public ACTION_BASE_PROPERTIES {
public:
    const char* getLabel() const override { return "Release..."; }
    // As "Branch...".
    bool acceptItem(THE_ITEM& item) override;
    // The dialog on the release; Cancel: ActionResult::nothing. OK: NAME, description
    // and the three numbers as the dialog holds them, saved; ActionResult::reload. A
    // save that fails (the number taken by a sibling) leaves the row and the very
    // object as they were.
    uint8_t perform(ItemPointer item) override;
};

// The actions, registered by their unit's static initialisation.
ACTION_BRANCH_RELEASE& branchReleaseAction();
ACTION_RELEASE& releaseAction();
