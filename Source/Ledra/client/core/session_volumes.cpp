/*
 * Loads the volumes and task data in a fixed order, handing showStep each step's text before that
 * step runs; an exception from a step goes to the caller and the later steps are skipped.
 */
#include "Source/Ledra/client/core/session_volumes.h"

#include "Source/Ledra/repository/items/item_kinds.h"
#include "Source/Ledra/repository/items/item_loader.h"
#include "Source/Ledra/repository/session/ledra_data_module.h"

ItemPointer loadSessionVolumes(const std::function<void(const char* stepText)>& showStep)
{
    TLedraDataModule& data = ledraDataModule();
    showStep(session_steps::initTemplateVolume);
    getVolumeRoot(ItemKind::publicTemplateFolder);
    showStep(session_steps::initArchiveVolume);
    getArchiveVolume();
    showStep(session_steps::loadingTaskStatus);
    data.loadTaskStatus(nullptr);
    showStep(session_steps::loadingTaskTypes);
    data.loadTaskTypes(nullptr);
    showStep(session_steps::loadingCompanyVolume);
    return getCompanyVolume();
}
