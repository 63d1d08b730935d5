#pragma once
// The jobs of the folder actions, run under the progress window on the job's item
// alone (the selection stays empty).

#include "Source/Ledra/client/core/thread_ledra.h"

// "Refresh": the item's refresh when it mirrors a local directory, interactively and
// without a log.
class THREAD_REFRESHING : public ThreadLedra {
public:
    void perform() override;
    const char* getTitle() const override { return "Refresh"; }
};

// "Import": importTree of the item when it is a source folder (source_tree.h).
class THREAD_IMPORTING : public ThreadLedra {
public:
    void perform() override;
    const char* getTitle() const override { return "Import"; }
};

// "Lock Tree": the current version of every file below the item locked.
class THREAD_LOCK_TREE : public ThreadLedra {
public:
    void perform() override;
    const char* getTitle() const override { return "Lock Tree"; }
};

// "Unlock Tree": every version of every file below the item unlocked.
class THREAD_UNLOCK_TREE : public ThreadLedra {
public:
    void perform() override;
    const char* getTitle() const override { return "Unlock Tree"; }
};
