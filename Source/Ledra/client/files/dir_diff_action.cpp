/*
 * Starts the comparison of a local folder with its directory. perform has the shared window load
 * the differences first and then either shows it modally or tells the user that there is nothing
 * to settle.
 */
#include "Source/Ledra/client/files/dir_diff_action.h"

#include "Source/Ledra/client/files/directory_diff_form.h"
#include "Source/Ledra/repository/folders/local_folder.h"
#include "Source/Ledra/repository/items/item_kinds.h"
#include "frond/dialogs.h"
#include "frond/modal_dialogs.h"

namespace {

ACTION_DIR_DIFF action;

constexpr const char* nothingToCompareText = "There are no changes or nothing to compare.";
constexpr const char* boxCaption = "Ledra";

// The kinds the window can add a local file as; the list ends at the negative code.
constexpr int addableKinds[] = {ItemKind::file, ItemKind::remoteFile, -1};

} // namespace

ACTION_DIR_DIFF& dirDiffAction() { return action; }

bool ACTION_DIR_DIFF::acceptItem(THE_ITEM& item)
{
    return dynamic_cast<THE_LOCAL_FOLDER*>(&item) && item.canCreateAny(addableKinds) && ACTION_BASE::acceptItem(item);
}

const char* ACTION_DIR_DIFF::getLabel() const { return "Show Diff..."; }

uint8_t ACTION_DIR_DIFF::perform(ItemPointer item)
{
    auto* folder = dynamic_cast<THE_LOCAL_FOLDER*>(item.get());
    if (!folder)
        return ActionResult::nothing;
    TDirectoryDiffForm& form = directoryDiffForm();
    // The count decides what appears: the rows are already in the grid when the window opens, and
    // at 0 the window is not shown at all.
    if (form.loadDifferences(*folder) > 0)
        frond::showModal(form);
    else
        frond::messageBox({QString::fromLatin1(nothingToCompareText), QString::fromLatin1(boxCaption), frond::buttonOk,
                           frond::BoxIcon::error});
    // What showModal returns is not looked at, so the reload also follows when the user closed the
    // window without running a command.
    return ActionResult::reload;
}
