/*
 * Restores, deletes and purges items. Each acceptItem combines the item's place, permissions and
 * kind in its own way. Restoring asks for a target and name in a dialog and works directly on the
 * item, whereas deleting and purging go through runOn, which starts a job for that single item.
 */
#include "Source/Ledra/client/tree/trash_actions.h"

#include <QLineEdit>

#include "Source/Ledra/client/core/client_forms.h"
#include "Source/Ledra/client/tree/trash_jobs.h"
#include "Source/Ledra/forms/copy_move_link_form.h"
#include "Source/Ledra/repository/items/item_kinds.h"
#include "frond/modal_dialogs.h"
#include "qor/vcl/qt_text.h"

namespace {

// In the order the trash's unit registers them.
ACTION_RESTORE restore;
ACTION_DELETE deletion;
ACTION_PURGE purging;

constexpr const char* restoreCaption = "Restore";

bool has(int32_t permissions, int32_t bit) { return (permissions & bit) != 0; }
bool isMovable(const THE_ITEM& item) { return (item.kindFlags & ItemKindFlags::movable) != 0; }

// Runs the job on the item, with an empty selection, under the progress window.
template <class Job>
uint8_t runOn(const ItemPointer& item)
{
    // The result is reload whatever became of the job, as one that stopped or failed may already
    // have changed part of the tree.
    auto* job = new Job;
    job->item = item;
    runJob(job);
    return ActionResult::reload;
}

} // namespace

ACTION_RESTORE& restoreAction() { return restore; }
ACTION_DELETE& deleteAction() { return deletion; }
ACTION_PURGE& purgeAction() { return purging; }

bool ACTION_RESTORE::acceptItem(THE_ITEM& item)
{
    // An item in the trash is accepted without a look at its permissions or kind; one in the
    // archive must be movable and carry the move right. ACTION_BASE::acceptItem is not asked in
    // either case.
    if (item.isInTrash())
        return true;
    return item.isInArchive() && has(item.permissions, ItemPermission::move) && isMovable(item);
}

uint8_t ACTION_RESTORE::perform(ItemPointer item)
{
    if (!item)
        return ActionResult::nothing;
    TCopyMoveLinkForm& form = copyMoveLinkForm();
    // The old parent and the display name are only proposals: the target and name used below are
    // read back from the form after OK.
    form.prepare(loadOldParent(*item), item->getDisplayName(), QString::fromLatin1(restoreCaption));
    if (frond::showModal(form) != frond::mrOk)
        return ActionResult::nothing;
    const ItemPointer target = form.theTarget;
    item->restoreTo(target.get(), qor::vcl::fromQString(form.EditName->text()));
    return ActionResult::reload;
}

bool ACTION_DELETE::acceptItem(THE_ITEM& item)
{
    return isMovable(item) && has(item.permissions, ItemPermission::deleteItem) && ACTION_BASE::acceptItem(item);
}

uint8_t ACTION_DELETE::perform(ItemPointer item) { return runOn<ThreadDeletion>(item); }

bool ACTION_PURGE::acceptItem(THE_ITEM& item)
{
    // The delete right is required in every case that follows. Outside the trash only items that
    // are not movable pass, so a movable one has to be deleted first. With VOLUME_ID 7, the item
    // with ID 7 is the volume root and is refused, while a fixed item with ID 9 passes.
    if (!has(item.permissions, ItemPermission::deleteItem))
        return false;
    if (item.getKind() == ItemKind::personalTrash)
        return true;
    if (item.isInTrash())
        return true;
    // Stored items only: the virtual root (no row) is no volume root by its id, yet
    // its purge would reach every volume.
    return item.ID > 0 && item.ID != item.VOLUME_ID && !isMovable(item);
}

uint8_t ACTION_PURGE::perform(ItemPointer item)
{
    // Done before the job is created; children that are already loaded are not read again.
    if (item && !item->childrenLoaded)
        item->loadChildren();
    return runOn<ThreadPurging>(item);
}
