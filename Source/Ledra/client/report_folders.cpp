#include "Source/Ledra/client/report_folders.h"

#include "Source/Ledra/repository/item_kinds.h"
#include "Source/Ledra/repository/item_loader.h"

void createReportFolders() { getVolumeRoot(ItemKind::xsltFolder); }
