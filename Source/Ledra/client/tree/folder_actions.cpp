/*
 * Connects the folder entries of the popup to the work behind them. acceptItem decides from the
 * item's class or from the user's rights whether an entry applies, and perform tests the class or
 * the pointer again before it starts anything. Apart from the explorer, which opens a path
 * directly, perform puts the item into a new job and hands that to runJob; the lock pair asks the
 * user first.
 */
#include "Source/Ledra/client/tree/folder_actions.h"

#include "Source/Ledra/client/tree/folder_jobs.h"
#include "frond/open_file.h"
#include "Source/Ledra/repository/folders/local_folder.h"
#include "Source/Ledra/repository/items/item_kinds.h"
#include "Source/Ledra/repository/items/refusals.h"
#include "frond/dialogs.h"

namespace {

// In the order the folder unit registers them.
ACTION_REFRESH refreshing;
ACTION_IMPORT importing;
ACTION_EXPLORER explorer;
ACTION_LOCK_TREE lockTree;
ACTION_UNLOCK_TREE unlockTree;

bool has(int32_t permissions, int32_t bit) { return (permissions & bit) != 0; }

// Runs the job on the item, with an empty selection, under the progress window.
template <class Job>
void runOn(const ItemPointer& item)
{
    auto* job = new Job;
    // Set before runJob, because the job's perform works on this pointer and does nothing when it
    // is null.
    job->item = item;
    runJob(job);
}

bool mayLockBelow(ACTION_BASE& action, THE_ITEM& item)
{
    // The base test is named in full: the virtual acceptItem of both lock actions calls this
    // function, so an unqualified call would recurse without end.
    return item.canCreate(ItemKind::file) && has(item.permissions, ItemPermission::modify) &&
           action.ACTION_BASE::acceptItem(item);
}

// Asks the question; on Yes runs the job.
template <class Job>
uint8_t askThenRun(const ItemPointer& item, const char* question, const char* caption)
{
    // The pointer is tested first, so a null item brings up no question at all.
    if (item && frond::messageBox({QString::fromUtf8(question), QString::fromUtf8(caption),
                                   frond::buttonYes | frond::buttonNo, frond::BoxIcon::question}) == frond::mrYes)
        runOn<Job>(item);
    return ActionResult::nothing;
}

} // namespace

ACTION_REFRESH& refreshAction() { return refreshing; }
ACTION_IMPORT& importAction() { return importing; }
ACTION_EXPLORER& explorerAction() { return explorer; }
ACTION_LOCK_TREE& lockTreeAction() { return lockTree; }
ACTION_UNLOCK_TREE& unlockTreeAction() { return unlockTree; }

bool ACTION_REFRESH::acceptItem(THE_ITEM& item)
{
    return dynamic_cast<THE_FOLDER_REF*>(&item) && ACTION_BASE::acceptItem(item);
}

uint8_t ACTION_REFRESH::perform(ItemPointer item)
{
    if (!dynamic_cast<THE_FOLDER_REF*>(item.get()))
        return ActionResult::nothing;
    // Done before the job is made, so that the refresh starts with the item's children already
    // read.
    if (!item->childrenLoaded)
        item->loadChildren();
    runOn<THREAD_REFRESHING>(item);
    return ActionResult::reload;
}

bool ACTION_IMPORT::acceptItem(THE_ITEM& item)
{
    return dynamic_cast<THE_SOURCE_FOLDER*>(&item) && has(item.permissions, ItemPermission::addItems) &&
           ACTION_BASE::acceptItem(item);
}

uint8_t ACTION_IMPORT::perform(ItemPointer item)
{
    if (!dynamic_cast<THE_SOURCE_FOLDER*>(item.get()))
        return ActionResult::nothing;
    runOn<THREAD_IMPORTING>(item);
    // runOn hands back no result, so a reload is asked for whether or not the import added
    // anything.
    return ActionResult::reload;
}

bool ACTION_EXPLORER::acceptItem(THE_ITEM& item)
{
    return dynamic_cast<THE_FOLDER_REF*>(&item) && ACTION_BASE::acceptItem(item);
}

uint8_t ACTION_EXPLORER::perform(ItemPointer item)
{
    // A null item gives an empty path and so ends in the same ItemError as an item without a local
    // directory.
    const qor::STRING path = item ? item->getPath(nullptr) : qor::STRING();
    if (path.isEmpty())
        throw ItemError(refusalText(Refusal::noLocalPath));
    openWithDefaultApplication(path);
    return ActionResult::nothing;
}

bool ACTION_LOCK_TREE::acceptItem(THE_ITEM& item) { return mayLockBelow(*this, item); }

uint8_t ACTION_LOCK_TREE::perform(ItemPointer item)
{
    return askThenRun<THREAD_LOCK_TREE>(item, FolderActionText::lockQuestion, FolderActionText::lockCaption);
}

bool ACTION_UNLOCK_TREE::acceptItem(THE_ITEM& item) { return mayLockBelow(*this, item); }

uint8_t ACTION_UNLOCK_TREE::perform(ItemPointer item)
{
    return askThenRun<THREAD_UNLOCK_TREE>(item, FolderActionText::unlockQuestion, FolderActionText::unlockCaption);
}
