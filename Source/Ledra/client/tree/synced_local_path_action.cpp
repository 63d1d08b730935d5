/*
 * Carries a local folder's path into the dialog and back. The form is reused, so both texts are
 * set before each showing; only OK with a changed text reaches the folder and its save, and other
 * outcomes leave the object untouched.
 */
#include "Source/Ledra/client/tree/synced_local_path_action.h"

#include <QLabel>
#include <QLineEdit>

#include "Source/Ledra/client/core/client_forms.h"
#include "Source/Ledra/client/tree/sync_local_form.h"
#include "Source/Ledra/repository/folders/local_folder.h"
#include "Source/Ledra/repository/session/ledra_data_module.h"
#include "frond/modal_dialogs.h"
#include "qor/vcl/qt_text.h"

using qor::STRING;

namespace {

ACTION_SYNCED_LOCAL_PATH action;

} // namespace

bool ACTION_SYNCED_LOCAL_PATH::acceptItem(THE_ITEM& item)
{
    return dynamic_cast<THE_LOCAL_FOLDER*>(&item) && (item.permissions & ItemPermission::modify) != 0 &&
           ACTION_BASE::acceptItem(item);
}

const char* ACTION_SYNCED_LOCAL_PATH::getLabel() const { return "Local Path..."; }

uint8_t ACTION_SYNCED_LOCAL_PATH::perform(ItemPointer item)
{
    auto* folder = dynamic_cast<THE_LOCAL_FOLDER*>(item.get());
    if (!folder)
        return ActionResult::nothing;
    TSyncLocalForm& form = syncLocalForm();
    form.LabelMachine->setText(qor::vcl::toQString(getComputerName()));
    form.EditLocalPath->setText(qor::vcl::toQString(folder->localPath));
    if (frond::showModal(form) != frond::mrOk)
        return ActionResult::nothing;
    // Exact: a change of case only is a change.
    if (form.EditLocalPath->text() == qor::vcl::toQString(folder->localPath))
        return ActionResult::nothing;
    STRING typed = qor::vcl::fromQString(form.EditLocalPath->text());
    // "/home/work" becomes "/home/work/", while an empty text stays empty and does not turn into
    // the root "/". The comparison above ran on the text as typed, so removing just the final
    // slash of a stored path counts as a change, and the same path is saved again.
    if (!typed.isEmpty() && !typed.endsWith("/"))
        typed += '/';
    folder->localPath = typed;
    folder->save();
    return ActionResult::reload;
}
