#pragma once
// The jobs of the personal trash, run under the progress window: deleting into the
// trash (the current item, or each item of a selection until a stop) and purging.

#include "Source/Ledra/client/core/thread_ledra.h"

// "Delete": THE_ITEM::deleteItem of the item when the selection is empty; otherwise of
// each selected item in order, which becomes the job's item, while no stop is
// requested (tested before each).
class ThreadDeletion : public ThreadLedra {
public:
    void perform() override;
    const char* getTitle() const override { return "Delete"; }
};

// "Purge": the purge of the item (the whole trash for the trash itself); the selection
// is not consulted.
class ThreadPurging : public ThreadLedra {
public:
    void perform() override;
    const char* getTitle() const override { return "Purge"; }
};
