/*
 * Runs the menu action from the item to the background job. The item's entries are loaded, the
 * dialog lets the user mark some and pick a mode, and a job holding its own copy of the marked
 * entries goes to the progress window. An empty list, a cancelled dialog or no marked row ends the
 * action before a job is made.
 */
#include "Source/Ledra/client/permissions/perm_apply_down_action.h"

#include <QRadioButton>
#include <QTableWidget>

#include "Source/Ledra/client/core/client_forms.h"
#include "Source/Ledra/client/core/client_services.h"
#include "Source/Ledra/client/permissions/perm_apply_down_form.h"
#include "Source/Ledra/client/core/progress/status_form.h"
#include "Source/Ledra/repository/items/refusals.h"
#include "frond/modal_dialogs.h"

namespace {

ACTION_PERM_APPLY_DOWN action;

} // namespace

THREAD_PERM_APPLY_DOWN::THREAD_PERM_APPLY_DOWN(const ItemPointer& container, const qor::PODarray<AclEntry>& entries,
                                               uint8_t mode)
    : entries(entries), mode(mode)
{
    item = container;
}

THREAD_PERM_APPLY_DOWN::~THREAD_PERM_APPLY_DOWN() { entries.clear(); }

void THREAD_PERM_APPLY_DOWN::perform() { item->applyPermissionsDown(entries, mode); }

const char* THREAD_PERM_APPLY_DOWN::getTitle() const { return "Apply Permissions"; }

const char* ACTION_PERM_APPLY_DOWN::getLabel() const { return "Permissions Apply Down..."; }

bool ACTION_PERM_APPLY_DOWN::acceptItem(THE_ITEM& item)
{
    return (item.kindFlags & ItemKindFlags::container) && item.PERMISSION_ID == 0 &&
           (item.permissions & ItemPermission::editPermissions);
}

uint8_t ACTION_PERM_APPLY_DOWN::perform(ItemPointer item)
{
    if (!item)
        return ActionResult::nothing;
    item->loadAcl();
    if (item->acl.size() == 0) {
        showNothingToApply();
        return ActionResult::nothing;
    }
    TPermApplyDownForm& form = permApplyDownForm();
    // The form borrows a bare pointer, set before the show because filling the grid reads it, and
    // cleared afterwards so none outlives this call.
    form.theItem = item.get();
    const int result = frond::showModal(form);
    form.theItem = nullptr;
    if (result != frond::mrOk)
        return ActionResult::nothing;
    qor::PODarray<AclEntry> selected = form.entries;
    // Grid row n stands for entry n, so removal runs from the last row down and leaves the lower
    // indexes valid. With rows 1 and 3 of four marked, entry 2 goes, then entry 0, leaving the old
    // 1 and 3 in order.
    for (int row = form.StringGrid->rowCount() - 1; row >= 0; --row)
        if (!form.isSelected(row))
            selected.removeElementAt(static_cast<uint32_t>(row));
    const uint8_t mode = form.RadioButtonMerge->isChecked()       ? ApplyMode::merge
                         : form.RadioButtonOverwrite->isChecked() ? ApplyMode::replace
                                                                  : ApplyMode::remove;
    if (selected.size() == 0) {
        showNothingToApply();
        return ActionResult::nothing;
    }
    TStatusForm* progress = services::progressWindow().get();
    if (!progress) // the program installs its window at start-up
        throw ItemError(refusalText(Refusal::internalError));
    // This reference keeps the job alive at least until startJob has returned.
    const qor::SharedObjectPointer<THREAD_PERM_APPLY_DOWN> job(new THREAD_PERM_APPLY_DOWN(item, selected, mode));
    progress->startJob(job.get());
    return ActionResult::nothing;
}
