/*
 * Opens the task files window for a task the user may modify. perform hands the task to the shared
 * form before showing it, because the form reads its lists when it is shown.
 */
#include "Source/Ledra/client/files/task_files_action.h"

#include "Source/Ledra/client/core/client_forms.h"
#include "Source/Ledra/client/files/task_files_form.h"
#include "frond/modal_dialogs.h"

namespace {

ACTION_TASK_FILES action;

} // namespace

bool ACTION_TASK_FILES::acceptItem(THE_ITEM& item)
{
    return dynamic_cast<THE_TASK*>(&item) && (item.permissions & ItemPermission::modify) != 0 &&
           ACTION_BASE::acceptItem(item);
}

const char* ACTION_TASK_FILES::getLabel() const { return "Assigned Files..."; }

uint8_t ACTION_TASK_FILES::perform(ItemPointer item)
{
    TTaskFilesForm& form = taskFilesForm();
    // acceptItem lets tasks through and nothing else, so the cast finds one.
    form.task = qor::SharedObjectPointer<THE_TASK>(dynamic_cast<THE_TASK*>(item.get()));
    frond::showModal(form);
    return ActionResult::nothing;
}
