/*
 * Opens the diff window on one file item, both as a menu action and when the directory comparison
 * window calls perform directly.
 */
#include "Source/Ledra/client/files/diff_action.h"

#include "Source/Ledra/client/core/client_forms.h"
#include "Source/Ledra/forms/diff_form.h"
#include "Source/Ledra/repository/files/file_item.h"

namespace {

ACTION_DIFF action;

// The current version and the working copy, as diffVersions takes them.
constexpr int32_t currentVersion = 0;
constexpr int32_t workingCopy = -1;

} // namespace

ACTION_DIFF& diffAction() { return action; }

bool ACTION_DIFF::acceptItem(THE_ITEM& item)
{
    return dynamic_cast<THE_FILE_BASE*>(&item) && ACTION_BASE::acceptItem(item);
}

const char* ACTION_DIFF::getLabel() const { return "Show Diff..."; }

uint8_t ACTION_DIFF::perform(ItemPointer item)
{
    // The type is tested again because a caller such as MenuShowDiffClick runs perform without
    // asking acceptItem first.
    if (auto* file = dynamic_cast<THE_FILE_BASE*>(item.get()))
        diffForm().showDiff(*file, currentVersion, workingCopy);
    return ActionResult::nothing;
}
