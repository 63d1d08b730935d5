/*
 * Stores a local file as a new version of a repository file. perform works out the local
 * directory, fills the shared version dialog with the file proposedWorkingCopy finds there, and
 * after OK hands the path and description to addVersion, then saves the item. The check-in action
 * uses the same search to set up its own dialog.
 */
#include "Source/Ledra/client/files/add_version_action.h"

#include <QLineEdit>
#include <QPlainTextEdit>

#include "Source/Ledra/client/core/client_forms.h"
#include "Source/Ledra/forms/version_create_form.h"
#include "Source/Ledra/repository/files/file_item.h"
#include "frond/modal_dialogs.h"
#include "qor/file.h"
#include "qor/vcl/qt_text.h"

using qor::vcl::fromQString;
using qor::vcl::toQString;

namespace {

ACTION_ADD_VERSION action;

} // namespace

ACTION_ADD_VERSION& addVersionAction() { return action; }

qor::STRING proposedWorkingCopy(const THE_ITEM& file, const qor::STRING& directory)
{
    // The parts are joined as they are, so directory has to end with its separator.
    const qor::STRING path = directory + file.getDisplayName();
    struct stat info;
    return qor::statFile(path, &info) == 0 && S_ISREG(info.st_mode) ? path : qor::STRING();
}

bool ACTION_ADD_VERSION::acceptItem(THE_ITEM& item)
{
    auto* file = dynamic_cast<THE_FILE_BASE*>(&item);
    return file && file->canAddVersion() && ACTION_BASE::acceptItem(item);
}

uint8_t ACTION_ADD_VERSION::perform(ItemPointer item)
{
    auto* file = dynamic_cast<THE_FILE_BASE*>(item.get());
    if (!file)
        return ActionResult::nothing;
    const qor::STRING directory = file->getPath(nullptr);
    const qor::STRING proposal = proposedWorkingCopy(*file, directory);

    TVersionCreateForm& form = versionCreateForm();
    form.OpenDialog.InitialDir = toQString(directory);
    form.OpenDialog.FileName = toQString(proposal);
    form.EditFilePath->setText(toQString(proposal));
    if (frond::showModal(form) != frond::mrOk)
        return ActionResult::nothing;
    // The path is read back from the field, so an edited path counts, not the proposal.
    file->addVersion(fromQString(form.EditFilePath->text()), fromQString(form.MemoDescription->toPlainText()));
    file->save();
    return ActionResult::redraw;
}
