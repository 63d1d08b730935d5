#include "Source/Ledra/client/files/purge_versions_action.h"

#include "Source/Ledra/client/core/client_forms.h"
#include "Source/Ledra/client/files/purge_versions_form.h"
#include "Source/Ledra/repository/items/item_kinds.h"
#include "frond/modal_dialogs.h"

namespace {

ACTION_PURGE_VERSIONS action;

// The kinds a folder must take for its files to be purged; the list ends at -1.
constexpr int fileKinds[] = {ItemKind::file, ItemKind::remoteFile, -1};

} // namespace

bool ACTION_PURGE_VERSIONS::acceptItem(THE_ITEM& item)
{
    // Only a container holds files; the cheap tests before the factories are asked.
    return (item.kindFlags & ItemKindFlags::container) != 0 && ACTION_BASE::acceptItem(item) &&
           item.canCreateAny(fileKinds);
}

const char* ACTION_PURGE_VERSIONS::getLabel() const { return "Purge Versions..."; }

uint8_t ACTION_PURGE_VERSIONS::perform(ItemPointer item)
{
    TPurgeVersionsForm& form = purgeVersionsForm();
    form.EditNumVersionsChange();
    if (frond::showModal(form) != frond::mrOk)
        return ActionResult::nothing;
    const int count = versionCount(*form.EditNumVersions);
    if (count <= 0)
        return ActionResult::nothing;
    if (!item->childrenLoaded)
        item->loadChildren();
    auto* job = new THREAD_PURGE_VERSIONS;
    job->item = item;
    job->versionsToKeep = count;
    runJob(job);
    return ActionResult::nothing;
}

void THREAD_PURGE_VERSIONS::perform()
{
    if (item)
        item->purgeVersions(versionsToKeep);
}
