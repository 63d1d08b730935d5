#pragma once
// "Check In..." (group 30), twice, registered by their unit's static initialisation in
// this order: ACTION_CHECK_IN gives one reserved file back, in the calling thread;
// ACTION_CHECK_IN_TREE gives back every file the user holds below a source folder, as
// the job THREAD_CHECK_IN_TREE under the progress window. Both show the check-in
// dialog (TCheckInForm); a description typed there is offered again next time.

#include "Source/Ledra/client/core/action_base.h"
#include "Source/Ledra/client/core/thread_ledra.h"

class ACTION_CHECK_IN : public ACTION_BASE_CHECK {
public:
    const char* getLabel() const override { return "Check In..."; }
    // A file item reserved by the user (or any reservation, for a System
    // Administrator: isReservedByMe (false)), stored and not in a trash.
    bool acceptItem(THE_ITEM& item) override;
    // ItemError "File cannot be unreserved", with no dialog, unless the item is a file
    // that passes the test above. The dialog: the chooser in the file's local directory
    // (getPath), "Add Version" checked and enabled exactly when the display name there
    // is a file, that path in the enabled field, Browse enabled, "Branch" unchecked and
    // shown only for a file with other links. Cancel: ActionResult::nothing, nothing
    // changed. OK: the file checked in (THE_FILE_BASE::checkIn with the path and the
    // description, or without a version when "Add Version" is unchecked) and saved;
    // ActionResult::redraw, ActionResult::reload with "Branch". The check-in's failures
    // leave it.
    uint8_t perform(ItemPointer item) override;
};

class ACTION_CHECK_IN_TREE : public ACTION_BASE_CHECK {
public:
    const char* getLabel() const override { return "Check In..."; }
    // A source folder, stored and not in a trash.
    bool acceptItem(THE_ITEM& item) override;
    // Nothing for an item that is no source folder; ItemError "Don't know local path",
    // with no dialog, for one without a local directory. The dialog: "Add Version"
    // checked and disabled, the directory in the disabled field, Browse disabled,
    // "Branch" unchecked and shown. Cancel: ActionResult::nothing and no job. OK: the
    // job with the branch flag and the description under the progress window;
    // ActionResult::reload.
    uint8_t perform(ItemPointer item) override;
};

// The job "Check In": checkInTree of its source folder with the branch flag and the
// description; an item that is no source folder does nothing.
class THREAD_CHECK_IN_TREE : public ThreadLedra {
public:
    // The job takes a copy of its own of the description: it reads it on its thread.
    THREAD_CHECK_IN_TREE(const ItemPointer& folder, bool branch, const qor::STRING& description);
    ~THREAD_CHECK_IN_TREE() override;

    void perform() override;
    const char* getTitle() const override { return "Check In"; }

    bool branch;
    qor::STRING description;
};

// The actions, registered by their unit's static initialisation.
ACTION_CHECK_IN& checkInAction();
ACTION_CHECK_IN_TREE& checkInTreeAction();
