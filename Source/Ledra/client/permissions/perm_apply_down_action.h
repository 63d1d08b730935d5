#pragma once
// ACTION_PERM_APPLY_DOWN, "Permissions Apply Down...": chosen entries of a container's
// own list applied to its whole subtree, merged, written over or deleted
// (THE_ITEM::applyPermissionsDown), as the job THREAD_PERM_APPLY_DOWN under the
// progress window. The entries and the mode are chosen in TPermApplyDownForm
// (dialogs/perm_apply_down_form.h). Its one object registers itself.

#include <cstdint>

#include "Source/Ledra/client/core/action_base.h"
#include "Source/Ledra/client/core/thread_ledra.h"
#include "qor/array.h"

class ACTION_PERM_APPLY_DOWN : public ACTION_BASE_PERMISSIONS {
public:
    // "Permissions Apply Down...".
    const char* getLabel() const override;
    // A container that owns its list (PERMISSION_ID 0) on which the user's effective
    // permissions hold Edit Permissions; in a trash too.
    bool acceptItem(THE_ITEM& item) override;
    // The item's own list read anew; without entries "Nothing to apply" and no dialog.
    // Otherwise the dialog; after OK the marked entries in their order and the mode
    // (Merge ApplyMode::merge, else Overwrite ApplyMode::replace, else
    // ApplyMode::remove) go to the job, which runs under the progress window; nothing
    // marked gives "Nothing to apply" and no job. Always ActionResult::nothing.
    uint8_t perform(ItemPointer item) override;
};

// The job "Apply Permissions": applyPermissionsDown of its item with its own copy of
// the entries and the mode.
class THREAD_PERM_APPLY_DOWN : public ThreadLedra {
public:
    THREAD_PERM_APPLY_DOWN(const ItemPointer& container, const qor::PODarray<AclEntry>& entries, uint8_t mode);
    ~THREAD_PERM_APPLY_DOWN() override;

    void perform() override;
    const char* getTitle() const override;

    qor::PODarray<AclEntry> entries;
    uint8_t mode;
};
