#pragma once
// "Purge Versions...": every file below a folder keeps the newest versions the user
// asks for (TPurgeVersionsForm) plus its locked ones, in the job THREAD_PURGE_VERSIONS
// under the progress window. A single file's versions are purged in its versions
// window instead. The action's one object registers itself.

#include "Source/Ledra/client/core/action_base.h"
#include "Source/Ledra/client/core/thread_ledra.h"

class ACTION_PURGE_VERSIONS : public ACTION_BASE_VERSIONS {
public:
    // An item that can take new files, local or remote (kinds 1 and 27), passing the
    // default test: the folders that hold files, never a file.
    bool acceptItem(THE_ITEM& item) override;
    // "Purge Versions...".
    const char* getLabel() const override;
    // The dialog; after OK with a count above 0, the item's children loaded here and
    // the job run under the progress window. ActionResult::nothing always.
    uint8_t perform(ItemPointer item) override;
};

// "Purge Versions": THE_ITEM::purgeVersions(versionsToKeep) of the item, which walks
// its subtree until a stop.
class THREAD_PURGE_VERSIONS : public ThreadLedra {
public:
    int versionsToKeep = 1;
    void perform() override;
    const char* getTitle() const override { return "Purge Versions"; }
};
