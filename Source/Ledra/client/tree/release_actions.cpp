/*
 * Takes a release through the release dialog and then either copies it or edits it in place. Both
 * actions set the dialog up through confirmed() and read its fields only after OK. A branch hands
 * the values to a ThreadCopying job; an edit writes them into the item itself within one
 * transaction, with the old values kept for a rollback.
 */
#include "Source/Ledra/client/tree/release_actions.h"

#include <QCheckBox>

#include <stdexcept>

#include "Source/Ledra/client/tree/thread_copying.h"
#include "Source/Ledra/forms/release_form.h"
#include "Source/Ledra/repository/folders/local_folder.h"
#include "Source/Ledra/repository/items/item_loader.h"
#include "Source/Ledra/repository/items/item_place.h"
#include "Source/Ledra/repository/repository_database.h"
#include "frond/modal_dialogs.h"
#include "qor/vcl/transaction.h"

namespace {

// In the order the release unit registers them.
ACTION_BRANCH_RELEASE branching;
ACTION_RELEASE releasing;

bool isRelease(const THE_ITEM* item) { return dynamic_cast<const THE_RELEASE_FOLDER*>(item) != nullptr; }

// The release dialog on the release, in branch mode or not, shown modally; whether the
// user confirmed it.
bool confirmed(TReleaseForm& form, const ItemPointer& release, bool branchMode)
{
    // The installed dialog serves both actions, so each field is set on every call; a mode, parent
    // or callback left from an earlier use would otherwise carry over into this one.
    form.theItem = release;
    form.theParent = nullptr;
    form.onConfirm = nullptr;
    form.branchMode = branchMode;
    return frond::showModal(form) == frond::mrOk;
}

TReleaseForm& releaseForm()
{
    // The dialog is looked up on each use and not cached, and a missing one throws here before
    // anything has been changed.
    TReleaseForm* form = installedReleaseForm();
    if (!form)
        throw std::logic_error("No release dialog");
    return *form;
}

} // namespace

ACTION_BRANCH_RELEASE& branchReleaseAction() { return branching; }
ACTION_RELEASE& releaseAction() { return releasing; }

bool ACTION_BRANCH_RELEASE::acceptItem(THE_ITEM& item) { return isRelease(&item) && ACTION_BASE::acceptItem(item); }

uint8_t ACTION_BRANCH_RELEASE::perform(ItemPointer item)
{
    if (!isRelease(item.get()))
        return ActionResult::nothing;
    // Used as the job's target, which makes the copy a sibling of the release it came from.
    const ItemPointer parent = loadParent(*item);
    TReleaseForm& form = releaseForm();
    if (!confirmed(form, item, true))
        return ActionResult::nothing;
    auto* job = new ThreadCopying;
    job->item = item;
    job->target = parent;
    job->newName = form.getName();
    job->newDescription = form.getDescription();
    job->createLinks = form.CheckBoxCreateLinks->isChecked();
    job->moveReservations = true;
    runJob(job); // a failure was shown in the window, which the user closed
    return ActionResult::reload;
}

bool ACTION_RELEASE::acceptItem(THE_ITEM& item) { return isRelease(&item) && ACTION_BASE::acceptItem(item); }

uint8_t ACTION_RELEASE::perform(ItemPointer item)
{
    auto* release = dynamic_cast<THE_RELEASE_FOLDER*>(item.get());
    if (!release)
        return ActionResult::nothing;
    TReleaseForm& form = releaseForm();
    if (!confirmed(form, item, false))
        return ActionResult::nothing;
    const ReleaseNumbers numbers = form.getRelease();
    // The object may be the one the main window shows and keeps: a refused save puts
    // back what it held.
    qor::vcl::Transaction transaction(repositoryDatabaseName);
    restorePlaceOnRollback(transaction, *release, nullptr);
    // Registered before the first assignment below, because the lambda copies the old description
    // and numbers at the moment it is created; registered later, it would keep the new values and
    // a rollback would restore nothing.
    transaction.afterRollback([item, description = release->description,
                               kept = ReleaseNumbers{release->majorRelease, release->minorRelease,
                                                     release->patchRelease}] {
        // The reference cast cannot throw here: the same item already passed the pointer cast at
        // the top of perform.
        auto& restored = dynamic_cast<THE_RELEASE_FOLDER&>(*item);
        restored.description = description;
        restored.majorRelease = kept.majorRelease;
        restored.minorRelease = kept.minorRelease;
        restored.patchRelease = kept.patchRelease;
    });
    release->setName(form.getName());
    release->description = form.getDescription();
    release->majorRelease = numbers.majorRelease;
    release->minorRelease = numbers.minorRelease;
    release->patchRelease = numbers.patchRelease;
    // If this throws, commit is not reached. A release 2.3.4 edited to 2.4.0 then gets 2, 3 and 4
    // back from the handler.
    release->save();
    transaction.commit();
    return ActionResult::reload;
}
