#pragma once
// The reservations' actions (group 30), registered by their unit's static
// initialisation in this order: "Check Out..." reserves a file, optionally with the
// files of the same base name in its folder; "Check Out..." on a source folder reserves
// every file below it, as the job THREAD_CHECK_OUT_TREE under the progress window;
// "Assinged Task..." (spelled so) changes the task a reservation is for; "Cancel" gives
// a reservation up without storing anything. The task is chosen in the check-out
// dialog (TCheckOutForm), which remembers the choice.

#include <cstdint>

#include "Source/Ledra/client/core/action_base.h"
#include "Source/Ledra/client/core/thread_ledra.h"

class THE_FILE_BASE;

class ACTION_CHECK_OUT : public ACTION_BASE_CHECK {
public:
    const char* getLabel() const override { return "Check Out..."; }
    // A file item the user may reserve (canReserve), stored and not in a trash.
    bool acceptItem(THE_ITEM& item) override;
    // Nothing for an item that is no file; ItemError "Don't know local path", with no
    // dialog and nothing reserved, when its folder has no local directory. The dialog
    // captioned "Check Out" with "Include Other File Extensions" shown; Cancel:
    // ActionResult::nothing. OK: the
    // file reserved for the chosen task and saved; with the box checked, then every
    // other file of its folder that the user may reserve and whose display name up to
    // its last '.' (the dot kept; a name without one whole) is the file's, compared
    // without case, likewise, in the folder's order; ActionResult::redraw. A failure
    // leaves it, the files reserved before staying reserved; when another user took the
    // file meanwhile, "Item cannot be reserved: " and reservedByText of the row.
    uint8_t perform(ItemPointer item) override;
};

class ACTION_CHECK_OUT_TREE : public ACTION_BASE_CHECK {
public:
    const char* getLabel() const override { return "Check Out..."; }
    // A source folder, stored and not in a trash.
    bool acceptItem(THE_ITEM& item) override;
    // Nothing for an item that is no source folder; ItemError "Don't know local path",
    // with no dialog, for one without a local directory. The dialog captioned "Check
    // Out" without the box; Cancel: ActionResult::nothing and no job. OK: the job with
    // the chosen task under the progress window; ActionResult::reload.
    uint8_t perform(ItemPointer item) override;
};

class ACTION_ASSIGNED_TASK : public ACTION_BASE_CHECK {
public:
    const char* getLabel() const override { return "Assinged Task..."; }
    // A file reserved by the user on this computer (isReservedByMe (true)), stored and
    // not in a trash.
    bool acceptItem(THE_ITEM& item) override;
    // The dialog captioned "Assigned Task" without the box, the reservation's task
    // preselected; OK sets the reservation's task (0 for "None") and saves the file.
    // Always ActionResult::nothing.
    uint8_t perform(ItemPointer item) override;
};

class ACTION_CANCEL_CHECK_OUT : public ACTION_BASE_CHECK {
public:
    const char* getLabel() const override { return "Cancel"; }
    // As ACTION_ASSIGNED_TASK.
    bool acceptItem(THE_ITEM& item) override;
    // Nothing for an item that is no file. The reservation cancelled
    // (THE_FILE_BASE::cancelReservation, which asks before changes of the working copy
    // are lost, and whose silent abort leaves it when the user keeps them) and the
    // file saved; ActionResult::redraw.
    uint8_t perform(ItemPointer item) override;
};

// The job "Check Out": checkOutTree of its source folder for the task; an item that is
// no source folder does nothing.
class THREAD_CHECK_OUT_TREE : public ThreadLedra {
public:
    THREAD_CHECK_OUT_TREE(const ItemPointer& folder, int32_t taskId);
    ~THREAD_CHECK_OUT_TREE() override;

    void perform() override;
    const char* getTitle() const override { return "Check Out"; }

    int32_t taskId;
};

// The name of a file without what follows its last '.', the dot kept: report.final.
// for report.final.doc; a name without a dot stays whole.
qor::STRING baseNameOf(const qor::STRING& name);

// The actions, registered by their unit's static initialisation.
ACTION_CHECK_OUT& checkOutAction();
ACTION_CHECK_OUT_TREE& checkOutTreeAction();
ACTION_ASSIGNED_TASK& assignedTaskAction();
ACTION_CANCEL_CHECK_OUT& cancelCheckOutAction();
