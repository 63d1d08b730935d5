/*
 * Offers the multi-selection window on folders and turns its dialog result into what the tree
 * should do next.
 */
#include "Source/Ledra/client/tree/multi_actions.h"

#include "Source/Ledra/client/core/client_forms.h"
#include "Source/Ledra/client/tree/multi_action_form.h"
#include "Source/Ledra/repository/folders/folder.h"
#include "frond/dialogs.h"

namespace {

ACTION_MULTIACTIONS multiActions;

} // namespace

ACTION_MULTIACTIONS& multiActionsAction() { return multiActions; }

bool ACTION_MULTIACTIONS::acceptItem(THE_ITEM& item)
{
    return dynamic_cast<const THE_FOLDER*>(&item) && ACTION_BASE::acceptItem(item);
}

uint8_t ACTION_MULTIACTIONS::perform(ItemPointer item)
{
    if (!item)
        return ActionResult::nothing;
    TMultiActionForm& form = multiActionForm();
    // The window is reused between calls, so it must be refilled before exec or it would show the
    // previous folder.
    form.setItem(item);
    return form.exec() == frond::mrOk ? ActionResult::reload : ActionResult::nothing;
}
