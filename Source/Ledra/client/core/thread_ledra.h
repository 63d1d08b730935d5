#pragma once
// ThreadLedra: the base of every job of the client that runs under the progress
// window. It holds the item the job works on and, for the jobs that work on several
// items the user selected, that selection; the starter sets both before startJob.

#include <functional>

#include "Source/Ledra/client/core/progress/status_thread.h"
#include "Source/Ledra/repository/items/item.h"

class ThreadLedra : public StatusThread {
public:
    ThreadLedra();
    // Releases the selection's items, then the item, then the thread.
    ~ThreadLedra() override;

    // The item the job works on; none for the jobs on the whole database.
    ItemPointer item;
    // The items the user selected, in order (growth step 32); empty unless the starter
    // fills it.
    ItemList selection;

protected:
    // The selection jobs' convention: with an empty selection, work on item once;
    // otherwise each entry of the selection in order becomes item and is worked on,
    // until a stop is requested (tested before each entry). A null item is skipped.
    void forEachSelected(const std::function<void(THE_ITEM& current)>& work);
};

// Runs a job (made with new) under the program's progress window, as every action that
// starts a job does: the window's caption and text "<title> in progress...", the job
// attached and started, the window shown modally until the job has ended. Returns
// whether the job's work returned (false after a failure, whose text the window
// showed). std::logic_error "No progress window", and the job released unstarted, when
// the program has none.
bool runJob(StatusThread* job);
