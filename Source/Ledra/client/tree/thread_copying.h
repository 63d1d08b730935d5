#pragma once
// ThreadCopying, the job "Copy": copies an item with its subtree below a target, or
// each item of a selection, under the progress window. Its starters fill the fields
// with their own values: "Copy..." the item, the target and the new name; a branch of
// a release also the description and the two flags; the multi-item dialog the
// selection.

#include "Source/Ledra/client/core/thread_ledra.h"

class ThreadCopying : public ThreadLedra {
public:
    // ---- Fields, in order ----
    ItemPointer target;         // where the copies go
    qor::STRING newName;        // the copy of item; empty keeps the source's name
    qor::STRING newDescription; // when not empty, the description of the copy of item
    bool createLinks = false;      // files are linked instead of copied
    bool moveReservations = false; // a file the user reserved here hands its reservation to its copy

    // One copy map for the whole job, so that files sharing a document record share one
    // record among their copies too; it goes with the job's end, a failure or a stop.
    // With a selection: each selected item in order, until a stop (tested before each),
    // becomes item and is copied under its own display name; newName and
    // newDescription are not used. Otherwise item is copied under newName and, when
    // newDescription is not empty, the copy takes it and is saved again. A failure
    // ends the job; the copies made before it stay.
    void perform() override;
    const char* getTitle() const override { return "Copy"; }
};
