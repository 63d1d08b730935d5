#include "Source/Ledra/client/tree/general_action.h"

#include <QLineEdit>
#include <QPlainTextEdit>

#include <exception>

#include "Source/Ledra/client/core/client_forms.h"
#include "Source/Ledra/forms/general_form.h"
#include "frond/exception_box.h"
#include "frond/modal_dialogs.h"
#include "qor/exceptions.h"
#include "qor/vcl/qt_text.h"

using qor::vcl::fromQString;

namespace {

ACTION_GENERAL action;

} // namespace

ACTION_GENERAL& generalAction() { return action; }

uint8_t ACTION_GENERAL::perform(ItemPointer item)
{
    TGeneralForm& form = generalForm();
    form.theItem = item;
    form.theParent = nullptr;
    if (frond::showModal(form) != frond::mrOk)
        return ActionResult::nothing;
    // Read first, so that a text that does not read leaves the item as it was; its
    // failure is shown here, so that the view is not reloaded either.
    int64_t reminder = 0;
    try {
        reminder = form.getReminderDate();
    } catch (const qor::LibraryException&) {
        frond::showFailure(std::current_exception());
        return ActionResult::nothing;
    }
    item->setName(fromQString(form.EditName->text()));
    item->description = fromQString(form.MemoDescription->toPlainText());
    item->reminderDate = reminder;
    item->save();
    return ActionResult::reload;
}
