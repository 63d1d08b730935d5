#pragma once
// ThreadMoving, the job "Move": moves an item, or each item of a selection, below a
// target under the progress window. The multi-item window starts it with a selection.

#include "Source/Ledra/client/core/thread_ledra.h"

class ThreadMoving : public ThreadLedra {
public:
    ItemPointer target;  // where the items go
    qor::STRING newName; // the new name of item without a selection; empty keeps it

    // Without a selection, item is moved below the target under newName and saved.
    // Otherwise each selected item in order, until a stop (tested before each), becomes
    // item and is moved under its own display name and saved; one taken out of the trash
    // forgets its old parent and old name as a restore does. Each move and its save are
    // one transaction: a failure (the Move right, a target below the item, a name taken)
    // leaves that item as it was, ends the job, and the items moved before stay moved.
    void perform() override;
    const char* getTitle() const override { return "Move"; }
};
