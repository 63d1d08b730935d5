/*
 * Gives reserved files back to the repository, one at a time or for a whole source folder. Both
 * actions set up the same check-in dialog and read the answers from it after OK; the single file
 * is then checked in and saved at once, while the folder goes to a THREAD_CHECK_IN_TREE job that
 * calls checkInTree. Because the dialog is shared, each action must set the controls whose state
 * the other one changes.
 */
#include "Source/Ledra/client/files/check_in_actions.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

#include "Source/Ledra/client/files/add_version_action.h"
#include "Source/Ledra/client/core/client_forms.h"
#include "Source/Ledra/forms/check_in_form.h"
#include "Source/Ledra/repository/files/file_item.h"
#include "Source/Ledra/repository/folders/local_folder.h"
#include "Source/Ledra/repository/folders/source_tree.h"
#include "Source/Ledra/repository/items/refusals.h"
#include "Source/Ledra/repository/unshared_text.h"
#include "frond/modal_dialogs.h"
#include "qor/vcl/qt_text.h"

using qor::vcl::fromQString;
using qor::vcl::toQString;

namespace {

// In this order: the popup lists them by label, and the registry keeps it.
ACTION_CHECK_IN checkIn;
ACTION_CHECK_IN_TREE checkInTree_;

} // namespace

ACTION_CHECK_IN& checkInAction() { return checkIn; }
ACTION_CHECK_IN_TREE& checkInTreeAction() { return checkInTree_; }

bool ACTION_CHECK_IN::acceptItem(THE_ITEM& item)
{
    auto* file = dynamic_cast<THE_FILE_BASE*>(&item);
    return file && file->isReservedByMe(false) && ACTION_BASE::acceptItem(item);
}

uint8_t ACTION_CHECK_IN::perform(ItemPointer item)
{
    auto* file = dynamic_cast<THE_FILE_BASE*>(item.get());
    // Asked again, since perform does not call acceptItem and the reservation may have ended in
    // between.
    if (!file || !file->isReservedByMe(false))
        throw ItemError(refusalText(Refusal::fileNotReserved));
    const qor::STRING directory = file->getPath(nullptr);
    const qor::STRING localFile = directory + file->getDisplayName();

    TCheckInForm& form = checkInForm();
    form.OpenDialog.InitialDir = toQString(directory);
    form.OpenDialog.FileName.clear();
    // The field below gets the path even when no file is there; the box then starts unchecked, and
    // no version is stored unless the user checks it.
    form.CheckBoxAddVersion->setChecked(!proposedWorkingCopy(*file, directory).isEmpty());
    // The folder action disables these controls on the same form, so they are enabled again here.
    form.CheckBoxAddVersion->setEnabled(true);
    form.EditFilePath->setText(toQString(localFile));
    form.EditFilePath->setEnabled(true);
    form.ButtonBrowseFile->setEnabled(true);
    form.CheckBoxBranch->setChecked(false);
    form.CheckBoxBranch->setVisible(file->NUM_LINKS > 1);
    // Called directly because setChecked does not emit clicked; it has to come after the box is
    // set.
    form.CheckBoxAddVersionClick();
    if (frond::showModal(form) != frond::mrOk)
        return ActionResult::nothing;

    const bool addVersion = form.CheckBoxAddVersion->isChecked();
    const bool branch = form.CheckBoxBranch->isChecked();
    // checkIn gets an empty path together with addVersion false, whatever the field still shows.
    const qor::STRING path = addVersion ? fromQString(form.EditFilePath->text()) : qor::STRING();
    file->checkIn(branch, fromQString(form.MemoDescription->toPlainText()), path, addVersion);
    file->save();
    return branch ? ActionResult::reload : ActionResult::redraw;
}

bool ACTION_CHECK_IN_TREE::acceptItem(THE_ITEM& item)
{
    return dynamic_cast<THE_SOURCE_FOLDER*>(&item) && ACTION_BASE::acceptItem(item);
}

uint8_t ACTION_CHECK_IN_TREE::perform(ItemPointer item)
{
    auto* folder = dynamic_cast<THE_SOURCE_FOLDER*>(item.get());
    if (!folder)
        return ActionResult::nothing;
    const qor::STRING directory = folder->getPath(nullptr);
    if (directory.isEmpty())
        throw ItemError(refusalText(Refusal::noLocalPath));

    // Every file is checked in from its own working copy: the path is shown only.
    TCheckInForm& form = checkInForm();
    form.CheckBoxAddVersion->setChecked(true);
    form.CheckBoxAddVersion->setEnabled(false);
    form.EditFilePath->setText(toQString(directory));
    form.EditFilePath->setEnabled(false);
    form.ButtonBrowseFile->setEnabled(false);
    form.CheckBoxBranch->setChecked(false);
    form.CheckBoxBranch->setVisible(true);
    form.CheckBoxAddVersionClick();
    if (frond::showModal(form) != frond::mrOk)
        return ActionResult::nothing;
    // The answers are read here, in the calling thread, so the job does not touch the form.
    runJob(new THREAD_CHECK_IN_TREE(item, form.CheckBoxBranch->isChecked(),
                                    fromQString(form.MemoDescription->toPlainText())));
    return ActionResult::reload;
}

THREAD_CHECK_IN_TREE::THREAD_CHECK_IN_TREE(const ItemPointer& folder, bool branch, const qor::STRING& description)
    : branch(branch), description(unsharedCopy(description))
{
    // item is a member of the base class, so it is set in the body and not in the initialiser
    // list.
    item = folder;
}

THREAD_CHECK_IN_TREE::~THREAD_CHECK_IN_TREE() = default;

void THREAD_CHECK_IN_TREE::perform()
{
    if (auto* folder = dynamic_cast<THE_SOURCE_FOLDER*>(item.get()))
        checkInTree(*folder, branch, description);
}
